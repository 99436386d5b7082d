// The waiter API of companion devices through real HTTP: a waiter signed in on a tablet opens
// and edits a table order; retries are answered once, stale revisions are refused with the
// current one, and two waiters racing on one order never both win a revision.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// A signed-in waiter tablet of the demo shop with a shift open, two tables and two products.
struct WaiterShop {
  // Runs the demo shop and its server; the steps that need the till or a direct look at stored
  // state go through this member rather than through the waiter routes.
  SalesShop s;
  std::string tablet;  // access token of a device-bound session
  // Ids handed out by the fixture. Tests put them into request bodies and compare them with what
  // the server answers.
  std::string shift, table1, table2, latte, cake, syrup;

  // Order matters: the syrup add-on needs the latte's id, and the ids and shift must exist before
  // a body can name them. Tax is turned off so that expected totals are plain sums of price times
  // quantity. The environment is handed to the shop as it is constructed, which lets a test change
  // how the server process starts.
  explicit WaiterShop(std::map<std::string, std::string> env = {}) : s(std::move(env)) {
    s.NoTax();
    latte = s.Product("Latte", 1700);
    cake = s.Product("Cake", 900);
    syrup = s.Addon(latte, "Syrup", 200);
    table1 = s.Table("W1");
    table2 = s.Table("W2");
    shift = s.Shift(s.cashier, "staff-cashier");
    tablet = DeviceSignIn("tablet-1");
  }

  // Signs the cashier in under the given device id and returns that session's access token. Tests
  // call it again with another id to get a second waiter who is the same staff member on a
  // different tablet.
  std::string DeviceSignIn(const std::string& device) const {
    auto r = s.server().PostJ("/v1/auth/login", {{"staffId", "staff-cashier"},
                                                 {"pin", "3333"},
                                                 {"clientKind", "companion_lan"},
                                                 {"deviceId", device},
                                                 {"companionLicenseId", 1001}});
    // EXPECT is used because an ASSERT macro can't be used in a function that returns a value. If
    // the login fails the body is still printed here, and reading a missing token as a string on
    // the next line then throws and ends the test.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"]["accessToken"].get<std::string>();
  }

  // The body is passed as raw text rather than as JSON, so a test can send malformed input and can
  // repeat a request byte for byte. The token is a parameter because tests switch between tablets
  // and a till session.
  Reply Send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& token) const {
    httplib::Headers h = Bearer(token);
    h.emplace("Content-Type", "application/json");
    return s.server().Send(method, path, body, h);
  }

  // Builds the standard order: two lattes with syrup and one cake on the first table. Only the key
  // varies, so two calls with the same key give the same content, which the replay tests depend
  // on. In the nested lists the outer braces make an array and the inner ones an object, so even a
  // single add-on needs the extra pair.
  Json CreateBody(const std::string& key) const {
    return Json{{"idempotencyKey", key},
                {"tableId", table1},
                {"guestCount", 2},
                {"shiftId", shift},
                {"orderNotes", "window seat"},
                {"items",
                 {{{"productId", latte}, {"quantity", 2}, {"addons", {{{"addonId", syrup}, {"quantity", 2}}}}},
                  {{"productId", cake}, {"quantity", 1}}}}};
  }

  // Opens the standard order; returns its receipt's order.
  Json Open(const std::string& key) const {
    // Sent from the first tablet, so the creation key belongs to that device. The order lands on
    // table1 at revision 1, the starting point for the edits in the tests.
    auto r = Send("POST", "/v1/companion/lan/orders", CreateBody(key).dump(), tablet);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"]["order"];
  }
};

// Replaces each occurrence of every key in the text with its value. The search resumes after the
// inserted value, so a value that contains its own key can't loop forever. Keys must not be empty,
// because an empty string is found at every position. Keys are applied in map order, so a value
// that contains a later key would itself be rewritten.
std::string Replace(std::string text, const std::map<std::string, std::string>& vars) {
  for (const auto& [k, v] : vars)
    for (size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + v.size())) text.replace(at, k.size(), v);
  return text;
}

