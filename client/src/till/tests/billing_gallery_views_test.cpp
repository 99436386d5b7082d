// The billing and checkout screens at the till's size (1366x768) with the data
// a real shop has: long and Arabic names, five-figure amounts. Each screen is
// saved as a screenshot (build/client/screenshots, gallery_*.png) and checked
// for what a cashier trips over and a machine can see: touch targets under
// 44 px, a dialog that does not fit the window or squeezes its content, text
// drawn outside its place, interactive items on top of each other, and
// amounts cut short. Looks are judged under Xvfb (QT_QPA_PLATFORM=xcb); the
// checks hold under the offscreen platform too.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "models/customer.h"
#include "models/dining.h"
#include "models/product.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "test_support.h"
#include "app/qml_types.h"

using namespace rv;
using namespace rv::test;
using namespace rv::test::layout;

namespace {

// These four texts are the stress cases the tests share: two long Latin names that need far more
// room than usual, and two Arabic ones that run right to left. A shorter replacement would leave
// the layout checks passing without testing much.
const QString kLongProduct = QStringLiteral("Slow-Roasted Lamb Shoulder with Saffron Rice, Pomegranate and Pistachio");
const QString kArabicProduct = QStringLiteral("قهوة عربية بالهيل والزعفران");
const QString kLongCustomer = QStringLiteral("Alexandra Konstantinopoulou-Fitzgerald");
const QString kArabicCustomer = QStringLiteral("عبدالرحمن بن محمد الهاشمي");

// ---- the scene ----

// Like QmlScene, at the till's size and with the main window's Material colours,
// so what the screenshots show is what the cashier sees.
class GalleryScene {
 public:
  // Builds the window from QML text: `body` is placed inside ShopWindow, and DialogHost comes
  // after it, so dialogs stack above the page. With an empty body the scene is just a window that
  // can show dialogs.
  explicit GalleryScene(AppServices& services, const QByteArray& body = {}) {
    // The engine has to be configured with the services before loadData, which creates the window
    // and the objects in `body` that use them.
    configureEngine(engine, services);
    // The program's window type, so controls and dialogs look as in the application.
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Ravelto\nimport Ravelto.Core\n"
                    "ShopWindow { width: " + QByteArray::number(kWindowWidth) + "; height: " +
                        QByteArray::number(kWindowHeight) + "; visible: true\n" + body +
                        "\nDialogHost { anchors.fill: parent } }",
                    QUrl("qrc:/test/GalleryScene.qml"));
    // value(0) gives null when the QML did not load, so `window` stays null. The tests assert it
    // before using the scene, because most helpers dereference it.
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) (void)QTest::qWaitForWindowExposed(window, kLeastWaitMs);
  }
  QQuickItem* rootItem() const {
    // Climbs to the item that has no parent, so a search from here covers dialogs and tips too: Qt
    // Quick Controls puts popups in an overlay beside the page's content, not inside it.
    QQuickItem* root = window->contentItem();
    while (root->parentItem()) root = root->parentItem();
    return root;
  }
  QQuickItem* item(const QString& name) const { return findItem(rootItem(), name); }
  // Looks the item up afresh on each poll, since it may be created, or replaced, while waiting.
  // Visible does not mean fully drawn: an item in a dialog that is still fading in already counts.
  bool waitItem(const QString& name, int ms = 10000) const {
    return spinUntil([&] { return item(name) && item(name)->isVisible(); }, ms);
  }
  // The popup item of the dialog on top of the stack.
  QQuickItem* topDialog() const {
    // Each match overwrites the one before, so the last popup in collectShown's order is the
    // answer, and null means that no popup is shown. Tips are popups as well, so one on screen
    // could be returned here.
    QList<QQuickItem*> shown;
    collectShown(rootItem(), shown);
    QQuickItem* top = nullptr;
    // QQuickPopupItem is a private Qt class, so it is recognised by its class name instead of by a
    // cast.
    for (QQuickItem* i : shown)
      if (i->inherits("QQuickPopupItem")) top = i;
    return top;
  }
  // Sends a real mouse click to the item's centre in scene coordinates, so something lying on top
  // would receive it instead: an item of 100x44 at (10, 20) is clicked at (60, 42). ASSERT_TRUE
  // only leaves this helper, and the calling test runs on with the failure recorded. The 150 ms
  // afterwards let the handlers and bindings run.
  void click(const QString& name) const {
    QQuickItem* i = item(name);
    ASSERT_TRUE(i) << name.toStdString();
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(150);
  }
  // A missing item reads as an empty string, so a poll may ask before the item exists. An empty
  // result does not tell a missing item from one without text.
  QString text(const QString& name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
  void screenshot(const QString& file) const {
    spinFor(400);  // let the open transitions end
    saveScreenshot(window, file);
  }
  // The engine owns the window, and `window` below only borrows it. The engine also uses the
  // services, so the tests declare FakeAppServices before the scene and it is destroyed after it.
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
};

