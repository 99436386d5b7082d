// The till's logic against the fake transport: the layout resolver, the
// order and quote bodies, the billing screen's cart actions, the quote's
// debounce and staleness rules, and the checkout's decisions, refusals,
// idempotency key and post-save warnings.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "till/billing.h"
#include "till/billing_layout_resolver.h"
#include "till/checkout_controller.h"
#include "till/order_quote.h"
#include "fake_transport.h"
#include "services/billing_stores.h"
#include "services/order_submission_service.h"
#include "services/receipt_printing.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The first size listed becomes the default one, and each size's id is built from the product's,
// such as "p2-Large". Prices are in minor units. The metadata key is left out altogether when
// there is no barcode.
QJsonObject productJson(const QString& id, const QString& name, QList<QPair<QString, qint64>> sizes,
                        const QString& barcode = {}) {
  QJsonArray variants;
  bool first = true;
  for (const auto& [sizeName, price] : sizes) {
    variants.append(QJsonObject{{"id", id + "-" + sizeName}, {"name", sizeName}, {"sellingPrice", price},
                                {"isDefault", first}});
    first = false;
  }
  QJsonObject p{{"id", id}, {"name", name}, {"categoryId", "c1"}, {"productVariants", variants}};
  if (!barcode.isEmpty()) p["metadata"] = QJsonObject{{"barcode", barcode}};
  return p;
}

POSProduct product(const QString& id, const QString& name, QList<QPair<QString, qint64>> sizes,
                   const QString& barcode = {}) {
  return POSProduct::fromJson(productJson(id, name, sizes, barcode));
}

// A quote or saved order as the server answers it.
QJsonObject orderJson(qint64 grandTotal, qint64 balance, const QString& id = {}, qint64 paid = 0) {
  // Tax, discount and rounding are 0, so the subtotals equal the total. The balance is passed
  // apart from the total: 1250 with a balance of 1250 reads as wholly open, 1250 with 0 as
  // settled.
  return {{"id", id},
          {"items", QJsonArray{}},
          {"taxMethod", "inclusive"},
          {"subtotalAmount", grandTotal},
          {"subtotalExTaxAmount", grandTotal},
          {"taxAmount", 0},
          {"discountAmount", 0},
          {"roundingAmount", 0},
          {"grandTotal", grandTotal},
          {"paidAmount", paid},
          {"balanceAmount", balance},
          {"shiftId", "sh1"}};
}

// Each line is the same product in the same size, so tests tell lines apart by id, quantity and
// price alone. The price is in minor units.
OrderItemModel line(const QString& id, double quantity, qint64 price = 1000) {
  OrderItemModel l;
  l.id = id;
  l.name = "Latte";
  l.productId = "p1";
  l.variantId = "p1-Regular";
  l.quantity = quantity;
  l.price = price;
  return l;
}

// ---- layout resolver ----

TEST(BillingLayoutResolverTest, LayoutTypeWinsThenShopTypeDecides) {
  struct Case {
    QString layoutType;
    QString shopType;
    BillingLayoutId expected;
  };
  // A layout type that names a layout wins over the shop type, as "classic" does for a restaurant.
  // Otherwise the shop type decides: restaurant and cafe get the drawer layout, grocery and retail
  // the retail one, and a supermarket the classic one.
  const Case cases[] = {
      {"default", "grocery", BillingLayoutId::retail},  // the defaults
      {"cafeteria", "grocery", BillingLayoutId::cafeteriaDrawer},
      {"cafeteria_drawer", "retail", BillingLayoutId::cafeteriaDrawer},
      {"retail", "cafe", BillingLayoutId::retail},
      {"classic", "restaurant", BillingLayoutId::classic},
      {"Cafeteria", "supermarket", BillingLayoutId::classic},  // case-sensitive: falls to the shop type
      {"default", "restaurant", BillingLayoutId::cafeteriaDrawer},
      {"default", "cafe", BillingLayoutId::cafeteriaDrawer},
      {"default", "retail", BillingLayoutId::retail},
      {"default", "supermarket", BillingLayoutId::classic},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BillingLayoutResolver::resolveId(c.layoutType, c.shopType), c.expected)
        << c.layoutType.toStdString() << "/" << c.shopType.toStdString();

  // "x" is no shop type used above, so these results rest on the layout type alone.
  const auto cafeteria = BillingLayoutResolver::resolve("cafeteria", "x");
  EXPECT_TRUE(cafeteria.hasDrawer);
  EXPECT_EQ(cafeteria.layoutComponent, "CafeteriaLayout");
  EXPECT_EQ(cafeteria.drawerComponent, "CafeteriaCartDrawer");
  EXPECT_EQ(cafeteria.idText(), "BillingLayoutId.cafeteriaDrawer");
  const auto retail = BillingLayoutResolver::resolve("retail", "x");
  EXPECT_FALSE(retail.hasDrawer);
  EXPECT_TRUE(retail.drawerComponent.isEmpty());
  EXPECT_EQ(retail.layoutComponent, "RetailLayout");
  // The component's name does not follow from the layout's id here: classic is drawn by
  // "DefaultLayout".
  EXPECT_EQ(BillingLayoutResolver::resolve("classic", "x").layoutComponent, "DefaultLayout");
}

// ---- bodies ----

