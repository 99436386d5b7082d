// The online-order relay over HTTP: the list, the status change and the event stream,
// passed to a fake cloud account on loopback with the terminal's device credentials.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "test_server.h"

namespace pos::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRelayApiKey = "relay-api-key-41c2";
constexpr const char* kRelaySetupToken = "relay-setup-token-77e0";
// What the start-up refresh of the fake cloud hands out; the relay must use it.
constexpr const char* kRelayDeviceToken = "relay-device-token-3b9f";
constexpr const char* kRelayOrderID = "0b7c2f4e-9a51-4d3b-8e2a-6f1c0d9e5a47";
const std::string kRelayListPath = "/v1/pos/1001/online-orders";
const std::string kRelayStreamPath = "/v1/pos/1001/online-orders/stream";

// A shop activated for account 1001 (staff imported at set-up, so signing in does not
// depend on the cloud), with a server pointed at a fake cloud.
struct RelayShop {
  FakeCloud cloud;
  TempDir dir;
  std::unique_ptr<TestServer> server;
  std::string owner;  // an owner's access token

  struct Options {
    std::string cloudURL;     // default: the fake cloud
    std::string cloudSuffix;  // appended to the fake cloud's address
    bool deviceToken = true;
    std::function<void(Json&)> editAccount;
  };
  RelayShop() : RelayShop(Options{}) {}
  explicit RelayShop(Options o) {
    Json account = DemoAccount();
    account.erase("deviceToken");
    if (o.editAccount) o.editAccount(account);
    cloud.SetAccount(1001, account);
    cloud.SetNextDeviceToken(kRelayDeviceToken);
    auto file = dir.path() / "account.json";
    std::ofstream(file) << account.dump();
    std::string out;
    if (RunSetup(dir.path(), {"--license-id", "1001", "--device-id", "demo-terminal-1", "--device-token", kRelaySetupToken,
                              "--cloud-api-key", kRelayApiKey, "--import", file.string()},
                 &out) != 0)
      throw std::runtime_error(out);
    if (!o.deviceToken) {
      auto db = db::Database::Open((dir.path() / "data" / "pos.db").string());
      db->Exec("UPDATE configs SET value = '' WHERE key = 'pos_device_token'");
    }
    TestServer::Options so;
    so.workDir = dir.path();
    so.env = {{"CLOUD_API_URL", o.cloudURL.empty() ? cloud.BaseURL() + o.cloudSuffix : o.cloudURL}};
    server = std::make_unique<TestServer>(so);
    owner = SignIn(*server, "staff-owner", "1111");
    cloud.ClearRequests();
  }
  const TestServer& s() const { return *server; }
  Reply List(const std::string& query = "") const { return s().GetJ("/v1/online-orders" + query, owner); }
  Reply Update(const std::string& id, const std::string& body) const {
    auto h = Bearer(owner);
    return s().Send("PATCH", "/v1/online-orders/" + id, body, h);
  }
  // Requests that reached the fake cloud's online-order paths.
  std::vector<FakeCloud::Recorded> OrderCalls() const {
    std::vector<FakeCloud::Recorded> out;
    for (auto& r : cloud.Requests())
      if (r.path.find("online-orders") != std::string::npos) out.push_back(r);
    return out;
  }
};

std::string RelayMessage(const Reply& r) { return r.json()["error"]["message"].get<std::string>(); }

// Reads the answer to a stream request as it arrives, on a thread of its own, the way
// the desktop client does.
class RelayStreamClient {
 public:
  RelayStreamClient(int port, const std::string& token, httplib::Headers extra = {}) : cli_("127.0.0.1", port) {
    cli_.set_read_timeout(60, 0);
    httplib::Headers h = Bearer(token);
    h.insert(extra.begin(), extra.end());
    thread_ = std::thread([this, h] {
      auto res = cli_.Get(
          "/v1/online-orders/stream", h,
          [this](const httplib::Response& r) {
            std::lock_guard l(mu_);
            status_ = r.status;
            headers_ = r.headers;
            cv_.notify_all();
            return true;
          },
          [this](const char* d, size_t n) {
            std::lock_guard l(mu_);
            body_.append(d, n);
            cv_.notify_all();
            return !closing_;
          });
      std::lock_guard l(mu_);
      finished_ = true;
      completed_ = static_cast<bool>(res);
      cv_.notify_all();
    });
  }
  ~RelayStreamClient() { Close(); }

