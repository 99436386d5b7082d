#pragma once
// JSON bodies of the sign-in, staff directory and permission endpoints.
#include <string>
#include <vector>

#include "model/permission_catalog.h"
#include "model/staff.h"
#include "service/staff/auth_service.h"
#include "service/staff/permission_service.h"
#include "util/json.h"

namespace pos::api::dto {

// StaffItem: id, name, role, status, and permissions when there are any.
Json StaffItem(const model::Staff& s, const std::vector<model::PermissionAssignment>& permissions = {});
// StaffResponse: {"staff": [...]} with null for none.
Json StaffResponse(const std::vector<model::Staff>& staff);
Json AuthTokenResponse(const service::AuthTokens& t, Json staffItem);
Json AuthMeResponse(Json staffItem, int64_t licenseID, Time accessExpiresAt, Time refreshExpiresAt);

std::vector<model::PermissionAssignment> ToAssignments(const std::vector<service::EffectivePermission>& list);

}  // namespace pos::api::dto
