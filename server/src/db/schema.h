#pragma once
// Table declarations and the schema creation that brings a database file to them.
//
// A record's table is declared next to the record (model/<record>.cpp): its columns
// come from the record's fields (model::Record::Declare), its foreign keys and indexes
// from the builder below; the migration (db/migrate.cpp) walks the declarations in a fixed
// order and, per table: creates it when missing; otherwise adds missing columns,
// rebuilds the table (keeping its rows, indexes and triggers) when a column's
// type, nullability or default changed or a named check or foreign key is
// missing; then creates every declared index whose name is not present. Nothing
// is dropped, and an index is recognised by its name only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.h"

namespace pos::db {

struct ColumnDef {
  std::string name;
  std::string type;                   // text, integer, real, numeric, datetime, json, blob
  bool notNull = false;
  std::optional<std::string> deflt;   // SQL literal, as written in the DDL
  bool primaryKey = false;            // member of the primary key
  bool autoIncrement = false;         // INTEGER PRIMARY KEY AUTOINCREMENT
};

struct CheckDef {
  std::string name;  // chk_<table>_<column>
  std::string expr;
};

struct ForeignKeyDef {
  std::string name;  // fk_<table>_<relation>
  std::vector<std::string> columns;
  std::string refTable;
  std::vector<std::string> refColumns;
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;  // column names or expressions, with ASC/DESC when wanted
  bool unique = false;
  std::string where;                 // partial index condition, empty for none
};

struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<CheckDef> checks;
  std::vector<ForeignKeyDef> foreignKeys;
  std::vector<IndexDef> indexes;

  std::string CreateSql(const std::string& asName) const;
  std::string IndexSql(const IndexDef& ix) const;
  const ColumnDef* Column(const std::string& name) const;
};

// Fluent builder, so a declaration reads like the table it makes:
//   Table("orders").Col("id", "text").Pk().Col("license_id", "integer").NotNull().Index()...
class Table {
 public:
  explicit Table(std::string name) { def_.name = std::move(name); }
  Table& Col(std::string name, std::string type);
  Table& Pk();              // the last column joins the primary key
  Table& AutoIncrement();   // the last column is INTEGER PRIMARY KEY AUTOINCREMENT
  Table& NotNull();
  Table& Default(std::string sqlLiteral);
  Table& Check(std::string expr);           // chk_<table>_<last column>
  Table& Check(std::string name, std::string expr);
  Table& Index();                           // idx_<table>_<last column>
  Table& UniqueIndex();                     // idx_<table>_<last column>, unique
  Table& References(std::string relation, std::string refTable);  // fk_<table>_<relation> on the last column
  Table& ForeignKey(std::string name, std::vector<std::string> cols, std::string refTable,
                    std::vector<std::string> refCols = {"id"});
  Table& IndexOn(std::string name, std::vector<std::string> cols, bool unique = false, std::string where = {});
  operator TableDef() const { return def_; }
  TableDef Build() const { return def_; }

 private:
  ColumnDef& last();
  TableDef def_;
};

// Brings one table to its declaration (see the comment at the top).
void AutoMigrate(Database& db, const TableDef& def);

// Rebuilds a table under its current declaration, keeping the rows of the
// columns both share (and the columns it no longer declares) and, unless told
// otherwise, re-creating its indexes and triggers. Must run with foreign keys off.
void RebuildTable(Database& db, const TableDef& def, bool restoreIndexesAndTriggers = true);

// The creation statements of a table's indexes and triggers, in catalogue order
// (automatic indexes have none and are left out).
std::vector<std::string> IndexAndTriggerSql(Database& db, const std::string& table);

// Whether the table's stored definition names a constraint.
bool HasConstraint(Database& db, const std::string& table, const std::string& name);
bool IndexExists(Database& db, const std::string& name);
// Whether every table and trigger named is in the file (the running totals' tables and the
// triggers that keep them: when one is missing, the totals are counted afresh). A recount
// makes its table, fills it and makes its triggers in one transaction, so that a recount cut
// short (a kill, a power cut) leaves the table missing and is done again at the next start,
// never taken for a finished one.
bool TablesAndTriggersExist(Database& db, const std::vector<std::string>& tables,
                            const std::vector<std::string>& triggers);
// Triggers given as (name, whole CREATE TRIGGER statement): each one the file holds under
// another text is dropped and made again as given, in one transaction. For triggers whose
// work stays the same and whose way of doing it changed, so that what they keep needs no
// recount. Returns how many were made again.
int ReplaceChangedTriggers(Database& db, const std::vector<std::pair<std::string, std::string>>& triggers);

}  // namespace pos::db
