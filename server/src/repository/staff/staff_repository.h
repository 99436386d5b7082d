#pragma once
// Staff members, as the cloud account supplies them. Reads skip deleted staff.
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/staff.h"
#include "util/clock.h"

namespace pos::repository {

class StaffRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit StaffRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  std::vector<model::Staff> FindAllByLicense(int64_t licenseID);
  std::vector<model::Staff> FindAllByRole(int64_t licenseID, const std::string& role);
  model::Staff FindByID(const std::string& id);  // any account
  model::Staff FindByIDAndLicense(int64_t licenseID, const std::string& id);
  // Inserts; for a known id updates only name, role, status, pin and updated_at.
  void Upsert(model::Staff& s);

 private:
  std::vector<model::Staff> List(const std::string& where, const db::Params& params);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