// Puts each fault on its own line, indented by two blanks; the callers print the first indent
// themselves.
QString joined(const QStringList& faults) { return faults.join(QStringLiteral("\n  ")); }

// ---- sample data ----

POSProduct product(const QString& id, const QString& name, QList<QPair<QString, qint64>> sizes,
                   QList<QPair<QString, qint64>> addons = {}) {
  // Sizes and add-ons get ids from their position: the first size of "p1" is "p1-v0", its second
  // add-on "p1-a1". Cart lines in this file refer to products by these ids, so the scheme and the
  // order of the lists matter. Prices are in hundredths: 1234550 is 12,345.50.
  POSProduct p;
  p.id = id;
  p.name = name;
  for (int i = 0; i < sizes.size(); ++i) {
    POSProductVariant v;
    v.id = id + "-v" + QString::number(i);
    v.productId = id;
    v.name = sizes[i].first;
    v.sellingPrice = sizes[i].second;
    p.productVariants.append(v);
  }
  for (int i = 0; i < addons.size(); ++i)
    p.productAddons.append(POSProductAddon{QJsonObject{
        {"id", id + "-a" + QString::number(i)}, {"name", addons[i].first}, {"price", double(addons[i].second)}}});
  return p;
}

// The billing page test waits until its grid counts exactly these five products, so a product
// added or removed here changes that number too.
QJsonArray catalogueJson() {
  QJsonArray out;
  const QList<POSProduct> products = {
      product("p1", kLongProduct, {{"Family platter", 1234550}}),
      product("p2", kArabicProduct, {{"Regular", 1800}}),
      product("p3", "Latte", {{"Regular", 1250}}),
      product("p4", "Chicken Shawarma Wrap", {{"Regular", 2200}}),
      product("p5", "Fresh Orange Juice", {{"Large", 1500}}),
  };
  for (const POSProduct& p : products) {
    QJsonObject o = p.toJson();
    // One product stays without metadata so that the catalogue holds both kinds. The others get
    // distinct barcodes because the id is appended, as in "62910415002p1".
    if (p.name != "Latte") o["metadata"] = QJsonObject{{"barcode", "62910415002" + p.id.value_or("")}};
    out.append(o);
  }
  return out;
}

POSCustomer customer(const QString& id, const QString& name, const QString& phone, qint64 balance = 0) {
  POSCustomer c;
  c.id = id;
  c.customerId = "CUS-" + id;
  c.fullName = name;
  c.phone = phone;
  c.email = id + "@example.test";
  c.creditBalance = balance;
  return c;
}

// The amounts agree with each other: 1234550 - 123455 discount + 61728 tax - 23 rounding + 1500
// delivery = 1174300. Change one and the grand total must follow, as must the "11,743.00" the
// tests expect. The reply is the same whatever cart is sent, and its shift is the one scriptShift
// opens.
QJsonObject bigQuoteJson() {
  return {{"id", ""},
          {"items", QJsonArray{}},
          {"taxMethod", "exclusive"},
          {"subtotalAmount", 1234550},
          {"subtotalExTaxAmount", 1234550},
          {"taxAmount", 61728},
          {"discountAmount", 123455},
          {"roundingAmount", -23},
          {"deliveryFee", 1500},
          {"grandTotal", 1174300},
          {"balanceAmount", 1174300},
          {"shiftId", "sh1"}};
}

