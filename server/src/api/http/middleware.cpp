#include "api/http/middleware.h"

#include "api/response/envelope.h"
#include "api/response/errors.h"
#include "config/store.h"
#include "security/token.h"
#include "service/health.h"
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
      return response::Error(c, 401, e.what());
    }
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

Handler HealthHandler(std::shared_ptr<db::Database> db, std::string serverVersion) {
  return [db = std::move(db), serverVersion = std::move(serverVersion)](Ctx& c) {
    switch (service::CheckDatabase(db)) {
      case service::DatabaseHealth::kNoConnection: return response::Error(c, 503, "Database connection error");
      case service::DatabaseHealth::kPingFailed: return response::Error(c, 503, "Database ping failed");
      case service::DatabaseHealth::kConnected: break;
    }
    response::Json data;
    data["status"] = "ok";
    data["service"] = "ravelto-pos";
    data["discoveryVersion"] = 1;
    if (auto id = config::GetLicenseID()) data["licenseId"] = *id;
    else data["licenseId"] = nullptr;
    data["serverVersion"] = serverVersion;
    data["schemaVersion"] = service::SchemaVersion();
    data["database"] = "connected";
    response::JSON(c, 200, data);
  };
}

}  // namespace pos::api::http
