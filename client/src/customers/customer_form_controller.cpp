/*
 * Holds the fields of the customer form and carries out its save and delete. setCustomer decides
 * the mode: a map that converts to a record fills the fields and makes submitTask update that
 * record, otherwise submitTask adds a new one. Both tasks wait on the server, and the delete on a
 * question first; the form can be destroyed meanwhile, so they keep what they need in locals and
 * check a QPointer before using members again. Results go out as signals, and as notices to the
 * user.
 */
#include "customers/customer_form_controller.h"

#include <algorithm>

#include "posapi/pos_customers.h"
#include "services/billing_stores.h"

namespace rv {

using customers::failureMessage;

namespace {
// The field refusal the server's code names, if the failure is one.
std::optional<CustomerRefusal> fieldRefusal(const std::exception_ptr& failure) {
  // Rethrowing recovers the type of the stored exception; anything but a CustomerApiException has
  // no code to look up and gives nullopt.
  try {
    std::rethrow_exception(failure);
  } catch (const CustomerApiException& e) {
    return knownCustomerRefusal(e.code());
  } catch (...) {
  }
  return std::nullopt;
}
}  // namespace

CustomerFormController::CustomerFormController(QObject* parent) : QObject(parent) {}

// A save or delete that ends after the dialog is gone changes nothing on screen.
CustomerFormController::~CustomerFormController() { alive_ = false; }

void CustomerFormController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
}

void CustomerFormController::setCustomer(const QVariantMap& map) {
  customerMap_ = map;
  opened_ = customers::customerFromMap(map);
  if (opened_) {
    // Filled once, when the form opens; later changes elsewhere do not reach it.
    name_ = opened_->fullName;
    customerId_ = opened_->customerId;
    address_ = opened_->billingAddress;
    phone_ = opened_->phone;
    email_ = opened_->email;
    taxNumber_ = opened_->taxNumber;
    typeIndex_ = opened_->customerType == CustomerType::business ? 1 : 0;
    emit fieldsChanged();
  }
  emit customerChanged();
}

void CustomerFormController::setInitialPhone(const QString& phone) {
  initialPhone_ = phone;
  // The record's own phone wins whichever property is set first: setCustomer overwrites phone_,
  // and once there is a record this leaves it alone.
  if (!opened_) {
    phone_ = phone;
    emit fieldsChanged();
  }
  emit customerChanged();
}

void CustomerFormController::setPhone(const QString& phone) {
  if (phone_ == phone) return;
  phone_ = phone;
  emit fieldsChanged();
  // The error is announced by stateChanged, not by fieldsChanged, so clearing it needs a signal of
  // its own.
  if (!phoneError_.isEmpty()) {
    phoneError_.clear();
    emit stateChanged();
  }
}

void CustomerFormController::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit fieldsChanged();
  if (!emailError_.isEmpty()) {
    emailError_.clear();
    emit stateChanged();
  }
}

customers::CustomerFields CustomerFormController::fields() const {
  return {name_, customerId_, address_, phone_, email_, taxNumber_,
          typeIndex_ == 1 ? CustomerType::business : CustomerType::individual};
}

int CustomerFormController::editDialogWidth(int windowWidth) {
  // Narrow windows keep 48 free, so 650 gives 602. Wider ones get three tenths plus 40, so 1400
  // gives 460, up to the cap of 840.
  if (windowWidth < 700) return windowWidth - 48;
  return std::min(840, windowWidth * 3 / 10 + 40);
}

