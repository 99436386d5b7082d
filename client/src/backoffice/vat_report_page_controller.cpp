/*
 * Keeps one month's VAT report for a back-office page and turns it into display text, a
 * QVariantMap or a printable value. Setting the services or choosing a month fixes month_ to a
 * first day and starts load(), which awaits the report, stores it or an error, and emits
 * changed(). The getters read that shared state, so they give empty results until a report has
 * arrived.
 */
#include "backoffice/vat_report_page_controller.h"

#include <QLocale>

#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/main_db.h"
#include "posapi/local_reports.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "posapi/purchasing_store.h"
#include "printing/printable_report.h"
#include "services/ui_service.h"
#include "ui/date_pickers.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace {

QVariantMap vatLine(qint64 amount, qint64 vat, qint64 total, const QString& currency, qint64 multiplier) {
  return {{"amount", moneyWithCurrency(amount, currency, multiplier)},
          {"vat", moneyWithCurrency(vat, currency, multiplier)},
          {"total", moneyWithCurrency(total, currency, multiplier)}};
}

}  // namespace

QVariantMap vatSummaryView(const VATReportData& r, const QString& currency, qint64 multiplier) {
  QVariantList breakdown;
  // With a tax named VAT and a rate text of 5, the label reads "VAT (5%)".
  for (const VATBreakdownEntry& e : r.breakdown)
    breakdown.append(QVariantMap{{"label", e.taxName + QStringLiteral(" (") + vatRateText(e.rate) + QStringLiteral("%)")},
                                 {"vat", moneyWithCurrency(e.amount, currency, multiplier)}});
  // netNegative follows the net VAT, not the net amount or total, so it can be true while those
  // are positive.
  return {{"sales", vatLine(r.salesAmount, r.salesVAT, r.salesTotal, currency, multiplier)},
          {"purchases", vatLine(r.purchasesAmount, r.purchasesVAT, r.purchasesTotal, currency, multiplier)},
          {"net", vatLine(r.netAmount, r.netVAT, r.netTotal, currency, multiplier)},
          {"netNegative", r.netVAT < 0},
          {"breakdown", breakdown},
          {"computedLocally", r.computedLocally}};
}

void VatReportPageController::setServices(AppServices* s) {
  // Setting the same services again keeps the chosen month and starts no second load.
  if (services_ == s) return;
  services_ = s;
  if (s) {
    // The month of the business day in progress, as the server's reports count days.
    const QDate today = StoreConfigs::businessDateOf(s->clock().now());
    // Must be set before load(), which reads month_ as soon as it starts.
    month_ = QDate(today.year(), today.month(), 1);
    load().detach();
  }
  emit changed();
}

QString VatReportPageController::monthText() const {
  return month_.isValid() ? QLocale(QLocale::English).toString(month_, QStringLiteral("MMMM yyyy")) : QString();
}

QString VatReportPageController::storeName() const { return DB::isOpen() ? StoreConfigs::storeName() : QString(); }
QString VatReportPageController::storeAddress() const { return DB::isOpen() ? StoreConfigs::storeAddress() : QString(); }
QString VatReportPageController::taxNumber() const {
  return DB::isOpen() && TaxConfigs::hasTaxNumber() ? TaxConfigs::businessTaxNumber() : QString();
}

QVariantMap VatReportPageController::summary() const {
  // load() resets report_ first, so old figures never appear under a newly chosen month.
  if (!report_ || !services_) return {};
  return vatSummaryView(*report_, services_->settings().currency(), services_->settings().currencyMultiplier());
}

QVariant VatReportPageController::printable() const {
  if (!report_ || !services_) return {};
  ReportFormat format;
  format.currency = services_->settings().currency();
  format.multiplier = services_->settings().currencyMultiplier();
  // Read on each call, so the stamp is when the printable was built, not when the data was loaded.
  format.generatedAt = services_->clock().now().toLocalTime();
  format.locale = QLocale(QLocale::English);
  return QVariant::fromValue(buildVatReport(*report_, month_, taxNumber(), format));
}

void VatReportPageController::selectMonth(const QDate& anyDay) {
  if (!anyDay.isValid()) return;
  // Any day stands for its month: 17 March becomes 1 March.
  month_ = QDate(anyDay.year(), anyDay.month(), 1);
  // Without services load() returns before its own signal, so this one announces the new month.
  emit changed();
  load().detach();
}

Task<void> VatReportPageController::pickTask() {
  if (!services_) co_return;
  const QDate today = StoreConfigs::businessDateOf(services_->clock().now());
  const std::optional<QDate> chosen = co_await showMonthPicker(services_->ui(), QDate(2020, 1, 1), month_, today);
  // An empty choice leaves the month and the loaded report as they are.
  if (chosen) selectMonth(*chosen);
}

Task<void> VatReportPageController::load() {
  if (!services_) co_return;
  // Each load takes a new number. If load 2 starts while load 1 is waiting, load 1 resumes holding
  // 1 against 2 and leaves without touching report_, error_ or loading_, which now belong to load
  // 2.
  const quint64 generation = ++generation_;
  const QDate month = month_;
  report_.reset();
  loading_ = true;
  error_.clear();
  emit changed();
  AppServices& services = *services_;
  PosPurchases& purchases = services.api<PosPurchases>();
  VATCalculations vat(services.api<PosReports>(), services.api<PosOrders>(),
                      [&purchases]() { return purchases.getAllPurchases(); });
  try {
    VATReportData data = co_await vat.getMonthlyVATReport(month.year(), month.month());
    if (generation != generation_) co_return;
    report_ = std::move(data);
  } catch (const TaskAbandoned&) {
    // Rethrown ahead of the catch-all so that abandonment isn't turned into an error message.
    throw;
  } catch (...) {
    if (generation != generation_) co_return;
    error_ = failureText(std::current_exception());
    // load() clears error_ at its start, so an empty text here would look like no failure.
    if (error_.isEmpty()) error_ = QStringLiteral("Unable to load the VAT report.");
  }
  loading_ = false;
  emit changed();
}

}  // namespace rv
