// Catalogue pull and push against the fake sync server on loopback: the conflict rule,
// tombstones, the feed cursor and its paging, events applied once, the push envelope and
// watermarks, a refused row, and signed writes in the legacy mode.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "model/category.h"
#include "model/customer.h"
#include "model/product.h"
#include "model/table.h"
#include "service/sync/catalog_sync.h"
#include "test_server.h"

namespace pos::service {
namespace {

using test::FakeCloud;
using Json = nlohmann::ordered_json;

// The device this test plays. Feed events that carry it as their origin are its own changes coming
// back; Event uses till-2 unless told otherwise.
constexpr const char* kOrigin = "till-1";

// The text must be a valid time, because the parse result is used without a check.
Time At(const char* text) { return *ParseTime(text); }
// Milliseconds since the epoch, the unit of a pushed row's version. Finer digits are cut off by
// the cast.
int64_t Millis(const char* text) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(At(text).time_since_epoch()).count();
}

// Worked out here, apart from the code under test.
std::string Sha256Hex(const std::string& text) {
  // Receives the 32 raw bytes of the hash, which the loop below turns into 64 hex digits.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string out;
  // Room for two digits and the terminating zero that snprintf writes.
  char byte[3];
  for (unsigned char c : digest) {
    // The 02 keeps a leading zero, so the byte 10 becomes 0a. Without it the text would be shorter
    // and no longer match the key.
    std::snprintf(byte, sizeof byte, "%02x", c);
    out += byte;
  }
  return out;
}

// Builds one change as the sync server's feed delivers it. The version is the position in the
// feed, apart from the row's own times, which decide whether the change wins over the local row.
Json Event(int64_t version, const std::string& type, const std::string& id, Json payload,
           std::optional<std::string> updatedAt, std::optional<std::string> deletedAt = std::nullopt,
           const std::string& origin = "till-2") {
  // Tables belong to the layout group and the other types to catalog, the two groups a pull asks
  // for.
  Json e{{"entityGroup", type == "tables" ? "layout" : "catalog"},
         {"entityType", type},
         {"entityId", id},
         {"version", version}};
  // A missing update time leaves the member out altogether, while deletedAt is sent as null for a
  // live row. AFailedPageIsReadAgainAndAppliedOnce uses the first form to reach the fallback time.
  if (updatedAt) e["updatedAt"] = *updatedAt;
  e["deletedAt"] = deletedAt ? Json(*deletedAt) : Json(nullptr);
  e["originDeviceId"] = origin;
  e["payload"] = std::move(payload);
  return e;
}

// Gives each test an empty migrated database and a session that already holds a token the fake
// accepts, so no login is needed before a pull or push. The helpers write rows straight to the
// tables with times chosen by the test, since those times are what the sync compares.
class CatalogSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "catalog-sync-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    // The fake must know this token before a request carries it; the session below uses the same
    // text.
    cloud.AcceptSyncToken("device-token-1");
    session.baseURL = cloud.SyncBaseURL();
    session.token = "device-token-1";
    session.quillon = true;
    session.client = std::make_shared<httpclient::OutboundClient>(std::chrono::seconds(10));
  }

  // Builds a new object for each pass, so what one pass leaves for the next has to come from the
  // database, as after a restart.
  CatalogSync Sync() { return CatalogSync(db, kOrigin, 1001, clock, session); }

  // Stores a row with exactly the given times. A null deleted makes a live row, and another
  // license number makes a row of a different account, which the sync must not send.
  void Category(const std::string& id, const std::string& name, const char* updated,
                const char* deleted = nullptr, int64_t license = 1001) {
    model::Category c;
    c.ID = id;
    c.LicenseID = license;
    c.Name = name;
    c.CreatedAt = At("2026-01-01T00:00:00Z");
    c.UpdatedAt = At(updated);
    if (deleted) c.DeletedAt = At(deleted);
    db->Exec(model::kCategoryInsert, model::CategoryParams(c, Now()));
  }
  void Product(const std::string& id, const char* updated) {
    model::Product p;
    p.ID = id;
    p.LicenseID = 1001;
    p.Name = "Product " + id;
    p.BasePrice = 1500;
    p.CreatedAt = At("2026-01-01T00:00:00Z");
    p.UpdatedAt = At(updated);
    db->Exec(model::kProductInsert, model::ProductParams(p, Now()));
  }
  // Filters by neither license nor deletion, so deleted rows can be inspected too. The result is
  // empty when there is no row, and tests that dereference it directly rely on the row being
  // there.
  std::optional<model::Category> LoadCategory(const std::string& id) {
    std::optional<model::Category> c;
    db->QueryRow(std::string("SELECT ") + model::kCategoryColumns + " FROM categories WHERE id = ?", {id},
                 [&](const db::Row& r) { c = model::CategoryFromRow(r); });
    return c;
  }
  // Returns -1 when there is no row, to tell a cursor that was not stored from one at 0. The
  // default key is the position in the whole feed; a type name gives that type's own position.
  int64_t Cursor(const std::string& type = kPullFeedCursor) {
    return db->QueryInt("SELECT last_pulled_version FROM sync_states WHERE license_id = 1001 AND entity_type = ?",
                        {type})
        .value_or(-1);
  }
  // Matches a part of the path, so /catalog/ finds the pushes of every type, in the order they
  // were sent. The list includes what was recorded since the last ClearRequests.
  std::vector<FakeCloud::Recorded> Sent(const std::string& method, const std::string& pathPart) {
    std::vector<FakeCloud::Recorded> out;
    for (auto& r : cloud.Requests())
      if (r.method == method && r.path.find(pathPart) != std::string::npos) out.push_back(r);
    return out;
  }

  // Declared before the database so that it is destroyed after it, when the file is closed.
  test::TempDir dir;
  FakeCloud cloud;
  ManualTimeSource clock{At("2026-03-10T12:00:00Z")};
  std::shared_ptr<db::Database> db;
  backupSession session;
};

