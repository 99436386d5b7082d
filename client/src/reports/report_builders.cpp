/*
 * Turns the server's report snapshots into printable documents: a title, a subtitle, header lines
 * and sections of label and value rows. Each builder fills its document from top to bottom, so the
 * order in which rows and sections are appended is the order they hold in the result. The helpers
 * in the unnamed namespace do the shared work: they read date texts, sort payment and amount
 * buckets, and word the labels. A text that does not parse as a date is passed through as it came,
 * so bad input stays visible and does not stop a report. No state is kept between calls, and the
 * snapshots are only read. The monthly and product builders first test for content and return none
 * when there is nothing to print.
 */
#include "reports/report_builders.h"

#include <QSet>

#include <algorithm>

#include "reports/report_figures.h"
#include "utils/money.h"

namespace rv::reports {

namespace {

// For rows that carry words and no figure; the amount and count fields keep their defaults.
PrintableReportRow textRow(const QString& label, const QString& value) {
  PrintableReportRow r;
  r.label = label;
  r.value = value;
  return r;
}

// " • 3 orders"; nothing below one order.
QString orderSuffix(qint64 n) {
  // Callers append the result without a test, so an empty string leaves the amount standing alone.
  if (n < 1) return {};
  return QStringLiteral(" • ") + orderCountText(n);
}

// Tries the form with milliseconds first, then plain ISO. When both fail the result is invalid,
// and callers must test isValid() before they format it.
QDateTime readDateTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
  return t;
}

// Gives an invalid QDate when the text is neither a date nor a date-time; the label functions then
// show the raw text.
QDate readDate(const QString& text) {
  const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
  if (d.isValid()) return d;
  // A date-time names its own day: the day as written, before any zone moves it.
  const QDateTime t = readDateTime(text);
  // No conversion to local time here: "2024-03-05T23:30:00Z" gives 5 March on every machine.
  // Converting first would move a business day to its neighbour in zones ahead of UTC.
  return t.isValid() ? t.date() : QDate();
}

// The short form for rows, without a year: "2024-03-05" reads "05 Mar". dateLabel is the form with
// the year.
QString shortDate(const QString& text) {
  const QDate d = readDate(text);
  return d.isValid() ? dateLocale().toString(d, QStringLiteral("dd MMM")) : text;
}

// A month arrives as "2024-03"; adding "-01" makes it a full date that QDate can parse, and the
// day is then left out of "March 2024".
QString monthLabel(const QString& month) {
  const QDate d = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
  return d.isValid() ? dateLocale().toString(d, QStringLiteral("MMMM yyyy")) : month;
}

// Unlike readDate, this shows a moment and so moves it to the machine's zone:
// "2024-03-05T20:00:00Z" at five and a half hours ahead of UTC reads 01:30 on 06 Mar. The day
// shown can therefore differ from the one dateLabel gives for the same text.
QString dateTimeLabel(const QString& text) {
  const QDateTime t = readDateTime(text);
  return t.isValid() ? dateLocale().toString(t.toLocalTime(), QStringLiteral("dd MMM, hh:mm AP")) : text;
}

// The list is taken by value so that sorting it leaves the caller's snapshot in the server's
// order.
QList<PrintableReportRow> paymentRows(QList<PaymentBreakdownSnapshot> entries, const ReportFormat& f) {
  // Largest net total first. The stable sort keeps methods with equal totals in the order they
  // came, so the same data prints the same way each time.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.netTotal > b.netTotal; });
  QList<PrintableReportRow> rows;
  for (const PaymentBreakdownSnapshot& e : entries) {
    PrintableReportRow r = moneyRow(humanizeKey(e.paymentMethod), e.netTotal, f);
    // The word is added only where refunds took part, to tell the reader that the figure is not
    // the plain takings of that method.
    if (e.refundsTotal != 0) r.value += QStringLiteral(" net");
    rows << r;
  }
  return rows;
}

using LabelFormatter = QString (*)(const QString&);

// Sorts its own copy by amount, largest first, with ties in their incoming order. An empty list
// gives no rows, and the callers then set a note on the section.
QList<PrintableReportRow> bucketRows(QList<ReportAmountBucketSnapshot> buckets, const ReportFormat& f,
                                     LabelFormatter formatter = nullptr) {
  std::stable_sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) { return a.amount > b.amount; });
  QList<PrintableReportRow> rows;
  for (const ReportAmountBucketSnapshot& b : buckets) {
    QString label;
    // A formatter is applied to whichever text is present, label or key. Without one, a label from
    // the server is shown untouched and only a bare key is turned into words.
    if (formatter) label = formatter(b.label.isEmpty() ? b.key : b.label);
    else label = b.label.isEmpty() ? humanizeKey(b.key) : b.label;
    PrintableReportRow r = moneyRow(label, b.amount, f);
    r.value += orderSuffix(b.count);
    // The count is stored even when it is 0 and orderSuffix has added nothing to the text.
    r.count = b.count;
    rows << r;
  }
  return rows;
}

