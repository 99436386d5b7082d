// The product details dialog and its tabs against the fake transport: what is
// asked of the server (the dates of each window, counted on the calendar), what
// each refusal shows, that a slower older load never covers a newer one, and
// the small rules the tabs show (margins, units, the change line, tax).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

#include "db/box_store.h"
#include "db/main_db.h"
#include "products/product_details_controller.h"
#include "products/product_details_rules.h"
#include "products/product_details_tabs.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;
using namespace rv::product_details;

namespace product_details_test {

// Prices are whole minor units: 1000 with cost 250 is later shown as "7.50 profit". Without a cost
// the costPrice key is left out altogether, which differs from sending 0. `extra` is merged last,
// so it can add keys such as barcode or replace defaults such as isActive.
QJsonObject variantJson(const QString& id, const QString& name, qint64 price, std::optional<qint64> cost, bool isDefault,
                        QJsonObject extra = {}) {
  QJsonObject v{{"id", id},          {"licenseId", 1001}, {"productId", "p1"},    {"name", name},
                {"sellingPrice", price}, {"wholesalePrice", 0}, {"isActive", true}, {"isDefault", isDefault},
                {"unit", "pc"}};
  if (cost) v["costPrice"] = *cost;
  for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
  return v;
}

// An empty `variants` is replaced by one default variant priced 1000 with cost 250, so passing an
// empty array does not give a product without variants. Keys in `extra` replace whole values: a
// "metadata" there drops the stock, minStockAlert and barcode set here instead of merging with
// them.
QJsonObject productJson(const QString& id, const QString& name, QJsonArray variants = {}, QJsonObject extra = {}) {
  if (variants.isEmpty()) variants = {variantJson(id + "-v", "Default", 1000, 250, true)};
  QJsonObject p{{"id", id},         {"licenseId", 1001},          {"name", name},
                {"categoryId", "c1"}, {"inventoryMode", "track"},   {"isActive", true},
                {"metadata", QJsonObject{{"stock", 10}, {"minStockAlert", 2}, {"barcode", "B-" + id}}},
                {"productVariants", variants}, {"productAddons", QJsonArray{}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return p;
}

// Goes through POSProduct::fromJson, so each test using it also reads the product from JSON as the
// client would, instead of filling fields by hand.
POSProduct product(const QString& id, const QString& name, QJsonArray variants = {}, QJsonObject extra = {}) {
  return POSProduct::fromJson(productJson(id, name, variants, extra));
}

// The report as the server answers it: the figures of the whole period under
// "totals"; `extra` keys that name a figure change the totals, others the report.
QJsonObject statsJson(qint64 netSales, qint64 netUnits, QJsonArray trend = {}, QJsonObject extra = {}) {
  // The figures follow from netSales with integer division: 1500 gives cost of goods 375 and gross
  // profit 1125. profitMargin stays 75.0 whatever the sales are, even 0, unless `extra` replaces
  // it.
  QJsonObject totals{{"unitsSold", netUnits},  {"returnedUnits", 0},
                     {"netUnits", netUnits},   {"orderCount", netUnits},
                     {"netSales", netSales},   {"costOfGoods", netSales / 4},
                     {"grossProfit", netSales - netSales / 4}, {"profitMargin", 75.0},
                     {"estimatedCostUnits", 0}, {"missingCostUnits", 0}};
  QJsonObject o{{"productName", "Latte"}, {"startDate", "2026-01-01"}, {"endDate", "2026-01-30"},
                {"trendInterval", "daily"}, {"variants", QJsonArray{}}, {"trend", trend}};
  // The choice rests on which keys `totals` already holds, so a figure missing from the list above
  // would land in the report instead. "estimatedCostUnits" goes to the totals, "variants" replaces
  // the report's empty array. The totals are put into the report after this loop, because the
  // object stores a copy and later changes would be lost.
  for (auto it = extra.begin(); it != extra.end(); ++it) (totals.contains(it.key()) ? totals : o)[it.key()] = it.value();
  o["totals"] = totals;
  return o;
}

// One value fills units sold, net units and orders, so a point has no returns and the tests cannot
// tell those three apart. Sales default to 0 for charts that count units.
QJsonObject point(const QString& date, qint64 units, qint64 sales = 0) {
  return {{"date", date}, {"netUnits", units}, {"unitsSold", units}, {"netSales", sales}, {"orderCount", units}};
}

// The same string registers the fake's reply and counts the requests, so a controller that asks
// for other dates, or writes the parameters in another order, finds no reply here.
QString statsPath(const QString& id, const QString& from, const QString& to) {
  return QStringLiteral("reports/products/%1/stats?from=%2&to=%3").arg(id, from, to);
}

// A sale of one piece by default. The index keeps ids apart and lowers stockAfter, so m0 leaves 50
// and m3 leaves 47. A QJsonValue() in `extra` sends the key as null rather than leaving it out.
QJsonObject movementJson(int i, QJsonObject extra = {}) {
  QJsonObject m{{"id", QString("m%1").arg(i)}, {"type", "SALE"}, {"quantity", -1}, {"stockAfter", 50 - i},
                {"createdAt", "2026-03-05T14:30:00Z"}, {"staffName", "Olivia"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
  return m;
}

// `from` shifts the ids, so a second page can be built without repeating those of the first.
QJsonArray movements(int n, int from = 0) {
  QJsonArray a;
  for (int i = 0; i < n; ++i) a.append(movementJson(from + i));
  return a;
}

// ---- rules ----

TEST(ProductDetailsRules, MarginsUnitsChangesAndDecimals) {
  // The margin is the profit's share of the price, not of the cost: (1000 - 250) / 1000 is 75%,
  // and selling at 100 what costs 150 gives -50%. A cost of 0 counts as not set and shows a dash,
  // as a missing cost does; a price of 0 also shows the dash, since there is nothing to divide by.
  struct { qint64 price; std::optional<qint64> cost; QString text; } margins[] = {
      {1000, 250, "75%"}, {100, 150, "-50%"}, {1000, 0, "\u2014"}, {0, 100, "\u2014"}, {1000, std::nullopt, "\u2014"},
      {3, 1, "67%"}, {8, 1, "88%"}};  // 87.5 rounds away from zero
  for (const auto& m : margins) EXPECT_EQ(marginText(m.price, m.cost), m.text) << m.price;

  // Units are trimmed and matched without regard to case, and several spellings share one label.
  // An unknown unit keeps its own word with a capital, as "crate" does, and no unit at all means
  // sold by the piece.
  struct { std::optional<QString> unit; QString label; } units[] = {
      {" KG ", "Kilogram"}, {"crate", "Crate"}, {std::nullopt, "Piece"}, {"pcs", "Piece"}, {"ltr", "Litre"},
      {"ml", "Millilitre"}, {"pkt", "Pack"}, {"DZ", "Dozen"}, {"gm", "Gram"}};
  for (const auto& u : units) EXPECT_EQ(unitLabel(u.unit), u.label) << u.unit.value_or("none").toStdString();

  // The text holds the size of the change without a sign, and `arrow` with `up` gives its
  // direction: 5 against 10 and 15 against 10 both read 50%. With nothing sold before there is no
  // percentage, so the arrow is off and words stand in for it. Equal figures count as up.
  struct { qint64 cur, prev; QString text; bool arrow, up; } changes[] = {
      {12, 0, "None the 30 days before", false, true}, {0, 0, "No sales yet", false, true},
      {15, 10, "50% vs last 30", true, true},          {5, 10, "50% vs last 30", true, false},
      {10, 10, "0% vs last 30", true, true},           {1500, 1000, "50% vs last 30", true, true}};
  for (const auto& c : changes) {
    const Change got = changeAgainst(c.cur, c.prev);
    EXPECT_EQ(got.text, c.text) << c.cur << " vs " << c.prev;
    EXPECT_EQ(got.arrow, c.arrow);
    EXPECT_EQ(got.up, c.up);
  }
  // The divisor 14 is the number of days in the chart. A whole result drops its decimal, so 28 /
  // 14 reads "2" and not "2.0".
  EXPECT_EQ(oneDecimal(21.0 / 14), "1.5");
  EXPECT_EQ(oneDecimal(28.0 / 14), "2");
  EXPECT_EQ(oneDecimal(0), "0");
  EXPECT_EQ(product_details::quantityText(5), "+5");
  EXPECT_EQ(product_details::quantityText(0), "0");
  EXPECT_EQ(product_details::quantityText(-3), "-3");
}

// The arguments after the product are whether tax is on, its name, its mode, the rate and the
// known tax groups. The name is trimmed and falls back to "Tax" when empty. A whole rate shows
// without decimals, a broken one with two, so 5 reads "5%" and 7.5 reads "7.50%".
TEST(ProductDetailsRules, TaxSummaryReadsAsTheShopIsSetUp) {
  const POSProduct plain = product("p1", "Latte");
  TaxInfo t = taxInfoFrom(plain, true, " VAT ", "inclusive", 5, {});
  EXPECT_EQ(t.shortText(), "incl. 5% VAT");
  EXPECT_EQ(t.rateText() + " \u00b7 " + t.source, "5% \u00b7 branch default");
  EXPECT_EQ(t.footer(), "Prices include VAT 5% \u00b7 branch default");
  t = taxInfoFrom(plain, true, "", "exclusive", 7.5, {});
  EXPECT_EQ(t.shortText(), "+ 7.50% Tax");
  EXPECT_EQ(t.footer(), "Tax 7.50% added at checkout \u00b7 branch default");
  t = taxInfoFrom(plain, false, "VAT", "inclusive", 5, {});
  EXPECT_EQ(t.shortText(), "No tax");
  EXPECT_EQ(t.footer(), "No tax on this item");
  TaxGroup g;
  g.id = "g1";
  g.name = "Food";
  // The product carries just the group's id; the name comes from the list passed in. When the id
  // is not in that list the source still says that a group applies, with the plain words "tax
  // group", instead of falling back to the branch default.
  const POSProduct grouped = product("p2", "Soup", {}, {{"taxGroupId", "g1"}});
  EXPECT_EQ(taxInfoFrom(grouped, true, "VAT", "inclusive", 5, {g}).source, "Food");
  EXPECT_EQ(taxInfoFrom(grouped, true, "VAT", "inclusive", 5, {}).source, "tax group");
}

// Windows are counted in calendar days: the day a clock changes (29 March 2026
// in Europe, a 23-hour day) still starts each window on the right date.
TEST(ProductDetailsRules, PeriodsAndChartDaysFollowTheCalendarAcrossAClockChange) {
  // The time zone variable belongs to the whole process, so its old value is kept and put back
  // below for the tests that run after this one.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  const QDate today(2026, 3, 30);  // the day after the change
  using P = std::pair<QDate, QDate>;
  // Both ends of a window are included, so a week ending on 30 March starts on the 24th (seven
  // days) and the 30-day month starts on the 1st. "All" has no bounds and "custom" has none until
  // dates are chosen; both give no window, and the caller has to handle that.
  EXPECT_EQ(periodDays(Period::today, today, {}), P(today, today));
  EXPECT_EQ(periodDays(Period::week, today, {}), P(QDate(2026, 3, 24), today));
  EXPECT_EQ(periodDays(Period::month, today, {}), P(QDate(2026, 3, 1), today));
  EXPECT_EQ(periodDays(Period::thisMonth, QDate(2026, 3, 1), {}), P(QDate(2026, 3, 1), QDate(2026, 3, 1)));
  EXPECT_EQ(periodDays(Period::all, today, {}), std::nullopt);
  EXPECT_EQ(periodDays(Period::custom, today, {}), std::nullopt);
  EXPECT_EQ(periodDays(Period::custom, today, P(QDate(2026, 12, 1), QDate(2026, 12, 13))),
            P(QDate(2026, 12, 1), QDate(2026, 12, 13)));

  // Units summed per calendar day, a point that does not read skipped.
  ProductStatsPoint a{"2026-03-29", {}}, b{"2026-03-29T18:00:00", {}}, c{"not a date", {}}, d{"2026-03-17", {}};
  a.totals.netUnits = 4;
  b.totals.netUnits = 2;
  c.totals.netUnits = 99;
  d.totals.netUnits = 1;
  const auto days = lastDays({a, b, c, d}, today);
  ASSERT_EQ(days.size(), 14);
  EXPECT_EQ(days.first().first, QDate(2026, 3, 17));
  EXPECT_EQ(days.first().second, 1);
  EXPECT_EQ(days.last().first, today);
  // Each day must follow the one before by exactly one date. Steps of 24 hours could repeat or
  // skip a date around the 23-hour day, and index 12, which is 29 March, would then hold the wrong
  // units.
  for (int i = 1; i < days.size(); ++i) EXPECT_EQ(days[i - 1].first.addDays(1), days[i].first);
  EXPECT_EQ(days[12].second, 6);
  if (oldTz.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", oldTz);

  // The expected steps match the number of points divided by five and rounded up, so 13 points
  // label each third one. No points still gives 1, which keeps the step usable as a divisor or
  // loop increment.
  EXPECT_EQ(trendLabelStep(5), 1);
  EXPECT_EQ(trendLabelStep(7), 2);
  EXPECT_EQ(trendLabelStep(30), 6);
  EXPECT_EQ(trendLabelStep(13), 3);
  EXPECT_EQ(trendLabelStep(0), 1);
  // The flag says whether the points are months. A month reads as its name and a two-digit year,
  // so "Mar 26" is March 2026 and not the 26th. Text that is not a date gives an empty label.
  EXPECT_EQ(trendLabel("2026-03-05", false), "5 Mar");
  EXPECT_EQ(trendLabel("2026-03", true), "Mar 26");
  EXPECT_EQ(trendLabel("soon", false), "");
}

// ---- stock history ----

class StockHistoryTest : public ::testing::Test {
 protected:
  // Declared before `app`, so it is constructed first and destroyed last, and the fake services
  // live entirely within its lifetime.
  TempAppData data;
  FakeAppServices app;
  const QString first = "products/p1/stock-movements?limit=100&offset=0";
};

// The list carries no total, so a full page is taken to mean there may be more. Exactly 100
// movements therefore cost a second request, whose empty answer ends the paging. loadSerial rises
// once per finished load, which is what the waits look at.
TEST_F(StockHistoryTest, PagesOfAHundredUntilAShortPage) {
  app.transport.on("GET", first, FakeReply::ok(movements(100)));
  app.transport.on("GET", "products/p1/stock-movements?limit=100&offset=100", FakeReply::ok(QJsonArray{}));
  StockHistoryController tab(app, product("p1", "Latte"));
  tab.loadMore();
  tab.loadMore();  // ignored: a load is running
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 1; }));
  EXPECT_EQ(app.transport.count("GET", first), 1);
  EXPECT_EQ(tab.rowModel().count(), 100);
  EXPECT_TRUE(tab.moreAvailable());
  tab.loadMore();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 2; }));
  EXPECT_EQ(tab.rowModel().count(), 100);
  EXPECT_FALSE(tab.moreAvailable());
  tab.loadMore();  // nothing more to ask for
  // A request that must not happen gives nothing to wait for, so the event loop runs for a moment
  // in which a stray one would show up in the count below.
  spinFor(50);
  EXPECT_EQ(app.transport.requests().size(), 2);
}