  // The status once the answer's headers are in (0 if they did not come in time).
  int Status(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock l(mu_);
    cv_.wait_for(l, timeout, [&] { return status_ != 0 || finished_; });
    return status_;
  }
  std::string Header(const std::string& name) {
    std::lock_guard l(mu_);
    auto it = headers_.find(name);
    return it == headers_.end() ? std::string() : it->second;
  }
  // Waits until the body received so far is exactly `want` (false on timeout or excess).
  bool WaitBody(const std::string& want, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock l(mu_);
    cv_.wait_for(l, timeout, [&] { return body_.size() >= want.size() || finished_; });
    return body_ == want;
  }
  std::string Body() {
    std::lock_guard l(mu_);
    return body_;
  }
  // Waits for the answer to end; true when it ended as a complete HTTP answer.
  bool WaitEnd(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock l(mu_);
    if (!cv_.wait_for(l, timeout, [&] { return finished_; })) return false;
    return completed_;
  }
  bool Finished() {
    std::lock_guard l(mu_);
    return finished_;
  }
  // Leaves: closes the connection.
  void Close() {
    {
      std::lock_guard l(mu_);
      closing_ = true;
    }
    cli_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  httplib::Client cli_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  int status_ = 0;
  httplib::Headers headers_;
  std::string body_;
  bool finished_ = false, completed_ = false, closing_ = false;
};

FakeCloud::Answer EventStreamAnswer(std::shared_ptr<EventFeed> feed, std::string contentType = "text/event-stream",
                                    int status = 200) {
  FakeCloud::Answer a;
  a.status = status;
  a.contentType = std::move(contentType);
  a.feed = std::move(feed);
  return a;
}

// ---- list and status change ----

TEST(OnlineOrderListTest, AsksTheCloudForTheChosenFilterWithTheTerminalsCredentials) {
  RelayShop shop;
  const Json orders = {{"orders", Json::array({{{"id", kRelayOrderID}, {"status", "pending"}, {"total", 4250}}})},
                       {"nextCursor", nullptr}};
  shop.cloud.Handle("GET", kRelayListPath, {200, orders.dump()});
  struct Case {
    std::string query, cloudStatus;
  } cases[] = {{"", "inbox"},           {"?status=", "inbox"},         {"?status=all", "all"},
               {"?status=inbox", "inbox"}, {"?status=ready", "ready"},     {"?status=pending", "pending"},
               {"?status=accepted", "accepted"}, {"?status=rejected", "rejected"}, {"?status=completed", "completed"}};
  for (const auto& c : cases) {
    shop.cloud.ClearRequests();
    auto r = shop.List(c.query);
    EXPECT_EQ(r.status, 200) << c.query << " " << r.body;
    // The cloud's object itself, not wrapped in the envelope.
    EXPECT_EQ(r.json(), orders) << c.query;
    auto calls = shop.OrderCalls();
    ASSERT_EQ(calls.size(), 1u) << c.query;
    EXPECT_EQ(calls[0].method, "GET");
    EXPECT_EQ(calls[0].target, kRelayListPath + "?status=" + c.cloudStatus);
    EXPECT_EQ(calls[0].header("x-api-key"), kRelayApiKey);
    EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + kRelayDeviceToken);
    EXPECT_EQ(calls[0].header("Accept"), "application/json");
  }
}

