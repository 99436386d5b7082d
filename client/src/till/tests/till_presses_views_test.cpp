// The till as a cashier presses it, at the till's size (1366x768), over
// scripted server answers: every step is a click or keystrokes on the QML item
// found by its name, and each case checks the till's state and the request
// that follows. The dialogs that answer with a record (discount, customer,
// table) are pressed to their own buttons, so an answer the till drops fails here.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <tuple>

#include "db/main_db.h"
#include "models/dining.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "test_support.h"
#include "till/billing.h"
#include "till/checkout_controller.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr QSize kTill{1366, 768};

QJsonArray catalogue() {
  QJsonArray out;
  const char* rows[][3] = {{"p1", "Flat White", "1250"}, {"p2", "Croissant", "900"}};
  for (const auto& r : rows)
    out.append(QJsonObject{{"id", r[0]},
                           {"name", r[1]},
                           {"productVariants", QJsonArray{QJsonObject{{"id", QString(r[0]) + "-v"}, {"name", "Regular"},
                                                                      {"sellingPrice", QString(r[2]).toLongLong()}}}}});
  return out;
}

QJsonObject quoteJson(qint64 total, const QString& id = {}) {
  return {{"id", id},
          {"items", QJsonArray{}},
          {"taxMethod", "inclusive"},
          {"subtotalAmount", total},
          {"subtotalExTaxAmount", total},
          {"taxAmount", 0},
          {"discountAmount", 0},
          {"roundingAmount", 0},
          {"grandTotal", total},
          {"balanceAmount", id.isEmpty() ? total : 0},
          {"shiftId", "sh1"}};
}

QJsonArray customers() {
  return {QJsonObject{{"id", "c1"}, {"name", "Amal Haddad"}, {"phone", "+971501234567"}, {"creditBalance", 5000}},
          QJsonObject{{"id", "c2"}, {"name", "Omar Saleh"}, {"phone", "+971507654321"}, {"creditBalance", 0}}};
}

void scriptTables(FakeAppServices& app) {
  Section floor;
  floor.id = "s1";
  floor.name = "Ground floor";
  QJsonArray tables;
  for (int i = 1; i <= 3; ++i) {
    RestaurantTable t;
    t.id = "t" + QString::number(i);
    // The third is named the way some shops name theirs, the term included.
    t.tableNumber = i == 3 ? QStringLiteral("Table 3") : "T-" + QString::number(i);
    t.sectionId = "s1";
    t.capacity = 4;
    t.status = TableStatus::available;
    tables.append(t.toMap());
  }
  app.transport.on("GET", "tables", FakeReply::ok(tables));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{floor.toMap()}));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
}

void scriptShop(FakeAppServices& app) {
  app.settings.userId = "u1";
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  app.transport.on("GET", "products", FakeReply::ok(catalogue()));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "customers", FakeReply::ok(customers()));
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson(1250)));
  scriptTables(app);
}

// The billing page in the given layout with a flat white in the cart.
class TillScene {
 public:
  // `script`, when given, adds the test's own server answers before the page loads.
  explicit TillScene(const char* layout, const std::function<void(FakeAppServices&)>& script = {}) {
    DB::configs().put("layout_type", layout);
    DB::configs().put("shop_type", "cafe");
    scriptShop(app);
    if (script) script(app);
    openPage();
  }
  // The billing page built anew, as the side menu opens it.
  void openPage() {
    scene.reset();
    scene = std::make_unique<QmlScene>(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }",
                                       nullptr, kTill);
  }
  Billing* billing() const {
    return qobject_cast<Billing*>(qvariant_cast<QObject*>(scene->item("page")->property("billing")));
  }
  bool addFlatWhite() const {
    if (!spinUntil([&] { return billing() && billing()->data().products.size() == 2; }, 60000)) return false;
    QObject* actions = qvariant_cast<QObject*>(billing()->scope()->property("actions"));
    QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, "p1"));
    return spinUntil([&] { return billing()->data().items.size() == 1; }, 60000);
  }
  // Whether the newest quote request comes to satisfy `wanted` (waits for it).
  bool quoteComes(const std::function<bool(const QJsonObject&)>& wanted) const {
    return spinUntil([&] {
      const auto last = app.transport.lastBody("POST", "orders/quote");
      return last && wanted(last->toObject());
    }, 60000);
  }
  QJsonObject lastQuote() const {
    const auto last = app.transport.lastBody("POST", "orders/quote");
    return last ? last->toObject() : QJsonObject();
  }
  bool waitDialogGone(const QString& component) const {
    return spinUntil([&] { return !app.ui.dialogComponents().contains(component); }, 60000);
  }

  TempAppData appData;
  FakeAppServices app;
  std::unique_ptr<QmlScene> scene;  // after the services: the views go first
};

// Checkout of one 12.50 line of `name` in `size`, receipt ticked, 20 typed,
// Complete pressed; `completed` turns true when the sale is done.
void payTwentyWithAReceipt(AppServices& services, QmlScene& scene, const QString& name, const QString& size,
                           bool& completed) {
  CheckoutInputs in;
  OrderItemModel line;
  line.id = "l1";
  line.name = name;
  line.variantName = size;
  line.productId = "p1";
  line.variantId = "p1-" + size.toLower();
  line.quantity = 1;
  line.price = 1250;
  in.items = {line};
  openCheckoutDialog(services, in, [&completed] { completed = true; }).detach();
  ASSERT_TRUE(scene.waitItem("checkoutComplete", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("—"); }, 60000));
  ASSERT_TRUE(scene.item("printReceipt"));
  if (!scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");
  scene.click("checkout-key-2");
  scene.click("checkout-key-0");
  scene.click("checkoutComplete");
}

