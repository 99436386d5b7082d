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
  explicit Reports(const AppUser& staff) {
    app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
    FakeTransport& t = app.transport;
    t.on("GET", "reports/dashboard?from=2026-01-07&to=2026-01-07", FakeReply::ok(bigDashboard()));
    t.on("GET", "reports/days?from=2026-01-07&to=2026-01-07&staffId=s1",
         FakeReply::ok(QJsonObject{{"days", QJsonArray{QJsonObject{{"date", "2026-01-07"}, {"orderCount", 1},
                                                                     {"salesTotal", kBigDay}}}}}));
    t.on("GET", "orders",
         FakeReply::ok(QJsonArray{QJsonObject{{"id", "1"}, {"billNo", "B-1"}, {"createdAt", "2026-01-07T09:15:00"},
                                              {"status", "completed"}, {"paymentStatus", "paid"},
                                              {"grandTotal", kBigDay}, {"netTotalAmount", kBigDay},
                                              {"cashierId", "s1"}}}));
    auto weeks = [](const char* month, qint64 first) {
      QJsonArray out;
      for (qint64 total : {first, qint64(0), qint64(0), qint64(0)}) out.append(QJsonObject{{"salesTotal", total}});
      return FakeReply::ok(QJsonObject{{"month", month}, {"weeks", out}});
    };
    t.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", weeks("2026-01", kBigDay));
    t.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1", weeks("2025-12", 0));
    signIn(app, staff);
    scene = std::make_unique<QmlScene>(app.services, "ReportsPage { anchors.fill: parent }", nullptr, QSize(1366, 768));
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

}  // namespace reports_look_views

using namespace reports_look_views;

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
