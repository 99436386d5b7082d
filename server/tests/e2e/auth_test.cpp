// Staff sign-in, sessions, permissions and the audit trail over HTTP.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <tuple>
#include <regex>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "security/base64.h"
#include "test_server.h"

namespace pos::test {
namespace {

void SetStoredPin(const TestServer& s, const std::string& staffId, const std::string& pin) {
  auto db = db::Database::Open((s.dir() / "data" / "pos.db").string());
  db->Exec("UPDATE staffs SET pin = ? WHERE id = ?", {pin, staffId});
}

std::string StoredPin(const TestServer& s, const std::string& staffId) {
  auto db = db::Database::Open((s.dir() / "data" / "pos.db").string());
  return db->QueryText("SELECT pin FROM staffs WHERE id = ?", {staffId}).value_or("");
}

std::string Message(const Reply& r) { return r.json()["error"]["message"].get<std::string>(); }

TEST(ActivationTest, SetupImportsTheDemoShopAndItsStaffCanSignIn) {
  DemoShop shop;
  auto staff = shop->Get("/v1/staff").json()["data"]["staff"];
  ASSERT_EQ(staff.size(), 3u);
  EXPECT_EQ(staff[0]["id"], "staff-owner");
  EXPECT_FALSE(staff[0].contains("permissions"));
  auto health = shop->Get("/health").json();
  EXPECT_EQ(health["data"]["licenseId"], 1001);

  auto r = shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto d = r.json()["data"];
  std::regex tok(R"(at_[A-Za-z0-9_-]{43})"), rtok(R"(rt_[A-Za-z0-9_-]{43})");
  EXPECT_TRUE(std::regex_match(d["accessToken"].get<std::string>(), tok));
  EXPECT_TRUE(std::regex_match(d["refreshToken"].get<std::string>(), rtok));
  auto access = *ParseTime(d["accessExpiresAt"].get<std::string>());
  auto refresh = *ParseTime(d["refreshExpiresAt"].get<std::string>());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(refresh - access).count(), 86400 - 900);
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::seconds>(access - Now()).count(), 900, 5);
  EXPECT_EQ(d["staff"]["role"], "cashier");
  EXPECT_EQ(d["staff"]["permissions"].size(), 42u);
  EXPECT_EQ(d["staff"]["permissions"][0]["source"], "role");

  // A second import of the same record when already configured does nothing.
  std::string out;
  EXPECT_EQ(RunSetup(shop.dir.path(), {"--if-unconfigured", "--import", DemoAccountFile().string()}, &out), 0);
  EXPECT_NE(out.find("already configured"), std::string::npos);
}

