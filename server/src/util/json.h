#pragma once
// JSON as the server writes it: key order kept as inserted (nlohmann ordered_json).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/timeutil.h"

namespace pos {

using Json = nlohmann::ordered_json;

// RFC 3339 in the local offset, or null.
inline Json JsonTime(const std::optional<Time>& t) { return t ? Json(FormatRFC3339(*t)) : Json(nullptr); }

// Parses a request body; nullopt when it is not valid JSON.
inline std::optional<Json> ParseJson(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// The deepest nesting of arrays and objects the server reads from a request: far deeper than
// any shape its routes take (an order line's add-ons sit five levels down; the reader of
// devices' financial commits stops at the same depth), and shallow enough
// that copying, comparing or writing such a value, which recurses once a level, stays far
// inside a thread's stack.
inline constexpr size_t kMaxJsonDepth = 512;

// Whether text opens more than limit arrays and objects inside one another. One pass over the
// bytes, counting brackets outside strings, that builds nothing and recurses nowhere; it says
// nothing of whether the text is JSON.
bool JsonNestedDeeperThan(std::string_view text, size_t limit);

// Appends the JSON text of a string exactly as Json::dump(-1, ' ', false, replace) writes it
// (the server's answers): quotes, the short escapes, \u00XX for other control characters,
// UTF-8 as it is and U+FFFD for bytes that are not UTF-8. For answers written as they are read.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace pos