// A failed load raises loadSerial too, so the waits work for both outcomes. The server's own
// message is shown when there is one, and a general text when no answer came. The offset follows
// the rows already held: 0 after the first failure, 100 after the second.
TEST_F(StockHistoryTest, AFailedPageKeepsTheRowsAndRetriesTheSameOffset) {
  app.transport.on("GET", first, FakeReply::error(500, "database locked"));
  StockHistoryController tab(app, product("p1", "Latte"));
  tab.loadMore();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 1; }));
  EXPECT_EQ(tab.errorText(), "database locked");
  EXPECT_EQ(tab.rowModel().count(), 0);
  // Replaces the error registered above, so the same request for offset 0 now succeeds and must
  // clear the error text.
  app.transport.only("GET", first, FakeReply::ok(movements(100)));
  app.transport.on("GET", "products/p1/stock-movements?limit=100&offset=100", FakeReply::noAnswer());
  tab.loadMore();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 2; }));
  EXPECT_TRUE(tab.errorText().isEmpty());
  tab.loadMore();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 3; }));
  EXPECT_EQ(tab.errorText(), "Could not load stock history");
  EXPECT_EQ(tab.rowModel().count(), 100);
  EXPECT_TRUE(tab.moreAvailable());  // "Try again" asks for offset 100 again
}

