// The pickup and delivery board's order details against a real server: the
// sheet of a local delivery (stepper, customer, driver, items, reprint), a
// driver assigned from it, the board following an online-order change at
// once, and an online order's sheet with its choices, the online orders
// relayed by the server from a cloud faked on loopback. Screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QUrlQuery>

#include "shell/main_window_controller.h"
#include "db/main_db.h"
#include "orders/fulfillment_details.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/online_order_notifications.h"
#include "services/shift_service.h"
#include "fake_http_server.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "shared_shop.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace fulfillment_views {

constexpr int kTillWidth = 1366;
constexpr int kTillHeight = 768;
const QString kIncomingId = "3f2b8c1e-5a7d-4e9f-9b1c-2d3e4f5a6b7c";
const QString kAcceptedId = "8a1c2e3f-4b5d-4c6e-8f7a-9b0c1d2e3f4a";

QQuickItem* rootOf(QQuickWindow* w) {
  QQuickItem* root = w->contentItem();
  while (root->parentItem()) root = root->parentItem();
  return root;
}

// The popup item of the dialog on top of the stack.
QQuickItem* topDialog(QQuickWindow* w) {
  QList<QQuickItem*> shown;
  layout::collectShown(rootOf(w), shown);
  QQuickItem* top = nullptr;
  for (QQuickItem* i : shown)
    if (i->inherits("QQuickPopupItem")) top = i;
  return top;
}

// Texts that show data and could be read as markup must be drawn as plain text.
QStringList markupTexts(QQuickItem* root) {
  QList<QQuickItem*> shown;
  layout::collectShown(root, shown);
  QStringList out;
  for (QQuickItem* i : shown) {
    if (!i->inherits("QQuickText")) continue;
    const QString text = i->property("text").toString();
    if ((text.contains(u'<') || text.contains(u'&')) && i->property("textFormat").toInt() != 0 /* Text.PlainText */)
      out << text;
  }
  return out;
}

// Clicks an item near its top-left corner (a card's number, away from its buttons),
// once the cards made by the last reload stand in their places.
void clickCorner(QmlScene& scene, const QString& name) {
  spinFor(200);
  // A reload makes the cards anew; until the board has laid them out they all sit at
  // its first slot, and a click read from that position reaches whichever is on top.
  ASSERT_TRUE(QQuickTest::qWaitForPolish(scene.window, 5000));
  QQuickItem* i = scene.item(name);
  ASSERT_TRUE(i) << name.toStdString();
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, i->mapToScene(QPointF(22, 22)).toPoint());
  spinFor(300);
}

// Saves the picture and checks what a person would see wrong on the top dialog.
void lookAt(QmlScene& scene, const QString& file) {
  scene.screenshot(file);
  EXPECT_LE(scene.window->width(), kTillWidth);
  EXPECT_LE(scene.window->height(), kTillHeight);
  QQuickItem* dialog = topDialog(scene.window);
  ASSERT_TRUE(dialog) << file.toStdString();
  const QStringList faults = layout::layoutFaults(dialog);
  EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
  const QStringList markup = markupTexts(dialog);
  EXPECT_TRUE(markup.isEmpty()) << file.toStdString() << ": " << markup.join(" | ").toStdString();
}

QJsonObject onlineOrder(const QString& id, const QString& status, const QJsonArray& actions, const QString& type) {
  return {{"id", id},
          {"orderNumber", 5121},
          {"status", status},
          {"paymentStatus", "unpaid"},
          {"fulfillmentType", type},
          {"customerName", "<b>Sara</b> & Co"},
          {"customerPhone", "+971 50 123 4567"},
          {"customerNote", "Ring <i>twice</i>"},
          {"deliveryAddress", QJsonObject{{"firstAddress", "Villa 9, Street 12"}, {"city", "Dubai"}}},
          {"totalMinor", 4550},
          {"currency", "AED"},
          {"currencyMultiplier", 100},
          {"createdAt", QDateTime::currentDateTimeUtc().addSecs(-7 * 60).toString(Qt::ISODate)},
          {"availableActions", actions},
          {"items", QJsonArray{QJsonObject{{"productName", "Latte"}, {"variantName", "Large"}, {"quantity", 2},
                                           {"lineTotalMinor", 3000}},
                               QJsonObject{{"productName", "Croissant"}, {"variantName", "Default"}, {"quantity", 1},
                                           {"lineTotalMinor", 1550}}}}};
}

