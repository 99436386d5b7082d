/*
 * Maps the kitchen side of an order to JSON and, for the stored types, to database rows: stations,
 * routing rules, tickets, display devices and their pairings, and the KOT configuration, order
 * states and print jobs. One Record per type lists its fields, and the conversions, column lists,
 * insert texts and table definitions are all taken from it. Types whose record has no table name
 * exist as JSON alone; the others also have a table function that adds keys and indexes to the
 * record's declaration. Records and tables are function-local statics built on first use, so their
 * order in the source does not matter. The code checks no values itself: limits come from the
 * column constraints and unique indexes.
 */
#include "model/kitchen.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const Record<KitchenTicketAddon>& KitchenTicketAddonRecord() {
  // The null table name and the lack of Col entries make this a JSON-only record. It has no
  // columns, so it gets no table, insert text or row functions, just the ToJson and ReadJson pair.
  static const Record<KitchenTicketAddon> r(nullptr, {
      JsonKey<&KitchenTicketAddon::Name>("name"),
      JsonKey<&KitchenTicketAddon::Quantity>("quantity"),
  });
  return r;
}

Json ToJson(const KitchenTicketAddon& o) { return KitchenTicketAddonRecord().ToJson(o); }
// Fills an object the caller already has, rather than returning a new one. Whoever reuses an
// object for several documents should reset it first, so that nothing from the earlier one can
// remain.
void ReadJson(const Json& j, KitchenTicketAddon& o) { KitchenTicketAddonRecord().ReadJson(j, o); }

const Record<KOTPrinter>& KOTPrinterRecord() {
  // None of these keys carries an omit flag, so an empty address or a zero port is still written
  // out and the reader of the JSON sees the full set of eight keys.
  static const Record<KOTPrinter> r(nullptr, {
      JsonKey<&KOTPrinter::ID>("id"),
      JsonKey<&KOTPrinter::Name>("name"),
      JsonKey<&KOTPrinter::ConnectionType>("connectionType"),
      JsonKey<&KOTPrinter::Address>("address"),
      JsonKey<&KOTPrinter::Port>("port"),
      JsonKey<&KOTPrinter::PaperWidth>("paperWidth"),
      JsonKey<&KOTPrinter::Copies>("copies"),
      JsonKey<&KOTPrinter::IsActive>("isActive"),
  });
  return r;
}

Json ToJson(const KOTPrinter& o) { return KOTPrinterRecord().ToJson(o); }
void ReadJson(const Json& j, KOTPrinter& o) { KOTPrinterRecord().ReadJson(j, o); }

const Record<KOTRoutingRule>& KOTRoutingRuleRecord() {
  // productId is the one key dropped when empty. The two lists are written even when they have no
  // entries, so a rule with no categories still shows its categoryIds key to the reader.
  static const Record<KOTRoutingRule> r(nullptr, {
      JsonKey<&KOTRoutingRule::ID>("id"),
      JsonKey<&KOTRoutingRule::Name>("name"),
      JsonKey<&KOTRoutingRule::Scope>("scope"),
      JsonKey<&KOTRoutingRule::ProductID>("productId", kOmitEmpty),
      JsonKey<&KOTRoutingRule::CategoryIDs>("categoryIds"),
      JsonKey<&KOTRoutingRule::PrinterIDs>("printerIds"),
      JsonKey<&KOTRoutingRule::Excluded>("excluded"),
      JsonKey<&KOTRoutingRule::Priority>("priority"),
      JsonKey<&KOTRoutingRule::IsActive>("isActive"),
  });
  return r;
}

Json ToJson(const KOTRoutingRule& o) { return KOTRoutingRuleRecord().ToJson(o); }
void ReadJson(const Json& j, KOTRoutingRule& o) { KOTRoutingRuleRecord().ReadJson(j, o); }

const Record<KOTAddon>& KOTAddonRecord() {
  // Has the same two keys as KitchenTicketAddon but is a separate type with its own record. A key
  // added to one does not appear in the other, so a change meant for both must be made twice.
  static const Record<KOTAddon> r(nullptr, {
      JsonKey<&KOTAddon::Name>("name"),
      JsonKey<&KOTAddon::Quantity>("quantity"),
  });
  return r;
}

