// Refunds by amount and by returned items, voids of whole orders and of single payments over
// HTTP: every refusal, the allocation over payments, the remainder on the last return, the
// drawer cash after each step, stock, tables, the credit ledger and idempotency keys.
#include <gtest/gtest.h>

#include <array>
#include <regex>

#include "order_fixtures.h"
#include "sales_fixtures.h"
#include "service/reports/report_calendar.h"

namespace pos::test {
namespace {

// Drives a running point-of-sale server over HTTP through refunds, voids and previews, then
// compares the answers with the drawer, stock, tables, wallets, reports and some database rows.
// RefundShop opens one shift for the owner, and its helpers build request bodies around that
// shift, so a test usually sells, pays, refunds or voids, and then rereads the order, whose id
// ties the steps together. Many tests are tables of cases run in one shop: refused requests may
// share one idempotency key, while requests that succeed each need their own. State carries over
// from case to case, so report figures are compared as changes against a reading taken before the
// case, and several tables rely on their steps running in the order listed.
struct RefundShop : SalesShop {
  // Id of the owner's open shift. Refund, Void and VoidPay fall back to it when a body names no
  // shift, Pay always uses it, and Drawer reads its expected cash, so it has to stay open for the
  // whole test.
  std::string shift;
  RefundShop() { shift = Shift(owner, "staff-owner"); }

  // Creates the order with its payments in the same request and returns only the id; tests reread
  // the order for item and payment ids. Passing an empty payments array leaves the order unpaid.
  // Extra fields are merged last, so one with the name of a body field replaces it.
  std::string Sell(const std::vector<std::pair<std::string, int64_t>>& lines, Json payments, Json extra = Json::object()) const {
    Json b = OrderBody(shift, lines, std::move(payments));
    for (auto& [k, v] : extra.items()) b[k] = v;
    return Create(b)["id"].get<std::string>();
  }
  // Unlike the refund and void helpers, this one overwrites any shift in the body, so payments
  // made through it land in the shop's own shift.
  Reply Pay(const std::string& order, Json body) const {
    body["shiftId"] = shift;
    return Post("/v1/orders/" + order + "/payments", body);
  }
  // Shift and reason are filled in only when the key is absent. A case can therefore send a blank
  // or null value on purpose and have it reach the server. With the token left empty the refund is
  // recorded under staff-owner, as the takenByUserId check further down shows.
  Reply Refund(const std::string& order, Json body, const std::string& token = {}) const {
    if (!body.contains("shiftId")) body["shiftId"] = shift;
    if (!body.contains("reason")) body["reason"] = "customer request";
    return Post("/v1/orders/" + order + "/refunds", body, token);
  }
  // The key is a required argument because a repeated key replays the earlier answer when the
  // request is the same and conflicts when it differs; two real refunds need two keys.
  Reply Amount(const std::string& order, int64_t amount, const std::string& key) const {
    return Refund(order, {{"mode", "amount_only"}, {"amount", amount}, {"idempotencyKey", key}});
  }
  // Returns units of a single order line. The amount is not sent: the server prices the units from
  // the order, which is what the item return tests check.
  Reply Return(const std::string& order, const std::string& item, int64_t qty, const std::string& key) const {
    return Refund(order, {{"mode", "item_return"},
                          {"items", {{{"orderItemId", item}, {"quantity", qty}}}},
                          {"idempotencyKey", key}});
  }
  // Voids the whole order, with the same defaulting as Refund: a present but blank or null field
  // is left as the case wrote it.
  Reply Void(const std::string& order, Json body, const std::string& token = {}) const {
    if (!body.contains("shiftId")) body["shiftId"] = shift;
    if (!body.contains("reason")) body["reason"] = "wrong order";
    return Post("/v1/orders/" + order + "/void", body, token);
  }
  // Voids one payment and leaves the order itself alive, so the order can be paid again
  // afterwards. The payment id is part of the path, which lets a case pair an order with a payment
  // that is not its own.
  Reply VoidPay(const std::string& order, const std::string& payment, Json body, const std::string& token = {}) const {
    if (!body.contains("shiftId")) body["shiftId"] = shift;
    if (!body.contains("reason")) body["reason"] = "wrong method";
    return Post("/v1/orders/" + order + "/payments/" + payment + "/void", body, token);
  }
  // Reads the stock of the product's first variant from the server on each call, so it shows the
  // effect of the step just made.
  int64_t Stock(const std::string& product) const {
    return Get("/v1/products/" + product).json()["data"]["productVariants"][0]["inventory"]["stock"].get<int64_t>();
  }
  // The cash the server expects in the shop's shift; a shift answer without the field reads as 0.
  int64_t Drawer() const { return ShiftState(shift).value("expectedCash", 0); }
};

Json Card(int64_t amount) { return Json{{"amount", amount}, {"paymentMethod", "card"}}; }
// The tender may be larger than the amount, and the difference is the change handed back: Cash(80,
// 100) pays 80 and gives 20 back.
Json Cash(int64_t amount, int64_t tender) { return Json{{"amount", amount}, {"paymentMethod", "cash"}, {"tenderAmount", tender}}; }

using Move = std::tuple<std::string, std::string, int64_t>;

// Each refused request is sent with the same key "k" or none. That only works because a refusal
// does not claim the key: otherwise the next case, with a different body, would be answered with a
// key conflict instead of its own message.
TEST(SaleRefundTest, EveryRefundRefusal) {
  RefundShop s;
  // Without tax the three lattes at 100 come to exactly the 300 paid by card, which makes 301 the
  // smallest amount above the refundable balance.
  s.NoTax();
  const std::string latte = s.Product("Latte", 100);
  const std::string paid = s.Sell({{latte, 3}}, {Card(300)});
  const std::string item = s.Order(paid)["items"][0]["id"];
  const std::string unpaid = s.Sell({{latte, 1}}, Json::array());
  const std::string voided = s.Sell({{latte, 1}}, {Card(100)});
  ASSERT_EQ(s.Void(voided, {{"idempotencyKey", "void-x"}}).status, 200);
  // The closed shift belongs to the manager, so the owner's shift stays open for the cases that
  // need an open one.
  const std::string closed = s.Shift(s.manager, "staff-manager");
  ASSERT_EQ(s.Post("/v1/shifts/" + closed + "/close", {{"closingCash", 0}}).status, 200);
  auto line = [&](const std::string& id, int64_t q) { return Json{{"orderItemId", id}, {"quantity", q}}; };

  struct Case {
    const char* name;
    std::string order;
    Json body;
    int status;
    std::string message;
    // Stays empty for cases sent with the default sign-in; only the cashier case fills it.
    std::string token = "";
  } cases[] = {
      {"no reason", paid, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}, {"reason", " "}}, 400,
       "reason is required"},
      {"no key", paid, {{"mode", "amount_only"}, {"amount", 10}}, 400, "idempotency key is required"},
      {"no shift", paid, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}, {"shiftId", ""}}, 400,
       "shift ID is required"},
      {"mode in another case", paid, {{"mode", "Item_Return"}, {"items", {line(item, 1)}}, {"idempotencyKey", "k"}}, 400,
       "unsupported refund mode"},
      {"unpaid order", unpaid, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}}, 400,
       "unpaid orders should be edited instead of refunded"},
      {"voided order", voided, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}}, 400,
       "cannot refund order in 'voided' status"},
      {"unknown order", "no-such-order", {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}}, 404,
       "Order not found"},
      {"no amount", paid, {{"mode", "amount_only"}, {"idempotencyKey", "k"}}, 400, "refund amount must be greater than zero"},
      {"above what was paid", paid, {{"mode", "amount_only"}, {"amount", 301}, {"idempotencyKey", "k"}}, 400,
       "refund amount exceeds refundable balance"},
      {"no items", paid, {{"mode", "item_return"}, {"idempotencyKey", "k"}}, 400,
       "at least one item is required for item return refunds"},
      {"unknown item", paid, {{"mode", "item_return"}, {"items", {line("nope", 1)}}, {"idempotencyKey", "k"}}, 400,
       "order item nope not found"},
      {"no quantity", paid, {{"mode", "item_return"}, {"items", {line(item, 0)}}, {"idempotencyKey", "k"}}, 400,
       "refund quantity must be greater than zero"},
      {"more than sold", paid, {{"mode", "item_return"}, {"items", {line(item, 4)}}, {"idempotencyKey", "k"}}, 400,
       "refund quantity exceeds sold quantity for Latte"},
      {"more than sold over two lines", paid,
       {{"mode", "item_return"}, {"items", {line(item, 2), line(item, 2)}}, {"idempotencyKey", "k"}}, 400,
       "refund quantity exceeds sold quantity for Latte"},
      {"closed shift", paid, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}, {"shiftId", closed}}, 400,
       "shift is not open"},
      {"amount of the wrong kind", paid, {{"mode", "amount_only"}, {"amount", "10"}, {"idempotencyKey", "k"}}, 400,
       "Invalid request body"},
      {"by someone else", paid,
       {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}, {"createdByUserId", "staff-manager"}}, 403,
       "Forbidden"},
      {"a cashier may not refund", paid, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "k"}}, 403,
       "Forbidden", s.cashier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = s.Refund(c.order, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  // Checked after the whole table, so a refusal that wrote a refund or a reversing payment row
  // before failing is caught here even if its answer was right.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds WHERE order_id = ?", {paid}), 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments WHERE order_id = ? AND kind <> 'payment'", {paid}), 0);

  // Once all is refunded, nothing is refundable, whatever the mode says.
  ASSERT_EQ(s.Amount(paid, 300, "all").status, 200);
  // This request has an unsupported mode and names no items, yet the balance message comes back,
  // so the check for a refundable balance runs ahead of the checks on mode and items.
  auto r = s.Refund(paid, {{"mode", "Item_Return"}, {"idempotencyKey", "k2"}});
  EXPECT_EQ(ErrorText(r), "order has no refundable balance");
}

// The order is paid 20 and then 50. A refund of 30 comes wholly out of the 50 and leaves 20 there;
// a later refund of 40 uses up that 20 and takes the other 20 from the older payment.
TEST(SaleRefundTest, AmountRefundsTakeTheNewestPaymentFirst) {
  RefundShop s;
  s.NoTax();
  const std::string plate = s.Product("Plate", 70);
  const std::string order = s.Sell({{plate, 1}}, {Card(20)});
  ASSERT_EQ(s.Pay(order, Card(50)).status, 200);
  // The rows come back oldest first, so index 0 is the 20 taken with the sale and index 1 the 50
  // added later. The reversedPaymentId checks below depend on this order.
  auto payments = RowsOfKind(s.Order(order), "payment");
  const std::string older = payments[0]["id"], newer = payments[1]["id"];

  auto r = s.Amount(order, 30, "r-1");
  ASSERT_EQ(r.status, 200) << r.body;
  auto o = r.json()["data"];
  auto refunds = RowsOfKind(o, "refund");
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["amount"], 30);
  EXPECT_EQ(refunds[0]["reversedPaymentId"], newer);
  EXPECT_EQ(refunds[0]["paymentMethod"], "card");
  EXPECT_EQ(refunds[0]["takenByUserId"], "staff-owner");
  EXPECT_EQ(refunds[0]["reason"], "customer request");
  EXPECT_EQ(o["refundStatus"], "partial");
  EXPECT_EQ(o["refundedAmount"], 30);
  EXPECT_EQ(o["netTotalAmount"], 40);
  EXPECT_EQ(o["paidAmount"], 40);
  // The order still counts as paid because the refund lowers both sides: 70 - 30 leaves a net
  // total of 40 and a paid amount of 40.
  EXPECT_EQ(o["paymentStatus"], "paid");
  ASSERT_EQ(o["refunds"].size(), 1u);
  EXPECT_EQ(o["refunds"][0]["mode"], "amount_only");
  EXPECT_EQ(o["refunds"][0]["totalAmount"], 30);

  // Only 70 - 30 = 40 is left, so 50 is refused outright and not cut down to what remains. The
  // next refund takes exactly the 40.
  EXPECT_EQ(ErrorText(s.Amount(order, 50, "r-2")), "refund amount exceeds refundable balance");
  r = s.Amount(order, 40, "r-3");
  ASSERT_EQ(r.status, 200) << r.body;
  o = r.json()["data"];
  refunds = RowsOfKind(o, "refund");
  // One refund writes a money row for each payment it draws on: r-1 wrote one row and r-3 two,
  // while the refused r-2 wrote none.
  ASSERT_EQ(refunds.size(), 3u);
  EXPECT_EQ(refunds[1]["amount"], 20);
  EXPECT_EQ(refunds[1]["reversedPaymentId"], newer);
  EXPECT_EQ(refunds[2]["amount"], 20);
  EXPECT_EQ(refunds[2]["reversedPaymentId"], older);
  EXPECT_EQ(o["refundStatus"], "full");
  EXPECT_EQ(o["paymentStatus"], "refunded");
  // A full refund changes the payment status but not the order status, which stays completed; a
  // void would set both to voided.
  EXPECT_EQ(o["status"], "completed");
  EXPECT_EQ(o["netTotalAmount"], 0);
  auto sh = s.ShiftState(s.shift);
  EXPECT_EQ(sh["totalRefunds"], 70);
  // Total sales are net of refunds: 70 taken less 70 given back.
  EXPECT_EQ(sh["totalSales"], 0);
  // A refunded order is closed to edits; refunds remain the way to correct it.
  EXPECT_EQ(ErrorText(s.Put("/v1/orders/" + order, {{"orderNotes", "x"}})), "cannot modify order in 'completed' status");
}