TEST(OnlineOrderListTest, RefusesUnknownFiltersWithoutAskingTheCloud) {
  RelayShop shop;
  for (const std::string q : {"INBOX", "Inbox", "open", "inbox%20", "inbox,ready", "all%26status%3Dready"}) {
    auto r = shop.List("?status=" + q);
    EXPECT_EQ(r.status, 400) << q;
    EXPECT_EQ(RelayMessage(r), "Invalid order status") << q;
  }
  EXPECT_TRUE(shop.OrderCalls().empty());
}

TEST(OnlineOrderUpdateTest, SendsOnlyStatusAndPosOrderIdToTheCloud) {
  RelayShop shop;
  const std::string cloudPath = kRelayListPath + "/" + kRelayOrderID;
  shop.cloud.Handle("PATCH", cloudPath, {200, R"({"id":"x","status":"accepted"})"});
  struct Case {
    std::string body, sent;
  } cases[] = {
      {R"({"status":"accepted","posOrderId":"pos-77","licenseId":99,"total":1,"extra":{"a":1}})",
       R"({"status":"accepted","posOrderId":"pos-77"})"},
      {R"({"status":"ready"})", R"({"status":"ready"})"},
      {R"({"status":"ready","posOrderId":""})", R"({"status":"ready"})"},
      {R"({"status":"ready","posOrderId":null})", R"({"status":"ready"})"},
      // The status itself is the cloud's to judge.
      {R"({"status":"no-such-status"})", R"({"status":"no-such-status"})"},
      {R"({})", R"({"status":""})"},
  };
  for (const auto& c : cases) {
    shop.cloud.ClearRequests();
    auto r = shop.Update(kRelayOrderID, c.body);
    EXPECT_EQ(r.status, 200) << c.body << " " << r.body;
    EXPECT_EQ(r.body, R"({"id":"x","status":"accepted"})");
    auto calls = shop.OrderCalls();
    ASSERT_EQ(calls.size(), 1u) << c.body;
    EXPECT_EQ(calls[0].method, "PATCH");
    EXPECT_EQ(calls[0].target, cloudPath);
    EXPECT_EQ(Json::parse(calls[0].body), Json::parse(c.sent)) << c.body;
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    EXPECT_EQ(calls[0].header("x-api-key"), kRelayApiKey);
    EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + kRelayDeviceToken);
  }
  // An upper-case identifier is still a UUID and goes to the cloud as given.
  std::string upper = "0B7C2F4E-9A51-4D3B-8E2A-6F1C0D9E5A47";
  shop.cloud.ClearRequests();
  shop.Update(upper, R"({"status":"ready"})");
  ASSERT_EQ(shop.OrderCalls().size(), 1u);
  EXPECT_EQ(shop.OrderCalls()[0].target, kRelayListPath + "/" + upper);
}

TEST(OnlineOrderUpdateTest, RefusesBadIdentifiersAndBodiesWithoutAskingTheCloud) {
  RelayShop shop;
  struct Case {
    std::string id, body, message;
  } cases[] = {
      {"12345", R"({"status":"ready"})", "Invalid order ID"},
      {"not-a-uuid", R"({"status":"ready"})", "Invalid order ID"},
      {"0b7c2f4e9a514d3b8e2a6f1c0d9e5a47", R"({"status":"ready"})", "Invalid order ID"},
      {"%7B0b7c2f4e-9a51-4d3b-8e2a-6f1c0d9e5a47%7D", R"({"status":"ready"})", "Invalid order ID"},
      {"urn:uuid:0b7c2f4e-9a51-4d3b-8e2a-6f1c0d9e5a47", R"({"status":"ready"})", "Invalid order ID"},
      {"0b7c2f4e-9a51-4d3b-8e2a-6f1c0d9e5a4g", R"({"status":"ready"})", "Invalid order ID"},
      {std::string(kRelayOrderID) + "%3Fstatus%3Dx", R"({"status":"ready"})", "Invalid order ID"},
      {"..%5C..%5Cadmin", R"({"status":"ready"})", "Invalid order ID"},
      // The identifier is checked before the body.
      {"12345", "not json", "Invalid order ID"},
      {kRelayOrderID, "", "Invalid status update"},
      {kRelayOrderID, "not json", "Invalid status update"},
      {kRelayOrderID, R"(["ready"])", "Invalid status update"},
      {kRelayOrderID, R"("ready")", "Invalid status update"},
      {kRelayOrderID, R"({"status":5})", "Invalid status update"},
      {kRelayOrderID, R"({"status":"ready","posOrderId":12})", "Invalid status update"},
  };
  for (const auto& c : cases) {
    auto r = shop.Update(c.id, c.body);
    EXPECT_EQ(r.status, 400) << c.id << " " << c.body << " " << r.body;
    EXPECT_EQ(RelayMessage(r), c.message) << c.id << " " << c.body;
  }
  EXPECT_TRUE(shop.OrderCalls().empty());
}

