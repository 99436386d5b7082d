// The financial feed importer and the bridge publisher against the fake sync server, through
// the real sync-server session (the fake checks the bearer token and the legacy signature of
// every write, so a signing fault fails these tests): paging, cursor, acknowledgement, partial
// failure and a restart in the middle, with nothing applied twice or skipped.
#include <gtest/gtest.h>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "financial_fixtures.h"
#include "repository/financial/financial_repository.h"
#include "service/financial/financial_ledger.h"
#include "service/financial/financial_sync.h"
#include "service/sync/backup_service.h"
#include "test_server.h"
#include "util/strings.h"

namespace pos::service {
namespace {

using test::FakeCloud;
using test::Json;

// Given both to the fake, which checks write signatures with it, and to the stored backup access
// of the device under test. The two must agree, or TearDown reports signature faults.
constexpr const char* kSecret = "device-secret-1";

// A feed item's text: the commit signed over its payload text as written, with the members
// the sync server adds.
std::string FeedItem(int64_t serverSequence, const std::string& device, int64_t deviceSequence,
                     const std::string& previous, const std::string& type, const std::string& payloadText,
                     const std::string& commitID = "") {
  // PayloadHash and OriginDeviceID stay unset while the hash is computed: the first is its result,
  // and the second is written into the item only afterwards, among the server's members.
  FinancialFeedCommit c;
  c.SchemaVersion = 1;
  // Device phone-1 with sequence 2 gives the commit phone-1-feed-2 and the key phone-1-feed-2-key.
  // The expected error texts and acknowledgements below spell these ids out.
  c.CommitID = commitID.empty() ? device + "-feed-" + std::to_string(deviceSequence) : commitID;
  c.IdempotencyKey = c.CommitID + "-key";
  c.EventType = type;
  c.OriginDeviceSequence = deviceSequence;
  c.PreviousCommitHash = previous;
  // This date and the time below are written out again in the JSON text. Change both places
  // together, or the item no longer matches its own hash.
  c.BusinessDate = "2026-12-15";
  c.OccurredAt = "2026-12-15T09:30:00.250+04:00";
  c.Payload = payloadText;
  const std::string hash = FinancialFeedCommitHash(c);
  // Joined as text instead of built through Json, so that the payload keeps its exact spelling: a
  // number written 25.20 would come out of a parse and dump as 25.2 and break the hash.
  return R"({"schemaVersion":1,"commitId":")" + c.CommitID + R"(","idempotencyKey":")" + c.IdempotencyKey +
         R"(","payloadHash":")" + hash + R"(","eventType":")" + type + R"(","originDeviceSequence":)" +
         std::to_string(deviceSequence) + R"(,"previousCommitHash":")" + previous +
         R"(","businessDate":"2026-12-15","occurredAt":"2026-12-15T09:30:00.250+04:00","payload":)" + payloadText +
         R"(,"status":"accepted","originDeviceId":")" + device + R"(","serverSequence":)" +
         std::to_string(serverSequence) + R"(,"acceptedAt":"2026-12-15T09:31:00Z"})";
}

std::string HashOf(const std::string& itemText) {
  // Reads the hash back from the finished item, so a following commit links to exactly what the
  // feed will deliver.
  return Json::parse(itemText)["payloadHash"].get<std::string>();
}

