/*
 * Maps add-ons, variants and products between structs, SQLite rows and JSON. For each type one
 * static Record lists the fields, and the table definition, column list, insert statement, row
 * reader, parameters and JSON forms are all taken from it, so a field is changed in one place. The
 * table functions add foreign keys and indexes on top. The rest keeps products_count in categories
 * in step as products are created, moved or deleted, and supplies the SQL that extracts a barcode
 * from product metadata. Callers must run those count functions around their own writes, because
 * the row functions do not touch the counts.
 */
#include "model/product.h"

#include "model/category.h"
#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ProductAddonTable() {
  static const db::TableDef t = ProductAddonRecord()
                                    .Declare()
                                    .ForeignKey("fk_products_product_addons", {"product_id"}, "products")
                                    .IndexOn("idx_addon_license_product", {"license_id", "product_id"})
                                    .IndexOn("idx_product_addons_deleted_at", {"deleted_at"});
  return t;
}

// The order of the Col entries is the column order shared by the column list, the insert and the
// row reader. A new column therefore also needs a struct member and a higher
// kProductAddonColumnCount, which is 11 for the eleven Col entries. JsonKey entries are not
// columns and do not count.
const Record<ProductAddon>& ProductAddonRecord() {
  // A function-local static is built on first call, so the table function and the constants below
  // can use it during static initialisation whichever of them runs first.
  static const Record<ProductAddon> r(
      "product_addons",
      {
          Col<&ProductAddon::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&ProductAddon::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&ProductAddon::ProductID>("product_id", "productId").Type("text").NotNull(),
          Col<&ProductAddon::Name>("name", "name").Type("text").NotNull(),
          Col<&ProductAddon::Description>("description", "description", kOmitEmpty).Type("text"),
          Col<&ProductAddon::Price>("price", "price").Type("integer").Default("0").Check("price >= 0"),
          Col<&ProductAddon::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&ProductAddon::DisplayOrder>("display_order", "displayOrder").Type("integer").Default("0"),
          Col<&ProductAddon::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&ProductAddon::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&ProductAddon::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&ProductAddon::Product>("product", kOmitNull),
      });
  return r;
}

// The pointer refers to text owned by the static record, so nobody frees it. It is set during this
// file's dynamic initialisation, so static initialisers in other source files must not rely on it;
// they can call ProductAddonRecord() instead.
const char* const kProductAddonColumns = ProductAddonRecord().Columns().c_str();
const char* const kProductAddonInsert = ProductAddonRecord().Insert().c_str();
// The offset serves joined rows: when a statement selects the 20 product columns first, the
// add-on's first column is at index 20.
ProductAddon ProductAddonFromRow(const db::Row& r, int offset) { return ProductAddonRecord().FromRow(r, offset); }
// Takes a non-const object because a generated ID and the times are written back, so the struct
// matches the row that is then stored. ProductID is not generated; the caller sets it to the
// parent's ID first.
db::Params ProductAddonParams(ProductAddon& o, Time now) { return ProductAddonRecord().Params(o, now); }
Json ToJson(const ProductAddon& o) { return ProductAddonRecord().ToJson(o); }
void AppendJson(std::string& out, const ProductAddon& o) { ProductAddonRecord().AppendJson(out, o); }
void ReadJson(const Json& j, ProductAddon& o) { ProductAddonRecord().ReadJson(j, o); }
ProductAddon ProductAddonFromJson(const Json& j) {
  ProductAddon o;
  ReadJson(j, o);
  return o;
}

// The two unique indexes cover only rows whose deleted_at is NULL, so the SKU or barcode of a
// soft-deleted variant can be used again within the same license_id. Restoring the old row then
// fails if a live one has taken its code.
const db::TableDef& ProductVariantTable() {
  static const db::TableDef t =
      ProductVariantRecord()
          .Declare()
          .ForeignKey("fk_products_product_variants", {"product_id"}, "products")
          .IndexOn("idx_variant_license_product", {"license_id", "product_id"})
          .IndexOn("idx_license_sku", {"license_id", "sku"}, true, "deleted_at IS NULL")
          .IndexOn("idx_license_barcode", {"license_id", "barcode"}, true, "deleted_at IS NULL")
          .IndexOn("idx_product_variants_is_active", {"is_active"})
          .IndexOn("idx_product_variants_deleted_at", {"deleted_at"});
  return t;
}

