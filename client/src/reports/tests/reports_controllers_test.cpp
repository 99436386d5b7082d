// The reports controllers against the fake transport: the dashboard's shared
// range and its one request per range and kind, failures with their retry,
// the stock report's window, the printable page's scope, tiles and local
// figures (completed orders, business days, no answer) and its previews.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include <cstring>
#include <tuple>

#include "db/main_db.h"
#include "reports/reports_page_controller.h"
#include "reports/sales_dashboard_controller.h"
#include "reports/sales_reports_controller.h"
#include "reports/stock_report_controller.h"
#include "services/till_printing.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace reports_controllers {

// Both ends of the range are the same day, as the controller asks for a single day. The tests use
// this text as a stub's path and to count requests, so it must match the query as sent, parameter
// order included.
const QString kToday = "reports/dashboard?from=2026-01-05&to=2026-01-05";

// The previous period is fixed at 1000, so the change shown depends on netSales alone. The Card
// line with amount 0 is there for the check that empty payment methods are dropped. The average is
// a whole-number division by the three orders: 3000 gives 1000.
QJsonObject dashboardData(qint64 netSales) {
  return QJsonObject{{"hourly", true},
                     {"current", QJsonObject{{"orders", 3}, {"netSales", netSales}, {"averageSale", netSales / 3}}},
                     {"previous", QJsonObject{{"orders", 2}, {"netSales", 1000}}},
                     {"series", QJsonArray{QJsonObject{{"start", "2026-01-05T09:00:00"}, {"netSales", netSales}, {"orders", 3}}}},
                     {"byPayment", QJsonArray{QJsonObject{{"label", "Cash"}, {"amount", netSales}},
                                              QJsonObject{{"label", "Card"}, {"amount", 0}}}}};
}

// The controller is declared after the app services it is given a pointer to, so it is destroyed
// before them. Signing in comes before setServices(), so the controller meets a session that
// already holds both report rights.
struct DashboardFixture {
  TempAppData data;
  FakeAppServices app;
  SalesDashboardController ctl;
  DashboardFixture() {
    signIn(app, staffWith({"reports.dashboard.read", "reports.profit.read"}));
    ctl.setServices(&app.services);  // the clock says Monday 5 January 2026
  }
  // Callers pass the path with its query, so each range is counted apart from the others.
  int requests(const QString& path) const { return app.transport.count("GET", path); }
};

// Walks one controller through several ranges and counts requests by full path, since the state
// alone would look the same if an answer were fetched twice. Today is asked once, yesterday once,
// and this month once and then once more after refresh().
TEST(SalesDashboard, OneRequestPerRangeAndKindUntilRefresh) {
  DashboardFixture f;
  f.app.transport.on("GET", "reports/dashboard", FakeReply::ok(dashboardData(3000)));
  f.app.transport.on("GET", "reports/profit-loss", FakeReply::ok(QJsonObject{{"revenue", 2500}, {"netProfit", -120}}));
  // Having services is not enough to load anything: the controller stays idle until a view says it
  // is watching.
  EXPECT_EQ(f.ctl.dashboardState(), "idle");
  f.ctl.watchDashboard();
  EXPECT_EQ(f.ctl.dashboardState(), "loading");
  ASSERT_TRUE(spinUntil([&] { return f.ctl.dashboardState() == "ready"; }));
  EXPECT_EQ(f.requests(kToday), 1);
  EXPECT_EQ(f.ctl.rangeText(), "Monday, 5 January 2026");
  // The payment method with nothing taken is left out of the donut.
  EXPECT_EQ(f.ctl.payments().size(), 1);
  // 3000 against the previous 1000 is (3000 - 1000) / 1000, a rise of 200%.
  EXPECT_EQ(f.ctl.kpiCards()[0].toMap()["change"].toString(), "\u25B2 200% vs previous");

  // A second dashboard tab and a return to a range already seen ask nothing more.
  f.ctl.watchDashboard();
  f.ctl.selectPreset(int(reports::RangePreset::yesterday));
  // This waits for the request to be sent, not for its answer. Going back to today must then be
  // "ready" at once, with no wait, because today's answer was kept.
  ASSERT_TRUE(spinUntil([&] { return f.requests("reports/dashboard?from=2026-01-04&to=2026-01-04") == 1; }));
  f.ctl.selectPreset(int(reports::RangePreset::today));
  EXPECT_EQ(f.ctl.dashboardState(), "ready");
  // A custom pick of the same single day is the same range.
  f.ctl.selectCustom({QDate(2026, 1, 5), QDate(2026, 1, 5)});
  // The preset is remembered as it was picked, apart from the range it gives. The two picks share
  // one kept answer but still differ here.
  EXPECT_EQ(f.ctl.preset(), int(reports::RangePreset::custom));
  // A request sent by mistake may leave a little later, so the event loop runs for a while before
  // counting. Without this pause the count could be read too early and pass wrongly.
  spinFor(100);
  EXPECT_EQ(f.requests(kToday), 1);
  // Profit and loss loads only once its tab has been opened, then for every range.
  EXPECT_EQ(f.requests("reports/profit-loss?from=2026-01-05&to=2026-01-05"), 0);
  f.ctl.watchProfitLoss();
  ASSERT_TRUE(spinUntil([&] { return f.ctl.profitState() == "ready"; }));
  // From here both kinds are watched, so one change of range must send two requests: profit and
  // loss, waited for below, and the dashboard, counted after it.
  f.ctl.selectPreset(int(reports::RangePreset::thisMonth));  // on the 5th: 1 to 5 January
  ASSERT_TRUE(spinUntil([&] { return f.requests("reports/profit-loss?from=2026-01-01&to=2026-01-05") == 1; }));
  EXPECT_EQ(f.requests("reports/dashboard?from=2026-01-01&to=2026-01-05"), 1);
  // Refresh drops both kinds of the current range, and only that range.
  f.ctl.refresh();
  ASSERT_TRUE(spinUntil([&] { return f.requests("reports/profit-loss?from=2026-01-01&to=2026-01-05") == 2; }));
  // This count is read without a wait of its own, so it also needs refresh() to send the dashboard
  // request no later than the profit and loss one.
  EXPECT_EQ(f.requests("reports/dashboard?from=2026-01-01&to=2026-01-05"), 2);
  f.ctl.selectPreset(int(reports::RangePreset::yesterday));
  spinFor(100);
  // Yesterday's answer was kept from before the refresh of this month, so the count stays at the
  // one request made earlier.
  EXPECT_EQ(f.requests("reports/dashboard?from=2026-01-04&to=2026-01-04"), 1);
}

