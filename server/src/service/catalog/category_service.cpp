/*
 * Guards the category repository: each operation first requires a configured license, and the two
 * writes also trim the name and check the fields before the repository is called. Create and
 * Update work on the caller's record in place, so the caller sees the trimmed name afterwards.
 */
#include "service/catalog/category_service.h"

#include "config/store.h"
#include "service/catalog/catalog_names.h"
#include "service/limits.h"

namespace pos::service {

void CategoryService::checkFields(const model::Category& c) {
  CheckTextLength("name", c.Name, kMaxNameLength);
  CheckTextLength("description", c.Description, kMaxNoteLength);
  CheckTextLength("imageUrl", c.ImageURL, kMaxURLLength);
  CheckTextLength("printer", c.Printer, kMaxNameLength);
  CheckWithin("displayOrder", c.DisplayOrder, kMaxDisplayOrder);
  if (!c.ParentID) return;
  // The parent must be a live category of the account, and never the category itself or
  // one of its own subcategories: the tree would become a loop.
  std::string at = *c.ParentID;
  // Climbs from the proposed parent towards the root. With A above B, moving A under B starts at
  // B, reaches A and is refused. A new category with an empty ID can match no step.
  for (size_t depth = 0;; ++depth) {
    if (!c.ID.empty() && at == c.ID) Invalid("parentId cannot be the category itself or one of its subcategories");
    std::optional<std::string> up;
    try {
      up = repo_->ParentOf(c.LicenseID, at);
    } catch (const NotFoundError&) {
      if (depth == 0) Invalid("parentId does not name a category");
      break;  // a chain that ends at a deleted category ends there
    }
    // The cap ends the climb if stored categories already form a loop that does not contain this
    // one.
    if (!up || depth > 10000) break;
    at = *up;
  }
  if (repo_->NameTaken(c.LicenseID, *c.ParentID, c.Name, c.ID))
    Refuse(ErrorKind::kConflict, "a category with this name already exists under this parent");
}

void CategoryService::Create(model::Category& c) {
  config::RequireLicenseID();
  // Trimming comes first so that the length limit and the duplicate check in checkFields see the
  // name that will be stored.
  c.Name = CatalogName(c.Name, "category name is required");
  checkFields(c);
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

void CategoryService::Update(model::Category& c) {
  config::RequireLicenseID();
  if (c.ID.empty()) Fail("category id is required");
  c.Name = CatalogName(c.Name, "category name is required");
  checkFields(c);
  repo_->Update(c);
}

}  // namespace pos::service
