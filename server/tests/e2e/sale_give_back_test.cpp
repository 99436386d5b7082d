// What an edit below what was paid hands back, over HTTP: it is a reversal of the payment it
// comes from, whatever the method, so no later void, refund, edit or payment hands the same
// money back again or books money that never came in. After every step of a sequence the money
// the shop holds for the order (the drawer's gain and the card takings net of refunds) equals
// what the order reads as paid and what its shift counts as sales, and is never below nothing;
// orders stored by an earlier version, whose cash hand-back was a drawer movement alone, are
// read the same way. Then the figures by method of every report add up to the net sales.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include "fake_cloud.h"
#include "sales_fixtures.h"
#include "util/strings.h"
#include "util/timeutil.h"

namespace pos::test {
namespace sale_give_back {

constexpr int64_t kFloat = 100000;  // every sequence's shift opens with it
constexpr const char* kReversed = "payment already has a refund or void reversal";

Json Cash(int64_t amount, std::optional<int64_t> tender = std::nullopt) {
  Json p{{"amount", amount}, {"paymentMethod", "cash"}};
  if (tender) p["tenderAmount"] = *tender;
  return p;
}
Json Card(int64_t amount) { return Json{{"amount", amount}, {"paymentMethod", "card"}}; }

// One thing done to the order.
struct Step {
  enum Kind {
    kEdit,             // the single line becomes the dish priced `amount`
    kPay,              // `payment` taken on the order
    kVoidPayment,      // the payment of method `method` voided
    kRefund,           // an amount refund of `amount`
    kVoidOrder,        // the whole order voided
    kStoredByOldCode,  // the last edit's cash hand-back rewritten as an earlier version stored it
  } kind;
  int64_t amount = 0;
  Json payment = nullptr;
  std::string method;
  std::string refusal;  // the error the step is refused with; "" when it succeeds
  int64_t paid = 0;     // what the order reads as paid afterwards
};

Step Edit(int64_t total, int64_t paid) { return {Step::kEdit, total, nullptr, "", "", paid}; }
Step Pay(Json payment, int64_t paid) { return {Step::kPay, 0, std::move(payment), "", "", paid}; }
Step VoidPayment(std::string method, int64_t paid, std::string refusal = "") {
  return {Step::kVoidPayment, 0, nullptr, std::move(method), std::move(refusal), paid};
}
Step Refund(int64_t amount, int64_t paid, std::string refusal = "") {
  return {Step::kRefund, amount, nullptr, "", std::move(refusal), paid};
}
Step VoidOrder() { return {Step::kVoidOrder, 0, nullptr, "", "", 0}; }
Step StoredByOldCode() { return {Step::kStoredByOldCode}; }

struct Sequence {
  const char* name;
  Json payments;  // taken with the order of 70.00
  int64_t paid;   // what the order reads as paid after its creation
  std::vector<Step> steps;
};

struct GiveBackShop : SalesShop {
  std::map<int64_t, std::string> dishOfPrice;
  explicit GiveBackShop(std::map<std::string, std::string> env = {}) : SalesShop(std::move(env)) {
    NoTax();
    for (int64_t price : {900, 3800, 5000, 7000}) dishOfPrice[price] = Product("Dish " + std::to_string(price), price);
  }
  Json Lines(int64_t price) const { return Json::array({{{"productId", dishOfPrice.at(price)}, {"quantity", 1}}}); }

