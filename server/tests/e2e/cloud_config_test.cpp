// Configuration refresh from the cloud account, against a fake cloud on loopback.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "sales_fixtures.h"
#include "test_server.h"

namespace pos::test {
namespace {

constexpr const char* kApiKey = "test-api-key-7f3a";
constexpr const char* kDeviceToken = "first-device-token-9c1d";

// A data folder activated for account 1001 with an API key and a device token,
// and a server pointed at the fake cloud.
struct CloudShop {
  FakeCloud cloud;
  TempDir dir;
  std::unique_ptr<TestServer> server;
  explicit CloudShop(bool start = true) {
    Json account = DemoAccount();
    account.erase("deviceToken");  // the refresh hands out the token
    cloud.SetAccount(1001, account);
    cloud.SetNextDeviceToken("renewed-device-token-51ab");
    std::string out;
    if (RunSetup(dir.path(), {"--license-id", "1001", "--device-id", "demo-terminal-1", "--device-token", kDeviceToken,
                              "--cloud-api-key", kApiKey},
                 &out) != 0)
      throw std::runtime_error(out);
    if (start) Start();
  }
  void Start() {
    TestServer::Options o;
    o.workDir = dir.path();
    o.env = {{"CLOUD_API_URL", cloud.BaseURL()}};
    server = std::make_unique<TestServer>(o);
  }
  const TestServer& s() const { return *server; }
};

TEST(CloudRefreshTest, StartupRefreshRenewsTheSessionAndImportsTheAccount) {
  CloudShop shop;
  auto reqs = shop.cloud.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/pos/auth/refresh");
  EXPECT_EQ(reqs[0].header("x-api-key"), kApiKey);
  EXPECT_EQ(reqs[0].header("Authorization"), std::string("Bearer ") + kDeviceToken);
  EXPECT_EQ(reqs[0].header("X-Ravelto-POS-Capability-Version"), "1");
  EXPECT_EQ(reqs[0].body, "{}");
  EXPECT_EQ(reqs[1].path, "/v1/pos/1001");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer renewed-device-token-51ab");
  // Staff, settings and permissions arrived.
  EXPECT_EQ(shop.s().Get("/v1/staff").json()["data"]["staff"].size(), 3u);
  auto d = shop.s().Get("/v1/configs").json()["data"];
  EXPECT_EQ(d["configs"]["branch_currency"], "AED");
  EXPECT_TRUE(d["sync"].contains("lastSuccessAt"));
  EXPECT_FALSE(d["sync"].contains("lastError"));
  EXPECT_NO_THROW(SignIn(shop.s(), "staff-owner", "1111"));
}

TEST(CloudRefreshTest, ScriptedFailuresAreReported) {
  struct Case {
    std::string method, path;
    FakeCloud::Answer answer;
    std::string error;
  } cases[] = {
      {"POST", "/v1/pos/auth/refresh", {401, R"({"success":false,"error":"device token expired","message":"x","code":"DEVICE_TOKEN_EXPIRED"})"},
       "device token expired"},
      {"POST", "/v1/pos/auth/refresh", {503, ""}, "Request returned an error"},
      // The cloud's error object alone carries its words.
      {"POST", "/v1/pos/auth/refresh", {403, R"({"error":{"message":"terminal was removed from this account"}})"},
       "terminal was removed from this account"},
      {"GET", "/v1/pos/1001", {502, "bad gateway"}, "failed to fetch cloud configs: API error (status 502): Request returned an error"},
      {"GET", "/v1/pos/1001", {200, "{not json"}, "config refresh rejected by cloud backend"},
      {"GET", "/v1/pos/1001", {200, R"({"success":false,"message":"license suspended"})"}, "license suspended"},
  };
  // A public route starts one refresh a minute, so each case has a server of its own.
  for (const auto& c : cases) {
    CloudShop shop;
    shop.cloud.Script(c.method, c.path, {c.answer});
    auto r = shop.s().Post("/v1/configs/refresh", "");
    EXPECT_EQ(r.status, 500) << c.error;
    EXPECT_EQ(r.json()["error"]["message"], c.error);
    auto sync = shop.s().Get("/v1/configs").json()["data"]["sync"];
    EXPECT_EQ(sync["lastError"], c.error);
    EXPECT_EQ(sync["refreshInFlight"], false);
    EXPECT_EQ(sync["cloudConfigured"], true);     // a failed refresh is still worth asking again
    EXPECT_TRUE(sync.contains("lastSuccessAt"));  // the start-up success is kept
  }
}

TEST(CloudRefreshTest, PublicRoutesStartAtMostOneRefreshAMinute) {
  CloudShop shop;
  shop.cloud.ClearRequests();
  shop.cloud.Script("GET", "/v1/pos/1001", {{200, R"({"success":false,"message":"license suspended"})"}});
  auto first = shop.s().Post("/v1/configs/refresh", "");
  EXPECT_EQ(first.status, 500);
  EXPECT_EQ(shop.cloud.Count("GET", "/v1/pos/1001"), 1);
  // Within the minute both public routes answer the latest outcome without asking the cloud.
  for (const char* path : {"/v1/configs/refresh", "/v1/staff/refresh", "/v1/configs/refresh"}) {
    auto again = shop.s().Post(path, "");
    EXPECT_EQ(again.status, 500) << path;
    EXPECT_EQ(again.json()["error"]["message"], "license suspended") << path;
  }
  EXPECT_EQ(shop.cloud.Count("POST", "/v1/pos/auth/refresh"), 1);
  EXPECT_EQ(shop.cloud.Count("GET", "/v1/pos/1001"), 1);
}

TEST(CloudRefreshTest, StartupListensBeforeASilentCloudAnswers) {
  CloudShop shop(false);
  // The cloud takes the connection and says nothing past the client's 15 s limit.
  shop.cloud.Script("POST", "/v1/pos/auth/refresh", {{200, "{}", std::chrono::milliseconds(17000)}});
  TestServer::Options o;
  o.workDir = shop.dir.path();
  o.env = {{"CLOUD_API_URL", shop.cloud.BaseURL()}};
  o.waitStartupSync = false;
  TestServer s(o);
  // It answers while the refresh still waits on the cloud: it did not wait to listen.
  auto sync = s.Get("/v1/configs").json()["data"]["sync"];
  EXPECT_EQ(sync["refreshInFlight"], true);
  EXPECT_EQ(s.Get("/health").status, 200);
  EXPECT_TRUE(s.WaitStartupSync());
  // The warning is written once the refresh has ended, by the log's own writer.
  const auto logged = [&] { return s.Stderr().find("Warning: Startup config sync failed") != std::string::npos; };
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !logged() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(logged()) << s.Stderr();
}

TEST(CloudRefreshTest, ManyRefreshCallsAgainstASilentCloudLeaveSalesAnswered) {
  CloudShop shop;
  auto& cloud = shop.cloud;
  std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  std::string cashier = SignIn(shop.s(), "staff-cashier", "3333");
  auto product = shop.s().PostJ("/v1/products", {{"name", "Tea"}, {"price", 800}, {"basePrice", 800}}, owner);
  ASSERT_EQ(product.status, 201) << product.body;
  auto shift = shop.s().PostJ("/v1/shifts/open", {{"staffId", "staff-cashier"}, {"openingCash", 0}}, cashier);
  ASSERT_EQ(shift.status, 201) << shift.body;
  Json order = SalesShop::OrderBody(shift.json()["data"]["id"], {{product.json()["data"]["id"], 1}});
  cloud.ClearRequests();
  cloud.Script("POST", "/v1/pos/auth/refresh", {{200, "{}", std::chrono::milliseconds(17000)}});
  std::vector<std::future<int>> calls;
  for (int i = 0; i < 70; ++i)
    calls.push_back(std::async(std::launch::async, [&shop, i] {
      return shop.s().Post(i % 2 ? "/v1/staff/refresh" : "/v1/configs/refresh", "").status;
    }));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (cloud.Count("POST", "/v1/pos/auth/refresh") == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every caller is waiting now

  auto sale = shop.s().PostJ("/v1/orders", order, cashier);
  EXPECT_EQ(sale.status, 201) << sale.body;
  EXPECT_EQ(shop.s().Get("/health").status, 200);
  // Answered while the refreshes still wait on the silent cloud, not after them.
  EXPECT_NE(calls.front().wait_for(std::chrono::seconds(0)), std::future_status::ready);

  for (auto& f : calls) EXPECT_EQ(f.get(), 500);  // the cloud never answered in time
  EXPECT_EQ(cloud.Count("POST", "/v1/pos/auth/refresh"), 1);
}

TEST(CloudRefreshTest, ConcurrentRefreshesShareOneCloudCall) {
  CloudShop shop;
  shop.cloud.ClearRequests();
  shop.cloud.Script("POST", "/v1/pos/auth/refresh",
                    {{200, R"({"success":true,"data":{"deviceToken":"slow-token","deviceTokenExpiresAt":"2031-01-01T00:00:00Z"}})",
                      std::chrono::milliseconds(600)}});
  std::vector<std::future<int>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return shop.s().Post("/v1/configs/refresh", "").status; }));
  for (auto& f : calls) EXPECT_EQ(f.get(), 200);
  EXPECT_EQ(shop.cloud.Count("POST", "/v1/pos/auth/refresh"), 1);
  EXPECT_EQ(shop.cloud.Count("GET", "/v1/pos/1001"), 1);
}

