// The three billing layouts as a cashier uses them, at the till's size
// (1366x768) against the real demo shop's server with an open shift: find a
// product and tap it, step its line, pick a size and add-ons, give a
// discount, take cash with change, then sell the next order as a split of
// cash and the customer's wallet, and read the orders back from the server to
// the minor unit. The cafeteria layout also runs a whole shift (cash, card,
// split) and holds an order without payment. Each layout is saved as a
// screenshot (build/client/screenshots/billing_*.png) and checked for small
// touch targets, overlaps and text that does not fit.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "till/billing.h"
#include "till/checkout_controller.h"
#include "till/order_hold.h"
#include "orders/order_details_controller.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "posapi/pos_catalogue.h"
#include "services/billing_stores.h"
#include "qml_scene.h"
#include "seen.h"
#include "theme/theme.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "test_support.h"
#include "wedge_scanner.h"
#include "app/qml_types.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr int kTillWidth = 1366;
constexpr int kTillHeight = 768;

// The demo shop with a signed-in cashier, an open shift (100.00 float), a
// customer with 50.00 in the wallet, and the billing page in the given layout.
class Till {
 public:
  explicit Till(const char* layoutType, QSize size = {kTillWidth, kTillHeight}, const char* staff = "staff-cashier",
                const char* pin = "3333")
      : shop(demoAccount()) {
    useServerPort(shop.port());
    services = AppServices::forProduction();
    const AuthSession session = await(services->auth().login(staff, pin));
    MainDB::setCurrentUserId(session.staff.id);
    DB::configs().put("layout_type", layoutType);
    DB::configs().put("shop_type", "cafe");
    ShiftService& shifts = services->api<ShiftService>();
    shift = await(shifts.openShift(10000, "float", session.staff.id));
    PosCustomers& customers = services->api<BillingStores>().customers();
    sam = await(customers.addCustomer(QJsonObject{{"name", "Sam Split"}, {"phone", "+971501234567"}}));
    sam = await(customers.adjustBalance(*sam.id, 5000, false, "topup-sam-1"));

    scene = std::make_unique<QmlScene>(*services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr,
                                       size);
    window = scene->window;
  }

  QQuickItem* item(const QString& name) const { return scene->item(name); }
  bool waitItem(const QString& name, int ms = 20000) const { return scene->waitItem(name, ms); }
  void click(const QString& name) const { scene->click(name); }
  void typeInto(const QString& name, const QString& text) const { scene->typeInto(name, text); }
  QString text(const QString& name) const { return scene->text(name); }
  Billing* billing() const { return qobject_cast<Billing*>(qvariant_cast<QObject*>(item("page")->property("billing"))); }
  QObject* actions() const { return qvariant_cast<QObject*>(billing()->scope()->property("actions")); }
  const QList<OrderItemModel>& cart() const { return billing()->data().items; }
  // The dialog on top of the stack and one of its properties.
  QString topDialog() const { return services->ui().dialogComponents().value(services->ui().dialogCount() - 1); }
  QVariant topDialogProperty(const char* key) const {
    auto* model = services->ui().dialogModel();
    return model->data(model->index(services->ui().dialogCount() - 1), DialogStackModel::PropertiesRole)
        .toMap()
        .value(key);
  }
  // Waits until the dialog is on top and shown (a dialog still opening ignores a close).
  bool waitDialog(const QString& component, int ms = 20000) const {
    if (!spinUntil([&] { return topDialog() == component; }, ms)) return false;
    spinFor(300);
    return true;
  }
  void screenshot(const QString& file) const { scene->screenshot(file); }
  // The shift's orders as the server keeps them, oldest first.
  QList<OrderModel> serverOrders() const {
    PosOrders& api = services->api<BillingStores>().orders();
    QList<OrderModel> out;
    for (const auto& o : await(api.getAllOrders()))
      if (o.shiftId == shift.id) out.prepend(*await(api.getOrder(o.id)));
    std::sort(out.begin(), out.end(), [](const OrderModel& a, const OrderModel& b) { return a.createdAt < b.createdAt; });
    return out;
  }

  TempAppData appData;
  ServerProcess shop;
  std::unique_ptr<AppServices> services;
  ShiftModel shift;
  POSCustomer sam;
  std::unique_ptr<QmlScene> scene;  // after the services: the views go first
  QQuickWindow* window = nullptr;
};

// What differs between the layouts: their names for the same controls.
struct LayoutCase {
  const char* layoutType;
  const char* layoutItem;
  const char* total;         // the grand total's text item
  const char* checkout;      // the Checkout button
  const char* firstPlus;     // plus of the first cart line
  const char* screenshot;
};

// Finds a product by name in the layout's own way and taps it.
void tapProduct(Till& till, const LayoutCase& c, const QString& name, const QString& id) {
  const QString layout = c.layoutType;
  if (layout == "classic") {
    till.click("classicSearch");
    ASSERT_TRUE(till.waitDialog("ProductPickerDialog"));
    ASSERT_TRUE(till.waitItem("productSearch"));
    till.scene->typeIntoByHand("productSearch", name);
    ASSERT_TRUE(till.waitItem("pick-product-" + id));
    till.click("pick-product-" + id);
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0 || till.topDialog() != "ProductPickerDialog"; }, 5000));
    spinFor(300);
    return;
  }
  const QString search = layout == "retail" ? "retailSearch" : "cafeteriaSearch";
  const QString card = (layout == "retail" ? "retail-product-" : "cafeteria-product-") + id;
  till.typeInto(search, name);
  ASSERT_TRUE(till.waitItem(card));
  till.click(card);
}

// The checkout dialog's controller once its quote is in, with printing off.
CheckoutController* openedCheckout(Till& till) {
  if (!till.waitDialog("CheckoutDialog")) return nullptr;
  auto* c = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(till.topDialogProperty("checkout")));
  if (c && !spinUntil([&] { return c->ready(); }, 20000)) return nullptr;
  if (c) c->setPrintReceipt(false);
  return c;
}

// Takes the checkout with the amount typed on its keypad (a method chosen first when given).
void payOnKeypad(Till& till, const QString& amount, std::optional<PaymentMethod> method = std::nullopt) {
  CheckoutController* checkout = openedCheckout(till);
  ASSERT_TRUE(checkout);
  if (method) checkout->setPaymentMethod(*method);
  for (QChar digit : amount) till.click(QStringLiteral("checkout-key-") + digit);
  ASSERT_TRUE(checkout->canComplete()) << checkout->amountText().toStdString();
  till.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 30000))
      << till.services->ui().toastMessage().toStdString();
}

// Receipts go to the fake printer over the network, with their payment methods printed.
void printReceiptsOn(FakePrinter& printer) {
  DB::main().put("defaultPrinter", QVariantMap{{"name", "Counter"}, {"connectionType", "network"},
                                               {"address", "127.0.0.1"}, {"port", printer.port()}});
  DB::configs().put("show_pay_method", "true");
}

// One of the product at its first size, as an order's line to the server.
QJsonObject catalogueLine(Till& till, const QString& productId) {
  for (const auto& p : till.billing()->data().products)
    if (p.id == productId) {
      const POSProductVariant& v = p.productVariants.first();
      return QJsonObject{{"productId", *p.id}, {"variantId", *v.id}, {"quantity", 1}, {"price", *v.sellingPrice}};
    }
  return QJsonObject{};
}

qint64 paid(const OrderModel& order, PaymentMethod method, qint64 OrderPaymentInfo::*field = &OrderPaymentInfo::amount) {
  qint64 sum = 0;
  for (const auto& p : order.payments)
    if (p.kind == "payment" && p.paymentMethod == method) sum += p.*field;
  return sum;
}

}  // namespace