// Walks one order through its whole life. Each accepted change raises the revision by one and the
// next request has to name the new value: opened at 1, line added (2), quantity raised (3), table
// moved (4), notes cleared (5), line removed (6), cancelled (7). A step inserted in the middle
// shifts each expectedRevision after it.
TEST(LanWaiterApi, OpensAndEditsATableOrderThatTheTillSees) {
  WaiterShop w;
  Json order = w.Open("open-1");
  EXPECT_EQ(order["revision"], 1);
  EXPECT_EQ(order["orderChannel"], "waiter");
  EXPECT_EQ(order["orderContext"], "table");
  // 3400 for two lattes, 400 for syrup and 900 for the cake make 4700. The add-on quantity of 2
  // counts for the whole line: it is not multiplied by the two lattes, which would give 800 for
  // syrup.
  EXPECT_EQ(order["grandTotal"], 2 * 1700 + 2 * 200 + 900);
  EXPECT_EQ(w.s.TableState(w.table1)["status"], "occupied");

  // The till's own order list sees the waiter's order at once.
  EXPECT_EQ(w.s.Order(order["id"].get<std::string>())["orderNotes"], "window seat");
  auto list = w.Send("GET", "/v1/companion/lan/orders", "", w.tablet);
  ASSERT_EQ(list.status, 200) << list.body;
  // Asserted rather than expected, because the next line reads element 0.
  ASSERT_EQ(list.json()["data"].size(), 1u);
  EXPECT_EQ(list.json()["data"][0]["id"], order["id"]);

  const std::string id = order["id"].get<std::string>();
  const std::string path = "/v1/companion/lan/orders/" + id;
  std::string cakeItem;
  // The cake line's id is picked up before a second cake line is added. Later on, the product id
  // would match two lines and no longer tell them apart.
  for (const auto& it : order["items"])
    if (it["productId"] == w.cake) cakeItem = it["id"].get<std::string>();

  // Add a line, raise the cake to 3, move to the other table, clear the notes.
  auto add = w.Send("POST", path + "/items",
                    Json{{"idempotencyKey", "add-1"}, {"expectedRevision", 1},
                         {"items", {{{"productId", w.cake}, {"quantity", 1}, {"itemNotes", " no nuts "}}}}}
                        .dump(),
                    w.tablet);
  ASSERT_EQ(add.status, 200) << add.body;
  EXPECT_EQ(add.json()["data"]["status"], "accepted");
  EXPECT_EQ(add.json()["data"]["order"]["revision"], 2);
  // The added cake becomes a third line of its own; it does not raise the quantity of the cake
  // line already there.
  EXPECT_EQ(add.json()["data"]["order"]["items"].size(), 3u);

  auto qty = w.Send("POST", path + "/items/" + cakeItem,
                    Json{{"idempotencyKey", "qty-1"}, {"expectedRevision", 2}, {"quantity", 3}}.dump(), w.tablet);
  ASSERT_EQ(qty.status, 200) << qty.body;
  // Now 3400 + 400 + 2700 + 900 = 7400. Only the original cake line went from 1 to 3, while the
  // line added afterwards keeps its single cake for 900.
  EXPECT_EQ(qty.json()["data"]["order"]["grandTotal"], 2 * 1700 + 2 * 200 + 3 * 900 + 900);

  auto move = w.Send("POST", path, Json{{"idempotencyKey", "move-1"}, {"expectedRevision", 3}, {"tableId", w.table2}}.dump(),
                     w.tablet);
  ASSERT_EQ(move.status, 200) << move.body;
  // A move has to update both tables: the one left behind is released and the destination is
  // taken. Checking just one of them would miss a table left in the wrong state.
  EXPECT_EQ(w.s.TableState(w.table1)["status"], "available");
  EXPECT_EQ(w.s.TableState(w.table2)["status"], "occupied");

  auto clear = w.Send("POST", path, Json{{"idempotencyKey", "notes-1"}, {"expectedRevision", 4}, {"orderNotes", ""}}.dump(),
                      w.tablet);
  ASSERT_EQ(clear.status, 200) << clear.body;
  // An empty text clears the notes, and a cleared field is absent from the order rather than
  // present as an empty string.
  EXPECT_FALSE(w.s.Order(id).contains("orderNotes"));

  auto remove = w.Send("POST", path + "/items/" + cakeItem,
                       Json{{"idempotencyKey", "rm-1"}, {"expectedRevision", 5}, {"remove", true}, {"reason", "guest left"}}
                           .dump(),
                       w.tablet);
  ASSERT_EQ(remove.status, 200) << remove.body;
  // Three lines less the original cake leaves the latte line and the cake that was added later.
  EXPECT_EQ(remove.json()["data"]["order"]["items"].size(), 2u);

  auto cancel = w.Send("POST", path + "/cancel",
                       Json{{"idempotencyKey", "cancel-1"}, {"expectedRevision", 6}, {"reason", " changed mind "}}.dump(),
                       w.tablet);
  ASSERT_EQ(cancel.status, 200) << cancel.body;
  EXPECT_EQ(cancel.json()["data"]["order"]["status"], "cancelled");
  // The reason was sent with blanks on both sides, so this also checks that it is trimmed before
  // it is stored.
  EXPECT_EQ(cancel.json()["data"]["order"]["cancellationReason"], "changed mind");
  EXPECT_EQ(w.s.TableState(w.table2)["status"], "available");
  // Six rows for the six changes: add, quantity, move, notes, remove and cancel. The creation
  // isn't among them, though it also carries an idempotency key.
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM companion_order_mutations WHERE order_id = ?", {id}), 6);
  // A cancelled order drops off the waiter's list, although it can still be counted and its
  // mutations stay on record.
  EXPECT_EQ(w.Send("GET", "/v1/companion/lan/orders", "", w.tablet).json()["data"].size(), 0u);
}

