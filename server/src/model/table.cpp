/*
 * Maps the floor plan, that is tables and the sections that group them, between structs, database
 * rows and JSON. One Record per type drives the table definition, SQL texts, row decoding, bound
 * values and JSON conversion. The two types refer to each other through JSON-only members, which
 * rows never fill; the code that reads the rows attaches the related records itself.
 */
#include "model/table.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// Table numbers are unique only where deleted_at is NULL: once table "12" of license 7 is
// soft-deleted, a new "12" can be created, but the old one cannot be restored while the new one is
// live. The index on current_order_id is unique without that condition, so a soft-deleted table
// that still names an order keeps that order from being put on another table. The foreign key
// refers to a section row, so the section is inserted before its tables.
const db::TableDef& TableTable() {
  static const db::TableDef t =
      TableRecord()
          .Declare()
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

// Capacity starts at 0 in the struct but the check demands more than 0, so it must be set before
// an insert; 1 is the smallest value accepted. CurrentOrderID uses kBlankAsNull so that free
// tables hold NULL, which any number of rows may share under the unique index. Section is a
// JsonKey and not a column, which is why 18 entries give a kTableColumnCount of 17.
const Record<Table>& TableRecord() {
  static const Record<Table> r(
      "tables",
      {
          Col<&Table::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Table::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Table::SectionID>("section_id", "sectionId", kOmitEmpty).Type("text"),
          Col<&Table::TableNumber>("table_number", "tableNumber").Type("text").NotNull(),
          Col<&Table::Capacity>("capacity", "capacity").Type("integer").NotNull().Check("capacity > 0"),
          Col<&Table::Status>("status", "status").Type("text").NotNull(),
          Col<&Table::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&Table::X>("x", "x").Type("real").Default("0"),
          Col<&Table::Y>("y", "y").Type("real").Default("0"),
          Col<&Table::Shape>("shape", "shape").Type("text").Default("'rectangle'"),
          Col<&Table::Name>("name", "name").Type("text"),
          Col<&Table::CurrentOrderID>("current_order_id", "currentOrderId", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Table::OccupiedAt>("occupied_at", "occupiedAt", kOmitNull).Type("datetime"),
          Col<&Table::OccupiedBy>("occupied_by", "occupiedBy", kOmitEmpty).Type("text"),
          Col<&Table::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Table::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Table::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&Table::Section>("section", kOmitNull),
      });
  return r;
}

const char* const kTableColumns = TableRecord().Columns().c_str();
const char* const kTableInsert = TableRecord().Insert().c_str();
// Leaves Section null, as no column feeds it.
Table TableFromRow(const db::Row& r, int offset) { return TableRecord().FromRow(r, offset); }
db::Params TableParams(Table& o, Time now) { return TableRecord().Params(o, now); }
Json ToJson(const Table& o) { return TableRecord().ToJson(o); }
void ReadJson(const Json& j, Table& o) { TableRecord().ReadJson(j, o); }
Table TableFromJson(const Json& j) {
  Table o;
  ReadJson(j, o);
  return o;
}

// Section names follow the same rule as table numbers: unique per license among live rows,
// reusable after a soft delete.
const db::TableDef& TableSectionTable() {
  static const db::TableDef t =
      TableSectionRecord()
          .Declare()
          .IndexOn("idx_table_sections_license_id", {"license_id"})
          .IndexOn("idx_license_section_name", {"license_id", "name"}, true, "deleted_at IS NULL")
          .IndexOn("idx_table_sections_is_active", {"is_active"})
          .IndexOn("idx_table_sections_deleted_at", {"deleted_at"});
  return t;
}

// Tables is JSON-only and takes no part in the SQL; the link is stored on the other side, in
// tables.section_id. Attach the relation in one direction at a time: a shared section whose Tables
// point back to it through Section would own itself and never be freed. DisplayOrder defaults to 0
// and is not unique, so sections can tie.
const Record<TableSection>& TableSectionRecord() {
  static const Record<TableSection> r(
      "table_sections",
      {
          Col<&TableSection::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&TableSection::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&TableSection::Name>("name", "name").Type("text").NotNull(),
          Col<&TableSection::Description>("description", "description", kOmitEmpty).Type("text"),
          Col<&TableSection::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
          Col<&TableSection::DisplayOrder>("display_order", "displayOrder").Type("integer").Default("0"),
          Col<&TableSection::Color>("color", "color", kOmitEmpty).Type("text"),
          Col<&TableSection::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&TableSection::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&TableSection::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&TableSection::Tables>("tables", kOmitEmpty),
      });
  return r;
}

const char* const kTableSectionColumns = TableSectionRecord().Columns().c_str();
const char* const kTableSectionInsert = TableSectionRecord().Insert().c_str();
TableSection TableSectionFromRow(const db::Row& r, int offset) { return TableSectionRecord().FromRow(r, offset); }
db::Params TableSectionParams(TableSection& o, Time now) { return TableSectionRecord().Params(o, now); }
Json ToJson(const TableSection& o) { return TableSectionRecord().ToJson(o); }
void ReadJson(const Json& j, TableSection& o) { TableSectionRecord().ReadJson(j, o); }
TableSection TableSectionFromJson(const Json& j) {
  TableSection o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