class LayoutSale : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutSale, ACashierSellsWithSizesAddonsDiscountChangeAndASplit) {
  const LayoutCase c = GetParam();
  Till till(c.layoutType);
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem(c.layoutItem));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));

  // Two croissants: a tap, then plus on the line.
  tapProduct(till, c, "Croissant", "prod-croissant");
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 5000));
  ASSERT_TRUE(till.waitItem(c.firstPlus));
  till.click(c.firstPlus);
  ASSERT_EQ(till.cart().size(), 1);
  ASSERT_TRUE(spinUntil([&] { return till.cart()[0].quantity == 2; }, 5000));

  // A latte in the size picked in the size picker, with oat milk.
  tapProduct(till, c, "Latte", "prod-latte");
  ASSERT_TRUE(till.waitDialog("ProductVariantPickerDialog"));
  ASSERT_TRUE(till.waitItem("variantRow-3"));
  till.click("variantRow-3");
  till.services->ui().closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 5000));
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 2; }, 5000));
  EXPECT_EQ(till.cart()[1].variantName, "Large");
  if (QString(c.layoutType) == "cafeteria") till.click("drawer-addons-1");
  else till.billing()->editAddons(till.cart()[1].id);
  ASSERT_TRUE(till.waitDialog("AddonPickerDialog"));
  auto* addons = qvariant_cast<QObject*>(till.topDialogProperty("picker"));
  ASSERT_TRUE(addons);
  for (const QVariant& tile : addons->property("tiles").toList())
    if (tile.toMap().value("name") == "Oat milk")
      QMetaObject::invokeMethod(addons, "toggle", Q_ARG(QString, tile.toMap().value("id").toString()));
  QMetaObject::invokeMethod(addons, "apply");
  till.services->ui().closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return till.cart()[1].kotOptions.size() == 1; }, 5000));
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 5000));
  spinFor(200);

  // 10% off the order; the classic layout has its own discount control.
  if (QString(c.layoutType) == "classic") till.click("classicDiscount");
  else till.billing()->editDiscount();
  ASSERT_TRUE(till.waitDialog("DiscountDialog"));
  EXPECT_EQ(till.topDialogProperty("currencyCode").toString(), "AED");
  till.services->ui().closeTopDialog(QVariantMap{{"percentMode", true}, {"text", "10"}});
  ASSERT_TRUE(spinUntil([&] { return till.billing()->data().discountPercent == 10.0; }, 5000))
      << till.services->ui().dialogComponents().join(",").toStdString() << " / " << till.billing()->data().discountAmount;

  // The server's total: 2 x 9.00 + 19.00 + 2.00 oat milk, less 10%.
  ASSERT_TRUE(spinUntil([&] { return till.text(c.total) == "AED 35.10"; }, 20000)) << till.text(c.total).toStdString();
  ASSERT_TRUE(spinUntil([&] { return till.item(c.checkout)->isEnabled(); }, 20000));
  till.screenshot(c.screenshot);
  const QStringList faults = layout::layoutFaults(till.item("page"));
  EXPECT_TRUE(faults.isEmpty()) << "  " << faults.join("\n  ").toStdString();

  // Cash 50.00 for 35.10: 14.90 back.
  till.click(c.checkout);
  ASSERT_NO_FATAL_FAILURE(payOnKeypad(till, "50"));
  ASSERT_TRUE(spinUntil([&] { return till.cart().isEmpty(); }, 10000));

  // A club sandwich for Sam: 10.00 in cash, the rest from the wallet.
  tapProduct(till, c, "Club", "prod-club");
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 5000));
  QMetaObject::invokeMethod(till.actions(), "onSetCustomer",
                            Q_ARG(QVariantMap, till.sam.toJson().toVariantMap()));
  ASSERT_TRUE(spinUntil([&] { return till.text(c.total) == "AED 35.00" && till.item(c.checkout)->isEnabled(); }, 20000))
      << till.text(c.total).toStdString();
  till.click(c.checkout);
  ASSERT_NO_FATAL_FAILURE(payOnKeypad(till, "10"));
  ASSERT_TRUE(spinUntil([&] { return till.cart().isEmpty(); }, 10000));

  const QList<OrderModel> orders = till.serverOrders();
  ASSERT_EQ(orders.size(), 2);
  EXPECT_EQ(orders[0].grandTotal(), 3510);
  EXPECT_EQ(paid(orders[0], PaymentMethod::cash), 3510);
  EXPECT_EQ(paid(orders[0], PaymentMethod::cash, &OrderPaymentInfo::tenderAmount), 5000);
  EXPECT_EQ(paid(orders[0], PaymentMethod::cash, &OrderPaymentInfo::changeAmount), 1490);
  EXPECT_EQ(orders[1].grandTotal(), 3500);
  EXPECT_EQ(paid(orders[1], PaymentMethod::cash), 1000);
  EXPECT_EQ(paid(orders[1], PaymentMethod::credit), 2500);
  for (const auto& order : orders) EXPECT_EQ(order.balanceDue(), 0) << order.id.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EachLayout, LayoutSale,
    ::testing::Values(LayoutCase{"classic", "classicLayout", "classicTotal", "classicCheckout", "classic-0-plus",
                                 "billing_classic.png"},
                      LayoutCase{"cafeteria", "cafeteriaLayout", "drawerTotal", "drawerCheckout", "drawer-0-plus",
                                 "billing_cafeteria.png"},
                      LayoutCase{"retail", "retailLayout", "retailTotal", "retailCheckout", "retail-0-plus",
                                 "billing_retail.png"}),
    [](const auto& info) { return std::string(info.param.layoutType); });

// A Regular and a Large Latte sold together are two lines that a cashier tells
// apart by more than their price: the classic bill and the cafeteria cart name
// each line's size under its name, in small grey text, whole and uncovered.
struct SizeRowCase {
  LayoutCase layout;
  const char* namePrefix;  // the line's name, by line
  const char* sizePrefix;  // the size under it, by line
};
class LayoutSizes : public ::testing::TestWithParam<SizeRowCase> {};

TEST_P(LayoutSizes, TwoSizesOfOneProductAreToldApartByTheSizeUnderTheName) {
  const SizeRowCase s = GetParam();
  const LayoutCase& c = s.layout;
  Till till(c.layoutType);
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem(c.layoutItem));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));

  // Both sizes from the size picker: Regular (its second row), then Large (its third).
  tapProduct(till, c, "Latte", "prod-latte");
  ASSERT_TRUE(till.waitDialog("ProductVariantPickerDialog"));
  for (const char* row : {"variantRow-2", "variantRow-3"}) {
    ASSERT_TRUE(till.waitItem(row));
    till.click(row);
  }
  till.click("variantDone");
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 5000));
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 2; }, 5000));
  ASSERT_EQ(till.cart()[0].variantName, "Regular");
  ASSERT_EQ(till.cart()[1].variantName, "Large");

  const QStringList sizes{"Regular", "Large"};
  for (int i = 0; i < 2; ++i) {
    const QString size = QString(s.sizePrefix) + QString::number(i);
    ASSERT_TRUE(till.waitItem(size)) << size.toStdString();
    EXPECT_EQ(till.text(QString(s.namePrefix) + QString::number(i)), "Latte");
    EXPECT_EQ(till.text(size), sizes[i]);
    EXPECT_TRUE(seen::isSeen(till.item(size)));
    EXPECT_TRUE(seen::isSeen(till.item(QString(s.namePrefix) + QString::number(i))));
    // Smaller than the name, and grey.
    QQuickItem* name = till.item(QString(s.namePrefix) + QString::number(i));
    EXPECT_LT(till.item(size)->property("font").value<QFont>().pixelSize(), name->property("font").value<QFont>().pixelSize());
    EXPECT_EQ(till.item(size)->property("color").value<QColor>(), Theme::textSecondary());
    // Under the name, not beside it.
    EXPECT_GE(till.item(size)->mapToScene({0, 0}).y(), name->mapToScene({0, name->height()}).y() - 1);
  }
  till.screenshot(QStringLiteral("billing_%1_sizes.png").arg(c.layoutType));
  const QStringList faults = layout::layoutFaults(till.item("page"));
  EXPECT_TRUE(faults.isEmpty()) << "  " << faults.join("\n  ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ClassicAndCafeteria, LayoutSizes,
    ::testing::Values(SizeRowCase{{"classic", "classicLayout", "classicTotal", "classicCheckout", "classic-0-plus", ""},
                                  "classic-name-", "classic-size-"},
                      SizeRowCase{{"cafeteria", "cafeteriaLayout", "drawerTotal", "drawerCheckout", "drawer-0-plus", ""},
                                  "drawer-name-", "drawer-size-"}),
    [](const auto& info) { return std::string(info.param.layout.layoutType); });

// A cafeteria shift through the cart panel: three sales (cash with change,
// card, cash and wallet), an order held without payment, and the drawer's
// figures on the server afterwards.
TEST(LayoutShift, TheCafeteriaPanelSellsThreeOrdersAndHoldsOneToTheMinorUnit) {
  Till till("cafeteria");
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaCartDrawer"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  const LayoutCase c{"cafeteria", "cafeteriaLayout", "drawerTotal", "drawerCheckout", "drawer-0-plus", ""};
  auto sell = [&](const QString& name, const QString& id, int count) {
    tapProduct(till, c, name, id);
    for (int i = 1; i < count; ++i) till.click("product-card-increment-" + id);
  };

  // 1. Two croissants (18.00) for a 20.00 note.
  sell("Croissant", "prod-croissant", 2);
  EXPECT_EQ(till.text("product-card-quantity-prod-croissant"), "2");
  EXPECT_EQ(till.text("drawerItemCount"), "1 item");
  ASSERT_TRUE(spinUntil([&] { return till.text("drawerTotal") == "AED 18.00" && till.item("drawerCheckout")->isEnabled(); }, 20000));
  till.click("drawerCheckout");
  ASSERT_NO_FATAL_FAILURE(payOnKeypad(till, "20"));
  // 2. A club sandwich by card.
  sell("Club", "prod-club", 1);
  ASSERT_TRUE(spinUntil([&] { return till.text("drawerTotal") == "AED 35.00" && till.item("drawerCheckout")->isEnabled(); }, 20000));
  till.click("drawerCheckout");
  ASSERT_NO_FATAL_FAILURE(payOnKeypad(till, "35", PaymentMethod::card));
  // 3. A club sandwich for Sam: 10.00 cash, 25.00 from the wallet.
  sell("Club", "prod-club", 1);
  QMetaObject::invokeMethod(till.actions(), "onSetCustomer", Q_ARG(QVariantMap, till.sam.toJson().toVariantMap()));
  EXPECT_EQ(till.item("customerChip")->property("label").toString(), "Sam Split");
  ASSERT_TRUE(spinUntil([&] { return till.item("drawerCheckout")->isEnabled(); }, 20000));
  till.click("drawerCheckout");
  ASSERT_NO_FATAL_FAILURE(payOnKeypad(till, "10"));
  // 4. A takeaway latte held for later: saved open, unpaid, and the cart is free again.
  sell("Flat White", "prod-flat-white", 1);
  till.click("drawer-type-1");
  ASSERT_TRUE(spinUntil([&] { return till.item("drawerHold")->isEnabled(); }, 20000));
  till.click("drawerHold");
  till.click("drawerHold");  // a second press while the first save runs does nothing
  ASSERT_TRUE(spinUntil([&] { return till.cart().isEmpty(); }, 20000)) << till.services->ui().toastMessage().toStdString();
  EXPECT_EQ(till.services->ui().toastMessage(), "Order saved successfully");
  EXPECT_EQ(till.text("drawerTitle"), "New order");

  const QList<OrderModel> orders = till.serverOrders();
  ASSERT_EQ(orders.size(), 4);
  EXPECT_EQ(orders[0].grandTotal(), 1800);
  EXPECT_EQ(paid(orders[0], PaymentMethod::cash), 1800);
  EXPECT_EQ(paid(orders[0], PaymentMethod::cash, &OrderPaymentInfo::changeAmount), 200);
  EXPECT_EQ(paid(orders[1], PaymentMethod::card), 3500);
  EXPECT_EQ(paid(orders[2], PaymentMethod::cash), 1000);
  EXPECT_EQ(paid(orders[2], PaymentMethod::credit), 2500);
  EXPECT_EQ(orders[3].grandTotal(), 1700);
  EXPECT_TRUE(orders[3].payments.isEmpty());
  EXPECT_EQ(orders[3].balanceDue(), 1700);

  const ShiftModel drawer = await(till.services->api<ShiftService>().refreshShiftById(till.shift.id));
  EXPECT_EQ(drawer.expectedCash, 10000 + 1800 + 1000);
  EXPECT_EQ(drawer.totalCardPayments, 3500 + 2500);
  const auto wallet = await(till.services->api<BillingStores>().customers().getCustomer(*till.sam.id));
  ASSERT_TRUE(wallet);
  EXPECT_EQ(wallet->creditBalance, 2500);
}