// Each test gets its own fake server, temporary directory and database. Import and Publish report
// failures as text, and the tests then compare that text, the requests and acknowledgements the
// fake recorded, and the rows left in the database.
class FinancialSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "financial-sync-test", 1);
    setenv("CLOUD_API_URL", cloud.BaseURL().c_str(), 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    // The schema has to exist before the configuration and staff rows below are written.
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    config::UpdateConfig(*db, "license_device_id", "till-1");
    // License 1001 and device till-1 must be the same here, in the configuration above and in the
    // authenticate call. The license is also part of every expected request path, and the device
    // is the consumer in the import state.
    cloud.SetSyncDevice(1001, "till-1", kSecret);
    config::StoreCloudSession(*db, std::nullopt, "device-token-0", "2030-01-01T00:00:00Z",
                              config::BackupAccess{cloud.SyncBaseURL(), kSecret, "legacy"});
    // Ann is the one staff member present from the start. Commits that name zed or bo depend on
    // the test inserting that person first, and the tests for refused commits rely on zed being
    // absent.
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
             "'manager', 'active')");
    // The ledger and the backup service work on the same database object, so the tests' own SQL
    // sees what either of them wrote.
    ledger = std::make_shared<FinancialLedger>(SalesDeps::Over(db), std::make_shared<repository::FinancialRepository>(db),
                                               std::make_shared<repository::StaffRepository>(db), clock);
    service = NewBackupService(db, nullptr, "", "", dir.path().string(), nullptr, nullptr);
    // The session comes from the service, so it can be filled in only once that exists. It is
    // authenticated here because Import and Publish both open their exchange on it.
    session.emplace(service->backupSession());
    session->authenticate(ctx, "till-1", 1001);
  }
  void TearDown() override {
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(cloud.SignatureFaults().empty()) << "the fake refused a signature: " << cloud.SignatureFaults().front();
    // Environment variables belong to the whole process. Left set, they would point later tests in
    // the same binary at a fake that is gone.
    unsetenv("CLOUD_API_URL");
    unsetenv("POS_LOCAL_SECRET_KEY");
  }

  // One importer run with small pages; the error that ended it, or "".
  std::string Import(int64_t pageSize = 200, int64_t maxPages = 100) {
    // Every call builds a new exchange and a new importer, so nothing is carried over in them from
    // one run to the next. A second call therefore behaves like a restart: it can continue only
    // from what the database holds.
    BackupSessionExchange exchange(ctx, *session);
    try {
      FinancialFeedImporter(ledger, 1001, "till-1", exchange, {pageSize, maxPages}).Run();
    } catch (const std::exception& e) {
      // The text goes back unchanged because the tests compare whole messages, including the
      // commit id and server sequence put in front of the cause.
      return e.what();
    }
    return "";
  }
  std::string Publish(int64_t batchSize = 200, int64_t maxBatches = 100) {
    BackupSessionExchange exchange(ctx, *session);
    try {
      // Also a new object on each call, so which commits are still pending is decided by the rows
      // in financial_origin_ledgers.
      FinancialBridgePublisher(ledger, 1001, exchange, {batchSize, maxBatches}).Run();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Accepts a commit as the local-network endpoint does.
  void AcceptOverLAN(const Json& envelope, const std::string& device) {
    FinancialFeedCommit c;
    c.SchemaVersion = 1;
    c.CommitID = envelope["commitId"];
    c.IdempotencyKey = envelope["idempotencyKey"];
    // Only the commit's own hash is put in lower case. The previous hash is copied as written,
    // because it is part of what the device signed and another case would give another hash.
    c.PayloadHash = ToLower(envelope["payloadHash"].get<std::string>());
    c.EventType = envelope["eventType"];
    c.OriginDeviceSequence = envelope["originDeviceSequence"];
    c.PreviousCommitHash = envelope["previousCommitHash"];
    c.BusinessDate = envelope["businessDate"];
    c.OccurredAt = envelope["occurredAt"];
    c.Payload = envelope["payload"].dump();
    c.OriginDeviceID = device;
    // The ledger call runs inside the transaction opened here, so an exception from it leaves no
    // half-applied commit. Rows accepted this way carry companion license 1001, which the bridge
    // sends on; rows from the feed carry 0.
    db->WithTx([&] { ledger->applyOriginCommitTx(1001, kFinancialTransportLAN, 1001, c); });
  }
  // A query without a value gives -999999 and not 0, so a missing row cannot pass for an expected
  // count or sequence of zero.
  int64_t Int(const std::string& sql) { return db->QueryInt(sql).value_or(-999999); }
  // Here a missing value does look like an empty one. Where a test expects an empty last_error,
  // the cursor check beside it shows that the row exists.
  std::string Text(const std::string& sql) { return db->QueryText(sql).value_or(""); }
  // Matches on the path but returns the target, which includes the query, so the tests can check
  // after and limit. The list covers the requests since the last ClearRequests.
  std::vector<std::string> FeedTargets() {
    std::vector<std::string> out;
    for (const auto& r : cloud.Requests())
      if (r.method == "GET" && r.path.find("/financial/feed") != std::string::npos) out.push_back(r.target);
    return out;
  }

  // Members are destroyed in reverse order: the session goes before the service it came from, and
  // the database pointer before its directory and the fake server. Keep that order when adding
  // members.
  FakeCloud cloud;
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  // Starts at the current time and is not moved by any test here.
  ManualTimeSource clock{Now()};
  std::shared_ptr<FinancialLedger> ledger;
  std::shared_ptr<backupService> service;
  std::optional<backupSession> session;
  Context ctx = Context::Background();
};

// A phone's shift opening and cash adjustments, as feed items 1..n.
std::vector<std::string> PhoneFeed(int n, const std::string& device = "phone-1", int64_t firstServerSequence = 1) {
  std::vector<std::string> items;
  // Empty for the first commit, which has no predecessor. After that it holds the hash of the item
  // just built, so the commits form one chain for the device.
  std::string previous;
  for (int i = 1; i <= n; ++i) {
    // Item 1 opens the shift and item i adds cash of 100 * i, so n items give one shift and n - 1
    // movements. With n = 5 the movements are 200, 300, 400 and 500.
    const std::string payload =
        i == 1 ? test::ShiftOpened("phone-shift", "ann", device, 1000).dump()
               : test::CashAdjusted("mv-" + std::to_string(i), "phone-shift", "ann", device, "cash_in", 100 * i).dump();
    items.push_back(FeedItem(firstServerSequence + i - 1, device, i, previous, i == 1 ? "shift_opened" : "cash_adjusted",
                             payload));
    previous = HashOf(items.back());
  }
  return items;
}

TEST_F(FinancialSyncTest, ImportsPageByPageAndAcknowledgesEachPage) {
  // First run on an empty feed: asked from 0, nothing acknowledged yet.
  EXPECT_EQ(Import(), "");
  EXPECT_EQ(FeedTargets(), (std::vector<std::string>{"/v1/licenses/1001/financial/feed?after=0&limit=200"}));
  EXPECT_TRUE(cloud.FinancialAcks().empty());
  EXPECT_FALSE(Text("SELECT last_synced_at FROM financial_import_states WHERE license_id = 1001").empty());

  auto items = PhoneFeed(5);
  // The sequence given to the fake must equal the one written inside the item, and PhoneFeed
  // numbers from 1 while the index starts at 0.
  for (size_t i = 0; i < items.size(); ++i) cloud.AddFinancialFeedCommit(static_cast<int64_t>(i + 1), items[i]);
  cloud.ClearRequests();
  // Five items at two a page make pages of 2, 2 and 1. The third page ends the feed, so the
  // cursors asked for are 0, 2 and 4 and no fourth request follows.
  EXPECT_EQ(Import(2), "");
  EXPECT_EQ(FeedTargets(), (std::vector<std::string>{"/v1/licenses/1001/financial/feed?after=0&limit=2",
                                                     "/v1/licenses/1001/financial/feed?after=2&limit=2",
                                                     "/v1/licenses/1001/financial/feed?after=4&limit=2"}));
  auto acks = cloud.FinancialAcks();
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(acks.size(), 3u);
  EXPECT_EQ(acks[0].dump(), Json({{"lastCommitId", "phone-1-feed-2"},
                                  {"lastPayloadHash", HashOf(items[1])},
                                  {"lastServerSequence", 2}})
                                .dump());
  EXPECT_EQ(acks[2]["lastServerSequence"], 5);
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 5);
  EXPECT_EQ(Text("SELECT consumer_device_id || ' ' || last_commit_id FROM financial_import_states"),
            "till-1 phone-1-feed-5");
  // The opening float of 1000 belongs to the shift and is not a movement, so it is not in the sum.
  EXPECT_EQ(Int("SELECT SUM(amount) FROM cash_movements"), 200 + 300 + 400 + 500);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 5);
  // Commits that came from the feed keep an empty cloud_published_at. The transport column is what
  // tells them from local-network commits still waiting for the bridge.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers WHERE first_accepted_transport = 'cloud' AND "
                "companion_license_id = 0 AND cloud_published_at IS NULL"),
            5);

  // The next run starts from the cursor, applies nothing again and acknowledges it again.
  cloud.ClearRequests();
  EXPECT_EQ(Import(2), "");
  EXPECT_EQ(FeedTargets(), (std::vector<std::string>{"/v1/licenses/1001/financial/feed?after=5&limit=2"}));
  // ClearRequests does not reset the acknowledgements: these are the three from the run before and
  // one from this run, sent although its page was empty.
  EXPECT_EQ(cloud.FinancialAcks().size(), 4u);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM cash_movements"), 4);
}

