// Payments taken on stored orders over POST /v1/orders/:id/payments: every refusal, method
// normalisation, partial payments, change, who may take money on which shift, and
// idempotent retries.
#include <gtest/gtest.h>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

struct PayShop : SalesShop {
  std::string latte, shift;
  PayShop() {
    NoTax();
    latte = Product("Latte", 50);
    shift = Shift(owner, "staff-owner");
  }
  // An open order of total 50 (one latte), optionally on a table or a customer.
  std::string Open(Json extra = Json::object()) const {
    Json b = OrderBody(shift, {{latte, 1}});
    for (auto& [k, v] : extra.items()) b[k] = v;
    return Create(b)["id"].get<std::string>();
  }
  Reply Pay(const std::string& order, Json body, const std::string& token = {}) const {
    if (!body.contains("shiftId")) body["shiftId"] = shift;
    return Post("/v1/orders/" + order + "/payments", body, token);
  }
};

TEST(SalePaymentTest, EveryRefusalLeavesTheOrderAsItWas) {
  PayShop s;
  const std::string open = s.Open();
  const std::string done = s.Open();
  ASSERT_EQ(s.Pay(done, {{"amount", 50}, {"paymentMethod", "card"}}).status, 200);
  const std::string cancelled = s.Open();
  ASSERT_EQ(s.Patch("/v1/orders/" + cancelled + "/status", {{"status", "cancelled"}}).status, 200);
  const std::string cashierShift = s.Shift(s.cashier, "staff-cashier");
  const std::string managerShift = s.Shift(s.manager, "staff-manager");
  ASSERT_EQ(s.Post("/v1/shifts/" + managerShift + "/close", {{"closingCash", 0}}).status, 200);

  struct Case {
    const char* name;
    std::string order;
    Json body;
    int status;
    std::string message;
    std::string token = "";
  } cases[] = {
      {"no amount", open, {{"paymentMethod", "card"}}, 400, "payment amount must be greater than 0"},
      {"negative amount", open, {{"amount", -5}, {"paymentMethod", "card"}}, 400, "payment amount must be greater than 0"},
      {"no method", open, {{"amount", 10}}, 400, "payment method is required"},
      {"no shift", open, {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", ""}}, 400, "shift ID is required"},
      {"unknown order", "no-such-order", {{"amount", 10}, {"paymentMethod", "card"}}, 404, "Order not found"},
      {"unknown method", open, {{"amount", 10}, {"paymentMethod", "coupon"}}, 400, "invalid payment method"},
      {"completed order", done, {{"amount", 10}, {"paymentMethod", "card"}}, 400,
       "cannot add payment to order in 'completed' status"},
      {"cancelled order", cancelled, {{"amount", 10}, {"paymentMethod", "card"}}, 400,
       "cannot add payment to order in 'cancelled' status"},
      {"closed shift", open, {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", managerShift}}, 400,
       "shift is not open"},
      {"unknown shift", open, {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", "no-such-shift"}}, 400,
       "record not found"},
      {"tender below the amount", open, {{"amount", 50}, {"tenderAmount", 40}, {"paymentMethod", "cash"}}, 400,
       "cash tender amount cannot be less than the payment amount"},
      {"card above the balance", open, {{"amount", 60}, {"paymentMethod", "card"}}, 400,
       "non-cash payment amount cannot exceed the remaining balance"},
      {"credit without a customer", open, {{"amount", 10}, {"paymentMethod", "credit"}}, 400,
       "select a customer to use their wallet"},
      {"amount of the wrong kind", open, {{"amount", "10"}, {"paymentMethod", "card"}}, 400, "Invalid request body"},
      {"taken by someone else", open, {{"amount", 10}, {"paymentMethod", "card"}, {"takenByUserId", "staff-manager"}},
       403, "Forbidden"},
      {"a cashier on another member's shift", open, {{"amount", 10}, {"paymentMethod", "card"}}, 403, "Forbidden",
       s.cashier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = s.Pay(c.order, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(ErrorText(r), c.message);
  }
  auto o = s.Order(open);
  EXPECT_EQ(o["paymentStatus"], "unpaid");
  EXPECT_TRUE(o["payments"].empty());
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 1);

  // A cashier pays on their own shift; the owner may pay on the cashier's shift too.
  auto mine = s.Pay(open, {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", cashierShift}}, s.cashier);
  EXPECT_EQ(mine.status, 200) << mine.body;
  auto owners = s.Pay(open, {{"amount", 10}, {"paymentMethod", "card"}, {"shiftId", cashierShift}});
  EXPECT_EQ(owners.status, 200) << owners.body;
  EXPECT_EQ(RowsOfKind(owners.json()["data"], "payment")[1]["takenByUserId"], "staff-owner");
}

TEST(SalePaymentTest, MethodsChangeAndPartialPayments) {
  PayShop s;
  const std::string table = s.Table("7");
  const std::string order = s.Open({{"tableId", table}});
  EXPECT_EQ(s.TableState(table)["status"], "occupied");

  // " Card " is card; a card payment carries no tender.
  auto r = s.Pay(order, {{"amount", 30}, {"tenderAmount", 100}, {"paymentMethod", " Card "}, {"transactionRef", "T-1"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto o = r.json()["data"];
  EXPECT_EQ(o["paymentStatus"], "partially_paid");
  EXPECT_EQ(o["status"], "open");
  EXPECT_EQ(o["balanceAmount"], 20);
  EXPECT_TRUE(o["endTime"].is_null());
  auto row = RowsOfKind(o, "payment")[0];
  EXPECT_EQ(row["paymentMethod"], "card");
  EXPECT_FALSE(row.contains("tenderAmount"));
  EXPECT_EQ(row["changeAmount"], 0);
  EXPECT_EQ(s.TableState(table)["status"], "occupied");

  // A transaction reference is taken once.
  r = s.Pay(order, {{"amount", 10}, {"paymentMethod", "card"}, {"transactionRef", "T-1"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(s.Order(order)["balanceAmount"], 20);

  // Cash above the balance pays it and gives change; the table is freed.
  r = s.Pay(order, {{"amount", 30}, {"paymentMethod", "cash"}});
  ASSERT_EQ(r.status, 200) << r.body;
  o = r.json()["data"];
  EXPECT_EQ(o["paymentStatus"], "paid");
  EXPECT_EQ(o["status"], "completed");
  EXPECT_EQ(o["balanceAmount"], 0);
  EXPECT_EQ(o["changeAmount"], 10);
  EXPECT_FALSE(o["endTime"].is_null());
  EXPECT_EQ(s.TableState(table)["status"], "available");
  auto moves = s.Movements(s.shift);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], std::make_tuple(std::string("sale"), std::string("sale"), int64_t{30}));
  EXPECT_EQ(moves[1], std::make_tuple(std::string("cash_out"), std::string("order_change"), int64_t{10}));
  EXPECT_EQ(s.ShiftState(s.shift).value("expectedCash", 0), 20);

  // A paid order takes nothing more: the status is checked first.
  r = s.Pay(order, {{"amount", 1}, {"paymentMethod", "cash"}});
  EXPECT_EQ(ErrorText(r), "cannot add payment to order in 'completed' status");
}

TEST(SalePaymentTest, CreditPaymentsChargeTheCustomer) {
  PayShop s;
  s.Customer("cust-a", 20);
  const std::string order = s.Open({{"customerId", "cust-a"}});
  auto r = s.Pay(order, {{"amount", 50}, {"paymentMethod", "credit"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.CustomerBalance("cust-a"), -30);
  const std::string paymentId = RowsOfKind(r.json()["data"], "payment")[0]["id"];
  EXPECT_EQ(s.Count("SELECT balance_after FROM balance_entries WHERE id = ?", {"order-payment:" + paymentId}), -30);

  // Without credit sales the wallet must cover the charge, and a refusal stores nothing.
  s.Config("allow_credit_sales", "false");
  const std::string second = s.Open({{"customerId", "cust-a"}});
  r = s.Pay(second, {{"amount", 10}, {"paymentMethod", "credit"}});
  EXPECT_EQ(ErrorText(r), "insufficient wallet balance; enable Allow Credit Sales to use credit");
  EXPECT_TRUE(s.Order(second)["payments"].empty());
  EXPECT_EQ(s.CustomerBalance("cust-a"), -30);
}

// A credit payment keeps what the customer's wallet held of it and what the customer owes
// since, as it was when taken: the order answers both, and reading it again later, after the
// wallet has moved, says the same.
TEST(SalePaymentTest, ACreditPaymentKeepsWhatTheWalletPaidAndWhatIsOwed) {
  PayShop s;
  const std::string platter = s.Product("Platter", 4400);
  struct Case {
    const char* name;
    int64_t balance;  // the wallet before the sale
    Json payments;    // as the till sends them: cash first, the wallet settling the rest
    int64_t charged, fromWallet;
  } cases[] = {
      {"cash, the wallet and new credit",
       1000,
       {{{"amount", 2000}, {"paymentMethod", "cash"}}, {{"settleRemaining", true}, {"paymentMethod", "credit"}}},
       2400,
       1000},
      {"wholly from the wallet", 5000, {{{"settleRemaining", true}, {"paymentMethod", "credit"}}}, 4400, 4400},
      {"an empty wallet", 0, {{{"settleRemaining", true}, {"paymentMethod", "credit"}}}, 4400, 0},
      {"a wallet already owing", -300, {{{"settleRemaining", true}, {"paymentMethod", "credit"}}}, 4400, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string customer = "cust-" + std::to_string(++n);
    s.Customer(customer, c.balance);
    Json body = SalesShop::OrderBody(s.shift, {{platter, 1}}, c.payments);
    body["customerId"] = customer;
    const Json created = s.Create(body);
    ASSERT_EQ(created["paymentStatus"], "paid") << created.dump();
    EXPECT_EQ(s.CustomerBalance(customer), c.balance - c.charged);
    // Read back as the till answered it and as order details and a reprint read it later,
    // after the customer has topped the wallet up.
    s.db->Exec("UPDATE customers SET balance = balance + 10000 WHERE id = ?", {customer});
    for (const Json& order : {created, s.Order(created["id"].get<std::string>())}) {
      for (const Json& p : RowsOfKind(order, "payment")) {
        if (p["paymentMethod"] == "credit") {
          EXPECT_EQ(p["amount"], c.charged);
          EXPECT_EQ(p.value("walletAmount", Json()), c.fromWallet) << p.dump();
        } else {
          EXPECT_FALSE(p.contains("walletAmount")) << p.dump();
        }
      }
    }
  }

  // A credit payment taken on a stored order keeps its split too; its void reverses the whole
  // charge and says nothing of a wallet of its own.
  s.Customer("cust-later", 20);
  const std::string order = s.Open({{"customerId", "cust-later"}});
  auto r = s.Pay(order, {{"amount", 50}, {"paymentMethod", "credit"}});
  ASSERT_EQ(r.status, 200) << r.body;
  const Json charge = RowsOfKind(r.json()["data"], "payment").at(0);
  EXPECT_EQ(charge.value("walletAmount", Json()), 20) << charge.dump();
  r = s.Post("/v1/orders/" + order + "/payments/" + charge["id"].get<std::string>() + "/void",
             {{"reason", "wrong customer"}, {"shiftId", s.shift}, {"idempotencyKey", "void-later"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(s.CustomerBalance("cust-later"), 20);
  const Json voided = RowsOfKind(s.Order(order), "void").at(0);
  EXPECT_FALSE(voided.contains("walletAmount")) << voided.dump();
  EXPECT_EQ(RowsOfKind(s.Order(order), "payment").at(0).value("walletAmount", Json()), 20);
}

TEST(SalePaymentTest, IdempotencyKeysReplayAndConflict) {
  PayShop s;
  const std::string order = s.Open();
  const std::string other = s.Open();
  const Json body{{"amount", 20}, {"paymentMethod", "cash"}, {"tenderAmount", 50}, {"idempotencyKey", "pay-1"}};
  auto first = s.Pay(order, body);
  ASSERT_EQ(first.status, 200) << first.body;
  auto again = s.Pay(order, body);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["data"]["paidAmount"], 20);
  EXPECT_EQ(again.json()["data"]["payments"], first.json()["data"]["payments"]);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 1);
  EXPECT_EQ(s.Movements(s.shift).size(), 2u);  // sale 50, change 30: once

  struct Case {
    const char* name;
    std::string order;
    Json body;
  } conflicts[] = {
      {"another amount", order, {{"amount", 25}, {"paymentMethod", "cash"}, {"tenderAmount", 50}, {"idempotencyKey", "pay-1"}}},
      {"another method", order, {{"amount", 20}, {"paymentMethod", "card"}, {"idempotencyKey", "pay-1"}}},
      {"another tender", order, {{"amount", 20}, {"paymentMethod", "cash"}, {"idempotencyKey", "pay-1"}}},
      {"another order", other, body},
  };
  for (const auto& c : conflicts) {
    SCOPED_TRACE(c.name);
    auto r = s.Pay(c.order, c.body);
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(ErrorText(r), "idempotency key was already used for a different request");
  }
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM payments"), 1);

  // Cash above the balance without a tender is stored as tender and change; its retry still
  // replays, even once the order is complete.
  const Json rest{{"amount", 100}, {"paymentMethod", "cash"}, {"idempotencyKey", " pay-2 "}};
  auto paid = s.Pay(order, rest);
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json()["data"]["status"], "completed");
  auto replay = s.Pay(order, rest);
  ASSERT_EQ(replay.status, 200) << replay.body;
  auto rows = RowsOfKind(replay.json()["data"], "payment");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["amount"], 30);
  EXPECT_EQ(rows[1]["tenderAmount"], 100);
  EXPECT_EQ(rows[1]["idempotencyKey"], "pay-2");
  // Without a key the same payment is simply refused on a paid order.
  EXPECT_EQ(s.Pay(order, {{"amount", 100}, {"paymentMethod", "cash"}}).status, 400);
}

}  // namespace
}  // namespace pos::test