// Opens the checkout of one 12.50 flat white and waits for its quote;
// `completed` turns true when the sale is done.
void openFlatWhiteCheckout(AppServices& services, QmlScene& scene, bool& completed) {
  CheckoutInputs in;
  OrderItemModel latte;
  latte.id = "l1";
  latte.name = "Flat White";
  latte.variantName = "Regular";
  latte.productId = "p1";
  latte.variantId = "p1-v";
  latte.quantity = 1;
  latte.price = 1250;
  in.items = {latte};
  openCheckoutDialog(services, in, [&completed] { completed = true; }).detach();
  ASSERT_TRUE(scene.waitItem("checkoutComplete", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("\u2014"); }, 60000));
}

// Picks the customer Amal on the checkout's chip and pays from her wallet.
void payFromAmalsWallet(FakeAppServices& app, QmlScene& scene) {
  scene.click("checkoutCustomerChip");
  ASSERT_TRUE(scene.waitItem("customer-c1", 60000));
  scene.click("customer-c1");
  ASSERT_TRUE(spinUntil([&] { return !app.ui.dialogComponents().contains("SelectCustomerDialog"); }, 60000));
  ASSERT_TRUE(scene.waitItem("method-Wallet", 60000));
  scene.click("method-Wallet");
}

// Types on the keyboard, into whatever holds it, as a person does.
void typeKeys(QmlScene& scene, const QString& text) { typeByHand(scene.window, text); }

}  // namespace

// The cart's discount dialog: percentage on its own keypad, then Apply; then a
// fixed amount; then Remove Discount.
TEST(TillPresses, TheCartDiscountDialogSetsAndRemovesTheDiscount) {
  TillScene t("classic");
  ASSERT_TRUE(t.scene->waitItem("classicLayout", 60000));
  ASSERT_TRUE(t.addFlatWhite());

  struct Step {
    const char* mode;  // the mode button pressed, or null
    const char* keys;  // keypad keys pressed
    const char* finish;
    std::optional<double> percent;
    qint64 amount;
  };
  const Step steps[] = {
      {"discountPercentMode", "10", "discountApply", 10.0, 0},
      {"discountFixedMode", "2.5", "discountApply", std::nullopt, 250},
      {nullptr, "", "discountRemove", std::nullopt, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.finish + std::string(" ") + step.keys);
    t.scene->click("classicDiscount");
    ASSERT_TRUE(t.scene->waitItem("discountApply", 60000));
    spinFor(300);  // the dialog's open transition
    if (step.mode) t.scene->click(step.mode);
    // Clears what the dialog starts with, then types the value.
    for (int i = 0; i < 8; ++i) t.scene->click("keypad-backspace");
    for (const char* k = step.keys; *k; ++k) t.scene->click(QStringLiteral("keypad-") + QChar(*k));
    t.scene->click(step.finish);
    ASSERT_TRUE(t.waitDialogGone("DiscountDialog"));
    ASSERT_TRUE(spinUntil([&] {
      const auto& d = t.billing()->data();
      return d.discountPercent == step.percent && d.discountAmount == step.amount;
    }, 60000)) << t.billing()->data().discountAmount;
    // The next quote asks the server for that discount.
    EXPECT_TRUE(t.quoteComes([&](const QJsonObject& body) {
      return step.percent ? body.value("discountPercent").toDouble() == *step.percent
                          : !body.contains("discountPercent") && body.value("discountAmount").toInteger() == step.amount;
    })) << QJsonDocument(t.lastQuote()).toJson().toStdString();
  }
}

// The cafeteria cart's customer and table chips: a tap on a customer and on a
// table sets them on the order, and the next quote carries the customer.
TEST(TillPresses, TheCustomerAndTableChipsSetWhatIsPickedInTheirDialogs) {
  TillScene t("cafeteria");
  ASSERT_TRUE(t.scene->waitItem("cafeteriaCartDrawer", 60000));
  ASSERT_TRUE(t.addFlatWhite());

  t.scene->click("customerChip");
  ASSERT_TRUE(t.scene->waitItem("customer-c1", 60000));
  t.scene->click("customer-c1");
  ASSERT_TRUE(t.waitDialogGone("SelectCustomerDialog"));
  ASSERT_TRUE(spinUntil([&] { return t.billing()->data().customer.has_value(); }, 60000));
  EXPECT_EQ(t.billing()->data().customer->id, QString("c1"));
  EXPECT_EQ(t.scene->item("customerChip")->property("label").toString(), "Amal Haddad");
  EXPECT_TRUE(t.quoteComes([](const QJsonObject& body) { return body.value("customerId").toString() == "c1"; }))
      << QJsonDocument(t.lastQuote()).toJson().toStdString();

  ASSERT_TRUE(t.scene->waitItem("tableChip"));
  t.scene->click("tableChip");
  ASSERT_TRUE(t.scene->waitItem("table-t2", 60000));
  spinFor(300);
  t.scene->click("table-t2");
  ASSERT_TRUE(t.waitDialogGone("SelectTableDialog"));
  ASSERT_TRUE(spinUntil([&] { return t.billing()->data().table.has_value(); }, 60000));
  EXPECT_EQ(t.billing()->data().table->id, "t2");
  EXPECT_EQ(t.scene->item("tableChip")->property("label").toString(), "Table T-2");
  // A table whose own name says "Table" is not called "Table Table 3".
  t.scene->click("tableChip");
  ASSERT_TRUE(t.scene->waitItem("table-t3", 60000));
  spinFor(300);
  t.scene->click("table-t3");
  ASSERT_TRUE(t.waitDialogGone("SelectTableDialog"));
  ASSERT_TRUE(spinUntil([&] { return t.billing()->data().table && t.billing()->data().table->id == "t3"; }, 60000));
  EXPECT_EQ(t.scene->item("tableChip")->property("label").toString(), "Table 3");
  EXPECT_TRUE(seen::isSeen(t.scene->item("tableChip")));

  // "Clear customer" in the same dialog takes the customer off again.
  t.scene->click("customerChip");
  ASSERT_TRUE(t.scene->waitItem("clearCustomer", 60000));
  t.scene->click("clearCustomer");
  ASSERT_TRUE(t.waitDialogGone("SelectCustomerDialog"));
  EXPECT_TRUE(spinUntil([&] { return !t.billing()->data().customer.has_value(); }, 60000));
}

