// Shifts, cash movements and expenses over HTTP against the demo shop: opening and
// closing with exact drawer figures, who may book on which shift, all-or-nothing
// writes, the shift-close guard, and the expense report.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <regex>
#include <thread>

#include "db/sqlite.h"
#include "test_server.h"

namespace pos::test {
namespace {

// Gives an empty string when the reply holds no error, so comparing the message of an unexpected
// success fails as a plain mismatch instead of throwing.
std::string ShiftMsg(const Reply& r) {
  auto j = r.json();
  return j.contains("error") ? j["error"]["message"].get<std::string>() : std::string();
}

// Opens the database file the running server works on, so a test can plant rows the API would not
// write and read columns as they are stored.
std::shared_ptr<db::Database> ShiftDb(const DemoShop& shop) {
  return db::Database::Open((shop->dir() / "data" / "pos.db").string());
}

// Replaces a staff member's permission overrides (key -> "allow" or "deny").
void ShiftGrant(const DemoShop& shop, const std::string& owner, const std::string& staffId,
                const std::vector<std::pair<std::string, std::string>>& keys) {
  // The request carries the whole list, so keys left out lose their override, and an empty list
  // puts the staff member back on the role's own rights.
  Json list = Json::array();
  for (const auto& [k, e] : keys) list.push_back({{"permissionKey", k}, {"effect", e}});
  auto r = shop->PutJ("/v1/permissions/staff/" + staffId, {{"policies", list}}, owner);
  // A fatal failure here leaves only this helper; the calling test goes on.
  ASSERT_EQ(r.status, 200) << r.body;
}

// Returns the data of the new shift. It uses EXPECT because a function with a return value cannot
// hold a fatal assertion.
Json ShiftOpenFor(const DemoShop& shop, const std::string& token, const std::string& staffId, int64_t cash) {
  auto r = shop->PostJ("/v1/shifts/open", {{"staffId", staffId}, {"openingCash", cash}}, token);
  EXPECT_EQ(r.status, 201) << r.body;
  return r.json()["data"];
}

// The payment rows the order engine would write: one order on the shift and its payments.
void ShiftPayments(const DemoShop& shop, const std::string& shiftId,
                   const std::vector<std::tuple<std::string, std::string, int64_t>>& rows) {
  auto db = ShiftDb(shop);
  // Static, so that order ids and numbers stay distinct when a test calls this more than once: the
  // first call uses number 90001, the next 90002.
  static int orderNo = 0;
  std::string orderId = "order-" + shiftId + "-" + std::to_string(++orderNo);
  Time now = Now();
  db->Exec(
      "INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
      "subtotal_amount, grand_total, start_time, license_id, shift_id, opened_by_user_id) "
      "VALUES (?, ?, 'in_shop', 'pos', 'counter', 'completed', 'paid', 0, 0, ?, 1001, ?, 'staff-cashier')",
      {orderId, 90000 + orderNo, now, shiftId});
  // Numbers the payments within the order, giving ids that end in -p1, -p2 and so on.
  int n = 0;
  // Refund amounts are passed and stored as positive numbers; the kind column alone tells them
  // from payments. No cash movements are written here, so a test that needs the drawer side must
  // book it itself.
  for (const auto& [kind, method, amount] : rows)
    db->Exec(
        "INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, 'completed', ?, ?, 1001, ?, ?, ?)",
        {orderId + "-p" + std::to_string(++n), orderId, amount, method, kind, now, shiftId, now, now});
}

// Times of the expense answers: milliseconds and a zone offset.
const std::regex kShiftMillisTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))");

// Hands back the reply unchecked, because many callers expect a refusal.
Reply ShiftMove(const DemoShop& shop, const std::string& token, const std::string& shiftId, Json body) {
  return shop->PostJ("/v1/shifts/" + shiftId + "/cash-movements", body, token);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own shop and no shift
// left open by another. The three tokens stand for three levels of rights, which the tests play
// against each other.
class ShiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = SignIn(*shop, "staff-owner", "1111");
    manager = SignIn(*shop, "staff-manager", "2222");
    cashier = SignIn(*shop, "staff-cashier", "3333");
  }
  DemoShop shop;
  std::string owner, manager, cashier;
};

