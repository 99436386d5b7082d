// Orders over HTTP: creation with its payments in every method, refusals that leave no trace,
// the online-order import, tables following their orders, edits with stored-line matching,
// status changes and added lines.
#include <gtest/gtest.h>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// Builds a cash payment. A missing tender is left out of the body, which the server treats
// differently from a tender that is sent.
Json SaleCash(int64_t amount, std::optional<int64_t> tender = std::nullopt) {
  Json p{{"amount", amount}, {"paymentMethod", "cash"}};
  if (tender) p["tenderAmount"] = *tender;
  return p;
}
// Builds a payment without a tender. The method is not checked here, so the refusal cases can also
// use it to send an unknown one.
Json SalePay(const std::string& method, int64_t amount) { return Json{{"amount", amount}, {"paymentMethod", method}}; }

// Movements that belong to one order: its own reference or one of its payment rows.
std::vector<std::tuple<std::string, std::string, int64_t>> OrderMovements(const SalesShop& s, const Json& order) {
  std::vector<std::tuple<std::string, std::string, int64_t>> out;
  // A movement may point at the order or at one of its payments, so both kinds of id are collected
  // before the movements are read.
  std::vector<std::string> refs{order["id"].get<std::string>()};
  for (const auto& p : order["payments"]) refs.push_back(p["id"].get<std::string>());
  // Movements created at the same moment are ordered by rowid, which keeps the cash coming in
  // ahead of the change going out when the lists are compared.
  s.db->Query("SELECT type, purpose, amount, reference_id FROM cash_movements ORDER BY created_at, rowid", {},
              [&](const db::Row& r) {
                if (std::find(refs.begin(), refs.end(), r.Text(3)) != refs.end())
                  out.emplace_back(r.Text(0), r.Text(1), r.Int(2));
              });
  return out;
}

using Moves = std::vector<std::tuple<std::string, std::string, int64_t>>;

TEST(SaleCreateTest, PaymentsInEveryMethodSettleTheOrder) {
  SalesShop s;
  s.NoTax();
  // Two lattes at 1,050 make the 2,100 that the cases settle.
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner", 1000);
  s.Customer("cust-credit", 0);

  // What one stored payment row should show. An empty tender means the answer must leave
  // tenderAmount out, not send it as 0.
  struct PaymentRow {
    std::string method;
    int64_t amount;
    std::optional<int64_t> tender;
    int64_t change;
  };
  // The rows and moves describe one sale from two sides. Cash of 2,500 for 2,100 is one row with
  // amount 2,100 and change 400, but two movements: 2,500 in and 400 out. Methods other than cash
  // leave moves empty.
  struct Case {
    const char* name;
    Json payments;
    std::string status, paymentStatus;
    int64_t paid, change, balance;
    std::vector<PaymentRow> rows;
    Moves moves;
    int64_t drawerDelta;  // what the sale left in the drawer
    std::string customer = "";
  } cases[] = {
      {"cash with a tender gets change", {SaleCash(2100, 2500)}, "completed", "paid", 2100, 400, 0,
       {{"cash", 2100, 2500, 400}}, {{"sale", "sale", 2500}, {"cash_out", "order_change", 400}}, 2100},
      {"cash above the balance without a tender is tender and change", {SaleCash(2500)}, "completed", "paid", 2100, 400,
       0, {{"cash", 2100, 2500, 400}}, {{"sale", "sale", 2500}, {"cash_out", "order_change", 400}}, 2100},
      {"exact cash", {SaleCash(2100)}, "completed", "paid", 2100, 0, 0, {{"cash", 2100, std::nullopt, 0}},
       {{"sale", "sale", 2100}}, 2100},
      {"card", {SalePay("card", 2100)}, "completed", "paid", 2100, 0, 0, {{"card", 2100, std::nullopt, 0}}, {}, 0},
      {"card then cash with change", {SalePay("card", 1000), SaleCash(1100, 2000)}, "completed", "paid", 2100, 900, 0,
       {{"card", 1000, std::nullopt, 0}, {"cash", 1100, 2000, 900}},
       {{"sale", "sale", 2000}, {"cash_out", "order_change", 900}}, 1100},
      {"part payment leaves the order open", {SalePay("bank", 1000)}, "open", "partially_paid", 1000, 0, 1100,
       {{"bank", 1000, std::nullopt, 0}}, {}, 0},
      {"no payment", Json::array(), "open", "unpaid", 0, 0, 2100, {}, {}, 0},
      {"wallet, gift card and third party",
       {SalePay("wallet", 100), SalePay("gift_card", 1000), SalePay("third_party", 1000)}, "completed", "paid", 2100, 0,
       0, {{"wallet", 100, std::nullopt, 0}, {"gift_card", 1000, std::nullopt, 0}, {"third_party", 1000, std::nullopt, 0}},
       {}, 0},
      {"credit on a customer", {SalePay("credit", 2100)}, "completed", "paid", 2100, 0, 0,
       {{"credit", 2100, std::nullopt, 0}}, {}, 0, "cust-credit"},
  };
  // The cases share one shift that opened with 1,000, so the expected drawer carries over from
  // case to case. Their order does not matter to the final sum, but a wrong delta makes the later
  // cases fail too.
  int64_t drawer = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json body = SalesShop::OrderBody(shift, {{latte, 2}}, c.payments);
    // The customer is sent just where a case names one. The credit payment needs it, as the money
    // is charged to that customer's wallet.
    if (!c.customer.empty()) body["customerId"] = c.customer;
    auto o = s.Create(body);
    EXPECT_EQ(o["grandTotal"], 2100);
    EXPECT_EQ(o["status"], c.status);
    EXPECT_EQ(o["paymentStatus"], c.paymentStatus);
    EXPECT_EQ(o["paidAmount"], c.paid);
    EXPECT_EQ(o["changeAmount"], c.change);
    EXPECT_EQ(o["balanceAmount"], c.balance);
    // The end time is set exactly when the order is completed. A missing field and a null both
    // count as not set.
    EXPECT_EQ(!o.value("endTime", Json()).is_null(), c.status == "completed");
    auto rows = RowsOfKind(o, "payment");
    // This stops the test when the row counts differ, because the loop below reads both lists by
    // the same index.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["paymentMethod"], c.rows[i].method);
      EXPECT_EQ(rows[i]["amount"], c.rows[i].amount);
      EXPECT_EQ(rows[i].contains("tenderAmount"), c.rows[i].tender.has_value());
      if (c.rows[i].tender) EXPECT_EQ(rows[i]["tenderAmount"], *c.rows[i].tender);
      EXPECT_EQ(rows[i]["changeAmount"], c.rows[i].change);
      EXPECT_EQ(rows[i]["takenByUserId"], "staff-owner");  // the caller, filled in
      EXPECT_EQ(rows[i]["shiftId"], shift);                 // the order's shift
    }
    EXPECT_EQ(OrderMovements(s, o), c.moves);
    drawer += c.drawerDelta;
    // Cash adds its amount net of change, and the other methods add nothing. The card and cash
    // case adds 1,100: 2,000 in and 900 out.
    EXPECT_EQ(s.ShiftState(shift).value("expectedCash", 0), drawer);
  }
  // The credit sale charged the customer's wallet once, with its own ledger entry.
  EXPECT_EQ(s.CustomerBalance("cust-credit"), -2100);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM balance_entries WHERE customer_id = 'cust-credit' AND amount = -2100 AND "
                    "id LIKE 'order-payment:%'"),
            1);
  auto sh = s.ShiftState(shift);
  // Seven cases settle the full 2,100 and the part payment adds 1,000, which makes 15,700. The
  // unpaid order adds nothing, and the credit sale counts like the others.
  EXPECT_EQ(sh["totalSales"], 2100 * 7 + 1000);  // every method, net
}

