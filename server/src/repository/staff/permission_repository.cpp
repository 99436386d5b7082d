/*
 * Lists permission policies and replaces them as whole sets, for an account or for one subject.
 * Both replacements delete first and then insert through InsertAll inside one transaction, so a
 * failed insert brings the old set back.
 */
#include "repository/staff/permission_repository.h"

namespace pos::repository {

std::vector<model::PermissionPolicy> PermissionRepository::ListByLicense(int64_t licenseID) {
  std::vector<model::PermissionPolicy> out;
  // The fixed order groups each subject's rows together.
  db_->Query(std::string("SELECT ") + model::kPermissionPolicyColumns +
                 " FROM permission_policies WHERE license_id = ? ORDER BY subject_type, subject_id, permission_key",
             {licenseID}, [&](const db::Row& r) { out.push_back(model::PermissionPolicyFromRow(r)); });
  return out;
}

std::vector<model::PermissionPolicy> PermissionRepository::ListBySubject(int64_t licenseID,
                                                                         const std::string& subjectType,
                                                                         const std::string& subjectID) {
  std::vector<model::PermissionPolicy> out;
  db_->Query(std::string("SELECT ") + model::kPermissionPolicyColumns +
                 " FROM permission_policies WHERE license_id = ? AND subject_type = ? AND subject_id = ? "
                 "ORDER BY permission_key",
             {licenseID, subjectType, subjectID},
             [&](const db::Row& r) { out.push_back(model::PermissionPolicyFromRow(r)); });
  return out;
}

void PermissionRepository::InsertAll(std::vector<model::PermissionPolicy>& rows) {
  // Opens no transaction itself; the callers' transaction is what makes the set all-or-nothing.
  for (auto& row : rows) db_->Exec(model::kPermissionPolicyInsert, model::PermissionPolicyParams(row, clock_.Now()));
}

void PermissionRepository::ReplaceLicensePolicies(int64_t licenseID, std::vector<model::PermissionPolicy> rows) {
  db_->WithTx([&] {
    // Must come before the inserts, since the new rows would match the same condition. An empty
    // list therefore leaves the account with no policies.
    db_->Exec("DELETE FROM permission_policies WHERE license_id = ?", {licenseID});
    // Overrides whatever account a row carries. The rows are the method's own copy, so the
    // caller's stay as they were.
    for (auto& r : rows) r.LicenseID = licenseID;
    InsertAll(rows);
  });
}

void PermissionRepository::ReplaceSubjectPolicies(int64_t licenseID, const std::string& subjectType,
                                                  const std::string& subjectID,
                                                  std::vector<model::PermissionPolicy> rows) {
  db_->WithTx([&] {
    // Narrowed to one subject, so policies of the account's other subjects stay.
    db_->Exec("DELETE FROM permission_policies WHERE license_id = ? AND subject_type = ? AND subject_id = ?",
              {licenseID, subjectType, subjectID});
    // Account and subject come from the arguments, so an inserted row cannot fall outside the set
    // just deleted.
    for (auto& r : rows) {
      r.LicenseID = licenseID;
      r.SubjectType = subjectType;
      r.SubjectID = subjectID;
    }
    InsertAll(rows);
  });
}

}  // namespace pos::repository
