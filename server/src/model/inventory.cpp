/*
 * Maps stock rows and the movements that changed them between C++ structs, database rows and JSON.
 * One Record per struct lists the fields once, and the table definition, column list, insert text
 * and conversions are all read from that list, so a field is added or renamed in one place. The
 * free functions hold no rules of their own and pass straight to the record. Records and tables
 * are function-local statics, built on the first call and shared afterwards, so a table can ask
 * for its record before anything else has used it.
 */
#include "model/inventory.h"

#include "model/fields.h"
#include "model/record.h"
#include "model/product.h"
#include "util/ids.h"

namespace pos::model {

// Two of the indexes lead with inventory_id: paired with type they find one inventory's movements
// of a given type, and paired with created_at they give one inventory's history in time order
// without a separate sort.
const db::TableDef& InventoryMovementTable() {
  static const db::TableDef t =
      InventoryMovementRecord()
          .Declare()
          .ForeignKey("fk_inventories_movements", {"inventory_id"}, "inventories")
          .IndexOn("idx_inventory_type", {"inventory_id", "type"})
          .IndexOn("idx_inventory_movements_license_id", {"license_id"})
          .IndexOn("idx_inventory_movements_reference", {"reference"})
          .IndexOn("idx_inventory_movements_reason", {"reason"})
          .IndexOn("idx_inventory_movements_created_at", {"created_at"})
          .IndexOn("idx_inventory_movements_inventory_id_created_at", {"inventory_id", "created_at"});
  return t;
}

const Record<InventoryMovement>& InventoryMovementRecord() {
  // The Col entries are the 11 table columns, in this order. JsonKey adds a JSON key with no
  // column behind it, so reading a row does not fill Inventory. When a Col is added or removed,
  // kInventoryMovementColumnCount in the header has to change with it.
  static const Record<InventoryMovement> r(
      "inventory_movements",
      {
          Col<&InventoryMovement::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&InventoryMovement::InventoryID>("inventory_id", "inventoryId").Type("text").NotNull(),
          Col<&InventoryMovement::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&InventoryMovement::Type>("type", "type").Type("text").NotNull(),
          Col<&InventoryMovement::Quantity>("quantity", "quantity").Type("integer").NotNull(),
          Col<&InventoryMovement::Reference>("reference", "reference", kOmitEmpty).Type("text"),
          Col<&InventoryMovement::Note>("note", "note", kOmitEmpty).Type("text"),
          Col<&InventoryMovement::Reason>("reason", "reason", kOmitEmpty).Type("text"),
          Col<&InventoryMovement::CreatedBy>("created_by", "createdBy", kOmitEmpty).Type("text"),
          Col<&InventoryMovement::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&InventoryMovement::StockAfter>("stock_after", "stockAfter").Type("integer"),
          JsonKey<&InventoryMovement::Inventory>("inventory", kOmitNull),
      });
  return r;
}

// Columns() has to return a string kept by the static record; a temporary would leave this pointer
// dangling. The pointer is set during start-up, so a static initialiser in another source file may
// still see it as null.
const char* const kInventoryMovementColumns = InventoryMovementRecord().Columns().c_str();
const char* const kInventoryMovementInsert = InventoryMovementRecord().Insert().c_str();
InventoryMovement InventoryMovementFromRow(const db::Row& r, int offset) { return InventoryMovementRecord().FromRow(r, offset); }
db::Params InventoryMovementParams(InventoryMovement& o, Time now) { return InventoryMovementRecord().Params(o, now); }
Json ToJson(const InventoryMovement& o) { return InventoryMovementRecord().ToJson(o); }
void ReadJson(const Json& j, InventoryMovement& o) { InventoryMovementRecord().ReadJson(j, o); }
InventoryMovement InventoryMovementFromJson(const Json& j) {
  InventoryMovement o;
  ReadJson(j, o);
  return o;
}

// The true makes the license and variant pair unique. deleted_at is not part of that key, so a
// soft-deleted row still holds its pair and a second insert for it is refused.
const db::TableDef& InventoryTable() {
  static const db::TableDef t = InventoryRecord()
                                    .Declare()
                                    .ForeignKey("fk_product_variants_inventory", {"variant_id"}, "product_variants")
                                    .IndexOn("idx_license_variant", {"license_id", "variant_id"}, true)
                                    .IndexOn("idx_inventories_location_id", {"location_id"})
                                    .IndexOn("idx_inventories_deleted_at", {"deleted_at"});
  return t;
}

const Record<Inventory>& InventoryRecord() {
  // Stock has no check because it may go below zero: -1 is accepted in stock but refused in
  // reserved_stock and min_stock_alert.
  static const Record<Inventory> r(
      "inventories",
      {
          Col<&Inventory::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Inventory::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Inventory::VariantID>("variant_id", "variantId").Type("text").NotNull(),
          Col<&Inventory::Stock>("stock", "stock").Type("integer").Default("0"),
          Col<&Inventory::ReservedStock>("reserved_stock", "reservedStock")
              .Type("integer")
              .Default("0")
              .Check("reserved_stock >= 0"),
          Col<&Inventory::MinStockAlert>("min_stock_alert", "minStockAlert")
              .Type("integer")
              .Default("0")
              .Check("min_stock_alert >= 0"),
          Col<&Inventory::TrackInventory>("track_inventory", "trackInventory").Type("numeric").Default("true"),
          Col<&Inventory::LocationID>("location_id", "locationId", kOmitEmpty).Type("text"),
          Col<&Inventory::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Inventory::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Inventory::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&Inventory::Variant>("variant", kOmitNull),
          JsonKey<&Inventory::Movements>("movements", kOmitEmpty),
      });
  return r;
}

const char* const kInventoryColumns = InventoryRecord().Columns().c_str();
const char* const kInventoryInsert = InventoryRecord().Insert().c_str();
Inventory InventoryFromRow(const db::Row& r, int offset) { return InventoryRecord().FromRow(r, offset); }
// Takes o by non-const reference because the generated ID and times are written back into it. An
// UpdatedAt that is already set is kept, so code saving a loaded row must set the new time itself.
db::Params InventoryParams(Inventory& o, Time now) { return InventoryRecord().Params(o, now); }
Json ToJson(const Inventory& o) { return InventoryRecord().ToJson(o); }
void AppendJson(std::string& out, const Inventory& o) { InventoryRecord().AppendJson(out, o); }
void ReadJson(const Json& j, Inventory& o) { InventoryRecord().ReadJson(j, o); }
// Reads into a fresh object, so TrackInventory starts as true and the counts as 0 before the JSON
// is applied.
Inventory InventoryFromJson(const Json& j) {
  Inventory o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
