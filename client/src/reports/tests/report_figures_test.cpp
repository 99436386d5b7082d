// The reports screens' arithmetic and wording: ranges, tabs by permission,
// key-figure changes, chart scales, the stock filter and the printable
// report builders, as tables of cases.
#include <gtest/gtest.h>

#include "reports/report_builders.h"
#include "reports/report_figures.h"

using namespace rv;

namespace reports_figures {

using namespace rv::reports;

// Builds a staff member with the fixed id u7, which the staff filter test expects back. Each key
// listed is granted with an "allow" entry; keys left out get no entry at all.
AppUser user(const QString& role, const QStringList& allowed, const QString& name = "Casey Cashier") {
  AppUser u;
  u.id = "u7";
  u.name = name;
  u.role = role;
  for (const QString& k : allowed) u.permissions.append(UserPermission{k, "allow"});
  return u;
}

// Pins the ranges to whole calendar days with both ends included, and weeks to a Monday start:
// Sunday 9 March 2025 still belongs to the week that began on 3 March.
TEST(ReportRanges, PresetsUseCalendarDays) {
  struct Case {
    const char* what;
    RangePreset preset;
    QDate today;
    QDate first, last;
  };
  const Case cases[] = {
      {"today", RangePreset::today, QDate(2025, 3, 4), QDate(2025, 3, 4), QDate(2025, 3, 4)},
      {"yesterday over a month end", RangePreset::yesterday, QDate(2025, 3, 1), QDate(2025, 2, 28), QDate(2025, 2, 28)},
      {"this week on a Monday is the day alone", RangePreset::thisWeek, QDate(2025, 3, 3), QDate(2025, 3, 3),
       QDate(2025, 3, 3)},
      {"this week on a Sunday", RangePreset::thisWeek, QDate(2025, 3, 9), QDate(2025, 3, 3), QDate(2025, 3, 9)},
      // Europe's clocks go forward on 30 March 2025: a 23-hour day moves no day.
      {"this week over a clock change", RangePreset::thisWeek, QDate(2025, 4, 1), QDate(2025, 3, 31),
       QDate(2025, 4, 1)},
      {"this month on its first day", RangePreset::thisMonth, QDate(2025, 3, 1), QDate(2025, 3, 1), QDate(2025, 3, 1)},
      {"last month in January", RangePreset::lastMonth, QDate(2025, 1, 15), QDate(2024, 12, 1), QDate(2024, 12, 31)},
      {"last month of a leap February", RangePreset::lastMonth, QDate(2024, 3, 31), QDate(2024, 2, 1),
       QDate(2024, 2, 29)},
      {"custom keeps the range", RangePreset::custom, QDate(2025, 3, 4), QDate(2025, 1, 2), QDate(2025, 1, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same custom range is passed for all presets, so a preset that wrongly let it through
    // would fail on its dates.
    const DateRange r = rangeFor(c.preset, c.today, {QDate(2025, 1, 2), QDate(2025, 1, 9)});
    EXPECT_EQ(r.start, c.first);
    EXPECT_EQ(r.end, c.last);
  }
}

// A single day is written out with its weekday, a longer range as two short dates. The key depends
// on the dates alone: today's preset and the same day given by hand must share one.
TEST(ReportRanges, TextsAndKeys) {
  EXPECT_EQ(rangeText({QDate(2025, 3, 4), QDate(2025, 3, 4)}), "Tuesday, 4 March 2025");
  EXPECT_EQ(rangeText({QDate(2025, 3, 3), QDate(2025, 3, 9)}), "3 Mar 2025 \u2013 9 Mar 2025");
  EXPECT_EQ(rangeKey({QDate(2025, 3, 5), QDate(2025, 3, 5)}), rangeKey(rangeFor(RangePreset::today, QDate(2025, 3, 5), {})));
  EXPECT_NE(rangeKey({QDate(2025, 3, 5), QDate(2025, 3, 6)}), rangeKey({QDate(2025, 3, 5), QDate(2025, 3, 5)}));
}

TEST(ReportsAccess, TabsFollowPermissions) {
  struct Case {
    const char* what;
    std::optional<AppUser> staff;
    QStringList keys;
    bool dashboardOverview;
  };
  // The manager and the cashier with products and audit hold the same permissions, yet the
  // printable tab is expected for the manager alone, so the role counts as well as the keys.
  const Case cases[] = {
      {"daily only: local charts and printable", user("cashier", {"reports.daily.read"}), {"overview", "printable"}, false},
      {"purchases only: stock", user("cashier", {"purchases.read"}), {"stock"}, false},
      {"a manager with products and audit", user("manager", {"products.read", "reports.audit.read"}), {"printable"}, false},
      {"a cashier with products and audit sees nothing", user("cashier", {"products.read", "reports.audit.read"}), {}, false},
      {"dashboard only", user("owner", {"reports.dashboard.read"}), {"overview", "sales"}, true},
      {"dashboard and daily", user("owner", {"reports.dashboard.read", "reports.daily.read"}),
       {"overview", "sales", "printable"}, true},
      {"everything", user("owner", {"reports.dashboard.read", "reports.profit.read", "purchases.read", "expenses.read"}),
       {"overview", "sales", "profit", "stock", "printable"}, true},
      {"nobody signed in", std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList keys;
    const QList<ReportTab> tabs = reportTabs(c.staff);
    for (const ReportTab& t : tabs) keys << t.key;
    EXPECT_EQ(keys, c.keys);
    // The flag tells an overview fed by the dashboard from one with local charts. It is compared
    // just when the first tab is the overview, so the false in the stock-only, printable-only and
    // empty cases is a filler.
    if (!tabs.isEmpty() && tabs.first().key == "overview") EXPECT_EQ(tabs.first().dashboard, c.dashboardOverview);
  }
}

// A cashier is limited to their own sales, so the filter returns their id; for the owner it is
// empty, meaning no limit. A name of spaces counts as missing and falls back to "Staff".
TEST(ReportsAccess, ScopeAndStaffFilter) {
  EXPECT_EQ(scopeLabel(user("cashier", {})), "Casey Cashier only");
  EXPECT_EQ(scopeLabel(user("cashier", {}, "  ")), "Staff only");
  EXPECT_EQ(scopeLabel(user("manager", {})), "Overall sales");
  EXPECT_EQ(staffFilter(user("cashier", {})), std::optional<QString>("u7"));
  EXPECT_EQ(staffFilter(user("owner", {})), std::nullopt);
  EXPECT_FALSE(printableAccess(std::nullopt).anyReport());
}

TEST(DashboardFigures, KeyFigureChanges) {
  struct Case {
    qint64 current, previous;
    bool riseGood, neutral;
    const char* text;
    ChangeTone tone;
  };
  // Arrow and tone follow the raw difference, not the rounded percentage: 997 against 1000 is
  // -0.3%, which prints as 0% but keeps the down arrow and a tone. The change is measured against
  // the size of the previous figure, so -100 to -50 is 50 / 100, a rise of 50%. A previous figure
  // of 0 gives no text, as there is nothing to divide by.
  const Case cases[] = {
      {500, 0, true, false, "", ChangeTone::neutral},
      {0, 200, true, false, "\u25BC 100% vs previous", ChangeTone::bad},
      {997, 1000, true, false, "\u25BC 0% vs previous", ChangeTone::bad},
      {997, 1000, false, false, "\u25BC 0% vs previous", ChangeTone::good},  // fewer discounts
      {1000, 1000, true, false, "\u25B2 0% vs previous", ChangeTone::neutral},
      {1120, 1000, true, false, "\u25B2 12% vs previous", ChangeTone::good},
      {1120, 1000, false, false, "\u25B2 12% vs previous", ChangeTone::bad},  // more refunds
      {1500, 1000, true, true, "\u25B2 50% vs previous", ChangeTone::neutral},  // tax
      {-50, -100, true, false, "\u25B2 50% vs previous", ChangeTone::good},   // a smaller loss is a rise
      {1005, 1000, true, false, "\u25B2 1% vs previous", ChangeTone::good},   // 0.5 rounds away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 vs %2").arg(c.current).arg(c.previous).toStdString());
    const KpiChange k = kpiChange(c.current, c.previous, c.riseGood, c.neutral);
    // The table keeps its expected texts as plain char strings, so the arrows have to be decoded
    // as UTF-8 before comparing.
    EXPECT_EQ(k.text, QString::fromUtf8(c.text));
    EXPECT_EQ(k.tone, c.tone);
  }
}

// Three points of 500, 1250 and 1250 add up to 3000 minor units, which the multiplier of 100 turns
// into 30.00. The peak is shared by 14:00 and 15:00, and "2 PM" proves the first of them is named.
TEST(DashboardFigures, ChartSummaryNamesTheEarlierOfEqualPeaks) {
  SalesDashboard d;
  d.hourly = true;
  for (int h : {9, 14, 15}) {
    DashboardPoint p;
    p.start = QDateTime(QDate(2025, 3, 4), QTime(h, 0));
    p.netSales = h == 9 ? 500 : 1250;
    d.series << p;
  }
  EXPECT_EQ(chartSummary(d, "AED", 100), std::optional<QString>("Total AED 30.00 \u00B7 Busiest 2 PM"));
  // The same points read as days: the peak is now labelled with its date instead of its hour.
  d.hourly = false;
  EXPECT_EQ(chartSummary(d, "AED", 100), std::optional<QString>("Total AED 30.00 \u00B7 Busiest Tue 4 Mar"));
  for (DashboardPoint& p : d.series) p.netSales = 0;
  EXPECT_EQ(chartSummary(d, "AED", 100), std::nullopt);
  // The series is now 0, -300, 0, so the total is -300, or -3.00. What hides the summary is a
  // series of nothing but zeros, not a total that fails to be positive.
  d.series[1].netSales = -300;  // a day of refunds only still has a summary
  EXPECT_EQ(chartSummary(d, "AED", 100), std::optional<QString>("Total AED -3.00 \u00B7 Busiest Tue 4 Mar"));
}

TEST(DashboardFigures, LabelStepsAndScales) {
  EXPECT_EQ(dashboardLabelStep(true, 24), 3);
  EXPECT_EQ(dashboardLabelStep(false, 14), 1);
  EXPECT_EQ(dashboardLabelStep(false, 31), 5);
  EXPECT_EQ(dailyLabelStep(1), 1);
  EXPECT_EQ(dailyLabelStep(31), 4);
  // No points at all still gives a step of 1, so a caller can step or divide by it.
  EXPECT_EQ(dailyLabelStep(0), 1);
  struct Case {
    std::array<qint64, 4> a, b;
    double top, step;
  };
  // The top leaves a tenth of headroom over the tallest single week of either month: 1100 gives
  // 1210, and 500 gives 550 although four such weeks add up to 2000. With no sales the top is 0
  // but the step stays 1, so the axis does not step by zero.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1},
      {{1000, 0, 0, 0}, {1100, 0, 0, 0}, 1210, 220},
      {{500, 500, 500, 500}, {500, 500, 500, 500}, 550, 250},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monthlyMaxY(c.a, c.b), c.top);
    EXPECT_EQ(monthlyInterval(c.a, c.b), c.step);
  }
  // Shares are rounded to the nearest whole percent, not cut off: 33.3 becomes 33 and 66.7 becomes
  // 67.
  EXPECT_EQ(sharePercent(1, 3), 33);
  EXPECT_EQ(sharePercent(2, 3), 67);
}

// All items share the category Bakery, so a search for it must find the whole list, while the id,
// vendor and barcode set single items apart.
StockReportItem stockItem(const QString& id, qint64 reorder, const QString& status, const QString& vendor = {},
                          const QString& barcode = {}) {
  StockReportItem i;
  i.variantId = id;
  i.name = "Item " + id;
  i.category = "Bakery";
  i.suggestedReorder = reorder;
  i.status = status;
  i.lastVendor = vendor;
  i.barcode = barcode;
  return i;
}

TEST(StockFigures, FilterAndSearchKeepTheServerOrder) {
  // The four items keep amount and status apart. Item d is low with nothing to reorder, so it
  // belongs under low but not under reorder; item c is out, which low does not include.
  const QList<StockReportItem> items{stockItem("a", 0, "ok", "Fresh Farms"), stockItem("b", 4, "low"),
                                     stockItem("c", 2, "out", "", "6291041500213"), stockItem("d", 0, "low")};
  auto ids = [](const QList<StockReportItem>& list) {
    QStringList out;
    for (const auto& i : list) out << i.variantId;
    return out;
  };
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::reorder, "")), (QStringList{"b", "c"}));
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::low, "")), (QStringList{"b", "d"}));
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::out, "")), (QStringList{"c"}));
  // The search drops outer spaces and ignores case, and it looks in the vendor here, in part of a
  // barcode on the next line and in the category after that.
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::all, "  fresh FARMS ")), (QStringList{"a"}));
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::all, "50021")), (QStringList{"c"}));
  EXPECT_EQ(ids(visibleStockItems(items, StockFilter::all, "bakery")).size(), 4);

  // Less than a day left reads "< 1" rather than rounding to 0, and larger values round to whole
  // days. A dash stands for no estimate.
  EXPECT_EQ(daysLeftText(0.4), "< 1");
  EXPECT_EQ(daysLeftText(6.6), "7");
  EXPECT_EQ(daysLeftText(12.4), "12");
  EXPECT_EQ(daysLeftText(std::nullopt), "\u2014");
  // An average of exactly zero is a dash, while 0.04 is printed as 0.0, so a product that sells
  // rarely still differs from one that did not sell.
  EXPECT_EQ(dailyAverageText(0), "\u2014");
  EXPECT_EQ(dailyAverageText(0.04), "0.0");
  EXPECT_EQ(dailyAverageText(9894.24), "9,894.2");
  EXPECT_EQ(daysLeftText(12345.6), "12,346");
}

