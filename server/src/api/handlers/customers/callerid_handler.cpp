/*
 * Turns caller ID requests into calls on two services, one for the call log and one for the
 * devices that report calls, and on an optional helper listener for pairing. Device requests prove
 * themselves with a bearer token or a pairing code, while the terminal handlers take the account
 * from SignedInAccount and pass it to the service. Receive, CheckSource, PairHelper and
 * AssignCustomer put their body through StrictObject; CreateSource reads its own through Body.
 * Invalid and Refuse must not return, because later lines dereference values that those checks
 * have covered.
 */
#include "api/handlers/customers/callerid_handler.h"

#include <set>

#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/token.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace cid = model::callerid;
namespace callerid_handler {

// Both limits count bytes, and a body or code of exactly the limit still passes.
constexpr size_t kMaxSourceBody = 4096;
constexpr size_t kMaxPairingCode = 64;
constexpr const char* kSourceNotFound = "Caller ID source not found";

// A JSON object with only the given keys, each a string or null; nullopt otherwise.
std::optional<Json> StrictObject(const std::string& body, const std::set<std::string>& keys) {
  // With exceptions switched off, text that is not JSON comes back as a discarded value. Missing
  // keys are no error here, so {} passes and required fields are left to the callers.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!keys.count(it.key())) return std::nullopt;
    if (!it.value().is_string() && !it.value().is_null()) return std::nullopt;
  }
  return j;
}

