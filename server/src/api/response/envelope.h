#pragma once
// The response envelope every JSON answer uses:
//   {"success": 2xx?, "data": payload (left out only when none is passed),
//    "error": {"message", "code" (omitted when empty)}}
#include <nlohmann/json.hpp>
#include <string>

#include "api/http/context.h"

namespace pos::api::response {

using Json = nlohmann::ordered_json;

// success = 200..299; data written as given (an empty list stays []).
void JSON(http::Ctx& c, int status, const Json& data);
// Only success (no data key).
void JSONNoData(http::Ctx& c, int status);
void Error(http::Ctx& c, int status, const std::string& message, const std::string& code = {});
void NotFound(http::Ctx& c, const std::string& name);
void InternalError(http::Ctx& c);

}  // namespace pos::api::response