TEST(ReportWording, HumanizedKeys) {
  // Words split at underscores, hyphens and a capital inside a lower-case key. CARD stays one
  // word, so a run of capitals must not be split letter by letter. An empty or blank key still
  // needs a readable label.
  const std::pair<const char*, const char*> cases[] = {
      {"third_party", "Third Party"}, {"", "Unknown"},          {"  ", "Unknown"},
      {"cashIn", "Cash In"},          {"bank-transfer", "Bank Transfer"}, {"CARD", "Card"}};
  for (const auto& [key, label] : cases) EXPECT_EQ(humanizeKey(key), label) << key;
  EXPECT_EQ(orderCountText(1), "1 order");
  EXPECT_EQ(orderCountText(0), "0 orders");
  EXPECT_EQ(orderCountText(12), "12 orders");
  EXPECT_EQ(orderCountText(296826), "296,826 orders");  // grouped as money is
  EXPECT_EQ(countText(1234567), "1,234,567");
}

// Fixes all that could vary between machines: the time, the locale and the currency. With a
// multiplier of 100, an amount of 20000 prints as AED 200.00, and 14:07 prints as 02:07 PM.
ReportFormat format() {
  ReportFormat f;
  f.currency = "AED";
  f.multiplier = 100;
  f.generatedAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
  f.locale = QLocale(QLocale::English);
  return f;
}