// An order of 100 is returned one unit and then two. A third of 100 rounds down to 33, and the
// last return takes the remaining 67 instead of a computed 66, so no cent stays behind.
TEST(SaleRefundTest, ItemReturnsTakeTheRemainderOnTheLastReturn) {
  RefundShop s;
  s.NoTax();
  const std::string trio = s.Product("Trio", 30, {{"inventoryMode", "track"}, {"stock", 10}});
  const std::string sauce = s.Addon(trio, "Sauce", 10);
  // OrderBody is called without lines because the line needs add-ons, which its product and
  // quantity pairs cannot hold; the items are written in by hand just after.
  Json body = SalesShop::OrderBody(s.shift, {}, {Cash(100, 100)});
  body["items"] = {{{"productId", trio}, {"quantity", 3}, {"addons", {{{"addonId", sauce}, {"quantity", 1}}}}}};
  auto o = s.Create(body);
  // 3 * 30 + 10: the sauce is charged once for the line and not once for each of its three units.
  ASSERT_EQ(o["grandTotal"], 100);
  const std::string id = o["id"], item = o["items"][0]["id"];
  EXPECT_EQ(s.Stock(trio), 7);

  auto r = s.Return(id, item, 1, "ret-1");
  ASSERT_EQ(r.status, 200) << r.body;
  auto rf = r.json()["data"]["refunds"][0];
  EXPECT_EQ(rf["mode"], "item_return");
  EXPECT_EQ(rf["totalAmount"], 33);
  ASSERT_EQ(rf["lines"].size(), 1u);
  EXPECT_EQ(rf["lines"][0]["subtotalAmount"], 33);
  EXPECT_EQ(rf["lines"][0]["totalAmount"], 33);
  EXPECT_EQ(rf["lines"][0]["productName"], "Trio");
  EXPECT_EQ(s.Stock(trio), 8);

  r = s.Return(id, item, 2, "ret-2");
  ASSERT_EQ(r.status, 200) << r.body;
  auto last = r.json()["data"];
  EXPECT_EQ(last["refunds"][1]["lines"][0]["totalAmount"], 67);  // the line's last units: what is left of it
  EXPECT_EQ(last["refunds"][1]["totalAmount"], 67);  // 100 - 33: the returns add up to the total
  EXPECT_EQ(last["refundedAmount"], 100);
  EXPECT_EQ(last["refundStatus"], "full");
  EXPECT_EQ(last["paymentStatus"], "refunded");
  EXPECT_EQ(s.Stock(trio), 10);
  // The line has no units left to return either, but the balance is checked first, so this message
  // wins over the one about the sold quantity.
  EXPECT_EQ(ErrorText(s.Return(id, item, 1, "ret-3")), "order has no refundable balance");
  // Cash refunds leave the drawer; the shift is back where it started.
  std::vector<Move> want{{"sale", "sale", 100}, {"refund", "refund", 33}, {"refund", "refund", 67}};
  // The tender equalled the amount, so no change movement stands between the sale and the refunds:
  // 100 - 33 - 67 leaves the drawer at 0.
  EXPECT_EQ(s.Movements(s.shift), want);
  EXPECT_EQ(s.Drawer(), 0);
}

// Prices the same kind of return under both tax methods, an order discount and cash rounding. The
// shop's tax method is switched after payment, so a return that read today's setting instead of
// the order's would give other figures.
TEST(SaleRefundTest, ItemReturnsAreValuedAsTheOrderWasPriced) {
  RefundShop s;  // the demo shop: VAT 5% on every line
  // The subtotal and tax shares are those of the undiscounted line. With 50 % off 2 * 100 one unit
  // gives back 50, though its line shows subtotal 100 and tax 5: the line holds 200 * 5 / 105,
  // rounded to 10, and half of it is 5.
  struct Case {
    const char* name;
    std::string method;  // the shop's setting when the order is priced
    int64_t price, quantity;
    Json extra;
    int64_t grand;
    std::vector<int64_t> returns;  // the total of each return of one unit
    int64_t subtotal, tax;         // the first return line's shares
  } cases[] = {
      {"exclusive: the tax share is added", "exclusive", 1000, 2, Json::object(), 2100, {1050, 1050}, 1000, 50},
      {"inclusive: the line total already holds it", "inclusive", 1050, 2, Json::object(), 2100, {1050, 1050}, 1050, 50},
      {"an order discount lowers every return", "inclusive", 100, 2, {{"discountPercent", 50}}, 100, {50, 50}, 100, 5},
      {"a rounding remainder goes to the last return", "inclusive", 335, 3, {{"applyRounding", true}}, 1000,
       {333, 667}, 335, 16},
  };
  // In the rounding case 3 * 335 = 1005 is rounded to 1000. One unit gives back 1000 / 3 = 333
  // rounded down, and the other two together the remaining 667.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.Config("tax_method", c.method);
    const std::string product = s.Product(std::string("Dish ") + c.name, c.price);
    Json body = SalesShop::OrderBody(s.shift, {{product, c.quantity}});
    for (auto& [k, v] : c.extra.items()) body[k] = v;
    auto o = s.Create(body);
    // An ASSERT because the expected returns are shares of this total; with another total the
    // checks below would say nothing useful.
    ASSERT_EQ(o["grandTotal"], c.grand);
    const std::string id = o["id"], item = o["items"][0]["id"];
    ASSERT_EQ(s.Pay(id, Card(c.grand)).status, 200);
    // Today's setting is the other method: returns still follow the order's own.
    s.Config("tax_method", c.method == "inclusive" ? "exclusive" : "inclusive");
    int64_t returned = 0;
    for (size_t i = 0; i < c.returns.size(); ++i) {
      // The last step returns whatever units are left, not always one. With quantity 3 and two
      // returns, i = 0 gives back 1 unit and i = 1 gives back 3 - 1 = 2.
      const int64_t qty = i + 1 == c.returns.size() ? c.quantity - static_cast<int64_t>(i) : 1;
      // The order id in the key keeps the keys of different cases apart, since all cases run in
      // one shop.
      auto r = s.Return(id, item, qty, id + "-" + std::to_string(i));
      ASSERT_EQ(r.status, 200) << r.body;
      auto rf = r.json()["data"]["refunds"][i];
      EXPECT_EQ(rf["totalAmount"], c.returns[i]);
      // Only the first return has pinned shares, because it is a single unit in each case; later
      // ones may cover several units and carry remainders.
      if (i == 0) {
        EXPECT_EQ(rf["lines"][0]["subtotalAmount"], c.subtotal);
        EXPECT_EQ(rf["lines"][0]["taxAmount"], c.tax);
      }
      returned += c.returns[i];
    }
    EXPECT_EQ(returned, c.grand);
    EXPECT_EQ(s.Order(id)["refundStatus"], "full");
  }
}

// An amount refund gives back its share of the order's tax, so the VAT due falls with it; the
// remainders fall to the later refunds and the whole grand total gives back the whole tax.
TEST(SaleRefundTest, AmountRefundsGiveBackTheirShareOfTheTax) {
  RefundShop s;  // the demo shop: VAT 5% on every line
  // With tax added on top, 1000 at 5 % makes a grand total of 1050 holding 50 of tax, the two
  // numbers each step's share is worked out from.
  s.Config("tax_method", "exclusive");
  const std::string product = s.Product("Platter", 1000);
  auto o = s.Create(SalesShop::OrderBody(s.shift, {{product, 1}}));
  ASSERT_EQ(o["grandTotal"], 1050);
  ASSERT_EQ(o["taxAmount"], 50);
  const std::string id = o["id"];
  ASSERT_EQ(s.Pay(id, Card(1050)).status, 200);

  // The share is taken on everything refunded so far, rounded down, less the tax already given
  // back. Priced alone, the last 425 would give 425 * 50 / 1050 = 20 and leave 1 of tax behind;
  // counted this way it gives 50 - 29 = 21.
  struct Step {
    int64_t amount, tax;
  } steps[] = {{525, 25}, {100, 4}, {425, 21}};  // 525*50/1050; 625*50/1050 - 25; 50 - 29
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    auto r = s.Amount(id, steps[i].amount, "tax-share-" + std::to_string(i));
    ASSERT_EQ(r.status, 200) << r.body;
    auto refund = r.json()["data"]["refunds"][i];
    EXPECT_EQ(refund["totalAmount"], steps[i].amount);
    EXPECT_EQ(refund["taxAmount"], steps[i].tax);
    // The subtotal is the part without tax, so subtotal and tax add up to the amount refunded: 525
    // splits into 500 and 25.
    EXPECT_EQ(refund["subtotalAmount"], steps[i].amount - steps[i].tax);
  }
  // Everything given back: no sales base and no VAT due are left.
  const std::string today = o["businessDate"].get<std::string>();
  // The month is read from the order's business date, so the report covers the order whatever day
  // the server booked it on. Going through an integer drops a leading zero: "07" is sent as 7.
  auto vat = s.Get("/v1/reports/vat?year=" + today.substr(0, 4) + "&month=" + std::to_string(std::stoi(today.substr(5, 2))));
  ASSERT_EQ(vat.status, 200) << vat.body;
  EXPECT_EQ(vat.json()["data"]["salesVAT"], 0);
  EXPECT_EQ(vat.json()["data"]["salesAmount"], 0);
  EXPECT_EQ(vat.json()["data"]["salesTotal"], 0);
}

