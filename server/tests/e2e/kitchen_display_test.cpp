// The kitchen over HTTP: tickets kept in step with random order saves (lines added, changed,
// removed and refunded), the ticket status table with its revision conflicts, stations and
// routing rules with their guards, and kitchen screens: pairing codes, the wrong-code limit per
// address and per server, display tokens and the screen's ticket API.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// Seeds one shop with tax off and an open shift, and wraps the HTTP calls the kitchen tests
// repeat. Staff calls go through the inherited Get, Post and Put, while screen calls go through
// Screen with their own bearer token, so the two kinds of access stay apart. The helpers are const
// and keep no results: each Tickets, Order or Refunded call reads the server or database again, so
// a test must call them anew after a save.
struct DisplayShop : SalesShop {
  std::string shift;
  DisplayShop() {
    NoTax();
    shift = Shift(owner, "staff-owner");
  }

  // Returns the id of the new station. The fields of extra are merged after the name, so an extra
  // "name" would replace the first argument. The status check is an EXPECT because a method that
  // returns a value cannot use ASSERT.
  std::string Station(const std::string& name, Json extra = Json::object()) const {
    Json body{{"name", name}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = Post("/v1/kds/stations", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  // Creates one routing rule from the body exactly as given. A body with only a stationId matches
  // every product, and one with excluded set keeps its product out of the kitchen.
  std::string Rule(Json body) const {
    auto r = Post("/v1/kds/routes", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  // Tickets of one order by order item.
  std::map<std::string, Json> Tickets(const std::string& orderID) const {
    // The listing covers the whole shop, so the loop below keeps only this order's tickets. Keying
    // them by order line, not by product, keeps two lines of the same dish apart.
    auto r = Get("/v1/kds/tickets");
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, Json> out;
    // The array is copied into a named value because a loop straight over a part of r.json() would
    // refer into a temporary if json() returns by value.
    const Json list = r.json()["data"];
    for (const auto& t : list) {
      if (t["orderId"] != orderID) continue;
      // A map would silently keep just one of two tickets for the same line, so the duplicate has
      // to be caught before the assignment.
      EXPECT_FALSE(out.count(t["orderItemId"].get<std::string>())) << "two tickets for one line";
      out[t["orderItemId"].get<std::string>()] = t;
    }
    return out;
  }
  // With the token left empty the call acts as the owner, which is why the status test below finds
  // staff-owner as lastActorId. The reply is returned unchecked, as some callers expect a refusal
  // and the random test ignores the outcome.
  Reply Bump(const std::string& ticket, const std::string& status, const std::string& token = {}) const {
    return Put("/v1/kds/tickets/" + ticket + "/status", {{"status", status}}, token);
  }
  // Adds up the refunded units of each order line straight from the database, counting completed
  // refunds only. A line without refunds has no entry, so callers read the result with operator[],
  // which gives 0 for it. Two refunds of 1 and 2 units on one line give 3.
  std::map<std::string, int64_t> Refunded(const std::string& orderID) const {
    std::map<std::string, int64_t> out;
    db->Query("SELECT l.order_item_id, SUM(l.quantity) FROM order_refund_lines l JOIN order_refunds r ON r.id = "
              "l.refund_id WHERE r.order_id = ? AND r.status = 'completed' GROUP BY l.order_item_id",
              {orderID}, [&](const db::Row& r) { out[r.Text(0)] = r.Int(1); });
    return out;
  }
  // Screen calls with a display token.
  Reply Screen(const std::string& method, const std::string& path, const std::string& token,
               const std::string& body = "") const {
    // Goes through the raw Send with no staff session: an empty token sends no Authorization
    // header at all, which is what pairing needs because the screen has no token yet.
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    if (!body.empty()) h.emplace("Content-Type", "application/json");
    return server().Send(method, path, body, h);
  }
  // Every call opens a new pairing and returns its code, so a test that needs several codes does
  // not reuse one that has been claimed.
  std::string PairingCode() const {
    auto r = Post("/v1/kds/pairings", Json::object());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["code"].get<std::string>();
  }
  Reply Claim(const std::string& code) const {
    return Screen("POST", "/kds/api/pair", "", Json{{"code", code}}.dump());
  }
};

// Every line owing at least one unit has one live ticket with that quantity; every other
// ticket of the order (line removed, refunded, excluded, order ended) is cancelled or was
// already served.
void ExpectTicketsMatchOrder(const DisplayShop& s, const std::string& orderID, const std::set<std::string>& excluded,
                             const std::string& step) {
  SCOPED_TRACE(step);
  Json order = s.Order(orderID);
  const bool ended = order["status"] == "cancelled" || order["status"] == "voided";
  // Not const, since the lookup below uses operator[] and inserts a 0 for a line that was never
  // refunded.
  auto refunded = s.Refunded(orderID);
  auto tickets = s.Tickets(orderID);
  std::set<std::string> lines;
  for (const auto& item : order["items"]) {
    const std::string id = item["id"].get<std::string>();
    lines.insert(id);
    // Units still to be delivered: a line of 3 with 1 refunded owes 2, and its ticket must then
    // say 2 and not 3.
    const int64_t owed = item["quantity"].get<int64_t>() - refunded[id];
    auto t = tickets.find(id);
    // Checked before the owed units, because an excluded product must have no ticket at all. Even
    // a cancelled ticket would mean that it had once reached the kitchen.
    if (excluded.count(item["productId"].get<std::string>())) {
      EXPECT_EQ(t, tickets.end()) << "an excluded product reached the kitchen";
      continue;
    }
    if (!ended && owed >= 1) {
      // This one must be an ASSERT: the lines after it dereference t, which would be the end
      // iterator if the ticket were absent.
      ASSERT_NE(t, tickets.end()) << "line " << id << " owes " << owed << " and has no ticket";
      EXPECT_NE(t->second["status"], "cancelled");
      EXPECT_EQ(t->second["quantity"], owed);
      // The counters are nested: served units are at most the prepared ones, and prepared units at
      // most the owed ones. When a ready line of 3 loses a unit, its prepared count must therefore
      // fall to 2 along with the quantity.
      EXPECT_LE(t->second["servedQuantity"].get<int64_t>(), t->second["preparedQuantity"].get<int64_t>());
      EXPECT_LE(t->second["preparedQuantity"].get<int64_t>(), owed);
    } else if (t != tickets.end()) {
      // A line that owes nothing, or whose order has ended, may keep its ticket as history. It
      // must not be new, preparing or ready, since a cook would still work on it.
      EXPECT_TRUE(t->second["status"] == "cancelled" || t->second["status"] == "served") << t->second.dump();
    }
  }
  // The first loop walks the lines the order has now, so it cannot see the ticket of a line that
  // an edit removed. This second pass starts from the tickets and catches those.
  for (const auto& [item, t] : tickets)
    if (!lines.count(item)) EXPECT_TRUE(t["status"] == "cancelled" || t["status"] == "served") << t.dump();
}

TEST(KitchenTicketSyncTest, RandomOrderSavesKeepEveryTicketOwingWhatItsLineOwes) {
  DisplayShop s;
  const std::string grill = s.Station("Grill");
  std::vector<std::string> products = {s.Product("Burger", 3000), s.Product("Fries", 1000),
                                       s.Product("Salad", 2000), s.Product("Water", 500)};
  s.Rule({{"stationId", grill}});                                       // everything to the grill
  // The exclusion names a product and needs no station. It has to win over the rule above, which
  // matches water as well.
  s.Rule({{"productId", products[3]}, {"excluded", true}});             // but bottled water
  const std::set<std::string> excluded = {products[3]};

  // Each seed plays one order from creation to its end. Odd seeds end in a void and even seeds in
  // refunds, so both endings are covered three times.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // The output of mt19937 for a given seed is fixed by the standard, so a failing seed replays
    // the same draws on every platform. The results run from 0 to n - 1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::pair<std::string, int64_t>> first = {{products[pick(4)], 1 + pick(3)}};
    Json created = s.Create(DisplayShop::OrderBody(s.shift, first));
    const std::string order = created["id"].get<std::string>();
    ExpectTicketsMatchOrder(s, order, excluded, "created");

    // Edits while the order is open: change quantities, remove and add lines, notes.
    for (int step = 0; step < 8; ++step) {
      Json current = s.Order(order);
      Json items = Json::array();
      // With three lines that all roll 0, the first removal takes left to 2 and the second to 1.
      // The third line then fails the left > 1 test and is sent back unchanged, so the order never
      // loses all its lines.
      size_t left = current["items"].size();  // lines not removed yet: the last one stays
      for (const auto& item : current["items"]) {
        const int roll = pick(4);
        if (roll == 0 && left > 1) {  // removed
          --left;
          continue;
        }
        int64_t qty = item["quantity"].get<int64_t>();
        if (roll == 1) qty = 1 + pick(4);
        // Sending the id makes this a change to an existing line. A line that was skipped above is
        // missing from the list, and that is how the save removes it.
        items.push_back({{"id", item["id"]}, {"productId", item["productId"]}, {"quantity", qty}});
      }
      // Without an id this is a new line. It may repeat a product already on the order, and it
      // must still get a ticket of its own.
      if (pick(2) == 0) items.push_back({{"productId", products[pick(4)]}, {"quantity", 1 + pick(3)}});
      Json body{{"items", items}};
      if (pick(3) == 0) body["orderNotes"] = "note " + std::to_string(step);
      auto r = s.Put("/v1/orders/" + order, body);
      ASSERT_EQ(r.status, 200) << r.body;
      ExpectTicketsMatchOrder(s, order, excluded, "edit " + std::to_string(step));
      // The kitchen moves some tickets on meanwhile.
      for (const auto& [item, t] : s.Tickets(order)) {
        if (t["status"] == "cancelled" || pick(3) != 0) continue;
        static const char* kForward[] = {"preparing", "ready", "served"};
        // The reply is ignored on purpose: the target is random, so moving a ready ticket to
        // preparing is refused while new to ready succeeds. The check that follows has to hold
        // either way.
        s.Bump(t["id"].get<std::string>(), kForward[pick(3)]);
      }
      ExpectTicketsMatchOrder(s, order, excluded, "bumps " + std::to_string(step));
    }

    // Paid, then lines handed back a few units at a time.
    Json current = s.Order(order);
    // Paying the full balance does not end the order for the kitchen, so the tickets must still
    // match what the lines owe.
    auto paid = s.Post("/v1/orders/" + order + "/payments",
                       {{"amount", current["balanceAmount"]}, {"paymentMethod", "card"}, {"shiftId", s.shift}});
    ASSERT_EQ(paid.status, 200) << paid.body << current.dump();
    ExpectTicketsMatchOrder(s, order, excluded, "paid");
    // Odd seeds void the paid order instead (a void needs an order without refunds).
    for (int step = 0; seed % 2 == 0 && step < 4; ++step) {
      current = s.Order(order);
      // Read again on every step, because an earlier step may have handed back part of the same
      // line. Of a line of 3 with 2 returned, only 1 can still be refunded, and a line with
      // nothing left is skipped.
      auto refunded = s.Refunded(order);
      const auto& item = current["items"][pick(static_cast<int>(current["items"].size()))];
      const int64_t left = item["quantity"].get<int64_t>() - refunded[item["id"].get<std::string>()];
      if (left < 1) continue;
      auto r = s.Post("/v1/orders/" + order + "/refunds",
                      {{"mode", "item_return"},
                       {"items", {{{"orderItemId", item["id"]}, {"quantity", 1 + pick(static_cast<int>(left))}}}},
                       {"shiftId", s.shift},
                       {"reason", "returned"},
                       {"idempotencyKey", "refund-" + std::to_string(seed) + "-" + std::to_string(step)}});
      ASSERT_EQ(r.status, 200) << r.body;
      ExpectTicketsMatchOrder(s, order, excluded, "refund " + std::to_string(step));
    }
    if (seed % 2 == 1) {
      auto r = s.Post("/v1/orders/" + order + "/void",
                      {{"shiftId", s.shift}, {"reason", "wrong order"}, {"idempotencyKey", "void-" + std::to_string(seed)}});
      ASSERT_EQ(r.status, 200) << r.body;
      ExpectTicketsMatchOrder(s, order, excluded, "voided");
    }
  }
}

TEST(KitchenTicketSyncTest, ChangesAreNotedAndStatusesFollowTheKitchensWork) {
  DisplayShop s;
  const std::string grill = s.Station("Grill");
  const std::string burger = s.Product("Burger", 3000), fries = s.Product("Fries", 1000);
  s.Rule({{"stationId", grill}});
  Json created = s.Create(DisplayShop::OrderBody(s.shift, {{burger, 2}, {fries, 3}}));
  const std::string order = created["id"].get<std::string>();
  const std::string burgerLine = created["items"][0]["id"].get<std::string>();
  const std::string friesLine = created["items"][1]["id"].get<std::string>();
  // Saves both lines with their ids, so that each edit changes existing lines instead of replacing
  // them. The ASSERT inside leaves only the lambda, and the test continues after a failed save.
  auto edit = [&](int64_t burgers, int64_t fries_, Json extra = Json::object()) {
    Json body{{"items",
               {{{"id", burgerLine}, {"productId", burger}, {"quantity", burgers}},
                {{"id", friesLine}, {"productId", fries}, {"quantity", fries_}}}}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = s.Put("/v1/orders/" + order, body);
    ASSERT_EQ(r.status, 200) << r.body;
  };
  auto tickets = s.Tickets(order);
  // A copy, because tickets is assigned anew after later edits while this ticket's first state and
  // id are still needed.
  const Json firstBurger = tickets[burgerLine];
  EXPECT_EQ(firstBurger["status"], "new");
  EXPECT_EQ(firstBurger["revision"], 1);
  EXPECT_EQ(firstBurger["stationId"], grill);
  EXPECT_EQ(firstBurger["productName"], "Burger");

  // Saved again unchanged: nothing moves.
  edit(2, 3);
  EXPECT_EQ(s.Tickets(order)[burgerLine]["revision"], 1);
  EXPECT_FALSE(s.Tickets(order)[burgerLine].contains("changeNote"));

  // More burgers while preparing: back to new with the quantity noted; fewer fries while
  // ready: stays ready.
  ASSERT_EQ(s.Bump(firstBurger["id"], "preparing").status, 200);
  // Going from new straight to ready counts all 3 fries as prepared, and the next edit has to cut
  // that count down to 2.
  ASSERT_EQ(s.Bump(tickets[friesLine]["id"], "ready").status, 200);
  edit(3, 2);
  tickets = s.Tickets(order);
  EXPECT_EQ(tickets[burgerLine]["status"], "new");
  EXPECT_EQ(tickets[burgerLine]["changeNote"], "Quantity changed from 2 to 3");
  // Revision 1 came with the order, the move to preparing made it 2, and the quantity change makes
  // it 3.
  EXPECT_EQ(tickets[burgerLine]["revision"], 3);
  // Being back at new means that nobody has started on the ticket, so the earlier start time must
  // be gone.
  EXPECT_FALSE(tickets[burgerLine].contains("startedAt"));
  EXPECT_EQ(tickets[friesLine]["status"], "ready");
  EXPECT_EQ(tickets[friesLine]["quantity"], 2);
  // Fewer units need no more work, so the ticket stays ready, but the prepared count may not
  // exceed the new quantity of 2.
  EXPECT_EQ(tickets[friesLine]["preparedQuantity"], 2);
  EXPECT_EQ(tickets[friesLine]["changeNote"], "Quantity changed from 3 to 2");
  // A status filter lists the tickets in that status and no others.
  for (const std::string status : {"new", "ready", "preparing"}) {
    auto listed = s.Get("/v1/kds/tickets?status=" + status);
    ASSERT_EQ(listed.status, 200) << listed.body;
    const Json data = listed.json()["data"];
    std::set<std::string> ids;
    for (const auto& t : data) ids.insert(t["id"].get<std::string>());
    std::set<std::string> wanted;
    for (const auto& [line, t] : tickets)
      if (t["status"] == status) wanted.insert(t["id"].get<std::string>());
    EXPECT_EQ(ids, wanted) << status;
  }

  // Only the order's notes: the status stays, the change is noted.
  edit(3, 2, {{"orderNotes", "no onions"}});
  tickets = s.Tickets(order);
  EXPECT_EQ(tickets[friesLine]["status"], "ready");
  EXPECT_EQ(tickets[friesLine]["changeNote"], "Order details updated");
  EXPECT_EQ(tickets[friesLine]["orderNotes"], "no onions");

  // Cancelled by hand, it comes back at the next save while its line still owes units.
  ASSERT_EQ(s.Bump(tickets[burgerLine]["id"], "cancelled").status, 200);
  edit(3, 2);
  tickets = s.Tickets(order);
  EXPECT_EQ(tickets[burgerLine]["status"], "new");
  EXPECT_FALSE(tickets[burgerLine].contains("cancelledAt"));

  // Cancelling the order cancels what is unserved; served tickets stay served.
  ASSERT_EQ(s.Bump(tickets[friesLine]["id"], "served").status, 200);
  auto r = s.Patch("/v1/orders/" + order + "/status", {{"status", "cancelled"}});
  ASSERT_EQ(r.status, 200) << r.body;
  tickets = s.Tickets(order);
  EXPECT_EQ(tickets[burgerLine]["status"], "cancelled");
  EXPECT_EQ(tickets[friesLine]["status"], "served");
}

// A ready or served line that grows has its extra units still to make: the ticket goes back to
// new, and a served ticket keeps the units it handed over.
TEST(KitchenTicketSyncTest, AFinishedLineThatGrowsIsMadeAgainForTheExtraUnits) {
  DisplayShop s;
  const std::string grill = s.Station("Grill");
  const std::string burger = s.Product("Burger", 3000), fries = s.Product("Fries", 1000);
  s.Rule({{"stationId", grill}});
  Json created = s.Create(DisplayShop::OrderBody(s.shift, {{burger, 2}, {fries, 2}}));
  const std::string order = created["id"].get<std::string>();
  const std::string burgerLine = created["items"][0]["id"].get<std::string>();
  const std::string friesLine = created["items"][1]["id"].get<std::string>();
  auto tickets = s.Tickets(order);
  // Bumped straight from new to served, which records both units as prepared and as handed over.
  // The other ticket stops at ready, so its units are prepared but not served.
  ASSERT_EQ(s.Bump(tickets[burgerLine]["id"], "served").status, 200);
  ASSERT_EQ(s.Bump(tickets[friesLine]["id"], "ready").status, 200);

  auto r = s.Put("/v1/orders/" + order, {{"items",
                                           {{{"id", burgerLine}, {"productId", burger}, {"quantity", 3}},
                                            {{"id", friesLine}, {"productId", fries}, {"quantity", 3}}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  tickets = s.Tickets(order);
  // The expected counters show what is left to make: with a quantity of 3 and 2 prepared, the
  // kitchen owes one more unit on either line. Only the served count tells the two tickets apart.
  struct Case {
    const char* name;
    std::string line;
    int64_t prepared, served;
  } cases[] = {{"served burger", burgerLine, 2, 2}, {"ready fries", friesLine, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json& t = tickets[c.line];
    EXPECT_EQ(t["status"], "new");
    EXPECT_EQ(t["quantity"], 3);
    EXPECT_EQ(t["preparedQuantity"], c.prepared);
    EXPECT_EQ(t["servedQuantity"], c.served);
    EXPECT_EQ(t["changeNote"], "Quantity changed from 2 to 3");
  }
}

TEST(KitchenTicketStatusTest, TransitionTableAndRevisionConflicts) {
  DisplayShop s;
  const std::string grill = s.Station("Grill");
  const std::string burger = s.Product("Burger", 3000);
  s.Rule({{"stationId", grill}});
  // Makes a ticket in the wanted status from a new order. One burger on the order means one
  // ticket, so begin() is that ticket. A single bump is enough because new may go directly to each
  // status used as a start.
  auto freshTicket = [&](const std::string& to) {
    Json created = s.Create(DisplayShop::OrderBody(s.shift, {{burger, 1}}));
    std::string id = s.Tickets(created["id"].get<std::string>()).begin()->second["id"].get<std::string>();
    if (to != "new") {
      auto r = s.Bump(id, to);
      EXPECT_EQ(r.status, 200) << r.body;
    }
    return id;
  };
  struct Case {
    const char* from;
    const char* to;
    int status;
  };
  // Tickets may move forward and skip steps, and repeating the present status is accepted. Moves
  // backward are refused, and served and cancelled accept none of the moves tried from them.
  // Cancelling works from new and preparing.
  const Case cases[] = {
      {"new", "preparing", 200},      {"new", "ready", 200},         {"new", "served", 200},
      {"new", "cancelled", 200},      {"preparing", "ready", 200},   {"preparing", "new", 400},
      {"ready", "preparing", 400},    {"ready", "served", 200},      {"ready", "ready", 200},
      {"served", "cancelled", 400},   {"served", "new", 400},        {"cancelled", "preparing", 400},
      {"new", "done", 400},           {"preparing", "cancelled", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // A new ticket for each row, since an accepted move changes the ticket and would give the next
    // row the wrong start.
    std::string id = freshTicket(c.from);
    auto r = s.Bump(id, c.to);
    EXPECT_EQ(r.status, c.status) << r.body;
  }
  // The POS takes the status in any case and with blanks; the same request refuses with the
  // table's words.
  std::string id = freshTicket("new");
  auto r = s.Bump(id, "  Ready ");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["status"], "ready");
  EXPECT_EQ(r.json()["data"]["preparedQuantity"], 1);
  EXPECT_EQ(r.json()["data"]["lastActorId"], "staff-owner");
  // The revision after the move to ready. Repeating that status must return the same number, so a
  // double tap does not make the revision held by other screens stale.
  const int64_t revision = r.json()["data"]["revision"].get<int64_t>();
  EXPECT_EQ(s.Bump(id, "ready").json()["data"]["revision"], revision) << "no change, no new revision";
  EXPECT_EQ(ErrorText(s.Bump(id, "preparing")), "ticket cannot return to an earlier or finished status");
  EXPECT_EQ(ErrorText(s.Bump(id, "sideways")), "invalid ticket status");
  // The staff route answers 400 for an unknown ticket, while the screen route answers 404 for the
  // same case.
  EXPECT_EQ(s.Bump("no-such-ticket", "ready").status, 400);

  // Moving a ticket needs kds.bump; the cashier's role has it in the demo shop, a missing
  // session never does.
  EXPECT_EQ(s.server().PutJ("/v1/kds/tickets/" + id + "/status", {{"status", "served"}}, "").status, 401);
}

TEST(KitchenStationTest, StationAndRuleRules) {
  DisplayShop s;
  // Created inactive stays inactive; an unknown id: PUT 404, DELETE 400.
  auto r = s.Post("/v1/kds/stations", {{"name", "  Bar  "}, {"isActive", false}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["data"]["name"], "Bar");
  EXPECT_EQ(r.json()["data"]["isActive"], false);
  EXPECT_EQ(s.Put("/v1/kds/stations/nope", {{"name", "X"}}).status, 404);
  EXPECT_EQ(s.server().DeleteJ("/v1/kds/stations/nope", s.owner).status, 400);
  EXPECT_EQ(ErrorText(s.Post("/v1/kds/stations", {{"name", "   "}})), "station name must contain 1 to 120 characters");
  // Exactly 120 characters is the longest name accepted, so this pins the upper edge of the range
  // given in the message.
  EXPECT_EQ(s.Post("/v1/kds/stations", {{"name", std::string(120, 'x')}}).status, 201);
  EXPECT_EQ(s.Post("/v1/kds/stations", "not json").status, 400);

  const std::string grill = s.Station("Grill");
  const std::string burger = s.Product("Burger", 3000);
  // Priority 0 is stored as 0; blanks in productId count as absent; category lists are
  // trimmed and de-duplicated; references are checked.
  r = s.Post("/v1/kds/routes", {{"stationId", grill}, {"priority", 0}, {"productId", "   "}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["data"]["priority"], 0);
  EXPECT_FALSE(r.json()["data"].contains("productId"));
  const std::string catchAll = r.json()["data"]["id"].get<std::string>();
  // A rule that leaves the priority out gets 100. The explicit 0 above must therefore be told
  // apart from a missing value.
  EXPECT_EQ(s.Post("/v1/kds/routes", {{"stationId", grill}}).json()["data"]["priority"], 100);
  auto category = s.Post("/v1/categories", {{"name", "Mains"}});
  ASSERT_EQ(category.status, 201) << category.body;
  const std::string mains = category.json()["data"]["id"].get<std::string>();
  // The padded id, the plain id and the empty entry come down to one category.
  r = s.Post("/v1/kds/routes", {{"stationId", grill}, {"categoryIds", {" " + mains + " ", mains, ""}}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json()["data"]["categoryIds"], Json::array({mains}));
  struct Refusal {
    Json body;
    const char* message;
  };
  // Each body pairs an otherwise acceptable rule with one fault, so that the message shows which
  // check refused it. The row without a station is refused only because it is not an exclusion.
  const Refusal refusals[] = {
      {{{"stationId", grill}, {"productId", burger}, {"categoryId", mains}}, "choose a product or categories, not both"},
      {{{"stationId", grill}, {"categoryId", mains}, {"categoryIds", {mains}}}, "use categoryId or categoryIds, not both"},
      {{{"productId", burger}}, "station ID is required"},
      {{{"stationId", "elsewhere"}}, "choose an active station from this POS"},
      {{{"stationId", grill}, {"productId", "ghost"}}, "product does not belong to this POS"},
      {{{"stationId", grill}, {"categoryIds", {mains, "ghost"}}}, "one or more categories do not belong to this POS"},
  };
  for (const auto& c : refusals) {
    auto answer = s.Post("/v1/kds/routes", c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    EXPECT_EQ(ErrorText(answer), c.message) << c.body.dump();
  }
  // An exclusion may go without a station.
  r = s.Post("/v1/kds/routes", {{"productId", burger}, {"excluded", true}});
  ASSERT_EQ(r.status, 201) << r.body;
  // Updating: unknown id 404 before the body is read; priority 0 kept.
  EXPECT_EQ(s.Put("/v1/kds/routes/nope", "not json").status, 404);
  r = s.Put("/v1/kds/routes/" + catchAll, {{"priority", 0}, {"isActive", false}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["priority"], 0);
  EXPECT_EQ(r.json()["data"]["isActive"], false);

  // A station with an unfinished ticket can be neither disabled nor deleted; once the ticket
  // is served it can, and deleting it removes its rules and revokes its screens.
  const std::string steak = s.Product("Steak", 5000);
  s.Rule({{"productId", steak}, {"stationId", grill}});
  Json order = s.Create(DisplayShop::OrderBody(s.shift, {{steak, 1}}));
  auto tickets = s.Tickets(order["id"].get<std::string>());
  ASSERT_EQ(tickets.size(), 1u);
  const std::string ticket = tickets.begin()->second["id"].get<std::string>();
  // Ready still counts as unfinished: the dish has not been handed over, so the guard has to hold
  // until the ticket is served.
  ASSERT_EQ(s.Bump(ticket, "ready").status, 200);
  auto screen = s.Post("/v1/kds/devices", {{"name", "Pass"}, {"stationId", grill}});
  ASSERT_EQ(screen.status, 201) << screen.body;
  const std::string screenToken = screen.json()["data"]["token"].get<std::string>();
  EXPECT_EQ(ErrorText(s.Put("/v1/kds/stations/" + grill, {{"isActive", false}})),
            "finish or cancel active tickets before disabling this station");
  EXPECT_EQ(ErrorText(s.server().DeleteJ("/v1/kds/stations/" + grill, s.owner)),
            "finish or cancel active tickets before deleting this station");
  ASSERT_EQ(s.Bump(ticket, "served").status, 200);
  r = s.server().DeleteJ("/v1/kds/stations/" + grill, s.owner);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["message"], "Kitchen station deleted");
  const Json rules = s.Get("/v1/kds/routes").json()["data"];
  // An exclusion has no stationId, so value() supplies an empty string where a plain lookup would
  // find no key.
  for (const auto& rule : rules) EXPECT_NE(rule.value("stationId", ""), grill);
  EXPECT_EQ(s.Screen("GET", "/kds/api/tickets", screenToken).status, 401);
}

TEST(KitchenScreenTest, PairingClaimsOnceAndTheScreenSeesItsStation) {
  DisplayShop s;
  const std::string grill = s.Station("Grill");
  const std::string burger = s.Product("Burger", 3000);
  s.Rule({{"stationId", grill}});

  // A code typed with a space works once; the screen gets the only active station.
  auto pairing = s.Post("/v1/kds/pairings", Json::object());
  ASSERT_EQ(pairing.status, 201) << pairing.body;
  EXPECT_EQ(pairing.header("Cache-Control"), "no-store");
  const std::string code = pairing.json()["data"]["code"].get<std::string>();
  const std::string pairingID = pairing.json()["data"]["id"].get<std::string>();
  // An ASSERT, because the code is cut in two at position 3 below and substr throws when the
  // string is shorter than that.
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(s.Get("/v1/kds/pairings/" + pairingID).json()["data"]["status"], "pending");
  auto claimed = s.Claim(code.substr(0, 3) + " " + code.substr(3));
  ASSERT_EQ(claimed.status, 200) << claimed.body;
  EXPECT_EQ(claimed.header("Cache-Control"), "no-store");
  const std::string token = claimed.json()["data"]["token"].get<std::string>();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(s.Claim(code).status, 400) << "a code works once";
  auto state = s.Get("/v1/kds/pairings/" + pairingID).json()["data"];
  EXPECT_EQ(state["status"], "paired");
  EXPECT_EQ(state["device"]["stationId"], grill);
  EXPECT_EQ(state["device"]["name"], "Kitchen screen 1");
  EXPECT_FALSE(state["device"].contains("tokenHash"));
  EXPECT_EQ(s.Get("/v1/kds/pairings/nope").status, 404);

  // Only the digest is stored, and no token reaches the log.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM kitchen_display_devices WHERE token_hash = ?", {token}), 0);
  EXPECT_EQ(s.server().Stderr().find(token), std::string::npos);
  EXPECT_EQ(s.server().Stdout().find(token), std::string::npos);

  // The screen sees its station's tickets and moves them with the revision it saw.
  Json order = s.Create(DisplayShop::OrderBody(s.shift, {{burger, 2}}));
  auto view = s.Screen("GET", "/kds/api/tickets", token);
  ASSERT_EQ(view.status, 200) << view.body;
  EXPECT_EQ(view.header("Cache-Control"), "no-store");
  EXPECT_EQ(view.json()["data"]["station"]["id"], grill);
  ASSERT_EQ(view.json()["data"]["tickets"].size(), 1u);
  // Kept as first seen. Its revision stays at 1 here while the server's moves on, and the stale
  // request below depends on that.
  const Json ticket = view.json()["data"]["tickets"][0];
  const std::string path = "/kds/api/tickets/" + ticket["id"].get<std::string>() + "/status";
  // Sends a move with an explicit revision and token, so each check can vary one of the three
  // while the ticket stays the same.
  auto move = [&](const std::string& status, int64_t revision, const std::string& with) {
    return s.Screen("PUT", path, with, Json{{"status", status}, {"revision", revision}}.dump());
  };
  auto r = move("preparing", ticket["revision"].get<int64_t>(), token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["data"]["lastActorId"], "display:" + state["device"]["id"].get<std::string>());
  // The first move raised the revision to 2, but this request still sends 1. The conflict keeps a
  // screen with an old view from overwriting a newer change.
  EXPECT_EQ(move("ready", ticket["revision"].get<int64_t>(), token).status, 409) << "stale revision";
  // The token is unknown too, yet the answer is about the revision, so the request's revision is
  // checked before the token.
  EXPECT_EQ(ErrorText(move("ready", 0, "unknown")), "ticket revision is required");
  // Screens must send the status in lower case and may not cancel. The staff route is more lenient
  // and accepts the same word with capitals and blanks. Revision 2 is the current one, so it
  // cannot be the cause of the refusal.
  EXPECT_EQ(ErrorText(move("Ready", 2, token)), "displays can mark tickets preparing, ready or served");
  EXPECT_EQ(move("cancelled", 2, token).status, 400);
  EXPECT_EQ(s.Screen("PUT", "/kds/api/tickets/nope/status", token, Json{{"status", "ready"}, {"revision", 2}}.dump())
                .status,
            404);

  // Tokens: the scheme in any case; a bare scheme, three parts, an upper-cased token fail.
  struct Header {
    std::string value;
    int status;
  };
  std::string upper = token;
  // The cast to unsigned char is needed because toupper is undefined for negative values, and a
  // plain char may be negative.
  for (auto& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  const Header headers[] = {{"bearer " + token, 200}, {"Bearer", 401}, {"Bearer " + token + " extra", 401},
                            {"Bearer " + upper, 401}, {"", 401}};
  // Sent directly because the Screen helper puts "Bearer " in front of each token and could not
  // produce these malformed headers.
  for (const auto& h : headers) {
    httplib::Headers hs;
    if (!h.value.empty()) hs.emplace("Authorization", h.value);
    EXPECT_EQ(s.server().Send("GET", "/kds/api/tickets", "", hs).status, h.status) << h.value;
  }

  // A screen of another station does not reach the ticket; a disabled station locks its
  // screens out until it is active again; revoking ends a screen for good.
  const std::string bar = s.Station("Bar");
  auto other = s.Post("/v1/kds/devices", {{"name", "Bar screen"}, {"stationId", bar}});
  ASSERT_EQ(other.status, 201) << other.body;
  // The token sits behind the # of the address. Browsers do not send that part to the server, so
  // it stays out of the page request.
  EXPECT_EQ(other.json()["data"]["displayUrl"], "/kds#token=" + other.json()["data"]["token"].get<std::string>());
  const std::string barToken = other.json()["data"]["token"].get<std::string>();
  // The revision is current and the token is valid, so only the station differs. The answer is
  // 404, the same as for a ticket that does not exist.
  EXPECT_EQ(move("ready", 2, barToken).status, 404);
  ASSERT_EQ(s.Put("/v1/kds/stations/" + bar, {{"isActive", false}}).status, 200);
  EXPECT_EQ(s.Screen("GET", "/kds/api/tickets", barToken).status, 401);
  ASSERT_EQ(s.Put("/v1/kds/stations/" + bar, {{"isActive", true}}).status, 200);
  EXPECT_EQ(s.Screen("GET", "/kds/api/tickets", barToken).status, 200);
  const std::string barDevice = other.json()["data"]["device"]["id"].get<std::string>();
  ASSERT_EQ(s.server().DeleteJ("/v1/kds/devices/" + barDevice, s.owner).status, 200);
  EXPECT_EQ(s.Screen("GET", "/kds/api/tickets", barToken).status, 401);
  // A revoked device counts as gone for later edits as well, so it cannot be renamed.
  EXPECT_EQ(s.Put("/v1/kds/devices/" + barDevice, {{"name", "Again"}}).status, 404);
  EXPECT_EQ(s.server().DeleteJ("/v1/kds/devices/nope", s.owner).status, 404);

  // The device list shows the screen that just fetched as online.
  auto devices = s.Get("/v1/kds/devices");
  ASSERT_EQ(devices.status, 200);
  EXPECT_EQ(devices.header("Cache-Control"), "no-store");
  // Starts as false, so the check also fails when the paired device is missing from the list.
  bool online = false;
  const Json listed = devices.json()["data"];
  for (const auto& d : listed)
    if (d["id"] == state["device"]["id"]) online = d["online"].get<bool>();
  EXPECT_TRUE(online);

  // GET / sends browsers to the page; the page routes need no session.
  auto root = s.server().Get("/");
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.header("Location"), "/kds");
}

// One HTTP request sent from a chosen loopback address, for limits kept per client address.
Reply SendFromAddress(const std::string& from, int port, const std::string& method, const std::string& path,
               const std::string& body) {
  Reply out;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return out;
  // Zero-initialised, which leaves the local port at 0, so the system picks a free one and
  // repeated calls from one address do not collide.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return out;
  }
  // Connection: close makes the server end the connection after its answer. The read loop below
  // needs this, because it stops only when recv returns 0 or an error.
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
  ::send(fd, request.data(), request.size(), 0);
  std::string raw;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // In "HTTP/1.1 200 OK" the status starts at offset 9 and is three characters long. The length
  // test keeps substr and stoi away from an empty or cut-off answer.
  if (raw.size() > 12) out.status = std::stoi(raw.substr(9, 3));
  auto split = raw.find("\r\n\r\n");
  if (split != std::string::npos) out.body = raw.substr(split + 4);
  return out;
}

TEST(KitchenScreenTest, WrongCodesAreLimitedPerAddressAndPerServer) {
  DisplayShop s;
  // A claim with a right code needs an active station to pair with, so without this the expected
  // 200 would not come.
  s.Station("Grill");
  const int port = s.server().port();
  auto claimFrom = [&](const std::string& address, const std::string& code) {
    return SendFromAddress(address, port, "POST", "/kds/api/pair", Json{{"code", code}}.dump()).status;
  };
  // One address guessing is stopped before it can lock everyone else out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(claimFrom("127.0.0.2", "12345" + std::to_string(i % 10)), 400) << i;
  // The code is valid, so a 429 shows that the limit is checked before the code is looked up.
  EXPECT_EQ(claimFrom("127.0.0.2", s.PairingCode()), 429) << "the guessing address waits";
  const std::string code = s.PairingCode();
  EXPECT_EQ(claimFrom("127.0.0.3", code), 200) << "another screen still pairs";
  // Wrong codes from many addresses together reach the server-wide cap.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(claimFrom("127.0.0." + std::to_string(10 + i), "1234"), 400);
  EXPECT_EQ(claimFrom("127.0.0.20", s.PairingCode()), 429);
  // Sent through the ordinary client, which has made no wrong guess in this test, so the refusal
  // comes from the shared cap.
  EXPECT_EQ(ErrorText(s.Claim(s.PairingCode())), "too many wrong codes; wait a minute and try again");
}

}  // namespace
}  // namespace pos::test