// Choosing "custom" has no dates yet, so it must leave the preset and the range alone and send no
// notice. The change comes with selectCustom(), which brings the dates.
TEST(SalesDashboard, CustomPresetAloneChangesNothing) {
  DashboardFixture f;
  int notices = 0;
  QObject::connect(&f.ctl, &SalesDashboardController::changed, [&] { ++notices; });
  f.ctl.selectPreset(int(reports::RangePreset::custom));
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(f.ctl.preset(), int(reports::RangePreset::today));
  // A pick given end first is read as the range it spans.
  f.ctl.selectCustom({QDate(2025, 12, 31), QDate(2025, 12, 1)});
  EXPECT_EQ(f.ctl.range().start, QDate(2025, 12, 1));
  EXPECT_EQ(f.ctl.range().end, QDate(2025, 12, 31));
}

TEST(SalesDashboard, FailuresShowTheirSentenceUntilRetried) {
  // Each case gives the first reply to the dashboard request and the sentence the user must see
  // for it.
  struct Case {
    const char* what;
    FakeReply reply;
    const char* shown;
  };
  // The server's own message is shown whether it comes in the usual error shape or at the top
  // level of the body. With no message to show, the controller falls back to its fixed sentence,
  // and that includes a 200 reply that carries no data.
  const Case cases[] = {
      {"the server's message", FakeReply::error(400, "Range exceeds 366 days"), "Range exceeds 366 days"},
      {"a top-level message", FakeReply::raw(500, QJsonObject{{"success", false}, {"message", "Database busy"}}),
       "Database busy"},
      {"no answer", FakeReply::noAnswer(), "Unable to load the sales dashboard. Try again."},
      {"a body without data", FakeReply::raw(200, QJsonObject{{"success", true}}),
       "Unable to load the sales dashboard. Try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DashboardFixture f;
    f.app.transport.on("GET", kToday, c.reply);
    // Two replies on one path are given in turn: the first request gets the failure and the next
    // one this success. The order of the two calls therefore matters.
    f.app.transport.on("GET", kToday, FakeReply::ok(dashboardData(1500)));
    f.ctl.watchDashboard();
    ASSERT_TRUE(spinUntil([&] { return f.ctl.dashboardState() == "error"; }));
    EXPECT_EQ(f.ctl.dashboardError(), QString::fromUtf8(c.shown));
    // The failure is kept for its range: going away and back shows it again without asking.
    f.ctl.selectPreset(int(reports::RangePreset::yesterday));
    f.ctl.selectPreset(int(reports::RangePreset::today));
    EXPECT_EQ(f.ctl.dashboardState(), "error");
    // Still one request after leaving and coming back. A failure that was not kept would use up
    // the success reply here, and the retry below would prove nothing.
    EXPECT_EQ(f.requests(kToday), 1);
    f.ctl.refresh();  // Retry
    ASSERT_TRUE(spinUntil([&] { return f.ctl.dashboardState() == "ready"; }));
    // 1500 appears only in the second reply, so this shows that the retry reached the server and
    // its answer replaced the failure.
    EXPECT_EQ(f.ctl.shownDashboard()->current.netSales, 1500);
  }
}

// While a new range loads, the old figures stay up and the state stays "ready", so the screen does
// not flash empty. "loading" is for the time when there is nothing to show yet.
TEST(SalesDashboard, ThePreviousAnswerStaysUntilTheNewOneArrives) {
  DashboardFixture f;
  f.app.transport.on("GET", kToday, FakeReply::ok(dashboardData(3000)));
  // The delay of 300 ms leaves time to look at the controller between the request and its answer.
  // On 5 January 2026 last month is the whole of December 2025, so the range also crosses a year.
  f.app.transport.on("GET", "reports/dashboard?from=2025-12-01&to=2025-12-31",
                     FakeReply::ok(dashboardData(9000)).after(300));
  f.ctl.watchDashboard();
  ASSERT_TRUE(spinUntil([&] { return f.ctl.dashboardState() == "ready"; }));
  f.ctl.selectPreset(int(reports::RangePreset::lastMonth));
  EXPECT_EQ(f.ctl.dashboardState(), "ready");
  EXPECT_EQ(f.ctl.shownDashboard()->current.netSales, 3000);
  ASSERT_TRUE(spinUntil([&] { return f.ctl.shownDashboard()->current.netSales == 9000; }));
}

// The margin sent, 33.333, does not agree with 6000 of 10000, which would be 60%. The expected
// "33.3% margin" therefore shows that the statement rounds the server's figure and does not work
// out its own.
TEST(SalesDashboard, ProfitAndLossStatement) {
  DashboardFixture f;
  f.app.transport.on("GET", "reports/profit-loss",
                     FakeReply::ok(QJsonObject{{"revenue", 10000},
                                               {"costOfGoods", 4000},
                                               {"grossProfit", 6000},
                                               {"grossMargin", 33.333},
                                               {"expenses", 7000},
                                               {"expensesByCategory",
                                                QJsonArray{QJsonObject{{"category", "inventory"}, {"amount", 5000}},
                                                           QJsonObject{{"category", "office_supplies"}, {"amount", 2000}}}},
                                               {"netProfit", -1000},
                                               {"missingCostLines", 2}}));
  f.ctl.watchProfitLoss();
  ASSERT_TRUE(spinUntil([&] { return f.ctl.profitState() == "ready"; }));
  // Each row becomes one string: label, amount, then note and tone with nothing between them. A
  // row with neither ends in a space, as in "Revenue 10000 ". Dividers and gaps give just their
  // kind, so the order of the whole statement is compared at once.
  QStringList lines;
  for (const QVariant& v : f.ctl.statementRows()) {
    const QVariantMap r = v.toMap();
    lines << (r["kind"] == "row" ? r["label"].toString() + " " + r["amount"].toString() + " " + r["note"].toString() +
                                       r["tone"].toString()
                                 : r["kind"].toString());
  }
  // Costs and expenses arrive positive and are shown negative. Category keys get display names, so
  // "inventory" reads "Raw Materials". A result below zero changes the last label to "Net loss"
  // and gives it the "bad" tone.
  EXPECT_EQ(lines, (QStringList{"Revenue 10000 ", "Cost of goods sold -4000 ", "divider", "Gross profit 6000 33.3% margin",
                                "gap", "Operating expenses -7000 ", "Raw Materials -5000 ", "Office Supplies -2000 ",
                                "divider", "Net loss -1000 bad"}));
  EXPECT_EQ(f.ctl.costNotice(),
            "2 sale lines have no cost price and count as zero cost. Add cost prices to those products for an accurate "
            "profit.");
}

TEST(StockReport, WindowCoverAndFailures) {
  TempAppData data;
  FakeAppServices app;
  StockReportController ctl;
  ctl.setServices(&app.services);
  // Flour has a suggested reorder and Salt has none, so the filter the page starts with leaves one
  // row of the two.
  const QJsonObject report{{"days", 30},
                           {"summary", QJsonObject{{"tracked", 2}}},
                           {"items", QJsonArray{QJsonObject{{"variantId", "v1"}, {"name", "Flour"}, {"suggestedReorder", 3}},
                                                QJsonObject{{"variantId", "v2"}, {"name", "Salt"}}}}};
  app.transport.on("GET", "reports/stock?days=30&cover=14", FakeReply::ok(report));
  // The 90-day window fails on its first request and succeeds on its second, with the reply added
  // below. That gives the error state first and then a reload that works.
  app.transport.on("GET", "reports/stock?days=90&cover=14", FakeReply::noAnswer());
  QJsonObject ninety = report;
  ninety["days"] = 90;
  app.transport.on("GET", "reports/stock?days=90&cover=14", FakeReply::ok(ninety));
  ctl.start();
  // A second start, as from a view opened again, must not ask again; the count below stays at 1.
  ctl.start();
  ASSERT_TRUE(spinUntil([&] { return ctl.state() == "ready"; }));
  EXPECT_EQ(app.transport.count("GET", "reports/stock?days=30&cover=14"), 1);
  EXPECT_EQ(ctl.rows().size(), 1);  // needs reorder
  EXPECT_EQ(ctl.soldHeader(), "Sold (30 d)");
  ctl.chooseWindow(30);  // the current window: nothing
  ctl.chooseWindow(90);
  ASSERT_TRUE(spinUntil([&] { return ctl.state() == "error"; }));
  EXPECT_EQ(ctl.errorText(), "Unable to load the stock report. Try again.");
  ctl.reload();
  ASSERT_TRUE(spinUntil([&] { return ctl.state() == "ready"; }));
  EXPECT_EQ(ctl.soldHeader(), "Sold (90 d)");
  ctl.setFilter(int(reports::StockFilter::low));
  // The report did load, with two items, so the text speaks of no match and not of a failure.
  EXPECT_EQ(ctl.emptyText(), "No products match");
}

// The page reads its tabs from the session. Later sign-ins are made on the app alone, with no call
// to the page, so the page itself must notice that the permissions changed.
TEST(ReportsPage, TabsFollowTheSession) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"reports.dashboard.read", "reports.profit.read", "reports.daily.read"}));
  ReportsPageController page;
  page.setServices(&app.services);
  EXPECT_EQ(page.currentKey(), "overview");
  page.choose("profit");
  EXPECT_EQ(page.visited(), (QStringList{"overview", "profit"}));
  // Back to a tab opened before: the views are told, though nothing else changed.
  QSignalSpy told(&page, &ReportsPageController::changed);
  page.choose("overview");
  EXPECT_EQ(page.currentKey(), "overview");
  EXPECT_EQ(told.count(), 1);
  page.choose("overview");  // the same tab again: nothing to tell
  EXPECT_EQ(told.count(), 1);
  page.choose("profit");
  // Profit & Loss goes with the new permissions: the first tab becomes current and the
  // lost tab leaves the visited set.
  signIn(app, staffWith({"reports.dashboard.read", "reports.daily.read"}));
  // Profit was the current tab when its right went away, which is the hard case: the page has to
  // move to a tab that still exists as well as forget the lost one.
  EXPECT_EQ(page.currentKey(), "overview");
  EXPECT_EQ(page.visited(), (QStringList{"overview"}));
  app.auth.clearSession();
  EXPECT_TRUE(page.noTabs());
}

