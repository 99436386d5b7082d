// The order record: tolerant reading of server orders, the totals getters with
// their fallbacks, the cart arithmetic and the small order rules.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "models/order.h"
#include "models/record_json.h"

using namespace rv;

namespace {

// A parse error is reported together with the text, and the caller goes on with an empty object.
// Since an empty object is a valid order, a typing mistake in a case can also show up as failed
// checks on defaults.
QJsonObject orderJson(const char* text) {
  QJsonParseError e{};
  const auto doc = QJsonDocument::fromJson(QByteArray(text), &e);
  EXPECT_EQ(e.error, QJsonParseError::NoError) << text;
  return doc.object();
}

// Lines are built through the server reader, so a test can set server figures such as
// serverTaxAmount by their keys.
OrderItemModel orderLine(const char* json) { return OrderItemModel::fromMap(orderJson(json)); }

POSProduct cartProduct(const char* json) { return POSProduct::fromJson(orderJson(json)); }

}  // namespace

TEST(OrderReading, EmptyObjectDefaults) {
  // The time is taken before the read, because missing timestamps are filled with the current time
  // and can then be checked only against a lower limit.
  const auto before = QDateTime::currentDateTime();
  const OrderModel o = OrderModel::fromMap({});
  EXPECT_EQ(o.id, "");
  EXPECT_EQ(o.status, "");
  EXPECT_EQ(o.refundStatus, "none");
  EXPECT_GE(o.createdAt, before);
  EXPECT_GE(o.updatedAt, before);
  EXPECT_EQ(o.paymentMethod, PaymentMethod::cash);
  EXPECT_EQ(o.deliveryType, DeliveryType::inShop);
  EXPECT_EQ(o.grandTotal(), 0);
  // These flags keep "not sent" apart from "sent as 0"; the getters need that to decide whether to
  // work a figure out.
  EXPECT_FALSE(o.hasServerSubtotal || o.hasServerGrandTotal || o.hasServerNetTotal || o.hasServerBalance);
  EXPECT_FALSE(o.isFinalized);
  EXPECT_TRUE(o.items.isEmpty());
  EXPECT_TRUE(o.payments.isEmpty());
}