// Importing another account's record whose catalogue ids clash with records of the folder
// refuses in plain words and changes nothing: the account, its staff and its catalogue stay as
// they were. The same record without the clash is imported whole.
TEST(ActivationTest, AnImportIsAllOrNothing) {
  TempDir dir;
  ASSERT_EQ(RunSetup(dir.path(), {"--import", DemoAccountFile().string()}), 0);
  Json other = DemoAccount();
  other["license"]["id"] = 2002;
  other["license"]["name"] = "Other Shop";
  other["staffs"] = Json::array({{{"id", "other-owner"}, {"username", "Otto"}, {"pin", "5555"}, {"role", "owner"},
                                  {"status", "active"}}});
  const auto file = dir.path() / "other-account.json";
  std::ofstream(file) << other.dump();
  auto db = db::Database::Open((dir.path() / "data" / "pos.db").string());
  auto state = [&] {
    return std::make_tuple(db->QueryText("SELECT value FROM configs WHERE key = 'license_id'").value_or(""),
                           db->QueryInt("SELECT COUNT(*) FROM staffs").value_or(-1),
                           db->QueryInt("SELECT COUNT(*) FROM categories").value_or(-1),
                           db->QueryText("SELECT value FROM configs WHERE key = 'license_name'").value_or(""));
  };
  const auto before = state();

  std::string out;
  EXPECT_NE(RunSetup(dir.path(), {"--import", file.string()}, &out), 0);
  EXPECT_NE(out.find("catalog: category \"Coffee\": the id \"cat-coffee\" is already used by another record in this "
                     "data folder; nothing was changed"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("UNIQUE"), std::string::npos) << out;
  EXPECT_EQ(out.find("Imported"), std::string::npos) << out;
  EXPECT_EQ(state(), before);
  EXPECT_EQ(std::get<0>(before), "1001");

  other.erase("catalog");
  std::ofstream(file) << other.dump();
  ASSERT_EQ(RunSetup(dir.path(), {"--import", file.string()}, &out), 0) << out;
  EXPECT_EQ(std::get<0>(state()), "2002");
  EXPECT_EQ(std::get<3>(state()), "Other Shop");
}

TEST(SignInTest, RefusalsAndPinForms) {
  DemoShop shop;
  struct Case {
    Json body;
    int status;
    std::string message;
  } cases[] = {
      {{{"staffId", "staff-cashier"}, {"pin", "9999"}}, 401, "invalid credentials"},
      {{{"staffId", "nobody"}, {"pin", "3333"}}, 401, "invalid credentials"},
      {{{"staffId", ""}, {"pin", "3333"}}, 401, "staffId and pin are required"},
      {{{"staffId", "staff-cashier"}, {"pin", "3333"}, {"clientKind", "POS"}}, 401, "unsupported auth client kind"},
      {{{"staffId", "staff-cashier"}, {"pin", "3333"}, {"clientKind", "companion_lan"}, {"deviceId", "  "},
        {"companionLicenseId", 5}},
       401, "companion device identity and license are required"},
      {{{"staffId", 12}, {"pin", "3333"}}, 400, "Invalid request body"},
  };
  for (const auto& c : cases) {
    auto r = shop->PostJ("/v1/auth/login", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(Message(r), c.message) << c.body.dump();
  }
  EXPECT_EQ(shop->Post("/v1/auth/login", "not json").status, 400);
  auto lan = shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}, {"clientKind", " companion_lan "},
                                            {"deviceId", "tablet-1"}, {"companionLicenseId", 1001}});
  EXPECT_EQ(lan.status, 200) << lan.body;

  // A legacy plain PIN signs in and is stored as a bcrypt hash afterwards.
  SetStoredPin(*shop, "staff-manager", "2468");
  EXPECT_NO_THROW(SignIn(*shop, "staff-manager", "2468"));
  EXPECT_EQ(StoredPin(*shop, "staff-manager").substr(0, 4), "$2b$");
  EXPECT_NO_THROW(SignIn(*shop, "staff-manager", "2468"));
  EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-manager"}, {"pin", "2469"}}).status, 401);

  // A portable verifier from the cloud.
  std::string salt = "0123456789abcdef", digest(32, '\0'), pin = "8642";
  PKCS5_PBKDF2_HMAC(pin.data(), 4, reinterpret_cast<const unsigned char*>(salt.data()), 16, 10000, EVP_sha256(), 32,
                    reinterpret_cast<unsigned char*>(digest.data()));
  SetStoredPin(*shop, "staff-owner",
               "pbkdf2_sha256$10000$" + security::Base64Encode(salt, security::B64::StdPadded) + "$" +
                   security::Base64Encode(digest, security::B64::StdPadded));
  EXPECT_NO_THROW(SignIn(*shop, "staff-owner", "8642"));
  EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "abcd"}}).status, 401);
  // The PIN check of the sign-in screen knows the same forms.
  auto v = shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-owner"}, {"pin", "8642"}}).json()["data"];
  EXPECT_EQ(v["valid"], true);
  EXPECT_EQ(v["staff"]["id"], "staff-owner");
  v = shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-owner"}, {"pin", "8641"}}).json()["data"];
  EXPECT_EQ(v["valid"], false);
  EXPECT_FALSE(v.contains("staff"));
  EXPECT_EQ(Message(shop->PostJ("/v1/staff/validate-pin", {{"staffId", ""}, {"pin", "1"}})), "staffId and pin are required");
  EXPECT_EQ(Message(shop->PostJ("/v1/staff/validate-pin", {{"staffId", "ghost"}, {"pin", "1234"}})), "staff member not found");
}

