// The products screens against a real server holding the demo shop, used as
// a person uses them: the page in list and grid, adding a product, the editor
// with sizes and an add-on, a sale, a rename that leaves the sale's stock
// standing, a stock count with its reason, a price changed in place, a new
// category and a move into it. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <functional>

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
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "service/catalog/product_refusals.h"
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

// The page's row `name` has come; when it has not, what the page holds instead.
::testing::AssertionResult rowShows(QmlScene& scene, const QString& name) {
  if (spinUntil([&] { return scene.item(name) != nullptr; })) return ::testing::AssertionSuccess();
  ProductsPageController* page = pageOf(scene);
  saveScreenshot(scene.window, "products_row_missing.png");
  auto out = ::testing::AssertionFailure() << name.toStdString() << " never showed";
  if (page) {
    out << ": " << page->rowModel().count() << " rows for \"" << page->searchText().toStdString() << "\" (loading "
        << page->loading() << "):";
    for (const auto& r : page->rowModel().records()) out << " [" << r.name.toStdString() << "]";
  }
  return out;
}

void pressKey(QmlScene& scene, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(scene.window, key, mods);
  spinFor(100);
}


// Scrolls every list or form holding `name` until it is in sight, as a person
// scrolls to a field before pressing it.
void reveal(QmlScene& scene, const QString& name) {
  QQuickItem* item = scene.item(name);
  if (!item) return;
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    if (!content) continue;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    qreal y = p->property("contentY").toReal(), x = p->property("contentX").toReal();
    if (r.top() < y) y = r.top() - 8;
    else if (r.bottom() > y + p->height()) y = r.bottom() - p->height() + 8;
    if (r.left() < x) x = r.left() - 8;
    else if (r.right() > x + p->width()) x = r.right() - p->width() + 8;
    // A list's header sits above its first row: the top is the list's origin, not 0.
    p->setProperty("contentY", std::max(p->property("originY").toReal(), y));
    p->setProperty("contentX", std::max(p->property("originX").toReal(), x));
  }
  spinFor(50);
}

// A dialog that has left the dialog stack still lies over the page while it
// fades out, taking presses and keys, and when it is taken down it hands the
// keyboard back to the window: a person waits until it has gone. A control of
// the page waits for every dialog; a control in a dialog only for one that is
// closing (the dialogs under its own stay open).
bool uncovered(QmlScene& scene, const QString& name) {
  return spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem* target = scene.item(name);
    if (!target) return true;
    QQuickItem* root = target->window()->contentItem();
    while (root->parentItem()) root = root->parentItem();
    // A closed dialog of the stack not yet taken down.
    const std::function<bool(QQuickItem*)> closedDialog = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        QObject* popup = child->inherits("QQuickPopupItem") ? child->parent() : nullptr;
        if (popup && popup->property("dialogId").isValid() && !popup->property("visible").toBool()) return true;
        if (closedDialog(child)) return true;
      }
      return false;
    };
    if (closedDialog(root)) return false;
    // Items a list or row has just made are placed at the next frame; until then a
    // new one lies at its row's start, over its neighbours: place them now.
    const std::function<void(QQuickItem*)> place = [&](QQuickItem* at) {
      at->ensurePolished();
      for (QQuickItem* child : at->childItems()) place(child);
    };
    place(root);
    bool inDialog = false;
    for (QQuickItem* p = target; p && !inDialog; p = p->parentItem()) inDialog = p->inherits("QQuickPopupItem");
    const std::function<bool(QQuickItem*)> covered = [&](QQuickItem* at) {
      for (QQuickItem* child : at->childItems()) {
        if (child->inherits("QQuickPopupItem")) {
          QObject* popup = child->parent();
          if (popup && popup->property("modal").toBool() && popup->property("visible").toBool() &&
              child != target && !child->isAncestorOf(target) &&
              (!inDialog || !popup->property("opened").toBool()))
            return true;
          continue;
        }
        if (covered(child)) return true;
      }
      return false;
    };
    return !covered(root);
  }, 60000);
}

void press(QmlScene& scene, const QString& name) {
  (void)scene.waitItem(name, 60000);  // a drop-down's option is made once its list opens
  reveal(scene, name);
  EXPECT_TRUE(uncovered(scene, name)) << name.toStdString() << " stayed under a dialog";
  // An option of a drop-down list (not modal, unlike a dialog): the next press
  // waits until the list has gone, as a press while it fades out only closes it.
  QObject* list = nullptr;
  for (QQuickItem* p = scene.item(name); p && !list; p = p->parentItem())
    if (p->inherits("QQuickPopupItem") && !p->parent()->property("modal").toBool()) list = p->parent();
  scene.click(name);
  if (list) EXPECT_TRUE(spinUntil([&] { return !list->property("visible").toBool(); }, 60000)) << name.toStdString();
}