Json ToJson(const KOTAddon& o) { return KOTAddonRecord().ToJson(o); }
void ReadJson(const Json& j, KOTAddon& o) { KOTAddonRecord().ReadJson(j, o); }

const Record<KOTItem>& KOTItemRecord() {
  // The variant and the notes are left out when empty, while addons, quantity and change are
  // written even when empty or zero. A reader can therefore rely on finding change, but must allow
  // for variantName and itemNotes being absent.
  static const Record<KOTItem> r(nullptr, {
      JsonKey<&KOTItem::ProductID>("productId"),
      JsonKey<&KOTItem::ProductName>("productName"),
      JsonKey<&KOTItem::VariantName>("variantName", kOmitEmpty),
      JsonKey<&KOTItem::ItemNotes>("itemNotes", kOmitEmpty),
      JsonKey<&KOTItem::Addons>("addons"),
      JsonKey<&KOTItem::Quantity>("quantity"),
      JsonKey<&KOTItem::Change>("change"),
  });
  return r;
}

Json ToJson(const KOTItem& o) { return KOTItemRecord().ToJson(o); }
void ReadJson(const Json& j, KOTItem& o) { KOTItemRecord().ReadJson(j, o); }

const Record<KOTTicket>& KOTTicketRecord() {
  // The table keys, the order notes and the instruction are dropped when empty, so an order
  // without a table has neither tableId nor tableNumber in its JSON. items carries no omit flag
  // and stays present for a ticket with no lines.
  static const Record<KOTTicket> r(nullptr, {
      JsonKey<&KOTTicket::OrderID>("orderId"),
      JsonKey<&KOTTicket::OrderNumber>("orderNumber"),
      JsonKey<&KOTTicket::TokenNumber>("tokenNumber"),
      JsonKey<&KOTTicket::OrderType>("orderType"),
      JsonKey<&KOTTicket::TableID>("tableId", kOmitEmpty),
      JsonKey<&KOTTicket::TableNumber>("tableNumber", kOmitEmpty),
      JsonKey<&KOTTicket::OrderNotes>("orderNotes", kOmitEmpty),
      JsonKey<&KOTTicket::Instruction>("instruction", kOmitEmpty),
      JsonKey<&KOTTicket::Items>("items"),
  });
  return r;
}

Json ToJson(const KOTTicket& o) { return KOTTicketRecord().ToJson(o); }
void ReadJson(const Json& j, KOTTicket& o) { KOTTicketRecord().ReadJson(j, o); }

const Record<KOTDestination>& KOTDestinationRecord() {
  // Pairs a printer with a ticket in one JSON object. Neither key is optional, so both parts are
  // written together.
  static const Record<KOTDestination> r(nullptr, {
      JsonKey<&KOTDestination::Printer>("printer"),
      JsonKey<&KOTDestination::Ticket>("ticket"),
  });
  return r;
}

Json ToJson(const KOTDestination& o) { return KOTDestinationRecord().ToJson(o); }
void ReadJson(const Json& j, KOTDestination& o) { KOTDestinationRecord().ReadJson(j, o); }

const db::TableDef& KitchenStationTable() {
  // All three indexes are plain ones: neither this table nor its record makes the name unique, so
  // one license may hold two stations with the same name.
  static const db::TableDef t = KitchenStationRecord()
                                    .Declare()
                                    .IndexOn("idx_kitchen_stations_license_id", {"license_id"})
                                    .IndexOn("idx_kitchen_stations_is_active", {"is_active"})
                                    .IndexOn("idx_kitchen_stations_deleted_at", {"deleted_at"});
  return t;
}