// Refunds never give back more tax, or more of any line, than the order holds, however they
// come (amounts, returned units, both, in any order, under discounts, rounding and several
// rates), and the refund that gives back the last of the order settles exactly what remains:
// the order's whole tax, and a line's whole figures once its last unit is back. The preview
// answers each refund to the minor unit, and the day's VAT report and profit and loss keep
// nothing of an order given back in full.
TEST(SaleRefundTest, RefundsNeverGiveBackMoreThanTheOrderAndTheLastSettlesIt) {
  RefundShop s;  // the demo shop: VAT 5 % on lines without a group of their own
  // Rates and groups are written straight to the database, before the products that refer to them
  // are created.
  InsertTax(*s.db, "branch-demo", "tax-service", "Service 10%", 10);
  InsertTaxGroup(*s.db, "branch-demo", "tg-service", "Service", {"tax-service"});
  // Lines in this group carry both rates, 15 % in all: 3 * 333 = 999 gives 149.85, booked as 150
  // of tax.
  InsertTaxGroup(*s.db, "branch-demo", "tg-vat-service", "VAT and service", {"tax-vat-5", "tax-service"});
  // Positions in a case's list of lines are what its steps refer to, since the item ids exist only
  // once the order is created.
  struct Line {
    int64_t price, quantity;
    const char* taxGroup;  // "" for the shop's default group
  };
  // An empty units list is what marks a step as an amount refund; when units are given, the amount
  // is not looked at. The same line may appear twice in one step.
  struct Step {
    int64_t amount;                               // an amount back, or else
    std::vector<std::pair<int, int64_t>> units;  // units of the order's lines back
  };
  // The loop treats the final step as the one that settles the order, so a new case has to end
  // with a step that leaves nothing over. An empty taxes list skips the pinned figures and leaves
  // the general limits to check the case.
  struct Case {
    const char* name;
    const char* method;
    std::vector<Line> lines;
    Json extra;
    std::vector<Step> steps;     // the last one gives back what is left
    std::vector<int64_t> taxes;  // each refund's tax, where the case pins them
  };
  // In the first case 3 * 900 = 2700 holds 2700 * 5 / 105, rounded to 129 of tax. An amount of 77
  // gives back 77 * 129 / 2700 = 3.67, rounded down to 3, and returning the three units then
  // settles the other 126. The taxes of a pinned case add up to the order's whole tax in this way.
  const Case cases[] = {
      {"an amount, then every unit (3 croissants at 9.00, VAT included)", "inclusive", {{900, 3, ""}},
       Json::object(), {{77, {}}, {0, {{0, 3}}}}, {3, 126}},
      {"two amounts, then every unit of a 65.00 order", "inclusive", {{3250, 2, ""}}, Json::object(),
       {{1000, {}}, {1000, {}}, {0, {{0, 2}}}}, {47, 48, 215}},
      {"15 % off: one unit, then the other two", "inclusive", {{3500, 3, ""}}, {{"discountPercent", 15}},
       {{0, {{0, 1}}}, {0, {{0, 2}}}}, {166, 334}},
      {"a unit, an amount, then the other units", "inclusive", {{900, 3, ""}}, Json::object(),
       {{0, {{0, 1}}}, {500, {}}, {0, {{0, 2}}}}, {43, 23, 63}},
      {"a unit, then the rest as an amount", "inclusive", {{900, 3, ""}}, Json::object(), {{0, {{0, 1}}}, {1800, {}}},
       {43, 86}},
      {"an amount, then one line named twice in the last return", "inclusive", {{900, 3, ""}}, Json::object(),
       {{100, {}}, {0, {{0, 1}, {0, 2}}}}, {4, 125}},
      {"three rates added on top: parts of lines, an amount, then the rest", "exclusive",
       {{1000, 3, ""}, {700, 2, "tg-service"}, {333, 3, "tg-vat-service"}}, Json::object(),
       {{0, {{0, 1}, {2, 1}}}, {999, {}}, {0, {{0, 2}, {1, 2}, {2, 2}}}}, {100, 83, 257}},
      {"a discount and cash rounding over two rates, a unit at a time", "inclusive",
       {{335, 3, ""}, {1190, 1, "tg-service"}}, {{"discountPercent", 3}, {"applyRounding", true}},
       {{0, {{0, 1}}}, {0, {{1, 1}}}, {0, {{0, 1}}}, {0, {{0, 1}}}}, {}},
      {"an amount off a discounted order, then units of each line, then the rest", "exclusive",
       {{1000, 2, ""}, {250, 4, "tg-vat-service"}}, {{"discountAmount", 130}},
       {{333, {}}, {0, {{0, 1}, {1, 3}}}, {0, {{0, 1}, {1, 1}}}}, {26, 162, 62}},
  };

  // The timestamps go into a query string, so characters with a meaning there have to be encoded.
  auto at = [](Time t) { return httplib::detail::encode_query_param(FormatRFC3339(t)); };
  const Time now = Clock::now();
  // Two days either side of now, so that the orders made during the test fall inside the window
  // even if it runs across midnight.
  const std::string vatPath = "/v1/reports/vat?startDate=" + at(now - std::chrono::hours(48)) +
                              "&endDate=" + at(now + std::chrono::hours(48));
  // An order left unpaid, made only to learn the business date. It exists before the first reading
  // of the books, so it drops out of the differences.
  const std::string today = s.Create(SalesShop::OrderBody(s.shift, {{s.Product("Probe", 100), 1}}))["businessDate"];
  const service::CivilDate day = *service::ParseCivilDate(today);
  const std::string profitPath = "/v1/reports/profit-loss?from=" + service::FormatCivilDate(service::AddDays(day, -1)) +
                                 "&to=" + service::FormatCivilDate(service::AddDays(day, 1));
  // Base, tax and total come from the VAT report and revenue from the profit and loss, read one
  // right after the other so they describe the same state.
  struct Books {
    int64_t base, vat, total, revenue;
  };
  auto books = [&] {
    const Json vat = s.Get(vatPath).json()["data"];
    const Json pl = s.Get(profitPath).json()["data"];
    return Books{vat["salesAmount"], vat["salesVAT"], vat["salesTotal"], pl["revenue"]};
  };

  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes into both the product names and the idempotency keys, which keeps cases apart in the
    // shared shop and database.
    const std::string tag = "settle-" + std::to_string(index++);
    s.Config("tax_method", c.method);
    // Read before the order is created. Orders of earlier cases are in the same day's figures, so
    // only the difference from this reading belongs to the current case.
    const Books before = books();
    Json body = SalesShop::OrderBody(s.shift, {});
    body["items"] = Json::array();
    for (size_t l = 0; l < c.lines.size(); ++l) {
      Json extra = Json::object();
      // Tests the first character: an empty string sends no tax group at all, which leaves the
      // product with the shop's default.
      if (*c.lines[l].taxGroup) extra["taxGroupId"] = c.lines[l].taxGroup;
      body["items"].push_back({{"productId", s.Product(tag + " dish " + std::to_string(l), c.lines[l].price, extra)},
                               {"quantity", c.lines[l].quantity}});
    }
    for (auto& [k, v] : c.extra.items()) body[k] = v;
    // Not const, because each refund's answer replaces it, and the line checks at the end of a
    // step read items and refunds from the newest answer.
    Json order = s.Create(body);
    const std::string id = order["id"];
    const int64_t grand = order["grandTotal"], tax = order["taxAmount"];
    // With no tax on the order, the limits on tax given back would hold trivially and the case
    // would prove nothing.
    ASSERT_GT(tax, 0);
    ASSERT_EQ(s.Pay(id, Card(grand)).status, 200);

    int64_t taxBack = 0, totalBack = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("refund " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      Json request, units = Json::array();
      std::string query;
      // The same selection is built twice: as JSON items for the refund, and as id:quantity pairs
      // joined by commas for the preview's query.
      for (const auto& [l, q] : step.units) {
        const std::string item = order["items"][l]["id"];
        units.push_back({{"orderItemId", item}, {"quantity", q}});
        query += (query.empty() ? "" : ",") + item + ":" + std::to_string(q);
      }
      if (step.units.empty()) {
        request = {{"mode", "amount_only"}, {"amount", step.amount}};
        query = "mode=amount_only&amount=" + std::to_string(step.amount);
      } else {
        request = {{"mode", "item_return"}, {"items", units}};
        query = "mode=item_return&items=" + query;
      }
      // Asked before the refund is made, since the refund lowers the balance and the units left
      // from which the preview is worked out.
      auto preview = s.Get("/v1/orders/" + id + "/refunds/preview?" + query);
      ASSERT_EQ(preview.status, 200) << preview.body;
      request["idempotencyKey"] = tag + "-" + std::to_string(i);
      auto done = s.Refund(id, request);
      ASSERT_EQ(done.status, 200) << done.body;
      order = done.json()["data"];
      const Json refund = order["refunds"][i];
      const Json p = preview.json()["data"];
      for (const char* figure : {"totalAmount", "subtotalAmount", "taxAmount", "discountAmount"})
        EXPECT_EQ(p[figure], refund[figure]) << figure;
      // An amount refund may come back without a lines field, so the stored side defaults to an
      // empty list and the sizes can still be compared.
      ASSERT_EQ(p["lines"].size(), refund.value("lines", Json::array()).size());
      for (size_t l = 0; l < p["lines"].size(); ++l)
        for (const char* figure : {"quantity", "totalAmount", "subtotalAmount", "taxAmount", "discountAmount"})
          EXPECT_EQ(p["lines"][l][figure], refund["lines"][l][figure]) << figure;
      if (!c.taxes.empty()) EXPECT_EQ(refund["taxAmount"], c.taxes[i]);
      EXPECT_GE(refund["taxAmount"].get<int64_t>(), 0);
      // A rounding slip could put more tax than money into a small refund, which would make its
      // base negative.
      EXPECT_LE(refund["taxAmount"].get<int64_t>(), refund["totalAmount"].get<int64_t>());
      taxBack += refund["taxAmount"].get<int64_t>();
      totalBack += refund["totalAmount"].get<int64_t>();

      // Never more than the order holds; everything once the order is given back.
      const bool last = i + 1 == c.steps.size();
      // The sums run over the refunds made so far, so an excess shows at the step that causes it,
      // even if a later step would have evened it out.
      EXPECT_LE(taxBack, tax);
      EXPECT_LE(totalBack, grand);
      if (last) {
        EXPECT_EQ(taxBack, tax);
        EXPECT_EQ(totalBack, grand);
        EXPECT_EQ(order["refundStatus"], "full");
      }
      // Each line: its returns never pass it, and its last unit back settles it.
      for (const auto& item : order["items"]) {
        // The line's figures are added up again from all refunds recorded so far instead of
        // carried along, so a line named twice in one return is counted with both entries.
        int64_t units = 0, subtotal = 0, lineTax = 0, discount = 0, total = 0;
        for (const auto& r : order["refunds"])
          for (const auto& l : r.value("lines", Json::array()))
            if (l["orderItemId"] == item["id"]) {
              units += l["quantity"].get<int64_t>();
              subtotal += l["subtotalAmount"].get<int64_t>();
              lineTax += l["taxAmount"].get<int64_t>();
              discount += l["discountAmount"].get<int64_t>();
              total += l["totalAmount"].get<int64_t>();
            }
        // What the line was worth to the customer. Tax is added only when it came on top: 3 units
        // at 1000 with 5 % exclusive are worth 3000 + 150 = 3150, while an inclusive total of 2700
        // already holds its 129.
        const int64_t value = item["total"].get<int64_t>() - item["discountAmount"].get<int64_t>() +
                              (std::string(c.method) == "exclusive" ? item["taxAmount"].get<int64_t>() : 0);
        EXPECT_LE(units, item["quantity"].get<int64_t>());
        EXPECT_LE(subtotal, item["total"].get<int64_t>());
        EXPECT_LE(lineTax, item["taxAmount"].get<int64_t>());
        EXPECT_LE(discount, item["discountAmount"].get<int64_t>());
        EXPECT_LE(total, value);
        // Amount refunds name no line, so only returned units can complete one. An order settled
        // by an amount at the end leaves its lines incomplete, and these equalities are then not
        // asked for.
        if (units == item["quantity"].get<int64_t>()) {
          EXPECT_EQ(subtotal, item["total"]);
          EXPECT_EQ(lineTax, item["taxAmount"]);
          EXPECT_EQ(discount, item["discountAmount"]);
        }
      }
      // The day's VAT holds what is left of the order, never less than nothing.
      const Books now = books();
      // The report's tax has grown by the order's tax less what has been given back: 129 - 3 = 126
      // after the first step of the first case.
      EXPECT_EQ(now.vat - before.vat, tax - taxBack);
      EXPECT_EQ(now.total - before.total, grand - totalBack);
      if (last) {
        EXPECT_EQ(now.base, before.base);
        EXPECT_EQ(now.revenue, before.revenue);
      }
    }
  }
}

// A day's figures of the VAT report, the profit and loss and the daily report side by side.
struct DayBooks {
  // The first three figures come from the VAT report, revenue from the profit and loss, and the
  // last four from the daily report. Braced lists in the cases fill them by position, so a new
  // field has to go at the end or every such list changes meaning.
  int64_t vatBase = 0, vatTax = 0, vatTotal = 0, revenue = 0, orders = 0, net = 0, tax = 0, refunds = 0;
  bool operator==(const DayBooks&) const = default;
  // GoogleTest prints values through this operator, so a failed comparison names the figures
  // instead of dumping bytes.
  friend std::ostream& operator<<(std::ostream& out, const DayBooks& b) {
    return out << "VAT " << b.vatBase << " + " << b.vatTax << " = " << b.vatTotal << ", revenue " << b.revenue
               << ", daily " << b.orders << " orders, net " << b.net << ", tax " << b.tax << ", refunds " << b.refunds;
  }
};

