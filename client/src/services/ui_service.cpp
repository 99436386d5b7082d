/*
 * Keeps one toast and a stack of dialogs as plain state and signals the view to read it again
 * after a change. Each pushed dialog gets an id; closing by that id removes the entry, completes
 * the task waiting for it, if there is one, and then emits dialogClosed.
 */
#include "services/ui_service.h"

#include "utils/business_terms.h"

namespace rv {

UiService& UiService::instance() {
  static UiService* s = new UiService();
  return *s;
}

UiService::UiService() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    visible_ = false;
    emit toastChanged();
  });
}

void UiService::snack(const QString& message, const QColor& color, const QString& icon) {
  message_ = message;
  isError_ = color.isValid() && isErrorColor(color);
  icon_ = icon;
  // Grows even when the same text is shown again, so a view can tell a repeated toast from the
  // previous one.
  ++serial_;
  visible_ = true;
  timer_.start(kToastMs);  // the newest toast wins and gets its full time
  emit toastChanged();
}

QVariantList UiService::dialogs() const {
  QVariantList out;
  for (const auto& e : stack_)
    out.append(QVariantMap{{QString::fromUtf8("id"), e.id},
                           {QString::fromUtf8("component"), e.component},
                           {QString::fromUtf8("properties"), e.properties}});
  return out;
}

int UiService::openDialog(const QString& component, const QVariantMap& properties) {
  const int id = nextId_++;
  QVariantMap props = properties;
  props.insert(QString::fromUtf8("dialogId"), id);
  stack_.append(Entry{id, component, props, std::nullopt});
  emit dialogsChanged();
  return id;
}

Task<QVariant> UiService::showDialog(QString component, QVariantMap properties) {
  const int id = openDialog(component, properties);
  Completer<QVariant> done;
  // The completer goes on the entry just pushed, before the wait begins, so that closeDialog()
  // finds it there.
  stack_.last().result = done;
  Q_UNUSED(id);
  co_return co_await done.task();
}

void UiService::closeDialog(int id, const QVariant& result) {
  for (qsizetype i = 0; i < stack_.size(); ++i) {
    if (stack_[i].id != id) continue;
    // The entry leaves the stack before anyone is told, so handlers that open or close dialogs in
    // response do not disturb this loop.
    Entry e = stack_.takeAt(i);
    emit dialogsChanged();
    if (e.result) e.result->complete(result);
    emit dialogClosed(id, result);
    return;
  }
}

void UiService::closeTopDialog(const QVariant& result) {
  if (!stack_.isEmpty()) closeDialog(stack_.last().id, result);
}

}  // namespace rv