// ---- the printable reports page ----

QJsonObject order(const QString& id, const QString& created, qint64 total, const QString& status,
                  const QString& cashier = "s1", const QString& payment = "paid") {
  // The order number is the id without its first letter, so "o2" gives 2. An id whose rest is not
  // a number would give 0.
  return {{"id", id},           {"orderNumber", id.mid(1).toInt()}, {"createdAt", created}, {"status", status},
          {"paymentStatus", payment}, {"grandTotal", total},            {"cashierId", cashier}};
}

// The constructor does not hand the services to the controller. Each test first adds its replies
// and picks a section, then calls setServices(), which starts the loading.
struct PrintableFixture {
  TempAppData data;
  FakeAppServices app;
  SalesReportsController ctl;
  explicit PrintableFixture(const AppUser& staff, QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(1, 30))) {
    // A shop open from 16:00 until 02:00: 01:30 on the 5th belongs to the 4th.
    DB::configs().put("branch_opening_time", "16:00");
    DB::configs().put("branch_closing_time", "02:00");
    app.clock.set(now);
    signIn(app, staff);
  }
};

// The rights are wide on purpose: what limits this user to their own sales and adds staffId=s1 to
// the requests is the role. The name is set because it appears in the scope label.
AppUser cashier() {
  AppUser u = staffWith({"reports.daily.read", "reports.monthly.read", "expenses.read", "products.read",
                         "reports.audit.read"});
  u.role = "cashier";
  u.name = "Casey Cashier";
  return u;
}

