// Caller ID and relayed helper messages over HTTP against the demo shop (account 1001,
// region AE): sources and their tokens, events merged into calls, number matching, the
// manual link with its back-fill, the polling routes, and WhatsApp notifications
// stored once by content.
#include <gtest/gtest.h>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// Drives the caller ID and helper message routes of a running server and checks every answer by
// status and, for most refusals, exact text. Staff requests go through the shop's own session;
// events go in with the bearer token that creating a source returns. The usual path is Source for
// a token, Call or Event to report a call, then Calls or Stored to read back what the server made
// of it. Each test gets a new fixture and so a new shop, which the exact ids, cursors and list
// sizes below rely on.
class CallerIDTest : public ::testing::Test {
 protected:
  SalesShop s;

  // Returns the whole answer, with the source under "source" and its token beside it under
  // "token". The status check is not fatal, since a fatal gtest assertion can't be used in a
  // function that returns a value; requests meant to be refused are therefore posted directly.
  Json Source(const Json& body) {
    auto r = s.Post("/v1/caller-id/sources", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  // Hands back the raw reply, so a test can check a refusal; Call builds on it for events that
  // must be accepted.
  Reply Event(const std::string& token, const Json& body) const {
    return s.shop->Post("/v1/caller-id/events", body.dump(), Bearer(token));
  }
  // An accepted event answers 200 even when it changes nothing, so this check can't tell a merge
  // from a repeat; tests read the revision for that. The fixed default time and line let several
  // events for one callId differ just in the part under test.
  Json Call(const std::string& token, const std::string& callId, const std::string& status,
            const std::string& phone = "", const std::string& at = "2026-03-01T10:00:00Z",
            const std::string& line = "1") {
    Json body = {{"callId", callId}, {"line", line}, {"status", status}, {"occurredAt", at}};
    // An empty phone is left out of the body altogether, which is how a call without a number is
    // reported here.
    if (!phone.empty()) body["phone"] = phone;
    auto r = Event(token, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  Json Calls(const std::string& query = "") {
    auto r = s.Get("/v1/caller-id/calls" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  // The stored call of a source's call id.
  Json Stored(const std::string& callId) {
    // 100 is the largest page the route takes (101 is refused further down), so a call older than
    // the newest hundred would be reported as missing.
    const Json calls = Calls("?limit=100");
    for (const auto& c : calls["calls"])
      if (c["callId"] == callId) return c;
    // The failure is recorded and a null value returned. Comparisons on it then fail too, and
    // reading an id from it as a number throws, which also fails the test.
    ADD_FAILURE() << "no call " << callId;
    return Json();
  }
  std::string Customer(const std::string& name, const Json& extra = Json::object()) {
    Json body = extra;
    // Set after the copy, so the name argument wins over a "name" in extra.
    body["name"] = name;
    auto r = s.Post("/v1/customers", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"];
  }
};

TEST_F(CallerIDTest, SourcesTokensAndRevocation) {
  auto created = Source({{"name", "  Desk line  "}});
  auto source = created["source"];
  std::string token = created["token"];
  EXPECT_EQ(source["name"], "Desk line");
  EXPECT_EQ(source["deviceType"], "adapter");
  EXPECT_EQ(source["whatsappEnabled"], false);
  // Four characters for the cid_ prefix checked next and 43 for the rest, 47 in all.
  ASSERT_EQ(token.size(), 4u + 43u);
  EXPECT_EQ(token.rfind("cid_", 0), 0u);
  std::string id = source["id"];

  // Names are 1 to 100 characters (code points); the device type is adapter or android.
  std::string arabic100;
  // One Arabic letter of two bytes in UTF-8. A hundred of them make 200 bytes but 100 characters,
  // so a limit that counted bytes would refuse the name. The source made from it stays in the shop
  // and is the second one in the listings below.
  for (int i = 0; i < 100; ++i) arabic100 += "\xD8\xB9";
  EXPECT_EQ(s.Post("/v1/caller-id/sources", {{"name", arabic100}}).status, 201);
  const std::string nameError = "source name must contain between 1 and 100 characters";
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/sources", {{"name", arabic100 + "\xD8\xB9"}})), nameError);
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/sources", {{"name", "   "}})), nameError);
  auto badType = s.Post("/v1/caller-id/sources", {{"name", "X"}, {"deviceType", "ios"}});
  EXPECT_EQ(badType.status, 400);
  EXPECT_EQ(ErrorText(badType), "device type must be adapter or android");
  // A name of the wrong type fails while the body is read, so the answer is the general text and
  // not the one about length.
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/sources", {{"name", 5}})), "Invalid request body");

  // The connection check stamps the last-seen time; events do not.
  auto check = s.shop->Post("/v1/caller-id/check", Json{{"adapterId", id}}.dump(), Bearer(token));
  ASSERT_EQ(check.status, 200) << check.body;
  // Compared as a whole object, so a field added to this answer fails the test as surely as a
  // missing one.
  EXPECT_EQ(check.json()["data"],
            (Json{{"adapterId", id}, {"name", "Desk line"}, {"whatsappEnabled", false}, {"protocolVersion", 1}}));
  EXPECT_EQ(check.header("Cache-Control"), "no-store");
  // The check needs the adapterId and needs it to be the token's own: left out is 400, another is
  // 401. An event, by contrast, may leave it out.
  EXPECT_EQ(s.shop->Post("/v1/caller-id/check", "{}", Bearer(token)).status, 400);
  EXPECT_EQ(s.shop->Post("/v1/caller-id/check", Json{{"adapterId", "other"}}.dump(), Bearer(token)).status, 401);
  auto listed = s.Get("/v1/caller-id/sources").json()["data"];
  // The desk line and the Arabic name; the four refused requests above left no source behind.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["id"], id);  // newest first
  // No event has been sent so far, so the time can come from nothing but the connection check.
  EXPECT_TRUE(listed[1].contains("lastSeenAt"));
  for (const auto& l : listed) {
    EXPECT_FALSE(l.contains("token"));
    EXPECT_FALSE(l.contains("tokenHash"));
  }

  // Rotation: the old token stops at once, the new one works.
  Call(token, "r-1", "ringing");
  auto rotated = s.Post("/v1/caller-id/sources/" + id + "/rotate", Json::object());
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  std::string fresh = rotated.json()["data"]["token"];
  EXPECT_NE(fresh, token);
  auto old =
      Event(token, {{"callId", "r-2"}, {"line", "1"}, {"status", "ringing"}, {"occurredAt", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(old.status, 401);
  EXPECT_EQ(ErrorText(old), "invalid caller ID source credential");
  // The same call that the old token was just refused for. It is accepted now, and Stored finds it
  // below under the source's unchanged id, so rotation replaces the token and keeps the source.
  Call(fresh, "r-2", "ringing");

  // An event naming another source of the shop is refused; an empty adapterId takes the token's source.
  std::string otherId = s.Get("/v1/caller-id/sources").json()["data"][0]["id"];
  // Index 0 is the newest source, the one with the Arabic name. The token is valid but belongs to
  // the desk line, and the mismatch answers 401 like a bad token.
  auto foreign = Event(fresh, {{"adapterId", otherId},
                               {"callId", "r-3"},
                               {"line", "1"},
                               {"status", "ringing"},
                               {"occurredAt", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(foreign.status, 401);
  EXPECT_EQ(Stored("r-2")["adapterId"], id);

  // Revocation: refused from then on, still listed with its time; twice is fine; rotation is not found.
  auto revoked = s.shop->DeleteJ("/v1/caller-id/sources/" + id, s.owner);
  ASSERT_EQ(revoked.status, 200);
  EXPECT_EQ(revoked.json()["data"], (Json{{"revoked", true}}));
  // Revoking again is 200 because the source still exists; an id that was never there gets 404 at
  // the end of this block.
  EXPECT_EQ(s.shop->DeleteJ("/v1/caller-id/sources/" + id, s.owner).status, 200);
  EXPECT_EQ(
      Event(fresh, {{"callId", "r-4"}, {"line", "1"}, {"status", "ringing"}, {"occurredAt", "2026-03-01T10:00:00Z"}})
          .status,
      401);
  EXPECT_EQ(s.shop->Post("/v1/caller-id/check", Json{{"adapterId", id}}.dump(), Bearer(fresh)).status, 401);
  EXPECT_TRUE(s.Get("/v1/caller-id/sources").json()["data"][1].contains("revokedAt"));
  auto rotateRevoked = s.Post("/v1/caller-id/sources/" + id + "/rotate", Json::object());
  EXPECT_EQ(rotateRevoked.status, 404);
  EXPECT_EQ(ErrorText(rotateRevoked), "Caller ID source not found");
  EXPECT_EQ(s.shop->DeleteJ("/v1/caller-id/sources/nope", s.owner).status, 404);

  // A source of another account than the configured one is refused, whatever its token.
  s.db->Exec("UPDATE caller_id_sources SET license_id = 2002 WHERE id = ?", {otherId});
  // The row was moved in the database behind the server's back. The owner's session now gets the
  // same 404 as for an id that does not exist.
  auto moved = s.Post("/v1/caller-id/sources/" + otherId + "/rotate", Json::object());
  EXPECT_EQ(moved.status, 404);

  // Tokens are never written to the server's output.
  EXPECT_EQ(s.shop->Stderr().find(token), std::string::npos);
  EXPECT_EQ(s.shop->Stderr().find(fresh), std::string::npos);
  EXPECT_EQ(s.shop->Stdout().find(fresh), std::string::npos);
}

TEST_F(CallerIDTest, EventsMergeIntoOneCallWithRevisions) {
  std::string token = Source({{"name", "Desk"}})["token"];
  auto base = Calls("?cursor=latest");
  // A shop without calls answers zero for both, so a client can start polling from here before the
  // first call comes in.
  EXPECT_EQ(base, (Json{{"cursor", 0}, {"lastCallId", 0}}));

  Call(token, "c-1", "ringing", "", "2026-03-01T10:00:05Z");
  Call(token, "c-1", "answered", "", "2026-03-01T10:00:09Z");
  Call(token, "c-1", "ended", "", "2026-03-01T10:01:00Z");
  Call(token, "c-1", "answered", "", "2026-03-01T10:01:01Z");  // late: nothing changes
  Call(token, "c-1", "ringing", "", "2026-03-01T10:01:01Z");   // a repeat: no revision
  auto call = Stored("c-1");
  // The three forward steps ringing, answered and ended give revisions 1, 2 and 3. The late
  // "answered" must not reopen the call, and neither of the last two events may add a revision.
  EXPECT_EQ(call["status"], "ended");
  // Kept apart from the status, so an ended call still shows that it was picked up.
  EXPECT_EQ(call["answered"], true);
  EXPECT_EQ(call["revision"], 3);
  EXPECT_EQ(call["matchStatus"], "unavailable");
  EXPECT_FALSE(call.contains("phone"));
  EXPECT_EQ(Calls("?limit=100")["calls"].size(), 1u);

  // An earlier time moves the call back and takes a revision.
  Call(token, "c-1", "ringing", "", "2026-03-01T09:59:59+00:00");
  call = Stored("c-1");
  // A repeated "ringing" took no revision before, so this one is due to the time alone: 09:59:59
  // is six seconds before the first event at 10:00:05.
  EXPECT_EQ(call["revision"], 4);
  // Both sides are parsed, so the check holds for the instant and not for how the server writes
  // it.
  EXPECT_EQ(ParseTime(call["occurredAt"].get<std::string>()), ParseTime("2026-03-01T09:59:59Z"));

  // A later event with a valid number sets it; another number is a conflict; the same
  // number written differently changes nothing.
  Call(token, "c-1", "ended", "050 123 4567");
  call = Stored("c-1");
  // In region AE the leading 0 gives way to the country code: 050 123 4567 becomes +971501234567.
  // The event's default time, 10:00:00, is later than the stored 09:59:59, so revision 5 comes
  // from the number and not from the time.
  EXPECT_EQ(call["normalizedPhone"], "+971501234567");
  // "unavailable" means there is no usable number to look up; "unknown" means there is one, but no
  // customer has it.
  EXPECT_EQ(call["matchStatus"], "unknown");
  EXPECT_EQ(call["revision"], 5);
  auto changed = Event(token, {{"callId", "c-1"},
                               {"line", "1"},
                               {"status", "ended"},
                               {"phone", "0509999999"},
                               {"occurredAt", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(changed.status, 409);
  EXPECT_EQ(ErrorText(changed),
            "caller ID event conflicts with an existing call: the caller number changed for this callId");
  // The 00 prefix stands for the plus sign, so this comes to the same +971501234567 and is no
  // conflict.
  Call(token, "c-1", "ended", "00971501234567");
  EXPECT_EQ(Stored("c-1")["revision"], 5);

  auto otherLine =
      Event(token, {{"callId", "c-1"}, {"line", "2"}, {"status", "ended"}, {"occurredAt", "2026-03-01T10:00:00Z"}});
  EXPECT_EQ(otherLine.status, 409);
  EXPECT_EQ(ErrorText(otherLine),
            "caller ID event conflicts with an existing call: callId already belongs to another line");

  // Refused events, with the texts of each check.
  struct Bad {
    Json body;
    int status;
    std::string error;
  };
  // A valid event that each case spoils in one place. Its callId is new, so a case that slipped
  // through would show up as a second call in the count at the end.
  const Json ok = {{"callId", "c-9"}, {"line", "1"}, {"status", "ringing"}, {"occurredAt", "2026-03-01T10:00:00Z"}};
  auto with = [&](const char* key, const Json& v) {
    Json b = ok;
    b[key] = v;
    return b;
  };
  auto without = [&](const char* key) {
    Json b = ok;
    b.erase(key);
    return b;
  };
  // Two texts tell where an event was stopped. The capitalised one comes from reading the body: an
  // unknown key, a wrong type or a time that can't be parsed. The longer ones come from checks on
  // an event that was read, which is where a missing occurredAt ends up, while a bare date already
  // fails in reading.
  const Bad bad[] = {
      {without("occurredAt"), 400, "invalid caller ID event: license and occurredAt are required"},
      {with("callId", "  "), 400, "invalid caller ID event: invalid callId"},
      {with("callId", std::string(129, 'x')), 400, "invalid caller ID event: invalid callId"},
      {with("line", "a\nb"), 400, "invalid caller ID event: invalid line"},
      {with("phone", std::string(81, '1')), 400, "invalid caller ID event: invalid phone"},
      {with("status", "Ringing"), 400, "invalid caller ID event: unsupported status"},
      {with("extra", "x"), 400, "Invalid caller ID event"},
      {with("line", 1), 400, "Invalid caller ID event"},
      {with("occurredAt", "2026-03-01"), 400, "Invalid caller ID event"},
  };
  for (const auto& b : bad) {
    auto r = Event(token, b.body);
    EXPECT_EQ(r.status, b.status) << b.body.dump() << " " << r.body;
    EXPECT_EQ(ErrorText(r), b.error) << b.body.dump();
  }
  // A complete event followed by a second object is refused as a whole; the valid first part is
  // not taken.
  EXPECT_EQ(s.shop->Post("/v1/caller-id/events", ok.dump() + "{}", Bearer(token)).status, 400);
  // The phone is also far too long, yet the answer is 413 and not the 400 for an invalid phone:
  // the size of the body is judged before its fields.
  auto big = s.shop->Post("/v1/caller-id/events", with("phone", std::string(5000, '1')).dump(), Bearer(token));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(ErrorText(big), "Caller ID event is too large");
  auto anonymous = s.shop->Post("/v1/caller-id/events", ok.dump(), {});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(ErrorText(anonymous), "invalid caller ID source credential");
  EXPECT_EQ(Calls("?limit=100")["calls"].size(), 1u);
}

TEST_F(CallerIDTest, MatchingTheManualLinkAndItsBackFill) {
  std::string token = Source({{"name", "Desk"}})["token"];
  std::string known = Customer("Known", {{"phone", "+971502223333"}});
  // Two customers with the same number written differently (the second stored as typed).
  std::string twinA = Customer("Twin A", {{"phone", "0504445555"}});
  // Written straight into the table, because the point is a phone that was not normalised on its
  // way in. Matching has to see '050-444 5555' and 0504445555 as the same +971504445555.
  s.db->Exec(
      "INSERT INTO customers (id, license_id, name, phone, balance, created_at, updated_at) VALUES ('twin-b', 1001, "
      "'Twin B', '050-444 5555', 0, '2026-01-01 00:00:00', '2026-01-01 00:00:00')");
  std::string noPhone = Customer("No phone");

  Call(token, "m-1", "ringing", "0502223333");
  Call(token, "m-2", "ringing", "+971504445555");
  Call(token, "m-3", "ringing", "0506667777");
  Call(token, "m-4", "missed", "00971504445555");
  Call(token, "m-5", "ringing", "12345");  // too short to be a number
  auto m1 = Stored("m-1");
  EXPECT_EQ(m1["matchStatus"], "matched");
  EXPECT_EQ(m1["customerId"], known);
  EXPECT_EQ(m1["customerName"], "Known");
  EXPECT_EQ(Stored("m-2")["matchStatus"], "ambiguous");
  // With two candidates the server names neither, rather than picking one.
  EXPECT_FALSE(Stored("m-2").contains("customerId"));
  EXPECT_EQ(Stored("m-3")["matchStatus"], "unknown");
  // A number that was sent but is unusable reads the same as no number at all.
  EXPECT_EQ(Stored("m-5")["matchStatus"], "unavailable");

  // Linking the ambiguous number to one of the twins matches every open call from it.
  auto cursor = Calls("?cursor=latest")["cursor"].get<int64_t>();
  std::string m2 = std::to_string(Stored("m-2")["id"].get<int64_t>());
  auto linked = s.Post("/v1/caller-id/calls/" + m2 + "/customer", {{"customerId", twinA}});
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(linked.json()["data"]["call"]["matchStatus"], "matched");
  EXPECT_EQ(linked.json()["data"]["customer"]["id"], twinA);
  auto changes = Calls("?after=" + std::to_string(cursor));
  // The cursor was taken before the link, so just the link's own changes are listed: m-2 and m-4,
  // the two calls from +971504445555. Each moves the cursor by one, and they come in ascending
  // order, unlike the plain pages, which start with the newest.
  ASSERT_EQ(changes["calls"].size(), 2u);
  EXPECT_EQ(changes["calls"][0]["callId"], "m-2");
  EXPECT_EQ(changes["calls"][1]["callId"], "m-4");
  EXPECT_EQ(changes["calls"][1]["customerId"], twinA);
  EXPECT_EQ(changes["cursor"], cursor + 2);
  // The link serves later calls from the number.
  Call(token, "m-6", "ringing", "050 444 5555");
  // Both twins still carry this number, so matching by phone alone would be ambiguous again; the
  // link made by hand takes precedence.
  EXPECT_EQ(Stored("m-6")["customerId"], twinA);

  // A customer without a phone takes the number of the call linked to them.
  std::string m3 = std::to_string(Stored("m-3")["id"].get<int64_t>());
  auto third = s.Post("/v1/caller-id/calls/" + m3 + "/customer", {{"customerId", noPhone}});
  ASSERT_EQ(third.status, 200) << third.body;
  // The customer receives the normalised number, not the 0506667777 that the event carried.
  EXPECT_EQ(third.json()["data"]["customer"]["phone"], "+971506667777");
  EXPECT_EQ(s.Get("/v1/customers/" + noPhone).json()["data"]["phone"], "+971506667777");

  // Refusals of the link.
  auto twice = s.Post("/v1/caller-id/calls/" + m2 + "/customer", {{"customerId", known}});
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(ErrorText(twice),
            "caller ID event conflicts with an existing call: this call is already assigned to another customer");
  std::string m5 = std::to_string(Stored("m-5")["id"].get<int64_t>());
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/calls/" + m5 + "/customer", {{"customerId", known}})),
            "invalid caller ID event: this call has no usable phone number");
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/calls/0/customer", {{"customerId", known}})),
            "Choose a call from recent calls.");
  EXPECT_EQ(ErrorText(s.Post("/v1/caller-id/calls/" + m5 + "/customer", {{"customer", known}})),
            "Choose a customer for this call.");
  // This call has no usable number either, as shown above, but the unknown customer is reported
  // first.
  auto missing = s.Post("/v1/caller-id/calls/" + m5 + "/customer", {{"customerId", "nobody"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ErrorText(missing), "Call or customer not found");

  // A number linked to a customer who is later deleted moves to the next one linked by hand.
  Call(token, "m-7", "ringing", "0508889999");
  std::string gone = Customer("Gone");
  std::string m7 = std::to_string(Stored("m-7")["id"].get<int64_t>());
  ASSERT_EQ(s.Post("/v1/caller-id/calls/" + m7 + "/customer", {{"customerId", gone}}).status, 200);
  Call(token, "m-8", "ringing", "0508889999");
  EXPECT_EQ(Stored("m-8")["customerId"], gone);
  ASSERT_EQ(s.shop->DeleteJ("/v1/customers/" + gone, s.owner).status, 200);
  Call(token, "m-9", "ringing", "0508889999");
  // Neither the link nor the phone of a deleted customer may match a new call.
  EXPECT_EQ(Stored("m-9")["matchStatus"], "unknown");
  std::string m9 = std::to_string(Stored("m-9")["id"].get<int64_t>());
  auto moved = s.Post("/v1/caller-id/calls/" + m9 + "/customer", {{"customerId", known}});
  // The leftover link to the deleted customer must not turn this into a 409 conflict.
  EXPECT_EQ(moved.status, 200) << moved.body;
}

TEST_F(CallerIDTest, PollingRoutesAndTheirGuards) {
  std::string token = Source({{"name", "Desk"}})["token"];
  // In a new shop these five calls get the ids and cursor positions 1 to 5, which the numbers
  // below count on.
  for (int i = 1; i <= 5; ++i) Call(token, "p-" + std::to_string(i), "ringing");
  auto page = Calls("?limit=2");
  ASSERT_EQ(page["calls"].size(), 2u);
  EXPECT_EQ(page["calls"][0]["callId"], "p-5");  // newest first
  // The first page holds p-5 and p-4, so asking for what lies before p-4 must start at p-3,
  // without a repeat or a gap.
  auto older = Calls("?limit=2&before=" + std::to_string(page["calls"][1]["id"].get<int64_t>()));
  EXPECT_EQ(older["calls"][0]["callId"], "p-3");
  EXPECT_EQ(Calls("?after=3")["calls"].size(), 2u);
  // A cursor beyond the last change is handed back as it came and does not fall back to 5.
  EXPECT_EQ(Calls("?after=99")["cursor"], 99);
  EXPECT_EQ(Calls("?cursor=latest"), (Json{{"cursor", 5}, {"lastCallId", 5}}));

  // The limit runs from 1 to 100. "before" pages back and "after" polls forward, so they can't be
  // combined, nor can "after" go with cursor=latest.
  const std::pair<std::string, std::string> bad[] = {
      {"?cursor=first", "Invalid cursor"},
      {"?cursor=latest&after=1", "Invalid cursor"},
      {"?limit=0", "Invalid call page parameters"},
      {"?limit=101", "Invalid call page parameters"},
      {"?after=1&before=2", "Invalid call page parameters"},
      {"?after=-1", "Invalid after cursor"},
      {"?before=x", "Invalid before cursor"},
  };
  for (const auto& [query, error] : bad) EXPECT_EQ(ErrorText(s.Get("/v1/caller-id/calls" + query)), error) << query;

  // Without a staff session the authenticated routes are refused.
  EXPECT_EQ(s.shop->GetJ("/v1/caller-id/calls", "").status, 401);
  EXPECT_EQ(s.shop->GetJ("/v1/mobile-helper/messages", "").status, 401);
  EXPECT_EQ(s.Get("/v1/caller-id/calls").header("Cache-Control"), "no-store");

  // A pairing the helper listener does not know reads as expired.
  auto pairing = s.Get("/v1/caller-id/sources/x/pairing/y");
  EXPECT_EQ(pairing.status, 200);
  // Neither x nor y exists, yet the answer is 200 with a status and not a 404.
  EXPECT_EQ(pairing.json()["data"]["status"], "expired");
}

TEST_F(CallerIDTest, HelperMessagesAreStoredOnceByContent) {
  auto created = Source({{"name", "Shop phone"}, {"whatsappEnabled", true}, {"deviceType", "android"}});
  std::string token = created["token"], id = created["source"]["id"];
  std::string plain = Source({{"name", "Adapter"}})["token"];
  // The angle brackets and the ampersand are there on purpose: the inbox must return the text
  // exactly, so escaping it on the way in or out would fail below.
  const Json event = {{"messageId", "msg-1"}, {"packageName", "com.whatsapp"},       {"conversation", "Orders"},
                      {"sender", "Sara"},     {"senderPhone", "+971501234567"},      {"text", "Two <lattes> & a cake"},
                      {"isGroup", false},     {"occurredAt", "2026-03-01T10:00:00Z"}};
  auto post = [&](const std::string& tok, const Json& body) {
    return s.shop->Post("/v1/mobile-helper/whatsapp/events", body.dump(), Bearer(tok));
  };
  auto first = post(token, event);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["data"], (Json{{"messageId", "msg-1"}}));
  // The same instant written in another zone is the same content.
  Json sameInstant = event;
  // 14:00 at +04:00 is 10:00 UTC. Naming the token's own source does not make it different content
  // either, so the repeat answers 200 and adds no row.
  sameInstant["occurredAt"] = "2026-03-01T14:00:00+04:00";
  sameInstant["adapterId"] = id;
  EXPECT_EQ(post(token, sameInstant).status, 200);
  auto inbox = s.Get("/v1/mobile-helper/messages").json()["data"];
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0]["adapterId"], id);
  EXPECT_EQ(inbox[0]["text"], "Two <lattes> & a cake");
  EXPECT_FALSE(inbox[0].contains("contentHash"));

  Json other = event;
  other["text"] = "Three lattes";
  auto conflict = post(token, other);
  // The same messageId with another text is refused, where an identical repeat was accepted; the
  // first text stays.
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(ErrorText(conflict), "messageId already identifies another notification");

  auto refused = post(plain, event);
  // The event is one the server already holds, but the source's own setting decides first, so it
  // is neither a repeat nor a conflict.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(ErrorText(refused), "WhatsApp forwarding is not enabled for this source");
  auto with = [&](const char* key, const Json& v) {
    Json b = event;
    // A messageId of its own keeps these cases clear of the stored msg-1, which would answer 409
    // instead of the error under test. It is set before the key, so a case can still replace it.
    b["messageId"] = "msg-x";
    b[key] = v;
    return b;
  };
  const Json bad[] = {with("packageName", "org.telegram"), with("text", "   "), with("text", std::string(16001, 'a')),
                      with("messageId", std::string(129, 'm')), with("messageId", "a\nb")};
  for (const auto& b : bad) {
    auto r = post(token, b);
    EXPECT_EQ(r.status, 400) << b.dump().substr(0, 80);
    EXPECT_EQ(ErrorText(r), "invalid WhatsApp notification event");
  }
  // The longest text taken, one character below the refused 16001. This is the event that stores
  // msg-x.
  EXPECT_EQ(post(token, with("text", std::string(16000, 'a'))).status, 200);
  EXPECT_EQ(post(token, with("packageName", "com.whatsapp.w4b")).status, 409);  // msg-x now holds other content
  Json business = event;
  business["messageId"] = "msg-2";
  business["packageName"] = "com.whatsapp.w4b";
  EXPECT_EQ(post(token, business).status, 200);
  // A wrong type fails while the body is read, hence the capitalised text; the fact that msg-x is
  // already taken does not come into it.
  EXPECT_EQ(ErrorText(post(token, with("isGroup", "no"))), "Invalid WhatsApp notification event");
  EXPECT_EQ(post("", event).status, 401);

  auto all = s.Get("/v1/mobile-helper/messages").json()["data"];
  // msg-1, msg-x and msg-2; the repeats, conflicts and refusals added nothing. The middle one,
  // msg-x, serves as the cursor below, which leaves msg-1.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["messageId"], "msg-2");
  auto older = s.Get("/v1/mobile-helper/messages?limit=1&beforeId=" + std::to_string(all[1]["id"].get<int64_t>()));
  ASSERT_EQ(older.json()["data"].size(), 1u);
  EXPECT_EQ(older.json()["data"][0]["messageId"], "msg-1");
  EXPECT_EQ(ErrorText(s.Get("/v1/mobile-helper/messages?limit=0")), "Limit must be between 1 and 100");
  EXPECT_EQ(ErrorText(s.Get("/v1/mobile-helper/messages?beforeId=-1")), "Invalid message cursor");
  // The cashier's role may not manage devices.
  EXPECT_EQ(s.Get("/v1/mobile-helper/messages", s.cashier).status, 403);
  // 403 and not 401: the cashier is signed in but lacks the permission.
  EXPECT_EQ(s.Get("/v1/caller-id/sources", s.cashier).status, 403);
}

}  // namespace
}  // namespace pos::test