// A product's statistics: units sold, units given back, net units and net sales.
struct StatsFigures {
  // Filled by position in the cases, like DayBooks; an empty pair of braces means a product
  // without sales.
  int64_t sold = 0, returned = 0, netUnits = 0, netSales = 0;
  bool operator==(const StatsFigures&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const StatsFigures& f) {
    return out << f.sold << " sold, " << f.returned << " back, " << f.netUnits << " net units, net sales " << f.netSales;
  }
};

// A refund is taken off the sales only where its order is on the sales side: the VAT report
// leaves an unpaid order out, and a cancelled one is out of every report, so an order whose
// payments all went back by refunds and voids reads nothing there, never negative sales or VAT,
// while the profit and loss and the day's report keep the order they count with its refunds.
// Each sequence is one order of 2 Club Sandwiches (70.00, VAT 3.33 included), read as the
// change it makes to the VAT report, the profit and loss and the daily report side by side.
TEST(SaleRefundTest, RefundsCountOnlyWhereTheirOrderCounts) {
  RefundShop s;  // the demo shop: VAT 5 % on every line
  // Two sandwiches at 3500 make 7000, of which 7000 * 5 / 105 = 333 is tax and 6667 the base. The
  // expected changes are written as subtractions from these two numbers.
  s.Config("tax_method", "inclusive");
  const std::string sandwich = s.Product("Club Sandwich", 3500);
  struct Step {
    // Amount changes its meaning with the kind: money for payments and refunds, a position for a
    // voided payment, and unused when the whole order is voided or cancelled.
    enum Kind { kPay, kRefund, kVoidPayment, kVoidOrder, kCancel } kind;
    int64_t amount = 0;  // paid or refunded; the payment voided (the n-th, from 0)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* paymentStatus;
    DayBooks change;  // to each report's figures for the day
  };
  using S = Step;
  // A refund of 20.00 gives back 2000 * 333 / 7000 = 95 of tax and 1905 of base, also when it
  // comes as 1500 and then 500: 71 + 24. The daily tax stays at 333 in these rows, because the
  // day's report shows refunds in a column of their own. A voided payment is not a refund, so the
  // second case counts only the 3000.
  const Case cases[] = {
      {"card 20.00, then amount refunds of 15.00 and 5.00: open and unpaid",
       {{S::kPay, 2000}, {S::kRefund, 1500}, {S::kRefund, 500}},
       "unpaid",
       {0, 0, 0, 6667 - 1905, 1, 5000, 333, 2000}},
      {"card 20.00 and 30.00, the 30.00 refunded, then the 20.00 voided: unpaid",
       {{S::kPay, 2000}, {S::kPay, 3000}, {S::kRefund, 3000}, {S::kVoidPayment, 0}},
       "unpaid",
       {0, 0, 0, 6667 - 2858, 1, 4000, 333, 3000}},
      {"card 20.00 refunded, then the order cancelled",
       {{S::kPay, 2000}, {S::kRefund, 2000}, {S::kCancel}},
       "unpaid",
       {}},
      {"card 20.00 and 30.00, the 20.00 voided, the 30.00 refunded, then cancelled",
       {{S::kPay, 2000}, {S::kPay, 3000}, {S::kVoidPayment, 0}, {S::kRefund, 3000}, {S::kCancel}},
       "unpaid",
       {}},
      {"card 20.00, 5.00 of it refunded: still part-paid, on both sides",
       {{S::kPay, 2000}, {S::kRefund, 500}},
       "partially_paid",
       {6667 - 477, 333 - 23, 6500, 6667 - 477, 1, 6500, 333, 500}},
      {"card 20.00 refunded, then paid in full: on both sides",
       {{S::kPay, 2000}, {S::kRefund, 2000}, {S::kPay, 5000}},
       "paid",
       {6667 - 1905, 333 - 95, 5000, 6667 - 1905, 1, 5000, 333, 2000}},
      {"paid in full, then 20.00 refunded",
       {{S::kPay, 7000}, {S::kRefund, 2000}},
       "paid",
       {6667 - 1905, 333 - 95, 5000, 6667 - 1905, 1, 5000, 333, 2000}},
      {"paid in full, then every cent refunded",
       {{S::kPay, 7000}, {S::kRefund, 7000}},
       "refunded",
       {0, 0, 0, 0, 1, 0, 333, 7000}},
      {"card 20.00, then the order voided: both sides take it",
       {{S::kPay, 2000}, {S::kVoidOrder}},
       "voided",
       {}},
  };

  // An unpaid order that supplies the business date for the daily report. It is created before the
  // first reading and so cancels out of the changes.
  const std::string today = s.Create(SalesShop::OrderBody(s.shift, {{s.Product("Probe", 100), 1}}))["businessDate"];
  const service::CivilDate day = *service::ParseCivilDate(today);
  auto at = [](Time t) { return httplib::detail::encode_query_param(FormatRFC3339(t)); };
  const Time now = Clock::now();
  const std::string vatPath = "/v1/reports/vat?startDate=" + at(now - std::chrono::hours(48)) +
                              "&endDate=" + at(now + std::chrono::hours(48));
  const std::string profitPath = "/v1/reports/profit-loss?from=" + service::FormatCivilDate(service::AddDays(day, -1)) +
                                 "&to=" + service::FormatCivilDate(service::AddDays(day, 1));
  auto books = [&] {
    const Json vat = s.Get(vatPath).json()["data"];
    const Json pl = s.Get(profitPath).json()["data"];
    const Json daily = s.Get("/v1/reports/daily?date=" + today).json()["data"];
    // Holds for the whole day's report at each reading, not just for one order: base and tax must
    // add up to the total, whatever mix of orders and refunds lies behind it.
    EXPECT_EQ(vat["salesAmount"].get<int64_t>() + vat["salesVAT"].get<int64_t>(), vat["salesTotal"].get<int64_t>());
    return DayBooks{vat["salesAmount"], vat["salesVAT"],      vat["salesTotal"], pl["revenue"],
                 daily["orderCount"], daily["netSales"], daily["taxAmount"], daily["refundAmount"]};
  };
  // The cases share one business day, so the reading before a case is taken off the one after it,
  // figure by figure.
  auto minus = [](const DayBooks& a, const DayBooks& b) {
    return DayBooks{a.vatBase - b.vatBase, a.vatTax - b.vatTax, a.vatTotal - b.vatTotal, a.revenue - b.revenue,
                 a.orders - b.orders,   a.net - b.net,       a.tax - b.tax,           a.refunds - b.refunds};
  };

  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "counted-" + std::to_string(index++);
    const DayBooks before = books();
    const Json created = s.Create(SalesShop::OrderBody(s.shift, {{sandwich, 2}}));
    // Fixed before any step runs, because the 6667 and 333 in the expected changes rest on these
    // totals.
    ASSERT_EQ(created["grandTotal"], 7000);
    ASSERT_EQ(created["taxAmount"], 333);
    const std::string id = created["id"];
    int n = 0;
    for (const Step& step : c.steps) {
      // Only refunds and voids send the key; payments and cancellations use up a number without
      // sending it.
      const std::string key = tag + "-" + std::to_string(n++);
      Reply r;
      switch (step.kind) {
        case Step::kPay: r = s.Pay(id, Card(step.amount)); break;
        case Step::kRefund: r = s.Amount(id, step.amount, key); break;
        // The position counts among rows of kind "payment" only, so refund and void rows do not
        // shift it, and at() throws if the order has no such payment. The order is read afresh
        // because the payment ids come from earlier steps.
        case Step::kVoidPayment: {
          const std::string payment = RowsOfKind(s.Order(id), "payment").at(step.amount)["id"];
          r = s.VoidPay(id, payment, {{"idempotencyKey", key}});
          break;
        }
        case Step::kVoidOrder: r = s.Void(id, {{"idempotencyKey", key}}); break;
        case Step::kCancel: r = s.Patch("/v1/orders/" + id + "/status", {{"status", "cancelled"}}); break;
      }
      // The counter has already moved on, so the message numbers the steps from 1.
      ASSERT_EQ(r.status, 200) << "step " << n << ": " << r.body;
    }
    EXPECT_EQ(s.Order(id)["paymentStatus"], c.paymentStatus);
    // Taken once after the last step: what counts is the state the sequence ends in, not the
    // states on the way.
    const DayBooks change = minus(books(), before);
    EXPECT_EQ(change, c.change);
    // Whatever the reports count of it, never less than nothing.
    EXPECT_GE(change.vatTotal, 0);
    EXPECT_GE(change.vatTax, 0);
    EXPECT_GE(change.revenue, 0);
    // An order both reports take: the VAT report's base is the revenue, its total the day's net.
    if (change.vatTotal != 0) {
      EXPECT_EQ(change.vatBase, change.revenue);
      EXPECT_EQ(change.vatTotal, change.net);
    }
  }
}

