/*
 * Turns caller-ID HTTP requests into calls on two shared services, and their results or exceptions
 * into JSON answers. Handlers that reach a service check sizes, keys and parameters first, then
 * run the service call as a lambda in RunCallerIDCall, which answers a failure itself and returns
 * false. The success answer is sent only on true, so a request does not get two answers.
 * Management handlers take the account from the session, which RequireActiveTerminal compares with
 * the configured one, while the posts of sources carry a bearer token.
 */
#include "api/handlers/callerid_handler.h"

#include <set>

#include "api/handlers/body.h"
#include "api/handlers/kind_status.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/token.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace cid = model::callerid;
namespace {

// In bytes: a body of exactly 4096 still passes, one of 4097 does not.
constexpr size_t kMaxSourceBody = 4096;

// Answers a failure of a caller-ID operation: refusals by kind with their text,
// not-found with the route's own text, anything else a logged 500.
template <class F>
bool RunCallerIDCall(http::Ctx& c, const char* notFound, F&& call) {
  // The catch clauses are tried from top to bottom, so the two specific ones must stay above
  // std::exception, which would otherwise take any type derived from it and turn a refusal into a
  // 500. In that last case the exception's text goes to the log and not to the client.
  try {
    call();
    return true;
  } catch (const KindError& e) {
    response::Error(c, KindStatus(e.kind()), e.what(), e.code());
  } catch (const NotFoundError&) {
    response::Error(c, 404, notFound);
  } catch (const std::exception& e) {
    logx::Printf("caller ID request %s %s failed: %s", c.Method().c_str(), c.RoutePattern().c_str(), e.what());
    response::InternalError(c);
  }
  return false;
}

// A JSON object with only the given keys, each a string or null; nullopt otherwise.
std::optional<Json> StrictObject(const std::string& body, const std::set<std::string>& keys) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // One unknown key refuses the whole body, so a field added to what sources send must first be
    // added to the caller's key set.
    if (!keys.count(it.key())) return std::nullopt;
    if (!it.value().is_string() && !it.value().is_null()) return std::nullopt;
  }
  return j;
}

