#include "model/kitchen.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

Json ToJson(const KitchenTicketAddon& o) {
  Json j = Json::object();
  j["name"] = o.Name;
  j["quantity"] = o.Quantity;
  return j;
}

void ReadJson(const Json& j, KitchenTicketAddon& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "quantity", o.Quantity);
}

Json ToJson(const KOTPrinter& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["name"] = o.Name;
  j["connectionType"] = o.ConnectionType;
  j["address"] = o.Address;
  j["port"] = o.Port;
  j["paperWidth"] = o.PaperWidth;
  j["copies"] = o.Copies;
  j["isActive"] = o.IsActive;
  return j;
}

void ReadJson(const Json& j, KOTPrinter& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "name", o.Name);
  ReadField(j, "connectionType", o.ConnectionType);
  ReadField(j, "address", o.Address);
  ReadField(j, "port", o.Port);
  ReadField(j, "paperWidth", o.PaperWidth);
  ReadField(j, "copies", o.Copies);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const KOTRoutingRule& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["name"] = o.Name;
  j["scope"] = o.Scope;
  if (o.ProductID && !o.ProductID->empty()) j["productId"] = *o.ProductID;
  j["categoryIds"] = ToJson(o.CategoryIDs);
  j["printerIds"] = ToJson(o.PrinterIDs);
  j["excluded"] = o.Excluded;
  j["priority"] = o.Priority;
  j["isActive"] = o.IsActive;
  return j;
}

void ReadJson(const Json& j, KOTRoutingRule& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "name", o.Name);
  ReadField(j, "scope", o.Scope);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "categoryIds", o.CategoryIDs);
  ReadField(j, "printerIds", o.PrinterIDs);
  ReadField(j, "excluded", o.Excluded);
  ReadField(j, "priority", o.Priority);
  ReadField(j, "isActive", o.IsActive);
}

Json ToJson(const KOTAddon& o) {
  Json j = Json::object();
  j["name"] = o.Name;
  j["quantity"] = o.Quantity;
  return j;
}

void ReadJson(const Json& j, KOTAddon& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "name", o.Name);
  ReadField(j, "quantity", o.Quantity);
}

Json ToJson(const KOTItem& o) {
  Json j = Json::object();
  j["productId"] = o.ProductID;
  j["productName"] = o.ProductName;
  if (o.VariantName && !o.VariantName->empty()) j["variantName"] = *o.VariantName;
  if (o.ItemNotes && !o.ItemNotes->empty()) j["itemNotes"] = *o.ItemNotes;
  j["addons"] = ToJson(o.Addons);
  j["quantity"] = o.Quantity;
  j["change"] = o.Change;
  return j;
}

void ReadJson(const Json& j, KOTItem& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "variantName", o.VariantName);
  ReadField(j, "itemNotes", o.ItemNotes);
  ReadField(j, "addons", o.Addons);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "change", o.Change);
}

Json ToJson(const KOTTicket& o) {
  Json j = Json::object();
  j["orderId"] = o.OrderID;
  j["orderNumber"] = o.OrderNumber;
  j["tokenNumber"] = o.TokenNumber;
  j["orderType"] = o.OrderType;
  if (o.TableID && !o.TableID->empty()) j["tableId"] = *o.TableID;
  if (o.TableNumber && !o.TableNumber->empty()) j["tableNumber"] = *o.TableNumber;
  if (o.OrderNotes && !o.OrderNotes->empty()) j["orderNotes"] = *o.OrderNotes;
  if (!o.Instruction.empty()) j["instruction"] = o.Instruction;
  j["items"] = ToJson(o.Items);
  return j;
}

void ReadJson(const Json& j, KOTTicket& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "orderNumber", o.OrderNumber);
  ReadField(j, "tokenNumber", o.TokenNumber);
  ReadField(j, "orderType", o.OrderType);
  ReadField(j, "tableId", o.TableID);
  ReadField(j, "tableNumber", o.TableNumber);
  ReadField(j, "orderNotes", o.OrderNotes);
  ReadField(j, "instruction", o.Instruction);
  ReadField(j, "items", o.Items);
}