void type(QmlScene& scene, const QString& name, const QString& text) {
  reveal(scene, name);
  EXPECT_TRUE(uncovered(scene, name)) << name.toStdString() << " stayed under a dialog";
  QQuickItem* field = scene.item(name);
  const QRectF at = field ? field->mapRectToScene(QRectF(0, 0, field->width(), field->height())) : QRectF();
  QStringList moves;
  const auto watch = QObject::connect(scene.window, &QQuickWindow::activeFocusItemChanged, [&] {
    QQuickItem* f = scene.window->activeFocusItem();
    QString path;
    for (QQuickItem* p = f; p; p = p->parentItem())
      path += QString::fromLatin1(p->metaObject()->className()) + "/" + p->objectName() + " < ";
    moves << path;
  });
  scene.typeInto(name, text);
  QObject::disconnect(watch);
  if (field && field->property("text").toString() != text) {
    for (const QString& m : moves) ADD_FAILURE() << "focus moved to " << m.left(400).toStdString();
    QQuickItem* focused = scene.window->activeFocusItem();
    saveScreenshot(scene.window, "products_type_missed.png");
    ADD_FAILURE() << "typing into " << name.toStdString() << " at " << at.x() << "," << at.y() << " " << at.width()
                  << "x" << at.height() << " left \"" << field->property("text").toString().toStdString()
                  << "\"; the keys went to " << (focused ? focused->objectName().toStdString() + " (" + focused->metaObject()->className() + ")" : "nothing");
  }
}

// A form's barcode image button: usable only with a barcode that is more than
// blanks; pressed, the barcode dialog opens over the form with the barcode and
// the name as typed, and its Close leaves the form open.
void checkBarcodeImageButton(QmlScene& scene, AppServices& services, const QString& field, const QString& button,
                             const QString& barcode, const QString& name, const QString& screenshot) {
  SCOPED_TRACE(button.toStdString());
  for (const QString& none : {QString(), QString("   ")}) {
    type(scene, field, none);
    ASSERT_TRUE(scene.item(button));
    EXPECT_FALSE(scene.item(button)->isEnabled()) << "barcode \"" << none.toStdString() << "\"";
  }
  type(scene, field, barcode);
  ASSERT_TRUE(spinUntil([&] { return scene.item(button)->isEnabled(); }));
  scene.screenshot(screenshot + "_button.png");
  const int before = services.ui().dialogCount();
  press(scene, button);
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents().endsWith("ProductBarcodeDialog"); }))
      << services.ui().dialogComponents().join(", ").toStdString();
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* picture = scene.item("productBarcodeImage");
    return picture && picture->isVisible() && picture->property("text").toString() == barcode;
  }, 60000));
  EXPECT_EQ(scene.text("productBarcodeName"), name);
  scene.screenshot(screenshot + "_dialog.png");
  press(scene, "productBarcodeClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == before; }));
}

bool toastIs(AppServices& services, const QString& text) {
  return spinUntil([&] { return services.ui().toastMessage() == text; });
}

// A toast newer than `since` (the serial read before the action) reads `text`: the
// same words as the toast before it must not pass for the answer to this action.
bool newToastIs(AppServices& services, int since, const QString& text) {
  return spinUntil([&] { return services.ui().toastSerial() > since && services.ui().toastMessage() == text; });
}

// A row (or card) opens the product's details; its Edit opens the editor over them.
void openEditor(QmlScene& scene, const QString& name) {
  press(scene, name);
  ASSERT_TRUE(scene.waitItem("detailsEdit"));
  press(scene, "detailsEdit");
}

// The editor has closed over the details; Close takes them away too.
void closeDetails(QmlScene& scene, AppServices& services) {
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"ProductDetailsDialog"}; }));
  press(scene, "detailsClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
}

class ProductScreens : public SharedShopTest<ProductsShop> {};