TEST(OrderReading, FieldsAliasesAndNumbers) {
  struct Case {
    const char* json;
    std::function<void(const OrderModel&)> check;
  };
  // A null grandTotal lets "total" supply the figure. An order number may be text or be cut from
  // 42.9 to 42, but "4a2" gives none. Delivery types match exactly, so "Delivery" falls back to
  // inShop. A method in the payments list outranks the order's own: the wallet payment gives
  // online although the order says card.
  const Case cases[] = {
      {R"({"grandTotal": "abc"})",
       [](const OrderModel& o) {
         // The key was sent, so the flag is set even though the text is unreadable, and the total
         // is then 0 instead of a figure worked out from the lines.
         EXPECT_TRUE(o.hasServerGrandTotal);
         EXPECT_EQ(o.grandTotal(), 0);
       }},
      {R"({"grandTotal": null, "total": "1250"})", [](const OrderModel& o) { EXPECT_EQ(o.grandTotal(), 1250); }},
      {R"({"orderNumber": "42"})", [](const OrderModel& o) { EXPECT_EQ(o.orderNumber, 42); }},
      {R"({"orderNumber": 42.9})", [](const OrderModel& o) { EXPECT_EQ(o.orderNumber, 42); }},
      {R"({"orderNumber": "4a2"})", [](const OrderModel& o) { EXPECT_EQ(o.orderNumber, std::nullopt); }},
      {R"({"orderType": "in_shop"})", [](const OrderModel& o) { EXPECT_EQ(o.deliveryType, DeliveryType::inShop); }},
      {R"({"orderType": "takeaway"})", [](const OrderModel& o) { EXPECT_EQ(o.deliveryType, DeliveryType::pickup); }},
      {R"({"deliveryType": "Delivery"})", [](const OrderModel& o) { EXPECT_EQ(o.deliveryType, DeliveryType::inShop); }},
      {R"({"status": "VOIDED"})",
       [](const OrderModel& o) {
         // A voided status, also in capitals, makes the order final. In the next case a partial
         // refund does the same with no status at all.
         EXPECT_TRUE(o.isVoided());
         EXPECT_TRUE(o.isFinalized);
       }},
      {R"({"refundStatus": "partial"})",
       [](const OrderModel& o) {
         EXPECT_TRUE(o.isFinalized);
         EXPECT_TRUE(o.hasRefunds());
       }},
      {R"({"paymentMethod": "card", "payments": [{"paymentMethod": "wallet", "amount": 5}]})",
       [](const OrderModel& o) { EXPECT_EQ(o.paymentMethod, PaymentMethod::online); }},
      {R"({"paymentMethod": "voucher"})", [](const OrderModel& o) { EXPECT_EQ(o.paymentMethod, PaymentMethod::cash); }},
      // Money never passes through a double: a large figure stays exact, a fraction rounds half away from zero.
      {R"({"paidAmount": 9007199254740993, "deliveryFee": "12.5", "roundingAmount": -2.5})",
       [](const OrderModel& o) {
         // This is 2^53 + 1, the first whole number a double cannot hold; passing through one
         // would give 9007199254740992.
         EXPECT_EQ(o.paidAmount, 9007199254740993LL);
         EXPECT_EQ(o.deliveryFee, 13);
         EXPECT_EQ(o.roundingAmount, -3);
       }},
      {R"({"subtotalExTaxAmount": 900, "subtotalAmount": 1000})",
       [](const OrderModel& o) { EXPECT_EQ(o.subtotal(), 900); }},
      {R"({"customer": {"id": "c1", "fullName": "Ann"}, "table": {"id": "t1", "name": "T1"}, "openedByUser": {"id": "s1", "username": " Bo "}})",
       [](const OrderModel& o) {
         // The ids are taken from the nested objects when the order has no flat ones.
         EXPECT_EQ(o.customerId, "c1");
         EXPECT_EQ(o.customerName, "Ann");
         EXPECT_EQ(o.tableId, "t1");
         EXPECT_EQ(o.tableLabel(), "T1");
         EXPECT_EQ(o.cashierId, "s1");
         EXPECT_EQ(o.cashierName(), "Bo");
       }},
      {R"({"id": "o1", "tableId": "gone"})",
       [](const OrderModel& o) {
         // Without an order number the id serves as the label; the next case has both, and the
         // number wins.
         EXPECT_EQ(o.orderLabel(), "o1");
         // A table id without a table object is shown as a deleted table.
         EXPECT_EQ(o.tableLabel(), "Deleted table");
       }},
      {R"({"id": "o1", "orderNumber": 7, "deliveryPerson": {"id": "d", "name": "  "}})",
       [](const OrderModel& o) {
         EXPECT_EQ(o.orderLabel(), "7");
         // A blank name counts as no name, so callers do not get spaces to print.
         EXPECT_EQ(o.deliveryPersonName(), std::nullopt);
       }},
      {R"({"refunds": [{"lines": [{"quantity": 2.7}]}]})",
       [](const OrderModel& o) { EXPECT_EQ(o.refunds.first().lines.first().quantity, 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(OrderModel::fromMap(orderJson(c.json)));
  }
}

TEST(OrderReading, WrongKindsFailTheRead) {
  // A list of the wrong kind fails the whole read instead of being taken as empty, because an
  // order without its items or payments would show wrong totals. A refund line's quantity must be
  // a number, although an order line's may be text.
  for (const char* bad :
       {R"({"items": {}})", R"({"payments": "x"})", R"({"refunds": 3})", R"({"refunds": [{"lines": {}}]})",
        R"({"roundingApplied": "yes"})", R"({"refunds": [{"lines": [{"quantity": "2"}]}]})"})
    EXPECT_THROW(OrderModel::fromMap(orderJson(bad)), RecordFormatError) << bad;
}

TEST(OrderReading, LineTaxSentAsLineTotal) {
  // The server sends tax for the whole line, while unitTax and taxLines hold it for one unit: 300
  // over 3 gives 100. The figures as sent are kept beside them, so the exact line total is not
  // lost in the division.
  const auto l =
      orderLine(R"({"taxAmount": 300, "quantity": 3, "taxLines": [{"name": "VAT", "rate": 5, "amount": 300}]})");
  EXPECT_EQ(l.unitTax, 100);
  EXPECT_EQ(l.taxLines.first().amount, 100);
  EXPECT_EQ(l.serverTaxAmount, 300);
  ASSERT_TRUE(l.serverTaxLines);
  EXPECT_EQ(l.serverTaxLines->first().amount, 300);
  // A quantity of 0 is kept, and the share per unit becomes 0 without a division.
  const auto none = orderLine(R"({"taxAmount": 300, "quantity": 0, "taxLines": [{"amount": 300}]})");
  EXPECT_EQ(none.unitTax, 0);
  EXPECT_EQ(none.taxLines.first().amount, 0);
  // A missing or unreadable quantity counts as 1, unlike a 0 that was really sent.
  EXPECT_EQ(orderLine(R"({})").quantity, 1);
  EXPECT_EQ(orderLine(R"({"quantity": "two"})").quantity, 1);
}

TEST(OrderReading, LineAddons) {
  // The keys "id" and "name" stand in for addonId and addonName. The second add-on has no
  // quantity, so it gets no entry in addonQuantities; the totals treat that as one for each unit
  // of the line.
  const auto l = orderLine(R"({"addons": [{"addonId": "a", "addonName": "Shot", "price": 150, "quantity": 2},
                                      {"id": "b", "name": "Syrup", "price": 50}]})");
  EXPECT_EQ(l.kotOptions, (QMap<QString, qint64>{{"a", 150}, {"b", 50}}));
  EXPECT_EQ(l.addonQuantities, (QMap<QString, double>{{"a", 2}}));
  EXPECT_EQ(l.kotOptionNames, (QMap<QString, QString>{{"a", "Shot"}, {"b", "Syrup"}}));
}

TEST(OrderTotals, LineFiguresAndFallbacks) {
  struct Case {
    const char* json;
    qint64 subtotal;
    qint64 total;
    qint64 receiptUnitPrice;
  };
  // In the first row the add-on has no quantity and is charged per unit: 2 x (1000 + 150) = 2300.
  // In the second its quantity of 1 is for the whole line: 2000 + 150 = 2150. Server amounts
  // replace the calculation in the third. In the fourth, 2000 - 100 + 2 x 25 = 1950, and the
  // receipt price is 1000 + 25. A lineTotal replaces the total but not the subtotal.
  const Case cases[] = {
      {R"({"price": 1000, "quantity": 2, "kotOptions": {"a": 150}})", 2300, 2300, 1000},
      {R"({"price": 1000, "quantity": 2, "kotOptions": {"a": 150}, "addonQuantities": {"a": 1}})", 2150, 2150, 1000},
      {R"({"price": 1000, "quantity": 2, "subtotalAmount": 1800, "taxAmount": 90, "totalAmount": 1890})", 1800, 1890,
       1000},
      {R"({"price": 1000, "quantity": 2, "discount": 100, "unitTax": 25})", 2000, 1950, 1025},
      {R"({"price": 1000, "quantity": 2, "lineTotal": 2222})", 2000, 2222, 1000},
      // A fractional quantity is multiplied on its decimal value: 0.1 x 1005 = 100.5 -> 101.
      {R"({"price": 1005, "quantity": 0.1})", 101, 101, 1005},
      {R"({"price": 333, "quantity": "1.5"})", 500, 500, 333},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto l = orderLine(c.json);
    EXPECT_EQ(l.subtotal(), c.subtotal);
    EXPECT_EQ(l.total(), c.total);
    EXPECT_EQ(l.receiptUnitPrice(), c.receiptUnitPrice);
  }
}

TEST(OrderTotals, OrderFiguresChainThroughGetters) {
  // Each getter builds on the one before: 5000 - 1200 refunded gives 3800, and 3800 - 3000 paid
  // leaves 800.
  const auto summary =
      OrderModel::fromMap(orderJson(R"({"grandTotal": 5000, "refundedAmount": 1200, "paidAmount": 3000})"));
  EXPECT_EQ(summary.grandTotal(), 5000);
  EXPECT_EQ(summary.netTotal(), 3800);
  EXPECT_EQ(summary.balanceDue(), 800);

  const auto local = OrderModel::fromMap(orderJson(R"({
    "items": [{"price": 1000, "quantity": 2, "discount": 100}, {"price": 500, "quantity": 1}],
    "taxAmount": 125, "discountOverall": 200, "roundingAmount": -5, "deliveryFee": 300})"));
  // The subtotal is taken before discounts, 2 x 1000 + 500 = 2500. The line's 100 and the overall
  // 200 are then taken off once, through totalDiscount, which makes the grand total 2620.
  EXPECT_EQ(local.subtotal(), 2500);
  EXPECT_EQ(local.totalDiscount(), 300);
  EXPECT_EQ(local.grandTotal(), 2500 + 125 - 300 - 5 + 300);

  const auto server = OrderModel::fromMap(orderJson(R"({"items": [{"price": 1, "quantity": 1}], "subtotal": 4000,
    "netTotalAmount": 3900, "balanceDue": 0})"));
  EXPECT_EQ(server.grandTotal(), 4000);  // fallback uses the server's subtotal
  EXPECT_EQ(server.netTotal(), 3900);
  // A balance of 0 from the server is kept. Worked out, it would be 3900, since no payment is
  // recorded.
  EXPECT_EQ(server.balanceDue(), 0);
}

TEST(OrderTotals, RefundableAmount) {
  struct Case {
    const char* payments;
    qint64 refundable;
  };
  // Completed refunds and voids are taken off completed payments: 1000 - 300 - 200 = 500. A
  // pending payment adds nothing, and the result stops at 0 when more went back than came in. The
  // status may be in capitals but the kind may not: "Payment" is ignored, while an entry without a
  // kind counts as a payment, which leaves 40.
  const Case cases[] = {
      {R"([{"kind":"payment","status":"completed","amount":1000},{"kind":"refund","status":"COMPLETED","amount":300},
           {"kind":"void","status":"completed","amount":200}])",
       500},
      {R"([{"kind":"payment","status":"pending","amount":1000}])", 0},
      {R"([{"kind":"payment","status":"completed","amount":100},{"kind":"refund","status":"completed","amount":300}])",
       0},
      {R"([{"kind":"Payment","status":"completed","amount":100},{"status":"completed","amount":40}])", 40},
  };
  for (const auto& c : cases) {
    const auto o = OrderModel::fromMap(orderJson((QByteArray(R"({"payments": )") + c.payments + "}").constData()));
    EXPECT_EQ(o.refundableAmount(), c.refundable) << c.payments;
  }
}

