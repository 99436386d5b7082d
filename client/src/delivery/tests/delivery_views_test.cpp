// The Delivery module against a real server: a driver given from a card, an
// unpaid and a part-paid delivery closed with the amount still owed taken in
// cash (and no more), the day's history with this session's checklist, and
// the shop's delivery staff. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickItem>
#include <QRegularExpression>
#include <QUuid>

#include "db/main_db.h"
#include "orders/fulfillment_details_opener.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "secondary_look.h"
#include "test_support.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace delivery_views {

// The demo shop has one more staff member: a delivery person whose id ends the names of the driver
// tiles clicked below and whose username is the text the cards must show.
QJsonObject accountWithDriver() {
  QJsonObject account = demoAccount();
  QJsonArray staff = account.value("staffs").toArray();
  staff.append(QJsonObject{{"id", "staff-driver"}, {"username", "Dana Driver"}, {"pin", "4444"}, {"pinVerifier", ""},
                           {"pinConfigured", true}, {"role", "delivery_person"}, {"status", "active"},
                           {"branchId", "branch-demo"}});
  // Reading the staffs gave a copy of the array, so the longer one has to be put back; otherwise
  // the server would start without the driver.
  account["staffs"] = staff;
  return account;
}

// Adds up the order's payment rows straight from the server's answer. Rows of another kind are
// skipped, not subtracted, so the sum is the money taken in, in hundredths: 500 is 5.00.
qint64 paidOn(const OrderModel& o) {
  qint64 paid = 0;
  for (const OrderPaymentInfo& p : o.payments)
    if (p.kind == u"payment") paid += p.amount;
  return paid;
}

