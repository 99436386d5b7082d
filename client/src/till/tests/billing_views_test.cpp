// The checkout dialog as a cashier uses it, under the offscreen platform:
// cash with change through the keypad, and a refusal of the server that keeps
// the dialog open. Saves a screenshot (build/client/screenshots) for a look.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "fake_transport.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The till's own screen size, so the screenshots look as the cashier sees them.
constexpr QSize kCheckoutWindow{1366, 768};

// Builds the quote or order JSON the fake server answers with. Amounts are whole minor units, so
// 1250 is shown as 12.50. The parts agree with each other under inclusive tax: 1190 before tax
// plus 60 tax makes the 1250 subtotal, and with no discount or rounding that is also the grand
// total. Only the id and the balance vary: an empty id stands for a quote, "o1" with balance 0 for
// a paid order.
QJsonObject quoteJson(const QString& id, qint64 balance) {
  return {{"id", id},
          {"items", QJsonArray{}},
          {"taxMethod", "inclusive"},
          {"subtotalAmount", 1250},
          {"subtotalExTaxAmount", 1190},
          {"taxAmount", 60},
          {"discountAmount", 0},
          {"roundingAmount", 0},
          {"grandTotal", 1250},
          {"balanceAmount", balance},
          {"shiftId", "sh1"}};
}

TEST(BillingViews, CheckoutTakesCashWithChangeAndKeepsARefusalOpen) {
  TempAppData appData;
  FakeAppServices app;
  app.settings.userId = "u1";
  // The shift's staffId matches the user id set above, and its id matches the shiftId in
  // quoteJson. Change one and the others have to follow.
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "u1"}, {"status", "open"}}));
  // Awaited so that the reply has been handled before the dialog opens.
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson("", 1250)));
  // Two replies for the same route are used up in order: the first press of the complete button
  // gets the 400, the second gets the paid order.
  app.transport.on("POST", "orders", FakeReply::error(400, "Order total changed; refresh the quote"));
  app.transport.on("POST", "orders", FakeReply::ok(quoteJson("o1", 0)));
  app.transport.on("GET", "orders/active", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "tables/sections", FakeReply::ok(QJsonArray{}));
  QmlScene scene(app.services, {}, nullptr, kCheckoutWindow);
  ASSERT_TRUE(scene.window);

  CheckoutInputs in;
  OrderItemModel latte;
  latte.id = "l1";
  latte.name = "Latte";
  latte.variantName = "Regular";
  latte.productId = "p1";
  latte.variantId = "p1-r";
  latte.quantity = 1;
  latte.price = 1250;
  in.items = {latte};
  in.notes = "No sugar";
  bool completed = false;
  // The detached call runs on by itself, so the callback is the only sign of completion. It
  // captures a local by reference, which is why the test waits for the flag before it returns.
  openCheckoutDialog(app.services, in, [&] { completed = true; }).detach();
  ASSERT_TRUE(scene.waitItem("checkout-close"));
  // The total reads as a dash until the quote has arrived; comparing the text before that would
  // fail on timing alone.
  ASSERT_TRUE(spinUntil([&] { return scene.text("checkoutTotalDue") != "—"; }, 10000));
  EXPECT_EQ(scene.text("checkoutTotalDue"), "AED 12.50");
  // The click toggles the option, so it is sent only when the option is on; an unconditional click
  // would switch printing on where it was off.
  if (scene.item("printReceipt") && scene.item("printReceipt")->property("checked").toBool()) scene.click("printReceipt");

  // The keys enter whole currency units: 2 then 0 is 20.00, or 2000 minor units. Less the 1250
  // due, that leaves 750, shown as 7.50.
  scene.click("checkout-key-2");
  scene.click("checkout-key-0");
  EXPECT_EQ(scene.text("changeAmount"), "7.50");
  scene.screenshot("checkout_dialog.png");

  scene.click("checkoutComplete");
  // The cashier sees the server's own wording, so this text has to equal the message of the 400
  // reply above.
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastMessage() == "Order total changed; refresh the quote"; }, 10000));
  EXPECT_FALSE(completed);
  EXPECT_TRUE(scene.item("checkout-close") && scene.item("checkout-close")->isVisible());
  scene.screenshot("checkout_dialog_refused.png");

  // The button must be enabled again before the second press, since a disabled control ignores
  // clicks.
  ASSERT_TRUE(spinUntil([&] { return scene.item("checkoutComplete")->isEnabled(); }, 10000));
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return completed; }, 10000));
  // This is the body of the retry. The keypad was not touched after the refusal, so 2000 here also
  // shows that the entered cash survived it. The tender is the full amount handed over, not the
  // 1250 due.
  const QJsonArray payments = app.transport.lastBody("POST", "orders")->toObject()["payments"].toArray();
  ASSERT_EQ(payments.size(), 1);
  EXPECT_EQ(payments[0]["tenderAmount"].toInteger(), 2000);
  EXPECT_TRUE(payments[0]["settleRemaining"].toBool());
  EXPECT_EQ(app.ui.toastMessage(), "Checkout completed. You can find it in Paid Orders.");
  // Waited for rather than checked at once, as the dialog may still be closing when the callback
  // has run.
  EXPECT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 5000));
}