TEST_F(ProductScreens, PageInListAndGridWithSearchAndFilters) {
  QmlScene scene(*shop_->services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading() && page->rowModel().count() > 0; }));
  const int all = page->rowModel().count();
  EXPECT_EQ(scene.text("productsTitle"), "Products");
  EXPECT_EQ(scene.text("productsShown"), QString("%1 of %1 shown").arg(all));
  scene.screenshot("products_page_list.png");

  // "/" puts the keyboard in the search; the list follows every keystroke.
  pressKey(scene, Qt::Key_Slash);
  for (QChar ch : QString("crois")) QTest::keyClick(scene.window, ch.toLatin1());
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() < all; }));
  for (const auto& r : page->rowModel().records()) EXPECT_TRUE(r.name.contains("crois", Qt::CaseInsensitive));
  type(scene, "productsSearch", "no such product anywhere");
  EXPECT_EQ(shop_->services->ui().dialogCount(), 0);  // "n" typed in the search is text, not a shortcut
  EXPECT_EQ(page->rowModel().count(), 0);
  EXPECT_EQ(scene.text("productsEmptyText"), "No products match these filters");
  type(scene, "productsSearch", "");
  EXPECT_EQ(page->rowModel().count(), all);

  press(scene, "filterChip-missingCost");
  EXPECT_EQ(page->filter(), int(products::Filter::missingCost));
  press(scene, "filterChip-all");
  EXPECT_EQ(page->rowModel().count(), all);

  press(scene, "productsSort");
  press(scene, "sortOption-1");
  EXPECT_EQ(page->sort(), int(products::Sort::nameDesc));

  press(scene, "viewGrid");
  EXPECT_TRUE(page->gridView());
  ASSERT_TRUE(scene.waitItem("productsGrid"));
  scene.screenshot("products_page_grid.png");
  press(scene, "viewList");
  EXPECT_FALSE(page->gridView());

  // A category narrows the list; "All" brings everything back.
  const QVariantList targets = page->moveTargets();
  ASSERT_FALSE(targets.isEmpty());
  const QString first = targets.first().toMap().value("name").toString();
  press(scene, "category-" + first);
  ASSERT_TRUE(spinUntil([&] { return page->title() == first && !page->loading(); }));
  press(scene, "categoryAll");
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() == all && !page->loading(); }))
      << page->rowModel().count() << " of " << all << ", " << page->title().toStdString();
}

TEST_F(ProductScreens, AddEditSellRenameAdjustAndMove) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));

  // ---- add, with stock kept and an opening count ----
  press(scene, "newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductSubmit"));
  type(scene, "productName", "Saffron Cortado");
  type(scene, "newSellingPrice", "12");
  type(scene, "newCostPrice", "4");
  EXPECT_TRUE(scene.text("newMargin").contains("67% margin"));
  press(scene, "newStockMode");
  press(scene, "stockMode-track");
  type(scene, "newStock", "20");
  scene.screenshot("products_add_form.png");
  press(scene, "addProductSubmit");
  ASSERT_TRUE(toastIs(services, "Product Added"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));  // the form has closed
  type(scene, "productsSearch", "Saffron Cortado");
  ASSERT_TRUE(rowShows(scene, "productRow-Saffron Cortado"));
  std::optional<POSProduct> made = shop_->product("Saffron Cortado");
  ASSERT_TRUE(made);
  EXPECT_EQ(products::stockOf(*made), 20);

  // ---- editor: two sizes and an add-on ----
  openEditor(scene, "productRow-Saffron Cortado");
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("editorTab-1"); }));
  press(scene, "editorTab-1");
  press(scene, "preset-1");  // Regular · Large
  type(scene, "sizePrice-0", "13");  // a new price for the default size
  type(scene, "sizePrice-1", "15");
  type(scene, "sizeCost-1", "5");
  press(scene, "editorTab-2");
  press(scene, "addAddon");
  type(scene, "addonName-0", "Oat milk");
  type(scene, "addonPrice-0", "2");
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  EXPECT_EQ(scene.text("addonBadge"), "1");
  scene.screenshot("products_editor_addons.png");
  press(scene, "editorSave");
  ASSERT_TRUE(toastIs(services, "Saved Saffron Cortado"));
  made = shop_->product("Saffron Cortado");
  ASSERT_EQ(made->productVariants.size(), 2);
  ASSERT_EQ(made->productAddons.size(), 1);
  // The stored "Default" shows as "Regular" and is not renamed for it.
  EXPECT_EQ(made->defaultVariant()->name, "Default");
  EXPECT_EQ(made->defaultVariant()->sellingPrice, 1300);

  // ---- a sale while the editor is open, then a rename ----
  shop_->sell(*made, 3);
  EXPECT_EQ(products::stockOf(*shop_->product("Saffron Cortado")), 17);
  press(scene, "editorTab-0");
  type(scene, "productName", "Saffron Cortado Classic");
  scene.screenshot("products_editor_basics.png");
  QTest::keyClick(scene.window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(toastIs(services, "Saved Saffron Cortado Classic"));
  made = shop_->product("Saffron Cortado Classic");
  ASSERT_TRUE(made);
  EXPECT_EQ(products::stockOf(*made), 17) << "the rename put back the stock the sale had taken";

  // ---- a counted stock, with its reason ----
  type(scene, "stockNow", "25");
  press(scene, "editorSave");
  ASSERT_TRUE(scene.waitItem("stockAdjustSave"));
  EXPECT_EQ(scene.text("stockAdjustCurrent"), "Current stock: 17");
  EXPECT_EQ(scene.text("stockAdjustDifference"), "+8");
  EXPECT_FALSE(scene.item("stockAdjustSave")->isEnabled());  // no reason yet
  press(scene, "stock-adjust-reason");
  press(scene, "stockAdjustReason-3");  // Received
  type(scene, "stock-adjust-note", "delivery 42");
  scene.screenshot("products_stock_dialog.png");
  const int beforeCount = services.ui().toastSerial();
  press(scene, "stockAdjustSave");
  ASSERT_TRUE(newToastIs(services, beforeCount, "Saved Saffron Cortado Classic"));
  made = shop_->product("Saffron Cortado Classic");
  EXPECT_EQ(products::stockOf(*made), 25);
  const QList<StockMovement> moves = await(services.api<PosProducts>().getStockMovements(*made->id));
  ASSERT_FALSE(moves.isEmpty());
  bool counted = false;
  for (const auto& m : moves) counted = counted || (m.reason == "received" && m.note == "delivery 42");
  EXPECT_TRUE(counted);

  // Escape with nothing unsaved closes the editor.
  pressKey(scene, Qt::Key_Escape);
  closeDetails(scene, services);

  // ---- a new price in place: "from" on two prices is not editable in place ----
  ASSERT_TRUE(spinUntil([&] { return scene.item("priceShown-Saffron Cortado Classic") != nullptr; }));
  EXPECT_FALSE(scene.item("priceShown-Saffron Cortado Classic")->isEnabled());

  // ---- a new category, and the product moved into it ----
  press(scene, "addCategoryButton");
  ASSERT_TRUE(scene.waitItem("categorySubmit"));
  press(scene, "categorySubmit");
  EXPECT_EQ(scene.text("categoryNameError"), "Please enter a name");
  type(scene, "categoryName", "Seasonal");
  scene.screenshot("products_category_form.png");
  press(scene, "categorySubmit");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("category-Seasonal") != nullptr; }));

  press(scene, "rowSelect-Saffron Cortado Classic");
  ASSERT_TRUE(scene.waitItem("selectionBar"));
  EXPECT_EQ(scene.text("selectionCount"), "1 selected");
  scene.screenshot("products_selection.png");
  press(scene, "bulkMove");
  press(scene, "moveTo-Seasonal");
  ASSERT_TRUE(toastIs(services, "Moved 1 to Seasonal"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));  // the form has closed
  made = shop_->product("Saffron Cortado Classic");
  std::optional<QString> seasonal;
  for (const auto& c : await(services.api<PosCategories>().getAllCategories()))
    if (c.name == "Seasonal") seasonal = c.id;
  EXPECT_EQ(made->categoryId, seasonal);

  // The till sells it at the price now in the catalogue.
  shop_->sell(*made, 1);
  EXPECT_EQ(products::stockOf(*shop_->product("Saffron Cortado Classic")), 24);
}