TEST(OrderPayloadTest, AmountsAndQuantitiesAreWholeMinorUnitsOrRefused) {
  struct Case {
    QString label;
    double value;
    std::optional<qint64> expected;
    QString error;
  };
  // 12.00005 is close enough to a whole number to be taken as 12, while 12.5 and -2.5 are refused
  // and not rounded. NaN and infinity get a message of their own, since they are not amounts at
  // all.
  const Case cases[] = {
      {"Discount amount", 1200, 1200, {}},
      {"Discount amount", 12.00005, 12, {}},
      {"Discount amount", -2.5, std::nullopt, "Discount amount must be a whole-number minor unit before submitting the order."},
      {"Discount amount", 12.5, std::nullopt, "Discount amount must be a whole-number minor unit before submitting the order."},
      {"Order total", std::nan(""), std::nullopt, "Order total must be a valid amount."},
      {"Order total", INFINITY, std::nullopt, "Order total must be a valid amount."},
  };
  for (const auto& c : cases) {
    try {
      const qint64 v = normalizeAmount(c.label, c.value);
      // Both kinds of surprise are caught. A value that should be refused but comes back fails
      // here, as it has no expected result; a value that should pass but throws fails on the
      // message, as its expected error is empty.
      ASSERT_TRUE(c.expected) << c.value;
      EXPECT_EQ(v, *c.expected);
    } catch (const PosApiException& e) {
      EXPECT_EQ(e.message(), c.error) << c.value;
    }
  }

  QuoteInputs in;
  in.lines = {line("a", 2), line("b", 0)};
  // Option A has a quantity of its own, 4, and option B has none, so B takes the quantity of its
  // line, 2.
  in.lines[0].kotOptions = {{"A", 300}, {"B", 200}};
  in.lines[0].kotOptionNames = {{"A", "Oat milk"}, {"B", "Extra shot"}};
  in.lines[0].addonQuantities = {{"A", 4}};
  QJsonObject body = buildQuotePayload(in);
  const QJsonArray items = body["items"].toArray();
  ASSERT_EQ(items.size(), 1);  // the line of quantity 0 is left out
  EXPECT_EQ(items[0]["quantity"].toInteger(), 2);
  const QJsonArray addons = items[0]["addons"].toArray();
  EXPECT_EQ(addons[0].toObject(), (QJsonObject{{"addonId", "A"}, {"quantity", 4}}));
  EXPECT_EQ(addons[1].toObject(), (QJsonObject{{"addonId", "B"}, {"quantity", 2}}));
  EXPECT_EQ(body["discountAmount"].toInteger(), 0);
  EXPECT_FALSE(body.contains("discountPercent"));
  EXPECT_EQ(body["orderType"], "in_shop");
  EXPECT_EQ(body["orderContext"], "counter");
  EXPECT_TRUE(body["customerId"].isNull());

  // Amounts are whole minor units end to end: one past 2^53, where a double
  // starts skipping integers, reaches the written JSON text unchanged.
  in.discountAmount = 9007199254740993;
  body = buildQuotePayload(in);
  EXPECT_EQ(body["discountAmount"].toInteger(), 9007199254740993);
  // The written text is checked as well as the parsed value, because a number could still lose its
  // last digit on the way into JSON. 9007199254740993 is 2^53 + 1, which a double cannot hold.
  EXPECT_TRUE(QJsonDocument(body).toJson(QJsonDocument::Compact).contains("\"discountAmount\":9007199254740993"));
  in.discountAmount = 0;

  // A percentage that is set, even to 0, replaces the amount: the body carries one of the two
  // discount keys and not both. That is why 0 percent differs from no percentage.
  in.discountPercent = 0;
  body = buildQuotePayload(in);
  EXPECT_EQ(body["discountPercent"].toDouble(), 0);
  EXPECT_FALSE(body.contains("discountAmount"));

  struct Refusal {
    std::function<void(QuoteInputs&)> change;
    QString message;
  };
  // The NaN is put on the second line, whose quantity of 0 would otherwise leave it out of the
  // body. So quantities have to be checked before empty lines are dropped.
  const Refusal refusals[] = {
      {[](QuoteInputs& q) { q.discountPercent = 120; }, "Discount percentage must be between 0 and 100."},
      {[](QuoteInputs& q) { q.discountPercent = -1; }, "Discount percentage must be between 0 and 100."},
      {[](QuoteInputs& q) { q.lines[0].quantity = 1.5; }, "Quantity must be a whole number."},
      {[](QuoteInputs& q) { q.lines[1].quantity = std::nan(""); }, "Item quantity must be a valid number."},
  };
  for (const auto& r : refusals) {
    // Each case changes its own copy. The percentage of 0 set above is cleared first, so a case
    // starts without any percentage and is refused for its own change alone.
    QuoteInputs bad = in;
    bad.discountPercent.reset();
    r.change(bad);
    try {
      buildQuotePayload(bad);
      // Reached just when the body was built without a refusal, which is the failure this loop
      // looks for.
      ADD_FAILURE() << "accepted: " << r.message.toStdString();
    } catch (const PosApiException& e) {
      EXPECT_EQ(e.message(), r.message);
    }
  }
}

// Gives the submission tests a signed-in user and an open shift. Reading "sh1" through the shift
// service is what makes it the current shift, and its staff id is that of the user set here.
class SubmissionTest : public ::testing::Test {
 protected:
  FakeAppServices app;
  void SetUp() override {
    app.settings.userId = "u1";
    app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
    await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  }
  // A request that passes as it stands: one line of 1250, the matching expected total, and a
  // customer for the wallet cases. It asks for no payment, so each case adds just what it is
  // about.
  SubmitOrderRequest request() {
    SubmitOrderRequest r;
    r.cart.lines = {line("a", 1, 1250)};
    r.expectedGrandTotal = 1250;
    r.idempotencyKey = "K1";
    POSCustomer c;
    c.id = "cu1";
    c.fullName = "Sam";
    r.cart.customer = c;
    return r;
  }
};

TEST_F(SubmissionTest, PaymentsFollowTheChoicesAndCarryTheCheckoutKey) {
  OrderSubmissionService s(app.services);
  struct Case {
    const char* name;
    std::function<void(SubmitOrderRequest&)> set;
    QJsonArray payments;  // empty: no payments key
  };
  const QJsonObject base{{"takenByUserId", "u1"}, {"shiftId", "sh1"}, {"note", ""}};
  // Adds the three fields that each payment carries, so the cases list just what sets them apart.
  // A base field would overwrite one of the same name.
  auto with = [&](QJsonObject o) {
    for (auto it = base.begin(); it != base.end(); ++it) o[it.key()] = it.value();
    return o;
  };
  // A payment that settles the order sends settleRemaining and no amount; a part payment sends its
  // amount. The tender goes out for cash, even at 50000 for a sale of 1250, and is dropped for
  // card. The split has two payments, and the second key ends in "-credit" so that the two stay
  // distinct.
  const Case cases[] = {
      {"cash settles with tender",
       [](auto& r) { r.paymentMethod = PaymentMethod::cash; r.settleBalance = true; r.tenderAmount = 50000; },
       {with({{"settleRemaining", true}, {"paymentMethod", "cash"}, {"tenderAmount", 50000}, {"idempotencyKey", "K1"}})}},
      {"card sends no tender",
       [](auto& r) { r.paymentMethod = PaymentMethod::card; r.settleBalance = true; r.tenderAmount = 1250; },
       {with({{"settleRemaining", true}, {"paymentMethod", "card"}, {"idempotencyKey", "K1"}})}},
      {"unpaid", [](auto& r) { r.paymentMethod = PaymentMethod::cash; }, {}},
      {"card part then credit",
       [](auto& r) { r.paymentMethod = PaymentMethod::card; r.paidAmount = 500; r.creditRemainder = true; },
       {with({{"amount", 500}, {"paymentMethod", "card"}, {"idempotencyKey", "K1"}}),
        with({{"settleRemaining", true}, {"paymentMethod", "credit"}, {"idempotencyKey", "K1-credit"}})}},
      {"online travels as bank",
       [](auto& r) { r.paymentMethod = PaymentMethod::online; r.settleBalance = true; },
       {with({{"settleRemaining", true}, {"paymentMethod", "bank"}, {"idempotencyKey", "K1"}})}},
  };
  for (const auto& c : cases) {
    SubmitOrderRequest r = request();
    c.set(r);
    const QJsonObject body = s.buildOrderPayload(r);
    EXPECT_EQ(body["payments"].toArray(), c.payments) << c.name << ": " << QJsonDocument(body).toJson().toStdString();
    // Reading a key that is absent also gives an empty array, so the comparison above cannot tell
    // "no payments" from an empty list. This check can, and because the body is const, reading the
    // key has not added it.
    EXPECT_EQ(body.contains("payments"), !c.payments.isEmpty()) << c.name;
    EXPECT_EQ(body["expectedGrandTotal"].toInteger(), 1250) << c.name;
    EXPECT_EQ(body["orderChannel"], "pos") << c.name;
    EXPECT_EQ(body["shiftId"], "sh1") << c.name;
  }

  SubmitOrderRequest edit = request();
  // An order id on the cart makes the request an edit of a stored order, whose body has neither
  // that id nor a channel.
  edit.cart.orderId = "o9";
  const QJsonObject editBody = s.buildOrderPayload(edit);
  EXPECT_FALSE(editBody.contains("orderId"));
  EXPECT_FALSE(editBody.contains("orderChannel"));

  // Every amount of the request is written exactly, past where a double holds integers.
  SubmitOrderRequest big = request();
  // The three amounts are different odd numbers above 2^53. A double can hold just even numbers
  // there, so a detour through one would change the digits, and a mix-up between the fields would
  // show as well.
  big.expectedGrandTotal = 9007199254740993;
  big.paymentMethod = PaymentMethod::cash;
  big.paidAmount = 9007199254740995;
  big.tenderAmount = 9007199254740997;
  const QByteArray text = QJsonDocument(s.buildOrderPayload(big)).toJson(QJsonDocument::Compact);
  for (const char* expected : {"\"expectedGrandTotal\":9007199254740993", "\"amount\":9007199254740995",
                               "\"tenderAmount\":9007199254740997"})
    EXPECT_TRUE(text.contains(expected)) << expected << " in " << text.toStdString();
}

