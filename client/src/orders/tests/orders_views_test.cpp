// The order screens against a real server holding 120 orders of one day: the
// orders page (filters, counts, paging), one order's details, a refund by
// items and by amount, voiding a payment and an order, and the pickup and
// delivery board's tabs. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickWindow>
#include <QRegularExpression>

#include "db/main_db.h"
#include "orders/order_details_controller.h"
#include "orders/orders_page_controller.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "qml_scene.h"
#include "seen.h"
#include "shared_shop.h"
#include "test_support.h"
#include "utils/money.h"

using namespace rv;
using namespace rv::test;

namespace orders_views {

// The dialog tests open a window of exactly this size, the page test opens a smaller one (1366 -
// 92 by 768 - 64, so 1274 x 704), and lookAt fails if a window has grown past these limits.
constexpr int kTillWidth = 1366;
constexpr int kTillHeight = 768;

// Walks the tree depth first, each parent before its children. Hidden items are collected too, so
// the caller has to filter them.
void collect(QQuickItem* item, QList<QQuickItem*>& out) {
  out << item;
  for (QQuickItem* c : item->childItems()) collect(c, out);
}

// Climbs past contentItem while it still has a parent, so that items beside it, and not only those
// inside it, are searched.
QQuickItem* topItem(QQuickWindow* w) {
  QQuickItem* root = w->contentItem();
  while (root->parentItem()) root = root->parentItem();
  return root;
}

// Opacity has to be checked on every ancestor: a faded parent hides its children while their own
// opacity property stays at 1. Each level is tested alone against 0.01 and the values are not
// multiplied. A null item counts as shown, because the loop never runs.
bool shown(QQuickItem* i) {
  for (QQuickItem* p = i; p; p = p->parentItem())
    if (!p->isVisible() || p->opacity() <= 0.01) return false;
  return true;
}

// What a person would see wrong: texts cut short and buttons too small for a finger.
QStringList faults(QQuickWindow* window, const QStringList& mayShorten = {}) {
  QList<QQuickItem*> all;
  collect(topItem(window), all);
  QStringList out;
  // The window in scene coordinates, the same system mapRectToScene gives below, so the two
  // rectangles can be compared directly.
  const QRectF till(0, 0, window->width(), window->height());
  for (QQuickItem* i : all) {
    if (!shown(i)) continue;
    const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
    // Rows scrolled wholly out of the window are not judged, nor are items of zero size, since an
    // empty rectangle intersects nothing. An item partly inside is still checked.
    if (!till.intersects(r)) continue;
    // Types are matched by class name because these Qt Quick classes are private. Text reports
    // truncated when it was elided or ran out of lines. An exemption in mayShorten must equal the
    // item's full text, not the shortened form on screen.
    if (i->inherits("QQuickText") && i->property("truncated").toBool() &&
        !mayShorten.contains(i->property("text").toString()))
      out << "cut short: " + i->property("text").toString();
    // Both sides must reach 44: a button of 120 x 40 is reported. Disabled buttons and menu items
    // are exempt.
    if (i->inherits("QQuickAbstractButton") && !i->inherits("QQuickMenuItem") && i->isEnabled() &&
        (i->width() < 44 || i->height() < 44))
      out << QString("under 44 px: %1 %2x%3").arg(i->objectName()).arg(i->width()).arg(i->height());
    // A popup has to lie wholly inside the window; one that fills it exactly still passes.
    if (i->inherits("QQuickPopupItem") && !till.contains(r)) out << "outside the window: " + i->objectName();
  }
  return out;
}

// The pause lets transitions settle before anything is measured. The screenshot is saved ahead of
// the checks, so a failing screen leaves its picture behind, and the EXPECT checks let the calling
// test carry on.
void lookAt(QQuickWindow* window, const QString& file, const QStringList& mayShorten = {}) {
  spinFor(450);
  saveScreenshot(window, file);
  EXPECT_LE(window->width(), kTillWidth);
  EXPECT_LE(window->height(), kTillHeight);
  const QStringList wrong = faults(window, mayShorten);
  EXPECT_TRUE(wrong.isEmpty()) << file.toStdString() << ":\n  " << wrong.join("\n  ").toStdString();
}

// A shop with a day of 120 orders: 50 open in-shop orders, 30 paid pickups,
// 25 delivery orders (10 with a driver-less balance), 15 voided in-shop orders.
struct OrdersShop {
  // Member order matters here: C++ destroys members in reverse, so the services go first, then the
  // server they talk to, and the app data last.
  TempAppData data;
  ServerProcess shop{demoAccount()};
  std::unique_ptr<AppServices> services;
  AuthSession session;
  QString shiftId;
  QString productId, variantId;
  // In minor units, 100 to the dirham: 900 is shown as AED 9.00.
  qint64 price = 0;
  // Order ids in the order they were created. The tests pick different entries (first and last
  // pickup, open orders 0 and 1), so a refund, void or payment in one does not touch the order
  // another works on.
  QStringList paidPickups, openInShop;