// The checkout's own customer chip and discount: the customer picked on
// screen brings the wallet, which pays the order; the discount typed in its
// dialog reaches the quote.
TEST(TillPresses, TheCheckoutTakesACustomerADiscountAndAWalletPaymentFromTheScreen) {
  TempAppData appData;
  FakeAppServices app;
  scriptShop(app);
  app.transport.on("POST", "orders", FakeReply::ok(quoteJson(1250, "o1")));
  QmlScene scene(app.services, {}, nullptr, kTill);
  CheckoutInputs in;
  OrderItemModel latte;
  latte.id = "l1";
  latte.name = "Flat White";
  latte.variantName = "Regular";
  latte.productId = "p1";
  latte.variantId = "p1-v";
  latte.quantity = 1;
  latte.price = 1250;
  in.items = {latte};
  bool completed = false;
  openCheckoutDialog(app.services, in, [&] { completed = true; }).detach();
  ASSERT_TRUE(scene.waitItem("checkoutCustomerChip", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("—"); }, 60000));
  if (scene.item("printReceipt") && scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");

  scene.click("checkoutDiscountLabel");
  ASSERT_TRUE(scene.waitItem("discountField", 60000));
  spinFor(300);
  scene.typeInto("discountField", "2.5");
  scene.click("discountApply");
  ASSERT_TRUE(spinUntil([&] { return !app.ui.dialogComponents().contains("CheckoutDiscountDialog"); }, 60000));
  ASSERT_TRUE(spinUntil([&] {
    const auto body = app.transport.lastBody("POST", "orders/quote");
    return body && body->toObject().value("discountAmount").toInteger() == 250;
  }, 60000));

  EXPECT_FALSE(scene.item("method-Wallet") && scene.item("method-Wallet")->isVisible());
  ASSERT_NO_FATAL_FAILURE(payFromAmalsWallet(app, scene));
  ASSERT_TRUE(spinUntil([&] { return scene.item("checkoutComplete")->isEnabled(); }, 60000));
  scene.screenshot("checkout_wallet_pressed.png");
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return completed; }, 60000)) << app.ui.toastMessage().toStdString();
  const QJsonObject order = app.transport.lastBody("POST", "orders")->toObject();
  EXPECT_EQ(order.value("customerId").toString(), "c1");
  EXPECT_EQ(order.value("discountAmount").toInteger(), 250);
  const QJsonArray payments = order.value("payments").toArray();
  ASSERT_EQ(payments.size(), 1);
  EXPECT_EQ(payments[0]["paymentMethod"].toString(), "credit");
}

// Completing a sale with no shift open, by wallet or in cash: the dialog says
// what is missing and what to do, under the sale's lines, for as long as no
// shift is open (a notice that went by in two seconds was missed), and sends
// nothing. Once a shift is open the words go and the same press sells.
TEST(TillPresses, CompletingWithNoShiftOpenSaysInTheDialogToOpenAShiftUntilOneIsOpen) {
  for (const char* method : {"Wallet", "Cash"}) {
    SCOPED_TRACE(method);
    TempAppData appData;
    FakeAppServices app;
    scriptShop(app);
    ShiftService& shifts = app.services.api<ShiftService>();
    shifts.clearLocalShift();
    app.transport.on("POST", "orders", FakeReply::ok(quoteJson(1250, "o1")));
    QmlScene scene(app.services, {}, nullptr, kTill);
    bool completed = false;
    ASSERT_NO_FATAL_FAILURE(openFlatWhiteCheckout(app.services, scene, completed));
    ASSERT_TRUE(scene.waitItem("checkoutCustomerChip", 60000));
    if (scene.item("printReceipt") && scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");
    if (QString(method) == "Wallet") {
      ASSERT_NO_FATAL_FAILURE(payFromAmalsWallet(app, scene));
    } else {
      scene.click("amount-received-full");
    }
    ASSERT_TRUE(spinUntil([&] { return scene.item("checkoutComplete")->isEnabled(); }, 60000));

    scene.click("checkoutComplete");
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("checkoutShiftNotice"); }))
        << app.ui.toastMessage().toStdString();
    EXPECT_EQ(scene.text("checkoutShiftNotice"), "No active shift found. Open a shift before taking a payment.");
    scene.screenshot(QStringLiteral("checkout_no_shift_%1.png").arg(method));
    // Still there when a notice would long have gone; nothing was sent.
    spinFor(UiService::kToastMs + 500);
    EXPECT_TRUE(seen::isSeen(scene.item("checkoutShiftNotice")));
    EXPECT_EQ(app.transport.count("POST", "orders"), 0);
    EXPECT_FALSE(completed);

    await(shifts.refreshShiftById("sh1"));
    EXPECT_TRUE(spinUntil([&] { return !scene.item("checkoutShiftNotice")->isVisible(); }, 60000));
    scene.click("checkoutComplete");
    EXPECT_TRUE(spinUntil([&] { return completed; }, 60000)) << app.ui.toastMessage().toStdString();
    EXPECT_EQ(app.transport.count("POST", "orders"), 1);
  }
}