QJsonObject monthWeeks(const QString& month, std::array<qint64, 4> totals) {
  QJsonArray weeks;
  // The totals are placed by position: totals[0] is week 1 and totals[3] is week 4.
  for (int i = 0; i < 4; ++i)
    weeks.append(QJsonObject{{"label", QStringLiteral("Week %1").arg(i + 1)}, {"orderCount", 1}, {"salesTotal", totals[i]}});
  return {{"month", month}, {"weeks", weeks}};
}

// The server's completed orders per business day (date, count, net), as reports/days answers.
FakeReply completedDays(const QList<std::tuple<QString, qint64, qint64>>& days) {
  QJsonArray out;
  for (const auto& [date, count, total] : days)
    out.append(QJsonObject{{"date", date}, {"orderCount", count}, {"salesTotal", total}});
  return FakeReply::ok(QJsonObject{{"days", out}});
}

TEST(PrintableReportsPage, LocalFiguresComeFromTheServersDaysAndTheListInBlocks) {
  PrintableFixture f(cashier());
  // Windows from closing time to closing time, in UTC with its "Z" (the server ignores a
  // time without an offset and would answer with every order).
  const auto at = [](QDate d) {
    // Takes 02:00 local time, the shop's closing hour, and turns it into UTC. The colons are
    // written as %3A because the text is compared with the path as sent. On a machine four hours
    // ahead of UTC, 4 January gives 2026-01-03T22%3A00%3A00.000Z.
    return QDateTime(d, QTime(2, 0)).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz").replace(":", "%3A") + "Z";
  };
  // The figures: the business day's completed orders of this cashier, summed by the server.
  f.app.transport.on("GET", "reports/days?from=2026-01-04&to=2026-01-04&staffId=s1",
                     completedDays({{"2026-01-04", 2, 2050}}));
  // The list's first block, completed orders only, as their summaries, of this cashier.
  const QString block = "orders?startDate=" + at(QDate(2026, 1, 4)) + "&endDate=" + at(QDate(2026, 1, 5)) +
                        "&status=completed&summary=true&staffId=s1&limit=100&offset=0";
  // o2 was made at 01:15 on the 5th, before closing, so it belongs to the 4th together with o1.
  // Their totals, 800 and 1250, make the 2050 that the day's sum gives.
  f.app.transport.on("GET", block, FakeReply::ok(QJsonArray{order("o2", "2026-01-05T01:15:00", 800, "completed", "s1", "partially_paid"),
                                                            order("o1", "2026-01-04T18:00:00", 1250, "completed")}));
  f.app.transport.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", FakeReply::ok(monthWeeks("2026-01", {2050, 0, 0, 0})));
  f.app.transport.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1", FakeReply::ok(monthWeeks("2025-12", {0, 0, 0, 0})));
  f.ctl.setSection(SalesReportsController::Overview);
  f.ctl.setServices(&f.app.services);
  ASSERT_TRUE(spinUntil([&] { return f.ctl.figuresSerial() > 0; }));
  EXPECT_EQ(f.ctl.selectedDate(), QDate(2026, 1, 4));
  EXPECT_EQ(f.ctl.scopeLabel(), "Casey Cashier only");
  EXPECT_EQ(f.ctl.figuresError(), "") << f.ctl.figuresError().toStdString();
  EXPECT_EQ(f.ctl.dayTotal(), 2050);
  EXPECT_EQ(f.ctl.dailySums(), (QMap<QString, qint64>{{"2026-01-04", 2050}}));
  EXPECT_EQ(f.ctl.thisMonthSums(), (std::array<qint64, 4>{2050, 0, 0, 0}));
  EXPECT_EQ(f.ctl.orderCount(), 2);
  // Five rows are asked for, but the list ends at the order count, so two come back and no empty
  // places are added.
  const QVariantList rows = f.ctl.orderRowsBetween(0, 5);
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap newest = rows[0].toMap();
  EXPECT_EQ(newest["label"], "Order #2");
  EXPECT_EQ(newest["paymentStatus"], "Partially Paid");  // the order's own status, not always "Paid"
  EXPECT_EQ(newest["time"], "Jan 5, 1:15 AM");
  EXPECT_EQ(f.app.transport.count("GET", block), 1);

  // No answer is said so with a retry, never shown as a day without sales.
  f.app.transport.only("GET", "reports/days?from=2026-01-04&to=2026-01-04&staffId=s1", FakeReply::noAnswer());
  f.ctl.setRange(QDate(2026, 1, 4), QDate(2026, 1, 4));
  f.ctl.reloadFigures();
  ASSERT_TRUE(spinUntil([&] { return !f.ctl.figuresError().isEmpty(); }));
  EXPECT_TRUE(f.ctl.figuresError().startsWith("Unable to load the orders for these figures: "));
  // The two orders loaded before must be gone too. Old rows beside an error would look like the
  // current list.
  EXPECT_EQ(f.ctl.orderCount(), 0);
  EXPECT_TRUE(f.ctl.orderRowsBetween(0, 5).isEmpty());
}