TEST_F(SubmissionTest, RefusalsComeBeforeAnythingIsSent) {
  OrderSubmissionService s(app.services);
  struct Case {
    std::function<void(SubmitOrderRequest&)> set;
    QString message;
  };
  // A split needs a real part payment by some method other than the wallet, and it cannot also
  // settle the whole balance. Using the wallet needs a customer, and an id of nothing but spaces
  // counts as none.
  const Case cases[] = {
      {[](auto& r) { r.settleBalance = true; r.creditRemainder = true; r.paymentMethod = PaymentMethod::cash; r.paidAmount = 1; },
       "Enter a valid split payment."},
      {[](auto& r) { r.creditRemainder = true; r.paymentMethod = PaymentMethod::credit; r.paidAmount = 100; },
       "Enter a valid split payment."},
      {[](auto& r) { r.creditRemainder = true; r.paymentMethod = PaymentMethod::cash; }, "Enter a valid split payment."},
      {[](auto& r) { r.paymentMethod = PaymentMethod::credit; r.settleBalance = true; r.cart.customer->id = "  "; },
       "Select a customer to use their wallet."},
      {[](auto& r) { r.creditRemainder = true; r.paymentMethod = PaymentMethod::cash; r.paidAmount = 500; r.cart.customer.reset(); },
       "Select a customer to use their wallet."},
      {[this](auto&) { app.settings.userId.reset(); }, "Current user not found"},
  };
  for (const auto& c : cases) {
    // The last case removes the user id, so it is set anew for each round; a case added after that
    // one would otherwise be refused for the wrong reason.
    app.settings.userId = "u1";
    SubmitOrderRequest r = request();
    c.set(r);
    try {
      await(s.submitOrder(r));
      ADD_FAILURE() << "accepted: " << c.message.toStdString();
    } catch (const PosApiException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Checked once after the loop: none of the refused requests may have reached the server.
  EXPECT_EQ(app.transport.count("POST", "orders"), 0);

  // These services have never read a shift, so none is current. The user is set, which leaves the
  // missing shift as the reason for the refusal.
  FakeAppServices noShift;
  noShift.settings.userId = "u1";
  OrderSubmissionService without(noShift.services);
  try {
    await(without.submitOrder(request()));
    ADD_FAILURE();
  } catch (const PosApiException& e) {
    EXPECT_EQ(e.message(), "No active shift found");
  }
}

TEST_F(SubmissionTest, FinalizingNeverSendsAStatusChangeForTheSavedOrder) {
  OrderSubmissionService s(app.services);
  // Finalizing reads the active orders, the tables and the sections again, so each needs an answer
  // for the run without a warning.
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  auto& orders = app.services.api<BillingStores>().tableOrders();
  // The local copy of the order that was just saved, under the same id as the server's order.
  TableOrder shadow;
  shadow.id = "o1";
  shadow.orderId = "o1";
  orders.saveOrder(shadow);
  const auto warning = await(s.finalizeLocalShadow(QString("o1"), std::nullopt, "o1"));
  EXPECT_FALSE(warning);
  for (const auto& r : app.transport.requests()) EXPECT_NE(r.method, "PATCH") << r.path.toStdString();

  // The caches could not be read again: a warning, not a failure.
  app.transport.only("GET", "orders/active", FakeReply::error(500, "Internal server error"));
  // Runs without a local copy to clear, so the refresh alone is at issue. The server's message
  // comes back as the result instead of being thrown, because the sale itself is already stored.
  const auto failed = await(s.finalizeLocalShadow(std::nullopt, std::nullopt, "o2"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "Internal server error");
}

// ---- billing screen ----

class BillingTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the services declared first outlive the billing
  // screen that uses them. Swapping the two would leave the screen with services that are gone.
  FakeAppServices app;
  Billing billing;
  // Croissant and Tea share the barcode 111, which the scan test uses to see which one wins, and
  // Latte alone has two sizes and so needs the picker. The load runs in the background, and a
  // failed wait here keeps the test body from running.
  void SetUp() override {
    app.transport.on("GET", "products",
                     FakeReply::ok(QJsonArray{productJson("p1", "Croissant", {{"Regular", 900}}, "111"),
                                              productJson("p2", "Latte", {{"Small", 1500}, {"Large", 1900}}, "222"),
                                              productJson("p3", "Tea", {{"Regular", 700}}, "111")}));
    billing.setServices(&app.services);
    billing.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return billing.data().products.size() == 3; }, 5000));
  }
  // Waits until the named dialog is open and closes it with the given answer; an empty QVariant
  // stands for a dialog that was dismissed. The task that opened the dialog must already be
  // running and must not be awaited before this call, or the test would wait for an answer nobody
  // gives.
  void answerDialog(const QString& component, const QVariant& result) {
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents().value(0) == component; }, 5000))
        << app.ui.dialogComponents().join(",").toStdString();
    app.ui.closeTopDialog(result);
  }
};

