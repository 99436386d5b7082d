// The Reports page as a person uses it, over the fake transport: the range
// chips and Refresh of the dashboard tabs, a week with a day of refunds only
// (the axis goes below 0), failures with their Retry on every tab, the stock
// table's window, filters and search, the printable tiles with their preview
// (Print and Close), and the local charts of a staff member without the
// dashboard. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <tuple>

#include <QJsonArray>

#include "db/main_db.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "reports/reports_page_controller.h"
#include "reports/sales_dashboard_controller.h"
#include "reports/sales_reports_controller.h"
#include "seen.h"
#include "services/till_printing.h"
#include "test_support.h"
#include "ui/chart.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace reports_views {

const QStringList kEverything{"reports.dashboard.read", "reports.profit.read", "purchases.read",
                              "reports.daily.read",     "reports.monthly.read", "expenses.read",
                              "products.read",          "reports.audit.read"};

QJsonArray points(const QDate& first, const QList<qint64>& values, bool hourly) {
  QJsonArray out;
  for (int i = 0; i < values.size(); ++i) {
    const QDateTime start = hourly ? QDateTime(first, QTime(i, 0)) : QDateTime(first.addDays(i), QTime(0, 0));
    out.append(QJsonObject{{"start", start.toString(Qt::ISODate)}, {"netSales", values[i]}, {"orders", values[i] > 0 ? 4 : 0}});
  }
  return out;
}

QJsonObject dashboard(bool hourly, const QJsonArray& series, qint64 net) {
  auto bucket = [](const char* label, qint64 amount, qint64 quantity) {
    return QJsonObject{{"label", label}, {"amount", amount}, {"quantity", quantity}};
  };
  return QJsonObject{
      {"hourly", hourly},
      {"current", QJsonObject{{"orders", 42}, {"netSales", net}, {"averageSale", net / 42}, {"discounts", 1200},
                              {"refunds", 4500}, {"tax", net / 21}}},
      {"previous", QJsonObject{{"orders", 40}, {"netSales", net - 5000}, {"averageSale", 1900}, {"discounts", 900},
                               {"refunds", 0}, {"tax", 3000}}},
      {"series", series},
      {"byPayment", QJsonArray{bucket("Cash", 52000, 20), bucket("Card", 31000, 18), bucket("Wallet", 0, 0)}},
      {"topProducts", QJsonArray{bucket("Flat White", 21000, 14), bucket("Butter Croissant", 15500, 31),
                                 bucket("Club Sandwich", 12000, 6), bucket("Mint Lemonade", 6000, 8)}},
      {"topCategories", QJsonArray{bucket("Coffee", 38000, 40), bucket("Bakery", 19000, 45), bucket("Breakfast", 12000, 6),
                                   bucket("Sandwiches", 9000, 5), bucket("Cold Drinks", 4000, 8)}},
      {"byStaff", QJsonArray{QJsonObject{{"name", "Olivia Owner"}, {"orders", 30}, {"netSales", 61000}, {"discounts", 1200}},
                             QJsonObject{{"name", ""}, {"orders", 1}, {"netSales", 17500}, {"refunds", 4500}}}}};
}

// A receipt printer that keeps what it was sent.
class RecordingPrinting : public ReportPrinting {
 public:
  using ReportPrinting::ReportPrinting;
  QList<PrintableReportData> printed;
  bool printerConfigured() const override { return true; }
  Task<void> printReport(PrintableReportData report) override {
    printed << report;
    co_return;
  }
};

struct ReportsScreen {
  TempAppData data;
  FakeAppServices app;
  RecordingPrinting* printer = nullptr;
  std::unique_ptr<QmlScene> scene;