// A sale with "Print receipt" on and no receipt printer at this till: the
// sale is kept, and the toast says that no receipt printer is set up, with
// the warning glyph where its icon belongs (never a word).
TEST(TillPresses, ACheckoutWithoutAReceiptPrinterSaysSoUnderTheWarningGlyph) {
  TempAppData appData;
  FakeAppServices app;
  scriptShop(app);
  app.transport.on("POST", "orders", FakeReply::ok(quoteJson(1250, "o1")));
  QmlScene scene(app.services, "", nullptr, kTill);
  bool completed = false;
  ASSERT_NO_FATAL_FAILURE(payTwentyWithAReceipt(app.services, scene, "Flat White", "Regular", completed));
  ASSERT_TRUE(spinUntil([&] { return completed; }, 60000)) << app.ui.toastMessage().toStdString();
  ASSERT_TRUE(spinUntil([&] { return scene.item("toast") && scene.item("toast")->isVisible(); }, 60000));
  EXPECT_EQ(scene.text("toastText"), "Checkout completed. Receipt printing failed: No receipt printer is set up.");
  EXPECT_EQ(scene.text("toastIcon"), QString::fromUtf8("\u26A0"));
  scene.screenshot("checkout_no_printer_toast.png");
}

// The classic bill beside the main window's side menu (92 px), at 1280x768
// and at 1920x1080: the name column keeps its 150 px whatever the barcode
// column holds, the columns stay whole, and where the bill column is narrower
// than the table the table scrolls sideways. Each size is saved and judged for
// clipped or overlapping text.
TEST(TillPresses, TheClassicBillKeepsItsNameColumnAndScrollsSidewaysAtEachScreenSize) {
  for (const QSize size : {QSize(1280, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(size.width());
    TempAppData appData;
    DB::configs().put("layout_type", "classic");
    FakeAppServices app;
    scriptShop(app);
    QmlScene scene(app.services,
                   "BillingPage { objectName: \"page\"; x: 92; width: parent.width - 92; height: parent.height }",
                   nullptr, size);
    ASSERT_TRUE(scene.waitItem("classicLayout", 60000));
    auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
    ASSERT_TRUE(spinUntil([&] { return billing->data().products.size() == 2; }, 60000));
    QObject* actions = qvariant_cast<QObject*>(billing->scope()->property("actions"));
    QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, "p1"));
    QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, "p2"));
    ASSERT_TRUE(scene.waitItem("classic-name-1", 60000));
    spinFor(300);

    QQuickItem* name = scene.item("classic-name-0");
    EXPECT_NEAR(name->width(), 150, 1);
    EXPECT_FALSE(name->property("truncated").toBool()) << "\"Flat White\" fits its column";
    QQuickItem* scroller = scene.item("classicBillScroller");
    ASSERT_TRUE(scroller);
    const qreal shown = scroller->width();
    const qreal table = scroller->property("contentWidth").toReal();
    EXPECT_GE(table, shown);
    if (table > shown) {
      // The table is wider than the bill column: it scrolls to its right end,
      // where the line total shows whole.
      QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier,
                        scroller->mapToScene(QPointF(shown - 20, 20)).toPoint());
      for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(scene.window, scroller->mapToScene(QPointF(shown - 20 - step * 40, 20)).toPoint(), 20);
      QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier,
                          scroller->mapToScene(QPointF(shown - 420, 20)).toPoint());
      ASSERT_TRUE(spinUntil([&] { return scroller->property("contentX").toReal() > 0; }, 60000));
      scroller->setProperty("contentX", table - shown);
      spinFor(200);
      QQuickItem* total = scene.item("classic-line-total-0");
      const QRectF seen = layout::shownRect(total);
      EXPECT_NEAR(seen.width(), total->width(), 1);
      scroller->setProperty("contentX", 0);
      spinFor(200);
    }
    scene.screenshot(QString("billing_classic_%1x%2.png").arg(size.width()).arg(size.height()));
    const QStringList faults = layout::layoutFaults(scene.item("page"), size);
    EXPECT_TRUE(faults.isEmpty()) << "  " << faults.join("\n  ").toStdString();
  }
}

// A sale of a Large Latte with "Print receipt" on, over a network printer: the
// printed line names its size, and the receipt ends with the shop's footer as
// the server's configuration holds it.
TEST(TillPresses, TheReceiptOfASaleNamesTheSizeAndEndsWithTheShopsFooter) {
  TempAppData appData;
  FakeAppServices app;
  scriptShop(app);
  FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  for (const auto& [key, value] : {std::pair{"branch_name", "Demo Cafe"}, std::pair{"branch_currency", "AED"},
                                   std::pair{"currency_multiplier", "100"}, std::pair{"license_id", "1001"},
                                   std::pair{"invoice_footer", "Shukran - see you tomorrow"}})
    DB::configs().put(key, value);
  MainDB::resetHeldValues();
  QJsonObject saved = quoteJson(1250, "o1");
  saved["billNo"] = "INV-7";
  saved["orderType"] = "pickup";
  saved["paidAmount"] = 1250;
  saved["items"] = QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Latte"}, {"variantName", "Large"},
                                          {"productId", "p1"}, {"variantId", "p1-large"}, {"quantity", 1},
                                          {"price", 1250}, {"totalAmount", 1250}}};
  app.transport.on("POST", "orders", FakeReply::ok(saved));
  QmlScene scene(app.services, {}, nullptr, kTill);
  bool completed = false;
  ASSERT_NO_FATAL_FAILURE(payTwentyWithAReceipt(app.services, scene, "Latte", "Large", completed));
  ASSERT_TRUE(spinUntil([&] { return completed && printer.jobs().size() == 1; }, 60000))
      << app.ui.toastMessage().toStdString();
  const QStringList lines = readEscPos(printer.jobs().first()).texts();
  EXPECT_FALSE(lines.filter("Latte (Large)").isEmpty()) << lines.join("\n").toStdString();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_FALSE(lines.filter("Shukran - see you tomorrow").isEmpty()) << lines.join("\n").toStdString();
}