// kBlankAsNull on sku and barcode matters for the unique indexes: SQLite treats NULLs as distinct
// but two empty strings as equal, so blanks stored as text would collide. The checks let NULL
// through, so a variant without a discount_price or unit_value is accepted, while a unit_value of
// 0 is refused. Text defaults are SQL literals and carry their own quotes, as in 'pcs'.
const Record<ProductVariant>& ProductVariantRecord() {
  static const Record<ProductVariant> r(
      "product_variants",
      {
          Col<&ProductVariant::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&ProductVariant::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&ProductVariant::ProductID>("product_id", "productId").Type("text").NotNull(),
          Col<&ProductVariant::Name>("name", "name").Type("text").NotNull(),
          Col<&ProductVariant::SKU>("sku", "sku", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&ProductVariant::Barcode>("barcode", "barcode", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&ProductVariant::ImageURL>("image_url", "imageUrl", kOmitEmpty).Type("text"),
          Col<&ProductVariant::SellingPrice>("selling_price", "sellingPrice")
              .Type("integer")
              .Check("selling_price >= 0"),
          Col<&ProductVariant::CostPrice>("cost_price", "costPrice").Type("integer").Check("cost_price >= 0"),
          Col<&ProductVariant::WholesalePrice>("wholesale_price", "wholesalePrice")
              .Type("integer")
              .Check("wholesale_price >= 0"),
          Col<&ProductVariant::DiscountPrice>("discount_price", "discountPrice")
              .Type("integer")
              .Check("discount_price >= 0"),
          Col<&ProductVariant::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&ProductVariant::IsDefault>("is_default", "isDefault").Type("numeric").Default("false"),
          Col<&ProductVariant::Unit>("unit", "unit").Type("text").Default("'pcs'"),
          Col<&ProductVariant::UnitValue>("unit_value", "unitValue", kOmitEmpty)
              .Type("integer")
              .Check("unit_value > 0"),
          Col<&ProductVariant::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&ProductVariant::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&ProductVariant::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&ProductVariant::Product>("product", kOmitNull),
          JsonKey<&ProductVariant::Inventory>("inventory", kOmitNull),
      });
  return r;
}

const char* const kProductVariantColumns = ProductVariantRecord().Columns().c_str();
const char* const kProductVariantInsert = ProductVariantRecord().Insert().c_str();
ProductVariant ProductVariantFromRow(const db::Row& r, int offset) { return ProductVariantRecord().FromRow(r, offset); }
db::Params ProductVariantParams(ProductVariant& o, Time now) { return ProductVariantRecord().Params(o, now); }
Json ToJson(const ProductVariant& o) { return ProductVariantRecord().ToJson(o); }
void AppendJson(std::string& out, const ProductVariant& o) { ProductVariantRecord().AppendJson(out, o); }
void ReadJson(const Json& j, ProductVariant& o) { ProductVariantRecord().ReadJson(j, o); }
ProductVariant ProductVariantFromJson(const Json& j) {
  ProductVariant o;
  ReadJson(j, o);
  return o;
}

// A name can be reused once its product is soft-deleted, or in another category. Rows with a NULL
// category_id do not collide on name, since SQLite counts NULLs in a unique index as distinct.
const db::TableDef& ProductTable() {
  static const db::TableDef t =
      ProductRecord()
          .Declare()
          .ForeignKey("fk_categories_products", {"category_id"}, "categories")
          .ForeignKey("fk_products_tax_group", {"tax_group_id"}, "tax_groups")
          .IndexOn("idx_license_category", {"license_id", "category_id"})
          .IndexOn("idx_unique_product", {"license_id", "category_id", "name"}, true, "deleted_at IS NULL")
          .IndexOn("idx_products_is_active", {"is_active"})
          .IndexOn("idx_products_inventory_mode", {"inventory_mode"})
          .IndexOn("idx_products_tax_group_id", {"tax_group_id"})
          .IndexOn("idx_products_deleted_at", {"deleted_at"});
  return t;
}

// The SQL defaults repeat the struct's initial values, such as inherit for inventory_mode and {}
// for metadata, so a row inserted without those columns reads like a fresh Product; change both
// together. The related records at the end are JSON only and have to be loaded separately. The
// variant and add-on lists lack the kOmitNull that taxGroup and category carry.
const Record<Product>& ProductRecord() {
  static const Record<Product> r(
      "products",
      {
          Col<&Product::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Product::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Product::CategoryID>("category_id", "categoryId").Type("text"),
          Col<&Product::Name>("name", "name").Type("text").NotNull(),
          Col<&Product::Description>("description", "description", kOmitEmpty).Type("text"),
          Col<&Product::ImageURL>("image_url", "imageUrl", kOmitEmpty).Type("text"),
          Col<&Product::BasePrice>("base_price", "basePrice").Type("integer").NotNull(),
          Col<&Product::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&Product::IsFavorite>("is_favorite", "isFavorite").Type("numeric").Default("false"),
          Col<&Product::UsageCount>("usage_count", "usageCount").Type("integer").Default("0").Check("usage_count >= 0"),
          Col<&Product::IsVeg>("is_veg", "isVeg").Type("numeric").Default("false"),
          Col<&Product::TrackInventory>("track_inventory", "trackInventory").Type("numeric").Default("false"),
          Col<&Product::InventoryMode>("inventory_mode", "inventoryMode").Type("text").Default("'inherit'"),
          Col<&Product::TaxGroupID>("tax_group_id", "taxGroupId", kOmitEmpty).Type("text"),
          Col<&Product::Metadata>("metadata", "metadata", kOmitEmpty).Type("text").Default("'{}'"),
          Col<&Product::Tags>("tags", "tags", kOmitEmpty).Type("text"),
          Col<&Product::Allergens>("allergens", "allergens", kOmitEmpty).Type("text"),
          Col<&Product::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Product::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Product::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&Product::TaxGroup>("taxGroup", kOmitNull),
          JsonKey<&Product::Category>("category", kOmitNull),
          JsonKey<&Product::ProductVariants>("productVariants"),
          JsonKey<&Product::ProductAddons>("productAddons"),
      });
  return r;
}

const char* const kProductColumns = ProductRecord().Columns().c_str();
const char* const kProductInsert = ProductRecord().Insert().c_str();
Product ProductFromRow(const db::Row& r, int offset) { return ProductRecord().FromRow(r, offset); }
// Call this before building the parameters of variants and add-ons, because a new product's ID may
// only be filled in here and their ProductID needs it.
db::Params ProductParams(Product& o, Time now) { return ProductRecord().Params(o, now); }
Json ToJson(const Product& o) { return ProductRecord().ToJson(o); }
void AppendJson(std::string& out, const Product& o) { ProductRecord().AppendJson(out, o); }
void ReadJson(const Json& j, Product& o) { ProductRecord().ReadJson(j, o); }
Product ProductFromJson(const Json& j) {
  Product o;
  ReadJson(j, o);
  return o;
}

namespace product_records {

// NULL and the empty string both mean no category, so neither leads to a count update.
bool HasCategory(const std::optional<std::string>& c) { return c && !c->empty(); }

// A single-column update of a live category; its updated_at is left as it is.
void CountAdd(db::Database& db, const std::string& categoryID, int delta) {
  // The addition happens inside the statement, so no count read earlier can overwrite a newer one:
  // with 5 stored, a delta of -1 leaves 4. An unknown or soft-deleted category matches no row, and
  // the call then changes nothing.
  db.Exec("UPDATE categories SET products_count = products_count + ? WHERE id = ? AND deleted_at IS NULL",
          {delta, categoryID});
}

}  // namespace product_records

// Call it once per inserted product, since each call adds 1 without checking whether the product
// was already counted.
void ProductAfterCreate(db::Database& db, const Product& p) {
  if (product_records::HasCategory(p.CategoryID)) product_records::CountAdd(db, *p.CategoryID, 1);
}

// Must run before the UPDATE of the product row. Afterwards the stored category would already
// equal the new one, the comparison would find no move, and both counts would stay as they were.
void ProductBeforeUpdate(db::Database& db, const Product& p) {
  try {
    std::optional<std::string> stored;
    // Without a stored row there is no old category to compare with, so the function leaves the
    // counts alone.
    if (!db.QueryRow("SELECT category_id FROM products WHERE id = ?", {p.ID},
                     [&](const db::Row& r) { stored = r.OptText(0); }))
      return;
    // Turning NULL into an empty string makes a change between the two count as no move. With A
    // stored and B in p, A loses 1 and B gains 1; with NULL stored and B in p, only B gains 1.
    const std::string before = stored.value_or(""), after = p.CategoryID.value_or("");
    if (before == after) return;
    if (!before.empty()) product_records::CountAdd(db, before, -1);
    if (!after.empty()) product_records::CountAdd(db, after, 1);
  } catch (const std::exception&) {
    // The counts are advisory between migrations, which recount them.
  }
}

// Uses the category held in p rather than reading the row again, so p must carry the category
// under which the product was counted. A second call for the same product would subtract 1 again.
void ProductAfterDelete(db::Database& db, const Product& p) {
  if (product_records::HasCategory(p.CategoryID)) product_records::CountAdd(db, *p.CategoryID, -1);
}

// The CASE branches have no ELSE, so whatever they do not name becomes NULL. A barcode of " 0123 "
// yields 0123 with its leading zero, the number 123 yields the text 123, and true yields NULL.
// Text made only of white space yields an empty string, not NULL. Characters 9 to 13 are tab, line
// feed, vertical tab, form feed and carriage return. If the expression changes, an index already
// built on the old one must be recreated before SQLite can use it for the new one.
const std::string& ProductMetadataBarcodeSQL() {
  // json_valid first: json_type fails on text that is not JSON, and an index expression
  // that fails would refuse every write of that row.
  static const std::string sql =
      "(CASE WHEN json_valid(metadata) THEN CASE json_type(metadata, '$.barcode') "
      "WHEN 'text' THEN trim(json_extract(metadata, '$.barcode'), ' ' || char(9, 10, 11, 12, 13)) "
      "WHEN 'integer' THEN CAST(json_extract(metadata, '$.barcode') AS TEXT) "
      "WHEN 'real' THEN CAST(json_extract(metadata, '$.barcode') AS TEXT) END END)";
  return sql;
}

}  // namespace pos::model