// Joins each row as "label = value", so a whole section can be compared at once, order included.
QStringList rowTexts(const PrintableReportSection& s) {
  QStringList out;
  for (const PrintableReportRow& r : s.rows) out << r.label + " = " + r.value;
  return out;
}

TEST(PrintableReports, ShiftReport) {
  ShiftSalesReportSnapshot r;
  r.businessDate = "2025-03-05";
  // Casey is listed twice under one id and must appear once in the header. Nia has no role, so no
  // empty brackets may follow her name.
  r.staff = {{"s1", "Casey", "cashier"}, {"s1", "Casey", "cashier"}, {"s2", "Nia", ""}};
  r.orderCount = 3;
  r.netSales = 20000;
  // Cash is expected ahead of card although it comes second here. Its 500 in the middle field is
  // what adds "net" to its line; card has 0 there and gets the bare amount.
  r.paymentBreakdown = {{"card", 0, 8000}, {"cash", 500, 12000}};
  r.expenseSummary.available = false;
  const PrintableReportData d = buildShiftSalesReport(r, "Overall sales", format());
  EXPECT_EQ(d.title, "Shift Report");
  EXPECT_EQ(d.subtitle, "05 Mar 2025");
  EXPECT_EQ(d.headerLines,
            (QStringList{"Scope: Overall sales", "Staff: Casey (Cashier), Nia", "Generated 05 Mar 2025 • 02:07 PM"}));
  ASSERT_EQ(d.sections.size(), 4);
  EXPECT_EQ(d.sections[0].rows.size(), 13);
  // Row 7 is the net sales line, found by its position. A row added above it shifts the index and
  // the count of 13, so the three checks change together.
  EXPECT_TRUE(d.sections[0].rows[7].emphasize);
  EXPECT_EQ(d.sections[0].rows[7].amount, 20000);
  EXPECT_EQ(rowTexts(d.sections[1]), (QStringList{"Cash = AED 120.00 net", "Card = AED 80.00"}));
  // An empty section explains itself with a note in place of rows. Expenses that are not available
  // are different: they get a row saying permission is required, so they cannot be mistaken for
  // zero spending.
  EXPECT_EQ(d.sections[2].note, std::optional<QString>("No cash movements recorded."));
  EXPECT_EQ(rowTexts(d.sections[3]), (QStringList{"Expense Access = Permission required"}));
}