// A line whose every unit has come back keeps nothing of its order's takings in its product's
// statistics, also when an order discount leaves the line's returns a cent short of its share
// (3 lines of 1.00 less 0.01 return 0.99 each, while the takings spread 0.99, 1.00 and 1.00 over
// them); a line still sold keeps its share. Read from the kept shares and again from the orders'
// own lines, with the day's VAT report and profit and loss beside them.
TEST(SaleRefundTest, AFullyReturnedLineKeepsNoNetSales) {
  RefundShop s;
  // Without tax, lines of 100 less a discount of 1 give the totals used below, for example 3 * 100
  // - 1 = 299.
  s.NoTax();
  // In the last case each return gives back 299 / 3 = 99 rounded down, so two lines return 198 and
  // the order keeps 101. The product still sold is credited with only its own share of 100: the
  // day's sales and the products' net sales differ by that cent on purpose.
  struct Case {
    const char* name;
    std::vector<int> lines;                  // each line's product (0 or 1), one unit of 1.00 each
    std::vector<std::vector<size_t>> returns;  // the lines each return gives back
    StatsFigures first, second;                   // the statistics of products 0 and 1
    int64_t kept;                            // what the order keeps: the day's sales change
  };
  // Gives the line positions 0 to n - 1, for a return that names each line once.
  auto all = [](size_t n) {
    std::vector<size_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = i;
    return out;
  };
  const Case cases[] = {
      {"3 lines, all back in one return", {0, 0, 0}, {all(3)}, {3, 3, 0, 0}, {}, 0},
      {"3 lines, back one at a time", {0, 0, 0}, {{0}, {1}, {2}}, {3, 3, 0, 0}, {}, 0},
      {"400 lines, all back in one return", std::vector<int>(400, 0), {all(400)}, {400, 400, 0, 0}, {}, 0},
      {"two lines of three back, the third of another product", {0, 0, 1}, {{0, 1}}, {2, 2, 0, 0}, {1, 0, 1, 100},
       101},
  };

  const std::string today = s.Create(SalesShop::OrderBody(s.shift, {{s.Product("Probe", 100), 1}}))["businessDate"];
  const service::CivilDate day = *service::ParseCivilDate(today);
  auto at = [](Time t) { return httplib::detail::encode_query_param(FormatRFC3339(t)); };
  const Time now = Clock::now();
  const std::string vatPath = "/v1/reports/vat?startDate=" + at(now - std::chrono::hours(48)) +
                              "&endDate=" + at(now + std::chrono::hours(48));
  const std::string profitPath = "/v1/reports/profit-loss?from=" + service::FormatCivilDate(service::AddDays(day, -1)) +
                                 "&to=" + service::FormatCivilDate(service::AddDays(day, 1));
  // The VAT report's sales and the revenue, which agree in this test because there is no tax
  // between them.
  auto sales = [&] {
    const Json vat = s.Get(vatPath).json()["data"];
    const Json pl = s.Get(profitPath).json()["data"];
    return std::pair<int64_t, int64_t>{vat["salesTotal"], pl["revenue"]};
  };
  // The status is checked with EXPECT because GoogleTest's ASSERT macros return without a value
  // and cannot be used in a lambda that returns one.
  auto stats = [&](const std::string& product) {
    auto r = s.Get("/v1/reports/products/" + product + "/stats");
    EXPECT_EQ(r.status, 200) << r.body;
    const Json t = r.json()["data"]["totals"];
    return StatsFigures{t["unitsSold"], t["returnedUnits"], t["netUnits"], t["netSales"]};
  };

  // The products of every case are kept, since their statistics are read again after the restart
  // and once more from the order lines.
  std::vector<std::array<std::string, 2>> products;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "returned-" + std::to_string(index++);
    // New products for each case start with empty statistics, so these can be compared as absolute
    // figures, while the sales need a reading from before the case.
    const std::array<std::string, 2> product{s.Product(tag + " a", 100), s.Product(tag + " b", 100)};
    products.push_back(product);
    const auto before = sales();
    Json body = SalesShop::OrderBody(s.shift, {});
    for (int p : c.lines) body["items"].push_back({{"productId", product[p]}, {"quantity", 1}});
    // One cent off the order is what makes the shares uneven: it cannot be divided equally over
    // three or 400 lines.
    body["discountAmount"] = 1;
    const Json order = s.Create(body);
    ASSERT_EQ(order["items"].size(), c.lines.size());
    ASSERT_EQ(order["grandTotal"], static_cast<int64_t>(c.lines.size()) * 100 - 1);
    ASSERT_EQ(s.Pay(order["id"], Card(order["grandTotal"])).status, 200);
    for (size_t i = 0; i < c.returns.size(); ++i) {
      Json items = Json::array();
      for (size_t line : c.returns[i]) items.push_back({{"orderItemId", order["items"][line]["id"]}, {"quantity", 1}});
      auto r = s.Refund(order["id"], {{"mode", "item_return"}, {"items", items}, {"idempotencyKey", tag + "-" + std::to_string(i)}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(stats(product[0]), c.first);
    EXPECT_EQ(stats(product[1]), c.second);
    const auto after = sales();
    EXPECT_EQ(after.first - before.first, c.kept) << "VAT report's sales";
    EXPECT_EQ(after.second - before.second, c.kept) << "revenue";
  }

  // A file kept before this rule (a fully returned line kept a cent) under the triggers of that
  // earlier version: the next start renews the triggers and counts those orders again.
  s.db->Exec("UPDATE order_product_shares SET net = 1 WHERE quantity >= 1 AND returned >= quantity");
  // SQLite keeps the text a trigger was created with in sqlite_master, so the trigger can be taken
  // from there, altered slightly and created again.
  const std::string insertTrigger =
      s.db->QueryText("SELECT sql FROM sqlite_master WHERE name = 'trg_order_shares_orders_insert'").value_or("");
  // If the phrase were not found, the replacement below would change nothing, the trigger would go
  // back as it was, and the restart would have no difference to notice.
  ASSERT_NE(insertTrigger.find("AFTER INSERT ON orders"), std::string::npos) << insertTrigger;
  s.db->Exec("DROP TRIGGER trg_order_shares_orders_insert");
  // The second space changes the stored text but not what the trigger does. That stands for a
  // database whose triggers come from another version, and it must be enough to set off the
  // recount.
  s.db->Exec(std::regex_replace(insertTrigger, std::regex("AFTER INSERT ON orders"), "AFTER INSERT  ON orders"));
  // The running server is destroyed before the next one starts in the same directory, so two
  // servers do not work on one database at the same time.
  s.shop.server.reset();
  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.workDir = s.shop.dir.path()});
  s.owner = SignIn(s.server(), "staff-owner", "1111");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string("after the recount: ") + cases[i].name);
    EXPECT_EQ(stats(products[i][0]), cases[i].first);
    EXPECT_EQ(stats(products[i][1]), cases[i].second);
  }
  // One order for each of the four cases, as each has at least one fully returned line; the probe
  // order has none. Adding a case changes this number.
  EXPECT_NE(s.server().Stderr().find("Recounted the product shares of 4 orders"), std::string::npos)
      << s.server().Stderr();

  // The same from the orders' own lines, once the kept shares no longer answer; the order of
  // 400 lines aside, which that walk meets once for each of its lines of the product (minutes).
  s.db->Exec("DROP TRIGGER trg_order_shares_orders_insert");
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].lines.size() > 10) continue;
    SCOPED_TRACE(std::string("from the lines: ") + cases[i].name);
    EXPECT_EQ(stats(products[i][0]), cases[i].first);
    EXPECT_EQ(stats(products[i][1]), cases[i].second);
  }
}

