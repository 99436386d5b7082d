#pragma once
// The guards in front of routes, and the audit of mutations.
#include <memory>
#include <string>

#include "api/http/router.h"
#include "util/clock.h"

namespace pos::db {
class Database;  // held, never reached into, by the frame
}  // namespace pos::db

namespace pos::service {
class PermissionService;
class ShiftService;
}  // namespace pos::service

namespace pos::api::http {

// 401 without an account or a signed-in staff member; 403 with the service's
// error text, or "Forbidden" when the staff member lacks the key.
Handler RequirePermission(std::shared_ptr<service::PermissionService> perms, std::string key);

// The guard of closing a shift: shifts.close.any passes for any shift id; otherwise
// the shift must exist (404 "shift not found") and be the caller's own, and the
// caller must hold shifts.close.self; anything else is 403 "Forbidden".
Handler RequireShiftClosePermission(std::shared_ptr<service::PermissionService> perms,
                                    std::shared_ptr<service::ShiftService> shifts);

// Records every authenticated POST, PUT, PATCH and DELETE after it ran, at the clock's time.
Handler AuditMutations(std::shared_ptr<db::Database> db, const TimeSource& clock);

bool isAuditedMethod(const std::string& method);
std::string auditAction(const std::string& method);
// (resource, identifier) of a request's matched route.
std::pair<std::string, std::optional<std::string>> auditTarget(const Ctx& c);

// The staff identifier stored on the request by authentication ("" when none).
std::string AuthenticatedStaffID(const Ctx& c);

}  // namespace pos::api::http
