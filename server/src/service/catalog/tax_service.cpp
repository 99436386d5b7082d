/*
 * Both lists read the branch id from the configuration on every call, so a changed branch applies
 * to the next one, and a blank id never reaches the repository.
 */
#include "service/catalog/tax_service.h"

#include "config/store.h"
#include "util/strings.h"

namespace pos::service {

std::string TaxService::Branch() { return Trim(config::GetConfigValue(*db_, "branch_id").value); }

std::vector<model::Tax> TaxService::ListTaxes() {
  std::string branch = Branch();
  if (branch.empty()) return {};
  return taxes_->ListTaxes(branch);
}

std::vector<model::TaxGroup> TaxService::ListTaxGroups() {
  std::string branch = Branch();
  if (branch.empty()) return {};
  return taxes_->ListTaxGroups(branch);
}

}  // namespace pos::service