// What the cloud answers, and what the client then gets, for both kinds of call.
TEST(OnlineOrderRelayAnswerTest, CloudAnswersArePassedBackAsTheClientNeedsThem) {
  RelayShop shop;
  const std::string updatePath = kRelayListPath + "/" + kRelayOrderID;
  const std::string failed = R"({"success":false,"error":{"message":"Cloud order request failed"}})";
  struct Case {
    FakeCloud::Answer cloud;
    int status;
    std::string body;
  } cases[] = {
      {{200, R"({"orders":[],"count":0})"}, 200, R"({"orders":[],"count":0})"},
      {{201, R"({"updated":true})"}, 200, R"({"updated":true})"},
      // Success without a JSON object: null.
      {{200, ""}, 200, "null"},
      {{204, ""}, 200, "null"},
      {{200, "[1,2]"}, 200, "null"},
      {{200, "not json"}, 200, "null"},
      // The cloud's own error object, with its status, outside the envelope.
      {{404, R"({"error":"Online order not found","code":"NOT_FOUND"})"}, 404,
       R"({"error":"Online order not found","code":"NOT_FOUND"})"},
      {{409, R"({"error":"Order already accepted"})"}, 409, R"({"error":"Order already accepted"})"},
      // An error without a JSON object: the envelope with the cloud's status.
      {{502, "<html><body>Bad Gateway</body></html>", 0ms, "text/html"}, 502, failed},
      {{500, ""}, 500, failed},
      {{422, R"(["bad"])"}, 422, failed},
  };
  for (const auto& c : cases) {
    shop.cloud.Script("GET", kRelayListPath, {c.cloud});
    auto list = shop.List("?status=all");
    EXPECT_EQ(list.status, c.status) << "list: " << c.cloud.status << " " << c.cloud.body;
    EXPECT_EQ(list.body, c.body) << "list: " << c.cloud.status << " " << c.cloud.body;
    EXPECT_EQ(list.header("Content-Type"), "application/json");
    shop.cloud.Script("PATCH", updatePath, {c.cloud});
    auto update = shop.Update(kRelayOrderID, R"({"status":"accepted"})");
    EXPECT_EQ(update.status, c.status) << "update: " << c.cloud.status << " " << c.cloud.body;
    EXPECT_EQ(update.body, c.body) << "update: " << c.cloud.status << " " << c.cloud.body;
  }
}

// ---- the terminal's cloud identity and the cloud's reach ----

TEST(OnlineOrderRelayAccessTest, NoDeviceTokenMeansNoCloudCall) {
  RelayShop shop({.deviceToken = false});
  auto list = shop.List();
  EXPECT_EQ(list.status, 401);
  EXPECT_EQ(RelayMessage(list), "Device session unavailable");
  // Refused before the request itself is looked at.
  auto update = shop.Update("12345", "not json");
  EXPECT_EQ(update.status, 401);
  EXPECT_EQ(RelayMessage(update), "Device session unavailable");
  RelayStreamClient stream(shop.s().port(), shop.owner);
  EXPECT_EQ(stream.Status(), 401);
  EXPECT_TRUE(stream.WaitEnd());
  EXPECT_EQ(Json::parse(stream.Body())["error"]["message"], "Device session unavailable");
  EXPECT_TRUE(shop.OrderCalls().empty());
}