// The eight summary rows of the weekly and monthly reports.
template <class Report>
QList<PrintableReportRow> summaryRows(const Report& r, const ReportFormat& f) {
  // Works for any snapshot type with these field names, which is how the weekly and monthly
  // reports share it. A field renamed in one of the two types fails to compile here.
  QList<PrintableReportRow> rows{countRow(QStringLiteral("Orders"), r.orderCount),
                                 moneyRow(QStringLiteral("Net Sales"), r.netSales, f, true),
                                 moneyRow(QStringLiteral("Gross Sales"), r.grossSales, f),
                                 moneyRow(QStringLiteral("Discounts"), r.discountAmount, f),
                                 moneyRow(QStringLiteral("Rounding"), r.roundingAmount, f),
                                 moneyRow(QStringLiteral("Tax"), r.taxAmount, f),
                                 moneyRow(QStringLiteral("Refunds"), r.refundAmount, f)};
  // The average to the nearest minor unit, halves away from zero, in whole numbers
  // (333.33… minor units shows as 3.33).
  qint64 average = 0;
  // Guards the division: with no orders the average stays 0.
  if (r.orderCount > 0) {
    average = r.netSales / r.orderCount;
    const qint64 rest = r.netSales % r.orderCount;
    // Integer division cuts toward zero and the remainder takes the sign of the dividend, so the
    // remainder is compared by size and the step goes away from zero. Net sales of 1001 over 2
    // orders give 500 rest 1, and 2 >= 2 makes it 501; -1001 gives -500 rest -1 and becomes -501.
    // Over 3 orders, 1000 gives 333 rest 1, and 2 < 3 leaves 333.
    if (2 * (rest < 0 ? -rest : rest) >= r.orderCount) average += r.netSales < 0 ? -1 : 1;
  }
  PrintableReportRow avg;
  avg.label = QStringLiteral("Average Order");
  avg.value = f.money(average);
  avg.amount = average;
  rows << avg;
  return rows;
}

// Builds one line from a leading text and its details, for example "Milk • 05 Mar, 10:15 • Raw
// Materials • Cash • Asha", where the time's exact form comes from the locale. Blank names are
// left out, so no empty piece stands between two bullets.
QString expenseLineLabel(const ShiftExpenseReportItemSnapshot& item) {
  const QString category =
      item.category.isEmpty() ? QStringLiteral("Other") : categoryLabel(item.category);
  const QString description = item.description.trimmed();
  const QString head = description.isEmpty() ? category : description;
  QStringList details{dateTimeLabel(item.expenseDate), category, humanizeKey(item.paymentSource)};
  const QString payer = item.paidByName.trimmed();
  const QString shiftStaff = item.shiftStaff.trimmed();
  if (!payer.isEmpty()) details << payer;
  // The staff of the shift is named only when it differs from the payer, otherwise the same name
  // would stand twice on the line. Both are trimmed before the comparison, so stray spaces do not
  // make them differ.
  if (!shiftStaff.isEmpty() && shiftStaff != payer) details << QStringLiteral("Shift: ") + shiftStaff;
  return head + QStringLiteral(" • ") + details.join(QStringLiteral(" • "));
}

}  // namespace

// An empty list means that no one was singled out, hence "All staff" and not an empty text.
QString staffSummaryLabel(const QList<ReportStaffSummary>& staff) {
  if (staff.isEmpty()) return QStringLiteral("All staff");
  QStringList names;
  for (const ReportStaffSummary& s : staff) {
    const QString role = s.role.trimmed();
    const QString entry = role.isEmpty() ? s.name : s.name + QStringLiteral(" (") + humanizeKey(role) + QLatin1Char(')');
    // Duplicates are recognised by the finished text, so one name with two different roles gives
    // two entries. Names keep the order in which they first appear.
    if (!names.contains(entry)) names << entry;
  }
  return names.join(QStringLiteral(", "));
}