  // Each step feeds the next: the port is set before the services are built, the login gives the
  // staff id that opens the shift, and the shift id goes into every order, payment and void below.
  OrdersShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    shiftId = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id)).id;
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts())) {
      // A product without variants is passed over, because the orders below need both a product id
      // and a variant id.
      if (p.name != "Butter Croissant" || p.productVariants.isEmpty()) continue;
      productId = p.id.value_or(QString());
      variantId = p.productVariants.first().id.value_or(QString());
      price = p.productVariants.first().sellingPrice.value_or(0);
    }
    // This has to be EXPECT: the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_FALSE(productId.isEmpty());
    PosOrders& orders = services->api<PosOrders>();
    for (int i = 0; i < 120; ++i) {
      // By index: 0-49 in-shop, 50-79 pickup, 80-104 delivery, 105-119 in-shop again, and these
      // last 15 are voided below. The totals and tab counts in the tests follow from these bounds,
      // so changing one means changing those numbers too.
      const QString type = i < 50 ? "in_shop" : i < 80 ? "pickup" : i < 105 ? "delivery" : "in_shop";
      // The quantity cycles through 1, 2 and 3 with the index. Order 0 has one item, order 1 has
      // two (1800 due), and order 50, the first pickup, has three, which leaves room for a refund
      // of one.
      QJsonObject body{{"orderType", type},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"openedByUserId", session.staff.id},
                       {"shiftId", shiftId},
                       {"items", QJsonArray{QJsonObject{{"productId", productId},
                                                        {"variantId", variantId},
                                                        {"quantity", 1 + i % 3},
                                                        {"price", price}}}}};
      // Only the pickups carry a payment, settled as the order is created, by card for odd indexes
      // and cash for even ones. They therefore count as completed, not open.
      if (i >= 50 && i < 80)
        body["payments"] = QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", i % 2 ? "card" : "cash"},
                                                  {"shiftId", shiftId}}};
      // Orders are created one at a time, each awaited before the next, so their age follows the
      // index.
      const OrderModel made = await(orders.createOrder(body));
      if (i >= 50 && i < 80) paidPickups << made.id;
      if (i < 50) openInShop << made.id;
      // These orders are created like the others and then voided, and their ids are kept in
      // neither list.
      if (i >= 105) {
        await(orders.voidOrder(made.id,
                               QJsonObject{{"shiftId", shiftId}, {"voidedByUserId", session.staff.id},
                                           {"reason", "test void"}, {"note", QJsonValue::Null}},
                               QString("void-%1").arg(i)));
      }
    }
  }
};

// Null when the page is missing or its controller is of another type, so callers assert the result
// before using it.
OrdersPageController* pageController(QmlScene& scene) {
  QQuickItem* page = scene.item("ordersPage");
  return page ? qobject_cast<OrdersPageController*>(page->property("controller").value<QObject*>()) : nullptr;
}

// A missing item gives an empty string instead of a crash, so this can be polled while a dialog is
// still loading.
QString textOf(QmlScene& scene, const QString& name) {
  QQuickItem* i = scene.item(name);
  return i ? i->property("text").toString() : QString();
}


class OrderScreens : public SharedShopTest<OrdersShop> {};