TEST_F(CatalogSyncTest, PullAppliesOnlyNewerChangesWithTheirOwnTimesAndOnce) {
  // Each of these rows meets one event below. This one carries the same time as its event, and a
  // tie keeps the local row.
  Category("same-time", "Local wins", "2026-03-01T10:00:00Z");
  Category("older", "Old name", "2026-03-01T10:00:00Z");
  // The event's update time, 4 March, is earlier than this 5 March, but its deletion on 6 March is
  // later. A comparison by update time alone would keep the row alive.
  Category("to-delete", "Soon gone", "2026-03-05T10:00:00Z");
  Category("deleted-here", "Deleted here", "2026-03-01T10:00:00Z", "2026-03-02T10:00:00Z");
  Category("other-account", "Not ours", "2026-03-01T10:00:00Z", nullptr, 2002);
  Category("parent", "Parent", "2026-03-01T10:00:00Z");

  // One millisecond later than the local row, which is enough to win. The foreign licenseId in the
  // payload must not reach the table.
  Json newer{{"id", "older"}, {"licenseId", 77}, {"name", "New name"}, {"isActive", true}, {"displayOrder", 4},
             {"createdAt", "2026-01-01T00:00:00Z"}, {"updatedAt", "2026-03-01T10:00:00.001Z"}};
  // Nine events with rising versions, as the pull demands. Some are skipped by the rules, and
  // skipped events must still move the cursor.
  cloud.SetCatalogFeed({
      Event(1, "categories", "same-time", {{"id", "same-time"}, {"name", "Cloud"}}, "2026-03-01T10:00:00Z"),
      Event(2, "categories", "older", newer, "2026-03-01T10:00:00.001Z"),
      Event(3, "categories", "fresh", {{"id", "fresh"}, {"name", "Fresh"}, {"products", Json::array({{{"id", "x"}}})}},
            "2026-03-06T08:00:00Z"),
      // Deleted later than the local change, though its update time is earlier.
      Event(4, "categories", "to-delete", nullptr, "2026-03-04T00:00:00Z", "2026-03-06T00:00:00Z"),
      Event(5, "categories", "nowhere", nullptr, "2026-03-04T00:00:00Z", "2026-03-06T00:00:00Z"),
      // An upsert brings back a row deleted here earlier.
      Event(6, "categories", "deleted-here", {{"id", "deleted-here"}, {"name", "Restored"}}, "2026-03-03T00:00:00Z"),
      // Our own change coming back is not applied.
      Event(7, "categories", "parent", {{"id", "parent"}, {"name", "Echo"}}, "2026-03-09T00:00:00Z", std::nullopt,
            kOrigin),
      Event(8, "products", "p-new",
            {{"id", "p-new"}, {"name", "Pulled"}, {"categoryId", "parent"}, {"basePrice", 2500}},
            "2026-03-07T00:00:00Z"),
      Event(9, "categories", "other-account", {{"id", "other-account"}, {"name", "Ours now"}}, "2026-03-07T00:00:00Z"),
  });
  EXPECT_NO_THROW(Sync().pullCatalog(Context::Background()));

  EXPECT_EQ(LoadCategory("same-time")->Name, "Local wins");
  auto older = LoadCategory("older");
  EXPECT_EQ(older->Name, "New name");
  EXPECT_EQ(older->LicenseID, 1001);  // the account is ours, whatever the payload says
  EXPECT_EQ(older->DisplayOrder, 4);
  EXPECT_EQ(older->UpdatedAt, At("2026-03-01T10:00:00.001Z"));
  auto fresh = LoadCategory("fresh");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->UpdatedAt, At("2026-03-06T08:00:00Z"));
  EXPECT_FALSE(fresh->DeletedAt);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM products WHERE id = 'x'"), 0);  // related rows are not written
  auto gone = LoadCategory("to-delete");
  EXPECT_EQ(gone->DeletedAt, At("2026-03-06T00:00:00Z"));
  // The event's own time is stored, even though it is earlier than the local 5 March it replaces.
  // Using the time of the pull would make the row look newer than it is on other devices.
  EXPECT_EQ(gone->UpdatedAt, At("2026-03-04T00:00:00Z"));
  // A deletion for an unknown row creates nothing, not even a deleted row.
  EXPECT_FALSE(LoadCategory("nowhere"));
  auto restored = LoadCategory("deleted-here");
  EXPECT_EQ(restored->Name, "Restored");
  // The restoring event of 3 March is later than both the local update and the local deletion on 2
  // March.
  EXPECT_FALSE(restored->DeletedAt);
  // Event 7 is newer than the local row and would have won; its origin is what stops it.
  EXPECT_EQ(LoadCategory("parent")->Name, "Parent");
  EXPECT_EQ(db->QueryText("SELECT name FROM products WHERE id = 'p-new' AND license_id = 1001"), "Pulled");
  EXPECT_EQ(LoadCategory("parent")->ProductsCount, 0);  // no record hooks for pulled rows

  // The feed position is that of the last event read, whether or not it was applied. The types
  // keep their own positions besides: the last category event is 9 and the last product event is
  // 8.
  EXPECT_EQ(Cursor(), 9);
  EXPECT_EQ(Cursor("categories"), 9);
  EXPECT_EQ(Cursor("products"), 8);

  // The next pass asks from the cursor; the same events are not applied again.
  db->Exec("UPDATE categories SET name = 'Edited after' WHERE id = 'older'");
  cloud.ClearRequests();
  EXPECT_NO_THROW(Sync().pullCatalog(Context::Background()));
  auto pulls = Sent("POST", "/sync/pull");
  // One request is enough: the answer holds no events after 9, which ends the pull.
  ASSERT_EQ(pulls.size(), 1u);
  EXPECT_EQ(Json::parse(pulls[0].body)["sinceVersion"], 9);
  // Applying event 2 again would have put New name back.
  EXPECT_EQ(LoadCategory("older")->Name, "Edited after");
}

