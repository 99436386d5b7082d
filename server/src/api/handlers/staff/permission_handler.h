#pragma once
// Reading and replacing role policies and staff overrides.
#include <memory>

#include "api/http/router.h"
#include "service/staff/permission_service.h"

namespace pos::api::handlers {

class PermissionHandler {
 public:
  explicit PermissionHandler(std::shared_ptr<service::PermissionService> perms) : perms_(std::move(perms)) {}

  void GetCatalog(http::Ctx& c);
  void GetRolePolicies(http::Ctx& c);
  void UpdateRolePolicies(http::Ctx& c);
  void GetStaffPolicies(http::Ctx& c);
  void UpdateStaffPolicies(http::Ctx& c);
  void GetEffectiveStaffPermissions(http::Ctx& c);

 private:
  template <class Load>
  void answerStaffAssignments(http::Ctx& c, Load load);
  std::shared_ptr<service::PermissionService> perms_;
};

// The roles, in the order the role list shows them.
extern const char* const kStaffRoles[7];

}  // namespace pos::api::handlers