  ReportsScreen() {
    app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));  // a Wednesday
    auto recording = std::make_unique<RecordingPrinting>(app.services);
    printer = recording.get();
    app.services.setApi<ReportPrinting>(std::move(recording));
    FakeTransport& t = app.transport;
    QList<qint64> hours(24, 0);
    hours[8] = 9000, hours[9] = 14500, hours[12] = 21000, hours[13] = 18000, hours[17] = 12500;
    t.on("GET", "reports/dashboard?from=2026-01-07&to=2026-01-07",
         FakeReply::ok(dashboard(true, points(QDate(2026, 1, 7), hours, true), 75000)));
    // This week: Monday good, Tuesday refunds only, Wednesday so far.
    t.on("GET", "reports/dashboard?from=2026-01-05&to=2026-01-07",
         FakeReply::ok(dashboard(false, points(QDate(2026, 1, 5), {52000, -4500, 31000}, false), 78500)));
    t.on("GET", "reports/dashboard?from=2026-01-06&to=2026-01-06", FakeReply::error(503, "Reports are busy, try again"));
    t.on("GET", "reports/dashboard?from=2026-01-06&to=2026-01-06",
         FakeReply::ok(dashboard(true, points(QDate(2026, 1, 6), QList<qint64>(24, 0), true), 0)));
    t.on("GET", "reports/profit-loss?from=2026-01-07&to=2026-01-07", FakeReply::noAnswer());
    t.on("GET", "reports/profit-loss?from=2026-01-07&to=2026-01-07",
         FakeReply::ok(QJsonObject{{"revenue", 71400},
                                   {"costOfGoods", 26800},
                                   {"grossProfit", 44600},
                                   {"grossMargin", 62.46},
                                   {"expenses", 51000},
                                   {"expensesByCategory",
                                    QJsonArray{QJsonObject{{"category", "inventory"}, {"amount", 38000}},
                                               QJsonObject{{"category", "office_supplies"}, {"amount", 13000}}}},
                                   {"netProfit", -6400},
                                   {"estimatedCostLines", 3},
                                   {"missingCostLines", 1}}));
    t.on("GET", "reports/stock?days=30&cover=14", FakeReply::error(500, "Stock report failed"));
    t.on("GET", "reports/stock?days=30&cover=14", FakeReply::ok(stock(30)));
    t.on("GET", "reports/stock?days=90&cover=14", FakeReply::ok(stock(90)));
    t.on("GET", "reports/shift?date=2026-01-07",
         FakeReply::ok(QJsonObject{{"businessDate", "2026-01-07"},
                                   {"staff", QJsonArray{QJsonObject{{"name", "Olivia Owner"}, {"role", "owner"}}}},
                                   {"orderCount", 42},
                                   {"netSales", 75000},
                                   {"paymentBreakdown",
                                    QJsonArray{QJsonObject{{"paymentMethod", "cash"}, {"netTotal", 44000}},
                                               QJsonObject{{"paymentMethod", "card"}, {"netTotal", 31000}}}}}));
    signIn(app, staffWith(kEverything));
    scene = std::make_unique<QmlScene>(app.services, "ReportsPage { anchors.fill: parent }", nullptr, QSize(1366, 768));
  }

  static QJsonObject stock(int days) {
    auto item = [](const char* id, const char* name, qint64 stock, qint64 reorder, const char* status, QJsonValue daysLeft,
                   const char* vendor) {
      QJsonObject o{{"variantId", id},  {"name", name},        {"category", "Bakery"},  {"stock", stock},
                    {"minStockAlert", 10}, {"soldInPeriod", 120}, {"dailyAverage", 4.0}, {"suggestedReorder", reorder},
                    {"status", status}, {"lastVendor", vendor}, {"lastPurchaseCost", 850},
                    {"lastPurchasedAt", "2025-12-20T08:00:00Z"}};
      if (!daysLeft.isNull()) o["daysLeft"] = daysLeft;
      return o;
    };
    return QJsonObject{
        {"days", days},
        {"summary", QJsonObject{{"tracked", 3}, {"outOfStock", 1}, {"lowStock", 1}, {"needsReorder", 2}, {"stockValue", 1234500}}},
        {"items", QJsonArray{item("v-flour", "Flour", 0, 40, "out", 0.0, "Fresh Farms"),
                             item("v-milk", "Milk", 6, 20, "low", 1.5, "Dairy Co"),
                             item("v-salt", "Salt", 80, 0, "ok", 20.0, "Dairy Co")}}};
  }

  QQuickItem* page() const { return scene->item("reportsPage"); }
  Chart* chart(const QString& name) const { return qobject_cast<Chart*>(scene->item(name)); }
  int requests(const QString& path) const { return app.transport.count("GET", path); }
  // The screen a person sees: the page, with any dialog over it.
  void look(const QString& file) const {
    scene->screenshot(file);
    const QStringList faults = layout::layoutFaults(page(), QSizeF(1366, 768));
    EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
  }
};

class ReportsPageViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_ = new ReportsScreen(); }
  static void TearDownTestSuite() {
    delete screen_;
    screen_ = nullptr;
  }
  static inline ReportsScreen* screen_ = nullptr;
};

TEST_F(ReportsPageViews, OverviewRangesAndANegativeDay) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  ASSERT_TRUE(scene.waitItem("kpi-0", 60000));
  EXPECT_EQ(scene.text("reportRangeText"), "Wednesday, 7 January 2026");
  EXPECT_EQ(scene.text("kpiChange-0"), "\u25B2 7% vs previous");
  EXPECT_EQ(scene.text("kpiCount-1"), "42");
  EXPECT_EQ(scene.item("salesChartPanel")->property("title").toString(), "Sales by hour");
  EXPECT_EQ(s.chart("salesChart")->labelStep(), 3);
  s.look("reports_overview_today.png");

  scene.click("report-range-thisWeek");
  ASSERT_TRUE(spinUntil([&] { return s.chart("salesChart")->pointCount() == 3; }));
  EXPECT_EQ(scene.text("reportRangeText"), "5 Jan 2026 \u2013 7 Jan 2026");
  // Tuesday's refunds draw below the zero line, inside the plot.
  EXPECT_LT(s.chart("salesChart")->axisBottom(), -4500 + 1);
  EXPECT_GT(s.chart("salesChart")->axisTop(), 52000 - 1);
  EXPECT_TRUE(s.chart("salesChart")->valueLabels().contains("0"));
  s.look("reports_overview_week_negative_day.png");

  // Refresh asks again for the range shown.
  const int before = s.requests("reports/dashboard?from=2026-01-05&to=2026-01-07");
  scene.click("reportRangeRefresh");
  ASSERT_TRUE(spinUntil([&] { return s.requests("reports/dashboard?from=2026-01-05&to=2026-01-07") == before + 1; }));

  // Custom opens the range dialog; dismissing it keeps the chip chosen before.
  scene.click("report-range-custom");
  ASSERT_TRUE(scene.waitItem("dateRangeCancel"));
  scene.click("dateRangeCancel");
  auto* ctl = qobject_cast<SalesDashboardController*>(s.page()->property("dashboard").value<QObject*>());
  ASSERT_TRUE(ctl);
  EXPECT_EQ(ctl->preset(), int(reports::RangePreset::thisWeek));
  // A failing day shows the server's sentence with Retry.
  scene.click("report-range-yesterday");
  ASSERT_TRUE(scene.waitItem("overviewLoadRetry"));
  EXPECT_EQ(scene.text("overviewLoadError"), "Reports are busy, try again");
  s.look("reports_overview_failed.png");
  scene.click("overviewLoadRetry");
  ASSERT_TRUE(spinUntil([&] { return ctl->dashboardState() == "ready"; }));
  EXPECT_TRUE(s.chart("salesChart")->empty());  // a day without sales says so
  scene.click("report-range-lastMonth");
  scene.click("report-range-today");
  ASSERT_TRUE(spinUntil([&] { return ctl->dashboardState() == "ready" && ctl->shownDashboard()->hourly; }));
}

TEST_F(ReportsPageViews, SalesBreakdownSharesTheRange) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("report-range-today");
  const int asked = s.requests("reports/dashboard?from=2026-01-07&to=2026-01-07");
  scene.click("reportsTab-sales");
  ASSERT_TRUE(scene.waitItem("topProductsChart"));
  EXPECT_EQ(s.requests("reports/dashboard?from=2026-01-07&to=2026-01-07"), asked);  // the Overview's answer
  EXPECT_EQ(s.chart("topProductsChart")->pointCount(), 4);
  EXPECT_TRUE(scene.item("paymentDonut")->isVisible());
  EXPECT_EQ(scene.text("staffDetail-0").replace(QChar::Nbsp, ' '), QString("30 orders \u00B7 AED 12.00 off"));
  EXPECT_EQ(scene.text("staffDetail-1").replace(QChar::Nbsp, ' '), QString("1 order \u00B7 AED 45.00 refunded"));
  // Every category's name is read whole.
  s.look("reports_sales_breakdown.png");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item(QString("categoryName-%1").arg(i)))) << i;
  EXPECT_TRUE(seen::scrollIntoViewByWheel(findItem(scene.item("salesBreakdownTab"), "report-range-today")));
  // Its own range bar moves the shared range; a failure there retries from there.
  scene.click("reportsTab-overview");
  scene.click("reportsTab-sales");
  auto* ctl = qobject_cast<SalesDashboardController*>(s.page()->property("dashboard").value<QObject*>());
  ctl->refresh();
  ASSERT_TRUE(spinUntil([&] { return ctl->dashboardState() == "ready"; }));
  s.app.transport.on("GET", "reports/dashboard?from=2026-01-01&to=2026-01-07", FakeReply::error(500, "Busy"));
  s.app.transport.on("GET", "reports/dashboard?from=2026-01-01&to=2026-01-07",
                     FakeReply::ok(dashboard(false, points(QDate(2026, 1, 1), {1, 2, 3, 4, 5, 6, 7}, false), 28)));
  scene.click("report-range-thisMonth");
  ASSERT_TRUE(scene.waitItem("breakdownLoadRetry"));
  scene.click("breakdownLoadRetry");
  ASSERT_TRUE(spinUntil([&] { return ctl->dashboardState() == "ready"; }));
  scene.click("report-range-today");
}