// The retail till after a sale: the keyboard is back on the scan bar, and a
// scanner burst (characters with no pause, then Enter) adds its product
// wherever the keyboard is, the search field included, which keeps its text.
TEST(TillPresses, AfterACheckoutTheScanBarHasTheKeyboardAndAScanAddsWhereverTheFocusIs) {
  TempAppData appData;
  DB::configs().put("layout_type", "retail");
  FakeAppServices app;
  scriptShop(app);
  QJsonArray products;
  const char* rows[][3] = {{"p1", "Sparkling Water 330 ml", "6291041500213"}, {"p2", "Dates Maamoul", "6291041500220"}};
  for (const auto& r : rows)
    products.append(QJsonObject{{"id", r[0]},
                                {"name", r[1]},
                                {"metadata", QJsonObject{{"barcode", r[2]}}},
                                {"productVariants", QJsonArray{QJsonObject{{"id", QString(r[0]) + "-v"}, {"name", "Regular"},
                                                                           {"sellingPrice", 450}}}}});
  app.transport.only("GET", "products", FakeReply::ok(products));
  app.transport.only("POST", "orders/quote", FakeReply::ok(quoteJson(450)));
  app.transport.on("POST", "orders", FakeReply::ok(quoteJson(450, "o1")));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("retailLayout", 60000));
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(spinUntil([&] { return billing->data().products.size() == 2; }, 60000));
  ASSERT_TRUE(scene.waitItem("retail-product-p1", 60000));
  scene.click("retail-product-p1");
  ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 1 && scene.item("retailCheckout")->isEnabled(); }, 60000));

  scene.click("retailCheckout");
  ASSERT_TRUE(scene.waitItem("checkoutComplete", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("—"); }, 60000));
  if (scene.item("printReceipt") && scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");
  scene.click("checkout-key-5");
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0 && billing->data().items.isEmpty(); }, 60000))
      << app.ui.toastMessage().toStdString();
  EXPECT_TRUE(spinUntil([&] { return scene.item("retailScanBar")->hasActiveFocus(); }, 60000));

  struct ScanCase {
    const char* focus;  // the item pressed first, whose keyboard the scanner types into
    const char* typedBefore;
    qsizetype itemsAfter;
  };
  const ScanCase cases[] = {{"retailScanBar", "", 1}, {"retailSearch", "dat", 2}};
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.focus);
    scene.click(c.focus);
    ASSERT_TRUE(scene.item(c.focus)->hasActiveFocus());
    // A person types at a person's pace; the scanner's burst follows a pause. The
    // pauses are real: a key carries the time it was typed, and the till reads that.
    for (QChar ch : QString(c.typedBefore)) {
      spinFor(250);
      QTest::keyClick(scene.window, ch.toLatin1());
    }
    spinFor(250);
    for (QChar ch : QString(c.itemsAfter == 1 ? "6291041500213" : "6291041500220"))
      QTest::keyClick(scene.window, ch.toLatin1());
    QTest::keyClick(scene.window, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == c.itemsAfter; }, 60000))
        << billing->data().items.size();
    EXPECT_EQ(scene.text(c.focus), c.typedBefore) << "the scanned code is not left in the field";
  }
  EXPECT_EQ(billing->data().items[1].productId, "p2");
}

namespace {
// The first text drawn inside `item` (a chip's label), depth first.
QString firstText(QQuickItem* item) {
  if (!item) return {};
  if (item->inherits("QQuickText")) return item->property("text").toString();
  for (QQuickItem* child : item->childItems())
    if (const QString t = firstText(child); !t.isEmpty()) return t;
  return {};
}
}  // namespace

