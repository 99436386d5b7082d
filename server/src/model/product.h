#pragma once
// Products with their sizes (variants) and add-ons.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "model/tax.h"
#include "model/inventory.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

struct Category;
struct Product;

// An add-on offered on a product, with its price. Soft-deleted.
struct ProductAddon {
  std::string ID;
  int64_t LicenseID = 0;
  std::string ProductID;
  std::string Name;
  std::optional<std::string> Description;
  int64_t Price = 0;
  bool IsActive = true;
  int64_t DisplayOrder = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Product> Product;
};

const db::TableDef& ProductAddonTable();
const Record<ProductAddon>& ProductAddonRecord();  // its fields; everything below derives from them
extern const char* const kProductAddonColumns;  // 11 columns, in table order
inline constexpr int kProductAddonColumnCount = 11;
extern const char* const kProductAddonInsert;
ProductAddon ProductAddonFromRow(const db::Row& r, int offset = 0);
// Values for kProductAddonColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params ProductAddonParams(ProductAddon& o, Time now);
Json ToJson(const ProductAddon& o);
// The text of ToJson(o).dump(), written without the value in between.
void AppendJson(std::string& out, const ProductAddon& o);
void ReadJson(const Json& j, ProductAddon& o);
ProductAddon ProductAddonFromJson(const Json& j);

// A size of a product with its prices. Soft-deleted. SKU and barcode are unique per
// account among live rows; rows without them never collide.
struct ProductVariant {
  std::string ID;
  int64_t LicenseID = 0;
  std::string ProductID;
  std::string Name;
  std::optional<std::string> SKU;
  std::optional<std::string> Barcode;
  std::optional<std::string> ImageURL;
  int64_t SellingPrice = 0;
  int64_t CostPrice = 0;
  int64_t WholesalePrice = 0;
  std::optional<int64_t> DiscountPrice;
  bool IsActive = true;
  bool IsDefault = false;
  std::string Unit = "pcs";
  std::optional<int64_t> UnitValue;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Product> Product;
  std::shared_ptr<model::Inventory> Inventory;
};

const db::TableDef& ProductVariantTable();
const Record<ProductVariant>& ProductVariantRecord();  // its fields; everything below derives from them
extern const char* const kProductVariantColumns;  // 18 columns, in table order
inline constexpr int kProductVariantColumnCount = 18;
extern const char* const kProductVariantInsert;
ProductVariant ProductVariantFromRow(const db::Row& r, int offset = 0);
// Values for kProductVariantColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params ProductVariantParams(ProductVariant& o, Time now);
Json ToJson(const ProductVariant& o);
// The text of ToJson(o).dump(), written without the value in between.
void AppendJson(std::string& out, const ProductVariant& o);
void ReadJson(const Json& j, ProductVariant& o);
ProductVariant ProductVariantFromJson(const Json& j);

// A sellable product. Soft-deleted. Its name is unique per account and category among live rows.
struct Product {
  std::string ID;
  int64_t LicenseID = 0;
  std::optional<std::string> CategoryID;
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::string> ImageURL;
  int64_t BasePrice = 0;
  bool IsActive = true;
  bool IsFavorite = false;
  int64_t UsageCount = 0;
  bool IsVeg = false;
  bool TrackInventory = false;
  std::string InventoryMode = "inherit";
  std::optional<std::string> TaxGroupID;
  std::string Metadata = "{}";
  std::string Tags;
  std::optional<std::string> Allergens;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::TaxGroup> TaxGroup;
  std::shared_ptr<model::Category> Category;
  std::optional<std::vector<model::ProductVariant>> ProductVariants;
  std::optional<std::vector<model::ProductAddon>> ProductAddons;
};

const db::TableDef& ProductTable();
const Record<Product>& ProductRecord();  // its fields; everything below derives from them
extern const char* const kProductColumns;  // 20 columns, in table order
inline constexpr int kProductColumnCount = 20;
extern const char* const kProductInsert;
Product ProductFromRow(const db::Row& r, int offset = 0);
// Values for kProductColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params ProductParams(Product& o, Time now);
Json ToJson(const Product& o);
// The text of ToJson(o).dump(), written without the value in between.
void AppendJson(std::string& out, const Product& o);
void ReadJson(const Json& j, Product& o);
Product ProductFromJson(const Json& j);

// The code a product's own record holds (its metadata's "barcode") as an SQL expression
// over products: a text trimmed of ASCII white space, a number in its decimal text, NULL
// otherwise (no such key, another kind of value, metadata that is not JSON). It is the
// expression of the index idx_products_metadata_barcode, and every statement that looks a
// code up in the records writes it exactly so, which is what lets SQLite use that index.
const std::string& ProductMetadataBarcodeSQL();

// Values of products.inventory_mode.
inline constexpr const char* kInventoryModeTrack = "track";
inline constexpr const char* kInventoryModeInherit = "inherit";
inline constexpr const char* kInventoryModeIgnore = "ignore";

// Category product counts, kept by the product writers (and recounted by every migration).
// After a product is stored: its category's count rises by 1. Throws on failure.
void ProductAfterCreate(db::Database& db, const Product& p);
// Before an update that may move a product to another category: reads the stored category
// (deleted rows included); when it differs from p.CategoryID, the stored category's count
// falls by 1 and the new one's rises by 1. Failures are ignored.
void ProductBeforeUpdate(db::Database& db, const Product& p);
// After a loaded product is deleted: its category's count falls by 1. Throws on failure.
void ProductAfterDelete(db::Database& db, const Product& p);

}  // namespace pos::model
