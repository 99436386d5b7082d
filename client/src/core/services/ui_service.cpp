#include "services/ui_service.h"

#include <QJSValue>

namespace rv {

namespace {

// A dialog closed from QML answers with a script value (`finish({...})` hands
// over a QJSValue); the code that awaits it reads maps, lists and strings. One
// conversion here, nested values included, so no caller sees a script value.
QVariant plainAnswer(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) {
    const QJSValue script = value.value<QJSValue>();
    if (script.isUndefined() || script.isNull()) return {};
    return plainAnswer(script.toVariant(QJSValue::ConvertJSObjects));
  }
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) *it = plainAnswer(*it);
    return map;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList list = value.toList();
    for (QVariant& item : list) item = plainAnswer(item);
    return list;
  }
  return value;
}

}  // namespace

UiService::UiService() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    visible_ = false;
    emit toastChanged();
  });
}

void UiService::notify(NoticeKind kind, const QString& message) {
  message_ = message;
  kind_ = kind;
  ++serial_;
  visible_ = true;
  timer_.start(toastMs_);  // the newest notice wins and gets its full time
  emit toastChanged();
}

void UiService::setToastDuration(int ms) {
  toastMs_ = ms;
  if (visible_) timer_.start(toastMs_);
}

QVariant DialogStackModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
  switch (role) {
    case DialogIdRole: return e.id;
    case ComponentRole: return e.component;
    case PropertiesRole: return e.properties;
  }
  return {};
}

QHash<int, QByteArray> DialogStackModel::roleNames() const {
  return {{DialogIdRole, "dialogId"}, {ComponentRole, "component"}, {PropertiesRole, "properties"}};
}

void DialogStackModel::append(Entry e) {
  const int row = int(entries_.size());
  beginInsertRows({}, row, row);
  entries_.append(std::move(e));
  endInsertRows();
}

std::optional<DialogStackModel::Entry> DialogStackModel::take(int id) {
  for (int i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id != id) continue;
    beginRemoveRows({}, i, i);
    Entry e = entries_.takeAt(i);
    endRemoveRows();
    return e;
  }
  return std::nullopt;
}

QStringList UiService::dialogComponents() const {
  QStringList out;
  for (const auto& e : dialogs_.entries()) out << e.component;
  return out;
}

int UiService::openDialog(const QString& component, const QVariantMap& properties) {
  const int id = nextId_++;
  QVariantMap props = properties;
  props.insert(QString::fromUtf8("dialogId"), id);
  QList<QMetaObject::Connection> watches;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    if (!it.value().metaType().flags().testFlag(QMetaType::PointerToQObject)) continue;
    if (QObject* object = qvariant_cast<QObject*>(it.value()))
      watches.append(connect(object, &QObject::destroyed, this, [this, id] { closeDialog(id); }));
  }
  dialogs_.append(DialogStackModel::Entry{id, component, props, std::nullopt, std::move(watches), session_});
  emit dialogsChanged();
  return id;
}

Task<QVariant> UiService::showDialog(QString component, QVariantMap properties) {
  openDialog(component, properties);
  Completer<QVariant> done;
  dialogs_.last().result = done;
  co_return co_await done.task();
}

void UiService::closeDialog(int id, const QVariant& result) {
  // A result given by code comes back from the view as a script value; the
  // caller gets the value it gave.
  const QVariant value = dismissed_.contains(id) ? dismissed_.take(id) : plainAnswer(result);
  std::optional<DialogStackModel::Entry> e = dialogs_.take(id);
  if (!e) return;
  for (const auto& watch : e->watches) disconnect(watch);
  emit dialogsChanged();
  if (e->result) e->result->complete(value);
  emit dialogClosed(id, value);
}

void UiService::dismissDialog(int id, const QVariant& result) {
  // A shown dialog is never destroyed while open: it closes itself first.
  if (hosts_ > 0) {
    dismissed_.insert(id, result);
    emit closeRequested(id, result);
  } else {
    closeDialog(id, result);
  }
}

void UiService::setSession(quint64 session) {
  if (session_ == session) return;
  session_ = session;
  QList<int> ended;
  for (const auto& e : dialogs_.entries())
    if (e.session != 0 && e.session != session) ended.append(e.id);
  // Top first, as a person would put them away.
  for (auto it = ended.crbegin(); it != ended.crend(); ++it) dismissDialog(*it);
}

void UiService::closeTopDialog(const QVariant& result) {
  if (!dialogs_.entries().isEmpty()) dismissDialog(dialogs_.entries().last().id, result);
}

}  // namespace rv
