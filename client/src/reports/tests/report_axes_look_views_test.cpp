// Two report screens read at 1200x700 as a person reads them: the cashier's
// Sales Trend of a day without sales labels its axis in whole steps (it read
// "0.01, 0.01, 0.01, 0.00, 0.00"), and the shift report's preview, while it
// scrolls, keeps its scroll bar clear of the right-aligned figures (it hid
// their last character). Over scripted answers; screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"
#include "ui/chart.h"

using namespace rv;
using namespace rv::test;

namespace report_axes_look_views {

constexpr QSize kSmallWindow{1200, 700};

struct QuietDay {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;
  explicit QuietDay(const AppUser& staff) {
    app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
    FakeTransport& t = app.transport;
    t.on("GET", "reports/days?from=2026-01-07&to=2026-01-07&staffId=s1",
         FakeReply::ok(QJsonObject{{"days", QJsonArray{QJsonObject{{"date", "2026-01-07"}, {"orderCount", 0},
                                                                     {"salesTotal", 0}}}}}));
    t.on("GET", "orders", FakeReply::ok(QJsonArray{}));
    auto weeks = [](const char* month) {
      QJsonArray out;
      for (int w = 0; w < 4; ++w) out.append(QJsonObject{{"salesTotal", 0}});
      return FakeReply::ok(QJsonObject{{"month", month}, {"weeks", out}});
    };
    t.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", weeks("2026-01"));
    t.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1", weeks("2025-12"));
    t.on("GET", "reports/shift?date=2026-01-07",
         FakeReply::ok(QJsonObject{{"businessDate", "2026-01-07"}, {"orderCount", 3}, {"netSales", 1234567},
                                   {"grossSales", 1299999}, {"openingCash", 50000}, {"expectedCash", 987654}}));
    signIn(app, staff);
    scene = std::make_unique<QmlScene>(app.services, "ReportsPage { anchors.fill: parent }", nullptr, kSmallWindow);
  }
};

AppUser cashier() {
  AppUser staff = staffWith({"reports.daily.read", "reports.monthly.read"});
  staff.role = "cashier";
  staff.name = "Chloe Cashier";
  return staff;
}

// Where the text of a one-line text item is painted, in the scene.
QRectF paintedText(QQuickItem* text) {
  const qreal painted = text->property("contentWidth").toReal();
  const int align = text->property("horizontalAlignment").toInt();
  qreal x = 0;
  if (align & Qt::AlignRight) x = text->width() - painted;
  else if (align & Qt::AlignHCenter) x = (text->width() - painted) / 2;
  return text->mapRectToScene(QRectF(x, 0, painted, text->height()));
}

void textsUnder(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) out << item;
  for (QQuickItem* child : item->childItems()) textsUnder(child, out);
}

}  // namespace report_axes_look_views

using namespace report_axes_look_views;

// A cashier's own day without a sale: the Sales Trend draws its axis in whole
// currency steps, each tick a different figure.
TEST(ReportAxesLook, TheCashiersDayWithoutSalesReadsItsAxisInWholeSteps) {
  QuietDay day(cashier());
  QmlScene& scene = *day.scene;
  ASSERT_TRUE(scene.waitItem("reportsTab-overview", 60000));
  scene.click("reportsTab-overview");
  auto* chart = qobject_cast<Chart*>(scene.item("dailySalesChart"));
  ASSERT_TRUE(spinUntil([&] {
    chart = qobject_cast<Chart*>(scene.item("dailySalesChart"));
    return chart && chart->pointCount() == 1;
  }, 60000));
  ASSERT_TRUE(seen::scrollIntoViewByWheel(chart));
  const QStringList ticks = chart->valueLabels();
  ASSERT_FALSE(ticks.isEmpty()) << "the axis is not drawn";
  EXPECT_EQ(ticks.first(), "0.00");
  EXPECT_EQ(QSet<QString>(ticks.begin(), ticks.end()).size(), ticks.size()) << ticks.join(", ").toStdString();
  for (const QString& tick : ticks) EXPECT_TRUE(tick.endsWith(".00")) << ticks.join(", ").toStdString();
  scene.screenshot("reports_cashier_day_without_sales.png");
}

// The shift report's preview at 1200x700 scrolls; turned by the wheel, its
// scroll bar shows over the right edge of the lines, and no figure's painted
// text lies under it.
TEST(ReportAxesLook, TheShiftReportPreviewsScrollBarLeavesItsFiguresWhole) {
  QuietDay day(staffWith({"reports.dashboard.read", "reports.profit.read", "purchases.read", "reports.daily.read",
                          "reports.monthly.read", "expenses.read", "products.read", "reports.audit.read"}));
  QmlScene& scene = *day.scene;
  ASSERT_TRUE(scene.waitItem("reportsTab-printable", 60000));
  scene.click("reportsTab-printable");
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* b = scene.item("previewButton-shift-report");
    return b && b->isVisible() && b->isEnabled();
  }, 60000));
  scene.click("previewButton-shift-report");
  ASSERT_TRUE(scene.waitItem("previewScroll", 60000));
  QQuickItem* body = scene.item("previewBody");
  QQuickItem* bar = scene.item("previewScroll");
  ASSERT_TRUE(body && bar);
  QmlScene::waitDialogOpened(body);
  ASSERT_LT(bar->property("size").toReal(), 1.0) << "the report does not scroll at 1200x700";
  // Two turns down: the bar shows while the report moves.
  const QPointF middle = body->mapToScene(QPointF(body->width() / 2, body->height() / 2));
  seen::sendWheel(scene.window, middle, -120);
  seen::sendWheel(scene.window, middle, -120);
  ASSERT_TRUE(spinUntil([&] { return bar->property("active").toBool() && bar->property("position").toReal() > 0; }));
  const QRectF barRect = seen::sceneRect(bar);
  int figures = 0;
  QStringList covered;
  for (int section = 0; section < 6; ++section)
    for (int row = 0; row < 20; ++row) {
      QQuickItem* line = scene.item(QStringLiteral("previewRow-%1-%2").arg(section).arg(row));
      if (!line || !seen::isInside(line, body) || !line->isVisible()) continue;
      const QString value = line->property("value").toString();
      QList<QQuickItem*> texts;
      textsUnder(line, texts);
      for (QQuickItem* text : texts) {
        if (text->property("text").toString() != value) continue;
        const QRectF shown = paintedText(text) & seen::clippedRect(body);
        if (shown.isEmpty()) continue;
        ++figures;
        if (shown.intersects(barRect)) covered << value;
      }
    }
  EXPECT_GT(figures, 4);
  EXPECT_TRUE(covered.isEmpty()) << "under the scroll bar: " << covered.join(", ").toStdString();
  scene.screenshot("reports_shift_preview_scrolling.png");
}