// Two tables, one for voiding a whole order and one for a single payment, run against orders
// prepared in each state that blocks a void. Key "k" is shared by the refused requests, which
// therefore must not claim it.
TEST(SaleVoidTest, EveryVoidRefusal) {
  RefundShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 100);
  const std::string paid = s.Sell({{latte, 1}}, {Card(100)});
  const std::string paymentId = RowsOfKind(s.Order(paid), "payment")[0]["id"];
  // Serves twice: its payment is first offered under the wrong order and refused, and at the end
  // it is really voided to test a second void.
  const std::string other = s.Sell({{latte, 1}}, {Card(100)});
  const std::string otherPayment = RowsOfKind(s.Order(other), "payment")[0]["id"];
  const std::string refunded = s.Sell({{latte, 1}}, {Card(100)});
  // A partial refund of 10 is enough to block both kinds of void: the order now has refunds, and
  // its payment has a reversal.
  ASSERT_EQ(s.Amount(refunded, 10, "part").status, 200);
  auto refundedOrder = s.Order(refunded);
  const std::string refundedPayment = RowsOfKind(refundedOrder, "payment")[0]["id"];
  const std::string refundRow = RowsOfKind(refundedOrder, "refund")[0]["id"];
  const std::string voided = s.Sell({{latte, 1}}, {Card(100)});
  const std::string voidedPayment = RowsOfKind(s.Order(voided), "payment")[0]["id"];
  ASSERT_EQ(s.Void(voided, {{"idempotencyKey", "v-done"}}).status, 200);
  // Left unpaid and then cancelled, which gives an order that is closed without ever having been
  // voided.
  const std::string cancelled = s.Sell({{latte, 1}}, Json::array());
  ASSERT_EQ(s.Patch("/v1/orders/" + cancelled + "/status", {{"status", "cancelled"}}).status, 200);

  // A null reason counts as present for the helper's default, so it reaches the server and is
  // treated like a blank one.
  struct Case {
    const char* name;
    std::string order;
    Json body;
    int status;
    std::string message;
    std::string token = "";
  } voids[] = {
      {"no reason", paid, {{"idempotencyKey", "k"}, {"reason", nullptr}}, 400, "reason is required"},
      {"no key", paid, Json::object(), 400, "idempotency key is required"},
      {"no shift", paid, {{"idempotencyKey", "k"}, {"shiftId", " "}}, 400, "shift ID is required"},
      {"voided twice", voided, {{"idempotencyKey", "k"}}, 400, "order already voided"},
      {"a cancelled order", cancelled, {{"idempotencyKey", "k"}}, 400, "order already cancelled"},
      {"an order with refunds", refunded, {{"idempotencyKey", "k"}}, 400, "cannot void an order that already has refunds"},
      {"by someone else", paid, {{"idempotencyKey", "k"}, {"voidedByUserId", "staff-manager"}}, 403, "Forbidden"},
      {"a cashier may not void", paid, {{"idempotencyKey", "k"}}, 403, "Forbidden", s.cashier},
  };
  for (const auto& c : voids) {
    SCOPED_TRACE(c.name);
    auto r = s.Void(c.order, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }

  // Order and payment are given separately so that a case can combine the wrong ones or name a
  // refund row in place of a payment.
  struct PayCase {
    const char* name;
    std::string order, payment;
    Json body;
    int status;
    std::string message;
    std::string token = "";
  } payments[] = {
      {"no reason", paid, paymentId, {{"idempotencyKey", "k"}, {"reason", ""}}, 400, "reason is required"},
      {"no key", paid, paymentId, Json::object(), 400, "idempotency key is required"},
      {"no shift", paid, paymentId, {{"idempotencyKey", "k"}, {"shiftId", ""}}, 400, "shift ID is required"},
      {"another order's payment", paid, otherPayment, {{"idempotencyKey", "k"}}, 400, "payment does not belong to order"},
      {"a refund row", refunded, refundRow, {{"idempotencyKey", "k"}}, 400, "only completed original payments can be voided"},
      {"a refunded payment", refunded, refundedPayment, {{"idempotencyKey", "k"}}, 400,
       "payment already has a refund or void reversal"},
      {"an unknown payment", paid, "no-such-payment", {{"idempotencyKey", "k"}}, 400, "record not found"},
      {"a voided order", voided, voidedPayment, {{"idempotencyKey", "k"}}, 400,
       "cannot void payment for order in 'voided' status"},
      {"by someone else", paid, paymentId, {{"idempotencyKey", "k"}, {"voidedByUserId", "staff-manager"}}, 403, "Forbidden"},
      {"a cashier may not void payments", paid, paymentId, {{"idempotencyKey", "k"}}, 403, "Forbidden", s.cashier},
  };
  for (const auto& c : payments) {
    SCOPED_TRACE(c.name);
    auto r = s.VoidPay(c.order, c.payment, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  // After both tables the order used by most refusals is still completed and has no void row, so
  // none of the refused requests took partial effect.
  EXPECT_EQ(s.Order(paid)["status"], "completed");
  EXPECT_EQ(RowsOfKind(s.Order(paid), "void").size(), 0u);

  // A second void of a voided payment, under a new key, is refused.
  ASSERT_EQ(s.VoidPay(other, otherPayment, {{"idempotencyKey", "vp-1"}}).status, 200);
  EXPECT_EQ(ErrorText(s.VoidPay(other, otherPayment, {{"idempotencyKey", "vp-2"}})),
            "payment already has a refund or void reversal");
}

// Follows a split payment through a void: money goes back by payment method, stock returns, and
// the drawer ends where it began. The second half uses an unpaid order to show that a void does
// not need money to move.
TEST(SaleVoidTest, VoidingAnOrderGivesEverythingBack) {
  RefundShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 100, {{"inventoryMode", "track"}, {"stock", 10}});
  const std::string table = s.Table("4");
  // Opening float 0; card 50 then cash 150 from a note of 200.
  const std::string order = s.Sell({{latte, 2}}, {Card(50), Cash(150, 200)}, {{"tableId", table}});
  EXPECT_EQ(s.Stock(latte), 8);
  // The note of 200 went in and 50 came out as change. The 50 paid by card never touches the
  // drawer.
  EXPECT_EQ(s.Drawer(), 150);
  EXPECT_EQ(s.TableState(table)["status"], "available");  // paid at once, so never kept

  // The note is part of what the key stands for, so the replay below has to send it again
  // unchanged.
  auto r = s.Void(order, {{"idempotencyKey", "void-1"}, {"note", "left"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto o = r.json()["data"];
  EXPECT_EQ(o["status"], "voided");
  EXPECT_EQ(o["paymentStatus"], "voided");
  EXPECT_EQ(o["refundStatus"], "full");
  EXPECT_EQ(o["refundedAmount"], 200);
  EXPECT_EQ(o["balanceAmount"], 0);
  EXPECT_EQ(o["changeAmount"], 0);
  EXPECT_EQ(o["voidReason"], "wrong order");
  EXPECT_EQ(o["voidedByUserId"], "staff-owner");
  EXPECT_FALSE(o["voidedAt"].is_null());
  ASSERT_EQ(o["refunds"].size(), 1u);
  EXPECT_EQ(o["refunds"][0]["mode"], "order_void");
  EXPECT_EQ(o["refunds"][0]["totalAmount"], 200);
  EXPECT_EQ(o["refunds"][0]["createdByUserId"], "staff-owner");
  auto rows = RowsOfKind(o, "refund");
  // The void writes one money row for each payment, under a single refund record of the whole 200.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["paymentMethod"], "cash");  // newest first
  EXPECT_EQ(rows[0]["amount"], 150);
  EXPECT_EQ(rows[1]["paymentMethod"], "card");
  EXPECT_EQ(rows[1]["amount"], 50);
  EXPECT_EQ(s.Stock(latte), 10);
  EXPECT_EQ(s.Drawer(), 0);
  // The cash goes back as one movement of the 150 paid, not as the note of 200 and its change: 200
  // - 50 - 150 = 0.
  std::vector<Move> want{{"sale", "sale", 200}, {"cash_out", "order_change", 50}, {"refund", "refund", 150}};
  EXPECT_EQ(s.Movements(s.shift), want);

  // The same request again replays; the key on another request or order is a conflict.
  auto again = s.Void(order, {{"idempotencyKey", "void-1"}, {"note", "left"}});
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["data"]["status"], "voided");
  // The order is the same and only the reason differs, which is already enough for a conflict.
  EXPECT_EQ(ErrorText(s.Void(order, {{"idempotencyKey", "void-1"}, {"reason", "other reason"}, {"note", "left"}})),
            "idempotency key was already used for a different request");
  const std::string open = s.Sell({{latte, 1}}, Json::array(), {{"tableId", table}});
  auto conflict = s.Void(open, {{"idempotencyKey", "void-1"}, {"note", "left"}});
  EXPECT_EQ(conflict.status, 409);
  // Neither the replay nor the two conflicts added a record, so the first void is still the only
  // one.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds"), 1);

  // An unpaid open order: a void record of its total, no money rows, its table freed.
  EXPECT_EQ(s.TableState(table)["status"], "occupied");
  r = s.Void(open, {{"idempotencyKey", "void-2"}});
  ASSERT_EQ(r.status, 200) << r.body;
  o = r.json()["data"];
  EXPECT_EQ(o["refunds"][0]["totalAmount"], 100);
  // The record shows 100 as the value of the voided order, but nothing had been paid, so there is
  // no payment to reverse.
  EXPECT_EQ(RowsOfKind(o, "refund").size(), 0u);
  EXPECT_EQ(s.TableState(table)["status"], "available");
  // Same as before the open order was made: it had not taken stock, so the void must not add a
  // unit that was never removed.
  EXPECT_EQ(s.Stock(latte), 10);
}

// A voided payment leaves the order owed again. The test follows drawer, stock and status through
// the void and a second payment, where a change amount left over from the first payment would show
// up as an extra movement.
TEST(SaleVoidTest, VoidingAPaymentReopensTheOrderAndRestoresTheDrawer) {
  RefundShop s;
  s.NoTax();
  const std::string meal = s.Product("Meal", 80, {{"inventoryMode", "track"}, {"stock", 5}});
  const std::string order = s.Sell({{meal, 1}}, {Cash(80, 100)});
  const std::string payment = RowsOfKind(s.Order(order), "payment")[0]["id"];
  EXPECT_EQ(s.Stock(meal), 4);
  EXPECT_EQ(s.Drawer(), 80);

  // The spaces around the key are deliberate: the stored key is checked without them, and the
  // replay below sends it without them.
  auto r = s.VoidPay(order, payment, {{"idempotencyKey", " vp-1 "}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto o = r.json()["data"];
  auto voids = RowsOfKind(o, "void");
  ASSERT_EQ(voids.size(), 1u);
  EXPECT_EQ(voids[0]["amount"], 80);
  // The void row repeats the tender and change of the payment it reverses, and the drawer
  // movements below are made of those two amounts.
  EXPECT_EQ(voids[0]["tenderAmount"], 100);
  EXPECT_EQ(voids[0]["changeAmount"], 20);
  EXPECT_EQ(voids[0]["reversedPaymentId"], payment);
  EXPECT_EQ(voids[0]["idempotencyKey"], "vp-1");
  EXPECT_EQ(o["status"], "open");
  EXPECT_EQ(o["paymentStatus"], "unpaid");
  EXPECT_EQ(o["balanceAmount"], 80);
  EXPECT_TRUE(o["endTime"].is_null());
  EXPECT_EQ(s.Stock(meal), 5);  // an open order holds no stock
  // Both movements of the sale are reversed separately, 100 out and 20 back in, where a refund
  // would move only the net amount: 100 - 20 - 100 + 20 = 0.
  std::vector<Move> want{{"sale", "sale", 100},
                         {"cash_out", "order_change", 20},
                         {"cash_out", "payment_void", 100},
                         {"cash_in", "payment_void", 20}};
  EXPECT_EQ(s.Movements(s.shift), want);
  EXPECT_EQ(s.Drawer(), 0);

  // The same padded key replays; other content under it is a conflict.
  EXPECT_EQ(s.VoidPay(order, payment, {{"idempotencyKey", "vp-1"}}).status, 200);
  EXPECT_EQ(s.VoidPay(order, payment, {{"idempotencyKey", "vp-1"}, {"reason", "other"}}).status, 409);
  // The replay and the conflict leave the single void row of the first request.
  EXPECT_EQ(RowsOfKind(s.Order(order), "void").size(), 1u);
  EXPECT_EQ(ErrorText(s.VoidPay(order, voids[0]["id"], {{"idempotencyKey", "vp-3"}})),
            "only completed original payments can be voided");

  // Paid again by card: no change is owed any more, so the drawer does not move.
  r = s.Pay(order, Card(80));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["status"], "completed");
  EXPECT_EQ(r.json()["data"]["changeAmount"], 0);
  // The same list as before the card payment, so the new payment added no movement, not even for
  // change.
  EXPECT_EQ(s.Movements(s.shift), want);
  EXPECT_EQ(s.Drawer(), 0);
  // Paying completes the order again, and it takes its unit from stock a second time: 5 - 1.
  EXPECT_EQ(s.Stock(meal), 4);
}

// One shift is followed through sales, a refund and both kinds of void, and after each step the
// drawer, net sales and refunds must match. At the end the shift is closed with the expected cash
// counted.
TEST(SaleRefundTest, ExpectedCashFollowsSalesRefundsAndVoids) {
  RefundShop s;
  s.NoTax();
  const std::string dish = s.Product("Dish", 50);
  // The manager's shift opens with 500 in the drawer. The steps name this shift and not the shop's
  // own, which is why they build their bodies here instead of using the shop's helpers.
  const std::string shift = s.Shift(s.manager, "staff-manager", 500);
  auto sell = [&](int64_t qty, Json payments) {
    Json b = SalesShop::OrderBody(shift, {{dish, qty}}, payments);
    return s.Create(b, s.manager)["id"].get<std::string>();
  };
  // Order ids set by the sale steps and read by later ones through references, so the steps have
  // to run in the listed order.
  std::string a, b, c, d;
  struct Step {
    const char* name;
    std::function<Reply()> run;
    // Running figures of the shift after the step, not the step's own share.
    int64_t drawer, sales, refunds;
  };
  auto ok = [](Reply r) {
    EXPECT_LT(r.status, 300) << r.body;
    return r;
  };
  // Puts this shift and a reason into the body, and sends it as the manager whose shift it is.
  auto mgr = [&](const std::string& path, Json body) {
    body["shiftId"] = shift;
    body["reason"] = "step";
    return ok(s.Post(path, body, s.manager));
  };
  // The drawer goes 500 + 300 = 800, stays for the card sale, then 950, 850 after the refund, 850,
  // 700 and 780. Voiding the card order counts 200 as a refund, while voiding a single payment
  // lowers sales by 150 and leaves refunds at 300.
  Step steps[] = {
      {"cash sale with change", [&] { a = sell(6, {Cash(300, 500)}); return Reply{201}; }, 800, 300, 0},
      {"card sale", [&] { b = sell(4, {Card(200)}); return Reply{201}; }, 800, 500, 0},
      {"exact cash sale", [&] { c = sell(3, {Cash(150, 150)}); return Reply{201}; }, 950, 650, 0},
      {"cash refund of part of the first",
       [&] { return mgr("/v1/orders/" + a + "/refunds", {{"mode", "amount_only"}, {"amount", 100}, {"idempotencyKey", "s-1"}}); },
       850, 550, 100},
      {"void of the card sale", [&] { return mgr("/v1/orders/" + b + "/void", {{"idempotencyKey", "s-2"}}); }, 850, 350, 300},
      {"void of the exact cash payment",
       [&] {
         // Looked up while the step runs, because the order id is not set when the table is built.
         const std::string p = RowsOfKind(s.Order(c), "payment")[0]["id"];
         return mgr("/v1/orders/" + c + "/payments/" + p + "/void", {{"idempotencyKey", "s-3"}});
       },
       700, 200, 300},
      {"split sale, part card, part cash from a larger note",
       [&] { d = sell(2, {Card(20), Cash(80, 100)}); return Reply{201}; }, 780, 300, 300},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    // The reply is not needed here: refund and void steps have already checked theirs, and the
    // sale steps only return a fixed one to fit the common signature.
    st.run();
    auto sh = s.ShiftState(shift);
    EXPECT_EQ(sh.value("expectedCash", 0), st.drawer);
    EXPECT_EQ(sh["totalSales"], st.sales);
    EXPECT_EQ(sh["totalRefunds"], st.refunds);
  }
  // Counting exactly what is expected closes the shift without a difference.
  auto closed = s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", 780}}, s.manager);
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"].value("difference", 0), 0);
}

// The money has to follow the payment, not the order: the order's customer is changed after the
// charge, and the refund must still reach the one who was charged.
TEST(SaleRefundTest, CreditGoesBackToTheCustomerCharged) {
  RefundShop s;
  s.NoTax();
  const std::string dish = s.Product("Dish", 100);
  s.Customer("cust-a", 0);
  s.Customer("cust-b", 0);
  const std::string order =
      s.Sell({{dish, 1}}, {{{"amount", 60}, {"paymentMethod", "credit"}}}, {{"customerId", "cust-a"}});
  EXPECT_EQ(s.CustomerBalance("cust-a"), -60);
  // Only 60 of 100 is paid, so the order can still be edited and take another customer.
  ASSERT_EQ(s.Put("/v1/orders/" + order, {{"customerId", "cust-b"}}).status, 200);
  ASSERT_EQ(s.Amount(order, 20, "c-1").status, 200);
  // -60 + 20 = -40 for the customer charged; the order's present customer stays at 0.
  EXPECT_EQ(s.CustomerBalance("cust-a"), -40);
  EXPECT_EQ(s.CustomerBalance("cust-b"), 0);
  auto r = s.Void(order, {{"idempotencyKey", "c-2"}});
  EXPECT_EQ(ErrorText(r), "cannot void an order that already has refunds");
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds"), 1);

  // Voiding a credit payment gives all of it back to its customer.
  const std::string second =
      s.Sell({{dish, 1}}, {{{"amount", 100}, {"paymentMethod", "credit"}}}, {{"customerId", "cust-b"}});
  const std::string payment = RowsOfKind(s.Order(second), "payment")[0]["id"];
  EXPECT_EQ(s.CustomerBalance("cust-b"), -100);
  ASSERT_EQ(s.VoidPay(second, payment, {{"idempotencyKey", "c-4"}}).status, 200);
  EXPECT_EQ(s.CustomerBalance("cust-b"), 0);
  // The charge and its reversal. The refund of the first order must not have written an entry for
  // this customer.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM balance_entries WHERE customer_id = 'cust-b'"), 2);
}

// A customer deleted after paying from their wallet still gets back what it paid.
TEST(SaleRefundTest, OrdersPaidFromADeletedCustomersWalletAreRefundedAndVoided) {
  RefundShop s;
  s.NoTax();
  const std::string dish = s.Product("Dish", 100);
  s.Customer("cust-gone", 200);
  const std::string first = s.Sell({{dish, 1}}, {{{"amount", 100}, {"paymentMethod", "credit"}}}, {{"customerId", "cust-gone"}});
  const std::string second = s.Sell({{dish, 1}}, {{{"amount", 100}, {"paymentMethod", "credit"}}}, {{"customerId", "cust-gone"}});
  // The wallet of 200 is used up by the two orders of 100, so the later balances consist only of
  // money given back.
  ASSERT_EQ(s.CustomerBalance("cust-gone"), 0);
  auto deleted = s.shop->DeleteJ("/v1/customers/cust-gone", s.owner);
  ASSERT_EQ(deleted.status, 200) << deleted.body;

  auto refund = s.Amount(first, 40, "gone-1");
  EXPECT_EQ(refund.status, 200) << refund.body;
  EXPECT_EQ(s.CustomerBalance("cust-gone"), 40);
  auto voided = s.Void(second, {{"idempotencyKey", "gone-2"}});
  EXPECT_EQ(voided.status, 200) << voided.body;
  // 40 from the partial refund and 100 from the void of the second order.
  EXPECT_EQ(s.CustomerBalance("cust-gone"), 140);
  // Two charges, one refund and one void: money given back after the deletion is still written to
  // the ledger.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM balance_entries WHERE customer_id = 'cust-gone'"), 4);
  // The customer stays deleted.
  EXPECT_EQ(s.Get("/v1/customers/cust-gone").status, 404);
}

// Gives the manager one permission without the other and tries all three actions. Voiding a single
// payment goes by the refund permission, and only voiding the whole order goes by the void
// permission.
TEST(SaleRefundTest, RefundAndVoidPermissionsAreSeparate) {
  RefundShop s;
  s.NoTax();
  const std::string dish = s.Product("Dish", 100);
  // The manager's own open shift, named explicitly in each request below, since the helpers would
  // otherwise fill in the owner's.
  const std::string own = s.Shift(s.manager, "staff-manager");
  struct Case {
    const char *name, *refund, *voids;
    int refundStatus, voidPaymentStatus, voidOrderStatus;
  } cases[] = {
      {"refunds without voids", "allow", "deny", 200, 200, 403},
      {"voids without refunds", "deny", "allow", 403, 403, 200},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both permissions are set in each case, so nothing is left over from the case before.
    auto put = s.Put("/v1/permissions/staff/staff-manager",
                     {{"policies",
                       {{{"permissionKey", "orders.refund"}, {"effect", c.refund}},
                        {{"permissionKey", "orders.void"}, {"effect", c.voids}}}}});
    ASSERT_EQ(put.status, 200) << put.body;
    // The order that is refunded is also the one voided later. In the second case that works
    // because the refund was refused; had it gone through, the void would fail for having refunds
    // and not show the permission.
    const std::string a = s.Sell({{dish, 1}}, {Card(100)}), b = s.Sell({{dish, 1}}, {Card(100)});
    const std::string key = std::to_string(++n);
    auto refund = s.Refund(a, {{"mode", "amount_only"}, {"amount", 10}, {"idempotencyKey", "r" + key}, {"shiftId", own}},
                           s.manager);
    EXPECT_EQ(refund.status, c.refundStatus) << refund.body;
    const std::string payment = RowsOfKind(s.Order(b), "payment")[0]["id"];
    auto voidPayment = s.VoidPay(b, payment, {{"idempotencyKey", "p" + key}, {"shiftId", own}}, s.manager);
    EXPECT_EQ(voidPayment.status, c.voidPaymentStatus) << voidPayment.body;
    auto voidOrder = s.Void(a, {{"idempotencyKey", "v" + key}, {"shiftId", own}}, s.manager);
    EXPECT_EQ(voidOrder.status, c.voidOrderStatus) << voidOrder.body;
    // In the first case the order already has a refund, yet the answer is Forbidden, so the
    // permission is checked before the state of the order.
    if (c.voidOrderStatus == 403) EXPECT_EQ(ErrorText(voidOrder), "Forbidden");
  }
}

// A key stands for the whole request: order, mode, amount, items and reason. Sending the same
// request again answers as before and writes nothing; changing a part of it under the same key is
// a conflict.
TEST(SaleRefundTest, RefundKeysReplayOnlyTheSameRequest) {
  RefundShop s;
  s.NoTax();
  const std::string dish = s.Product("Dish", 100);
  const std::string order = s.Sell({{dish, 2}}, {Card(200)});
  const std::string other = s.Sell({{dish, 1}}, {Card(100)});
  const std::string item = s.Order(order)["items"][0]["id"];

  // The key is stored without the surrounding spaces, so the padded and the plain form must both
  // be recognised as the same key.
  auto first = s.Amount(order, 30, " key-1 ");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["data"]["refunds"][0]["idempotencyKey"], "key-1");
  for (const char* key : {"key-1", " key-1 "}) {
    auto again = s.Amount(order, 30, key);
    EXPECT_EQ(again.status, 200) << again.body;
    // Still 30 and not 60 or 90: the repeats answer with the order without refunding again.
    EXPECT_EQ(again.json()["data"]["refundedAmount"], 30);
  }
  // The senders are functions so that the requests go out one by one in the loop. The last one
  // shows that refunds and order voids share one set of keys.
  struct Case {
    const char* name;
    std::function<Reply()> send;
  } conflicts[] = {
      {"another amount", [&] { return s.Amount(order, 31, "key-1"); }},
      {"another order", [&] { return s.Amount(other, 30, "key-1"); }},
      {"another mode", [&] { return s.Return(order, item, 1, "key-1"); }},
      {"another reason", [&] {
         return s.Refund(order, {{"mode", "amount_only"}, {"amount", 30}, {"idempotencyKey", "key-1"}, {"reason", "x"}});
       }},
      {"an order void", [&] { return s.Void(order, {{"idempotencyKey", "key-1"}}); }},
  };
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.name);
    auto r = c.send();
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(ErrorText(r), "idempotency key was already used for a different request");
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds"), 1);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments WHERE kind = 'refund'"), 1);
  // The conflict that named the other order must not have touched it.
  EXPECT_EQ(s.Order(other)["refundStatus"], "none");

  // Item returns replay too, whatever order their lines were listed in.
  const std::string three = s.Sell({{dish, 1}, {dish, 1}}, {Card(200)});
  auto lines = s.Order(three)["items"];
  Json body{{"mode", "item_return"},
            {"idempotencyKey", "ret"},
            {"items", {{{"orderItemId", lines[0]["id"]}, {"quantity", 1}}, {{"orderItemId", lines[1]["id"]}, {"quantity", 1}}}}};
  ASSERT_EQ(s.Refund(three, body).status, 200);
  // Only the order of the lines changes, and that must not make it a different request; the count
  // below stays at one refund.
  std::swap(body["items"][0], body["items"][1]);
  EXPECT_EQ(s.Refund(three, body).status, 200);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds WHERE order_id = ?", {three}), 1);
}

