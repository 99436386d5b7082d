#pragma once
// The taxes and tax groups of the branch the configuration names (branch_id); none
// while no branch is configured.
#include <memory>
#include <vector>

#include "db/sqlite.h"
#include "model/tax.h"
#include "repository/catalog/tax_repository.h"

namespace pos::service {

class TaxService {
 public:
  TaxService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::TaxRepository> taxes)
      : db_(std::move(db)), taxes_(std::move(taxes)) {}
  std::vector<model::Tax> ListTaxes();
  std::vector<model::TaxGroup> ListTaxGroups();

 private:
  std::string Branch();
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::TaxRepository> taxes_;
};

}  // namespace pos::service