TEST_F(ShiftTest, OpenOnlyForYourselfAndOnlyOnce) {
  auto s = ShiftOpenFor(shop, cashier, "staff-cashier", 500);
  EXPECT_EQ(s["staffId"], "staff-cashier");
  EXPECT_EQ(s["status"], "open");
  EXPECT_EQ(s["openingCash"], 500);
  // With no movements yet, the expected cash is just the opening cash.
  EXPECT_EQ(s["expectedCash"], 500);
  EXPECT_EQ(s["licenseId"], 1001);

  // The first case relies on the cashier's shift opened above still being open. The 403 cases show
  // that opening for someone else is refused even to the owner, and the last two that a wrongly
  // typed field or a body that is no object fails before any rule about shifts.
  struct Case {
    std::string token;
    Json body;
    int status;
    std::string message;
  } cases[] = {
      {cashier, {{"staffId", "staff-cashier"}, {"openingCash", 100}}, 400, "staff already has an active shift"},
      {cashier, {{"openingCash", 500}}, 400, "staffId is required"},
      {cashier, {{"staffId", "staff-manager"}, {"openingCash", 500}}, 403, "Forbidden"},
      {owner, {{"staffId", "staff-manager"}, {"openingCash", 500}}, 403, "Forbidden"},
      {manager, {{"staffId", "staff-manager"}, {"openingCash", -1}}, 400, "opening cash cannot be negative"},
      {manager, {{"staffId", 7}}, 400, "invalid request body"},
      {manager, Json::array(), 400, "invalid request body"},
  };
  for (const auto& c : cases) {
    auto r = shop->PostJ("/v1/shifts/open", c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(ShiftMsg(r), c.message) << c.body.dump();
  }
  // Nobody opened a shift for the manager.
  auto none = shop->GetJ("/v1/shifts/active?staffId=staff-manager", owner);
  // The refused requests above must not have left a shift behind for the manager.
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(ShiftMsg(none), "active shift not found");
  // Indexing a missing key of a non-const Json yields null, so comparing with nullptr holds for a
  // field that is left out. This call also opens the second shift that the status=open list below
  // counts.
  EXPECT_EQ(ShiftOpenFor(shop, owner, "staff-owner", 0)["expectedCash"], nullptr);  // 0 is left out

  auto active = shop->GetJ("/v1/shifts/active?staffId=staff-cashier", cashier);
  ASSERT_EQ(active.status, 200) << active.body;
  EXPECT_EQ(active.json()["data"]["id"], s["id"]);
  EXPECT_EQ(active.json()["data"]["staff"]["name"], "Chloe Cashier");
  // The text differs from the "staffId is required" of the open request, because here the id comes
  // from the query.
  EXPECT_EQ(ShiftMsg(shop->GetJ("/v1/shifts/active", cashier)), "staffId query parameter is required");
  auto missing = shop->GetJ("/v1/shifts/no-such-shift", cashier);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ShiftMsg(missing), "shift not found");
  auto moves = shop->GetJ("/v1/shifts/no-such-shift/cash-movements", cashier);
  // For an unknown shift the movement list answers 400 with the bare record message, unlike the
  // 404 of the shift itself.
  EXPECT_EQ(moves.status, 400);
  EXPECT_EQ(ShiftMsg(moves), "record not found");
  // The cashier's and the owner's shifts.
  EXPECT_EQ(shop->GetJ("/v1/shifts?status=open", cashier).json()["data"].size(), 2u);
  // An unknown status filter gives an empty list, neither an error nor the unfiltered list.
  EXPECT_EQ(shop->GetJ("/v1/shifts?status=weird", cashier).json()["data"], Json::array());
}

TEST_F(ShiftTest, ConcurrentOpensLeaveOneOpenShift) {
  constexpr int kTries = 12;
  // Atomic because all the threads count into them. The threads also capture the locals by
  // reference, so they must be joined before the test returns.
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < kTries; ++i)
    ts.emplace_back([&] {
      auto r = shop->PostJ("/v1/shifts/open", {{"staffId", "staff-manager"}, {"openingCash", 100}}, manager);
      // A reply that is neither of the two expected ones raises no counter, so the totals below
      // come out short and the test fails.
      if (r.status == 201) ++created;
      else if (r.status == 400 && ShiftMsg(r) == "staff already has an active shift") ++refused;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(refused.load(), kTries - 1);
  // The replies alone could hide a second row, so the table is counted as well.
  EXPECT_EQ(ShiftDb(shop)->QueryInt("SELECT COUNT(*) FROM shifts WHERE staff_id = 'staff-manager'"), 1);
}

TEST_F(ShiftTest, CashMovementTypesAndPurposesAreNormalised) {
  std::string id = ShiftOpenFor(shop, cashier, "staff-cashier", 0)["id"];
  // The type is stored in lower case. A cash_out keeps the purpose order_change, while another
  // text such as "lunch" becomes drawer_withdrawal. For sale and refund the purpose follows the
  // type, whatever was sent. The other types here keep the purpose they were given, with general
  // as the default.
  struct Case {
    Json body;
    std::string type, purpose;
  } cases[] = {
      {{{"type", "CASH_OUT"}, {"amount", 100}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "cash_out"}, {"amount", 100}, {"purpose", "lunch"}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "cash_out"}, {"amount", 100}, {"purpose", "order_change"}}, "cash_out", "order_change"},
      {{{"type", "Sale"}, {"amount", 100}, {"purpose", "general"}}, "sale", "sale"},
      {{{"type", "refund"}, {"amount", 100}, {"purpose", "general"}}, "refund", "refund"},
      {{{"type", "cash_in"}, {"amount", 100}}, "cash_in", "general"},
      {{{"type", "cash_in"}, {"amount", 100}, {"purpose", ""}}, "cash_in", "general"},
      {{{"type", "cash_in"}, {"amount", 100}, {"purpose", "float_top_up"}}, "cash_in", "float_top_up"},
      {{{"type", "Tip"}, {"amount", 100}}, "tip", "general"},
  };
  for (const auto& c : cases) {
    auto r = ShiftMove(shop, cashier, id, c.body);
    ASSERT_EQ(r.status, 201) << c.body.dump() << r.body;
    auto d = r.json()["data"];
    EXPECT_EQ(d["type"], c.type) << c.body.dump();
    EXPECT_EQ(d["purpose"], c.purpose) << c.body.dump();
    EXPECT_EQ(d["shiftId"], id);
    EXPECT_EQ(d["createdById"], "staff-cashier");
    EXPECT_EQ(d["licenseId"], 1001);
  }
  // The last case sends the amount as text: it is refused as a malformed body, not read as the
  // number 5.
  struct Bad {
    Json body;
    std::string message;
  } bad[] = {
      {{{"type", "cash_in"}, {"amount", 0}}, "amount must be greater than zero"},
      {{{"type", "cash_in"}, {"amount", -5}}, "amount must be greater than zero"},
      {{{"type", ""}, {"amount", 5}}, "movement type is required"},
      {{{"type", "cash_in"}, {"amount", "5"}}, "invalid request body"},
  };
  for (const auto& b : bad) {
    auto r = ShiftMove(shop, cashier, id, b.body);
    EXPECT_EQ(r.status, 400) << b.body.dump();
    EXPECT_EQ(ShiftMsg(r), b.message) << b.body.dump();
  }
  auto list = shop->GetJ("/v1/shifts/" + id + "/cash-movements", cashier).json()["data"];
  // Only the nine accepted movements are listed, so the four refused ones stored nothing.
  EXPECT_EQ(list.size(), std::size(cases));
  EXPECT_EQ(list[0]["type"], "cash_out");  // oldest first
}