TEST(OrderTotals, TaxLinesAggregate) {
  // This line gives its tax per unit, so it adds 50 x 2 = 100. The next one carries the server's
  // tax for the whole line, so its 75 is added as it is, without the quantity of 3.
  const auto perUnit = orderLine(
      R"({"quantity": 2, "unitTax": 50, "taxLines": [{"taxName": "VAT", "rate": 5, "amount": 50, "sortOrder": 2}]})");
  const auto server = orderLine(
      R"({"quantity": 3, "serverTaxAmount": 75, "serverTaxLines": [{"taxName": "VAT", "rate": 5, "amount": 75}]})");
  const auto city =
      orderLine(R"({"quantity": 1, "taxLines": [{"taxName": "City", "rate": 1, "amount": 10, "sortOrder": 1}]})");
  const auto untaxed = orderLine(R"({"quantity": 4})");
  const auto partial = orderLine(R"({"quantity": 1, "unitTax": 10})");
  const auto groups = aggregateOrderTaxLines({perUnit, server, untaxed, city});
  ASSERT_EQ(groups.size(), 2);
  // Groups follow the sort order, not the order of the lines, so City with 1 comes before VAT with
  // 2. The untaxed line adds no group.
  EXPECT_EQ(groups[0], (AggregatedTaxLine{10, 1, 1, "City"}));
  // The amount is 100 + 75 = 175. One of the two lines has no sort order, and the group keeps the
  // 2 from the other.
  EXPECT_EQ(groups[1], (AggregatedTaxLine{175, 5, 2, "VAT"}));
  // The second line has tax but no breakdown. Groups from the first alone would not add up to the
  // tax charged, so the result is empty.
  EXPECT_TRUE(aggregateOrderTaxLines({perUnit, partial}).isEmpty());
}