// The numbers expected here are those of the shop as its constructor leaves it. Tests that pay,
// void or add orders would change them if they ran earlier on the same shop.
TEST_F(OrderScreens, FiltersCountsAndPaging) {
  QmlScene scene(*shop_->services, "OrdersPage { anchors.fill: parent }", nullptr, {kTillWidth - 92, kTillHeight - 64});
  ASSERT_TRUE(scene.window);
  OrdersPageController* page = pageController(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // Today's open orders: 50 in-shop and 25 deliveries.
  EXPECT_EQ(page->total(), 75);
  EXPECT_EQ(textOf(scene, "typeCount-type.all"), "75");
  EXPECT_EQ(textOf(scene, "typeCount-type.delivery"), "25");
  // A page holds 50 rows, so 75 orders make two pages, the second with rows 51 to 75.
  EXPECT_EQ(textOf(scene, "ordersRange"), QString("1\u201350 of 75"));
  EXPECT_EQ(textOf(scene, "ordersPageOf"), "Page 1 of 2");
  lookAt(scene.window, "orders_page.png");

  scene.click("nextPage");
  // Waiting for the page number as well as for loading to end keeps the checks below from reading
  // the first page again.
  ASSERT_TRUE(spinUntil([&] { return !page->loading() && page->page() == 2; }, 20000));
  EXPECT_EQ(textOf(scene, "ordersRange"), QString("51\u201375 of 75"));
  EXPECT_FALSE(scene.item("nextPage")->isEnabled());

  // Another type starts again at page 1.
  scene.click("typeChip-type.delivery");
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  EXPECT_EQ(page->page(), 1);
  EXPECT_EQ(page->total(), 25);

  scene.click("statusSegment-status.voided");
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // The delivery filter is still on, and all the voided orders are in-shop ones, so the two
  // filters together match nothing.
  EXPECT_EQ(page->total(), 0);
  EXPECT_TRUE(scene.item("ordersEmpty")->isVisible());
  EXPECT_EQ(textOf(scene, "ordersEmptyTitle"), "No voided orders");

  scene.click("typeChip-type.all");
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // Lifting the type filter while the voided status stays brings back all 15.
  EXPECT_EQ(page->total(), 15);
  // A voided order can no longer be edited, so its row hides the button.
  EXPECT_FALSE(scene.item("editOrder-0")->isVisible());

  scene.click("statusSegment-status.all");
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // 75 open, 30 completed and 15 voided.
  EXPECT_EQ(page->total(), 120);
  EXPECT_EQ(page->counts().value("status.completed").toLongLong(), 30);
  EXPECT_EQ(page->counts().value("status.voided").toLongLong(), 15);

  // Yesterday holds nothing.
  page->setWhenFilter(int(OrdersWhenFilter::yesterday));
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // With the status filter on all, the empty text is the general one, not the "No voided orders"
  // seen above.
  EXPECT_EQ(page->total(), 0);
  EXPECT_EQ(textOf(scene, "ordersEmptyTitle"), "No orders found");
}

TEST_F(OrderScreens, DetailsRefundByItemsAndByAmount) {
  QmlScene scene(*shop_->services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  AppServices& services = *shop_->services;
  const OrderModel order = *await(services.api<PosOrders>().getOrder(shop_->paidPickups.first()));
  auto* details = new OrderDetailsController(services, order, scene.window);
  details->start();
  services.ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(scene.waitItem("orderDetailsTitle"));
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  EXPECT_EQ(textOf(scene, "orderStatusPillText"), "Completed");
  EXPECT_EQ(textOf(scene, "paymentState"), "Paid in full");
  lookAt(scene.window, "order_details.png");

  // Checked one by one before the refund is opened, so a failure tells whether the shift, the
  // permission or the order's own state is the cause.
  EXPECT_TRUE(details->hasOpenShift());
  EXPECT_TRUE(details->hasPermission("orders.refund"));
  EXPECT_TRUE(details->canRefundAction()) << details->order().paymentStatus.toStdString() << " "
                                          << details->order().refundableAmount();
  details->refund();
  ASSERT_TRUE(scene.waitItem("submitRefund")) << services.ui().dialogComponents().join(",").toStdString();
  scene.click("increase-0");
  EXPECT_EQ(textOf(scene, "selected-0"), "1");
  // Submitting without a reason must only show the error: the dialog stays open with its
  // selection, and the same refund is finished below.
  scene.click("submitRefund");
  EXPECT_EQ(textOf(scene, "refundError"), "Reason is required.");
  scene.typeInto("refundReason", "returned");
  lookAt(scene.window, "order_refund_items.png");
  scene.click("submitRefund");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "Refund recorded."; }, 20000));
  EXPECT_TRUE(details->mutated());
  // The details have to pick up the refund by themselves; the test does not reload them.
  ASSERT_TRUE(spinUntil([&] { return textOf(scene, "itemRefunded-0Text") == "Refunded 1"; }, 20000));

  details->refund();
  ASSERT_TRUE(scene.waitItem("submitRefund"));
  scene.click("tabAmount");
  scene.typeInto("refundAmount", "1.255");  // a third decimal is refused at 100 minor units
  EXPECT_EQ(textOf(scene, "refundAmount"), "1.25");
  scene.typeInto("refundReason", "goodwill");
  lookAt(scene.window, "order_refund_amount.png");
  scene.click("submitRefund");
  // Waits for the refund dialog to close rather than for the toast, because the first refund
  // showed the same words and its message could still be standing.
  ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents() == QStringList{"OrderDetailsDialog"}; }, 20000));
  const OrderModel after = *await(services.api<PosOrders>().getOrder(order.id));
  // One unit from the first refund plus 1.25 from the second. The first pickup has three items at
  // 900: 2700 / 3 + 125 = 1025.
  EXPECT_EQ(after.refundedAmount, order.items.first().total() / order.items.first().quantity + 125);
  // The dialog list belongs to the shop's services, which outlive this scene, so each dialog
  // opened here is closed before the scene goes.
  services.ui().closeTopDialog();
}