// Opening 10000; a cash sale of 2500 and a card sale of 4000; a card refund of 300 and a
// cash refund of 200; a drawer withdrawal of 1000 and a cash expense of 500. Only cash
// moves the drawer: expected 10000 + 2500 - 1000 - 200 - 500 = 10800.
TEST_F(ShiftTest, ExpectedCashAndDifferenceAtClose) {
  // The cashier's role does not cover expenses, so without this grant the expense below would be
  // answered with 403.
  ShiftGrant(shop, owner, "staff-cashier", {{"expenses.manage", "allow"}, {"expenses.read", "allow"}});
  std::string id = ShiftOpenFor(shop, cashier, "staff-cashier", 10000)["id"];
  ShiftPayments(shop, id, {{"payment", "cash", 2500}, {"payment", "card", 4000}, {"refund", "card", 300},
                           {"refund", "cash", 200}, {"payment", "card", 999}});
  // The amount 999 is used by no other row, so it picks out just this payment. If it still
  // counted, the card total below would be 4699 instead of 3700.
  ShiftDb(shop)->Exec("UPDATE payments SET status = 'voided' WHERE amount = 999");  // not completed: not counted
  // ShiftPayments fills only the orders and payments tables, so the cash sale and the cash refund
  // are booked on the drawer here. Sales and card totals come from the payments, the drawer
  // figures from the movements.
  ASSERT_EQ(ShiftMove(shop, cashier, id, {{"type", "sale"}, {"amount", 2500}, {"referenceId", "pay-1"}}).status, 201);
  ASSERT_EQ(ShiftMove(shop, cashier, id, {{"type", "refund"}, {"amount", 200}, {"referenceId", "ref-1"}}).status, 201);
  ASSERT_EQ(ShiftMove(shop, cashier, id, {{"type", "cash_out"}, {"amount", 1000}}).status, 201);
  auto exp = shop->PostJ("/v1/expenses",
                         {{"shiftId", id}, {"category", "Supplies"}, {"description", "Milk"}, {"amount", 500}}, cashier);
  ASSERT_EQ(exp.status, 201) << exp.body;

  auto s = shop->GetJ("/v1/shifts/" + id, cashier).json()["data"];
  // Holds the sale movement of 2500; the opening 10000 is not part of it.
  EXPECT_EQ(s["totalCashIn"], 2500);
  // Only the withdrawal. The refund and the expense also lower the expected cash, but each has a
  // total of its own.
  EXPECT_EQ(s["totalCashOut"], 1000);
  EXPECT_EQ(s["totalRefunds"], 500);  // both refunds are reported
  EXPECT_EQ(s["totalExpenses"], 500);
  // Payments of both methods less both refunds: 6500 - 500 = 6000.
  EXPECT_EQ(s["totalSales"], 2500 + 4000 - 300 - 200);
  // 4000 - 300: a card refund comes off the card total.
  EXPECT_EQ(s["totalCardPayments"], 3700);
  EXPECT_EQ(s["expectedCash"], 10800);  // the card refund does not leave the drawer
  // The sale, the refund, the withdrawal, and the movement the server adds by itself for the
  // expense.
  EXPECT_EQ(s["cashMovements"].size(), 4u);

  auto closed = shop->PostJ("/v1/shifts/" + id + "/close", {{"closingCash", 10750}, {"closingNotes", "short"}}, cashier);
  ASSERT_EQ(closed.status, 200) << closed.body;
  auto c = closed.json()["data"];
  EXPECT_EQ(c["status"], "closed");
  EXPECT_EQ(c["expectedCash"], 10800);
  EXPECT_EQ(c["closingCash"], 10750);
  // Counted less expected, 10750 - 10800, so a negative figure means money is short.
  EXPECT_EQ(c["difference"], -50);
  EXPECT_EQ(c["closingNotes"], "short");
  EXPECT_TRUE(c.contains("closedAt"));

  auto again = shop->PostJ("/v1/shifts/" + id + "/close", {{"closingCash", 10750}}, cashier);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(ShiftMsg(again), "shift is already closed");
  auto late = ShiftMove(shop, cashier, id, {{"type", "cash_in"}, {"amount", 10}});
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(ShiftMsg(late), "cannot add cash movement to a closed shift");
  auto lateExpense = shop->PostJ(
      "/v1/expenses", {{"shiftId", id}, {"category", "Supplies"}, {"description", "Late"}, {"amount", 5}}, cashier);
  EXPECT_EQ(lateExpense.status, 400);
  EXPECT_EQ(ShiftMsg(lateExpense), "cannot record expense on a closed shift");
  // The closed figures stay as they were at close.
  auto after = shop->GetJ("/v1/shifts/" + id, cashier).json()["data"];
  EXPECT_EQ(after["expectedCash"], 10800);
  EXPECT_EQ(after["difference"], -50);
  // The list leaves the movements out of each shift, while reading a single shift carries them.
  EXPECT_EQ(shop->GetJ("/v1/shifts?status=closed", cashier).json()["data"][0]["cashMovements"], nullptr);

  // A drawer that paid out more than it held expects 0, and counting 0 is no difference.
  std::string m = ShiftOpenFor(shop, manager, "staff-manager", 0)["id"];
  ASSERT_EQ(ShiftMove(shop, manager, m, {{"type", "cash_out"}, {"amount", 500}}).status, 201);
  // 0 - 500 would give -500; the expected cash is held at 0, and the difference is taken from that
  // 0.
  auto zero = shop->PostJ("/v1/shifts/" + m + "/close", {{"closingCash", 0}}, manager).json()["data"];
  EXPECT_EQ(zero["expectedCash"], nullptr);  // 0, left out
  EXPECT_EQ(zero["difference"], nullptr);
  // This shift is closed already, yet the answer names the amount, so the amount is checked before
  // the shift's status.
  EXPECT_EQ(ShiftMsg(shop->PostJ("/v1/shifts/" + m + "/close", {{"closingCash", -1}}, manager)),
            "closing cash cannot be negative");
}

