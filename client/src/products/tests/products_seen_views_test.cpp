// What a person sees of the products screens in the small windows shops use
// (1200x700 and 1280x768), judged by what is drawn: every field of the product
// editor's tabs brought into view by the wheel and by Tab, "Update stock"
// opening the editor at the stock fields, the products page's toolbar whole,
// its list's scroll bar dragged by the mouse, its category counts after an
// import, its header buttons looking as pressable as they are, a category's
// edit control, and a category named with "&" shown as typed in the "Move to…"
// menu. Over the fake transport; screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QJsonArray>

#include "db/main_db.h"
#include "products/product_details_controller.h"
#include "products/products_page_controller.h"
#include "services/file_picker.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace products_seen_views {

struct Window {
  const char* name;
  QSize size;
};
constexpr Window kWindows[] = {{"1200x700", {1200, 700}}, {"1280x768", {1280, 768}}};
void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

// A stock-counted product sold at one price, with two add-ons.
QJsonObject countedProduct() {
  return {{"id", "p1"},
          {"licenseId", 1001},
          {"name", "Oat Latte"},
          {"inventoryMode", "track"},
          {"isActive", true},
          {"metadata", QJsonObject{{"stock", 4}, {"minStockAlert", 2}, {"barcode", "4006381333931"}}},
          {"productVariants", QJsonArray{QJsonObject{{"id", "v1"}, {"name", "Default"}, {"sellingPrice", 1000},
                                                     {"costPrice", 250}, {"unit", "pc"}, {"isDefault", true},
                                                     {"isActive", true}}}},
          {"productAddons", QJsonArray{QJsonObject{{"id", "a1"}, {"name", "Extra shot"}, {"price", 300}},
                                       QJsonObject{{"id", "a2"}, {"name", "Vanilla syrup"}, {"price", 200}}}}};
}

// The editor's fields, tab by tab, in the order Tab visits them from the first, which is
// pressed to start (a field a press changes nothing in). Those before it come last: Tab
// goes round the dialog to them.
const QStringList kBasicsFields{"productName",      "productCategory", "sellingPrice",  "costPrice",
                                "unit-pc",          "unit-bottle",     "barcodeField",  "taxChip-0",
                                "trackStockSwitch", "stockNow",        "warnBelow",     "showOnBillingSwitch",
                                "deleteProduct",    "photoLinkButton"};
const QStringList kSizesFields{"sizeName-0",   "sizePrice-0", "sizeCost-0",  "sizeName-1",   "sizePrice-1",
                               "sizeCost-1",   "sizeRemove-1", "sizeName-2", "sizePrice-2",  "sizeCost-2",
                               "sizeRemove-2", "addSize",      "modeOnePrice"};
const QStringList kAddonsFields{"addonName-0",   "addonPrice-0", "addonRemove-0", "addonName-1",
                                "addonPrice-1",  "addonRemove-1", "addAddon",
                                "copyAddonsFrom"};

// Presses an item with the mouse where a person sees it.
void pressSeen(QmlScene& scene, const QString& name) {
  QQuickItem* item = scene.item(name);
  ASSERT_TRUE(seen::scrollIntoViewByWheel(item)) << name.toStdString();
  QmlScene::waitDialogOpened(item);
  const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
  spinFor(200);
}

// Every field of the list is brought into view by the wheel, first to last and back up.
void eachByWheel(QmlScene& scene, const QStringList& fields) {
  for (const QString& f : fields) EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item(f))) << f.toStdString();
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item(fields.first()))) << "back up to " << fields.first().toStdString();
}

// From the first field (pressed where it is seen), Tab reaches each of the others in sight.
void eachByTab(QmlScene& scene, const QStringList& fields) {
  pressSeen(scene, fields.first());
  for (const QString& f : fields.mid(1)) EXPECT_TRUE(seen::reachByTab(scene.item(f))) << f.toStdString();
}

class ProductEditorSeen : public ::testing::TestWithParam<Window> {};

