/*
 * Turns loaded report records into PrintableReportData and formats the text on the way; nothing is
 * loaded or printed here. Each build function fills the title, subtitle and header lines, then
 * appends sections in the order they are to appear. The small row helpers pair the shown text with
 * the raw number it came from, so a consumer need not parse text back. Money goes through
 * ReportFormat::money, except in the shift report, which drops the currency code. Values a record
 * lacks become the word "Unavailable" or leave their line out, never a zero.
 */
#include "printing/printable_report.h"

#include <cmath>

#include <algorithm>

#include "models/product.h"
#include "utils/money.h"

namespace rv {

// The currency and multiplier are fixed into the text here, while amount keeps the unformatted
// minor units beside it.
PrintableReportRow moneyRow(const QString& label, qint64 amount, const ReportFormat& f, bool emphasize) {
  PrintableReportRow r;
  r.label = label;
  r.value = f.money(amount);
  r.amount = amount;
  r.emphasize = emphasize;
  return r;
}

// Plain digits without grouping or locale: 12500 is written "12500".
PrintableReportRow countRow(const QString& label, qint64 count) {
  PrintableReportRow r;
  r.label = label;
  r.value = QString::number(count);
  r.count = count;
  return r;
}

namespace {


// The shift report writes money without the currency code.
PrintableReportRow plainMoneyRow(const QString& label, qint64 amount, qint64 multiplier, bool emphasize = false) {
  PrintableReportRow r;
  r.label = label;
  r.value = moneyFigure(amount, multiplier);
  // Set although the text has no currency, so the row still counts as a money row.
  r.amount = amount;
  r.emphasize = emphasize;
  return r;
}

// Converts to the machine's local time first, which can move the date: 20:30 UTC on 5 March, shown
// at UTC+4 in an English locale, reads "06 Mar 2025, 12:30 AM".
QString shiftTime(const QDateTime& t, const QLocale& locale) {
  return locale.toString(t.toLocalTime(), QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// The same eight rows serve the whole product and each variant. Cost, profit and margin are
// optional in the totals, and a missing one keeps its row so that the layout does not shift.
QList<PrintableReportRow> statsRows(const ProductStatsTotals& t, const ReportFormat& f) {
  // One unit with an estimated cost is enough to relabel both the cost and the profit row.
  const bool estimated = t.estimatedCostUnits >= 1;
  QList<PrintableReportRow> rows{countRow(QStringLiteral("Units sold"), t.unitsSold),
                                 countRow(QStringLiteral("Units returned"), t.returnedUnits),
                                 countRow(QStringLiteral("Net units sold"), t.netUnits),
                                 countRow(QStringLiteral("Orders"), t.orderCount),
                                 moneyRow(QStringLiteral("Net sales"), t.netSales, f)};
  PrintableReportRow cost;
  cost.label = estimated ? QStringLiteral("Estimated cost of goods") : QStringLiteral("Cost of goods");
  cost.value = t.costOfGoods ? f.money(*t.costOfGoods) : QStringLiteral("Unavailable");
  // The optional is copied as it is: without a cost the row has neither amount nor count and is
  // treated as text.
  cost.amount = t.costOfGoods;
  rows << cost;
  PrintableReportRow profit;
  profit.label = estimated ? QStringLiteral("Estimated gross profit") : QStringLiteral("Gross profit");
  profit.value = t.grossProfit ? f.money(*t.grossProfit) : QStringLiteral("Unavailable");
  profit.amount = t.grossProfit;
  profit.emphasize = true;
  rows << profit;
  PrintableReportRow margin;
  margin.label = QStringLiteral("Profit margin");
  // The margin is already a percentage, so it is only rounded to one decimal: 33.333 becomes
  // "33.3%". No number is stored on the row, as it is neither money nor a count.
  margin.value = t.profitMargin ? QString::number(*t.profitMargin, 'f', 1) + u'%' : QStringLiteral("Unavailable");
  rows << margin;
  return rows;
}

QString monthTitle(const QDate& month, const QLocale& locale) { return locale.toString(month, QStringLiteral("MMMM yyyy")); }

}  // namespace

QString vatRateText(double rate) {
  // The VAT page and its exports write a rate the same way: 5 -> 5, 7.5 -> 7.50.
  if (std::isfinite(rate) && rate == std::floor(rate)) return QString::number(rate, 'f', 0);
  // NaN and infinity end up here too. Infinity equals its own floor, so without the isfinite test
  // it would pass for a whole rate.
  return QString::number(rate, 'f', 2);
}

// One row with either stock figure decides for the whole section; a section without rows is not an
// inventory.
bool PrintableReportSection::isInventory() const {
  return std::any_of(rows.begin(), rows.end(), [](const PrintableReportRow& r) { return r.openingStock || r.closingStock; });
}

QString ReportFormat::money(qint64 amount) const { return moneyWithCurrency(amount, currency, multiplier); }

// Writes generatedAt in the time zone it carries, without the local conversion shiftTime does, so
// the caller sets it in the zone to be shown.
QString ReportFormat::generatedLine() const {
  return QStringLiteral("Generated ") + locale.toString(generatedAt, QStringLiteral("dd MMM yyyy • hh:mm AP"));
}

// A shift still open has no closedAt: its subtitle falls back to "Shift Summary" and the Closed
// line is left out. The Cash and Sales sections are there in both cases.
PrintableReportData buildShiftReport(const ShiftModel& shift, const ReportFormat& format) {
  PrintableReportData d;
  d.title = QStringLiteral("SHIFT REPORT");
  d.subtitle = shift.closedAt ? QStringLiteral("Closed ") + shiftTime(*shift.closedAt, format.locale)
                              : QStringLiteral("Shift Summary");
  // Only the first eight characters of the id are shown; a shorter id is shown whole.
  d.headerLines << QStringLiteral("Shift: #") + shift.id.left(8);
  if (shift.staffName && !shift.staffName->isEmpty()) d.headerLines << QStringLiteral("Staff: ") + *shift.staffName;
  if (shift.openedAt) d.headerLines << QStringLiteral("Opened: ") + shiftTime(*shift.openedAt, format.locale);
  if (shift.closedAt) d.headerLines << QStringLiteral("Closed: ") + shiftTime(*shift.closedAt, format.locale);

  const qint64 m = format.multiplier;
  // Expected cash, counted cash and the difference are taken from the shift as they stand; nothing
  // is recomputed or checked against the other rows.
  d.sections << PrintableReportSection{QStringLiteral("Cash"),
                                       {plainMoneyRow(QStringLiteral("Opening Cash"), shift.openingCash, m),
                                        plainMoneyRow(QStringLiteral("Cash In"), shift.displayCashIn(), m),
                                        plainMoneyRow(QStringLiteral("Cash Out"), shift.displayCashOut(), m),
                                        plainMoneyRow(QStringLiteral("Expected Cash"), shift.expectedCash, m, true),
                                        plainMoneyRow(QStringLiteral("Counted Cash"), shift.closingCash, m, true),
                                        plainMoneyRow(QStringLiteral("Difference"), shift.difference, m, true)},
                                       std::nullopt};
  d.sections << PrintableReportSection{QStringLiteral("Sales"),
                                       {plainMoneyRow(QStringLiteral("Total Sales"), shift.totalSales, m, true),
                                        plainMoneyRow(QStringLiteral("Card Payments"), shift.totalCardPayments, m),
                                        plainMoneyRow(QStringLiteral("Refunds"), shift.totalRefunds, m),
                                        plainMoneyRow(QStringLiteral("Expenses"), shift.totalExpenses, m)},
                                       std::nullopt};
  // Trimmed before the test, so notes made of blanks add no section. Real notes go into the
  // section's note, with no rows.
  const QString notes = shift.closingNotes.trimmed();
  if (!notes.isEmpty()) d.sections << PrintableReportSection{QStringLiteral("Closing Notes"), {}, notes};
  return d;
}

// The first matching case wins, so the order matters. With 3 units missing a cost and 2 estimated,
// only the missing-cost text is given, because no profit can be shown at all. No units sold comes
// before both, even when there were returns.
QString productStatsCostNote(const ProductStatsTotals& t) {
  if (t.unitsSold == 0) return QStringLiteral("No completed sales to calculate costs for this period.");
  if (t.missingCostUnits > 0)
    return QStringLiteral("Cost price is missing for %1 net units. Total cost and profit are unavailable until those "
                          "costs are known.")
        .arg(t.missingCostUnits);
  if (t.estimatedCostUnits < 1) return QStringLiteral("Cost prices saved with each sale are used for profit calculations.");
  return QStringLiteral("%1 net units use the current cost price because their cost was not saved at sale. Profit is an "
                        "estimate.")
      .arg(t.estimatedCostUnits);
}

// Sections run from the whole to the parts: the product summary, one section per variant, then the
// sales trend.
PrintableReportData buildProductStatsReport(const ProductStatsReport& report, const ReportFormat& format) {
  PrintableReportData d;
  d.title = QStringLiteral("Product Sales & Profit Report");
  d.subtitle = report.productName + QStringLiteral(" • ") + report.startDate + QStringLiteral(" to ") + report.endDate;
  d.headerLines << format.generatedLine()
                << QStringLiteral(
                       "Completed sales in the selected period, after returns and refunds to date. Sales exclude tax, "
                       "delivery fees and rounding. Gross profit excludes expenses and modifier costs. Amount-only "
                       "refunds are shared proportionally across products.")
                << productStatsCostNote(report.totals);
  // No note here, since the note on the overall totals already stands in the header lines.
  d.sections << PrintableReportSection{QStringLiteral("Product summary"), statsRows(report.totals, format), std::nullopt};
  // Each variant gets a note from its own totals, so one may lack a cost while another has a full
  // profit.
  for (const ProductVariantStats& v : report.variants)
    d.sections << PrintableReportSection{shownSizeName(v.variantName), statsRows(v.totals, format), productStatsCostNote(v.totals)};
  PrintableReportSection trend;
  // Any interval other than "monthly" is titled as daily.
  trend.title = report.trendInterval == u"monthly" ? QStringLiteral("Monthly sales") : QStringLiteral("Daily sales");
  for (const ProductStatsPoint& p : report.trend) {
    PrintableReportRow r = moneyRow(p.date, p.totals.netSales, format);
    // A trend row carries both numbers: net sales as text and amount, net units only as count.
    // Having no stock figures, it does not turn the section into an inventory.
    r.count = p.totals.netUnits;
    trend.rows << r;
  }
  d.sections << trend;
  return d;
}

PrintableReportData buildProductInventoryReport(const ProductSalesReportSnapshot& snapshot, const ReportFormat& format) {
  // Sorted on a copy, as the snapshot is read-only.
  QList<ProductReportItemSnapshot> items = snapshot.items;
  // Most units first, then name without regard to case, then product id. Tea 5, Coffee 9 and apple
  // 5 come out as Coffee, apple, Tea. Variants of one product with equal quantities tie on all
  // three keys, and the stable sort leaves them in snapshot order.
  std::stable_sort(items.begin(), items.end(), [](const ProductReportItemSnapshot& a, const ProductReportItemSnapshot& b) {
    if (a.totalQuantity != b.totalQuantity) return a.totalQuantity > b.totalQuantity;
    const int byName = QString::compare(a.productName, b.productName, Qt::CaseInsensitive);
    if (byName != 0) return byName < 0;
    return a.productId < b.productId;
  });
  // The snapshot's month is text such as "2025-03"; a day is added to make it a date. If that does
  // not parse, the subtitle shows the text unchanged.
  const QDate month = QDate::fromString(snapshot.month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));

  PrintableReportData d;
  d.title = QStringLiteral("Product Report");
  d.subtitle = month.isValid() ? monthTitle(month, format.locale) : snapshot.month;
  d.headerLines << QStringLiteral("Scope: Manager / Owner") << QStringLiteral("Sorted by units sold, fastest first")
                << format.generatedLine();
  // These totals come from the snapshot, not from adding up the items below.
  d.sections << PrintableReportSection{QStringLiteral("Product Summary"),
                                       {countRow(QStringLiteral("Products"), snapshot.totalProducts),
                                        countRow(QStringLiteral("Units Sold"), snapshot.totalQuantity),
                                        moneyRow(QStringLiteral("Sales from Products"), snapshot.totalSales, format, true)},
                                       std::nullopt};
  PrintableReportSection inventory;
  inventory.title = QStringLiteral("Product Inventory");
  for (const ProductReportItemSnapshot& item : items) {
    PrintableReportRow r;
    r.label = item.variantName.isEmpty() ? item.productName
                                          : item.productName + QStringLiteral(" • ") + shownSizeName(item.variantName);
    // Two figures share one text, for example "5 sold • 12.5 AED" for 5 units and 1250 minor units
    // at a multiplier of 100. The separate numbers follow in amount and count.
    r.value = QString::number(item.totalQuantity) + QStringLiteral(" sold • ") + format.money(item.salesTotal);
    r.amount = item.salesTotal;
    r.count = item.totalQuantity;
    // The stock figures are what isInventory looks for, so they select the table layout for this
    // section.
    r.openingStock = item.openingStock;
    r.closingStock = item.closingStock;
    r.lowStock = item.lowStock;
    inventory.rows << r;
  }
  inventory.note = QStringLiteral(
      "Stock balances for the selected month. The current month is shown to date. A low-stock alert appears when a "
      "tracked variant reaches its alert level.");
  d.sections << inventory;
  return d;
}

PrintableReportData buildVatReport(const VATReportData& data, const QDate& month, const QString& taxNumber,
                                   const ReportFormat& format) {
  PrintableReportData d;
  d.title = QStringLiteral("VAT Report");
  d.subtitle = monthTitle(month, format.locale);
  // Blanks alone count as no tax number; otherwise the number is written untrimmed, as given.
  if (!taxNumber.trimmed().isEmpty()) d.headerLines << QStringLiteral("Tax Number: ") + taxNumber;
  d.headerLines << format.generatedLine();
  // Sales, purchases and net share this three-row shape. The total is passed in rather than added
  // here, so it always matches the record.
  auto block = [&](const QString& title, qint64 amount, qint64 vat, qint64 total) {
    return PrintableReportSection{title,
                                  {moneyRow(QStringLiteral("Amount"), amount, format),
                                   moneyRow(QStringLiteral("VAT"), vat, format),
                                   moneyRow(QStringLiteral("Total"), total, format, true)},
                                  std::nullopt};
  };
  d.sections << block(QStringLiteral("Total Sales / Output VAT"), data.salesAmount, data.salesVAT, data.salesTotal);
  // Without entries the section is left out, not printed empty.
  if (!data.breakdown.isEmpty()) {
    PrintableReportSection breakdown;
    breakdown.title = QStringLiteral("Sales Tax Breakdown");
    // The rate becomes part of the label, for example "VAT (5%)" for a tax named VAT at 5.
    for (const VATBreakdownEntry& e : data.breakdown)
      breakdown.rows << moneyRow(e.taxName + QStringLiteral(" (") + vatRateText(e.rate) + QStringLiteral("%)"), e.amount, format);
    d.sections << breakdown;
  }
  d.sections << block(QStringLiteral("Total Purchases / Input VAT"), data.purchasesAmount, data.purchasesVAT,
                      data.purchasesTotal);
  d.sections << block(QStringLiteral("Net Sales / VAT Payable"), data.netAmount, data.netVAT, data.netTotal);
  return d;
}

}  // namespace rv