const Record<KitchenStation>& KitchenStationRecord() {
  // The 10 Col entries set the column order used for reading and writing rows. deleted_at has a
  // null JSON name, so a soft delete is recorded in the table but does not show in the JSON. Code
  // that must tell deleted stations apart has to look at DeletedAt or filter in the query.
  static const Record<KitchenStation> r(
      "kitchen_stations",
      {
          Col<&KitchenStation::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KitchenStation::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&KitchenStation::Name>("name", "name").Type("text").NotNull(),
          Col<&KitchenStation::Description>("description", "description", kOmitEmpty).Type("text"),
          Col<&KitchenStation::Color>("color", "color", kOmitEmpty).Type("text"),
          Col<&KitchenStation::DisplayOrder>("display_order", "displayOrder").Type("integer").Default("0"),
          Col<&KitchenStation::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&KitchenStation::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&KitchenStation::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&KitchenStation::DeletedAt>("deleted_at", nullptr).Type("datetime"),
      });
  return r;
}

// Built once at start-up from the record, so the select list and the insert text follow a change
// to the field list without being edited. Both point into strings owned by the record and must not
// be freed.
const char* const kKitchenStationColumns = KitchenStationRecord().Columns().c_str();
const char* const kKitchenStationInsert = KitchenStationRecord().Insert().c_str();
// offset is the position of the station's first column in the row. In a select that lists the 31
// ticket columns and then the station's, the ticket is read at offset 0 and the station at 31.
KitchenStation KitchenStationFromRow(const db::Row& r, int offset) { return KitchenStationRecord().FromRow(r, offset); }
// Writes to o before building the values: an empty ID gets a new one, and zero CreatedAt and
// UpdatedAt take now. After the call the caller can use o.ID to refer to the row it is about to
// insert.
db::Params KitchenStationParams(KitchenStation& o, Time now) { return KitchenStationRecord().Params(o, now); }
Json ToJson(const KitchenStation& o) { return KitchenStationRecord().ToJson(o); }
void ReadJson(const Json& j, KitchenStation& o) { KitchenStationRecord().ReadJson(j, o); }
KitchenStation KitchenStationFromJson(const Json& j) {
  KitchenStation o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenRoutingRuleTable() {
  // station_id points at kitchen_stations, so where foreign keys are enforced the station must be
  // inserted before a rule that names it. product_id and category_id are indexed but have no
  // foreign key, so the database does not check that they exist.
  static const db::TableDef t = KitchenRoutingRuleRecord()
                                    .Declare()
                                    .ForeignKey("fk_kitchen_routing_rules_station", {"station_id"}, "kitchen_stations")
                                    .IndexOn("idx_kitchen_routing_rules_license_id", {"license_id"})
                                    .IndexOn("idx_kitchen_routing_rules_station_id", {"station_id"})
                                    .IndexOn("idx_kitchen_routing_rules_product_id", {"product_id"})
                                    .IndexOn("idx_kitchen_routing_rules_category_id", {"category_id"})
                                    .IndexOn("idx_kitchen_routing_rules_is_active", {"is_active"})
                                    .IndexOn("idx_kitchen_routing_rules_deleted_at", {"deleted_at"});
  return t;
}

const Record<KitchenRoutingRule>& KitchenRoutingRuleRecord() {
  // station_id may be null, yet its JSON key has no omit flag and is written regardless. A rule
  // can carry a single category_id as well as the category_ids list, which shares one text column
  // and is stored as null when empty. That column must therefore stay nullable: adding NotNull
  // would make the database refuse rules with an empty list. Station has no column and must be
  // loaded separately.
  static const Record<KitchenRoutingRule> r(
      "kitchen_routing_rules",
      {
          Col<&KitchenRoutingRule::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KitchenRoutingRule::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&KitchenRoutingRule::StationID>("station_id", "stationId").Type("text"),
          Col<&KitchenRoutingRule::ProductID>("product_id", "productId", kOmitEmpty).Type("text"),
          Col<&KitchenRoutingRule::CategoryID>("category_id", "categoryId", kOmitEmpty).Type("text"),
          Col<&KitchenRoutingRule::CategoryIDs>("category_ids", "categoryIds", kOmitEmpty | kEmptyAsNull).Type("text"),
          Col<&KitchenRoutingRule::Excluded>("excluded", "excluded").Type("numeric").NotNull().Default("false"),
          Col<&KitchenRoutingRule::Priority>("priority", "priority").Type("integer").Default("100"),
          Col<&KitchenRoutingRule::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&KitchenRoutingRule::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&KitchenRoutingRule::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&KitchenRoutingRule::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&KitchenRoutingRule::Station>("station", kOmitNull),
      });
  return r;
}

const char* const kKitchenRoutingRuleColumns = KitchenRoutingRuleRecord().Columns().c_str();
const char* const kKitchenRoutingRuleInsert = KitchenRoutingRuleRecord().Insert().c_str();
KitchenRoutingRule KitchenRoutingRuleFromRow(const db::Row& r, int offset) { return KitchenRoutingRuleRecord().FromRow(r, offset); }
// Supplies a value for each column, so the database defaults, such as 100 for priority, do not
// take part in an insert made with these values. They act when a statement leaves the column out,
// and the struct's own values decide otherwise.
db::Params KitchenRoutingRuleParams(KitchenRoutingRule& o, Time now) {
  return KitchenRoutingRuleRecord().Params(o, now);
}
Json ToJson(const KitchenRoutingRule& o) { return KitchenRoutingRuleRecord().ToJson(o); }
void ReadJson(const Json& j, KitchenRoutingRule& o) { KitchenRoutingRuleRecord().ReadJson(j, o); }
KitchenRoutingRule KitchenRoutingRuleFromJson(const Json& j) {
  KitchenRoutingRule o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenTicketTable() {
  // The unique index on order_item_id allows one ticket per order item. deleted_at is not in the
  // key, so a soft-deleted ticket still blocks a second one for the same item; an item fired again
  // has to reuse the existing row.
  static const db::TableDef t = KitchenTicketRecord()
                                    .Declare()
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

const Record<KitchenTicket>& KitchenTicketRecord() {
  // The product, variant and table names are columns of the ticket itself, so a ticket can be
  // shown without joining those tables. fired_at is not stamped and its key is written regardless,
  // so the caller sets it. The started, ready, served and cancelled times stay out of the JSON
  // while null. No check ties the quantities together: with quantity 2, the table would accept a
  // served_quantity of 3, so the calling code has to keep them in step.
  static const Record<KitchenTicket> r(
      "kitchen_tickets",
      {
          Col<&KitchenTicket::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KitchenTicket::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&KitchenTicket::StationID>("station_id", "stationId").Type("text").NotNull(),
          Col<&KitchenTicket::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&KitchenTicket::OrderItemID>("order_item_id", "orderItemId").Type("text").NotNull(),
          Col<&KitchenTicket::Status>("status", "status").Type("text").NotNull(),
          Col<&KitchenTicket::Quantity>("quantity", "quantity").Type("integer").NotNull().Default("1"),
          Col<&KitchenTicket::PreparedQuantity>("prepared_quantity", "preparedQuantity")
              .Type("integer")
              .NotNull()
              .Default("0"),
          Col<&KitchenTicket::ServedQuantity>("served_quantity", "servedQuantity")
              .Type("integer")
              .NotNull()
              .Default("0"),
          Col<&KitchenTicket::Revision>("revision", "revision").Type("integer").NotNull().Default("1"),
          Col<&KitchenTicket::OrderNumber>("order_number", "orderNumber").Type("integer"),
          Col<&KitchenTicket::TokenNumber>("token_number", "tokenNumber").Type("integer"),
          Col<&KitchenTicket::TableName>("table_name", "tableName", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::Addons>("addons", "addons", kOmitEmpty | kEmptyAsNull).Type("text"),
          Col<&KitchenTicket::ChangeNote>("change_note", "changeNote", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::LastActorID>("last_actor_id", "lastActorId", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::ProductID>("product_id", "productId").Type("text").NotNull(),
          Col<&KitchenTicket::ProductName>("product_name", "productName").Type("text").NotNull(),
          Col<&KitchenTicket::VariantName>("variant_name", "variantName", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::OrderType>("order_type", "orderType").Type("text"),
          Col<&KitchenTicket::TableID>("table_id", "tableId", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::OrderNotes>("order_notes", "orderNotes", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::ItemNotes>("item_notes", "itemNotes", kOmitEmpty).Type("text"),
          Col<&KitchenTicket::FiredAt>("fired_at", "firedAt").Type("datetime"),
          Col<&KitchenTicket::StartedAt>("started_at", "startedAt", kOmitNull).Type("datetime"),
          Col<&KitchenTicket::ReadyAt>("ready_at", "readyAt", kOmitNull).Type("datetime"),
          Col<&KitchenTicket::ServedAt>("served_at", "servedAt", kOmitNull).Type("datetime"),
          Col<&KitchenTicket::CancelledAt>("cancelled_at", "cancelledAt", kOmitNull).Type("datetime"),
          Col<&KitchenTicket::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&KitchenTicket::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&KitchenTicket::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&KitchenTicket::Station>("station", kOmitNull),
      });
  return r;
}

// The text covers the 31 stored columns and not Station, which is a JSON key alone. A query that
// wants the station too must add kKitchenStationColumns after it.
const char* const kKitchenTicketColumns = KitchenTicketRecord().Columns().c_str();
const char* const kKitchenTicketInsert = KitchenTicketRecord().Insert().c_str();
KitchenTicket KitchenTicketFromRow(const db::Row& r, int offset) { return KitchenTicketRecord().FromRow(r, offset); }
// Only zero times are stamped, so an UpdatedAt read from the database passes through unchanged.
// Code that saves a changed ticket must set UpdatedAt first, or the old time is written again.
db::Params KitchenTicketParams(KitchenTicket& o, Time now) { return KitchenTicketRecord().Params(o, now); }
Json ToJson(const KitchenTicket& o) { return KitchenTicketRecord().ToJson(o); }
void ReadJson(const Json& j, KitchenTicket& o) { KitchenTicketRecord().ReadJson(j, o); }
KitchenTicket KitchenTicketFromJson(const Json& j) {
  KitchenTicket o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenDisplayDeviceTable() {
  // token_hash is unique across the whole table, not per license, so a hash alone finds at most
  // one device and through it the license. The index also makes that lookup quick.
  static const db::TableDef t = KitchenDisplayDeviceRecord()
                                    .Declare()
                                    .IndexOn("idx_kitchen_display_devices_license_id", {"license_id"})
                                    .IndexOn("idx_kitchen_display_devices_station_id", {"station_id"})
                                    .IndexOn("idx_kitchen_display_devices_token_hash", {"token_hash"}, true);
  return t;
}

const Record<KitchenDisplayDevice>& KitchenDisplayDeviceRecord() {
  // Online has no column, so reading a row does not set it; the caller works it out and stores it
  // before ToJson. license_id and token_hash have no JSON name and are absent from the output. The
  // table has no deleted_at: a device that is withdrawn keeps its row and gets a revoked_at time,
  // so queries for usable devices must test that column.
  static const Record<KitchenDisplayDevice> r(
      "kitchen_display_devices",
      {
          Col<&KitchenDisplayDevice::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KitchenDisplayDevice::LicenseID>("license_id", nullptr).Type("integer").NotNull(),
          Col<&KitchenDisplayDevice::StationID>("station_id", "stationId").Type("text").NotNull(),
          Col<&KitchenDisplayDevice::Name>("name", "name").Type("text").NotNull(),
          Col<&KitchenDisplayDevice::TokenHash>("token_hash", nullptr, kSecret).Type("text").NotNull(),
          Col<&KitchenDisplayDevice::RevokedAt>("revoked_at", "revokedAt", kOmitNull).Type("datetime"),
          Col<&KitchenDisplayDevice::LastSeenAt>("last_seen_at", "lastSeenAt", kOmitNull).Type("datetime"),
          Col<&KitchenDisplayDevice::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          JsonKey<&KitchenDisplayDevice::Online>("online"),
      });
  return r;
}

const char* const kKitchenDisplayDeviceColumns = KitchenDisplayDeviceRecord().Columns().c_str();
const char* const kKitchenDisplayDeviceInsert = KitchenDisplayDeviceRecord().Insert().c_str();
KitchenDisplayDevice KitchenDisplayDeviceFromRow(const db::Row& r, int offset) { return KitchenDisplayDeviceRecord().FromRow(r, offset); }
db::Params KitchenDisplayDeviceParams(KitchenDisplayDevice& o, Time now) {
  return KitchenDisplayDeviceRecord().Params(o, now);
}
Json ToJson(const KitchenDisplayDevice& o) { return KitchenDisplayDeviceRecord().ToJson(o); }
void ReadJson(const Json& j, KitchenDisplayDevice& o) { KitchenDisplayDeviceRecord().ReadJson(j, o); }
// The JSON has no keys for LicenseID and TokenHash, so both still hold their starting values on
// return. The caller must set them before an insert, since the columns do not accept null and the
// hash must differ from that of the other devices.
KitchenDisplayDevice KitchenDisplayDeviceFromJson(const Json& j) {
  KitchenDisplayDevice o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KitchenDisplayPairingTable() {
  // The index on code is not unique, unlike the one on a device's token_hash. Two pairings may
  // hold the same code, for instance an expired one and a new one, so a lookup by code must also
  // look at expires_at and be ready for more than one row.
  static const db::TableDef t = KitchenDisplayPairingRecord()
                                    .Declare()
                                    .IndexOn("idx_kitchen_display_pairings_license_id", {"license_id"})
                                    .IndexOn("idx_kitchen_display_pairings_code", {"code"});
  return t;
}

const Record<KitchenDisplayPairing>& KitchenDisplayPairingRecord() {
  // expires_at is required but not stamped, so the caller has to choose it before the insert.
  // device_id may be null, and its key is left out of the JSON while it is empty. The code has no
  // JSON name, so ToJson does not return it and a caller that must show it takes it from the
  // struct.
  static const Record<KitchenDisplayPairing> r(
      "kitchen_display_pairings",
      {
          Col<&KitchenDisplayPairing::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KitchenDisplayPairing::LicenseID>("license_id", nullptr).Type("integer").NotNull(),
          Col<&KitchenDisplayPairing::Code>("code", nullptr, kSecret).Type("text").NotNull(),
          Col<&KitchenDisplayPairing::ExpiresAt>("expires_at", "expiresAt").Type("datetime").NotNull(),
          Col<&KitchenDisplayPairing::DeviceID>("device_id", "deviceId", kOmitEmpty).Type("text"),
          Col<&KitchenDisplayPairing::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kKitchenDisplayPairingColumns = KitchenDisplayPairingRecord().Columns().c_str();
const char* const kKitchenDisplayPairingInsert = KitchenDisplayPairingRecord().Insert().c_str();
KitchenDisplayPairing KitchenDisplayPairingFromRow(const db::Row& r, int offset) { return KitchenDisplayPairingRecord().FromRow(r, offset); }
db::Params KitchenDisplayPairingParams(KitchenDisplayPairing& o, Time now) {
  return KitchenDisplayPairingRecord().Params(o, now);
}
Json ToJson(const KitchenDisplayPairing& o) { return KitchenDisplayPairingRecord().ToJson(o); }
void ReadJson(const Json& j, KitchenDisplayPairing& o) { KitchenDisplayPairingRecord().ReadJson(j, o); }
KitchenDisplayPairing KitchenDisplayPairingFromJson(const Json& j) {
  KitchenDisplayPairing o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTConfigTable() {
  // Needs no index of its own, because rows are found by license_id and that is already the
  // primary key.
  static const db::TableDef t = KOTConfigRecord().Declare();
  return t;
}

const Record<KOTConfig>& KOTConfigRecord() {
  // license_id is the primary key, so a license has at most one configuration and a second plain
  // insert fails. Unlike the other tables here, the key is not generated: the caller must set
  // LicenseID, which also has no JSON name and so cannot come from ReadJson. Printers and routes
  // each fill one text column that must not be null, so they are read and replaced as a whole.
  static const Record<KOTConfig> r("kot_configs",
                                   {
                                       Col<&KOTConfig::LicenseID>("license_id", nullptr).Type("integer").Pk(),
                                       Col<&KOTConfig::Revision>("revision", "revision").Type("integer").NotNull(),
                                       Col<&KOTConfig::Printers>("printers", "printers").Type("text").NotNull(),
                                       Col<&KOTConfig::Routes>("routes", "routes").Type("text").NotNull(),
                                       Col<&KOTConfig::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                                       Col<&KOTConfig::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                                   });
  return r;
}

const char* const kKOTConfigColumns = KOTConfigRecord().Columns().c_str();
const char* const kKOTConfigInsert = KOTConfigRecord().Insert().c_str();
KOTConfig KOTConfigFromRow(const db::Row& r, int offset) { return KOTConfigRecord().FromRow(r, offset); }
// The two times are the only fields filled in here. Revision is passed on as it stands, so the
// caller must raise it when a change is meant to count as a new revision.
db::Params KOTConfigParams(KOTConfig& o, Time now) { return KOTConfigRecord().Params(o, now); }
Json ToJson(const KOTConfig& o) { return KOTConfigRecord().ToJson(o); }
void ReadJson(const Json& j, KOTConfig& o) { KOTConfigRecord().ReadJson(j, o); }
KOTConfig KOTConfigFromJson(const Json& j) {
  KOTConfig o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTOrderStateTable() {
  // One state row per order within a license. With license_id first, the same index also serves a
  // search for all the states of one license.
  static const db::TableDef t =
      KOTOrderStateRecord().Declare().IndexOn("idx_kot_order_state", {"license_id", "order_id"}, true);
  return t;
}

const Record<KOTOrderState>& KOTOrderStateRecord() {
  // These JSON keys are capitalised like the struct fields, unlike the camelCase keys of the other
  // records, and a reader has to match them exactly. unrouted_keys turns an empty list into null
  // and so must stay nullable, while destinations does not allow null. UnroutedKeys has no omit
  // flag, so its key remains in the JSON when the list is empty.
  static const Record<KOTOrderState> r(
      "kot_order_states",
      {
          Col<&KOTOrderState::ID>("id", "ID", kNewID).Type("text").Pk(),
          Col<&KOTOrderState::LicenseID>("license_id", "LicenseID").Type("integer").NotNull(),
          Col<&KOTOrderState::OrderID>("order_id", "OrderID").Type("text").NotNull(),
          Col<&KOTOrderState::Revision>("revision", "Revision").Type("integer").NotNull(),
          Col<&KOTOrderState::Destinations>("destinations", "Destinations").Type("text").NotNull(),
          Col<&KOTOrderState::UnroutedKeys>("unrouted_keys", "UnroutedKeys", kEmptyAsNull).Type("text"),
          Col<&KOTOrderState::CreatedAt>("created_at", "CreatedAt", kStamp).Type("datetime"),
          Col<&KOTOrderState::UpdatedAt>("updated_at", "UpdatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kKOTOrderStateColumns = KOTOrderStateRecord().Columns().c_str();
const char* const kKOTOrderStateInsert = KOTOrderStateRecord().Insert().c_str();
KOTOrderState KOTOrderStateFromRow(const db::Row& r, int offset) { return KOTOrderStateRecord().FromRow(r, offset); }
db::Params KOTOrderStateParams(KOTOrderState& o, Time now) { return KOTOrderStateRecord().Params(o, now); }
Json ToJson(const KOTOrderState& o) { return KOTOrderStateRecord().ToJson(o); }
void ReadJson(const Json& j, KOTOrderState& o) { KOTOrderStateRecord().ReadJson(j, o); }
KOTOrderState KOTOrderStateFromJson(const Json& j) {
  KOTOrderState o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& KOTPrintJobTable() {
  // idx_kot_queue puts the equality columns first and created_at last, so the jobs of one license
  // in one status come out in order of age without a sort. The unique idempotency_key refuses a
  // second insert with the same key, which lets a repeated request be noticed instead of printed
  // twice. lease_expires_at has its own index so that leases past their time can be found without
  // scanning the table.
  static const db::TableDef t = KOTPrintJobRecord()
                                    .Declare()
                                    .IndexOn("idx_kot_queue", {"license_id", "status", "created_at"})
                                    .IndexOn("idx_kot_print_jobs_order_id", {"order_id"})
                                    .IndexOn("idx_kot_print_jobs_printer_id", {"printer_id"})
                                    .IndexOn("idx_kot_job_idempotency", {"idempotency_key"}, true)
                                    .IndexOn("idx_kot_print_jobs_lease_expires_at", {"lease_expires_at"})
                                    .IndexOn("idx_kot_print_jobs_original_job_id", {"original_job_id"});
  return t;
}

const Record<KOTPrintJob>& KOTPrintJobRecord() {
  // The job holds its own printer and ticket columns beside printer_id, so it can be read without
  // the configuration row, and a later change there does not alter a job already queued. The
  // worker and lease columns are nullable, since a job exists before a worker takes it. leaseToken
  // does appear in the JSON once set, whereas license_id and idempotency_key have no JSON name.
  static const Record<KOTPrintJob> r(
      "kot_print_jobs",
      {
          Col<&KOTPrintJob::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&KOTPrintJob::LicenseID>("license_id", nullptr).Type("integer").NotNull(),
          Col<&KOTPrintJob::OrderID>("order_id", "orderId").Type("text").NotNull(),
          Col<&KOTPrintJob::PrinterID>("printer_id", "printerId").Type("text").NotNull(),
          Col<&KOTPrintJob::Sequence>("sequence", "sequence").Type("integer").NotNull(),
          Col<&KOTPrintJob::IdempotencyKey>("idempotency_key", nullptr).Type("text").NotNull(),
          Col<&KOTPrintJob::Kind>("kind", "kind").Type("text").NotNull(),
          Col<&KOTPrintJob::Status>("status", "status").Type("text").NotNull(),
          Col<&KOTPrintJob::Printer>("printer", "printer").Type("text").NotNull(),
          Col<&KOTPrintJob::Ticket>("ticket", "ticket").Type("text").NotNull(),
          Col<&KOTPrintJob::Attempts>("attempts", "attempts").Type("integer").NotNull().Default("0"),
          Col<&KOTPrintJob::WorkerID>("worker_id", "workerId", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::LeaseToken>("lease_token", "leaseToken", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::LeaseExpiresAt>("lease_expires_at", "leaseExpiresAt", kOmitNull).Type("datetime"),
          Col<&KOTPrintJob::CompletedAt>("completed_at", "completedAt", kOmitNull).Type("datetime"),
          Col<&KOTPrintJob::Error>("error", "error", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::Reason>("reason", "reason", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::OriginalJobID>("original_job_id", "originalJobId", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::RequestedBy>("requested_by", "requestedBy", kOmitEmpty).Type("text"),
          Col<&KOTPrintJob::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&KOTPrintJob::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kKOTPrintJobColumns = KOTPrintJobRecord().Columns().c_str();
const char* const kKOTPrintJobInsert = KOTPrintJobRecord().Insert().c_str();
KOTPrintJob KOTPrintJobFromRow(const db::Row& r, int offset) { return KOTPrintJobRecord().FromRow(r, offset); }
// IdempotencyKey is not generated, unlike ID. The caller must fill it first, because two jobs that
// both leave it empty would clash on the unique index.
db::Params KOTPrintJobParams(KOTPrintJob& o, Time now) { return KOTPrintJobRecord().Params(o, now); }
Json ToJson(const KOTPrintJob& o) { return KOTPrintJobRecord().ToJson(o); }
void ReadJson(const Json& j, KOTPrintJob& o) { KOTPrintJobRecord().ReadJson(j, o); }
// The result lacks the license and the idempotency key, which the JSON does not carry, so a job
// read this way cannot be inserted until the caller has set both.
KOTPrintJob KOTPrintJobFromJson(const Json& j) {
  KOTPrintJob o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