TEST(SessionTest, RefreshRotatesLogoutRevokesAndMeReportsTheSession) {
  DemoShop shop;
  auto login = shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}}).json()["data"];
  std::string at = login["accessToken"], rt = login["refreshToken"];
  auto me = shop->GetJ("/v1/auth/me", at);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["data"]["licenseId"], 1001);
  EXPECT_EQ(me.json()["data"]["accessExpiresAt"], login["accessExpiresAt"]);
  EXPECT_EQ(me.json()["data"]["refreshExpiresAt"], login["refreshExpiresAt"]);

  auto second = SignIn(*shop, "staff-owner", "1111");  // an independent session
  auto rotated = shop->PostJ("/v1/auth/refresh", {{"refreshToken", rt}});
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  std::string at2 = rotated.json()["data"]["accessToken"], rt2 = rotated.json()["data"]["refreshToken"];
  EXPECT_EQ(Message(shop->GetJ("/v1/auth/me", at)), "invalid access token");
  EXPECT_EQ(Message(shop->PostJ("/v1/auth/refresh", {{"refreshToken", rt}})), "invalid refresh token");
  EXPECT_EQ(Message(shop->PostJ("/v1/auth/refresh", Json::object())), "refresh token is required");
  EXPECT_EQ(shop->GetJ("/v1/auth/me", at2).status, 200);

  EXPECT_EQ(shop->PostJ("/v1/auth/logout", Json::object(), at2).json()["data"]["message"], "Logged out successfully");
  EXPECT_EQ(Message(shop->GetJ("/v1/auth/me", at2)), "access token expired");
  EXPECT_EQ(Message(shop->PostJ("/v1/auth/refresh", {{"refreshToken", rt2}})), "refresh token expired");
  EXPECT_EQ(shop->GetJ("/v1/auth/me", second).status, 200);  // the other session lives on
}

// Runs two calls at once (released together) and returns when both have answered.
template <class A, class B>
void AtOnce(A&& a, B&& b) {
  std::atomic<int> ready{0};
  auto start = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  std::thread first([&] {
    start();
    a();
  });
  start();
  b();
  first.join();
}

// Two refreshes of one session at once: one rotates it and answers 200, the other is refused
// "invalid refresh token", and the pair answered works. A refresh racing a sign-out: when the
// sign-out says so, the session is ended, a pair the refresh answered included; when the
// refresh came first, the sign-out's stale token is refused and the new pair works.
TEST(SessionTest, ConcurrentRefreshesAndSignOutsHaveOneOutcome) {
  DemoShop shop;
  auto login = [&] { return shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}}).json()["data"]; };
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    const Json session = login();
    const Json body{{"refreshToken", session["refreshToken"]}};
    Reply one, two;
    AtOnce([&] { one = shop->PostJ("/v1/auth/refresh", body); }, [&] { two = shop->PostJ("/v1/auth/refresh", body); });
    ASSERT_EQ((one.status == 200) + (two.status == 200), 1) << one.body << " / " << two.body;
    const Reply& won = one.status == 200 ? one : two;
    const Reply& lost = one.status == 200 ? two : one;
    EXPECT_EQ(lost.status, 401);
    EXPECT_EQ(Message(lost), "invalid refresh token");
    EXPECT_EQ(shop->GetJ("/v1/auth/me", won.json()["data"]["accessToken"]).status, 200) << won.body;
  }
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    const Json session = login();
    Reply out, refreshed;
    AtOnce([&] { out = shop->PostJ("/v1/auth/logout", Json::object(), session["accessToken"]); },
           [&] { refreshed = shop->PostJ("/v1/auth/refresh", {{"refreshToken", session["refreshToken"]}}); });
    if (out.status == 200) {
      EXPECT_EQ(out.json()["data"]["message"], "Logged out successfully");
      if (refreshed.status == 200) {
        const Json pair = refreshed.json()["data"];
        EXPECT_EQ(shop->GetJ("/v1/auth/me", pair["accessToken"]).status, 401) << "signed out, yet the session works";
        EXPECT_EQ(shop->PostJ("/v1/auth/refresh", {{"refreshToken", pair["refreshToken"]}}).status, 401);
      } else {
        EXPECT_EQ(refreshed.status, 401) << refreshed.body;
      }
    } else {
      EXPECT_EQ(out.status, 401) << out.body;
      ASSERT_EQ(refreshed.status, 200) << refreshed.body;
      EXPECT_EQ(shop->GetJ("/v1/auth/me", refreshed.json()["data"]["accessToken"]).status, 200);
    }
    EXPECT_EQ(shop->GetJ("/v1/auth/me", session["accessToken"]).status, 401);
  }
}

