// The Reports page as a person reads it with a big day: every amount in the
// app's one money format (the currency's decimals, thousands grouped: "AED
// 13,504,836.59", never "13504836.59"), whole on screen; and the cashier's
// chart of one day draws its one point in the middle of the plot, not on the
// axis at its left edge. Over scripted answers; screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>

#include <cmath>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"
#include "theme/theme.h"
#include "ui/chart.h"

using namespace rv;
using namespace rv::test;

namespace reports_look_views {

constexpr qint64 kBigDay = 1350483659;  // AED 13,504,836.59

QJsonObject bigDashboard() {
  QJsonArray hours;
  for (int h = 0; h < 24; ++h)
    hours.append(QJsonObject{{"start", QDateTime(QDate(2026, 1, 7), QTime(h, 0)).toString(Qt::ISODate)},
                             {"netSales", h == 12 ? kBigDay : 0},
                             {"orders", h == 12 ? 4200 : 0}});
  const QJsonObject figures{{"orders", 4200}, {"netSales", kBigDay}, {"averageSale", kBigDay / 4200},
                            {"discounts", 120000}, {"refunds", 450000}, {"tax", kBigDay / 21}};
  return {{"hourly", true}, {"current", figures}, {"previous", figures}, {"series", hours},
          {"byPayment", QJsonArray{}}, {"topProducts", QJsonArray{}}, {"topCategories", QJsonArray{}},
          {"byStaff", QJsonArray{}}};
}

struct Reports {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;
  // `dayTotal`: what the cashier's own day sums to.
  explicit Reports(const AppUser& staff, QSize window = {1366, 768}, int sideMenu = 0, qint64 dayTotal = kBigDay) {
    app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
    FakeTransport& t = app.transport;
    t.on("GET", "reports/dashboard?from=2026-01-07&to=2026-01-07", FakeReply::ok(bigDashboard()));
    t.on("GET", "reports/days?from=2026-01-07&to=2026-01-07&staffId=s1",
         FakeReply::ok(QJsonObject{{"days", QJsonArray{QJsonObject{{"date", "2026-01-07"}, {"orderCount", 1},
                                                                     {"salesTotal", dayTotal}}}}}));
    t.on("GET", "orders",
         FakeReply::ok(QJsonArray{QJsonObject{{"id", "1"}, {"billNo", "B-1"}, {"createdAt", "2026-01-07T09:15:00"},
                                              {"status", "completed"}, {"paymentStatus", "paid"},
                                              {"grandTotal", dayTotal}, {"netTotalAmount", dayTotal},
                                              {"cashierId", "s1"}}}));
    auto weeks = [](const char* month, qint64 first) {
      QJsonArray out;
      for (qint64 total : {first, qint64(0), qint64(0), qint64(0)}) out.append(QJsonObject{{"salesTotal", total}});
      return FakeReply::ok(QJsonObject{{"month", month}, {"weeks", out}});
    };
    t.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", weeks("2026-01", kBigDay));
    t.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1", weeks("2025-12", 0));
    signIn(app, staff);
    scene = std::make_unique<QmlScene>(
        app.services, "ReportsPage { anchors.fill: parent; anchors.leftMargin: " + QByteArray::number(sideMenu) + " }",
        nullptr, window);
  }
};

AppUser cashier() {
  AppUser staff = staffWith({"reports.daily.read", "reports.monthly.read"});
  staff.role = "cashier";
  staff.name = "Chloe Cashier";
  return staff;
}

// The horizontal middle of what is drawn in `colour` inside the item, or NaN.
qreal drawnMiddle(QmlScene& scene, QQuickItem* item, const QColor& colour) {
  const QImage window = scene.window->grabWindow();
  const qreal scale = window.width() / qreal(scene.window->width());
  const QRectF r = seen::sceneRect(item);
  qreal sum = 0;
  int count = 0;
  for (int x = int(r.left() * scale); x < int(r.right() * scale); ++x)
    for (int y = int(r.top() * scale); y < int(r.bottom() * scale); ++y) {
      const QColor px = window.pixelColor(x, y);
      if (std::abs(px.red() - colour.red()) + std::abs(px.green() - colour.green()) + std::abs(px.blue() - colour.blue()) < 24) {
        sum += x / scale;
        ++count;
      }
    }
  return count ? sum / count : std::nan("");
}

// A year of a busy shop, as the dashboard answers it: eight-figure amounts and six-figure counts
// in every panel of the Overview and Sales tabs, and the year's profit and loss.
constexpr qint64 kYear = 2815204455;  // AED 28,152,044.55
QJsonObject busyYearDashboard() {
  auto bucket = [](const char* label, qint64 amount, qint64 quantity) {
    return QJsonObject{{"label", label}, {"amount", amount}, {"quantity", quantity}};
  };
  QJsonArray hours;
  for (int h = 0; h < 24; ++h)
    hours.append(QJsonObject{{"start", QDateTime(QDate(2026, 1, 7), QTime(h, 0)).toString(Qt::ISODate)},
                             {"netSales", h >= 7 && h <= 22 ? kYear / 16 : 0}, {"orders", h >= 7 && h <= 22 ? 18551 : 0}});
  const QJsonObject figures{{"orders", 296826},   {"netSales", kYear},     {"averageSale", kYear / 296826},
                            {"discounts", 90800000}, {"refunds", 12345678}, {"tax", kYear / 21}};
  QJsonArray staff;
  for (const char* name : {"Olivia Owner", "Maximilian Montgomery-Fairweather", "Chloe Cashier"})
    staff.append(QJsonObject{{"name", name}, {"orders", 143451}, {"netSales", 908012345}, {"discounts", 908000000},
                             {"refunds", 12345678}});
  return {{"hourly", true},
          {"current", figures},
          {"previous", figures},
          {"series", hours},
          {"byPayment", QJsonArray{bucket("Cash", 1905340742, 201000), bucket("Card", 905340742, 90000),
                                   bucket("Wallet", 4523971, 5826)}},
          {"topProducts", QJsonArray{bucket("Flat White", 930340742, 296826), bucket("Butter Croissant", 530340742, 196826)}},
          {"topCategories", QJsonArray{bucket("Coffee", 930340742, 296826), bucket("Bakery", 530340742, 196826),
                                       bucket("Breakfast and brunch plates", 330340742, 96826),
                                       bucket("Sandwiches", 230340742, 86826), bucket("Cold Drinks", 130340742, 76826)}},
          {"byStaff", staff}};
}

}  // namespace reports_look_views

