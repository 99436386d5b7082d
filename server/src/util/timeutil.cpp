/*
 * Converts between Time and its text forms, for storage, for JSON and for display. Formatting goes
 * through SplitTime, which yields whole seconds for the C calendar functions and a nanosecond part
 * that is never negative; parsing runs the other way and ends in FromParts. ParseTime and
 * ReadStoredTime share one parser and differ in the bounds they give it: strict for outside text,
 * lenient for stored rows. Local forms depend on the process's time zone, while the storage and
 * UTC forms do not.
 */
#include "util/timeutil.h"

#include <cstdio>
#include <ctime>

#include "util/errors.h"

namespace pos {
namespace timeutil {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct TimeParts {
  std::time_t secs;
  long nanos;  // 0..999,999,999
};

TimeParts SplitTime(Time t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long s = ns / 1000000000LL;
  long long r = ns % 1000000000LL;
  if (r < 0) {
    r += 1000000000LL;
    s -= 1;
  }
  return {static_cast<std::time_t>(s), static_cast<long>(r)};
}

// The inverse of SplitTime. The sum is formed in nanoseconds, so secs must lie within the span a
// Time holds; ParseTimeText checks that first.
Time FromParts(long long secs, long nanos) {
  return Time(duration_cast<Clock::duration>(seconds(secs) + nanoseconds(nanos)));
}

// Includes the leading point: 500000000 gives .5, and zero gives an empty text. The early return
// matters, since with nanos nonzero the trimming loop is sure to meet a digit it keeps.
std::string TrimmedFraction(long nanos) {
  if (nanos == 0) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, ".%09ld", nanos);
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  return s;
}

std::string OffsetText(long off, bool zForZero) {
  if (off == 0 && zForZero) return "Z";
  // The sign is taken before off is made positive, so the division and remainder work on a
  // magnitude: -12600 gives 3 hours and 30 minutes, written -03:30.
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
  return buf;
}

// Reads exactly n digits at pos. On failure out is left untouched, so a caller must not use it
// unless this returned true.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace timeutil

Time Now() { return Clock::now(); }

void CheckDateYear(int year) {
  if (year < kFirstDateYear || year > kLastDateYear) Invalid(kDateOutOfRange);
}

// Callers that may meet this text need to test for it before ParseTime, which throws for the year
// 1 as out of range.
bool IsZeroTimeText(std::string_view s) {
  if (s.size() < 20 || s.substr(0, 19) != "0001-01-01T00:00:00") return false;
  std::string_view rest = s.substr(19);
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    // A point needs at least one zero after it. Other digits stay in rest and fail the comparison
    // below: .000Z passes, while .001Z leaves 1Z.
    if (rest.empty() || rest.front() != '0') return false;
    while (!rest.empty() && rest.front() == '0') rest.remove_prefix(1);
  }
  return rest == "Z" || rest == "z" || rest == "+00:00";
}

std::string FormatDbTime(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  gmtime_r(&sp.secs, &tm);
  char buf[96];
  // Nine fraction digits are written even when they are zero, and the offset is constant, so the
  // texts have equal width and sort by time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09ld+00:00", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sp.nanos);
  return buf;
}

namespace timeutil {

// The span of the dates read, in seconds from 1970 (UTC): 1700-01-01T00:00:00Z up to, not
// including, 2200-01-01T00:00:00Z. And the whole seconds a Time holds, clear of its ends.
constexpr long long kFirstDateSecond = -8520336000LL;
constexpr long long kEndDateSecond = 7258118400LL;
constexpr long long kFirstHeldSecond = -9223372036LL;
constexpr long long kLastHeldSecond = 9223372035LL;

// kDatesRead applies the calendar checks and the year limits to outside text. kAnyHeld asks only
// that the result fit in a Time.
enum class Bounds { kDatesRead, kAnyHeld };

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// mo must be 1 to 12, as it indexes the table. Leap years follow the century rule: February has 29
// days in 2000 but 28 in 1900.
int DaysInMonth(int y, int mo) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mo == 2 && IsLeapYear(y) ? 29 : kDays[mo - 1];
}