TEST(BillingViews, TheHostShowsTheCatalogueAndTheCartOfTheController) {
  TempAppData appData;
  FakeAppServices app;
  QJsonArray products;
  for (int i = 1; i <= 3; ++i)
    products.append(QJsonObject{{"id", QString("p%1").arg(i)},
                                {"name", QString("Product %1").arg(i)},
                                {"productVariants", QJsonArray{QJsonObject{{"id", QString("v%1").arg(i)},
                                                                           {"name", "Regular"},
                                                                           {"sellingPrice", 500 * i}}}}});
  app.transport.on("GET", "products", FakeReply::ok(products));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  // The same quote answers whatever the cart holds. Product 1 costs 500, yet the total expected
  // below is 12.50, which proves that the label shows the server's grand total and not a sum of
  // the lines.
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson("", 500)));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, kCheckoutWindow);
  ASSERT_TRUE(scene.window);
  // Without a configured layout a grocery shop gets the retail layout.
  ASSERT_TRUE(scene.waitItem("retailLayout"));
  QQuickItem* grid = scene.item("retailGrid");
  ASSERT_TRUE(grid);
  ASSERT_TRUE(spinUntil([&] { return grid->property("count").toInt() == 3; }, 10000));
  // The page, its layout and the layout's chips all want the catalogue as the
  // page opens: the layout is built once and the list is fetched once.
  spinFor(200);
  EXPECT_EQ(app.transport.count("GET", "products"), 1);
  EXPECT_EQ(app.transport.count("GET", "categories"), 1);
  auto* billing = qvariant_cast<QObject*>(scene.item("page")->property("billing"));
  ASSERT_TRUE(billing);
  auto* scope = qvariant_cast<QObject*>(billing->property("scope"));
  auto* actions = qvariant_cast<QObject*>(scope->property("actions"));
  // Called by name through the meta-object, so a renamed method still compiles; it would show up
  // as a timeout in the wait below.
  QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, "p1"));
  // The leading space pins the whole amount: 112.50 would not match.
  ASSERT_TRUE(spinUntil([&] { return scene.text("retailTotal").endsWith(" 12.50"); }, 10000))
      << scene.text("retailTotal").toStdString();
  // The line keeps its row as it changes and shows each new quantity: the
  // second plus counts on from the first, and the minus stops offering removal.
  auto* till = qobject_cast<Billing*>(billing);
  ASSERT_TRUE(till);
  ASSERT_TRUE(scene.waitItem("retail-0-plus"));
  // Kept to compare with the button found after two changes; a row built anew would give a
  // different item.
  QQuickItem* plus = scene.item("retail-0-plus");
  EXPECT_EQ(scene.item("retail-0-minus")->property("text").toString(), QString::fromUtf8("\u2715"));
  scene.click("retail-0-plus");
  // value(0) yields a default item when the cart is empty, so polling never reads past the end.
  ASSERT_TRUE(spinUntil([&] { return till->data().items.value(0).quantity == 2; }, 5000));
  scene.click("retail-0-plus");
  ASSERT_TRUE(spinUntil([&] { return till->data().items.value(0).quantity == 3; }, 5000))
      << till->data().items.value(0).quantity;
  EXPECT_EQ(scene.item("retail-0-plus"), plus);
  EXPECT_EQ(scene.item("retail-0-minus")->property("text").toString(), QString::fromUtf8("\u2212"));
  scene.click("retail-0-minus");
  ASSERT_TRUE(spinUntil([&] { return till->data().items.value(0).quantity == 2; }, 5000));
  // From quantity 2, the first press leaves 1 and the second removes the line.
  scene.click("retail-0-minus");
  scene.click("retail-0-minus");
  ASSERT_TRUE(spinUntil([&] { return till->data().items.isEmpty(); }, 5000));
  QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, "p1"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("retailTotal").endsWith(" 12.50"); }, 10000))
      << scene.text("retailTotal").toStdString();
  scene.screenshot("billing_host_retail.png");
}

}  // namespace

