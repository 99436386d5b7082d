#pragma once
// The VAT Report module: one calendar month's output VAT on sales, input VAT
// on received purchases and the VAT payable, as a VAT return under the shop's
// name and tax number, with PDF and spreadsheet downloads of the same figures.
//
// The server's report is used when it can be had, else the figures are
// computed here from the month's orders and received purchases. Only the
// newest month's load changes the page; a month whose figures cannot be
// produced at all shows its error, and another month can still be picked.
#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

#include "models/vat_report.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// The rows of the VAT summary as the page shows them: display amounts
// without a currency mark, the breakdown's rates written as the exports write them.
QVariantMap vatSummaryView(const VATReportData& report, const QString& currency, qint64 multiplier);

class VatReportPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  // "March 2025"
  Q_PROPERTY(QString monthText READ monthText NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasReport READ hasReport NOTIFY changed)
  // sales, purchases, net: {amount, vat, total}; breakdown [{label, vat}]; netNegative; computedLocally.
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
  // The printable report for the download buttons.
  Q_PROPERTY(QVariant printable READ printable NOTIFY changed)
  Q_PROPERTY(QString storeName READ storeName CONSTANT)
  Q_PROPERTY(QString storeAddress READ storeAddress CONSTANT)
  Q_PROPERTY(QString taxNumber READ taxNumber CONSTANT)
 public:
  explicit VatReportPageController(QObject* parent = nullptr) : QObject(parent) {}

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QDate month() const { return month_; }
  QString monthText() const;
  bool loading() const { return loading_; }
  QString errorText() const { return error_; }
  bool hasReport() const { return report_.has_value(); }
  const std::optional<VATReportData>& report() const { return report_; }
  QVariantMap summary() const;
  QVariant printable() const;
  QString storeName() const;
  QString storeAddress() const;
  // Empty when the shop has none.
  QString taxNumber() const;

  // The month pill: a month picked (the one shown again too) is loaded.
  Q_INVOKABLE void pickMonth() { pickTask().detach(); }
  Q_INVOKABLE void reload() { load().detach(); }
  void selectMonth(const QDate& anyDay);
  Task<void> load();
  Task<void> pickTask();

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  QDate month_;
  bool loading_ = true;
  QString error_;
  std::optional<VATReportData> report_;
  quint64 generation_ = 0;
};

}  // namespace rv