TEST_F(BillingTest, CartActionsChangeOnlyWhatTheySay) {
  const auto& a = billing.actions();
  const POSProduct croissant = billing.data().products[0];
  await(a.onAddProduct(croissant));
  await(a.onAddProduct(croissant));
  ASSERT_EQ(billing.data().items.size(), 1);
  EXPECT_EQ(billing.data().items[0].quantity, 2);  // plain lines of one product and size merge
  const QString id = billing.data().items[0].id;

  a.onSetPrice(id, 800);
  EXPECT_EQ(billing.data().items[0].price, 800);
  // A price typed by hand is kept twice, as the price in use and as an override, so the line still
  // shows that it was changed by hand.
  EXPECT_EQ(billing.data().items[0].manualPriceOverride, 800);

  struct QuantityCase {
    double quantity;
    double expected;  // -1: the line is gone
    QString toast;
  };
  // The cases run in order on the same line. 1.5 is refused and leaves the 3 from the case before
  // it, and 0 takes the line out, so it has to come last.
  const QuantityCase quantities[] = {
      {3, 3, {}}, {1.5, 3, "Quantity must be a whole number."}, {0, -1, {}},
  };
  for (const auto& c : quantities) {
    a.onSetQuantity(id, c.quantity);
    if (c.expected < 0) {
      EXPECT_TRUE(billing.data().items.isEmpty());
    } else {
      // value(0) gives an empty item when the cart has no lines, so a line lost by mistake fails
      // the comparison and does not crash the test.
      EXPECT_EQ(billing.data().items.value(0).quantity, c.expected);
    }
    if (!c.toast.isEmpty()) {
      EXPECT_EQ(app.ui.toastMessage(), c.toast);
    }
  }

  // The loop above ended with an empty cart, so an item is added again to give clearing something
  // to remove.
  await(a.onAddProduct(croissant));
  // The first argument is the discount as an amount, the second as a percentage.
  a.onSetDiscount(0, 10);
  a.onSetOrderType(OrderType::takeaway);
  POSCustomer sam;
  sam.id = "cu1";
  sam.fullName = "Sam";
  EXPECT_EQ(a.onSetCustomer(sam).fullName, "Sam");
  EXPECT_EQ(billing.data().discountPercent, 10);
  EXPECT_EQ(billing.data().orderType, OrderType::takeaway);
  a.onClearOrder();
  EXPECT_TRUE(billing.data().items.isEmpty());
  EXPECT_FALSE(billing.data().customer);
  EXPECT_FALSE(billing.data().discountPercent);
  // The order type also goes back, from takeaway to dine-in, so the next sale does not inherit it.
  EXPECT_EQ(billing.data().orderType, OrderType::dineIn);
  EXPECT_EQ(billing.data().products.size(), 3);  // the catalogue stays
}

TEST_F(BillingTest, SizesPickerScansNotesAndEmptyCheckout) {
  const auto& a = billing.actions();
  // A product with two sizes opens the picker; every size picked there is added.
  auto adding = a.onAddProduct(billing.data().products[1]);
  // The add stays pending for as long as the picker is open, so the test waits for the dialog here
  // and awaits the task after closing it.
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  auto* picker = qobject_cast<ProductVariantPicker*>(
      qvariant_cast<QObject*>(app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole)
                                  .toMap()
                                  .value("picker")));
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->statusText(), "Tap a row to add · press 1–9 on keyboard");
  // The keys count the sizes from 1, so 2 is Large. Each press adds one unit, and the 9 neither
  // adds anything nor changes the status text.
  picker->numberKey(2);
  picker->numberKey(2);
  picker->numberKey(9);  // no ninth size
  EXPECT_EQ(picker->statusText(), "Added Large · 2 added");
  app.ui.closeTopDialog();
  // Once the picker is closed the task can finish, and the cart is checked after that. Two presses
  // on one size have become a single line with a quantity of 2.
  await(adding);
  ASSERT_EQ(billing.data().items.size(), 1);
  EXPECT_EQ(billing.data().items[0].variantName, "Large");
  EXPECT_EQ(billing.data().items[0].quantity, 2);

  // Scans: trimmed, the first product with the barcode wins, unknown codes say so
  // (once a fresh catalogue does not know them either).
  await(billing.handleScanTask("  111 "));
  // Both Croissant and Tea carry 111; Croissant comes first in the catalogue.
  EXPECT_EQ(billing.data().items.last().name, "Croissant");
  await(billing.handleScanTask("999"));
  EXPECT_EQ(app.ui.toastMessage(), "Product not found");
  EXPECT_TRUE(app.ui.toastIsError());

  // The answer is trimmed before it is stored. Dismissing the dialog the second time keeps the old
  // note, unlike an answer with an empty text, which would be a real answer.
  auto notes = a.onEditNotes();
  answerDialog("OrderNotesDialog", QString("  no sugar "));
  await(notes);
  EXPECT_EQ(billing.data().notes, "no sugar");
  notes = a.onEditNotes();
  answerDialog("OrderNotesDialog", QVariant());
  await(notes);
  EXPECT_EQ(billing.data().notes, "no sugar");

  a.onClearOrder();
  a.onCheckout();
  // The checkout action gives nothing to await, so the test watches for its message. With an empty
  // cart no dialog opens at all.
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "No items in order"; }, 5000));
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST_F(BillingTest, DiscountQuantityAndAddonDialogsChangeTheCartThroughTheirAnswers) {
  await(billing.actions().onAddProduct(billing.data().products[0]));
  const QString id = billing.data().items[0].id;
  struct DiscountCase {
    QVariant answer;
    qint64 amount;
    std::optional<double> percent;
  };
  // The cases build on each other. A lone "." has no number in it and sets 0 percent; the
  // dismissed dialog then has to leave exactly that in place, and "remove" clears it to no
  // percentage at all. 2.5 in amount mode is in major units and becomes 250, with no percentage
  // beside it.
  const DiscountCase discounts[] = {
      {QVariantMap{{"percentMode", true}, {"text", "10.5"}}, 0, 10.5},
      {QVariantMap{{"percentMode", false}, {"text", "2.5"}}, 250, std::nullopt},  // the shop's major units
      {QVariantMap{{"percentMode", true}, {"text", "."}}, 0, 0.0},               // no value: 0%
      {QVariant(), 0, 0.0},                                                       // dismissed: unchanged
      {QString("remove"), 0, std::nullopt},
  };
  for (const auto& c : discounts) {
    auto editing = billing.editDiscountTask();
    answerDialog("DiscountDialog", c.answer);
    await(editing);
    EXPECT_EQ(billing.data().discountAmount, c.amount);
    EXPECT_EQ(billing.data().discountPercent, c.percent);
  }

  struct QuantityCase {
    QVariant answer;
    double quantity;
  };
  // These also run in order. 2.5, a dismissed dialog and 0 all leave the 4 from the first case. So
  // a 0 from this dialog does not remove the line, while onSetQuantity with 0 does.
  const QuantityCase quantities[] = {{4, 4}, {2.5, 4}, {QVariant(), 4}, {0, 4}, {1, 1}};
  for (const auto& c : quantities) {
    auto editing = billing.editQuantityTask(id);
    answerDialog("UpdateQuantityDialog", c.answer);
    await(editing);
    EXPECT_EQ(billing.data().items[0].quantity, c.quantity) << c.answer.toString().toStdString();
  }

  // Add-ons on one unit split off a line of three.
  billing.actions().onSetQuantity(id, 3);
  // The last argument limits the add-on to one unit. The line of 3 keeps 2 plain units, and the
  // third moves to a line of its own with option A at 300. That line needs a new id, since cart
  // actions find their line by id.
  billing.applyAddons(id, {{"A", 300}}, {{"A", "Oat milk"}}, true);
  ASSERT_EQ(billing.data().items.size(), 2);
  EXPECT_EQ(billing.data().items[0].quantity, 2);
  EXPECT_TRUE(billing.data().items[0].kotOptions.isEmpty());
  EXPECT_EQ(billing.data().items[1].quantity, 1);
  EXPECT_EQ(billing.data().items[1].kotOptions.value("A"), 300);
  EXPECT_NE(billing.data().items[1].id, id);
}