QString dateLabel(const QString& text) {
  const QDate d = readDate(text);
  return d.isValid() ? dateLocale().toString(d, QStringLiteral("dd MMM yyyy")) : text;
}

// A payment entry counts as content even when its total is 0. The weeks are looked at last, for a
// month whose only trace is a bucket with orders or an amount.
bool hasMonthlyContent(const MonthlySalesReportSnapshot& r) {
  if (r.orderCount >= 1 || !r.paymentBreakdown.isEmpty()) return true;
  return std::any_of(r.weeklySales.begin(), r.weeklySales.end(),
                     [](const WeeklySalesBucketSnapshot& w) { return w.orderCount > 0 || w.salesTotal != 0; });
}

// Total sales are compared with 0 and not tested for being positive, so a period whose refunds
// outweigh its sales still prints.
bool hasProductContent(const ProductSalesReportSnapshot& r) {
  return r.totalProducts > 0 || r.totalQuantity > 0 || r.totalSales != 0 || !r.items.isEmpty();
}

// The sections follow in a fixed order: shift summary, payments, cash movements, expenses and
// expense categories. The last one is present only when the expense summary is available.
PrintableReportData buildShiftSalesReport(const ShiftSalesReportSnapshot& r, const QString& scope,
                                          const ReportFormat& f) {
  PrintableReportData d;
  d.title = QStringLiteral("Shift Report");
  d.subtitle = dateLabel(r.businessDate);
  // Worded once and used twice, in the header and in the first section, so that the two cannot
  // disagree.
  const QString staff = staffSummaryLabel(r.staff);
  d.headerLines << QStringLiteral("Scope: ") + scope << QStringLiteral("Staff: ") + staff << f.generatedLine();

  PrintableReportSection summary{QStringLiteral("Shift Summary"), {}, std::nullopt};
  summary.rows << textRow(QStringLiteral("Scope"), scope) << textRow(QStringLiteral("Staff"), staff)
               << textRow(QStringLiteral("Shift Date"), dateLabel(r.businessDate))
               << countRow(QStringLiteral("Shifts"), r.shiftCount) << countRow(QStringLiteral("Orders"), r.orderCount)
               << moneyRow(QStringLiteral("Opening Cash"), r.openingCash, f)
               << moneyRow(QStringLiteral("Expected Cash"), r.expectedCash, f)
               << moneyRow(QStringLiteral("Net Sales"), r.netSales, f, true)
               << moneyRow(QStringLiteral("Gross Sales"), r.grossSales, f)
               << moneyRow(QStringLiteral("Discounts"), r.discountAmount, f)
               << moneyRow(QStringLiteral("Rounding"), r.roundingAmount, f)
               << moneyRow(QStringLiteral("Tax"), r.taxAmount, f)
               << moneyRow(QStringLiteral("Refunds"), r.refundAmount, f);
  d.sections << summary;

  PrintableReportSection payments{QStringLiteral("Payment Summary"), paymentRows(r.paymentBreakdown, f), std::nullopt};
  if (payments.rows.isEmpty()) payments.note = QStringLiteral("No payment totals for this day.");
  d.sections << payments;

  // A cash sale books what the customer handed over and the change given back
  // as a cash-out: shown so, 101 of change read as money taken from the
  // drawer. The drawer's view instead: the cash kept from sales, the change
  // apart, and cash in and out as the staff moved it.
  const ShiftCashMovementSummarySnapshot& m = r.cashMovements;
  // Change that came back cancels change that went out. With sales of 500, change given of 101 and
  // a cash-out of 101, the net change is 101: the rows read 399 for cash sales, 101 for change and
  // 0 for cash out. Each correction is taken from the figure that already contains it, so the
  // change is not counted twice.
  const qint64 netChange = m.changeGiven - m.changeReturned;
  PrintableReportSection cash{QStringLiteral("Cash Movement Summary"),
                              {moneyRow(QStringLiteral("Cash Sales"), m.sales - netChange, f),
                               moneyRow(QStringLiteral("Change Given"), netChange, f),
                               moneyRow(QStringLiteral("Cash In"), m.cashIn - m.changeReturned, f),
                               moneyRow(QStringLiteral("Cash Out"), m.cashOut - m.changeGiven, f),
                               moneyRow(QStringLiteral("Refunds"), m.refunds, f),
                               moneyRow(QStringLiteral("Expenses"), m.expenses, f)},
                              std::nullopt};
  // Tests the raw figures and not the corrected rows, which can be 0 although cash did move. The
  // rows stay in the section; the note is added to them.
  if (m.cashIn == 0 && m.cashOut == 0 && m.sales == 0 && m.refunds == 0 && m.expenses == 0)
    cash.note = QStringLiteral("No cash movements recorded.");
  d.sections << cash;

  const ShiftExpenseSummarySnapshot& e = r.expenseSummary;
  // Without access the section says so, and the function returns before it reads any expense
  // figure. Zeros here would look like a shift without expenses.
  if (!e.available) {
    d.sections << PrintableReportSection{QStringLiteral("Expense Summary"),
                                         {textRow(QStringLiteral("Expense Access"), QStringLiteral("Permission required"))},
                                         std::nullopt};
    return d;
  }
  PrintableReportSection expenses{QStringLiteral("Expense Summary"),
                                  {countRow(QStringLiteral("Entries"), e.totalCount),
                                   moneyRow(QStringLiteral("Total Expenses"), e.totalAmount, f, true),
                                   moneyRow(QStringLiteral("Cash Expenses"), e.cashAmount, f),
                                   moneyRow(QStringLiteral("Credit Expenses"), e.creditAmount, f)},
                                  std::nullopt};
  if (e.totalCount == 0) expenses.note = QStringLiteral("No expenses recorded for this shift.");
  d.sections << expenses;
  PrintableReportSection categories{QStringLiteral("Expense Categories"), {}, std::nullopt};
  // The categories keep the server's order here, whereas bucketRows, used by the expense report,
  // sorts them by amount.
  for (const ReportAmountBucketSnapshot& b : e.byCategory) {
    PrintableReportRow row = moneyRow(categoryLabel(b.label.isEmpty() ? b.key : b.label), b.amount, f);
    // One entry reads "1 item", three read "3 items", and a count below one adds nothing to the
    // amount.
    if (b.count >= 1)
      row.value += QStringLiteral(" • ") + QString::number(b.count) + QStringLiteral(" item") +
                   (b.count == 1 ? QString() : QStringLiteral("s"));
    row.count = b.count;
    categories.rows << row;
  }
  if (categories.rows.isEmpty()) categories.note = QStringLiteral("No expenses recorded.");
  d.sections << categories;
  return d;
}

