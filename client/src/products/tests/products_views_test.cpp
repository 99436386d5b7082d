// The products screens against a real server holding the demo shop, used as
// a person uses them: the page in list and grid, adding a product, the editor
// with sizes and an add-on, a sale, a rename that leaves the sale's stock
// standing, a stock count with its reason, a price changed in place, a new
// category and a move into it. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "products/product_rules.h"
#include "products/products_page_controller.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/shift_service.h"
#include "qml_scene.h"
#include "shared_shop.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace products_views {

constexpr int kWidth = 1366 - 92;
constexpr int kHeight = 768 - 64;

struct ProductsShop {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  QString shiftId;

  ProductsShop() {
    useServerPort(shop.port());
    // A shop that keeps stock (not an eatery), so the stock fields and figures show.
    DB::configs().put("shop_type", "grocery");
    DB::configs().put("license_id", "1001");
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;
  }

  std::optional<POSProduct> product(const QString& name) {
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts()))
      if (p.name == name) return p;
    return std::nullopt;
  }

  // Sells `quantity` of the product's default size at its catalogue price, paid in cash.
  void sell(const POSProduct& p, int quantity) {
    const POSProductVariant size = *p.defaultVariant();
    const QJsonObject body{
        {"orderType", "in_shop"},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", session.staff.id},
        {"shiftId", shiftId},
        {"items", QJsonArray{QJsonObject{{"productId", *p.id},
                                         {"variantId", *size.id},
                                         {"quantity", quantity},
                                         {"price", *size.sellingPrice}}}},
        {"payments", QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", "cash"}, {"shiftId", shiftId}}}}};
    const OrderModel made = await(services->api<PosOrders>().createOrder(body));
    ASSERT_FALSE(made.id.isEmpty());
  }
};

ProductsPageController* pageOf(QmlScene& scene) {
  QQuickItem* page = scene.item("productsPage");
  return page ? qobject_cast<ProductsPageController*>(page->property("controller").value<QObject*>()) : nullptr;
}

void pressKey(QmlScene& scene, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(scene.window, key, mods);
  spinFor(100);
}

bool toastIs(AppServices& services, const QString& text) {
  return spinUntil([&] { return services.ui().toastMessage() == text; });
}

class ProductScreens : public SharedShopTest<ProductsShop> {};

TEST_F(ProductScreens, PageInListAndGridWithSearchAndFilters) {
  QmlScene scene(*shop_->services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading() && page->rowModel().count() > 0; }));
  const int all = page->rowModel().count();
  EXPECT_EQ(scene.text("productsShown"), QString("%1 of %1 shown").arg(all));
  scene.screenshot("products_page_list.png");

  // "/" puts the keyboard in the search; the list follows every keystroke.
  pressKey(scene, Qt::Key_Slash);
  for (QChar ch : QString("crois")) QTest::keyClick(scene.window, ch.toLatin1());
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() < all; }));
  for (const auto& r : page->rowModel().records()) EXPECT_TRUE(r.name.contains("crois", Qt::CaseInsensitive));
  scene.typeInto("productsSearch", "no such product anywhere");
  EXPECT_EQ(shop_->services->ui().dialogCount(), 0);  // "n" typed in the search is text, not a shortcut
  EXPECT_EQ(page->rowModel().count(), 0);
  EXPECT_EQ(scene.text("productsEmptyText"), "No products match these filters");
  scene.typeInto("productsSearch", "");
  EXPECT_EQ(page->rowModel().count(), all);

  scene.click("filterChip-missingCost");
  EXPECT_EQ(page->filter(), int(products::Filter::missingCost));
  scene.click("filterChip-all");
  EXPECT_EQ(page->rowModel().count(), all);

  scene.click("productsSort");
  scene.click("sortOption-1");
  EXPECT_EQ(page->sort(), int(products::Sort::nameDesc));

  scene.click("viewGrid");
  EXPECT_TRUE(page->gridView());
  ASSERT_TRUE(scene.waitItem("productsGrid"));
  scene.screenshot("products_page_grid.png");
  scene.click("viewList");
  EXPECT_FALSE(page->gridView());

  // A category narrows the list; "All" brings everything back.
  const QVariantList targets = page->moveTargets();
  ASSERT_FALSE(targets.isEmpty());
  const QString first = targets.first().toMap().value("name").toString();
  scene.click("category-" + first);
  ASSERT_TRUE(spinUntil([&] { return page->title() == first && !page->loading(); }));
  scene.click("categoryAll");
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() == all && !page->loading(); }));
}