// An order of 44.00 (a croissant and a club sandwich) with 40.00 paid in cash,
// edited down to the croissant (9.00) and checked out with nothing more taken:
// the server completes it and hands 31.00 back from the drawer. The checkout
// says so before Complete, the notice after it names the order completed and
// the change, and the receipt prints the change; the croissant's line shows
// its price as a new sale does (9.00), not its price without VAT (8.57).
TEST(LayoutEdit, AnOrderEditedBelowWhatWasPaidShowsAndPrintsTheChangeTheServerHandsBack) {
  Till till("cafeteria", {1200, 700});
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaCartDrawer"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  FakePrinter printer;
  printReceiptsOn(printer);
  MainDB::resetHeldValues();

  auto line = [&](const QString& productId) { return catalogueLine(till, productId); };
  PosOrders& orders = till.services->api<BillingStores>().orders();
  OrderModel order = await(orders.createOrder(
      QJsonObject{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                  {"openedByUserId", MainDB::currentUserId().value_or(QString())}, {"shiftId", till.shift.id},
                  {"items", QJsonArray{line("prod-croissant"), line("prod-club")}}}));
  ASSERT_EQ(order.grandTotal(), 4400);
  order = await(orders.addPayment(order.id,
                                  QJsonObject{{"amount", 4000}, {"paymentMethod", "cash"}, {"tenderAmount", 4000},
                                              {"shiftId", till.shift.id}},
                                  "edit-down-part-payment"));
  ASSERT_EQ(order.balanceDue(), 400);

  // The order comes to the till as the orders page hands it; the club goes.
  till.billing()->setOrderToEdit(*await(orders.getOrder(order.id)));
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 2; }, 20000));
  const int club = till.cart()[0].productId == "prod-club" ? 0 : 1;
  const QString minus = QStringLiteral("drawer-%1-minus").arg(club);
  ASSERT_TRUE(till.waitItem(minus));
  till.click(minus);
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 5000));
  ASSERT_TRUE(spinUntil([&] { return till.item("drawerCheckout")->isEnabled(); }, 20000));
  till.click("drawerCheckout");
  CheckoutController* checkout = nullptr;
  ASSERT_TRUE(till.waitDialog("CheckoutDialog"));
  checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(till.topDialogProperty("checkout")));
  ASSERT_TRUE(checkout && spinUntil([&] { return checkout->ready(); }, 20000));

  // Before Complete: nothing due, 31.00 to hand back, the croissant at 9.00.
  ASSERT_TRUE(seen::becomesSeen([&] { return till.item("changeAmount"); }));
  EXPECT_EQ(till.text("checkoutTotalDue"), "AED 0.00");
  EXPECT_EQ(till.text("changeAmount"), "31.00");
  ASSERT_TRUE(till.item("checkout-line-amount-0"));
  EXPECT_EQ(till.text("checkout-line-amount-0"), "9.00");
  EXPECT_TRUE(seen::isSeen(till.item("checkout-line-amount-0")));
  till.screenshot("checkout_edit_down_change.png");

  if (!till.item("printReceipt")->property("checked").toBool()) till.click("printReceipt");
  till.click("checkoutComplete");
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0 && printer.jobs().size() == 1; }, 60000))
      << till.services->ui().toastMessage().toStdString();
  EXPECT_EQ(till.services->ui().toastMessage(),
            "Checkout completed. Hand back AED 31.00 in change. You can find it in Paid Orders.");
  EXPECT_TRUE(seen::becomesSeen([&] { return till.item("toastText"); }));

  // The server's record agrees: completed, paid, 31.00 handed back (kept as a refund of the
  // cash payment, so that nothing can hand it back again).
  const OrderModel stored = *await(orders.getOrder(order.id));
  EXPECT_EQ(stored.status, "completed");
  EXPECT_EQ(stored.paymentStatus, "paid");
  EXPECT_EQ(stored.cashHandedBack(), 3100);
  const QStringList printed = readEscPos(printer.jobs().first()).texts();
  const QStringList change = printed.filter(QRegularExpression("^Change\\s+31 AED$"));
  EXPECT_EQ(change.size(), 1) << printed.join("\n").toStdString();

  // The order's details say what was handed back.
  auto* details = new OrderDetailsController(*till.services, stored, till.window);
  details->start();
  till.services->ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(till.waitItem("orderDetailsTitle"));
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
  // Once the dialog has opened (while it grows in, its rows are still moving).
  ASSERT_TRUE(seen::becomesSeen([&] { return till.item("total-Change handed back"); }));
  EXPECT_EQ(till.text("total-Change handed back"), "AED 31.00");
  till.screenshot("order_details_edit_down_change.png");
}

// An order of 44.00 paid 40.00 by card, or 20.00 in cash and 20.00 by card, edited
// down to the croissant (9.00): the server refunds the card what the cash does not
// cover (31.00, or 11.00 beside 20.00 of change). The checkout names each refund
// before Complete, takes no amount (nothing is due), and asks the cashier to confirm
// the card's refund as a card payment is confirmed; the notice, the receipt and the
// order's details name each refund afterwards.
TEST(LayoutEdit, AnOrderEditedBelowACardPaymentNamesTheRefundToTheCardEverywhere) {
  Till till("cafeteria", {1200, 700});
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaCartDrawer"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  FakePrinter printer;
  printReceiptsOn(printer);
  MainDB::resetHeldValues();

  auto line = [&](const QString& productId) { return catalogueLine(till, productId); };
  PosOrders& orders = till.services->api<BillingStores>().orders();

  struct Case {
    const char* name;
    QList<QPair<QString, qint64>> paid;  // method, amount, one payment each
    const char* change;                  // the checkout's change box
    QStringList refunds;                 // the checkout's refund lines
    const char* action;                  // the checkout's main button
    QString notice;
    QStringList printed;                 // the receipt's lines from its payments on
    QList<QPair<QString, QString>> totals;  // the details' lines after the total
  };
  const Case cases[] = {
      {"by card",
       {{"card", 4000}},
       "0.00",
       {"Refund AED 31.00 to the card on the terminal"},
       "Confirm card refund \u00B7 AED 31.00",
       "Checkout completed. Refunded AED 31.00 to the card. You can find it in Paid Orders.",
       {"Payment Method: card", "Refunded to card 31 AED"},
       {{"Refunded to card", "AED 31.00"}}},
      {"by cash and card",
       {{"cash", 2000}, {"card", 2000}},
       "20.00",
       {"Refund AED 11.00 to the card on the terminal"},
       "Confirm card refund \u00B7 AED 11.00",
       "Checkout completed. Hand back AED 20.00 in change. Refunded AED 11.00 to the card. You can find it in Paid "
       "Orders.",
       {"Payment Method:", "cash 20 AED", "card 20 AED", "Change 20 AED", "Refunded to card 11 AED"},
       {{"Change handed back", "AED 20.00"}, {"Refunded to card", "AED 11.00"}}},
  };
  int printedJobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderModel order = await(orders.createOrder(
        QJsonObject{{"orderType", "in_shop"}, {"orderChannel", "pos"}, {"orderContext", "counter"},
                    {"openedByUserId", MainDB::currentUserId().value_or(QString())}, {"shiftId", till.shift.id},
                    {"items", QJsonArray{line("prod-croissant"), line("prod-club")}}}));
    ASSERT_EQ(order.grandTotal(), 4400);
    int key = 0;
    for (const auto& [method, amount] : c.paid)
      order = await(orders.addPayment(order.id,
                                      QJsonObject{{"amount", amount}, {"paymentMethod", method},
                                                  {"tenderAmount", amount}, {"shiftId", till.shift.id}},
                                      QStringLiteral("edit-down-%1-%2").arg(c.name).arg(++key)));
    ASSERT_EQ(order.balanceDue(), 400);

    till.billing()->setOrderToEdit(*await(orders.getOrder(order.id)));
    ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 2; }, 20000));
    const int club = till.cart()[0].productId == "prod-club" ? 0 : 1;
    const QString minus = QStringLiteral("drawer-%1-minus").arg(club);
    ASSERT_TRUE(till.waitItem(minus));
    till.click(minus);
    ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 5000));
    ASSERT_TRUE(spinUntil([&] { return till.item("drawerCheckout")->isEnabled(); }, 20000));
    till.click("drawerCheckout");
    ASSERT_TRUE(till.waitDialog("CheckoutDialog"));
    auto* checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(till.topDialogProperty("checkout")));
    ASSERT_TRUE(checkout && spinUntil([&] { return checkout->ready(); }, 20000));

    // Before Complete: nothing due, the cash change and each refund named.
    ASSERT_TRUE(seen::becomesSeen([&] { return till.item("checkout-refund-0"); }));
    EXPECT_EQ(till.text("checkoutTotalDue"), "AED 0.00");
    EXPECT_EQ(till.text("changeAmount"), c.change);
    QStringList refunds;
    for (int i = 0; till.item(QStringLiteral("checkout-refund-%1").arg(i)); ++i) {
      const QString name = QStringLiteral("checkout-refund-%1").arg(i);
      EXPECT_TRUE(seen::isSeen(till.item(name))) << name.toStdString();
      refunds << till.text(name);
    }
    EXPECT_EQ(refunds, c.refunds);
    EXPECT_EQ(till.text("checkoutRefundNote"), "Make the refund, then confirm.");
    EXPECT_EQ(till.item("checkoutComplete")->property("label").toString(), c.action);
    till.screenshot(QStringLiteral("checkout_edit_down_refund_%1.png").arg(QString(c.name).replace(' ', '_')));

    // Nothing is due, so nothing is taken: no keypad or quick amount is offered, the
    // amount cannot be typed, and an amount reaching the checkout all the same is ignored.
    for (const QString name : {QStringLiteral("checkout-key-1"), QStringLiteral("amount-received-full"),
                               QStringLiteral("quick-amount-10")})
      EXPECT_FALSE(seen::isSeen(till.item(name))) << name.toStdString();
    EXPECT_FALSE(till.item("amountField")->isEnabled());
    till.click("amountField");
    QTest::keyClick(till.window, Qt::Key_1);
    QTest::keyClick(till.window, Qt::Key_0);
    checkout->onKey("5");
    checkout->setAmount("10");
    checkout->typed("10");
    EXPECT_EQ(checkout->received(), 0);
    EXPECT_EQ(till.item("amountField")->property("text").toString(), "0");
    EXPECT_EQ(till.text("changeAmount"), c.change);
    ASSERT_TRUE(till.item("checkoutComplete")->isEnabled());

    if (!till.item("printReceipt")->property("checked").toBool()) till.click("printReceipt");
    till.click("checkoutComplete");
    ++printedJobs;
    ASSERT_TRUE(spinUntil(
        [&] { return till.services->ui().dialogCount() == 0 && printer.jobs().size() == printedJobs; }, 60000))
        << till.services->ui().toastMessage().toStdString();
    EXPECT_EQ(till.services->ui().toastMessage(), c.notice);
    EXPECT_TRUE(seen::becomesSeen([&] { return till.item("toastText"); }));

    // The server took no payment of the checkout and wrote the refunds it quoted.
    const OrderModel stored = *await(orders.getOrder(order.id));
    EXPECT_EQ(stored.status, "completed");
    EXPECT_EQ(stored.paymentStatus, "paid");
    qsizetype taken = 0;
    for (const OrderPaymentInfo& p : stored.payments) taken += p.kind == u"payment";
    EXPECT_EQ(taken, c.paid.size());

    const QStringList printed = readEscPos(printer.jobs().last()).texts();
    const qsizetype at = printed.indexOf(QRegularExpression("Payment Method:.*"));
    ASSERT_GE(at, 0) << printed.join("\n").toStdString();
    QStringList payment;
    for (qsizetype i = at; i < printed.size() && i < at + c.printed.size(); ++i) payment << printed[i].simplified();
    EXPECT_EQ(payment, c.printed) << printed.join("\n").toStdString();

    // The order's details name each refund with the change.
    auto* details = new OrderDetailsController(*till.services, stored, till.window);
    details->start();
    till.services->ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
    ASSERT_TRUE(till.waitItem("orderDetailsTitle"));
    ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 20000));
    for (const auto& [label, amount] : c.totals) {
      ASSERT_TRUE(seen::becomesSeen([&] { return till.item("total-" + label); })) << label.toStdString();
      EXPECT_EQ(till.text("total-" + label), amount);
    }
    till.screenshot(QStringLiteral("order_details_edit_down_refund_%1.png").arg(QString(c.name).replace(' ', '_')));
    till.services->ui().dismissDialog(till.services->ui().topDialogId());
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 20000));
  }
}

