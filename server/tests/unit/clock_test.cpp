// Time-dependent rules under a manual clock, without sleeping: the order lists' business
// dates around midnight and daylight-saving changes, and session token expiry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "config/store.h"
#include "db/migrate.h"
#include "repository/staff/auth_repository.h"
#include "repository/staff/staff_repository.h"
#include "service/sales/order_list.h"
#include "service/staff/auth_service.h"
#include "test_server.h"
#include "util/clock.h"

namespace pos {
namespace {

// Puts the process in a time zone for one test.
class ClockTestZone {
 public:
  explicit ClockTestZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ClockTestZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

Time At(const char* utc) { return *ParseTime(utc); }

TEST(ClockTest, OrderListDaysFollowTheLocalCalendarAcrossMidnightAndDaylightSaving) {
  struct Case {
    const char* zone;
    const char* now;  // UTC
    const char* today;
    const char* yesterday;
    const char* weekFrom;
  } cases[] = {
      // Berlin, winter time (UTC+1): local midnight of 28 March is 23:00 UTC the day before.
      {"Europe/Berlin", "2026-03-27T22:59:59Z", "2026-03-27", "2026-03-26", "2026-03-21"},
      {"Europe/Berlin", "2026-03-27T23:00:00Z", "2026-03-28", "2026-03-27", "2026-03-22"},
      // The night the clocks go forward (02:00 -> 03:00 on 29 March): the day is 23 hours long.
      {"Europe/Berlin", "2026-03-29T00:59:59Z", "2026-03-29", "2026-03-28", "2026-03-23"},
      {"Europe/Berlin", "2026-03-29T01:00:00Z", "2026-03-29", "2026-03-28", "2026-03-23"},
      // After it, summer time (UTC+2): midnight of 30 March is 22:00 UTC.
      {"Europe/Berlin", "2026-03-29T21:59:59Z", "2026-03-29", "2026-03-28", "2026-03-23"},
      {"Europe/Berlin", "2026-03-29T22:00:00Z", "2026-03-30", "2026-03-29", "2026-03-24"},
      // New York, winter time (UTC-5), and the spring change on 8 March (UTC-4 after it).
      {"America/New_York", "2026-03-08T04:59:59Z", "2026-03-07", "2026-03-06", "2026-03-01"},
      {"America/New_York", "2026-03-08T05:00:00Z", "2026-03-08", "2026-03-07", "2026-03-02"},
      {"America/New_York", "2026-03-09T03:59:59Z", "2026-03-08", "2026-03-07", "2026-03-02"},
      {"America/New_York", "2026-03-09T04:00:00Z", "2026-03-09", "2026-03-08", "2026-03-03"},
      // The autumn change on 1 November (01:00-02:00 happens twice): a 25-hour day.
      {"America/New_York", "2026-11-02T04:59:59Z", "2026-11-01", "2026-10-31", "2026-10-26"},
      {"America/New_York", "2026-11-02T05:00:00Z", "2026-11-02", "2026-11-01", "2026-10-27"},
      // The year turns over in the shop's zone, not in UTC.
      {"America/New_York", "2027-01-01T04:59:59Z", "2026-12-31", "2026-12-30", "2026-12-25"},
      {"America/New_York", "2027-01-01T05:00:00Z", "2027-01-01", "2026-12-31", "2026-12-26"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(tc.zone) + " " + tc.now);
    ClockTestZone zone(tc.zone);
    ManualTimeSource clock(At(tc.now));
    const Time now = clock.Now();

    auto today = service::CombinedOrderFilter("all", "all", "today", now);
    EXPECT_EQ(today.FromBusinessDate, tc.today);
    EXPECT_EQ(today.ToBusinessDate, tc.today);
    auto yesterday = service::CombinedOrderFilter("all", "all", "yesterday", now);
    EXPECT_EQ(yesterday.FromBusinessDate, tc.yesterday);
    EXPECT_EQ(yesterday.ToBusinessDate, tc.yesterday);
    auto week = service::CombinedOrderFilter("all", "all", "week", now);
    EXPECT_EQ(week.FromBusinessDate, tc.weekFrom);
    EXPECT_EQ(week.ToBusinessDate, tc.today);
    auto earlier = service::CombinedOrderFilter("open", "all", "earlier", now);
    EXPECT_EQ(earlier.FromBusinessDate, "");
    EXPECT_EQ(earlier.ToBusinessDate, tc.yesterday);

    // The page query with counts uses the same moment for every count.
    auto q = service::OrderPageQueryOf({"all", "all", "today", "", "true"}, 1, 50, now);
    EXPECT_EQ(q.Filter.FromBusinessDate, tc.today);
    EXPECT_EQ(q.CountFilters.at("status.open").ToBusinessDate, tc.today);
    EXPECT_EQ(q.SummaryFilters.at("earlierOpen").ToBusinessDate, tc.yesterday);
  }
}

class SessionClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "session-clock-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status, pin) VALUES ('ann', 1001, 'Ann', "
             "'x', 'cashier', 'active', '2468')");
    auth = std::make_unique<service::AuthService>(std::make_shared<repository::AuthRepository>(db),
                                                  std::make_shared<repository::StaffRepository>(db), clock);
  }
  void TearDown() override { unsetenv("POS_LOCAL_SECRET_KEY"); }

  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  ManualTimeSource clock{At("2026-06-01T12:00:00Z")};
  std::unique_ptr<service::AuthService> auth;
};