// One row for each way a movement gets its label: by type, by a known reason, by falling back to
// "Adjustment" for an unknown reason, and by a "product-create:" reference, which makes it the
// opening stock. A movement without staff is put down to "System", and the variant name "Default"
// is left out of the detail. The detail is compared by its ending alone, so its beginning is not
// fixed here.
TEST_F(StockHistoryTest, RowsTellWhatMovedTheStock) {
  app.transport.on("GET", first,
                   FakeReply::ok(QJsonArray{
                       movementJson(0, {{"quantity", 5}, {"type", "PURCHASE"}, {"variantName", "Large"}}),
                       movementJson(1, {{"quantity", 0}, {"type", "ADJUSTMENT"}, {"reason", "damaged"},
                                        {"note", "dropped"}, {"staffName", QJsonValue()}, {"variantName", "Default"}}),
                       movementJson(2, {{"quantity", -3}, {"type", "ADJUSTMENT"}, {"reason", "whatever"}, {"note", "x"}}),
                       movementJson(3, {{"quantity", 20}, {"type", "ADJUSTMENT"}, {"reference", "product-create:p1"},
                                        {"note", "no reason"}}),
                   }));
  StockHistoryController tab(app, product("p1", "Latte"));
  tab.loadMore();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 1; }));
  const auto& rows = tab.rowModel().records();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].quantityText, "+5");
  EXPECT_FALSE(rows[0].negative);
  EXPECT_EQ(rows[0].label, "Purchase");
  EXPECT_TRUE(rows[0].detail.endsWith(" \u00b7 Olivia \u00b7 Large")) << rows[0].detail.toStdString();
  EXPECT_EQ(rows[1].quantityText, "0");
  EXPECT_EQ(rows[1].label, *stockAdjustReasonLabel("damaged"));
  EXPECT_TRUE(rows[1].detail.endsWith(" \u00b7 System")) << rows[1].detail.toStdString();
  EXPECT_EQ(rows[1].note, "dropped");
  EXPECT_TRUE(rows[2].negative);
  EXPECT_EQ(rows[2].quantityText, "-3");
  EXPECT_EQ(rows[2].label, "Adjustment");
  EXPECT_EQ(rows[3].label, "Opening stock");
  EXPECT_EQ(rows[3].note, "");  // a note without a reason is not shown
  // Four rows are fewer than the hundred asked for, so no further page is offered.
  EXPECT_FALSE(tab.moreAvailable());
}

