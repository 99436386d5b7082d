// What guards sign-in and the accounts behind it: the PIN attempt limit under parallel
// guesses, per staff member and per address; staff ids too long to count; sessions of an
// account the server no longer serves; and the last holder of the key to manage permissions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/sqlite.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

Reply Login(const TestServer& s, const std::string& staff, const std::string& pin) {
  return s.PostJ("/v1/auth/login", {{"staffId", staff}, {"pin", pin}});
}

// Guesses sent all at once are held to the same ten as guesses sent one by one: each attempt
// is counted before its PIN is tested. (Connections the HTTP frame could not take at once go
// unanswered; they are no guesses.)
TEST(SignInGuardTest, ParallelGuessesAreHeldToTheLimit) {
  DemoShop shop;
  std::atomic<int> judged{0}, limited{0}, unanswered{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i)
    threads.emplace_back([&, i] {
      auto r = Login(*shop, "staff-cashier", std::to_string(1000 + i));
      (r.status == 401 ? judged : r.status == 429 ? limited : r.status <= 0 ? unanswered : other)++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(judged.load(), 10);
  EXPECT_EQ(judged + limited + unanswered, 64);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_EQ(Login(*shop, "staff-cashier", "3333").status, 429);
}

// Ten mistakes lock one staff member on one address; fifty over any staff ids lock the address.
TEST(SignInGuardTest, FailuresCountPerStaffMemberAndPerAddress) {
  DemoShop shop;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Login(*shop, "staff-cashier", "0000").status, 401);
  EXPECT_EQ(Login(*shop, "staff-cashier", "3333").status, 429);
  EXPECT_EQ(Login(*shop, "staff-manager", "2222").status, 200);
  // A right PIN does not count against the address.
  for (int i = 0; i < 45; ++i) ASSERT_EQ(Login(*shop, "staff-owner", "1111").status, 200);

  for (int i = 0; i < 40; ++i) ASSERT_EQ(Login(*shop, "nobody-" + std::to_string(i), "0000").status, 401) << i;
  EXPECT_EQ(Login(*shop, "staff-owner", "1111").status, 429);
  EXPECT_EQ(shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-manager"}, {"pin", "2222"}}).status, 429);
}

// A staff id past its maximum is refused before it reaches the limiter, and counts nothing.
TEST(SignInGuardTest, OverLongStaffIdsAreRefusedUncounted) {
  DemoShop shop;
  const std::string longID(129, 'x');
  for (int i = 0; i < 60; ++i) {
    auto r = Login(*shop, longID, "0000");
    ASSERT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), "staffId must be at most 128 characters");
  }
  auto pin = shop->PostJ("/v1/staff/validate-pin", {{"staffId", std::string(1 << 16, 'y')}, {"pin", "0000"}});
  EXPECT_EQ(pin.status, 400) << pin.body;
  EXPECT_EQ(Login(*shop, "staff-owner", "1111").status, 200);
}

// Tokens of an account the server is no longer configured for open nothing, and an
// activation ends every session at once.
TEST(SignInGuardTest, SessionsServeOnlyTheConfiguredAccount) {
  DemoShop shop;
  const std::string token = SignIn(*shop, "staff-owner", "1111");
  ASSERT_EQ(shop->GetJ("/v1/auth/me", token).status, 200);

  // Activation while the server runs.
  std::string out;
  ASSERT_EQ(RunSetup(shop.dir.path(), {"--license-id", "1001"}, &out), 0) << out;
  EXPECT_EQ(shop->GetJ("/v1/auth/me", token).status, 401);
  EXPECT_EQ(shop->PostJ("/v1/orders", Json::object(), token).status, 401);

  // The account changed underneath (an older activation that ended no sessions).
  const std::string again = SignIn(*shop, "staff-owner", "1111");
  const std::string refresh = shop->PostJ("/v1/auth/login", {{"staffId", "staff-manager"}, {"pin", "2222"}})
                                  .json()["data"]["refreshToken"];
  shop.server.reset();
  db::Database::Open((shop.dir.path() / "data" / "pos.db").string())
      ->Exec("UPDATE configs SET value = '2002' WHERE key = 'license_id'");
  TestServer server({.workDir = shop.dir.path()});
  EXPECT_EQ(server.GetJ("/v1/auth/me", again).status, 401);
  EXPECT_EQ(server.GetJ("/v1/shifts", again).status, 401);
  EXPECT_EQ(server.PostJ("/v1/auth/refresh", {{"refreshToken", refresh}}).status, 401);
}

// Nobody can take away the last grant of the key that manages permissions; policies are
// only for roles that exist.
TEST(SignInGuardTest, TheLastPermissionManagerStays) {
  DemoShop shop;
  const std::string owner = SignIn(*shop, "staff-owner", "1111");
  const Json deny{{"policies", {{{"permissionKey", "settings.permissions.manage"}, {"effect", "deny"}}}}};
  auto holders = [&] {
    int n = 0;
    for (const char* staff : {"staff-owner", "staff-manager", "staff-cashier"}) {
      auto r = shop->GetJ(std::string("/v1/permissions/staff/") + staff + "/effective", owner);
      EXPECT_EQ(r.status, 200) << r.body;
      const Json body = r.json();
      for (const auto& p : body["data"]["policies"])
        if (p["permissionKey"] == "settings.permissions.manage" && p["effect"] == "allow") ++n;
    }
    return n;
  };
  ASSERT_GE(holders(), 1);
  // Deny everyone else first, so that the owner is the last holder.
  for (const char* staff : {"staff-manager", "staff-cashier"})
    ASSERT_EQ(shop->PutJ(std::string("/v1/permissions/staff/") + staff, deny, owner).status, 200);
  ASSERT_EQ(holders(), 1);

  auto self = shop->PutJ("/v1/permissions/staff/staff-owner", deny, owner);
  EXPECT_EQ(self.status, 409) << self.body;
  auto role = shop->PutJ("/v1/permissions/roles/owner", deny, owner);
  EXPECT_EQ(role.status, 409) << role.body;
  EXPECT_EQ(holders(), 1);
  EXPECT_EQ(shop->GetJ("/v1/permissions/roles", owner).status, 200);

  auto unknown = shop->PutJ("/v1/permissions/roles/astronaut", deny, owner);
  EXPECT_EQ(unknown.status, 404) << unknown.body;
  auto db = db::Database::Open((shop.dir.path() / "data" / "pos.db").string());
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM permission_policies WHERE subject_id = 'astronaut'"), 0);
}

}  // namespace
}  // namespace pos::test
