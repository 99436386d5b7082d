// Small things a person sees wrong on the products screens, judged by what is
// drawn in the 1200x700 window: a hovered action of the selection bar readable
// on its dark bar, the set-up hints' "Add photo" and "Add cost" apart, the
// keyboard's place shown on the unit and tax chips, no empty band in the Price
// card of a product sold in sizes, and Add Category's Cancel. Over the fake
// transport; screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>

#include <algorithm>

#include "db/main_db.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "products/product_details_controller.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

namespace products_look_views {

constexpr QSize kSmallWindow{1200, 700};

QJsonObject variant(const QString& id, const QString& name, qint64 price, std::optional<qint64> cost, bool isDefault) {
  QJsonObject v{{"id", id}, {"name", name}, {"sellingPrice", price}, {"unit", "pc"}, {"isDefault", isDefault},
                {"isActive", true}};
  if (cost) v["costPrice"] = *cost;
  return v;
}

// A product sold at one price, without a photo and without a cost: its details
// hint at both.
QJsonObject unfinishedProduct() {
  return {{"id", "p1"},
          {"licenseId", 1001},
          {"name", "Oat Latte"},
          {"inventoryMode", "track"},
          {"isActive", true},
          {"metadata", QJsonObject{{"stock", 4}, {"barcode", "4006381333931"}}},
          {"productVariants", QJsonArray{variant("v1", "Default", 1000, std::nullopt, true)}}};
}

// A product sold in three sizes.
QJsonObject sizedProduct() {
  return {{"id", "p2"},
          {"licenseId", 1001},
          {"name", "Flat White"},
          {"inventoryMode", "track"},
          {"isActive", true},
          {"metadata", QJsonObject{{"stock", 30}}},
          {"productVariants", QJsonArray{variant("v21", "Small", 1500, 400, true), variant("v22", "Regular", 1700, 450, false),
                                         variant("v23", "Large", 1900, 500, false)}}};
}

QJsonObject listedProduct(int n) {
  const QString id = QStringLiteral("p%1").arg(n, 3, 10, QChar('0'));
  return {{"id", id},
          {"licenseId", 1001},
          {"name", QStringLiteral("Item %1").arg(n, 3, 10, QChar('0'))},
          {"inventoryMode", "track"},
          {"isActive", true},
          {"categoryId", "c1"},
          {"metadata", QJsonObject{{"stock", 10}}},
          {"productVariants", QJsonArray{variant(id + "-v", "Default", 500, 200, true)}}};
}

QJsonArray categories() { return {QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 3}}}; }

const char* kPage = "ProductsPage { anchors.fill: parent }";

// The window's picture of the item, a few pixels round it (a focus ring lies outside).
QImage pictureOf(QmlScene& scene, QQuickItem* item) {
  const QImage window = scene.window->grabWindow();
  const qreal scale = window.width() / qreal(scene.window->width());
  const QRectF r = seen::sceneRect(item).adjusted(-5, -5, 5, 5);
  return window.copy(QRect((r.topLeft() * scale).toPoint(), (r.bottomRight() * scale).toPoint()));
}

// Opens the details of `product`, then its editor at the Basics tab.
void openEditor(QmlScene& scene, FakeAppServices& app, const QJsonObject& product) {
  app.transport.on("GET", "products/" + product.value("id").toString(), FakeReply::ok(product));
  viewProduct(app.services, {}, {}, POSProduct::fromJson(product));
  ASSERT_TRUE(scene.waitItem("detailsEdit", 60000));
  QmlScene::waitDialogOpened(scene.item("detailsEdit"));
  scene.click("detailsEdit");
  ASSERT_TRUE(scene.waitItem("productName", 60000));
  QmlScene::waitDialogOpened(scene.item("productName"));
}

// The tallest stretch inside `card` (between its first and last drawn thing)
// where nothing is drawn across its whole width.
qreal widestEmptyBand(QQuickItem* card) {
  QList<QQuickItem*> order;
  seen::paintOrder(card, order);
  QList<QPair<qreal, qreal>> spans;
  const QRectF box = seen::sceneRect(card);
  for (QQuickItem* item : order) {
    if (item == card || !seen::drawsSomething(item)) continue;
    const QRectF r = seen::clippedRect(item) & box;
    if (r.height() > 0 && r.height() < box.height() - 1) spans.append({r.top(), r.bottom()});
  }
  // The card's own padding at each end counts as drawn: a band is room beyond it.
  spans.append({box.top(), box.top() + Theme::spacingLg()});
  spans.append({box.bottom() - Theme::spacingLg(), box.bottom()});
  std::sort(spans.begin(), spans.end());
  qreal widest = 0;
  qreal reached = spans.first().second;
  for (const auto& [top, bottom] : spans) {
    widest = std::max(widest, top - reached);
    reached = std::max(reached, bottom);
  }
  return widest;
}

}  // namespace products_look_views

using namespace products_look_views;