TEST_F(ReportsPageViews, ProfitAndLossRetriesItsFailure) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("reportsTab-profit");
  ASSERT_TRUE(scene.waitItem("profitLoadRetry"));
  EXPECT_EQ(scene.text("profitLoadError"), "Unable to load profit and loss. Try again.");
  scene.click("profitLoadRetry");
  ASSERT_TRUE(scene.waitItem("statementPanel"));
  ASSERT_TRUE(scene.waitItem("costNotice"));
  EXPECT_EQ(scene.text("statementLabel-9"), "Net loss");
  EXPECT_EQ(scene.text("statementAmount-9-value"), "-64.00");
  EXPECT_EQ(scene.text("statementAmount-1-value"), "-268.00");
  EXPECT_TRUE(scene.text("costNoticeText").startsWith("3 sale lines use today's cost price"));
  s.look("reports_profit_loss.png");
}

TEST_F(ReportsPageViews, StockWindowFiltersAndSearch) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("reportsTab-stock");
  ASSERT_TRUE(scene.waitItem("stockLoadRetry"));
  EXPECT_EQ(scene.text("stockLoadError"), "Stock report failed");
  scene.click("stockLoadRetry");
  ASSERT_TRUE(scene.waitItem("stock-row-v-flour"));
  EXPECT_TRUE(scene.item("stock-row-v-milk"));
  EXPECT_FALSE(scene.item("stock-row-v-salt"));  // needs no reorder
  EXPECT_EQ(scene.text("stockDaysLeft-v-flour"), "< 1");
  EXPECT_EQ(scene.text("stockSoldHeader"), "Sold (30 d)");
  s.look("reports_stock.png");

  scene.click("stock-filter-out");
  EXPECT_FALSE(scene.item("stock-row-v-milk"));
  scene.click("stock-filter-low");
  EXPECT_TRUE(scene.item("stock-row-v-milk"));
  EXPECT_FALSE(scene.item("stock-row-v-flour"));
  scene.click("stock-filter-all");
  scene.typeInto("stock-search", "dairy");
  EXPECT_TRUE(scene.item("stock-row-v-salt"));
  EXPECT_FALSE(scene.item("stock-row-v-flour"));
  scene.typeInto("stock-search", "nothing like it");
  EXPECT_EQ(scene.text("stockEmpty"), "No products match");
  scene.typeInto("stock-search", "");
  scene.click("stock-filter-reorder");

  scene.click("stockWindow");
  ASSERT_TRUE(scene.waitItem("stockWindow-90"));
  scene.click("stockWindow-90");
  ASSERT_TRUE(spinUntil([&] { return scene.text("stockSoldHeader") == "Sold (90 d)"; }));
  const int asked = s.requests("reports/stock?days=90&cover=14");
  scene.click("stockRefresh");
  ASSERT_TRUE(spinUntil([&] { return s.requests("reports/stock?days=90&cover=14") == asked + 1; }));
}