TEST_F(SessionClockTest, AccessAndRefreshTokensExpireByTheClock) {
  const service::AuthClient pos{"pos", "", "", 0};
  auto tokens = auth->LoginDevice(1001, "ann", "2468", pos);
  EXPECT_EQ(tokens.AccessExpiresAt, clock.Now() + service::kAccessTokenLifetime);
  EXPECT_EQ(tokens.RefreshExpiresAt, clock.Now() + service::kRefreshTokenLifetime);

  // The access token holds up to and including its expiry instant, not a second past it.
  clock.Advance(service::kAccessTokenLifetime);
  EXPECT_EQ(auth->Authenticate(tokens.AccessToken).Staff.ID, "ann");
  clock.Advance(std::chrono::seconds(1));
  try {
    auth->Authenticate(tokens.AccessToken);
    ADD_FAILURE() << "an expired access token was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "access token expired");
  }

  // The refresh token outlives it; refreshing starts both lifetimes again from now.
  auto renewed = auth->Refresh(tokens.RefreshToken);
  EXPECT_EQ(renewed.AccessExpiresAt, clock.Now() + service::kAccessTokenLifetime);
  EXPECT_EQ(auth->Authenticate(renewed.AccessToken).Staff.ID, "ann");

  // A refresh token past its lifetime is refused.
  clock.Advance(service::kRefreshTokenLifetime + std::chrono::seconds(1));
  try {
    auth->Refresh(renewed.RefreshToken);
    ADD_FAILURE() << "an expired refresh token was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "refresh token expired");
  }
}

// Token lifetimes are elapsed time: the wall clock set back an hour does not give the access
// token an hour more, set forward a day it does not end the session; a session this process did
// not make (made by an earlier run) is judged by the expiry times stored with it.
TEST_F(SessionClockTest, TokenLifetimesAreElapsedTimeWhateverTheWallClockSays) {
  const service::AuthClient pos{"pos", "", "", 0};
  const Time start = clock.Now();
  auto tokens = auth->LoginDevice(1001, "ann", "2468", pos);
  auto expired = [&](const std::string& token) {
    try {
      auth->Authenticate(token);
      return false;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "access token expired");
      return true;
    }
  };
  clock.Set(start - std::chrono::hours(1));
  clock.Advance(service::kAccessTokenLifetime);
  EXPECT_FALSE(expired(tokens.AccessToken));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(expired(tokens.AccessToken)) << "the clock set back an hour stretched the access token's life";

  auto renewed = auth->Refresh(tokens.RefreshToken);
  clock.Set(clock.Now() + std::chrono::hours(25));
  EXPECT_FALSE(expired(renewed.AccessToken)) << "the clock set forward ended the session";
  EXPECT_NO_THROW(auth = std::make_unique<service::AuthService>(std::make_shared<repository::AuthRepository>(db),
                                                                std::make_shared<repository::StaffRepository>(db),
                                                                clock));
  EXPECT_TRUE(expired(renewed.AccessToken)) << "a restarted server judges by the stored expiry";
}

}  // namespace
}  // namespace pos
