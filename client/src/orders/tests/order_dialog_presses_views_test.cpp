// The order dialogs as a cashier presses them, over scripted answers: the
// refund preview's labels stand beside their amounts from the first frame, and
// the collect dialog keeps its place (and its buttons under the finger) as
// the method changes, with every character of its notes drawn.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QJsonArray>

#include "fake_transport.h"
#include "layout_faults.h"
#include "models/order.h"
#include "orders/order_action_dialogs.h"
#include "orders/order_details_controller.h"
#include "qml_scene.h"
#include "seen.h"
#include "refund_preview_rows.h"
#include "services/app_services.h"
#include "services/shift_service.h"
#include "test_support.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace {

QJsonObject paidOrderJson() {
  const QJsonObject item{{"id", "i1"},         {"productId", "p1"}, {"name", "Slow-Roasted Lamb Shoulder"},
                         {"quantity", 3},      {"price", 41152550}, {"totalAmount", 123457650}};
  const QJsonObject payment{{"id", "pay1"},     {"kind", "payment"}, {"paymentMethod", "card"},
                            {"amount", 123457650}, {"status", "completed"}, {"paidAt", "2026-12-15T09:00:00Z"}};
  return QJsonObject{{"id", "o1"},
                     {"orderNumber", 1207},
                     {"status", "completed"},
                     {"paymentStatus", "paid"},
                     {"orderType", "pickup"},
                     {"items", QJsonArray{item}},
                     {"payments", QJsonArray{payment}},
                     {"paidAmount", 123457650},
                     {"grandTotal", 123457650},
                     {"netTotalAmount", 123457650},
                     {"balanceAmount", 0},
                     {"createdAt", "2026-12-15T09:00:00Z"}};
}

OrderModel paidOrder() { return OrderModel::fromMap(paidOrderJson()); }

}  // namespace

// Before any line is picked the four figures stand beside their labels (the refundable
// balance as the server gives it, the others a dash), and so they do while an answer is
// awaited, once it is in, and after every press.
TEST(RefundPresses, ThePreviewAmountsStandBesideTheirLabelsInEveryState) {
  TempAppData appData;
  FakeAppServices app;
  const QString path = "orders/o1/refunds/preview";
  QJsonObject nothing{{"refundableAmount", 123457650}, {"totalAmount", 0}, {"allocations", QJsonArray{}}};
  QJsonObject one{{"refundableAmount", 123457650},
                  {"totalAmount", 41152550},
                  {"allocations", QJsonArray{QJsonObject{{"paymentMethod", "card"}, {"amount", 41152550}}}}};
  app.transport.on("GET", path, FakeReply::ok(nothing));
  // The first question about one unit is answered only after the test: the dialog waits on it.
  app.transport.on("GET", path + "?mode=item_return&items=i1%3A1", FakeReply::ok(one).after(600000));
  app.transport.on("GET", path + "?mode=item_return&items=i1%3A1", FakeReply::ok(one));
  QmlScene scene(app.services, {}, nullptr, {1366, 768});
  auto* refund = new RefundDialogController(app.services, paidOrder(), scene.window);
  app.ui.openDialog("RefundOrderDialog", {{"controller", QVariant::fromValue<QObject*>(refund)}});
  // The first frame the dialog is drawn in, still fading in: no settling time.
  ASSERT_TRUE(spinUntil([&] { return scene.item("preview-Refund amount") && scene.item("submitRefund")->isVisible(); }, 60000));
  QStringList wrong = refund_preview::rowFaults(scene, refund_preview::kFigures, refund_preview::Judge::placeOnly);
  EXPECT_TRUE(wrong.isEmpty()) << "first frame:\n  " << wrong.join("\n  ").toStdString();

  ASSERT_TRUE(spinUntil([&] { return refund->previewReady(); }, 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.text("preview-Refundable now") == "AED 1,234,576.50"; }, 60000));
  EXPECT_EQ(scene.text("preview-Refund amount"), "AED 0.00");
  scene.screenshot("refund_preview_nothing_picked.png");
  wrong = refund_preview::rowFaults(scene);
  EXPECT_TRUE(wrong.isEmpty()) << "nothing picked:\n  " << wrong.join("\n  ").toStdString();

  scene.click("increase-0");
  ASSERT_TRUE(spinUntil([&] { return scene.text("selected-0") == "1"; }, 60000));
  EXPECT_EQ(scene.text("preview-Refund amount"), QString("\u2014"));
  EXPECT_EQ(scene.text("preview-Resulting net total"), QString("\u2014"));
  EXPECT_EQ(scene.text("preview-Refundable now"), "AED 1,234,576.50");
  wrong = refund_preview::rowFaults(scene);
  EXPECT_TRUE(wrong.isEmpty()) << "waiting for the answer:\n  " << wrong.join("\n  ").toStdString();

  // Asked again (minus, plus): this time the answer comes.
  scene.click("decrease-0");
  scene.click("increase-0");
  ASSERT_TRUE(spinUntil([&] { return scene.text("preview-Refund amount") == "AED 411,525.50"; }, 60000))
      << scene.text("preview-Refund amount").toStdString();
  EXPECT_EQ(scene.text("preview-Resulting net total"), "AED 823,051.00");
  EXPECT_EQ(scene.text("previewLabel-allocation-0"), "Card");
  EXPECT_EQ(scene.text("preview-allocation-0"), "AED 411,525.50");
  scene.screenshot("refund_preview.png");
  wrong = refund_preview::rowFaults(scene, refund_preview::kFigures + QStringList{"allocation-0"});
  EXPECT_TRUE(wrong.isEmpty()) << "after a press:\n  " << wrong.join("\n  ").toStdString();
  QQuickItem* popup = scene.item("submitRefund");
  while (popup && !popup->inherits("QQuickPopupItem")) popup = popup->parentItem();
  const QStringList faults = layout::layoutFaults(popup);
  EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
}