TEST_F(ShiftTest, MovementsAndExpensesBelongToTheCallerAndTheirOwnShift) {
  ShiftGrant(shop, owner, "staff-cashier", {{"expenses.manage", "allow"}, {"expenses.read", "allow"}});
  std::string mine = ShiftOpenFor(shop, cashier, "staff-cashier", 100)["id"];
  std::string theirs = ShiftOpenFor(shop, manager, "staff-manager", 100)["id"];

  // The first case fails on the shift's owner and the second on the name given, so both are
  // checked, each on its own. Naming oneself is allowed and gives the same result as naming
  // nobody.
  struct Case {
    std::string token, shift;
    Json body;
    int status;
    std::string createdBy;
  } cases[] = {
      {cashier, theirs, {{"type", "cash_out"}, {"amount", 50}}, 403, ""},
      {cashier, mine, {{"type", "cash_out"}, {"amount", 50}, {"createdById", "staff-manager"}}, 403, ""},
      {cashier, mine, {{"type", "cash_out"}, {"amount", 50}}, 201, "staff-cashier"},
      {cashier, mine, {{"type", "cash_out"}, {"amount", 50}, {"createdById", "staff-cashier"}}, 201, "staff-cashier"},
      // shifts.close.any may book on anyone's shift, in anyone's name.
      {manager, mine, {{"type", "cash_in"}, {"amount", 70}, {"createdById", "staff-cashier"}}, 201, "staff-cashier"},
      {manager, mine, {{"type", "cash_in"}, {"amount", 30}}, 201, "staff-manager"},
  };
  for (const auto& c : cases) {
    auto r = ShiftMove(shop, c.token, c.shift, c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << r.body;
    // The createdBy of a refused case is left blank and not compared.
    if (c.status == 403) EXPECT_EQ(ShiftMsg(r), "Forbidden");
    else EXPECT_EQ(r.json()["data"]["createdById"], c.createdBy);
  }
  // The refused booking must leave no movement on the manager's shift.
  EXPECT_EQ(shop->GetJ("/v1/shifts/" + theirs + "/cash-movements", manager).json()["data"], Json::array());
  // Two withdrawals of 50 went out and 70 + 30 came in, which brings the drawer back to its
  // opening 100.
  EXPECT_EQ(shop->GetJ("/v1/shifts/" + mine, cashier).json()["data"]["expectedCash"], 100 - 100 + 100);

  Json base = {{"category", "Supplies"}, {"description", "Ice"}, {"amount", 40}};
  // Takes the body by value, so base stays without a shift id and can be used again.
  auto on = [&](Json b, const std::string& shift) {
    b["shiftId"] = shift;
    return b;
  };
  auto refusedTheirs = shop->PostJ("/v1/expenses", on(base, theirs), cashier);
  EXPECT_EQ(refusedTheirs.status, 403);
  Json namedOther = on(base, mine);
  // Being on one's own shift is not enough: the cashier may not record an expense as paid by
  // somebody else either.
  namedOther["paidBy"] = "staff-manager";
  EXPECT_EQ(shop->PostJ("/v1/expenses", namedOther, cashier).status, 403);
  // Read as the owner, so the empty list shows that nothing was stored rather than that the
  // cashier may not see it.
  EXPECT_EQ(shop->GetJ("/v1/expenses?shiftId=" + theirs, owner).json()["data"], Json::array());

  auto own = shop->PostJ("/v1/expenses", on(base, mine), cashier);
  ASSERT_EQ(own.status, 201) << own.body;
  auto e = own.json()["data"];
  EXPECT_EQ(e["paidBy"], "staff-cashier");
  EXPECT_EQ(e["paidByStaff"]["name"], "Chloe Cashier");
  EXPECT_EQ(e["paymentSource"], "cash");
  EXPECT_EQ(e["paymentStatus"], "paid");
  EXPECT_EQ(e["shift"]["staff"]["id"], "staff-cashier");
  // Its twin drawer movement, and the shift's figures already include it.
  auto moves = shop->GetJ("/v1/shifts/" + mine + "/cash-movements", cashier).json()["data"];
  // Movements are listed oldest first, so the last one is the expense's. It carries the expense's
  // id as its reference and the description as its note.
  auto twin = moves.back();
  EXPECT_EQ(twin["type"], "expense");
  EXPECT_EQ(twin["purpose"], "expense");
  EXPECT_EQ(twin["referenceId"], e["id"]);
  EXPECT_EQ(twin["note"], "Ice");
  EXPECT_EQ(twin["createdById"], "staff-cashier");
  // Reads the stored column, not a figure worked out for a reply: 100 - 40 = 60. Booking the
  // expense therefore has to update the shift row as well.
  auto stored = ShiftDb(shop)->QueryInt("SELECT expected_cash FROM shifts WHERE id = ?", {mine});
  EXPECT_EQ(stored, 60);

  // The manager may book an expense on the cashier's shift in the cashier's name, as with the
  // movements above.
  Json byManager = on(base, mine);
  byManager["paidBy"] = "staff-cashier";
  EXPECT_EQ(shop->PostJ("/v1/expenses", byManager, manager).status, 201);
}

TEST_F(ShiftTest, FiguresPastTheRangeNeverStopTheDrawer) {
  ShiftGrant(shop, owner, "staff-cashier", {{"expenses.manage", "allow"}, {"expenses.read", "allow"}});
  std::string id = ShiftOpenFor(shop, cashier, "staff-cashier", 100)["id"];
  // Card payments stored before amounts were bounded, whose sum leaves the 64-bit range: the
  // shift's figures hold at the limit and the drawer keeps working.
  const int64_t half = std::numeric_limits<int64_t>::max() / 2 + 1;
  ShiftPayments(shop, id, {{"payment", "card", half}, {"payment", "card", half}});

  auto r = ShiftMove(shop, cashier, id, {{"type", "cash_in"}, {"amount", 10}});
  EXPECT_EQ(r.status, 201) << r.body;
  auto e = shop->PostJ("/v1/expenses", {{"shiftId", id}, {"category", "Supplies"}, {"description", "Ice"}, {"amount", 40}},
                       cashier);
  EXPECT_EQ(e.status, 201) << e.body;
  auto shift = shop->GetJ("/v1/shifts/" + id, cashier);
  ASSERT_EQ(shift.status, 200);
  // The sum stops at the limit instead of wrapping round to a negative number.
  EXPECT_EQ(shift.json()["data"]["totalCardPayments"], std::numeric_limits<int64_t>::max());
  // 100 + 10 - 40: the huge card total does not reach the drawer figure.
  EXPECT_EQ(shift.json()["data"]["expectedCash"], 70);
  auto close = shop->PostJ("/v1/shifts/" + id + "/close", {{"closingCash", 70}}, cashier);
  EXPECT_EQ(close.status, 200) << close.body;
  EXPECT_EQ(shop->GetJ("/v1/shifts/" + id, cashier).json()["data"]["status"], "closed");
}

TEST_F(ShiftTest, ShiftCloseGuard) {
  std::string mine = ShiftOpenFor(shop, cashier, "staff-cashier", 0)["id"];
  std::string theirs = ShiftOpenFor(shop, manager, "staff-manager", 0)["id"];
  // Both shifts open with 0 and see no movements, so counting 0 fits and a refusal can only come
  // from the guard or the lookup.
  auto close = [&](const std::string& id, const std::string& token) {
    return shop->PostJ("/v1/shifts/" + id + "/close", {{"closingCash", 0}}, token);
  };
  // shifts.close.self covers only one's own shift.
  auto other = close(theirs, cashier);
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(ShiftMsg(other), "Forbidden");
  auto missing = close("no-such-shift", cashier);
  // For a caller limited to their own shift, the guard itself must look the shift up to learn
  // whose it is, so a missing one already ends there with 404.
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ShiftMsg(missing), "shift not found");
  // shifts.close.any passes the guard for any id; the handler reports a missing shift.
  auto anyMissing = close("no-such-shift", owner);
  EXPECT_EQ(anyMissing.status, 400);
  EXPECT_EQ(ShiftMsg(anyMissing), "record not found");
  // Sent without a token, so the request is turned away before any permission is looked at.
  EXPECT_EQ(shop->Post("/v1/shifts/" + mine + "/close", "{}").status, 401);

  // Without shifts.close.self, not even one's own shift.
  ShiftGrant(shop, owner, "staff-cashier", {{"shifts.close.self", "deny"}});
  auto denied = close(mine, cashier);
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(ShiftMsg(denied), "Forbidden");
  // The empty list removes the denial, and the role's own right applies again. The close that
  // follows also shows that the denied attempt left the shift open.
  ShiftGrant(shop, owner, "staff-cashier", {});
  EXPECT_EQ(close(mine, cashier).status, 200);
  EXPECT_EQ(close(theirs, owner).status, 200);
}