// The variant is always the product's first size ("-v0"), matching the ids that product() gives.
// The quantity is set afterwards because fromProduct is not given one.
OrderItemModel line(const QString& id, const QString& name, const QString& size, double quantity, qint64 price) {
  OrderItemModel l = OrderItemModel::fromProduct("", name, id, "pc", id + "-v0", price, size);
  l.id = "line-" + id;
  l.quantity = quantity;
  return l;
}

// The lines add up to 1146750, which is neither the subtotal nor the grand total of bigQuoteJson.
// A total computed from the cart would therefore differ from the quoted one the checkout test
// expects. The last line has no size name, which covers a line without a variant label.
CheckoutInputs bigOrder() {
  CheckoutInputs in;
  in.items = {line("p1", kLongProduct, "Family platter", 1, 1000000), line("p2", kArabicProduct, "Regular", 12, 1800),
              line("p3", "Latte", "Regular", 3, 1250), line("p4", "Chicken Shawarma Wrap", "Regular", 50, 2200),
              line("p5", "Fresh Orange Juice", "Large", 2, 1500), line("p6", "Mineral Water 500 ml", "", 24, 350)};
  in.notes = "Allergic to nuts; pack the sauces separately and ring the bell twice at the side door.";
  in.customer = customer("c1", kArabicCustomer, "+971 50 123 4567", 250000);
  in.orderType = OrderType::dineIn;
  RestaurantTable table;
  table.id = "t1";
  table.tableNumber = "T-12";
  table.name = "Terrace 12";
  in.table = table;
  return in;
}

// The signed-in user and the shift's staffId are both "u1", so the open shift belongs to this
// cashier. The reply must be scripted before the refresh, and await finishes the refresh before
// the test goes on to build its scene.
void scriptShift(FakeAppServices& app) {
  app.settings.userId = "u1";
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
}

// All fourteen tables stand on the first floor, s1, so the other three floors are tabs without
// tables. The active orders are empty, so even an occupied table has no open amount to show.
void scriptTables(FakeAppServices& app) {
  QJsonArray sections;
  const QStringList floors = {"Ground floor", "Rooftop terrace", "الطابق الأول", "Private dining"};
  for (int i = 0; i < floors.size(); ++i) {
    Section s;
    s.id = "s" + QString::number(i + 1);
    s.name = floors[i];
    s.displayOrder = i;
    sections.append(s.toMap());
  }
  QJsonArray tables;
  for (int i = 1; i <= 14; ++i) {
    RestaurantTable t;
    t.id = "t" + QString::number(i);
    t.tableNumber = i == 3 ? "VIP-Lounge-03" : "T-" + QString::number(i);
    t.sectionId = "s1";
    t.capacity = 2 + i % 6;
    // The occupied test comes first: 1, 5, 9 and 13 are occupied, then 2, 7 and 12 reserved, and
    // the other seven available. Up to 14 no number meets both conditions. Capacities run from 2
    // (table 6) to 7 (table 5).
    t.status = i % 4 == 1 ? TableStatus::occupied : (i % 5 == 2 ? TableStatus::reserved : TableStatus::available);
    tables.append(t.toMap());
  }
  app.transport.on("GET", "tables", FakeReply::ok(tables));
  app.transport.on("GET", "tables/sections", FakeReply::ok(sections));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
}

// ---- the dialogs opened with their properties ----

struct DialogCase {
  // Serves as the picture's file name and as the trace label that tells which dialog a failure
  // belongs to.
  const char* screenshot;
  const char* component;
  QVariantMap properties;
  const char* shownItem;  // an item that shows once the dialog's data is in
};