TEST_F(CatalogSyncTest, PagesOfTwoHundredAndAFeedThatDoesNotAdvance) {
  std::vector<Json> feed;
  // 250 events against a page limit of 200 make one full page and one of 50.
  for (int v = 1; v <= 250; ++v)
    feed.push_back(Event(v, "categories", "c" + std::to_string(v), {{"id", "c" + std::to_string(v)}, {"name", "C"}},
                         "2026-03-01T00:00:00Z"));
  cloud.SetCatalogFeed(feed);
  EXPECT_NO_THROW(Sync().pullCatalog(Context::Background()));
  auto pulls = Sent("POST", "/sync/pull");
  // The second page is shorter than the limit, so the pull ends without asking for a third.
  ASSERT_EQ(pulls.size(), 2u);
  EXPECT_EQ(Json::parse(pulls[0].body),
            (Json{{"groups", {"catalog", "layout"}}, {"sinceVersion", 0}, {"limit", 200}}));
  // The last version of the first page is where the second one starts.
  EXPECT_EQ(Json::parse(pulls[1].body)["sinceVersion"], 200);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM categories"), 250);
  EXPECT_EQ(Cursor(), 250);

  // An event at or below the cursor fails the pull; the cursor stays where it was.
  cloud.Script("POST", "/v1/licenses/1001/sync/pull",
               {{200, Json{{"success", true},
                           {"data", {Event(251, "categories", "c251", {{"id", "c251"}}, "2026-03-02T00:00:00Z"),
                                     Event(250, "categories", "c1", {{"id", "c1"}}, "2026-03-02T00:00:00Z")}}}
                          .dump()}});
  try {
    Sync().pullCatalog(Context::Background());
    // Reached only if the pull did not throw. It marks the test as failed, which an empty try
    // block would not do.
    ADD_FAILURE() << "pulled";
  } catch (const Error& e) {
    // The message names cursor 250, the position this page was asked from, and not the 251 of the
    // event just before it.
    EXPECT_STREQ(e.what(),
                 "syncPublisher: cloud feed did not advance: event categories/c1 has version 250 after cursor 250");
  }
  // The event with version 251 was in order, but the page as a whole failed, so the cursor does
  // not move past it.
  EXPECT_EQ(Cursor(), 250);

  // A page that cannot be read fails whole.
  cloud.Script("POST", "/v1/licenses/1001/sync/pull",
               {{200, Json{{"success", true},
                           {"data", {Event(251, "categories", "c9", {{"id", "c9"}}, "yesterday")}}}
                          .dump()}});
  // The word yesterday cannot be read as a time. Skipping that one event would move the cursor
  // beyond it and lose the change.
  EXPECT_THROW(Sync().pullCatalog(Context::Background()), Error);
  EXPECT_EQ(Cursor(), 250);
}

