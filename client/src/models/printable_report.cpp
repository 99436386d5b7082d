/*
 * Turns a shift into a neutral document of titled sections, and supplies the format names and date
 * texts that go with reports. buildShiftReport reads the shift without changing it: header lines
 * come first, then the cash and sales rows, then the closing notes if there are any. Each money
 * row carries both the finished text and the raw amount, so a reader of the document need not
 * parse the text back.
 */
#include "models/printable_report.h"

#include <QLocale>

#include "utils/money.h"

namespace rv {

QString reportFormatLabel(ReportExportFormat f) {
  return f == ReportExportFormat::pdf ? QStringLiteral("PDF") : QStringLiteral("Excel");
}

QString reportFormatExtension(ReportExportFormat f) {
  return f == ReportExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
}

// English month names and AM/PM whatever the machine's locale: the receipts
// and the screens speak English.
QString reportDateTime(const QDateTime& t) {
  // With AP in the pattern hh runs from 01 to 12, so 14:05 reads "02:05 PM". The time is shown in
  // whatever zone t carries; nothing is converted here.
  return QLocale::c().toString(t, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

QString clockTime(const QDateTime& t) { return QLocale::c().toString(t, QStringLiteral("hh:mm AP")); }

PrintableReportData buildShiftReport(const ShiftModel& shift, qint64 multiplier) {
  auto row = [&](const QString& label, qint64 amount, bool emphasis) {
    return PrintableReportRow{label, toDisplayPrice(amount, multiplier), emphasis, amount, {}, {}, false};
  };
  PrintableReportData report;
  report.title = QStringLiteral("SHIFT REPORT");
  // The closing time decides the wording, not the shift's status.
  report.subtitle = shift.closedAt ? QStringLiteral("Closed ") + reportDateTime(*shift.closedAt)
                                   : QStringLiteral("Shift Summary");
  // An id shorter than eight characters is shown whole.
  report.headerLines << QStringLiteral("Shift: #") + shift.id.left(8);
  const QString name = shift.staffName.value_or(QString());
  if (!name.isEmpty()) report.headerLines << QStringLiteral("Staff: ") + name;
  if (shift.openedAt) report.headerLines << QStringLiteral("Opened: ") + reportDateTime(*shift.openedAt);
  if (shift.closedAt) report.headerLines << QStringLiteral("Closed: ") + reportDateTime(*shift.closedAt);

  PrintableReportSection cash{QStringLiteral("Cash"), {}, {}};
  // Cash In and Cash Out are recounted from the movements when there are any, while the other rows
  // show stored fields.
  cash.rows << row(QStringLiteral("Opening Cash"), shift.openingCash, false)
            << row(QStringLiteral("Cash In"), shift.displayCashIn(), false)
            << row(QStringLiteral("Cash Out"), shift.displayCashOut(), false)
            << row(QStringLiteral("Expected Cash"), shift.expectedCash, true)
            << row(QStringLiteral("Counted Cash"), shift.closingCash, true)
            << row(QStringLiteral("Difference"), shift.difference, true);
  PrintableReportSection sales{QStringLiteral("Sales"), {}, {}};
  sales.rows << row(QStringLiteral("Total Sales"), shift.totalSales, true)
             << row(QStringLiteral("Card Payments"), shift.totalCardPayments, false)
             << row(QStringLiteral("Refunds"), shift.totalRefunds, false)
             << row(QStringLiteral("Expenses"), shift.totalExpenses, false);
  report.sections << cash << sales;
  const QString notes = shift.closingNotes.trimmed();
  // Notes of nothing but white space add no section; otherwise the section has a note and no rows.
  if (!notes.isEmpty()) report.sections << PrintableReportSection{QStringLiteral("Closing Notes"), {}, notes};
  return report;
}

}  // namespace rv