// ---- sales summary and statistics ----

class SalesTabsTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  // The clock is fixed before a test creates its controllers, since the windows are counted back
  // from it. 1 to 30 March is 30 days including today, and 30 January to 28 February is the 30
  // days just before: 2 in January and 28 in February.
  void SetUp() override { app.clock.set(QDateTime(QDate(2026, 3, 30), QTime(10, 0))); }
  QString current() const { return statsPath("p1", "2026-03-01", "2026-03-30"); }
  QString previous() const { return statsPath("p1", "2026-01-30", "2026-02-28"); }
};

// Two requests make one load, so loadSerial rises once, after both are in. Revenue compares the
// two windows, 1500 against 1000, while the daily average divides by the chart's 14 days: 21 / 14
// = 1.5. The chart runs from 17 to 30 March, so index 3 is Friday the 20th with its 13 sold.
TEST_F(SalesTabsTest, SummaryAsksForBothWindowsAndReadsThem) {
  app.transport.on("GET", current(),
                   FakeReply::ok(statsJson(1500, 21, {point("2026-03-24", 4), point("2026-03-27", 4),
                                                      point("2026-03-20", 13)})));
  app.transport.on("GET", previous(), FakeReply::ok(statsJson(1000, 10)));
  ProductSalesController tab(app, product("p1", "Latte"));
  tab.start();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 1; }));
  ASSERT_EQ(tab.state(), 3);
  EXPECT_EQ(tab.revenueChange().value("text").toString(), "50% vs last 30");
  EXPECT_TRUE(tab.revenueChange().value("up").toBool());
  EXPECT_EQ(tab.unitsText(), "21");
  EXPECT_EQ(tab.unitsSub(), "1.5 a day");
  EXPECT_EQ(tab.peakText(), "Peak 13 on Fri");
  EXPECT_EQ(tab.dayLabels().last(), "Today");
  EXPECT_EQ(tab.dayLabels().first(), "Tu");  // 17 March 2026
  EXPECT_EQ(tab.dayTooltips()[3], "Fri 20/3: 13 sold");
  EXPECT_EQ(tab.profitSub(), "at 75% margin");
}

// State 2 is a failed load and state 3 a finished one. Showing the good window alone would leave
// the comparison without its other half, so one failure fails both, and load() asks for both
// again, hence two requests for the current window.
TEST_F(SalesTabsTest, SummaryFailsWholeWhenEitherWindowFailsAndTriesBothAgain) {
  app.transport.on("GET", current(), FakeReply::ok(statsJson(0, 0, {}, {{"grossProfit", QJsonValue()}})));
  app.transport.on("GET", previous(), FakeReply::error(500, "boom"));
  ProductSalesController tab(app, product("p1", "Latte"));
  tab.start();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 1; }));
  EXPECT_EQ(tab.state(), 2);
  app.transport.only("GET", previous(), FakeReply::ok(statsJson(0, 0)));
  tab.load();
  ASSERT_TRUE(spinUntil([&] { return tab.loadSerial() == 2; }));
  EXPECT_EQ(tab.state(), 3);
  EXPECT_EQ(app.transport.count("GET", current()), 2);
  EXPECT_EQ(tab.revenueChange().value("text").toString(), "No sales yet");
  // The gross profit came as null, which means unknown and not zero, so a dash and a hint to add a
  // cost price stand in its place although the margin figure was sent.
  EXPECT_EQ(tab.profitText(), "\u2014");
  EXPECT_EQ(tab.profitSub(), "Add cost price to see profit");
  EXPECT_TRUE(tab.peakText().isEmpty());
  EXPECT_EQ(tab.unitsSub(), "0 a day");
}

// The second list given to staffWith holds the permissions withheld. Each controller has to check
// for itself before asking, because start() is called regardless; state 0 means that no load was
// begun. The overview may still make other requests, so the last check looks just at paths under
// "reports/".
TEST_F(SalesTabsTest, WithoutTheReportsPermissionNothingIsAsked) {
  signIn(app, staffWith({"products.update"}, {"reports.audit.read"}));
  ProductSalesController sales(app, product("p1", "Latte"));
  sales.start();
  ProductStatsController stats(app, product("p1", "Latte"));
  stats.start();
  ProductOverviewController overview(app, product("p1", "Latte"), "Coffee", false, true);
  overview.start();
  spinFor(50);
  EXPECT_EQ(sales.state(), 0);
  EXPECT_EQ(stats.state(), 0);
  EXPECT_EQ(overview.kpis()[3].toMap().value("sub").toString(), "No access to reports");
  for (const auto& r : app.transport.requests()) EXPECT_FALSE(r.path.startsWith("reports/")) << r.path.toStdString();
}

