#pragma once
// Times. The database stores every timestamp the server writes in one fixed-width
// UTC form, "2006-01-02 15:04:05.000000000+00:00", so that stored texts sort and
// compare correctly in SQL whatever the machine's zone or its daylight-saving
// changes. JSON carries RFC 3339 in the local offset.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos {

using Clock = std::chrono::system_clock;
using Time = Clock::time_point;

Time Now();

// Fixed-width UTC text for storage (35 characters).
std::string FormatDbTime(Time t);

// The dates the server reads. A Time counts nanoseconds from 1970 in 64 bits, which holds
// 1677-09-21 to 2262-04-11; whole years well inside that are accepted, so that a date's day
// and month, and the year before it that reports compare with, are held too in any zone. A
// date outside is refused with kDateOutOfRange wherever it is read, never wrapped into another.
inline constexpr int kFirstDateYear = 1700;
inline constexpr int kLastDateYear = 2199;
inline constexpr const char* kDateOutOfRange = "dates must lie between 1700-01-01 and 2199-12-31";
// Throws an invalid-input error (kDateOutOfRange) for a calendar year outside the dates read.
void CheckDateYear(int year);

// Why a text did not read as a time.
enum class TimeFault {
  kMalformed,   // not in one of the forms read
  kNoSuchTime,  // in a form read, but the day or the time of day does not exist (30 February,
                // 31 April, 29 February of a common year, 24:00, a 60th second, a zone 24 hours off)
};

// Reads wire times: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or with "T", an optional fraction of
// up to nine digits, and "Z", "+hh:mm", "+hhmm" or no zone (then UTC). Nothing else is
// accepted, and a date or time that does not exist is refused, never rolled over into the
// next day or month; fault, when given, says which of the two it was. A well-formed time
// outside the dates read (in UTC) throws the invalid-input error kDateOutOfRange.
std::optional<Time> ParseTime(std::string_view text, TimeFault* fault = nullptr);
// Reads a time the database holds, in the same forms: any time a Time can hold is taken
// (rows written before dates were bounded may lie outside the dates read); none past it. A
// stored day past its month's end reads as the day it rolls over to, as it always has: a
// row is never made unreadable.
std::optional<Time> ReadStoredTime(std::string_view text);
// Whether text is the zero time that marks a time never set ("0001-01-01T00:00:00Z", with
// or without a fraction of zeros), as this server and the cloud account write it.
bool IsZeroTimeText(std::string_view text);

// RFC 3339 with the local offset and up to nine fraction digits, trailing zeros
// dropped ("Z" when the local offset is zero). The zero time Time{} (a time never set)
// is written kZeroTimeText.
std::string FormatRFC3339(Time t);
inline constexpr const char* kZeroTimeText = "0001-01-01T00:00:00Z";

// RFC 3339 with the local offset and exactly three fraction digits.
std::string FormatRFC3339Millis(Time t);
// RFC 3339 in UTC with whole seconds and "Z".
std::string FormatRFC3339UTCSeconds(Time t);
// RFC 3339 in UTC with up to nine fraction digits, trailing zeros dropped, and "Z".
std::string FormatRFC3339UTCNano(Time t);

// Local calendar date (YYYY-MM-DD) and month (YYYY-MM).
std::string LocalDate(Time t);
std::string LocalMonth(Time t);

// Local midnight of the day that holds t.
Time LocalStartOfDay(Time t);

// Offset of local time from UTC at t, in seconds.
long LocalOffsetSeconds(Time t);

// Go's duration notation ("1.5ms", "312.4µs", "2.000001s", "45ns").
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace pos
