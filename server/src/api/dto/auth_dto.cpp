/*
 * Builds the JSON answers for sign-in, the current session and the staff list. StaffItem makes the
 * record of one person; StaffResponse collects such records, while the two session answers take
 * one ready-made and move it in.
 */
#include "api/dto/auth_dto.h"

namespace pos::api::dto {

Json StaffItem(const model::Staff& s, const std::vector<model::PermissionAssignment>& permissions) {
  Json j{{"id", s.ID}, {"name", s.Name}, {"role", s.Role}, {"status", s.Status}};
  if (!permissions.empty()) j["permissions"] = model::AssignmentsToJson(permissions);
  return j;
}

Json StaffResponse(const std::vector<model::Staff>& staff) {
  // Without this return an empty list would go out as [] instead of null.
  if (staff.empty()) return Json{{"staff", nullptr}};
  Json list = Json::array();
  // No permissions are passed, so entries of the list carry no "permissions" key.
  for (const auto& s : staff) list.push_back(StaffItem(s));
  return Json{{"staff", list}};
}

Json AuthTokenResponse(const service::AuthTokens& t, Json staffItem) {
  return Json{{"accessToken", t.AccessToken},
              {"refreshToken", t.RefreshToken},
              {"accessExpiresAt", FormatRFC3339(t.AccessExpiresAt)},
              {"refreshExpiresAt", FormatRFC3339(t.RefreshExpiresAt)},
              {"staff", std::move(staffItem)}};
}

Json AuthMeResponse(Json staffItem, int64_t licenseID, Time accessExpiresAt, Time refreshExpiresAt) {
  return Json{{"staff", std::move(staffItem)},
              {"licenseId", licenseID},
              {"accessExpiresAt", FormatRFC3339(accessExpiresAt)},
              {"refreshExpiresAt", FormatRFC3339(refreshExpiresAt)}};
}

std::vector<model::PermissionAssignment> ToAssignments(const std::vector<service::EffectivePermission>& list) {
  std::vector<model::PermissionAssignment> out;
  out.reserve(list.size());
  // The three values are matched by position, so their order must follow the fields of
  // PermissionAssignment.
  for (const auto& e : list) out.push_back({e.PermissionKey, e.Effect, e.Source});
  return out;
}

}  // namespace pos::api::dto
