/*
 * Builds the handlers that stand around the routes, and the health answer. Each factory returns a
 * closure holding what it needs; a wrapping handler either refuses, by answering or throwing, or
 * calls Next() to run the rest of the chain. ErrorRecoveryMiddleware can map only what is thrown
 * below it, so it has to stand ahead of the middleware that refuses by throwing.
 */
#include "api/http/middleware.h"

#include "api/response/envelope.h"
#include "api/response/errors.h"
#include "config/store.h"
#include "security/token.h"
#include "service/staff/health.h"
#include "util/json.h"
#include "util/log.h"

namespace pos::api::http {

Handler RequireAuth(Authenticator authenticate) {
  return [authenticate = std::move(authenticate)](Ctx& c) {
    std::string token = security::NormalizeBearerToken(c.Header("Authorization"));
    if (token.empty()) return response::Error(c, 401, "Missing bearer token");
    Authenticated a;
    try {
      a = authenticate(token);
    } catch (const std::exception& e) {
      // Separates a fault from a refusal: a fault is rethrown for the error mapping, so that a
      // broken lookup is not reported to the client as a bad token.
      if (response::IsFailure(std::current_exception())) throw;
      return response::Error(c, 401, e.what());
    }
    // Set before Next(), because the permission checks further down the chain read these values
    // from the context.
    c.SetLicenseID(a.licenseID);
    c.SetAuthenticatedStaff(std::move(a.staff));
    c.SetAuthMeta(std::move(a.principal));
    c.Next();
  };
}

Handler ErrorRecoveryMiddleware() {
  return [](Ctx& c) {
    try {
      c.Next();
    } catch (...) {
      // The one error mapping; an error returned through the chain (FrameError) passes
      // on to the frame.
      response::AnswerError(c, std::current_exception());
    }
  };
}

Handler RefuseDeepBodies() {
  return [](Ctx& c) {
    // Multipart parts are files (spreadsheets, images), not JSON: only the body itself is read.
    if (JsonNestedDeeperThan(c.Body(), kMaxJsonDepth))
      Invalid("Invalid request body: nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    c.Next();
  };
}

Handler RequireDatabaseFile(std::shared_ptr<db::Database> db) {
  return [db = std::move(db)](Ctx& c) {
    // Asked afresh on every request, so requests pass again as soon as no reason is returned.
    if (auto why = service::DatabaseFileGone(db)) Refuse(ErrorKind::kUnavailable, "Database unavailable: " + *why);
    c.Next();
  };
}

Handler HealthHandler(std::shared_ptr<db::Database> db, std::string serverVersion,
                      std::function<std::optional<std::string>()> keyFileProblem) {
  // Probes poll this often (the desktop client, kitchen screens, load balancers): the answer
  // is the envelope around fixed text with only the account in between, written once here.
  const std::string head =
      R"({"success":true,"data":{"status":"ok","service":"ravelto-pos","discoveryVersion":1,"licenseId":)";
  // The version goes through the JSON writer so that quotes and backslashes are escaped. Replace
  // mode substitutes bytes that are not valid UTF-8, where the default mode would throw.
  const std::string tail = R"(,"serverVersion":)" +
                           response::Json(serverVersion).dump(-1, ' ', false, response::Json::error_handler_t::replace) +
                           R"(,"schemaVersion":)" + std::to_string(service::SchemaVersion()) +
                           R"(,"database":"connected"}})";
  return [db = std::move(db), head, tail, keyFileProblem = std::move(keyFileProblem)](Ctx& c) {
    // The checks run from the connection to the database's own problems to the key file, and the
    // first fault found supplies the 503 text.
    switch (service::CheckDatabase(db)) {
      case service::DatabaseHealth::kNoConnection: return response::Error(c, 503, "Database connection error");
      case service::DatabaseHealth::kPingFailed: return response::Error(c, 503, "Database ping failed");
      case service::DatabaseHealth::kConnected: break;
    }
    if (auto why = service::DatabaseProblem(db)) return response::Error(c, 503, *why);
    // The callback is empty by default, and calling an empty std::function throws.
    if (keyFileProblem)
      if (auto why = keyFileProblem()) return response::Error(c, 503, *why);
    std::string body;
    // Room for the whole body in one allocation: a 64-bit number takes at most 20 characters with
    // its sign, and null takes 4, so 24 covers both.
    body.reserve(head.size() + 24 + tail.size());
    body += head;
    if (auto id = config::GetLicenseID()) body += std::to_string(*id);
    else body += "null";
    body += tail;
    c.Send(200, std::move(body), "application/json");
  };
}

}  // namespace pos::api::http
