// The products page's filter chips under a person's quick presses: a press
// that lands right after the list reloads (the chips stay; only their counts
// change), or right after another chip, goes to the chip it was aimed at.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "products/product_rules.h"
#include "products/products_page_controller.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace products_chips_views {

QJsonObject product(const char* id, const char* name, std::optional<qint64> cost) {
  QJsonObject size{{"id", QString(id) + "-v"}, {"licenseId", 1001}, {"name", "Default"}, {"sellingPrice", 800}, {"isDefault", true}};
  if (cost) size["costPrice"] = *cost;
  return {{"id", id}, {"licenseId", 1001}, {"name", name}, {"isActive", true}, {"productVariants", QJsonArray{size}}};
}

QPoint centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

TEST(ProductsPageViews, FilterChipsTakeAPressRightAfterAReloadOrAnotherChip) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "products", FakeReply::error(500, "database is locked"));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {1366 - 92, 768 - 64});
  ASSERT_TRUE(scene.waitItem("productsRetry", 60000));
  ASSERT_TRUE(scene.waitItem("filterChip-missingCost"));
  auto* page = qobject_cast<ProductsPageController*>(scene.item("productsPage")->property("controller").value<QObject*>());
  ASSERT_TRUE(page);
  EXPECT_EQ(scene.text("filterCount-missingCost"), "0");

  // The person aims at "Missing cost" and presses just as the list that Try again asked for lands
  // (its counts change): the press goes to that chip.
  const QPoint missingCost = centreOf(scene.item("filterChip-missingCost"));
  QQuickItem* chipBefore = scene.item("filterChip-missingCost");
  app.transport.only("GET", "products",
                     FakeReply::ok(QJsonArray{product("p1", "Mint Tea", 300), product("p2", "Green Tea", std::nullopt),
                                              product("p3", "Lemon Cake", std::nullopt)}));
  const int serial = page->loadSerial();
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, centreOf(scene.item("productsRetry")));
  ASSERT_TRUE(spinUntil([&] { return page->loadSerial() > serial; }));
  EXPECT_EQ(scene.item("filterChip-missingCost"), chipBefore);  // the same chip, only its count changed
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, missingCost);
  EXPECT_EQ(page->filter(), int(products::Filter::missingCost));
  ASSERT_TRUE(spinUntil([&] { return scene.item("productRow-Lemon Cake") != nullptr; }));
  EXPECT_EQ(scene.text("filterCount-missingCost"), "2");
  EXPECT_EQ(page->rowModel().count(), 2);

  // Two chips pressed one straight after the other (the first changes every chip's look): the
  // second press goes to the second chip.
  const QPoint all = centreOf(scene.item("filterChip-all"));
  const QPoint hidden = centreOf(scene.item("filterChip-hidden"));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, all);
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, hidden);
  EXPECT_EQ(page->filter(), int(products::Filter::hidden));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, all);
  EXPECT_EQ(page->filter(), int(products::Filter::all));
  EXPECT_EQ(page->rowModel().count(), 3);
  scene.screenshot("products_chips_after_reload.png");
}

}  // namespace products_chips_views