TEST_F(ProductScreens, AddEditSellRenameAdjustAndMove) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));

  // ---- add, with stock kept and an opening count ----
  scene.click("newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductSubmit"));
  scene.typeInto("productName", "Flat White");
  scene.typeInto("newSellingPrice", "12");
  scene.typeInto("newCostPrice", "4");
  EXPECT_TRUE(scene.text("newMargin").contains("67% margin"));
  scene.click("newStockMode");
  scene.click("stockMode-track");
  scene.typeInto("newStock", "20");
  scene.screenshot("products_add_form.png");
  scene.click("addProductSubmit");
  ASSERT_TRUE(toastIs(services, "Product Added"));
  scene.typeInto("productsSearch", "Flat White");
  ASSERT_TRUE(spinUntil([&] { return scene.item("productRow-Flat White") != nullptr; }));
  std::optional<POSProduct> made = shop_->product("Flat White");
  ASSERT_TRUE(made);
  EXPECT_EQ(products::stockOf(*made), 20);

  // ---- editor: two sizes and an add-on ----
  scene.click("productRow-Flat White");
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("editorTab-1"); }));
  scene.click("editorTab-1");
  scene.click("preset-1");  // Regular · Large
  scene.typeInto("sizePrice-0", "13");  // a new price for the default size
  scene.typeInto("sizePrice-1", "15");
  scene.typeInto("sizeCost-1", "5");
  scene.click("editorTab-2");
  scene.click("addAddon");
  scene.typeInto("addonName-0", "Oat milk");
  scene.typeInto("addonPrice-0", "2");
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  scene.screenshot("products_editor_addons.png");
  scene.click("editorSave");
  ASSERT_TRUE(toastIs(services, "Saved Flat White"));
  made = shop_->product("Flat White");
  ASSERT_EQ(made->productVariants.size(), 2);
  ASSERT_EQ(made->productAddons.size(), 1);
  EXPECT_EQ(made->defaultVariant()->name, "Regular");
  EXPECT_EQ(made->defaultVariant()->sellingPrice, 1300);

  // ---- a sale while the editor is open, then a rename ----
  shop_->sell(*made, 3);
  EXPECT_EQ(products::stockOf(*shop_->product("Flat White")), 17);
  scene.click("editorTab-0");
  scene.typeInto("productName", "Flat White Classic");
  scene.screenshot("products_editor_basics.png");
  QTest::keyClick(scene.window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(toastIs(services, "Saved Flat White Classic"));
  made = shop_->product("Flat White Classic");
  ASSERT_TRUE(made);
  EXPECT_EQ(products::stockOf(*made), 17) << "the rename put back the stock the sale had taken";

  // ---- a counted stock, with its reason ----
  scene.typeInto("stockNow", "25");
  scene.click("editorSave");
  ASSERT_TRUE(scene.waitItem("stockAdjustSave"));
  EXPECT_EQ(scene.text("stockAdjustCurrent"), "Current stock: 17");
  EXPECT_EQ(scene.text("stockAdjustDifference"), "+8");
  EXPECT_FALSE(scene.item("stockAdjustSave")->isEnabled());  // no reason yet
  scene.click("stock-adjust-reason");
  scene.click("stockAdjustReason-3");  // Received
  scene.typeInto("stock-adjust-note", "delivery 42");
  scene.screenshot("products_stock_dialog.png");
  scene.click("stockAdjustSave");
  ASSERT_TRUE(toastIs(services, "Saved Flat White Classic"));
  made = shop_->product("Flat White Classic");
  EXPECT_EQ(products::stockOf(*made), 25);
  const QList<StockMovement> moves = await(services.api<PosProducts>().getStockMovements(*made->id));
  ASSERT_FALSE(moves.isEmpty());
  bool counted = false;
  for (const auto& m : moves) counted = counted || (m.reason == "received" && m.note == "delivery 42");
  EXPECT_TRUE(counted);

  // Escape with nothing unsaved closes the editor.
  pressKey(scene, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));

  // ---- a new price in place: "from" on two prices is not editable in place ----
  ASSERT_TRUE(spinUntil([&] { return scene.item("priceShown-Flat White Classic") != nullptr; }));
  EXPECT_FALSE(scene.item("priceShown-Flat White Classic")->isEnabled());

  // ---- a new category, and the product moved into it ----
  scene.click("addCategoryButton");
  ASSERT_TRUE(scene.waitItem("categorySubmit"));
  scene.click("categorySubmit");
  EXPECT_EQ(scene.text("categoryNameError"), "Please enter a name");
  scene.typeInto("categoryName", "Seasonal");
  scene.screenshot("products_category_form.png");
  scene.click("categorySubmit");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("category-Seasonal") != nullptr; }));

  scene.click("rowSelect-Flat White Classic");
  ASSERT_TRUE(scene.waitItem("selectionBar"));
  EXPECT_EQ(scene.text("selectionCount"), "1 selected");
  scene.screenshot("products_selection.png");
  scene.click("bulkMove");
  scene.click("moveTo-Seasonal");
  ASSERT_TRUE(toastIs(services, "Moved 1 to Seasonal"));
  made = shop_->product("Flat White Classic");
  std::optional<QString> seasonal;
  for (const auto& c : await(services.api<PosCategories>().getAllCategories()))
    if (c.name == "Seasonal") seasonal = c.id;
  EXPECT_EQ(made->categoryId, seasonal);

  // The till sells it at the price now in the catalogue.
  shop_->sell(*made, 1);
  EXPECT_EQ(products::stockOf(*shop_->product("Flat White Classic")), 24);
}