// The refund preview (GET .../refunds/preview) answers what the refund then records, to the
// minor unit, for every way a refund is priced: returned lines under an order discount, a
// line discount, add-ons and cash rounding, the last units of a partly refunded order, and
// amounts over two payments. It writes nothing: no refund, no reversing row, no drawer cash,
// no change to the order, no audit entry.
TEST(SaleRefundTest, ThePreviewIsTheRefundAndWritesNothing) {
  RefundShop s;  // the demo shop: VAT 5%, prices include it
  s.Config("tax_method", "inclusive");
  // The prices give the first case its pinned figure: 1900 + 3200 + 1600 = 6700, and the latte
  // under 10 % off gives back 1900 - 190 = 1710.
  const std::string latte = s.Product("Latte", 1900), toast = s.Product("Toast", 3200), tea = s.Product("Tea", 500);
  const std::string shot = s.Addon(latte, "Extra shot", 300), oat = s.Addon(latte, "Oat milk", 200);
  using Lines = std::vector<std::pair<int, int64_t>>;  // (order line, units)
  // A case sets up an order, may refund part of it first, and then previews and makes one more
  // refund. An empty returns list means that this last refund is by amount.
  struct Case {
    const char* name;
    Json items;  // the order's lines
    Json extra;
    int64_t lineDiscount;  // stored on the first line before payment
    int64_t cardFirst;     // a card payment of this much first, the rest in cash
    Lines earlierReturns;
    int64_t earlierAmount;
    Lines returns;       // item return: these lines back
    int64_t amount;      // amount only: this much back
    int64_t expected;    // the refund's total, when the case pins it
  };
  auto line = [](const std::string& product, int64_t quantity, Json addons = Json::array()) {
    return Json{{"productId", product}, {"quantity", quantity}, {"addons", addons}};
  };
  auto one = [](const std::string& addon) { return Json{{"addonId", addon}, {"quantity", 1}}; };
  // In the last case 2 * 3200 less 15 % is 5440, paid 3000 by card and then 2440 in cash. The
  // earlier 1000 comes out of the cash and leaves 1440, so the 4234 takes those 1440 and then 2794
  // from the card.
  const Case cases[] = {
      {"10 % off 67.00: one line back gives 17.10", {line(latte, 1), line(toast, 1), line(s.Product("Tonic", 1600), 1)},
       {{"discountPercent", 10}}, 0, 0, {}, 0, {{0, 1}}, 0, 1710},
      {"add-ons come back with their units", {line(latte, 3, {one(shot), one(oat)}), line(tea, 2)}, Json::object(), 0, 0,
       {}, 0, {{0, 2}, {1, 1}}, 0, 0},
      {"a line discount stays with its line", {line(latte, 2), line(toast, 1)}, Json::object(), 250, 0, {}, 0, {{0, 1}}, 0, 0},
      {"cash rounding lowers every return", {line(tea, 3), line(toast, 1)}, {{"discountPercent", 3}, {"applyRounding", true}},
       0, 0, {}, 0, {{0, 1}}, 0, 0},
      {"the last units take what is left", {line(latte, 3), line(tea, 1)}, {{"discountPercent", 7}}, 0, 0, {{0, 1}}, 0,
       {{0, 2}, {1, 1}}, 0, 0},
      {"an amount over two payments, newest first", {line(toast, 2)}, {{"discountPercent", 15}}, 0, 3000, {}, 1000, {},
       4234, 4234},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = "preview-" + std::to_string(index++);
    Json body = SalesShop::OrderBody(s.shift, {});
    body["items"] = c.items;
    for (auto& [k, v] : c.extra.items()) body[k] = v;
    Json order = s.Create(body);
    const std::string id = order["id"];
    int64_t due = order["grandTotal"].get<int64_t>();
    // The discount is written into the database on the unpaid order, and the amount due is lowered
    // by hand because the order was read before the change. Should the server not count the
    // discount, the check for "paid" below would fail.
    if (c.lineDiscount > 0) {
      s.db->Exec("UPDATE order_items SET discount_amount = ? WHERE id = ?",
                 {c.lineDiscount, order["items"][0]["id"].get<std::string>()});
      due -= c.lineDiscount;
    }
    if (c.cardFirst > 0) ASSERT_EQ(s.Pay(id, Card(c.cardFirst)).status, 200);
    // Paid second, which makes the cash the newest payment and the first to be drawn on, and with
    // the exact tender, so there is no change to account for.
    ASSERT_EQ(s.Pay(id, Cash(due - c.cardFirst, due - c.cardFirst)).status, 200);
    order = s.Order(id);
    ASSERT_EQ(order["paymentStatus"], "paid") << order.dump();
    // Turns line positions into the item ids of this order. It captures the order by reference and
    // is only called once the order has been reread after payment.
    auto itemsOf = [&](const Lines& lines) {
      Json out = Json::array();
      for (const auto& [l, q] : lines) out.push_back({{"orderItemId", order["items"][l]["id"]}, {"quantity", q}});
      return out;
    };
    if (!c.earlierReturns.empty())
      ASSERT_EQ(s.Refund(id, {{"mode", "item_return"}, {"items", itemsOf(c.earlierReturns)}, {"idempotencyKey", key + "-r"}}).status,
                200);
    if (c.earlierAmount > 0) ASSERT_EQ(s.Amount(id, c.earlierAmount, key + "-a").status, 200);

    const bool items = !c.returns.empty();
    std::string query = items ? "mode=item_return&items=" : "mode=amount_only&amount=" + std::to_string(c.amount);
    for (size_t i = 0; i < c.returns.size(); ++i)
      query += (i ? "," : "") + order["items"][c.returns[i].first]["id"].get<std::string>() + ":" +
               std::to_string(c.returns[i].second);
    // Taken after the earlier refunds, so it is the state the preview starts from, and its refund
    // rows can later be told apart from the new ones.
    const Json stateBefore = s.Order(id);
    // Row counts of the tables a refund writes to. Comparing them around the previews catches a
    // write that the order's own answer would not show.
    const auto writes = [&] {
      return std::vector<int64_t>{s.Count("SELECT COUNT(*) FROM order_refunds"), s.Count("SELECT COUNT(*) FROM order_refund_lines"),
                                  s.Count("SELECT COUNT(*) FROM payments"), s.Count("SELECT COUNT(*) FROM cash_movements")};
    };
    const auto counted = writes();
    auto preview = s.Get("/v1/orders/" + id + "/refunds/preview?" + query);
    ASSERT_EQ(preview.status, 200) << preview.body;
    EXPECT_EQ(s.Get("/v1/orders/" + id + "/refunds/preview?" + query).body, preview.body);  // asked again: the same
    EXPECT_EQ(writes(), counted);
    EXPECT_EQ(s.Order(id), stateBefore);
    const Json p = preview.json()["data"];
    if (c.expected) EXPECT_EQ(p["totalAmount"], c.expected);

    Json request = items ? Json{{"mode", "item_return"}, {"items", itemsOf(c.returns)}}
                         : Json{{"mode", "amount_only"}, {"amount", c.amount}};
    request["idempotencyKey"] = key;
    auto done = s.Refund(id, request);
    ASSERT_EQ(done.status, 200) << done.body;
    const Json after = done.json()["data"];
    // The newest refund is the last one in the list; a case with an earlier refund has others
    // before it.
    const Json stored = after["refunds"].back();
    EXPECT_EQ(p["refundableAmount"], stateBefore["netTotalAmount"]);
    for (const char* figure : {"totalAmount", "subtotalAmount", "taxAmount", "discountAmount"})
      EXPECT_EQ(p[figure], stored[figure]) << figure;
    ASSERT_EQ(p["lines"].size(), stored.value("lines", Json::array()).size());
    for (size_t i = 0; i < p["lines"].size(); ++i)
      for (const char* figure : {"orderItemId", "quantity", "totalAmount", "subtotalAmount", "taxAmount", "discountAmount"})
        EXPECT_EQ(p["lines"][i][figure], stored["lines"][i][figure]) << figure;
    // The payments it went back to: the rows this refund wrote.
    std::vector<std::pair<std::string, int64_t>> previewed, written;
    for (const auto& a : p["allocations"]) previewed.emplace_back(a["paymentId"], a["amount"]);
    // Rows of earlier refunds come first and are skipped, leaving those written by the refund just
    // made.
    const size_t earlierRows = RowsOfKind(stateBefore, "refund").size();
    auto rows = RowsOfKind(after, "refund");
    for (size_t i = earlierRows; i < rows.size(); ++i) written.emplace_back(rows[i]["reversedPaymentId"], rows[i]["amount"]);
    // Both sides are sorted because the preview and the stored rows need not list the payments in
    // the same order; what has to match is how much goes back to which one.
    std::sort(previewed.begin(), previewed.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(previewed, written);
  }
  // Previews leave no trace in the audit trail; the refunds beside them do.
  auto trail = s.Get("/v1/audit/logs?resource=orders&limit=200");
  // The refunds are counted in the same answer, so a trail that came back empty cannot pass for
  // one without previews.
  ASSERT_EQ(trail.status, 200) << trail.body;
  int previews = 0, refunds = 0;
  const Json rows = trail.json()["data"]["items"];
  for (const auto& row : rows) {
    // The comparison counts as 0 or 1, so this adds up the matching rows.
    previews += row["route"] == "/v1/orders/:id/refunds/preview";
    refunds += row["route"] == "/v1/orders/:id/refunds";
  }
  EXPECT_EQ(previews, 0);
  // At least one refund for each case; cases with an earlier refund add more.
  EXPECT_GE(refunds, static_cast<int>(std::size(cases)));
}

// The preview refuses what the refund would refuse, with the same words (a return of no items
// and an amount of 0 too), and answers the refundable balance alone when asked without a mode.
TEST(SaleRefundTest, ThePreviewRefusesAsTheRefundWould) {
  RefundShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 100);
  const std::string paid = s.Sell({{latte, 3}}, {Card(300)});
  const std::string item = s.Order(paid)["items"][0]["id"];
  const std::string unpaid = s.Sell({{latte, 1}}, Json::array());
  const std::string voided = s.Sell({{latte, 1}}, {Card(100)});
  ASSERT_EQ(s.Void(voided, {{"idempotencyKey", "void-p"}}).status, 200);
  // The selection is kept as query text, because the loop sends it to the preview as it stands and
  // then rebuilds the same selection as a refund body.
  struct Case {
    const char* name;
    std::string order, query;
    int status;
    std::string message;
    std::string token = "";
  } cases[] = {
      {"an unknown item", paid, "mode=item_return&items=nope:1", 400, "order item nope not found"},
      {"more than sold", paid, "mode=item_return&items=" + item + ":4", 400, "refund quantity exceeds sold quantity for Latte"},
      {"no units", paid, "mode=item_return&items=" + item + ":0", 400, "refund quantity must be greater than zero"},
      {"above what was paid", paid, "mode=amount_only&amount=301", 400, "refund amount exceeds refundable balance"},
      {"a negative amount", paid, "mode=amount_only&amount=-5", 400, "refund amount must be greater than zero"},
      {"a mode in another case", paid, "mode=Item_Return&items=" + item + ":1", 400, "unsupported refund mode"},
      {"an unpaid order", unpaid, "mode=amount_only&amount=10", 400, "unpaid orders should be edited instead of refunded"},
      {"a voided order", voided, "mode=amount_only&amount=10", 400, "cannot refund order in 'voided' status"},
      {"an unknown order", "no-such-order", "mode=amount_only&amount=10", 404, "Order not found"},
      {"items not in pairs", paid, "mode=item_return&items=" + item, 400,
       "items must be order item id:quantity pairs, separated by commas"},
      {"an item without an id", paid, "mode=item_return&items=:1", 400,
       "items must be order item id:quantity pairs, separated by commas"},
      {"a fraction of a minor unit", paid, "mode=amount_only&amount=1.5", 400, "amount must be a whole number of minor units"},
      {"a cashier may not refund", paid, "mode=amount_only&amount=10", 403, "Forbidden", s.cashier},
      {"no items", paid, "mode=item_return&items=", 400, "at least one item is required for item return refunds"},
      {"no items named", paid, "mode=item_return", 400, "at least one item is required for item return refunds"},
      {"an amount of 0", paid, "mode=amount_only&amount=0", 400, "refund amount must be greater than zero"},
      {"no amount", paid, "mode=amount_only", 400, "refund amount must be greater than zero"},
      {"an amount but no mode", paid, "amount=10", 400, "unsupported refund mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = s.Get("/v1/orders/" + c.order + "/refunds/preview?" + c.query, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
    // The refund itself says the same of the same selection.
    if (c.status != 400 || c.token != "" || c.message.rfind("items must be", 0) == 0 ||
        c.message.rfind("amount must be a whole", 0) == 0)
      continue;
    // Only the 400 answers about the selection or the order get this far. Queries that cannot be
    // parsed have no equivalent body, and the 403 and 404 cases are checked on the preview alone.
    Json refund = {{"shiftId", s.shift}, {"createdByUserId", "staff-owner"}, {"reason", "check"},
                   {"idempotencyKey", std::string("same-words-") + c.name}};
    for (const std::string part : {"mode", "items", "amount"}) {
      // The equals sign is part of the search, so "amount" does not match inside
      // "mode=amount_only".
      const auto at = c.query.find(part + "=");
      if (at == std::string::npos) continue;
      // From "mode=amount_only&amount=301" the part "mode" starts at 0 and the ampersand is at 16,
      // so 16 - 0 - 4 - 1 = 11 characters are taken: "amount_only". For the last part there is no
      // ampersand, and the length becomes so large that substr stops at the end of the text.
      const std::string value = c.query.substr(at + part.size() + 1, c.query.find('&', at) - at - part.size() - 1);
      if (part == "amount") refund["amount"] = std::stoll(value);
      else if (part == "mode") refund["mode"] = value;
      else {
        refund["items"] = Json::array();
        for (size_t from = 0; !value.empty() && from < value.size();) {
          // Without another comma the pair runs to the end of the value, and moving on to comma +
          // 1 then ends the loop.
          const size_t comma = std::min(value.find(',', from), value.size());
          const std::string pair = value.substr(from, comma - from);
          // Splits at the last colon, so an item id may itself contain one.
          refund["items"].push_back({{"orderItemId", pair.substr(0, pair.rfind(':'))},
                                     {"quantity", std::stoll(pair.substr(pair.rfind(':') + 1))}});
          from = comma + 1;
        }
      }
    }
    // A query that names no items becomes an empty list in the body, and the refund has to refuse
    // it in the same words.
    if (c.query.find("mode=item_return") != std::string::npos && !refund.contains("items")) refund["items"] = Json::array();
    auto refused = s.Post("/v1/orders/" + c.order + "/refunds", refund);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(ErrorText(refused), c.message) << refund.dump();
  }
  for (const char* query : {"", "?"}) {
    SCOPED_TRACE(query);
    auto r = s.Get("/v1/orders/" + paid + "/refunds/preview" + query);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["data"]["refundableAmount"], 300);
    // Without a mode nothing is selected, so the total is 0 and no payment is allocated, while the
    // whole 300 is still reported as refundable.
    EXPECT_EQ(r.json()["data"]["totalAmount"], 0);
    EXPECT_TRUE(r.json()["data"]["allocations"].empty());
  }
  ASSERT_EQ(s.Amount(paid, 300, "all-back").status, 200);
  EXPECT_EQ(ErrorText(s.Get("/v1/orders/" + paid + "/refunds/preview?mode=amount_only&amount=1")),
            "order has no refundable balance");
  // The order that has just refused a preview with a mode still answers one without, and reports a
  // balance of 0.
  EXPECT_EQ(s.Get("/v1/orders/" + paid + "/refunds/preview").json()["data"]["refundableAmount"], 0);
}