// Each row is sent in order against one open order at revision 1; rows that fail change
// nothing, so the revision stays 1 throughout.
TEST(LanWaiterApi, RefusesBadRequestsWithTheirCodes) {
  WaiterShop w;
  Json order = w.Open("open-1");
  // The first line has to be the one with two lattes. The row that lowers a quantity sets it to 1
  // and expects a refusal for the missing reason; on the single cake the same request would lower
  // nothing.
  std::string item = order["items"][0]["id"].get<std::string>();
  // A valid cashier session that is not bound to a device, so rows using it are refused for the
  // kind of session and not for a bad token.
  const std::string posToken = w.s.cashier;
  struct Case {
    const char* name;
    std::string method, path, body;
    int status;
    std::string code;     // flat waiter error code, or "" for an envelope answer
    std::string message;  // error text expected
    bool pos = false;     // sent with a till session instead of the tablet's
  };
  // The rows are raw string literals, so the long key is put in through a placeholder like the ids
  // that exist only at run time.
  const std::string k129(129, 'k');
  // Except in the row for a stale revision, bodies that reach an order's change routes name
  // revision 1 wherever the value is well formed, so a refusal comes from the fault the row is
  // named after. A new row must be refused too: an accepted one would move the revision and upset
  // the rows after it and the counts at the end.
  std::vector<Case> cases = {
      {"till session on the list", "GET", "/v1/companion/lan/orders", "", 401, "LAN_DEVICE_SESSION_REQUIRED",
       "a device-bound Companion LAN session is required", true},
      {"till session on a write", "POST", "/v1/companion/lan/orders/{order}/cancel",
       R"({"idempotencyKey":"x","expectedRevision":1,"reason":"r"})", 401, "LAN_DEVICE_SESSION_REQUIRED",
       "a device-bound Companion LAN session is required", true},
      {"unknown key", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"x","expectedRevision":1,"guestCount":2,"colour":"red"})", 400, "", "Invalid request body"},
      {"second value after the object", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"x","expectedRevision":1,"guestCount":2} {})", 400, "", "Invalid request body"},
      {"wrong type", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"x","expectedRevision":"1","guestCount":2})", 400, "", "Invalid request body"},
      {"fractional count", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"x","expectedRevision":1,"guestCount":2.5})", 400, "", "Invalid request body"},
      {"create with no guests", "POST", "/v1/companion/lan/orders",
       R"({"idempotencyKey":"c0","tableId":"{table}","guestCount":0,"shiftId":"{shift}","items":[{"productId":"{cake}","quantity":1}]})",
       422, "INVALID_WAITER_ORDER", "table, guest count, shift, items, and idempotency key are required"},
      {"create with a blank key", "POST", "/v1/companion/lan/orders",
       R"({"idempotencyKey":"   ","tableId":"{table}","guestCount":1,"shiftId":"{shift}","items":[{"productId":"{cake}","quantity":1}]})",
       422, "INVALID_WAITER_ORDER", "table, guest count, shift, items, and idempotency key are required"},
      {"create with a 129-byte key", "POST", "/v1/companion/lan/orders",
       R"({"idempotencyKey":"{k129}","tableId":"{table}","guestCount":1,"shiftId":"{shift}","items":[{"productId":"{cake}","quantity":1}]})",
       422, "INVALID_WAITER_ORDER", "table, guest count, shift, items, and idempotency key are required"},
      {"item without quantity", "POST", "/v1/companion/lan/orders/{order}/items",
       R"({"idempotencyKey":"a1","expectedRevision":1,"items":[{"productId":"{cake}","quantity":0}]})", 422,
       "INVALID_WAITER_ITEM", "every waiter item requires a product and positive quantity"},
      {"add-on without id", "POST", "/v1/companion/lan/orders/{order}/items",
       R"({"idempotencyKey":"a2","expectedRevision":1,"items":[{"productId":"{cake}","quantity":1,"addons":[{"addonId":" ","quantity":1}]}]})",
       422, "INVALID_WAITER_ADDON", "every waiter addon requires an ID and positive quantity"},
      {"add with no items", "POST", "/v1/companion/lan/orders/{order}/items",
       R"({"idempotencyKey":"a3","expectedRevision":1,"items":[]})", 422, "INVALID_WAITER_MUTATION",
       "order, expected revision, items, and idempotency key are required"},
      {"update without a change", "POST", "/v1/companion/lan/orders/{order}", R"({"idempotencyKey":"u1","expectedRevision":1})",
       422, "INVALID_WAITER_MUTATION", "order, expected revision, idempotency key, and at least one order change are required"},
      {"update with 1000 guests", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"u2","expectedRevision":1,"guestCount":1000})", 422, "INVALID_GUEST_COUNT",
       "guest count must be between 1 and 999"},
      {"move to a blank table", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"u3","expectedRevision":1,"tableId":"   "})", 422, "INVALID_DESTINATION_TABLE",
       "destination table is required"},
      {"move to a missing table", "POST", "/v1/companion/lan/orders/{order}",
       R"({"idempotencyKey":"u4","expectedRevision":1,"tableId":"no-such-table"})", 409, "WAITER_ORDER_CONFLICT",
       "table not found"},
      {"remove with a quantity", "POST", "/v1/companion/lan/orders/{order}/items/{item}",
       R"({"idempotencyKey":"i1","expectedRevision":1,"remove":true,"quantity":1,"reason":"x"})", 422,
       "INVALID_WAITER_MUTATION", "an item removal cannot also change quantity or notes"},
      {"remove without a reason", "POST", "/v1/companion/lan/orders/{order}/items/{item}",
       R"({"idempotencyKey":"i2","expectedRevision":1,"remove":true,"reason":"  "})", 422, "ITEM_REMOVAL_REASON_REQUIRED",
       "a reason is required to remove an item already sent to the kitchen"},
      {"item change without a change", "POST", "/v1/companion/lan/orders/{order}/items/{item}",
       R"({"idempotencyKey":"i3","expectedRevision":1})", 422, "INVALID_WAITER_MUTATION",
       "quantity or item notes are required"},
      {"item quantity 1000", "POST", "/v1/companion/lan/orders/{order}/items/{item}",
       R"({"idempotencyKey":"i4","expectedRevision":1,"quantity":1000})", 422, "INVALID_ITEM_QUANTITY",
       "item quantity must be between 1 and 999"},
      {"lowering a quantity without a reason", "POST", "/v1/companion/lan/orders/{order}/items/{item}",
       R"({"idempotencyKey":"i5","expectedRevision":1,"quantity":1})", 422, "WAITER_ORDER_REJECTED",
       "a reason is required when reducing a sent item quantity"},
      {"missing item", "POST", "/v1/companion/lan/orders/{order}/items/nope",
       R"({"idempotencyKey":"i6","expectedRevision":1,"itemNotes":"x"})", 422, "WAITER_ORDER_REJECTED", "record not found"},
      {"cancel without a reason", "POST", "/v1/companion/lan/orders/{order}/cancel",
       R"({"idempotencyKey":"c1","expectedRevision":1,"reason":" "})", 422, "INVALID_WAITER_CANCELLATION",
       "order, expected revision, idempotency key, and reason are required"},
      {"stale revision", "POST", "/v1/companion/lan/orders/{order}", R"({"idempotencyKey":"s1","expectedRevision":7,"guestCount":3})",
       409, "ORDER_REVISION_CONFLICT", "order revision conflict: expected 7, current 1"},
      {"missing order", "POST", "/v1/companion/lan/orders/nope/cancel",
       R"({"idempotencyKey":"c2","expectedRevision":1,"reason":"r"})", 422, "WAITER_ORDER_REJECTED", "record not found"},
  };
  // The create and move rows are given table2, so they stay clear of the table that the open order
  // already holds.
  const std::map<std::string, std::string> vars{{"{order}", order["id"].get<std::string>()}, {"{item}", item}, {"{table}", w.table2},
                                                {"{shift}", w.shift},     {"{cake}", w.cake}, {"{k129}", k129}};
  // Placeholders are filled in for both path and body, since the order and item ids occur in the
  // routes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = w.Send(c.method, Replace(c.path, vars), Replace(c.body, vars), c.pos ? posToken : w.tablet);
    EXPECT_EQ(r.status, c.status) << r.body;
    Json j = r.json();
    EXPECT_EQ(j["success"], false);
    // Two shapes of refusal are told apart here. A body that can't be parsed into the request gets
    // the general envelope, read through ErrorText. Refusals by the waiter API are flat, with the
    // code at the top level and the same text under both "error" and "message".
    if (c.code.empty()) {
      EXPECT_EQ(ErrorText(r), c.message);
    } else {
      EXPECT_EQ(j["code"], c.code);
      EXPECT_EQ(j["error"], c.message);
      EXPECT_EQ(j["message"], c.message);
      // The field is present in every flat refusal, but carries the real revision only for a
      // revision conflict; elsewhere it is 0. A client must therefore look at the code before
      // using it.
      EXPECT_EQ(j["currentRevision"], c.code == "ORDER_REVISION_CONFLICT" ? 1 : 0);
    }
  }
  EXPECT_EQ(w.s.Order(order["id"].get<std::string>())["revision"], 1);
  // No refused request leaves a mutation row, and the creation at the top of the test doesn't
  // write one either, so the expected count is zero.
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM companion_order_mutations"), 0);
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 1);
}