namespace {

// The payment lines of a printed receipt, from "Payment Method" on.
QStringList printedPayment(const QByteArray& job, qsizetype count) {
  const QStringList lines = readEscPos(job).texts();
  const qsizetype at = lines.indexOf("Payment Method:");
  QStringList payment;
  for (qsizetype i = std::max<qsizetype>(at, 0); at >= 0 && i < lines.size() && i < at + count; ++i)
    payment << lines[i].simplified();
  return payment;
}

// What the order's details show of its payments: each row's title, amount and
// detail, and the activity's payment lines.
struct PaymentsShown {
  QStringList rows;
  QStringList paid;
};
PaymentsShown paymentsShown(const Till& till) {
  PaymentsShown out;
  for (int i = 0; till.item(QStringLiteral("paymentTitle-%1").arg(i)); ++i) {
    const QString title = QStringLiteral("paymentTitle-%1").arg(i);
    EXPECT_TRUE(seen::becomesSeen([&] { return till.item(title); })) << title.toStdString();
    out.rows << till.text(title) + " | " + till.text(QStringLiteral("paymentAmount-%1").arg(i)) + " | " +
                    till.text(QStringLiteral("paymentDetail-%1").arg(i)).section(QStringLiteral(" \u00B7 "), 1);
  }
  for (int i = 0; till.item(QStringLiteral("activity-%1").arg(i)); ++i)
    if (till.text(QStringLiteral("activity-%1").arg(i)).startsWith("Paid "))
      out.paid << till.text(QStringLiteral("activity-%1").arg(i));
  return out;
}

// Opens the order's details as the orders page does, loaded from the server.
OrderDetailsController* openDetails(Till& till, const OrderModel& order) {
  auto* details = new OrderDetailsController(*till.services, order, till.window);
  details->start();
  till.services->ui().openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  if (!till.waitItem("orderDetailsTitle") || !spinUntil([&] { return !details->loading(); }, 20000)) return nullptr;
  return details;
}

}  // namespace

// Money charged to the customer's wallet is printed as the till took it: what
// the wallet held and what the customer now owes, each with its amount (the
// till sends both as one credit payment; it printed "credit" for both). The
// server keeps the split with the payment, so the order's details and every
// reprint say the same; an order taken before it did reads as it always has.
TEST(LayoutWallet, TheReceiptNamesWhatTheWalletPaidAndWhatIsNowOwed) {
  Till till("cafeteria", {1200, 700});
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaCartDrawer"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  FakePrinter printer;
  printReceiptsOn(printer);
  DB::configs().put("allow_credit_sales", "true");
  MainDB::resetHeldValues();
  PosCustomers& customers = till.services->api<BillingStores>().customers();
  const LayoutCase c{"cafeteria", "cafeteriaLayout", "drawerTotal", "drawerCheckout", "drawer-0-plus", ""};

  struct Sale {
    const char* name;
    QStringList products;  // by name, tapped on the grid
    qint64 walletBefore;   // Sam's wallet as the till reads it
    const char* cash;      // typed on the keypad; none pays with the Wallet tile
    QStringList payment;   // the receipt's payment lines
    PaymentsShown shown;   // the order's details
  };
  const Sale sales[] = {
      {"wholly from the wallet",
       {"Club"},
       5000,
       nullptr,
       {"Payment Method:", "wallet 35 AED"},
       {{"Wallet | AED 35.00 | "}, {"Paid AED 35.00 \u00B7 Wallet"}}},
      {"cash, the wallet and new credit",
       {"Croissant", "Club"},
       1000,
       "20",
       {"Payment Method:", "cash 20 AED", "wallet 10 AED", "credit owed 14 AED"},
       {{"Cash | AED 20.00 | ", "Wallet and credit owed | AED 24.00 | Wallet AED 10.00 \u00B7 Credit owed AED 14.00"},
        {"Paid AED 20.00 \u00B7 Cash", "Paid AED 10.00 \u00B7 Wallet", "Paid AED 14.00 \u00B7 Credit owed"}}},
  };
  const QMap<QString, QString> ids{{"Club", "prod-club"}, {"Croissant", "prod-croissant"}};
  int printed = 0;
  for (const Sale& sale : sales) {
    SCOPED_TRACE(sale.name);
    POSCustomer sam = *await(customers.getCustomer(*till.sam.id));
    if (sam.creditBalance != sale.walletBefore)
      sam = await(customers.adjustBalance(*sam.id, std::llabs(sale.walletBefore - sam.creditBalance),
                                          sale.walletBefore < sam.creditBalance, QString("wallet-to-") + sale.name));
    ASSERT_EQ(sam.creditBalance, sale.walletBefore);
    for (const QString& product : sale.products) ASSERT_NO_FATAL_FAILURE(tapProduct(till, c, product, ids[product]));
    QMetaObject::invokeMethod(till.actions(), "onSetCustomer", Q_ARG(QVariantMap, sam.toJson().toVariantMap()));
    ASSERT_TRUE(spinUntil([&] { return till.item("drawerCheckout")->isEnabled(); }, 20000));
    till.click("drawerCheckout");
    ASSERT_TRUE(till.waitDialog("CheckoutDialog"));
    auto* checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(till.topDialogProperty("checkout")));
    ASSERT_TRUE(checkout && spinUntil([&] { return checkout->ready(); }, 20000));
    if (!sale.cash) {
      till.click("method-Wallet");
    } else {
      for (QChar digit : QString(sale.cash)) till.click(QStringLiteral("checkout-key-") + digit);
    }
    if (!till.item("printReceipt")->property("checked").toBool()) till.click("printReceipt");
    ASSERT_TRUE(spinUntil([&] { return till.item("checkoutComplete")->isEnabled(); }, 20000));
    till.click("checkoutComplete");
    ++printed;
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0 && printer.jobs().size() == printed; },
                          60000))
        << till.services->ui().toastMessage().toStdString();
    EXPECT_EQ(printedPayment(printer.jobs().last(), sale.payment.size()), sale.payment)
        << readEscPos(printer.jobs().last()).texts().join("\n").toStdString();

    // Later, from the server: the order's details and its reprint say the same.
    const OrderModel stored = till.serverOrders().last();
    OrderDetailsController* details = openDetails(till, stored);
    ASSERT_TRUE(details);
    const PaymentsShown shown = paymentsShown(till);
    EXPECT_EQ(shown.rows, sale.shown.rows);
    EXPECT_EQ(shown.paid, sale.shown.paid);
    till.screenshot(QStringLiteral("order_details_wallet_%1.png").arg(printed));
    till.click("printReceipt");
    ++printed;
    ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == printed && !details->printing(); }, 30000))
        << till.services->ui().toastMessage().toStdString();
    EXPECT_EQ(printedPayment(printer.jobs().last(), sale.payment.size()), sale.payment)
        << readEscPos(printer.jobs().last()).texts().join("\n").toStdString();
    till.services->ui().closeTopDialog();
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 5000));
  }

  // An order taken before the server kept the split reads as it always has: one
  // wallet payment of what was charged, printed as credit.
  const OrderModel last = till.serverOrders().last();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wallet-split-unknown");
    db.setDatabaseName(till.shop.dir() + "/data/pos.db");
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    q.exec("PRAGMA busy_timeout = 5000");
    q.prepare("UPDATE payments SET wallet_amount = NULL WHERE order_id = ?");
    q.addBindValue(last.id);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.numRowsAffected(), 2);
  }
  QSqlDatabase::removeDatabase("wallet-split-unknown");
  OrderDetailsController* details = openDetails(till, last);
  ASSERT_TRUE(details);
  const PaymentsShown shown = paymentsShown(till);
  EXPECT_EQ(shown.rows, QStringList({"Cash | AED 20.00 | ", "Wallet | AED 24.00 | "}));
  EXPECT_EQ(shown.paid, QStringList({"Paid AED 20.00 \u00B7 Cash", "Paid AED 24.00 \u00B7 Wallet"}));
  till.click("printReceipt");
  ++printed;
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == printed && !details->printing(); }, 30000))
      << till.services->ui().toastMessage().toStdString();
  EXPECT_EQ(printedPayment(printer.jobs().last(), 3), QStringList({"Payment Method:", "cash 20 AED", "credit 24 AED"}))
      << readEscPos(printer.jobs().last()).texts().join("\n").toStdString();
}

