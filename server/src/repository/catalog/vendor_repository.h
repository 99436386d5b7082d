#pragma once
// Vendors (suppliers) of an account. Reads see live rows only; deletes are soft.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/purchase.h"
#include "util/clock.h"

namespace pos::repository {

class VendorRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit VendorRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  void Create(model::Supplier& v);
  // NotFoundError when the account has no such live vendor.
  void Delete(int64_t licenseID, const std::string& id);
  // By name, active and inactive alike.
  std::vector<model::Supplier> GetAll(int64_t licenseID);
  model::Supplier GetByID(int64_t licenseID, const std::string& id);
  // Writes every field of v (empty ones included) to the account's live vendor with
  // v's id, keeping its creation time; NotFoundError when there is none.
  void Update(int64_t licenseID, model::Supplier& v);

 private:
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