TEST_F(CatalogSyncTest, AFailedPageIsReadAgainAndAppliedOnce) {
  Category("c1", "Local", "2026-03-01T00:00:00Z");
  // The second event has a type that the pull does not accept, which makes the page fail after its
  // first event has been written.
  cloud.SetCatalogFeed({
      Event(1, "categories", "c1", {{"id", "c1"}, {"name", "Cloud 1"}}, "2026-03-02T00:00:00Z"),
      Event(2, "customers", "cu1", {{"id", "cu1"}, {"name", "Ann"}}, "2026-03-02T00:00:00Z"),
  });
  try {
    Sync().pullCatalog(Context::Background());
    ADD_FAILURE() << "pulled";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "syncPublisher: apply pulled customers/cu1: unknown entityType: customers");
  }
  EXPECT_EQ(LoadCategory("c1")->Name, "Cloud 1");  // written before the failure, no transaction
  // The cursor is stored after the page is done. A stop halfway therefore reads events twice
  // rather than losing them, and the comparison of times makes the second reading harmless.
  EXPECT_EQ(Cursor(), -1);                         // no cursor row yet

  // The feed is mended; the page is read again from the same cursor and c1, whose local
  // time now equals the event's, is skipped rather than written twice.
  db->Exec("UPDATE categories SET name = 'Edited here' WHERE id = 'c1'");
  // Event 1 is unchanged, and version 2 is now a type the pull knows.
  cloud.SetCatalogFeed({
      Event(1, "categories", "c1", {{"id", "c1"}, {"name", "Cloud 1"}}, "2026-03-02T00:00:00Z"),
      Event(2, "categories", "c2", {{"id", "c2"}, {"name", "Cloud 2"}}, std::nullopt),
  });
  EXPECT_NO_THROW(Sync().pullCatalog(Context::Background()));
  // The first pass stored c1 with the event's time, so the second reading is a tie and the local
  // edit stays.
  EXPECT_EQ(LoadCategory("c1")->Name, "Edited here");
  // Neither the event nor its payload has a time: the version is its time in milliseconds.
  EXPECT_EQ(LoadCategory("c2")->UpdatedAt, Time(std::chrono::milliseconds(2)));
  // Now that the page went through, the cursor row exists and covers both events.
  EXPECT_EQ(Cursor(), 2);
}