TEST_F(ShiftTest, RoutesAndTheirKeys) {
  std::string id = ShiftOpenFor(shop, cashier, "staff-cashier", 0)["id"];
  // With the cashier's default rights all four expense requests are refused. The POST sends an
  // empty object and still gets 403 rather than 400, so the permission is checked before the body.
  struct Case {
    std::string method, path;
    int status;
  } cases[] = {
      {"GET", "/v1/staff/delivery", 200},       {"GET", "/v1/shifts/" + id + "/cash-movements", 200},
      {"GET", "/v1/expenses", 403},             {"GET", "/v1/expenses/report", 403},
      {"GET", "/v1/expenses/some-id", 403},     {"POST", "/v1/expenses", 403},
      {"GET", "/v1/shifts/active", 400},  // reaches GetActiveShift, not GetShift with id "active"
  };
  for (const auto& c : cases) {
    auto r = c.method == "GET" ? shop->GetJ(c.path, cashier) : shop->PostJ(c.path, Json::object(), cashier);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.body;
  }
  // With no delivery staff in the demo shop the answer is an empty list, not null.
  EXPECT_EQ(shop->GetJ("/v1/staff/delivery", cashier).json()["data"], Json::array());
  // All five keys go into one call, because a second call would replace the first list. The five
  // requests below then turn to 403, two of which had answered 200 above.
  ShiftGrant(shop, owner, "staff-cashier",
             {{"orders.read", "deny"}, {"cash_movement.read", "deny"}, {"cash_movement.manage", "deny"},
              {"shifts.read", "deny"}, {"shifts.open.self", "deny"}});
  EXPECT_EQ(shop->GetJ("/v1/staff/delivery", cashier).status, 403);
  EXPECT_EQ(shop->GetJ("/v1/shifts/" + id + "/cash-movements", cashier).status, 403);
  EXPECT_EQ(ShiftMove(shop, cashier, id, {{"type", "cash_in"}, {"amount", 1}}).status, 403);
  EXPECT_EQ(shop->GetJ("/v1/shifts", cashier).status, 403);
  EXPECT_EQ(shop->PostJ("/v1/shifts/open", {{"staffId", "staff-cashier"}}, cashier).status, 403);
  // Taken as an expense id, "report" would match no expense and give 404.
  EXPECT_EQ(shop->GetJ("/v1/expenses/report", owner).status, 200);  // reaches the report, not :id
}