TEST_F(ReportsPageViews, PrintableTilesPreviewPrintAndClose) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("reportsTab-printable");
  ASSERT_TRUE(scene.waitItem("reportTile-product-report"));
  EXPECT_TRUE(scene.text("printableDateText").contains("Wednesday, 7 January 2026"));
  s.look("reports_printable.png");

  scene.click("previewButton-shift-report");
  ASSERT_TRUE(scene.waitItem("previewPrint"));
  EXPECT_EQ(scene.text("previewTitle"), "Shift Report");
  scene.screenshot("reports_printable_preview.png");
  s.app.ui.setToastDuration(600000);  // each notice judged below stays until it is judged
  scene.click("previewPrint");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  ASSERT_EQ(s.printer->printed.size(), 1);
  EXPECT_EQ(s.printer->printed[0].title, "Shift Report");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("toast"); }));
  EXPECT_EQ(scene.text("toastText"), "Shift Report sent to printer");
  EXPECT_EQ(s.app.ui.toastKind(), NoticeKind::Success);
  s.app.ui.setToastDuration(0);

  // The whole tile opens the preview too; Close leaves without printing. (The printed
  // preview's own Close is gone first: it stays on screen while it closes; and the
  // notice, which lies over the tiles, has gone too.)
  ASSERT_TRUE(spinUntil([&] { return !scene.item("previewClose") || !scene.item("previewClose")->isVisible(); }));
  ASSERT_TRUE(spinUntil([&] { return !scene.item("toast")->isVisible(); }));
  scene.click("reportTile-shift-report");
  ASSERT_TRUE(scene.waitItem("previewClose"));

  // A report the server cannot give says so. The press on its Preview comes the
  // moment the closed preview has left the stack (a person's next press may come
  // that soon): the page takes it, rather than dropping it as still busy with the
  // preview that was closed.
  s.app.transport.on("GET", "reports/products?month=2026-01", FakeReply::error(403, "Permission denied"));
  s.app.ui.setToastDuration(600000);
  const int productAsks = s.requests("reports/products?month=2026-01");
  ::testing::AssertionResult pressSeen = ::testing::AssertionFailure() << "the preview never closed";
  auto pressNext = std::make_shared<QMetaObject::Connection>();
  *pressNext = QObject::connect(&s.app.ui, &UiService::dialogClosed, scene.window, [&, pressNext] {
    QObject::disconnect(*pressNext);
    QMetaObject::invokeMethod(
        scene.window,
        [&] {
          // Nothing lies over the button then (the preview and its shade are gone).
          pressSeen = seen::isSeen(scene.item("previewButton-product-report"));
          QQuickItem* b = scene.item("previewButton-product-report");
          QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier,
                            b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint());
        },
        Qt::QueuedConnection);
  });
  scene.click("previewClose");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  EXPECT_EQ(s.printer->printed.size(), 1);
  ASSERT_TRUE(spinUntil([&] { return s.requests("reports/products?month=2026-01") > productAsks; }))
      << "the press never reached the page; dialogs open " << s.app.ui.dialogCount() << "; last notice "
      << s.app.ui.toastMessage().toStdString();
  EXPECT_TRUE(pressSeen);
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("toast"); }));
  EXPECT_EQ(scene.text("toastText"), "Unable to load product report: Permission denied");
  EXPECT_EQ(s.app.ui.toastKind(), NoticeKind::Error);
  s.app.ui.setToastDuration(0);
  ASSERT_TRUE(spinUntil([&] { return !scene.item("toast")->isVisible(); }));
  for (const char* tile : {"reportTile-shift-expense-report", "reportTile-weekly-report", "reportTile-monthly-report",
                           "previewButton-shift-expense-report", "previewButton-weekly-report",
                           "previewButton-monthly-report", "reportTile-product-report"})
    EXPECT_TRUE(scene.item(tile)) << tile;

  // Another day: the date picker's cancel changes nothing.
  scene.click("changeDateButton");
  ASSERT_TRUE(scene.waitItem("dateRangeCancel"));
  scene.click("dateRangeCancel");
  EXPECT_TRUE(scene.text("printableDateText").contains("Wednesday, 7 January 2026"));

  // The picker asks for one day: one tap picks it and Save takes it; then back to the 7th.
  for (const auto& [day, picked, shown] : {std::tuple{"day-2026-1-5", "Monday, 5 Jan 2026", "Monday, 5 January 2026"},
                                           std::tuple{"day-2026-1-7", "Wednesday, 7 Jan 2026", "Wednesday, 7 January 2026"}}) {
    SCOPED_TRACE(day);
    ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
    scene.click("changeDateButton");
    ASSERT_TRUE(scene.waitItem(day));
    scene.click(day);
    EXPECT_TRUE(scene.item("dateRangeSave")->isEnabled()) << "one tap left Save disabled";
    EXPECT_EQ(scene.text("dateRangeText"), picked);
    scene.click("dateRangeSave");
    ASSERT_TRUE(spinUntil([&] { return scene.text("printableDateText").contains(shown); }))
        << scene.text("printableDateText").toStdString();
  }
}