TEST(SaleCreateTest, RefusalsLeaveNoTraceAndKeepTheNumbers) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // The cashier has a shift of their own, so the last case is refused for using the owner's shift
  // and not for lack of one.
  const std::string cashierShift = s.Shift(s.cashier, "staff-cashier");
  auto base = [&] { return SalesShop::OrderBody(shift, {{latte, 2}}); };
  // Starts from a valid order of 2,100 and lets f spoil it. With the rest of the body valid, the
  // message expected can come from that change alone.
  auto with = [&](std::function<void(Json&)> f) {
    Json b = base();
    f(b);
    return b;
  };
  // The token is filled in just for the case that has to be sent by the cashier.
  struct Case {
    const char* name;
    Json body;
    int status;
    std::string message;
    std::string token = "";
  } cases[] = {
      {"no type", with([](Json& b) { b.erase("orderType"); }), 400, "order type is required"},
      {"unknown type", with([](Json& b) { b["orderType"] = "dine_in"; }), 400, "invalid order type"},
      {"no channel", with([](Json& b) { b["orderChannel"] = ""; }), 400, "order channel is required"},
      {"unknown channel", with([](Json& b) { b["orderChannel"] = "phone"; }), 400, "invalid order channel"},
      {"no context", with([](Json& b) { b.erase("orderContext"); }), 400, "order context is required"},
      {"unknown context", with([](Json& b) { b["orderContext"] = "bar"; }), 400, "invalid order context"},
      {"blank shift", with([](Json& b) { b["shiftId"] = "  "; }), 400, "shift ID is required"},
      {"no lines", with([](Json& b) { b["items"] = Json::array(); }), 400, "at least one item is required"},
      {"unknown shift", with([](Json& b) { b["shiftId"] = "no-such-shift"; }), 400, "record not found"},
      {"unknown product", with([](Json& b) { b["items"][0]["productId"] = "nope"; }), 400,
       "failed to fetch product nope: record not found"},
      {"card above the balance", with([](Json& b) { b["payments"] = {SalePay("card", 2101)}; }), 400,
       "non-cash payment amount cannot exceed the remaining balance"},
      {"second payment fails", with([](Json& b) { b["payments"] = {SalePay("card", 100), SalePay("coupon", 100)}; }),
       400, "invalid payment method"},
      {"tender below the amount", with([](Json& b) { b["payments"] = {SaleCash(2100, 2000)}; }), 400,
       "cash tender amount cannot be less than the payment amount"},
      {"credit without a customer", with([](Json& b) { b["payments"] = {SalePay("credit", 100)}; }), 400,
       "select a customer to use their wallet"},
      {"both discounts", with([](Json& b) {
         // Both discounts are 0 and would change nothing, yet the request is refused. What counts
         // is that both fields are present, not their values.
         b["discountAmount"] = 0;
         b["discountPercent"] = 0;
       }),
       400, "Choose discountAmount or discountPercent, not both"},
      {"rounding of a whole unit", with([](Json& b) { b["roundingAmount"] = 100; }), 400,
       "rounding amount must be between -99 and 99"},
      {"rounding below a unit", with([](Json& b) { b["roundingAmount"] = -100; }), 400,
       "rounding amount must be between -99 and 99"},
      {"expected total differs", with([](Json& b) { b["expectedGrandTotal"] = 999; }), 400,
       "order total changed from 999 to 2100; refresh the quote before payment"},
      {"a line past the largest quantity", with([](Json& b) { b["items"][0]["quantity"] = 9'000'000'000'000'000'000LL; }),
       400, "item quantity must be at most 100000"},
      {"delivery fee on a counter order", with([](Json& b) { b["deliveryFee"] = 0; }), 400,
       "Delivery fee requires an online delivery order"},
      {"online id on an in-shop order", with([](Json& b) {
         // The channel is online as it should be, so what is wrong is the order type, which is
         // neither pickup nor delivery.
         b["onlineOrderId"] = "0b7c2c1e-8f3a-4d8e-9a51-0c1b2d3e4f50";
         b["orderChannel"] = "online";
       }),
       400, "Online order ID requires an online pickup or delivery order"},
      {"online id that is no UUID", with([](Json& b) {
         // Channel and type fit an online order here, which leaves the format of the id as the one
         // thing to refuse.
         b["onlineOrderId"] = "order-17";
         b["orderChannel"] = "online";
         b["orderType"] = "pickup";
       }),
       400, "Invalid online order ID"},
      {"a line of the wrong kind", with([](Json& b) { b["items"][0]["quantity"] = "two"; }), 400,
       "Invalid request body: invalid value for \"quantity\": expected an integer"},
      {"opened by someone else", with([](Json& b) { b["openedByUserId"] = "staff-manager"; }), 403, "Forbidden"},
      {"payment taken by someone else",
       with([](Json& b) { b["payments"] = {{{"amount", 100}, {"paymentMethod", "card"}, {"takenByUserId", "staff-manager"}}}; }),
       403, "Forbidden"},
      {"a cashier on another member's shift", base(), 403, "Forbidden", s.cashier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run against the same shop one after another, so anything a refused order left
    // behind would show in the counts after the loop.
    auto r = s.Post("/v1/orders", c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM order_items"), 0);
  // The case whose second payment fails has a valid card payment of 100 before it. Zero rows means
  // that first payment was undone together with the order.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM cash_movements"), 0);

  // Nothing was numbered either: the first stored order is number 1, token 1. A cashier
  // sells on their own shift, and the owner may sell on anyone's.
  auto first = s.Create(SalesShop::OrderBody(cashierShift, {{latte, 1}}), s.cashier);
  EXPECT_EQ(first["orderNumber"], 1);
  EXPECT_EQ(first["tokenNumber"], 1);
  EXPECT_EQ(first["tokenId"], "1001-1");
  EXPECT_EQ(first["openedByUserId"], "staff-cashier");
  // The business date is the shop's local date, not a UTC one, so the comparison goes through
  // LocalDate.
  EXPECT_EQ(first["businessDate"], LocalDate(Now()));
  // The owner sells on the cashier's shift. Order and token numbers run on from the cashier's
  // sale, and openedByUserId follows the caller, not the member whose shift it is.
  auto second = s.Create(SalesShop::OrderBody(cashierShift, {{latte, 1}}));
  EXPECT_EQ(second["orderNumber"], 2);
  EXPECT_EQ(second["tokenNumber"], 2);
  EXPECT_EQ(second["openedByUserId"], "staff-owner");
}

TEST(SaleCreateTest, TokenNumbersStartAgainOnANewDay) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // This first sale creates the counter rows that the update below changes, and it takes order
  // number 1 and token 1.
  s.Create(SalesShop::OrderBody(shift, {{latte, 1}}));
  // Make that sale yesterday's, its day's counter at 42: today's tokens start at 1, while the
  // order number runs on.
  s.db->Exec("UPDATE order_counters SET business_date = '2000-01-01', next_number = 42 WHERE business_date <> 'GLOBAL'");
  // The order itself moves to the old day along with its counter, so the stored data agrees on
  // when that sale happened.
  s.db->Exec("UPDATE orders SET business_date = '2000-01-01'");
  auto o = s.Create(SalesShop::OrderBody(shift, {{latte, 1}}));
  // The GLOBAL counter row was left out of the update, and the order number goes on to 2. The
  // token does not pick up at 42, because that row now belongs to another day.
  EXPECT_EQ(o["orderNumber"], 2);
  EXPECT_EQ(o["tokenNumber"], 1);
}

TEST(SaleCreateTest, OnlineImportIsStoredOnce) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  Json body = SalesShop::OrderBody(shift, {{latte, 1}});
  // An online id is accepted on an online pickup or delivery order, so both fields are set to
  // match. The delivery fee of 0, which is refused on a counter order, is allowed here.
  body["orderType"] = "delivery";
  body["orderChannel"] = "online";
  body["onlineOrderId"] = "0b7c2c1e-8f3a-4d8e-9a51-0c1b2d3e4f50";
  body["deliveryFee"] = 0;
  auto first = s.Create(body);
  body["items"][0]["quantity"] = 5;  // whatever the rest says
  // The same online id finds the stored order, and the changed body is not applied: the total
  // stays 1,050, where five lattes would come to 5,250. Unlike a reused idempotency key, a
  // different body is no conflict here.
  auto again = s.Create(body);
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["grandTotal"], 1050);
  // The online id is kept on the order as its source bill number.
  EXPECT_EQ(first["sourceBillNumber"], "0b7c2c1e-8f3a-4d8e-9a51-0c1b2d3e4f50");
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
}