namespace {
void everyItem(QQuickItem* item, QList<QQuickItem*>& out) {
  out << item;
  for (QQuickItem* c : item->childItems()) everyItem(c, out);
}

// The texts of the tooltips drawn in the window now.
QStringList shownToolTips(QQuickWindow* window) {
  QList<QQuickItem*> all;
  everyItem(seen::windowRoot(window->contentItem()), all);
  QStringList out;
  for (QQuickItem* item : all)
    if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickToolTip") &&
        item->isVisible() && seen::shownOpacity(item) > 0.01)
      out << item->parent()->property("text").toString();
  return out;
}
}  // namespace

// The cafeteria's totals at 1200x700: the demo shop's tax, named "VAT 5%",
// reads once ("VAT 5% 5%" before), in the cart as in the checkout; and Hold,
// pressed with the pointer resting on it, leaves no tooltip over the total of
// the next order.
TEST(LayoutTotals, TheTaxIsNamedOnceAndHoldLeavesNoTooltipOverTheTotal) {
  Till till("cafeteria", {1200, 700});
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaCartDrawer"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  const LayoutCase c{"cafeteria", "cafeteriaLayout", "drawerTotal", "drawerCheckout", "drawer-0-plus", ""};
  ASSERT_NO_FATAL_FAILURE(tapProduct(till, c, "Croissant", "prod-croissant"));
  ASSERT_TRUE(spinUntil([&] { return till.text("drawerTotal") == "AED 9.00"; }, 20000));
  ASSERT_TRUE(till.waitItem("drawer-tax-0"));
  EXPECT_EQ(till.item("drawer-tax-0")->property("label").toString(), "VAT 5%");
  EXPECT_TRUE(seen::isSeen(till.item("drawer-tax-0")));

  // The checkout names it the same way.
  till.click("drawerCheckout");
  ASSERT_TRUE(till.waitDialog("CheckoutDialog"));
  auto* checkout = qobject_cast<CheckoutController*>(qvariant_cast<QObject*>(till.topDialogProperty("checkout")));
  ASSERT_TRUE(checkout && spinUntil([&] { return checkout->ready(); }, 20000));
  ASSERT_EQ(checkout->taxRows().size(), 1);
  EXPECT_EQ(checkout->taxRows()[0].toMap().value("label").toString(), "VAT 5%");
  till.click("checkout-close");
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0; }, 5000));

  // Hold with the pointer resting on it, past the tooltip's delay.
  QQuickItem* hold = till.item("drawerHold");
  ASSERT_TRUE(spinUntil([&] { return hold->isEnabled(); }, 20000));
  const QPoint centre = seen::sceneRect(hold).center().toPoint();
  QTest::mouseMove(till.window, QPoint(2, 2));
  QTest::mouseMove(till.window, centre);
  ASSERT_TRUE(spinUntil([&] { return hold->property("hovered").toBool(); }, 5000));
  ASSERT_TRUE(spinUntil([&] { return !shownToolTips(till.window).isEmpty(); }, 5000)) << "the tooltip shows before";
  QTest::mouseClick(till.window, Qt::LeftButton, Qt::NoModifier, centre);
  ASSERT_TRUE(spinUntil([&] { return till.cart().isEmpty(); }, 20000)) << till.services->ui().toastMessage().toStdString();
  spinFor(Theme::toolTipDelayMs() + 600);
  EXPECT_EQ(shownToolTips(till.window), QStringList());
  EXPECT_TRUE(seen::isSeen(till.item("drawerTotalLabel")));
  EXPECT_TRUE(seen::isSeen(till.item("drawerTotal")));
  till.screenshot("billing_cafeteria_after_hold.png");
}

// A scanner's burst as a busy page takes it: typed 5 ms apart (each key carries
// the time it was typed, as the window system's keys do) and handled 150 ms
// apart, the time a search that filters a large grid on every key may take.
namespace {
void scanTakenLate(QQuickWindow* window, const QString& code) {
  static quint64 typedAt = 1'000'000'000;
  typedAt += 60'000;
  auto send = [&](int key, const QString& text) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, text);
      event.setTimestamp(typedAt);
      QGuiApplication::sendEvent(window, &event);
    }
    typedAt += 5;
    spinFor(150);
  };
  for (QChar ch : code) send(ch.toUpper().unicode(), QString(ch));
  send(Qt::Key_Return, QStringLiteral("\r"));
}
}  // namespace

// A label the shop printed sells at its own till: the office writes a code on
// the club sandwich's size while the till is open, and a scan of it, typed at
// a scanner's speed into the cafeteria's search field, adds that size and
// leaves the search as it was; a code nobody gave says "Product not found".
TEST(LayoutScan, ACodeTheOfficeWroteOnASizeSellsAtOnceAndLeavesTheSearchAsItWas) {
  Till till("cafeteria", {1200, 700}, "staff-owner", "1111");  // the owner also works the office
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaSearch"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));

  // The office's barcode action, after the till has its catalogue.
  const QMap<QString, QString> codes = await(till.services->api<PosProducts>().generateMissingBarcodes({"prod-club"}));
  const QString code = codes.value("prod-club");
  ASSERT_FALSE(code.isEmpty());
  const std::optional<POSProduct> club = await(till.services->api<PosProducts>().getProduct("prod-club"));
  ASSERT_TRUE(club && !club->productVariants.isEmpty());
  ASSERT_EQ(club->productVariants.first().barcode.value_or(QString()), code) << "the action writes on the size";

  struct Case {
    const char* name;
    bool inSearch;  // the keyboard is in the search field, which holds "cro"
  };
  for (const Case c : {Case{"into the search field", true}, Case{"with the keyboard nowhere", false}}) {
    SCOPED_TRACE(c.name);
    QQuickItem* search = till.item("cafeteriaSearch");
    const int before = till.cart().isEmpty() ? 0 : int(till.cart()[0].quantity);
    if (c.inSearch) {
      till.click("cafeteriaSearch");
      for (QChar ch : QStringLiteral("cro")) {  // by hand: a pause after each key
        QTest::keyClick(till.window, ch.toLatin1());
        spinFor(250);
      }
      ASSERT_TRUE(search->hasActiveFocus());
    } else {
      search->setProperty("text", QString());
      till.item("page")->forceActiveFocus();
    }
    const QString kept = search->property("text").toString();
    scanTakenLate(till.window, code);
    ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1 && int(till.cart()[0].quantity) == before + 1; }, 20000))
        << till.services->ui().toastMessage().toStdString();
    EXPECT_EQ(till.cart()[0].productId, "prod-club");
    EXPECT_EQ(till.cart()[0].variantId, club->productVariants.first().id);
    EXPECT_EQ(search->property("text").toString(), kept);
    // The cart's row is drawn a frame or more after the cart holds the line.
    EXPECT_TRUE(seen::becomesSeen([&] { return till.item("drawer-name-0"); }));
  }
  till.screenshot("billing_cafeteria_scanned_label.png");

  till.item("page")->forceActiveFocus();
  for (QChar ch : QStringLiteral("NOSUCH-000009")) QTest::keyClick(till.window, ch.toLatin1());
  QTest::keyClick(till.window, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return till.services->ui().toastMessage() == "Product not found"; }, 20000));
  EXPECT_TRUE(seen::becomesSeen([&] { return till.item("toastText"); }));
  EXPECT_EQ(till.cart().size(), 1);
}