// The revision moves only when a change is accepted for the first time: opened at 1, guest change
// to 2, the change that reuses the creation key to 3, the second tablet's change to 4. Replays and
// conflicts in between leave it alone, and the revisions named in later requests rely on that.
TEST(LanWaiterApi, RepeatsAreAnsweredOnceAndReusedKeysAreConflicts) {
  WaiterShop w;
  // A creation sent twice byte for byte is one order.
  Json first = w.Open("open-1");
  auto again = w.Send("POST", "/v1/companion/lan/orders", w.CreateBody("open-1").dump(), w.tablet);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["data"]["status"], "alreadyAccepted");
  EXPECT_EQ(again.json()["data"]["order"]["id"], first["id"]);
  // A key with blanks around it is the same key.
  auto padded = w.Send("POST", "/v1/companion/lan/orders", w.CreateBody("  open-1 ").dump(), w.tablet);
  EXPECT_EQ(padded.json()["data"]["status"], "alreadyAccepted") << padded.body;
  Json other = w.CreateBody("open-1");
  // Only the cake quantity differs, from 1 to 5, with the same key. The server has to compare
  // content as well as the key, or it would report the old order as accepted for a different
  // request.
  other["items"][1]["quantity"] = 5;
  auto reused = w.Send("POST", "/v1/companion/lan/orders", other.dump(), w.tablet);
  EXPECT_EQ(reused.status, 409) << reused.body;
  EXPECT_EQ(reused.json()["code"], "WAITER_ORDER_CONFLICT");
  EXPECT_EQ(reused.json()["message"], "waiter idempotency key was already used with different content");
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 1);

  const std::string path = "/v1/companion/lan/orders/" + first["id"].get<std::string>();
  const std::string change = R"({"idempotencyKey":"g-1","expectedRevision":1,"guestCount":4})";
  auto a = w.Send("POST", path, change, w.tablet);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json()["data"]["status"], "accepted");
  // The till changes the order meanwhile; the replay answers the order as it now stands and
  // does not advance the revision.
  auto notes = w.s.Put("/v1/orders/" + first["id"].get<std::string>(), {{"orderNotes", "from the till"}});
  ASSERT_EQ(notes.status, 200) << notes.body;
  auto b = w.Send("POST", path, change, w.tablet);
  ASSERT_EQ(b.status, 200) << b.body;
  EXPECT_EQ(b.json()["data"]["status"], "alreadyAccepted");
  // The replay names revision 1, which is stale by now, and still gets the stored result: a known
  // key is recognised ahead of the revision check. The value 2 comes from the guest change alone,
  // as the till's edit of the notes does not advance it.
  EXPECT_EQ(b.json()["data"]["order"]["revision"], 2);
  EXPECT_EQ(b.json()["data"]["order"]["orderNotes"], "from the till");

  // The same key with other content, on another route or with a present empty text, is a
  // conflict: a present empty string is part of the request.
  for (const std::string& body :
       {std::string(R"({"idempotencyKey":"g-1","expectedRevision":1,"guestCount":4,"orderNotes":""})"),
        std::string(R"({"idempotencyKey":"g-1","expectedRevision":1,"guestCount":5})")}) {
    // Both bodies name the stale revision 1, and a stale revision is also answered with 409. The
    // code is what shows that the reused key was the cause and not the revision.
    auto r = w.Send("POST", path, body, w.tablet);
    EXPECT_EQ(r.status, 409) << body << r.body;
    EXPECT_EQ(r.json()["code"], "WAITER_ORDER_CONFLICT") << body;
  }
  // Revision 2 is the current one here, so the 409 can't come from a stale revision; it comes from
  // using the key of an update on the cancel route.
  auto cancelSameKey = w.Send("POST", path + "/cancel", R"({"idempotencyKey":"g-1","expectedRevision":2,"reason":"r"})",
                              w.tablet);
  EXPECT_EQ(cancelSameKey.status, 409) << cancelSameKey.body;

  // A key used for a creation does not stand in the way of a change with the same key, and
  // another device's keys are its own.
  auto sameAsCreation = w.Send("POST", path, R"({"idempotencyKey":"open-1","expectedRevision":2,"guestCount":3})", w.tablet);
  EXPECT_EQ(sameAsCreation.status, 200) << sameAsCreation.body;
  std::string tablet2 = w.DeviceSignIn("tablet-2");
  // Revision 3 was reached by the change just before. The tablet signs in as the same cashier, so
  // keys are kept apart by device and not by staff member.
  auto otherDevice = w.Send("POST", path, R"({"idempotencyKey":"g-1","expectedRevision":3,"guestCount":4})", tablet2);
  EXPECT_EQ(otherDevice.status, 200) << otherDevice.body;
  EXPECT_EQ(otherDevice.json()["data"]["status"], "accepted");
  EXPECT_EQ(otherDevice.json()["data"]["order"]["revision"], 4);

  // Once the till takes a payment, every waiter change is refused.
  auto pay = w.s.Post("/v1/orders/" + first["id"].get<std::string>() + "/payments",
                      {{"amount", 100}, {"paymentMethod", "card"}, {"shiftId", w.shift}}, w.s.cashier);
  // The payment of 100 covers only part of the 4700 total. A partial payment is already enough to
  // lock the order against waiter changes.
  ASSERT_LT(pay.status, 300) << pay.body;
  // The key is new and revision 4 is current, which leaves the payment as the reason for the
  // refusal.
  auto afterPay = w.Send("POST", path, R"({"idempotencyKey":"late","expectedRevision":4,"guestCount":2})", w.tablet);
  EXPECT_EQ(afterPay.status, 422) << afterPay.body;
  EXPECT_EQ(afterPay.json()["message"], "cannot modify a waiter order after a payment has been recorded");
}