// Every relay route answers 503 with its own text when the cloud cannot be used.
void ExpectEveryRouteUnavailable(RelayShop& shop) {
  auto list = shop.List();
  EXPECT_EQ(list.status, 503);
  EXPECT_EQ(RelayMessage(list), "Cloud orders are unavailable");
  auto update = shop.Update(kRelayOrderID, R"({"status":"ready"})");
  EXPECT_EQ(update.status, 503);
  EXPECT_EQ(RelayMessage(update), "Cloud orders are unavailable");
  RelayStreamClient stream(shop.s().port(), shop.owner);
  EXPECT_EQ(stream.Status(), 503);
  EXPECT_TRUE(stream.WaitEnd());
  EXPECT_EQ(Json::parse(stream.Body())["error"]["message"], "Order stream unavailable");
}

TEST(OnlineOrderRelayAccessTest, AnUnreachableCloudIsUnavailable) {
  RelayShop shop({.cloudURL = "http://127.0.0.1:" + std::to_string(FreePort()) + "/v1"});
  ExpectEveryRouteUnavailable(shop);
}

TEST(OnlineOrderRelayAccessTest, WithoutACloudAddressEveryRouteRefusesAtOnce) {
  // No CLOUD_API_URL and no built-in address: nothing to call, and no waiting.
  RelayShop shop({.cloudURL = "<unset>"});
  auto start = std::chrono::steady_clock::now();
  ExpectEveryRouteUnavailable(shop);
  // Well under the 15 s a cloud call may take: nothing was waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(shop.OrderCalls().empty());
}

TEST(OnlineOrderRelayAccessTest, TheCallersSessionAndTheCloudSecretsStayPrivate) {
  RelayShop shop;
  auto feed = std::make_shared<EventFeed>();
  shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed)});
  shop.cloud.Script("GET", kRelayListPath, {{401, R"({"error":"bad device token"})"}});
  shop.cloud.Script("PATCH", kRelayListPath + "/" + kRelayOrderID, {{500, "oops"}});
  EXPECT_EQ(shop.List().status, 401);
  EXPECT_EQ(shop.Update(kRelayOrderID, R"({"status":"ready"})").status, 500);
  {
    RelayStreamClient stream(shop.s().port(), shop.owner);
    ASSERT_EQ(stream.Status(), 200);
    feed->Send("data: x\n\n");
    ASSERT_TRUE(stream.WaitBody("data: x\n\n"));
  }
  ASSERT_TRUE(feed->WaitReceiverGone(5s));
  auto calls = shop.OrderCalls();
  ASSERT_EQ(calls.size(), 3u);
  // The staff member's session token never leaves this machine.
  for (const auto& call : calls) {
    for (const auto& [name, value] : call.headers)
      EXPECT_EQ(value.find(shop.owner), std::string::npos) << call.method << " " << call.path << " " << name;
    EXPECT_EQ(call.body.find(shop.owner), std::string::npos);
  }
  // Neither the session nor the terminal's credentials are written to the logs.
  std::string logs = shop.s().Stdout() + shop.s().Stderr();
  for (const std::string secret : {shop.owner, std::string(kRelayDeviceToken), std::string(kRelayApiKey)})
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST(OnlineOrderRelayAccessTest, CredentialsNeverGoToAPlainHttpCloudElsewhere) {
  // Nothing listens there; what matters is that no attempt is made and the answer is quick.
  RelayShop shop({.cloudURL = "http://192.0.2.1/v1"});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shop.List().status, 503);
  EXPECT_EQ(shop.Update(kRelayOrderID, R"({"status":"ready"})").status, 503);
  RelayStreamClient stream(shop.s().port(), shop.owner);
  EXPECT_EQ(stream.Status(), 503);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(OnlineOrderRelayAccessTest, RoutesNeedTheirPermissions) {
  RelayShop shop({.editAccount = [](Json& a) {
    a["permissionPolicies"] = {
        {{"subjectType", "staff"}, {"subjectId", "staff-cashier"}, {"permissionKey", "orders.read"}, {"effect", "deny"}},
        {{"subjectType", "staff"}, {"subjectId", "staff-manager"}, {"permissionKey", "orders.write"}, {"effect", "deny"}}};
  }});
  shop.cloud.Handle("GET", kRelayListPath, {200, "{}"});
  shop.cloud.Handle("PATCH", kRelayListPath + "/" + kRelayOrderID, {200, "{}"});
  std::string cashier = SignIn(shop.s(), "staff-cashier", "3333");
  std::string manager = SignIn(shop.s(), "staff-manager", "2222");
  auto patch = [&](const std::string& token) {
    auto h = Bearer(token);
    return shop.s().Send("PATCH", std::string("/v1/online-orders/") + kRelayOrderID, R"({"status":"ready"})", h).status;
  };
  EXPECT_EQ(shop.s().GetJ("/v1/online-orders", cashier).status, 403);
  EXPECT_EQ(RelayStreamClient(shop.s().port(), cashier).Status(), 403);
  EXPECT_EQ(patch(cashier), 200);
  EXPECT_EQ(shop.s().GetJ("/v1/online-orders", manager).status, 200);
  EXPECT_EQ(patch(manager), 403);
  EXPECT_EQ(shop.s().Get("/v1/online-orders").status, 401);
}