// A preview takes as many lines as the refund takes: sent in a body, in the refund's own shape,
// when they are more than a request line holds. The body and the query of the same selection
// get the same answer, the one the refund records (ThePreviewIsTheRefundAndWritesNothing).
TEST(SaleRefundTest, APreviewTakesAsManyLinesAsTheRefund) {
  RefundShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 100);
  constexpr int64_t kLines = 400;
  // Paid in full with the order: 400 lines of 2 units at 100 make 80000. Returning one unit of
  // each line therefore gives back half.
  Json body = SalesShop::OrderBody(s.shift, {}, Json::array({Card(200 * kLines)}));
  for (int64_t i = 0; i < kLines; ++i) body["items"].push_back({{"productId", latte}, {"quantity", 2}});
  const Json order = s.Create(body);
  const std::string id = order["id"];
  const std::string path = "/v1/orders/" + id + "/refunds/preview";
  Json lines = Json::array();
  std::string query = "mode=item_return&items=";
  for (const auto& item : order["items"]) {
    // Only the first three lines go into the query, which keeps it short enough to send; the body
    // gets them all.
    if (lines.size() < 3) query += (lines.empty() ? "" : ",") + item["id"].get<std::string>() + ":1";
    lines.push_back({{"orderItemId", item["id"]}, {"quantity", 1}});
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));

  auto all = s.Post(path, {{"mode", "item_return"}, {"items", lines}});
  ASSERT_EQ(all.status, 200) << all.body.substr(0, 300);
  const Json p = all.json()["data"];
  ASSERT_EQ(p["lines"].size(), static_cast<size_t>(kLines));
  EXPECT_EQ(p["totalAmount"], 100 * kLines);
  // The last line is compared in full, so a list cut short or filled with empty entries at its end
  // would be noticed.
  EXPECT_EQ(p["lines"][kLines - 1], (Json{{"orderItemId", lines[kLines - 1]["orderItemId"]},
                                          {"quantity", 1},
                                          {"subtotalAmount", 100},
                                          {"taxAmount", 0},
                                          {"discountAmount", 0},
                                          {"totalAmount", 100}}));
  // One payment covers the whole return, so the 40000 appears as a single allocation and not as
  // one for each line.
  EXPECT_EQ(p["allocations"], Json::array({{{"paymentId", order["payments"][0]["id"]},
                                            {"paymentMethod", "card"},
                                            {"amount", 100 * kLines}}}));
  // The POST form of the preview must write no refund either.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_refunds"), 0);

  // The same selection by query and by body; an amount by body.
  const Json three = Json::array({lines[0], lines[1], lines[2]});
  // The raw answers are compared as text, so even a different order of fields would fail.
  EXPECT_EQ(s.Post(path, {{"mode", "item_return"}, {"items", three}}).body, s.Get(path + "?" + query).body);
  EXPECT_EQ(s.Post(path, {{"mode", "amount_only"}, {"amount", 5}}).body, s.Get(path + "?mode=amount_only&amount=5").body);
  // Refusals as the refund's: a body that is not the refund's shape, an order that is not there.
  EXPECT_EQ(ErrorText(s.Post(path, Json::array())), "Invalid request body");
  auto missing = s.Post("/v1/orders/no-such-order/refunds/preview", {{"mode", "amount_only"}, {"amount", 5}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ErrorText(missing), "Order not found");
}

}  // namespace
}  // namespace pos::test