// Two waiters send changes against the same revision at the same moment, round after round:
// exactly one wins each revision and the loser learns the revision it has to name.
// A disk that fills under the waiter routes refuses each write with 503, as every other route
// does, so the device keeps the order and sends it again; once there is room the same request
// goes through once.
TEST(LanWaiterApi, AFullDiskIsUnavailableNotARejection) {
  TempDir control;
  // The flag file sits in a temporary directory of its own, apart from the server's data. It
  // doesn't exist yet, so the shop can be set up and the first order stored normally.
  const std::filesystem::path flag = control.path() / "full";
  const char* asan = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, which
  // is what LD_PRELOAD does, so that check is switched off. Options already set are kept and
  // joined by a colon: "a=1" becomes "a=1:verify_asan_link_order=0", and with none set there is no
  // leading colon.
  const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  // These settings have to be passed in here, because LD_PRELOAD takes effect only when a process
  // starts.
  WaiterShop w({{"LD_PRELOAD", RAVELTO_DISK_FULL_SHIM},
                {"ASAN_OPTIONS", asanOptions},
                {"RAVELTO_TEST_FULL_DIR", "data"},
                {"RAVELTO_TEST_FULL_FLAG", flag.string()}});
  const Json first = w.Open("open-1");
  const std::string path = "/v1/companion/lan/orders/" + first["id"].get<std::string>();
  // One request for each kind of write. The first two are sent again by index once there is room,
  // so the order of the rows matters. The three changes all name revision 1, which stays valid
  // only because none of the refused attempts advances it. The create is moved to table2 by
  // swapping the table id in the finished body, as the first order holds table1.
  const struct {
    const char* what;
    std::string path;
    std::string body;
  } writes[] = {
      {"create", "/v1/companion/lan/orders", Replace(w.CreateBody("open-2").dump(), {{w.table1, w.table2}})},
      {"update", path, R"({"idempotencyKey":"g-1","expectedRevision":1,"guestCount":4})"},
      {"add items", path + "/items",
       Json{{"idempotencyKey", "add-1"}, {"expectedRevision", 1}, {"items", {{{"productId", w.cake}, {"quantity", 1}}}}}
           .dump()},
      {"cancel", path + "/cancel", R"({"idempotencyKey":"c-1","expectedRevision":1,"reason":"left"})"},
  };
  // The second value is 1 GiB (1024 * 1024 * 1024). Each write must be refused in both passes, and
  // the second pass repeats the keys of the first, so a refused request is refused again rather
  // than taken for a repeat.
  for (const char* freeBytes : {"0", "1073741824"}) {
    SCOPED_TRACE(freeBytes);
    // The temporary stream is closed at the end of this statement, so the value is in the file
    // before the first request goes out. Opening it also truncates what the earlier pass wrote.
    std::ofstream(flag) << freeBytes;
    for (const auto& write : writes) {
      auto r = w.Send("POST", write.path, write.body, w.tablet);
      EXPECT_EQ(r.status, 503) << write.what << ": " << r.body;
      EXPECT_NE(ErrorText(r).find("disk is full"), std::string::npos) << write.what << ": " << r.body;
    }
  }
  // Recovery happens without a restart. The loop below polls up to 600 times with 100 ms between
  // tries, so it waits about a minute at least before giving up, and leaves as soon as the health
  // check answers 200.
  std::filesystem::remove(flag);
  // Room again: the server sees it by itself (a limit that only catches a hang).
  for (int i = 0; i < 600 && w.s.server().Get("/health").status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Counted before anything is sent again: the creations refused in both passes left no order
  // behind, only the one opened at the start.
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 1);
  auto created = w.Send("POST", writes[0].path, writes[0].body, w.tablet);
  ASSERT_EQ(created.status, 200) << created.body;
  // "accepted" and not "alreadyAccepted" shows that the refused attempts did not use up the key.
  // Otherwise the device would be told of an order that was never stored.
  EXPECT_EQ(created.json()["data"]["status"], "accepted");
  auto updated = w.Send("POST", writes[1].path, writes[1].body, w.tablet);
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(updated.json()["data"]["order"]["guestCount"], 4);
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 2);
  // A full disk must not be logged as a failed waiter order either; the whole server log is
  // printed if it was.
  EXPECT_EQ(w.s.server().Stderr().find("Waiter order failed"), std::string::npos) << w.s.server().Stderr();
}

