#pragma once
// The response envelope every JSON answer uses:
//   {"success": 2xx?, "data": payload (left out only when none is passed),
//    "error": {"message", "code" (omitted when empty)}}
#include <nlohmann/json.hpp>
#include <string>

#include "api/http/context.h"
#include "util/errors.h"

namespace pos::api::response {

using Json = nlohmann::ordered_json;

// success = 200..299; data written as given (an empty list stays []).
void JSON(http::Ctx& c, int status, const Json& data);
// Only success (no data key).
void JSONNoData(http::Ctx& c, int status);
void Error(http::Ctx& c, int status, const std::string& message, const std::string& code = {});
void NotFound(http::Ctx& c, const std::string& name);
void InternalError(http::Ctx& c);

// The HTTP status an expected refusal of this kind is answered with.
int StatusOfKind(ErrorKind kind);

// Answers an expected refusal (an error with a kind or its own status, or a record not found)
// and returns true; returns false for anything else, which the caller answers as before.
bool AnsweredRefusal(http::Ctx& c, const std::exception& e);

// Runs a service call whose refusals the caller shows as they are: a failure is answered
// 400 with its text. True when the call went through and the caller should answer.
template <class F>
bool RanOr400(http::Ctx& c, F&& call) {
  try {
    call();
    return true;
  } catch (const KindError& e) {
    Error(c, StatusOfKind(e.kind()), e.what(), e.code());
    return false;
  } catch (const std::exception& e) {
    Error(c, 400, e.what());
    return false;
  }
}

}  // namespace pos::api::response