TEST_F(SalesTabsTest, StatisticsPeriodsAskForTheirDaysAndOnlyTheNewestAnswerShows) {
  const QString month = statsPath("p1", "2026-03-01", "2026-03-30");
  const QString week = statsPath("p1", "2026-03-24", "2026-03-30");
  app.transport.on("GET", month, FakeReply::ok(statsJson(900, 9)).after(300));
  app.transport.on("GET", week, FakeReply::ok(statsJson(300, 3)));
  ProductStatsController stats(app, product("p1", "Latte"));
  stats.start();  // "Last 30 days", slow
  stats.selectPeriod(int(Period::week));  // chosen while the month still loads
  ASSERT_TRUE(spinUntil([&] { return app.transport.pending() == 0 && stats.state() == 3; }));
  // Longer than the 300 ms delay of the month's reply, so a late answer has had time to arrive. It
  // must change neither the tiles, which keep the week's 3 units, nor loadSerial, which does not
  // count a load that was overtaken.
  spinFor(350);
  EXPECT_EQ(stats.tiles()[0].toMap().value("value").toString(), "3");
  EXPECT_EQ(stats.loadSerial(), 1);

  // A period without bounds is asked for with range=all in place of from and to.
  app.transport.on("GET", "reports/products/p1/stats?range=all", FakeReply::error(404, "Product not found"));
  stats.selectPeriod(int(Period::all));
  ASSERT_TRUE(spinUntil([&] { return stats.loadSerial() == 2; }));
  EXPECT_EQ(stats.state(), 2);  // "Statistics unavailable"

  // While a download runs the period stays.
  stats.setBusy(true);
  stats.selectPeriod(int(Period::today));
  spinFor(50);
  EXPECT_EQ(stats.period(), int(Period::all));
  stats.setBusy(false);
}

// Choosing "custom" opens a dialog first, and the period changes after dates come back. Closing it
// without a result must leave the 30 days selected and send nothing. The dates return as ISO text
// under "start" and "end" and go into the request unchanged.
TEST_F(SalesTabsTest, CustomDatesDismissedKeepThePeriodAndChosenAskForThem) {
  app.transport.on("GET", statsPath("p1", "2026-03-01", "2026-03-30"), FakeReply::ok(statsJson(900, 9)));
  ProductStatsController stats(app, product("p1", "Latte"));
  stats.start();
  ASSERT_TRUE(spinUntil([&] { return stats.loadSerial() == 1; }));
  const int before = int(app.transport.requests().size());
  stats.selectPeriod(int(Period::custom));
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  app.ui.closeTopDialog();
  spinFor(50);
  EXPECT_EQ(stats.period(), int(Period::month));
  EXPECT_EQ(int(app.transport.requests().size()), before);

  const QString dec = statsPath("p1", "2026-03-01", "2026-03-13");
  // The estimated units reach the totals, the variants the report itself, as statsJson sorts them.
  // A count above zero is enough to turn the profit and cost labels into "Estimated ...", even in
  // a period with no sales.
  app.transport.on("GET", dec,
                   FakeReply::ok(statsJson(0, 0, {}, {{"estimatedCostUnits", 3},
                                                      {"variants", QJsonArray{QJsonObject{{"variantName", "Large"},
                                                                                         {"estimatedCostUnits", 2},
                                                                                         {"netSales", 0}},
                                                                             QJsonObject{{"variantName", "Default"}}}}})));
  stats.selectPeriod(int(Period::custom));
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  app.ui.closeTopDialog(QVariantMap{{"start", "2026-03-01"}, {"end", "2026-03-13"}});
  ASSERT_TRUE(spinUntil([&] { return stats.loadSerial() == 2; }));
  EXPECT_EQ(app.transport.count("GET", dec), 1);
  EXPECT_EQ(stats.customRangeText(), "01 Mar 2026 \u2013 13 Mar 2026");
  EXPECT_TRUE(stats.noSales());
  EXPECT_FALSE(stats.trendShown());
  EXPECT_EQ(stats.tiles()[2].toMap().value("label").toString(), "Estimated gross profit");
  EXPECT_EQ(stats.tiles()[3].toMap().value("label").toString(), "Estimated cost of goods");
  ASSERT_EQ(stats.variants()->rowCount(), 2);
  // The default size is named as the editor and the overview name it.
  auto* sizes = qobject_cast<RecordListModelBase*>(stats.variants());
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->get(0).value("name").toString(), "Large");
  EXPECT_EQ(sizes->get(1).value("name").toString(), "Regular");
}

// The tile compares units, not money: sales are 0 in both windows, yet 5 against 10 reads as down
// 50%. Here the arrow is part of the text, and tone 2 goes with a fall. If either window fails the
// value is a dash and the comparison is empty, so that a failure does not look like zero sales.
TEST_F(SalesTabsTest, OverviewUnitsSoldAgainstTheWindowBefore) {
  app.transport.on("GET", current(), FakeReply::ok(statsJson(0, 5)));
  app.transport.on("GET", previous(), FakeReply::ok(statsJson(0, 10)));
  ProductOverviewController overview(app, product("p1", "Latte"), "Coffee", false, true);
  overview.start();
  ASSERT_TRUE(spinUntil([&] { return overview.soldState() == 3; }));
  QVariantMap sold = overview.kpis()[3].toMap();
  EXPECT_EQ(sold.value("value").toString(), "5");
  EXPECT_EQ(sold.value("sub").toString(), "\u2193 50% vs last 30");
  EXPECT_EQ(sold.value("tone").toInt(), 2);

  app.transport.only("GET", previous(), FakeReply::noAnswer());
  ProductOverviewController failing(app, product("p1", "Latte"), "Coffee", false, true);
  failing.start();
  ASSERT_TRUE(spinUntil([&] { return failing.soldState() == 2; }));
  sold = failing.kpis()[3].toMap();
  EXPECT_EQ(sold.value("value").toString(), "\u2014");
  EXPECT_EQ(sold.value("sub").toString(), "");
}

