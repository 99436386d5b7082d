// The machine's clock set back or forward under a running server (a preloaded shim moves the
// server's wall clock; its monotonic clock runs on): a PIN lock-out and a session's lifetime
// take no notice, lists stay newest first, and a shift never closes before it opened, across a
// restart too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "sales_fixtures.h"
#include "util/timeutil.h"

namespace pos::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// The shift file the shim reads; the server's wall clock reads the machine's plus Set's amount.
class WallClock {
 public:
  WallClock() { Set(std::chrono::nanoseconds(0)); }
  // Written in place: the server has the file mapped.
  void Set(std::chrono::nanoseconds shift) const {
    const int64_t ns = shift.count();
    const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &ns, sizeof ns, 0), static_cast<ssize_t>(sizeof ns));
    ::close(fd);
  }
  std::filesystem::path path() const { return dir_.path() / "clock-shift"; }
  std::map<std::string, std::string> Env() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    return {{"LD_PRELOAD", RAVELTO_CLOCK_SHIFT_SHIM},
            {"ASAN_OPTIONS", asanOptions},
            {"RAVELTO_TEST_CLOCK_SHIFT", path().string()}};
  }

 private:
  TempDir dir_;
};

Time TimeOf(const Json& text) { return *ParseTime(text.get<std::string>()); }

// Ten wrong PINs lock the cashier out for a minute of elapsed time: the clock set forward two
// minutes does not end the lock-out, nor does setting it back an hour.
TEST(ClockStepsTest, APinLockOutTakesNoNoticeOfTheWallClock) {
  WallClock clock;
  DemoShop shop(clock.Env());
  auto login = [&](const char* pin) {
    return shop->PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", pin}}).status;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(login("0000"), 401) << i;
  ASSERT_EQ(login("3333"), 429);
  clock.Set(minutes(2));
  EXPECT_EQ(login("3333"), 429) << "a clock set forward ended the lock-out";
  clock.Set(-hours(1));
  EXPECT_EQ(login("3333"), 429);
  // Another staff member of the same terminal is not locked out, whatever the clock says.
  EXPECT_EQ(shop->PostJ("/v1/auth/login", {{"staffId", "staff-owner"}, {"pin", "1111"}}).status, 200);
}

// A session's tokens live their lifetime of elapsed time: the clock set forward 20 minutes (past
// the access token's 15) or back an hour, the token still opens the session.
TEST(ClockStepsTest, ASessionLivesItsLifetimeWhateverTheWallClockSays) {
  WallClock clock;
  DemoShop shop(clock.Env());
  const std::string token = SignIn(*shop, "staff-owner", "1111");
  clock.Set(minutes(20));
  auto me = shop->GetJ("/v1/auth/me", token);
  EXPECT_EQ(me.status, 200) << me.body;
  clock.Set(-hours(1));
  me = shop->GetJ("/v1/auth/me", token);
  EXPECT_EQ(me.status, 200) << me.body;
}

// Records written after the clock is set back still come first in newest-first lists while the
// server runs; a shift opened before a restart and closed after the clock went back an hour
// closes at its opening time, with a warning in the log, never before it.
TEST(ClockStepsTest, ListsStayNewestFirstAndAShiftNeverClosesBeforeItOpened) {
  WallClock clock;
  SalesShop s(clock.Env());
  const std::string first = s.Shift(s.owner, "staff-owner");
  ASSERT_EQ(s.Post("/v1/shifts/" + first + "/close", {{"closingCash", 0}}).status, 200);
  clock.Set(-hours(1));
  const std::string second = s.Shift(s.manager, "staff-manager");
  auto list = s.Get("/v1/shifts");
  ASSERT_EQ(list.status, 200) << list.body;
  const Json shifts = list.json()["data"];
  ASSERT_EQ(shifts.size(), 2u) << list.body;
  EXPECT_EQ(shifts[0]["id"], second) << list.body;
  EXPECT_EQ(shifts[1]["id"], first) << list.body;

  // The next start has nothing to keep its clock from reading an hour earlier.
  clock.Set(std::chrono::nanoseconds(0));
  const std::string third = s.Shift(s.cashier, "staff-cashier");
  const Time opened = TimeOf(s.ShiftState(third)["openedAt"]);
  s.shop.server.reset();
  clock.Set(-hours(1));
  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.env = clock.Env(), .workDir = s.shop.dir.path()});
  const std::string cashier = SignIn(s.server(), "staff-cashier", "3333");
  auto closed = s.server().PostJ("/v1/shifts/" + third + "/close", {{"closingCash", 0}}, cashier);
  ASSERT_EQ(closed.status, 200) << closed.body;
  const Json shift = closed.json()["data"];
  EXPECT_EQ(shift["status"], "closed");
  EXPECT_EQ(TimeOf(shift["closedAt"]), opened) << closed.body;
  EXPECT_NE(s.server().Stderr().find("Warning: the clock reads"), std::string::npos) << s.server().Stderr();
}

}  // namespace
}  // namespace pos::test