TEST_F(FinancialSyncTest, AFailingCommitHoldsBackTheRestUntilARunAppliesIt) {
  // Commit 3 opens a shift for a staff member this terminal has not received yet.
  auto items = PhoneFeed(2);
  items.push_back(FeedItem(3, "phone-1", 3, HashOf(items[1]), "shift_opened",
                           test::ShiftOpened("phone-shift-z", "zed", "phone-1", 0).dump()));
  // This adjustment belongs to a shift that is already open, but it links to the hash of commit 3
  // and so has to wait for it.
  items.push_back(FeedItem(4, "phone-1", 4, HashOf(items[2]), "cash_adjusted",
                           test::CashAdjusted("mv-4", "phone-shift", "ann", "phone-1", "cash_out", 50).dump()));
  for (size_t i = 0; i < items.size(); ++i) cloud.AddFinancialFeedCommit(static_cast<int64_t>(i + 1), items[i]);

  EXPECT_EQ(Import(), "apply financial commit phone-1-feed-3 at server sequence 3: staff zed is missing locally");
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 2);
  // The stored error is the bare cause. The commit id and server sequence appear only in the
  // message the run ends with.
  EXPECT_EQ(Text("SELECT last_error FROM financial_import_states"), "staff zed is missing locally");
  // The page is acknowledged up to the last commit before the refused one.
  ASSERT_EQ(cloud.FinancialAcks().size(), 1u);
  EXPECT_EQ(cloud.FinancialAcks()[0]["lastServerSequence"], 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM cash_movements"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 1);

  // The staff member arrives; the next run starts again from 2 and applies 3 and 4 once.
  db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('zed', 1001, 'Zed', 'x', "
           "'cashier', 'active')");
  cloud.ClearRequests();
  EXPECT_EQ(Import(), "");
  EXPECT_EQ(FeedTargets(), (std::vector<std::string>{"/v1/licenses/1001/financial/feed?after=2&limit=200"}));
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 4);
  EXPECT_EQ(Text("SELECT last_error FROM financial_import_states"), "");
  // The inner query fixes the order before the texts are joined, and rowid settles rows with equal
  // created_at. The result is mv-2 with 200, then mv-4 with 50.
  EXPECT_EQ(Text("SELECT group_concat(type || ':' || amount, ',') FROM (SELECT * FROM cash_movements ORDER BY "
                 "created_at, rowid)"),
            "cash_in:200,cash_out:50");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 4);
}