// Null, absent and empty all read as "", so callers cannot tell them apart.
std::string StrOf(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// RFC 3339: a date, "T" (or a blank), a time and a zone.
std::optional<Time> ParseRFC3339Strict(const std::string& s) {
  // The shortest accepted form is a date, a separator, a time and Z: 10 + 1 + 8 + 1 = 20
  // characters, with the separator at index 10.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  char last = s.back();
  // A numeric offset such as +02:00 takes six characters, so its sign is at size - 6. With at
  // least 20 characters that index is 14 or more, past the date's hyphens at 4 and 7, so these
  // cannot pass for an offset.
  bool zoned = last == 'Z' || last == 'z' || (s.size() >= 6 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-'));
  if (!zoned) return std::nullopt;
  return ParseTime(s);
}

std::string BearerOf(const http::Ctx& c) { return security::NormalizeBearerToken(c.Header("Authorization")); }

std::optional<int64_t> NonNegative(const std::string& text) {
  auto v = ParseInt64(text);
  // The sign test reads text[0] only once a number has parsed. "+5" is refused here even if
  // ParseInt64 takes it.
  if (!v || *v < 0 || text[0] == '+') return std::nullopt;
  return v;
}

Json CallsJson(const std::vector<cid::Call>& calls) {
  Json list = Json::array();
  for (const auto& call : calls) list.push_back(cid::ToJson(call));
  return list;
}

}  // namespace

void CallerIDHandler::RequireActiveTerminal(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  auto session = c.GetLicenseID();
  auto configured = config::GetLicenseID();
  // The presence tests come first because reading an empty optional is undefined. Only a match
  // goes on to Next.
  if (!session || !configured || *session != *configured)
    return response::Error(c, 401, "Terminal session is inactive");
  c.Next();
}

void CallerIDHandler::Receive(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  // The order decides which refusal wins: a missing token gives 401 before the size is looked at,
  // and an oversized body gives 413 without being parsed.
  const std::string token = BearerOf(c);
  if (token.empty()) return response::Error(c, 401, service::kCallerIDSourceCredential);
  if (c.Body().size() > kMaxSourceBody) return response::Error(c, 413, "Caller ID event is too large");
  auto body = StrictObject(c.Body(), {"adapterId", "callId", "line", "status", "phone", "occurredAt"});
  cid::Event e;
  if (body) {
    e.AdapterID = StrOf(*body, "adapterId");
    e.CallID = StrOf(*body, "callId");
    e.Line = StrOf(*body, "line");
    e.Status = StrOf(*body, "status");
    e.Phone = StrOf(*body, "phone");
    // A time that is given but malformed drops the body, so it ends in the same 400 as a bad
    // object. An absent, null or empty one leaves e.OccurredAt at its default.
    std::string at = StrOf(*body, "occurredAt");
    if (!at.empty()) {
      auto t = ParseRFC3339Strict(at);
      if (!t) body.reset();
      else e.OccurredAt = *t;
    }
  }
  if (!body) return response::Error(c, 400, "Invalid caller ID event");
  cid::Call call;
  if (RunCallerIDCall(c, "Caller ID source not found", [&] { call = sources_->Receive(token, e); }))
    response::JSON(c, 200, Json{{"callId", call.CallID}});
}

void CallerIDHandler::CheckSource(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  if (c.Body().size() > kMaxSourceBody) return response::Error(c, 413, "Connection check is too large");
  auto body = StrictObject(c.Body(), {"adapterId"});
  if (!body || StrOf(*body, "adapterId").empty()) return response::Error(c, 400, "Invalid source connection check");
  cid::Source s;
  if (RunCallerIDCall(c, "Caller ID source not found", [&] { s = sources_->Check(BearerOf(c), StrOf(*body, "adapterId")); }))
    response::JSON(c, 200,
                   Json{{"adapterId", s.ID}, {"name", s.Name}, {"whatsappEnabled", s.WhatsAppEnabled},
                        {"protocolVersion", 1}});
}

void CallerIDHandler::ListCalls(http::Ctx& c) {
  const int64_t license = c.GetLicenseID().value_or(0);
  // The baseline is not paged, so cursor=latest is refused together with a paging parameter, as is
  // a cursor with another value.
  if (c.HasQuery("cursor")) {
    if (c.Query("cursor") != "latest" || c.HasQuery("after") || c.HasQuery("before") || c.HasQuery("limit"))
      return response::Error(c, 400, "Invalid cursor");
    service::CallerIDBaseline b;
    if (RunCallerIDCall(c, "Call not found", [&] { b = calls_->Baseline(license); })) response::JSON(c, 200, service::ToJson(b));
    return;
  }
  int64_t limit = 50;
  if (c.HasQuery("limit")) {
    auto v = ParseInt64(c.Query("limit"));
    // Limits out of range are refused, not clamped: 0 and 101 give 400, 1 and 100 pass.
    if (!v || *v < 1 || *v > 100) return response::Error(c, 400, "Invalid call page parameters");
    limit = *v;
  }
  if (c.HasQuery("after") && c.HasQuery("before")) return response::Error(c, 400, "Invalid call page parameters");
  if (c.HasQuery("after")) {
    auto after = NonNegative(c.Query("after"));
    if (!after) return response::Error(c, 400, "Invalid after cursor");
    std::vector<cid::Call> calls;
    if (!RunCallerIDCall(c, "Call not found", [&] { calls = calls_->Changes(license, *after, limit); })) return;
    // The cursor is what the client can send as its next after. With after=7 and revisions 8 and 9
    // returned it becomes 9; with nothing returned it stays 7, so polling does not jump back. This
    // needs Changes to return calls in rising revision order.
    const int64_t cursor = calls.empty() ? *after : calls.back().Revision;
    return response::JSON(c, 200, Json{{"calls", CallsJson(calls)}, {"cursor", cursor}});
  }
  // Stays 0 without the parameter, so List gets the same value for no before and for before=0.
  int64_t before = 0;
  if (c.HasQuery("before")) {
    auto v = NonNegative(c.Query("before"));
    if (!v) return response::Error(c, 400, "Invalid before cursor");
    before = *v;
  }
  std::vector<cid::Call> calls;
  if (RunCallerIDCall(c, "Call not found", [&] { calls = calls_->List(license, before, limit); }))
    response::JSON(c, 200, Json{{"calls", CallsJson(calls)}});
}

void CallerIDHandler::AssignCustomer(http::Ctx& c) {
  auto callID = ParseInt64(c.Param("id"));
  if (!callID || *callID <= 0) return response::Error(c, 400, "Choose a call from recent calls.");
  // A body over the limit counts as unreadable and is not parsed, so it gets this 400 and not a
  // 413. A missing or null customerId passes as "" and is left to the service.
  auto body = c.Body().size() <= kMaxSourceBody ? StrictObject(c.Body(), {"customerId"}) : std::nullopt;
  if (!body) return response::Error(c, 400, "Choose a customer for this call.");
  service::CallerIDCustomerAssignment a;
  if (RunCallerIDCall(c, "Call or customer not found",
          [&] { a = calls_->AssignCustomer(c.GetLicenseID().value_or(0), *callID, StrOf(*body, "customerId")); }))
    response::JSON(c, 200, service::ToJson(a));
}

void CallerIDHandler::ListSources(http::Ctx& c) {
  // Filled inside the guarded call, so a failure partway sends the error and drops the rows
  // collected so far.
  Json list = Json::array();
  if (RunCallerIDCall(c, "Caller ID source not found", [&] {
        for (const auto& s : sources_->List(c.GetLicenseID().value_or(0))) list.push_back(cid::ToJson(s));
      }))
    response::JSON(c, 200, list);
}

void CallerIDHandler::CreateSource(http::Ctx& c) {
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  std::string name = body->Str("name");
  bool whatsApp = body->Bool("whatsappEnabled");
  std::string deviceType = body->Str("deviceType");
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  service::CallerIDCredential cred;
  if (RunCallerIDCall(c, "Caller ID source not found",
          [&] { cred = sources_->CreateDevice(c.GetLicenseID().value_or(0), name, whatsApp, deviceType); }))
    response::JSON(c, 201, service::ToJson(cred));
}

void CallerIDHandler::RotateSource(http::Ctx& c) {
  service::CallerIDCredential cred;
  if (RunCallerIDCall(c, "Caller ID source not found",
          [&] { cred = sources_->Rotate(c.GetLicenseID().value_or(0), c.Param("id")); }))
    response::JSON(c, 200, service::ToJson(cred));
}

void CallerIDHandler::PairingStatus(http::Ctx& c) {
  // Pairing belongs to the helper listener, which this server does not run.
  response::Error(c, 503, "Restart the POS server to enable helper pairing.");
}

void CallerIDHandler::RevokeSource(http::Ctx& c) {
  // The answer is a constant: it is sent only when Revoke returned without throwing.
  if (RunCallerIDCall(c, "Caller ID source not found", [&] { sources_->Revoke(c.GetLicenseID().value_or(0), c.Param("id")); }))
    response::JSON(c, 200, Json{{"revoked", true}});
}

}  // namespace pos::api::handlers