// Opens the dialogs one after another in a single scene and judges each alone. A layout fault is
// only an EXPECT, so the remaining dialogs are still checked, while a dialog that does not show or
// close ends the test, since it would spoil the cases after it.
TEST(BillingGallery, EachDialogFitsTheTillAndKeepsItsTargetsAndAmountsWhole) {
  TempAppData appData;
  FakeAppServices app;
  app.transport.on("GET", "products", FakeReply::ok(catalogueJson()));
  QJsonArray customers;
  customers.append(customer("c1", kLongCustomer, "+971 50 123 4567").toJson());
  customers.append(customer("c2", kArabicCustomer, "+971 55 765 4321").toJson());
  for (int i = 3; i <= 12; ++i)
    customers.append(customer("c" + QString::number(i), "Walk-in regular " + QString::number(i), "+971 4 000 00" + QString::number(i)).toJson());
  app.transport.on("GET", "customers", FakeReply::ok(customers));
  scriptTables(app);
  GalleryScene scene(app.services);
  ASSERT_TRUE(scene.window);

  // The ids must exist in the scripted replies or the wait for the shown item runs out: p1 is the
  // product with the long name, c2 the Arabic customer and t5 an occupied table.
  const QList<DialogCase> cases = {
      {"gallery_checkout_discount.png", "CheckoutDiscountDialog",
       {{"percentMode", false}, {"text", "12,345.50"}, {"currencyCode", "AED"}}, "discountField"},
      {"gallery_discount.png", "DiscountDialog",
       {{"percentMode", false}, {"text", "12345.50"}, {"currencyCode", "AED"}}, "discountValue"},
      {"gallery_discount_percent.png", "DiscountDialog",
       {{"percentMode", true}, {"text", "12.5"}, {"currencyCode", "AED"}}, "discountValue"},
      {"gallery_update_quantity.png", "UpdateQuantityDialog", {{"quantity", 1250}, {"unit", "kg"}}, "quantityValue"},
      {"gallery_order_notes.png", "OrderNotesDialog",
       {{"notes", "Allergic to nuts; pack the sauces separately and ring the bell twice at the side door."}},
       "orderNotesField"},
      {"gallery_product_picker.png", "ProductPickerDialog", {}, "pick-product-p1"},
      {"gallery_customer_picker.png", "SelectCustomerDialog",
       {{"selectedId", "c2"}, {"allowClear", true}, {"allowAdd", true}}, "clearCustomer"},
      {"gallery_table_picker.png", "SelectTableDialog", {{"selectedId", "t5"}}, "table-t5"},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.screenshot);
    const int id = app.ui.openDialog(c.component, c.properties);
    ASSERT_TRUE(scene.waitItem(c.shownItem));
    spinFor(300);
    scene.screenshot(c.screenshot);
    QQuickItem* dialog = scene.topDialog();
    ASSERT_TRUE(dialog);
    // Measured after the screenshot, whose own pause gives the opening transition time to end;
    // positions and sizes taken during it could be passing ones.
    const QStringList faults = layoutFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
    app.ui.dismissDialog(id, QVariant());
    // The next case must not start while this dialog is still there, or topDialog could return the
    // old one. The pause after it gives a popup that is still fading out time to leave the scene.
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));
    spinFor(200);
  }
}

// Both pickers are objects on this function's stack, and the dialogs hold only pointers to them.
// Being declared after the scene they are destroyed before it, so each dialog is dismissed, and
// its end awaited, while its picker still lives.
TEST(BillingGallery, ThePickersShowLongNamesAndFiveFigurePrices) {
  TempAppData appData;
  FakeAppServices app;
  GalleryScene scene(app.services);
  ASSERT_TRUE(scene.window);

  const POSProduct sized = product("p1", kLongProduct,
                                   {{"Family platter for six", 1234550}, {"Half", 650000}, {"Single", 8950},
                                    {kArabicProduct, 1800}});
  ProductVariantPicker sizes(sized, "AED", 100, [](POSProductVariant) {});
  int id = app.ui.openDialog("ProductVariantPickerDialog", {{"picker", QVariant::fromValue<QObject*>(&sizes)}});
  ASSERT_TRUE(scene.waitItem("variantRow-1"));
  // The row shows while the dialog still fades in; judge it once it is there whole.
  ASSERT_TRUE(spinUntil([&] { return scene.topDialog() && scene.topDialog()->opacity() >= 1; }, 10000));
  scene.screenshot("gallery_variant_picker.png");
  QStringList faults = layoutFaults(scene.topDialog());
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
  app.ui.dismissDialog(id, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));

  const POSProduct withAddons = product("p1", kLongProduct, {{"Regular", 1234550}},
                                        {{"Extra saffron rice with roasted nuts", 1234550}, {"Garlic sauce", 0},
                                         {"جبنة إضافية", 350}, {"Pickles", 0}, {"Double meat portion", 2500},
                                         {"Fresh bread basket", 800}, {"Hummus", 1200}, {"Tahini", 0}});
  // Three units at 1234550 make 3703650, or 37,036.50, so a line total stays at five figures even
  // when multiplied.
  OrderItemModel cartLine = line("p1", kLongProduct, "Regular", 3, 1234550);
  // Marks the first add-on as already chosen, so the dialog opens with a selected row. "p1-a0" is
  // the id product() gives that add-on, and the price and name repeat the ones above.
  cartLine.kotOptions = {{"p1-a0", 1234550}};
  cartLine.kotOptionNames = {{"p1-a0", "Extra saffron rice with roasted nuts"}};
  AddonPicker addons(cartLine, withAddons, [](auto, auto, bool) {});
  id = app.ui.openDialog("AddonPickerDialog", {{"picker", QVariant::fromValue<QObject*>(&addons)}});
  ASSERT_TRUE(spinUntil([&] { return scene.topDialog() && scene.topDialog()->opacity() >= 1; }, 10000));
  scene.screenshot("gallery_addon_picker.png");
  faults = layoutFaults(scene.topDialog());
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
  app.ui.dismissDialog(id, QVariant());
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));
}