TEST(AttemptLimitTest, TenFailuresInAMinuteBlockFurtherTries) {
  DemoShop shop;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "0000"}}).status, 401);
  auto r = shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(Message(r), "Too many attempts. Wait a minute and try again.");
  // The PIN check of the same staff member is blocked too; other staff of the same terminal
  // are not.
  EXPECT_EQ(shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-cashier"}, {"pin", "3333"}}).status, 429);
  EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}}).status, 200);
  EXPECT_EQ(shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-owner"}, {"pin", "1111"}}).status, 200);
}

TEST(PermissionGuardTest, KeysDecideEveryGuardedRoute) {
  DemoShop shop;
  std::string cashier = SignIn(*shop, "staff-cashier", "3333");
  std::string owner = SignIn(*shop, "staff-owner", "1111");
  EXPECT_EQ(Message(shop->GetJ("/v1/audit/logs", cashier)), "Forbidden");
  EXPECT_EQ(shop->GetJ("/v1/audit/logs", owner).status, 200);
  for (const char* p : {"/v1/permissions/catalog", "/v1/permissions/roles", "/v1/permissions/staff/staff-owner"})
    EXPECT_EQ(shop->GetJ(p, cashier).status, 403) << p;
  // An unknown path under /v1 meets the permission-management guard before the 404.
  EXPECT_EQ(Message(shop->GetJ("/v1/no-such-thing", cashier)), "Forbidden");
  auto unknown = shop->GetJ("/v1/no-such-thing", owner);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "Cannot GET /v1/no-such-thing");

  auto roles = shop->GetJ("/v1/permissions/roles", owner).json()["data"];
  ASSERT_EQ(roles["roles"].size(), 7u);
  EXPECT_EQ(roles["roles"][0]["role"], "owner");
  EXPECT_EQ(roles["roles"][6]["role"], "inventory");
  EXPECT_EQ(roles["roles"][2]["policies"].size(), roles["catalog"].size());

  // Staff override beats the role; an unknown key is refused and nothing changes.
  auto put = shop->PutJ("/v1/permissions/staff/staff-cashier",
                        {{"policies", {{{"permissionKey", "reports.audit.read"}, {"effect", "allow"}}}}}, owner);
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_FALSE(put.json()["data"].contains("catalog"));
  EXPECT_EQ(shop->GetJ("/v1/audit/logs", cashier).status, 200);
  auto bad = shop->PutJ("/v1/permissions/staff/staff-cashier",
                        {{"policies", {{{"permissionKey", "made.up"}, {"effect", "allow"}}}}}, owner);
  EXPECT_EQ(Message(bad), "unknown permission key: made.up");
  EXPECT_EQ(Message(shop->PutJ("/v1/permissions/staff/staff-cashier",
                               {{"policies", {{{"permissionKey", "orders.read"}, {"effect", "Allow"}}}}}, owner)),
            "invalid permission effect: Allow");
  EXPECT_EQ(shop->GetJ("/v1/audit/logs", cashier).status, 200);
  // A role row of deny beats the cloud default.
  auto role = shop->PutJ("/v1/permissions/roles/%20cashier%20",
                         {{"policies", {{{"permissionKey", "orders.read"}, {"effect", "deny"}}}}}, owner);
  ASSERT_EQ(role.status, 200) << role.body;
  EXPECT_EQ(role.json()["data"]["role"], "cashier");
  auto eff = shop->GetJ("/v1/permissions/staff/staff-cashier/effective", owner).json()["data"]["policies"];
  for (const auto& p : eff) {
    if (p["permissionKey"] == "orders.read") EXPECT_EQ(p["source"], "role");
    if (p["permissionKey"] == "orders.read") EXPECT_EQ(p["effect"], "deny");
    if (p["permissionKey"] == "reports.audit.read") EXPECT_EQ(p["source"], "staff");
  }
  EXPECT_EQ(shop->GetJ("/v1/permissions/staff/someone-else", owner).status, 404);
  EXPECT_EQ(Message(shop->GetJ("/v1/permissions/staff/someone-else", owner)), "Staff not found");
}

