/*
 * Turns one shift into label and value rows for the summary and into a printable report. Amounts
 * in the rows go through money(), which takes currency and multiplier from the settings, or AED
 * and 100 while no services are set. Printing and the export property both start from report(), so
 * they carry the same figures, and changed() makes the bindings read everything again.
 */
#include "shell/report_controllers.h"

#include <QLocale>

#include "theme/theme.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace {
// "05 Mar 2026, 09:05 PM"
QString summaryTime(const QDateTime& t) { return QLocale::c().toString(t, QStringLiteral("dd MMM yyyy, hh:mm AP")); }
}  // namespace

// ---- shift summary ----

void ShiftSummaryController::setShift(const QVariant& v) {
  // A value that is not a shift is ignored: the previous shift stays and nothing is signalled.
  if (v.canConvert<ShiftModel>()) setShiftModel(v.value<ShiftModel>());
}

// Built afresh on each call, so generatedAt is the moment of the call and two reads can differ in
// it.
PrintableReportData ShiftSummaryController::report() const {
  ReportFormat format;
  format.currency = services_ ? services_->settings().currency() : QStringLiteral("AED");
  format.multiplier = multiplier();
  format.generatedAt = services_ ? services_->clock().now() : QDateTime::currentDateTime();
  format.locale = QLocale::c();
  return buildShiftReport(shift_, format);
}

qint64 ShiftSummaryController::multiplier() const {
  return services_ ? services_->settings().currencyMultiplier() : 100;
}

QString ShiftSummaryController::money(qint64 amount) const {
  return moneyWithCurrency(amount, services_ ? services_->settings().currency() : QStringLiteral("AED"), multiplier());
}

QString ShiftSummaryController::differenceWord(qint64 difference) {
  if (difference == 0) return QStringLiteral("Balanced");
  return difference > 0 ? QStringLiteral("Over") : QStringLiteral("Short");
}

// Uses the same sign test as differenceWord(); change both together or the word and its colour
// disagree.
QColor ShiftSummaryController::differenceColor(qint64 difference) {
  if (difference == 0) return Theme::success();
  return difference > 0 ? Theme::info() : Theme::danger();
}

namespace {
QVariantMap summaryRow(const QString& label, const QString& value, bool emphasis, const QColor& color = QColor()) {
  // Without a colour the row carries an empty string, because name() on an invalid QColor would
  // give black.
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("emphasis"), emphasis},
          {QStringLiteral("color"), color.isValid() ? color.name() : QString()}};
}
}  // namespace

// Details the shift lacks are left out, so the list holds from zero to three rows.
QVariantList ShiftSummaryController::metaRows() const {
  QVariantList rows;
  const QString name = shift_.staffName.value_or(QString());
  if (!name.isEmpty()) rows.append(summaryRow(QStringLiteral("Staff"), name, false));
  if (shift_.openedAt) rows.append(summaryRow(QStringLiteral("Opened"), summaryTime(*shift_.openedAt), false));
  if (shift_.closedAt) rows.append(summaryRow(QStringLiteral("Closed"), summaryTime(*shift_.closedAt), false));
  return rows;
}

QVariantList ShiftSummaryController::cashRows() const {
  // With multiplier 100, a difference of -250 is 2.50 too little in the drawer: the word is
  // "Short" and the row takes the danger colour.
  const QString difference = money(shift_.difference) + QStringLiteral(" \u00B7 ") + differenceWord(shift_.difference);
  return {summaryRow(QStringLiteral("Opening Cash"), money(shift_.openingCash), false),
          summaryRow(QStringLiteral("Cash In"), money(shift_.displayCashIn()), false),
          summaryRow(QStringLiteral("Cash Out"), money(shift_.displayCashOut()), false),
          summaryRow(QStringLiteral("Expected Cash"), money(shift_.expectedCash), true),
          summaryRow(QStringLiteral("Counted Cash"), money(shift_.closingCash), true),
          summaryRow(QStringLiteral("Difference"), difference, true, differenceColor(shift_.difference))};
}

QVariantList ShiftSummaryController::salesRows() const {
  return {summaryRow(QStringLiteral("Total Sales"), money(shift_.totalSales), true),
          summaryRow(QStringLiteral("Card Payments"), money(shift_.totalCardPayments), false),
          summaryRow(QStringLiteral("Refunds"), money(shift_.totalRefunds), false),
          summaryRow(QStringLiteral("Expenses"), money(shift_.totalExpenses), false)};
}

Task<void> ShiftSummaryController::printTask() {
  // No await lies between this test and setting printing_, so a second tap cannot slip in and
  // print twice.
  if (!services_ || printing_ || exporting_) co_return;
  if (!services_->api<ReportPrinting>().printerConfigured()) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("No printer configured"));
    co_return;
  }
  printing_ = true;
  emit changed();
  try {
    Task<void> printing = services_->api<ReportPrinting>().printReport(report());
    co_await printing;
    services_->ui().notify(NoticeKind::Success, QStringLiteral("Shift report sent to printer"));
  } catch (const TaskAbandoned&) {
    // Must come before the catch-all: an abandoned task then shows no failure notice and touches
    // no member on its way out.
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error,
                           QStringLiteral("Printing failed: ") + failureText(std::current_exception()));
  }
  // Reached after a print and after a reported failure alike, so another try is possible.
  printing_ = false;
  emit changed();
}

}  // namespace rv