TEST(SaleCreateTest, ZeroTotalSettlesWithoutAPaymentRow) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // The payment gives no amount and asks to settle whatever remains. With the 100 percent discount
  // below nothing remains, so there is nothing to record.
  Json body = SalesShop::OrderBody(shift, {{latte, 1}}, {{{"settleRemaining", true}, {"paymentMethod", "cash"}}});
  body["discountPercent"] = 100;
  auto o = s.Create(body);
  EXPECT_EQ(o["grandTotal"], 0);
  EXPECT_EQ(o["status"], "completed");
  EXPECT_EQ(o["paymentStatus"], "paid");
  // The order completes as paid without a row. A payment row of 0 would break the rule that a
  // payment is greater than 0.
  EXPECT_TRUE(o["payments"].empty());
}

TEST(SaleTableTest, TablesFollowTheirOrders) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1050);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const std::string t1 = s.Table("1"), t2 = s.Table("2"), t3 = s.Table("3");
  // Seats an order for one latte at a table and returns it as stored. The type can be changed,
  // because whether the table is taken depends on it and not just on the tableId.
  auto onTable = [&](const std::string& table, const char* type = "in_shop") {
    Json b = SalesShop::OrderBody(shift, {{latte, 1}});
    b["tableId"] = table;
    b["orderType"] = type;
    b["orderContext"] = "table";
    return s.Create(b);
  };
  // The id of the order the table currently shows, or an empty string when the answer carries
  // none.
  auto current = [&](const std::string& table) { return s.TableState(table).value("currentOrderId", std::string()); };

  auto a = onTable(t1);
  EXPECT_EQ(s.TableState(t1)["status"], "occupied");
  EXPECT_EQ(current(t1), a["id"]);
  // Kept to compare later: the time must still be the one from when A sat down after B has come
  // and gone.
  const std::string firstOccupied = s.TableState(t1)["occupiedAt"];
  auto b = onTable(t1);
  // With two open orders on one table, the table shows the newer one. A stays open behind it.
  EXPECT_EQ(current(t1), b["id"]);

  // B is paid and leaves: the table goes back to A, still occupied since A sat down.
  auto paid = s.Post("/v1/orders/" + b["id"].get<std::string>() + "/payments",
                     {{"amount", 1050}, {"paymentMethod", "card"}, {"shiftId", shift}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(current(t1), a["id"]);
  EXPECT_EQ(s.TableState(t1)["occupiedAt"], firstOccupied);

  // A becomes a pickup order: it leaves the table, and nobody is left on it.
  auto edit = s.Put("/v1/orders/" + a["id"].get<std::string>(), {{"orderType", "pickup"}});
  // A is still open and still names its table, but as a pickup order it no longer holds it. B is
  // already completed, so the table becomes free.
  ASSERT_EQ(edit.status, 200) << edit.body;
  EXPECT_EQ(s.TableState(t1)["status"], "available");
  EXPECT_EQ(current(t1), "");

  // A blank table id takes an order off its table and stores no table at all.
  auto c = onTable(t2);
  edit = s.Patch("/v1/orders/" + c["id"].get<std::string>(), {{"tableId", ""}});
  ASSERT_EQ(edit.status, 200) << edit.body;
  // The answer leaves the field out altogether, and the row below holds NULL. An empty string
  // stored as an id would point at a table that does not exist.
  EXPECT_FALSE(edit.json()["data"].contains("tableId"));
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders WHERE id = ? AND table_id IS NULL", {c["id"].get<std::string>()}), 1);
  EXPECT_EQ(s.TableState(t2)["status"], "available");

  // A pickup order that names a table never takes it.
  onTable(t3, "pickup");
  // The order is open and carries the table's id and a table context, yet the table stays
  // available because the type is pickup.
  EXPECT_EQ(s.TableState(t3)["status"], "available");

  // Moving an order frees the old table and occupies the new one.
  auto e = onTable(t1);
  // Both tables are free at this point: A left the first by becoming a pickup order, and C was
  // taken off the second. The move therefore has one order to follow.
  edit = s.Put("/v1/orders/" + e["id"].get<std::string>(), {{"tableId", t2}});
  ASSERT_EQ(edit.status, 200) << edit.body;
  EXPECT_EQ(s.TableState(t1)["status"], "available");
  EXPECT_EQ(current(t2), e["id"]);

  // Cancelling the last order frees its table.
  auto cancel = s.Patch("/v1/orders/" + e["id"].get<std::string>() + "/status", {{"status", "cancelled"}});
  ASSERT_EQ(cancel.status, 200) << cancel.body;
  EXPECT_EQ(s.TableState(t2)["status"], "available");

  // A blank customer id stores no customer.
  Json blank = SalesShop::OrderBody(shift, {{latte, 1}});
  blank["customerId"] = "";
  auto f = s.Create(blank);
  // As with the table, a blank id is stored as NULL and not as an empty string.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders WHERE id = ? AND customer_id IS NULL", {f["id"].get<std::string>()}), 1);

  // A table of no such id is refused and nothing is stored.
  const int64_t before = s.Count("SELECT COUNT(*) FROM orders");
  Json ghost = SalesShop::OrderBody(shift, {{latte, 1}});
  ghost["tableId"] = "no-such-table";
  auto r = s.Post("/v1/orders", ghost);
  EXPECT_EQ(r.status, 400);
  // The order count is taken right before the request, since the shop already holds the orders
  // from the steps above.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), before);
}

TEST(SaleEditTest, StoredLinesKeepTheirPriceAndTaxes) {
  SalesShop s;
  // Exclusive tax is added on top of the price. The figures below count on that: a line of 1,000
  // at 5% brings 1,050 to the total.
  s.Config("tax_method", "exclusive");  // the demo shop's VAT 5% on every line
  const std::string latte = s.Product("Latte", 1000);
  const std::string tea = s.Product("Tea", 500);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  auto o = s.Create(SalesShop::OrderBody(shift, {{latte, 1}, {tea, 2}}));
  ASSERT_EQ(o["grandTotal"], 2100);  // 1000 + 1000, 5% on top
  const std::string id = o["id"];
  // The lines as first stored are kept, so that their ids, prices and tax lines can be compared
  // after the edit.
  const Json latteLine = o["items"][0], teaLine = o["items"][1];

  // The catalogue and the rate change after the sale.
  s.db->Exec("UPDATE product_variants SET selling_price = 1200 WHERE product_id = ?", {latte});
  // Price and rate now both differ from those stored on the lines, so a line that is priced again
  // by mistake shows up in its price, its tax or both.
  s.db->Exec("UPDATE taxes SET rate = 10 WHERE id = 'tax-vat-5'");

  // The items sent replace the whole list. A line is matched to a stored one by its id together
  // with its product, and a match keeps the price and rate of the sale.
  auto r = s.Put("/v1/orders/" + id,
                 {{"items",
                   {{{"id", latteLine["id"]}, {"productId", latte}, {"quantity", 2}},   // same line, more of it
                    {{"id", teaLine["id"]}, {"productId", tea}, {"quantity", 2}},      // unchanged
                    {{"id", teaLine["id"]}, {"productId", latte}, {"quantity", 1}}}}});  // known id, other product
  ASSERT_EQ(r.status, 200) << r.body;
  auto e = r.json()["data"];
  ASSERT_EQ(e["items"].size(), 3u);
  // The stored latte line keeps its id and price; its tax is recomputed at the stored 5%.
  EXPECT_EQ(e["items"][0]["id"], latteLine["id"]);
  // The catalogue says 1,200 by now, but the line keeps the 1,000 it was sold at, also for the cup
  // added by the edit. Its tax is 2 x 1,000 at 5%, which is 100.
  EXPECT_EQ(e["items"][0]["price"], 1000);
  EXPECT_EQ(e["items"][0]["taxAmount"], 100);
  EXPECT_EQ(e["items"][0]["taxLines"][0]["rate"], 5);
  // The unchanged tea line keeps its very tax lines.
  EXPECT_EQ(e["items"][1]["id"], teaLine["id"]);
  // The same tax line id shows that the stored tax was carried over, not worked out again. The
  // amount alone could not tell the two apart.
  EXPECT_EQ(e["items"][1]["taxLines"][0]["id"], teaLine["taxLines"][0]["id"]);
  EXPECT_EQ(e["items"][1]["taxAmount"], 50);
  // A known id on another product is a new line at today's price and rate.
  EXPECT_NE(e["items"][2]["id"], teaLine["id"]);
  EXPECT_NE(e["items"][2]["id"], latteLine["id"]);
  // The id belongs to the tea line but the product is latte, so nothing is matched. The line is
  // priced from the catalogue at 1,200 and taxed at the new 10%, which is 120.
  EXPECT_EQ(e["items"][2]["price"], 1200);
  EXPECT_EQ(e["items"][2]["taxAmount"], 120);
  // The lines come to 4,200 and their taxes to 270, so the total is 4,470.
  EXPECT_EQ(e["grandTotal"], 2000 + 1000 + 1200 + 100 + 50 + 120);

  // A stale expected total stores nothing.
  r = s.Put("/v1/orders/" + id, {{"items", {{{"productId", tea}, {"quantity", 1}}}}, {"expectedGrandTotal", 4470}});
  // The till expects the old 4,470, but a single tea sent without a line id is new: 500 plus 10%
  // is 550. The edit is refused as a whole.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorText(r), "order total changed from 4470 to 550; refresh the quote before payment");
  EXPECT_EQ(s.Order(id)["items"].size(), 3u);

  // Without items the lines stay and only the totals move; both edit verbs answer alike.
  auto put = s.Put("/v1/orders/" + id, {{"discountAmount", 70}});
  // The same discount is sent twice and the total stays 4,470 - 70 = 4,400. A discount sets the
  // value on the order; it does not add to the one already there.
  auto patch = s.Patch("/v1/orders/" + id, {{"discountAmount", 70}});
  ASSERT_EQ(put.status, 200);
  ASSERT_EQ(patch.status, 200);
  EXPECT_EQ(put.json()["data"]["grandTotal"], 4400);
  EXPECT_EQ(patch.json()["data"]["grandTotal"], 4400);
  EXPECT_EQ(patch.json()["data"]["items"], put.json()["data"]["items"]);

  // Refusals of an edit.
  struct Case {
    Json body;
    std::string message;
  } refusals[] = {
      {{{"orderType", "dine_in"}}, "invalid order type"},
      {{{"orderChannel", "phone"}}, "invalid order channel"},
      {{{"orderContext", "bar"}}, "invalid order context"},
      {{{"discountAmount", 1}, {"discountPercent", 1}}, "choose discountAmount or discountPercent, not both"},
      {{{"discountPercent", 100.5}}, "discount percent must be between 0 and 100"},
      {{{"roundingAmount", 250}}, "rounding amount must be between -99 and 99"},
      {{{"items", {{{"productId", tea}, {"quantity", 0}}}}}, "item quantity must be greater than zero"},
  };
  // Messages are compared in full, down to the first letter: an edit answers "choose
  // discountAmount", while a creation answers "Choose".
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.message);
    r = s.Put("/v1/orders/" + id, c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(ErrorText(r), c.message);
  }
  // The edits refused above included discounts and a rounding, so the unchanged total shows that
  // none of them was stored in part.
  EXPECT_EQ(s.Order(id)["grandTotal"], 4400);

  // Paying the rest through the edit completes the order; then it is closed to edits.
  r = s.Put("/v1/orders/" + id, {{"payments", {{{"settleRemaining", true}, {"paymentMethod", "card"}}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["status"], "completed");
  // With no earlier payments, settling the rest takes the whole 4,400 in one row.
  EXPECT_EQ(RowsOfKind(r.json()["data"], "payment")[0]["amount"], 4400);
  r = s.Put("/v1/orders/" + id, {{"orderNotes", "late"}});
  EXPECT_EQ(ErrorText(r), "cannot modify order in 'completed' status");
  EXPECT_EQ(s.Put("/v1/orders/no-such-order", {{"orderNotes", "x"}}).status, 404);
  // The body is cut-off JSON, which the helper taking a Json value cannot produce, so it goes
  // through the shop's raw call. It is answered 400 as a malformed body.
  EXPECT_EQ(s.shop->Put("/v1/orders/" + id, "{", Bearer(s.owner)).status, 400);
}

TEST(SaleEditTest, LoweringTheTotalRefundsCardMoneyNewestFirst) {
  SalesShop s;
  s.NoTax();
  const std::string item = s.Product("Platter", 100);
  const std::string small = s.Product("Side", 30);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // Two card payments of 20 and 40 leave 40 of the 100 owed. Neither settles the order, so it can
  // still be edited.
  auto o = s.Create(SalesShop::OrderBody(shift, {{item, 1}}, {SalePay("card", 20), SalePay("card", 40)}));
  ASSERT_EQ(o["paymentStatus"], "partially_paid");
  const std::string id = o["id"];
  // The rows come in the order the payments were sent, so the first is the 20 and the second the
  // 40.
  auto older = RowsOfKind(o, "payment")[0], newer = RowsOfKind(o, "payment")[1];

  // The new total is 30 with 60 already paid, so 30 has to go back. The newest payment of 40
  // covers that by itself, which is why there is one refund and the older 20 is not touched. Going
  // oldest first would need two.
  auto r = s.Put("/v1/orders/" + id, {{"items", {{{"productId", small}, {"quantity", 1}}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto e = r.json()["data"];
  auto refunds = RowsOfKind(e, "refund");
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["amount"], 30);
  EXPECT_EQ(refunds[0]["reversedPaymentId"], newer["id"]);
  EXPECT_EQ(refunds[0]["shiftId"], shift);
  EXPECT_EQ(refunds[0]["reason"], "Automatic refund after order total update");
  EXPECT_EQ(e["status"], "completed");
  // 60 paid less 30 refunded equals the new total, so the edit also completes the order.
  EXPECT_EQ(e["paidAmount"], 30);
  EXPECT_EQ(s.ShiftState(shift)["totalCardPayments"], 30);

  // The same edit fails whole when the shift that took the payments is closed.
  auto o2 = s.Create(SalesShop::OrderBody(shift, {{item, 1}}, {SalePay("card", 20), SalePay("card", 40)}));
  // The shift closes even though o2 is still open and partly paid.
  auto closed = s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", 0}});
  ASSERT_EQ(closed.status, 200) << closed.body;
  // The refund would have to be booked on the shift that took the card payments. As that shift is
  // closed, the lower total must not be stored either.
  r = s.Put("/v1/orders/" + o2["id"].get<std::string>(), {{"items", {{{"productId", small}, {"quantity", 1}}}}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorText(r), "shift is not open");
  EXPECT_EQ(s.Order(o2["id"])["grandTotal"], 100);
}

// A payment of nothing or less, sent with an edit or a new order, is refused for its amount
// whatever else the request does: before the order changes, so an edit that lowers the total
// to what was paid (completing the order) or an earlier payment of the same request that
// settles it cannot turn the refusal into one about the order's status. Nothing is kept.
TEST(SaleEditTest, APaymentOfNothingOrLessIsRefusedForItsAmount) {
  SalesShop s;
  s.NoTax();
  const std::string platter = s.Product("Platter", 100);
  const std::string side = s.Product("Side", 30);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // An edit to this one line lowers the total from 100 to 30, which is the amount the cases
  // measure their earlier payments against.
  const Json sideOnly = Json::array({{{"productId", side}, {"quantity", 1}}});
  const struct Case {
    const char* what;
    Json paidFirst;  // payments the order was created with
    Json edit;       // the edit's body; null: the payments go with the creation instead
  } cases[] = {
      {"negative cash on an unpaid order", Json::array(), {{"payments", {SaleCash(-50)}}}},
      {"negative card on a part-paid order", {SalePay("card", 60)}, {{"payments", {SalePay("card", -5)}}}},
      {"no amount on a part-paid order", {SaleCash(60)}, {{"payments", {SalePay("card", 0)}}}},
      {"negative cash with an edit down to what was paid",
       {SalePay("card", 30)},
       {{"items", sideOnly}, {"payments", {SaleCash(-5)}}}},
      {"negative card with an edit below what was paid",
       {SaleCash(60)},
       {{"items", sideOnly}, {"payments", {SalePay("card", -30)}}}},
      {"negative cash after a payment that settles the edit",
       {SaleCash(20)},
       {{"items", sideOnly}, {"payments", {SalePay("card", 10), SaleCash(-1)}}}},
      {"negative card after a payment that settles a new order", {SaleCash(100), SalePay("card", -5)}, nullptr},
  };
  // In the case with a settling payment, 20 was paid before and the card's 10 reaches the new
  // total of 30. If the payments were checked one at a time, the -1 would meet a completed order
  // and be refused for its status.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted again for each case, because the orders of earlier cases keep the payments they were
    // created with.
    const int64_t paymentRows = s.Count("SELECT COUNT(*) FROM payments");
    if (c.edit.is_null()) {
      auto r = s.Post("/v1/orders", SalesShop::OrderBody(shift, {{platter, 1}}, c.paidFirst));
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(ErrorText(r), "payment amount must be greater than 0");
      EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), paymentRows);
      // There is no order to compare, since the creation itself was refused. The valid 100 in cash
      // that came first must be gone as well.
      continue;
    }
    const Json before = s.Create(SalesShop::OrderBody(shift, {{platter, 1}}, c.paidFirst));
    // What is paid first is below 100 in each of these cases, so the order is still open and the
    // edit is not refused for its status.
    ASSERT_EQ(before["status"], "open");
    Json edit = c.edit;
    // The manager sends the edit, and the payments name the owner's shift, so the shift is given
    // and the amount is what remains to refuse.
    for (auto& p : edit["payments"]) p["shiftId"] = shift;
    auto r = s.Put("/v1/orders/" + before["id"].get<std::string>(), edit, s.manager);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), "payment amount must be greater than 0");
    const Json after = s.Order(before["id"]);
    // The grand total is the telling field for the cases that also change the lines: it must still
    // be 100 and not 30.
    for (const char* field : {"status", "paymentStatus", "grandTotal", "paidAmount", "balanceAmount"})
      EXPECT_EQ(after[field], before[field]) << field;
    EXPECT_EQ(after["items"].size(), 1u);
    EXPECT_EQ(after["payments"].size(), before["payments"].size());
    // The rows added since the count are the ones the order was created with. Neither the refused
    // payment nor a valid one sent beside it is stored.
    EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), paymentRows + static_cast<int64_t>(c.paidFirst.size()));
  }
}

