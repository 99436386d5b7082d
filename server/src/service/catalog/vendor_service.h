#pragma once
// Vendors (suppliers) of the configured account.
#include <memory>
#include <string>
#include <vector>

#include "repository/catalog/vendor_repository.h"

namespace pos::service {

class VendorService {
 public:
  explicit VendorService(std::shared_ptr<repository::VendorRepository> repo) : repo_(std::move(repo)) {}

  // Checks the name, sets the account, inserts; returns the vendor read back.
  model::Supplier Create(model::Supplier v);
  void Delete(const std::string& id);
  std::vector<model::Supplier> GetAll();
  model::Supplier GetByID(const std::string& id);
  // Replaces every field of the account's vendor with v's id (its creation time is
  // kept); returns the vendor read back.
  model::Supplier Update(model::Supplier v);

 private:
  std::shared_ptr<repository::VendorRepository> repo_;
};

}  // namespace pos::service