TEST(OnlineOrderRelayAccessTest, EachCallUsesTheDeviceTokenOfTheMoment) {
  RelayShop shop;
  shop.cloud.Handle("GET", kRelayListPath, {200, "{}"});
  EXPECT_EQ(shop.List().status, 200);
  // A second refresh renews the device token; the next relayed call carries the new one.
  ASSERT_EQ(shop.s().Post("/v1/configs/refresh", "").status, 200);
  EXPECT_EQ(shop.List().status, 200);
  auto calls = shop.OrderCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + kRelayDeviceToken);
  EXPECT_EQ(calls[1].header("Authorization"), std::string("Bearer ") + kRelayDeviceToken + "-2");
}

TEST(OnlineOrderRelayAccessTest, ACloudAddressEndingInSlash) {
  // Only the stream address drops the trailing slashes; the list and the status change
  // join the base and the path as every other cloud call does.
  for (const std::string suffix : {"/", "//"}) {
    RelayShop shop({.cloudSuffix = suffix});
    auto feed = std::make_shared<EventFeed>();
    shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed)});
    const std::string listPath = "/v1" + suffix + "/pos/1001/online-orders";
    shop.cloud.Handle("GET", listPath, {200, R"({"orders":[]})"});
    RelayStreamClient stream(shop.s().port(), shop.owner);
    EXPECT_EQ(stream.Status(), 200) << suffix;
    feed->End();
    EXPECT_TRUE(stream.WaitEnd());
    EXPECT_EQ(shop.List().status, 200) << suffix;
    auto calls = shop.OrderCalls();
    ASSERT_EQ(calls.size(), 2u) << suffix;
    EXPECT_EQ(calls[0].target, kRelayStreamPath);
    EXPECT_EQ(calls[1].target, listPath + "?status=inbox");
  }
}

// ---- the event stream ----