  // Rewrites the cash an edit handed back as refunds of its payments into the shape an earlier
  // version stored: no row against the payment, the drawer's leg a cash out of change that
  // names the order, and the order reading the whole payment as paid with that change.
  void AsStoredByOldCode(const std::string& order) const {
    std::vector<std::pair<std::string, int64_t>> handedBack;
    db->Query("SELECT id, amount FROM payments WHERE order_id = ? AND kind = 'refund' AND payment_method = 'cash'",
              {order}, [&](const db::Row& r) { handedBack.emplace_back(r.Text(0), r.Int(1)); });
    ASSERT_FALSE(handedBack.empty());
    for (const auto& [id, amount] : handedBack) {
      db->Exec("UPDATE cash_movements SET type = 'cash_out', purpose = 'order_change', reference_id = ?, note = "
               "'Automatic cash adjustment after order settlement update' WHERE reference_id = ?",
               {order, id});
      db->Exec("DELETE FROM payments WHERE id = ?", {id});
      db->Exec("UPDATE orders SET paid_amount = paid_amount + ?, change_amount = change_amount + ? WHERE id = ?",
               {amount, amount, order});
    }
  }
};

TEST(SaleGiveBackTest, WhatAnEditHandsBackIsNeverHandedBackAgain) {
  GiveBackShop s;
  const Sequence sequences[] = {
      {"cash 30.00 edited to 9.00, then its payment voided",
       Json::array({Cash(3000)}),
       3000,
       {Edit(900, 900), VoidPayment("cash", 900, kReversed)}},
      {"cash 20.00 and card 20.00 edited to 9.00, then either payment voided",
       Json::array({Cash(2000), Card(2000)}),
       4000,
       {Edit(900, 900), VoidPayment("cash", 900, kReversed), VoidPayment("card", 900, kReversed)}},
      {"cash 20.00 and card 30.00 edited to 38.00, then the card voided and paid again by card",
       Json::array({Cash(2000), Card(3000)}),
       5000,
       {Edit(3800, 3800), VoidPayment("card", 800), Pay(Card(3000), 3800)}},
      {"card 30.00 and cash 10.00 edited to 38.00, then the card voided and paid again in cash from a note",
       Json::array({Card(3000), Cash(1000)}),
       4000,
       {Edit(3800, 3800), VoidPayment("cash", 3800, kReversed), VoidPayment("card", 800),
        Pay(Cash(3000, 5000), 3800)}},
      {"cash 30.00 edited to 50.00, voided and paid by card, then edited to 9.00",
       Json::array({Cash(3000)}),
       3000,
       {Edit(5000, 3000), VoidPayment("cash", 0), Pay(Card(1000), 1000), Pay(Cash(500), 1500), Edit(900, 900),
        VoidPayment("card", 900, kReversed), VoidPayment("cash", 900, kReversed)}},
      {"cash 30.00 from a 50.00 note edited to 9.00, then refunded in full and once more",
       Json::array({Cash(3000, 5000)}),
       3000,
       {Edit(900, 900), Refund(900, 0), Refund(100, 0, "order has no refundable balance")}},
      {"cash 30.00 and card 10.00 edited to 9.00, then the order voided",
       Json::array({Cash(3000), Card(1000)}),
       4000,
       {Edit(900, 900), VoidOrder()}},
      {"cash 30.00 edited to 50.00 and then to 9.00, part refunded, then the order voided",
       Json::array({Cash(3000)}),
       3000,
       {Edit(5000, 3000), Edit(900, 900), Refund(500, 400), Refund(400, 0)}},
      // Orders an earlier version stored: the hand-back is a drawer movement alone.
      {"stored earlier: cash 30.00 edited to 9.00, then its payment voided and the order refunded",
       Json::array({Cash(3000)}),
       3000,
       {Edit(900, 900), StoredByOldCode(), VoidPayment("cash", 900, kReversed), Refund(1000, 900,
        "refund amount exceeds refundable balance"), Refund(900, 0)}},
      {"stored earlier: cash 20.00 and card 30.00 edited to 38.00, then the card voided and paid again",
       Json::array({Cash(2000), Card(3000)}),
       5000,
       {Edit(3800, 3800), StoredByOldCode(), VoidPayment("cash", 3800, kReversed), VoidPayment("card", 800),
        Pay(Card(3000), 3800)}},
      {"stored earlier: cash 20.00 and card 20.00 edited to 9.00, then the order voided",
       Json::array({Cash(2000), Card(2000)}),
       4000,
       {Edit(900, 900), StoredByOldCode(), VoidOrder()}},
  };

  int keys = 0;
  auto key = [&] { return "give-back-" + std::to_string(++keys); };
  for (const auto& seq : sequences) {
    SCOPED_TRACE(seq.name);
    const std::string shift = s.Shift(s.manager, "staff-manager", kFloat);
    const std::string order =
        s.Create(SalesShop::OrderBody(shift, {{s.dishOfPrice.at(7000), 1}}, seq.payments), s.manager)["id"];
    bool storedByOldCode = false;
    // Until the next write recomputes it, an order stored earlier reads the whole payment as
    // paid and the cash handed back as change: it kept what was paid less that change.
    bool readsAsStoredEarlier = false;

    // The money the shop holds for the order against what the order and its shift say.
    auto check = [&](int64_t paid, const std::string& when) {
      SCOPED_TRACE(when);
      const Json o = s.Order(order);
      const Json sh = s.ShiftState(shift);
      const int64_t drawer = sh["expectedCash"].get<int64_t>() - kFloat;
      int64_t card = 0;
      for (const auto& p : o["payments"])
        if (p["paymentMethod"] == "card")
          card += p["kind"] == "payment" ? p["amount"].get<int64_t>() : -p["amount"].get<int64_t>();
      const int64_t kept = o["paidAmount"].get<int64_t>() -
                           (readsAsStoredEarlier ? o["changeAmount"].get<int64_t>() : int64_t{0});
      EXPECT_GE(drawer, 0);
      EXPECT_GE(card, 0);
      EXPECT_EQ(kept, paid);
      EXPECT_EQ(drawer + card, paid) << "drawer " << drawer << ", card " << card;
      // The shift's sales are what the shop kept; an order stored earlier keeps the figure
      // its shift counted then.
      if (!storedByOldCode) EXPECT_EQ(sh["totalSales"], paid);
      if (o["status"] != "voided")
        EXPECT_EQ(o["balanceAmount"], std::max<int64_t>(0, o["netTotalAmount"].get<int64_t>() - paid));
    };
    check(seq.paid, "created");

    int n = 0;
    for (const auto& step : seq.steps) {
      const std::string when = "step " + std::to_string(++n);
      Reply r;
      switch (step.kind) {
        case Step::kEdit:
          r = s.Put("/v1/orders/" + order, {{"items", s.Lines(step.amount)}}, s.manager);
          break;
        case Step::kPay: {
          Json p = step.payment;
          p["shiftId"] = shift;
          r = s.Post("/v1/orders/" + order + "/payments", p, s.manager);
          break;
        }
        case Step::kVoidPayment: {
          std::string payment;
          const Json before = s.Order(order);
          for (const auto& p : before["payments"])
            if (p["kind"] == "payment" && p["paymentMethod"] == step.method) payment = p["id"].get<std::string>();
          r = s.Post("/v1/orders/" + order + "/payments/" + payment + "/void",
                     {{"shiftId", shift}, {"reason", "wrong method"}, {"idempotencyKey", key()}}, s.owner);
          break;
        }
        case Step::kRefund:
          r = s.Post("/v1/orders/" + order + "/refunds",
                     {{"mode", "amount_only"}, {"amount", step.amount}, {"shiftId", shift}, {"reason", "cold"},
                      {"idempotencyKey", key()}},
                     s.owner);
          break;
        case Step::kVoidOrder:
          r = s.Post("/v1/orders/" + order + "/void",
                     {{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", key()}}, s.owner);
          break;
        case Step::kStoredByOldCode:
          s.AsStoredByOldCode(order);
          storedByOldCode = readsAsStoredEarlier = true;
          check(seq.steps[n - 2].paid, when);
          continue;
      }
      ASSERT_TRUE(!r.body.empty() && r.body[0] == '{') << when << ": " << r.status << " " << r.body;
      if (step.refusal.empty()) {
        EXPECT_EQ(r.status, 200) << when << ": " << r.body;
        readsAsStoredEarlier = false;
      } else {
        EXPECT_EQ(ErrorText(r), step.refusal) << when << ": " << r.body;
      }
      check(step.paid, when);
    }
    // Nothing was written as coming back into the drawer for the order.
    EXPECT_EQ(s.Count("SELECT COUNT(*) FROM cash_movements WHERE shift_id = ? AND type = 'cash_in'", {shift}), 0);
    ASSERT_EQ(s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", kFloat}}, s.manager).status, 200);
  }
}

// An edit's hand-back is a refund of its payment on every figure by method: the day's and the
// shift's breakdowns, the dashboard's split, the shift's sales and the day sent to the cloud
// all add up to what was sold.
TEST(SaleGiveBackTest, FiguresByMethodAddUpToNetSalesAfterEditsBelowWhatWasPaid) {
  FakeCloud cloud;
  Json account = DemoAccount();
  account.erase("catalog");
  cloud.SetAccount(1001, account);
  cloud.AcceptDeviceToken(account["deviceToken"]);
  GiveBackShop s({{"CLOUD_API_URL", cloud.BaseURL()}});
  // The day goes out only with the cloud's key, which setup stores before the server starts.
  s.shop.server.reset();
  std::string out;
  ASSERT_EQ(RunSetup(s.shop.dir.path(), {"--cloud-api-key", "give-back-api-key"}, &out), 0) << out;
  TestServer::Options o;
  o.workDir = s.shop.dir.path();
  o.env = {{"CLOUD_API_URL", cloud.BaseURL()}};
  s.shop.server = std::make_unique<TestServer>(o);
  s.owner = SignIn(*s.shop, "staff-owner", "1111");
  s.manager = SignIn(*s.shop, "staff-manager", "2222");
  const std::string shift = s.Shift(s.manager, "staff-manager", kFloat);

  // Cash 30.00 on 70.00 edited to 9.00; card 50.00 on 70.00 edited to 38.00; cash 20.00 and
  // card 30.00 on 70.00 edited to 38.00; and a sale of 50.00 left as it was.
  const std::pair<Json, int64_t> sales[] = {{Json::array({Cash(3000)}), 900},
                                            {Json::array({Card(5000)}), 3800},
                                            {Json::array({Cash(2000), Card(3000)}), 3800}};
  for (const auto& [payments, edited] : sales) {
    const std::string order =
        s.Create(SalesShop::OrderBody(shift, {{s.dishOfPrice.at(7000), 1}}, payments), s.manager)["id"];
    ASSERT_EQ(s.Put("/v1/orders/" + order, {{"items", s.Lines(edited)}}, s.manager).status, 200);
  }
  s.Create(SalesShop::OrderBody(shift, {{s.dishOfPrice.at(5000), 1}}, Json::array({Card(5000)})), s.manager);
  constexpr int64_t kSold = 900 + 3800 + 3800 + 5000;
  constexpr int64_t kCash = 900 + 800, kCard = 3800 + 3000 + 5000;

  auto data = [&](const std::string& path) {
    const Reply r = s.Get(path, s.owner);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json()["data"];
  };
  auto breakdown = [](const Json& entries) {
    std::map<std::string, int64_t> out;
    for (const auto& e : entries) out[e["paymentMethod"]] += e["netTotal"].get<int64_t>();
    return out;
  };
  const std::map<std::string, int64_t> byMethod{{"card", kCard}, {"cash", kCash}};

  const Json daily = data("/v1/reports/daily");
  EXPECT_EQ(daily["netSales"], kSold);
  EXPECT_EQ(breakdown(daily["paymentBreakdown"]), byMethod);
  const Json shiftReport = data("/v1/reports/shift");
  EXPECT_EQ(shiftReport["netSales"], kSold);
  EXPECT_EQ(breakdown(shiftReport["paymentBreakdown"]), byMethod);
  const std::string today = LocalDate(Now());
  const Json dashboard = data("/v1/reports/dashboard?from=" + today + "&to=" + today);
  EXPECT_EQ(dashboard["current"]["netSales"], kSold);
  std::map<std::string, int64_t> split;
  for (const auto& b : dashboard["byPayment"]) split[b["key"]] += b["amount"].get<int64_t>();
  EXPECT_EQ(split, byMethod);
  const Json sh = s.ShiftState(shift);
  EXPECT_EQ(sh["totalSales"], kSold);
  EXPECT_EQ(sh["totalCardPayments"], kCard);
  EXPECT_EQ(sh["expectedCash"], kFloat + kCash);

  // Closing the shift sends the day at once.
  ASSERT_EQ(s.Post("/v1/shifts/" + shift + "/close", {{"closingCash", kFloat + kCash}}, s.manager).status, 200);
  const Json expected{{"licenseId", 1001},    {"reportDate", today + "T00:00:00Z"},
                      {"grossSales", kSold},  {"purchases", 0},
                      {"voidedAmount", 0},    {"discounts", 0},
                      {"cashAmount", kCash},  {"cardAmount", kCard},
                      {"creditAmount", 0}};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until &&
         (cloud.SalesReports().empty() || cloud.SalesReports().back().dump() != expected.dump()))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(cloud.SalesReports().empty()) << s.server().Stderr();
  EXPECT_EQ(cloud.SalesReports().back().dump(), expected.dump());
}

}  // namespace sale_give_back
}  // namespace pos::test