// Each of the twelve rounds starts two threads that name the same revision with different keys, so
// neither request can pass as a repeat of the other. The order goes up by one per round, which is
// why the round number alone gives the revision to name.
TEST(LanWaiterApi, RacingWaitersNeverBothWinARevision) {
  WaiterShop w;
  std::string tablet2 = w.DeviceSignIn("tablet-2");
  Json order = w.Open("open-1");
  const std::string path = "/v1/companion/lan/orders/" + order["id"].get<std::string>();
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    const int64_t revision = 1 + round;
    Reply replies[2];
    std::atomic<int> ready{0};
    auto send = [&](int who) {
      // The guest counts are 1 and 2 in round 0, 3 and 4 in round 1, 5 and 6 in round 2, then 1
      // and 2 again. The two waiters always ask for different values, and neither value was asked
      // for in the round before, so whichever wins really changes the order.
      Json body{{"idempotencyKey", "race-" + std::to_string(round) + "-" + std::to_string(who)},
                {"expectedRevision", revision},
                {"guestCount", 1 + who + 2 * (round % 3)}};
      // A small barrier: each thread reports in and then spins until both have, so the requests
      // leave as close together as possible. Without it, the first could be finished before the
      // second thread has even started.
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      // Each thread writes only its own element, and the replies are read after both joins, so no
      // lock is needed. The joins also keep the locals captured by reference alive for as long as
      // the threads use them.
      replies[who] = w.Send("POST", path, body.dump(), who == 0 ? w.tablet : tablet2);
    };
    std::thread a(send, 0), b(send, 1);
    a.join();
    b.join();
    int wins = 0;
    for (const auto& r : replies) {
      if (r.status == 200) {
        ++wins;
        EXPECT_EQ(r.json()["data"]["order"]["revision"], revision + 1);
      } else {
        EXPECT_EQ(r.status, 409) << r.body;
        EXPECT_EQ(r.json()["code"], "ORDER_REVISION_CONFLICT") << r.body;
        // The loser is told the winner's revision, not the one both started from, so it can name
        // the right value when it tries again.
        EXPECT_EQ(r.json()["currentRevision"], revision + 1);
      }
    }
    EXPECT_EQ(wins, 1) << "round " << round;
  }
  // Twelve wins take the order from revision 1 to 13. A lost or doubled update would show here
  // even if the replies looked right.
  EXPECT_EQ(w.s.Order(order["id"].get<std::string>())["revision"], 1 + kRounds);
  // One row for each win; the twelve losing requests leave nothing behind.
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM companion_order_mutations"), kRounds);
}