TEST(OnlineOrderStreamTest, RelaysEventsByteForByteAsTheyArrive) {
  RelayShop shop;
  auto feed = std::make_shared<EventFeed>();
  shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed, "text/event-stream; charset=utf-8")});
  // A client that would take a compressed answer still gets the bytes as they are.
  RelayStreamClient stream(shop.s().port(), shop.owner, {{"Accept-Encoding", "gzip, deflate"}});
  ASSERT_EQ(stream.Status(), 200);
  EXPECT_EQ(stream.Header("Content-Type"), "text/event-stream");
  EXPECT_EQ(stream.Header("Cache-Control"), "no-cache, no-transform");
  EXPECT_EQ(stream.Header("X-Accel-Buffering"), "no");
  EXPECT_EQ(stream.Header("Content-Encoding"), "");
  ASSERT_TRUE(feed->WaitOpened(5s));

  // Each piece reaches the client before the cloud sends the next one; pieces that
  // split an event or a line, comments and odd line ends pass unchanged.
  const std::vector<std::string> pieces = {
      ": connected\n\n",
      "event: order.created\nid: 1\ndata: {\"id\":\"" + std::string(kRelayOrderID) + "\",\"status\":\"pending\"}\n\n",
      "event: order.upd",
      "ated\r\ndata: {\"status\":\"acc",
      "epted\"}\r\n\r\n",
      "data: caf\xC3\xA9 \xE2\x82\xAC 12\n\n",
      std::string(9000, 'x') + "\n\n",  // more than one read's worth
  };
  std::string sent;
  for (const auto& p : pieces) {
    feed->Send(p);
    sent += p;
    ASSERT_TRUE(stream.WaitBody(sent)) << "after " << sent.size() << " bytes, got " << stream.Body().size();
  }
  EXPECT_FALSE(stream.Finished());
  // The request log line is written when the stream starts, not when it ends.
  EXPECT_NE(shop.s().Stdout().find("/v1/online-orders/stream"), std::string::npos);
  feed->End();
  EXPECT_TRUE(stream.WaitEnd());
  EXPECT_EQ(stream.Body(), sent);

  auto calls = shop.OrderCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "GET");
  EXPECT_EQ(calls[0].target, kRelayStreamPath);
  EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + kRelayDeviceToken);
  EXPECT_EQ(calls[0].header("Accept"), "text/event-stream");
  EXPECT_EQ(calls[0].headers.count("x-api-key"), 0u);
}

TEST(OnlineOrderStreamTest, RefusesAnswersThatAreNoEventStream) {
  RelayShop shop;
  struct Case {
    int status;
    std::string contentType;
  } cases[] = {{200, "application/json"}, {200, "text/html"}, {200, "text/plain"}, {401, "text/event-stream"},
               {204, "text/event-stream"}, {500, "text/event-stream"}, {503, "application/json"}};
  for (const auto& c : cases) {
    auto feed = std::make_shared<EventFeed>();
    feed->Send("data: never\n\n");
    shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed, c.contentType, c.status)});
    RelayStreamClient stream(shop.s().port(), shop.owner);
    EXPECT_EQ(stream.Status(), 503) << c.status << " " << c.contentType;
    EXPECT_TRUE(stream.WaitEnd());
    EXPECT_EQ(stream.Body(), R"({"success":false,"error":{"message":"Order stream unavailable"}})");
    // The cloud's answer is closed rather than left open.
    EXPECT_TRUE(feed->WaitReceiverGone(5s)) << c.status << " " << c.contentType;
  }
  EXPECT_EQ(shop.cloud.Count("GET", kRelayStreamPath), static_cast<int>(std::size(cases)));
}

TEST(OnlineOrderStreamTest, AClientThatLeavesEndsTheRelayWithoutWaitingForTheCloud) {
  RelayShop shop;
  auto feed = std::make_shared<EventFeed>();
  shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed)});
  {
    RelayStreamClient stream(shop.s().port(), shop.owner);
    ASSERT_EQ(stream.Status(), 200);
    feed->Send("data: one\n\n");
    ASSERT_TRUE(stream.WaitBody("data: one\n\n"));
  }
  // The cloud stays quiet, yet its connection is closed soon after the client left.
  EXPECT_TRUE(feed->WaitReceiverGone(5s));
  EXPECT_TRUE(shop.server->Running());
  EXPECT_EQ(shop.s().Get("/health").status, 200);
}

