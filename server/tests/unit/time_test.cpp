/*
 * Checks the conversion between instants and their texts. Most parsing results are compared in the
 * UTC storage form, where a wrong offset or a lost fraction shows up as a different string. Tests
 * that depend on the local zone change it for the whole process through a guard that puts it back
 * at the end of the scope. One test runs the stored texts through SQLite, because queries sort and
 * compare them as text.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/sqlite.h"
#include "test_server.h"
#include "util/timeutil.h"

namespace pos {
namespace {

// Sets the process's time zone for one scope. Guards may be nested: they are destroyed in reverse
// order, so an inner one restores the outer one's zone before the outer one restores the original.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    if (old) old_ = old;
    // Keeps an unset variable apart from an empty one, so that the destructor can remove it again
    // instead of leaving it empty.
    had_ = old != nullptr;
    setenv("TZ", tz, 1);
    // Makes the C library take over the changed variable; the destructor needs the same call after
    // restoring it.
    tzset();
  }
  ~ScopedTZ() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(TimeTest, StorageFormIsFixedWidthUtc) {
  auto t = *ParseTime("2026-03-29T02:30:00.5+02:00");
  EXPECT_EQ(FormatDbTime(t), "2026-03-29 00:30:00.500000000+00:00");
  // 19 characters for date and time, 10 for the point and nine digits, 6 for the offset. The equal
  // length is what lets texts be compared as instants.
  EXPECT_EQ(FormatDbTime(Time{}).size(), 35u);
  EXPECT_EQ(FormatDbTime(Now()).size(), 35u);
}

TEST(TimeTest, ParsesStoredAndWireForms) {
  struct Case {
    const char* text;
    const char* utc;  // expected storage form, or nullptr when refused
  };
  // An offset is taken off to reach UTC: 03:04:05 at +04:00 is 23:04:05 of the day before, and at
  // -01:30 it is 04:34:05. A text without an offset is read as UTC.
  const Case cases[] = {
      {"2026-01-02 03:04:05+00:00", "2026-01-02 03:04:05.000000000+00:00"},
      {"2026-01-02 03:04:05.123456789+04:00", "2026-01-01 23:04:05.123456789+00:00"},
      {"2026-01-02T03:04:05Z", "2026-01-02 03:04:05.000000000+00:00"},
      {"2026-01-02T03:04:05.1-0130", "2026-01-02 04:34:05.100000000+00:00"},
      {"2026-01-02", "2026-01-02 00:00:00.000000000+00:00"},
      {"2026-01-02 03:04", "2026-01-02 03:04:00.000000000+00:00"},
      {"2026-13-02", nullptr},
      {"yesterday", nullptr},
      {"2026-01-02 03:04:05+", nullptr},
      {"2026-01-02 03:04:05.+00:00", nullptr},
  };
  for (const auto& c : cases) {
    auto t = ParseTime(c.text);
    if (!c.utc) {
      EXPECT_FALSE(t.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(FormatDbTime(*t), c.utc) << c.text;
  }
}

// A date or time that does not exist is refused, never rolled over into the next day or
// month; the days that do exist at the edges of months and leap years are read. Rows already
// stored are read as they always were.
TEST(TimeTest, DatesThatDoNotExistAreRefusedNotRolledOver) {
  struct Case {
    const char* text;
    const char* utc;  // expected storage form, or nullptr when refused
  };
  // 1900 is not a leap year but 2000 is, by the century rule. A leap second (23:59:60) is refused
  // as well. The last case is valid: 01:00 less 23:59 gives 01:01 on the previous day.
  const Case cases[] = {
      {"2026-02-30T00:00:00Z", nullptr},
      {"2026-04-31T00:00:00Z", nullptr},
      {"2025-02-29T00:00:00Z", nullptr},
      {"1900-02-29", nullptr},
      {"2026-06-31 10:00", nullptr},
      {"2026-00-10", nullptr},
      {"2026-01-00", nullptr},
      {"2026-01-01T24:00:00Z", nullptr},
      {"2026-01-01T23:60:00Z", nullptr},
      {"2026-12-31T23:59:60Z", nullptr},
      {"2026-01-01T10:00:00+24:00", nullptr},
      {"2026-01-01T10:00:00+05:60", nullptr},
      {"2024-02-29T00:00:00Z", "2024-02-29 00:00:00.000000000+00:00"},
      {"2000-02-29", "2000-02-29 00:00:00.000000000+00:00"},
      {"2026-04-30T23:59:59.999999999Z", "2026-04-30 23:59:59.999999999+00:00"},
      {"2026-12-31T23:59:59Z", "2026-12-31 23:59:59.000000000+00:00"},
      {"2026-01-01T01:00:00+23:59", "2025-12-31 01:01:00.000000000+00:00"},
  };
  for (const auto& c : cases) {
    // Starts with the other fault, so the check below fails if ParseTime leaves it unset.
    TimeFault fault = TimeFault::kMalformed;
    auto t = ParseTime(c.text, &fault);
    if (!c.utc) {
      EXPECT_FALSE(t.has_value()) << c.text;
      EXPECT_EQ(fault, TimeFault::kNoSuchTime) << c.text;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(FormatDbTime(*t), c.utc) << c.text;
  }
  TimeFault fault = TimeFault::kNoSuchTime;
  EXPECT_FALSE(ParseTime("garbage", &fault).has_value());
  EXPECT_EQ(fault, TimeFault::kMalformed);
  ASSERT_TRUE(ReadStoredTime("2026-02-30 00:00:00+00:00").has_value());
  // February 2026 has 28 days, so the 30th is read as two days past its end, 2 March.
  EXPECT_EQ(FormatDbTime(*ReadStoredTime("2026-02-30 00:00:00+00:00")), "2026-03-02 00:00:00.000000000+00:00");
}

TEST(TimeTest, RFC3339UsesLocalOffsetAndTrimsFraction) {
  ScopedTZ tz("Asia/Dubai");
  auto t = *ParseTime("2026-05-01T10:00:00.120Z");
  EXPECT_EQ(FormatRFC3339(t), "2026-05-01T14:00:00.12+04:00");
  EXPECT_EQ(FormatRFC3339UTCSeconds(t), "2026-05-01T10:00:00Z");
  // The same instant is formatted again under a second zone; a zero offset is written as "Z".
  ScopedTZ utc("UTC");
  EXPECT_EQ(FormatRFC3339(t), "2026-05-01T10:00:00.12Z");
}

// Stored texts must order as the instants they name, also when the local
// offset changes in between (a daylight-saving change in the shop's zone).
TEST(TimeTest, StoredTextsCompareInSqlAcrossOffsetChange) {
  ScopedTZ tz("Europe/Berlin");
  // 2026-10-25 03:00 CEST -> 02:00 CET: local wall-clock times repeat.
  auto beforeChange = *ParseTime("2026-10-25T02:30:00+02:00");  // first 02:30
  auto afterChange = *ParseTime("2026-10-25T02:10:00+01:00");   // later, but earlier on the wall clock
  ASSERT_LT(beforeChange, afterChange);
  EXPECT_EQ(LocalDate(beforeChange), "2026-10-25");

  test::TempDir dir;
  auto db = db::Database::Open((dir.path() / "t.db").string());
  db->Exec("CREATE TABLE t (id INTEGER, at datetime)");
  // In UTC the instants are 01:10 (id 1) and 00:30 (id 2). The later one is inserted first, so
  // neither the ids nor the order of insertion can produce the expected 2, 1.
  db->Exec("INSERT INTO t VALUES (1, ?), (2, ?)", {afterChange, beforeChange});
  std::vector<int64_t> order;
  db->Query("SELECT id FROM t ORDER BY at", {}, [&](const db::Row& r) { order.push_back(r.Int(0)); });
  EXPECT_EQ(order, (std::vector<int64_t>{2, 1}));
  // 01:00 UTC lies between the two, so only the 01:10 row matches.
  auto midway = beforeChange + std::chrono::minutes(30);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM t WHERE at >= ?", {midway}), 1);
}

TEST(TimeTest, LocalStartOfDayFollowsZone) {
  ScopedTZ tz("Asia/Dubai");
  auto t = *ParseTime("2026-05-01T22:30:00Z");  // 02:30 on 2 May in Dubai
  EXPECT_EQ(LocalDate(t), "2026-05-02");
  EXPECT_EQ(FormatRFC3339(LocalStartOfDay(t)), "2026-05-02T00:00:00+04:00");
}

TEST(TimeTest, GoDurationNotation) {
  using namespace std::chrono;
  EXPECT_EQ(FormatDuration(nanoseconds(0)), "0s");
  EXPECT_EQ(FormatDuration(nanoseconds(450)), "450ns");
  // The bytes C2 B5 are the micro sign in UTF-8. The value takes the largest unit that fits and
  // drops trailing zeros.
  EXPECT_EQ(FormatDuration(nanoseconds(312400)), "312.4\xC2\xB5s");
  EXPECT_EQ(FormatDuration(microseconds(1500)), "1.5ms");
  EXPECT_EQ(FormatDuration(nanoseconds(2000001000)), "2.000001s");
  EXPECT_EQ(FormatDuration(seconds(61)), "1m1s");
}

}  // namespace
}  // namespace pos