namespace {

// A keyboard-wedge scanner's keys for a code, 4 ms apart by the events' own
// time stamps: Shift goes down before every capital, the capital carries the
// Shift modifier, and Shift comes up after it; Enter ends the code.
void scanWithShift(QQuickWindow* window, const QString& code) {
  static quint64 typedAt = 2'000'000'000;
  typedAt += 60'000;
  auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(type, key, modifiers, text);
    event.setTimestamp(typedAt);
    QGuiApplication::sendEvent(window, &event);
    typedAt += 4;
  };
  for (QChar ch : code) {
    const bool capital = ch.isUpper();
    const Qt::KeyboardModifiers modifiers = capital ? Qt::ShiftModifier : Qt::NoModifier;
    if (capital) send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, {});
    send(QEvent::KeyPress, ch.toUpper().unicode(), modifiers, QString(ch));
    send(QEvent::KeyRelease, ch.toUpper().unicode(), modifiers, QString(ch));
    if (capital) send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, {});
    spinFor(2);  // the page takes the keys as they come, filtering its grid
  }
  send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  send(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

}  // namespace

// The shop's own label ("DEMOCA-000001", as "give barcodes" writes it) from a
// scanner that presses Shift around every capital: read whole in each layout,
// wherever the keyboard is, and the field the keys went into keeps what the
// cashier had typed there. Shift once emptied the code, so only "A-000001"
// was looked up ("Product not found") and "DEMOC" stayed in the field.
TEST(LayoutScan, AScannersShiftedCapitalsAreReadWholeInEveryLayoutAndField) {
  struct Focus {
    const char* field;  // the text field with the keyboard; "" for none
    const char* typed;  // typed there by hand before the scan
  };
  struct Case {
    const char* layoutType;
    const char* layoutItem;
    QList<Focus> focuses;
  };
  const Case cases[] = {
      {"classic", "classicLayout", {{"", ""}}},
      {"cafeteria", "cafeteriaLayout", {{"cafeteriaSearch", "cro"}, {"", ""}}},
      {"retail", "retailLayout", {{"retailScanBar", ""}, {"retailSearch", "cro"}, {"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layoutType);
    Till till(c.layoutType, {kTillWidth, kTillHeight}, "staff-owner", "1111");  // the owner gives the codes
    ASSERT_TRUE(till.window);
    ASSERT_TRUE(till.waitItem(c.layoutItem));
    ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
    const QMap<QString, QString> codes =
        await(till.services->api<PosProducts>().generateMissingBarcodes({"prod-croissant"}));
    const QString code = codes.value("prod-croissant");
    ASSERT_EQ(code, "DEMOCA-000001");

    for (const Focus& f : c.focuses) {
      SCOPED_TRACE(*f.field ? f.field : "the keyboard nowhere");
      QMetaObject::invokeMethod(till.actions(), "onClearOrder");
      QQuickItem* field = *f.field ? till.item(f.field) : nullptr;
      if (field) {
        field->setProperty("text", QString());
        till.click(f.field);
        for (QChar ch : QString::fromLatin1(f.typed)) {  // by hand: a pause after each key
          QTest::keyClick(till.window, ch.toLatin1());
          spinFor(250);
        }
        ASSERT_TRUE(field->hasActiveFocus());
      } else {
        till.item("page")->forceActiveFocus();
      }
      scanWithShift(till.window, code);
      ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 20000))
          << till.services->ui().toastMessage().toStdString();
      EXPECT_EQ(till.cart()[0].productId, "prod-croissant");
      EXPECT_EQ(till.cart()[0].quantity, 1);
      EXPECT_NE(till.services->ui().toastMessage(), "Product not found");
      if (field) EXPECT_EQ(field->property("text").toString(), QString::fromLatin1(f.typed));
    }
  }
}

// A scan sells what its code names on the server at that moment, while the
// page stays open: a code moved from the croissant to the muffin at another
// terminal adds a muffin, at the price the muffin has now; the code "give
// barcodes" writes for the latte sits on its default size and adds that size
// without the size picker; a code on another size adds that size; the cart's
// Barcode column shows each line's own size's code. With the server gone, the
// catalogue the till holds sells.
TEST(LayoutScan, AScanSellsWhatTheCodeNamesOnTheServerNow) {
  Till till("retail", {kTillWidth, kTillHeight}, "staff-owner", "1111");  // the owner also works the office
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("retailLayout"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  PosProducts& office = till.services->api<PosProducts>();
  auto sizeOf = [&](const char* productId, const QString& name) {
    const std::optional<POSProduct> p = await(office.getProduct(productId));
    for (const auto& v : p ? p->productVariants : QList<POSProductVariant>())
      if (name.isEmpty() ? v.isDefault : v.name == name) return v;
    ADD_FAILURE() << productId << " has no size " << name.toStdString();
    return POSProductVariant{};
  };
  auto setSize = [&](const POSProductVariant& size, const QJsonObject& change) {
    ASSERT_TRUE(ApiReply::from(await(office.updateVariant(*size.id, change))).success) << size.name.toStdString();
  };
  auto scan = [&](const QString& code, int lines, const QString& why) {
    till.item("page")->forceActiveFocus();
    scanWithShift(till.window, code);
    return spinUntil([&] { return till.cart().size() == lines && till.services->ui().dialogCount() == 0; }, 20000)
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << why.toStdString() << "; toast: "
                                               << till.services->ui().toastMessage().toStdString();
  };
  auto shownBarcode = [&](int line) { return till.text("retail-line-barcode-" + QString::number(line)); };

  const POSProductVariant croissant = sizeOf("prod-croissant", "Regular");
  const POSProductVariant muffin = sizeOf("prod-muffin", "Regular");
  ASSERT_NO_FATAL_FAILURE(setSize(croissant, {{"barcode", "7770001"}}));
  ASSERT_TRUE(scan("7770001", 1, "the croissant's code"));
  EXPECT_EQ(till.cart()[0].productId, "prod-croissant");
  EXPECT_EQ(till.cart()[0].price, 900);

  // Another terminal moves the code to the muffin; the page stays as it is.
  ASSERT_NO_FATAL_FAILURE(setSize(croissant, {{"barcode", ""}}));
  ASSERT_NO_FATAL_FAILURE(setSize(muffin, {{"barcode", "7770001"}}));
  ASSERT_TRUE(scan("7770001", 2, "the code moved to the muffin"));
  EXPECT_EQ(till.cart()[0].quantity, 1);
  EXPECT_EQ(till.cart()[1].productId, "prod-muffin");
  EXPECT_EQ(till.cart()[1].price, 1200);
  // And the muffin's price changes there.
  ASSERT_NO_FATAL_FAILURE(setSize(muffin, {{"sellingPrice", 1300}}));
  ASSERT_TRUE(scan("7770001", 2, "the muffin again"));
  ASSERT_TRUE(spinUntil([&] { return till.cart()[1].quantity == 2; }, 20000));
  EXPECT_EQ(till.cart()[1].price, 1300);

  // The latte's code from "give barcodes" is its default size's.
  const QString latteCode = await(office.generateMissingBarcodes({"prod-latte"})).value("prod-latte");
  ASSERT_FALSE(latteCode.isEmpty());
  const POSProductVariant latteDefault = sizeOf("prod-latte", "");
  ASSERT_EQ(latteDefault.barcode.value_or(QString()), latteCode);
  ASSERT_TRUE(scan(latteCode, 3, "the latte's code adds its default size, no picker"));
  EXPECT_EQ(till.cart()[2].productId, "prod-latte");
  EXPECT_EQ(till.cart()[2].variantId, latteDefault.id);
  // A code on another of its sizes adds that size.
  const POSProductVariant large = sizeOf("prod-latte", "Large");
  ASSERT_NE(large.id, latteDefault.id);
  ASSERT_NO_FATAL_FAILURE(setSize(large, {{"barcode", "7770003"}}));
  ASSERT_TRUE(scan("7770003", 4, "the large latte's code"));
  EXPECT_EQ(till.cart()[3].variantId, large.id);
  EXPECT_EQ(till.cart()[3].price, large.sellingPrice.value_or(-1));

  // Each line shows the code of its own size.
  const QStringList shown{"7770001", "7770001", latteCode, "7770003"};
  for (int line = 0; line < shown.size(); ++line) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(spinUntil([&] { return shownBarcode(line) == shown[line]; }, 10000)) << shownBarcode(line).toStdString();
    EXPECT_TRUE(seen::isSeen(till.item("retail-line-barcode-" + QString::number(line))));
  }
  till.screenshot("billing_retail_scanned_sizes.png");

  // The server goes away: the catalogue held sells.
  till.shop.stop();
  ASSERT_TRUE(scan("7770003", 4, "the large latte with no server"));
  ASSERT_TRUE(spinUntil([&] { return till.cart()[3].quantity == 2; }, 20000));
}

// ---- scans over a dialog ----

namespace {

constexpr const char* kNotTaken = "Scan not taken: close this dialog, then scan again";

// Gives the size of a one-size product a code; the code it had is moved off first.
void giveSizeCode(PosProducts& office, const char* productId, const QString& code) {
  const std::optional<POSProduct> product = await(office.getProduct(productId));
  ASSERT_TRUE(product && !product->productVariants.isEmpty()) << productId;
  ASSERT_TRUE(ApiReply::from(await(office.updateVariant(*product->productVariants.first().id, {{"barcode", code}})))
                  .success)
      << productId;
}

// The lines of the cart as "product id x quantity", in cart order.
QStringList cartLines(const Till& till) {
  QStringList out;
  for (const auto& line : till.cart()) out << QStringLiteral("%1 x%2").arg(line.productId).arg(line.quantity);
  return out;
}

}  // namespace

// A scan over a picker that only adds to the cart (the size picker, the
// classic layout's product picker) closes it without adding and sells what was
// scanned. Its digits were the size picker's "press 1–9": 5012345678900 over
// the latte's sizes added Small, Regular and Large (51.00 nobody chose) and
// the croissant it names was not sold.
TEST(ScanOverDialog, APickerClosesUnaddedAndTheScannedItemSells) {
  struct Case {
    const char* layoutType;
    const char* layoutItem;
    const char* dialog;
    const char* nameOfLine;  // the cart line's name as the layout shows it
  };
  const Case cases[] = {{"cafeteria", "cafeteriaLayout", "ProductVariantPickerDialog", "drawer-name-0"},
                        {"classic", "classicLayout", "ProductPickerDialog", "classic-name-0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    Till till(c.layoutType, {1200, 700}, "staff-owner", "1111");  // the owner also works the office
    ASSERT_TRUE(till.window);
    ASSERT_TRUE(till.waitItem(c.layoutItem));
    ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
    ASSERT_NO_FATAL_FAILURE(giveSizeCode(till.services->api<PosProducts>(), "prod-croissant", "5012345678900"));

    if (QString(c.dialog) == "ProductVariantPickerDialog") {
      const LayoutCase layout{c.layoutType, c.layoutItem, "", "", "", ""};
      ASSERT_NO_FATAL_FAILURE(tapProduct(till, layout, "Latte", "prod-latte"));
      ASSERT_TRUE(till.waitDialog(c.dialog));
      ASSERT_TRUE(till.waitItem("variantRow-3"));
    } else {
      till.click("classicSearch");
      ASSERT_TRUE(till.waitDialog(c.dialog));
      ASSERT_TRUE(till.waitItem("productSearch"));
      // The keyboard is in its search, which the scanner's keys would go into.
      ASSERT_TRUE(spinUntil([&] { return till.item("productSearch")->hasActiveFocus(); }));
    }

    WedgeScanner(till.window).scan({"5012345678900"});
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0 && !till.cart().isEmpty(); }, 20000))
        << cartLines(till).join(", ").toStdString() << " / " << till.topDialog().toStdString();
    spinFor(300);  // a late key of the code would have reached the picker by now
    EXPECT_EQ(cartLines(till), QStringList{"prod-croissant x1"});
    EXPECT_NE(till.services->ui().toastMessage(), kNotTaken);
    EXPECT_FALSE(till.item("variantRow-1") && till.item("variantRow-1")->isVisible()) << "the picker is gone";
    ASSERT_TRUE(seen::becomesSeen([&] { return till.item(c.nameOfLine); }));
    EXPECT_EQ(till.text(c.nameOfLine), "Butter Croissant");
  }
}

