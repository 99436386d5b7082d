/*
 * Reads and replaces permission assignments for roles and for single staff members. Apart from the
 * plain catalogue read, each handler takes the signed-in account first and passes it to the
 * permission service with the role or staff ID. Both updates read the stored assignments back
 * after the write, so the answer shows what the service now holds, not what was sent.
 */
#include "api/handlers/staff/permission_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/body.h"
#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "util/strings.h"

namespace pos::api::handlers {

// GetRolePolicies walks this array, so its order is the order of the answer. The size is repeated
// in the header's extern declaration, and the two must change together.
const char* const kStaffRoles[7] = {"owner", "manager", "cashier", "waiter", "delivery_person", "cook", "inventory"};

namespace permission_handler {

Json RoleSet(const std::string& role, const std::vector<service::EffectivePermission>& list) {
  return Json{{"role", role}, {"policies", model::AssignmentsToJson(dto::ToAssignments(list))}};
}

// The submitted policies; 400 "Invalid request body" when the body cannot be read.
std::vector<model::PermissionAssignment> ReadAssignments(const http::Ctx& c) {
  Body body = Body::Read(c, "Invalid request body");
  std::vector<model::PermissionAssignment> out;
  const Json* list = body.Raw("policies");
  // Without the field the result is an empty list, which the update handlers pass to the replace
  // call like any other list.
  if (!list) return out;
  if (!list->is_array()) body.Refuse();
  for (const auto& e : *list) {
    if (!e.is_object()) body.Refuse();
    model::PermissionAssignment a;
    // Both fields follow the same path: absent or null keeps the member's default, and a value
    // that is not a string refuses the whole body. So {"permissionKey": "a", "effect": null}
    // yields the key "a" with a default Effect; the values themselves are not checked here.
    for (auto [key, field] : {std::pair{"permissionKey", &a.PermissionKey}, std::pair{"effect", &a.Effect}}) {
      auto it = e.find(key);
      if (it == e.end() || it->is_null()) continue;
      if (!it->is_string()) body.Refuse();
      *field = it->get<std::string>();
    }
    out.push_back(std::move(a));  // a submitted source is ignored
  }
  return out;
}

Json StaffPermissions(const std::string& staffID, const std::string& role,
                      const std::vector<model::PermissionAssignment>& policies, bool withCatalog,
                      const std::vector<model::PermissionCatalogEntry>& catalog) {
  Json j{{"staffId", staffID}, {"role", role}, {"policies", model::AssignmentsToJson(policies)}};
  // An empty catalogue is left out even when asked for, so a client must accept an answer without
  // the key.
  if (withCatalog && !catalog.empty()) j["catalog"] = model::CatalogToJson(catalog);
  return j;
}

std::string RequiredStaffID(const http::Ctx& c) {
  std::string staffID = c.Param("staffId");
  if (staffID.empty()) Invalid("Staff ID is required");
  return staffID;
}

// A read of one staff member's permissions: a staff member outside the account is 404
// "Staff not found", any other failure the plain 500.
template <class Read>
auto StaffPermissionRead(Read&& read) -> decltype(read()) {
  // NotFoundAs has to be the inner call: it must see a missing staff member before HideRefusals
  // turns the failure into the plain 500.
  return HideRefusals([&] { return NotFoundAs("Staff not found", std::forward<Read>(read)); });
}

}  // namespace permission_handler

void PermissionHandler::GetCatalog(http::Ctx& c) {
  response::JSON(c, 200, Json{{"catalog", model::CatalogToJson(perms_->Catalog())}});
}

void PermissionHandler::GetRolePolicies(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  Json roles = Json::array();
  // One service read per role, seven for each request; a failure on one role ends the whole
  // answer, so no partial list is sent.
  for (const char* role : kStaffRoles)
    roles.push_back(
        permission_handler::RoleSet(role, HideRefusals([&] { return perms_->GetRolePolicies(license, role); })));
  response::JSON(c, 200, Json{{"catalog", model::CatalogToJson(perms_->Catalog())}, {"roles", roles}});
}

void PermissionHandler::UpdateRolePolicies(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string role = Trim(c.Param("role"));
  if (role.empty()) Invalid("Role is required");
  auto assignments = permission_handler::ReadAssignments(c);
  // Not wrapped, so a refusal of the replacement leaves this handler as the service threw it,
  // unlike one from the read-back below.
  perms_->ReplaceRolePolicies(license, role, assignments);
  response::JSON(
      c, 200, permission_handler::RoleSet(role, HideRefusals([&] { return perms_->GetRolePolicies(license, role); })));
}

// Answers one staff member's assignments, as `load` reads them, with the permission catalogue.
template <class Load>
void PermissionHandler::answerStaffAssignments(http::Ctx& c, Load load) {
  const int64_t license = SignedInAccount(c);
  std::string staffID = permission_handler::RequiredStaffID(c);
  // Read for the role, which the answer carries; it also settles the 404 before load runs.
  model::Staff s = permission_handler::StaffPermissionRead([&] { return perms_->GetStaff(license, staffID); });
  auto assignments = permission_handler::StaffPermissionRead([&] { return load(license, staffID); });
  response::JSON(c, 200, permission_handler::StaffPermissions(staffID, s.Role, assignments, true, perms_->Catalog()));
}

void PermissionHandler::GetStaffPolicies(http::Ctx& c) {
  answerStaffAssignments(
      c, [&](int64_t license, const std::string& staffID) { return perms_->GetStaffOverrides(license, staffID); });
}

void PermissionHandler::UpdateStaffPolicies(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  std::string staffID = permission_handler::RequiredStaffID(c);
  // Looked up before the body is read, so an unknown staff member gets the 404 even when the body
  // is malformed.
  model::Staff s = permission_handler::StaffPermissionRead([&] { return perms_->GetStaff(license, staffID); });
  auto assignments = permission_handler::ReadAssignments(c);
  // The staff member can disappear between the lookup and this write, so the not-found case needs
  // the same wording again.
  NotFoundAs("Staff not found", [&] { perms_->ReplaceStaffOverrides(license, staffID, assignments); });
  auto stored = HideRefusals([&] { return perms_->GetStaffOverrides(license, staffID); });
  response::JSON(c, 200, permission_handler::StaffPermissions(staffID, s.Role, stored, false, {}));
}

// Differs from GetStaffPolicies only in the load step: effective permissions are converted to
// assignments, which gives both answers the same shape.
void PermissionHandler::GetEffectiveStaffPermissions(http::Ctx& c) {
  answerStaffAssignments(c, [&](int64_t license, const std::string& staffID) {
    return dto::ToAssignments(perms_->GetEffectivePermissions(license, staffID));
  });
}

}  // namespace pos::api::handlers
