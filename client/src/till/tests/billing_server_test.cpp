// A cashier's shift against the real server: open a shift, sell three orders
// through the billing controller and the checkout (cash with change, card,
// cash plus the customer's wallet), then read the orders, their payments and
// the drawer figures back from the server, to the minor unit.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "db/main_db.h"
#include "services/billing_stores.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Waits for the checkout dialog, takes its controller out of the dialog's properties and waits
// until that is ready. It returns null when a wait runs out or the property holds something else,
// so callers must check the result. The caller does not own the controller.
CheckoutController* openedCheckout(AppServices& services) {
  if (!spinUntil([&] { return services.ui().dialogComponents().value(0) == "CheckoutDialog"; }, 10000)) return nullptr;
  auto* ui = services.ui().dialogModel();
  auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(
      ui->data(ui->index(0), DialogStackModel::PropertiesRole).toMap().value("checkout")));
  if (c && !spinUntil([&] { return c->ready(); }, 20000)) return nullptr;
  if (c) c->setPrintReceipt(false);
  return c;
}

// Returns a copy of the first product with exactly this name, so the result stays usable when the
// billing data changes; nothing is returned when the name is missing.
std::optional<POSProduct> productNamed(const Billing& billing, const QString& name) {
  for (const auto& p : billing.data().products)
    if (p.name == name) return p;
  return std::nullopt;
}

TEST(BillingAgainstServer, AShiftOfThreeSalesAddsUpToTheMinorUnit) {
  TempAppData appData;
  // The order of these steps matters: the port is known once the server object exists, and it is
  // set before the services are built and the cashier logs in.
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-cashier", "3333"));
  MainDB::setCurrentUserId(session.staff.id);
  ShiftService& shifts = services->api<ShiftService>();
  // The float of 10000 minor units, 100.00, is the base of the drawer figure checked at the end.
  const ShiftModel shift = await(shifts.openShift(10000, "float", session.staff.id));
  ASSERT_TRUE(shifts.currentShift());

  // A customer with 50.00 in the wallet for the split sale.
  PosCustomers& customers = services->api<BillingStores>().customers();
  POSCustomer sam = await(customers.addCustomer(QJsonObject{{"name", "Sam Split"}, {"phone", "+971501234567"}}));
  // The returned record replaces the earlier one, so the customer handed to the billing screen
  // later has the new balance and not the one from before the top-up.
  sam = await(customers.adjustBalance(*sam.id, 5000, false, "topup-sam-1"));
  ASSERT_EQ(sam.creditBalance, 5000);

  Billing billing;
  billing.setServices(services.get());
  billing.setShown(true);
  ASSERT_TRUE(spinUntil([&] { return !billing.data().products.isEmpty(); }, 20000));
  const auto croissant = productNamed(billing, "Butter Croissant");
  const auto sandwich = productNamed(billing, "Club Sandwich");
  ASSERT_TRUE(croissant && sandwich);
  // Counts the completion signals; each sale below must add exactly one by the time its save has
  // been awaited.
  int completed = 0;
  QObject::connect(&billing, &Billing::checkoutCompleted, [&] { ++completed; });

  // "pay" just chooses the method and enters the amount. Completing is left to the loop, so that
  // step is the same for each sale.
  struct Sale {
    const char* name;
    QList<POSProduct> products;
    std::function<void(CheckoutController*)> pay;
    bool withCustomer;
  };
  // Two croissants at 900 make 1800, so 20.00 in cash gives 200 back. The sandwich costs 3500:
  // once by card to the exact amount, once with 1000 in cash and the other 2500 from the wallet.
  const Sale sales[] = {
      {"cash with change", {*croissant, *croissant}, [](auto* c) { c->setAmount("20"); }, false},
      {"card", {*sandwich}, [](auto* c) { c->setPaymentMethod(PaymentMethod::card); c->setAmount(c->exactText()); }, false},
      {"cash and wallet", {*sandwich}, [](auto* c) { c->setAmount("10"); }, true},
  };
  QStringList orderIds;
  for (const auto& sale : sales) {
    // Each add is awaited, so the cart is complete before the checkout opens on it.
    for (const auto& p : sale.products) await(billing.actions().onAddProduct(p));
    if (sale.withCustomer) billing.actions().onSetCustomer(sam);
    billing.actions().onCheckout();
    CheckoutController* checkout = openedCheckout(*services);
    ASSERT_TRUE(checkout) << sale.name;
    sale.pay(checkout);
    ASSERT_TRUE(checkout->canComplete()) << sale.name;
    const int before = completed;
    await(checkout->completeCheckout(false), 30000);
    ASSERT_EQ(completed, before + 1) << sale.name << ": " << services->ui().toastMessage().toStdString();
    EXPECT_TRUE(billing.data().items.isEmpty()) << sale.name;
  }

  // The server's own record of the shift's orders.
  PosOrders& api = services->api<BillingStores>().orders();
  QList<OrderModel> orders;
  // The filter on the shift id keeps orders of other shifts out of the sums. Each order that
  // passes is read again by its id, and its payments are taken from that answer.
  for (const auto& o : await(api.getAllOrders()))
    if (o.shiftId == shift.id) orders.append(*await(api.getOrder(o.id)));
  ASSERT_EQ(orders.size(), 3);
  qint64 cash = 0, card = 0, credit = 0, tendered = 0, change = 0, total = 0;
  for (const auto& order : orders) {
    EXPECT_EQ(order.paymentStatus, "paid") << order.id.toStdString();
    EXPECT_EQ(order.balanceDue(), 0) << order.id.toStdString();
    total += order.grandTotal();
    for (const auto& pay : order.payments) {
      if (pay.kind != "payment") continue;
      if (pay.paymentMethod == PaymentMethod::cash) {
        // The amount is what the payment settles and the tender is what was handed over. For the
        // croissants that is 1800 of 2000, with the difference of 200 as change.
        cash += pay.amount;
        tendered += pay.tenderAmount;
        change += pay.changeAmount;
      } else if (pay.paymentMethod == PaymentMethod::card) {
        card += pay.amount;
        EXPECT_EQ(pay.changeAmount, 0);
      } else if (pay.paymentMethod == PaymentMethod::credit) {
        credit += pay.amount;
      }
    }
  }
  EXPECT_EQ(total, 900 * 2 + 3500 + 3500);
  EXPECT_EQ(cash, 1800 + 1000);
  EXPECT_EQ(tendered, 2000 + 1000);
  EXPECT_EQ(change, 200);
  EXPECT_EQ(card, 3500);
  EXPECT_EQ(credit, 2500);

  const ShiftModel drawer = await(shifts.refreshShiftById(shift.id));
  // The drawer grows by the cash amounts and not by the tenders, because the change has gone out
  // again: 10000 + 1800 + 1000 = 12800.
  EXPECT_EQ(drawer.expectedCash, 10000 + 1800 + 1000);
  // The server's shift figure counts every payment that is not cash: the card and the wallet part.
  EXPECT_EQ(drawer.totalCardPayments, 3500 + 2500);
  const auto wallet = await(customers.getCustomer(*sam.id));
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->creditBalance, 5000 - 2500);
}

}  // namespace