// A code on the cappuccino itself (not on a size) opens its size picker; two
// more codes in the same burst sell, and the picker adds nothing, whether it
// opened before the next code came or the three came first. Once the "1" of
// the next code added a Cappuccino Small and the two scans were lost.
TEST(ScanOverDialog, ACodeThatOpensTheSizePickerAndTwoMoreInOneBurstSellTheTwo) {
  Till till("retail", {kTillWidth, kTillHeight}, "staff-owner", "1111");
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("retailLayout"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  PosProducts& office = till.services->api<PosProducts>();
  ASSERT_TRUE(await(office.updateProductReply("prod-cappuccino", {{"metadata", QJsonObject{{"barcode", "8000000000017"}}}}))
                  .success);
  ASSERT_NO_FATAL_FAILURE(giveSizeCode(office, "prod-croissant", "7770011"));
  ASSERT_NO_FATAL_FAILURE(giveSizeCode(office, "prod-muffin", "7770012"));

  struct Case {
    const char* name;
    bool pickerOpensFirst;  // the picker is on screen before the second code comes
  };
  for (const Case c : {Case{"the picker opens between the codes", true}, Case{"the codes come before the picker", false}}) {
    SCOPED_TRACE(c.name);
    QMetaObject::invokeMethod(till.actions(), "onClearOrder");
    till.item("page")->forceActiveFocus();
    WedgeScanner scanner(till.window);
    if (c.pickerOpensFirst) {
      scanner.scan({"8000000000017"});
      ASSERT_TRUE(till.waitDialog("ProductVariantPickerDialog")) << till.services->ui().toastMessage().toStdString();
      ASSERT_TRUE(till.waitItem("variantRow-1"));
      scanner.scan({"7770011", "7770012"});
    } else {
      scanner.scan({"8000000000017", "7770011", "7770012"});
    }
    ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 2 && till.services->ui().dialogCount() == 0; }, 20000))
        << cartLines(till).join(", ").toStdString() << " / " << till.topDialog().toStdString();
    spinFor(300);
    EXPECT_EQ(cartLines(till), (QStringList{"prod-croissant x1", "prod-muffin x1"}));
    EXPECT_EQ(till.services->ui().dialogCount(), 0);
    EXPECT_TRUE(seen::becomesSeen([&] { return till.item("retail-line-barcode-1"); }));
  }
}

// Every other dialog over the till keeps what the cashier is doing there: a
// scan types nothing into it and confirms nothing; it stays open, the scan is
// not sold and a notice says so. A person's own typing and presses in the same
// dialog still work, the first key included.
TEST(ScanOverDialog, AnyOtherDialogStaysAsItWasWithANoticeAndTakesAPersonsTyping) {
  Till till("cafeteria", {1200, 700}, "staff-owner", "1111");
  ASSERT_TRUE(till.window);
  ASSERT_TRUE(till.waitItem("cafeteriaLayout"));
  ASSERT_TRUE(spinUntil([&] { return !till.billing()->data().products.isEmpty(); }, 20000));
  ASSERT_NO_FATAL_FAILURE(giveSizeCode(till.services->api<PosProducts>(), "prod-croissant", "7770021"));
  QMetaObject::invokeMethod(till.actions(), "onAddProduct", Q_ARG(QString, "prod-muffin"));
  ASSERT_TRUE(spinUntil([&] { return till.cart().size() == 1; }, 20000));
  ASSERT_TRUE(till.waitItem("drawer-0-quantity"));

  struct Case {
    const char* name;
    const char* opener;  // what the cashier presses
    const char* dialog;
    const char* shown;   // the dialog's field or figure a scan must leave as it was
    // What a person does in the dialog next, and what it comes to.
    std::function<void()> byHand;
    std::function<bool()> done;
  };
  const Case cases[] = {
      {"order notes", "noteChip", "OrderNotesDialog", "orderNotesField",
       [&] {
         till.click("orderNotesField");
         typeByHand(till.window, "no ice");
         EXPECT_EQ(till.text("orderNotesField"), "no ice");
         till.click("orderNotesSave");
       },
       [&] { return till.billing()->data().notes == "no ice"; }},
      {"customer picker", "customerChip", "SelectCustomerDialog", "customerSearch",
       [&] {
         typeByHand(till.window, "Sam");
         EXPECT_EQ(till.text("customerSearch"), "Sam");
         ASSERT_TRUE(till.waitItem("customer-" + *till.sam.id));
         till.click("customer-" + *till.sam.id);
       },
       [&] { return till.billing()->data().customer && till.billing()->data().customer->id == till.sam.id; }},
      {"line quantity", "drawer-0-quantity", "UpdateQuantityDialog", "quantityValue",
       [&] {
         till.click("quantityPlus");
         EXPECT_EQ(till.text("quantityValue"), "2");
         till.click("quantityUpdate");
       },
       [&] { return till.cart().size() == 1 && till.cart()[0].quantity == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    till.services->ui().notify(NoticeKind::Info, "ready");
    till.click(c.opener);
    ASSERT_TRUE(till.waitDialog(c.dialog));
    ASSERT_TRUE(till.waitItem(c.shown));
    const QString before = till.text(c.shown);
    const QStringList cart = cartLines(till);

    WedgeScanner(till.window).scan({"7770021"});
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().toastMessage() == kNotTaken; }, 20000))
        << till.services->ui().toastMessage().toStdString();
    EXPECT_TRUE(seen::becomesSeen([&] { return till.item("toastText"); }));
    spinFor(300);
    EXPECT_EQ(till.topDialog(), c.dialog) << "the scan's Enter confirmed nothing";
    EXPECT_EQ(till.text(c.shown), before);
    EXPECT_EQ(cartLines(till), cart);

    ASSERT_NO_FATAL_FAILURE(c.byHand());
    ASSERT_TRUE(spinUntil([&] { return till.services->ui().dialogCount() == 0 && c.done(); }, 20000))
        << till.topDialog().toStdString();
  }
}

namespace {

void typeKeys(QQuickWindow* window, const QString& text) {
  for (QChar ch : text) QTest::keyClick(window, ch.toLatin1());
}

QJsonArray scanShopProducts() {
  QJsonArray out;
  const char* rows[][3] = {{"p1", "Sparkling Water 330 ml", "6291041500213"}, {"p2", "Dates Maamoul", "6291041500220"}};
  for (const auto& r : rows)
    out.append(QJsonObject{{"id", r[0]},
                           {"name", r[1]},
                           {"metadata", QJsonObject{{"barcode", r[2]}}},
                           {"productVariants", QJsonArray{QJsonObject{{"id", QString(r[0]) + "-v"}, {"name", "Regular"},
                                                                      {"sellingPrice", 450}}}}});
  return out;
}

}  // namespace

