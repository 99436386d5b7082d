#include "model/product.h"

#include "model/category.h"
#include "model/fields.h"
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

const char* const kProductAddonColumns =
    "id, license_id, product_id, name, description, price, is_active, display_order, created_at, "
    "updated_at, deleted_at";
const char* const kProductAddonInsert =
    "INSERT INTO product_addons ("
    "id, license_id, product_id, name, description, price, is_active, display_order, created_at, "
    "updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

ProductAddon ProductAddonFromRow(const db::Row& r, int offset) {
  ProductAddon o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.ProductID = r.Text(offset + 2);
  o.Name = r.Text(offset + 3);
  o.Description = r.OptText(offset + 4);
  o.Price = r.Int(offset + 5);
  o.IsActive = r.Bool(offset + 6);
  o.DisplayOrder = r.Int(offset + 7);
  o.CreatedAt = r.TimeAt(offset + 8);
  o.UpdatedAt = r.TimeAt(offset + 9);
  o.DeletedAt = r.OptTime(offset + 10);
  return o;
}

db::Params ProductAddonParams(ProductAddon& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.ProductID,
      o.Name,
      o.Description,
      o.Price,
      o.IsActive,
      o.DisplayOrder,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const ProductAddon& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["productId"] = o.ProductID;
  j["name"] = o.Name;
  if (o.Description && !o.Description->empty()) j["description"] = *o.Description;
  j["price"] = o.Price;
  j["isActive"] = o.IsActive;
  j["displayOrder"] = o.DisplayOrder;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Product) j["product"] = ToJson(*o.Product);
  return j;
}

void ReadJson(const Json& j, ProductAddon& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "price", o.Price);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "product", o.Product);
}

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

const char* const kProductVariantColumns =
    "id, license_id, product_id, name, sku, barcode, image_url, selling_price, cost_price, "
    "wholesale_price, discount_price, is_active, is_default, unit, unit_value, created_at, updated_at, "
    "deleted_at";
const char* const kProductVariantInsert =
    "INSERT INTO product_variants ("
    "id, license_id, product_id, name, sku, barcode, image_url, selling_price, cost_price, "
    "wholesale_price, discount_price, is_active, is_default, unit, unit_value, created_at, updated_at, "
    "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

ProductVariant ProductVariantFromRow(const db::Row& r, int offset) {
  ProductVariant o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.ProductID = r.Text(offset + 2);
  o.Name = r.Text(offset + 3);
  o.SKU = r.OptText(offset + 4);
  o.Barcode = r.OptText(offset + 5);
  o.ImageURL = r.OptText(offset + 6);
  o.SellingPrice = r.Int(offset + 7);
  o.CostPrice = r.Int(offset + 8);
  o.WholesalePrice = r.Int(offset + 9);
  o.DiscountPrice = r.OptInt(offset + 10);
  o.IsActive = r.Bool(offset + 11);
  o.IsDefault = r.Bool(offset + 12);
  o.Unit = r.Text(offset + 13);
  o.UnitValue = r.OptInt(offset + 14);
  o.CreatedAt = r.TimeAt(offset + 15);
  o.UpdatedAt = r.TimeAt(offset + 16);
  o.DeletedAt = r.OptTime(offset + 17);
  return o;
}

db::Params ProductVariantParams(ProductVariant& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.ProductID,
      o.Name,
      NullIfBlank(o.SKU),
      NullIfBlank(o.Barcode),
      o.ImageURL,
      o.SellingPrice,
      o.CostPrice,
      o.WholesalePrice,
      o.DiscountPrice,
      o.IsActive,
      o.IsDefault,
      o.Unit,
      o.UnitValue,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const ProductVariant& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["productId"] = o.ProductID;
  j["name"] = o.Name;
  if (o.SKU && !o.SKU->empty()) j["sku"] = *o.SKU;
  if (o.Barcode && !o.Barcode->empty()) j["barcode"] = *o.Barcode;
  if (o.ImageURL && !o.ImageURL->empty()) j["imageUrl"] = *o.ImageURL;
  j["sellingPrice"] = o.SellingPrice;
  j["costPrice"] = o.CostPrice;
  j["wholesalePrice"] = o.WholesalePrice;
  j["discountPrice"] = OptJson(o.DiscountPrice);
  j["isActive"] = o.IsActive;
  j["isDefault"] = o.IsDefault;
  j["unit"] = o.Unit;
  if (o.UnitValue && *o.UnitValue != 0) j["unitValue"] = *o.UnitValue;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Product) j["product"] = ToJson(*o.Product);
  if (o.Inventory) j["inventory"] = ToJson(*o.Inventory);
  return j;
}

