/*
 * Turns dates into a running count of days and back, so that date arithmetic is plain integer
 * arithmetic, and reads or prints dates as text. The business calendar builds on this: its cutoff
 * in minutes goes through mktime to give the moment a day starts, and a day's end and the day of a
 * moment both derive from that start. Day counts know nothing of time zones; only the conversions
 * to and from moments use the server's local zone.
 */
#include "service/reports/report_calendar.h"

#include <cstdio>
#include <ctime>

namespace pos::service {
namespace report_calendar {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the very end and never shifts the months
  // before it. 1970-01-01 becomes year 1969, day 306, and the result is 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down, which
  // keeps yoe within 0..399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365; otherwise the last days of a cycle would land
  // in the next year.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // Empty text is refused, so ":30" is not a time.
  return !s.empty();
}

// Checks neither characters nor overflow: callers first pass the text through Digits and limit its
// length.
int ToInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "HH:MM" (or "H:MM") as minutes after midnight.
std::optional<int> ParseClock(std::string_view s) {
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = s.substr(0, colon), m = s.substr(colon + 1);
  if (m.size() > 2 && m[2] == ':') m = m.substr(0, 2);  // "HH:MM:SS"
  if (!Digits(h) || !Digits(m) || h.size() > 2 || m.size() != 2) return std::nullopt;
  int hh = ToInt(h), mm = ToInt(m);
  if (hh > 23 || mm > 59) return std::nullopt;
  return hh * 60 + mm;
}

}  // namespace report_calendar

// The month must be 1..12, as it indexes the table directly.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && report_calendar::IsLeap(year) ? 29 : kDays[month - 1];
}

std::optional<CivilDate> ParseCivilDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  if (!report_calendar::Digits(t.substr(0, 4)) || !report_calendar::Digits(t.substr(5, 2)) ||
      !report_calendar::Digits(t.substr(8, 2)))
    return std::nullopt;
  CivilDate d{report_calendar::ToInt(t.substr(0, 4)), report_calendar::ToInt(t.substr(5, 2)),
              report_calendar::ToInt(t.substr(8, 2))};
  // The month is tested before DaysInMonth uses it as an index.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return std::nullopt;
  CheckDateYear(d.year);
  return d;
}

std::optional<CivilDate> ParseCivilMonth(std::string_view t) {
  if (t.size() != 7 || t[4] != '-' || !report_calendar::Digits(t.substr(0, 4)) ||
      !report_calendar::Digits(t.substr(5, 2)))
    return std::nullopt;
  CivilDate d{report_calendar::ToInt(t.substr(0, 4)), report_calendar::ToInt(t.substr(5, 2)), 1};
  if (d.month < 1 || d.month > 12) return std::nullopt;
  CheckDateYear(d.year);
  return d;
}

std::string FormatCivilDate(const CivilDate& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string FormatCivilMonth(const CivilDate& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", d.year, d.month);
  return buf;
}

CivilDate AddDays(const CivilDate& d, long days) {
  return report_calendar::CivilFromDays(report_calendar::DaysFromCivil(d.year, d.month, d.day) + days);
}

CivilDate AddMonths(const CivilDate& d, int months) {
  // Months are counted from year 0, so carrying over years is one division: 2024-01-31 plus 1
  // gives 24289, which is February 2024, and the day is clipped to 29.
  long idx = static_cast<long>(d.year) * 12 + (d.month - 1) + months;
  int y = static_cast<int>(idx >= 0 ? idx / 12 : (idx - 11) / 12);
  int m = static_cast<int>(idx - static_cast<long>(y) * 12) + 1;
  int day = d.day > DaysInMonth(y, m) ? DaysInMonth(y, m) : d.day;
  return {y, m, day};
}

CivilDate FirstOfMonth(const CivilDate& d) { return {d.year, d.month, 1}; }

long DaysBetween(const CivilDate& a, const CivilDate& b) {
  return report_calendar::DaysFromCivil(b.year, b.month, b.day) -
         report_calendar::DaysFromCivil(a.year, a.month, a.day);
}

int Weekday(const CivilDate& d) {
  long z = report_calendar::DaysFromCivil(d.year, d.month, d.day);  // 1970-01-01 was a Thursday
  // Day 0 gives 4, Thursday. Before 1970 the remainder can be negative: day -5 gives -1, raised to
  // 6, Saturday.
  long w = (z + 4) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

Time LocalTimeOf(const CivilDate& d, int minutesAfterMidnight) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = minutesAfterMidnight / 60;
  tm.tm_min = minutesAfterMidnight % 60;
  // Lets mktime work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return Clock::from_time_t(mktime(&tm));
}

CivilDate LocalCivilDate(Time t) {
  std::time_t secs = Clock::to_time_t(t);
  // to_time_t truncates towards zero; a moment before the epoch keeps its own second.
  if (Clock::from_time_t(secs) > t) --secs;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Opening 10:00 and closing 02:00 give a cutoff of 120; opening 10:30 and closing 10:00 share an
// hour, so the cutoff stays 0.
BusinessCalendar BusinessCalendar::FromOpeningHours(std::string_view opening, std::string_view closing) {
  auto open = report_calendar::ParseClock(opening), close = report_calendar::ParseClock(closing);
  if (!open || !close) return BusinessCalendar(0);
  // Only the hours decide whether the shop trades past midnight.
  if (*close / 60 < *open / 60) return BusinessCalendar(*close);
  return BusinessCalendar(0);
}

Time BusinessCalendar::DayStart(const CivilDate& d) const { return LocalTimeOf(d, cutoff_); }

Time BusinessCalendar::DayEnd(const CivilDate& d) const {
  // Derived from the next day's start, so consecutive days neither overlap nor leave a gap.
  return DayStart(AddDays(d, 1)) - std::chrono::nanoseconds(1);
}

CivilDate BusinessCalendar::DateOf(Time t) const {
  CivilDate d = LocalCivilDate(t);
  // Compares moments, not clock minutes, so the boundary is exactly the one DayStart gives; a
  // moment equal to it belongs to d.
  if (cutoff_ > 0 && t < DayStart(d)) return AddDays(d, -1);
  return d;
}

}  // namespace pos::service