// The checkout with a large order and a customer, in cash, with a wallet, and
// with a quote the server did not answer (the status line and its retry).
TEST(BillingGallery, TheCheckoutShowsALargeOrderWhole) {
  TempAppData appData;
  FakeAppServices app;
  scriptShift(app);
  app.transport.on("POST", "orders/quote", FakeReply::ok(bigQuoteJson()));
  scriptTables(app);
  GalleryScene scene(app.services);
  ASSERT_TRUE(scene.window);

  // detach() lets the checkout run on its own: the test operates the dialog instead of waiting for
  // its result.
  openCheckoutDialog(app.services, bigOrder(), [] {}).detach();
  ASSERT_TRUE(scene.waitItem("checkout-close"));
  // The dash stands in the total until the quote has arrived, so the exact amount is compared only
  // after it has gone.
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != "—"; }, 10000));
  EXPECT_EQ(scene.text("checkoutTotalDue"), "AED 11,743.00");
  // Types 1, 2, 0, 0, 0 on the dialog's own keypad, so that the cash screen is judged with an
  // entered amount instead of an empty one.
  scene.click("checkout-key-1");
  scene.click("checkout-key-2");
  scene.click("checkout-key-0");
  scene.click("checkout-key-0");
  scene.click("checkout-key-0");
  scene.screenshot("gallery_checkout_cash.png");
  QStringList faults = layoutFaults(scene.topDialog());
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();

  // The customer's balance of 250000 (2,500.00) is less than the 11,743.00 due, so the wallet
  // summary is seen with a balance that cannot cover the order.
  scene.click("method-Wallet");
  ASSERT_TRUE(scene.waitItem("walletSummary"));
  scene.screenshot("gallery_checkout_wallet.png");
  faults = layoutFaults(scene.topDialog());
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
  scene.click("method-Cash");

  // The quote fails: its error and "Retry" show under the amount area.
  app.transport.only("POST", "orders/quote", FakeReply::error(503, "The POS server is busy; try again in a moment."));
  // Changing the rounding makes the checkout ask for a new quote, which now meets the 503. The
  // failing reply has to be in place before this click, or the request could still get the good
  // quote.
  scene.click("roundTotalSwitch");
  ASSERT_TRUE(scene.waitItem("quoteRetry"));
  scene.screenshot("gallery_checkout_quote_failed.png");
  faults = layoutFaults(scene.topDialog());
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
}

