#pragma once
// Reading a date and time that a request gives in one of its fields or queries. Each route
// keeps the form it takes (with a zone or without) and its own words for a text that is no
// time at all; a date or time that does not exist (30 February, 31 April, 24:00) is refused
// on every route in the same words, naming the field, instead of rolling over into the next
// day or month.
#include <optional>
#include <string>
#include <string_view>

#include "util/errors.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

// The refusal of a date or time that does not exist.
inline std::string NoSuchTimeRefusal(std::string_view field) {
  return std::string(field) + " names a date or time that does not exist";
}

// The time in `text`, read by `read`; nullopt when text is empty. A text that names a date or
// time that does not exist is refused (400) naming the field. Any other text that does not
// read is refused with `unreadable`, or, when that is nullptr, ignored as if it were absent
// (the list filters, and a purchase's creation time, drop what they cannot read).
template <class Read>
std::optional<Time> ReadTimeField(std::string_view text, std::string_view field, Read&& read, const char* unreadable) {
  if (text.empty()) return std::nullopt;
  if (auto t = read(std::string(text))) return t;
  TimeFault fault = TimeFault::kMalformed;
  if (!ParseTime(text, &fault) && fault == TimeFault::kNoSuchTime) Invalid(NoSuchTimeRefusal(field));
  if (unreadable) Invalid(unreadable);
  return std::nullopt;
}

}  // namespace pos::api::handlers