using namespace reports_look_views;

// Every figure of the dashboard tabs and the stock tab whole and apart from its neighbours at the
// program's least window (1200x700, less the side menu) with a year of a busy shop: amounts of eight
// figures, counts of six grouped as money is, every payment method named.
TEST(ReportsLook, AYearOfABusyShopReadsWholeAtTheLeastWindow) {
  TempAppData data;
  FakeAppServices app;
  app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
  app.transport.on("GET", "reports/dashboard?from=2026-01-07&to=2026-01-07", FakeReply::ok(busyYearDashboard()));
  app.transport.on("GET", "reports/profit-loss?from=2026-01-07&to=2026-01-07",
                   FakeReply::ok(QJsonObject{{"revenue", kYear}, {"costOfGoods", 1015204455}, {"grossProfit", kYear - 1015204455},
                                             {"grossMargin", 63.94}, {"expenses", 990000000},
                                             {"expensesByCategory", QJsonArray{QJsonObject{{"category", "inventory"}, {"amount", 990000000}}}},
                                             {"netProfit", kYear - 1015204455 - 990000000}, {"estimatedCostLines", 0},
                                             {"missingCostLines", 0}}));
  QJsonArray stockItems;
  for (const char* name : {"Flat White Beans", "Butter Croissant Dough", "Oat Milk"})
    stockItems.append(QJsonObject{{"variantId", name}, {"name", name}, {"category", "Bakery"}, {"stock", 123456},
                                  {"minStockAlert", 10000}, {"soldInPeriod", 296826}, {"dailyAverage", 9894.2},
                                  {"suggestedReorder", 45000}, {"onOrder", 12000}, {"status", "low"}, {"daysLeft", 12.5},
                                  {"lastVendor", "Fresh Farms"}, {"lastPurchaseCost", 123456789},
                                  {"lastPurchasedAt", "2025-12-20T08:00:00Z"}});
  app.transport.on("GET", "reports/stock?days=30&cover=14",
                   FakeReply::ok(QJsonObject{{"days", 30},
                                             {"summary", QJsonObject{{"tracked", 1234}, {"outOfStock", 45}, {"lowStock", 123},
                                                                     {"needsReorder", 345}, {"stockValue", 987654321}}},
                                             {"items", stockItems}}));
  signIn(app, staffWith({"reports.dashboard.read", "reports.profit.read", "purchases.read"}));
  // The side menu takes the window's left edge.
  QmlScene scene(app.services, "ReportsPage { anchors.fill: parent; anchors.leftMargin: 110 }", nullptr, QSize(1200, 700));
  ASSERT_TRUE(scene.window);

  // The Overview: the orders counted in groups.
  ASSERT_TRUE(scene.waitItem("kpiCount-1", 60000));
  // (Judged once laid out: the figures have just come.)
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("kpi-5"); }));
  EXPECT_EQ(scene.text("kpiCount-1"), "296,826");
  QQuickItem* overview = scene.item("dashboardOverviewTab");
  EXPECT_EQ(seen::cutTexts(overview).join("; ").toStdString(), "");
  EXPECT_EQ(seen::crowdedTexts(overview).join("; ").toStdString(), "");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(seen::isSeen(scene.item(QString("kpi-%1").arg(i)))) << i;
  scene.screenshot("reports_busy_year_overview_1200.png");

  // The Sales tab: each amount, note and method name whole, none run into another.
  scene.click("reportsTab-sales");
  ASSERT_TRUE(scene.waitItem("staffDetail-0", 60000));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("categoryName-0"); }));
  QQuickItem* sales = scene.item("salesBreakdownTab");
  EXPECT_EQ(seen::cutTexts(sales).join("; ").toStdString(), "");
  EXPECT_EQ(seen::crowdedTexts(sales).join("; ").toStdString(), "");
  EXPECT_EQ(scene.text("categoryNote-0"), "296,826 sold");
  EXPECT_EQ(scene.text("staffDetail-0").replace(QChar::Nbsp, ' '),
            QString::fromUtf8("143,451 orders \u00B7 AED 9,080,000.00 off \u00B7 AED 123,456.78 refunded"));
  EXPECT_EQ(scene.text("paymentLabel-0"), "Cash");
  for (const QString& name : {QString("paymentLabel-0"), QString("paymentAmount-2"), QString("categoryAmount-0"),
                              QString("categoryNote-4"), QString("staffDetail-2"), QString("staffAmount-2")})
    EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item(name))) << name.toStdString();
  scene.screenshot("reports_busy_year_sales_1200.png");

  // Profit and loss.
  scene.click("reportsTab-profit");
  ASSERT_TRUE(scene.waitItem("statementAmount-0", 60000));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("statementAmount-0"); }));
  QQuickItem* profit = scene.item("profitLossTab");
  EXPECT_EQ(seen::cutTexts(profit).join("; ").toStdString(), "");
  EXPECT_EQ(seen::crowdedTexts(profit).join("; ").toStdString(), "");
  scene.screenshot("reports_busy_year_profit_1200.png");

  // Stock: its counts grouped too.
  scene.click("reportsTab-stock");
  ASSERT_TRUE(scene.waitItem("stockValue-Oat Milk", 60000));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("stockTile-4"); }));
  EXPECT_EQ(scene.text("stockValue-Oat Milk"), "123,456");
  QQuickItem* stock = scene.item("stockReportTab");
  EXPECT_EQ(seen::cutTexts(stock).join("; ").toStdString(), "");
  EXPECT_EQ(seen::crowdedTexts(stock).join("; ").toStdString(), "");
  scene.screenshot("reports_busy_year_stock_1200.png");
}