TEST_F(SalesTabsTest, OverviewFiguresPricesStockAndFacts) {
  // The first variant brings its own stock of 3 and warning level of 5, while the product's
  // metadata from productJson says 10 and 2. The expected "running low" shows that the variant's
  // figures win; by the metadata the stock would be sufficient.
  const POSProduct p = product(
      "p1", "Latte",
      {variantJson("v1", "Default", 1000, 250, true, {{"unit", " KG "}, {"inventory", QJsonObject{{"stock", 3}, {"minStockAlert", 5}}}}),
       variantJson("v2", "Large", 1400, std::nullopt, false, {{"isActive", false}, {"barcode", "L-1"}})},
      {{"productAddons", QJsonArray{QJsonObject{{"name", "Oat milk"}, {"price", 150}}}}});
  // start() is not called: apart from units sold, these figures come from the product itself and
  // are ready once the controller is constructed. The unit tile trims " KG " but keeps its case,
  // whereas the facts list gives the full label "Kilogram". The inactive size is still listed,
  // marked as such.
  ProductOverviewController o(app, p, "", false, true);
  const QVariantList kpis = o.kpis();
  EXPECT_EQ(kpis[1].toMap().value("sub").toString(), "per KG");
  EXPECT_EQ(kpis[2].toMap().value("value").toString(), "75%");
  EXPECT_TRUE(kpis[2].toMap().value("sub").toString().endsWith("7.50 profit")) << kpis[2].toMap().value("sub").toString().toStdString();
  const QVariantList rows = o.priceRows();
  EXPECT_EQ(rows[0].toMap().value("option").toString(), "Regular");
  EXPECT_TRUE(rows[1].toMap().value("inactive").toBool());
  EXPECT_EQ(rows[1].toMap().value("cost").toString(), "\u2014");
  EXPECT_EQ(rows[1].toMap().value("margin").toString(), "\u2014");
  EXPECT_EQ(rows[0].toMap().value("barcode").toString(), "Not set");
  EXPECT_EQ(o.sizesAction(), "Edit sizes or options");
  EXPECT_EQ(o.stockTitle(), "3 in stock \u00b7 running low");
  EXPECT_EQ(o.stockKind(), "low");
  EXPECT_EQ(o.stockText(), "Low-stock warning at 5. Stock goes down with each sale.");
  const QVariantList facts = o.facts();
  EXPECT_EQ(facts[0].toMap().value("value").toString(), "Uncategorized");
  EXPECT_FALSE(facts[0].toMap().value("strong").toBool());
  EXPECT_EQ(facts[2].toMap().value("value").toString(), "Oat milk +1.50");
  EXPECT_EQ(facts[3].toMap().value("value").toString(), "Kilogram");

  // A product without variants: price 0, cost not set, a cost hint, sold by the piece.
  const POSProduct bare = POSProduct::fromJson(QJsonObject{{"id", "p9"}, {"name", "Bare"}, {"productVariants", QJsonArray{}},
                                                           {"inventoryMode", "track"}, {"metadata", QJsonObject{{"stock", 0}, {"minStockAlert", 5}}}});
  ProductOverviewController b(app, bare, "", false, true);
  EXPECT_EQ(b.kpis()[1].toMap().value("value").toString(), "Not set");
  EXPECT_EQ(b.kpis()[2].toMap().value("value").toString(), "\u2014");
  EXPECT_EQ(b.sizesAction(), "Add sizes or options");
  EXPECT_EQ(b.facts()[3].toMap().value("value").toString(), "Piece");
  EXPECT_EQ(b.stockTitle(), "Out of stock");
  QStringList keys;
  for (const auto& t : b.todos()) keys << t.toMap().value("key").toString();
  EXPECT_EQ(keys, (QStringList{"photo", "cost", "barcode"}));
  // Both flags are flipped compared with the controllers above. The same product is then no longer
  // asked for a barcode, loses the barcode column and says that its stock isn't counted, whatever
  // its inventory mode and stock figure hold.
  ProductOverviewController eatery(app, bare, "", true, false);
  keys.clear();
  for (const auto& t : eatery.todos()) keys << t.toMap().value("key").toString();
  EXPECT_EQ(keys, (QStringList{"photo", "cost"}));
  EXPECT_FALSE(eatery.barcodeColumn());
  EXPECT_EQ(eatery.stockTitle(), "Stock isn't counted");
}

// ---- the dialog ----

class DetailsTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  // Filled by the callbacks in the order they are called, so tests can check how often the dialog
  // reported a change as well as what it reported.
  QList<POSProduct> changed, created;
  QStringList deleted;
  // The callbacks are matched by position: changed, created, deleted. They capture the fixture,
  // which outlives the controllers because those are local to the test bodies.
  ProductDetailsCallbacks callbacks() {
    return {[this](const POSProduct& p) { changed << p; }, [this](const POSProduct& p) { created << p; },
            [this](const QString& id) { deleted << id; }};
  }
  // Builds new products on each call, so the product shown and its entry in the list are separate
  // objects, and the dialog has to find its place in the list by what the product holds.
  QList<POSProduct> three() { return {product("p1", "Americano"), product("p2", "Latte"), product("p3", "Mocha")}; }
  QList<POSCategory> categories() {
    POSCategory c;
    c.id = "c1";
    c.name = "Coffee";
    return {c};
  }
};