TEST_F(OrderScreens, VoidAPaymentThenTheOrder) {
  QmlScene scene(*shop_->services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  AppServices& services = *shop_->services;
  const OrderModel order = *await(services.api<PosOrders>().getOrder(shop_->paidPickups.last()));
  auto* details = new OrderDetailsController(services, order, scene.window);
  details->start();
  services.ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  ASSERT_TRUE(scene.waitItem("voidPayment-0"));
  scene.click("voidPayment-0");
  ASSERT_TRUE(scene.waitItem("voidPaymentMethod"));
  // Voiding a payment comes with a reason already filled in, so it can be confirmed at once;
  // voiding the order further down does not.
  EXPECT_EQ(textOf(scene, "voidReason"), "mistaken entry, no money actually moved");
  lookAt(scene.window, "order_void_payment.png");
  scene.click("voidConfirm");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "Payment voided."; }, 20000));
  // The order was paid once, as row 0, so a row 1 appears only after the void. Until then textOf
  // returns an empty string and the wait goes on.
  ASSERT_TRUE(spinUntil([&] { return textOf(scene, "paymentTitle-1").startsWith("Voided"); }, 20000));

  details->voidOrder();
  ASSERT_TRUE(scene.waitItem("voidReason"));
  scene.click("voidConfirm");
  EXPECT_EQ(textOf(scene, "voidError"), "Reason is required.");
  scene.typeInto("voidReason", "customer left");
  lookAt(scene.window, "order_void_order.png");
  scene.click("voidConfirm");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "Order voided."; }, 20000));
  // The banner may not exist yet when first polled, hence the null check before its visibility is
  // asked.
  ASSERT_TRUE(spinUntil([&] { return scene.item("voidBanner") && scene.item("voidBanner")->isVisible(); }, 20000));
  EXPECT_TRUE(scene.item("doneButton")->isVisible());
  services.ui().closeTopDialog();
}