std::optional<Time> ParseTimeText(std::string_view s, Bounds bounds, TimeFault* fault) {
  const auto refused = [&](TimeFault why) -> std::optional<Time> {
    if (fault) *fault = why;
    return std::nullopt;
  };
  const auto malformed = [&] { return refused(TimeFault::kMalformed); };
  int y, mo, d, h = 0, mi = 0, se = 0, oh = 0, om = 0;
  // The order matters: the length test comes before s[4] and s[7] are read, and y, mo and d are
  // set only if every part succeeds.
  if (!Digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d))
    return malformed();
  size_t p = 10;
  long nanos = 0;
  long offset = 0;
  // A date alone skips this block and means midnight UTC, since the time and offset start at zero.
  if (p < s.size()) {
    if (s[p] != ' ' && s[p] != 'T' && s[p] != 't') return malformed();
    ++p;
    if (!Digits(s, p, 2, h) || p + 2 >= s.size() || s[p + 2] != ':' || !Digits(s, p + 3, 2, mi)) return malformed();
    p += 5;
    // Seconds may be left out, in which case they stay zero.
    if (p < s.size() && s[p] == ':') {
      if (!Digits(s, p + 1, 2, se)) return malformed();
      p += 3;
    }
    if (p < s.size() && s[p] == '.') {
      ++p;
      size_t start = p;
      long scale = 100000000;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        // The first digit is worth 100000000 nanoseconds and each next one a tenth of that, so .25
        // gives 250000000. After nine digits scale is 0, and further digits are consumed without
        // effect.
        if (scale > 0) {
          nanos += (s[p] - '0') * scale;
          scale /= 10;
        }
        ++p;
      }
      if (p == start) return malformed();
    }
    if (p < s.size()) {
      char c = s[p];
      if (c == 'Z' || c == 'z') {
        ++p;
      } else if (c == '+' || c == '-') {
        if (!Digits(s, p + 1, 2, oh)) return malformed();
        size_t q = p + 3;
        if (q < s.size() && s[q] == ':') ++q;
        if (!Digits(s, q, 2, om)) return malformed();
        offset = (oh * 3600L + om * 60L) * (c == '-' ? -1 : 1);
        p = q + 2;
      } else {
        return malformed();
      }
    }
    if (p != s.size()) return malformed();
  }
  // Applies to both bounds, and must come before DaysInMonth uses mo as an index. A day up to 31
  // and a 60th second still pass here for stored rows; timegm then carries them over.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return refused(TimeFault::kNoSuchTime);
  // Times read from outside name real days and times only: 30 February is refused, not
  // taken as 2 March. Stored rows are read as they always were.
  if (bounds == Bounds::kDatesRead && (d > DaysInMonth(y, mo) || se > 59 || oh > 23 || om > 59))
    return refused(TimeFault::kNoSuchTime);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  // The offset is how far local time is ahead of UTC, so it is subtracted:
  // 2024-03-01T01:30:00+02:00 becomes 23:30 UTC on 29 February.
  long long secs = static_cast<long long>(timegm(&tm)) - offset;
  // Checked before the nanoseconds are counted: past a Time's span they would wrap.
  if (bounds == Bounds::kDatesRead && (secs < kFirstDateSecond || secs >= kEndDateSecond)) Invalid(kDateOutOfRange);
  // Only stored times can fail here, as the dates read lie well inside. The upper limit leaves
  // room for the fraction: 9223372035.999999999 seconds is still below the 64-bit end at about
  // 9223372036.85.
  if (secs < kFirstHeldSecond || secs > kLastHeldSecond) return malformed();
  return FromParts(secs, nanos);
}

}  // namespace timeutil

// Has three outcomes: a time, nullopt with fault set if it was given, or a throw for a date out of
// range, which leaves fault untouched.
std::optional<Time> ParseTime(std::string_view s, TimeFault* fault) {
  return timeutil::ParseTimeText(s, timeutil::Bounds::kDatesRead, fault);
}