TEST_F(FinancialSyncTest, ARefusedCommitHoldsBackOnlyTheCommitsOfItsOwnDevice) {
  // Phone 2 opens a shift for a staff member this terminal has not received yet; phone 1's
  // commits around it go on.
  std::vector<std::string> items;
  // Server sequences run across all devices, while device sequences and hash chains are counted
  // per device: phone-1 holds server sequences 1 and 4, phone-2 holds 2 and 3, and each device
  // numbers its own commits 1 and 2.
  items.push_back(FeedItem(1, "phone-1", 1, "", "shift_opened", test::ShiftOpened("p1-shift", "ann", "phone-1", 0).dump()));
  items.push_back(FeedItem(2, "phone-2", 1, "", "shift_opened", test::ShiftOpened("p2-shift", "zed", "phone-2", 0).dump()));
  items.push_back(FeedItem(3, "phone-2", 2, HashOf(items[1]), "cash_adjusted",
                           test::CashAdjusted("mv-p2", "p2-shift", "zed", "phone-2", "cash_in", 70).dump()));
  items.push_back(FeedItem(4, "phone-1", 2, HashOf(items[0]), "cash_adjusted",
                           test::CashAdjusted("mv-p1", "p1-shift", "ann", "phone-1", "cash_in", 200).dump()));
  for (size_t i = 0; i < items.size(); ++i) cloud.AddFinancialFeedCommit(static_cast<int64_t>(i + 1), items[i]);

  // With two items a page, the refusal is on the first page and phone 1's second commit on the
  // next, so the run has to read past the refusal. It still ends with that first error, not with
  // one for the held-back commit 3.
  EXPECT_EQ(Import(2), "apply financial commit phone-2-feed-1 at server sequence 2: staff zed is missing locally");
  EXPECT_EQ(Text("SELECT group_concat(id) FROM cash_movements"), "mv-p1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 2);  // 1 and 4
  // The next run asks for what comes after the cursor. Had it moved to 4, commits 2 and 3 would
  // never be delivered again.
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 1) << "the cursor waits at the refusal";
  EXPECT_EQ(Text("SELECT last_error FROM financial_import_states"), "staff zed is missing locally");

  // The staff member arrives: the next run applies phone 2's commits and skips phone 1's.
  db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('zed', 1001, 'Zed', 'x', "
           "'cashier', 'active')");
  cloud.ClearRequests();
  // Asking after 1 brings commit 4 a second time. Its row in the import ledger keeps it from being
  // applied again, so mv-p1 appears once below.
  EXPECT_EQ(Import(2), "");
  EXPECT_EQ(FeedTargets().front(), "/v1/licenses/1001/financial/feed?after=1&limit=2");
  EXPECT_EQ(Text("SELECT group_concat(id || ':' || amount) FROM (SELECT id, amount FROM cash_movements ORDER BY id)"),
            "mv-p1:200,mv-p2:70");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 4);
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 4);
  EXPECT_EQ(Text("SELECT last_error FROM financial_import_states"), "");
  EXPECT_EQ(cloud.FinancialAcks().back()["lastServerSequence"], 4);
}

