#include "model/table.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<Table>& TableRecord() {
  static const Record<Table> r("tables", {
      Col<&Table::ID>("id", "id", kNewID),
      Col<&Table::LicenseID>("license_id", "licenseId"),
      Col<&Table::SectionID>("section_id", "sectionId", kOmitEmpty),
      Col<&Table::TableNumber>("table_number", "tableNumber"),
      Col<&Table::Capacity>("capacity", "capacity"),
      Col<&Table::Status>("status", "status"),
      Col<&Table::IsActive>("is_active", "isActive"),
      Col<&Table::X>("x", "x"),
      Col<&Table::Y>("y", "y"),
      Col<&Table::Shape>("shape", "shape"),
      Col<&Table::Name>("name", "name"),
      Col<&Table::CurrentOrderID>("current_order_id", "currentOrderId", kOmitEmpty | kBlankAsNull),
      Col<&Table::OccupiedAt>("occupied_at", "occupiedAt", kOmitNull),
      Col<&Table::OccupiedBy>("occupied_by", "occupiedBy", kOmitEmpty),
      Col<&Table::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Table::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Table::DeletedAt>("deleted_at", nullptr),
      JsonKey<&Table::Section>("section", kOmitNull),
  });
  return r;
}

const char* const kTableColumns = TableRecord().Columns().c_str();
const char* const kTableInsert = TableRecord().Insert().c_str();
Table TableFromRow(const db::Row& r, int offset) { return TableRecord().FromRow(r, offset); }
db::Params TableParams(Table& o, Time now) { return TableRecord().Params(o, now); }
Json ToJson(const Table& o) { return TableRecord().ToJson(o); }
void ReadJson(const Json& j, Table& o) { TableRecord().ReadJson(j, o); }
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

const Record<TableSection>& TableSectionRecord() {
  static const Record<TableSection> r("table_sections", {
      Col<&TableSection::ID>("id", "id", kNewID),
      Col<&TableSection::LicenseID>("license_id", "licenseId"),
      Col<&TableSection::Name>("name", "name"),
      Col<&TableSection::Description>("description", "description", kOmitEmpty),
      Col<&TableSection::IsActive>("is_active", "isActive"),
      Col<&TableSection::DisplayOrder>("display_order", "displayOrder"),
      Col<&TableSection::Color>("color", "color", kOmitEmpty),
      Col<&TableSection::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&TableSection::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&TableSection::DeletedAt>("deleted_at", nullptr),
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
