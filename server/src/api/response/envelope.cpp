#include "api/response/envelope.h"

namespace pos::api::response {
namespace {
constexpr const char* kJsonType = "application/json";
bool Ok(int status) { return status >= 200 && status <= 299; }
}  // namespace

void JSON(http::Ctx& c, int status, const Json& data) {
  std::string body = Ok(status) ? "{\"success\":true,\"data\":" : "{\"success\":false,\"data\":";
  body += data.dump(-1, ' ', false, Json::error_handler_t::replace);
  body += "}";
  c.Send(status, std::move(body), kJsonType);
}

void JSONNoData(http::Ctx& c, int status) {
  c.Send(status, Ok(status) ? "{\"success\":true}" : "{\"success\":false}", kJsonType);
}

void Error(http::Ctx& c, int status, const std::string& message, const std::string& code) {
  Json err = {{"message", message}};
  if (!code.empty()) err["code"] = code;
  Json env = {{"success", false}, {"error", std::move(err)}};
  c.Send(status, env.dump(-1, ' ', false, Json::error_handler_t::replace), kJsonType);
}

void NotFound(http::Ctx& c, const std::string& name) { Error(c, 404, name + " not found"); }

void InternalError(http::Ctx& c) { Error(c, 500, "Internal server error"); }

int StatusOfKind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInvalidInput: return 400;
    case ErrorKind::kNotFound: return 404;
    case ErrorKind::kConflict: return 409;
    case ErrorKind::kForbidden: return 403;
    case ErrorKind::kUnauthenticated: return 401;
    case ErrorKind::kTooManyAttempts: return 429;
    case ErrorKind::kPayloadTooLarge: return 413;
    case ErrorKind::kUnprocessable: return 422;
    case ErrorKind::kUpstreamFailed: return 502;
    case ErrorKind::kUnavailable: return 503;
  }
  return 500;
}

bool AnsweredRefusal(http::Ctx& c, const std::exception& e) {
  if (auto* k = dynamic_cast<const KindError*>(&e)) {
    Error(c, StatusOfKind(k->kind()), k->what(), k->code());
    return true;
  }
  if (auto* st = dynamic_cast<const StatusError*>(&e)) {
    Error(c, st->status(), st->what(), st->code());
    return true;
  }
  if (dynamic_cast<const NotFoundError*>(&e)) {
    Error(c, 404, e.what());
    return true;
  }
  return false;
}

}  // namespace pos::api::response