TEST_F(FinancialSyncTest, RefusesFeedsThatSkipMisnumberOrAlterCommits) {
  auto items = PhoneFeed(3);
  // A gap: sequence 3 right after 1.
  cloud.AddFinancialFeedCommit(1, items[0]);
  // The device sequence and the hash link are both correct, so the server sequence alone is the
  // reason for the refusal.
  cloud.AddFinancialFeedCommit(3, FeedItem(3, "phone-1", 2, HashOf(items[0]), "cash_adjusted",
                                           test::CashAdjusted("mv-2", "phone-shift", "ann", "phone-1", "cash_in", 200).dump()));
  EXPECT_EQ(Import(), "apply financial commit phone-1-feed-2 at server sequence 3: financial server sequence gap: "
                      "expected 2, got 3");
  EXPECT_EQ(Text("SELECT last_error FROM financial_import_states"), "financial server sequence gap: expected 2, got 3");
  cloud.ClearRequests();
  // The result is ignored because the run meets the same gap again. What matters is that it asks
  // after 1, so the refused commit did not move the cursor.
  Import();
  EXPECT_EQ(FeedTargets().front(), "/v1/licenses/1001/financial/feed?after=1&limit=200");

  // A page that answers for another cursor applies nothing.
  const std::string feedPath = "/v1/licenses/1001/financial/feed";
  // The item itself would be the valid next commit, with server sequence 2 after cursor 1. Its
  // page is refused only because it answers for cursor 7.
  cloud.Script("GET", feedPath,
               {{200, R"({"success":true,"data":{"items":[)" + items[1] + R"(],"after":7,"nextServerSequence":2,"hasMore":false}})"}});
  EXPECT_EQ(Import(), "financial feed cursor mismatch: requested 1, received 7");
  // More data is announced while the next cursor equals the requested one. Followed blindly, this
  // would ask for the same page until the page limit ended the run.
  cloud.Script("GET", feedPath, {{200, R"({"success":true,"data":{"items":[],"after":1,"nextServerSequence":1,"hasMore":true}})"}});
  EXPECT_EQ(Import(), "financial feed reported more data without advancing");
  cloud.Script("GET", feedPath, {{200, R"({"success":false})"}});
  EXPECT_EQ(Import(), "financial feed response was not successful");
  cloud.Script("GET", feedPath, {{503, "down"}});
  // Searching with rfind from position 0 tests for a prefix, so whatever follows the status in the
  // message is left open.
  EXPECT_EQ(Import().rfind("backup request GET /v1/licenses/1001/financial/feed failed with status 503", 0), 0u);

  // Figures other than the device signed: 25.20 signed, 25.2 delivered.
  db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('bo', 1001, 'Bo', 'x', "
           "'cashier', 'active')");
  std::string payload = test::ShiftOpened("s2", "bo", "phone-2", 0).dump();
  // Inserted just before the payload's closing brace, which makes location its last member.
  payload.insert(payload.size() - 1, R"(,"location":{"latitude":25.20})");
  // A new device starts its own chain with sequence 1 and an empty previous hash, while server
  // sequence 2 continues from the cursor at 1.
  std::string item = FeedItem(2, "phone-2", 1, "", "shift_opened", payload);
  std::string altered = item;
  // Only the spelling changes, the number is equal and payloadHash stays as it was. The refusal
  // shows that the hash covers the payload's text and not its parsed values.
  altered.replace(altered.find("25.20"), 5, "25.2");
  cloud.Script("GET", feedPath,
               {{200, R"({"success":true,"data":{"items":[)" + altered + R"(],"after":1,"nextServerSequence":2,"hasMore":false}})"}});
  EXPECT_EQ(Import(), "apply financial commit phone-2-feed-1 at server sequence 2: financial commit canonical hash mismatch");
  cloud.Script("GET", feedPath,
               {{200, R"({"success":true,"data":{"items":[)" + item + R"(],"after":1,"nextServerSequence":2,"hasMore":false}})"}});
  EXPECT_EQ(Import(), "");
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts WHERE id = 's2'"), 1);

  // Delivered again at or below the cursor with the same hash and sequence: skipped quietly.
  cloud.Script("GET", feedPath,
               {{200, R"({"success":true,"data":{"items":[)" + item + R"(],"after":2,"nextServerSequence":3,"hasMore":false}})"}});
  EXPECT_EQ(Import(), "");
  // The two rows are the first commits of phone-1 and phone-2; the repeated delivery added none.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 2);
}