TEST(PrintableReports, ShiftExpenseLines) {
  ShiftExpenseReportSnapshot r;
  r.businessDate = "2025-03-05T00:00:00Z";
  r.byCategory = {{"office_supplies", "", 300, 1}, {"inventory", "", 900, 3}};
  // The payer and the shift's staff are the same person here once the spaces around the name are
  // dropped, so the line must not repeat the name as "Shift: Casey".
  ShiftExpenseReportItemSnapshot same;
  same.category = "";
  same.amount = 300;
  same.paymentSource = "cash_drawer";
  // Text that does not parse as a date is printed as it stands rather than dropped.
  same.expenseDate = "not a date";
  same.paidByName = " Casey ";
  same.shiftStaff = "Casey";
  same.invoiceRef = " 77 ";
  // Differs in the parts under test: a description that leads the line, a shift worked by someone
  // other than the payer, and no invoice, which removes the "Inv" ending.
  ShiftExpenseReportItemSnapshot other = same;
  other.category = "inventory";
  other.description = "Flour";
  other.shiftStaff = "Nia";
  other.invoiceRef.reset();
  r.items = {same, other};
  const PrintableReportData d = buildShiftExpenseReport(r, "Casey only", format());
  // Raw Materials, the label for the inventory key, is expected first although it comes second in
  // the input; its 900 is the larger amount.
  EXPECT_EQ(rowTexts(d.sections[1]),
            (QStringList{"Raw Materials = AED 9.00 • 3 orders", "Office Supplies = AED 3.00 • 1 order"}));
  // The first item has neither description nor category, so "Other" stands in for both and appears
  // twice in its line.
  EXPECT_EQ(rowTexts(d.sections[2]),
            (QStringList{"Other • not a date • Other • Cash Drawer • Casey = AED 3.00 • Inv 77",
                         "Flour • not a date • Raw Materials • Cash Drawer • Casey • Shift: Nia = AED 3.00"}));
}

