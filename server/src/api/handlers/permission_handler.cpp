/*
 * Lets clients read the permission catalogue and read or replace the policies of roles and staff
 * members within the license of the request. An update parses the body with ReadAssignments, gives
 * the list to perms_ as a replacement and reads the stored policies back for the reply. The two
 * staff reads share answerStaffAssignments and differ only in the loader they pass.
 */
#include "api/handlers/permission_handler.h"

#include "api/dto/auth_dto.h"
#include "api/handlers/body.h"
#include "api/response/envelope.h"
#include "util/strings.h"

namespace pos::api::handlers {

// This order is also the order of the roles in the GetRolePolicies reply.
const char* const kStaffRoles[7] = {"owner", "manager", "cashier", "waiter", "delivery_person", "cook", "inventory"};

namespace {

Json RoleSet(const std::string& role, const std::vector<service::EffectivePermission>& list) {
  // nlohmann builds an object, not an array, from a braced list of pairs that each start with a
  // string.
  return Json{{"role", role}, {"policies", model::AssignmentsToJson(dto::ToAssignments(list))}};
}

// The submitted policies; nullopt when the body cannot be read.
std::optional<std::vector<model::PermissionAssignment>> ReadAssignments(const http::Ctx& c) {
  auto body = Body::Of(c);
  if (!body) return std::nullopt;
  std::vector<model::PermissionAssignment> out;
  const Json* list = body->Raw("policies");
  // A body without policies gives an empty list, not nullopt, and the update handlers pass it on
  // as the complete new set.
  if (!list) return out;
  if (!list->is_array()) return std::nullopt;
  for (const auto& e : *list) {
    if (!e.is_object()) return std::nullopt;
    model::PermissionAssignment a;
    // Each pair ties a JSON key to the address of the field it fills. An absent or null value
    // leaves the field as it was created, while a number or other type rejects the whole body.
    for (auto [key, field] : {std::pair{"permissionKey", &a.PermissionKey}, std::pair{"effect", &a.Effect}}) {
      auto it = e.find(key);
      if (it == e.end() || it->is_null()) continue;
      if (!it->is_string()) return std::nullopt;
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
  // With nothing to list the key is left out altogether, so no empty catalogue is sent.
  if (withCatalog && !catalog.empty()) j["catalog"] = model::CatalogToJson(catalog);
  return j;
}

}  // namespace

void PermissionHandler::GetCatalog(http::Ctx& c) {
  response::JSON(c, 200, Json{{"catalog", model::CatalogToJson(perms_->Catalog())}});
}

void PermissionHandler::GetRolePolicies(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  Json roles = Json::array();
  try {
    // Makes one service call per role. The reply is written only after the loop, so a failure
    // midway sends no partial list.
    for (const char* role : kStaffRoles) roles.push_back(RoleSet(role, perms_->GetRolePolicies(*license, role)));
  } catch (const std::exception&) {
    return response::InternalError(c);
  }
  response::JSON(c, 200, Json{{"catalog", model::CatalogToJson(perms_->Catalog())}, {"roles", roles}});
}

void PermissionHandler::UpdateRolePolicies(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string role = Trim(c.Param("role"));
  if (role.empty()) return response::Error(c, 400, "Role is required");
  auto assignments = ReadAssignments(c);
  if (!assignments) return response::Error(c, 400, "Invalid request body");
  // A false result ends the request, so the read below runs only after the replacement went
  // through.
  if (!response::RanOr400(c, [&] { perms_->ReplaceRolePolicies(*license, role, *assignments); })) return;
  try {
    response::JSON(c, 200, RoleSet(role, perms_->GetRolePolicies(*license, role)));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

// Answers one staff member's assignments, as `load` reads them, with the permission catalogue.
template <class Load>
void PermissionHandler::answerStaffAssignments(http::Ctx& c, Load load) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string staffID = c.Param("staffId");
  if (staffID.empty()) return response::Error(c, 400, "Staff ID is required");
  try {
    // Supplies the role and stops an unknown staff member before load runs. load is called inside
    // the same try, so its exceptions are answered the same way.
    model::Staff s = perms_->GetStaff(*license, staffID);
    response::JSON(c, 200, StaffPermissions(staffID, s.Role, load(*license, staffID), true, perms_->Catalog()));
  } catch (const NotFoundError&) {
    response::NotFound(c, "Staff");
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void PermissionHandler::GetStaffPolicies(http::Ctx& c) {
  answerStaffAssignments(
      c, [&](int64_t license, const std::string& staffID) { return perms_->GetStaffOverrides(license, staffID); });
}

void PermissionHandler::UpdateStaffPolicies(http::Ctx& c) {
  auto license = c.GetLicenseID();
  if (!license) return response::Error(c, 400, "License ID not found in context");
  std::string staffID = c.Param("staffId");
  if (staffID.empty()) return response::Error(c, 400, "Staff ID is required");
  model::Staff s;
  // The staff member is looked up before the body is read, so an unknown ID answers 404 even when
  // the body is malformed.
  try {
    s = perms_->GetStaff(*license, staffID);
  } catch (const NotFoundError&) {
    return response::NotFound(c, "Staff");
  } catch (const std::exception&) {
    return response::InternalError(c);
  }
  auto assignments = ReadAssignments(c);
  if (!assignments) return response::Error(c, 400, "Invalid request body");
  try {
    perms_->ReplaceStaffOverrides(*license, staffID, *assignments);
  } catch (const NotFoundError&) {
    return response::NotFound(c, "Staff");
  } catch (const std::exception& e) {
    // The 400 is only for errors that AnsweredRefusal left unanswered, so a request does not get
    // two replies.
    if (!response::AnsweredRefusal(c, e)) response::Error(c, 400, e.what());
    return;
  }
  try {
    // The role is the one read before the update, while the overrides are read afresh. A failure
    // here concerns the reply only; the replacement has already been made.
    response::JSON(c, 200, StaffPermissions(staffID, s.Role, perms_->GetStaffOverrides(*license, staffID), false, {}));
  } catch (const std::exception&) {
    response::InternalError(c);
  }
}

void PermissionHandler::GetEffectiveStaffPermissions(http::Ctx& c) {
  answerStaffAssignments(c, [&](int64_t license, const std::string& staffID) {
    // Effective permissions are a different type from the stored overrides, so they are converted
    // to the assignments StaffPermissions expects.
    return dto::ToAssignments(perms_->GetEffectivePermissions(license, staffID));
  });
}

}  // namespace pos::api::handlers