// A line carries the code of its own size. The catalogue copies the default
// size's code onto its product, so a size without a code of its own shows
// none rather than the default size's; a product's own code shows on a size
// without one.
TEST(CartCalculation, ALineCarriesTheCodeOfItsOwnSize) {
  // Both products share this text, so the only difference that matters is whether the metadata has
  // a barcode.
  const char* sizes = R"("productVariants": [
      {"id": "s", "name": "Small", "sellingPrice": 500, "isDefault": true, "barcode": "DEF-1"},
      {"id": "m", "name": "Medium", "sellingPrice": 700},
      {"id": "l", "name": "Large", "sellingPrice": 900, "barcode": " LRG-3 "}]})";
  const auto copied = cartProduct((QByteArray(R"({"id": "p3", "name": "Tea", )") + sizes).constData());
  const auto own = cartProduct((QByteArray(R"({"id": "p4", "name": "Chai", "metadata": {"barcode": "OWN-9"}, )") + sizes).constData());
  struct Case {
    const POSProduct* product;
    int size;
    const char* barcode;
  };
  // Size 1 has no code of its own: it shows nothing for the first product and "OWN-9" for the
  // second. The spaces around "LRG-3" are trimmed.
  const Case cases[] = {{&copied, 0, "DEF-1"}, {&copied, 1, ""},     {&copied, 2, "LRG-3"},
                        {&own, 0, "DEF-1"},    {&own, 1, "OWN-9"},   {&own, 2, "LRG-3"}};
  for (const auto& c : cases) {
    const auto cart = calculateOrder({}, *c.product, c.product->productVariants[c.size]);
    ASSERT_EQ(cart.size(), 1);
    // As a std::string the code is compared by content with the plain text and is readable in a
    // failure message.
    EXPECT_EQ(cart[0].barcode.toStdString(), c.barcode) << c.product->name.toStdString() << " size " << c.size;
  }
}