TEST_F(OrderScreens, CollectTheBalanceOfAnOpenOrder) {
  QmlScene scene(*shop_->services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  AppServices& services = *shop_->services;
  // Order 0, one item and nothing paid. The dialog is confirmed with the amount it offers, which
  // must clear the whole balance.
  const OrderModel order = *await(services.api<PosOrders>().getOrder(shop_->openInShop.first()));
  auto* details = new OrderDetailsController(services, order, scene.window);
  details->start();
  services.ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  scene.click("collectButton");
  ASSERT_TRUE(scene.waitItem("confirmPayment"));
  lookAt(scene.window, "order_collect_payment.png");
  scene.click("confirmPayment");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "Payment recorded."; }, 20000));
  const OrderModel after = *await(services.api<PosOrders>().getOrder(order.id));
  EXPECT_EQ(after.balanceDue(), 0);
  EXPECT_EQ(after.paidAmount, order.grandTotal());
  services.ui().closeTopDialog();
}

// The drawn text of a button whose words are `label` (a GlossyButton draws its label in a child).
QQuickItem* drawnText(QQuickItem* item, const QString& label) {
  // Accepting null lets a caller pass on an item that was not found. The match is on the exact
  // words, depth first, and the result is null when nothing draws them.
  if (!item) return nullptr;
  if (item->inherits("QQuickText") && item->property("text").toString() == label) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = drawnText(child, label)) return found;
  return nullptr;
}

// A cashier takes a 10 note against more due on the collect dialog's own keypad: the
// first key replaces the amount shown, the keys after it extend it, no key goes past
// the currency's two decimals, backspace takes back one character, and the server
// records the 10.00 taken, in cash, with the rest still due.
TEST_F(OrderScreens, TheCollectKeypadTakesTheAmountTapped) {
  QmlScene scene(*shop_->services, "", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  AppServices& services = *shop_->services;
  const OrderModel order = *await(services.api<PosOrders>().getOrder(shop_->openInShop.at(1)));
  const qint64 due = order.balanceDue();
  // The test types up to 10.50, which must stay below the balance, or the texts about what is left
  // would not apply. Order 1 has two items at 900, so 1800 is due.
  ASSERT_GT(due, 1050);
  auto* details = new OrderDetailsController(services, order, scene.window);
  details->start();
  services.ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  scene.click("collectButton");
  ASSERT_TRUE(scene.waitItem("collect-key-1"));
  // The field opens with the full balance in it, which is what the first key then replaces.
  EXPECT_EQ(scene.text("cashReceived"), amountFieldText(due, 100));

  struct Step {
    const char* keys;  // "<" is backspace
    const char* shown;
  };
  // The steps build on one another. After "10", the keys ".50" give "10.50" and the 7 changes
  // nothing; three backspaces then remove "0", "5" and the point, which leaves "10".
  const Step steps[] = {
      {"10", "10"},       // the first key replaces the amount due
      {".507", "10.50"},  // a third decimal is refused
      {"<<<", "10"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    for (const char* k = step.keys; *k; ++k) {
      const QString key = *k == '<' ? QStringLiteral("backspace") : QString(QChar(*k));
      EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("collect-key-" + key); }));
      scene.click("collect-key-" + key);
    }
    EXPECT_EQ(scene.text("cashReceived").toStdString(), step.shown);
  }
  // With 1800 due this reads "Take AED 10.00 cash · AED 8.00 left".
  const QString label = "Take " + moneyWithCurrency(1000, "AED", 100) + " cash \u00B7 " +
                        moneyWithCurrency(due - 1000, "AED", 100) + " left";
  QQuickItem* confirm = scene.item("confirmPayment");
  ASSERT_TRUE(spinUntil([&] { return confirm->property("label").toString() == label; }, 20000))
      << confirm->property("label").toString().toStdString();
  // The label property alone does not prove that the words reach the screen, so the text item that
  // draws them is checked as well.
  EXPECT_TRUE(seen::isSeen(drawnText(confirm, label)));
  EXPECT_EQ(scene.text("changeText"), "Remaining " + moneyWithCurrency(due - 1000, "AED", 100));
  lookAt(scene.window, "order_collect_keypad.png");

  scene.click("confirmPayment");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "Payment recorded."; }, 20000));
  const OrderModel after = *await(services.api<PosOrders>().getOrder(order.id));
  ASSERT_EQ(after.payments.size(), 1);
  EXPECT_EQ(after.payments.first().paymentMethod, PaymentMethod::cash);
  EXPECT_EQ(after.payments.first().amount, 1000);
  // Tender equals amount because the cash handed over was less than the balance, so no change is
  // due.
  EXPECT_EQ(after.payments.first().tenderAmount, 1000);
  EXPECT_EQ(after.paidAmount, 1000);
  EXPECT_EQ(after.balanceDue(), due - 1000);
  services.ui().closeTopDialog();
}