// The shop's cloud account as far as online orders go: one order waits for
// acceptance, one accepted delivery has no POS order yet; a decline is recorded.
struct FakeCloud {
  QStringList declined;
  FakeHttpServer server{[this](const FakeRequest& r) { return answer(r); }};

  FakeResponse answer(const FakeRequest& r) {
    const QByteArray path = r.path();
    if (r.method == "GET" && path == "/pos/1001/online-orders") {
      const QString status = QUrlQuery(QUrl::fromEncoded(r.target)).queryItemValue("status");
      QJsonArray list;
      if (status == "inbox" && !declined.contains(kIncomingId))
        list.append(onlineOrder(kIncomingId, "pending", {"accept", "reject"}, "delivery"));
      if (status == "accepted") list.append(onlineOrder(kAcceptedId, "accepted", {"ready"}, "pickup"));
      return FakeResponse::json(200, QJsonDocument(QJsonObject{{"success", true}, {"data", list}}).toJson());
    }
    if (r.method == "PATCH" && path == "/pos/1001/online-orders/" + kIncomingId.toUtf8()) {
      declined << kIncomingId;
      return FakeResponse::json(200, QJsonDocument(QJsonObject{{"success", true},
                                                               {"data", onlineOrder(kIncomingId, "rejected", {}, "delivery")}})
                                         .toJson());
    }
    return FakeResponse::json(404, R"({"success":false,"error":{"message":"not found"}})");
  }
};

QJsonObject accountWithDriver() {
  QJsonObject account = demoAccount();
  QJsonArray staff = account.value("staffs").toArray();
  staff.append(QJsonObject{{"id", "staff-driver"}, {"username", "Dana Driver"}, {"pin", "4444"}, {"pinVerifier", ""},
                           {"pinConfigured", true}, {"role", "delivery_person"}, {"status", "active"},
                           {"branchId", "branch-demo"}});
  account["staffs"] = staff;
  return account;
}

struct FulfillmentShop {
  TempAppData data;
  FakeCloud cloud;
  ServerProcess shop{accountWithDriver(), {"--device-token", "device-token-test"},
                     {{"CLOUD_API_URL", cloud.server.base()}}};
  std::unique_ptr<AppServices> services;
  OnlineOrderNotificationService* notifications = nullptr;
  AuthSession session;
  QString shiftId, productId, variantId;
  qint64 price = 0;

  FulfillmentShop() {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    session = await(services->auth().login("staff-owner", "1111"));
    MainDB::setCurrentUserId(session.staff.id);
    auto service = std::make_unique<OnlineOrderNotificationService>(OnlineOrderNotificationService::Hooks{});
    notifications = service.get();
    services->setApi<OnlineOrderNotificationService>(std::move(service));
    shiftId = await(services->api<ShiftService>().openShift(0, "", session.staff.id)).id;
    for (const POSProduct& p : await(services->api<PosProducts>().getAllProducts())) {
      if (p.name != "Butter Croissant" || p.productVariants.isEmpty()) continue;
      productId = p.id.value_or(QString());
      variantId = p.productVariants.first().id.value_or(QString());
      price = p.productVariants.first().sellingPrice.value_or(0);
    }
  }
  OrderModel makeOrder(const QString& type, const QString& notes, int quantity = 2) {
    return await(services->api<PosOrders>().createOrder(
        QJsonObject{{"orderType", type},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"openedByUserId", session.staff.id},
                    {"shiftId", shiftId},
                    {"orderNotes", notes},
                    {"items", QJsonArray{QJsonObject{{"productId", productId}, {"variantId", variantId},
                                                     {"quantity", quantity}, {"price", price}}}}}));
  }
};

class FulfillmentViews : public SharedShopTest<FulfillmentShop> {};

