/*
 * Saves or deletes one category over the POS API and tells the dialog how it went through changed
 * and finished. Whether category_ was given at construction picks the path: with it a submit
 * updates that category, without it a submit adds a new one and removal does nothing. Both tasks
 * suspend while they wait, so each keeps a QPointer to the controller and touches its members
 * afterwards only if it still lives. The finished signal comes last, once busy_ is cleared and
 * saved_ or deleted_ is set.
 */
#include "products/category_form_controller.h"

#include <QPointer>

#include "posapi/pos_catalogue.h"
#include "services/billing_stores.h"

namespace rv {

CategoryFormController::CategoryFormController(AppServices& services, std::optional<POSCategory> category,
                                               QObject* parent)
    : QObject(parent), services_(services), category_(std::move(category)) {
  if (category_) {
    name_ = category_->name;
    imageUrl_ = category_->imageUrl.value_or(QString());
  }
}

POSCategory CategoryFormController::built() const {
  const QString link = imageUrl_.trimmed();
  // A link of only spaces trims to empty and goes on as no image at all, not as an empty string.
  const std::optional<QString> image = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
  if (category_) return category_->copyWith(name_, image);
  POSCategory c;
  c.name = name_;
  c.imageUrl = image;
  return c;
}

Task<bool> CategoryFormController::submitTask() {
  if (uploading_ || busy_) co_return false;
  // The name as typed: only an empty one is refused.
  nameError_ = name_.isEmpty() ? QStringLiteral("Please enter a name") : QString();
  error_.clear();
  // Emitted even when the name passes, so that messages from an earlier try leave the form before
  // the call starts.
  emit changed();
  if (!nameError_.isEmpty()) co_return false;
  QPointer<CategoryFormController> self(this);
  AppServices& services = services_;
  PosCategories api(services.transport(), &services.api<BillingStores>().cache());
  busy_ = true;
  emit changed();
  const POSCategory category = built();
  bool ok = false;
  QString failure;
  try {
    if (category_) {
      Task<Answer> call = api.updateCategory(category);
      const ApiReply reply = ApiReply::from(co_await call);
      ok = reply.success;
      if (!ok) failure = reply.messageOr(reply.answered ? QStringLiteral("Could not save the category")
                                                        : QStringLiteral("No answer from the POS server. Try again."));
    } else {
      Task<std::optional<POSCategory>> call = api.addCategory(category);
      // Adding yields a category or nothing rather than a reply, so there is no message to read
      // and a fixed text is used.
      ok = (co_await call).has_value();
      if (!ok) failure = QStringLiteral("Could not add the category");
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The form may have gone during the call; the server's result is still returned, but no member
  // is touched.
  if (!self) co_return ok;
  busy_ = false;
  if (!ok) {
    error_ = failure;
    emit changed();
    co_return false;
  }
  saved_ = true;
  emit changed();
  emit finished();
  co_return true;
}

Task<bool> CategoryFormController::removeTask() {
  if (!category_ || !category_->id || busy_) co_return false;
  QPointer<CategoryFormController> self(this);
  AppServices& services = services_;
  Task<QVariant> ask = services.ui().showDialog(
      QStringLiteral("ConfirmDialog"),
      {{QStringLiteral("title"), QStringLiteral("Delete Category")},
       {QStringLiteral("text"),
        QStringLiteral("Are you sure you want to delete this category? Products in this category will be unassigned.")},
       {QStringLiteral("yesLabel"), QStringLiteral("Delete")}});
  const QVariant yes = co_await ask;
  // A dialog closed without an answer gives an invalid QVariant, which reads as false, so only a
  // clear yes goes on to delete.
  if (!self || yes.toBool() != true) co_return false;
  busy_ = true;
  error_.clear();
  emit changed();
  PosCategories api(services.transport(), &services.api<BillingStores>().cache());
  Task<Answer> call = api.deleteCategory(*category_->id);
  const ApiReply reply = ApiReply::from(co_await call);
  if (!self) co_return reply.success;
  busy_ = false;
  if (!reply.success) {
    error_ = reply.messageOr(reply.answered ? QStringLiteral("Could not delete the category")
                                            : QStringLiteral("No answer from the POS server. Try again."));
    emit changed();
    co_return false;
  }
  deleted_ = true;
  emit changed();
  emit finished();
  co_return true;
}

}  // namespace rv