TEST_P(ProductEditorSeen, UpdateStockOpensAtTheStockFieldsAndEveryFieldIsReachedByWheelAndTab) {
  const Window w = GetParam();
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("shop_type", "grocery");
  app.transport.on("GET", "products/p1", FakeReply::ok(countedProduct()));
  QmlScene scene(app.services, {}, nullptr, w.size);
  ASSERT_TRUE(scene.window);
  viewProduct(app.services, {}, {}, POSProduct::fromJson(countedProduct()));
  ASSERT_TRUE(scene.waitItem("overviewUpdateStock", 60000));

  // "Update stock" opens the editor with the stock count in sight, ready to be typed over.
  pressSeen(scene, "overviewUpdateStock");
  ASSERT_TRUE(scene.waitItem("stockNow", 60000));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("stockNow"); })) << w.name;
  EXPECT_TRUE(seen::isSeen(scene.item("warnBelow"))) << w.name;
  EXPECT_TRUE(spinUntil([&] { return scene.item("stockNow")->hasActiveFocus(); })) << w.name;
  scene.screenshot(QStringLiteral("product_editor_update_stock_%1.png").arg(w.name));


  {
    SCOPED_TRACE("Basics");
    eachByWheel(scene, kBasicsFields);
    eachByTab(scene, kBasicsFields);
  }
  {
    SCOPED_TRACE("Sizes & options");
    pressSeen(scene, "editorTab-1");
    pressSeen(scene, "preset-0");  // Small · Medium · Large
    ASSERT_TRUE(scene.waitItem("sizeName-2", 60000));
    eachByWheel(scene, kSizesFields);
    eachByTab(scene, kSizesFields);
  }
  {
    SCOPED_TRACE("Add-ons");
    pressSeen(scene, "editorTab-2");
    ASSERT_TRUE(scene.waitItem("addonName-1", 60000));
    eachByWheel(scene, kAddonsFields);
    eachByTab(scene, kAddonsFields);
  }
  scene.screenshot(QStringLiteral("product_editor_addons_%1.png").arg(w.name));
}

INSTANTIATE_TEST_SUITE_P(SmallWindows, ProductEditorSeen, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });


// ---- the products page ----

QJsonObject listedProduct(int n, const QString& categoryId) {
  const QString id = QStringLiteral("p%1").arg(n, 3, 10, QChar('0'));
  QJsonObject p{{"id", id},
                {"licenseId", 1001},
                {"name", QStringLiteral("Item %1").arg(n, 3, 10, QChar('0'))},
                {"inventoryMode", "track"},
                {"isActive", true},
                {"metadata", QJsonObject{{"stock", 10}}},
                {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Default"}, {"sellingPrice", 500},
                                                           {"costPrice", 200}, {"isDefault", true}, {"isActive", true}}}}};
  if (!categoryId.isEmpty()) p["categoryId"] = categoryId;
  return p;
}

// `count` products: the first 20 in Coffee, the next 5 in Snacks & Chips, the rest in no category.
QJsonArray catalogue(int count) {
  QJsonArray out;
  for (int n = 1; n <= count; ++n) out.append(listedProduct(n, n <= 20 ? "c1" : n <= 25 ? "c2" : ""));
  return out;
}

QJsonArray categories() {
  return {QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 20}},
          QJsonObject{{"id", "c2"}, {"name", "Snacks & Chips"}, {"productsCount", 5}}};
}

// The page where the program puts it: right of the 92-pixel side menu, under the
// 64-pixel top bar, in the page frame's margin. Beside it, a button of the same
// look that cannot be pressed, as the theme draws one.
QByteArray framedPage() {
  return R"QML(
      GlossyButton {
          objectName: "disabledReference"; x: 110; y: 8; enabled: false
          variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
          nominalHeight: Theme.touchTarget; iconText: "\u2912"; label: "Import"
      }
      Rectangle {
          x: 92 + Theme.spacingMd; y: 64 + Theme.spacingMd
          width: parent.width - x - Theme.spacingMd; height: parent.height - y - Theme.spacingMd
          radius: Theme.radiusLg; color: Theme.surface; border.color: Theme.border; clip: true
          ProductsPage { anchors.fill: parent; anchors.margins: 1 }
      }
  )QML";
}

ProductsPageController* pageOf(QmlScene& scene) {
  QQuickItem* page = scene.item("productsPage");
  return page ? qobject_cast<ProductsPageController*>(page->property("controller").value<QObject*>()) : nullptr;
}