TEST(SaleStatusTest, StatusChangesFollowTheRules) {
  SalesShop s;
  s.NoTax();
  // Four orders of one latte follow, and one of them is paid in full. Tracked stock must fall from
  // 10 to 9, so an open, a part-paid and a cancelled order take nothing.
  const std::string latte = s.Product("Latte", 1000, {{"inventoryMode", "track"}, {"stock", 10}});
  const std::string shift = s.Shift(s.owner, "staff-owner");
  auto create = [&](Json payments = Json::array()) {
    return s.Create(SalesShop::OrderBody(shift, {{latte, 1}}, payments))["id"].get<std::string>();
  };
  // Three stages of payment on a price of 1,000: nothing, 400 and all of it. The last completes by
  // its payment, without a status change.
  const std::string open = create(), partly = create({SalePay("card", 400)}), done = create({SalePay("card", 1000)});
  const std::string cancelled = create();
  ASSERT_EQ(s.Patch("/v1/orders/" + cancelled + "/status", {{"status", "cancelled"}}).status, 200);

  // The cases run in order and share their orders, so a case starts from the status the one before
  // it left. The field after is what the order must show once the request is answered, refused or
  // not.
  struct Case {
    std::string order, status;
    int code;
    std::string message, after;
  } cases[] = {
      {open, "in_progress", 200, "", "in_progress"},
      {open, "in_progress", 200, "", "in_progress"},  // the same status again
      {open, "open", 200, "", "open"},
      {open, "voided", 400, "use the void order endpoint for voiding so payments and movements stay consistent", "open"},
      {open, "completed", 400, "cannot complete an order that is not fully paid", "open"},
      {partly, "cancelled", 400, "cannot cancel an order with payments; use the void order endpoint", "open"},
      {open, "", 400, "status is required", "open"},
      {open, "closed", 400, "invalid order status", "open"},
      {done, "open", 400, "cannot change status of a completed order", "completed"},
      {cancelled, "open", 400, "cannot change status of a cancelled order", "cancelled"},
      {"no-such-order", "open", 404, "Order not found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order + " -> " + c.status);
    auto r = s.Patch("/v1/orders/" + c.order + "/status", {{"status", c.status}});
    EXPECT_EQ(r.status, c.code) << r.body;
    // Setting the status an order already has succeeds with the same message as a real change.
    if (c.code == 200) EXPECT_EQ(r.json()["data"]["message"], "Order status updated successfully");
    else EXPECT_EQ(ErrorText(r), c.message);
    // An unknown order has no status to read back, so that case leaves after empty.
    if (!c.after.empty()) EXPECT_EQ(s.Order(c.order)["status"], c.after);
  }
  // Cancelling ends the order just as completing does, so an end time is set, while the answer has
  // no separate cancelledAt field.
  EXPECT_FALSE(s.Order(cancelled)["endTime"].is_null());
  EXPECT_FALSE(s.Order(cancelled).contains("cancelledAt"));
  // Only the paid order consumed stock.
  EXPECT_EQ(s.Get("/v1/products/" + latte).json()["data"]["productVariants"][0]["inventory"]["stock"], 9);
  // A list is valid JSON but not the object this route expects. Just the start of the message is
  // compared, as the rest describes the parse error.
  auto bad = s.shop->Patch("/v1/orders/" + open + "/status", "[]", Bearer(s.owner));
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(ErrorText(bad).rfind("Invalid request body: ", 0), 0u);
}

TEST(SaleEditTest, AddedItemsArePricedAndCounted) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1000);
  const std::string cake = s.Product("Cake", 450);
  const std::string cream = s.Addon(cake, "Cream", 50);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const std::string id = s.Create(SalesShop::OrderBody(shift, {{latte, 1}}))["id"];
  auto r = s.Post("/v1/orders/" + id + "/items",
                  Json::array({{{"id", "ignored"}, {"productId", cake}, {"quantity", 2}, {"addons", {{{"addonId", cream}, {"quantity", 1}}}}}}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["message"], "Items added successfully");
  auto o = s.Order(id);
  ASSERT_EQ(o["items"].size(), 2u);
  // The id sent with an added line is not used, because an added line is new and gets an id from
  // the server.
  EXPECT_NE(o["items"][1]["id"], "ignored");
  // Two cakes at 450 and one cream at 50 make 950. The add-on's quantity counts for the line as a
  // whole; per cake it would come to 1,000.
  EXPECT_EQ(o["items"][1]["total"], 950);
  EXPECT_EQ(o["grandTotal"], 1950);
  // Nothing has been paid, so the balance rises with the total from 1,000 to 1,950.
  EXPECT_EQ(o["balanceAmount"], 1950);

  // This route takes a list. A single line sent as a bare object is refused as a malformed body
  // and not treated as a list of one.
  auto obj = s.Post("/v1/orders/" + id + "/items", {{"productId", cake}, {"quantity", 1}});
  EXPECT_EQ(obj.status, 400);
  EXPECT_EQ(ErrorText(obj).rfind("Invalid request body: ", 0), 0u);
  auto none = s.Post("/v1/orders/" + id + "/items", Json::array());
  EXPECT_EQ(ErrorText(none), "at least one item is required");
  // Paying the full 1,950 completes the order, which closes it to the added line that follows.
  ASSERT_EQ(s.Post("/v1/orders/" + id + "/payments", {{"amount", 1950}, {"paymentMethod", "card"}, {"shiftId", shift}}).status,
            200);
  auto late = s.Post("/v1/orders/" + id + "/items", Json::array({{{"productId", cake}, {"quantity", 1}}}));
  EXPECT_EQ(ErrorText(late), "cannot modify order in 'completed' status");
}

