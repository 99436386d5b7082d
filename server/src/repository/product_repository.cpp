/*
 * Stores and loads products as trees of sizes, stock records and add-ons. The product reads all go
 * through Find, which runs one query for the products and one more for each requested child list,
 * then attaches the children in memory by product identifier. Create and Update walk the same tree
 * downwards inside one transaction, handing each child its parent's identifier before the child is
 * written. Deletes only stamp deleted_at, and the reads filter on it.
 */
#include "repository/product_repository.h"

#include <unordered_map>

#include "db/statements.h"
#include "model/category.h"

namespace pos::repository {

namespace {

// The live stock record of a size in its own account (one at most: the pair is unique).
const char* const kProductRepoInventoryJoin =
    " LEFT JOIN inventories i ON i.variant_id = v.id AND i.license_id = v.license_id AND i.deleted_at IS NULL";

// Writes every column of a record to its row, or inserts it when the row is new.
void ProductRepoUpsert(db::Database& db, const std::string& updateSql, const char* insertSql, db::Params params) {
  // The update is tried first, and a count of 0 means that no row has this key, because SQLite
  // counts a matched row even when its values stay the same. The insert takes the same parameters
  // in column order, while the update needs the key at the end for its WHERE clause.
  if (db.Exec(updateSql, db::KeyLast(params)) == 0) db.Exec(insertSql, params);
}

}  // namespace

// The condition becomes part of the statement text, so callers pass fixed SQL and bind the values
// through params. It may name only the alias p, the one alias that all the queries below share.
std::vector<model::Product> ProductRepository::Find(const std::string& where, const db::Params& params,
                                                    ProductRelations rel) {
  std::vector<model::Product> out;
  std::unordered_map<std::string, size_t> index;
  // The parentheses keep an OR inside the condition from bypassing the deleted_at test. The child
  // queries reuse this filter unchanged, so the same params fit each of them.
  const std::string filter = " p.deleted_at IS NULL AND (" + where + ")";
  std::string sql = std::string("SELECT ") + model::QualifiedColumns(model::kProductColumns, "p");
  if (rel.category) sql += ", " + model::QualifiedColumns(model::kCategoryColumns, "c");
  sql += " FROM products p";
  // The deleted_at test belongs in the ON clause: in WHERE it would drop products that have no
  // live category instead of returning them without one.
  if (rel.category) sql += " LEFT JOIN categories c ON c.id = p.category_id AND c.deleted_at IS NULL";
  sql += " WHERE" + filter + " ORDER BY p.rowid";
  db_->Query(sql, params, [&](const db::Row& r) {
    model::Product p = model::ProductFromRow(r);
    // Category columns start right after the product's, so the first of them sits at index
    // kProductColumnCount; it is null when the join found nothing.
    if (rel.category && !r.IsNull(model::kProductColumnCount))
      p.Category = std::make_shared<model::Category>(model::CategoryFromRow(r, model::kProductColumnCount));
    // An engaged but empty list means "loaded, none found", while an unset one means "not loaded".
    // Update relies on the difference, as it skips unset lists.
    if (rel.variants) p.ProductVariants.emplace();
    if (rel.addons) p.ProductAddons.emplace();
    // Stores the position the product is about to take. Positions stay valid when the vector
    // grows, which pointers to its elements would not.
    index.emplace(p.ID, out.size());
    out.push_back(std::move(p));
  });
  if (out.empty()) return out;

  if (rel.variants) {
    std::string vsql = std::string("SELECT ") + model::QualifiedColumns(model::kProductVariantColumns, "v");
    if (rel.inventory) vsql += ", " + model::QualifiedColumns(model::kInventoryColumns, "i");
    // Joining products again lets the filter select the sizes directly, without a list of product
    // identifiers. Without rel.variants this block is skipped, so rel.inventory alone loads
    // nothing.
    vsql += " FROM product_variants v JOIN products p ON p.id = v.product_id";
    if (rel.inventory) vsql += kProductRepoInventoryJoin;
    vsql += " WHERE v.deleted_at IS NULL AND" + filter + " ORDER BY v.rowid";
    db_->Query(vsql, params, [&](const db::Row& r) {
      model::ProductVariant v = model::ProductVariantFromRow(r);
      if (rel.inventory && !r.IsNull(model::kProductVariantColumnCount))
        v.Inventory = std::make_shared<model::Inventory>(model::InventoryFromRow(r, model::kProductVariantColumnCount));
      // Rows of different products may interleave, but each product's own sizes stay in rowid
      // order. A size whose product was not in the first result is dropped.
      if (auto it = index.find(v.ProductID); it != index.end()) out[it->second].ProductVariants->push_back(std::move(v));
    });
  }
  if (rel.addons) {
    std::string asql = std::string("SELECT ") + model::QualifiedColumns(model::kProductAddonColumns, "a") +
                       " FROM product_addons a JOIN products p ON p.id = a.product_id WHERE a.deleted_at IS NULL AND" +
                       filter + " ORDER BY a.rowid";
    db_->Query(asql, params, [&](const db::Row& r) {
      model::ProductAddon a = model::ProductAddonFromRow(r);
      if (auto it = index.find(a.ProductID); it != index.end()) out[it->second].ProductAddons->push_back(std::move(a));
    });
  }
  return out;
}

std::vector<model::Product> ProductRepository::GetAll(int64_t licenseID) {
  // The empty braces stand for a default ProductRelations, in which every relation is switched on.
  return Find("p.license_id = ?", {licenseID}, {});
}

std::vector<model::Product> ProductRepository::GetByCategory(int64_t licenseID, const std::string& categoryID,
                                                             ProductRelations rel) {
  return Find("p.license_id = ? AND p.category_id = ?", {licenseID, categoryID}, rel);
}

model::Product ProductRepository::GetByID(const std::string& id) {
  auto list = Find("p.id = ?", {id}, {.addons = false});
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

model::Product ProductRepository::GetWithVariants(const std::string& id) {
  auto list = Find("p.id = ?", {id}, {});
  if (list.empty()) throw NotFoundError();
  return std::move(list.front());
}

std::vector<model::Product> ProductRepository::Search(int64_t licenseID, const std::string& text,
                                                      const std::optional<std::string>& categoryID) {
  // Conditions and parameters are appended in step, because the placeholders are bound by
  // position: account, then category, then text.
  std::string where = "p.license_id = ?";
  db::Params params{licenseID};
  // An empty category identifier counts as no category, just like an unset one.
  if (categoryID && !categoryID->empty()) {
    where += " AND p.category_id = ?";
    params.push_back(*categoryID);
  }
  if (!text.empty()) {
    where += " AND p.name LIKE ?";
    // The text "cola" is bound as "%cola%" and also finds "Cola Zero", since SQLite's LIKE ignores
    // the case of ASCII letters by default.
    params.push_back("%" + text + "%");
  }
  return Find(where, params, {});
}

void ProductRepository::Create(model::Product& p) {
  // One transaction covers the whole tree and the ProductAfterCreate step, so a failing insert
  // leaves no partial product behind.
  db_->WithTx([&] {
    db_->Exec(model::kProductInsert, model::ProductParams(p));
    if (p.ProductVariants) {
      for (auto& v : *p.ProductVariants) {
        v.ProductID = p.ID;
        db_->Exec(model::kProductVariantInsert, model::ProductVariantParams(v));
        if (v.Inventory) {
          v.Inventory->VariantID = v.ID;
          db_->Exec(model::kInventoryInsert, model::InventoryParams(*v.Inventory));
        }
      }
    }
    if (p.ProductAddons) {
      for (auto& a : *p.ProductAddons) {
        a.ProductID = p.ID;
        db_->Exec(model::kProductAddonInsert, model::ProductAddonParams(a));
      }
    }
    model::ProductAfterCreate(*db_, p);
  });
}

void ProductRepository::Update(model::Product& p) {
  // The statements depend only on table and column names, so each is built once, on the first
  // call, and then shared by later calls.
  static const std::string updateProduct = db::UpdateByKeySql("products", model::kProductColumns);
  static const std::string updateInventory = db::UpdateByKeySql("inventories", model::kInventoryColumns);
  static const std::string updateAddon = db::UpdateByKeySql("product_addons", model::kProductAddonColumns);
  db_->WithTx([&] {
    // Runs before the product's row is overwritten and inside the same transaction, so its
    // database work and the new values are kept or dropped together.
    model::ProductBeforeUpdate(*db_, p);
    p.UpdatedAt = Now();
    db_->Exec(updateProduct, db::KeyLast(model::ProductParams(p)));
    if (p.ProductVariants) {
      for (auto& v : *p.ProductVariants) {
        v.ProductID = p.ID;
        SaveVariant(v);
        if (v.Inventory) {
          v.Inventory->VariantID = v.ID;
          v.Inventory->UpdatedAt = Now();
          // Stock records and add-ons may be new even though the product exists, hence the
          // update-or-insert; the product's own row above is only updated.
          ProductRepoUpsert(*db_, updateInventory, model::kInventoryInsert, model::InventoryParams(*v.Inventory));
        }
      }
    }
    if (p.ProductAddons) {
      for (auto& a : *p.ProductAddons) {
        a.ProductID = p.ID;
        a.UpdatedAt = Now();
        ProductRepoUpsert(*db_, updateAddon, model::kProductAddonInsert, model::ProductAddonParams(a));
      }
    }
  });
}

void ProductRepository::SaveVariant(model::ProductVariant& v) {
  static const std::string update = db::UpdateByKeySql("product_variants", model::kProductVariantColumns);
  v.UpdatedAt = Now();
  ProductRepoUpsert(*db_, update, model::kProductVariantInsert, model::ProductVariantParams(v));
}

void ProductRepository::Delete(int64_t licenseID, const std::string& id) {
  // Testing deleted_at keeps the time of the first deletion when the call is repeated, and the
  // account condition leaves another account's product untouched.
  db_->Exec("UPDATE products SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
            {Now(), id, licenseID});
}

model::ProductVariant ProductRepository::GetVariantByID(const std::string& id) {
  static const std::string sql = std::string("SELECT ") + model::kProductVariantColumns +
                                 " FROM product_variants WHERE id = ? AND deleted_at IS NULL";
  model::ProductVariant v;
  // QueryRow reports whether a row was found; without one the callback never fills v, and the
  // default record must not be returned.
  if (!db_->QueryRow(sql, {id}, [&](const db::Row& r) { v = model::ProductVariantFromRow(r); }))
    throw NotFoundError();
  return v;
}

void ProductRepository::CreateVariant(model::ProductVariant& v) {
  db_->WithTx([&] {
    // The flag is cleared on all live sizes before the insert, so the new row needs no exclusion
    // here. A new size that is not the default leaves the others as they are.
    if (v.IsDefault)
      db_->Exec("UPDATE product_variants SET is_default = 0, updated_at = ? WHERE product_id = ? AND deleted_at IS NULL",
                {Now(), v.ProductID});
    db_->Exec(model::kProductVariantInsert, model::ProductVariantParams(v));
  });
}

void ProductRepository::UpdateVariant(model::ProductVariant& v) {
  static const std::string update = db::UpdateByKeySql("product_variants", model::kProductVariantColumns);
  db_->WithTx([&] {
    // With S as default and M saved as the new default, S loses the flag first and M is then
    // written with it. The id <> ? test spares M's own row, which the full write below covers.
    // Saving a size without the flag does not make another one the default.
    if (v.IsDefault)
      db_->Exec(
          "UPDATE product_variants SET is_default = 0, updated_at = ? WHERE product_id = ? AND id <> ? AND "
          "deleted_at IS NULL",
          {Now(), v.ProductID, v.ID});
    v.UpdatedAt = Now();
    db_->Exec(update, db::KeyLast(model::ProductVariantParams(v)));
  });
}

void ProductRepository::DeleteVariant(const std::string& id) {
  // The size's stock record stays as it is; Find reaches stock only through live sizes, so it no
  // longer shows up there.
  db_->Exec("UPDATE product_variants SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL", {Now(), id});
}

model::ProductAddon ProductRepository::GetAddonByID(const std::string& id) {
  static const std::string sql =
      std::string("SELECT ") + model::kProductAddonColumns + " FROM product_addons WHERE id = ? AND deleted_at IS NULL";
  model::ProductAddon a;
  if (!db_->QueryRow(sql, {id}, [&](const db::Row& r) { a = model::ProductAddonFromRow(r); })) throw NotFoundError();
  return a;
}

void ProductRepository::CreateAddon(model::ProductAddon& a) {
  db_->Exec(model::kProductAddonInsert, model::ProductAddonParams(a));
}

// Writes all columns, so the caller must pass a complete record, not just the changed fields. The
// new UpdatedAt is also visible in the caller's object.
void ProductRepository::UpdateAddon(model::ProductAddon& a) {
  static const std::string update = db::UpdateByKeySql("product_addons", model::kProductAddonColumns);
  a.UpdatedAt = Now();
  db_->Exec(update, db::KeyLast(model::ProductAddonParams(a)));
}

void ProductRepository::DeleteAddon(const std::string& id) {
  db_->Exec("UPDATE product_addons SET deleted_at = ? WHERE id = ? AND deleted_at IS NULL", {Now(), id});
}

}  // namespace pos::repository