// The dialog's two ways of refunding as a person switches between them: "Amount only" shows
// its amount and the hint of what may be given back; "Returned items" brings the lines back,
// each with what may still be returned.
TEST(RefundPresses, TheTabsSwitchBetweenReturnedItemsAndAnAmount) {
  TempAppData appData;
  FakeAppServices app;
  app.transport.on("GET", "orders/o1/refunds/preview",
                   FakeReply::ok(QJsonObject{{"refundableAmount", 2500}, {"totalAmount", 0}, {"allocations", QJsonArray{}}}));
  QmlScene scene(app.services, {}, nullptr, {1366, 768});
  auto* refund = new RefundDialogController(app.services, paidOrder(), scene.window);
  app.ui.openDialog("RefundOrderDialog", {{"controller", QVariant::fromValue<QObject*>(refund)}});
  ASSERT_TRUE(scene.waitItem("tabAmount"));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("remaining-0"); }));
  scene.click("tabAmount");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("refundAmountHint"); }));
  EXPECT_FALSE(scene.text("refundAmountHint").isEmpty());
  EXPECT_FALSE(scene.item("refundItems")->isVisible());
  scene.screenshot("refund_amount_only.png");
  scene.click("tabItems");
  ASSERT_TRUE(spinUntil([&] { return scene.item("refundItems")->isVisible(); }, 60000));
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("remaining-0"); }));
  EXPECT_TRUE(scene.text("remaining-0").startsWith("Remaining refundable qty: "));
}

// The details' "Return up to" hint is the server's refundable figure, the one the refund
// dialog then shows, not the order's own payments less its refunds: here the payments say
// 1,234,576.50 and the server would give back 1,000,000.25 (a refund not yet on the order
// the details hold). The hint reads the server's figure, and the dialog the same.
TEST(RefundPresses, TheDetailsHintAndTheDialogShowTheServersRefundableFigure) {
  TempAppData appData;
  FakeAppServices app;
  signIn(app, staffWith({"orders.refund", "orders.write"}));
  app.transport.on("GET", "shifts/sh1",
                   FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "s1"}, {"status", "open"}, {"openingCash", 0},
                                             {"openedAt", "2026-12-15T08:00:00Z"}}));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  const OrderModel order = paidOrder();
  ASSERT_EQ(order.refundableAmount(), 123457650);
  app.transport.on("GET", "orders/o1", FakeReply::ok(paidOrderJson()));
  const QString nothing = "orders/o1/refunds/preview";
  app.transport.on("GET", nothing,
                   FakeReply::ok(QJsonObject{{"refundableAmount", 100000025}, {"totalAmount", 0}, {"allocations", QJsonArray{}}}));
  QmlScene scene(app.services, {}, nullptr, {1366, 768});
  auto* details = new OrderDetailsController(app.services, order, scene.window);
  details->start();
  app.ui.openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(spinUntil([&] { return !details->loading() && details->serverRefundable(); }, 60000));
  scene.click("moreActions");
  ASSERT_TRUE(scene.waitItem("menuRefundHint", 60000));
  EXPECT_EQ(scene.text("menuRefundHint"), "Return up to AED 1,000,000.25");
  EXPECT_TRUE(seen::isSeen(scene.item("menuRefundHint")));
  scene.screenshot("order_details_refund_hint.png");
  scene.click("menuRefund");
  ASSERT_TRUE(spinUntil([&] { return scene.text("preview-Refundable now") == "AED 1,000,000.25"; }, 60000))
      << scene.text("preview-Refundable now").toStdString();
  // The details asked on opening and again before the dialog, and the dialog itself.
  EXPECT_EQ(app.transport.count("GET", nothing), 3);
}

