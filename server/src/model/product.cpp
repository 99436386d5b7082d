#include "model/product.h"

#include "model/category.h"
#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ProductAddonTable() {
  static const db::TableDef t = db::Table("product_addons")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("product_id", "text").NotNull()
      .Col("name", "text").NotNull()
      .Col("description", "text")
      .Col("price", "integer").Default("0").Check("price >= 0")
      .Col("is_active", "numeric").Default("true")
      .Col("display_order", "integer").Default("0")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_products_product_addons", {"product_id"}, "products")
      .IndexOn("idx_addon_license_product", {"license_id", "product_id"})
      .IndexOn("idx_product_addons_deleted_at", {"deleted_at"});
  return t;
}

const Record<ProductAddon>& ProductAddonRecord() {
  static const Record<ProductAddon> r("product_addons", {
      Col<&ProductAddon::ID>("id", "id", kNewID),
      Col<&ProductAddon::LicenseID>("license_id", "licenseId"),
      Col<&ProductAddon::ProductID>("product_id", "productId"),
      Col<&ProductAddon::Name>("name", "name"),
      Col<&ProductAddon::Description>("description", "description", kOmitEmpty),
      Col<&ProductAddon::Price>("price", "price"),
      Col<&ProductAddon::IsActive>("is_active", "isActive"),
      Col<&ProductAddon::DisplayOrder>("display_order", "displayOrder"),
      Col<&ProductAddon::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&ProductAddon::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&ProductAddon::DeletedAt>("deleted_at", nullptr),
      JsonKey<&ProductAddon::Product>("product", kOmitNull),
  });
  return r;
}