TEST_F(FulfillmentViews, ALocalDeliverysSheetItsDriverAndAnOnlineChange) {
  AppServices& services = *shop_->services;
  const OrderModel delivery = shop_->makeOrder("delivery", "<b>Gate</b> code 4411");
  QmlScene scene(services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  MainWindowController window;
  window.setServices(&services);
  services.ui().openDialog("PickupDeliveryBoardDialog",
                           {{"mainWindow", QVariant::fromValue<QObject*>(&window)}, {"showOnline", false}});
  ASSERT_TRUE(scene.waitItem(delivery.id, 20000));
  // Two croissants at 9.00, with the currency's decimals as on every other screen.
  EXPECT_EQ(scene.text("boardCardTotal-" + delivery.id), "AED 18.00");

  clickCorner(scene, delivery.id);
  ASSERT_TRUE(scene.waitItem("fulfillmentNumber"));
  EXPECT_EQ(services.ui().dialogComponents().last(), "FulfillmentOrderDetailsDialog");
  EXPECT_TRUE(scene.text("fulfillmentNumber").startsWith("#"));
  EXPECT_TRUE(scene.text("fulfillmentPlaced").startsWith("POS order \u00B7 Placed "));
  EXPECT_EQ(scene.text("fulfillmentDriver"), "Needs driver");
  EXPECT_EQ(scene.text("fulfillmentAddress"), "No delivery address recorded");
  EXPECT_EQ(scene.text("fulfillmentNote"), "\u270E <b>Gate</b> code 4411");
  EXPECT_EQ(scene.text("fulfillmentItemsHeading"), "ITEMS \u00B7 2");
  EXPECT_EQ(scene.text("fulfillmentItem-0"), "Butter Croissant");
  EXPECT_EQ(scene.text("fulfillmentItemAmount-0"), "AED 18.00");
  EXPECT_EQ(scene.text("fulfillmentTotal"), "AED 18.00");
  EXPECT_EQ(scene.text("fulfillmentPayment"), "Cash on delivery");
  EXPECT_EQ(scene.text("fulfillment-step-label-1"), "Needs driver");
  EXPECT_EQ(scene.item("fulfillment-step-1")->property("objectName").toString(), "fulfillment-step-1");
  EXPECT_FALSE(scene.item("fulfillmentCall")->isVisible());  // no phone on a walk-in order
  lookAt(scene, "fulfillment_details_local.png");

  // No receipt printer is chosen at this till: the reprint says so and can be tried again.
  scene.click("fulfillmentPrint");
  ASSERT_TRUE(spinUntil([&] { return services.ui().toastMessage() == "No receipt printer is set up."; }, 20000));
  EXPECT_TRUE(scene.item("fulfillmentPrint")->isEnabled());

  // The driver, picked from the sheet, is saved on the server and the card moves on.
  scene.click("fulfillmentAction-assignDriver");
  ASSERT_TRUE(scene.waitItem("assignDriver-staff-driver"));
  lookAt(scene, "fulfillment_assign_driver.png");
  scene.click("assignDriver-staff-driver");
  ASSERT_TRUE(spinUntil([&] { return scene.text("pickup-delivery-tab-onTheWay-count") == "1"; }, 20000));
  EXPECT_EQ(await(services.api<PosOrders>().getOrder(delivery.id))->deliveryPersonId, QString("staff-driver"));
  clickCorner(scene, delivery.id);
  ASSERT_TRUE(scene.waitItem("fulfillmentDriver"));
  EXPECT_EQ(scene.text("fulfillmentDriver"), "Driver \u00B7 Dana Driver");
  QQuickItem* onTheWay = scene.item("fulfillment-step-2");
  ASSERT_TRUE(onTheWay);
  EXPECT_EQ(onTheWay->property("modelData").toMap().value("state").toString(), "current");
  scene.click("closeFulfillmentDetails");
  spinFor(300);

  // An online-order change reloads the board at once, not at its next 30 s poll.
  const QString before = scene.text("pickup-delivery-tab-all-count");
  const OrderModel another = shop_->makeOrder("pickup", "");
  shop_->notifications->bump();
  ASSERT_TRUE(spinUntil([&] { return scene.item(another.id) != nullptr; }, 3000));
  EXPECT_NE(scene.text("pickup-delivery-tab-all-count"), before);
}

TEST_F(FulfillmentViews, AnOnlineOrdersSheetAndItsChoices) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.window);
  services.ui().openDialog("PickupDeliveryBoardDialog", {{"showOnline", true}});
  ASSERT_TRUE(scene.waitItem("incoming-" + kIncomingId, 20000));
  ASSERT_TRUE(scene.waitItem("online-" + kAcceptedId, 20000));

  // The accepted order without a POS order: its next step, no receipt yet.
  clickCorner(scene, "online-" + kAcceptedId);
  ASSERT_TRUE(scene.waitItem("fulfillmentNumber"));
  ASSERT_EQ(services.ui().dialogComponents(), (QStringList{"PickupDeliveryBoardDialog", "FulfillmentOrderDetailsDialog"}));
  EXPECT_EQ(scene.text("fulfillmentNumber"), "#5121");
  EXPECT_EQ(scene.text("fulfillment-step-label-1"), "Accepted \u00B7 preparing");
  EXPECT_EQ(scene.item("fulfillment-step-1")->property("modelData").toMap().value("state").toString(), "current");
  EXPECT_EQ(scene.item("fulfillmentAction-ready")->property("label").toString(), "Mark ready");
  EXPECT_FALSE(scene.item("fulfillmentPrint")->isEnabled());
  EXPECT_FALSE(scene.item("fulfillmentAction-reject"));
  scene.click("closeFulfillmentDetails");
  spinFor(300);

  // The waiting delivery: markup in its texts stays text, the phone is a call, "Decline" declines.
  clickCorner(scene, "incoming-" + kIncomingId);
  ASSERT_TRUE(scene.waitItem("fulfillmentNumber"));
  EXPECT_EQ(scene.text("fulfillmentCustomer"), "<b>Sara</b> & Co");
  EXPECT_EQ(scene.text("fulfillmentNote"), "\u270E Ring <i>twice</i>");
  EXPECT_EQ(scene.text("fulfillmentPhone"), "+971 50 123 4567");
  EXPECT_TRUE(scene.item("fulfillmentCall")->isVisible());
  EXPECT_TRUE(scene.text("fulfillmentAddress").contains("Villa 9, Street 12"));
  EXPECT_EQ(scene.text("fulfillmentDriver"), "Needs driver");
  EXPECT_EQ(scene.text("fulfillmentItem-0"), "Latte \u00B7 Large");
  EXPECT_EQ(scene.text("fulfillmentItem-1"), "Croissant");
  EXPECT_EQ(scene.text("fulfillmentItemAmount-1"), "AED 15.50");
  {
    // Each line's name and amount stand on one row, the rows one under the other.
    const auto rect = [&](const QString& name) {
      QQuickItem* i = scene.item(name);
      return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    };
    EXPECT_NEAR(rect("fulfillmentItem-0").top(), rect("fulfillmentItemAmount-0").top(), 1.0);
    EXPECT_NEAR(rect("fulfillmentItem-1").top(), rect("fulfillmentItemAmount-1").top(), 1.0);
    EXPECT_LE(rect("fulfillmentItem-0").bottom(), rect("fulfillmentItem-1").top());
    EXPECT_LE(rect("fulfillmentItem-0").right(), rect("fulfillmentItemAmount-0").left());
  }
  EXPECT_EQ(scene.text("fulfillmentTotal"), "AED 45.50");
  EXPECT_EQ(scene.text("fulfillmentAge"), "7 min");
  EXPECT_EQ(scene.item("fulfillmentAction-accept")->property("label").toString(), "Accept");
  lookAt(scene, "fulfillment_details_online.png");
  scene.click("fulfillmentAction-reject");
  ASSERT_TRUE(spinUntil([&] { return shop_->cloud.declined.contains(kIncomingId); }, 20000));
  ASSERT_TRUE(spinUntil([&] { return scene.item("incoming-" + kIncomingId) == nullptr; }, 20000));
  EXPECT_EQ(services.ui().dialogComponents(), QStringList{"PickupDeliveryBoardDialog"});
}