// A cashier's own sales of a nine-figure year: the sales card as wide as its total, whole.
TEST(ReportsLook, TheCashiersYearCardHoldsItsTotalAtTheLeastWindow) {
  Reports r(cashier(), QSize(1200, 700), 110, 12815204455);
  QmlScene& scene = *r.scene;
  ASSERT_TRUE(scene.waitItem("reportsTab-overview", 60000));
  scene.click("reportsTab-overview");
  ASSERT_TRUE(spinUntil([&] { return scene.text("salesCard-amount-value") == "128,152,044.55"; }))
      << scene.text("salesCard-amount-value").toStdString();
  QQuickItem* view = scene.item("salesReportsView");
  EXPECT_EQ(seen::cutTexts(view).join("; ").toStdString(), "");
  EXPECT_EQ(seen::crowdedTexts(view).join("; ").toStdString(), "");
  EXPECT_TRUE(seen::isSeen(scene.item("salesCard")));
  // Nothing the card holds sticks out of it (its icon stood half outside).
  QQuickItem* card = scene.item("salesCard");
  QList<QQuickItem*> held{card};
  for (qsizetype i = 0; i < held.size(); ++i) held << held[i]->childItems();
  for (QQuickItem* part : held)
    if (part != card && seen::drawsSomething(part))
      EXPECT_TRUE(seen::sceneRect(card).adjusted(-1, -1, 1, 1).contains(seen::sceneRect(part)))
          << seen::nameOf(part).toStdString() << " sticks out of the sales card";
  scene.screenshot("reports_cashier_year_card_1200.png");
}