TEST_F(FinancialSyncTest, BridgePublishesLanCommitsOnceAndTheFeedBringsThemBackWithoutProjectingAgain) {
  EXPECT_EQ(Publish(), "");
  EXPECT_TRUE(cloud.BridgeCommits().empty());  // nothing pending, nothing sent

  test::DeviceChain chain("tablet-1");
  Json opened = chain.Next("shift_opened", test::ShiftOpened("tab-shift", "ann", "tablet-1", 500));
  AcceptOverLAN(opened, "tablet-1");
  // Next builds a commit and Advance moves the chain on to it. Without this step lastHash would
  // not yet be the hash of the opening that the next commit has to name.
  chain.Advance(opened);
  // The device wrote its previous hash in upper case: it is sent as the device signed it.
  Json cash = test::SignedEnvelope("tablet-1-c2", "tablet-1-k2", "cash_adjusted", 2, ToUpper(chain.lastHash),
                                   test::CashAdjusted("tab-mv", "tab-shift", "ann", "tablet-1", "cash_in", 250));
  AcceptOverLAN(cash, "tablet-1");

  EXPECT_EQ(Publish(), "");
  auto sent = cloud.BridgeCommits();
  ASSERT_EQ(sent.size(), 2u);
  const Json first = Json::parse(sent[0]);
  EXPECT_EQ(first["originDeviceId"], "tablet-1");
  EXPECT_EQ(first["companionLicenseId"], 1001);
  EXPECT_EQ(first["commit"]["commitId"], "tablet-1-c1");
  std::vector<std::string> order;
  // This check needs Json to keep members in the order of the text. A sorted object would list
  // businessDate first.
  for (auto it = first["commit"].begin(); it != first["commit"].end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order, (std::vector<std::string>{"schemaVersion", "commitId", "idempotencyKey", "payloadHash", "eventType",
                                             "originDeviceSequence", "previousCommitHash", "businessDate", "occurredAt",
                                             "payload"}));
  // The chain was not advanced after the cash commit, so lastHash is still the hash of the shift
  // opening.
  EXPECT_EQ(Json::parse(sent[1])["commit"]["previousCommitHash"], ToUpper(chain.lastHash));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers WHERE cloud_published_at IS NOT NULL AND "
                "cloud_server_sequence > 0 AND cloud_publish_attempts = 1 AND cloud_publish_last_error = ''"),
            2);

  // Published rows are not sent again.
  EXPECT_EQ(Publish(), "");
  EXPECT_EQ(cloud.BridgeCommits().size(), 2u);

  // The feed serves them back: recorded as imported, projected once.
  EXPECT_EQ(Import(), "");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_import_ledgers"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM cash_movements"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 1);
  // The import found the rows written when the commits arrived over the local network and added no
  // second pair.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers"), 2);
  EXPECT_EQ(Int("SELECT last_server_sequence FROM financial_import_states"), 2);
}