// A row's version is the later of its update and deletion times in milliseconds. The watermark is
// the latest time sent so far, and later pushes take rows strictly after it.
TEST_F(CatalogSyncTest, PushSendsChangedRowsWithTheirEnvelopeAndMovesTheWatermark) {
  // The microseconds are there to show where precision is kept: in the times sent, but not in the
  // version.
  Category("c1", "Coffee", "2026-03-01T10:00:00.123456Z");
  Category("c2", "Gone", "2026-03-01T10:00:00Z", "2026-03-02T09:30:00.5Z");
  // Later than an empty watermark like the others, so its license is what keeps it out of the
  // push.
  Category("other", "Not ours", "2026-03-01T10:00:00Z", nullptr, 2002);

  EXPECT_NO_THROW(Sync().pushEntityType(Context::Background(), "categories"));
  auto pushes = Sent("POST", "/v1/licenses/1001/catalog/categories");
  ASSERT_EQ(pushes.size(), 2u);
  // Collected by identifier, so the checks below do not depend on which of the two rows was sent
  // first.
  std::map<std::string, Json> byID;
  for (auto& p : pushes) {
    Json body = Json::parse(p.body);
    byID[body["entityId"].get<std::string>()] = body;
    // Top-level members in ascending key order, each once.
    std::vector<std::string> keys;
    // Json is the ordered kind here, which keeps members in the order of the text. A plain
    // nlohmann::json would sort them itself and make this check pass for any body.
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << p.body;
    EXPECT_EQ(p.header("Content-Type"), "application/json");
  }
  Json c1 = byID.at("c1");
  // 10:00:00.123456 is cut to .123 for the version, while updatedAt below still carries all six
  // digits.
  const int64_t v1 = Millis("2026-03-01T10:00:00.123Z");
  EXPECT_EQ(c1["version"], v1);
  EXPECT_EQ(c1["updatedAt"], "2026-03-01T10:00:00.123456Z");
  // A live row leaves the member out, unlike feed events, which send null.
  EXPECT_FALSE(c1.contains("deletedAt"));
  EXPECT_EQ(c1["originDeviceId"], kOrigin);
  EXPECT_EQ(c1["licenseId"], 1001);
  // The key is a hash of license, type, identifier and version joined with bars. A repeated push
  // of the same version carries the same key, and a changed row gets a new one.
  EXPECT_EQ(c1["idempotencyKey"], Sha256Hex("1001|categories|c1|" + std::to_string(v1)));
  // The row's fields appear twice in the body, at the top level and again inside payload, and both
  // are checked.
  EXPECT_EQ(c1["name"], "Coffee");
  EXPECT_EQ(c1["id"], "c1");
  ASSERT_TRUE(c1["payload"].is_object());
  EXPECT_EQ(c1["payload"]["name"], "Coffee");
  EXPECT_EQ(c1["payload"]["updatedAt"], FormatRFC3339(At("2026-03-01T10:00:00.123456Z")));
  EXPECT_FALSE(c1["payload"].contains("deletedAt"));
  Json c2 = byID.at("c2");
  // Updated on 1 March and deleted on 2 March: the deletion gives the version. From the update
  // time alone, the deletion would look no newer than the row already sent.
  EXPECT_EQ(c2["version"], Millis("2026-03-02T09:30:00.5Z"));  // deleted later than updated
  EXPECT_EQ(c2["deletedAt"], "2026-03-02T09:30:00.5Z");

  // The same row at the same version has the same key on every pass.
  EXPECT_EQ(deriveIdempotencyKey(1001, "categories", "c1", v1), c1["idempotencyKey"]);
  EXPECT_EQ(deriveIdempotencyKey(7, "products", "p-1", 1735689600000),
            Sha256Hex("7|products|p-1|1735689600000"));

  // Nothing changed: nothing is sent. A row changed at exactly the watermark is not sent
  // again; one changed after it is.
  cloud.ClearRequests();
  // The first push left the watermark at 2026-03-02T09:30:00.5Z, the deletion time of c2, which is
  // later than the update of c1.
  EXPECT_NO_THROW(Sync().pushEntityType(Context::Background(), "categories"));
  EXPECT_TRUE(Sent("POST", "/catalog/").empty());
  // Puts c1 exactly on the watermark. The comparison is strict, so the row stays behind and the
  // new c3 is the one sent.
  db->Exec("UPDATE categories SET updated_at = ? WHERE id = 'c1'", {At("2026-03-02T09:30:00.5Z")});
  Category("c3", "Tea", "2026-03-03T00:00:00Z");
  EXPECT_NO_THROW(Sync().pushEntityType(Context::Background(), "categories"));
  pushes = Sent("POST", "/catalog/");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(Json::parse(pushes[0].body)["entityId"], "c3");
}