Json ToJson(const KOTDestination& o) {
  Json j = Json::object();
  j["printer"] = ToJson(o.Printer);
  j["ticket"] = ToJson(o.Ticket);
  return j;
}

void ReadJson(const Json& j, KOTDestination& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "printer", o.Printer);
  ReadField(j, "ticket", o.Ticket);
}

const db::TableDef& KitchenStationTable() {
  static const db::TableDef t = db::Table("kitchen_stations")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("name", "text").NotNull()
      .Col("description", "text")
      .Col("color", "text")
      .Col("display_order", "integer").Default("0")
      .Col("is_active", "numeric").Default("true")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_kitchen_stations_license_id", {"license_id"})
      .IndexOn("idx_kitchen_stations_is_active", {"is_active"})
      .IndexOn("idx_kitchen_stations_deleted_at", {"deleted_at"});
  return t;
}

const char* const kKitchenStationColumns =
    "id, license_id, name, description, color, display_order, is_active, created_at, updated_at, "
    "deleted_at";
const char* const kKitchenStationInsert =
    "INSERT INTO kitchen_stations ("
    "id, license_id, name, description, color, display_order, is_active, created_at, updated_at, "
    "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

KitchenStation KitchenStationFromRow(const db::Row& r, int offset) {
  KitchenStation o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Name = r.Text(offset + 2);
  o.Description = r.OptText(offset + 3);
  o.Color = r.OptText(offset + 4);
  o.DisplayOrder = r.Int(offset + 5);
  o.IsActive = r.Bool(offset + 6);
  o.CreatedAt = r.TimeAt(offset + 7);
  o.UpdatedAt = r.TimeAt(offset + 8);
  o.DeletedAt = r.OptTime(offset + 9);
  return o;
}

db::Params KitchenStationParams(KitchenStation& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Name,
      o.Description,
      o.Color,
      o.DisplayOrder,
      o.IsActive,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const KitchenStation& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["name"] = o.Name;
  if (o.Description && !o.Description->empty()) j["description"] = *o.Description;
  if (o.Color && !o.Color->empty()) j["color"] = *o.Color;
  j["displayOrder"] = o.DisplayOrder;
  j["isActive"] = o.IsActive;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, KitchenStation& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "color", o.Color);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

KitchenStation KitchenStationFromJson(const Json& j) {
  KitchenStation o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenRoutingRuleTable() {
  static const db::TableDef t = db::Table("kitchen_routing_rules")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("station_id", "text")
      .Col("product_id", "text")
      .Col("category_id", "text")
      .Col("category_ids", "text")
      .Col("excluded", "numeric").NotNull().Default("false")
      .Col("priority", "integer").Default("100")
      .Col("is_active", "numeric").Default("true")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_kitchen_routing_rules_station", {"station_id"}, "kitchen_stations")
      .IndexOn("idx_kitchen_routing_rules_license_id", {"license_id"})
      .IndexOn("idx_kitchen_routing_rules_station_id", {"station_id"})
      .IndexOn("idx_kitchen_routing_rules_product_id", {"product_id"})
      .IndexOn("idx_kitchen_routing_rules_category_id", {"category_id"})
      .IndexOn("idx_kitchen_routing_rules_is_active", {"is_active"})
      .IndexOn("idx_kitchen_routing_rules_deleted_at", {"deleted_at"});
  return t;
}

const char* const kKitchenRoutingRuleColumns =
    "id, license_id, station_id, product_id, category_id, category_ids, excluded, priority, is_active, "
    "created_at, updated_at, deleted_at";
const char* const kKitchenRoutingRuleInsert =
    "INSERT INTO kitchen_routing_rules ("
    "id, license_id, station_id, product_id, category_id, category_ids, excluded, priority, is_active, "
    "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

KitchenRoutingRule KitchenRoutingRuleFromRow(const db::Row& r, int offset) {
  KitchenRoutingRule o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.StationID = r.Text(offset + 2);
  o.ProductID = r.OptText(offset + 3);
  o.CategoryID = r.OptText(offset + 4);
  ReadJsonText(r, offset + 5, o.CategoryIDs);
  o.Excluded = r.Bool(offset + 6);
  o.Priority = r.Int(offset + 7);
  o.IsActive = r.Bool(offset + 8);
  o.CreatedAt = r.TimeAt(offset + 9);
  o.UpdatedAt = r.TimeAt(offset + 10);
  o.DeletedAt = r.OptTime(offset + 11);
  return o;
}

db::Params KitchenRoutingRuleParams(KitchenRoutingRule& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.StationID,
      o.ProductID,
      o.CategoryID,
      JsonTextValue(o.CategoryIDs, true),
      o.Excluded,
      o.Priority,
      o.IsActive,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const KitchenRoutingRule& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["stationId"] = o.StationID;
  if (o.ProductID && !o.ProductID->empty()) j["productId"] = *o.ProductID;
  if (o.CategoryID && !o.CategoryID->empty()) j["categoryId"] = *o.CategoryID;
  if (!o.CategoryIDs.empty()) j["categoryIds"] = ToJson(o.CategoryIDs);
  j["excluded"] = o.Excluded;
  j["priority"] = o.Priority;
  j["isActive"] = o.IsActive;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Station) j["station"] = ToJson(*o.Station);
  return j;
}