// A manager's overview of a day of 13.5 million: the sales figure and the chart's
// summary in the one format, whole.
TEST(ReportsLook, ABigDayReadsInTheOneMoneyFormatOnTheOverview) {
  Reports r(staffWith({"reports.dashboard.read", "reports.profit.read"}));
  QmlScene& scene = *r.scene;
  ASSERT_TRUE(scene.waitItem("kpiMoney-0", 60000));
  ASSERT_TRUE(spinUntil([&] { return !scene.text("kpiMoney-0-value").isEmpty(); }));
  EXPECT_EQ(scene.text("kpiMoney-0-value"), "13,504,836.59");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("kpiMoney-0"); }));
  EXPECT_EQ(scene.item("salesChartPanel")->property("subtitle").toString(),
            QString::fromUtf8("Total AED 13,504,836.59 \u00B7 Busiest 12 PM"));
  scene.screenshot("reports_big_day_overview.png");
}

// A cashier's own day: the sales card in the one format, and the day's chart with its
// one point in the middle of the plot.
TEST(ReportsLook, TheCashiersOneDayChartDrawsItsPointInTheMiddle) {
  Reports r(cashier());
  QmlScene& scene = *r.scene;
  ASSERT_TRUE(scene.waitItem("reportsTab-overview", 60000));
  scene.click("reportsTab-overview");
  ASSERT_TRUE(scene.waitItem("salesCard-amount", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("salesCard-amount-value") == "13,504,836.59"; }))
      << scene.text("salesCard-amount-value").toStdString();
  EXPECT_TRUE(seen::isSeen(scene.item("salesCard-amount")));
  auto* chart = qobject_cast<Chart*>(scene.item("dailySalesChart"));
  ASSERT_TRUE(chart);
  ASSERT_TRUE(spinUntil([&] { return chart->pointCount() == 1; }));
  ASSERT_TRUE(seen::scrollIntoViewByWheel(chart));
  spinFor(300);
  // The plot lies right of the value labels' band; the day belongs in its middle third.
  const QRectF box = seen::sceneRect(chart);
  const qreal dot = drawnMiddle(scene, chart, Theme::info());
  ASSERT_FALSE(std::isnan(dot)) << "the day's point is not drawn";
  EXPECT_GT(dot, box.left() + box.width() / 3) << "the point stands at " << dot - box.left() << " px of a "
                                               << box.width() << " px chart";
  EXPECT_LT(dot, box.right() - box.width() / 3);
  scene.screenshot("reports_cashier_one_day_chart.png");
}
