#pragma once
// The floor plan: sections and tables.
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

struct TableSection;

// A dining table with its floor-plan position and its occupation. Soft-deleted; numbers are
// unique per account among live rows; an order occupies at most one table.
struct Table {
  std::string ID;
  int64_t LicenseID = 0;
  std::optional<std::string> SectionID;
  std::string TableNumber;
  int64_t Capacity = 0;
  std::string Status;
  bool IsActive = true;
  double X = 0;
  double Y = 0;
  std::string Shape = "rectangle";
  std::string Name;
  std::optional<std::string> CurrentOrderID;
  std::optional<Time> OccupiedAt;
  std::optional<std::string> OccupiedBy;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::TableSection> Section;
};

const db::TableDef& TableTable();
const Record<Table>& TableRecord();  // its fields; everything below derives from them
extern const char* const kTableColumns;  // 17 columns, in table order
inline constexpr int kTableColumnCount = 17;
extern const char* const kTableInsert;
Table TableFromRow(const db::Row& r, int offset = 0);
// Values for kTableColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params TableParams(Table& o, Time now);
Json ToJson(const Table& o);
void ReadJson(const Json& j, Table& o);
Table TableFromJson(const Json& j);

// A floor section grouping tables. Soft-deleted; names are unique per account among live rows.
struct TableSection {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Name;
  std::optional<std::string> Description;
  bool IsActive = true;
  int64_t DisplayOrder = 0;
  std::optional<std::string> Color;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::vector<model::Table> Tables;
};

const db::TableDef& TableSectionTable();
const Record<TableSection>& TableSectionRecord();  // its fields; everything below derives from them
extern const char* const kTableSectionColumns;  // 10 columns, in table order
inline constexpr int kTableSectionColumnCount = 10;
extern const char* const kTableSectionInsert;
TableSection TableSectionFromRow(const db::Row& r, int offset = 0);
// Values for kTableSectionColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params TableSectionParams(TableSection& o, Time now);
Json ToJson(const TableSection& o);
void ReadJson(const Json& j, TableSection& o);
TableSection TableSectionFromJson(const Json& j);

// Values of tables.status written on occupation and release.
inline constexpr const char* kTableStatusAvailable = "available";
inline constexpr const char* kTableStatusOccupied = "occupied";

}  // namespace pos::model
