// The Reports page's long lists as a person sees them: the Stock tab's table of
// a large catalogue and the product report's preview make items only for what
// is on screen, so the far end is reached by dragging the scroll bar, and it
// shows the right rows, in order, with their own figures. A short report still
// opens in a preview as tall as the report. Screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>

#include "printing/printable_report.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace report_lists_views {

constexpr int kVariants = 300;
constexpr int kProducts = 400;

QString variantId(int i) { return QStringLiteral("v-%1").arg(i, 3, 10, QChar('0')); }

QJsonObject stockReport() {
  QJsonArray items;
  for (int i = 0; i < kVariants; ++i)
    items.append(QJsonObject{{"variantId", variantId(i)},
                             {"name", QStringLiteral("Item %1").arg(i, 3, 10, QChar('0'))},
                             {"category", "Pantry"},
                             {"stock", 1000 + i},
                             {"soldInPeriod", 30},
                             {"dailyAverage", 1.0},
                             {"suggestedReorder", 5},
                             {"status", "ok"}});
  return {{"days", 30},
          {"summary", QJsonObject{{"tracked", kVariants}, {"needsReorder", kVariants}}},
          {"items", items}};
}

QJsonObject productReport() {
  QJsonArray items;
  for (int i = 0; i < kProducts; ++i)
    items.append(QJsonObject{{"productId", QStringLiteral("p%1").arg(i)},
                             {"productName", QStringLiteral("Product %1").arg(i)},
                             {"totalQuantity", 1000 - i},  // the report keeps this order: most sold first
                             {"salesTotal", 250 * (1000 - i)},
                             {"openingStock", 500},
                             {"closingStock", 500 - (1000 - i) / 10},
                             {"lowStock", i % 7 == 0}});
  return {{"month", "2026-01"}, {"totalProducts", kProducts}, {"totalQuantity", 1000}, {"totalSales", 125000}, {"items", items}};
}

struct ListsScreen {
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;

  ListsScreen() {
    app.clock.set(QDateTime(QDate(2026, 1, 7), QTime(10, 0)));
    app.transport.on("GET", "reports/stock?days=30&cover=14", FakeReply::ok(stockReport()));
    app.transport.on("GET", "reports/products?month=2026-01", FakeReply::ok(productReport()));
    app.transport.on("GET", "reports/shift?date=2026-01-07",
                     FakeReply::ok(QJsonObject{{"businessDate", "2026-01-07"}, {"orderCount", 3}, {"netSales", 4200}}));
    signIn(app, staffWith({"reports.dashboard.read", "reports.profit.read", "purchases.read", "reports.daily.read",
                           "reports.monthly.read", "expenses.read", "products.read", "reports.audit.read"}));
    scene = std::make_unique<QmlScene>(app.services, "ReportsPage { anchors.fill: parent }", nullptr, QSize(1366, 768));
  }

  // The items named `prefix` followed by anything, top to bottom on screen.
  QList<QQuickItem*> itemsNamed(const QString& prefix) const {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (i->objectName().startsWith(prefix)) out << i;
      for (QQuickItem* c : i->childItems()) walk(c);
    };
    QQuickItem* root = scene->window->contentItem();
    while (root->parentItem()) root = root->parentItem();
    walk(root);
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return out;
  }

  // The item lies whole inside `frame` (the part of the list on screen).
  static bool within(QQuickItem* item, QQuickItem* frame) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF f = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    return item->isVisible() && f.contains(r);
  }

  // Drags the scroll bar's handle to the bar's end (or its start), as a person reaches the end of a list.
  void drag(const QString& bar, bool toEnd = true) const {
    QQuickItem* b = scene->item(bar);
    ASSERT_TRUE(b) << bar.toStdString();
    // The bar takes its size once the list has laid out its rows, which on a loaded machine
    // can come a few frames after the first row.
    (void)spinUntil([b] { return b->property("size").toReal() < 1.0; });
    const qreal position = b->property("position").toReal(), size = b->property("size").toReal();
    ASSERT_LT(size, 1.0) << "nothing to scroll";
    const QPointF from = b->mapToScene(QPointF(b->width() / 2, (position + size / 2) * b->height()));
    const QPointF to = b->mapToScene(QPointF(b->width() / 2, toEnd ? b->height() - 1 : 1));
    QTest::mousePress(scene->window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(scene->window, (from + (to - from) * step / 10.0).toPoint());
    QTest::mouseRelease(scene->window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
  }

  void look(const QString& file) const {
    scene->screenshot(file);
    const QStringList faults = layout::layoutFaults(scene->item("reportsPage"), QSizeF(1366, 768));
    EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
  }
};

class ReportListsViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_ = new ListsScreen(); }
  static void TearDownTestSuite() {
    delete screen_;
    screen_ = nullptr;
  }
  static inline ListsScreen* screen_ = nullptr;
};