void ReadJson(const Json& j, KitchenRoutingRule& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "stationId", o.StationID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "categoryId", o.CategoryID);
  ReadField(j, "categoryIds", o.CategoryIDs);
  ReadField(j, "excluded", o.Excluded);
  ReadField(j, "priority", o.Priority);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "station", o.Station);
}

KitchenRoutingRule KitchenRoutingRuleFromJson(const Json& j) {
  KitchenRoutingRule o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenTicketTable() {
  static const db::TableDef t = db::Table("kitchen_tickets")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("station_id", "text").NotNull()
      .Col("order_id", "text").NotNull()
      .Col("order_item_id", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("quantity", "integer").NotNull().Default("1")
      .Col("prepared_quantity", "integer").NotNull().Default("0")
      .Col("served_quantity", "integer").NotNull().Default("0")
      .Col("revision", "integer").NotNull().Default("1")
      .Col("order_number", "integer")
      .Col("token_number", "integer")
      .Col("table_name", "text")
      .Col("addons", "text")
      .Col("change_note", "text")
      .Col("last_actor_id", "text")
      .Col("product_id", "text").NotNull()
      .Col("product_name", "text").NotNull()
      .Col("variant_name", "text")
      .Col("order_type", "text")
      .Col("table_id", "text")
      .Col("order_notes", "text")
      .Col("item_notes", "text")
      .Col("fired_at", "datetime")
      .Col("started_at", "datetime")
      .Col("ready_at", "datetime")
      .Col("served_at", "datetime")
      .Col("cancelled_at", "datetime")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_kitchen_tickets_station", {"station_id"}, "kitchen_stations")
      .IndexOn("idx_kitchen_tickets_license_id", {"license_id"})
      .IndexOn("idx_kitchen_tickets_station_id", {"station_id"})
      .IndexOn("idx_kitchen_tickets_order_id", {"order_id"})
      .IndexOn("idx_kitchen_ticket_order_item", {"order_item_id"}, true)
      .IndexOn("idx_kitchen_tickets_status", {"status"})
      .IndexOn("idx_kitchen_tickets_product_id", {"product_id"})
      .IndexOn("idx_kitchen_tickets_table_id", {"table_id"})
      .IndexOn("idx_kitchen_tickets_deleted_at", {"deleted_at"});
  return t;
}

const char* const kKitchenTicketColumns =
    "id, license_id, station_id, order_id, order_item_id, status, quantity, prepared_quantity, "
    "served_quantity, revision, order_number, token_number, table_name, addons, change_note, "
    "last_actor_id, product_id, product_name, variant_name, order_type, table_id, order_notes, "
    "item_notes, fired_at, started_at, ready_at, served_at, cancelled_at, created_at, updated_at, "
    "deleted_at";
const char* const kKitchenTicketInsert =
    "INSERT INTO kitchen_tickets ("
    "id, license_id, station_id, order_id, order_item_id, status, quantity, prepared_quantity, "
    "served_quantity, revision, order_number, token_number, table_name, addons, change_note, "
    "last_actor_id, product_id, product_name, variant_name, order_type, table_id, order_notes, "
    "item_notes, fired_at, started_at, ready_at, served_at, cancelled_at, created_at, updated_at, "
    "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?)";

KitchenTicket KitchenTicketFromRow(const db::Row& r, int offset) {
  KitchenTicket o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.StationID = r.Text(offset + 2);
  o.OrderID = r.Text(offset + 3);
  o.OrderItemID = r.Text(offset + 4);
  o.Status = r.Text(offset + 5);
  o.Quantity = r.Int(offset + 6);
  o.PreparedQuantity = r.Int(offset + 7);
  o.ServedQuantity = r.Int(offset + 8);
  o.Revision = r.Int(offset + 9);
  o.OrderNumber = r.Int(offset + 10);
  o.TokenNumber = r.Int(offset + 11);
  o.TableName = r.OptText(offset + 12);
  ReadJsonText(r, offset + 13, o.Addons);
  o.ChangeNote = r.OptText(offset + 14);
  o.LastActorID = r.OptText(offset + 15);
  o.ProductID = r.Text(offset + 16);
  o.ProductName = r.Text(offset + 17);
  o.VariantName = r.OptText(offset + 18);
  o.OrderType = r.Text(offset + 19);
  o.TableID = r.OptText(offset + 20);
  o.OrderNotes = r.OptText(offset + 21);
  o.ItemNotes = r.OptText(offset + 22);
  o.FiredAt = r.TimeAt(offset + 23);
  o.StartedAt = r.OptTime(offset + 24);
  o.ReadyAt = r.OptTime(offset + 25);
  o.ServedAt = r.OptTime(offset + 26);
  o.CancelledAt = r.OptTime(offset + 27);
  o.CreatedAt = r.TimeAt(offset + 28);
  o.UpdatedAt = r.TimeAt(offset + 29);
  o.DeletedAt = r.OptTime(offset + 30);
  return o;
}

db::Params KitchenTicketParams(KitchenTicket& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.StationID,
      o.OrderID,
      o.OrderItemID,
      o.Status,
      o.Quantity,
      o.PreparedQuantity,
      o.ServedQuantity,
      o.Revision,
      o.OrderNumber,
      o.TokenNumber,
      o.TableName,
      JsonTextValue(o.Addons, true),
      o.ChangeNote,
      o.LastActorID,
      o.ProductID,
      o.ProductName,
      o.VariantName,
      o.OrderType,
      o.TableID,
      o.OrderNotes,
      o.ItemNotes,
      o.FiredAt,
      o.StartedAt,
      o.ReadyAt,
      o.ServedAt,
      o.CancelledAt,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const KitchenTicket& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["stationId"] = o.StationID;
  j["orderId"] = o.OrderID;
  j["orderItemId"] = o.OrderItemID;
  j["status"] = o.Status;
  j["quantity"] = o.Quantity;
  j["preparedQuantity"] = o.PreparedQuantity;
  j["servedQuantity"] = o.ServedQuantity;
  j["revision"] = o.Revision;
  j["orderNumber"] = o.OrderNumber;
  j["tokenNumber"] = o.TokenNumber;
  if (o.TableName && !o.TableName->empty()) j["tableName"] = *o.TableName;
  if (!o.Addons.empty()) j["addons"] = ToJson(o.Addons);
  if (o.ChangeNote && !o.ChangeNote->empty()) j["changeNote"] = *o.ChangeNote;
  if (o.LastActorID && !o.LastActorID->empty()) j["lastActorId"] = *o.LastActorID;
  j["productId"] = o.ProductID;
  j["productName"] = o.ProductName;
  if (o.VariantName && !o.VariantName->empty()) j["variantName"] = *o.VariantName;
  j["orderType"] = o.OrderType;
  if (o.TableID && !o.TableID->empty()) j["tableId"] = *o.TableID;
  if (o.OrderNotes && !o.OrderNotes->empty()) j["orderNotes"] = *o.OrderNotes;
  if (o.ItemNotes && !o.ItemNotes->empty()) j["itemNotes"] = *o.ItemNotes;
  j["firedAt"] = FormatRFC3339(o.FiredAt);
  if (o.StartedAt) j["startedAt"] = FormatRFC3339(*o.StartedAt);
  if (o.ReadyAt) j["readyAt"] = FormatRFC3339(*o.ReadyAt);
  if (o.ServedAt) j["servedAt"] = FormatRFC3339(*o.ServedAt);
  if (o.CancelledAt) j["cancelledAt"] = FormatRFC3339(*o.CancelledAt);
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Station) j["station"] = ToJson(*o.Station);
  return j;
}

void ReadJson(const Json& j, KitchenTicket& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "stationId", o.StationID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "orderItemId", o.OrderItemID);
  ReadField(j, "status", o.Status);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "preparedQuantity", o.PreparedQuantity);
  ReadField(j, "servedQuantity", o.ServedQuantity);
  ReadField(j, "revision", o.Revision);
  ReadField(j, "orderNumber", o.OrderNumber);
  ReadField(j, "tokenNumber", o.TokenNumber);
  ReadField(j, "tableName", o.TableName);
  ReadField(j, "addons", o.Addons);
  ReadField(j, "changeNote", o.ChangeNote);
  ReadField(j, "lastActorId", o.LastActorID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "variantName", o.VariantName);
  ReadField(j, "orderType", o.OrderType);
  ReadField(j, "tableId", o.TableID);
  ReadField(j, "orderNotes", o.OrderNotes);
  ReadField(j, "itemNotes", o.ItemNotes);
  ReadField(j, "firedAt", o.FiredAt);
  ReadField(j, "startedAt", o.StartedAt);
  ReadField(j, "readyAt", o.ReadyAt);
  ReadField(j, "servedAt", o.ServedAt);
  ReadField(j, "cancelledAt", o.CancelledAt);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "station", o.Station);
}