TEST(AuditTest, MutationsAreRecordedWithTheirOutcome) {
  DemoShop shop;
  std::string owner = SignIn(*shop, "staff-owner", "1111");
  std::string cashier = SignIn(*shop, "staff-cashier", "3333");
  shop->GetJ("/v1/auth/me", owner);                                           // GET: not audited
  shop->PostJ("/v1/auth/logout", Json::object(), "at_not_a_session");         // refused by the session check
  shop->PutJ("/v1/permissions/roles/waiter?reason=test", {{"policies", Json::array()}}, cashier);  // 403
  shop->PutJ("/v1/permissions/staff/staff-cashier", {{"policies", Json::array()}}, owner);         // 200
  auto logs = shop->GetJ("/v1/audit/logs", owner).json()["data"];
  ASSERT_EQ(logs["total"], 2) << logs.dump();
  auto newest = logs["items"][0], older = logs["items"][1];
  EXPECT_EQ(newest["resource"], "permissions");
  EXPECT_EQ(newest["resourceId"], "staff-cashier");
  EXPECT_EQ(newest["action"], "update");
  EXPECT_EQ(newest["route"], "/v1/permissions/staff/:staffId");
  EXPECT_EQ(newest["success"], true);
  EXPECT_EQ(older["statusCode"], 403);
  EXPECT_EQ(older["success"], false);
  // The group guard refused it before any route matched: no parameters, and the
  // path stands in for the pattern.
  EXPECT_EQ(older["route"], "/v1/permissions/roles/waiter");
  EXPECT_EQ(older["metadata"]["params"], Json::object());
  EXPECT_EQ(older["metadata"]["query"]["reason"], "test");
  // Filters, page bounds and the account scope.
  auto page = shop->GetJ("/v1/audit/logs?limit=1000&offset=-3&staffId=staff-owner", owner).json()["data"];
  EXPECT_EQ(page["limit"], 100);
  EXPECT_EQ(page["offset"], 0);
  EXPECT_EQ(page["total"], 1);  // the cashier's refused change is theirs
  EXPECT_EQ(shop->GetJ("/v1/audit/logs?resource=orders", owner).json()["data"]["total"], 0);
}

// The same request from eight tills at once; the replies in the order of the tills.
std::vector<Reply> FromEightTills(const std::function<Reply()>& request) {
  std::vector<Reply> replies(8);
  std::vector<std::thread> tills;
  for (auto& r : replies) tills.emplace_back([&r, &request] { r = request(); });
  for (auto& t : tills) t.join();
  return replies;
}

std::string MakeProduct(const TestServer& s, const std::string& token) {
  auto r = s.PostJ("/v1/products", {{"name", "Flat white"}, {"price", 350}, {"basePrice", 350}}, token);
  EXPECT_EQ(r.status, 201) << r.body;
  return r.json()["data"]["id"];
}

// Sessions, staff and permissions are read beside the writing connection, on connections
// that are kept and reused: each change must still be seen by the very next request, and by
// every till at once.
TEST(SessionTest, EveryChangeIsSeenByTheVeryNextRequest) {
  DemoShop shop;
  std::string owner = SignIn(*shop, "staff-owner", "1111");
  auto login = shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}}).json()["data"];
  std::string cashier = login["accessToken"], refresh = login["refreshToken"], rotated;
  const Json cart = {{"items", {{{"productId", MakeProduct(*shop, owner)}, {"quantity", 2}}}}};
  auto quote = [&] { return shop->PostJ("/v1/orders/quote", cart, cashier); };
  auto staffStatus = [&](const char* status) {
    auto db = db::Database::Open((shop->dir() / "data" / "pos.db").string());
    db->Exec("UPDATE staffs SET status = ? WHERE id = 'staff-cashier'", {status});
  };
  auto override = [&](const char* effect) {
    auto r = shop->PutJ("/v1/permissions/staff/staff-cashier",
                        {{"policies", {{{"permissionKey", "orders.write"}, {"effect", effect}}}}}, owner);
    ASSERT_EQ(r.status, 200) << r.body;
  };
  // Several tills at once leave several connections open for the changes below.
  for (int round = 0; round < 3; ++round)
    for (const auto& r : FromEightTills(quote)) ASSERT_EQ(r.status, 200) << r.body;

  struct Step {
    const char* change;
    std::function<void()> apply;
    int status;
    std::string message;  // empty: the quote is answered
  } steps[] = {
      {"orders.write denied to the cashier", [&] { override("deny"); }, 403, "Forbidden"},
      {"orders.write allowed again", [&] { override("allow"); }, 200, ""},
      {"the cashier made inactive", [&] { staffStatus("inactive"); }, 401, "staff member is inactive"},
      {"the cashier active again", [&] { staffStatus("active"); }, 200, ""},
      {"the session refreshed", [&] {
         auto r = shop->PostJ("/v1/auth/refresh", {{"refreshToken", refresh}});
         ASSERT_EQ(r.status, 200) << r.body;
         rotated = r.json()["data"]["accessToken"];
       },
       401, "invalid access token"},
      {"the new token in use", [&] { cashier = rotated; }, 200, ""},
      {"signed out", [&] { ASSERT_EQ(shop->PostJ("/v1/auth/logout", Json::object(), cashier).status, 200); }, 401,
       "access token expired"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    auto check = [&](const Reply& r) {
      EXPECT_EQ(r.status, step.status) << r.body;
      if (!step.message.empty() && r.status == step.status) EXPECT_EQ(Message(r), step.message);
    };
    check(quote());
    for (const auto& r : FromEightTills(quote)) check(r);
  }
  EXPECT_EQ(shop->GetJ("/v1/auth/me", owner).status, 200);  // the owner's session lives on
}