// The retail layout's category chips and product tiles as a cashier presses them: a chip
// narrows the grid to its category (and is drawn chosen), a tile puts its product on the
// cart, and the line's tax column is seen beside it.
TEST(BillingViews, ARetailCategoryChipNarrowsTheGridAndATilePutsItsProductOnTheCart) {
  TempAppData appData;
  FakeAppServices app;
  QJsonArray products;
  // Products 1 to 3 fall in c1 and product 4 in c2, so the grid counts 4, 3 and 1 tell no filter,
  // c1 and c2 apart.
  for (int i = 1; i <= 4; ++i)
    products.append(QJsonObject{{"id", QString("p%1").arg(i)},
                                {"name", QString("Product %1").arg(i)},
                                {"categoryId", i <= 3 ? "c1" : "c2"},
                                {"productVariants", QJsonArray{QJsonObject{{"id", QString("v%1").arg(i)},
                                                                           {"name", "Regular"},
                                                                           {"sellingPrice", 500 * i}}}}});
  app.transport.on("GET", "products", FakeReply::ok(products));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Dairy"}, {"isActive", true}},
                                                                 QJsonObject{{"id", "c2"}, {"name", "Bakery"}, {"isActive", true}}}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  app.transport.on("POST", "orders/quote", FakeReply::ok(quoteJson("", 2000)));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, kCheckoutWindow);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("retailLayout"));
  QQuickItem* grid = scene.item("retailGrid");
  ASSERT_TRUE(grid);
  ASSERT_TRUE(scene.waitItem("retail-category-c2"));
  // The last chip lies past the row's end: a swipe along the row brings it in.
  QQuickItem* row = scene.item("retailCategories");
  ASSERT_TRUE(row);
  // Starts 20 pixels inside the row's right edge at half height, mapped to scene coordinates
  // because the mouse events go to the window.
  const QPointF from = row->mapToScene(QPointF(row->width() - 20, row->height() / 2));
  // Ten moves of 30 pixels, 16 ms apart, drag 300 pixels to the left. The small steps let the row
  // take it as a drag, and the release falls on the last move's position.
  QTest::mousePress(scene.window, Qt::LeftButton, {}, from.toPoint());
  for (int step = 1; step <= 10; ++step)
    QTest::mouseMove(scene.window, (from - QPointF(30 * step, 0)).toPoint(), 16);
  QTest::mouseRelease(scene.window, Qt::LeftButton, {}, (from - QPointF(300, 0)).toPoint(), 16);
  // The row may coast on after the release; a click on a chip still in motion could miss it or
  // merely stop the row.
  ASSERT_TRUE(spinUntil([&] { return !row->property("moving").toBool(); }, 10000));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("retail-category-c2"); }));
  scene.click("retail-category-c2");
  ASSERT_TRUE(spinUntil([&] { return grid->property("count").toInt() == 1; }, 10000))
      << grid->property("count").toInt();
  EXPECT_TRUE(scene.item("retail-category-c2")->property("selected").toBool());
  // Choosing c1 replaces c2 instead of adding to it: the count becomes 3, not 4, and the c2 chip
  // loses its mark.
  scene.click("retail-category-c1");
  ASSERT_TRUE(spinUntil([&] { return grid->property("count").toInt() == 3; }, 10000))
      << grid->property("count").toInt();
  EXPECT_FALSE(scene.item("retail-category-c2")->property("selected").toBool());
  // The grid's count can change before its tiles exist, so the tile itself is awaited.
  ASSERT_TRUE(scene.waitItem("retail-product-p2"));
  scene.click("retail-product-p2");
  auto* till = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(till);
  ASSERT_TRUE(spinUntil([&] { return till->data().items.size() == 1; }, 10000));
  EXPECT_EQ(till->data().items.value(0).productId, QString("p2"));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("retail-line-tax-0"); }));
  scene.screenshot("billing_retail_category.png");
}