// The printable tiles keep their words off their edges and stand equally tall.
TEST_F(ReportsPageViews, PrintableTilesArePaddedAndEquallyTall) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("reportsTab-printable");
  ASSERT_TRUE(scene.waitItem("reportTile-product-report"));
  qreal height = -1;
  for (const char* id : {"shift-report", "shift-expense-report", "weekly-report", "monthly-report", "product-report"}) {
    SCOPED_TRACE(id);
    QQuickItem* tile = scene.item(QString("reportTile-") + id);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(seen::scrollIntoViewByWheel(tile));
    const QRectF outer = seen::sceneRect(tile);
    for (const QString& part : {QString("reportTileTitle-"), QString("reportTileDescription-"), QString("previewButton-")}) {
      QQuickItem* inner = scene.item(part + id);
      ASSERT_TRUE(inner) << part.toStdString();
      EXPECT_TRUE(seen::isSeen(inner));
      const QRectF r = seen::sceneRect(inner);
      EXPECT_GE(r.left() - outer.left(), 12) << part.toStdString();
      EXPECT_GE(outer.right() - r.right(), 12) << part.toStdString();
      EXPECT_GE(r.top() - outer.top(), 12) << part.toStdString();
      EXPECT_GE(outer.bottom() - r.bottom(), 12) << part.toStdString();
    }
    if (height < 0) height = tile->height();
    EXPECT_NEAR(tile->height(), height, 0.5);
  }
}

// The server's completed orders of business days, as reports/days answers.
FakeReply completedDays(const QList<std::tuple<QString, qint64, qint64>>& days) {
  QJsonArray out;
  for (const auto& [date, count, total] : days)
    out.append(QJsonObject{{"date", date}, {"orderCount", count}, {"salesTotal", total}});
  return FakeReply::ok(QJsonObject{{"days", out}});
}

