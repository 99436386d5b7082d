/*
 * Declares the handlers for configuration, staff list and PIN check, which share one configuration
 * service.
 */
#pragma once
// The public configuration snapshot, staff directory and PIN check.
#include <memory>

#include "api/http/router.h"
#include "security/attempt_limiter.h"
#include "service/staff/config_service.h"

namespace pos::api::handlers {

class ConfigHandler {
 public:
  ConfigHandler(std::shared_ptr<service::ConfigService> svc, std::shared_ptr<security::AttemptLimiter> pinAttempts)
      : svc_(std::move(svc)), attempts_(std::move(pinAttempts)) {}

  void GetConfigs(http::Ctx& c);
  void RefreshConfigs(http::Ctx& c);
  void GetStaff(http::Ctx& c);
  void RefreshStaff(http::Ctx& c);
  void VerifyStaffPIN(http::Ctx& c);

 private:
  std::shared_ptr<service::ConfigService> svc_;
  // Used by VerifyStaffPIN alone; the shared pointer keeps the limiter alive as long as this
  // handler, whoever else holds it.
  std::shared_ptr<security::AttemptLimiter> attempts_;
};

}  // namespace pos::api::handlers