TEST(BillingCatalogueTest, AFailedLoadIsSaidAndRetryForcesAFreshOne) {
  FakeAppServices app;
  app.transport.on("GET", "products", FakeReply::noAnswer());
  Billing billing;
  billing.setServices(&app.services);
  // The screen is not set as shown here, so handing it the services is enough to start the load.
  // The wait is long because the error appears after several attempts, which the request count
  // below confirms.
  ASSERT_TRUE(spinUntil([&] { return !billing.catalogueError().isEmpty(); }, 15000));
  EXPECT_EQ(billing.catalogueError(), "Couldn't load products");
  EXPECT_EQ(app.transport.count("GET", "products"), Billing::kCatalogueAttempts);
  // Replaces the failing reply, so that the reload, the first request after this, gets a
  // catalogue. A success must also clear the error text.
  app.transport.only("GET", "products", FakeReply::ok(QJsonArray{productJson("p1", "Croissant", {{"Regular", 900}})}));
  billing.reloadCatalogue();
  ASSERT_TRUE(spinUntil([&] { return billing.data().products.size() == 1; }, 5000));
  EXPECT_TRUE(billing.catalogueError().isEmpty());
}

TEST_F(BillingTest, CallerIdSeesAnIdleTillOnly) {
  EXPECT_TRUE(billing.isIdle());
  await(billing.actions().onAddProduct(billing.data().products[0]));
  EXPECT_FALSE(billing.isIdle());
  POSCustomer caller;
  caller.id = "cu1";
  caller.fullName = "Caller";
  // One item in the cart makes the till busy, and the caller is then turned away with a plain
  // false.
  EXPECT_FALSE(billing.selectIfIdle(caller));
  billing.actions().onClearOrder();
  EXPECT_TRUE(billing.selectIfIdle(caller));
  // Taking a caller on also turns the order into a delivery, so choosing the customer is not the
  // sole effect.
  EXPECT_EQ(billing.data().orderType, OrderType::delivery);
  EXPECT_EQ(billing.data().customer->fullName, "Caller");
  EXPECT_FALSE(billing.preparePhoneOrder());  // a customer is chosen now
}

// ---- quote ----

class QuoteTest : public ::testing::Test {
 protected:
  // Declared before the quote so that it is destroyed after it; the quote holds a pointer to these
  // services.
  FakeAppServices app;
  OrderQuote quote;
  void SetUp() override { quote.setServices(&app.services); }
  // Replaces all the inputs at once, so a percentage from an earlier call does not carry over.
  void setCart(QList<OrderItemModel> lines, std::optional<double> percent = std::nullopt) {
    QuoteInputs in;
    in.lines = std::move(lines);
    in.discountPercent = percent;
    quote.setInputs(in);
  }
};

TEST_F(QuoteTest, DebouncesDropsStaleAnswersAndKeepsTheLastGoodQuote) {
  app.transport.on("POST", "orders/quote", FakeReply::ok(orderJson(1000, 1000)));
  setCart({line("a", 1)});
  setCart({line("a", 2)});  // within 150 ms: one request, for the last cart
  EXPECT_TRUE(quote.isLoading());
  ASSERT_TRUE(spinUntil([&] { return quote.hasQuote(); }, 5000));
  // The two carts came within the debounce time, so a single request went out, and its quantity of
  // 2 shows that it was for the later cart.
  EXPECT_EQ(app.transport.count("POST", "orders/quote"), 1);
  EXPECT_EQ(app.transport.lastBody("POST", "orders/quote")->toObject()["items"][0]["quantity"].toInteger(), 2);
  EXPECT_EQ(quote.quote()->grandTotal(), 1000);

  // A slow answer for a cart that changed meanwhile is dropped; the last good quote bridges the wait.
  app.transport.only("POST", "orders/quote", FakeReply::ok(orderJson(3000, 3000)).after(400));
  // The next two requests get different answers: the first a total of 3000 after 400 ms, the
  // second 4000 with no delay. The older answer therefore arrives last.
  app.transport.on("POST", "orders/quote", FakeReply::ok(orderJson(4000, 4000)));
  setCart({line("a", 3)});
  // hasQuote speaks of the current cart alone, so it turns false as soon as the cart changes.
  // displayQuote goes on giving the earlier 1000, so the screen has a total to show meanwhile.
  EXPECT_FALSE(quote.hasQuote());
  EXPECT_EQ(quote.displayQuote()->grandTotal(), 1000);
  // 200 ms is longer than the 150 ms debounce, so the request has been sent, and too short for its
  // answer, which takes another 400 ms. The cart thus changes while the request is open.
  spinFor(200);  // the first request is under way
  setCart({line("a", 4)});
  ASSERT_TRUE(spinUntil([&] { return quote.hasQuote(); }, 5000));
  // Gives the late answer of 3000 time to arrive. Without this wait the check below could pass
  // before the stale answer had its chance to overwrite 4000.
  spinFor(400);
  EXPECT_EQ(quote.quote()->grandTotal(), 4000);
  EXPECT_EQ(app.transport.count("POST", "orders/quote"), 3);

  // An empty cart sends nothing and forgets the last good quote.
  setCart({line("a", 0)});
  // A line with a quantity of 0 counts as no line, so the cart is empty. All three states are
  // cleared at once, without waiting for the debounce.
  EXPECT_FALSE(quote.isLoading());
  EXPECT_FALSE(quote.displayQuote());
  EXPECT_FALSE(quote.error());
}

TEST_F(QuoteTest, EveryRefusalIsShownAndRetryAsksAgain) {
  struct Case {
    FakeReply reply;
    QString error;
  };
  // The second reply is a success without any totals and still has to count as an error. A missing
  // answer has no message from the server, so the quote supplies its own.
  const Case cases[] = {
      {FakeReply::error(400, "Product is not available"), "Product is not available"},
      {FakeReply::ok(QJsonObject{{"items", QJsonArray{}}}), "Unable to calculate totals. Update the POS server and retry."},
      {FakeReply::noAnswer(), "Unable to calculate totals. Retry."},
      {FakeReply::error(500, "Internal server error"), "Internal server error"},
  };
  int n = 1;
  for (const auto& c : cases) {
    app.transport.only("POST", "orders/quote", c.reply);
    // The quantity goes up each time, 2, 3, 4 and 5, so each case is a new cart and leads to a new
    // request.
    setCart({line("a", ++n)});
    ASSERT_TRUE(spinUntil([&] { return quote.error().has_value(); }, 5000)) << c.error.toStdString();
    EXPECT_EQ(*quote.error(), c.error);
    // No request in this test has succeeded so far, so there is no earlier quote to show in place
    // of the error.
    EXPECT_FALSE(quote.displayQuote());
    EXPECT_FALSE(quote.isLoading());
  }
  // The count is taken here so that the checks below measure just what is sent from now on.
  const int sent = app.transport.count("POST", "orders/quote");
  app.transport.only("POST", "orders/quote", FakeReply::ok(orderJson(500, 500)));
  quote.retry();
  EXPECT_TRUE(quote.isLoading());
  ASSERT_TRUE(spinUntil([&] { return quote.hasQuote(); }, 5000));
  EXPECT_EQ(app.transport.count("POST", "orders/quote"), sent + 1);

  // A cart that cannot be built is never sent.
  setCart({line("a", 1)}, 120);
  // The refusal comes from building the body, so it is there at once and no request has to be
  // waited for.
  EXPECT_EQ(quote.errorText(), "Discount percentage must be between 0 and 100.");
  EXPECT_FALSE(quote.isLoading());
  // Twice the debounce time, long enough for a request to have gone out if one had been scheduled.
  spinFor(300);
  EXPECT_EQ(app.transport.count("POST", "orders/quote"), sent + 1);
}