TEST_F(ReportsPageViews, LocalChartsWithoutTheDashboard) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  QJsonArray orders;
  auto add = [&](QJsonArray& list, const char* id, const char* created, qint64 total, const char* payment,
                 qint64 refunded = 0) {
    list.append(QJsonObject{{"id", id}, {"billNo", QString("B-%1").arg(id)}, {"createdAt", created}, {"status", "completed"},
                            {"paymentStatus", payment}, {"grandTotal", total}, {"refundedAmount", refunded},
                            {"netTotalAmount", total - refunded}, {"cashierId", "s1"}});
  };
  add(orders, "6", "2026-01-07T10:05:00", 6030, "paid", 1710);  // partly refunded: it kept 43.20
  add(orders, "2", "2026-01-07T09:40:00", 1890, "partially_paid");
  add(orders, "1", "2026-01-07T09:15:00", 4250, "paid");
  // The figures are the server's sums of the cashier's completed orders by business day, net
  // of refunds; the list's rows come a block at a time.
  s.app.transport.on("GET", "reports/days?from=2026-01-07&to=2026-01-07&staffId=s1", FakeReply::noAnswer());
  s.app.transport.on("GET", "reports/days?from=2026-01-07&to=2026-01-07&staffId=s1",
                     completedDays({{"2026-01-07", 3, 10460}}));
  s.app.transport.on("GET", "reports/days?from=2026-01-06&to=2026-01-07&staffId=s1",
                     completedDays({{"2026-01-06", 1, 12600}, {"2026-01-07", 3, 10460}}));
  s.app.transport.on("GET", "orders", FakeReply::ok(orders));
  // The weekly comparison's sums come summed from the server: January's first week, December's last.
  auto weeks = [](const char* month, QList<qint64> totals) {
    QJsonArray out;
    for (qint64 t : totals) out.append(QJsonObject{{"salesTotal", t}});
    return FakeReply::ok(QJsonObject{{"month", month}, {"weeks", out}});
  };
  s.app.transport.on("GET", "reports/monthly/weeks?month=2026-01&staffId=s1", weeks("2026-01", {18740, 0, 0, 0}));
  s.app.transport.on("GET", "reports/monthly/weeks?month=2025-12&staffId=s1", weeks("2025-12", {0, 0, 0, 30000}));
  AppUser cashier = staffWith({"reports.daily.read", "reports.monthly.read"});
  cashier.role = "cashier";
  cashier.name = "Chloe Cashier";
  signIn(s.app, cashier);
  ASSERT_TRUE(scene.waitItem("reportsTab-overview"));
  EXPECT_FALSE(scene.item("reportsTab-sales"));
  scene.click("reportsTab-overview");
  ASSERT_TRUE(scene.waitItem("figuresLoadRetry"));
  scene.click("figuresLoadRetry");
  ASSERT_TRUE(scene.waitItem("orderRow-2"));
  EXPECT_EQ(scene.text("salesCard-amount-value"), "104.60");
  EXPECT_EQ(scene.text("ordersTitle"), "Transactions for Selected Day");
  // The card adds up what its rows show: each order at what it kept, a partly refunded one said so.
  qint64 shownSum = 0;
  for (int row = 0; scene.item(QString("orderRow-%1").arg(row)); ++row)
    shownSum += tryParseDisplayAmountToMinorUnits(scene.text(QString("orderRowTotal-%1-value").arg(row)), 100).value_or(-1);
  EXPECT_EQ(shownSum, 10460);
  EXPECT_EQ(scene.text("orderRowTotal-0-value"), "43.20");
  EXPECT_EQ(scene.text("orderRowStatus-0"), "Partially Refunded");

  // Two days: the average appears and the list speaks of dates.
  add(orders, "3", "2026-01-06T18:10:00", 12600, "paid");
  s.app.transport.only("GET", "orders", FakeReply::ok(orders));
  scene.click("selectRangeButton");
  ASSERT_TRUE(scene.waitItem("day-2026-1-6"));
  scene.click("day-2026-1-6");
  scene.click("day-2026-1-7");
  scene.click("dateRangeSave");
  ASSERT_TRUE(spinUntil([&] { return scene.text("ordersTitle") == "Transactions for Selected Dates"; }));
  ASSERT_TRUE(spinUntil([&] { return scene.text("salesCard-amount-value") == "230.60"; }));
  EXPECT_EQ(scene.text("averageCard-amount-value"), "115.30");
  EXPECT_EQ(qobject_cast<Chart*>(scene.item("dailySalesChart"))->pointCount(), 2);
  EXPECT_EQ(qobject_cast<Chart*>(scene.item("monthlyChart"))->pointCount(), 4);
  ASSERT_TRUE(scene.waitItem("orderRow-3"));
  s.look("reports_local_charts.png");
  // No order of the range was asked for whole: the figures are the server's days, the rows
  // a block.
  for (const RecordedRequest& r : s.app.transport.requests())
    if (r.path.startsWith("orders")) EXPECT_TRUE(r.path.contains("&limit=100&offset=")) << r.path.toStdString();

  // A year's list of a busy shop makes its rows as the page scrolls to them, and asks the
  // server only for the blocks it shows: the last row is there once the page is at its end,
  // the first has gone, and the blocks in between were never read.
  QList<std::tuple<QString, qint64, qint64>> year;
  for (QDate d(2025, 1, 8); d <= QDate(2026, 1, 7); d = d.addDays(1)) year.append({d.toString(Qt::ISODate), 2700, 270000});
  s.app.transport.on("GET", "reports/days?from=2025-01-08&to=2026-01-07&staffId=s1", completedDays(year));
  QJsonArray block;
  for (int i = 0; i < SalesReportsController::kRowBlock; ++i)
    block.append(QJsonObject{{"id", QString("m%1").arg(i)}, {"billNo", QString("M-%1").arg(i)},
                             {"createdAt", QDateTime(QDate(2026, 1, 7), QTime(9, 0)).addSecs(-60 * i).toString(Qt::ISODate)},
                             {"status", "completed"}, {"paymentStatus", "paid"}, {"grandTotal", 100}, {"cashierId", "s1"}});
  s.app.transport.only("GET", "orders", FakeReply::ok(block));
  // The charts' view is the one holding the rows (the Printable tab's may be alive too).
  QQuickItem* view = scene.item("orderRow-0");
  while (view && view->objectName() != "salesReportsView") view = view->parentItem();
  ASSERT_TRUE(view);
  auto* figures = qobject_cast<SalesReportsController*>(view->property("controller").value<QObject*>());
  const int serial = figures->figuresSerial();
  s.app.transport.clearRequests();
  figures->setRange(QDate(2025, 1, 8), QDate(2026, 1, 7));
  ASSERT_TRUE(spinUntil([&] { return figures->figuresSerial() > serial && scene.item("orderRow-0"); }));
  EXPECT_EQ(figures->orderCount(), 365 * 2700);
  EXPECT_EQ(scene.text("salesCard-amount-value"), "985,500.00");
  const int last = 365 * 2700 - 1;
  EXPECT_FALSE(scene.item(QString("orderRow-%1").arg(last)));
  // The page has grown by the whole list (laid out at the next polish) before it is scrolled.
  ASSERT_TRUE(spinUntil([&] { return view->property("contentHeight").toReal() > 365.0 * 2700 * 40; }));
  view->setProperty("contentY", view->property("contentHeight").toReal() - view->height());
  ASSERT_TRUE(spinUntil([&] { return scene.item(QString("orderRow-%1").arg(last)) && !scene.item("orderRow-0"); }));
  EXPECT_TRUE(scene.item(QString("orderRow-%1").arg(last))->isVisible());
  // The last block holds the list's last rows: once it is in, the last row shows its order.
  ASSERT_TRUE(spinUntil([&] { return figures->rowsSerial() > 0 && !figures->orderRowsBetween(last, 1)[0].toMap()["loading"].toBool(); }));
  int blocks = 0;
  for (const RecordedRequest& r : s.app.transport.requests())
    if (r.path.startsWith("orders")) {
      ++blocks;
      EXPECT_TRUE(r.path.contains("&limit=100&offset=")) << r.path.toStdString();
    }
  EXPECT_LE(blocks, 3) << "the first block, and those the end of the list shows";
  s.look("reports_local_charts_long_list_end.png");
  signIn(s.app, staffWith(kEverything));
}