TEST_F(OrderScreens, TheBoardsFiveTabs) {
  QmlScene scene(*shop_->services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  shop_->services->ui().openDialog("PickupDeliveryBoardDialog", {{"showOnline", true}});
  ASSERT_TRUE(scene.waitItem("pickup-delivery-tab-all"));
  ASSERT_TRUE(spinUntil([&] { return textOf(scene, "pickup-delivery-tab-all-count") != "0"; }, 20000));
  // Active orders not yet paid: the open deliveries (pickups were paid at once).
  EXPECT_EQ(textOf(scene, "pickup-delivery-tab-needsDriver-count"), "25");
  EXPECT_EQ(textOf(scene, "pickup-delivery-tab-onTheWay-count"), "0");
  lookAt(scene.window, "pickup_delivery_board.png", {});
  // Each tab is opened in turn to show that switching works, ending on the first so that the click
  // below is a real change of tab.
  for (const char* tab : {"pickup-delivery-tab-incoming", "pickup-delivery-tab-needsDriver", "pickup-delivery-tab-onTheWay",
                          "pickup-delivery-tab-pickup", "pickup-delivery-tab-all"}) {
    scene.click(tab);
    spinFor(200);
  }
  scene.click("pickup-delivery-tab-onTheWay");
  EXPECT_TRUE(scene.waitItem("boardEmpty"));
  EXPECT_EQ(textOf(scene, "boardEmpty"), "No deliveries on the way");
  shop_->services->ui().closeTopDialog();
}

// An order refunded in part says so in the list, and its total reads as money does across
// the app: two decimals, thousands grouped, all of it shown.
TEST_F(OrderScreens, APartlyRefundedOrderReadsSoInTheList) {
  AppServices& services = *shop_->services;
  PosOrders& orders = services.api<PosOrders>();
  const QString shift = shop_->shiftId;
  // A thousand items at 900 make 900000 minor units, a total large enough to need a thousands
  // separator.
  OrderModel big = await(orders.createOrder(QJsonObject{
      {"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
      {"openedByUserId", shop_->session.staff.id}, {"shiftId", shift},
      {"items", QJsonArray{QJsonObject{{"productId", shop_->productId}, {"variantId", shop_->variantId},
                                       {"quantity", 1000}, {"price", shop_->price}}}},
      {"payments", QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", "card"}, {"shiftId", shift}}}}}));
  ASSERT_EQ(big.grandTotal(), 1000 * shop_->price);
  // Refunded through the service, since only the list is under test here. One item of the thousand
  // goes back, so the order stays completed and only its payment line changes.
  await(orders.refundOrder(big.id,
                           QJsonObject{{"mode", "item_return"}, {"shiftId", shift},
                                       {"createdByUserId", shop_->session.staff.id}, {"reason", "one came back"},
                                       {"note", QJsonValue::Null},
                                       {"items", QJsonArray{QJsonObject{{"orderItemId", big.items.first().id}, {"quantity", 1}}}}},
                           "list-partial-refund"));

  QmlScene scene(services, "OrdersPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  OrdersPageController* page = pageController(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  // Any day: the shop's orders were taken a moment ago, but a run that crosses midnight has
  // them on two days, and "Today" would then list only the last.
  scene.click("daySelector");
  auto* days = scene.item("daySelector")->property("popup").value<QObject*>();
  ASSERT_TRUE(days);
  // A popup reports opened only when its opening transition has ended; keys sent earlier might not
  // reach the list.
  ASSERT_TRUE(spinUntil([&] { return days->property("opened").toBool(); }));
  // Steps up from whichever day is highlighted to index 0, so the test does not depend on the
  // default choice. The display text checked below confirms that index 0 is "Any day".
  for (int at = scene.item("daySelector")->property("highlightedIndex").toInt(); at > 0; --at)
    QTest::keyClick(scene.window, Qt::Key_Up);
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return !days->property("visible").toBool() && !page->loading(); }, 20000));
  ASSERT_EQ(scene.item("daySelector")->property("displayText").toString(), "Any day");
  scene.click("statusSegment-status.completed");
  ASSERT_TRUE(spinUntil([&] { return !page->loading() && scene.item("orderTotal-0"); }, 20000));
  // Newest first: the order just refunded in part.
  EXPECT_EQ(textOf(scene, "statusLine-0"), "Completed");
  EXPECT_EQ(textOf(scene, "paymentLine-0"), "Partially refunded");
  // The row shows the full total, not what is left after the refund. The literal on the next line
  // would catch a fault in the formatter itself, which this comparison shares with the screen.
  EXPECT_EQ(textOf(scene, "orderTotal-0"), moneyWithCurrency(1000 * shop_->price, "AED", 100));
  EXPECT_EQ(textOf(scene, "orderTotal-0"), "AED 9,000.00");
  for (const char* name : {"statusLine-0", "paymentLine-0", "orderTotal-0"}) EXPECT_TRUE(seen::isSeen(scene.item(name)));
  // Every total keeps both decimals, small ones too.
  const QRegularExpression money("^AED \\d{1,3}(,\\d{3})*\\.\\d\\d$");
  // The pattern accepts "AED 18.00" and "AED 9,000.00" but not "AED 9000" or "AED 18.0". Rows 1 to
  // 4 are older orders with small totals.
  for (int row = 1; row < 5; ++row) {
    const QString total = textOf(scene, QString("orderTotal-%1").arg(row));
    EXPECT_TRUE(money.match(total).hasMatch()) << total.toStdString();
  }
  lookAt(scene.window, "orders_page_completed.png");
}

// The same order reads the same amount in the list and in its details, in the one money
// format: a thousand croissants at 9.00 are "AED 9,000.00" in the row and in the details'
// total, its payment and its summary (the details wrote "AED 9000" beside the list's
// "AED 9,000.00"). Pressed as a person presses them, in the least window.
TEST_F(OrderScreens, AnOrderReadsTheSameAmountInTheListAndItsDetails) {
  AppServices& services = *shop_->services;
  PosOrders& orders = services.api<PosOrders>();
  const QString shift = shop_->shiftId;
  const OrderModel big = await(orders.createOrder(QJsonObject{
      {"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
      {"openedByUserId", shop_->session.staff.id}, {"shiftId", shift},
      {"items", QJsonArray{QJsonObject{{"productId", shop_->productId}, {"variantId", shop_->variantId},
                                       {"quantity", 1000}, {"price", shop_->price}}}},
      {"payments", QJsonArray{QJsonObject{{"settleRemaining", true}, {"paymentMethod", "card"}, {"shiftId", shift}}}}}));
  // Pins the price at 900 as well as the sum, since the texts below are written out as literals.
  ASSERT_EQ(big.grandTotal(), 900000);

  QmlScene scene(services, "OrdersPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  OrdersPageController* page = pageController(scene);
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 20000));
  scene.click("statusSegment-status.completed");
  ASSERT_TRUE(spinUntil([&] { return !page->loading() && scene.item("orderTotal-0"); }, 20000));
  // Kept as the reference: the texts in the details are compared with what the row really showed.
  const QString listed = textOf(scene, "orderTotal-0");
  EXPECT_EQ(listed, "AED 9,000.00");
  EXPECT_TRUE(seen::isSeen(scene.item("orderTotal-0")));

  scene.click("viewOrder-0");
  ASSERT_TRUE(scene.waitItem("total-Total", 20000));
  // The order's label in the title shows that the details belong to the new order and not to
  // another row.
  ASSERT_TRUE(spinUntil([&] { return textOf(scene, "orderDetailsTitle").contains(big.orderLabel()); }, 20000));
  for (const char* shown : {"total-Total", "paymentAmount-0", "summaryAmount"}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(textOf(scene, shown), listed);
    // In a window this low some amounts may start below the fold, so each must be reachable with
    // the wheel.
    EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item(shown)));
  }
  scene.screenshot("order_details_same_amount.png");
  services.ui().closeTopDialog();
}

}  // namespace orders_views
