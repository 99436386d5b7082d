/*
 * Guards category calls and hands them to the repository. Each method begins with
 * config::RequireLicenseID and drops its result, so that call serves only as a gate; the
 * repository gets the licenseID argument or the category as the caller filled it.
 */
#include "service/category_service.h"

#include "config/store.h"

namespace pos::service {

void CategoryService::Create(model::Category& c) {
  config::RequireLicenseID();
  if (c.Name.empty()) Fail("category name is required");
  repo_->Create(c);
}

void CategoryService::Delete(int64_t licenseID, const std::string& id) {
  config::RequireLicenseID();
  if (id.empty()) Fail("category id is required");
  repo_->Delete(licenseID, id);
}

std::vector<model::Category> CategoryService::GetAll(int64_t licenseID) {
  config::RequireLicenseID();
  return repo_->GetAll(licenseID);
}

model::Category CategoryService::GetByID(int64_t licenseID, const std::string& id) {
  config::RequireLicenseID();
  return repo_->GetByID(licenseID, id);
}

std::vector<model::Product> CategoryService::GetProductsByCategory(int64_t licenseID, const std::string& id) {
  config::RequireLicenseID();
  if (id.empty()) Fail("category id is required");
  return repo_->GetProductsByCategory(licenseID, id);
}

// The id is tested before the name, so a category lacking both is refused for its id.
void CategoryService::Update(model::Category& c) {
  config::RequireLicenseID();
  if (c.ID.empty()) Fail("category id is required");
  if (c.Name.empty()) Fail("category name is required");
  repo_->Update(c);
}

}  // namespace pos::service