// A cafe's in-shop order type reads "Dine In" in every layout (it read
// "In-Store", "Dine In" and "In-Shop"); the order type chosen on the chip is
// the one the quote asks for.
TEST(TillPresses, EveryLayoutNamesTheInShopOrderTypeWithTheShopsOneWord) {
  struct Case {
    const char* layout;
    const char* layoutItem;
    const char* dineIn;  // the control that shows the dine-in choice
  };
  const Case cases[] = {{"classic", "classicLayout", "classic-type-0"},
                        {"cafeteria", "cafeteriaCartDrawer", "drawer-type-0"},
                        {"retail", "retailLayout", "retailOrderType"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    TillScene t(c.layout);
    ASSERT_TRUE(t.scene->waitItem(c.layoutItem, 60000));
    ASSERT_TRUE(t.scene->waitItem(c.dineIn, 60000));
    QQuickItem* control = t.scene->item(c.dineIn);
    const QString shown = control->inherits("QQuickComboBox") ? control->property("displayText").toString() : firstText(control);
    EXPECT_EQ(shown, "Dine In");
  }
}

// "Clear sale" asks first: Keep leaves every line, Clear sale empties the cart.
TEST(TillPresses, ClearingASaleAsksFirst) {
  struct Case {
    const char* layout;
    const char* clear;
  };
  for (const Case& c : {Case{"cafeteria", "drawerClear"}, Case{"retail", "retailClear"}}) {
    SCOPED_TRACE(c.layout);
    TillScene t(c.layout);
    ASSERT_TRUE(t.addFlatWhite());
    ASSERT_TRUE(t.scene->waitItem(c.clear, 60000));
    t.scene->click(c.clear);
    ASSERT_TRUE(t.scene->waitItem("confirmNo", 60000));
    spinFor(300);
    t.scene->click("confirmNo");
    ASSERT_TRUE(t.waitDialogGone("ConfirmDialog"));
    EXPECT_EQ(t.billing()->data().items.size(), 1);
    t.scene->click(c.clear);
    ASSERT_TRUE(t.scene->waitItem("confirmYes", 60000));
    spinFor(300);
    t.scene->click("confirmYes");
    ASSERT_TRUE(t.waitDialogGone("ConfirmDialog"));
    EXPECT_TRUE(spinUntil([&] { return t.billing()->data().items.isEmpty(); }, 60000));
  }
}

// The checkout's discount is typed on the keyboard: a tap on a mode leaves the
// keyboard in the field, so the keys typed next are the discount (the tapped
// button took them, and Apply applied 0 %).
TEST(TillPresses, TheCheckoutDiscountTakesTheKeysTypedAfterAModeIsTapped) {
  TempAppData appData;
  FakeAppServices app;
  scriptShop(app);
  QmlScene scene(app.services, {}, nullptr, kTill);
  bool completed = false;
  ASSERT_NO_FATAL_FAILURE(openFlatWhiteCheckout(app.services, scene, completed));

  struct Step {
    const char* mode;
    bool clearFirst;  // what the dialog starts with is erased from the keyboard first
    const char* keys;
    std::optional<double> percent;
    qint64 amount;
  };
  const Step steps[] = {{"discountPercentMode", false, "15", 15.0, 0}, {"discountFlatMode", true, "2.5", std::nullopt, 250}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    scene.click("checkoutDiscountLabel");
    ASSERT_TRUE(scene.waitItem("discountField", 60000));
    scene.click(step.mode);
    EXPECT_TRUE(scene.item("discountField")->hasActiveFocus()) << "the mode button took the keyboard";
    EXPECT_TRUE(seen::isSeen(scene.item("discountField")));
    if (step.clearFirst) {
      QTest::keyClick(scene.window, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(scene.window, Qt::Key_Backspace);
    }
    typeKeys(scene, step.keys);
    EXPECT_EQ(scene.text("discountField"), step.keys);
    scene.click("discountApply");
    ASSERT_TRUE(spinUntil([&] { return !app.ui.dialogComponents().contains("CheckoutDiscountDialog"); }, 60000));
    EXPECT_TRUE(spinUntil([&] {
      const auto body = app.transport.lastBody("POST", "orders/quote");
      if (!body) return false;
      const QJsonObject quote = body->toObject();
      return step.percent ? quote.value("discountPercent").toDouble() == *step.percent
                          : !quote.contains("discountPercent") && quote.value("discountAmount").toInteger() == step.amount;
    }, 60000)) << QJsonDocument(app.transport.lastBody("POST", "orders/quote")->toObject()).toJson().toStdString();
    ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("\u2014"); }, 60000));
  }
}

// An order saved with nothing received, "Print receipt" on: the receipt the
// printer gets names no payment method (it said "Payment Method: cash" on a
// tax invoice) and says that the order is unpaid.
TEST(TillPresses, AReceiptOfAnOrderSavedUnpaidSaysUnpaidAndNamesNoPaymentMethod) {
  TempAppData appData;
  FakeAppServices app;
  scriptShop(app);
  FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  for (const auto& [key, value] : {std::pair{"branch_name", "Demo Cafe"}, std::pair{"branch_currency", "AED"},
                                   std::pair{"currency_multiplier", "100"}, std::pair{"show_pay_method", "true"}})
    DB::configs().put(key, value);
  MainDB::resetHeldValues();
  QJsonObject saved = quoteJson(1250, "o1");
  saved["billNo"] = "INV-8";
  saved["orderType"] = "in_shop";
  saved["paymentStatus"] = "unpaid";
  saved["paidAmount"] = 0;
  saved["balanceAmount"] = 1250;
  saved["items"] = QJsonArray{QJsonObject{{"id", "l1"}, {"name", "Flat White"}, {"productId", "p1"}, {"variantId", "p1-v"},
                                          {"quantity", 1}, {"price", 1250}, {"totalAmount", 1250}}};
  app.transport.on("POST", "orders", FakeReply::ok(saved));
  QmlScene scene(app.services, {}, nullptr, kTill);
  bool completed = false;
  ASSERT_NO_FATAL_FAILURE(openFlatWhiteCheckout(app.services, scene, completed));
  ASSERT_TRUE(scene.item("printReceipt"));
  if (!scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return completed && printer.jobs().size() == 1; }, 60000))
      << app.ui.toastMessage().toStdString();
  EXPECT_TRUE(app.transport.lastBody("POST", "orders")->toObject().value("payments").toArray().isEmpty());
  const QStringList lines = readEscPos(printer.jobs().first()).texts();
  EXPECT_TRUE(lines.contains("Unpaid")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.filter("Payment Method").isEmpty()) << lines.join("\n").toStdString();
}