// Always returns a document, also for a day without expenses: the totals are then shown as they
// came and the category section gets a note.
PrintableReportData buildShiftExpenseReport(const ShiftExpenseReportSnapshot& r, const QString& scope,
                                            const ReportFormat& f) {
  PrintableReportData d;
  d.title = QStringLiteral("Shift Expense Report");
  d.subtitle = dateLabel(r.businessDate);
  d.headerLines << QStringLiteral("Scope: ") + scope << QStringLiteral("Staff: ") + staffSummaryLabel(r.staff)
                << f.generatedLine();
  d.sections << PrintableReportSection{QStringLiteral("Expense Summary"),
                                       {countRow(QStringLiteral("Shift Count"), r.shiftCount),
                                        countRow(QStringLiteral("Entries"), r.totalCount),
                                        moneyRow(QStringLiteral("Total Expenses"), r.totalAmount, f, true),
                                        moneyRow(QStringLiteral("Cash Expenses"), r.cashAmount, f),
                                        moneyRow(QStringLiteral("Credit Expenses"), r.creditAmount, f)},
                                       std::nullopt};
  PrintableReportSection categories{QStringLiteral("Category Summary"), bucketRows(r.byCategory, f, &categoryLabel),
                                    std::nullopt};
  if (r.byCategory.isEmpty()) categories.note = QStringLiteral("No expense categories found.");
  d.sections << categories;
  PrintableReportSection details{QStringLiteral("Expense Details"), {}, std::nullopt};
  // One row for each expense, in the order of the snapshot. The details are not sorted, while the
  // categories above them are.
  for (const ShiftExpenseReportItemSnapshot& item : r.items) {
    PrintableReportRow row = moneyRow(expenseLineLabel(item), item.amount, f);
    // A missing invoice reference and a blank one are treated alike, so "Inv" does not appear
    // without a number behind it.
    const QString invoice = item.invoiceRef.value_or(QString()).trimmed();
    if (!invoice.isEmpty()) row.value += QStringLiteral(" • Inv ") + invoice;
    details.rows << row;
  }
  d.sections << details;
  return d;
}

