/*
 * Writes each answer's JSON envelope as text and sends it through Ctx; success follows the status
 * in JSON and JSONNoData, while Error fixes it to false.
 */
#include "api/response/envelope.h"

namespace pos::api::response {
namespace envelope {
constexpr const char* kJsonType = "application/json";
bool Ok(int status) { return status >= 200 && status <= 299; }
}  // namespace envelope

void JSON(http::Ctx& c, int status, const Json& data) {
  // The payload's text goes straight between the envelope's pieces, with no copy into another
  // Json: 201 with [] gives {"success":true,"data":[]}.
  std::string body = envelope::Ok(status) ? "{\"success\":true,\"data\":" : "{\"success\":false,\"data\":";
  // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw.
  body += data.dump(-1, ' ', false, Json::error_handler_t::replace);
  body += "}";
  c.Send(status, std::move(body), envelope::kJsonType);
}

void JSONNoData(http::Ctx& c, int status) {
  c.Send(status, envelope::Ok(status) ? "{\"success\":true}" : "{\"success\":false}", envelope::kJsonType);
}

void Error(http::Ctx& c, int status, const std::string& message, const std::string& code) {
  Json err = {{"message", message}};
  if (!code.empty()) err["code"] = code;
  Json env = {{"success", false}, {"error", std::move(err)}};
  c.Send(status, env.dump(-1, ' ', false, Json::error_handler_t::replace), envelope::kJsonType);
}

void NotFound(http::Ctx& c, const std::string& name) { Error(c, 404, name + " not found"); }

void InternalError(http::Ctx& c) { Error(c, 500, "Internal server error"); }

}  // namespace pos::api::response