TEST(CloudRefreshTest, PlainHttpToAnotherHostIsNeverCalled) {
  CloudShop shop(false);
  TestServer::Options o;
  o.workDir = shop.dir.path();
  o.env = {{"CLOUD_API_URL", "http://cloud.example.invalid/v1"}};
  TestServer s(o);
  EXPECT_NE(s.Stderr().find("is not https; credentials are only sent over https"), std::string::npos) << s.Stderr();
  auto r = s.Post("/v1/configs/refresh", "");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.json()["error"]["message"].get<std::string>().find("cloud sync is disabled"), std::string::npos);
}

TEST(CloudRefreshTest, UnknownEffectsFromTheCloudAreStoredAsDeny) {
  CloudShop shop(false);
  Json account = DemoAccount();
  account.erase("deviceToken");
  account["permissionPolicies"] = {
      {{"subjectType", "staff"}, {"subjectId", "staff-cashier"}, {"permissionKey", "reports.audit.read"}, {"effect", "ALLOW"}},
      {{"subjectType", "role"}, {"subjectId", "cashier"}, {"permissionKey", "orders.write"}, {"effect", "inherit"}}};
  shop.cloud.SetAccount(1001, account);
  shop.Start();
  std::string cashier = SignIn(shop.s(), "staff-cashier", "3333");
  EXPECT_EQ(shop.s().GetJ("/v1/audit/logs", cashier).status, 403);
  std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  auto eff = shop.s().GetJ("/v1/permissions/staff/staff-cashier/effective", owner).json()["data"]["policies"];
  for (const auto& p : eff) {
    if (p["permissionKey"] == "reports.audit.read") EXPECT_EQ(p["effect"], "deny");
    // An inherit row falls through to the cloud default.
    if (p["permissionKey"] == "orders.write") EXPECT_EQ(p["effect"], "allow");
  }
  EXPECT_NE(shop.s().Stderr().find("stored as deny"), std::string::npos);
}

