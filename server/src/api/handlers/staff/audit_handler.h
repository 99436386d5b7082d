#pragma once
#include <memory>

#include "api/http/router.h"
#include "service/staff/audit_service.h"

namespace pos::api::handlers {

// GET /v1/audit/logs: a page of the account's audit rows, newest first.
class AuditHandler {
 public:
  explicit AuditHandler(std::shared_ptr<service::AuditService> audit) : audit_(std::move(audit)) {}
  void ListLogs(http::Ctx& c);

 private:
  std::shared_ptr<service::AuditService> audit_;
};

}  // namespace pos::api::handlers
