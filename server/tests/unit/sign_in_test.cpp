// The PIN attempt limiter on a manual clock, and a sign-in over a database that cannot be
// written.
#include <gtest/gtest.h>

#include <thread>

#include "config/store.h"
#include "db/migrate.h"
#include "security/attempt_limiter.h"
#include "security/pin.h"
#include "service/staff/auth_service.h"
#include "test_server.h"

namespace pos::security {
namespace {

TEST(AttemptLimiterTest, ReservationsCountUntilCancelledAndAgeOut) {
  ManualTimeSource clock(Time{} + std::chrono::hours(1000));
  AttemptLimiter limiter(clock, std::chrono::seconds(60), std::chrono::seconds(0));  // no wait for verdicts
  const std::vector<AttemptKey> keys{{"staff:a", 3}, {"address:x", 5}};
  std::vector<AttemptLimiter::Reservation> held;
  for (int i = 0; i < 3; ++i) {
    auto r = limiter.Reserve(keys);
    ASSERT_TRUE(r) << i;
    held.push_back(*r);
  }
  EXPECT_FALSE(limiter.Reserve(keys)) << "a fourth attempt while three are held";
  limiter.Cancel(held[1]);  // a right PIN gives its attempt back
  EXPECT_TRUE(limiter.Reserve(keys));
  EXPECT_FALSE(limiter.Reserve(keys));
  // The address key is shared: two more staff members use up its five.
  EXPECT_TRUE(limiter.Reserve({{"staff:b", 3}, {"address:x", 5}}));
  EXPECT_TRUE(limiter.Reserve({{"staff:c", 3}, {"address:x", 5}}));
  EXPECT_FALSE(limiter.Reserve({{"staff:d", 3}, {"address:x", 5}}));

  clock.Advance(std::chrono::seconds(59));
  EXPECT_FALSE(limiter.Reserve(keys));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(limiter.Reserve(keys));
}

// Ten wrong PINs lock a key for a minute of elapsed time: the wall clock set back an hour does
// not stretch the lock-out to an hour and a minute, nor does setting it forward a day end it.
TEST(AttemptLimiterTest, TheWindowIsElapsedTimeWhateverTheWallClockSays) {
  const Time start = Time{} + std::chrono::hours(1000);
  ManualTimeSource clock(start);
  AttemptLimiter limiter(clock);
  const std::vector<AttemptKey> keys = PinAttemptKeys(1001, "staff-cashier", "127.0.0.1");
  for (int i = 0; i < 10; ++i) {
    auto r = limiter.Reserve(keys);
    ASSERT_TRUE(r) << i;
    limiter.Confirm(*r);  // a wrong PIN
  }
  EXPECT_FALSE(limiter.Reserve(keys));
  clock.Set(start - std::chrono::hours(1));
  clock.Advance(std::chrono::seconds(59));
  EXPECT_FALSE(limiter.Reserve(keys));
  clock.Set(start + std::chrono::hours(24));
  EXPECT_FALSE(limiter.Reserve(keys)) << "a clock set forward ended the lock-out";
  clock.Set(start - std::chrono::hours(1));
  clock.Advance(std::chrono::seconds(6));  // 65 s after the tenth wrong PIN
  EXPECT_TRUE(limiter.Reserve(keys)) << "the right PIN is still refused 65 s after the tenth wrong one";
}

// Attempts still being judged fill the limit only until they are: the next attempt waits for
// their verdicts, gets through when a right PIN gives its place back, and is refused when they
// were all wrong, or when no verdict comes within the wait.
TEST(AttemptLimiterTest, AttemptsInFlightMakeTheNextWaitForTheirVerdicts) {
  ManualTimeSource clock(Time{} + std::chrono::hours(1000));
  const std::vector<AttemptKey> keys{{"staff:a", 3}};
  {
    AttemptLimiter limiter(clock);
    std::vector<AttemptLimiter::Reservation> held;
    for (int i = 0; i < 3; ++i) held.push_back(*limiter.Reserve(keys));
    std::optional<AttemptLimiter::Reservation> fourth;
    std::thread waiting([&] { fourth = limiter.Reserve(keys); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    limiter.Confirm(held[0]);  // wrong
    limiter.Cancel(held[1]);   // right: its place is free
    waiting.join();
    EXPECT_TRUE(fourth);
    limiter.Confirm(held[2]);
    limiter.Confirm(*fourth);
    EXPECT_FALSE(limiter.Reserve(keys)) << "three wrong PINs and nothing in flight";
  }
  {
    AttemptLimiter limiter(clock);
    std::vector<AttemptLimiter::Reservation> held;
    for (int i = 0; i < 3; ++i) held.push_back(*limiter.Reserve(keys));
    std::optional<AttemptLimiter::Reservation> fourth{AttemptLimiter::Reservation{}};
    std::thread waiting([&] { fourth = limiter.Reserve(keys); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& r : held) limiter.Confirm(r);
    waiting.join();
    EXPECT_FALSE(fourth) << "every attempt in flight was wrong";
  }
  {
    AttemptLimiter limiter(clock, std::chrono::seconds(60), std::chrono::milliseconds(50));
    std::vector<AttemptLimiter::Reservation> held;
    for (int i = 0; i < 3; ++i) held.push_back(*limiter.Reserve(keys));
    EXPECT_FALSE(limiter.Reserve(keys)) << "no verdict came within the wait";
  }
}

TEST(AttemptLimiterTest, KeysOfThePastAreDropped) {
  ManualTimeSource clock(Time{} + std::chrono::hours(1000));
  AttemptLimiter limiter(clock);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(limiter.Reserve(PinAttemptKeys(1001, "made-up-" + std::to_string(i), "10.0.0." + std::to_string(i % 200))));
  EXPECT_EQ(limiter.KeyCount(), 10200u);
  clock.Advance(std::chrono::seconds(61));
  ASSERT_TRUE(limiter.Reserve(PinAttemptKeys(1001, "staff-owner", "127.0.0.1")));
  EXPECT_EQ(limiter.KeyCount(), 3u);
}

TEST(AttemptLimiterTest, StaffIdsPastTheirMaximumAreRefused) {
  EXPECT_EQ(PinAttemptKeys(1, std::string(128, 'a'), "x").size(), 3u);
  try {
    PinAttemptKeys(1, std::string(129, 'a'), "x");
    FAIL() << "an over-long staff id was accepted";
  } catch (const KindError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidInput);
    EXPECT_STREQ(e.what(), "staffId must be at most 128 characters");
  }
}

}  // namespace
}  // namespace pos::security

namespace pos::service {
namespace {

// A database that refuses writes (read-only file, full disk) makes sign-in unavailable; it is
// never reported as a wrong PIN.
TEST(SignInUnavailableTest, ReadOnlyDatabaseIsUnavailableNotInvalid) {
  setenv("POS_LOCAL_SECRET_KEY", "sign-in-test", 1);
  test::TempDir dir;
  auto db = db::Database::Open((dir.path() / "pos.db").string());
  db::CheckVersionAndMigrate(*db, SystemTime());
  config::Init(*db, SystemTime());
  config::UpdateConfig(*db, "license_id", "1001");
  db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status, pin) VALUES ('ann', 1001, 'Ann', 'x', "
           "'cashier', 'active', ?)",
           {security::HashPIN("4321")});
  AuthService auth(std::make_shared<repository::AuthRepository>(db), std::make_shared<repository::StaffRepository>(db));
  ASSERT_NO_THROW(auth.Login(1001, "ann", "4321"));

  db->Exec("PRAGMA query_only = ON");
  try {
    auth.Login(1001, "ann", "4321");
    FAIL() << "a sign-in was written to a read-only database";
  } catch (const KindError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kUnavailable);
  }
  // A wrong PIN is still judged as one.
  try {
    auth.Login(1001, "ann", "0000");
    FAIL();
  } catch (const KindError&) {
    FAIL() << "a wrong PIN was reported as unavailable";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "invalid credentials");
  }
  db->Exec("PRAGMA query_only = OFF");
  unsetenv("POS_LOCAL_SECRET_KEY");
}

}  // namespace
}  // namespace pos::service