namespace {
// An order of a known customer with 12.50 still to pay.
OrderModel unpaidOrder() {
  OrderModel order = paidOrder();
  order.paymentStatus = "unpaid";
  order.paidAmount = 0;
  order.payments.clear();
  order.serverBalance = 1250;
  order.hasServerBalance = true;
  order.serverGrandTotal = 1250;
  order.customerId = "c1";
  return order;
}
}  // namespace

// Cash, card, wallet and back: the dialog neither moves nor changes size, so
// Confirm stays where it was; each method's note is drawn whole.
TEST(CollectPresses, ChangingTheMethodKeepsTheDialogAndItsButtonsInPlace) {
  TempAppData appData;
  FakeAppServices app;
  signIn(app, staffWith({"orders.write"}));
  QmlScene scene(app.services, {}, nullptr, {1366, 768});
  auto* collect = new CollectPaymentController(app.services, unpaidOrder(), scene.window);
  app.ui.openDialog("CollectPaymentDialog", {{"controller", QVariant::fromValue<QObject*>(collect)}});
  ASSERT_TRUE(scene.waitItem("confirmPayment", 60000));
  QQuickItem* confirm = scene.item("confirmPayment");
  // A position is read once the dialog has stopped moving (three readings 100 ms apart
  // agree): its open transition takes as long as the machine needs.
  const auto settled = [](QQuickItem* item) {
    QElapsedTimer waited;
    waited.start();
    QPointF last = item->mapToScene(QPointF(0, 0));
    for (int still = 0; still < 3 && waited.elapsed() < 60000;) {
      spinFor(100);
      const QPointF now = item->mapToScene(QPointF(0, 0));
      still = now == last ? still + 1 : 0;
      last = now;
    }
    return last;
  };
  const QPointF at = settled(confirm);
  for (const char* method : {"method-Card", "method-Wallet", "method-Online", "method-Cash"}) {
    SCOPED_TRACE(method);
    if (!scene.item(method)) continue;  // no wallet without a customer
    scene.click(method);
    EXPECT_EQ(settled(confirm), at);
    QQuickItem* note = scene.item("methodNote");
    if (note && note->isVisible())
      EXPECT_FALSE(layout::drawsAMissingGlyph(note->property("text").toString(), note->property("font").value<QFont>()))
          << note->property("text").toString().toStdString();
  }
  scene.screenshot("collect_payment_cash.png");
}

// "Exact" puts the amount due back after a cashier typed another; the cross
// closes the dialog with nothing sent.
TEST(CollectPresses, ExactRestoresTheDueAndTheCrossClosesWithoutPaying) {
  TempAppData appData;
  FakeAppServices app;
  signIn(app, staffWith({"orders.write"}));
  QmlScene scene(app.services, {}, nullptr, {1366, 768});
  auto* collect = new CollectPaymentController(app.services, unpaidOrder(), scene.window);
  app.ui.openDialog("CollectPaymentDialog", {{"controller", QVariant::fromValue<QObject*>(collect)}});
  ASSERT_TRUE(scene.waitItem("exactAmount", 60000));
  ASSERT_TRUE(spinUntil([&] { return scene.item("exactAmount")->isVisible(); }, 60000));

  const QString due = scene.text("cashReceived");
  EXPECT_EQ(due, amountFieldText(1250, 100));  // the field starts at the due, every decimal
  scene.typeInto("cashReceived", "20");
  ASSERT_TRUE(spinUntil([&] { return scene.text("changeText").startsWith("Change due "); }, 60000)) << scene.text("changeText").toStdString();
  EXPECT_TRUE(scene.text("changeText").endsWith(" " + moneyWithCurrency(750, "AED", 100))) << scene.text("changeText").toStdString();

  scene.click("exactAmount");
  ASSERT_TRUE(spinUntil([&] { return scene.text("cashReceived") == due; }, 60000)) << scene.text("cashReceived").toStdString();
  EXPECT_TRUE(scene.text("changeText").endsWith(" " + moneyWithCurrency(0, "AED", 100))) << scene.text("changeText").toStdString();

  const int before = int(app.transport.requests().size());
  scene.click("collectClose");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
  EXPECT_EQ(int(app.transport.requests().size()), before) << "closing sends nothing";
}