KitchenTicket KitchenTicketFromJson(const Json& j) {
  KitchenTicket o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenDisplayDeviceTable() {
  static const db::TableDef t = db::Table("kitchen_display_devices")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("station_id", "text").NotNull()
      .Col("name", "text").NotNull()
      .Col("token_hash", "text").NotNull()
      .Col("revoked_at", "datetime")
      .Col("last_seen_at", "datetime")
      .Col("created_at", "datetime")
      .IndexOn("idx_kitchen_display_devices_license_id", {"license_id"})
      .IndexOn("idx_kitchen_display_devices_station_id", {"station_id"})
      .IndexOn("idx_kitchen_display_devices_token_hash", {"token_hash"}, true);
  return t;
}

const char* const kKitchenDisplayDeviceColumns =
    "id, license_id, station_id, name, token_hash, revoked_at, last_seen_at, created_at";
const char* const kKitchenDisplayDeviceInsert =
    "INSERT INTO kitchen_display_devices ("
    "id, license_id, station_id, name, token_hash, revoked_at, last_seen_at, created_at) VALUES (?, ?, "
    "?, ?, ?, ?, ?, ?)";

KitchenDisplayDevice KitchenDisplayDeviceFromRow(const db::Row& r, int offset) {
  KitchenDisplayDevice o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.StationID = r.Text(offset + 2);
  o.Name = r.Text(offset + 3);
  o.TokenHash = r.Text(offset + 4);
  o.RevokedAt = r.OptTime(offset + 5);
  o.LastSeenAt = r.OptTime(offset + 6);
  o.CreatedAt = r.TimeAt(offset + 7);
  return o;
}

db::Params KitchenDisplayDeviceParams(KitchenDisplayDevice& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.StationID,
      o.Name,
      o.TokenHash,
      o.RevokedAt,
      o.LastSeenAt,
      o.CreatedAt,
  };
}

