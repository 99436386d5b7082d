#include "api/handlers/auth_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/body.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/token.h"

namespace pos::api::handlers {

Json AuthHandler::buildStaffItem(const model::Staff& s) {
  return dto::StaffItem(s, dto::ToAssignments(perms_->GetEffectivePermissions(s.LicenseID, s.ID)));
}

void AuthHandler::answerTokens(http::Ctx& c, const service::AuthTokens& tokens) {
  Json item;
  try {
    item = buildStaffItem(tokens.Staff);
  } catch (const std::exception& e) {
    return response::Error(c, 500, e.what());
  }
  response::JSON(c, 200, dto::AuthTokenResponse(tokens, std::move(item)));
}

void AuthHandler::Login(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 401, config::kNoLicenseError);
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  std::string staffID = body->Str("staffId");
  std::string pin = body->Str("pin");
  service::AuthClient client{body->Str("clientKind"), body->Str("deviceId"), body->Str("deviceName"),
                             body->Int("companionLicenseId")};
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  std::optional<security::AttemptLimiter::Reservation> attempt;
  try {
    attempt = attempts_->Reserve(security::PinAttemptKeys(*license, staffID, c.Ip()));
  } catch (const std::exception& e) {
    return response::Error(c, 400, e.what());
  }
  if (!attempt) return response::Error(c, 429, security::kTooManyAttempts);
  service::AuthTokens tokens;
  try {
    tokens = auth_->LoginDevice(*license, staffID, pin, client);
  } catch (const KindError& e) {
    // The database could not serve the sign-in: nothing was judged, so nothing counts.
    if (e.kind() != ErrorKind::kUnavailable) return response::Error(c, 401, e.what());
    attempts_->Cancel(*attempt);
    return response::Error(c, 503, e.what());
  } catch (const std::exception& e) {
    return response::Error(c, 401, e.what());
  }
  attempts_->Cancel(*attempt);
  answerTokens(c, tokens);
}

void AuthHandler::Refresh(http::Ctx& c) {
  auto body = Body::Of(c);
  if (!body) return response::Error(c, 400, "Invalid request body");
  std::string token = body->Str("refreshToken");
  if (!body->ok()) return response::Error(c, 400, "Invalid request body");
  service::AuthTokens tokens;
  try {
    tokens = auth_->Refresh(token);
  } catch (const std::exception& e) {
    return response::Error(c, 401, e.what());
  }
  answerTokens(c, tokens);
}

void AuthHandler::Logout(http::Ctx& c) {
  try {
    auth_->Logout(security::NormalizeBearerToken(c.Header("Authorization")));
  } catch (const std::exception& e) {
    return response::Error(c, 401, e.what());
  }
  response::JSON(c, 200, Json{{"message", "Logged out successfully"}});
}

void AuthHandler::Me(http::Ctx& c) {
  auto staff = c.GetAuthenticatedStaff();
  if (!staff) return response::Error(c, 401, "Missing authenticated staff");
  auto meta = c.GetAuthMeta();
  Json item;
  try {
    item = buildStaffItem(*staff);
  } catch (const std::exception& e) {
    return response::Error(c, 500, e.what());
  }
  Time access{}, refresh{};
  if (meta) {
    access = meta->AccessExpiresAt;
    refresh = meta->RefreshExpiresAt;
  }
  response::JSON(c, 200, dto::AuthMeResponse(std::move(item), staff->LicenseID, access, refresh));
}

}  // namespace pos::api::handlers