TEST_F(DetailsTest, PagesThroughTheListByButtonsAndKeys) {
  ProductDetailsController d(app, categories(), three()[1], three(), callbacks());
  EXPECT_EQ(d.positionText(), "2 of 3");
  EXPECT_EQ(d.categoryName(), "Coffee");
  EXPECT_EQ(d.barcodeText(), "B-p2");
  EXPECT_TRUE(d.canPrevious());
  EXPECT_TRUE(d.handleKey(Qt::Key_Up, false));
  EXPECT_EQ(d.name(), "Americano");
  EXPECT_FALSE(d.canPrevious());
  EXPECT_TRUE(d.handleKey(Qt::Key_K, false));  // consumed, nothing before the first
  EXPECT_EQ(d.position(), 0);
  EXPECT_FALSE(d.handleKey(Qt::Key_J, true));  // a focused text field keeps its keys
  EXPECT_EQ(d.position(), 0);
  // Starting at position 0, the first two steps reach the last product and the third has no
  // effect, so paging stops at the end and does not wrap round to the first.
  d.go(1);
  d.go(1);
  d.go(1);
  EXPECT_EQ(d.positionText(), "3 of 3");
  EXPECT_FALSE(d.canNext());
  EXPECT_FALSE(d.handleKey(Qt::Key_X, false));

  // One product alone: no position, no paging; the keys are still taken.
  ProductDetailsController alone(app, {}, product("p1", "Americano"), {}, callbacks());
  EXPECT_EQ(alone.positionText(), "");
  EXPECT_FALSE(alone.paging());
  EXPECT_TRUE(alone.handleKey(Qt::Key_Down, false));
  EXPECT_EQ(alone.categoryName(), "");
  EXPECT_EQ(alone.optionsText(), "Single price");
}

// Tabs belong to one product. Applying a change to it keeps the same tab objects and the figures
// they loaded, while moving to another product replaces them, so that Americano's figures cannot
// appear under Latte.
TEST_F(DetailsTest, EachProductGetsFreshTabsAndAChangeKeepsThem) {
  ProductDetailsController d(app, categories(), three()[0], three(), callbacks());
  QObject* overview = d.overview();
  d.selectTab(1);
  ASSERT_TRUE(d.sales());
  // A guarded pointer, since moving on may destroy the old tab; it then reads as null instead of
  // pointing at freed memory.
  QPointer<QObject> sales = d.sales();
  POSProduct renamed = d.shown();
  renamed.name = "Americano Grande";
  d.apply(renamed);
  EXPECT_EQ(d.overview(), overview);  // the same product: its figures stay
  EXPECT_EQ(d.sales(), sales.data());
  EXPECT_EQ(d.name(), "Americano Grande");
  d.go(1);
  EXPECT_NE(d.overview(), overview);
  EXPECT_EQ(d.sales() != nullptr, true);  // the Sales tab is still chosen: made anew for Latte
  EXPECT_NE(d.sales(), sales.data());
  d.go(-1);
  EXPECT_EQ(d.name(), "Americano Grande");  // the override stays for the dialog's life
  // The rename is the one change reported. Moving between products reports nothing, even though
  // the renamed product is shown again on the way back.
  ASSERT_EQ(changed.size(), 1);
}

// The switch changes before the server answers, so a refusal is reported as two changes: off, then
// on again. The list behind the dialog needs the second to undo the first. An accepted click adds
// a single change, bringing the total from 2 to 3. The request carries isActive alone, leaving the
// other fields untouched.
TEST_F(DetailsTest, BillingSwitchFollowsTheClickAndARefusalPutsItBack) {
  app.transport.on("PUT", "products/p1", FakeReply::error(500, "database locked"));
  ProductDetailsController d(app, categories(), three()[0], three(), callbacks());
  await(d.setOnBillingTask(false));
  EXPECT_TRUE(d.shown().isActive);
  ASSERT_EQ(changed.size(), 2);
  EXPECT_FALSE(changed[0].isActive);
  EXPECT_TRUE(changed[1].isActive);
  EXPECT_EQ(app.ui.toastMessage(), "Could not update Americano");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(app.transport.lastBody("PUT", "products/p1")->toObject(), (QJsonObject{{"isActive", false}}));

  app.transport.only("PUT", "products/p1", FakeReply::ok(productJson("p1", "Americano", {}, {{"isActive", false}})));
  await(d.setOnBillingTask(false));
  EXPECT_FALSE(d.shown().isActive);
  EXPECT_EQ(changed.size(), 3);
}

TEST_F(DetailsTest, TrackingStockTurnsOnOrSaysWhyNot) {
  DB::configs().put("shop_type", "cafe");
  const POSProduct dish = product("p1", "Soup", {}, {{"inventoryMode", "ignore"}});
  ProductDetailsController d(app, categories(), dish, {}, callbacks());
  EXPECT_FALSE(d.stockTabOffered());
  // The choice is remembered although tab 2 is not offered for this product, and tab 0 is shown
  // meanwhile. Once tracking is on, the remembered tab appears without another click.
  d.selectTab(2);
  EXPECT_EQ(d.shownTab(), 0);
  // Unlike the billing switch, tracking waits for the server's yes. The refusal therefore leaves
  // the product as it was and reports no change, which is why `changed` holds one entry at the end
  // and not two or three.
  app.transport.on("POST", "products/bulk/inventory-mode", FakeReply::error(403, "Not allowed here"));
  await(d.trackStockTask());
  EXPECT_EQ(app.ui.toastMessage(), "Not allowed here");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_FALSE(d.stockTabOffered());
  app.transport.only("POST", "products/bulk/inventory-mode", FakeReply::ok(QJsonObject{{"updated", 1}}));
  await(d.trackStockTask());
  EXPECT_EQ(app.ui.toastMessage(), "Stock tracking is on. Set the current count.");
  EXPECT_TRUE(d.stockTabOffered());
  EXPECT_EQ(d.shownTab(), 2);  // the tab chosen before is offered now
  EXPECT_EQ(app.transport.lastBody("POST", "products/bulk/inventory-mode")->toObject().value("inventoryMode").toString(),
            "track");
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0].inventoryMode, "track");
}

