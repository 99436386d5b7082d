/*
 * Checks the counted opening cash and turns the form into a request. validate() leaves the parsed
 * amount in parsedCash_ and send() builds the request from it, so send() relies on a validate()
 * that has just succeeded.
 */
#include "shell/open_shift_form.h"

#include "services/app_services.h"
#include "utils/money.h"

namespace rv {

OpenShiftForm::OpenShiftForm(QObject* parent) : FormController(parent) {
  openingCash_ = addField(QString::fromUtf8("openingCash"), QString::fromUtf8("0"), FormField::Need::required);
  openingNotes_ = addField(QString::fromUtf8("openingNotes"));
}

void OpenShiftForm::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
}

qint64 OpenShiftForm::multiplier() const { return services_ ? services_->settings().currencyMultiplier() : 100; }

bool OpenShiftForm::validate() {
  const auto cash = tryParseDisplayAmountToMinorUnits(openingCash_->text().trimmed(), multiplier());
  if (!cash) {
    openingCash_->setError(QString::fromUtf8(kNotANumber));
    return false;
  }
  // Zero passes: a drawer may start empty.
  if (*cash < 0) {
    openingCash_->setError(QString::fromUtf8(kNegative));
    return false;
  }
  parsedCash_ = *cash;
  return true;
}

Task<void> OpenShiftForm::send() {
  request_ = {{QString::fromUtf8("openingCash"), parsedCash_},
              {QString::fromUtf8("note"), openingNotes_->text().trimmed()}};
  // Nothing is awaited; this statement is what makes the function a coroutine.
  co_return;
}

}  // namespace rv
