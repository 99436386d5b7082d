// What guards sign-in and the accounts behind it: the PIN attempt limit under parallel
// guesses, per staff member and address, per address, and per staff member over all addresses; staff ids too long to count; sessions of an
// account the server no longer serves; and the last holder of the key to manage permissions.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "db/sqlite.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

Reply Login(const TestServer& s, const std::string& staff, const std::string& pin) {
  return s.PostJ("/v1/auth/login", {{"staffId", staff}, {"pin", pin}});
}

// A JSON POST sent from a source address of the caller's choosing (any 127.x.y.z is this
// machine), as another device of the shop's network would send it. Status -1: no answer.
Reply PostFrom(const std::string& source, const TestServer& s, const std::string& path, const Json& body) {
  Reply reply{-1, {}, {}};
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(s.port()));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const std::string text = body.dump();
  const std::string request = "POST " + path + " HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
  std::string answer;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (answer.rfind("HTTP/1.1 ", 0) != 0) return reply;
  reply.status = std::stoi(answer.substr(9, 3));
  const auto bodyAt = answer.find("\r\n\r\n");
  if (bodyAt != std::string::npos) reply.body = answer.substr(bodyAt + 4);
  return reply;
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

// Right PINs sent all at once from one terminal are all signed in, a few mistakes among them
// too: only wrong PINs count against the limit, however many attempts are in flight together.
TEST(SignInGuardTest, ParallelRightPinsAreNeverRefused) {
  DemoShop shop;
  std::atomic<int> right{0}, wrong{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 30; ++i)
    threads.emplace_back([&, i] {
      const bool mistake = i % 6 == 5;  // five wrong PINs among them
      auto r = Login(*shop, "staff-cashier", mistake ? "0000" : "3333");
      (r.status == (mistake ? 401 : 200) ? (mistake ? wrong : right) : other)++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(right.load(), 25);
  EXPECT_EQ(wrong.load(), 5);
  EXPECT_EQ(other.load(), 0);
  // The five mistakes still count: five more lock the cashier out.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Login(*shop, "staff-cashier", "0000").status, 401) << i;
  EXPECT_EQ(Login(*shop, "staff-cashier", "3333").status, 429);
}

// Ten mistakes lock one staff member on one address; fifty over any staff ids lock the address.
// The counts hold for a minute, so the test checks few real PINs (each is a slow hash; made-up
// staff ids are refused without one): on a slow machine the first mistakes must not age out
// before the last.
TEST(SignInGuardTest, FailuresCountPerStaffMemberAndPerAddress) {
  DemoShop shop;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Login(*shop, "staff-cashier", "0000").status, 401);
  EXPECT_EQ(Login(*shop, "staff-cashier", "3333").status, 429);
  EXPECT_EQ(Login(*shop, "staff-manager", "2222").status, 200);
  // 49 mistakes from this address in all, one short of its limit.
  for (int i = 0; i < 39; ++i) ASSERT_EQ(Login(*shop, "nobody-" + std::to_string(i), "0000").status, 401) << i;
  // A right PIN does not count against the address: had the manager's or any of these counted,
  // the address would be full.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Login(*shop, "staff-owner", "1111").status, 200) << i;

  ASSERT_EQ(Login(*shop, "nobody-39", "0000").status, 401);
  EXPECT_EQ(Login(*shop, "staff-owner", "1111").status, 429);
  EXPECT_EQ(shop->PostJ("/v1/staff/validate-pin", {{"staffId", "staff-manager"}, {"pin", "2222"}}).status, 429);
}

// Guesses at one staff member's PIN spread over many addresses, one each, are held too: after
// twenty the staff member is locked for a while wherever the next attempt comes from, the right
// PIN included, while the other staff still sign in from the same addresses.
TEST(SignInGuardTest, GuessesSpreadOverAddressesLockTheStaffMember) {
  DemoShop shop;
  int judged = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string address = "127.0.1." + std::to_string(i + 1);
    auto r = PostFrom(address, *shop, "/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", std::to_string(4000 + i)}});
    if (r.status == 401) {
      ++judged;
      continue;
    }
    ASSERT_EQ(r.status, 429) << address << ": " << r.body;
    EXPECT_EQ(ErrorText(r), "Too many attempts. Wait a minute and try again.");
  }
  EXPECT_EQ(judged, 20);
  for (const char* address : {"127.0.2.1", "127.0.0.1"}) {
    SCOPED_TRACE(address);
    auto right = PostFrom(address, *shop, "/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}});
    EXPECT_EQ(right.status, 429) << right.body;
    auto check = PostFrom(address, *shop, "/v1/staff/validate-pin", {{"staffId", "staff-owner"}, {"pin", "1111"}});
    EXPECT_EQ(check.status, 429) << check.body;
    auto other = PostFrom(address, *shop, "/v1/auth/login", {{"staffId", "staff-manager"}, {"pin", "2222"}});
    EXPECT_EQ(other.status, 200) << other.body;
  }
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

// A shop set up with the setup tool while its server runs is served at once: the server reads
// the account again, so /health reports it and staff sign in without a restart.
TEST(SignInGuardTest, AnAccountSetUpWhileRunningIsServedWithoutRestart) {
  TestServer server;
  ASSERT_TRUE(server.Get("/health").json()["data"]["licenseId"].is_null());
  EXPECT_EQ(Login(server, "staff-owner", "1111").status, 401);
  std::string out;
  ASSERT_EQ(RunSetup(server.dir(), {"--import", DemoAccountFile().string()}, &out), 0) << out;

  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  Json health;
  while ((health = server.Get("/health").json()["data"]["licenseId"]) != 1001 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(health, 1001);
  EXPECT_EQ(Login(server, "staff-owner", "1111").status, 200);
  EXPECT_NE(server.Stderr().find("The account was changed by another program: LicenseID 1001"), std::string::npos);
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