// A hovered action of the selection bar keeps its white label readable: the bar is
// dark, and the hover's ground was a pale mint (about 1.2:1).
TEST(ProductsLook, AHoveredSelectionBarActionIsReadable) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{listedProduct(1), listedProduct(2), listedProduct(3)}));
  QmlScene scene(app.services, kPage, nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("rowSelect-Item 001", 60000));
  scene.click("rowSelect-Item 001");
  for (const char* action : {"bulkHide", "bulkMove"}) {
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item(action); })) << action;
    QQuickItem* button = scene.item(action);
    const QRectF r = seen::sceneRect(button);
    QTest::mouseMove(scene.window, r.center().toPoint());
    ASSERT_TRUE(spinUntil([&] { return button->property("hovered").toBool(); })) << action;
    spinFor(100);
    const QImage picture = pictureOf(scene, button);
    // The ground just inside the pill's left end, and the label: the pixel farthest from it.
    const QColor ground = picture.pixelColor(5 + 6, picture.height() / 2);
    QColor ink = ground;
    qreal strongest = 1;
    for (int x = 5 + 10; x < picture.width() - 15; ++x)
      for (int y = 5 + 8; y < picture.height() - 13; ++y) {
        const qreal c = layout::contrastRatio(picture.pixelColor(x, y), ground);
        if (c > strongest) strongest = c, ink = picture.pixelColor(x, y);
      }
    EXPECT_GE(strongest, layout::kMinimumTextContrast)
        << action << ": " << ink.name().toStdString() << " on " << ground.name().toStdString();
  }
  scene.screenshot("products_selection_bar_hover.png");
}

// The set-up hints of a product without a photo and without a cost, in the small
// window: "Add photo" and "Add cost" each seen whole, apart.
TEST(ProductsLook, TheSetUpHintsActionsStandApart) {
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("shop_type", "grocery");
  const QJsonObject product = unfinishedProduct();
  app.transport.on("GET", "products/p1", FakeReply::ok(product));
  QmlScene scene(app.services, {}, nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  viewProduct(app.services, {}, {}, POSProduct::fromJson(product));
  ASSERT_TRUE(scene.waitItem("todoAction-cost", 60000));
  QQuickItem* photo = scene.item("todoAction-photo");
  QQuickItem* cost = scene.item("todoAction-cost");
  ASSERT_TRUE(photo && cost);
  QmlScene::waitDialogOpened(cost);
  EXPECT_TRUE(seen::scrollIntoViewByWheel(photo));
  EXPECT_TRUE(seen::scrollIntoViewByWheel(cost));
  const QRectF both = seen::sceneRect(photo) & seen::sceneRect(cost);
  EXPECT_TRUE(both.isEmpty()) << "they overlap by " << both.width() << "x" << both.height();
  QQuickItem* tab = scene.item("overviewTab");
  ASSERT_TRUE(tab);
  QStringList overlaps;
  for (const QString& f : layout::layoutFaults(tab, kSmallWindow))
    if (f.contains("overlap") || f.contains("text drawn outside")) overlaps << f;
  EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join("\n  ").toStdString();
  scene.screenshot("product_details_set_up_hints.png");
}

// Tab lands on the unit and tax chips of the editor's Price card, and the chip
// holding the keyboard is drawn so: its picture differs from the same chip once
// Tab has moved on.
TEST(ProductsLook, TabShowsWhereItIsOnTheUnitAndTaxChips) {
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("shop_type", "grocery");
  QmlScene scene(app.services, {}, nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  ASSERT_NO_FATAL_FAILURE(openEditor(scene, app, unfinishedProduct()));
  scene.click("productName");
  for (const char* chip : {"unit-kg", "unit-bottle", "taxChip-0"}) {
    QQuickItem* item = scene.item(chip);
    ASSERT_TRUE(seen::reachByTab(item)) << chip;
    const QImage focused = pictureOf(scene, item);
    QTest::keyClick(scene.window, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([&] { return !item->hasActiveFocus(); })) << chip;
    spinFor(300);
    EXPECT_NE(focused, pictureOf(scene, item)) << chip << " looks the same with and without the keyboard on it";
    if (QByteArray(chip) == "unit-kg") scene.screenshot("product_editor_unit_focus.png");
  }
  // The keyboard chooses a chip as a press does.
  ASSERT_TRUE(seen::reachByTab(scene.item("unit-kg")));
  QTest::keyClick(scene.window, Qt::Key_Space);
  EXPECT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "Unsaved changes"; }));
}

// A product sold in sizes: the Price card holds the pointer to the sizes tab and the
// tax chips, with no empty band where the one price's fields were.
TEST(ProductsLook, ThePriceCardOfASizedProductHasNoEmptyBand) {
  for (const char* shop : {"grocery", "cafe"}) {
    SCOPED_TRACE(shop);
    TempAppData data;
    FakeAppServices app;
    DB::configs().put("shop_type", shop);
    QmlScene scene(app.services, {}, nullptr, kSmallWindow);
    ASSERT_TRUE(scene.window);
    ASSERT_NO_FATAL_FAILURE(openEditor(scene, app, sizedProduct()));
    ASSERT_TRUE(scene.waitItem("openSizesTab", 60000));
    QQuickItem* card = scene.item("priceCard");
    ASSERT_TRUE(card);
    ASSERT_TRUE(seen::scrollIntoViewByWheel(card));
    spinFor(300);
    EXPECT_LE(widestEmptyBand(card), 2 * Theme::spacingLg()) << "an empty band in the Price card";
    scene.screenshot(QStringLiteral("product_editor_sized_price_card_%1.png").arg(shop));
  }
}

// Add Category offers Cancel beside its button: it closes the form and adds nothing.
TEST(ProductsLook, AddCategoryHasCancel) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{listedProduct(1)}));
  QmlScene scene(app.services, kPage, nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("addCategoryButton", 60000));
  scene.click("addCategoryButton");
  ASSERT_TRUE(scene.waitItem("categoryName"));
  scene.typeInto("categoryName", "Pastries");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("categoryCancel"); }));
  EXPECT_TRUE(seen::isSeen(scene.item("categorySubmit")));
  scene.screenshot("category_add_cancel.png");
  scene.click("categoryCancel");
  EXPECT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
  spinFor(300);
  EXPECT_EQ(app.transport.count("POST", "categories"), 0);
}