// Unlike the monthly report there is no test for content, so a week without sales still gives a
// full document, with notes in its empty sections.
PrintableReportData buildWeeklyReport(const WeeklyCurrentUserReportSnapshot& r, const ReportFormat& f) {
  PrintableReportData d;
  d.title = QStringLiteral("Weekly Report");
  d.subtitle = dateLabel(r.startDate) + QStringLiteral(" - ") + dateLabel(r.endDate);
  d.headerLines << QStringLiteral("Current User: ") + r.staff.name;
  if (!r.staff.role.isEmpty()) d.headerLines << QStringLiteral("Role: ") + humanizeKey(r.staff.role);
  d.headerLines << f.generatedLine();
  d.sections << PrintableReportSection{QStringLiteral("Weekly Summary"), summaryRows(r, f), std::nullopt};
  PrintableReportSection daily{QStringLiteral("Daily Breakdown"), {}, std::nullopt};
  // Days stay in the order received, since sorting by amount as for payments would break up the
  // week. A day without a label is named by its date, such as "05 Mar".
  for (const WeeklySalesDaySnapshot& day : r.dailySales) {
    PrintableReportRow row = moneyRow(day.label.isEmpty() ? shortDate(day.date) : day.label, day.salesTotal, f);
    row.value += orderSuffix(day.orderCount);
    row.count = day.orderCount;
    daily.rows << row;
  }
  d.sections << daily;
  PrintableReportSection payments{QStringLiteral("Payment Summary"), paymentRows(r.paymentBreakdown, f), std::nullopt};
  if (r.paymentBreakdown.isEmpty()) payments.note = QStringLiteral("No payment totals for this week.");
  d.sections << payments;
  PrintableReportSection types{QStringLiteral("Order Type Mix"), bucketRows(r.orderTypeBreakdown, f), std::nullopt};
  if (r.orderTypeBreakdown.isEmpty()) types.note = QStringLiteral("No order type totals for this week.");
  d.sections << types;
  return d;
}

// Returns none before anything is built, so the caller must check the result before using it.
std::optional<PrintableReportData> buildMonthlyReport(const MonthlySalesReportSnapshot& r, const QString& scope,
                                                      const ReportFormat& f) {
  if (!hasMonthlyContent(r)) return std::nullopt;
  PrintableReportData d;
  d.title = QStringLiteral("Monthly Report");
  d.subtitle = monthLabel(r.month);
  d.headerLines << QStringLiteral("Scope: ") + scope << f.generatedLine();
  d.sections << PrintableReportSection{QStringLiteral("Monthly Summary"), summaryRows(r, f), std::nullopt};
  PrintableReportSection weeks{QStringLiteral("Weekly Buckets"), {}, std::nullopt};
  // Weeks also keep their incoming order. Each label carries its span of days, as in "Week 1 (01
  // Mar - 07 Mar)".
  for (const WeeklySalesBucketSnapshot& w : r.weeklySales) {
    PrintableReportRow row = moneyRow(w.label + QStringLiteral(" (") + shortDate(w.startDate) + QStringLiteral(" - ") +
                                          shortDate(w.endDate) + QLatin1Char(')'),
                                      w.salesTotal, f);
    row.value += orderSuffix(w.orderCount);
    row.count = w.orderCount;
    weeks.rows << row;
  }
  d.sections << weeks;
  PrintableReportSection payments{QStringLiteral("Payment Summary"), paymentRows(r.paymentBreakdown, f), std::nullopt};
  if (r.paymentBreakdown.isEmpty()) payments.note = QStringLiteral("No payment totals for this month.");
  d.sections << payments;
  return d;
}

// Adds only the test for content; the layout itself is left to buildProductInventoryReport.
std::optional<PrintableReportData> buildProductReport(const ProductSalesReportSnapshot& r, const ReportFormat& f) {
  if (!hasProductContent(r)) return std::nullopt;
  return buildProductInventoryReport(r, f);
}

}  // namespace rv::reports