TEST_F(ReportListsViews, StockTableOfALargeCatalogueScrollsToItsEnd) {
  ListsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  ASSERT_TRUE(scene.waitItem("reportsTab-stock", 60000));
  scene.click("reportsTab-stock");
  ASSERT_TRUE(scene.waitItem("stock-row-v-000", 60000));
  QQuickItem* tab = scene.item("stockReportTab");
  ASSERT_TRUE(tab);
  // Only the rows near the screen are made.
  EXPECT_FALSE(scene.item("stock-row-" + variantId(kVariants - 1)));
  EXPECT_LT(s.itemsNamed("stock-row-").size(), 40);

  // The rows on screen at any place are the report's, in its order, each with its own figures (and
  // whole inside the tab, unless the window is narrower than the table).
  auto expectRowsInOrder = [&](int from, int to, bool whole = true) {
    for (int i = from; i <= to; ++i) {
      SCOPED_TRACE(i);
      QQuickItem* row = scene.item("stock-row-" + variantId(i));
      ASSERT_TRUE(row);
      if (whole) EXPECT_TRUE(ListsScreen::within(row, tab));
      EXPECT_EQ(scene.text("stockValue-" + variantId(i)), QLocale(QLocale::English).toString(qint64(1000 + i)));
      if (i > from) {
        QQuickItem* above = scene.item("stock-row-" + variantId(i - 1));
        EXPECT_NEAR(row->mapToScene(QPointF(0, 0)).y() - above->mapToScene(QPointF(0, 0)).y(), row->height(), 0.5);
      }
    }
  };
  s.drag("stockScroll");
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* last = scene.item("stock-row-" + variantId(kVariants - 1));
    return last && ListsScreen::within(last, tab);
  }));
  EXPECT_FALSE(scene.item("stock-row-v-000"));
  expectRowsInOrder(kVariants - 8, kVariants - 1);
  EXPECT_LT(s.itemsNamed("stock-row-").size(), 40);
  s.look("reports_stock_long_list_end.png");

  // Back at the top, a search shows its one match; cleared, the rows come back.
  s.drag("stockScroll", false);
  ASSERT_TRUE(spinUntil([&] { return tab->property("contentY").toReal() == 0; }));
  scene.typeInto("stock-search", "item 150");
  ASSERT_TRUE(spinUntil([&] { return s.itemsNamed("stock-row-").size() == 1; }));
  ASSERT_TRUE(scene.item("stock-row-v-150"));
  EXPECT_TRUE(ListsScreen::within(scene.item("stock-row-v-150"), tab));
  EXPECT_EQ(scene.text("stockValue-v-150"), "1,150");  // grouped as money is
  scene.typeInto("stock-search", "");
  ASSERT_TRUE(spinUntil([&] { return scene.item("stock-row-v-000") && scene.item("stock-row-v-005"); }));
  expectRowsInOrder(0, 5);

  // In a narrow window the rows keep their 1000 px and scroll sideways; the page still scrolls to the end.
  scene.window->resize(900, 768);
  ASSERT_TRUE(spinUntil([&] { return tab->width() == 900; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("stock-row-v-000")->width() == 1000; }));
  s.drag("stockScroll");
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* last = scene.item("stock-row-" + variantId(kVariants - 1));
    return last && last->isVisible() && last->width() == 1000;
  }));
  expectRowsInOrder(kVariants - 4, kVariants - 1, false);
  scene.screenshot("reports_stock_long_list_narrow.png");
  s.drag("stockScroll", false);
  scene.window->resize(1366, 768);
  ASSERT_TRUE(spinUntil([&] { return tab->width() == 1366; }));
}

