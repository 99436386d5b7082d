/*
 * Loads products with their relations and writes them back together with their sizes, stock
 * records and add-ons. Most product reads go through Find, which runs one query per kind of
 * relation and joins the rows in memory through an index from product ID to list position;
 * FindWithSizes does the same for a given set of ids. Writes of a whole product run in one
 * transaction, parent first, because the children take their product ID and account from it.
 * Updates match on id and account, and a product, size or add-on updated on its own must already
 * exist.
 */
#include "repository/catalog/product_repository.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "db/statements.h"
#include "model/category.h"
#include "repository/like_pattern.h"
#include "repository/relation_loading.h"

namespace pos::repository {

namespace product_repository {

// The live stock record of a size in its own account (one at most: the pair is unique).
const char* const kInventoryJoin =
    " LEFT JOIN inventories i ON i.variant_id = v.id AND i.license_id = v.license_id AND i.deleted_at IS NULL";

// "UPDATE <table> SET ... WHERE id = ? AND license_id = ?" for a record's columns.
std::string UpdateSql(const char* table, const char* columns) {
  return db::UpdateByKeySql(table, columns, "license_id = ?");
}

// Parameters for UpdateSql: the record's values, its id, its account.
db::Params UpdateParams(db::Params values, int64_t licenseID) {
  db::Params p = db::KeyLast(std::move(values));
  p.push_back(licenseID);
  return p;
}

// Writes every column of a record to its row in the account, or inserts it when there
// is none (a row of another account with that id then fails on the primary key).
void Upsert(db::Database& db, const std::string& updateSql, const char* insertSql, const db::Params& values,
            int64_t licenseID) {
  // UpdateParams works on a copy, so values still has the column order that the insert needs.
  if (db.Exec(updateSql, UpdateParams(values, licenseID)) == 0) db.Exec(insertSql, values);
}

// Sizes, stock records and add-ons belong to their product and its account.
void AdoptChildren(model::Product& p) {
  // An empty optional means the list was not loaded, and there is nothing to adopt.
  if (p.ProductVariants)
    for (auto& v : *p.ProductVariants) {
      v.ProductID = p.ID;
      v.LicenseID = p.LicenseID;
      // Only the account is set here: the stock record's VariantID has to wait until the size has
      // its own ID, which building the size's parameters may create.
      if (v.Inventory) v.Inventory->LicenseID = p.LicenseID;
    }
  if (p.ProductAddons)
    for (auto& a : *p.ProductAddons) {
      a.ProductID = p.ID;
      a.LicenseID = p.LicenseID;
    }
}

}  // namespace product_repository

// Runs up to three queries over the same products: the products with their category, then the
// sizes with their stock, then the add-ons. The where argument is SQL text on alias p, with one
// placeholder for each entry of params in the same order. Products come back in rowid order, and
// so do the sizes and add-ons within each product.
std::vector<model::Product> ProductRepository::Find(int64_t licenseID, const std::string& where,
                                                    const db::Params& params, ProductRelations rel) {
  std::vector<model::Product> out;
  std::unordered_map<std::string, size_t> index;
  // The parentheses keep an OR inside where from reaching past the account and live-row
  // conditions.
  const std::string filter = " p.license_id = ? AND +p.deleted_at IS NULL AND (" + where + ")";
  // The account comes first because its placeholder leads the filter. All three queries contain
  // the filter once and no other placeholder, so they can share this list.
  db::Params all{licenseID};
  all.insert(all.end(), params.begin(), params.end());

  // The column lists are the same on every call (a price quote looks products up line by line).
  static const std::string productColumns = model::QualifiedColumns(model::kProductColumns, "p");
  static const std::string categoryColumns = model::QualifiedColumns(model::kCategoryColumns, "c");
  static const std::string variantColumns = model::QualifiedColumns(model::kProductVariantColumns, "v");
  static const std::string inventoryColumns = model::QualifiedColumns(model::kInventoryColumns, "i");
  static const std::string addonColumns = model::QualifiedColumns(model::kProductAddonColumns, "a");
  std::string sql = "SELECT " + productColumns;
  if (rel.category) sql += ", " + categoryColumns;
  sql += " FROM products p";
  if (rel.category)
    sql += " LEFT JOIN categories c ON c.id = p.category_id AND c.license_id = p.license_id AND c.deleted_at IS NULL";
  sql += " WHERE" + filter + " ORDER BY p.rowid";
  // These pointers stay valid while out grows, because each category lives in its own shared_ptr
  // allocation. Products of the same category each hold their own copy, and every copy needs its
  // count.
  std::vector<model::Category*> categories;
  db_->Query(sql, all, [&](const db::Row& r) {
    model::Product p = model::ProductFromRow(r);
    // The category's columns start right after the product's; its first column, the id, is NULL
    // when the LEFT JOIN found no live category.
    if (rel.category && !r.IsNull(model::kProductColumnCount)) {
      p.Category = std::make_shared<model::Category>(model::CategoryFromRow(r, model::kProductColumnCount));
      categories.push_back(p.Category.get());
    }
    // Creates an empty list, so that "loaded, but has none" differs from "not loaded". The later
    // reads also rely on it, since they push through the optional without testing it.
    if (rel.variants) p.ProductVariants.emplace();
    if (rel.addons) p.ProductAddons.emplace();
    // out.size() is the position the product is about to take; the ID must be read before p is
    // moved away.
    index.emplace(p.ID, out.size());
    out.push_back(std::move(p));
  });
  // Without products the relation queries could find nothing, so they are skipped.
  if (out.empty()) return out;
  LoadLiveProductCounts(*db_, licenseID, categories);

  // Sizes and add-ons share their product's account, which lets both reads walk the
  // (account, product) indexes from the products found. CROSS JOIN keeps the products
  // as the outer loop: the filter is on them, and starting at the sizes would read
  // every size of the account. Nearly every row is live, so the unary + keeps the
  // planner off the deleted_at indexes.
  if (rel.variants) {
    std::string vsql = "SELECT " + variantColumns;
    if (rel.inventory) vsql += ", " + inventoryColumns;
    vsql += " FROM products p CROSS JOIN product_variants v ON v.product_id = p.id AND v.license_id = p.license_id";
    if (rel.inventory) vsql += product_repository::kInventoryJoin;
    vsql += " WHERE +v.deleted_at IS NULL AND" + filter + " ORDER BY v.rowid";
    db_->Query(vsql, all, [&](const db::Row& r) {
      model::ProductVariant v = model::ProductVariantFromRow(r);
      // Same test as for the category: a NULL id after the size's columns means the size has no
      // live stock record.
      if (rel.inventory && !r.IsNull(model::kProductVariantColumnCount))
        v.Inventory = std::make_shared<model::Inventory>(model::InventoryFromRow(r, model::kProductVariantColumnCount));
      if (auto it = index.find(v.ProductID); it != index.end()) out[it->second].ProductVariants->push_back(std::move(v));
    });
  }
  if (rel.addons) {
    std::string asql = "SELECT " + addonColumns +
                       " FROM products p CROSS JOIN product_addons a ON a.product_id = p.id AND a.license_id = p.license_id"
                       " WHERE +a.deleted_at IS NULL AND" +
                       filter + " ORDER BY a.rowid";
    db_->Query(asql, all, [&](const db::Row& r) {
      model::ProductAddon a = model::ProductAddonFromRow(r);
      if (auto it = index.find(a.ProductID); it != index.end()) out[it->second].ProductAddons->push_back(std::move(a));
    });
  }
  return out;
}

// Reads the account's live products among ids, with their sizes but without category, stock
// records or add-ons. Ids that match nothing are left out without an error, and the result is in
// rowid order, not in the order of ids.
std::vector<model::Product> ProductRepository::FindWithSizes(int64_t licenseID, const std::vector<std::string>& ids) {
  std::vector<model::Product> out;
  std::unordered_map<std::string, size_t> index;
  // The map serves here only to drop duplicates; its zeros mean nothing. An id listed twice in the
  // JSON array would join twice and return its product, and each of its sizes, twice.
  for (const auto& id : ids) index.emplace(id, 0);
  if (index.empty()) return out;
  // The ids go in as one JSON array, so that one statement serves a cart of any size; the
  // array is the outer loop, each id a look-up in the products' key (starting at the account
  // index would walk the whole catalogue).
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, at] : index) list.push_back(id);
  // The array comes first, as json_each(?) stands before the account's placeholder in both
  // statements.
  const db::Params params{list.dump(), licenseID};
  // From here on the map is reused to lead from a product's ID to its position in out.
  index.clear();
  static const std::string productSql = "SELECT " + model::QualifiedColumns(model::kProductColumns, "p") +
                                        " FROM json_each(?) j CROSS JOIN products p ON p.id = j.value"
                                        " WHERE +p.license_id = ? AND +p.deleted_at IS NULL ORDER BY p.rowid";
  db_->Query(productSql, params, [&](const db::Row& r) {
    model::Product p = model::ProductFromRow(r);
    p.ProductVariants.emplace();
    index.emplace(p.ID, out.size());
    out.push_back(std::move(p));
  });
  if (out.empty()) return out;
  static const std::string variantSql =
      "SELECT " + model::QualifiedColumns(model::kProductVariantColumns, "v") +
      " FROM json_each(?) j CROSS JOIN products p ON p.id = j.value"
      " CROSS JOIN product_variants v ON v.product_id = p.id AND v.license_id = p.license_id"
      " WHERE +p.license_id = ? AND +p.deleted_at IS NULL AND +v.deleted_at IS NULL ORDER BY v.rowid";
  db_->Query(variantSql, params, [&](const db::Row& r) {
    model::ProductVariant v = model::ProductVariantFromRow(r);
    if (auto it = index.find(v.ProductID); it != index.end()) out[it->second].ProductVariants->push_back(std::move(v));
  });
  return out;
}

