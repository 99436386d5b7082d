// Edits of an order that already holds payments, over HTTP: what the edit's quote says it
// will hand back in cash and refund by each other method, what the edit hands back, the order's paid, change and due figures, the
// shift's expected cash and the day's reconciliation, side by side, for cash with and without
// change from a larger note and for card, with the total lowered below what was paid, lowered
// but still above it, and raised; then the order refunded or voided afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

using Moves = std::vector<std::tuple<std::string, std::string, int64_t>>;

Json PaidCash(int64_t amount, std::optional<int64_t> tender = std::nullopt) {
  Json p{{"amount", amount}, {"paymentMethod", "cash"}};
  if (tender) p["tenderAmount"] = *tender;
  return p;
}
Json PaidCard(int64_t amount) { return Json{{"amount", amount}, {"paymentMethod", "card"}}; }

TEST(SaleEditSettlementTest, AnEditAfterPaymentsHandsBackWhatWasPaidAboveTheNewTotal) {
  constexpr int64_t kFloat = 100000;  // every case's shift opens with it
  // What is done to the order once the edit is saved.
  enum class Then { kNothing, kRefundTheRest, kVoidTheOrder, kVoidTheCashPayment };

  // The order's figures after the edit.
  struct Settled {
    std::string status, paymentStatus;
    int64_t paid, change, due;
  };

  struct Case {
    const char* name;
    Json payments;               // taken with the order of 35.00
    int64_t editedTotal;         // the single line's price after the edit
    Settled settled;
    Moves handedBack;            // the drawer movements the edit wrote (refunds of the cash payments)
    int64_t refundedByCard;      // the card money the edit gave back
    int64_t drawer;              // what the shift's drawer gained above its float after the edit
    Then then = Then::kNothing;
    int64_t drawerAtEnd = 0;     // and after what follows it
  };

  SalesShop s;
  s.NoTax();
  const std::string sandwich = s.Product("Club Sandwich", 3500);
  std::map<int64_t, std::string> productOfPrice;
  for (int64_t price : {900, 1800, 3000, 3200, 4400})
    productOfPrice[price] = s.Product("Dish " + std::to_string(price), price);
  const Time from = Clock::now() - std::chrono::hours(1);

  const Moves handBack1200{{"refund", "refund", 1200}};
  const Case cases[] = {
      {"cash without change, lowered below what was paid", {PaidCash(2000)}, 900,
       {"completed", "paid", 900, 0, 0}, {{"refund", "refund", 1100}}, 0, 900},
      {"cash from a larger note, lowered below what was paid", {PaidCash(3000, 5000)}, 1800,
       {"completed", "paid", 1800, 2000, 0}, handBack1200, 0, 1800},
      {"cash from a larger note, lowered to exactly what was paid", {PaidCash(3000, 5000)}, 3000,
       {"completed", "paid", 3000, 2000, 0}, {}, 0, 3000},
      {"cash from a larger note, lowered but still above what was paid", {PaidCash(3000, 5000)}, 3200,
       {"open", "partially_paid", 3000, 2000, 200}, {}, 0, 3000},
      {"cash from a larger note, raised", {PaidCash(3000, 5000)}, 4400,
       {"open", "partially_paid", 3000, 2000, 1400}, {}, 0, 3000},
      {"cash without change, lowered but still above what was paid", {PaidCash(3000)}, 3200,
       {"open", "partially_paid", 3000, 0, 200}, {}, 0, 3000},
      {"cash without change, raised", {PaidCash(2000)}, 4400,
       {"open", "partially_paid", 2000, 0, 2400}, {}, 0, 2000},
      {"card, lowered below what was paid", {PaidCard(3000)}, 1800,
       {"completed", "paid", 1800, 0, 0}, {}, 1200, 0},
      {"card, lowered but still above what was paid", {PaidCard(3000)}, 3200,
       {"open", "partially_paid", 3000, 0, 200}, {}, 0, 0},
      {"card, raised", {PaidCard(3000)}, 4400,
       {"open", "partially_paid", 3000, 0, 1400}, {}, 0, 0},
      {"card and cash from a larger note, lowered below what was paid", {PaidCard(1000), PaidCash(2000, 5000)}, 1800,
       {"completed", "paid", 1800, 3000, 0}, handBack1200, 0, 800},
      {"card and cash from a larger note, lowered below the card alone", {PaidCard(2000), PaidCash(1000, 5000)}, 900,
       {"completed", "paid", 900, 4000, 0}, {{"refund", "refund", 1000}}, 1100, 0},
      {"cash from a larger note, lowered below what was paid, then the rest refunded", {PaidCash(3000, 5000)}, 1800,
       {"completed", "paid", 1800, 2000, 0}, handBack1200, 0, 1800, Then::kRefundTheRest, 0},
      {"cash from a larger note, lowered below what was paid, then the order voided", {PaidCash(3000, 5000)}, 1800,
       {"completed", "paid", 1800, 2000, 0}, handBack1200, 0, 1800, Then::kVoidTheOrder, 0},
      // The hand-back reversed part of the payment: it is refunded, so it is not voided as well.
      {"cash from a larger note, lowered below what was paid, then its payment voided",
       {PaidCash(3000, 5000)}, 1800,
       {"completed", "paid", 1800, 2000, 0}, handBack1200, 0, 1800, Then::kVoidTheCashPayment, 1800},
      {"cash from a larger note, lowered but still above what was paid, then the order voided",
       {PaidCash(3000, 5000)}, 3200,
       {"open", "partially_paid", 3000, 2000, 200}, {}, 0, 3000, Then::kVoidTheOrder, 0},
  };

  auto reconciliation = [&] {
    auto r =
        s.Get("/v1/reports/reconciliation?startDate=" + httplib::detail::encode_query_param(FormatRFC3339(from)) +
              "&endDate=" + httplib::detail::encode_query_param(FormatRFC3339(Clock::now() + std::chrono::hours(1))));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  auto ok = [](const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  int keys = 0;
  auto key = [&] { return "edit-settlement-" + std::to_string(++keys); };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = reconciliation();
    const std::string shift = s.Shift(s.manager, "staff-manager", kFloat);
    auto drawer = [&] { return s.ShiftState(shift)["expectedCash"].get<int64_t>() - kFloat; };
    const Json created = s.Create(SalesShop::OrderBody(shift, {{sandwich, 1}}, c.payments), s.manager);
    const std::string order = created["id"];
    const size_t movesBefore = s.Movements(shift).size();
    const Json editedItems = {{{"productId", productOfPrice.at(c.editedTotal)}, {"quantity", 1}}};

    // The quote of the edit tells the till, before it is saved, the change that saving it
    // hands back from the drawer: what the edit's movements below take out.
    int64_t handsBack = 0;
    for (const auto& [type, purpose, amount] : c.handedBack)
      handsBack += type == "cash_out" || type == "refund" ? amount : -amount;
    const Json quoted = ok(s.Post("/v1/orders/quote", {{"orderId", order}, {"items", editedItems}}, s.manager));
    EXPECT_EQ(quoted["changeAmount"], handsBack);
    // And the card money it gives back, which the cashier refunds on the card terminal.
    const Json byCardQuoted =
        c.refundedByCard > 0 ? Json::array({{{"paymentMethod", "card"}, {"amount", c.refundedByCard}}}) : Json::array();
    EXPECT_EQ(quoted.value("editRefunds", Json::array()), byCardQuoted);

    const Json edited = ok(s.Put("/v1/orders/" + order, {{"items", editedItems}}, s.manager));
    EXPECT_EQ(edited["grandTotal"], c.editedTotal);
    EXPECT_EQ(edited["status"], c.settled.status);
    EXPECT_EQ(edited["paymentStatus"], c.settled.paymentStatus);
    EXPECT_EQ(edited["paidAmount"], c.settled.paid);
    EXPECT_EQ(edited["changeAmount"], c.settled.change);
    EXPECT_EQ(edited["balanceAmount"], c.settled.due);
    // The order as stored reads the same as the edit's answer.
    const Json stored = s.Order(order);
    EXPECT_EQ(stored["changeAmount"], edited["changeAmount"]);
    EXPECT_EQ(stored["paidAmount"], edited["paidAmount"]);

    const Moves moves = s.Movements(shift);
    EXPECT_EQ(Moves(moves.begin() + static_cast<std::ptrdiff_t>(movesBefore), moves.end()), c.handedBack);
    // Every hand-back is a refund row against the payment it comes from.
    int64_t byCard = 0, byCash = 0;
    for (const auto& row : RowsOfKind(edited, "refund")) {
      EXPECT_EQ(row["reversedPaymentId"].get<std::string>().empty(), false);
      (row["paymentMethod"] == "card" ? byCard : byCash) += row["amount"].get<int64_t>();
    }
    EXPECT_EQ(byCard, c.refundedByCard);
    EXPECT_EQ(byCash, handsBack);
    EXPECT_EQ(drawer(), c.drawer);

    switch (c.then) {
      case Then::kNothing:
        break;
      case Then::kRefundTheRest: {
        const Json o = ok(s.Post("/v1/orders/" + order + "/refunds",
                                 {{"mode", "amount_only"}, {"amount", c.editedTotal}, {"shiftId", shift},
                                  {"reason", "cold"}, {"idempotencyKey", key()}},
                                 s.manager));
        EXPECT_EQ(o["paymentStatus"], "refunded");
        EXPECT_EQ(o["changeAmount"], 0);
        // Nothing is left to give back: the hand-back already went.
        EXPECT_EQ(ErrorText(s.Post("/v1/orders/" + order + "/refunds",
                                   {{"mode", "amount_only"}, {"amount", 1}, {"shiftId", shift}, {"reason", "cold"},
                                    {"idempotencyKey", key()}},
                                   s.manager)),
                  "order has no refundable balance");
        break;
      }
      case Then::kVoidTheOrder: {
        const Json o =
            ok(s.Post("/v1/orders/" + order + "/void",
                      {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", key()}}, s.manager));
        EXPECT_EQ(o["status"], "voided");
        EXPECT_EQ(o["changeAmount"], 0);
        break;
      }
      case Then::kVoidTheCashPayment: {
        const std::string payment = RowsOfKind(edited, "payment")[0]["id"];
        EXPECT_EQ(ErrorText(s.Post("/v1/orders/" + order + "/payments/" + payment + "/void",
                                   {{"shiftId", shift}, {"reason", "wrong method"}, {"idempotencyKey", key()}},
                                   s.manager)),
                  "payment already has a refund or void reversal");
        const Json o = s.Order(order);
        EXPECT_EQ(o["paymentStatus"], "paid");
        EXPECT_EQ(o["paidAmount"], c.editedTotal);
        break;
      }
    }
    const int64_t atEnd = drawer();
    EXPECT_EQ(atEnd, c.then == Then::kNothing ? c.drawer : c.drawerAtEnd);

    ok(s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", kFloat + atEnd}}, s.manager));
    const Json after = reconciliation();
    EXPECT_EQ(after["expectedCash"].get<int64_t>() - before["expectedCash"].get<int64_t>(), atEnd) << after.dump();
    EXPECT_EQ(after["cashSales"].get<int64_t>() + after["cashIn"].get<int64_t>() - after["cashRefunds"].get<int64_t>() -
                  after["cashExpenses"].get<int64_t>() - after["cashOut"].get<int64_t>(),
              after["expectedCash"].get<int64_t>());
  }
}

// An order paid by several methods and edited below what they paid: the quote names, method
// by method, the refunds that saving the edit then writes, and the cash it hands back.
TEST(SaleEditSettlementTest, AnEditsQuoteNamesTheRefundsItsSaveWritesByEachMethod) {
  SalesShop s;
  s.NoTax();
  const std::string sandwich = s.Product("Club Sandwich", 3500);
  const std::string croissant = s.Product("Croissant", 900);
  const std::string shift = s.Shift(s.manager, "staff-manager", 100000);

  struct Case {
    const char* name;
    std::vector<Json> payments;  // taken one after another on an order of 35.00, 1.00 short
    int64_t change;              // the cash the edit down to 9.00 hands back
    Json refunds;                // what it refunds by each other method
  };
  Json bank = PaidCard(1000);
  bank["paymentMethod"] = "bank";
  const Case cases[] = {
      {"card alone", {PaidCard(3400)}, 0, {{{"paymentMethod", "card"}, {"amount", 2500}}}},
      {"cash and card", {PaidCash(2000), PaidCard(1400)}, 2000, {{{"paymentMethod", "card"}, {"amount", 500}}}},
      // Newest payment first: the bank transfer goes back whole, then the card's part.
      {"card then a bank transfer", {PaidCard(2400), bank}, 0,
       {{{"paymentMethod", "bank"}, {"amount", 1000}}, {{"paymentMethod", "card"}, {"amount", 1500}}}},
      {"cash alone", {PaidCash(3400)}, 2500, Json::array()},
  };
  auto ok = [](const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string order = s.Create(SalesShop::OrderBody(shift, {{sandwich, 1}}), s.manager)["id"];
    for (Json p : c.payments) {
      p["shiftId"] = shift;
      ok(s.Post("/v1/orders/" + order + "/payments", p, s.manager));
    }
    const Json items = {{{"productId", croissant}, {"quantity", 1}}};
    const Json quoted = ok(s.Post("/v1/orders/quote", {{"orderId", order}, {"items", items}}, s.manager));
    EXPECT_EQ(quoted["balanceAmount"], 0);
    EXPECT_EQ(quoted["changeAmount"], c.change);
    EXPECT_EQ(quoted.value("editRefunds", Json::array()), c.refunds) << quoted.dump();

    // The save writes those refunds, one per payment it gives back from, and the cash it hands
    // back as refunds of the cash payments, so the order keeps no change of its own.
    const Json edited = ok(s.Put("/v1/orders/" + order, {{"items", items}}, s.manager));
    EXPECT_EQ(edited["status"], "completed");
    EXPECT_EQ(edited["changeAmount"], 0);
    EXPECT_EQ(edited["paidAmount"], 900);
    EXPECT_FALSE(edited.contains("editRefunds"));
    Json written = Json::array();
    int64_t cash = 0;
    for (const auto& row : RowsOfKind(edited, "refund")) {
      if (row["paymentMethod"] == "cash") {
        cash += row["amount"].get<int64_t>();
        continue;
      }
      auto it = std::find_if(written.begin(), written.end(),
                             [&](const Json& w) { return w["paymentMethod"] == row["paymentMethod"]; });
      if (it == written.end()) written.push_back({{"paymentMethod", row["paymentMethod"]}, {"amount", row["amount"]}});
      else (*it)["amount"] = (*it)["amount"].get<int64_t>() + row["amount"].get<int64_t>();
    }
    EXPECT_EQ(written, c.refunds);
    EXPECT_EQ(cash, c.change);
  }
}

}  // namespace
}  // namespace pos::test