std::optional<Time> ReadStoredTime(std::string_view s) {
  return timeutil::ParseTimeText(s, timeutil::Bounds::kAnyHeld, nullptr);
}

// Uses the offset in force at t itself, so results for summer and winter times can differ in zones
// with daylight saving.
long LocalOffsetSeconds(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  localtime_r(&sp.secs, &tm);
  return tm.tm_gmtoff;
}

std::string FormatRFC3339(Time t) {
  // A time never set is the zero time, written as itself in every zone (not as the clock's
  // epoch in local time, which reads as a real date in 1970).
  if (t == Time{}) return kZeroTimeText;
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  localtime_r(&sp.secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf) + timeutil::TrimmedFraction(sp.nanos) + timeutil::OffsetText(tm.tm_gmtoff, true);
}

// The fraction is cut, not rounded, so 999999999 nanoseconds print as .999 and never carry into
// the next second. Unlike FormatRFC3339, this has no special case for Time{}.
std::string FormatRFC3339Millis(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  localtime_r(&sp.secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(sp.nanos / 1000000));
  return std::string(buf) + timeutil::OffsetText(tm.tm_gmtoff, true);
}

std::string FormatRFC3339UTCSeconds(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  gmtime_r(&sp.secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string FormatRFC3339UTCNano(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  gmtime_r(&sp.secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (sp.nanos != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%09ld", sp.nanos);
    std::string fraction = digits;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  return out + "Z";
}

std::string LocalDate(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  localtime_r(&sp.secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// The first seven characters are the year and month, as the years a Time holds have four digits.
std::string LocalMonth(Time t) { return LocalDate(t).substr(0, 7); }

Time LocalStartOfDay(Time t) {
  timeutil::TimeParts sp = timeutil::SplitTime(t);
  std::tm tm{};
  localtime_r(&sp.secs, &tm);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // Lets mktime work out whether daylight saving holds at midnight. On a day when clocks go
  // forward at 02:00, keeping the flag of a time at noon would give 23:00 of the day before.
  tm.tm_isdst = -1;
  return timeutil::FromParts(static_cast<long long>(mktime(&tm)), 0);
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  long long ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  unsigned long long u = neg ? static_cast<unsigned long long>(-ns) : static_cast<unsigned long long>(ns);
  // unit must be a power of ten: its digit count, less one, is the width to which the remainder is
  // padded. For v = 2000001000 and a unit of 1000000000 the remainder 1000 becomes 000001000, then
  // 000001, giving 2.000001.
  auto frac = [](unsigned long long v, unsigned long long unit) {
    std::string s = std::to_string(v / unit);
    unsigned long long rem = v % unit;
    if (rem) {
      std::string digits = std::to_string(rem);
      std::string pad(std::to_string(unit).size() - 1 - digits.size(), '0');
      digits = pad + digits;
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      s += "." + digits;
    }
    return s;
  };
  std::string out;
  if (u < 1000ULL) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000ULL) {
    // The two bytes are the micro sign in UTF-8. The s can follow directly, because it is not a
    // hexadecimal digit and so ends the escape.
    out = frac(u, 1000ULL) + "\xC2\xB5s";
  } else if (u < 1000000000ULL) {
    out = frac(u, 1000000ULL) + "ms";
  } else {
    unsigned long long secs = u / 1000000000ULL;
    unsigned long long rem = u % 1000000000ULL;
    unsigned long long h = secs / 3600, m = (secs % 3600) / 60, s = secs % 60;
    // The seconds below a minute are joined with the remainder again so that frac prints both.
    // Once there are hours, the minutes are written even when zero: 3600 seconds give 1h0m0s.
    std::string sec = frac(s * 1000000000ULL + rem, 1000000000ULL) + "s";
    if (h) out = std::to_string(h) + "h" + std::to_string(m) + "m" + sec;
    else if (m) out = std::to_string(m) + "m" + sec;
    else out = sec;
  }
  return neg ? "-" + out : out;
}

}  // namespace pos
