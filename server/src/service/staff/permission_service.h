#pragma once
// Whether a staff member holds a permission key: a staff override, else the
// role's policy row, else the cloud's default for the role, else deny. Only the
// exact effect "allow" grants; a key the catalogue does not hold is denied.
#include <memory>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "model/permission_catalog.h"
#include "repository/staff/permission_repository.h"
#include "repository/staff/staff_repository.h"

namespace pos::service {

// The roles a staff member can have; a policy for any other role is refused as not found.
inline constexpr const char* kStaffRoles[] = {"owner",           "manager", "cashier",  "waiter",
                                              "delivery_person", "cook",    "inventory"};
// The key that lets a staff member change permissions; someone active must always hold it.
inline constexpr const char* kManagePermissionsKey = "settings.permissions.manage";

struct EffectivePermission {
  std::string PermissionKey;
  std::string Effect;
  std::string Source;  // "staff", "role" or "default"
};

class PermissionService {
 public:
  PermissionService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::PermissionRepository> policies,
                    std::shared_ptr<repository::StaffRepository> staff);

  // HasPermission reads the staff member and the policies through these read-only
  // connections when given (the server gives them; the writing connection otherwise).
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

  std::vector<model::PermissionCatalogEntry> Catalog() const;
  std::vector<EffectivePermission> GetEffectivePermissions(int64_t licenseID, const std::string& staffID);
  std::vector<EffectivePermission> GetRolePolicies(int64_t licenseID, const std::string& role);
  model::Staff GetStaff(int64_t licenseID, const std::string& staffID);
  std::vector<model::PermissionAssignment> GetStaffOverrides(int64_t licenseID, const std::string& staffID);
  bool HasPermission(int64_t licenseID, const std::string& staffID, const std::string& key);
  void ReplaceRolePolicies(int64_t licenseID, const std::string& role,
                           const std::vector<model::PermissionAssignment>& assignments);
  void ReplaceStaffOverrides(int64_t licenseID, const std::string& staffID,
                             const std::vector<model::PermissionAssignment>& assignments);
  void SyncLicensePolicies(int64_t licenseID, std::vector<model::PermissionPolicy> rows);

 private:
  struct Maps {
    std::map<std::string, std::string> role;
    std::map<std::string, std::string> staff;
  };
  Maps BuildMaps(int64_t licenseID, const model::Staff& staff);
  static Maps BuildMaps(repository::PermissionRepository& policies, int64_t licenseID, const model::Staff& staff);
  static bool hasPermission(repository::StaffRepository& staff, repository::PermissionRepository& policies,
                            int64_t licenseID, const std::string& staffID, const std::string& key);
  bool anyoneManagesPermissions(int64_t licenseID);
  void replaceKeepingAManager(int64_t licenseID, const std::string& subjectType, const std::string& subjectID,
                              std::vector<model::PermissionPolicy> rows);
  std::vector<model::PermissionPolicy> normalizeAssignments(int64_t licenseID, const std::string& subjectType,
                                                            const std::string& subjectID,
                                                            const std::vector<model::PermissionAssignment>& list);
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::PermissionRepository> policies_;
  std::shared_ptr<repository::StaffRepository> staff_;
  std::shared_ptr<db::ReadConnections> reads_;
};

// The effect of one key for a role and a staff member's override map.
EffectivePermission resolveEffect(const std::string& key, const std::string& role,
                                  const std::map<std::string, std::string>& roleRows,
                                  const std::map<std::string, std::string>& staffRows);

}  // namespace pos::service
