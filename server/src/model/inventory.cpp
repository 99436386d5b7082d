#include "model/inventory.h"

#include "model/fields.h"
#include "model/product.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& InventoryMovementTable() {
  static const db::TableDef t = db::Table("inventory_movements")
      .Col("id", "text").Pk()
      .Col("inventory_id", "text").NotNull()
      .Col("license_id", "integer").NotNull()
      .Col("type", "text").NotNull()
      .Col("quantity", "integer").NotNull()
      .Col("reference", "text")
      .Col("note", "text")
      .Col("reason", "text")
      .Col("created_by", "text")
      .Col("created_at", "datetime")
      .Col("stock_after", "integer")
      .ForeignKey("fk_inventories_movements", {"inventory_id"}, "inventories")
      .IndexOn("idx_inventory_type", {"inventory_id", "type"})
      .IndexOn("idx_inventory_movements_license_id", {"license_id"})
      .IndexOn("idx_inventory_movements_reference", {"reference"})
      .IndexOn("idx_inventory_movements_reason", {"reason"})
      .IndexOn("idx_inventory_movements_created_at", {"created_at"})
      .IndexOn("idx_inventory_movements_inventory_id_created_at", {"inventory_id", "created_at"});
  return t;
}

const char* const kInventoryMovementColumns =
    "id, inventory_id, license_id, type, quantity, reference, note, reason, created_by, created_at, "
    "stock_after";
const char* const kInventoryMovementInsert =
    "INSERT INTO inventory_movements ("
    "id, inventory_id, license_id, type, quantity, reference, note, reason, created_by, created_at, "
    "stock_after) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

InventoryMovement InventoryMovementFromRow(const db::Row& r, int offset) {
  InventoryMovement o;
  o.ID = r.Text(offset);
  o.InventoryID = r.Text(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.Type = r.Text(offset + 3);
  o.Quantity = r.Int(offset + 4);
  o.Reference = r.OptText(offset + 5);
  o.Note = r.OptText(offset + 6);
  o.Reason = r.OptText(offset + 7);
  o.CreatedBy = r.OptText(offset + 8);
  o.CreatedAt = r.TimeAt(offset + 9);
  o.StockAfter = r.Int(offset + 10);
  return o;
}

db::Params InventoryMovementParams(InventoryMovement& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.InventoryID,
      o.LicenseID,
      o.Type,
      o.Quantity,
      o.Reference,
      o.Note,
      o.Reason,
      o.CreatedBy,
      o.CreatedAt,
      o.StockAfter,
  };
}

Json ToJson(const InventoryMovement& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["inventoryId"] = o.InventoryID;
  j["licenseId"] = o.LicenseID;
  j["type"] = o.Type;
  j["quantity"] = o.Quantity;
  if (o.Reference && !o.Reference->empty()) j["reference"] = *o.Reference;
  if (o.Note && !o.Note->empty()) j["note"] = *o.Note;
  if (o.Reason && !o.Reason->empty()) j["reason"] = *o.Reason;
  if (o.CreatedBy && !o.CreatedBy->empty()) j["createdBy"] = *o.CreatedBy;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["stockAfter"] = o.StockAfter;
  if (o.Inventory) j["inventory"] = ToJson(*o.Inventory);
  return j;
}

void ReadJson(const Json& j, InventoryMovement& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "inventoryId", o.InventoryID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "type", o.Type);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "reference", o.Reference);
  ReadField(j, "note", o.Note);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "createdBy", o.CreatedBy);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "stockAfter", o.StockAfter);
  ReadField(j, "inventory", o.Inventory);
}

InventoryMovement InventoryMovementFromJson(const Json& j) {
  InventoryMovement o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& InventoryTable() {
  static const db::TableDef t = db::Table("inventories")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("variant_id", "text").NotNull()
      .Col("stock", "integer").Default("0")
      .Col("reserved_stock", "integer").Default("0").Check("reserved_stock >= 0")
      .Col("min_stock_alert", "integer").Default("0").Check("min_stock_alert >= 0")
      .Col("track_inventory", "numeric").Default("true")
      .Col("location_id", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_product_variants_inventory", {"variant_id"}, "product_variants")
      .IndexOn("idx_license_variant", {"license_id", "variant_id"}, true)
      .IndexOn("idx_inventories_location_id", {"location_id"})
      .IndexOn("idx_inventories_deleted_at", {"deleted_at"});
  return t;
}

const char* const kInventoryColumns =
    "id, license_id, variant_id, stock, reserved_stock, min_stock_alert, track_inventory, location_id, "
    "created_at, updated_at, deleted_at";
const char* const kInventoryInsert =
    "INSERT INTO inventories ("
    "id, license_id, variant_id, stock, reserved_stock, min_stock_alert, track_inventory, location_id, "
    "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Inventory InventoryFromRow(const db::Row& r, int offset) {
  Inventory o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.VariantID = r.Text(offset + 2);
  o.Stock = r.Int(offset + 3);
  o.ReservedStock = r.Int(offset + 4);
  o.MinStockAlert = r.Int(offset + 5);
  o.TrackInventory = r.Bool(offset + 6);
  o.LocationID = r.OptText(offset + 7);
  o.CreatedAt = r.TimeAt(offset + 8);
  o.UpdatedAt = r.TimeAt(offset + 9);
  o.DeletedAt = r.OptTime(offset + 10);
  return o;
}

db::Params InventoryParams(Inventory& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.VariantID,
      o.Stock,
      o.ReservedStock,
      o.MinStockAlert,
      o.TrackInventory,
      o.LocationID,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Inventory& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["variantId"] = o.VariantID;
  j["stock"] = o.Stock;
  j["reservedStock"] = o.ReservedStock;
  j["minStockAlert"] = o.MinStockAlert;
  j["trackInventory"] = o.TrackInventory;
  if (o.LocationID && !o.LocationID->empty()) j["locationId"] = *o.LocationID;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Variant) j["variant"] = ToJson(*o.Variant);
  if (!o.Movements.empty()) j["movements"] = ToJson(o.Movements);
  return j;
}

void ReadJson(const Json& j, Inventory& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "variantId", o.VariantID);
  ReadField(j, "stock", o.Stock);
  ReadField(j, "reservedStock", o.ReservedStock);
  ReadField(j, "minStockAlert", o.MinStockAlert);
  ReadField(j, "trackInventory", o.TrackInventory);
  ReadField(j, "locationId", o.LocationID);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "variant", o.Variant);
  ReadField(j, "movements", o.Movements);
}

Inventory InventoryFromJson(const Json& j) {
  Inventory o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