// ---- checkout ----

class RecordingPrinter : public ReceiptPrinting {
 public:
  int printed = 0;
  // The reason the printer gives for a failure; unset means that the receipt was printed.
  std::optional<QString> failure;
  // Counts the call before answering, so "printed" is the number of attempts, the failed ones
  // included.
  Task<std::optional<QString>> printOrderReceipt(OrderModel, std::optional<ReceiptWalletSplit>) override {
    ++printed;
    co_return failure;
  }
};

// Prepares what a checkout needs before it opens: a user, the current shift, a quote of 1250 for
// whichever cart is asked about, and empty lists for the refresh after the save. Tests add the
// answer to the save itself.
class CheckoutTest : public ::testing::Test {
 protected:
  FakeAppServices app;
  // Set by the callback that open() passes in. Tests that open more than one checkout must set it
  // back to false in between.
  bool completed = false;
  void SetUp() override {
    app.settings.userId = "u1";
    app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
    await(app.services.api<ShiftService>().refreshShiftById("sh1"));
    app.transport.on("POST", "orders/quote", FakeReply::ok(orderJson(1250, 1250)));
    app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
    app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  }
  // Opens a checkout over one line of 1250 and waits for its quote.
  CheckoutController* open(std::optional<POSCustomer> customer = std::nullopt) {
    CheckoutInputs in;
    in.items = {line("a", 1, 1250)};
    in.customer = customer;
    // The dialog's task does not end before the dialog closes, so it is detached; awaiting it here
    // would keep open() from returning. The controller is then read from the dialog's properties,
    // as the task does not hand it out.
    openCheckoutDialog(app.services, in, [this] { completed = true; }).detach();
    auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
        app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
    // An EXPECT and not an ASSERT, because ASSERT returns from the function without a value and
    // this one has to return a pointer.
    EXPECT_TRUE(c);
    EXPECT_TRUE(spinUntil([&] { return c->ready(); }, 5000));
    c->setPrintReceipt(false);
    return c;
  }
  // The payments of the latest save. The array is empty when the body has no payments key, which
  // is how an unpaid sale looks.
  QJsonArray sentPayments() { return app.transport.lastBody("POST", "orders")->toObject()["payments"].toArray(); }
};

TEST_F(CheckoutTest, EachCaseSavesItsPaymentsAndSaysSo) {
  POSCustomer rich;
  rich.id = "cu1";
  rich.fullName = "Sam";
  // 2000 covers both the whole sale of 1250 and the rest of 750 after 5.00 in cash.
  rich.creditBalance = 2000;
  struct Case {
    const char* name;
    std::function<void(CheckoutController*)> act;
    QJsonArray payments;
    QString toast;
  };
  auto pay = [](QJsonObject o) {
    o["takenByUserId"] = "u1";
    o["shiftId"] = "sh1";
    o["note"] = "";
    return o;
  };
  // The keypad works in major units, so "2" and "0" give a tender of 2000 minor units. "5" is less
  // than 12.50, and because the customer's wallet can cover the other 750 the sale becomes a split
  // with two payments. With no amount entered the order is saved unpaid and the message points to
  // Active Orders.
  const Case cases[] = {
      {"untouched amount saves unpaid", [](auto*) {}, {}, "Checkout completed. You can find it in Active Orders."},
      {"cash 20 for 12.50",
       [](auto* c) { c->onKey("2"); c->onKey("0"); },
       {pay({{"settleRemaining", true}, {"paymentMethod", "cash"}, {"tenderAmount", 2000}})},
       "Checkout completed. You can find it in Paid Orders."},
      {"card exact",
       [](auto* c) { c->setPaymentMethod(PaymentMethod::card); c->setAmount(c->exactText()); },
       {pay({{"settleRemaining", true}, {"paymentMethod", "card"}})},
       "Checkout completed. You can find it in Paid Orders."},
      {"cash 5 and the rest from the wallet",
       [](auto* c) { c->onKey("5"); },
       {pay({{"amount", 500}, {"paymentMethod", "cash"}, {"tenderAmount", 500}}),
        pay({{"settleRemaining", true}, {"paymentMethod", "credit"}})},
       "Paid from wallet"},
      {"wallet",
       [](auto* c) { c->setPaymentMethod(PaymentMethod::credit); },
       {pay({{"settleRemaining", true}, {"paymentMethod", "credit"}})},
       "Paid from wallet"},
  };
  int n = 0;
  for (const auto& c : cases) {
    app.transport.only("POST", "orders", FakeReply::ok(orderJson(1250, 0, QString("o%1").arg(++n))));
    completed = false;
    CheckoutController* checkout = open(rich);
    // Becomes null when the controller is destroyed, which is how the test sees that the dialog
    // has gone. The plain pointer must not be used after that.
    QPointer<CheckoutController> guard(checkout);
    c.act(checkout);
    ASSERT_TRUE(checkout->canComplete()) << c.name;
    // Read before the save, since the controller may be gone once the checkout has completed.
    const QString key = checkout->idempotencyKey();
    await(checkout->completeCheckout(false));
    EXPECT_TRUE(completed) << c.name;
    EXPECT_EQ(app.ui.toastMessage(), c.toast) << c.name;
    EXPECT_FALSE(app.ui.toastIsError()) << c.name;
    QJsonArray sent = sentPayments();
    // Takes the key out of each payment after checking it, as it differs from run to run and could
    // not be listed in the cases. A split's second key has a suffix, so just the start is
    // compared. Assigning to p writes the shortened object back into the array.
    for (auto&& p : sent) {
      QJsonObject o = p.toObject();
      EXPECT_TRUE(o.take("idempotencyKey").toString().startsWith(key)) << c.name;
      p = o;
    }
    EXPECT_EQ(sent, c.payments) << c.name;
    EXPECT_TRUE(spinUntil([&] { return guard.isNull(); }, 5000)) << c.name;  // the dialog closed
    EXPECT_EQ(app.ui.dialogCount(), 0) << c.name;
  }
}