// A year of a busy shop: the figures are the server's 365 days, and of the list's 990,000
// orders only the blocks asked for are read, each once, at its place in the list.
TEST(PrintableReportsPage, AYearsListReadsOnlyTheBlocksItShows) {
  AppUser owner = staffWith({"reports.daily.read"});
  owner.role = "owner";
  PrintableFixture f(owner);
  QList<std::tuple<QString, qint64, qint64>> days;
  // Both ends count, so this gives 365 days, each with 2712 orders.
  for (QDate d(2025, 1, 5); d <= QDate(2026, 1, 4); d = d.addDays(1)) days.append({d.toString(Qt::ISODate), 2712, 900000});
  // 365 days of 2712 orders make 989,880, which is 120 short of 990,000. The last day takes the
  // difference and has 2832 orders, so the total is exact.
  days.last() = {"2026-01-04", 990000 - 2712 * 365 + 2712, 900000};
  f.app.transport.on("GET", "reports/days?from=2025-01-05&to=2026-01-04", completedDays(days));
  auto blockOf = [](int first) {
    QJsonArray rows;
    // Numbers fall as the place in the list rises: row 0 is order 1000000 and row 500000 is order
    // 500000. A row's label therefore tells which place it was loaded for.
    for (int i = first; i < first + SalesReportsController::kRowBlock; ++i)
      rows.append(order(QStringLiteral("o%1").arg(1000000 - i), "2026-01-04T18:00:00", 100, "completed"));
    return FakeReply::ok(rows);
  };
  f.app.transport.on("GET", "orders", blockOf(0));
  f.ctl.setSection(SalesReportsController::Overview);
  f.ctl.setServices(&f.app.services);
  f.ctl.setRange(QDate(2025, 1, 5), QDate(2026, 1, 4));
  // The serial could also rise for the single day the page starts on. Waiting for 365 daily sums
  // as well makes sure the figures are the year's.
  ASSERT_TRUE(spinUntil([&] { return f.ctl.figuresSerial() > 0 && f.ctl.dailySums().size() == 365; }));
  EXPECT_EQ(f.ctl.figuresError(), "");
  EXPECT_EQ(f.ctl.orderCount(), 990000);
  EXPECT_EQ(f.ctl.dayTotal(), 365 * 900000);

  // Rows deep in the list: empty in their places first, then the server's once their block is in.
  f.app.transport.only("GET", "orders", blockOf(500000));
  // Asking for rows does two things: it returns placeholders at once, so the list keeps its
  // length, and it starts loading the block they lie in.
  const QVariantList waiting = f.ctl.orderRowsBetween(500000, 3);
  ASSERT_EQ(waiting.size(), 3);
  EXPECT_TRUE(waiting[0].toMap()["loading"].toBool());
  f.ctl.orderRowsBetween(500050, 10);  // the same block: not asked twice
  // The rows already returned do not change when the block arrives. The rising serial is the
  // signal to ask for them again, as the next line does.
  ASSERT_TRUE(spinUntil([&] { return f.ctl.rowsSerial() > 0; }));
  const QVariantList rows = f.ctl.orderRowsBetween(500000, 3);
  EXPECT_FALSE(rows[0].toMap()["loading"].toBool());
  EXPECT_EQ(rows[0].toMap()["label"], "Order #500000");
  QStringList asked;
  // Keeps just the end of each orders path, from "&limit=" on, so the blocks are compared without
  // the dates. Offset 0 was read with the figures, and 500000 is the start of the block that holds
  // rows 500000 to 500099.
  for (const RecordedRequest& r : f.app.transport.requests())
    if (r.path.startsWith("orders")) asked << r.path.mid(r.path.indexOf("&limit="));
  EXPECT_EQ(asked, (QStringList{"&limit=100&offset=0", "&limit=100&offset=500000"}));
}


