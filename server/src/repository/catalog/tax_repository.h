#pragma once
// The tax catalogue that the cloud account provides, one branch at a time.
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/tax.h"
#include "util/clock.h"

namespace pos::repository {

class TaxRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit TaxRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  model::Tax GetTax(const std::string& id);
  model::TaxGroup GetTaxGroup(const std::string& id);
  // With its links in sort order, each with its live tax.
  model::TaxGroup GetTaxGroupWithTaxes(const std::string& id);
  std::vector<model::TaxGroup> ListTaxGroups(const std::string& branchID);
  std::vector<model::Tax> ListTaxes(const std::string& branchID);
  // Replaces the branch's catalogue with these lists in one transaction.
  void SyncFromCloud(const std::string& branchID, std::vector<model::Tax> taxes, std::vector<model::TaxGroup> groups);

 private:
  void LoadLinks(model::TaxGroup& g);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