// The colour drawn at a point of the window.
QColor drawnAt(QmlScene& scene, QPointF at) {
  const QImage picture = scene.window->grabWindow();
  const qreal scale = picture.width() / qreal(scene.window->width());
  return picture.pixelColor((at * scale).toPoint());
}

// The colours a button is drawn in: the ground just inside its left edge and the darkest
// ink of its label.
struct ButtonColours {
  QColor ground, ink;
};
ButtonColours coloursOf(QmlScene& scene, QQuickItem* button) {
  const QImage picture = scene.window->grabWindow();
  const qreal scale = picture.width() / qreal(scene.window->width());
  const QRectF r = seen::sceneRect(button);
  ButtonColours c;
  c.ground = picture.pixelColor((QPointF(r.left() + 4, r.center().y()) * scale).toPoint());
  int darkest = 256 * 3;
  for (qreal x = r.left() + 8; x < r.right() - 8; x += 1)
    for (qreal y = r.top() + 8; y < r.bottom() - 8; y += 1) {
      const QColor px = picture.pixelColor((QPointF(x, y) * scale).toPoint());
      const int sum = px.red() + px.green() + px.blue();
      if (sum < darkest) {
        darkest = sum;
        c.ink = px;
      }
    }
  return c;
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The texts drawn under an item (itself included), as laid out on the screen: a
// control's label that reads "&" as a mnemonic mark keeps the text it was given as its
// own `text` and lays out the text without the mark; the plain text item's own
// property gives what is drawn.
QStringList drawnTexts(QQuickItem* item) {
  QStringList out;
  if (!item || !item->isVisible()) return out;
  if (item->inherits("QQuickText")) {
    const QMetaObject* plain = item->metaObject();
    while (plain && qstrcmp(plain->className(), "QQuickText") != 0) plain = plain->superClass();
    out << plain->property(plain->indexOfProperty("text")).read(item).toString();
  }
  for (QQuickItem* c : item->childItems()) out << drawnTexts(c);
  return out;
}

// A file dialog that always picks the one file.
class OneFilePicker : public FilePicker {
 public:
  explicit OneFilePicker(QString path) : path_(std::move(path)) {}
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return path_; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return path_; }

 private:
  QString path_;
};

class ProductsPageSeen : public ::testing::TestWithParam<Window> {};

TEST_P(ProductsPageSeen, TheToolbarIsWholeTheListIsDraggedByItsBarAndCategoriesHaveAnEditControl) {
  const Window w = GetParam();
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("shop_type", "grocery");
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(120)));
  QmlScene scene(app.services, framedPage(), nullptr, w.size);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("productRow-Item 001", 60000));
  scene.screenshot(QStringLiteral("products_page_%1.png").arg(w.name));

  for (const char* control : {"productsSearch", "filterChip-all", "filterChip-hidden", "filterChip-lowOrOut",
                              "filterChip-missingCost", "productsSort", "viewList", "viewGrid", "bulkActionsButton",
                              "importProductsButton", "newProductButton"})
    EXPECT_TRUE(seen::isSeen(scene.item(control))) << w.name << " " << control;

  // The list's bar is seen, and dragged to its end it brings the last product into sight.
  QQuickItem* bar = scene.item("productsScrollBar");
  ASSERT_TRUE(seen::isSeen(bar)) << w.name;
  QQuickItem* handle = bar->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(handle);
  ASSERT_TRUE(spinUntil([&] { return handle->isVisible() && handle->height() > 0; })) << w.name;
  QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
  const int bottom = int(seen::sceneRect(bar).bottom()) + 40;
  QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier, at);
  for (; at.y() < bottom; at.ry() += 20) QTest::mouseMove(scene.window, at);
  QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("productRow-Item 120"); })) << w.name;
  scene.screenshot(QStringLiteral("products_page_scrolled_%1.png").arg(w.name));

  // A category is edited from its own control.
  ASSERT_TRUE(seen::isSeen(scene.item("editCategory-Coffee"))) << w.name;
  scene.click("editCategory-Coffee");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents() == QStringList{"CategoryFormDialog"}; }))
      << app.ui.dialogComponents().join(", ").toStdString();
  app.ui.closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
}