// The product picker of the classic layout: Enter takes the first product the
// search leaves (it did nothing); with nothing left, Enter leaves it open.
TEST(TillPresses, EnterInTheProductPickerTakesTheFirstProductFound) {
  TillScene t("classic");
  ASSERT_TRUE(t.scene->waitItem("classicLayout", 60000));
  ASSERT_TRUE(spinUntil([&] { return t.billing() && t.billing()->data().products.size() == 2; }, 60000));
  t.scene->click("classicSearch");
  ASSERT_TRUE(t.scene->waitItem("productSearch", 60000));
  QmlScene::waitDialogOpened(t.scene->item("productSearch"));
  ASSERT_TRUE(spinUntil([&] { return t.scene->item("productSearch")->hasActiveFocus(); }, 60000));
  typeKeys(*t.scene, "zzz");
  QTest::keyClick(t.scene->window, Qt::Key_Return);
  spinFor(300);
  EXPECT_TRUE(t.app.ui.dialogComponents().contains("ProductPickerDialog")) << "nothing found, nothing taken";
  EXPECT_TRUE(t.billing()->data().items.isEmpty());
  QTest::keyClick(t.scene->window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(t.scene->window, Qt::Key_Backspace);
  typeKeys(*t.scene, "crois");
  ASSERT_TRUE(t.scene->waitItem("pick-product-p2", 60000));
  QTest::keyClick(t.scene->window, Qt::Key_Return);
  ASSERT_TRUE(t.waitDialogGone("ProductPickerDialog"));
  ASSERT_TRUE(spinUntil([&] { return t.billing()->data().items.size() == 1; }, 60000));
  EXPECT_EQ(t.billing()->data().items[0].productId, "p2");
}

// The retail customer button names the customer on the sale, whole and on
// screen ("Walk-in customer" without one); it showed a glyph alone.
TEST(TillPresses, TheRetailCustomerButtonNamesTheCustomer) {
  TillScene t("retail");
  ASSERT_TRUE(t.scene->waitItem("retailLayout", 60000));
  ASSERT_TRUE(t.addFlatWhite());
  ASSERT_TRUE(t.scene->waitItem("retailCustomerName", 60000));
  EXPECT_EQ(t.scene->text("retailCustomerName"), "Walk-in customer");
  t.scene->click("retailCustomer");
  ASSERT_TRUE(t.scene->waitItem("customer-c1", 60000));
  t.scene->click("customer-c1");
  ASSERT_TRUE(t.waitDialogGone("SelectCustomerDialog"));
  ASSERT_TRUE(spinUntil([&] { return t.scene->text("retailCustomerName") == "Amal Haddad"; }, 60000))
      << t.scene->text("retailCustomerName").toStdString();
  EXPECT_TRUE(seen::isSeen(t.scene->item("retailCustomerName")));
  t.scene->screenshot("retail_customer_named.png");
  const QStringList faults = layout::layoutFaults(t.scene->item("page"), kTill);
  EXPECT_TRUE(faults.isEmpty()) << "  " << faults.join("\n  ").toStdString();
}

// The classic "Most Ordered" list keeps its order while the cashier sells: a
// sale that changes the shop's ranking moves no row under the finger. The new
// ranking shows when the billing page is opened again.
TEST(TillPresses, TheMostOrderedListKeepsItsOrderWhileSellingAndTakesTheNewRankingOnTheNextVisit) {
  auto ranking = [](const char* first, const char* second) {
    return FakeReply::ok(QJsonArray{QJsonObject{{"productId", first}, {"totalQuantity", 9}},
                                    QJsonObject{{"productId", second}, {"totalQuantity", 3}}});
  };
  TillScene t("classic", [&](FakeAppServices& app) {
    app.transport.only("GET", "orders/most-ordered", ranking("p2", "p1"));
    app.transport.on("POST", "orders", FakeReply::ok(quoteJson(1250, "o1")));
  });
  auto order = [&] {
    QQuickItem* croissant = t.scene->item("classic-product-p2");
    QQuickItem* flatWhite = t.scene->item("classic-product-p1");
    if (!croissant || !flatWhite) return QString();
    return croissant->y() < flatWhite->y() ? QStringLiteral("p2 p1") : QStringLiteral("p1 p2");
  };
  ASSERT_TRUE(t.scene->waitItem("classic-product-p1", 60000));
  ASSERT_TRUE(spinUntil([&] { return order() == "p2 p1"; }, 60000));

  // Two sales; after each the server ranks the flat white first.
  for (int sale = 0; sale < 2; ++sale) {
    SCOPED_TRACE(sale);
    t.scene->click("classic-product-p1");
    ASSERT_TRUE(spinUntil([&] { return t.billing()->data().items.size() == 1 && t.scene->item("classicCheckout")->isEnabled(); }, 60000));
    t.app.transport.only("GET", "orders/most-ordered", ranking("p1", "p2"));
    t.scene->click("classicCheckout");
    ASSERT_TRUE(t.scene->waitItem("checkoutComplete", 60000));
    ASSERT_TRUE(spinUntil([&] { return t.scene->item("checkoutComplete")->isEnabled(); }, 60000));
    if (t.scene->item("printReceipt") && t.scene->item("printReceipt")->property("checked").toBool())
      t.scene->click("printReceipt");
    t.scene->click("checkoutComplete");
    ASSERT_TRUE(spinUntil([&] { return t.app.ui.dialogCount() == 0 && t.billing()->data().items.isEmpty(); }, 60000))
        << t.app.ui.toastMessage().toStdString();
    spinFor(500);
    EXPECT_EQ(order(), "p2 p1") << "a row moved under the cashier's finger";
  }

  // The next visit to the billing page shows the shop's ranking as it is now.
  t.openPage();
  ASSERT_TRUE(t.scene->waitItem("classic-product-p1", 60000));
  EXPECT_TRUE(spinUntil([&] { return order() == "p1 p2"; }, 60000)) << order().toStdString();
}

namespace {
// Every text drawn under `item` (itself included), depth first.
QStringList drawnTexts(QQuickItem* item) {
  QStringList out;
  if (!item || !item->isVisible()) return out;
  if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
    out << item->property("text").toString();
  for (QQuickItem* child : item->childItems()) out << drawnTexts(child);
  return out;
}

// A drawn text as read: without the marks that set its writing direction.
QString readText(QQuickItem* item) {
  QString text = item->property("text").toString();
  text.remove(QChar(0x200E)).remove(QChar(0x200F));
  return text;
}

// The first drawn text under `item` that reads `text`, or null.
QQuickItem* textItem(QQuickItem* item, const QString& text) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->inherits("QQuickText") && readText(item) == text) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* hit = textItem(child, text)) return hit;
  return nullptr;
}
}  // namespace