TEST_F(ProductScreens, PriceInPlaceAndBillingSwitch) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));
  scene.typeInto("productsSearch", "Butter Croissant");
  ASSERT_TRUE(scene.waitItem("priceShown-Butter Croissant"));
  scene.click("priceShown-Butter Croissant");
  ASSERT_TRUE(scene.waitItem("priceField-Butter Croissant"));
  scene.typeInto("priceField-Butter Croissant", "9.75");
  pressKey(scene, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return shop_->product("Butter Croissant")->defaultVariant()->sellingPrice == 975; }));
  ASSERT_TRUE(spinUntil([&] { return !scene.item("priceField-Butter Croissant")->isVisible(); }));

  scene.click("billingSwitch-Butter Croissant");
  ASSERT_TRUE(spinUntil([&] { return !shop_->product("Butter Croissant")->isActive; }));
  scene.click("billingSwitch-Butter Croissant");
  ASSERT_TRUE(spinUntil([&] { return shop_->product("Butter Croissant")->isActive; }));
}


TEST_F(ProductScreens, EditorControlsSizesAddOnsCategoryAndDiscard) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));

  // The add form ("n" opens it): every field, then Cancel and Close leave nothing behind.
  pressKey(scene, Qt::Key_N);
  ASSERT_TRUE(scene.waitItem("addProductSubmit"));
  scene.typeInto("productName", "Scone");
  scene.typeInto("newSellingPrice", "6");
  scene.typeInto("newMinStock", "3");
  scene.typeInto("newBarcode", "SCN-001");
  scene.click("newStockMode");
  scene.click("stockMode-track");
  scene.click("newUnit");
  scene.click("newUnit");  // opened and closed again: the unit stays
  scene.click("newTaxGroup");
  scene.click("newTaxGroup");
  scene.click("photoLinkButton");
  scene.typeInto("imageAddress", "http://pictures.example/scone.png");
  EXPECT_EQ(scene.text("imageLinkError"), "Enter a full link starting with https://");
  scene.typeInto("imageAddress", "");
  scene.click("newActive");  // added hidden
  scene.click("addProductSubmit");
  ASSERT_TRUE(toastIs(services, "Product Added"));
  std::optional<POSProduct> scone = shop_->product("Scone");
  ASSERT_TRUE(scone);
  EXPECT_FALSE(scone->isActive);
  EXPECT_EQ(products::minStockAlertOf(*scone), 3);
  scene.click("newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductCancel"));
  scene.click("addProductCancel");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  scene.click("newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductClose"));
  scene.click("addProductClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));

  // The editor on it.
  scene.typeInto("productsSearch", "Scone");
  ASSERT_TRUE(spinUntil([&] { return scene.item("productRow-Scone") != nullptr; }));
  scene.click("productRow-Scone");
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("unit-kg"); }));
  scene.click("unit-kg");
  scene.click("taxChip-0");
  scene.typeInto("barcodeField", "SCN-002");
  scene.typeInto("warnBelow", "4");
  scene.click("productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerSearch"));
  scene.typeInto("categoryPickerSearch", "zzzz");
  EXPECT_TRUE(scene.text("categoryPickerEmpty").startsWith("No category matches"));
  scene.typeInto("categoryPickerSearch", "");
  const QString firstCategory = page->moveTargets().first().toMap().value("name").toString();
  ASSERT_TRUE(scene.waitItem("categoryPick-" + firstCategory));
  scene.click("categoryPick-" + firstCategory);
  ASSERT_TRUE(spinUntil([&] { return scene.text("categoryFieldText") == firstCategory; }));
  scene.click("productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerNone"));
  scene.click("categoryPickerNone");
  ASSERT_TRUE(spinUntil([&] { return scene.text("categoryFieldText") == "Choose category"; }));
  scene.click("productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerClose"));
  scene.click("categoryPickerClose");

  // Sizes: custom sizes, one more, a new default, one removed, back to one price.
  scene.click("editorTab-1");
  scene.click("customSizes");
  scene.click("addSize");
  scene.typeInto("sizeName-1", "Large");
  scene.typeInto("sizePrice-1", "8");
  scene.typeInto("sizeName-2", "Box");
  scene.typeInto("sizePrice-2", "20");
  scene.click("sizeSetDefault-1");
  scene.click("sizeRemove-2");
  scene.click("editorTab-0");
  ASSERT_TRUE(scene.waitItem("openSizesTab"));
  scene.click("openSizesTab");
  scene.click("modeOnePrice");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents().endsWith("ConfirmDialog"); }));
  scene.click("confirmYes");
  ASSERT_TRUE(scene.waitItem("customSizes"));
  scene.click("modeSizes");

  // Add-ons: one added and removed, a suggestion when the shop has some.
  scene.click("editorTab-2");
  scene.click("addAddon");
  scene.click("addonRemove-0");
  if (QQuickItem* suggestion = scene.item("addonSuggestion-0")) {
    if (suggestion->isVisible()) scene.click("addonSuggestion-0");
  }

  // Cancel asks; "Keep editing" keeps the draft; Close then Discard drops it.
  scene.click("editorCancel");
  ASSERT_TRUE(scene.waitItem("confirmNo"));
  scene.click("confirmNo");
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  scene.click("editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  scone = shop_->product("Scone");
  EXPECT_EQ(scone->productVariants.size(), 1);  // nothing of the discarded draft was sent

  // Delete from the editor.
  scene.click("productRow-Scone");
  ASSERT_TRUE(scene.waitItem("deleteProduct"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  scene.click("deleteProduct");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(toastIs(services, "Product deleted"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  EXPECT_FALSE(shop_->product("Scone"));
}

TEST_F(ProductScreens, SelectionBarStockDialogCancelAndCategoryDelete) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading() && page->rowModel().count() > 1; }));

  scene.click("selectAllBox");
  EXPECT_EQ(page->selectionCount(), page->rowModel().count());
  scene.click("bulkHide");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage().startsWith("Hid "); }));
  scene.click("bulkShow");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage().startsWith("Showing "); }));
  scene.click("clearSelection");
  EXPECT_EQ(page->selectionCount(), 0);

  // A product made here to be deleted from the bar.
  await(services.api<PosProducts>().addProduct(
      QJsonObject{{"name", "Throwaway"}, {"price", 100}, {"inventoryMode", "track"}, {"stock", 5}}));
  services.api<BillingStores>().cache().invalidateProducts();
  page->reloadAll();
  scene.typeInto("productsSearch", "Throwaway");
  ASSERT_TRUE(spinUntil([&] { return scene.item("rowSelect-Throwaway") != nullptr; }));
  scene.click("rowSelect-Throwaway");
  scene.click("bulkDelete");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(toastIs(services, "Deleted 1 product"));

  // The stock dialog's Cancel sends nothing.
  scene.typeInto("productsSearch", "");
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() > 0; }));
  const QString name = page->rowModel().records().first().name;
  scene.click("productRow-" + name);
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  if (!scene.item("stockNow") || !scene.item("stockNow")->isVisible()) scene.click("trackStockSwitch");
  const QString before = scene.text("stockNow");
  scene.typeInto("stockNow", QString::number(before.toLongLong() + 1));
  scene.click("editorSave");
  ASSERT_TRUE(scene.waitItem("stockAdjustSave"));
  scene.typeInto("stock-adjust-count", "");
  EXPECT_FALSE(scene.item("stockAdjustSave")->isEnabled());
  scene.click("stockAdjustCancel");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"ProductEditorDialog"}; }));
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  scene.click("editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));

  // A category made and deleted through its form.
  scene.click("addCategoryButton");
  ASSERT_TRUE(scene.waitItem("categoryName"));
  scene.typeInto("categoryName", "Short lived");
  scene.click("categorySubmit");
  ASSERT_TRUE(spinUntil([&] { return scene.item("category-Short lived") != nullptr; }));
  scene.click("category-Short lived");
  ASSERT_TRUE(spinUntil([&] { return page->title() == "Short lived"; }));
  // A long press opens its form.
  QQuickItem* entry = scene.item("category-Short lived");
  const QPoint centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
  QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 1; }));
  QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(scene.waitItem("categoryDelete"));
  scene.click("categoryDelete");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  scene.click("confirmYes");
  ASSERT_TRUE(toastIs(services, "Category deleted"));
  ASSERT_TRUE(spinUntil([&] { return page->title() == "Products" && scene.item("category-Short lived") == nullptr; }));

  // The grid's card opens the editor too.
  scene.click("viewGrid");
  const QString first = page->rowModel().records().first().name;
  ASSERT_TRUE(scene.waitItem("productCard-" + first));
  scene.click("productCard-" + first);
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  scene.click("editorClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  scene.click("viewList");
}

}  // namespace products_views