// Missing, null and empty all read as the empty string, so a caller that must tell them apart has
// to look at the Json itself, as PairHelper does.
std::string StrOf(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// RFC 3339: a date, "T" (or a blank), a time and a zone.
std::optional<Time> ParseRFC3339Strict(const std::string& s) {
  // The shortest accepted text has 20 characters: 10 for the date, a separator, 8 for the time and
  // a Z. The length test comes first because it keeps the index reads inside the string.
  if (s.size() < 20 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  char last = s.back();
  // An offset such as +02:00 is six characters long, so its sign sits at size - 6. Only the
  // presence of a zone is tested here; ParseTime judges the rest.
  bool zoned = last == 'Z' || last == 'z' || (s.size() >= 6 && (s[s.size() - 6] == '+' || s[s.size() - 6] == '-'));
  if (!zoned) return std::nullopt;
  return ParseTime(s);
}

std::string BearerOf(const http::Ctx& c) { return security::NormalizeBearerToken(c.Header("Authorization")); }

// Reads a cursor of zero or more. The last test refuses "+5" whatever ParseInt64 makes of it, and
// text[0] is looked at only once the number has parsed.
std::optional<int64_t> NonNegative(const std::string& text) {
  auto v = ParseInt64(text);
  if (!v || *v < 0 || text[0] == '+') return std::nullopt;
  return v;
}

Json CallsJson(const std::vector<cid::Call>& calls) {
  Json list = Json::array();
  for (const auto& call : calls) list.push_back(cid::ToJson(call));
  return list;
}

}  // namespace callerid_handler

// A license missing on either side is refused, so two missing values do not count as a match. The
// header is set before the check so that the 401 carries it too.
void CallerIDHandler::RequireActiveTerminal(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  auto session = c.GetLicenseID();
  auto configured = config::GetLicenseID();
  if (!session || !configured || *session != *configured)
    return response::Error(c, 401, "Terminal session is inactive");
  c.Next();
}

void CallerIDHandler::Receive(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  const std::string token = callerid_handler::BearerOf(c);
  // A request without a token is turned away before its body is measured or parsed.
  if (token.empty()) Refuse(ErrorKind::kUnauthenticated, service::kCallerIDSourceCredential);
  if (c.Body().size() > callerid_handler::kMaxSourceBody)
    Refuse(ErrorKind::kPayloadTooLarge, "Caller ID event is too large");
  auto body =
      callerid_handler::StrictObject(c.Body(), {"adapterId", "callId", "line", "status", "phone", "occurredAt"});
  cid::Event e;
  if (body) {
    e.AdapterID = callerid_handler::StrOf(*body, "adapterId");
    e.CallID = callerid_handler::StrOf(*body, "callId");
    e.Line = callerid_handler::StrOf(*body, "line");
    e.Status = callerid_handler::StrOf(*body, "status");
    e.Phone = callerid_handler::StrOf(*body, "phone");
    std::string at = callerid_handler::StrOf(*body, "occurredAt");
    // An absent, null or empty occurredAt leaves the event's default time. A text that does not
    // parse clears body, so it ends in the same refusal as a malformed object.
    if (!at.empty()) {
      auto t = callerid_handler::ParseRFC3339Strict(at);
      if (!t) body.reset();
      else e.OccurredAt = *t;
    }
  }
  if (!body) Invalid("Invalid caller ID event");
  cid::Call call = NotFoundAs(callerid_handler::kSourceNotFound, [&] { return sources_->Receive(token, e); });
  response::JSON(c, 200, Json{{"callId", call.CallID}});
}

void CallerIDHandler::CheckSource(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  if (c.Body().size() > callerid_handler::kMaxSourceBody)
    Refuse(ErrorKind::kPayloadTooLarge, "Connection check is too large");
  auto body = callerid_handler::StrictObject(c.Body(), {"adapterId"});
  if (!body || callerid_handler::StrOf(*body, "adapterId").empty()) Invalid("Invalid source connection check");
  cid::Source s = NotFoundAs(callerid_handler::kSourceNotFound, [&] {
    // Unlike in Receive, an empty token is not turned away here but handed to Check.
    return sources_->Check(callerid_handler::BearerOf(c), callerid_handler::StrOf(*body, "adapterId"));
  });
  response::JSON(
      c, 200,
      Json{{"adapterId", s.ID}, {"name", s.Name}, {"whatsappEnabled", s.WhatsAppEnabled}, {"protocolVersion", 1}});
}

void CallerIDHandler::PairHelper(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  if (!helper_) Refuse(ErrorKind::kUnavailable, "Helper pairing is unavailable.");
  auto body = callerid_handler::StrictObject(c.Body(), {"code", "requestId"});
  // StrOf would turn null into an empty string, so missing and null are looked for on the Json
  // itself. A code of 64 bytes still passes; one of 65 gets the same answer as a missing one.
  if (!body || body->value("code", Json()).is_null() || body->value("requestId", Json()).is_null() ||
      callerid_handler::StrOf(*body, "code").size() > callerid_handler::kMaxPairingCode)
    Invalid("Enter the pairing code shown on your POS.");
  // The source is checked again as the code is claimed: a source revoked since the code
  // was shown gets no bundle.
  auto bundle = helper_->pairings().ClaimPairing(
      callerid_handler::StrOf(*body, "code"), callerid_handler::StrOf(*body, "requestId"), c.Ip(),
      [this](const mobiletransport::Connection& b) {
        // Only a throw matters here; the source that Check returns is dropped.
        NotFoundAs(callerid_handler::kSourceNotFound, [&] { return sources_->Check(b.Token, b.AdapterID); });
      });
  response::JSON(c, 200, mobiletransport::ToJson(*bundle));
}

// Serves three reads from one route: cursor=latest gives the baseline, after gives the changes
// since a revision, and anything else gives a page of the list. cursor=latest admits none of the
// other parameters, and after and before exclude each other.
void CallerIDHandler::ListCalls(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  if (c.HasQuery("cursor")) {
    if (c.Query("cursor") != "latest" || c.HasQuery("after") || c.HasQuery("before") || c.HasQuery("limit"))
      Invalid("Invalid cursor");
    return response::JSON(c, 200, service::ToJson(calls_->Baseline(license)));
  }
  int64_t limit = 50;
  if (c.HasQuery("limit")) {
    auto v = ParseInt64(c.Query("limit"));
    if (!v || *v < 1 || *v > 100) Invalid("Invalid call page parameters");
    limit = *v;
  }
  if (c.HasQuery("after") && c.HasQuery("before")) Invalid("Invalid call page parameters");
  if (c.HasQuery("after")) {
    auto after = callerid_handler::NonNegative(c.Query("after"));
    if (!after) Invalid("Invalid after cursor");
    auto calls = calls_->Changes(license, *after, limit);
    // The next cursor is the Revision of the last call in the batch, so Changes has to deliver
    // rising revisions. With after=40 and revisions 41 and 45 the answer says 45; with no changes
    // it says 40 again and the client keeps its place.
    const int64_t cursor = calls.empty() ? *after : calls.back().Revision;
    return response::JSON(c, 200, Json{{"calls", callerid_handler::CallsJson(calls)}, {"cursor", cursor}});
  }
  // before=0 and a missing parameter both pass 0 to List and so ask for the same page.
  int64_t before = 0;
  if (c.HasQuery("before")) {
    auto v = callerid_handler::NonNegative(c.Query("before"));
    if (!v) Invalid("Invalid before cursor");
    before = *v;
  }
  response::JSON(c, 200, Json{{"calls", callerid_handler::CallsJson(calls_->List(license, before, limit))}});
}

void CallerIDHandler::AssignCustomer(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  auto callID = ParseInt64(c.Param("id"));
  if (!callID || *callID <= 0) Invalid("Choose a call from recent calls.");
  // An oversized body is not parsed and ends in the same refusal as a malformed one, not in the
  // too-large answer that Receive gives.
  auto body = c.Body().size() <= callerid_handler::kMaxSourceBody
                  ? callerid_handler::StrictObject(c.Body(), {"customerId"})
                  : std::nullopt;
  if (!body) Invalid("Choose a customer for this call.");
  auto assignment = NotFoundAs("Call or customer not found", [&] {
    // A missing or null customerId reaches the service as an empty string.
    return calls_->AssignCustomer(license, *callID, callerid_handler::StrOf(*body, "customerId"));
  });
  response::JSON(c, 200, service::ToJson(assignment));
}

void CallerIDHandler::ListSources(http::Ctx& c) {
  Json list = Json::array();
  for (const auto& s : sources_->List(SignedInAccount(c))) list.push_back(cid::ToJson(s));
  response::JSON(c, 200, list);
}

void CallerIDHandler::CreateSource(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Body body = Body::Read(c, "Invalid request body");
  const std::string name = body.Str("name");
  const bool whatsApp = body.Bool("whatsappEnabled");
  const std::string deviceType = body.Str("deviceType");
  // Check has to come before CreateDevice, so that a bad field is refused before a source exists.
  body.Check();
  response::JSON(c, 201, CredentialAnswer(license, sources_->CreateDevice(license, name, whatsApp, deviceType)));
}

// Runs after the source has been created or rotated. Without a helper the plain credential is the
// whole answer. With one, the bundle sits behind a shared pointer because it goes to IssuePairing
// and is then written into the answer as well.
Json CallerIDHandler::CredentialAnswer(int64_t licenseID, const service::CallerIDCredential& credential) {
  Json answer = service::ToJson(credential);
  if (!helper_) return answer;
  auto bundle = std::make_shared<const mobiletransport::Connection>(
      helper_->ConnectionFor(credential.Source.ID, credential.Token, credential.Source.WhatsAppEnabled));
  mobiletransport::Pairing pairing;
  try {
    pairing = helper_->pairings().IssuePairing(licenseID, bundle);
  } catch (const std::exception& e) {
    // The source change stays; the caller rotates again for a usable token.
    throw Fault(Wrap("issue helper pairing", e));
  }
  answer["mobileConnection"] = mobiletransport::ToJson(*bundle);
  answer["mobilePairing"] = mobiletransport::ToJson(pairing);
  return answer;
}

void CallerIDHandler::RotateSource(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  auto credential =
      NotFoundAs(callerid_handler::kSourceNotFound, [&] { return sources_->Rotate(license, c.Param("id")); });
  response::JSON(c, 200, CredentialAnswer(license, credential));
}

void CallerIDHandler::PairingStatus(http::Ctx& c) {
  if (!helper_) Refuse(ErrorKind::kUnavailable, "Restart the POS server to enable helper pairing.");
  const int64_t license = SignedInAccount(c);
  // One handler serves both methods: DELETE cancels the pairing, and whatever else is routed here
  // only reads its state.
  const auto action =
      c.Method() == "DELETE" ? mobiletransport::PairingAction::kCancel : mobiletransport::PairingAction::kRead;
  auto state = helper_->pairings().PairingStatus(license, c.Param("id"), c.Param("pairing"), action);
  response::JSON(c, 200, Json{{"status", mobiletransport::PairingStateText(state)}});
}

void CallerIDHandler::RevokeSource(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  NotFoundAs(callerid_handler::kSourceNotFound, [&] { sources_->Revoke(license, c.Param("id")); });
  response::JSON(c, 200, Json{{"revoked", true}});
}

}  // namespace pos::api::handlers
