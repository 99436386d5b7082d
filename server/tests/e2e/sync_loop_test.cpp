// The background loop end to end: the real server with its cloud account and sync server
// faked over HTTPS, trusting only the test's own authority. The pass at start pulls what
// another till changed in the catalogue and pushes the till's own rows, answers the sync
// server's analytics job, and imports what a companion device committed through the
// financial feed; a commit the device hands to the till over the shop's network reaches the
// sync server on the next pass and comes back through the feed without being applied twice.
#include <gtest/gtest.h>

#include <thread>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "financial_fixtures.h"
#include "test_ca.h"
#include "test_server.h"
#include "util/strings.h"

namespace pos::test::sync_loop {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSecret = "loop-device-secret";
constexpr const char* kTill = "demo-terminal-1";
constexpr const char* kTablet = "tablet-7";
constexpr const char* kShift = "dev-shift-7";

template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

Json CatalogEvent(int64_t version, const std::string& type, const std::string& id, Json payload) {
  return Json{{"entityGroup", "catalog"},   {"entityType", type},         {"entityId", id},
              {"version", version},         {"updatedAt", "2026-12-14T08:00:00Z"},
              {"deletedAt", nullptr},       {"originDeviceId", "till-2"}, {"payload", std::move(payload)}};
}

// A commit of the feed: the device's signed envelope with what the sync server adds.
std::string FeedItem(const Json& envelope, int64_t serverSequence) {
  Json item = envelope;
  item["status"] = "accepted";
  item["originDeviceId"] = kTablet;
  item["serverSequence"] = serverSequence;
  item["acceptedAt"] = "2026-12-15T09:31:00Z";
  return item.dump();
}

// A shop activated for account 1001 whose cloud account (over HTTPS) provisions the sync
// server (the same fake, legacy sign-in) and turns scheduled backups on, so that every job
// of the loop runs: backup, catalogue, analytics, financial.
struct LoopShop {
  TempDir certFolder;
  TestCertificates certs = MakeTestCertificates(certFolder.path());
  FakeCloud cloud{FakeCloud::Tls{certs.certFile, certs.keyFile}};
  TempDir dir;
  TempDir tmp;
  std::unique_ptr<TestServer> server;