Json ToJson(const KitchenDisplayDevice& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["stationId"] = o.StationID;
  j["name"] = o.Name;
  if (o.RevokedAt) j["revokedAt"] = FormatRFC3339(*o.RevokedAt);
  if (o.LastSeenAt) j["lastSeenAt"] = FormatRFC3339(*o.LastSeenAt);
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["online"] = o.Online;
  return j;
}

void ReadJson(const Json& j, KitchenDisplayDevice& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "stationId", o.StationID);
  ReadField(j, "name", o.Name);
  ReadField(j, "revokedAt", o.RevokedAt);
  ReadField(j, "lastSeenAt", o.LastSeenAt);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "online", o.Online);
}

KitchenDisplayDevice KitchenDisplayDeviceFromJson(const Json& j) {
  KitchenDisplayDevice o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenDisplayPairingTable() {
  static const db::TableDef t = db::Table("kitchen_display_pairings")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("code", "text").NotNull()
      .Col("expires_at", "datetime").NotNull()
      .Col("device_id", "text")
      .Col("created_at", "datetime")
      .IndexOn("idx_kitchen_display_pairings_license_id", {"license_id"})
      .IndexOn("idx_kitchen_display_pairings_code", {"code"});
  return t;
}

const char* const kKitchenDisplayPairingColumns =
    "id, license_id, code, expires_at, device_id, created_at";
const char* const kKitchenDisplayPairingInsert =
    "INSERT INTO kitchen_display_pairings ("
    "id, license_id, code, expires_at, device_id, created_at) VALUES (?, ?, ?, ?, ?, ?)";

KitchenDisplayPairing KitchenDisplayPairingFromRow(const db::Row& r, int offset) {
  KitchenDisplayPairing o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Code = r.Text(offset + 2);
  o.ExpiresAt = r.TimeAt(offset + 3);
  o.DeviceID = r.OptText(offset + 4);
  o.CreatedAt = r.TimeAt(offset + 5);
  return o;
}

db::Params KitchenDisplayPairingParams(KitchenDisplayPairing& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Code,
      o.ExpiresAt,
      o.DeviceID,
      o.CreatedAt,
  };
}

