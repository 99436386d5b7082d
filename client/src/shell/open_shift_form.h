#pragma once
// The open-shift dialog's form: the counted opening cash and an optional note.
//
// The opening cash is read exactly as decimal text with the shop's currency
// multiplier ("12.5" with 100 is 1250; "1,234.50" is 123450). Text that is not
// an amount, and a negative amount, are refused with a message under the
// field and the dialog stays open; nothing is ever taken as 0 by mistake.
// The dialog closes with `request` once the form is submitted; the shift
// service opens the shift with it.
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QVariantMap>

#include "ui/form.h"
#include "services/app_services.h"

namespace rv {

class OpenShiftForm : public FormController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(rv::FormField* openingCash READ openingCash CONSTANT)
  Q_PROPERTY(rv::FormField* openingNotes READ openingNotes CONSTANT)
  Q_PROPERTY(QVariantMap request READ request NOTIFY submitted)
 public:
  static constexpr const char* kNotANumber = "Enter the opening cash as an amount, for example 150 or 150.50.";
  static constexpr const char* kNegative = "Opening cash cannot be negative.";

  explicit OpenShiftForm(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  FormField* openingCash() const { return openingCash_; }
  FormField* openingNotes() const { return openingNotes_; }
  // {openingCash: minor units, note: trimmed text}; empty until submitted.
  const QVariantMap& request() const { return request_; }

 signals:
  void servicesChanged();

 protected:
  bool validate() override;
  Task<void> send() override;

 private:
  qint64 multiplier() const;
  QPointer<AppServices> services_;
  FormField* openingCash_;
  FormField* openingNotes_;
  qint64 parsedCash_ = 0;
  QVariantMap request_;
};

}  // namespace rv