TEST(PrintableReports, WeeklyAndMonthly) {
  WeeklyCurrentUserReportSnapshot w;
  w.startDate = "2025-03-03";
  w.endDate = "2025-03-09";
  w.staff = {"s1", "Casey", "cashier"};
  // The average divides by this count, not by the orders of the days below: 1000 / 3 is 333.3
  // minor units, or 3.33, while the days add up to 4 orders and would give 2.50.
  w.orderCount = 3;
  w.netSales = 1000;
  // The first day has no label, so its date is used instead. The day without orders prints its
  // amount with no order count.
  w.dailySales = {{"", "2025-03-03", 1, 400}, {"Tue", "2025-03-04", 0, 0}, {"Wed", "2025-03-05", 3, 600}};
  const PrintableReportData week = buildWeeklyReport(w, format());
  EXPECT_EQ(week.subtitle, "03 Mar 2025 - 09 Mar 2025");
  EXPECT_EQ(week.headerLines.mid(0, 2), (QStringList{"Current User: Casey", "Role: Cashier"}));
  EXPECT_EQ(rowTexts(week.sections[0]).last(), "Average Order = AED 3.33");
  EXPECT_EQ(rowTexts(week.sections[1]),
            (QStringList{"03 Mar = AED 4.00 • 1 order", "Tue = AED 0.00", "Wed = AED 6.00 • 3 orders"}));
  EXPECT_EQ(week.sections[2].note, std::optional<QString>("No payment totals for this week."));

  MonthlySalesReportSnapshot m;
  m.month = "2025-03";
  // A month with no weeks gives no report at all, so callers must handle an empty result instead
  // of printing a page of zeros.
  EXPECT_EQ(buildMonthlyReport(m, "Overall sales", format()), std::nullopt);
  m.weeklySales = {{"Week 1", "2025-03-01", "2025-03-07", 0, -250}};  // a refund-only week still counts
  const std::optional<PrintableReportData> month = buildMonthlyReport(m, "Overall sales", format());
  ASSERT_TRUE(month);
  EXPECT_EQ(month->subtitle, "March 2025");
  EXPECT_EQ(rowTexts(month->sections[1]), (QStringList{"Week 1 (01 Mar - 07 Mar) = AED -2.50"}));

  ProductSalesReportSnapshot p;
  p.month = "2025-03";
  EXPECT_EQ(buildProductReport(p, format()), std::nullopt);
  // A quantity alone is enough for a product report, even with no product lines.
  p.totalQuantity = 1;
  EXPECT_TRUE(buildProductReport(p, format()));
}

}  // namespace reports_figures
