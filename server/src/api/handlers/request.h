#pragma once
// What a handler reads from a request besides its parameters: the signed-in account
// and staff member (set by the session check) and the typed body. Each throws the
// refusal the API gives, so a handler reads them in one line and never answers a
// refusal itself; the route binding answers through the one error mapping.
#include <cstdint>
#include <optional>
#include <string>

#include "api/handlers/body.h"
#include "api/http/context.h"
#include "model/fields.h"
#include "model/staff.h"
#include "service/sales/shift_service.h"
#include "service/staff/permission_service.h"
#include "util/errors.h"
#include "util/log.h"

namespace pos::api::handlers {

inline constexpr const char* kNoAccountInContext = "License ID not found in context";
inline constexpr const char* kNoStaffInContext = "Missing authenticated staff";

// The request's account: the session's, else the configured one; 401 when neither.
int64_t SignedInAccount(const http::Ctx& c);
// The signed-in staff member; 401 "Missing authenticated staff" without a session.
const model::Staff& SignedInStaff(const http::Ctx& c);

// The caller as one who books on shifts: their id, and whether they hold
// shifts.close.any (false without a permission service). 401 without a signed-in staff
// member; a failed permission check is 403 with its text.
service::ShiftActor ShiftActorOf(const http::Ctx& c, service::PermissionService* perms);

// Runs a read whose every failure the API answers with the plain 500 "Internal server
// error", whatever the service said (a not-found the caller names stays a 404).
template <class Read>
auto HideRefusals(Read&& read) -> decltype(read()) {
  return RefusalsAs(ErrorKind::kFailed, "Internal server error", std::forward<Read>(read));
}

// A body read by a record's reader (`model::ReadJson` or a request reader returning
// nullopt for an unreadable body). Any fault answers 400 with `refusal`.
template <class T>
T ReadBody(const http::Ctx& c, const char* refusal) {
  auto j = ParseJson(c.Body());
  if (!j || !j->is_object()) Invalid(refusal);
  T out{};
  try {
    using model::ReadJson;  // the record's own reader, found beside the record
    ReadJson(*j, out);
  } catch (const std::exception&) {
    Invalid(refusal);
  }
  return out;
}

template <class T>
T ReadBody(const http::Ctx& c, const char* refusal, std::optional<T> (*reader)(const std::string&)) {
  std::optional<T> out = reader(c.Body());
  if (!out) Invalid(refusal);
  return std::move(*out);
}

// The same with the decoder's words after the refusal ("Invalid request body: ..."),
// for the routes whose answers explain what was wrong. `top` is the JSON kind the
// body must be; logName, when given, puts the fault (never the body) in the log.
enum class BodyShape { kObject, kArray };
template <class T>
T ReadBodyExplained(const http::Ctx& c, const char* refusal, BodyShape top = BodyShape::kObject,
                    const char* logName = nullptr) {
  T out{};
  std::string fault;
  try {
    Json j = Json::parse(c.Body());
    if (top == BodyShape::kObject && !j.is_object()) throw Error("expected a JSON object");
    if (top == BodyShape::kArray && !j.is_array()) throw Error("expected a JSON array of items");
    using model::ReadJson;
    ReadJson(j, out);
    return out;
  } catch (const nlohmann::json::parse_error&) {
    fault = "the body is not valid JSON";  // the parser's own words name its internals
  } catch (const nlohmann::json::exception&) {
    fault = "a value has the wrong type";
  } catch (const std::exception& e) {
    fault = e.what();
  }
  if (logName) logx::Printf("%s BodyParser error: %s", logName, fault.c_str());
  Invalid(std::string(refusal) + ": " + fault);
}

}  // namespace pos::api::handlers