// What the editor saved is what it shows when it is opened again: each size row
// with its name, price, cost and default mark, each add-on with its price (a free
// one with none), and "No changes"; an unsaved edit dropped with Discard does not
// come back.
TEST_F(ProductScreens, ASavedDraftComesBackWhenTheEditorIsReopened) {
  AppServices& services = *shop_->services;
  const QJsonObject body{{"name", "Draft Latte"}, {"price", 400}, {"costPrice", 150}};
  ASSERT_TRUE(await(services.api<PosProducts>().addProduct(body)).has_value());
  services.api<BillingStores>().cache().invalidateProducts();  // added behind the catalogue cache's back
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));
  type(scene, "productsSearch", "Draft Latte");
  ASSERT_TRUE(rowShows(scene, "productRow-Draft Latte"));

  const auto openLatte = [&] {
    openEditor(scene, "productRow-Draft Latte");
    return scene.waitItem("editorSave") &&
           spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("editorTab-1"); });
  };
  ASSERT_TRUE(openLatte());
  press(scene, "editorTab-1");
  press(scene, "preset-0");  // Small · Medium · Large; Small keeps the stored price and cost
  type(scene, "sizePrice-1", "4.75");
  type(scene, "sizeCost-1", "1.8");
  type(scene, "sizePrice-2", "5.5");
  press(scene, "sizeSetDefault-2");
  press(scene, "editorTab-2");
  press(scene, "addAddon");
  type(scene, "addonName-0", "Extra shot");
  type(scene, "addonPrice-0", "1.25");
  press(scene, "addAddon");
  type(scene, "addonName-1", "Cinnamon");  // free
  press(scene, "editorSave");
  ASSERT_TRUE(toastIs(services, "Saved Draft Latte"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  press(scene, "editorClose");  // nothing unsaved: closes at once
  closeDetails(scene, services);

  ASSERT_TRUE(openLatte());
  press(scene, "editorTab-1");
  ASSERT_TRUE(scene.waitItem("sizeName-2"));
  struct SizeSeen {
    const char* name;
    const char* price;
    const char* cost;
    bool isDefault;
  };
  const SizeSeen sizes[] = {{"Small", "4.00", "1.50", false}, {"Medium", "4.75", "1.80", false}, {"Large", "5.50", "", true}};
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i);
    EXPECT_EQ(scene.text("sizeName-" + n), sizes[i].name) << i;
    EXPECT_EQ(scene.text("sizePrice-" + n), sizes[i].price) << i;
    EXPECT_EQ(scene.text("sizeCost-" + n), sizes[i].cost) << i;
    QQuickItem* setDefault = scene.item("sizeSetDefault-" + n);
    ASSERT_TRUE(setDefault) << i;
    EXPECT_EQ(setDefault->isVisible(), !sizes[i].isDefault) << i;
  }
  press(scene, "editorTab-2");
  EXPECT_EQ(scene.text("addonName-0"), "Extra shot");
  EXPECT_EQ(scene.text("addonPrice-0"), "1.25");
  EXPECT_EQ(scene.text("addonName-1"), "Cinnamon");
  EXPECT_EQ(scene.text("addonPrice-1"), "");
  EXPECT_EQ(scene.text("addonBadge"), "2");
  EXPECT_EQ(scene.text("editorDirty"), "No changes");
  scene.screenshot("products_editor_reopened.png");

  // An edit dropped with Discard is gone at the next opening.
  type(scene, "addonName-0", "Double shot");
  press(scene, "editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  closeDetails(scene, services);
  ASSERT_TRUE(openLatte());
  press(scene, "editorTab-2");
  EXPECT_EQ(scene.text("addonName-0"), "Extra shot");
  press(scene, "editorClose");
  closeDetails(scene, services);

  // "Copy from…" on another product: the latte's add-ons, less a name already on a row
  // (in other capitals).
  ASSERT_TRUE(await(services.api<PosProducts>().addProduct(QJsonObject{{"name", "Draft Mocha"}, {"price", 450}})).has_value());
  services.api<BillingStores>().cache().invalidateProducts();
  page->retry();
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }));  // the person waits for the list
  type(scene, "productsSearch", "Draft Mocha");
  ASSERT_TRUE(rowShows(scene, "productRow-Draft Mocha"));
  openEditor(scene, "productRow-Draft Mocha");
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("editorTab-2"); }));
  press(scene, "editorTab-2");
  press(scene, "addAddon");
  type(scene, "addonName-0", "extra SHOT");
  press(scene, "copyAddonsFrom");
  ASSERT_TRUE(scene.waitItem("copyAddonsSearch"));
  type(scene, "copyAddonsSearch", "zzz");
  EXPECT_TRUE(scene.item("copyAddonsEmpty")->isVisible());
  EXPECT_EQ(scene.text("copyAddonsEmpty"), "No other products have add-ons yet.");
  type(scene, "copyAddonsSearch", "draft");
  ASSERT_TRUE(scene.waitItem("copyAddonsFrom-Draft Latte"));
  scene.screenshot("products_copy_addons.png");
  press(scene, "copyAddonsFrom-Draft Latte");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 2 && scene.item("addonName-1"); }));
  EXPECT_EQ(scene.text("addonName-0"), "extra SHOT");
  EXPECT_EQ(scene.text("addonName-1"), "Cinnamon");
  EXPECT_EQ(scene.text("addonPrice-1"), "");
  EXPECT_FALSE(scene.item("addonName-2"));
  // Closed without choosing: nothing more is copied.
  press(scene, "copyAddonsFrom");
  ASSERT_TRUE(scene.waitItem("copyAddonsClose"));
  press(scene, "copyAddonsClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 2; }));
  EXPECT_FALSE(scene.item("addonName-2"));
  press(scene, "editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  closeDetails(scene, services);
}

TEST_F(ProductScreens, PriceInPlaceAndBillingSwitch) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));
  type(scene, "productsSearch", "Butter Croissant");
  ASSERT_TRUE(scene.waitItem("priceShown-Butter Croissant"));
  press(scene, "priceShown-Butter Croissant");
  ASSERT_TRUE(scene.waitItem("priceField-Butter Croissant"));
  type(scene, "priceField-Butter Croissant", "9.75");
  pressKey(scene, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return shop_->product("Butter Croissant")->defaultVariant()->sellingPrice == 975; }));
  ASSERT_TRUE(spinUntil([&] { return !scene.item("priceField-Butter Croissant")->isVisible(); }));

  press(scene, "billingSwitch-Butter Croissant");
  ASSERT_TRUE(spinUntil([&] { return !shop_->product("Butter Croissant")->isActive; }));
  press(scene, "billingSwitch-Butter Croissant");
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
  type(scene, "productName", "Pandan Scone");
  type(scene, "newSellingPrice", "6");
  type(scene, "newMinStock", "3");
  checkBarcodeImageButton(scene, services, "newBarcode", "newBarcodeImageButton", "SCN-001", "Pandan Scone",
                          "products_add_barcode");
  press(scene, "newStockMode");
  press(scene, "stockMode-track");
  press(scene, "newUnit");
  press(scene, "newUnit");  // opened and closed again: the unit stays
  press(scene, "newTaxGroup");
  press(scene, "newTaxGroup");
  press(scene, "photoLinkButton");
  type(scene, "imageAddress", "http://pictures.example/scone.png");
  EXPECT_EQ(scene.text("imageLinkError"), "Enter a full link starting with https://");
  type(scene, "imageAddress", "");
  press(scene, "newActive");  // added hidden
  press(scene, "addProductSubmit");
  ASSERT_TRUE(toastIs(services, "Product Added"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));  // the form has closed
  std::optional<POSProduct> scone = shop_->product("Pandan Scone");
  ASSERT_TRUE(scone);
  EXPECT_FALSE(scone->isActive);
  EXPECT_EQ(products::minStockAlertOf(*scone), 3);
  press(scene, "newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductCancel"));
  press(scene, "addProductCancel");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  press(scene, "newProductButton");
  ASSERT_TRUE(scene.waitItem("addProductClose"));
  press(scene, "addProductClose");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));

  // The editor on it.
  type(scene, "productsSearch", "Pandan Scone");
  ASSERT_TRUE(rowShows(scene, "productRow-Pandan Scone"));
  openEditor(scene, "productRow-Pandan Scone");
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes" && scene.item("unit-kg"); }));
  EXPECT_EQ(scene.text("marginText"), QString("\u2014"));  // no cost given
  EXPECT_EQ(scene.text("profitLine"), "Add cost to see profit");
  press(scene, "unit-kg");
  press(scene, "taxChip-0");
  // The name as it stands in the editor, not as stored, goes to the barcode dialog.
  type(scene, "productName", "Pandan Scone Slice");
  checkBarcodeImageButton(scene, services, "barcodeField", "barcodeImageButton", "SCN-002", "Pandan Scone Slice",
                          "products_editor_barcode");
  type(scene, "warnBelow", "4");
  press(scene, "productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerSearch"));
  type(scene, "categoryPickerSearch", "zzzz");
  EXPECT_TRUE(scene.text("categoryPickerEmpty").startsWith("No category matches"));
  type(scene, "categoryPickerSearch", "");
  const QString firstCategory = page->moveTargets().first().toMap().value("name").toString();
  ASSERT_TRUE(scene.waitItem("categoryPick-" + firstCategory));
  press(scene, "categoryPick-" + firstCategory);
  ASSERT_TRUE(spinUntil([&] { return scene.text("categoryFieldText") == firstCategory; }));
  press(scene, "productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerNone"));
  press(scene, "categoryPickerNone");
  ASSERT_TRUE(spinUntil([&] { return scene.text("categoryFieldText") == "Choose category"; }));
  press(scene, "productCategory");
  ASSERT_TRUE(scene.waitItem("categoryPickerClose"));
  press(scene, "categoryPickerClose");

  // Sizes: custom sizes, one more, a new default, one removed, back to one price.
  press(scene, "editorTab-1");
  press(scene, "customSizes");
  press(scene, "addSize");
  type(scene, "sizeName-1", "Large");
  type(scene, "sizePrice-1", "8");
  type(scene, "sizeName-2", "Box");
  type(scene, "sizePrice-2", "20");
  press(scene, "sizeSetDefault-1");
  press(scene, "sizeRemove-2");
  press(scene, "editorTab-0");
  ASSERT_TRUE(scene.waitItem("openSizesTab"));
  press(scene, "openSizesTab");
  press(scene, "modeOnePrice");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents().endsWith("ConfirmDialog"); }));
  press(scene, "confirmYes");
  ASSERT_TRUE(scene.waitItem("customSizes"));
  EXPECT_EQ(scene.text("onePriceTitle"), "One price: AED 6.00");
  press(scene, "modeSizes");

  // Add-ons: one added and removed, a suggestion when the shop has some.
  press(scene, "editorTab-2");
  press(scene, "addAddon");
  press(scene, "addonRemove-0");
  if (QQuickItem* suggestion = scene.item("addonSuggestion-0")) {
    if (suggestion->isVisible()) press(scene, "addonSuggestion-0");
  }

  // Cancel asks; "Keep editing" keeps the draft; Close then Discard drops it.
  press(scene, "editorCancel");
  ASSERT_TRUE(scene.waitItem("confirmNo"));
  press(scene, "confirmNo");
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  press(scene, "editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  closeDetails(scene, services);
  scone = shop_->product("Pandan Scone");
  EXPECT_EQ(scone->productVariants.size(), 1);  // nothing of the discarded draft was sent

  // Delete from the editor.
  openEditor(scene, "productRow-Pandan Scone");
  ASSERT_TRUE(scene.waitItem("deleteProduct"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  press(scene, "deleteProduct");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(toastIs(services, "Product deleted"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
  EXPECT_FALSE(shop_->product("Pandan Scone"));
}

TEST_F(ProductScreens, SelectionBarStockDialogCancelAndCategoryDelete) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading() && page->rowModel().count() > 1; }));

  press(scene, "selectAllBox");
  EXPECT_EQ(page->selectionCount(), page->rowModel().count());
  press(scene, "bulkHide");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage().startsWith("Hid "); }));
  press(scene, "bulkShow");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage().startsWith("Showing "); }));
  press(scene, "clearSelection");
  EXPECT_EQ(page->selectionCount(), 0);

  // A product made here to be deleted from the bar.
  await(services.api<PosProducts>().addProduct(
      QJsonObject{{"name", "Throwaway"}, {"price", 100}, {"inventoryMode", "track"}, {"stock", 5}}));
  services.api<BillingStores>().cache().invalidateProducts();
  page->reloadAll();
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }));  // the person waits for the list
  type(scene, "productsSearch", "Throwaway");
  ASSERT_TRUE(rowShows(scene, "rowSelect-Throwaway"));
  press(scene, "rowSelect-Throwaway");
  press(scene, "bulkDelete");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(toastIs(services, "Deleted 1 product"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));  // the form has closed

  // The stock dialog's Cancel sends nothing.
  type(scene, "productsSearch", "");
  ASSERT_TRUE(spinUntil([&] { return page->rowModel().count() > 0; }));
  const QString name = page->rowModel().records().first().name;
  openEditor(scene, "productRow-" + name);
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  if (!scene.item("stockNow") || !scene.item("stockNow")->isVisible()) press(scene, "trackStockSwitch");
  const QString before = scene.text("stockNow");
  type(scene, "stockNow", QString::number(before.toLongLong() + 1));
  press(scene, "editorSave");
  ASSERT_TRUE(scene.waitItem("stockAdjustSave"));
  type(scene, "stock-adjust-count", "");
  EXPECT_FALSE(scene.item("stockAdjustSave")->isEnabled());
  press(scene, "stockAdjustCancel");
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"ProductDetailsDialog", "ProductEditorDialog"}; }));
  EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
  press(scene, "editorClose");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  closeDetails(scene, services);

  // A category made and deleted through its form.
  press(scene, "addCategoryButton");
  ASSERT_TRUE(scene.waitItem("categoryName"));
  type(scene, "categoryName", "Short lived");
  press(scene, "categorySubmit");
  ASSERT_TRUE(spinUntil([&] { return scene.item("category-Short lived") != nullptr; }));
  press(scene, "category-Short lived");
  ASSERT_TRUE(spinUntil([&] { return page->title() == "Short lived"; }));
  // A long press opens its form.
  QQuickItem* entry = scene.item("category-Short lived");
  const QPoint centre = entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint();
  QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 1; }));
  QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(scene.waitItem("categoryDelete"));
  press(scene, "categoryDelete");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  press(scene, "confirmYes");
  ASSERT_TRUE(toastIs(services, "Category deleted"));
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));  // the form has closed
  ASSERT_TRUE(spinUntil([&] { return page->title() == "Products" && scene.item("category-Short lived") == nullptr; }));

  // The grid's card opens the editor too.
  press(scene, "viewGrid");
  const QString first = page->rowModel().records().first().name;
  ASSERT_TRUE(scene.waitItem("productCard-" + first));
  openEditor(scene, "productCard-" + first);
  ASSERT_TRUE(scene.waitItem("editorSave"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
  press(scene, "editorClose");
  closeDetails(scene, services);
  press(scene, "viewList");
}

// The page over a server that refuses the first load: the error stays on the
// page with "Try again", which loads again.
TEST(ProductsPageViews, AFailedLoadOffersTryAgain) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "products", FakeReply::error(500, "database is locked"));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.waitItem("productsRetry"));
  const QJsonObject tea{{"id", "p1"}, {"licenseId", 1001}, {"name", "Mint Tea"}, {"isActive", true},
                        {"productVariants", QJsonArray{QJsonObject{{"id", "v1"}, {"licenseId", 1001}, {"name", "Default"},
                                                                   {"sellingPrice", 800}, {"isDefault", true}}}}};
  app.transport.only("GET", "products", FakeReply::ok(QJsonArray{tea}));
  press(scene, "productsRetry");
  ASSERT_TRUE(rowShows(scene, "productRow-Mint Tea"));
  EXPECT_FALSE(scene.item("productsRetry")->isVisible());
}