// One dialog goes through all four refusals and then succeeds. Keeping the key across attempts
// lets the server recognise a repeated save as the same sale, so a new key per attempt could
// record the sale twice.
TEST_F(CheckoutTest, RefusalsKeepTheDialogOpenAndRetriesReuseTheKey) {
  CheckoutController* checkout = open();
  checkout->onKey("2");
  checkout->onKey("0");
  const QString key = checkout->idempotencyKey();
  struct Case {
    FakeReply reply;
    QString toast;
  };
  // (A save that gets no answer at all is not a refusal: see the case after this one.)
  const Case refusals[] = {
      {FakeReply::error(400, "Order total changed; refresh the quote"), "Order total changed; refresh the quote"},
      {FakeReply::error(409, "idempotency key was already used for a different request"),
       "idempotency key was already used for a different request"},
      {FakeReply::error(403, "Permission denied"), "Permission denied"},
      {FakeReply::error(500, "Internal server error"), "Internal server error"},
  };
  for (const auto& r : refusals) {
    app.transport.only("POST", "orders", r.reply);
    // Completing is tried again just when the checkout reports itself ready after the refusal
    // before.
    ASSERT_TRUE(spinUntil([&] { return checkout->ready(); }, 5000));
    await(checkout->completeCheckout(false));
    EXPECT_EQ(app.ui.toastMessage(), r.toast);
    EXPECT_TRUE(app.ui.toastIsError());
    EXPECT_FALSE(completed);
    EXPECT_FALSE(checkout->busy());
    EXPECT_TRUE(checkout->isOpen());
    EXPECT_EQ(sentPayments()[0].toObject()["idempotencyKey"].toString(), key);
  }
  // The retry that gets through carries the same key as every attempt before it.
  app.transport.only("POST", "orders", FakeReply::ok(orderJson(1250, 0, "o1")));
  ASSERT_TRUE(spinUntil([&] { return checkout->ready(); }, 5000));
  await(checkout->completeCheckout(false));
  EXPECT_TRUE(completed);
  EXPECT_EQ(sentPayments()[0].toObject()["idempotencyKey"].toString(), key);
  // Four refusals and the one that got through make five saves, so nothing was repeated behind the
  // cashier's back.
  EXPECT_EQ(app.transport.count("POST", "orders"), int(std::size(refusals)) + 1);
}