// A refusal stops the rest of its own type, and its watermark stays, so accepted rows of that type
// go out again. The error is thrown at the end of the pass, after the remaining types have had
// their turn.
TEST_F(CatalogSyncTest, ARefusedRowKeepsItsTypesWatermarkAndTheOtherTypesGoOn) {
  Product("p1", "2026-03-01T00:00:00Z");
  Product("p2", "2026-03-02T00:00:00Z");
  Product("p3", "2026-03-03T00:00:00Z");
  Category("c1", "Coffee", "2026-03-01T00:00:00Z");
  model::Customer customer;
  customer.ID = "cu1";
  customer.LicenseID = 1001;
  customer.Name = "Ann";
  customer.UpdatedAt = At("2026-03-01T00:00:00Z");
  db->Exec(model::kCustomerInsert, model::CustomerParams(customer, Now()));
  // Inserted out of order on purpose. Entries must be sent by creation time, and by identifier
  // where the times are equal, so b1 goes before b2 although it was stored later.
  for (auto [id, created] : {std::pair{"b2", "2026-03-02T00:00:00Z"}, std::pair{"b1", "2026-03-02T00:00:00Z"},
                             std::pair{"b0", "2026-03-03T00:00:00Z"}, std::pair{"b9", "2026-03-01T00:00:00Z"}}) {
    model::BalanceEntry b;
    b.ID = id;
    b.LicenseID = 1001;
    b.CustomerID = "cu1";
    b.Amount = 500;
    b.Kind = "credit";
    b.CreatedAt = At(created);
    db->Exec(model::kBalanceEntryInsert, model::BalanceEntryParams(b, Now()));
  }
  // Whichever product goes second is refused.
  cloud.Script("POST", "/v1/licenses/1001/catalog/products",
               {{200, R"({"success":true})"}, {409, R"({"success":false,"error":"stale version"})"}});

  // The refusal has to reach the caller as an Error, although the pass carried on with the other
  // types in between.
  try {
    Sync().Run(Context::Background());
    ADD_FAILURE() << "ran";
  } catch (const Error& e) {
    // Searched for in parts, because the test does not fix which product is sent second and so
    // which identifier follows the slash.
    EXPECT_NE(std::string(e.what()).find("push products/"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("failed with status 409"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Sent("POST", "/catalog/products").size(), 2u);  // the third is not sent
  // Stays empty if there is no row for products. A row with a null time gives Time{}, so the check
  // below proves both that the row exists and that its watermark has not moved.
  std::optional<Time> watermark;
  db->QueryRow("SELECT last_pushed_at FROM sync_states WHERE entity_type = 'products'", {},
               [&](const db::Row& r) { watermark = r.OptTime(0).value_or(Time{}); });
  EXPECT_EQ(watermark, Time{});  // not moved
  std::string error = db->QueryText("SELECT last_error FROM sync_states WHERE entity_type = 'products'").value_or("");
  EXPECT_NE(error.find("push products/"), std::string::npos) << error;
  // The reason the server gave is kept in the row along with the status.
  EXPECT_NE(error.find("stale version"), std::string::npos) << error;
  // The other types went on in the same pass, in the fixed order.
  EXPECT_EQ(Sent("POST", "/catalog/categories").size(), 1u);
  EXPECT_EQ(Sent("POST", "/catalog/customers").size(), 1u);
  std::vector<std::string> entries;
  for (auto& r : Sent("POST", "/catalog/balance-entries")) entries.push_back(Json::parse(r.body)["entityId"]);
  // b9 is from 1 March, b1 and b2 share 2 March, and b0 is from 3 March.
  EXPECT_EQ(entries, (std::vector<std::string>{"b9", "b1", "b2", "b0"}));
  // Repeats in a row are folded into one entry, leaving the order of the types. A type that was
  // taken up again later would appear twice and fail the comparison.
  std::vector<std::string> order;
  for (auto& r : cloud.Requests())
    if (r.path.find("/catalog/") != std::string::npos) {
      // The part after the last slash of the path is the type.
      std::string type = r.path.substr(r.path.rfind('/') + 1);
      if (order.empty() || order.back() != type) order.push_back(type);
    }
  EXPECT_EQ(order, (std::vector<std::string>{"categories", "products", "customers", "balance-entries"}));
  // Success writes an empty error, which differs from having no row at all.
  EXPECT_EQ(db->QueryText("SELECT last_error FROM sync_states WHERE entity_type = 'categories'"), "");
  // The pull ran first and found nothing.
  EXPECT_EQ(cloud.Requests().front().path, "/v1/licenses/1001/sync/pull");

  // The next pass sends the products again, all three.
  cloud.ClearRequests();
  EXPECT_NO_THROW(Sync().Run(Context::Background()));
  // The product accepted in the first pass is sent again because the watermark covers a type and
  // not a row. Its version is unchanged, and so is its idempotency key, by which a server can tell
  // the repeat.
  EXPECT_EQ(Sent("POST", "/catalog/products").size(), 3u);
  // The category got through in the first pass, so its watermark already covers it.
  EXPECT_TRUE(Sent("POST", "/catalog/categories").empty());
  EXPECT_EQ(db->QueryText("SELECT last_error FROM sync_states WHERE entity_type = 'products'"), "");
}

// Run pulls before it pushes, and the push looks at times and not at where a row came from. c9
// arrives with 5 March, past the watermark of 1 March, and goes out in the same pass under this
// device's origin.
TEST_F(CatalogSyncTest, APulledRowLaterThanTheWatermarkIsPushedInTheSamePass) {
  Category("c1", "Coffee", "2026-03-01T00:00:00Z");
  EXPECT_NO_THROW(Sync().Run(Context::Background()));  // first pass: c1 out, watermark at its time
  cloud.ClearRequests();
  cloud.SetCatalogFeed({Event(1, "categories", "c9", {{"id", "c9"}, {"name", "From till 2"}}, "2026-03-05T00:00:00Z")});
  EXPECT_NO_THROW(Sync().Run(Context::Background()));
  auto pushes = Sent("POST", "/catalog/categories");
  // c1 sits exactly on the watermark and is not sent again.
  ASSERT_EQ(pushes.size(), 1u);
  Json body = Json::parse(pushes[0].body);
  EXPECT_EQ(body["entityId"], "c9");
  EXPECT_EQ(body["originDeviceId"], kOrigin);
  EXPECT_EQ(body["version"], Millis("2026-03-05T00:00:00Z"));
}

TEST_F(CatalogSyncTest, LegacyModeSignsThePushesAndNotThePull) {
  // The fake needs the device's secret to check signatures, and the same secret goes into the
  // session below.
  cloud.SetSyncDevice(1001, kOrigin, "device-secret-1");
  // Makes the fake demand a signature for the pushes. The pull's path is outside this prefix.
  cloud.RequireSignature("POST", "/v1/licenses/1001/catalog/");
  backupSession legacy;
  legacy.baseURL = cloud.SyncBaseURL();
  legacy.deviceSecret = "device-secret-1";
  legacy.client = session.client;
  // Logs in and fills in the token, which the fixture's own session was given by hand. It has to
  // come before Run, as the second half of the test shows.
  legacy.authenticate(Context::Background(), kOrigin, 1001);
  Category("c1", "Coffee", "2026-03-01T00:00:00Z");
  Category("c2", "Tea", "2026-03-01T00:00:00Z");
  EXPECT_NO_THROW(CatalogSync(db, kOrigin, 1001, clock, legacy).Run(Context::Background()));
  EXPECT_TRUE(cloud.SignatureFaults().empty());
  auto pulls = Sent("POST", "/sync/pull");
  ASSERT_EQ(pulls.size(), 1u);
  // An absent header reads as empty text. The pull is still authorised by the token from the
  // login.
  EXPECT_EQ(pulls[0].header("X-Signature"), "");
  EXPECT_EQ(pulls[0].header("Authorization").rfind("Bearer sync-access-", 0), 0u);
  auto pushes = Sent("POST", "/catalog/categories");
  ASSERT_EQ(pushes.size(), 2u);
  // That a signature is present is checked here; that it is correct was checked by the fake, which
  // listed no faults.
  for (auto& p : pushes) EXPECT_NE(p.header("X-Signature"), "");

  // Without a signed-in session nothing is sent.
  backupSession unsigned_;
  unsigned_.baseURL = cloud.SyncBaseURL();
  unsigned_.client = session.client;
  // Cleared so that the count at the end covers just the two refused runs.
  cloud.ClearRequests();
  try {
    CatalogSync(db, kOrigin, 1001, clock, unsigned_).Run(Context::Background());
    ADD_FAILURE() << "ran";
  } catch (const Error& e) {
    // A missing token is found before the first request, so the caller sees a configuration error
    // and not a refusal from the server.
    EXPECT_STREQ(e.what(), "syncPublisher: missing required configuration");
  }
  // The session is good this time; an origin of blanks alone is enough to refuse the run.
  EXPECT_THROW(CatalogSync(db, "  ", 1001, clock, session).Run(Context::Background()), Error);
  EXPECT_TRUE(cloud.Requests().empty());
}

}  // namespace
}  // namespace pos::service
