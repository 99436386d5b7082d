#pragma once
// Stock of product sizes and its movements.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

struct Inventory;
struct ProductVariant;

// One change of stock with its type and the stock after it; never updated.
struct InventoryMovement {
  std::string ID;
  std::string InventoryID;
  int64_t LicenseID = 0;
  std::string Type;
  int64_t Quantity = 0;
  std::optional<std::string> Reference;
  std::optional<std::string> Note;
  std::optional<std::string> Reason;
  std::optional<std::string> CreatedBy;
  Time CreatedAt{};
  int64_t StockAfter = 0;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Inventory> Inventory;
};

const db::TableDef& InventoryMovementTable();
const Record<InventoryMovement>& InventoryMovementRecord();  // its fields; everything below derives from them
extern const char* const kInventoryMovementColumns;  // 11 columns, in table order
inline constexpr int kInventoryMovementColumnCount = 11;
extern const char* const kInventoryMovementInsert;
InventoryMovement InventoryMovementFromRow(const db::Row& r, int offset = 0);
// Values for kInventoryMovementColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params InventoryMovementParams(InventoryMovement& o, Time now);
Json ToJson(const InventoryMovement& o);
void ReadJson(const Json& j, InventoryMovement& o);
InventoryMovement InventoryMovementFromJson(const Json& j);

// The stock of one product size; one row per account and size. Soft-deleted. The stock may
// fall below zero.
struct Inventory {
  std::string ID;
  int64_t LicenseID = 0;
  std::string VariantID;
  int64_t Stock = 0;
  int64_t ReservedStock = 0;
  int64_t MinStockAlert = 0;
  bool TrackInventory = true;
  std::optional<std::string> LocationID;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::ProductVariant> Variant;
  std::vector<model::InventoryMovement> Movements;
};

const db::TableDef& InventoryTable();
const Record<Inventory>& InventoryRecord();  // its fields; everything below derives from them
extern const char* const kInventoryColumns;  // 11 columns, in table order
inline constexpr int kInventoryColumnCount = 11;
extern const char* const kInventoryInsert;
Inventory InventoryFromRow(const db::Row& r, int offset = 0);
// Values for kInventoryColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params InventoryParams(Inventory& o, Time now);
Json ToJson(const Inventory& o);
// The text of ToJson(o).dump(), written without the value in between.
void AppendJson(std::string& out, const Inventory& o);
void ReadJson(const Json& j, Inventory& o);
Inventory InventoryFromJson(const Json& j);

// Values of inventory_movements.type.
inline constexpr const char* kInventoryMovementSale = "SALE";
inline constexpr const char* kInventoryMovementReturn = "RETURN";
inline constexpr const char* kInventoryMovementPurchase = "PURCHASE";
inline constexpr const char* kInventoryMovementAdjustment = "ADJUSTMENT";

}  // namespace pos::model