// A save the till's server does not answer: the dialog says so while the save
// waits (but not of a server that is merely slow), keeps the sale, and once the
// server answers again asks it, writing nothing, whether the sale was stored,
// then says which. A stored sale completes the checkout without a second save;
// one not stored is saved by the next Complete under the same key.
TEST_F(CheckoutTest, ASaveTheServerDoesNotAnswerIsToldPlainlyOnceItAnswers) {
  struct Case {
    const char* name;
    FakeReply save;               // the answer to the save
    bool healthy;                 // whether the server answers its health probes during the save
    std::optional<FakeReply> opened;  // the staff member's orders since the save, when asked
    bool storedWithTheKey;        // the order listed carries the checkout's payment key
    QString silentNotice;         // what the dialog says while the save waits
    QString after;                // what the dialog says after (empty: it completed)
    QString toast;
  };
  const QString silent = CheckoutController::kServerSilent;
  // In the first two cases an order is listed with the same total, and just the payment key tells
  // whether it is this sale. The 1500 ms delays keep the save open long enough for the notice to
  // appear. The last case waits even longer, 2500 ms, but its probes are answered, so no notice
  // may show.
  const Case cases[] = {
      {"the answer was lost, the sale stored", FakeReply::noAnswer().after(1500), false,
       FakeReply::ok(QJsonArray{orderJson(1250, 0, "o9")}), true, silent, {}, CheckoutController::kServerBackSaved},
      {"the answer was lost, the sale not stored", FakeReply::timeOut().after(1500), false,
       FakeReply::ok(QJsonArray{orderJson(1250, 0, "o8")}), false, silent, CheckoutController::kServerBackNotSaved, {}},
      {"nothing stored at all", FakeReply::noAnswer(), true, FakeReply::ok(QJsonArray{}), false, {},
       CheckoutController::kServerBackNotSaved, {}},
      {"the server cannot be read", FakeReply::noAnswer(), true, FakeReply::error(500, "Internal server error"), false,
       {}, CheckoutController::kServerBackUnknown, {}},
      {"the server never answers again", FakeReply::noAnswer().after(1500), false, std::nullopt, false, silent,
       CheckoutController::kServerStillSilent, {}},
      {"a slow server that answers its probes", FakeReply::ok(orderJson(1250, 0, "o1")).after(2500), true, std::nullopt,
       false, {}, {}, "Checkout completed. You can find it in Paid Orders."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    completed = false;
    // The requests are cleared so that the counts below are those of this case alone.
    app.transport.clearRequests();
    app.transport.only("POST", "orders", c.save);
    app.transport.setHealthy(c.healthy);
    CheckoutController* checkout = open();
    QPointer<CheckoutController> guard(checkout);
    // Short intervals, so that the notice appears well within the delayed saves and the wait for
    // the server's return ends soon.
    checkout->setServerWatch({.quietMs = 100, .probeMs = 100, .pollMs = 50, .returnWaitMs = 400});
    checkout->onKey("2");
    checkout->onKey("0");
    const QString key = checkout->idempotencyKey();
    // Remembers whether a notice was shown at any moment. It may be gone again by the end, so
    // looking at it after the save would miss it.
    bool noticeShown = false;
    QObject::connect(checkout, &CheckoutController::changed, checkout,
                     [&] { noticeShown = noticeShown || !checkout->serverNotice().isEmpty(); });
    // Prepares the two reads that settle the question: the list of orders, and then the single
    // order with its payments. Amount, method and total match this sale in either case, and the
    // payment's key is the one difference. A sale that merely looks the same must not be taken for
    // this one.
    if (c.opened) {
      app.transport.only("GET", "orders", *c.opened);
      QJsonObject stored = orderJson(1250, 0, c.storedWithTheKey ? "o9" : "o8");
      stored["payments"] = QJsonArray{QJsonObject{{"id", "pay1"}, {"kind", "payment"}, {"status", "completed"},
                                                  {"paymentMethod", "cash"}, {"amount", 1250},
                                                  {"idempotencyKey", c.storedWithTheKey ? key : QString("another")}}};
      app.transport.only("GET", stored.value("id").toString().prepend("orders/"), FakeReply::ok(stored));
    }
    // Not awaited yet, so the test can look at the dialog while the save is still waiting.
    auto saving = checkout->completeCheckout(false);
    if (!c.silentNotice.isEmpty()) {
      ASSERT_TRUE(spinUntil([&] { return checkout->serverNotice() == c.silentNotice; }));
      EXPECT_TRUE(checkout->busy());
      EXPECT_EQ(app.ui.dialogCount(), 1);  // the sale stays on screen
      // The server answers again once the save has had its answer (or none).
      app.transport.setHealthy(QString(c.name) != "the server never answers again");
    }
    await(saving);
    // Still the one save: looking for the sale is done by reading, so it cannot create a second
    // order.
    EXPECT_EQ(app.transport.count("POST", "orders"), 1);  // finding out writes nothing
    if (c.after.isEmpty()) {
      EXPECT_TRUE(completed);
      // For the slow server this requires that no notice was shown at any time; for the lost
      // answer it requires that one was.
      EXPECT_EQ(noticeShown, !c.silentNotice.isEmpty());
      EXPECT_EQ(app.ui.toastMessage(), c.toast);
      EXPECT_FALSE(app.ui.toastIsError());
      EXPECT_TRUE(spinUntil([&] { return guard.isNull(); }));
      // The sale is complete and its dialog has closed, so there is nothing to try again.
      continue;
    }
    EXPECT_FALSE(completed);
    EXPECT_EQ(checkout->serverNotice(), c.after);
    EXPECT_FALSE(checkout->busy());
    EXPECT_TRUE(checkout->isOpen());
    // Complete again once the server takes the save: the same key, and the notice goes.
    app.transport.setHealthy(true);
    app.transport.only("POST", "orders", FakeReply::ok(orderJson(1250, 0, "o1")));
    ASSERT_TRUE(spinUntil([&] { return checkout->canComplete(); }));
    await(checkout->completeCheckout(false));
    EXPECT_TRUE(completed);
    EXPECT_EQ(checkout->serverNotice(), "");
    // The second save has to carry the first key. If the first one did reach the server after all,
    // the two can be matched as one sale.
    EXPECT_EQ(sentPayments()[0].toObject()["idempotencyKey"].toString(), key);
    EXPECT_EQ(app.transport.count("POST", "orders"), 2);
    // The dialog must be gone before the next round, because open() takes the controller from the
    // first dialog in the list.
    EXPECT_TRUE(spinUntil([&] { return guard.isNull(); }));
  }
}

TEST_F(CheckoutTest, WhatFailsAfterTheSaveIsAWarning) {
  app.transport.on("POST", "orders", FakeReply::ok(orderJson(1250, 0, "o1")));
  app.transport.only("GET", "orders/active", FakeReply::error(500, "Internal server error"));
  CheckoutController* checkout = open();
  checkout->onKey("2");
  checkout->onKey("0");
  await(checkout->completeCheckout(false));
  EXPECT_TRUE(completed);  // the cart is cleared: the sale is recorded
  // The warning is added after the usual message, so the cashier still reads that the sale went
  // through and where to find it.
  EXPECT_EQ(app.ui.toastMessage(),
            "Checkout completed. You can find it in Paid Orders. Open orders could not be refreshed: Internal server error");
  EXPECT_FALSE(app.ui.toastIsError());
  for (const auto& r : app.transport.requests()) EXPECT_NE(r.method, "PATCH");

  // A receipt that does not print after the save: the checkout completes and says the receipt failed.
  auto printer = std::make_unique<RecordingPrinter>();
  // The services take over the printer, so a plain pointer is kept for reading its count. It stays
  // valid as long as the services hold the printer.
  RecordingPrinter* recording = printer.get();
  recording->failure = QStringLiteral("Paper out");
  app.services.setApi<ReceiptPrinting>(std::move(printer));
  completed = false;
  // The refresh works again, which leaves the receipt as the one thing that can fail in this part.
  app.transport.only("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  checkout = open();
  // The argument asks for the receipt. open() has turned the dialog's own print choice off, and
  // the count of 1 below shows that the printer is called all the same.
  await(checkout->completeCheckout(true));
  EXPECT_TRUE(completed);
  EXPECT_EQ(app.ui.toastMessage(), "Checkout completed. Receipt printing failed: Paper out");
  EXPECT_EQ(app.ui.toastKind(), NoticeKind::Warning);
  EXPECT_EQ(app.transport.count("POST", "orders"), 2);
  EXPECT_EQ(recording->printed, 1);

  // The same steps with a working printer: the count goes to 2 and no error is shown.
  recording->failure.reset();
  completed = false;
  checkout = open();
  await(checkout->completeCheckout(true));
  EXPECT_TRUE(completed);
  EXPECT_EQ(recording->printed, 2);
  EXPECT_FALSE(app.ui.toastIsError());
}

TEST_F(CheckoutTest, CannotCloseWhileSavingAndAClosedDialogCompletesNothing) {
  // The delay of 300 ms keeps the save open while the test tries to close the dialog.
  app.transport.on("POST", "orders", FakeReply::ok(orderJson(1250, 0, "o1")).after(300));
  CheckoutController* checkout = open();
  QPointer<CheckoutController> guard(checkout);
  auto saving = checkout->completeCheckout(false);
  EXPECT_TRUE(checkout->busy());
  // A request to close is turned down while the checkout is busy, so the cashier cannot lose sight
  // of a sale that is being saved.
  checkout->requestClose();
  EXPECT_TRUE(checkout->isOpen());
  EXPECT_EQ(app.ui.dialogCount(), 1);
  await(saving);
  EXPECT_TRUE(completed);

  // A dialog that goes away anyway (the window closes) while saving: the save
  // finishes on the server and nothing else happens.
  completed = false;
  checkout = open();
  auto again = checkout->completeCheckout(false);
  // Closes the dialog directly, without asking the controller, so its refusal to close does not
  // apply.
  app.ui.closeTopDialog();
  // The task has to run to its end although its dialog is gone. The completion callback must not
  // fire then, yet the second save has been sent, as the count of 2 shows.
  await(again);
  EXPECT_FALSE(completed);
  EXPECT_EQ(app.transport.count("POST", "orders"), 2);
}

TEST_F(CheckoutTest, KeypadQuickAmountsAndWalletFigures) {
  CheckoutController* c = open();
  struct KeyCase {
    QString key;
    QString text;
  };
  // The keys act on one running amount. A third decimal is ignored, so "3" leaves 50.12, and
  // deleting the last digit gives "0" and not an empty text.
  const KeyCase keys[] = {{"5", "5"}, {"0", "50"}, {".", "50."}, {"1", "50.1"}, {"2", "50.12"},
                          {"3", "50.12"}, {"⌫", "50.1"}, {"⌫", "50."}, {"⌫", "50"}, {"⌫", "5"}, {"⌫", "0"}};
  for (const auto& k : keys) {
    c->onKey(k.key);
    EXPECT_EQ(c->amountText(), k.text) << k.key.toStdString();
  }
  c->setAmount(c->exactText());
  EXPECT_EQ(c->amountText(), "12.50");
  c->onKey("2");  // after "Exact" a key starts a new amount
  EXPECT_EQ(c->amountText(), "2");
  EXPECT_EQ(c->quickAmounts(), (QStringList{"15", "20", "50", "100"}));
  // 5.00 against 12.50 leaves 750 missing, and 20.00 gives 750 back. The figure is the same and
  // positive both times, so isShort is what tells money owed from change.
  c->setAmount("5");
  EXPECT_TRUE(c->isShort());
  EXPECT_EQ(c->changeAmount(), 750);
  EXPECT_FALSE(c->canComplete());  // partial without a customer
  c->setAmount("20");
  EXPECT_EQ(c->changeAmount(), 750);

  struct Suggest {
    QList<qint64> denominations;
    double total;
    QList<qint64> expected;
  };
  // Each suggestion is above the total: for 20 the note of 20 is left out and 50 comes first. A
  // total of 0 gives the four smallest notes, 5 to 50. Totals here are in major units, so 12.345
  // leads to 13 and 14. The currency code may be in lower case.
  const Suggest suggestions[] = {
      {quickCashAmountsFor("AED"), 12.5, {15, 20, 50, 100}}, {quickCashAmountsFor("AED"), 20, {50, 100}},
      {quickCashAmountsFor("AED"), 0, {5, 10, 20, 50}},      {quickCashAmountsFor("omr"), 12.345, {13, 14}},
      {quickCashAmountsFor("INR"), 730, {800}},
  };
  for (const auto& s : suggestions) EXPECT_EQ(suggestedCashAmounts(s.denominations, s.total), s.expected) << s.total;

  // The balance is already 200 below zero, so the whole 500 is new credit and the balance goes to
  // -700. With credit no longer allowed the same wallet cannot pay.
  WalletCheckout w{-200, 500, true};
  EXPECT_TRUE(w.canPay());
  EXPECT_EQ(w.newCredit(), 500);
  EXPECT_EQ(w.balanceAfter(), -700);
  w.allowCredit = false;
  EXPECT_FALSE(w.canPay());
}

}  // namespace
