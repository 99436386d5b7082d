/*
 * Decides whether a staff member may do something, and edits the stored policies behind that
 * decision. A check loads the staff record, splits the licence's policy rows into role and staff
 * maps, and passes them to resolveEffect, which falls back on the shared definitions. The listing
 * methods resolve the whole catalogue through the same function, so screens and guards agree.
 * Edits are normalized first, then replaced inside a transaction that checks someone can still
 * manage permissions.
 */
#include "service/staff/permission_service.h"

#include <algorithm>
#include <set>

#include "service/staff/permission_definitions.h"
#include "util/log.h"

namespace pos::service {

PermissionService::PermissionService(std::shared_ptr<db::Database> db,
                                     std::shared_ptr<repository::PermissionRepository> policies,
                                     std::shared_ptr<repository::StaffRepository> staff)
    : db_(std::move(db)), policies_(std::move(policies)), staff_(std::move(staff)) {
  // A failed load is only logged, so construction still succeeds and checks run on whatever
  // definitions memory already holds; with none, every key is denied. The handle is read through
  // db_ because the parameter has been moved from.
  try {
    LoadPermissionDefinitions(*db_);
  } catch (const std::exception& e) {
    logx::Printf("Warning: Failed to load permission definitions from config: %s", e.what());
  }
}

// "inherit" means "ask the next level", so a stored inherit row is passed over.
EffectivePermission resolveEffect(const std::string& key, const std::string& role,
                                  const std::map<std::string, std::string>& roleRows,
                                  const std::map<std::string, std::string>& staffRows) {
  // Tested before any row, so a stored allow for a key that has left the catalogue grants nothing.
  if (!isKnownPermission(key)) return {key, "deny", "default"};
  // The staff row wins over the role: staff "deny" with role "allow" gives "deny" from "staff",
  // while staff "inherit" with role "allow" gives "allow" from "role".
  if (auto s = staffRows.find(key); s != staffRows.end() && s->second != "inherit") return {key, s->second, "staff"};
  if (auto r = roleRows.find(key); r != roleRows.end() && r->second != "inherit") return {key, r->second, "role"};
  // A built-in default is also reported as "role", so the source does not tell it apart from a
  // stored role row.
  if (auto d = defaultRoleEffect(role, key); d && *d != "inherit") return {key, *d, "role"};
  return {key, "deny", "default"};
}

std::vector<model::PermissionCatalogEntry> PermissionService::Catalog() const { return currentPermissionCatalog(); }

PermissionService::Maps PermissionService::BuildMaps(int64_t licenseID, const model::Staff& staff) {
  return BuildMaps(*policies_, licenseID, staff);
}

// One pass over the licence's rows keeps those for this member's current role and for the member's
// own ID. If a key occurs twice for the same subject, the later row wins.
PermissionService::Maps PermissionService::BuildMaps(repository::PermissionRepository& policies, int64_t licenseID,
                                                     const model::Staff& staff) {
  Maps m;
  for (const auto& row : policies.ListByLicense(licenseID)) {
    if (row.SubjectType == "role" && row.SubjectID == staff.Role) m.role[row.PermissionKey] = row.Effect;
    else if (row.SubjectType == "staff" && row.SubjectID == staff.ID) m.staff[row.PermissionKey] = row.Effect;
  }
  return m;
}

model::Staff PermissionService::GetStaff(int64_t licenseID, const std::string& staffID) {
  return staff_->FindByIDAndLicense(licenseID, staffID);
}

bool PermissionService::HasPermission(int64_t licenseID, const std::string& staffID, const std::string& key) {
  if (staffID.empty()) throw Error("staff ID is required");
  // The guard of every route: read on a read-only connection (it sees every committed change
  // of staff and policies) unless the caller is inside a transaction of the writing
  // connection, whose own uncommitted changes only that connection sees.
  if (reads_ && !db_->InTx()) {
    // The lease stays in scope until the check returns, so the staff record and the policies are
    // both read through the connection it holds.
    auto lease = reads_->Take();
    repository::StaffRepository staff(lease.shared());
    repository::PermissionRepository policies(lease.shared());
    return hasPermission(staff, policies, licenseID, staffID, key);
  }
  return hasPermission(*staff_, *policies_, licenseID, staffID, key);
}

bool PermissionService::hasPermission(repository::StaffRepository& staffRepo,
                                      repository::PermissionRepository& policies, int64_t licenseID,
                                      const std::string& staffID, const std::string& key) {
  model::Staff staff = staffRepo.FindByIDAndLicense(licenseID, staffID);
  // An inactive member raises an error instead of getting false, even for an unknown key, because
  // this test comes first. Callers have to handle both outcomes.
  if (staff.Status != "active") throw Error("staff is inactive");
  // Gives the same answer resolveEffect would, but without reading the policy rows.
  if (!isKnownPermission(key)) return false;
  Maps m = BuildMaps(policies, licenseID, staff);
  return resolveEffect(key, staff.Role, m.role, m.staff).Effect == "allow";
}

// Returns one result per catalogue entry, in catalogue order. Unlike hasPermission it does not
// test the status, so an inactive member's permissions can still be listed.
std::vector<EffectivePermission> PermissionService::GetEffectivePermissions(int64_t licenseID,
                                                                            const std::string& staffID) {
  model::Staff staff = staff_->FindByIDAndLicense(licenseID, staffID);
  Maps m = BuildMaps(licenseID, staff);
  std::vector<EffectivePermission> out;
  for (const auto& e : currentPermissionCatalog()) out.push_back(resolveEffect(e.PermissionKey, staff.Role, m.role, m.staff));
  return out;
}

std::vector<EffectivePermission> PermissionService::GetRolePolicies(int64_t licenseID, const std::string& role) {
  std::map<std::string, std::string> roleRows;
  for (const auto& row : policies_->ListByLicense(licenseID))
    if (row.SubjectType == "role" && row.SubjectID == role) roleRows[row.PermissionKey] = row.Effect;
  std::vector<EffectivePermission> out;
  // The empty staff map skips the override level, so results come only from the role's rows, its
  // defaults or the final deny.
  for (const auto& e : currentPermissionCatalog()) out.push_back(resolveEffect(e.PermissionKey, role, roleRows, {}));
  return out;
}

// Lists the stored staff rows as they are, without resolving them: role effects are not mixed in,
// and a key that has left the catalogue still appears.
std::vector<model::PermissionAssignment> PermissionService::GetStaffOverrides(int64_t licenseID,
                                                                             const std::string& staffID) {
  staff_->FindByIDAndLicense(licenseID, staffID);
  std::vector<model::PermissionAssignment> out;
  for (const auto& row : policies_->ListBySubject(licenseID, "staff", staffID))
    out.push_back({row.PermissionKey, row.Effect, "staff"});
  return out;
}

// Turns a requested list into rows worth storing. For example, a=allow, a=deny, b=inherit becomes
// the single row a=allow. One unknown key or invalid effect rejects the whole list.
std::vector<model::PermissionPolicy> PermissionService::normalizeAssignments(
    int64_t licenseID, const std::string& subjectType, const std::string& subjectID,
    const std::vector<model::PermissionAssignment>& list) {
  std::set<std::string> seen;
  std::vector<model::PermissionPolicy> rows;
  for (const auto& a : list) {
    if (!isKnownPermission(a.PermissionKey)) throw Error("unknown permission key: " + a.PermissionKey);
    // The first mention of a key decides, even when it stores nothing: a=inherit followed by
    // a=allow yields no row for a.
    if (!seen.insert(a.PermissionKey).second) continue;
    // No row is needed here, since resolveEffect treats a missing row and an inherit row alike.
    if (a.Effect.empty() || a.Effect == "inherit") continue;
    if (a.Effect != "allow" && a.Effect != "deny") throw Error("invalid permission effect: " + a.Effect);
    model::PermissionPolicy p;
    p.LicenseID = licenseID;
    p.SubjectType = subjectType;
    p.SubjectID = subjectID;
    p.PermissionKey = a.PermissionKey;
    p.Effect = a.Effect;
    rows.push_back(std::move(p));
  }
  // Keys are unique by now, so the order depends only on the keys and not on how the request
  // listed them.
  std::sort(rows.begin(), rows.end(),
            [](const auto& x, const auto& y) { return x.PermissionKey < y.PermissionKey; });
  return rows;
}

// Resolves the managing key for active staff until one is allowed. Inactive members are skipped
// because hasPermission would turn them away, so they cannot count as managers.
bool PermissionService::anyoneManagesPermissions(int64_t licenseID) {
  for (const auto& staff : staff_->FindAllByLicense(licenseID)) {
    if (staff.Status != "active") continue;
    Maps m = BuildMaps(licenseID, staff);
    if (resolveEffect(kManagePermissionsKey, staff.Role, m.role, m.staff).Effect == "allow") return true;
  }
  return false;
}

void PermissionService::replaceKeepingAManager(int64_t licenseID, const std::string& subjectType,
                                               const std::string& subjectID,
                                               std::vector<model::PermissionPolicy> rows) {
  // Permissions are managed only by those who hold the key to manage them: a change that
  // leaves nobody holding it could never be undone from the till.
  db_->WithTx([&] {
    // Taken before the replacement so that only a change which removes the last manager is
    // refused. A licence that had none to begin with can still be edited.
    const bool managedBefore = anyoneManagesPermissions(licenseID);
    policies_->ReplaceSubjectPolicies(licenseID, subjectType, subjectID, std::move(rows));
    // Has to run after the replacement and inside the same transaction, so that it judges the new
    // rows. It goes through the member repositories, not the read-only connections, which would
    // not see uncommitted changes.
    if (managedBefore && !anyoneManagesPermissions(licenseID))
      Refuse(ErrorKind::kConflict, std::string("at least one active staff member must keep ") + kManagePermissionsKey);
  });
}

void PermissionService::ReplaceRolePolicies(int64_t licenseID, const std::string& role,
                                            const std::vector<model::PermissionAssignment>& assignments) {
  if (std::find(std::begin(kStaffRoles), std::end(kStaffRoles), role) == std::end(kStaffRoles))
    Refuse(ErrorKind::kNotFound, "role not found");
  // Normalizing happens before the transaction opens, so a bad list fails with nothing written.
  auto rows = normalizeAssignments(licenseID, "role", role, assignments);
  replaceKeepingAManager(licenseID, "role", role, std::move(rows));
}

// The manager rule covers single overrides too: denying the managing key to the only active member
// who holds it is refused.
void PermissionService::ReplaceStaffOverrides(int64_t licenseID, const std::string& staffID,
                                              const std::vector<model::PermissionAssignment>& assignments) {
  staff_->FindByIDAndLicense(licenseID, staffID);
  auto rows = normalizeAssignments(licenseID, "staff", staffID, assignments);
  replaceKeepingAManager(licenseID, "staff", staffID, std::move(rows));
}

// Passes the rows on without normalizing them or checking for a remaining manager. Unknown keys
// and inherit rows may therefore be among them, and resolveEffect denies the former and passes
// over the latter.
void PermissionService::SyncLicensePolicies(int64_t licenseID, std::vector<model::PermissionPolicy> rows) {
  policies_->ReplaceLicensePolicies(licenseID, std::move(rows));
}

}  // namespace pos::service