  LoopShop() {
    Json account = DemoAccount();
    account.erase("catalog");
    account.erase("deviceToken");  // the device token is the one the refresh hands out
    account["license"]["licenseConfigs"]["backup"] = true;
    account["backupAccess"] = {
        {"authMode", "legacy"}, {"enabled", true}, {"baseUrl", cloud.SyncBaseURL()}, {"deviceSecret", kSecret}};
    cloud.SetAccount(1001, account);
    cloud.SetSyncDevice(1001, kTill, kSecret);
    std::string out;
    if (RunSetup(dir.path(),
                 {"--license-id", "1001", "--device-id", kTill, "--device-token", "device-token-0", "--cloud-api-key",
                  "cloud-key"},
                 &out) != 0)
      throw std::runtime_error(out);
  }
  ~LoopShop() {
    server.reset();
    EXPECT_TRUE(cloud.SignatureFaults().empty()) << cloud.SignatureFaults().front();
  }
  void Start() {
    TestServer::Options o;
    o.workDir = dir.path();
    o.env = {{"CLOUD_API_URL", cloud.BaseURL()}, {"RAVELTO_TEST_CA_FILE", certs.caFile}, {"TMPDIR", tmp.path().string()}};
    server = std::make_unique<TestServer>(o);
  }
  const TestServer& s() const { return *server; }
  std::string Row(const std::string& key) const {
    auto db = db::Database::OpenReadOnly((dir.path() / "data" / "pos.db").string());
    return db->QueryText("SELECT value FROM configs WHERE key = ?", {key}).value_or("");
  }
  int64_t Count(const std::string& sql, const db::Params& params = {}) const {
    auto db = db::Database::OpenReadOnly((dir.path() / "data" / "pos.db").string());
    return db->QueryInt(sql, params).value_or(-1);
  }
  // The catalogue pushes of one entity type, as their bodies.
  std::vector<Json> Pushed(const std::string& type) const {
    std::vector<Json> out;
    for (const auto& r : cloud.Requests())
      if (r.method == "POST" && r.path == "/v1/licenses/1001/catalog/" + type) out.push_back(Json::parse(r.body));
    return out;
  }
  int64_t LastAcked() const {
    auto acks = cloud.FinancialAcks();
    return acks.empty() ? 0 : acks.back()["lastServerSequence"].get<int64_t>();
  }
};

std::optional<Json> PushOf(const std::vector<Json>& pushes, const std::string& id) {
  for (const auto& p : pushes)
    if (p.value("entityId", "") == id) return p;
  return std::nullopt;
}

TEST(SyncLoopTest, ThePassAtStartPullsPushesAndImportsAndTheNextPublishesWhatTheTillAccepted) {
  LoopShop shop;
  // Another till added a category, two products and the latte's add-ons; the companion
  // device sold them (a bill names only what the till holds: its add-ons must be there too).
  shop.cloud.SetCatalogFeed({
      CatalogEvent(1, "categories", "cat-drinks", {{"id", "cat-drinks"}, {"name", "Drinks"}}),
      CatalogEvent(2, "products", "prod-latte",
                   {{"id", "prod-latte"}, {"name", "Latte"}, {"categoryId", "cat-drinks"}, {"basePrice", 1000}}),
      CatalogEvent(3, "products", "prod-cake", {{"id", "prod-cake"}, {"name", "Cake"}, {"basePrice", 700}}),
      CatalogEvent(4, "addons", "a-oat", {{"id", "a-oat"}, {"productId", "prod-latte"}, {"name", "Oat milk"}, {"price", 200}}),
      CatalogEvent(5, "addons", "a-shot",
                   {{"id", "a-shot"}, {"productId", "prod-latte"}, {"name", "Extra shot"}, {"price", 300}}),
  });
  DeviceChain chain(kTablet);
  Json opened = chain.Next("shift_opened", ShiftOpened(kShift, "staff-manager", kTablet, 10000));
  chain.Advance(opened);
  Json bill = chain.Next("bill_completed", Bill("bill-7", "prod-latte", "prod-cake", "staff-manager", kShift, kTablet));
  chain.Advance(bill);
  shop.cloud.AddFinancialFeedCommit(1, FeedItem(opened, 1));
  shop.cloud.AddFinancialFeedCommit(2, FeedItem(bill, 2));
  shop.cloud.SetAnalyticsJobs(
      Json::array({{{"key", "december"}, {"from", "2026-12-01"}, {"to", "2026-12-31"}, {"generation", "g-1"}}}));

  shop.Start();
  ASSERT_TRUE(Eventually([&] { return !shop.Row("financial_sync_last_success_at").empty(); }, 60s))
      << "financial: " << shop.Row("financial_sync_last_error") << "\n"
      << shop.s().Stderr();
  const std::string owner = SignIn(shop.s(), "staff-owner", "1111");

  // The catalogue pass: the pulled rows are the till's own, and went back out as its rows.
  EXPECT_EQ(shop.Row("entity_sync_last_error"), "");
  EXPECT_NE(shop.Row("entity_sync_last_success_at"), "");
  auto latte = shop.s().GetJ("/v1/products/prod-latte", owner);
  ASSERT_EQ(latte.status, 200) << latte.body;
  EXPECT_EQ(latte.json()["data"]["name"], "Latte");
  EXPECT_EQ(latte.json()["data"]["categoryId"], "cat-drinks");
  auto pushedLatte = PushOf(shop.Pushed("products"), "prod-latte");
  ASSERT_TRUE(pushedLatte.has_value());
  EXPECT_EQ((*pushedLatte)["originDeviceId"], kTill);
  EXPECT_TRUE(PushOf(shop.Pushed("categories"), "cat-drinks").has_value());

  // The analytics pass answered the job with a report.
  auto uploads = shop.cloud.AnalyticsUploads();
  ASSERT_EQ(uploads.size(), 1u) << shop.Row("analytics_sync_last_error");
  EXPECT_EQ(uploads[0].second["generation"], "g-1");
  EXPECT_TRUE(uploads[0].second.contains("report")) << uploads[0].second.dump();

  // The financial pass: the device's shift and bill are the till's own, with its figures.
  EXPECT_EQ(shop.Row("financial_sync_last_error"), "");
  auto order = shop.s().GetJ("/v1/orders/bill-7", owner);
  ASSERT_EQ(order.status, 200) << order.body;
  EXPECT_EQ(order.json()["data"]["orderChannel"], "companion");
  EXPECT_EQ(order.json()["data"]["grandTotal"], 3720);
  EXPECT_EQ(order.json()["data"]["paidAmount"], 3720);
  EXPECT_EQ(shop.LastAcked(), 2);
  auto shift = shop.s().GetJ("/v1/shifts/" + std::string(kShift), owner);
  ASSERT_EQ(shift.status, 200) << shift.body;
  EXPECT_EQ(shift.json()["data"]["status"], "open");
  // The scheduled backup of the same pass went over the same HTTPS client.
  EXPECT_EQ(shop.cloud.SyncBackups().size(), 1u) << shop.Row("backup_last_error");

  // The daily sales report (the cloud account client, over HTTPS too) carries the bill once
  // a shift is closed after the startup sweep. That sweep may have run before the first pass
  // imported the bill (a busy machine) and then found nothing to push: either ending will do.
  ASSERT_TRUE(Eventually([&] {
    const std::string log = shop.s().Stderr();
    return Contains(log, "startup sweep done") || Contains(log, "startup sweep — no activity yet");
  }, 120s)) << shop.s().Stderr();
  auto tillShift = shop.s().PostJ("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}}, owner);
  ASSERT_EQ(tillShift.status, 201) << tillShift.body;
  ASSERT_EQ(shop.s()
                .PostJ("/v1/shifts/" + tillShift.json()["data"]["id"].get<std::string>() + "/close",
                       {{"closingCash", 0}}, owner)
                .status,
            200);
  EXPECT_TRUE(Eventually(
      [&] {
        for (const auto& r : shop.cloud.SalesReports())
          if (r.value("reportDate", "") == "2026-12-15T00:00:00Z" && r.value("grossSales", 0) == 3720) return true;
        return false;
      },
      120s))
      << shop.s().Stderr();

  // Between passes: the device hands the till its next commit over the shop's network, and
  // the till's staff add a product.
  auto login = shop.s().PostJ("/v1/auth/login", {{"staffId", "staff-manager"},
                                                  {"pin", "2222"},
                                                  {"clientKind", "companion_lan"},
                                                  {"deviceId", kTablet},
                                                  {"companionLicenseId", 1001}});
  ASSERT_EQ(login.status, 200) << login.body;
  Json cash = chain.Next("cash_adjusted", CashAdjusted("mv-7", kShift, "staff-manager", kTablet, "cash_in", 500));
  auto handed = shop.s().PostJ("/v1/companion/financial/commits", cash,
                               login.json()["data"]["accessToken"].get<std::string>());
  ASSERT_EQ(handed.status, 200) << handed.body;
  EXPECT_EQ(handed.json()["data"]["status"], "accepted");
  auto tea = shop.s().PostJ("/v1/products", {{"name", "Tea"}, {"price", 800}, {"basePrice", 800}}, owner);
  ASSERT_EQ(tea.status, 201) << tea.body;
  const std::string teaID = tea.json()["data"]["id"];
  EXPECT_TRUE(shop.cloud.BridgeCommits().empty()) << "published only by the loop";

  // The next pass (the first after a restart): the commit goes out through the bridge and
  // comes back through the feed as server sequence 3, applied once; the new product goes out.
  shop.server.reset();
  shop.Start();
  ASSERT_TRUE(Eventually([&] { return shop.LastAcked() == 3; }, 60s))
      << "financial: " << shop.Row("financial_sync_last_error") << "\n"
      << shop.s().Stderr();
  auto bridged = shop.cloud.BridgeCommits();
  ASSERT_EQ(bridged.size(), 1u);
  Json sent = Json::parse(bridged[0]);
  EXPECT_EQ(sent["originDeviceId"], kTablet);
  EXPECT_EQ(sent["companionLicenseId"], 1001);
  EXPECT_EQ(sent["commit"]["commitId"], cash["commitId"]);
  EXPECT_EQ(sent["commit"]["payloadHash"], cash["payloadHash"]);
  const std::string commitID = cash["commitId"];
  EXPECT_EQ(shop.Count("SELECT cloud_server_sequence FROM financial_origin_ledgers WHERE commit_id = ? AND "
                       "cloud_published_at IS NOT NULL",
                       {commitID}),
            3);
  EXPECT_EQ(shop.Count("SELECT COUNT(*) FROM financial_import_ledgers WHERE license_id = 1001"), 3);
  EXPECT_EQ(shop.Count("SELECT COUNT(*) FROM cash_movements WHERE id = 'mv-7'"), 1);
  EXPECT_EQ(shop.Count("SELECT COUNT(*) FROM orders WHERE id = 'bill-7'"), 1);
  auto pushedTea = PushOf(shop.Pushed("products"), teaID);
  ASSERT_TRUE(pushedTea.has_value());
  EXPECT_EQ((*pushedTea)["name"], "Tea");
  EXPECT_EQ((*pushedTea)["originDeviceId"], kTill);
  EXPECT_EQ(shop.Pushed("products").size(), 3u) << "rows pushed before are not sent again";
}

}  // namespace
}  // namespace pos::test::sync_loop
