#pragma once
// Products with their sizes (variants), the sizes' stock records and the add-ons.
// Reads see live rows only, related records included; deletes are soft. The
// repository checks no business rules: the product service does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/product.h"

namespace pos::repository {

// Which related records a product read loads.
struct ProductRelations {
  bool category = true;
  bool variants = true;
  bool inventory = true;  // each size's stock record (needs variants)
  bool addons = true;
};

class ProductRepository {
 public:
  explicit ProductRepository(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}

  // Inserts the product with the sizes, stock records and add-ons it carries, each
  // taking its parent's id; the category's product counter rises by 1.
  void Create(model::Product& p);
  void CreateAddon(model::ProductAddon& a);
  // When the new size is the default, the product's other sizes lose the flag first.
  void CreateVariant(model::ProductVariant& v);
  // Soft-deletes the account's product; sizes, add-ons and stock records stay. No
  // matching row is no error.
  void Delete(int64_t licenseID, const std::string& id);
  void DeleteAddon(const std::string& id);
  void DeleteVariant(const std::string& id);
  model::ProductAddon GetAddonByID(const std::string& id);
  std::vector<model::Product> GetAll(int64_t licenseID);
  std::vector<model::Product> GetByCategory(int64_t licenseID, const std::string& categoryID,
                                            ProductRelations rel = {});
  // With category, sizes and their stock records (no add-ons); NotFoundError when none.
  model::Product GetByID(const std::string& id);
  model::ProductVariant GetVariantByID(const std::string& id);
  // With category, sizes, stock records and add-ons; NotFoundError when none.
  model::Product GetWithVariants(const std::string& id);
  // The account's products, of the category when one is given, whose name matches
  // LIKE '%text%' (so "%" and "_" in the text are wildcards, as users expect of the
  // search box); an empty text matches every name.
  std::vector<model::Product> Search(int64_t licenseID, const std::string& text,
                                     const std::optional<std::string>& categoryID);
  // Writes every column of the product, and of each size, stock record and add-on it
  // carries (inserted when new). Sizes and add-ons it does not carry are left alone.
  void Update(model::Product& p);
  void UpdateAddon(model::ProductAddon& a);
  // When the size is the default, the product's other sizes lose the flag first.
  void UpdateVariant(model::ProductVariant& v);

  // Live products matching a condition on the alias p, with the chosen relations,
  // in storage order.
  std::vector<model::Product> Find(const std::string& where, const db::Params& params, ProductRelations rel);

 private:
  void SaveVariant(model::ProductVariant& v);
  std::shared_ptr<db::Database> db_;
};

}  // namespace pos::repository