TEST(CartCalculation, AddingProducts) {
  const auto latte = cartProduct(R"({"id": "p1", "name": "Latte", "metadata": {"barcode": "123"}, "productVariants": [
      {"id": "s", "name": "Small", "sellingPrice": 900, "unit": "cup"},
      {"id": "m", "name": "Medium", "sellingPrice": 1100, "isDefault": true}]})");
  // No size is given, so the one marked as default is taken, Medium, although Small is listed
  // first. Adding the same size again raises the quantity instead of opening a second line.
  auto cart = calculateOrder({}, latte);
  cart = calculateOrder(cart, latte);
  ASSERT_EQ(cart.size(), 1);
  EXPECT_EQ(cart[0].quantity, 2);
  EXPECT_EQ(cart[0].variantId, "m");
  EXPECT_EQ(cart[0].price, 1100);
  EXPECT_EQ(cart[0].barcode, "123");
  // Medium has no unit and gets "unit"; Small, added next, brings its own "cup".
  EXPECT_EQ(cart[0].unit, "unit");

  // Another size of the same product opens its own line.
  cart = calculateOrder(cart, latte, latte.productVariants[0]);
  ASSERT_EQ(cart.size(), 2);
  EXPECT_EQ(cart[1].unit, "cup");

  // A typed price survives a further add; a line with add-ons never merges.
  OrderItemModel::Changes typed;
  // Both fields are set, as the override marks the 700 as typed; without it nothing would tell
  // this price from an outdated catalogue price.
  typed.price = 700;
  typed.manualPriceOverride = 700;
  cart[0] = cart[0].copyWith(typed);
  cart = calculateOrder(cart, latte);
  EXPECT_EQ(cart[0].quantity, 3);
  EXPECT_EQ(cart[0].price, 700);
  OrderItemModel::Changes addon;
  addon.kotOptions = QMap<QString, qint64>{{"shot", 150}};
  // The Small line now has an add-on, so adding a plain Small below makes a third line.
  cart[1] = cart[1].copyWith(addon);
  cart = calculateOrder(cart, latte, latte.productVariants[0]);
  ASSERT_EQ(cart.size(), 3);
  EXPECT_TRUE(cart[2].kotOptions.isEmpty());

  const auto bare = cartProduct(R"({"id": "p2", "name": "Bag"})");
  // A product without sizes can still be sold: its line has no size id, is named "Default" and
  // costs 0.
  const auto bagCart = calculateOrder({}, bare);
  EXPECT_EQ(bagCart[0].variantId, std::nullopt);
  EXPECT_EQ(bagCart[0].variantName, "Default");
  EXPECT_EQ(bagCart[0].price, 0);
  EXPECT_EQ(bagCart[0].unit, "unit");
}