// A code another product holds, refused by the real server wherever a product is saved: Add
// Product, the editor and Bulk Edit each show the server's one refusal, which names the
// product holding the code, and keep nothing of it. The holder has the code in its own record
// only (what the products page shows and prints), which no unique index of the sizes guards.
TEST_F(ProductScreens, ABarcodeAnotherProductHasIsRefusedInOneWordingEverywhere) {
  AppServices& services = *shop_->services;
  const QString code = "4006381333931";
  std::optional<POSProduct> holder = shop_->product("Butter Croissant");
  ASSERT_TRUE(holder && holder->id);
  QJsonObject metadata = holder->metadata;
  metadata["barcode"] = code;
  ASSERT_TRUE(await(services.api<PosProducts>().updateProduct(*holder->id, QJsonObject{{"metadata", metadata}})));
  const QString said = QString::fromStdString(
      pos::service::product_refusals::BarcodeTaken(code.toStdString(), "Butter Croissant"));
  std::optional<POSProduct> club = shop_->product("Club Sandwich");
  ASSERT_TRUE(club && club->id);
  const QString clubBarcode = club->resolvedBarcode();

  QmlScene scene(services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ProductsPageController* page = pageOf(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->loadedOnce() && !page->loading(); }));

  // Each place: open it and type the code (returns the dialog the refusal leaves open), save,
  // then close it giving the edit up.
  struct Place {
    const char* name;
    std::function<void()> open;
    std::function<void()> save;
    const char* dialog;
    std::function<void()> close;
  };
  const QString bulkCell = "bulk-barcode-" + *club->id;
  auto closeConfirming = [&](const char* button) {
    press(scene, button);
    if (spinUntil([&] { return scene.item("confirmYes") != nullptr || services.ui().dialogCount() == 0; }) &&
        scene.item("confirmYes"))
      press(scene, "confirmYes");
  };
  const Place places[] = {
      {"Add Product",
       [&] {
         press(scene, "newProductButton");
         ASSERT_TRUE(scene.waitItem("addProductSubmit"));
         type(scene, "productName", "Second Croissant");
         type(scene, "newSellingPrice", "9");
         type(scene, "newBarcode", code);
       },
       [&] { press(scene, "addProductSubmit"); }, "AddProductDialog",
       [&] {
         closeConfirming("addProductClose");
         ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
       }},
      {"the editor",
       [&] {
         type(scene, "productsSearch", "Club Sandwich");
         ASSERT_TRUE(rowShows(scene, "productRow-Club Sandwich"));
         openEditor(scene, "productRow-Club Sandwich");
         ASSERT_TRUE(scene.waitItem("editorSave"));
         ASSERT_TRUE(spinUntil([&] { return scene.text("editorDirty") == "No changes"; }));
         type(scene, "barcodeField", code);
       },
       [&] { press(scene, "editorSave"); }, "ProductEditorDialog",
       [&] {
         EXPECT_EQ(scene.text("barcodeField"), code);  // the edit stays until given up
         EXPECT_EQ(scene.text("editorDirty"), "Unsaved changes");
         closeConfirming("editorClose");
         closeDetails(scene, services);
         type(scene, "productsSearch", "");
       }},
      {"Bulk Edit",
       [&] {
         press(scene, "bulkActionsButton");
         ASSERT_TRUE(scene.waitItem("bulk-edit-toggle"));
         scene.click("bulk-edit-toggle");
         scene.typeInto("bulkSearch", "Club Sandwich");  // its row is drawn, however long the list
         ASSERT_TRUE(scene.waitItem(bulkCell));
         scene.typeInto(bulkCell, code);
       },
       [&] { QTest::keyClick(scene.window, Qt::Key_Return); }, "BulkActionsDialog",
       [&] {
         ASSERT_TRUE(spinUntil([&] { return scene.text(bulkCell) == clubBarcode; }));  // put back
         press(scene, "bulkClose");
         ASSERT_TRUE(spinUntil([&] { return services.ui().dialogCount() == 0; }));
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    ASSERT_NO_FATAL_FAILURE(place.open());
    const int serial = services.ui().toastSerial();
    place.save();
    ASSERT_TRUE(newToastIs(services, serial, said)) << services.ui().toastMessage().toStdString();
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("toastText"); }));
    EXPECT_EQ(scene.text("toastText"), said);
    EXPECT_TRUE(services.ui().toastIsError());
    EXPECT_TRUE(services.ui().dialogComponents().endsWith(place.dialog))
        << services.ui().dialogComponents().join(", ").toStdString();
    scene.screenshot(QStringLiteral("barcode_taken_%1.png").arg(QString(place.name).replace(' ', '_')));
    ASSERT_NO_FATAL_FAILURE(place.close());
  }
  EXPECT_FALSE(shop_->product("Second Croissant"));
  EXPECT_EQ(shop_->product("Club Sandwich")->resolvedBarcode(), clubBarcode);
}

}  // namespace products_views