void ReadJson(const Json& j, ProductVariant& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "name", o.Name);
  ReadField(j, "sku", o.SKU);
  ReadField(j, "barcode", o.Barcode);
  ReadField(j, "imageUrl", o.ImageURL);
  ReadField(j, "sellingPrice", o.SellingPrice);
  ReadField(j, "costPrice", o.CostPrice);
  ReadField(j, "wholesalePrice", o.WholesalePrice);
  ReadField(j, "discountPrice", o.DiscountPrice);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "isDefault", o.IsDefault);
  ReadField(j, "unit", o.Unit);
  ReadField(j, "unitValue", o.UnitValue);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "product", o.Product);
  ReadField(j, "inventory", o.Inventory);
}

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

const char* const kProductColumns =
    "id, license_id, category_id, name, description, image_url, base_price, is_active, is_favorite, "
    "usage_count, is_veg, track_inventory, inventory_mode, tax_group_id, metadata, tags, allergens, "
    "created_at, updated_at, deleted_at";
const char* const kProductInsert =
    "INSERT INTO products ("
    "id, license_id, category_id, name, description, image_url, base_price, is_active, is_favorite, "
    "usage_count, is_veg, track_inventory, inventory_mode, tax_group_id, metadata, tags, allergens, "
    "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?)";

Product ProductFromRow(const db::Row& r, int offset) {
  Product o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.CategoryID = r.OptText(offset + 2);
  o.Name = r.Text(offset + 3);
  o.Description = r.OptText(offset + 4);
  o.ImageURL = r.OptText(offset + 5);
  o.BasePrice = r.Int(offset + 6);
  o.IsActive = r.Bool(offset + 7);
  o.IsFavorite = r.Bool(offset + 8);
  o.UsageCount = r.Int(offset + 9);
  o.IsVeg = r.Bool(offset + 10);
  o.TrackInventory = r.Bool(offset + 11);
  o.InventoryMode = r.Text(offset + 12);
  o.TaxGroupID = r.OptText(offset + 13);
  o.Metadata = r.Text(offset + 14);
  o.Tags = r.Text(offset + 15);
  o.Allergens = r.OptText(offset + 16);
  o.CreatedAt = r.TimeAt(offset + 17);
  o.UpdatedAt = r.TimeAt(offset + 18);
  o.DeletedAt = r.OptTime(offset + 19);
  return o;
}

db::Params ProductParams(Product& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.CategoryID,
      o.Name,
      o.Description,
      o.ImageURL,
      o.BasePrice,
      o.IsActive,
      o.IsFavorite,
      o.UsageCount,
      o.IsVeg,
      o.TrackInventory,
      o.InventoryMode,
      o.TaxGroupID,
      o.Metadata,
      o.Tags,
      o.Allergens,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Product& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["categoryId"] = OptJson(o.CategoryID);
  j["name"] = o.Name;
  if (o.Description && !o.Description->empty()) j["description"] = *o.Description;
  if (o.ImageURL && !o.ImageURL->empty()) j["imageUrl"] = *o.ImageURL;
  j["basePrice"] = o.BasePrice;
  j["isActive"] = o.IsActive;
  j["isFavorite"] = o.IsFavorite;
  j["usageCount"] = o.UsageCount;
  j["isVeg"] = o.IsVeg;
  j["trackInventory"] = o.TrackInventory;
  j["inventoryMode"] = o.InventoryMode;
  if (o.TaxGroupID && !o.TaxGroupID->empty()) j["taxGroupId"] = *o.TaxGroupID;
  if (!o.Metadata.empty()) j["metadata"] = o.Metadata;
  if (!o.Tags.empty()) j["tags"] = o.Tags;
  if (o.Allergens && !o.Allergens->empty()) j["allergens"] = *o.Allergens;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.TaxGroup) j["taxGroup"] = ToJson(*o.TaxGroup);
  if (o.Category) j["category"] = ToJson(*o.Category);
  j["productVariants"] = o.ProductVariants ? ToJson(*o.ProductVariants) : Json(nullptr);
  j["productAddons"] = o.ProductAddons ? ToJson(*o.ProductAddons) : Json(nullptr);
  return j;
}

void ReadJson(const Json& j, Product& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "categoryId", o.CategoryID);
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "imageUrl", o.ImageURL);
  ReadField(j, "basePrice", o.BasePrice);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "isFavorite", o.IsFavorite);
  ReadField(j, "usageCount", o.UsageCount);
  ReadField(j, "isVeg", o.IsVeg);
  ReadField(j, "trackInventory", o.TrackInventory);
  ReadField(j, "inventoryMode", o.InventoryMode);
  ReadField(j, "taxGroupId", o.TaxGroupID);
  ReadField(j, "metadata", o.Metadata);
  ReadField(j, "tags", o.Tags);
  ReadField(j, "allergens", o.Allergens);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "taxGroup", o.TaxGroup);
  ReadField(j, "category", o.Category);
  ReadField(j, "productVariants", o.ProductVariants);
  ReadField(j, "productAddons", o.ProductAddons);
}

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