TEST(OnlineOrderStreamTest, ACloudStreamThatEndsOrBreaksEndsTheClientsStream) {
  RelayShop shop;
  for (bool broken : {false, true}) {
    auto feed = std::make_shared<EventFeed>();
    shop.cloud.Script("GET", kRelayStreamPath, {EventStreamAnswer(feed)});
    RelayStreamClient stream(shop.s().port(), shop.owner);
    ASSERT_EQ(stream.Status(), 200);
    feed->Send("data: last\n\n");
    ASSERT_TRUE(stream.WaitBody("data: last\n\n"));
    if (broken) feed->Break();
    else feed->End();
    EXPECT_TRUE(stream.WaitEnd()) << (broken ? "broken" : "ended");
    EXPECT_EQ(stream.Body(), "data: last\n\n");
  }
  EXPECT_EQ(shop.s().Get("/health").status, 200);
}

TEST(OnlineOrderStreamTest, OpenStreamsLeaveWorkersForOrdinaryRequests) {
  RelayShop shop;
  constexpr int kStreamLimit = 16;
  std::vector<std::shared_ptr<EventFeed>> feeds;
  std::vector<FakeCloud::Answer> answers;
  for (int i = 0; i < kStreamLimit + 1; ++i) {
    feeds.push_back(std::make_shared<EventFeed>());
    answers.push_back(EventStreamAnswer(feeds.back()));
  }
  shop.cloud.Script("GET", kRelayStreamPath, answers);
  shop.cloud.Handle("GET", kRelayListPath, {200, R"({"orders":[]})"});
  std::vector<std::unique_ptr<RelayStreamClient>> streams;
  for (int i = 0; i < kStreamLimit; ++i) {
    streams.push_back(std::make_unique<RelayStreamClient>(shop.s().port(), shop.owner));
    ASSERT_EQ(streams.back()->Status(), 200) << i;
  }
  // Ordinary requests are served at once while the streams stay open.
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(shop.List().status, 200);
    EXPECT_EQ(shop.s().GetJ("/v1/orders/active", shop.owner).status, 200);
    // The streams stay open until the end of the test: only a request queued behind them takes this long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  }
  // Also many at the same time, as when several tills ring up sales at once.
  {
    std::vector<std::thread> tills;
    std::atomic<int> answered{0};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 24; ++i)
      tills.emplace_back([&] {
        if (shop.s().GetJ("/v1/orders/active", shop.owner).status == 200) ++answered;
      });
    for (auto& t : tills) t.join();
    EXPECT_EQ(answered.load(), 24);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  }
  // One more stream is refused at once, plainly, without a cloud call ...
  {
    RelayStreamClient refused(shop.s().port(), shop.owner);
    EXPECT_EQ(refused.Status(), 503);
    EXPECT_TRUE(refused.WaitEnd());
    EXPECT_EQ(refused.Body(), R"({"success":false,"error":{"message":"Too many open order streams"}})");
    EXPECT_EQ(refused.Header("Retry-After"), "30");
  }
  EXPECT_EQ(shop.cloud.Count("GET", kRelayStreamPath), kStreamLimit);
  // ... until one of the open streams ends.
  streams.front()->Close();
  ASSERT_TRUE(feeds.front()->WaitReceiverGone(5s));
  RelayStreamClient next(shop.s().port(), shop.owner);
  EXPECT_EQ(next.Status(), 200);
  feeds.back()->Send("data: still here\n\n");
  EXPECT_TRUE(next.WaitBody("data: still here\n\n"));
  for (int i = 1; i < kStreamLimit; ++i) {
    feeds[i]->Send("data: " + std::to_string(i) + "\n\n");
    EXPECT_TRUE(streams[i]->WaitBody("data: " + std::to_string(i) + "\n\n")) << i;
  }
}

}  // namespace
}  // namespace pos::test
