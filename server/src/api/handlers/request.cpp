/*
 * Takes the account and the staff member from the request context, refuses as unauthenticated when
 * one is missing, and joins the staff id with a permission check to make a ShiftActor.
 */
#include "api/handlers/request.h"

namespace pos::api::handlers {

int64_t SignedInAccount(const http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) Refuse(ErrorKind::kUnauthenticated, kNoAccountInContext);
  return *license;
}

const model::Staff& SignedInStaff(const http::Ctx& c) {
  auto staff = c.GetAuthenticatedStaff();
  if (!staff) Refuse(ErrorKind::kUnauthenticated, kNoStaffInContext);
  // The context holds the record for the whole request.
  return *staff;
}

service::ShiftActor ShiftActorOf(const http::Ctx& c, service::PermissionService* perms) {
  const model::Staff& staff = SignedInStaff(c);
  service::ShiftActor actor{staff.ID, false};
  // The account is looked up only for this check, so a null perms leaves AnyShift false without
  // needing one.
  if (perms) {
    const int64_t license = SignedInAccount(c);
    actor.AnyShift =
        RefusalsAs(ErrorKind::kForbidden, [&] { return perms->HasPermission(license, staff.ID, "shifts.close.any"); });
  }
  return actor;
}

}  // namespace pos::api::handlers