// One cash expense of 700 and one withdrawal of 300 by the same staff member on one
// shift, plus rows the report must leave out or bucket as unknown.
TEST_F(ShiftTest, ExpenseReportBuckets) {
  ShiftGrant(shop, owner, "staff-cashier", {{"expenses.manage", "allow"}, {"expenses.read", "allow"}});
  std::string id = ShiftOpenFor(shop, cashier, "staff-cashier", 5000)["id"];
  auto exp = shop->PostJ("/v1/expenses", {{"shiftId", id}, {"category", "Supplies"}, {"description", "Flour"},
                                          {"amount", 700}, {"attachments", {"a.jpg"}}},
                         cashier);
  ASSERT_EQ(exp.status, 201) << exp.body;
  ASSERT_EQ(ShiftMove(shop, cashier, id, {{"type", "cash_out"}, {"amount", 300}}).status, 201);
  // Older stored rows without a purpose: with a reference id they are change
  // corrections and stay out; without one they are withdrawals.
  auto db = ShiftDb(shop);
  // Both rows carry 25, so counting the change correction by mistake would show as a total of 1050
  // instead of 1025.
  for (auto [mid, ref] : {std::pair{"legacy-change", "order-1"}, {"legacy-withdrawal", ""}})
    db->Exec("INSERT INTO cash_movements (id, shift_id, license_id, type, purpose, amount, reference_id, note, "
             "created_by_id, created_at) VALUES (?, ?, 1001, 'cash_out', '', 25, NULLIF(?, ''), NULL, 'staff-cashier', ?)",
             {mid, id, ref, Now()});

  auto report = shop->GetJ("/v1/expenses/report", cashier);
  ASSERT_EQ(report.status, 200) << report.body;
  auto d = report.json()["data"];
  auto sum = d["summary"];
  // The expense, the withdrawal of 300 and the older withdrawal of 25. The expense's own drawer
  // movement must stay out, or its 700 would be counted twice.
  EXPECT_EQ(sum["totalCount"], 3);
  EXPECT_EQ(sum["totalAmount"], 1025);
  EXPECT_EQ(sum["cashAmount"], 1025);
  EXPECT_EQ(sum["creditAmount"], 0);
  EXPECT_EQ(sum["expenseAmount"], 700);
  // 300 + 25; together with the expense of 700 this makes the total of 1025.
  EXPECT_EQ(sum["withdrawalAmount"], 325);
  ASSERT_EQ(sum["byEntryType"].size(), 2u);
  // The bucket with the larger amount comes first, 700 before 325.
  EXPECT_EQ(sum["byEntryType"][0]["key"], "expense");
  EXPECT_EQ(sum["byEntryType"][1]["key"], "drawer_withdrawal");
  EXPECT_EQ(sum["byEntryType"][1]["count"], 2);
  ASSERT_EQ(sum["byStaff"].size(), 1u);
  EXPECT_EQ(sum["byStaff"][0]["label"], "Chloe Cashier");
  EXPECT_EQ(sum["byStaff"][0]["amount"], 1025);
  EXPECT_EQ(sum["byStaff"][0]["count"], 3);
  ASSERT_EQ(sum["byShift"].size(), 1u);
  EXPECT_EQ(sum["byShift"][0]["key"], id);
  // The bytes are a bullet in UTF-8. Searching backwards from position 0 can match only at the
  // start, so this tests the prefix and leaves the rest of the label open.
  EXPECT_EQ(sum["byShift"][0]["label"].get<std::string>().rfind("Chloe Cashier \xE2\x80\xA2 ", 0), 0u);
  // Without this flag the loop would also pass if the withdrawal of 300 were missing from the
  // items.
  bool sawWithdrawal = false;
  for (const auto& it : d["items"]) {
    if (it["entryType"] == "expense") {
      EXPECT_EQ(it["attachments"], Json::array({"a.jpg"}));
      EXPECT_TRUE(std::regex_match(it["expenseDate"].get<std::string>(), kShiftMillisTime)) << it["expenseDate"];
      continue;
    }
    // A withdrawal has no category of its own, so the report fills in the entry type, and the
    // category filter below can find it.
    EXPECT_EQ(it["category"], "drawer_withdrawal");
    EXPECT_EQ(it["attachments"], Json::array());
    EXPECT_EQ(it["supplierId"], nullptr);
    // The older row of 25 also gets here; the closer checks are only for the withdrawal booked
    // through the API.
    if (it["amount"] == 300) {
      sawWithdrawal = true;
      EXPECT_EQ(it["description"], "Drawer withdrawal");
      EXPECT_EQ(it["paidByStaff"]["id"], "staff-cashier");
      EXPECT_EQ(it["shift"]["id"], id);
    }
  }
  EXPECT_TRUE(sawWithdrawal);

  // A start date that does not read is ignored, so "yesterday" still gives all three items, while
  // a valid one in the far future gives none. The plus of the zone offset is written %2B because a
  // bare plus in a query can be read as a space.
  struct Filter {
    std::string query;
    int count;
  } filters[] = {
      {"category=Supplies", 1},   {"paymentSource=credit", 0}, {"category=drawer_withdrawal", 2},
      {"startDate=yesterday", 3}, {"staffId=staff-manager", 0}, {"shiftId=" + id, 3},
      {"startDate=2200-01-01T00:00:00%2B02:00", 0},
  };
  for (const auto& f : filters)
    EXPECT_EQ(shop->GetJ("/v1/expenses/report?" + f.query, cashier).json()["data"]["items"].size(), size_t(f.count))
        << f.query;
}

