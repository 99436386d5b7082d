#pragma once
// Product categories: a thin layer over the repository with its name checks. Every
// operation works in the account its caller gives (a category carries its own) and
// refuses with "license ID is not configured" while the shop has no account.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "repository/catalog/category_repository.h"

namespace pos::service {

class CategoryService {
 public:
  explicit CategoryService(std::shared_ptr<repository::CategoryRepository> repo) : repo_(std::move(repo)) {}

  // The caller sets the account. An empty name (not trimmed) is refused.
  void Create(model::Category& c);
  // Its products lose the category in the same transaction.
  void Delete(int64_t licenseID, const std::string& id);
  std::vector<model::Category> GetAll(int64_t licenseID);
  model::Category GetByID(int64_t licenseID, const std::string& id);
  std::vector<model::Product> GetProductsByCategory(int64_t licenseID, const std::string& id);
  // Writes every field of the category of its account.
  void Update(model::Category& c);

 private:
  // Lengths, display order, and a parent that exists and keeps the tree free of loops.
  void checkFields(const model::Category& c);
  std::shared_ptr<repository::CategoryRepository> repo_;
};

}  // namespace pos::service
