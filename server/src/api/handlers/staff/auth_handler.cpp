#include "api/handlers/staff/auth_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "config/store.h"
#include "security/token.h"

namespace pos::api::handlers {

namespace auth_handler {
constexpr const char* kInvalidBody = "Invalid request body";
}  // namespace auth_handler

Json AuthHandler::buildStaffItem(const model::Staff& s) {
  // A failure to read the effective permissions is passed on as a 500 with its text.
  auto permissions = RefusalsAs(ErrorKind::kFailed, [&] { return perms_->GetEffectivePermissions(s.LicenseID, s.ID); });
  return dto::StaffItem(s, dto::ToAssignments(permissions));
}

void AuthHandler::answerTokens(http::Ctx& c, const service::AuthTokens& tokens) {
  Json item = buildStaffItem(tokens.Staff);
  response::JSON(c, 200, dto::AuthTokenResponse(tokens, std::move(item)));
}

void AuthHandler::Login(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) Refuse(ErrorKind::kUnauthenticated, config::kNoLicenseError);
  Body body = Body::Read(c, auth_handler::kInvalidBody);
  std::string staffID = body.Str("staffId");
  std::string pin = body.Str("pin");
  service::AuthClient client{body.Str("clientKind"), body.Str("deviceId"), body.Str("deviceName"),
                             body.Int("companionLicenseId")};
  body.Check();
  // Reserved before the PIN is tested, so that parallel guesses cannot pass the limit.
  auto reservation = attempts_->Reserve(security::PinAttemptKeys(*license, staffID, c.Ip()));
  if (!reservation) Refuse(ErrorKind::kTooManyAttempts, security::kTooManyAttempts);
  security::AttemptLimiter::Attempt attempt(*attempts_, std::move(*reservation));
  service::AuthTokens tokens;
  try {
    tokens = RefusalsAs(ErrorKind::kUnauthenticated, [&] { return auth_->LoginDevice(*license, staffID, pin, client); });
  } catch (const KindError& e) {
    // A database that could not serve the sign-in (503) judged no PIN: nothing counts.
    if (e.kind() == ErrorKind::kUnavailable) attempt.Uncounted();
    throw;
  }
  attempt.Succeeded();
  answerTokens(c, tokens);
}

void AuthHandler::Refresh(http::Ctx& c) {
  Body body = Body::Read(c, auth_handler::kInvalidBody);
  std::string token = body.Str("refreshToken");
  body.Check();
  answerTokens(c, RefusalsAs(ErrorKind::kUnauthenticated, [&] { return auth_->Refresh(token); }));
}

void AuthHandler::Logout(http::Ctx& c) {
  // The session the authentication step found for the bearer token, by its id: the token may
  // have been rotated by a refresh since, and the session ends all the same.
  auto meta = c.GetAuthMeta();
  if (!meta) Refuse(ErrorKind::kUnauthenticated, "Missing authenticated staff");
  RefusalsAs(ErrorKind::kUnauthenticated, [&] { auth_->Logout(meta->SessionID); });
  response::JSON(c, 200, Json{{"message", "Logged out successfully"}});
}

void AuthHandler::Me(http::Ctx& c) {
  const model::Staff& staff = SignedInStaff(c);
  auto meta = c.GetAuthMeta();
  Json item = buildStaffItem(staff);
  Time access{}, refresh{};
  if (meta) {
    access = meta->AccessExpiresAt;
    refresh = meta->RefreshExpiresAt;
  }
  response::JSON(c, 200, dto::AuthMeResponse(std::move(item), staff.LicenseID, access, refresh));
}

}  // namespace pos::api::handlers