// The billing screen through its host, as the main window shows it, over the
// given catalogue, with the large quote for any cart.
std::unique_ptr<GalleryScene> billingPageScene(FakeAppServices& app, const QJsonArray& products) {
  // The replies are scripted before the scene exists, because the page starts loading as it is
  // created. The scene comes back by pointer since its engine can be neither copied nor moved, and
  // `app` must outlive it.
  app.transport.on("GET", "products", FakeReply::ok(products));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  app.transport.on("POST", "orders/quote", FakeReply::ok(bigQuoteJson()));
  return std::make_unique<GalleryScene>(
      app.services,
      "BillingHost { id: host }\n"
      "Loader { objectName: \"hostLoader\"; anchors.fill: parent; sourceComponent: host.pageComponent }");
}

// Taps the products into the page's cart, one unit a tap.
void addToCart(const GalleryScene& scene, std::initializer_list<const char*> ids) {
  // Reaches the page's cart through its properties (billing, scope, actions) and calls
  // onAddProduct by name, so a renamed property or method shows up only at run time. The page must
  // already be in the scene. The callers wrap this in ASSERT_NO_FATAL_FAILURE because an ASSERT
  // here ends only the helper.
  auto* billing = qvariant_cast<QObject*>(scene.item("billingPage")->property("billing"));
  ASSERT_TRUE(billing);
  auto* actions = qvariant_cast<QObject*>(qvariant_cast<QObject*>(billing->property("scope"))->property("actions"));
  for (const char* id : ids) QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, id));
}

TEST(BillingGallery, TheBillingPageFillsTheWindow) {
  TempAppData appData;
  FakeAppServices app;
  const std::unique_ptr<GalleryScene> page = billingPageScene(app, catalogueJson());
  const GalleryScene& scene = *page;
  ASSERT_TRUE(scene.window);
  // Without a configured layout a grocery shop gets the retail layout.
  ASSERT_TRUE(scene.waitItem("retailLayout"));
  QQuickItem* grid = scene.item("retailGrid");
  ASSERT_TRUE(grid);
  ASSERT_TRUE(spinUntil([&] { return grid->property("count").toInt() == 5; }, 10000));
  ASSERT_NO_FATAL_FAILURE(addToCart(scene, {"p1", "p2", "p3", "p4"}));
  // The four products add up to 1239800 (12,398.00), so seeing 11,743.00 shows that the page
  // displays the server's quote and not its own sum. Only the end is compared, which leaves the
  // currency's form open.
  ASSERT_TRUE(spinUntil([&] { return scene.text("retailTotal").endsWith(" 11,743.00"); }, 10000))
      << scene.text("retailTotal").toStdString();
  scene.screenshot("gallery_billing_page.png");
  const QStringList faults = layoutFaults(scene.item("billingPage"));
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
}