const char* const kProductAddonColumns = ProductAddonRecord().Columns().c_str();
const char* const kProductAddonInsert = ProductAddonRecord().Insert().c_str();
ProductAddon ProductAddonFromRow(const db::Row& r, int offset) { return ProductAddonRecord().FromRow(r, offset); }
db::Params ProductAddonParams(ProductAddon& o, Time now) { return ProductAddonRecord().Params(o, now); }
Json ToJson(const ProductAddon& o) { return ProductAddonRecord().ToJson(o); }
void ReadJson(const Json& j, ProductAddon& o) { ProductAddonRecord().ReadJson(j, o); }
ProductAddon ProductAddonFromJson(const Json& j) {
  ProductAddon o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& ProductVariantTable() {
  static const db::TableDef t = db::Table("product_variants")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("product_id", "text").NotNull()
      .Col("name", "text").NotNull()
      .Col("sku", "text")
      .Col("barcode", "text")
      .Col("image_url", "text")
      .Col("selling_price", "integer").Check("selling_price >= 0")
      .Col("cost_price", "integer").Check("cost_price >= 0")
      .Col("wholesale_price", "integer").Check("wholesale_price >= 0")
      .Col("discount_price", "integer").Check("discount_price >= 0")
      .Col("is_active", "numeric").Default("true")
      .Col("is_default", "numeric").Default("false")
      .Col("unit", "text").Default("'pcs'")
      .Col("unit_value", "integer").Check("unit_value > 0")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_products_product_variants", {"product_id"}, "products")
      .IndexOn("idx_variant_license_product", {"license_id", "product_id"})
      .IndexOn("idx_license_sku", {"license_id", "sku"}, true, "deleted_at IS NULL")
      .IndexOn("idx_license_barcode", {"license_id", "barcode"}, true, "deleted_at IS NULL")
      .IndexOn("idx_product_variants_is_active", {"is_active"})
      .IndexOn("idx_product_variants_deleted_at", {"deleted_at"});
  return t;
}

const Record<ProductVariant>& ProductVariantRecord() {
  static const Record<ProductVariant> r("product_variants", {
      Col<&ProductVariant::ID>("id", "id", kNewID),
      Col<&ProductVariant::LicenseID>("license_id", "licenseId"),
      Col<&ProductVariant::ProductID>("product_id", "productId"),
      Col<&ProductVariant::Name>("name", "name"),
      Col<&ProductVariant::SKU>("sku", "sku", kOmitEmpty | kBlankAsNull),
      Col<&ProductVariant::Barcode>("barcode", "barcode", kOmitEmpty | kBlankAsNull),
      Col<&ProductVariant::ImageURL>("image_url", "imageUrl", kOmitEmpty),
      Col<&ProductVariant::SellingPrice>("selling_price", "sellingPrice"),
      Col<&ProductVariant::CostPrice>("cost_price", "costPrice"),
      Col<&ProductVariant::WholesalePrice>("wholesale_price", "wholesalePrice"),
      Col<&ProductVariant::DiscountPrice>("discount_price", "discountPrice"),
      Col<&ProductVariant::IsActive>("is_active", "isActive"),
      Col<&ProductVariant::IsDefault>("is_default", "isDefault"),
      Col<&ProductVariant::Unit>("unit", "unit"),
      Col<&ProductVariant::UnitValue>("unit_value", "unitValue", kOmitEmpty),
      Col<&ProductVariant::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&ProductVariant::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&ProductVariant::DeletedAt>("deleted_at", nullptr),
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
void ReadJson(const Json& j, ProductVariant& o) { ProductVariantRecord().ReadJson(j, o); }
ProductVariant ProductVariantFromJson(const Json& j) {
  ProductVariant o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& ProductTable() {
  static const db::TableDef t = db::Table("products")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("category_id", "text")
      .Col("name", "text").NotNull()
      .Col("description", "text")
      .Col("image_url", "text")
      .Col("base_price", "integer").NotNull()
      .Col("is_active", "numeric").Default("true")
      .Col("is_favorite", "numeric").Default("false")
      .Col("usage_count", "integer").Default("0").Check("usage_count >= 0")
      .Col("is_veg", "numeric").Default("false")
      .Col("track_inventory", "numeric").Default("false")
      .Col("inventory_mode", "text").Default("'inherit'")
      .Col("tax_group_id", "text")
      .Col("metadata", "text").Default("'{}'")
      .Col("tags", "text")
      .Col("allergens", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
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

const Record<Product>& ProductRecord() {
  static const Record<Product> r("products", {
      Col<&Product::ID>("id", "id", kNewID),
      Col<&Product::LicenseID>("license_id", "licenseId"),
      Col<&Product::CategoryID>("category_id", "categoryId"),
      Col<&Product::Name>("name", "name"),
      Col<&Product::Description>("description", "description", kOmitEmpty),
      Col<&Product::ImageURL>("image_url", "imageUrl", kOmitEmpty),
      Col<&Product::BasePrice>("base_price", "basePrice"),
      Col<&Product::IsActive>("is_active", "isActive"),
      Col<&Product::IsFavorite>("is_favorite", "isFavorite"),
      Col<&Product::UsageCount>("usage_count", "usageCount"),
      Col<&Product::IsVeg>("is_veg", "isVeg"),
      Col<&Product::TrackInventory>("track_inventory", "trackInventory"),
      Col<&Product::InventoryMode>("inventory_mode", "inventoryMode"),
      Col<&Product::TaxGroupID>("tax_group_id", "taxGroupId", kOmitEmpty),
      Col<&Product::Metadata>("metadata", "metadata", kOmitEmpty),
      Col<&Product::Tags>("tags", "tags", kOmitEmpty),
      Col<&Product::Allergens>("allergens", "allergens", kOmitEmpty),
      Col<&Product::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Product::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Product::DeletedAt>("deleted_at", nullptr),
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
db::Params ProductParams(Product& o, Time now) { return ProductRecord().Params(o, now); }
Json ToJson(const Product& o) { return ProductRecord().ToJson(o); }
void ReadJson(const Json& j, Product& o) { ProductRecord().ReadJson(j, o); }
Product ProductFromJson(const Json& j) {
  Product o;
  ReadJson(j, o);
  return o;
}

namespace {

bool ProductHasCategory(const std::optional<std::string>& c) { return c && !c->empty(); }

// A single-column update of a live category; its updated_at is left as it is.
void ProductCountAdd(db::Database& db, const std::string& categoryID, int delta) {
  db.Exec("UPDATE categories SET products_count = products_count + ? WHERE id = ? AND deleted_at IS NULL",
          {delta, categoryID});
}

}  // namespace

void ProductAfterCreate(db::Database& db, const Product& p) {
  if (ProductHasCategory(p.CategoryID)) ProductCountAdd(db, *p.CategoryID, 1);
}

void ProductBeforeUpdate(db::Database& db, const Product& p) {
  try {
    std::optional<std::string> stored;
    if (!db.QueryRow("SELECT category_id FROM products WHERE id = ?", {p.ID},
                     [&](const db::Row& r) { stored = r.OptText(0); }))
      return;
    const std::string before = stored.value_or(""), after = p.CategoryID.value_or("");
    if (before == after) return;
    if (!before.empty()) ProductCountAdd(db, before, -1);
    if (!after.empty()) ProductCountAdd(db, after, 1);
  } catch (const std::exception&) {
    // The counts are advisory between migrations, which recount them.
  }
}

void ProductAfterDelete(db::Database& db, const Product& p) {
  if (ProductHasCategory(p.CategoryID)) ProductCountAdd(db, *p.CategoryID, -1);
}

}  // namespace pos::model
