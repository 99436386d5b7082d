// Checkout while the till's server stops answering, as a cashier meets it: the
// demo shop's real server is stopped (SIGSTOP, as a hung process is) just
// before Complete is pressed. The dialog says at once that the server is not
// answering and keeps the sale; the server is then ended and started again on
// its folder, as the supervisor does, and the dialog says plainly that the
// sale was not saved. Complete saves it, once: the server holds one order of
// the sale, whatever was pressed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <signal.h>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "db/main_db.h"
#include "posapi/pos_orders.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The shift's orders as the server keeps them, each read whole.
QList<OrderModel> shiftOrders(AppServices& services, const QString& shiftId) {
  PosOrders& api = services.api<BillingStores>().orders();
  QList<OrderModel> out;
  for (const auto& o : await(api.getAllOrders()))
    if (o.shiftId == shiftId) out.append(*await(api.getOrder(o.id)));
  return out;
}

}  // namespace

TEST(CheckoutSilentServer, AStoppedServerIsSaidAtOnceTheSaleKeptAndAfterItsRestartSaidNotSavedThenSavedOnce) {
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-cashier", "3333"));
  MainDB::setCurrentUserId(session.staff.id);
  DB::configs().put("layout_type", "cafeteria");
  DB::configs().put("shop_type", "cafe");
  const ShiftModel shift = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id));
  QmlScene scene(*services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, QSize(1366, 768));
  ASSERT_TRUE(scene.window);
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(billing);
  ASSERT_TRUE(spinUntil([&] { return !billing->data().products.isEmpty(); }));

  // Two croissants, Checkout, the exact amount in cash, no receipt.
  scene.typeInto("cafeteriaSearch", "Croissant");
  ASSERT_TRUE(scene.waitItem("cafeteria-product-prod-croissant"));
  scene.click("cafeteria-product-prod-croissant");
  ASSERT_TRUE(scene.waitItem("drawer-0-plus"));
  scene.click("drawer-0-plus");
  ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 1 && billing->data().items[0].quantity == 2; }));
  ASSERT_TRUE(spinUntil([&] { return scene.item("drawerCheckout")->isEnabled(); }));
  scene.click("drawerCheckout");
  ASSERT_TRUE(scene.waitItem("checkoutComplete"));
  auto* model = services->ui().dialogModel();
  auto* checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
      model->data(model->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
  ASSERT_TRUE(checkout);
  ASSERT_TRUE(spinUntil([&] { return checkout->ready(); }));
  if (checkout->printReceipt()) scene.click("printReceipt");
  scene.click("amount-received-full");
  ASSERT_TRUE(spinUntil([&] { return scene.item("checkoutComplete")->isEnabled(); }));

  const QString key = checkout->idempotencyKey();
  const QDateTime pressedAt = QDateTime::currentDateTime();
  // The server hangs; Complete. Waited for as it shows, not timed.
  ASSERT_EQ(::kill(pid_t(shop.pid()), SIGSTOP), 0);
  scene.click("checkoutComplete");
  QQuickItem* notice = nullptr;
  EXPECT_TRUE(seen::becomesSeen([&] { return notice = scene.item("checkoutServerNotice"); }));
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->property("text").toString(), CheckoutController::kServerSilent);
  scene.screenshot("checkout_server_silent.png");
  // The sale is kept: the dialog is up, the cart as it was.
  EXPECT_EQ(services->ui().dialogComponents(), QStringList{"CheckoutDialog"});
  ASSERT_EQ(billing->data().items.size(), 1);
  EXPECT_EQ(billing->data().items[0].quantity, 2);

  // The supervisor's restart: the hung process is killed and a new one starts on its folder.
  ASSERT_EQ(::kill(pid_t(shop.pid()), SIGKILL), 0);
  ASSERT_TRUE(spinUntil([&] { return shop.process().state() == QProcess::NotRunning; }));
  shop.restart();
  useServerPort(shop.port());
  ASSERT_TRUE(spinUntil([&] { return notice->property("text").toString() == CheckoutController::kServerBackNotSaved; }))
      << notice->property("text").toString().toStdString();
  EXPECT_TRUE(seen::isSeen(notice));
  scene.screenshot("checkout_server_back_not_saved.png");
  // The notice takes room from the sale's lines, not from the keypad or the action.
  QQuickItem* dialog = notice;
  while (dialog && !dialog->inherits("QQuickPopupItem")) dialog = dialog->parentItem();
  const QStringList faults = layout::layoutFaults(dialog);
  EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
  // At the window's least size the notice and Complete are seen whole, the keypad beside them.
  scene.window->resize(1200, 700);
  ASSERT_TRUE(spinUntil([&] { return scene.window->width() == 1200 && scene.window->height() == 700; }));
  // The dialog lays itself out again for the smaller window: waited for, not timed.
  for (const char* name : {"checkoutServerNotice", "checkoutComplete", "checkout-key-0"})
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item(name); })) << name;
  scene.screenshot("checkout_server_back_not_saved_1200x700.png");
  EXPECT_TRUE(shiftOrders(*services, shift.id).isEmpty());
  EXPECT_EQ(services->ui().dialogComponents(), QStringList{"CheckoutDialog"});
  EXPECT_EQ(billing->data().items.size(), 1);

  // Complete again: the sale is saved once, and the cart is cleared.
  ASSERT_TRUE(spinUntil([&] { return scene.item("checkoutComplete")->isEnabled(); }));
  scene.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return services->ui().dialogCount() == 0; }))
      << services->ui().toastMessage().toStdString();
  EXPECT_TRUE(spinUntil([&] { return billing->data().items.isEmpty(); }));
  const QList<OrderModel> orders = shiftOrders(*services, shift.id);
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders[0].grandTotal(), 1800);
  EXPECT_EQ(orders[0].balanceDue(), 0);
  ASSERT_EQ(orders[0].payments.size(), 1);
  EXPECT_EQ(orders[0].payments[0].idempotencyKey, key);
  // What the till asks after a save that got no answer finds this order now: the staff
  // member's orders since the press, read whole, one of them carrying the key.
  const QList<OrderModel> opened =
      await(services->api<BillingStores>().orders().getOrdersOpenedSince(session.staff.id, pressedAt.addSecs(-60)));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].id, orders[0].id);
}