Task<void> CustomerFormController::submitTask() {
  if (!services_ || saving_) co_return;
  // Only the name is checked here; the server decides the rest and says why.
  if (name_.isEmpty()) {
    nameError_ = QStringLiteral("Please enter customer name");
    emit stateChanged();
    co_return;
  }
  nameError_.clear();
  saving_ = true;
  emit stateChanged();
  QPointer<CustomerFormController> self(this);
  // A local copy, so the notice after saved or updated can be shown even if a handler of that
  // signal destroys the form.
  AppServices* services = services_;
  PosCustomers& api = services->api<BillingStores>().customers();
  const bool editing = opened_.has_value();
  const QString fallback = editing ? QStringLiteral("Unable to update customer. Try again.")
                                   : QStringLiteral("Unable to add customer. Try again.");
  std::optional<POSCustomer> answer;
  QString failure;
  std::optional<CustomerRefusal> refusal;
  try {
    if (!editing) {
      Task<POSCustomer> add = api.addCustomer(customers::addCustomerBody(fields(), configuredLicenseId()));
      answer = co_await add;
    } else {
      const QString id = opened_->id.value_or(QString());
      // Joins the failure path below, so a record without an id sends no request and is reported
      // like a refused save.
      if (id.isEmpty()) throw CustomerApiException(fallback);
      Task<POSCustomer> update = api.updateCustomer(id, customers::editCustomerBody(*opened_, fields()));
      answer = co_await update;
    }
  } catch (const TaskAbandoned&) {
    // Left to the catch-all, an abandoned task would be reported as a failed save.
    throw;
  } catch (...) {
    failure = failureMessage(std::current_exception(), fallback);
    refusal = fieldRefusal(std::current_exception());
  }
  // Comes before the first member write, as the form may have gone during the wait.
  if (!self) co_return;
  saving_ = false;
  // A refusal of the phone or the e-mail address is said under that field too.
  phoneError_ = refusal && refusal->field == CustomerRefusal::Field::phone ? refusal->sentence : QString();
  // Both errors are set on each outcome, so a success or a different failure clears an old
  // refusal.
  emailError_ = refusal && refusal->field == CustomerRefusal::Field::email ? refusal->sentence : QString();
  emit stateChanged();
  if (!answer) {
    services->ui().notify(NoticeKind::Error, failure);
    co_return;
  }
  // Built from the server's answer, not from the typed fields, so listeners get the record as it
  // came back.
  const QVariantMap map = customers::customerMap(*answer);
  if (editing) {
    emit updated(map);
    services->ui().notify(NoticeKind::Success, QStringLiteral("Customer updated successfully"));
  } else {
    emit saved(map);
    services->ui().notify(NoticeKind::Success, QStringLiteral("Customer added successfully"));
  }
}

Task<void> CustomerFormController::deleteTask() {
  if (!services_ || !opened_ || deleting_) co_return;
  QPointer<CustomerFormController> self(this);
  AppServices* services = services_;
  const QVariantMap question{{QStringLiteral("title"), QStringLiteral("Delete Customer")},
                             {QStringLiteral("text"), QStringLiteral("Are you sure you want to delete this customer?")},
                             {QStringLiteral("noLabel"), QStringLiteral("Cancel")},
                             {QStringLiteral("yesLabel"), QStringLiteral("Delete")}};
  Task<QVariant> asked = services->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
  const QVariant answer = co_await asked;
  // An invalid answer converts to false, so a dialog that ends without a yes deletes nothing.
  if (!self || !answer.toBool()) co_return;
  deleting_ = true;
  emit stateChanged();
  bool done = false;
  try {
    const QString id = opened_->id.value_or(QString());
    // Without an id no request is sent and done stays false, which ends in the failure notice.
    if (!id.isEmpty()) {
      Task<bool> removal = services->api<BillingStores>().customers().deleteCustomer(id);
      done = co_await removal;
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    done = false;
  }
  if (!self) co_return;
  deleting_ = false;
  emit stateChanged();
  if (!done) {
    services->ui().notify(NoticeKind::Error, QStringLiteral("Failed to delete customer"));
    co_return;
  }
  // From here on only locals are used, as a handler of this signal may destroy the form.
  emit deleted();
  services->ui().notify(NoticeKind::Success, QStringLiteral("Customer deleted successfully"));
}

}  // namespace rv