TEST_P(ProductsPageSeen, BulkActionsAndImportLookAsPressableAsTheyAre) {
  const Window w = GetParam();
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(3)));
  QmlScene scene(app.services, framedPage(), nullptr, w.size);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("productRow-Item 001", 60000));
  spinFor(400);
  ASSERT_TRUE(seen::isSeen(scene.item("disabledReference")));
  const ButtonColours disabled = coloursOf(scene, scene.item("disabledReference"));
  for (const char* name : {"bulkActionsButton", "importProductsButton"}) {
    QQuickItem* button = scene.item(name);
    ASSERT_TRUE(seen::isSeen(button)) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    const ButtonColours drawn = coloursOf(scene, button);
    // An enabled button is not drawn in the disabled one's ground and ink.
    EXPECT_GT(distance(drawn.ground, disabled.ground), 40)
        << name << " ground " << drawn.ground.name().toStdString() << " vs disabled " << disabled.ground.name().toStdString();
    EXPECT_GT(distance(drawn.ink, disabled.ink), 120)
        << name << " ink " << drawn.ink.name().toStdString() << " vs disabled " << disabled.ink.name().toStdString();
  }
}

TEST(ProductsPageSeenCounts, AllCountsEveryProductAndFollowsAnImport) {
  TempAppData data;
  FakeAppServices app;
  QTemporaryDir dir;
  const QString workbook = dir.filePath("catalogue.xlsx");
  {
    QFile f(workbook);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a workbook");
  }
  app.services.setApi<FilePicker>(std::make_unique<OneFilePicker>(workbook));
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(30)));
  QmlScene scene(app.services, framedPage(), nullptr, {1280, 768});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("productRow-Item 001", 60000));
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  // Five of the thirty products are in no category: "All" still counts them.
  EXPECT_TRUE(spinUntil([&] { return scene.text("categoryAll-count") == "30"; }))
      << scene.text("categoryAll-count").toStdString() << " beside " << scene.text("productsShown").toStdString();
  EXPECT_EQ(scene.text("productsShown"), "30 of 30 shown");

  // An import adds 500 products, 10 of them to Coffee: the page's counts follow it.
  QJsonArray after = catalogue(530);
  QJsonArray moreCategories = categories();
  QJsonObject coffee = moreCategories[0].toObject();
  coffee["productsCount"] = 30;
  moreCategories[0] = coffee;
  app.transport.only("GET", "categories", FakeReply::ok(moreCategories));
  app.transport.only("GET", "products", FakeReply::ok(after));
  app.transport.on("POST(multipart)", "products/import",
                   FakeReply::ok(QJsonObject{{"success", 500}, {"failed", 0}, {"errors", QJsonArray{}}}));
  scene.click("importProductsButton");
  ASSERT_TRUE(scene.waitItem("importChooseFile", 60000));
  scene.click("importChooseFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "catalogue.xlsx"; }));
  scene.click("importSubmit");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  EXPECT_TRUE(spinUntil([&] { return scene.text("categoryAll-count") == "530"; }))
      << scene.text("categoryAll-count").toStdString() << " beside " << scene.text("productsShown").toStdString();
  EXPECT_TRUE(spinUntil([&] { return scene.text("category-Coffee-count") == "30"; }));
  EXPECT_EQ(scene.text("productsShown"), "530 of 530 shown");

  // With a category chosen, "All" still counts the whole catalogue.
  scene.click("category-Coffee");
  ASSERT_TRUE(spinUntil([&] { return page->selectedCategoryId() == "c1"; }));
  spinFor(300);
  EXPECT_EQ(scene.text("categoryAll-count"), "530");
}

TEST(ProductsPageSeenMenus, ACategoryNamedWithAnAmpersandShowsAsTypedInTheMoveMenu) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(3)));
  app.transport.on("PUT", "products/p001", FakeReply::ok(listedProduct(1, "c2")));
  QmlScene scene(app.services, framedPage(), nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("rowSelect-Item 001", 60000));
  scene.click("rowSelect-Item 001");
  ASSERT_TRUE(scene.waitItem("bulkMove"));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("bulkMove"); }));
  scene.click("bulkMove");
  QQuickItem* entry = nullptr;
  ASSERT_TRUE(seen::becomesSeen([&] { return entry = scene.item("moveTo-Snacks & Chips"); }));
  // What the menu draws, not what it was given.
  EXPECT_EQ(drawnTexts(entry), QStringList{"Snacks & Chips"});
  scene.screenshot("products_move_menu.png");
  scene.click("moveTo-Snacks & Chips");
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("PUT", "products/p001") == 1; }));
  EXPECT_EQ(app.transport.lastBody("PUT", "products/p001")->toObject().value("categoryId").toString(), "c2");
}

