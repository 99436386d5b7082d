#pragma once
// Per-account permission policy rows for roles and single staff members.
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/staff.h"
#include "util/clock.h"

namespace pos::repository {

class PermissionRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit PermissionRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  std::vector<model::PermissionPolicy> ListByLicense(int64_t licenseID);
  std::vector<model::PermissionPolicy> ListBySubject(int64_t licenseID, const std::string& subjectType,
                                                     const std::string& subjectID);
  // All-or-nothing: delete the account's rows, insert the given ones under it.
  void ReplaceLicensePolicies(int64_t licenseID, std::vector<model::PermissionPolicy> rows);
  // All-or-nothing: delete the subject's rows, insert the given ones under it.
  void ReplaceSubjectPolicies(int64_t licenseID, const std::string& subjectType, const std::string& subjectID,
                              std::vector<model::PermissionPolicy> rows);

 private:
  void InsertAll(std::vector<model::PermissionPolicy>& rows);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