TEST(CartCalculation, CopyDropsServerFiguresAndScalesAddons) {
  // The line starts with server figures for a quantity of 2. They would be wrong for 3, so the
  // copy must drop them and work its amounts out again.
  const auto priced = orderLine(R"({"quantity": 2, "price": 1000, "subtotalAmount": 2300, "taxAmount": 100,
      "totalAmount": 2400, "lineTotal": 2400, "kotOptions": {"a": 150, "b": 50}, "addonQuantities": {"a": 4},
      "serverTaxLines": []})");
  OrderItemModel::Changes c;
  c.quantity = 3;
  const auto copy = priced.copyWith(c);
  EXPECT_FALSE(copy.serverSubtotalAmount || copy.serverTaxAmount || copy.serverTotalAmount || copy.serverTaxLines);
  EXPECT_EQ(copy.lineTotal, 0);
  // Four of "a" on 2 units is two per unit, so 3 units need 6. "b" has no entry and does not gain
  // one.
  EXPECT_EQ(copy.addonQuantities, (QMap<QString, double>{{"a", 6}}));
  // The parts are 3 x 1000, then 6 x 150 = 900, then 3 x 50 = 150, which gives 4050.
  EXPECT_EQ(copy.subtotal(), 3000 + 900 + 150);
  // Add-ons are the same when ids and prices match; the changed quantity of "a" plays no part. A
  // price of 51 or a missing add-on makes them differ.
  EXPECT_TRUE(copy.hasSameAddons({{"a", 150}, {"b", 50}}));
  EXPECT_FALSE(copy.hasSameAddons({{"a", 150}, {"b", 51}}));
  EXPECT_FALSE(copy.hasSameAddons({{"a", 150}}));
}

TEST(OrderRules, WalletCheckout) {
  struct Case {
    qint64 balance, amount;
    bool allowCredit;
    bool canPay;
    qint64 newCredit, after;
  };
  // The new credit is the part the balance does not cover: 800 - 500 = 300, reported even when
  // credit is not allowed and payment is refused. A balance already below zero covers nothing, so
  // the whole 800 is new credit and -200 becomes -1000. An amount of 0 can be paid, but -1 is
  // refused even with credit allowed.
  const Case cases[] = {
      {500, 800, false, false, 300, -300}, {500, 800, true, true, 300, -300}, {-200, 800, true, true, 800, -1000},
      {500, 0, false, true, 0, 500},       {500, -1, true, false, 0, 501},    {800, 800, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    const WalletCheckout w{c.balance, c.amount, c.allowCredit};
    EXPECT_EQ(w.canPay(), c.canPay) << c.balance << " " << c.amount;
    EXPECT_EQ(w.newCredit(), c.newCredit) << c.balance << " " << c.amount;
    EXPECT_EQ(w.balanceAfter(), c.after);
  }
}

TEST(OrderRules, OnlineOrderNotesAndPaymentTexts) {
  // In this form each part has its own labelled line, and the note runs on over line breaks to the
  // end of the text.
  const auto multi = OnlineOrderCheckoutDetails::parse(
      QStringLiteral("Online order #17\nCustomer: Ann\nDelivery: Ann, 1 Road, 555\nNote: ring twice\nthen wait"));
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->title, "Online order #17");
  EXPECT_EQ(multi->customer, "Ann");
  EXPECT_EQ(multi->delivery, "Ann, 1 Road, 555");
  EXPECT_EQ(multi->note, "ring twice\nthen wait");
  const QString dot = QStringLiteral(" \u00B7 ");
  // In the one-line form the parts are split at the dot. Three parts are title, customer and
  // delivery; with five, as below, what follows the customer is joined again into the note.
  const auto three =
      OnlineOrderCheckoutDetails::parse(QStringLiteral("Online order #5") + dot + "Bo" + dot + "Deliver to X");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->delivery, "Deliver to X");
  EXPECT_EQ(three->note, "");
  const auto five = OnlineOrderCheckoutDetails::parse(QStringLiteral("Online order #5") + dot + "Bo" + dot + "a" + dot +
                                                      "b" + dot + "c");
  ASSERT_TRUE(five);
  EXPECT_EQ(five->note, QStringLiteral("a") + dot + "b" + dot + "c");
  // The text must start exactly with the title, so a leading space is enough to refuse it, as is
  // an order number that is not a number.
  EXPECT_FALSE(OnlineOrderCheckoutDetails::parse(QStringLiteral(" Online order #5")));
  EXPECT_FALSE(OnlineOrderCheckoutDetails::parse(QStringLiteral("Online order #x")));
  EXPECT_FALSE(OnlineOrderCheckoutDetails::parse(std::nullopt));

  for (auto m :
       {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::online, PaymentMethod::other, PaymentMethod::credit})
    EXPECT_EQ(paymentMethodFromServer(paymentMethodWireText(m)), m);
  // An unknown name gives other here, while an order read with the unknown method "voucher" gets
  // cash.
  EXPECT_EQ(paymentMethodFromServer(QStringLiteral("gift_card")), PaymentMethod::other);
  EXPECT_EQ(paymentMethodLabel(PaymentMethod::credit), "Wallet");
  EXPECT_EQ(deliveryTypeColor(DeliveryType::delivery), QColor("#D32F2F"));
}
