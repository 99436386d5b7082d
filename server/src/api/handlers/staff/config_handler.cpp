/*
 * Answers configuration, staff-list and PIN-check requests by handing each one to the shared
 * configuration service and wrapping the result in a JSON envelope. The reads and refreshes only
 * translate refusals and shape the answer. The PIN check also goes through the attempt limiter: it
 * reserves an attempt, asks the service, then settles the reservation according to the outcome.
 */
#include "api/handlers/staff/config_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/request.h"
#include "api/handlers/staff/auth_handler.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/attempt_limiter.h"
#include "service/staff/config_service.h"

namespace pos::api::handlers {

// These public routes pass every refusal of the configuration service on as a 500 with
// its text; only the configuration map has a fixed text of its own.

void ConfigHandler::GetConfigs(http::Ctx& c) {
  auto configs = RefusalsAs(ErrorKind::kFailed, "Failed to retrieve configurations", [&] { return svc_->GetConfigs(); });
  Json map = Json::object();
  for (const auto& [k, v] : configs) map[k] = v;
  response::JSON(c, 200, Json{{"configs", map}, {"sync", service::SyncStatusToJson(svc_->GetSyncStatus())}});
}

void ConfigHandler::RefreshConfigs(http::Ctx& c) {
  RefusalsAs(ErrorKind::kFailed, [&] { svc_->RefreshConfigs(nullptr, service::RefreshOrigin::PublicRoute); });
  response::JSON(c, 200, Json{{"success", true}, {"message", "Configurations refreshed successfully"}});
}

void ConfigHandler::GetStaff(http::Ctx& c) {
  response::JSON(c, 200, dto::StaffResponse(RefusalsAs(ErrorKind::kFailed, [&] { return svc_->GetStaff(); })));
}

void ConfigHandler::RefreshStaff(http::Ctx& c) {
  // Answers with the list that the refresh itself returns, so no second read follows.
  response::JSON(c, 200, dto::StaffResponse(RefusalsAs(ErrorKind::kFailed, [&] {
                   return svc_->RefreshStaff(nullptr, service::RefreshOrigin::PublicRoute);
                 })));
}

void ConfigHandler::VerifyStaffPIN(http::Ctx& c) {
  Body body = Body::Read(c, "Invalid request body");
  std::string staffID = body.Str("staffId");
  std::string pin = body.Str("pin");
  body.Check();
  // Checked ahead of the reservation, so a request with an empty field takes up no attempt.
  if (staffID.empty() || pin.empty()) Invalid("staffId and pin are required");
  // Reserved before the PIN is tested, so that parallel guesses cannot pass the limit.
  auto reservation = attempts_->Reserve(security::PinAttemptKeys(config::GetLicenseID().value_or(0), staffID, c.Ip()));
  if (!reservation) Refuse(ErrorKind::kTooManyAttempts, security::kTooManyAttempts);
  // Owns the reservation from here on. A wrong PIN reaches the end with neither Uncounted nor
  // Succeeded called on it.
  security::AttemptLimiter::Attempt attempt(*attempts_, std::move(*reservation));
  service::ConfigService::PinCheck check;
  try {
    check = RefusalsAs(ErrorKind::kFailed, [&] { return svc_->VerifyStaffPIN(staffID, pin); });
  } catch (const KindError& e) {
    // An unavailable service says nothing about the PIN, so the attempt is marked uncounted; the
    // error still goes on to the caller.
    if (e.kind() == ErrorKind::kUnavailable) attempt.Uncounted();
    throw;
  }
  if (check.valid) attempt.Succeeded();
  Json out{{"valid", check.valid}};
  // A wrong PIN is still a 200, with valid false and no staff field.
  if (check.valid && check.staff) out["staff"] = dto::StaffItem(*check.staff);
  response::JSON(c, 200, out);
}

}  // namespace pos::api::handlers
