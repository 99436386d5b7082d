/*
 * Reads and writes an account's categories through SQL built from the category record's column
 * list. GetAll and GetByID first gather the categories, then pass pointers to them to
 * LoadLiveProductCounts, which counts for the whole batch. Lookups of a single category throw
 * NotFoundError when no live row matches.
 */
#include "repository/catalog/category_repository.h"

#include "db/statements.h"
#include "repository/catalog/product_repository.h"
#include "repository/relation_loading.h"

namespace pos::repository {

void CategoryRepository::Create(model::Category& c) {
  db_->Exec(model::kCategoryInsert, model::CategoryParams(c, clock_.Now()));
}

void CategoryRepository::Delete(int64_t licenseID, const std::string& id) {
  db_->WithTx([&] {
    const Time now = clock_.Now();
    db_->Exec("UPDATE categories SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
              {now, id, licenseID});
    // Runs even when the first statement matched nothing, and covers the category's deleted
    // products too, as it does not test their deleted_at.
    db_->Exec("UPDATE products SET category_id = NULL, updated_at = ? WHERE license_id = ? AND category_id = ?",
              {now, licenseID, id});
  });
}

std::vector<model::Category> CategoryRepository::GetAll(int64_t licenseID) {
  static const std::string sql = std::string("SELECT ") + model::kCategoryColumns +
                                 " FROM categories WHERE license_id = ? AND deleted_at IS NULL "
                                 "ORDER BY display_order, rowid";
  std::vector<model::Category> out;
  db_->Query(sql, {licenseID}, [&](const db::Row& r) { out.push_back(model::CategoryFromRow(r)); });
  std::vector<model::Category*> counted;
  // The pointers are taken only once the list is complete, because a push_back that reallocates
  // would leave earlier ones dangling.
  for (auto& c : out) counted.push_back(&c);
  LoadLiveProductCounts(*db_, licenseID, counted);
  return out;
}

model::Category CategoryRepository::GetByID(int64_t licenseID, const std::string& id) {
  static const std::string one = std::string("SELECT ") + model::kCategoryColumns +
                                 " FROM categories WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  static const std::string children = std::string("SELECT ") + model::kCategoryColumns +
                                      " FROM categories WHERE license_id = ? AND parent_id = ? AND deleted_at IS NULL "
                                      "ORDER BY rowid";
  model::Category c;
  if (!db_->QueryRow(one, {id, licenseID}, [&](const db::Row& r) { c = model::CategoryFromRow(r); }))
    throw NotFoundError();
  std::vector<model::Category*> counted{&c};
  // The parent is read with the same live-only statement, so a deleted parent leaves c.Parent null
  // without an error.
  if (c.ParentID && !c.ParentID->empty())
    db_->QueryRow(one, {*c.ParentID, licenseID},
                  [&](const db::Row& r) { c.Parent = std::make_shared<model::Category>(model::CategoryFromRow(r)); });
  if (c.Parent) counted.push_back(c.Parent.get());
  db_->Query(children, {licenseID, c.ID}, [&](const db::Row& r) { c.Categories.push_back(model::CategoryFromRow(r)); });
  // As in GetAll, the children's addresses are taken after the last one has been added.
  for (auto& child : c.Categories) counted.push_back(&child);
  LoadLiveProductCounts(*db_, licenseID, counted);
  return c;
}

// Product counts, parent and children are not loaded here.
model::Category CategoryRepository::GetByName(int64_t licenseID, const std::string& name) {
  static const std::string sql = std::string("SELECT ") + model::kCategoryColumns +
                                 " FROM categories WHERE license_id = ? AND name = ? AND deleted_at IS NULL "
                                 "ORDER BY id LIMIT 1";
  model::Category c;
  if (!db_->QueryRow(sql, {licenseID, name}, [&](const db::Row& r) { c = model::CategoryFromRow(r); }))
    throw NotFoundError();
  return c;
}

std::vector<model::Product> CategoryRepository::GetProductsByCategory(int64_t licenseID, const std::string& id) {
  return ProductRepository(db_).GetByCategory(licenseID, id, {.inventory = false});
}

void CategoryRepository::Update(model::Category& c) {
  static const std::string sql = db::UpdateByKeySql("categories", model::kCategoryColumns, "license_id = ?");
  // Set explicitly because CategoryParams fills only a zero UpdatedAt and would otherwise keep the
  // old stamp.
  c.UpdatedAt = clock_.Now();
  // KeyLast moves the id behind the other values to match "WHERE id = ?"; the account follows as
  // the last placeholder.
  db::Params params = db::KeyLast(model::CategoryParams(c, clock_.Now()));
  params.push_back(c.LicenseID);
  if (db_->Exec(sql, params) == 0) throw NotFoundError();
}

std::optional<std::string> CategoryRepository::ParentOf(int64_t licenseID, const std::string& id) {
  std::optional<std::string> parent;
  if (!db_->QueryRow("SELECT parent_id FROM categories WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                     {id, licenseID}, [&](const db::Row& r) { parent = r.OptText(0); }))
    throw NotFoundError();
  // An empty stored parent counts as none, so callers see a single form of "top-level".
  if (parent && parent->empty()) parent.reset();
  return parent;
}

bool CategoryRepository::NameTaken(int64_t licenseID, const std::string& parentID, const std::string& name,
                                   const std::string& exceptID) {
  // exceptID leaves out the category being renamed, so that keeping its own name is no conflict.
  return db_->QueryInt("SELECT COUNT(*) FROM categories WHERE license_id = ? AND parent_id = ? AND name = ? AND id != ?",
                       {licenseID, parentID, name, exceptID})
             .value_or(0) > 0;
}

}  // namespace pos::repository