// "Move to…" with ten categories, more than the menu's height shows: its bar
// says so, the wheel brings the last into view, and the menu opens again at
// the first (it showed seven of ten, did not turn with the wheel and reopened
// where it was left, the first two out of sight).
TEST(ProductsPageSeenMenus, TheMoveMenuOfTenCategoriesScrollsByWheelAndReopensAtTheFirst) {
  TempAppData data;
  FakeAppServices app;
  QJsonArray ten;
  for (int n = 1; n <= 10; ++n)
    ten.append(QJsonObject{{"id", QString("c%1").arg(n)}, {"name", QString("Category %1").arg(n, 2, 10, QChar('0'))},
                           {"productsCount", n == 1 ? 3 : 0}});
  app.transport.on("GET", "categories", FakeReply::ok(ten));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(3)));
  app.transport.on("PUT", "products/p001", FakeReply::ok(listedProduct(1, "c10")));
  QmlScene scene(app.services, framedPage(), nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("rowSelect-Item 001", 60000));
  scene.click("rowSelect-Item 001");
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("bulkMove"); }));

  for (int opening = 0; opening < 2; ++opening) {
    scene.click("bulkMove");
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("moveTo-Category 01"); })) << "opening " << opening;
    EXPECT_TRUE(seen::isSeen(scene.item("moveTo-Category 02"))) << "opening " << opening;
    QQuickItem* bar = scene.item("moveMenuScrollBar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(seen::becomesSeen([&] { return bar->property("contentItem").value<QQuickItem*>(); }))
        << "no scroll bar is drawn";
    QQuickItem* last = scene.item("moveTo-Category 10");
    ASSERT_TRUE(last);
    EXPECT_FALSE(seen::isSeen(last)) << "ten entries fit: the test shows nothing";
    ASSERT_TRUE(seen::scrollIntoViewByWheel(last)) << "opening " << opening;
    if (opening == 0) {
      scene.screenshot("products_move_menu_scrolled.png");
      QTest::keyClick(scene.window, Qt::Key_Escape);
      ASSERT_TRUE(spinUntil([&] { return !scene.item("moveTo-Category 01") || !scene.item("moveTo-Category 01")->isVisible(); }));
      spinFor(300);
    }
  }
  scene.click("moveTo-Category 10");
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("PUT", "products/p001") == 1; }));
  EXPECT_EQ(app.transport.lastBody("PUT", "products/p001")->toObject().value("categoryId").toString(), "c10");
}

// The add-product form, opened from the page: every field brought into view by the
// wheel and by Tab.
TEST_P(ProductsPageSeen, EveryFieldOfTheAddProductFormIsReachedByWheelAndTab) {
  const Window w = GetParam();
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("shop_type", "grocery");
  app.transport.on("GET", "categories", FakeReply::ok(categories()));
  app.transport.on("GET", "products", FakeReply::ok(catalogue(3)));
  QmlScene scene(app.services, framedPage(), nullptr, w.size);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("productRow-Item 001", 60000));
  pressSeen(scene, "newProductButton");
  ASSERT_TRUE(scene.waitItem("newBarcode", 60000));

  const QStringList fields{"productName", "productCategory", "newSellingPrice", "newCostPrice", "newTaxGroup",
                           "newStockMode", "newUnit", "newStock", "newMinStock", "newBarcode", "newActive",
                           "photoLinkButton"};
  eachByWheel(scene, fields);
  eachByTab(scene, fields);
  scene.screenshot(QStringLiteral("add_product_form_%1.png").arg(w.name));
}

INSTANTIATE_TEST_SUITE_P(SmallWindows, ProductsPageSeen, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace products_seen_views