// The weekly comparison comes from the server's weekly sums, two small answers, asked with
// the staff filter; the orders of the two months are not asked for. A failure of those
// answers is shown, not mistaken for an older server; without the monthly right nothing
// is asked.
TEST(PrintableReportsPage, WeeklyComparisonFromTheServersWeeklySums) {
  struct Case {
    const char* what;
    QStringList allowed;
    FakeReply thisMonth;
    const char* error;  // the start of the figures' error; "" for none
    std::array<qint64, 4> thisWeeks, lastWeeks;
    int weeksAsked;
  };
  const std::array<qint64, 4> none{};
  // The last number is how many weekly answers are asked for: two when all goes well, one when
  // this month's fails, since last month's is then not asked for, and none without the monthly
  // right. In that last case the reply is ready but must go unused.
  const Case cases[] = {
      {"summed by the server", {"reports.daily.read", "reports.monthly.read"},
       FakeReply::ok(monthWeeks("2026-01", {2050, 0, 0, 700})), "", {2050, 0, 0, 700}, {10, 20, 30, 4000}, 2},
      {"a server failure", {"reports.daily.read", "reports.monthly.read"},
       FakeReply::error(500, "database is locked"), "Unable to load the orders for these figures: database is locked",
       none, none, 1},
      {"an answer that is not the weekly sums", {"reports.daily.read", "reports.monthly.read"},
       FakeReply::ok(QJsonObject{{"weeks", QJsonArray{}}}), "Unable to load the orders for these figures: Loading the weekly sales failed",
       none, none, 1},
      {"no monthly right", {"reports.daily.read"}, FakeReply::ok(monthWeeks("2026-01", {1, 1, 1, 1})), "", none, none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppUser u = staffWith(c.allowed);
    u.role = "cashier";
    PrintableFixture f(u);
    f.app.transport.on("GET", "reports/days", completedDays({{"2026-01-04", 1, 1250}}));
    f.app.transport.on("GET", "orders", FakeReply::ok(QJsonArray{order("o1", "2026-01-04T18:00:00", 1250, "completed")}));
    f.app.transport.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", c.thisMonth);
    f.app.transport.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1",
                       FakeReply::ok(monthWeeks("2025-12", {10, 20, 30, 4000})));
    f.ctl.setSection(SalesReportsController::Overview);
    f.ctl.setServices(&f.app.services);
    ASSERT_TRUE(spinUntil([&] { return f.ctl.figuresSerial() > 0; }));
    // Compares just the start of the message. For an empty expected text this compares nothing and
    // passes, so the next check, that both are empty or neither is, catches an error nobody
    // expected.
    EXPECT_EQ(f.ctl.figuresError().left(qsizetype(std::strlen(c.error))), c.error) << f.ctl.figuresError().toStdString();
    EXPECT_EQ(f.ctl.figuresError().isEmpty(), QString(c.error).isEmpty());
    EXPECT_EQ(f.ctl.thisMonthSums(), c.thisWeeks);
    EXPECT_EQ(f.ctl.lastMonthSums(), c.lastWeeks);
    if (QString(c.error).isEmpty()) EXPECT_EQ(f.ctl.dayTotal(), 1250);
    int weeksAsked = 0, ordersAsked = 0;
    for (const RecordedRequest& r : f.app.transport.requests()) {
      weeksAsked += r.path.startsWith("reports/monthly/weeks?");
      ordersAsked += r.path.startsWith("orders?");
    }
    EXPECT_EQ(weeksAsked, c.weeksAsked);
    // This holds for the failing cases as well: the list's block is asked for once whatever
    // happens to the weekly sums.
    EXPECT_EQ(ordersAsked, 1);  // the list's first block only
  }
}

