#pragma once
// The guards in front of routes, and the audit of mutations.
#include <memory>
#include <string>

#include "api/http/router.h"
#include "db/sqlite.h"

namespace pos::service {
class PermissionService;
}

namespace pos::api::http {

// 401 without an account or a signed-in staff member; 403 with the service's
// error text, or "Forbidden" when the staff member lacks the key.
Handler RequirePermission(std::shared_ptr<service::PermissionService> perms, std::string key);

// Records every authenticated POST, PUT, PATCH and DELETE after it ran.
Handler AuditMutations(std::shared_ptr<db::Database> db);

bool isAuditedMethod(const std::string& method);
std::string auditAction(const std::string& method);
// (resource, identifier) of a request's matched route.
std::pair<std::string, std::optional<std::string>> auditTarget(const Ctx& c);

// The staff identifier stored on the request by authentication ("" when none).
std::string AuthenticatedStaffID(const Ctx& c);

}  // namespace pos::api::http