// Overview comes back after every other tab, for a manager and for a cashier:
// its content is what a person sees, the other tab's content is gone, and a
// second quick tap changes nothing.
TEST_F(ReportsPageViews, OverviewReopensAfterEveryOtherTab) {
  ReportsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  AppUser cashier = staffWith({"reports.daily.read", "reports.monthly.read"});
  cashier.role = "cashier";
  const struct {
    const char* who;
    AppUser staff;
    QStringList others;
  } people[] = {{"manager", staffWith(kEverything), {"sales", "profit", "stock", "printable"}},
                {"cashier", cashier, {"printable"}}};
  auto content = [&](const QString& key) { return scene.item("reportsTabContent-" + key); };
  // The tab's content is on screen, and no other tab's content shows.
  auto shows = [&](const QString& key, const QStringList& all) -> ::testing::AssertionResult {
    if (!spinUntil([&] { return content(key) && content(key)->isVisible(); }, 10000))
      return ::testing::AssertionFailure() << key.toStdString() << "'s content is not shown";
    for (const QString& other : all)
      if (other != key && content(other) && content(other)->isVisible())
        return ::testing::AssertionFailure() << other.toStdString() << "'s content still shows over " << key.toStdString();
    return seen::isSeen(content(key));
  };
  for (const auto& person : people) {
    SCOPED_TRACE(person.who);
    AppUser staff = person.staff;
    if (QString(person.who) == "manager") staff.role = "manager";
    signIn(s.app, staff);
    ASSERT_TRUE(scene.waitItem("reportsTab-overview"));
    QStringList all = person.others;
    all.prepend("overview");
    for (const QString& other : person.others) {
      SCOPED_TRACE(other.toStdString());
      scene.click("reportsTab-" + other);
      EXPECT_TRUE(shows(other, all));
      scene.click("reportsTab-overview");
      EXPECT_TRUE(shows("overview", all));
      // Away and back again, the second time with two quick taps.
      scene.click("reportsTab-" + other);
      EXPECT_TRUE(shows(other, all));
      QQuickItem* tab = scene.item("reportsTab-overview");
      ASSERT_TRUE(tab);
      const QPoint at = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
      QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, at);
      spinFor(300);
      EXPECT_TRUE(shows("overview", all));
      EXPECT_TRUE(scene.item("reportsTab-overview")->property("checked").toBool());
    }
  }
  signIn(s.app, staffWith(kEverything));
}

}  // namespace reports_views
