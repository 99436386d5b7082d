/*
 * Handles sign-in, token refresh, sign-out and the signed-in staff member's own record. Login and
 * Refresh both end in answerTokens, which joins the new tokens with the staff item, and Me builds
 * that same item without issuing tokens. Refusals leave a handler as exceptions, so the lines
 * after a check can rely on it having passed.
 */
#include "api/handlers/auth_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/token.h"

namespace pos::api::handlers {

namespace {
constexpr const char* kAuthInvalidBody = "Invalid request body";
}  // namespace

// A login attempt counts under two keys, one per staff member and one per client IP. The license
// is part of the first, so staff "a1" of license 7 ("staff:7:a1") is kept apart from the same ID
// in license 8.
std::vector<std::string> PinAttemptKeys(const http::Ctx& c, int64_t licenseID, const std::string& staffID) {
  return {"staff:" + std::to_string(licenseID) + ":" + staffID, "ip:" + c.Ip()};
}

Json AuthHandler::buildStaffItem(const model::Staff& s) {
  // A failure to read the effective permissions is passed on as a 500 with its text.
  auto permissions = RefusalsAs(ErrorKind::kFailed, [&] { return perms_->GetEffectivePermissions(s.LicenseID, s.ID); });
  return dto::StaffItem(s, dto::ToAssignments(permissions));
}

void AuthHandler::answerTokens(http::Ctx& c, const service::AuthTokens& tokens) {
  // Built before anything is written, so a failed permission read cannot follow a 200.
  Json item = buildStaffItem(tokens.Staff);
  response::JSON(c, 200, dto::AuthTokenResponse(tokens, std::move(item)));
}

void AuthHandler::Login(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) Refuse(ErrorKind::kUnauthenticated, config::kNoLicenseError);
  Body body = Body::Read(c, kAuthInvalidBody);
  std::string staffID = body.Str("staffId");
  std::string pin = body.Str("pin");
  service::AuthClient client{body.Str("clientKind"), body.Str("deviceId"), body.Str("deviceName"),
                             body.Int("companionLicenseId")};
  // Checks all the reads above, so a malformed body is refused before it touches the attempt
  // limiter.
  body.Check();
  auto keys = PinAttemptKeys(c, *license, staffID);
  if (!attempts_->Allowed(keys)) Refuse(ErrorKind::kTooManyAttempts, security::kTooManyAttempts);
  security::AttemptLimiter::Attempt attempt(*attempts_, keys);
  auto tokens = RefusalsAs(ErrorKind::kUnauthenticated, [&] { return auth_->LoginDevice(*license, staffID, pin, client); });
  // Reached only when LoginDevice did not throw. It comes before the answer is built, so a failed
  // permission read does not leave a correct PIN unmarked.
  attempt.Succeeded();
  answerTokens(c, tokens);
}

void AuthHandler::Refresh(http::Ctx& c) {
  Body body = Body::Read(c, kAuthInvalidBody);
  std::string token = body.Str("refreshToken");
  body.Check();
  answerTokens(c, RefusalsAs(ErrorKind::kUnauthenticated, [&] { return auth_->Refresh(token); }));
}

void AuthHandler::Logout(http::Ctx& c) {
  RefusalsAs(ErrorKind::kUnauthenticated,
             [&] { auth_->Logout(security::NormalizeBearerToken(c.Header("Authorization"))); });
  response::JSON(c, 200, Json{{"message", "Logged out successfully"}});
}

void AuthHandler::Me(http::Ctx& c) {
  const model::Staff& staff = SignedInStaff(c);
  auto meta = c.GetAuthMeta();
  Json item = buildStaffItem(staff);
  // Both expiry times stay at their zero value when the request carries no auth metadata.
  Time access{}, refresh{};
  if (meta) {
    access = meta->AccessExpiresAt;
    refresh = meta->RefreshExpiresAt;
  }
  response::JSON(c, 200, dto::AuthMeResponse(std::move(item), staff.LicenseID, access, refresh));
}

}  // namespace pos::api::handlers