// An order that does not exist, and one of another account, answer 404 "Order not found" on
// every route that names an order, reads and writes alike, and nothing is written.
TEST(SaleOrderLookupTest, AnOrderThatIsNotTheShopsIsNotFoundOnEveryRoute) {
  SalesShop s;
  s.NoTax();
  const std::string latte = s.Product("Latte", 1000);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // A paid order moved to another account: found, it could be refunded, voided and edited.
  const Json foreign = s.Create(SalesShop::OrderBody(shift, {{latte, 1}}, Json::array({SalePay("card", 1000)})));
  // Just the owning account changes. The order keeps its lines, its payment and its shift, so a
  // route that looked it up by id alone would find it and act on it.
  s.db->Exec("UPDATE orders SET license_id = 2002 WHERE id = ?", {foreign["id"].get<std::string>()});
  const std::string foreignPayment = foreign["payments"][0]["id"];

  // Row counts of the tables that the routes below could write to. Comparing the whole vector at
  // the end catches a row added or removed in any of them.
  const auto writes = [&] {
    return std::vector<int64_t>{s.Count("SELECT COUNT(*) FROM orders"), s.Count("SELECT COUNT(*) FROM order_items"),
                                s.Count("SELECT COUNT(*) FROM payments"), s.Count("SELECT COUNT(*) FROM order_refunds"),
                                s.Count("SELECT COUNT(*) FROM cash_movements")};
  };
  const auto before = writes();
  for (const std::string& id : {std::string("no-such-order"), foreign["id"].get<std::string>()}) {
    const std::string order = "/v1/orders/" + id;
    // A complete request for a refund or a void, so that a 404 cannot be mistaken for a missing
    // field. The key contains the order id, which keeps the two rounds apart.
    const Json undo{{"shiftId", shift}, {"reason", "r"}, {"idempotencyKey", "undo-" + id}};
    Json refund = undo;
    refund["mode"] = "amount_only";
    refund["amount"] = 10;
    // A null body marks a request sent without one. The empty objects for PUT and PATCH are still
    // bodies, and an edit that changes nothing must look up its order all the same.
    const struct {
      const char* method;
      std::string path;
      Json body;
    } routes[] = {
        {"GET", order, nullptr},
        {"GET", order + "/refunds/preview?mode=amount_only&amount=10", nullptr},
        {"PUT", order, Json::object()},
        {"PATCH", order, Json::object()},
        {"PATCH", order + "/status", {{"status", "in_progress"}}},
        {"POST", order + "/items", Json::array({{{"productId", latte}, {"quantity", 1}}})},
        {"POST", order + "/payments", {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", shift}}},
        {"POST", order + "/refunds", refund},
        {"POST", order + "/void", undo},
        {"POST", order + "/payments/" + foreignPayment + "/void", undo},
    };
    for (const auto& route : routes) {
      SCOPED_TRACE(std::string(route.method) + " " + route.path);
      // Dumping a null Json would send the text null, so requests without a body send an empty
      // string instead.
      auto r = s.shop->Send(route.method, route.path, route.body.is_null() ? "" : route.body.dump(), Bearer(s.owner));
      EXPECT_EQ(r.status, 404) << r.body;
      EXPECT_EQ(ErrorText(r), "Order not found");
    }
  }
  EXPECT_EQ(writes(), before);
}

}  // namespace
}  // namespace pos::test
