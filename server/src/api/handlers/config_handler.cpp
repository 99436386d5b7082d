/*
 * Serves the stored configuration and the staff list, refreshes both on request, and checks a
 * staff member's PIN. The work is done by the configuration service, whose exceptions are caught
 * in each handler and answered as 500. The PIN check also uses the attempt counter, in a fixed
 * order: build the keys, ask whether another try is allowed, verify, then record a failure under
 * the same keys.
 */
#include "api/handlers/config_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/auth_handler.h"
#include "api/handlers/body.h"
#include "api/response/envelope.h"
#include "config/store.h"

namespace pos::api::handlers {

void ConfigHandler::GetConfigs(http::Ctx& c) {
  std::map<std::string, std::string> configs;
  try {
    configs = svc_->GetConfigs();
  } catch (const std::exception&) {
    return response::Error(c, 500, "Failed to retrieve configurations");
  }
  Json map = Json::object();
  for (const auto& [k, v] : configs) map[k] = v;
  response::JSON(c, 200, Json{{"configs", map}, {"sync", service::SyncStatusToJson(svc_->GetSyncStatus())}});
}

void ConfigHandler::RefreshConfigs(http::Ctx& c) {
  try {
    svc_->RefreshConfigs(nullptr, service::RefreshOrigin::PublicRoute);
  } catch (const std::exception& e) {
    return response::Error(c, 500, e.what());
  }
  response::JSON(c, 200, Json{{"success", true}, {"message", "Configurations refreshed successfully"}});
}

void ConfigHandler::GetStaff(http::Ctx& c) {
  try {
    response::JSON(c, 200, dto::StaffResponse(svc_->GetStaff()));
  } catch (const std::exception& e) {
    response::Error(c, 500, e.what());
  }
}

void ConfigHandler::RefreshStaff(http::Ctx& c) {
  try {
    response::JSON(c, 200, dto::StaffResponse(svc_->RefreshStaff(nullptr, service::RefreshOrigin::PublicRoute)));
  } catch (const std::exception& e) {
    response::Error(c, 500, e.what());
  }
}

void ConfigHandler::VerifyStaffPIN(http::Ctx& c) {
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  std::string staffID = body->Str("staffId");
  std::string pin = body->Str("pin");
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  if (staffID.empty() || pin.empty()) return response::Error(c, 400, "staffId and pin are required");
  // A till without a license counts as license 0, so the keys can be built in that case too.
  auto keys = PinAttemptKeys(c, config::GetLicenseID().value_or(0), staffID);
  // Asked before the service sees the PIN, so once the limit is reached even a correct PIN is
  // answered 429.
  if (!attempts_->Allowed(keys)) return response::Error(c, 429, security::kTooManyAttempts);
  service::ConfigService::PinCheck check;
  try {
    check = svc_->VerifyStaffPIN(staffID, pin);
  } catch (const std::exception& e) {
    // A check that ends in an error uses up an attempt just as a wrong PIN does.
    attempts_->RecordFailure(keys);
    return response::Error(c, 500, e.what());
  }
  if (!check.valid) attempts_->RecordFailure(keys);
  // A wrong PIN is still a 200, with valid false and no staff member; the client has to look at
  // the flag and not at the status.
  Json out{{"valid", check.valid}};
  if (check.valid && check.staff) out["staff"] = dto::StaffItem(*check.staff);
  response::JSON(c, 200, out);
}

}  // namespace pos::api::handlers
