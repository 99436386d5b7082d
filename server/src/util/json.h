#pragma once
// JSON as the server writes it: key order kept as inserted (nlohmann ordered_json).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

}  // namespace pos
