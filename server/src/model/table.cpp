#include "model/table.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& TableTable() {
  static const db::TableDef t = db::Table("tables")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("section_id", "text")
      .Col("table_number", "text").NotNull()
      .Col("capacity", "integer").NotNull().Check("capacity > 0")
      .Col("status", "text").NotNull()
      .Col("is_active", "numeric").Default("true")
      .Col("x", "real").Default("0")
      .Col("y", "real").Default("0")
      .Col("shape", "text").Default("'rectangle'")
      .Col("name", "text")
      .Col("current_order_id", "text")
      .Col("occupied_at", "datetime")
      .Col("occupied_by", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_table_sections_tables", {"section_id"}, "table_sections")
      .IndexOn("idx_tables_license_id", {"license_id"})
      .IndexOn("idx_license_table_number", {"license_id", "table_number"}, true, "deleted_at IS NULL")
      .IndexOn("idx_tables_section_id", {"section_id"})
      .IndexOn("idx_tables_status", {"status"})
      .IndexOn("idx_tables_is_active", {"is_active"})
      .IndexOn("idx_tables_current_order_id", {"current_order_id"}, true)
      .IndexOn("idx_tables_deleted_at", {"deleted_at"});
  return t;
}

const char* const kTableColumns =
    "id, license_id, section_id, table_number, capacity, status, is_active, x, y, shape, name, "
    "current_order_id, occupied_at, occupied_by, created_at, updated_at, deleted_at";
const char* const kTableInsert =
    "INSERT INTO tables ("
    "id, license_id, section_id, table_number, capacity, status, is_active, x, y, shape, name, "
    "current_order_id, occupied_at, occupied_by, created_at, updated_at, deleted_at) VALUES (?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Table TableFromRow(const db::Row& r, int offset) {
  Table o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.SectionID = r.OptText(offset + 2);
  o.TableNumber = r.Text(offset + 3);
  o.Capacity = r.Int(offset + 4);
  o.Status = r.Text(offset + 5);
  o.IsActive = r.Bool(offset + 6);
  o.X = r.Real(offset + 7);
  o.Y = r.Real(offset + 8);
  o.Shape = r.Text(offset + 9);
  o.Name = r.Text(offset + 10);
  o.CurrentOrderID = r.OptText(offset + 11);
  o.OccupiedAt = r.OptTime(offset + 12);
  o.OccupiedBy = r.OptText(offset + 13);
  o.CreatedAt = r.TimeAt(offset + 14);
  o.UpdatedAt = r.TimeAt(offset + 15);
  o.DeletedAt = r.OptTime(offset + 16);
  return o;
}

db::Params TableParams(Table& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.SectionID,
      o.TableNumber,
      o.Capacity,
      o.Status,
      o.IsActive,
      o.X,
      o.Y,
      o.Shape,
      o.Name,
      NullIfBlank(o.CurrentOrderID),
      o.OccupiedAt,
      o.OccupiedBy,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Table& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  if (o.SectionID && !o.SectionID->empty()) j["sectionId"] = *o.SectionID;
  j["tableNumber"] = o.TableNumber;
  j["capacity"] = o.Capacity;
  j["status"] = o.Status;
  j["isActive"] = o.IsActive;
  j["x"] = o.X;
  j["y"] = o.Y;
  j["shape"] = o.Shape;
  j["name"] = o.Name;
  if (o.CurrentOrderID && !o.CurrentOrderID->empty()) j["currentOrderId"] = *o.CurrentOrderID;
  if (o.OccupiedAt) j["occupiedAt"] = FormatRFC3339(*o.OccupiedAt);
  if (o.OccupiedBy && !o.OccupiedBy->empty()) j["occupiedBy"] = *o.OccupiedBy;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Section) j["section"] = ToJson(*o.Section);
  return j;
}

void ReadJson(const Json& j, Table& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "sectionId", o.SectionID);
  ReadField(j, "tableNumber", o.TableNumber);
  ReadField(j, "capacity", o.Capacity);
  ReadField(j, "status", o.Status);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "x", o.X);
  ReadField(j, "y", o.Y);
  ReadField(j, "shape", o.Shape);
  ReadField(j, "name", o.Name);
  ReadField(j, "currentOrderId", o.CurrentOrderID);
  ReadField(j, "occupiedAt", o.OccupiedAt);
  ReadField(j, "occupiedBy", o.OccupiedBy);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "section", o.Section);
}

Table TableFromJson(const Json& j) {
  Table o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& TableSectionTable() {
  static const db::TableDef t = db::Table("table_sections")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("name", "text").NotNull()
      .Col("description", "text")
      .Col("is_active", "numeric").Default("true")
      .Col("display_order", "integer").Default("0")
      .Col("color", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_table_sections_license_id", {"license_id"})
      .IndexOn("idx_license_section_name", {"license_id", "name"}, true, "deleted_at IS NULL")
      .IndexOn("idx_table_sections_is_active", {"is_active"})
      .IndexOn("idx_table_sections_deleted_at", {"deleted_at"});
  return t;
}

const char* const kTableSectionColumns =
    "id, license_id, name, description, is_active, display_order, color, created_at, updated_at, "
    "deleted_at";
const char* const kTableSectionInsert =
    "INSERT INTO table_sections ("
    "id, license_id, name, description, is_active, display_order, color, created_at, updated_at, "
    "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

TableSection TableSectionFromRow(const db::Row& r, int offset) {
  TableSection o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Name = r.Text(offset + 2);
  o.Description = r.OptText(offset + 3);
  o.IsActive = r.Bool(offset + 4);
  o.DisplayOrder = r.Int(offset + 5);
  o.Color = r.OptText(offset + 6);
  o.CreatedAt = r.TimeAt(offset + 7);
  o.UpdatedAt = r.TimeAt(offset + 8);
  o.DeletedAt = r.OptTime(offset + 9);
  return o;
}

db::Params TableSectionParams(TableSection& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Name,
      o.Description,
      o.IsActive,
      o.DisplayOrder,
      o.Color,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const TableSection& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["name"] = o.Name;
  if (o.Description && !o.Description->empty()) j["description"] = *o.Description;
  j["isActive"] = o.IsActive;
  j["displayOrder"] = o.DisplayOrder;
  if (o.Color && !o.Color->empty()) j["color"] = *o.Color;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (!o.Tables.empty()) j["tables"] = ToJson(o.Tables);
  return j;
}

void ReadJson(const Json& j, TableSection& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "name", o.Name);
  ReadField(j, "description", o.Description);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "displayOrder", o.DisplayOrder);
  ReadField(j, "color", o.Color);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "tables", o.Tables);
}

TableSection TableSectionFromJson(const Json& j) {
  TableSection o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
