/*
 * Reads staff through one shared query that skips deleted rows, and stores them with a single
 * insert-or-update statement. The lookups by id turn an empty result into NotFoundError, while the
 * lists return it empty.
 */
#include "repository/staff/staff_repository.h"

namespace pos::repository {

// The condition becomes part of the SQL text, so callers pass fixed text and bind the values.
std::vector<model::Staff> StaffRepository::List(const std::string& where, const db::Params& params) {
  std::vector<model::Staff> out;
  db_->Query(std::string("SELECT ") + model::kStaffColumns + " FROM staffs WHERE deleted_at IS NULL AND " + where +
                 " ORDER BY rowid",
             params, [&](const db::Row& r) { out.push_back(model::StaffFromRow(r)); });
  return out;
}

std::vector<model::Staff> StaffRepository::FindAllByLicense(int64_t licenseID) {
  return List("license_id = ?", {licenseID});
}

std::vector<model::Staff> StaffRepository::FindAllByRole(int64_t licenseID, const std::string& role) {
  return List("license_id = ? AND role = ?", {licenseID, role});
}

model::Staff StaffRepository::FindByID(const std::string& id) {
  auto list = List("id = ?", {id});
  if (list.empty()) throw NotFoundError();
  return list.front();
}

model::Staff StaffRepository::FindByIDAndLicense(int64_t licenseID, const std::string& id) {
  auto list = List("id = ? AND license_id = ?", {id, licenseID});
  if (list.empty()) throw NotFoundError();
  return list.front();
}

void StaffRepository::Upsert(model::Staff& s) {
  // Built once and reused. The account and the deletion mark are not in the update list, so a
  // known id keeps its account, and a deleted member stays deleted.
  static const std::string sql = std::string(model::kStaffInsert) +
                                 " ON CONFLICT(id) DO UPDATE SET name = excluded.name, role = excluded.role, "
                                 "status = excluded.status, pin = excluded.pin, updated_at = excluded.updated_at";
  s.UpdatedAt = clock_.Now();
  db_->Exec(sql, model::StaffParams(s, clock_.Now()));
}

}  // namespace pos::repository