TEST_F(ShiftTest, ExpenseRecordsAndBucketOrder) {
  std::string id = ShiftOpenFor(shop, manager, "staff-manager", 0)["id"];
  // The manager needs no grant, as the role already covers expenses.
  auto post = [&](Json b) { return shop->PostJ("/v1/expenses", b, manager); };
  // A payment source other than credit is cash; none means cash on a shift, else credit.
  auto card = post({{"category", "Rent"}, {"description", "Shop"}, {"amount", 100}, {"paymentSource", "card"}});
  ASSERT_EQ(card.status, 201) << card.body;
  // The unknown source "card" is stored as cash, even though this expense belongs to no shift.
  EXPECT_EQ(card.json()["data"]["paymentSource"], "cash");
  auto credit = post({{"category", "Cleaning"}, {"description", "Mops"}, {"amount", 100},
                      {"expenseDate", "2025-03-14T09:05:00+03:00"}})
                    .json()["data"];
  // Neither a source nor a shift was given, so it becomes credit, and with that it counts as
  // unpaid: no paidAt.
  EXPECT_EQ(credit["paymentSource"], "credit");
  EXPECT_EQ(credit["paymentStatus"], "credit");
  EXPECT_EQ(credit["paidAt"], nullptr);
  EXPECT_EQ(credit["shiftId"], nullptr);
  // The nested shift is left out altogether, while shiftId is null.
  EXPECT_FALSE(credit.contains("shift"));
  EXPECT_EQ(credit["attachments"], Json::array());
  auto cash = post({{"shiftId", id}, {"category", "Cleaning"}, {"description", "Soap"}, {"amount", 1}}).json()["data"];
  EXPECT_EQ(cash["paymentSource"], "cash");
  // A cash expense counts as paid at once, so paidAt is filled in although the request gave none.
  EXPECT_NE(cash["paidAt"], nullptr);
  EXPECT_EQ(cash["shift"]["status"], "open");

  // The first body lacks both the description and the category and is answered for the
  // description, so that is checked first. An unknown shift id is refused with 400, not 404.
  struct Bad {
    Json body;
    int status;
    std::string message;
  } bad[] = {
      {{{"amount", 5}}, 400, "expense description is required"},
      {{{"description", "x"}, {"amount", 5}}, 400, "expense category is required"},
      {{{"description", "x"}, {"category", "y"}, {"amount", 0}}, 400, "expense amount must be greater than zero"},
      {{{"description", "x"}, {"category", "y"}, {"amount", 5}, {"shiftId", "nope"}}, 400, "record not found"},
      {{{"description", "x"}, {"category", "y"}, {"amount", 5}, {"attachments", "a"}}, 400, "invalid request body"},
      // Texts past their field's bound and dates that do not read are refused, naming the field.
      {{{"id", std::string(100000, 'e')}, {"description", "x"}, {"category", "y"}, {"amount", 5}}, 400,
       "id must be at most 128 characters"},
      {{{"description", "x"}, {"category", "y"}, {"amount", 5}, {"expenseDate", "14/03/2025"}}, 400,
       "expenseDate must be a date and time such as 2025-03-14T09:05:00+03:00"},
      {{{"description", "x"}, {"category", "y"}, {"amount", 5}, {"paidAt", "yesterday"}}, 400,
       "paidAt must be a date and time such as 2025-03-14T09:05:00+03:00"},
  };
  for (const auto& b : bad) {
    auto r = post(b.body);
    EXPECT_EQ(r.status, b.status) << b.body.dump();
    EXPECT_EQ(ShiftMsg(r), b.message) << b.body.dump();
  }
  // A movement type of 200,000 characters is refused, naming the field; nothing was stored.
  auto huge = ShiftMove(shop, manager, id, {{"type", std::string(200000, 't')}, {"amount", 5}});
  // Only the start of the body is printed, to keep a failure readable if the reply repeats the
  // long text.
  EXPECT_EQ(huge.status, 400) << huge.body.substr(0, 200);
  EXPECT_EQ(ShiftMsg(huge), "type must be at most 128 characters");
  // Just the card, credit and cash expenses; none of the refused bodies left a row.
  EXPECT_EQ(ShiftDb(shop)->QueryInt("SELECT COUNT(*) FROM expenses"), 3);
  EXPECT_EQ(ShiftDb(shop)->QueryInt("SELECT COUNT(*) FROM cash_movements WHERE length(type) > 128"), 0);
  auto one = shop->GetJ("/v1/expenses/" + credit["id"].get<std::string>(), manager);
  EXPECT_EQ(one.json()["data"]["description"], "Mops");
  auto none = shop->GetJ("/v1/expenses/nope", manager);
  // The message is the same as for an expense posted on an unknown shift, but here the record
  // asked for is itself missing, so the status is 404.
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(ShiftMsg(none), "record not found");
  auto list = shop->GetJ("/v1/expenses", manager).json()["data"];
  ASSERT_EQ(list.size(), 3u);
  // It is the only one posted with a date of its own, which lies in the past.
  EXPECT_EQ(list[2]["id"], credit["id"]);  // the oldest expense date last

  // An expense stored without shift or payer (older data) buckets as unknown.
  ShiftDb(shop)->Exec(
      "INSERT INTO expenses (id, license_id, category, description, amount, expense_date, payment_source, "
      "attachments, created_at, updated_at) VALUES ('bare', 1001, 'Rent', 'Old', 1, ?, 'credit', 'not json', ?, ?)",
      {Now(), Now(), Now()});
  // The planted row also holds an attachments text that is not JSON, and the report must still
  // answer with its figures.
  auto sum = shop->GetJ("/v1/expenses/report", manager).json()["data"]["summary"];
  // Rent is 100 + 1 from the planted row, Cleaning 100 + 1 from the soap. The planted amount makes
  // the two equal, so only the label can decide the order.
  ASSERT_EQ(sum["byCategory"].size(), 2u);
  // Equal amounts (101 each) come in label order.
  EXPECT_EQ(sum["byCategory"][0]["label"], "Cleaning");
  EXPECT_EQ(sum["byCategory"][1]["label"], "Rent");
  EXPECT_EQ(sum["byCategory"][1]["amount"], 101);
  // Flags, because the place of these two buckets among the others is not what is tested here.
  bool unknownStaff = false, noShift = false;
  for (const auto& b : sum["byStaff"]) unknownStaff |= b["key"] == "unknown" && b["label"] == "Unknown staff";
  for (const auto& b : sum["byShift"]) noShift |= b["key"] == "no-shift" && b["label"] == "No shift";
  EXPECT_TRUE(unknownStaff);
  EXPECT_TRUE(noShift);
  // The credit expense of 100 plus the planted 1. The rent sent as "card" is not in it, since it
  // was stored as cash.
  EXPECT_EQ(sum["creditAmount"], 101);
}

}  // namespace
}  // namespace pos::test