// The copy is made in steps: create the product, adjust the default variant the server made with
// it, add the other variants and the add-ons, then read the product back. A step that fails after
// the creation does not undo the copy; it gives a toast of its own, and the editor still opens.
TEST_F(DetailsTest, DuplicateCopiesOptionsAndAddOnsAndCountsWhatDidNotCopy) {
  const POSProduct source = product(
      "p1", "Latte",
      {variantJson("v1", "Regular", 1000, 250, true, {{"discountPrice", 900}}), variantJson("v2", "Large", 1400, 500, false),
       variantJson("v3", "Small", 800, std::nullopt, false)},
      {{"productAddons", QJsonArray{QJsonObject{{"name", "Oat"}, {"price", "150"}, {"description", QJsonValue()}}}}});
  QJsonObject made = productJson("p9", "Latte (copy)", {variantJson("n1", "Default", 1000, 250, true)});
  app.transport.on("POST", "products", FakeReply::ok(made));
  app.transport.on("PUT", "products/variants/n1", FakeReply::ok(QJsonObject{{"id", "n1"}}));
  app.transport.on("POST", "products/p9/variants", FakeReply::ok(QJsonObject{{"id", "n2"}}));
  // Two replies for one path are used in turn, so "Large" is added and "Small" is refused.
  app.transport.on("POST", "products/p9/variants", FakeReply::error(500, "disk full"));
  app.transport.on("POST", "products/p9/addons", FakeReply::ok(QJsonObject{{"id", "a1"}}));
  app.transport.on("GET", "products/p9", FakeReply::ok(made));
  ProductDetailsController d(app, categories(), source, {source, three()[1]}, callbacks());
  const int serial = app.ui.toastSerial();
  d.duplicate();
  d.duplicate();  // ignored while the first runs
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));  // the editor opens on the copy
  EXPECT_EQ(app.ui.dialogComponents().value(0), "ProductEditorDialog");
  EXPECT_EQ(app.transport.count("POST", "products"), 1);
  const QJsonObject body = app.transport.lastBody("POST", "products")->toObject();
  EXPECT_EQ(body.value("name").toString(), "Latte (copy)");
  EXPECT_EQ(body.value("price").toInteger(), 1000);
  EXPECT_EQ(body.value("costPrice").toInteger(), 250);
  // The source has both barcode "B-p1" and a stock of 10 in its metadata. Neither goes into the
  // copy, which would otherwise share a barcode with the original and claim stock that was not
  // counted for it.
  EXPECT_FALSE(body.value("metadata").toObject().contains("barcode"));
  EXPECT_FALSE(body.value("metadata").toObject().contains("stock"));
  // Price and cost already went with the creation, so this update carries just what that request
  // could not: the size's name, the wholesale price and the discount price.
  EXPECT_EQ(app.transport.lastBody("PUT", "products/variants/n1")->toObject(),
            (QJsonObject{{"name", "Regular"}, {"wholesalePrice", 0}, {"discountPrice", 900}}));
  const auto adds = app.transport.requestsTo("POST", "products/p9/variants");
  ASSERT_EQ(adds.size(), 2);
  EXPECT_EQ(adds[0].body->toObject().value("name").toString(), "Large");
  // The source variant has no cost, and the copy sends 0 for it, which the margin rule treats as
  // not set as well.
  EXPECT_EQ(adds[1].body->toObject().value("costPrice").toInteger(), 0);
  EXPECT_FALSE(adds[1].body->toObject().value("isDefault").toBool());
  const QJsonObject addon = app.transport.lastBody("POST", "products/p9/addons")->toObject();
  // The source holds this price as the text "150" and it is sent as a number. Its null description
  // is left out of the request rather than passed on as null.
  EXPECT_EQ(addon.value("price").toInteger(), 150);
  EXPECT_FALSE(addon.contains("description"));
  EXPECT_GT(app.ui.toastSerial(), serial + 1);  // the failure toast, then the success one
  EXPECT_EQ(app.ui.toastMessage(), "Created Latte (copy)");
  // The copy is not in the list the dialog was opened with, so there is no position to show and
  // paging is off.
  EXPECT_EQ(d.positionText(), "New copy");
  EXPECT_FALSE(d.paging());
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(*created[0].id, "p9");
  app.ui.closeTopDialog();
}

// Here the very first request is refused, so there is no copy to go on with: the server's reason
// is shown, no creation is reported and no editor opens. Awaiting the task directly means all of
// that has settled before the checks.
TEST_F(DetailsTest, ARefusedCopyLeavesTheProductShown) {
  app.transport.on("POST", "products", FakeReply::error(409, "A product with this name exists"));
  ProductDetailsController d(app, categories(), three()[0], three(), callbacks());
  await(d.duplicateTask());
  EXPECT_EQ(app.ui.toastMessage(), "A product with this name exists");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(d.name(), "Americano");
  EXPECT_FALSE(d.copyShown());
  EXPECT_TRUE(created.isEmpty());
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST_F(DetailsTest, PermissionsDecideWhatTheDialogOffers) {
  signIn(app, staffWith({"reports.audit.read"}, {"products.create", "products.update"}));
  ProductDetailsController d(app, categories(), three()[0], three(), callbacks());
  EXPECT_FALSE(d.canCreate());
  EXPECT_FALSE(d.canUpdate());
  EXPECT_FALSE(d.handleKey(Qt::Key_E, false));  // passed on
  // Called directly, past the key handling, to show that startEdit checks the permission itself
  // and does not rely on its callers having done so.
  d.startEdit(0);
  spinFor(50);
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

}  // namespace product_details_test