model::Product ProductRepository::FindOne(int64_t licenseID, const std::string& id, ProductRelations rel) {
  auto list = Find(licenseID, "p.id = ?", {id}, rel);
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

// "1" is a condition that holds for every row, leaving just Find's own account and live-row
// filter.
std::vector<model::Product> ProductRepository::GetAll(int64_t licenseID) { return Find(licenseID, "1", {}, {}); }

// Pages through the products by rowid, so a page starts behind the last product seen instead of
// counting rows from the beginning. With rowids 4, 7, 9 and 12, after = 4 and count = 2, OFFSET 1
// finds rowid 9: the page holds 7 and 9, and nextAfter is 9. The next call finds no second product
// behind 9, so it returns 12 and leaves nextAfter unset by this method. When exactly count
// products remain, nextAfter is set and the page after it is empty.
ProductRepository::Page ProductRepository::GetAllPage(int64_t licenseID, int64_t after, size_t count) {
  // The page ends at the rowid of its last product; the sizes and add-ons are read for the
  // products of that rowid range, as GetAll reads them for all.
  const std::optional<int64_t> last = db_->QueryInt(
      "SELECT p.rowid FROM products p WHERE p.license_id = ? AND +p.deleted_at IS NULL AND p.rowid > ? "
      "ORDER BY p.rowid LIMIT 1 OFFSET ?",
      {licenseID, after, static_cast<int64_t>(std::max<size_t>(count, 1) - 1)});
  Page page;
  if (last) {
    page.products = Find(licenseID, "p.rowid > ? AND p.rowid <= ?", {after, *last}, {});
    page.nextAfter = *last;
  } else {
    page.products = Find(licenseID, "p.rowid > ?", {after}, {});
  }
  return page;
}

// Returns one page in name order along with the total number of matching products. A categoryID
// that is present but empty still filters, whereas Search ignores it.
ProductRepository::NamePage ProductRepository::GetPageByName(int64_t licenseID,
                                                            const std::optional<std::string>& categoryID,
                                                            int64_t offset, int64_t count) {
  std::string where = "p.license_id = ? AND +p.deleted_at IS NULL";
  // The count and the id query share this condition and these parameters, so total describes the
  // same set that is being paged.
  db::Params params{licenseID};
  if (categoryID) {
    where += " AND p.category_id = ?";
    params.push_back(*categoryID);
  }
  NamePage page;
  page.total = db_->QueryInt("SELECT count(*) FROM products p WHERE " + where, params).value_or(0);
  // total is already filled in, so a caller asking for no rows or for a page past the end still
  // learns it. With total = 5, offset 5 stops here and offset 4 gives the last product.
  if (count <= 0 || offset >= page.total) return page;
  // The page's ids in their order first (a sort of the names alone), then the products of those
  // ids with their relations, put back in that order.
  db::Params ranged = params;
  ranged.push_back(count);
  ranged.push_back(offset);
  nlohmann::json ids = nlohmann::json::array();
  // The rowid breaks ties between equal names; without it their order could differ from one page
  // query to the next, repeating or skipping products.
  db_->Query("SELECT p.id FROM products p WHERE " + where + " ORDER BY lower(p.name), p.rowid LIMIT ? OFFSET ?", ranged,
             [&](const db::Row& r) { ids.push_back(r.Text(0)); });
  if (ids.empty()) return page;
  std::vector<model::Product> found = Find(licenseID, "p.id IN (SELECT value FROM json_each(?))", {ids.dump()}, {});
  std::unordered_map<std::string, size_t> at;
  // Find returns rowid order, so this map from ID to position is needed to restore the name order.
  for (size_t i = 0; i < found.size(); ++i) at.emplace(found[i].ID, i);
  page.products.reserve(found.size());
  // Each id occurs once in the list, so no product is moved from twice. An id that Find did not
  // return is skipped.
  for (const auto& id : ids)
    if (auto it = at.find(id.get<std::string>()); it != at.end()) page.products.push_back(std::move(found[it->second]));
  return page;
}

std::vector<model::Product> ProductRepository::GetByCategory(int64_t licenseID, const std::string& categoryID,
                                                             ProductRelations rel) {
  return Find(licenseID, "p.category_id = ?", {categoryID}, rel);
}

model::Product ProductRepository::GetByID(int64_t licenseID, const std::string& id) {
  // Switches off the add-ons only; the other relations keep the defaults of ProductRelations.
  return FindOne(licenseID, id, {.addons = false});
}

model::Product ProductRepository::GetWithVariants(int64_t licenseID, const std::string& id) {
  return FindOne(licenseID, id, {});
}

std::vector<model::Product> ProductRepository::Search(int64_t licenseID, const std::string& text,
                                                      const std::optional<std::string>& categoryID) {
  // Starting from a condition that is true lets each filter be appended with AND, whichever are
  // present. Parameters must be pushed in the order their placeholders are added. With neither
  // filter the result is that of GetAll.
  std::string where = "1";
  db::Params params;
  if (categoryID && !categoryID->empty()) {
    where += " AND p.category_id = ?";
    params.push_back(*categoryID);
  }
  if (!text.empty()) {
    where += std::string(" AND p.name LIKE ?") + kLikeEscape;
    params.push_back(LikeContainsPattern(text));
  }
  return Find(licenseID, where, params, {});
}

void ProductRepository::Create(model::Product& p) {
  db_->WithTx([&] {
    // Must come before AdoptChildren: building the parameters gives p its ID when it is empty, and
    // the children copy that ID.
    db_->Exec(model::kProductInsert, model::ProductParams(p, clock_.Now()));
    product_repository::AdoptChildren(p);
    if (p.ProductVariants) {
      for (auto& v : *p.ProductVariants) {
        db_->Exec(model::kProductVariantInsert, model::ProductVariantParams(v, clock_.Now()));
        if (v.Inventory) {
          // Possible only now, since ProductVariantParams has just filled an empty v.ID.
          v.Inventory->VariantID = v.ID;
          db_->Exec(model::kInventoryInsert, model::InventoryParams(*v.Inventory, clock_.Now()));
        }
      }
    }
    if (p.ProductAddons)
      for (auto& a : *p.ProductAddons)
        db_->Exec(model::kProductAddonInsert, model::ProductAddonParams(a, clock_.Now()));
    // Runs inside the transaction, after the product and all its children have been inserted.
    model::ProductAfterCreate(*db_, p);
  });
}

// Writes the product and whatever children it carries; a size or add-on without a row in the
// account is inserted. Stored children missing from the lists are not deleted, and a list that was
// not loaded leaves its rows untouched.
void ProductRepository::Update(model::Product& p) {
  static const std::string updateProduct = product_repository::UpdateSql("products", model::kProductColumns);
  static const std::string updateVariant =
      product_repository::UpdateSql("product_variants", model::kProductVariantColumns);
  static const std::string updateInventory = product_repository::UpdateSql("inventories", model::kInventoryColumns);
  static const std::string updateAddon = product_repository::UpdateSql("product_addons", model::kProductAddonColumns);
  db_->WithTx([&] {
    // Comes before the parameters are built, so the row is written from p as it stands after this
    // call.
    model::ProductBeforeUpdate(*db_, p);
    // One time for the product and its children, so that all rows of this update carry the same
    // UpdatedAt. It is assigned by hand because the Params functions replace only a zero stamp.
    const Time now = clock_.Now();
    p.UpdatedAt = now;
    // No matching row means the id does not exist in this account; throwing here stops the update
    // before any child is written.
    if (db_->Exec(updateProduct,
                  product_repository::UpdateParams(model::ProductParams(p, clock_.Now()), p.LicenseID)) == 0)
      throw NotFoundError();
    product_repository::AdoptChildren(p);
    if (p.ProductVariants) {
      for (auto& v : *p.ProductVariants) {
        v.UpdatedAt = now;
        // The parameters are built before Upsert runs, so a new size already has its ID there. Its
        // UPDATE then matches nothing and the INSERT follows.
        product_repository::Upsert(*db_, updateVariant, model::kProductVariantInsert,
                                   model::ProductVariantParams(v, clock_.Now()), p.LicenseID);
        if (v.Inventory) {
          // Set after the size's parameters were built, for the same reason as in Create.
          v.Inventory->VariantID = v.ID;
          v.Inventory->UpdatedAt = now;
          product_repository::Upsert(*db_, updateInventory, model::kInventoryInsert,
                                     model::InventoryParams(*v.Inventory, clock_.Now()), p.LicenseID);
        }
      }
    }
    if (p.ProductAddons) {
      for (auto& a : *p.ProductAddons) {
        a.UpdatedAt = now;
        product_repository::Upsert(*db_, updateAddon, model::kProductAddonInsert,
                                   model::ProductAddonParams(a, clock_.Now()), p.LicenseID);
      }
    }
  });
}

// Soft-deletes the product and its sizes together. A product that is already deleted counts as not
// found, so its first deletion time is kept.
void ProductRepository::Delete(int64_t licenseID, const std::string& id) {
  db_->WithTx([&] {
    const Time now = clock_.Now();
    if (db_->Exec("UPDATE products SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                  {now, id, licenseID}) == 0)
      throw NotFoundError();
    // Must follow the product's own update, because it finds the sizes through products whose
    // deleted_at is set.
    DeleteSizesOfDeletedProducts(*db_, licenseID, now);
  });
}

// Works on the whole account: every live size of any deleted product is marked, not just those of
// one product. Sizes already deleted keep their time, so running it again changes nothing more.
void DeleteSizesOfDeletedProducts(db::Database& db, int64_t licenseID, Time now) {
  // A deleted product's sizes go with it: live, they would keep its barcodes and SKUs taken.
  db.Exec(
      "UPDATE product_variants SET deleted_at = ?, updated_at = ? WHERE license_id = ? AND deleted_at IS NULL AND "
      "product_id IN (SELECT id FROM products WHERE license_id = ? AND deleted_at IS NOT NULL)",
      {now, now, licenseID, licenseID});
}

// Reads the size alone; its stock record is not loaded.
model::ProductVariant ProductRepository::GetVariantByID(int64_t licenseID, const std::string& id) {
  static const std::string sql = std::string("SELECT ") + model::kProductVariantColumns +
                                 " FROM product_variants WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  model::ProductVariant v;
  if (!db_->QueryRow(sql, {id, licenseID}, [&](const db::Row& r) { v = model::ProductVariantFromRow(r); }))
    throw NotFoundError();
  return v;
}

// The caller must have set v's LicenseID and ProductID, as nothing here derives them from a
// product.
void ProductRepository::CreateVariant(model::ProductVariant& v) {
  db_->WithTx([&] {
    // A new default size takes the flag from the product's other live sizes. This has to happen
    // before the insert: the statement excludes no id and would clear the new row's flag as well.
    if (v.IsDefault)
      db_->Exec(
          "UPDATE product_variants SET is_default = 0, updated_at = ? "
          "WHERE license_id = ? AND product_id = ? AND deleted_at IS NULL",
          {clock_.Now(), v.LicenseID, v.ProductID});
    db_->Exec(model::kProductVariantInsert, model::ProductVariantParams(v, clock_.Now()));
  });
}

void ProductRepository::UpdateVariant(model::ProductVariant& v) {
  static const std::string update = product_repository::UpdateSql("product_variants", model::kProductVariantColumns);
  db_->WithTx([&] {
    // Here the size already has a row, so "id <> ?" leaves it out while the flag is cleared on the
    // others. If the update below then finds no row, the exception leaves the transaction's body.
    if (v.IsDefault)
      db_->Exec(
          "UPDATE product_variants SET is_default = 0, updated_at = ? "
          "WHERE license_id = ? AND product_id = ? AND id <> ? AND deleted_at IS NULL",
          {clock_.Now(), v.LicenseID, v.ProductID, v.ID});
    v.UpdatedAt = clock_.Now();
    if (db_->Exec(update,
                  product_repository::UpdateParams(model::ProductVariantParams(v, clock_.Now()), v.LicenseID)) == 0)
      throw NotFoundError();
  });
}

// Unlike Delete for products, this reports no error when nothing matches, and a repeated call
// keeps the first deletion time.
void ProductRepository::DeleteVariant(int64_t licenseID, const std::string& id) {
  db_->Exec("UPDATE product_variants SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {clock_.Now(), id, licenseID});
}

model::ProductAddon ProductRepository::GetAddonByID(int64_t licenseID, const std::string& id) {
  static const std::string sql = std::string("SELECT ") + model::kProductAddonColumns +
                                 " FROM product_addons WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  model::ProductAddon a;
  if (!db_->QueryRow(sql, {id, licenseID}, [&](const db::Row& r) { a = model::ProductAddonFromRow(r); }))
    throw NotFoundError();
  return a;
}

// As with CreateVariant, the product and account must already be set on the add-on; an empty ID is
// filled in on the caller's object.
void ProductRepository::CreateAddon(model::ProductAddon& a) {
  db_->Exec(model::kProductAddonInsert, model::ProductAddonParams(a, clock_.Now()));
}

void ProductRepository::UpdateAddon(model::ProductAddon& a) {
  static const std::string update = product_repository::UpdateSql("product_addons", model::kProductAddonColumns);
  // Needed for the same reason as in Update: an existing stamp would otherwise be written back
  // unchanged.
  a.UpdatedAt = clock_.Now();
  if (db_->Exec(update, product_repository::UpdateParams(model::ProductAddonParams(a, clock_.Now()), a.LicenseID)) == 0)
    throw NotFoundError();
}

// Silent when no live add-on matches, like DeleteVariant.
void ProductRepository::DeleteAddon(int64_t licenseID, const std::string& id) {
  db_->Exec("UPDATE product_addons SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {clock_.Now(), id, licenseID});
}

}  // namespace pos::repository