// The retail scan bar: a code typed or scanned into it is added once and the
// bar clears; the page's own scanner input adds the same way when the bar does
// not hold the keyboard; an unknown code says so.
TEST(LayoutScan, ACodeIsAddedOnceWhicheverWayItArrives) {
  TempAppData appData;
  DB::configs().put("layout_type", "retail");
  FakeAppServices app;
  app.transport.on("GET", "products", FakeReply::ok(scanShopProducts()));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  app.transport.on("POST", "orders/quote", FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"grandTotal", 450}}));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.waitItem("retailScanBar"));
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(spinUntil([&] { return billing->data().products.size() == 2; }, 10000));
  QQuickItem* bar = scene.item("retailScanBar");
  ASSERT_TRUE(spinUntil([&] { return bar->hasActiveFocus(); }, 5000));

  // Keystrokes into the bar, as a wedge scanner types them, then Enter.
  typeKeys(scene.window, "6291041500213");
  QTest::keyClick(scene.window, Qt::Key_Return);
  spinFor(200);
  ASSERT_EQ(billing->data().items.size(), 1);
  EXPECT_EQ(billing->data().items[0].quantity, 1);
  EXPECT_EQ(bar->property("text").toString(), "");
  // The same code again adds a unit to the line.
  typeKeys(scene.window, "6291041500213");
  QTest::keyClick(scene.window, Qt::Key_Enter);
  spinFor(200);
  ASSERT_EQ(billing->data().items.size(), 1);
  EXPECT_EQ(billing->data().items[0].quantity, 2);

  // With the keyboard on the page, its scanner input takes the code.
  scene.item("page")->forceActiveFocus();
  typeKeys(scene.window, "6291041500220");
  QTest::keyClick(scene.window, Qt::Key_Return);
  spinFor(200);
  ASSERT_EQ(billing->data().items.size(), 2);
  EXPECT_EQ(billing->data().items[1].productId, "p2");

  // An unknown code adds nothing and says so.
  bar->forceActiveFocus();
  typeKeys(scene.window, "999");
  QTest::keyClick(scene.window, Qt::Key_Return);
  spinFor(200);
  EXPECT_EQ(billing->data().items.size(), 2);
  EXPECT_EQ(app.ui.toastMessage(), "Product not found");
}

// The classic bill is a table: its steppers and amounts stand in the same
// place on every row and under the header, whatever the length of a name or a
// quantity; a long name elides and a large amount is drawn whole.
// The classic "Most Ordered" rows show a stock figure only for a product whose
// stock is counted; the others said "Stock: 0" in red on every row of a cafe.
TEST(LayoutClassic, MostOrderedRowsShowStockOnlyWhereItIsCounted) {
  TempAppData appData;
  DB::configs().put("layout_type", "classic");
  DB::configs().put("inventory_enabled_by_default", "false");
  FakeAppServices app;
  auto product = [](const QString& id, const QString& name, const QString& mode, const QString& stock) {
    QJsonObject p{{"id", id},
                  {"name", name},
                  {"inventoryMode", mode},
                  {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Regular"}, {"sellingPrice", 900}}}}};
    if (!stock.isEmpty()) p["metadata"] = QJsonObject{{"stock", stock}};
    return p;
  };
  const QJsonArray products{product("p1", "Latte", "inherit", ""), product("p2", "Bottled Water", "track", "12"),
                            product("p3", "Croissant", "ignore", "")};
  app.transport.on("GET", "products", FakeReply::ok(products));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(products));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("classicLayout"));
  ASSERT_TRUE(scene.waitItem("classic-product-p3", 20000));
  spinFor(200);
  for (const char* id : {"p1", "p3"}) {
    QQuickItem* stock = scene.item(QStringLiteral("classic-stock-") + id);
    EXPECT_FALSE(stock && stock->isVisible()) << id;
  }
  ASSERT_TRUE(scene.item("classic-stock-p2"));
  EXPECT_EQ(scene.text("classic-stock-p2"), "Stock: 12");
  EXPECT_TRUE(seen::isSeen(scene.item("classic-stock-p2")));
  scene.screenshot("billing_classic_most_ordered.png");
}

TEST(LayoutClassic, TheBillColumnsLineUpWhateverTheNameLength) {
  TempAppData appData;
  DB::configs().put("layout_type", "classic");
  FakeAppServices app;
  auto product = [](const QString& id, const QString& name, qint64 price) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Regular"}, {"sellingPrice", price}}}}};
  };
  const QString longName = "Slow-Roasted Lamb Shoulder with Saffron Rice, Pistachios and Pomegranate Molasses";
  app.transport.on("GET", "products",
                   FakeReply::ok(QJsonArray{product("p1", "Tea", 300), product("p2", longName, 12345678),
                                            product("p3", "Water", 100)}));
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  auto quoted = [](qint64 price, qint64 tax, qint64 total) {
    return QJsonObject{{"productId", "x"}, {"quantity", 1}, {"price", price}, {"taxAmount", tax}, {"totalAmount", total}};
  };
  app.transport.on("POST", "orders/quote",
                   FakeReply::ok(QJsonObject{{"items", QJsonArray{quoted(300, 14, 300), quoted(12345678, 587889, 1234567800),
                                                                  quoted(100, 5, 1200)}},
                                             {"taxMethod", "inclusive"},
                                             {"subtotalAmount", 1234569300},
                                             {"subtotalExTaxAmount", 1175771525},
                                             {"taxAmount", 58797775},
                                             {"discountAmount", 0},
                                             {"roundingAmount", 0},
                                             {"grandTotal", 1234569300}}));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.waitItem("classicLayout"));
  auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
  ASSERT_TRUE(spinUntil([&] { return billing->data().products.size() == 3; }, 10000));
  QObject* actions = qvariant_cast<QObject*>(billing->scope()->property("actions"));
  for (const char* id : {"p1", "p2", "p3"}) QMetaObject::invokeMethod(actions, "onAddProduct", Q_ARG(QString, id));
  ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 3; }, 5000));
  QMetaObject::invokeMethod(actions, "onSetQuantity", Q_ARG(QString, billing->data().items[2].id), Q_ARG(double, 1200));
  ASSERT_TRUE(spinUntil([&] { return scene.text("classic-line-total-2") != QString::fromUtf8("\u2014"); }, 10000))
      << scene.text("classicTotal").toStdString();
  ASSERT_TRUE(scene.waitItem("classic-2-minus"));
  spinFor(300);

  auto left = [&](const QString& name) {
    QQuickItem* i = scene.item(name);
    return i ? i->mapToScene(QPointF(0, 0)).x() : -1.0;
  };
  auto right = [&](const QString& name) {
    QQuickItem* i = scene.item(name);
    return i ? i->mapToScene(QPointF(i->width(), 0)).x() : -1.0;
  };
  for (int row = 1; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QString r = QString::number(row);
    EXPECT_EQ(left("classic-" + r + "-minus"), left("classic-0-minus"));
    EXPECT_EQ(left("classic-qty-" + r), left("classic-qty-0"));
    EXPECT_EQ(right("classic-name-" + r), right("classic-name-0"));
    EXPECT_EQ(left("classic-line-total-" + r), left("classic-line-total-0"));
    EXPECT_EQ(right("classic-line-total-" + r), right("classic-line-total-0"));
  }
  EXPECT_TRUE(scene.item("classic-name-1")->property("truncated").toBool());  // the long name elides
  scene.screenshot("billing_classic_columns.png");
  const QStringList faults = layout::layoutFaults(scene.item("page"));
  EXPECT_TRUE(faults.isEmpty()) << "  " << faults.join("\n  ").toStdString();
}

// A catalogue that cannot be loaded is said, with Retry, never an empty menu.
TEST(LayoutScan, AFailedCatalogueShowsItsNoticeAndRetryLoadsIt) {
  TempAppData appData;
  DB::configs().put("layout_type", "cafeteria");
  FakeAppServices app;
  app.transport.on("GET", "products", FakeReply::noAnswer());
  app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "orders/most-ordered", FakeReply::ok(QJsonArray{}));
  QmlScene scene(app.services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, {kTillWidth, kTillHeight});
  ASSERT_TRUE(scene.waitItem("catalogueLoadNotice", 30000));
  EXPECT_TRUE(scene.item("catalogueLoadNotice")->isVisible());
  scene.screenshot("billing_catalogue_failed.png");
  app.transport.only("GET", "products", FakeReply::ok(scanShopProducts()));
  scene.click("catalogueRetry");
  ASSERT_TRUE(spinUntil([&] { return scene.item("cafeteriaGrid")->property("count").toInt() == 2; }, 10000));
  EXPECT_FALSE(scene.item("catalogueLoadNotice")->isVisible());
}

// The delivery-person dialog: an error with Retry instead of an endless spinner.
TEST(LayoutScan, TheDriverListShowsItsErrorAndRetries) {
  TempAppData appData;
  FakeAppServices app;
  app.transport.on("GET", "staff/delivery", FakeReply::error(500, "Internal server error"));
  app.transport.on("GET", "staff/delivery",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Dina Driver"}, {"role", "delivery"}}}));
  QmlScene scene(app.services, {}, nullptr, {kTillWidth, kTillHeight});
  auto* picker = new DeliveryPersonPicker(app.services);
  QVariant answer;
  bool closed = false;
  const int id = app.ui.openDialog("DeliveryCheckoutDialog", {{"picker", QVariant::fromValue<QObject*>(picker)}});
  QObject::connect(&app.ui, &UiService::dialogClosed, &app.ui, [&](int closedId, const QVariant& result) {
    if (closedId != id) return;
    answer = result;
    closed = true;
  });
  ASSERT_TRUE(scene.waitItem("driversRetry"));
  EXPECT_FALSE(scene.item("driverSave")->isEnabled());
  scene.screenshot("billing_drivers_failed.png");
  scene.click("driversRetry");
  ASSERT_TRUE(scene.waitItem("driver-d1"));
  scene.click("driver-d1");
  ASSERT_TRUE(scene.item("driverSave")->isEnabled());
  scene.screenshot("billing_drivers.png");
  scene.click("driverSave");
  ASSERT_TRUE(spinUntil([&] { return closed; }, 5000));
  EXPECT_EQ(answer.toMap().value("action").toString(), "save");
  EXPECT_EQ(picker->chosen()->id, "d1");
  delete picker;
}