// One server and one scene serve the whole run, and each stage builds on what the last one left.
// The unpaid and part-paid deliveries get a driver and are closed, the kept one stays open for the
// history and for comparison, the takeaway is closed from its details sheet, and the online order
// is made late. Moving a stage means checking which tab is chosen and which orders are still open
// at that point.
TEST(DeliveryViews, DriversAreGivenAndDeliveriesSettledWithWhatIsStillOwed) {
  TempAppData data;
  ServerProcess shop(accountWithDriver());
  useServerPort(shop.port());
  auto services = AppServices::forProduction();
  // The opener is registered on these services before the scene is built from them; the taps on
  // cards further down wait for the buttons of the sheet.
  services->setApi<FulfillmentDetailsOpener>(std::make_unique<FulfillmentDetailsSheetOpener>(*services));
  const AuthSession session = await(services->auth().login("staff-owner", "1111"));
  MainDB::setCurrentUserId(session.staff.id);
  const QString shiftId = await(services->api<ShiftService>().openShift(0, "", session.staff.id)).id;
  QString productId, variantId;
  qint64 price = 0;
  // The loop does not stop at a match, so if two products fitted, the last one would be used.
  for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts())) {
    if (p.name != "Butter Croissant" || p.productVariants.isEmpty()) continue;
    productId = p.id.value_or(QString());
    variantId = p.productVariants.first().id.value_or(QString());
    price = p.productVariants.first().sellingPrice.value_or(0);
  }
  // The price stays 0 when no product matched or the variant has no selling price; stopping here
  // keeps orders from being made with empty ids.
  ASSERT_GT(price, 0);
  // Each call makes the same order, two of one variant with no driver and no payment, so the
  // deliveries share one total and all begin under the first tab.
  auto makeDelivery = [&] {
    return await(services->api<PosOrders>().createOrder(
        QJsonObject{{"orderType", "delivery"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                    {"openedByUserId", session.staff.id}, {"shiftId", shiftId},
                    {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                     {"quantity", 2}, {"price", price}}}}}));
  };
  const OrderModel unpaid = makeDelivery();
  OrderModel partPaid = makeDelivery();
  partPaid = await(services->api<PosOrders>().addPayment(
      partPaid.id,
      QJsonObject{{"amount", 500}, {"paymentMethod", "cash"}, {"tenderAmount", 500}, {"shiftId", shiftId},
                  {"takenByUserId", session.staff.id}},
      QUuid::createUuid().toString(QUuid::WithoutBraces)));
  // This delivery never gets a driver and is never closed, so it is still there for the first tab,
  // the history and the comparison with the online order.
  const OrderModel kept = makeDelivery();
  // The type sent as "pickup" is the one the board lists under takeaway. It holds one item instead
  // of two, so its payment is checked later against its own total.
  const OrderModel takeaway = await(services->api<PosOrders>().createOrder(
      QJsonObject{{"orderType", "pickup"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                  {"openedByUserId", session.staff.id}, {"shiftId", shiftId},
                  {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                   {"quantity", 1}, {"price", price}}}}}));
  // Taken from one delivery but used for all three. It must be above 500 so the part payment
  // leaves something to collect: a total of 1800 would leave 1300.
  const qint64 total = unpaid.grandTotal();
  ASSERT_GT(total, 500);

  QmlScene scene(*services, "DeliveryPage { anchors.fill: parent }", nullptr, {1366, 768});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + unpaid.id, 60000));
  EXPECT_EQ(scene.text("deliveryPayment-" + unpaid.id), "Cash on delivery");
  EXPECT_EQ(scene.text("deliveryPayment-" + partPaid.id), "Part paid");
  // Unpaid, part-paid and kept make three; the takeaway counts under its own tab.
  EXPECT_EQ(scene.text("deliveryTab-0"), "Needs driver  3");
  // Each card names its own order and amount, and how long the order has waited.
  for (const OrderModel& o : {unpaid, partPaid}) {
    // A token number above zero is the order's number; a missing or zero token falls back to the
    // bill number, so token 7 reads "#7".
    const QString number = o.tokenNumber && *o.tokenNumber > 0 ? QString::number(*o.tokenNumber) : o.billNo.trimmed();
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(scene.text("deliveryNumber-" + o.id), "#" + number);
    // The card carries the whole total even for the part-paid order; what is left to pay appears
    // only in the confirmation.
    EXPECT_EQ(scene.text("deliveryTotal-" + o.id + "-value"), moneyFigure(o.grandTotal(), 100));
    // Only waits under an hour fit this pattern, which holds because the orders were just made; at
    // 60 minutes the text becomes "1 h 0 min".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\u25F7 \\d+ min$")).match(scene.text("deliveryWait-" + o.id)).hasMatch())
        << scene.text("deliveryWait-" + o.id).toStdString();
  }
  // If both orders had the same number, the loop above would pass even with the cards mixed up.
  EXPECT_NE(scene.text("deliveryNumber-" + unpaid.id), scene.text("deliveryNumber-" + partPaid.id));
  scene.screenshot("delivery_board.png");

  // A driver for each of the first two, from the card's picker; a change is offered and can be left.
  for (const QString& id : {unpaid.id, partPaid.id}) {
    scene.click("assignDriver-" + id);
    ASSERT_TRUE(scene.waitItem("driverTile-" + id + "-staff-driver", 60000));
    scene.click("driverTile-" + id + "-staff-driver");
    // The first tab stays chosen, so the card vanishes once the order has a driver and belongs to
    // the second tab.
    ASSERT_TRUE(spinUntil([&] { return !scene.item("deliveryCard-" + id); })) << "the card moves on";
  }
  EXPECT_EQ(await(services->api<PosOrders>().getOrder(unpaid.id))->deliveryPersonId, QString("staff-driver"));
  scene.click("deliveryTab-1");
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + unpaid.id));
  EXPECT_EQ(scene.text("deliveryDriver-" + unpaid.id), "Dana Driver");
  scene.click("changeDriver-" + unpaid.id);
  ASSERT_TRUE(scene.waitItem("pickerCancel-" + unpaid.id));
  // The picker's Cancel is the one secondary button, not a bare flat word.
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("pickerCancel-" + unpaid.id), "Cancel"));
  // Both deliveries now carry this driver, and the load includes the very order whose picker is
  // open, hence 2 and not 1.
  EXPECT_TRUE(scene.text("driverTile-" + unpaid.id + "-staff-driver").endsWith("2 on the road"));
  scene.screenshot("delivery_driver_picker.png");
  scene.click("pickerCancel-" + unpaid.id);

  // Declining the confirmation sends nothing.
  scene.click("markDone-" + partPaid.id);
  ASSERT_TRUE(scene.waitItem("actionDialogText"));
  // The 500 already paid is taken off, so the question must name the remainder and not the card's
  // total.
  const QString owed = moneyWithCurrency(total - 500, "AED", 100);
  EXPECT_TRUE(scene.text("actionDialogText").contains("Collect " + owed + " in cash")) << scene.text("actionDialogText").toStdString();
  scene.screenshot("delivery_confirm.png");
  scene.click("actionDialogCancel");
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
  // Asked of the server, not the screen: the earlier 500 is still the only payment.
  EXPECT_EQ(paidOn(*await(services->api<PosOrders>().getOrder(partPaid.id))), 500);

  // Confirmed: the part-paid order takes only what it still owed, the unpaid one its whole total.
  for (const OrderModel& o : {partPaid, unpaid}) {
    scene.click("markDone-" + o.id);
    ASSERT_TRUE(scene.waitItem("actionDialogConfirm"));
    scene.click("actionDialogConfirm");
    ASSERT_TRUE(spinUntil([&] { return services->ui().toastMessage() == "Order delivered"; })) << services->ui().toastMessage().toStdString();
    // Both rounds end with the same words, so the message is cleared; otherwise the second wait
    // would pass at once on the first order's message.
    services->ui().notify(NoticeKind::Info, "");
    ASSERT_TRUE(spinUntil([&] { return !scene.item("deliveryCard-" + o.id); }));
    const OrderModel after = *await(services->api<PosOrders>().getOrder(o.id));
    // Equal for both orders: 500 plus the remainder for one, a single full amount for the other.
    // Collecting the full total again on the part-paid order would give total + 500.
    EXPECT_EQ(paidOn(after), total);
    EXPECT_EQ(after.paymentStatus, "paid");
    EXPECT_EQ(after.status, "completed");
  }
  EXPECT_TRUE(scene.waitItem("deliveryEmpty"));
  EXPECT_EQ(scene.text("deliveryEmpty"), "No deliveries on the way");
  scene.click("deliveryTab-0");
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + kept.id));
  scene.click("deliveryTab-2");
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + takeaway.id));
  // The same unpaid state reads "Cash on delivery" on a delivery and "Unpaid" on a takeaway.
  EXPECT_EQ(scene.text("deliveryPayment-" + takeaway.id), "Unpaid");
  EXPECT_EQ(scene.item("markDone-" + takeaway.id)->property("label").toString(), "Mark collected");

  // History: the open delivery of today, checked off on this session's list only.
  scene.click("deliverySection-history");
  ASSERT_TRUE(scene.waitItem("historyCard-" + kept.id, 60000));
  EXPECT_EQ(scene.text("deliveryFigure-settled"), "AED 0.00");
  scene.click("settle-" + kept.id);
  // Settled goes from zero to exactly one delivery's total and pending ends at zero, so the two
  // deliveries closed earlier add to neither figure.
  ASSERT_TRUE(spinUntil([&] { return scene.text("deliveryFigure-settled") == moneyWithCurrency(total, "AED", 100); }));
  EXPECT_EQ(scene.text("deliveryFigure-pending"), "AED 0.00");
  EXPECT_EQ(scene.text("settle-" + kept.id), "\u2713 Checked off (this session)");
  EXPECT_NE(await(services->api<PosOrders>().getOrder(kept.id))->paymentStatus, "paid") << "nothing was paid";
  scene.screenshot("delivery_history.png");
  scene.click("deliveryChangeDate");
  ASSERT_TRUE(scene.waitItem("dateRangeText"));
  // Closed without choosing a date; the step only shows that the button opens the date dialog.
  services->ui().closeTopDialog();
  // The closing dialog's overlay still takes a press until it has gone.
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
  QTest::qWait(500);

  scene.click("deliverySection-persons");
  // The result is held back so the screenshot is taken even when no person appears, and only then
  // does the test stop, with the page's empty text as the message.
  const bool shown = scene.waitItem("deliveryPerson-0", 60000);
  scene.screenshot("delivery_persons.png");
  ASSERT_TRUE(shown) << scene.text("deliveryPersonsEmpty").toStdString();
  scene.click("deliveryPerson-0");
  // An order taken from the online channel, its details in its notes (made
  // while the board is away, so the board's reload on showing brings it).
  const OrderModel online = await(services->api<PosOrders>().createOrder(
      QJsonObject{{"orderType", "delivery"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                  {"openedByUserId", session.staff.id}, {"shiftId", shiftId},
                  {"orderNotes", QString::fromUtf8("Online order #1042 \u00B7 Sara Ali \u00B7 Deliver to Villa 7 \u00B7 "
                                              "Jumeirah \u00B7 Ring twice")},
                  {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                   {"quantity", 1}, {"price", price}}}}}));
  // Back on the board, the tab chosen before is still chosen.
  scene.click("deliverySection-active");
  // This card sits only under the takeaway tab, so finding it without clicking a tab shows the
  // choice was kept.
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + takeaway.id, 60000));
  scene.screenshot("delivery_persons_back.png");

  // A tap on the takeaway's card opens its details; "Mark collected" there closes
  // it, taking its total in cash.
  scene.click("deliveryCardOpen-" + takeaway.id);
  ASSERT_TRUE(scene.waitItem("fulfillmentAction-markDone", 60000));
  EXPECT_FALSE(scene.item("fulfillmentAction-assignDriver"));
  scene.screenshot("delivery_details_takeaway.png");
  scene.click("fulfillmentAction-markDone");
  ASSERT_TRUE(scene.waitItem("actionDialogConfirm", 60000));
  scene.click("actionDialogConfirm");
  ASSERT_TRUE(spinUntil([&] { return services->ui().toastMessage() == "Order collected"; }, 60000))
      << services->ui().toastMessage().toStdString();
  services->ui().notify(NoticeKind::Info, "");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("deliveryCard-" + takeaway.id); }));
  const OrderModel collected = *await(services->api<PosOrders>().getOrder(takeaway.id));
  EXPECT_EQ(collected.status, "completed");
  EXPECT_EQ(paidOn(collected), takeaway.grandTotal());

  // The online order: marked online, its customer and address read from its
  // notes, the hint to manage it where online orders load, and no close here.
  scene.click("deliveryTab-0");
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + online.id, 60000));
  // Both orders were created with the channel "pos", so the notes alone make this one read as
  // online.
  EXPECT_EQ(scene.text("deliverySource-" + online.id), QString::fromUtf8("Online \u00B7 Delivery"));
  EXPECT_EQ(scene.text("deliverySource-" + kept.id), QString::fromUtf8("POS \u00B7 Delivery"));
  EXPECT_EQ(scene.text("deliveryCustomer-" + online.id), QString::fromUtf8("\u263A Sara Ali"));
  // The address keeps the dot between "Villa 7" and "Jumeirah" although the same dot separates the
  // parts of the notes, and the closing "Ring twice" is left out.
  EXPECT_EQ(scene.text("deliveryAddress-" + online.id), QString::fromUtf8("\u2302 Deliver to Villa 7 \u00B7 Jumeirah"));
  // On a card the unused parts exist but are hidden, so visibility is tested; in the details sheet
  // an action that is not offered has no item at all.
  EXPECT_FALSE(scene.item("deliveryAddress-" + kept.id)->isVisible());
  EXPECT_EQ(scene.text("deliveryOnlineHint-" + online.id), "Refresh online orders to manage preparation and handoff.");
  EXPECT_FALSE(scene.item("deliveryOnlineHint-" + kept.id)->isVisible());
  scene.screenshot("delivery_online_card.png");
  // Its details offer the driver only; choosing it there opens the card's picker.
  scene.click("deliveryCardOpen-" + online.id);
  ASSERT_TRUE(scene.waitItem("fulfillmentAction-assignDriver", 60000));
  EXPECT_FALSE(scene.item("fulfillmentAction-markDone"));
  scene.screenshot("delivery_details_online.png");
  scene.click("fulfillmentAction-assignDriver");
  ASSERT_TRUE(scene.waitItem("driverTile-" + online.id + "-staff-driver", 60000));
  // The tile can exist while the sheet is still closing, so the click waits until no dialog is
  // left to take it.
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
  scene.click("driverTile-" + online.id + "-staff-driver");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("deliveryCard-" + online.id); })) << "the card moves on";
  scene.click("deliveryTab-1");
  ASSERT_TRUE(scene.waitItem("deliveryCard-" + online.id, 60000));
  // A driver is enough to close an ordinary delivery, but not this one, on its card or in its
  // sheet.
  EXPECT_FALSE(scene.item("markDone-" + online.id)->isVisible());
  EXPECT_TRUE(scene.item("deliveryOnlineHint-" + online.id)->isVisible());
  scene.click("deliveryCardOpen-" + online.id);
  ASSERT_TRUE(scene.waitItem("fulfillmentAction-changeDriver", 60000));
  EXPECT_FALSE(scene.item("fulfillmentAction-markDone"));
  scene.click("closeFulfillmentDetails");
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }));
  EXPECT_NE(await(services->api<PosOrders>().getOrder(online.id))->status, "completed") << "nothing closed it";
}

}  // namespace delivery_views