// A waiter opens orders on shifts as the till does: on their own shift, or on any for one who
// may close any shift.
TEST(LanWaiterApi, OpensOrdersOnlyOnShiftsTheTillWouldAllow) {
  WaiterShop w;
  const std::string managerShift = w.s.Shift(w.s.manager, "staff-manager");
  // The till's own answer comes first as the yardstick: the cashier is refused on the manager's
  // shift there, and the tablet below has to be refused in the same way.
  auto till = w.s.Post("/v1/orders", SalesShop::OrderBody(managerShift, {{w.latte, 1}}), w.s.cashier);
  EXPECT_EQ(till.status, 403) << till.body;

  Json body = w.CreateBody("on-the-managers-shift");
  body["shiftId"] = managerShift;
  auto refused = w.Send("POST", "/v1/companion/lan/orders", body.dump(), w.tablet);
  EXPECT_EQ(refused.status, 403) << refused.body;
  // Reads the code with a default, so an answer without one fails the comparison instead of
  // throwing.
  EXPECT_EQ(refused.json().value("code", ""), "WAITER_SHIFT_FORBIDDEN");
  // The refusal must leave no order and no occupied table. The manager's order below is for the
  // same table and counts on both.
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_EQ(w.s.TableState(w.table1)["status"], "available");

  // The manager's tablet may book on the cashier's shift, as the manager may on the till.
  auto login = w.s.server().PostJ("/v1/auth/login", {{"staffId", "staff-manager"},
                                                      {"pin", "2222"},
                                                      {"clientKind", "companion_lan"},
                                                      {"deviceId", "tablet-m"},
                                                      {"companionLicenseId", 1001}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string managerTablet = login.json()["data"]["accessToken"].get<std::string>();
  // The standard body names the cashier's shift, so the manager is booking on a shift that belongs
  // to someone else.
  auto allowed = w.Send("POST", "/v1/companion/lan/orders", w.CreateBody("on-the-cashiers-shift").dump(), managerTablet);
  EXPECT_EQ(allowed.status, 200) << allowed.body;
  EXPECT_EQ(w.s.Count("SELECT COUNT(*) FROM orders"), 1);
}

}  // namespace
}  // namespace pos::test