TEST_F(FinancialSyncTest, FeedDeliveryOfALanCommitMarksItPublishedAndTheBridgeSkipsIt) {
  test::DeviceChain chain("tablet-1");
  Json opened = chain.Next("shift_opened", test::ShiftOpened("tab-shift", "ann", "tablet-1", 500));
  AcceptOverLAN(opened, "tablet-1");
  // The device also handed the commit to the sync server, which serves it as sequence 1.
  std::string item = opened.dump();
  // The closing brace is removed so that the server's members can be appended. The signed part
  // keeps its text and its hash.
  item.pop_back();
  item += R"(,"status":"accepted","originDeviceId":"tablet-1","serverSequence":1,"acceptedAt":"2026-12-15T09:31:00Z"})";
  cloud.AddFinancialFeedCommit(1, item);

  EXPECT_EQ(Import(), "");
  // The import writes the server sequence into the existing local-network row, which is why the
  // publisher below finds nothing pending.
  EXPECT_EQ(Int("SELECT cloud_server_sequence FROM financial_origin_ledgers"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM shifts"), 1);
  EXPECT_EQ(Publish(), "");
  EXPECT_TRUE(cloud.BridgeCommits().empty());
}

TEST_F(FinancialSyncTest, BridgeFailuresStayPendingWithTheirErrorNoted) {
  test::DeviceChain chain("tablet-1");
  // Gives commits tablet-1-c1 to tablet-1-c4: the shift opening, then movements m1 to m3 of 10
  // each.
  for (int i = 0; i < 4; ++i) {
    Json e = chain.Next(i == 0 ? "shift_opened" : "cash_adjusted",
                        i == 0 ? test::ShiftOpened("tab-shift", "ann", "tablet-1", 500)
                               : test::CashAdjusted("m" + std::to_string(i), "tab-shift", "ann", "tablet-1", "cash_in", 10));
    AcceptOverLAN(e, "tablet-1");
    chain.Advance(e);
  }
  const std::string bridgePath = "/v1/licenses/1001/financial/bridge/commits";

  // A receipt for another commit: refused, the row stays pending with its attempt and error.
  cloud.Script("POST", bridgePath,
               {{200, R"({"success":true,"data":{"status":"accepted","commitId":"other","idempotencyKey":"tablet-1-k1",)"
                      R"("payloadHash":"x","originDeviceSequence":1,"serverSequence":9,"acceptedAt":"2026-12-15T09:31:00Z"}})"}});
  EXPECT_EQ(Publish(), "publish LAN financial commit tablet-1-c1: cloud returned a conflicting financial receipt");
  EXPECT_EQ(Text("SELECT cloud_publish_attempts || ' ' || cloud_publish_last_error FROM financial_origin_ledgers "
                 "WHERE commit_id = 'tablet-1-c1'"),
            "1 cloud returned a conflicting financial receipt");
  // All four are still pending: the run stopped at the first commit and did not go on to later
  // ones of the same chain.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers WHERE cloud_published_at IS NULL"), 4);

  // A stored envelope whose payload was altered is never sent, nor counted as an attempt.
  db->Exec("UPDATE financial_origin_ledgers SET envelope_json = replace(envelope_json, '\"amount\":10', "
           "'\"amount\":99') WHERE commit_id = 'tablet-1-c3'");
  cloud.ClearRequests();
  EXPECT_EQ(Publish(), "publish LAN financial commit tablet-1-c3: immutable envelope canonical hash mismatch");
  EXPECT_EQ(cloud.BridgeCommits().size(), 2u);  // c1 and c2, in the order accepted
  EXPECT_EQ(Text("SELECT cloud_publish_attempts FROM financial_origin_ledgers WHERE commit_id = 'tablet-1-c3'"), "0");
  // c3 was refused and c4 waits behind it.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers WHERE cloud_published_at IS NULL"), 2);

  // Put back, the rest go out; a server that knew a commit answers alreadyAccepted, which
  // counts as published too.
  db->Exec("UPDATE financial_origin_ledgers SET envelope_json = replace(envelope_json, '\"amount\":99', "
           "'\"amount\":10') WHERE commit_id = 'tablet-1-c3'");
  // Makes c2 pending again although the fake already holds it, which is what brings about the
  // alreadyAccepted answer.
  db->Exec("UPDATE financial_origin_ledgers SET cloud_published_at = NULL WHERE commit_id = 'tablet-1-c2'");
  EXPECT_EQ(Publish(), "");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM financial_origin_ledgers WHERE cloud_published_at IS NULL"), 0);
  // The list still holds c1 and c2 from the run before; this run adds c2 again, then c3 and c4.
  EXPECT_EQ(cloud.BridgeCommits().size(), 5u);
}

TEST_F(FinancialSyncTest, BridgeRunsAtMostTheBatchLimit) {
  test::DeviceChain chain("tablet-1");
  for (int i = 0; i < 4; ++i) {
    Json e = chain.Next(i == 0 ? "shift_opened" : "cash_adjusted",
                        i == 0 ? test::ShiftOpened("tab-shift", "ann", "tablet-1", 500)
                               : test::CashAdjusted("m" + std::to_string(i), "tab-shift", "ann", "tablet-1", "cash_in", 10));
    AcceptOverLAN(e, "tablet-1");
    chain.Advance(e);
  }
  // Two full batches of 2 are the limit, even with nothing left after them.
  EXPECT_EQ(Publish(2, 2), "financial bridge exceeded the maximum batches in one run");
  EXPECT_EQ(cloud.BridgeCommits().size(), 4u);
  // Nothing is pending any more, so the first batch is empty and the same limits end without an
  // error.
  EXPECT_EQ(Publish(2, 2), "");
}

}  // namespace
}  // namespace pos::service
