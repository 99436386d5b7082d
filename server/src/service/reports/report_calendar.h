#pragma once
// Calendar arithmetic of the reports: civil dates, and the shop's business day.
//
// A business day is the shop's trading day. When the shop closes after midnight (its
// closing hour is below its opening hour), a moment before the closing time belongs to
// the previous calendar day, so a sale at 01:30 with closing at 02:00 counts on the day
// before. Days are found by calendar arithmetic in the server's local zone, never by
// adding or subtracting 24 hours, so days of 23 or 25 hours come out right.
#include <optional>
#include <string>
#include <string_view>

#include "util/timeutil.h"

namespace pos::service {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const CivilDate&) const = default;
  auto operator<=>(const CivilDate&) const = default;
};

// Strict YYYY-MM-DD (a real date of the calendar). A date outside the dates the server reads
// throws (CheckDateYear).
std::optional<CivilDate> ParseCivilDate(std::string_view text);
// Strict YYYY-MM; the 1st of that month. Throws as ParseCivilDate.
std::optional<CivilDate> ParseCivilMonth(std::string_view text);
std::string FormatCivilDate(const CivilDate& d);   // YYYY-MM-DD
std::string FormatCivilMonth(const CivilDate& d);  // YYYY-MM

CivilDate AddDays(const CivilDate& d, long days);
CivilDate AddMonths(const CivilDate& d, int months);  // day clipped to the month's last
CivilDate FirstOfMonth(const CivilDate& d);
int DaysInMonth(int year, int month);
// Days from a to b (b - a).
long DaysBetween(const CivilDate& a, const CivilDate& b);
// 0 = Sunday .. 6 = Saturday.
int Weekday(const CivilDate& d);

// The moment at which the shop's business day d begins, and the last moment of it.
class BusinessCalendar {
 public:
  // cutoffMinutes: minutes after local midnight at which a business day begins (0 for
  // calendar days).
  explicit BusinessCalendar(int cutoffMinutes = 0) : cutoff_(cutoffMinutes) {}
  // From the shop's "HH:MM" opening and closing times: the closing time becomes the
  // cutoff when it lies before the opening hour; texts that are not times give calendar
  // days.
  static BusinessCalendar FromOpeningHours(std::string_view opening, std::string_view closing);

  int cutoffMinutes() const { return cutoff_; }
  Time DayStart(const CivilDate& d) const;
  // One nanosecond before the next business day begins.
  Time DayEnd(const CivilDate& d) const;
  // The business day a moment belongs to.
  CivilDate DateOf(Time t) const;

 private:
  int cutoff_;
};

// Local wall-clock time of a civil date plus minutes after midnight (a time skipped by a
// daylight-saving change moves forward, as mktime normalises it).
Time LocalTimeOf(const CivilDate& d, int minutesAfterMidnight);
// The local calendar date of a moment.
CivilDate LocalCivilDate(Time t);

}  // namespace pos::service