TEST(PrintableReportsPage, TilesAndScopeFollowTheRole) {
  struct Case {
    const char* what;
    QString role;
    QStringList allowed;
    QStringList tiles;
    const char* scope;
  };
  // The first two cases have the same rights and differ in role alone. The cashier loses the
  // product report and sees their own sales; the manager gets all five tiles and the overall
  // figures.
  const Case cases[] = {
      {"a cashier with every right", "cashier",
       {"reports.daily.read", "reports.monthly.read", "expenses.read", "products.read", "reports.audit.read"},
       {"shift-report", "shift-expense-report", "weekly-report", "monthly-report"}, "Olivia Owner only"},
      {"the same as a manager", "manager",
       {"reports.daily.read", "reports.monthly.read", "expenses.read", "products.read", "reports.audit.read"},
       {"shift-report", "shift-expense-report", "weekly-report", "monthly-report", "product-report"}, "Overall sales"},
      {"monthly only", "cashier", {"reports.monthly.read"}, {"monthly-report"}, "Olivia Owner only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppUser u = staffWith(c.allowed);
    u.role = c.role;
    PrintableFixture f(u);
    f.ctl.setSection(SalesReportsController::Printable);
    f.ctl.setServices(&f.app.services);
    QStringList ids;
    for (const QVariant& t : f.ctl.tiles()) ids << t.toMap()["id"].toString();
    EXPECT_EQ(ids, c.tiles);
    EXPECT_EQ(f.ctl.scopeLabel(), c.scope);
    EXPECT_FALSE(f.ctl.locked());
  }
  // A right to the dashboard alone opens no printable report, so the page is locked.
  PrintableFixture none(staffWith({"reports.dashboard.read"}));
  none.ctl.setServices(&none.app.services);
  EXPECT_TRUE(none.ctl.locked());
}

// A printer that records what it was given.
class RecordingPrinting : public ReportPrinting {
 public:
  using ReportPrinting::ReportPrinting;
  bool configured = true;
  bool fail = false;
  QList<PrintableReportData> printed;
  bool printerConfigured() const override { return configured; }
  // On failure the error is thrown before the report is recorded, so the printed list holds
  // successful prints only.
  Task<void> printReport(PrintableReportData report) override {
    if (fail) throw ClientError(QStringLiteral("Printer offline"));
    printed << report;
    co_return;
  }
};

TEST(PrintableReportsPage, PreviewsAskWithTheStaffFilterAndPrint) {
  PrintableFixture f(cashier(), QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
  auto printing = std::make_unique<RecordingPrinting>(f.app.services);
  // The plain pointer is taken before ownership moves to the services. It is valid as long as they
  // keep this printer, which here is to the end of the test.
  RecordingPrinting* printer = printing.get();
  f.app.services.setApi<ReportPrinting>(std::move(printing));
  f.app.transport.on("GET", "orders", FakeReply::ok(QJsonArray{}));
  // The delay keeps the shift report loading while the second preview is asked for, so the test
  // really meets the "one at a time" rule.
  f.app.transport.on("GET", "reports/shift?date=2026-01-05&staffId=s1",
                     FakeReply::ok(QJsonObject{{"businessDate", "2026-01-05"}, {"netSales", 4200}}).after(200));
  f.app.transport.on("GET", "reports/monthly?month=2026-01&staffId=s1", FakeReply::ok(QJsonObject{{"month", "2026-01"}}));
  f.app.transport.on("GET", "reports/shift-expenses?date=2026-01-05&staffId=s1",
                     FakeReply::error(403, "Permission denied"));
  f.ctl.setSection(SalesReportsController::Printable);
  f.ctl.setServices(&f.app.services);

  f.ctl.openPreview("shift-report");
  f.ctl.openPreview("monthly-report");  // one report loads at a time
  EXPECT_EQ(f.ctl.loadingReportId(), "shift-report");
  ASSERT_TRUE(spinUntil([&] { return f.app.ui.dialogCount() == 1; }));
  EXPECT_EQ(f.app.ui.dialogComponents(), QStringList{"SalesReportPreviewDialog"});
  EXPECT_EQ(f.app.transport.count("GET", "reports/monthly?month=2026-01&staffId=s1"), 0);

  printer->fail = true;
  await(f.ctl.printTask());
  EXPECT_EQ(f.app.ui.toastMessage(), "Printing failed: Printer offline");
  EXPECT_EQ(f.app.ui.dialogCount(), 1);  // the preview stays for another try
  printer->fail = false;
  await(f.ctl.printTask());
  // One entry after two attempts: the failed one left nothing behind.
  ASSERT_EQ(printer->printed.size(), 1);
  EXPECT_EQ(printer->printed[0].title, "Shift Report");
  EXPECT_EQ(f.app.ui.toastMessage(), "Shift Report sent to printer");
  // The next preview has to wait for this, because openPreview() ignores a request while another
  // report is still in hand.
  ASSERT_TRUE(spinUntil([&] { return f.ctl.loadingReportId().isEmpty(); }));
  EXPECT_EQ(f.app.ui.dialogCount(), 0);

  f.ctl.openPreview("monthly-report");
  ASSERT_TRUE(spinUntil([&] { return f.ctl.loadingReportId().isEmpty(); }));
  // The monthly reply has a month but no figures. That counts as no data and gives a message, not
  // an empty preview.
  EXPECT_EQ(f.app.ui.toastMessage(), "No data found for monthly report");
  f.ctl.openPreview("shift-expense-report");
  ASSERT_TRUE(spinUntil([&] { return f.ctl.loadingReportId().isEmpty(); }));
  EXPECT_EQ(f.app.ui.toastMessage(), "Unable to load shift expense report: Permission denied");
  // A tile the staff member is not offered opens nothing.
  f.ctl.openPreview("product-report");
  // No wait is needed: openPreview() sets the loading id at once, as the shift report showed, so
  // an empty id right after the call means it was refused.
  EXPECT_TRUE(f.ctl.loadingReportId().isEmpty());
}

}  // namespace reports_controllers
