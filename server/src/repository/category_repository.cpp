/*
 * Keeps an account's categories and answers which products belong to one. Deletes are soft, and
 * the category reads see live rows. GetAll gives a flat list with product counts, while GetByID
 * adds the parent and the direct children. Product reads are handed to a ProductRepository over
 * the same database.
 */
#include "repository/category_repository.h"

#include "db/statements.h"
#include "repository/product_repository.h"

namespace pos::repository {

void CategoryRepository::Create(model::Category& c) { db_->Exec(model::kCategoryInsert, model::CategoryParams(c)); }

// Changes the category's row alone, so its products and child categories keep pointing to it. The
// row count is not checked: a missing category raises no error.
void CategoryRepository::Delete(int64_t licenseID, const std::string& id) {
  db_->Exec("UPDATE categories SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {Now(), id, licenseID});
}

std::vector<model::Category> CategoryRepository::GetAll(int64_t licenseID) {
  // The count is taken from live products at read time, not from the products_count column that
  // UpdateProductCount adjusts. It sits one past the category's own columns, hence the index
  // kCategoryColumnCount below.
  static const std::string sql =
      "SELECT " + model::QualifiedColumns(model::kCategoryColumns, "c") +
      ", (SELECT COUNT(*) FROM products p WHERE p.category_id = c.id AND p.deleted_at IS NULL)"
      " FROM categories c WHERE c.license_id = ? AND c.deleted_at IS NULL ORDER BY c.display_order, c.rowid";
  std::vector<model::Category> out;
  db_->Query(sql, {licenseID}, [&](const db::Row& r) {
    model::Category c = model::CategoryFromRow(r);
    c.ProductsCount = r.Int(model::kCategoryColumnCount);
    out.push_back(std::move(c));
  });
  return out;
}

model::Category CategoryRepository::GetByID(int64_t licenseID, const std::string& id) {
  static const std::string one = std::string("SELECT ") + model::kCategoryColumns +
                                 " FROM categories WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  static const std::string parent =
      std::string("SELECT ") + model::kCategoryColumns + " FROM categories WHERE id = ? AND deleted_at IS NULL";
  static const std::string children = std::string("SELECT ") + model::kCategoryColumns +
                                      " FROM categories WHERE parent_id = ? AND deleted_at IS NULL ORDER BY rowid";
  model::Category c;
  if (!db_->QueryRow(one, {id, licenseID}, [&](const db::Row& r) { c = model::CategoryFromRow(r); }))
    throw NotFoundError();
  // Both an unset and an empty ParentID mean no parent. A deleted parent is left out without an
  // error.
  if (c.ParentID && !c.ParentID->empty())
    db_->QueryRow(parent, {*c.ParentID},
                  [&](const db::Row& r) { c.Parent = std::make_shared<model::Category>(model::CategoryFromRow(r)); });
  // Goes one level down only, and orders the children by rowid rather than display_order.
  db_->Query(children, {c.ID}, [&](const db::Row& r) { c.Categories.push_back(model::CategoryFromRow(r)); });
  return c;
}

model::Category CategoryRepository::GetByName(int64_t licenseID, const std::string& name) {
  // When several live categories share the name, the lowest id wins: of a1 and b2, a1 is returned.
  static const std::string sql = std::string("SELECT ") + model::kCategoryColumns +
                                 " FROM categories WHERE license_id = ? AND name = ? AND deleted_at IS NULL "
                                 "ORDER BY id LIMIT 1";
  model::Category c;
  if (!db_->QueryRow(sql, {licenseID, name}, [&](const db::Row& r) { c = model::CategoryFromRow(r); }))
    throw NotFoundError();
  return c;
}

std::vector<model::Product> CategoryRepository::GetProductsByCategory(int64_t licenseID, const std::string& id) {
  // Category, sizes and add-ons stay on by default; only the stock records are left out.
  return ProductRepository(db_).GetByCategory(licenseID, id, {.inventory = false});
}

void CategoryRepository::Update(model::Category& c) {
  static const std::string sql = db::UpdateByKeySql("categories", model::kCategoryColumns);
  c.UpdatedAt = Now();
  // KeyLast puts the id behind the column values, where the WHERE clause takes it.
  db_->Exec(sql, db::KeyLast(model::CategoryParams(c)));
}

void CategoryRepository::UpdateProductCount(const std::string& id, int64_t delta) {
  // Adds within the statement, so no earlier read is needed: a stored 5 with a delta of -2 becomes
  // 3.
  db_->Exec("UPDATE categories SET products_count = products_count + ? WHERE id = ? AND deleted_at IS NULL",
            {delta, id});
}

}  // namespace pos::repository