// The cafeteria layout with three products in the cart: a card with its
// quantity bar keeps its name inside the card, and a line's "Add-ons" tip,
// once shown, leaves every line's figures in sight.
TEST(BillingGallery, TheCafeteriaCardsAndCartLinesKeepTheirFiguresInSight) {
  TempAppData appData;
  // Both settings are written once the temporary app data is in place and before the page is
  // built, since they decide which layout it gets.
  DB::configs().put("layout_type", "cafeteria");
  DB::configs().put("shop_type", "cafe");
  FakeAppServices app;
  // Each product has an add-on, so every cart line has the add-on button whose tip is examined
  // below.
  QJsonArray products;
  for (const POSProduct& p : {product("p1", "Butter Croissant", {{"Regular", 900}}, {{"Warm it", 0}}),
                              product("p2", kLongProduct, {{"Regular", 1234550}}, {{"Extra rice", 500}}),
                              product("p3", "Latte", {{"Regular", 1250}}, {{"Oat milk", 200}})})
    products.append(p.toJson());
  const std::unique_ptr<GalleryScene> page = billingPageScene(app, products);
  const GalleryScene& scene = *page;
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("cafeteriaLayout"));
  ASSERT_TRUE(scene.waitItem("category-all_products"));
  // The most-ordered reply is empty, so the test picks the chip with all products before it looks
  // for the cards.
  scene.click("category-all_products");
  ASSERT_TRUE(scene.waitItem("cafeteria-product-p3"));
  // p1 is added twice and becomes one line with quantity 2. That makes three lines, and the button
  // with index 2 belongs to the last of them.
  ASSERT_NO_FATAL_FAILURE(addToCart(scene, {"p1", "p1", "p2", "p3"}));
  ASSERT_TRUE(scene.waitItem("drawer-addons-2"));
  ASSERT_TRUE(scene.waitItem("product-card-quantity-p1"));
  spinFor(300);

  const auto rectOf = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
  // Each card with units in the cart: its name stands clear of the card's bottom edge.
  for (const char* id : {"p1", "p2", "p3"}) {
    SCOPED_TRACE(id);
    QQuickItem* card = scene.item(QStringLiteral("cafeteria-product-") + id);
    QQuickItem* name = scene.item(QStringLiteral("product-card-name-") + id);
    ASSERT_TRUE(card && name);
    const QRectF cardRect = rectOf(card);
    const QRectF nameRect = rectOf(name);
    // Text can be taller than the item that holds it, so the lower of the two bottoms counts. With
    // the name's top at 100, height 40 and content height 54, the text ends at 154; a card ending
    // at 156 leaves 2 px and fails, though the item's own bottom at 140 would pass.
    const qreal textBottom = nameRect.top() + name->property("contentHeight").toReal();
    EXPECT_GE(cardRect.bottom() - std::max(nameRect.bottom(), textBottom), 4.0)
        << "card bottom " << cardRect.bottom() << ", name bottom " << nameRect.bottom() << ", text bottom " << textBottom;
    EXPECT_GE(nameRect.left() - cardRect.left(), 4.0);
  }

  // The tip of each line's add-on button: every line's name, add-ons, unit
  // price, quantity and total stay uncovered.
  QList<QQuickItem*> lineTexts;
  {
    QList<QQuickItem*> shown;
    // Searches only inside the cart's lines and before a tip is shown, so the tip's own text is
    // never among those it must not cover.
    collectShown(scene.item("drawerLines"), shown);
    for (QQuickItem* i : shown)
      if (i->inherits("QQuickText") && !i->property("text").toString().isEmpty()) lineTexts << i;
  }
  // Guards the overlap check below, which would pass without testing a thing if no texts were
  // found: three lines with at least three texts each.
  ASSERT_GE(lineTexts.size(), 9);
  // Finds the tip by its words and returns the label's parent, so that the whole bubble is
  // measured and not just the text. It relies on no other visible text reading exactly "Add-ons".
  const auto tipShown = [&]() -> QQuickItem* {
    QList<QQuickItem*> shown;
    collectShown(scene.rootItem(), shown);
    for (QQuickItem* i : shown)
      if (i->inherits("QQuickText") && i->property("text").toString() == "Add-ons" && i->parentItem()) return i->parentItem();
    return nullptr;
  };
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    QQuickItem* button = scene.item("drawer-addons-" + QString::number(index));
    ASSERT_TRUE(button);
    button->setProperty("hoverEnabled", true);  // as on a desktop; the offscreen platform turns hover off
    QTest::mouseMove(scene.window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return tipShown() != nullptr; }, 5000));
    spinFor(600);  // the tip fades in
    QQuickItem* tip = tipShown();
    ASSERT_TRUE(tip);
    const QRectF tipRect = rectOf(tip);
    EXPECT_TRUE(QRectF(0, 0, kWindowWidth, kWindowHeight).contains(tipRect));
    for (QQuickItem* text : lineTexts) {
      // The intersection with the part of the text that is on screen; a tip that only touches a
      // text's edge gives an empty rectangle and passes.
      const QRectF covered = tipRect & shownRect(text);
      EXPECT_TRUE(covered.isEmpty()) << "the tip covers \"" << text->property("text").toString().toStdString() << "\"";
    }
    if (index == 1) scene.screenshot("gallery_cafeteria.png");
    // Moves the pointer to the window's lower left corner and waits for the tip to go. Otherwise
    // the next round could find this line's tip and measure it in place of its own.
    QTest::mouseMove(scene.window, QPoint(5, kWindowHeight - 5));
    ASSERT_TRUE(spinUntil([&] { return tipShown() == nullptr; }, 5000));
  }
  const QStringList faults = layoutFaults(scene.item("billingPage"));
  EXPECT_TRUE(faults.isEmpty()) << "  " << joined(faults).toStdString();
}

}  // namespace