// The size a product is made with is stored as "Default". A cashier never reads
// that word: the size picker lists it as "Regular", as the product screens do,
// and a line of it is named by its product alone in the cart, the checkout and
// on the receipt, as the order details name it; another size is named beside it.
TEST(TillPresses, TheDefaultSizeReadsRegularInThePickerAndLeavesTheLinesAsTheProduct) {
  TempAppData appData;
  DB::configs().put("layout_type", "retail");
  FakeAppServices app;
  scriptShop(app);
  auto size = [](const char* id, const char* name, qint64 price, bool isDefault) {
    return QJsonObject{{"id", id}, {"name", name}, {"sellingPrice", price}, {"isDefault", isDefault}};
  };
  const QJsonArray products{
      QJsonObject{{"id", "p1"}, {"name", "Latte"},
                  {"productVariants", QJsonArray{size("p1-d", "Default", 1500, true), size("p1-l", "Large", 1900, false)}}},
      QJsonObject{{"id", "p2"}, {"name", "Croissant"}, {"productVariants", QJsonArray{size("p2-d", "Default", 900, true)}}}};
  app.transport.only("GET", "products", FakeReply::ok(products));
  app.transport.only("POST", "orders/quote", FakeReply::ok(quoteJson(4300)));
  FakePrinter printer;
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  QJsonObject saved = quoteJson(4300, "o1");
  saved["paidAmount"] = 4300;
  QJsonArray savedItems;
  for (const auto& [id, variant, price] : {std::tuple{"p1", "Default", 1500}, std::tuple{"p1", "Large", 1900},
                                           std::tuple{"p2", "Default", 900}})
    savedItems.append(QJsonObject{{"id", QString("l-") + id + variant}, {"name", id == QString("p1") ? "Latte" : "Croissant"},
                                  {"variantName", variant}, {"productId", id}, {"quantity", 1}, {"price", price},
                                  {"totalAmount", price}});
  saved["items"] = savedItems;
  app.transport.on("POST", "orders", FakeReply::ok(saved));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("retailLayout", 60000));
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(spinUntil([&] { return billing->data().products.size() == 2; }, 60000));

  // The picker: the default size's row reads "Regular", and so does the note of what was added.
  ASSERT_TRUE(scene.waitItem("retail-product-p1", 60000));
  scene.click("retail-product-p1");
  ASSERT_TRUE(scene.waitItem("variantRow-1", 60000));
  QQuickItem* regular = textItem(scene.item("variantRow-1"), "Regular");
  EXPECT_TRUE(seen::isSeen(regular)) << drawnTexts(scene.item("variantRow-1")).join(" | ").toStdString();
  EXPECT_TRUE(drawnTexts(scene.item("productVariantPickerDialog")).filter("Default").isEmpty())
      << drawnTexts(scene.item("productVariantPickerDialog")).join(" | ").toStdString();
  scene.click("variantRow-1");
  ASSERT_TRUE(spinUntil([&] { return scene.text("variantStatus") == QString::fromUtf8("Added Regular · 1 added"); }, 60000))
      << scene.text("variantStatus").toStdString();
  EXPECT_TRUE(seen::isSeen(scene.item("variantStatus")));
  scene.click("variantRow-2");
  scene.click("variantDone");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  scene.click("retail-product-p2");
  ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 3; }, 60000));
  EXPECT_EQ(billing->data().items[0].variantName, "Default");  // what is stored and sent stays "Default"

  // The cart: only the large latte names its size.
  ASSERT_TRUE(scene.waitItem("retail-line-size-1", 60000));
  EXPECT_EQ(scene.text("retail-line-size-1"), "Large");
  EXPECT_TRUE(seen::isSeen(scene.item("retail-line-size-1")));
  for (const char* line : {"retail-line-size-0", "retail-line-size-2"})
    EXPECT_FALSE(scene.item(line) && scene.item(line)->isVisible()) << line;
  EXPECT_TRUE(drawnTexts(scene.item("retailCart")).filter("Default").isEmpty())
      << drawnTexts(scene.item("retailCart")).join(" | ").toStdString();

  // The checkout's lines, then the receipt of the sale.
  ASSERT_TRUE(spinUntil([&] { return scene.item("retailCheckout")->isEnabled(); }, 60000));
  scene.click("retailCheckout");
  ASSERT_TRUE(scene.waitItem("checkoutComplete", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != QString::fromUtf8("—"); }, 60000));
  QQuickItem* items = scene.item("checkoutItems");
  for (const char* name : {"Latte", "Latte Large", "Croissant"})
    EXPECT_TRUE(seen::isSeen(textItem(items, name))) << name << " in " << drawnTexts(items).join(" | ").toStdString();
  EXPECT_TRUE(drawnTexts(items).filter("Default").isEmpty()) << drawnTexts(items).join(" | ").toStdString();
  if (!scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");
  for (const char* key : {"checkout-key-5", "checkout-key-0"}) scene.click(key);
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000)) << app.ui.toastMessage().toStdString();
  const QStringList receipt = readEscPos(printer.jobs().first()).texts();
  EXPECT_FALSE(receipt.filter("Latte (Large)").isEmpty()) << receipt.join("\n").toStdString();
  EXPECT_TRUE(receipt.filter("Default").isEmpty()) << receipt.join("\n").toStdString();
}
