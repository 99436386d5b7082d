#pragma once
// JSON read without losing how it was written: numbers keep their source text (1.0 stays
// "1.0", 1e2 stays "1e2"), object members keep their order and repeats, and every value
// knows the span of the source it came from. The hashes that devices sign are computed over
// such values, so no number may pass through floating point on the way.
//
// The reader is strict: exactly one value, white space around it, nothing else; numbers and
// escapes as the JSON grammar gives them; nesting at most kMaxRawJsonDepth deep.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/errors.h"

namespace pos {

inline constexpr int kMaxRawJsonDepth = 512;

// The reader's refusal, with the offset of the byte where it stopped.
class RawJsonError : public Error {
 public:
  using Error::Error;
};

struct RawJson {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // A number's source text, or a string's bytes with its escapes decoded. Bytes that are not
  // valid UTF-8 stay as they were; an escaped lone surrogate reads as U+FFFD.
  std::string text;
  std::vector<RawJson> items;                              // array elements
  std::vector<std::pair<std::string, RawJson>> members;    // object members, source order, repeats kept
  size_t begin = 0, end = 0;                               // the value's span in the source

  bool IsNull() const { return kind == Kind::kNull; }
  // The last member with that name (a repeated name counts with its last value), or nullptr.
  const RawJson* Find(std::string_view name) const;
};

// Reads one JSON value; throws RawJsonError.
RawJson ParseRawJson(std::string_view source);

// The source text of a valid JSON value without insignificant white space, with `<`, `>`,
// `&`, U+2028 and U+2029 inside strings written as \u003c, \u003e, \u0026, \u2028 and \u2029.
// Everything else (member order, repeats, number forms, other escapes) stays as written.
std::string CompactRawJson(std::string_view source);

}  // namespace pos
