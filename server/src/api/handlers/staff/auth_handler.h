#pragma once
// Staff sign-in, token refresh, sign-out and the current session.
#include <memory>

#include "api/http/router.h"
#include "security/attempt_limiter.h"
#include "service/staff/auth_service.h"
#include "service/staff/permission_service.h"

namespace pos::api::handlers {

class AuthHandler {
 public:
  AuthHandler(std::shared_ptr<service::AuthService> auth, std::shared_ptr<service::PermissionService> perms,
              std::shared_ptr<security::AttemptLimiter> pinAttempts)
      : auth_(std::move(auth)), perms_(std::move(perms)), attempts_(std::move(pinAttempts)) {}

  void Login(http::Ctx& c);
  void Refresh(http::Ctx& c);
  void Logout(http::Ctx& c);
  void Me(http::Ctx& c);

 private:
  Json buildStaffItem(const model::Staff& s);
  // 200 with the token pair and the staff member's item (login and refresh answer alike).
  void answerTokens(http::Ctx& c, const service::AuthTokens& tokens);
  std::shared_ptr<service::AuthService> auth_;
  std::shared_ptr<service::PermissionService> perms_;
  std::shared_ptr<security::AttemptLimiter> attempts_;
};

}  // namespace pos::api::handlers