// No PIN, token, API key or device secret may reach a log line or an error text.
// The logs with the third " | " column of each access-log line (the latency) left empty.
std::string WithoutLatencies(const std::string& logs) {
  std::string out;
  size_t start = 0;
  while (start < logs.size()) {
    size_t end = logs.find('\n', start);
    if (end == std::string::npos) end = logs.size();
    std::string line = logs.substr(start, end - start);
    size_t first = line.find(" | ");
    size_t second = first == std::string::npos ? first : line.find(" | ", first + 3);
    size_t third = second == std::string::npos ? second : line.find(" | ", second + 3);
    if (third != std::string::npos) line.erase(second + 3, third - second - 3);
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

TEST(SecretsInLogsTest, SignInRefreshAndFailuresLogNoSecret) {
  CloudShop shop(false);
  Json account = DemoAccount();
  account.erase("deviceToken");
  account["backupAccess"] = {{"enabled", true}, {"baseUrl", "https://backup.example/"}, {"deviceSecret", "dev-secret-42x"},
                             {"authMode", "device"}};
  shop.cloud.SetAccount(1001, account);
  shop.Start();
  auto login = shop.s().PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}}).json()["data"];
  std::string at = login["accessToken"], rt = login["refreshToken"];
  auto rotated = shop.s().PostJ("/v1/auth/refresh", {{"refreshToken", rt}}).json()["data"];
  shop.s().PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3334"}});
  shop.s().PostJ("/v1/auth/refresh", {{"refreshToken", rt}});
  shop.s().GetJ("/v1/auth/me", at);
  shop.cloud.Script("POST", "/v1/pos/auth/refresh", {{401, R"({"error":"expired"})"}});
  shop.s().Post("/v1/configs/refresh", "");
  shop.s().Post("/v1/configs/refresh", "");
  // The access log's latency column ("1.333412ms") can hold any run of digits, a PIN's
  // included, so it is blanked before the search; nothing else of the logs is dropped.
  std::string logs = WithoutLatencies(shop.s().Stdout()) + shop.s().Stderr();
  for (const std::string& secret :
       {std::string("3333"), std::string("3334"), at, rt, rotated["accessToken"].get<std::string>(),
        rotated["refreshToken"].get<std::string>(), std::string(kApiKey), std::string(kDeviceToken),
        std::string("renewed-device-token-51ab"), std::string("dev-secret-42x")})
    EXPECT_EQ(logs.find(secret), std::string::npos) << "secret in logs: " << secret;
  // The backup secret is stored encrypted and never shown.
  auto db = db::Database::Open((shop.dir.path() / "data" / "pos.db").string());
  EXPECT_EQ(db->QueryText("SELECT substr(value, 1, 7) FROM configs WHERE key = 'backup_device_secret'"), "enc:v1:");
  EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key = 'backup_server_url'"), "https://backup.example");
  EXPECT_EQ(shop.s().Get("/v1/configs").body.find("dev-secret-42x"), std::string::npos);
}

}  // namespace
}  // namespace pos::test