// Each audited request's row and each session's last-seen time are written by the server's
// writer after the answer: the trail read right after the answers holds every row, rows wait
// while another program holds the file's write lock (the quotes are answered meanwhile), and
// a stop writes what is still waiting.
TEST(AuditTest, RowsOfManyTillsAreReadAtOnceAndKeptByAStop) {
  DemoShop shop;
  std::string owner = SignIn(*shop, "staff-owner", "1111");
  std::string cashier = SignIn(*shop, "staff-cashier", "3333");
  const Json cart = {{"items", {{{"productId", MakeProduct(*shop, owner)}, {"quantity", 1}}}}};
  auto quotes = [&](int each) {
    return FromEightTills([&] {
      Reply last;
      for (int i = 0; i < each && last.status != -1; ++i) {
        last = shop->PostJ("/v1/orders/quote", cart, cashier);
        if (last.status != 200) break;
      }
      return last;
    });
  };
  for (const auto& r : quotes(20)) ASSERT_EQ(r.status, 200) << r.body;
  auto trail = shop->GetJ("/v1/audit/logs?resource=orders&staffId=staff-cashier&limit=1", owner);
  ASSERT_EQ(trail.status, 200) << trail.body;
  EXPECT_EQ(trail.json()["data"]["total"], 160);
  EXPECT_EQ(trail.json()["data"]["items"][0]["route"], "/v1/orders/quote");

  auto db = db::Database::Open((shop->dir() / "data" / "pos.db").string());
  db->Exec("BEGIN IMMEDIATE");
  const std::string before = FormatDbTime(Now());
  for (const auto& r : quotes(5)) ASSERT_EQ(r.status, 200) << r.body;
  shop.server->Kill(SIGTERM);
  db->Exec("ROLLBACK");
  EXPECT_EQ(shop.server->WaitExit(), 0);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM audit_logs WHERE staff_id = 'staff-cashier' AND resource = 'orders'"),
            200);
  // One session per sign-in; the cashier's was last seen in the last round of quotes.
  const std::string seen =
      db->QueryText("SELECT last_seen_at FROM sessions WHERE staff_id = 'staff-cashier'").value_or("");
  EXPECT_GE(seen, before);
}

TEST(ConfigSnapshotTest, NeverShowsSecrets) {
  DemoShop shop;
  auto d = shop->Get("/v1/configs").json()["data"];
  const auto& configs = d["configs"];
  EXPECT_EQ(configs["branch_name"], "Demo Cafe - Main Street");
  EXPECT_EQ(configs["tax_rate"], "5.00");
  EXPECT_EQ(configs["enable_tax"], "true");
  for (auto it = configs.begin(); it != configs.end(); ++it) {
    std::string k = it.key(), v = it.value();
    EXPECT_EQ(k.find("token"), std::string::npos) << k;
    EXPECT_EQ(k.find("secret"), std::string::npos) << k;
    EXPECT_NE(k, "cloud_api_key");
    EXPECT_NE(v.rfind("enc:v1:", 0), 0u) << k;
  }
  // The start-up refresh found no cloud address and says so; the client need not ask for another.
  const auto& sync = d["sync"];
  EXPECT_EQ(sync["active"], true);
  EXPECT_EQ(sync["cloudConfigured"], false);
  EXPECT_EQ(sync["refreshInFlight"], false);
  EXPECT_NE(sync["lastError"].get<std::string>().find("cloud account address is not configured"), std::string::npos);
  EXPECT_FALSE(sync.contains("lastSuccessAt"));
}

}  // namespace
}  // namespace pos::test