Json ToJson(const KitchenDisplayPairing& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["expiresAt"] = FormatRFC3339(o.ExpiresAt);
  if (o.DeviceID && !o.DeviceID->empty()) j["deviceId"] = *o.DeviceID;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, KitchenDisplayPairing& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "expiresAt", o.ExpiresAt);
  ReadField(j, "deviceId", o.DeviceID);
  ReadField(j, "createdAt", o.CreatedAt);
}

KitchenDisplayPairing KitchenDisplayPairingFromJson(const Json& j) {
  KitchenDisplayPairing o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTConfigTable() {
  static const db::TableDef t = db::Table("kot_configs")
      .Col("license_id", "integer").Pk()
      .Col("revision", "integer").NotNull()
      .Col("printers", "text").NotNull()
      .Col("routes", "text").NotNull()
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime");
  return t;
}

const char* const kKOTConfigColumns =
    "license_id, revision, printers, routes, created_at, updated_at";
const char* const kKOTConfigInsert =
    "INSERT INTO kot_configs ("
    "license_id, revision, printers, routes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)";

KOTConfig KOTConfigFromRow(const db::Row& r, int offset) {
  KOTConfig o;
  o.LicenseID = r.Int(offset);
  o.Revision = r.Int(offset + 1);
  ReadJsonText(r, offset + 2, o.Printers);
  ReadJsonText(r, offset + 3, o.Routes);
  o.CreatedAt = r.TimeAt(offset + 4);
  o.UpdatedAt = r.TimeAt(offset + 5);
  return o;
}

db::Params KOTConfigParams(KOTConfig& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.LicenseID,
      o.Revision,
      JsonTextValue(o.Printers, false),
      JsonTextValue(o.Routes, false),
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const KOTConfig& o) {
  Json j = Json::object();
  j["revision"] = o.Revision;
  j["printers"] = ToJson(o.Printers);
  j["routes"] = ToJson(o.Routes);
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, KOTConfig& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "revision", o.Revision);
  ReadField(j, "printers", o.Printers);
  ReadField(j, "routes", o.Routes);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

KOTConfig KOTConfigFromJson(const Json& j) {
  KOTConfig o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTOrderStateTable() {
  static const db::TableDef t = db::Table("kot_order_states")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("order_id", "text").NotNull()
      .Col("revision", "integer").NotNull()
      .Col("destinations", "text").NotNull()
      .Col("unrouted_keys", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_kot_order_state", {"license_id", "order_id"}, true);
  return t;
}

const char* const kKOTOrderStateColumns =
    "id, license_id, order_id, revision, destinations, unrouted_keys, created_at, updated_at";
const char* const kKOTOrderStateInsert =
    "INSERT INTO kot_order_states ("
    "id, license_id, order_id, revision, destinations, unrouted_keys, created_at, updated_at) VALUES ("
    "?, ?, ?, ?, ?, ?, ?, ?)";

KOTOrderState KOTOrderStateFromRow(const db::Row& r, int offset) {
  KOTOrderState o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.OrderID = r.Text(offset + 2);
  o.Revision = r.Int(offset + 3);
  ReadJsonText(r, offset + 4, o.Destinations);
  ReadJsonText(r, offset + 5, o.UnroutedKeys);
  o.CreatedAt = r.TimeAt(offset + 6);
  o.UpdatedAt = r.TimeAt(offset + 7);
  return o;
}

db::Params KOTOrderStateParams(KOTOrderState& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.OrderID,
      o.Revision,
      JsonTextValue(o.Destinations, false),
      JsonTextValue(o.UnroutedKeys, true),
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const KOTOrderState& o) {
  Json j = Json::object();
  j["ID"] = o.ID;
  j["LicenseID"] = o.LicenseID;
  j["OrderID"] = o.OrderID;
  j["Revision"] = o.Revision;
  j["Destinations"] = ToJson(o.Destinations);
  j["UnroutedKeys"] = ToJson(o.UnroutedKeys);
  j["CreatedAt"] = FormatRFC3339(o.CreatedAt);
  j["UpdatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, KOTOrderState& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "ID", o.ID);
  ReadField(j, "LicenseID", o.LicenseID);
  ReadField(j, "OrderID", o.OrderID);
  ReadField(j, "Revision", o.Revision);
  ReadField(j, "Destinations", o.Destinations);
  ReadField(j, "UnroutedKeys", o.UnroutedKeys);
  ReadField(j, "CreatedAt", o.CreatedAt);
  ReadField(j, "UpdatedAt", o.UpdatedAt);
}

KOTOrderState KOTOrderStateFromJson(const Json& j) {
  KOTOrderState o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTPrintJobTable() {
  static const db::TableDef t = db::Table("kot_print_jobs")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("order_id", "text").NotNull()
      .Col("printer_id", "text").NotNull()
      .Col("sequence", "integer").NotNull()
      .Col("idempotency_key", "text").NotNull()
      .Col("kind", "text").NotNull()
      .Col("status", "text").NotNull()
      .Col("printer", "text").NotNull()
      .Col("ticket", "text").NotNull()
      .Col("attempts", "integer").NotNull().Default("0")
      .Col("worker_id", "text")
      .Col("lease_token", "text")
      .Col("lease_expires_at", "datetime")
      .Col("completed_at", "datetime")
      .Col("error", "text")
      .Col("reason", "text")
      .Col("original_job_id", "text")
      .Col("requested_by", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .IndexOn("idx_kot_queue", {"license_id", "status", "created_at"})
      .IndexOn("idx_kot_print_jobs_order_id", {"order_id"})
      .IndexOn("idx_kot_print_jobs_printer_id", {"printer_id"})
      .IndexOn("idx_kot_job_idempotency", {"idempotency_key"}, true)
      .IndexOn("idx_kot_print_jobs_lease_expires_at", {"lease_expires_at"})
      .IndexOn("idx_kot_print_jobs_original_job_id", {"original_job_id"});
  return t;
}

const char* const kKOTPrintJobColumns =
    "id, license_id, order_id, printer_id, sequence, idempotency_key, kind, status, printer, ticket, "
    "attempts, worker_id, lease_token, lease_expires_at, completed_at, error, reason, original_job_id, "
    "requested_by, created_at, updated_at";
const char* const kKOTPrintJobInsert =
    "INSERT INTO kot_print_jobs ("
    "id, license_id, order_id, printer_id, sequence, idempotency_key, kind, status, printer, ticket, "
    "attempts, worker_id, lease_token, lease_expires_at, completed_at, error, reason, original_job_id, "
    "requested_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)";

KOTPrintJob KOTPrintJobFromRow(const db::Row& r, int offset) {
  KOTPrintJob o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.OrderID = r.Text(offset + 2);
  o.PrinterID = r.Text(offset + 3);
  o.Sequence = r.Int(offset + 4);
  o.IdempotencyKey = r.Text(offset + 5);
  o.Kind = r.Text(offset + 6);
  o.Status = r.Text(offset + 7);
  ReadJsonText(r, offset + 8, o.Printer);
  ReadJsonText(r, offset + 9, o.Ticket);
  o.Attempts = r.Int(offset + 10);
  o.WorkerID = r.Text(offset + 11);
  o.LeaseToken = r.Text(offset + 12);
  o.LeaseExpiresAt = r.OptTime(offset + 13);
  o.CompletedAt = r.OptTime(offset + 14);
  o.Error = r.Text(offset + 15);
  o.Reason = r.Text(offset + 16);
  o.OriginalJobID = r.OptText(offset + 17);
  o.RequestedBy = r.Text(offset + 18);
  o.CreatedAt = r.TimeAt(offset + 19);
  o.UpdatedAt = r.TimeAt(offset + 20);
  return o;
}

db::Params KOTPrintJobParams(KOTPrintJob& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.OrderID,
      o.PrinterID,
      o.Sequence,
      o.IdempotencyKey,
      o.Kind,
      o.Status,
      JsonTextValue(o.Printer, false),
      JsonTextValue(o.Ticket, false),
      o.Attempts,
      o.WorkerID,
      o.LeaseToken,
      o.LeaseExpiresAt,
      o.CompletedAt,
      o.Error,
      o.Reason,
      o.OriginalJobID,
      o.RequestedBy,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const KOTPrintJob& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["orderId"] = o.OrderID;
  j["printerId"] = o.PrinterID;
  j["sequence"] = o.Sequence;
  j["kind"] = o.Kind;
  j["status"] = o.Status;
  j["printer"] = ToJson(o.Printer);
  j["ticket"] = ToJson(o.Ticket);
  j["attempts"] = o.Attempts;
  if (!o.WorkerID.empty()) j["workerId"] = o.WorkerID;
  if (!o.LeaseToken.empty()) j["leaseToken"] = o.LeaseToken;
  if (o.LeaseExpiresAt) j["leaseExpiresAt"] = FormatRFC3339(*o.LeaseExpiresAt);
  if (o.CompletedAt) j["completedAt"] = FormatRFC3339(*o.CompletedAt);
  if (!o.Error.empty()) j["error"] = o.Error;
  if (!o.Reason.empty()) j["reason"] = o.Reason;
  if (o.OriginalJobID && !o.OriginalJobID->empty()) j["originalJobId"] = *o.OriginalJobID;
  if (!o.RequestedBy.empty()) j["requestedBy"] = o.RequestedBy;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, KOTPrintJob& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "orderId", o.OrderID);
  ReadField(j, "printerId", o.PrinterID);
  ReadField(j, "sequence", o.Sequence);
  ReadField(j, "kind", o.Kind);
  ReadField(j, "status", o.Status);
  ReadField(j, "printer", o.Printer);
  ReadField(j, "ticket", o.Ticket);
  ReadField(j, "attempts", o.Attempts);
  ReadField(j, "workerId", o.WorkerID);
  ReadField(j, "leaseToken", o.LeaseToken);
  ReadField(j, "leaseExpiresAt", o.LeaseExpiresAt);
  ReadField(j, "completedAt", o.CompletedAt);
  ReadField(j, "error", o.Error);
  ReadField(j, "reason", o.Reason);
  ReadField(j, "originalJobId", o.OriginalJobID);
  ReadField(j, "requestedBy", o.RequestedBy);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

KOTPrintJob KOTPrintJobFromJson(const Json& j) {
  KOTPrintJob o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