TEST_F(ReportListsViews, ProductReportPreviewShowsItsLastRow) {
  ListsScreen& s = *screen_;
  QmlScene& scene = *s.scene;
  scene.click("reportsTab-printable");
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* b = scene.item("previewButton-product-report");
    return b && b->isVisible() && b->isEnabled();
  }, 60000));
  scene.click("previewButton-product-report");
  ASSERT_TRUE(scene.waitItem("previewScroll", 60000));
  EXPECT_EQ(scene.text("previewTitle"), "Product Report");
  QQuickItem* body = scene.item("previewBody");
  ASSERT_TRUE(body);
  // The summary and the first products are on screen; the preview is as tall as the window lets it be.
  ASSERT_TRUE(spinUntil([&] { return scene.item("previewRow-1-0") && ListsScreen::within(scene.item("previewRow-1-0"), body); }));
  EXPECT_EQ(scene.item("previewRow-0-0")->property("label").toString(), "Products");
  EXPECT_FALSE(scene.item("previewRow-1-" + QString::number(kProducts - 1)));
  EXPECT_LT(s.itemsNamed("previewRow-").size(), 60);
  scene.screenshot("reports_product_preview.png");

  s.drag("previewScroll");
  const QString last = "previewRow-1-" + QString::number(kProducts - 1);
  ASSERT_TRUE(spinUntil([&] { return scene.item(last) && ListsScreen::within(scene.item(last), body); }));
  EXPECT_FALSE(scene.item("previewRow-1-0"));
  // The rows near the end are the report's last ones, fewest sold last, each below the one before.
  for (int i = kProducts - 5; i < kProducts; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = scene.item("previewRow-1-" + QString::number(i));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("label").toString(), QStringLiteral("Product %1").arg(i));
    EXPECT_TRUE(row->property("value").toString().startsWith(QString::number(1000 - i) + " sold"));
    QQuickItem* above = scene.item("previewRow-1-" + QString::number(i - 1));
    ASSERT_TRUE(above);
    EXPECT_NEAR(row->mapToScene(QPointF(0, 0)).y(), above->mapToScene(QPointF(0, 0)).y() + above->height(), 0.5);
  }
  scene.screenshot("reports_product_preview_end.png");
  scene.click("previewClose");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  ASSERT_TRUE(spinUntil([&] { return !scene.item("previewClose") || !scene.item("previewClose")->isVisible(); }));

  // A short report: the preview is as tall as the report, every line made, nothing to scroll.
  PrintableReportData shortReport;
  shortReport.title = "Short Report";
  shortReport.sections << PrintableReportSection{"Totals", {PrintableReportRow{"Orders", "3"}, PrintableReportRow{"Net Sales", "42.00 AED", true}}, std::nullopt}
                       << PrintableReportSection{"Notes", {}, QStringLiteral("Counted twice.")};
  s.app.ui.openDialog("ReportPreviewDialog", {{"report", QVariant::fromValue(shortReport)}});
  ASSERT_TRUE(scene.waitItem("previewClose", 60000));
  body = scene.item("previewBody");
  ASSERT_TRUE(body);
  ASSERT_TRUE(spinUntil([&] { return scene.item("previewSection-1"); }));
  EXPECT_NEAR(body->height(), body->property("contentHeight").toReal(), 0.5);
  EXPECT_FALSE(scene.item("previewScroll")->property("size").toReal() < 1.0);
  for (const char* line : {"previewSection-0", "previewRow-0-1", "previewSection-1"})
    EXPECT_TRUE(ListsScreen::within(scene.item(line), body)) << line;
  scene.screenshot("reports_short_preview.png");
  scene.click("previewClose");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
}

}  // namespace report_lists_views