// A narrow sheet scrolls its five stages sideways with the current one in the middle.
TEST_F(FulfillmentViews, ANarrowSheetCentresTheCurrentStage) {
  AppServices& services = *shop_->services;
  QmlScene scene(services, "", nullptr, {300, 640});
  ASSERT_TRUE(scene.window);
  OnlineOrder order = OnlineOrder::fromJson(onlineOrder(kIncomingId, "ready", {"complete"}, "delivery"));
  auto* sheet = new FulfillmentDetailsController(services, {std::nullopt, order, {}, {}}, {}, scene.window);
  services.ui().openDialog("FulfillmentOrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(sheet)}});
  ASSERT_TRUE(scene.waitItem("fulfillment-progress"));
  spinFor(300);
  QQuickItem* stepper = scene.item("fulfillment-progress");
  QQuickItem* view = scene.item("fulfillment-progress-view");
  ASSERT_TRUE(stepper && view);
  EXPECT_TRUE(stepper->property("scrolls").toBool());
  EXPECT_TRUE(scene.item("fulfillment-progress-bar")->isVisible());
  const double share = stepper->property("share").toDouble();
  const double centre = view->property("contentX").toDouble() + stepper->width() / 2;
  EXPECT_NEAR(centre, 2.5 * share, 1.0);  // "Ready for delivery", the third of five
  scene.screenshot("fulfillment_details_narrow.png");
}

}  // namespace fulfillment_views

