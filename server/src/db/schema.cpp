/*
 * Turns table declarations into SQL and brings an existing SQLite database into line with them.
 * The Table builder fills a TableDef, and its modifiers act on the column declared last, so Col
 * comes first. AutoMigrate creates a missing table, or compares what SQLite reports with the
 * declaration and either adds columns in place or has RebuildTable copy the rows into a new table.
 * Constraints, indexes and existing columns are matched by name, which makes names part of the
 * schema. Triggers are compared by their full text instead.
 */
#include "db/schema.h"

#include "util/strings.h"

namespace pos::db {
namespace schema {

std::string Q(const std::string& ident) { return "\"" + ident + "\""; }

std::string JoinIdents(const std::vector<std::string>& v, bool quote) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ",";
    s += quote ? Q(v[i]) : v[i];
  }
  return s;
}

// A default as SQLite reports it in PRAGMA table_info, made comparable.
std::string NormDefault(std::optional<std::string> d) {
  if (!d) return "<none>";
  // Lower case and stripped parentheses let different spellings meet: "(TRUE)" becomes "true" and
  // then "1", the same as a declared 1.
  std::string s = ToLower(Trim(*d));
  while (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = Trim(s.substr(1, s.size() - 2));
  if (s == "null") return "<none>";
  if (s == "true") return "1";
  if (s == "false") return "0";
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '`')) s = "'" + s.substr(1, s.size() - 2) + "'";
  return s;
}

// A column as the database has it now. The type is stored in lower case, and pk is 0 outside the
// primary key, otherwise the column's place in it counted from 1.
struct ExistingColumn {
  std::string type;
  bool notNull;
  std::optional<std::string> deflt;
  int pk;
};

// A table that does not exist gives an empty map, not an error. The map is ordered by name, so the
// table's own column order is lost here.
std::map<std::string, ExistingColumn> ReadColumns(Database& db, const std::string& table) {
  std::map<std::string, ExistingColumn> out;
  db.Query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table},
           [&](const Row& r) { out[r.Text(0)] = {ToLower(r.Text(1)), r.Int(2) != 0, r.OptText(3), int(r.Int(4))}; });
  return out;
}

bool ColumnMatches(const ColumnDef& c, const ExistingColumn& e) {
  if (ToLower(c.type) != e.type) return false;
  // A primary-key column's nullability is implied; compare the rest only.
  if (!c.primaryKey && c.notNull != e.notNull) return false;
  // Only membership in the key is compared, not the position within it.
  if ((c.primaryKey ? 1 : 0) != (e.pk > 0 ? 1 : 0)) return false;
  return NormDefault(c.deflt) == NormDefault(e.deflt);
}

}  // namespace schema

const ColumnDef* TableDef::Column(const std::string& n) const {
  for (const auto& c : columns)
    if (c.name == n) return &c;
  return nullptr;
}

// asName lets RebuildTable create the same table under a temporary name, while the constraints
// keep the names of the declaration.
std::string TableDef::CreateSql(const std::string& asName) const {
  std::string s = "CREATE TABLE " + schema::Q(asName) + " (";
  std::vector<std::string> pk;
  bool autoInc = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& c = columns[i];
    if (i) s += ",";
    s += schema::Q(c.name) + " " + c.type;
    // SQLite accepts AUTOINCREMENT only in the column's own definition, so such a key is written
    // here and kept out of the table-level PRIMARY KEY below. Key columns a and b without it end
    // up as PRIMARY KEY ("a","b").
    if (c.autoIncrement) {
      s += " PRIMARY KEY AUTOINCREMENT";
      autoInc = true;
    }
    if (c.notNull) s += " NOT NULL";
    if (c.deflt) s += " DEFAULT " + *c.deflt;
    if (c.primaryKey && !c.autoIncrement) pk.push_back(c.name);
  }
  if (!pk.empty() && !autoInc) s += ",PRIMARY KEY (" + schema::JoinIdents(pk, true) + ")";
  for (const auto& fk : foreignKeys)
    s += ",CONSTRAINT " + schema::Q(fk.name) + " FOREIGN KEY (" + schema::JoinIdents(fk.columns, true) +
         ") REFERENCES " + schema::Q(fk.refTable) + "(" + schema::JoinIdents(fk.refColumns, true) + ")";
  for (const auto& ck : checks) s += ",CONSTRAINT " + schema::Q(ck.name) + " CHECK (" + ck.expr + ")";
  s += ")";
  return s;
}

std::string TableDef::IndexSql(const IndexDef& ix) const {
  std::string s = ix.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ";
  s += schema::Q(ix.name) + " ON " + schema::Q(name) + "(";
  for (size_t i = 0; i < ix.columns.size(); ++i) {
    if (i) s += ",";
    const auto& c = ix.columns[i];
    // A plain column name is quoted; expressions and "col DESC" go as written.
    bool plain = !c.empty() && c.find_first_of(" ()'|") == std::string::npos;
    s += plain ? schema::Q(c) : c;
  }
  s += ")";
  if (!ix.where.empty()) s += " WHERE " + ix.where;
  return s;
}

// The reference is good only until the next Col, which may move the columns in memory.
ColumnDef& Table::last() {
  if (def_.columns.empty()) throw Error("table " + def_.name + ": no column declared yet");
  return def_.columns.back();
}
Table& Table::Col(std::string n, std::string type) {
  def_.columns.push_back(ColumnDef{std::move(n), std::move(type)});
  return *this;
}
Table& Table::Pk() { last().primaryKey = true; return *this; }
Table& Table::AutoIncrement() {
  last().primaryKey = true;
  last().autoIncrement = true;
  return *this;
}
Table& Table::NotNull() { last().notNull = true; return *this; }
Table& Table::Default(std::string lit) { last().deflt = std::move(lit); return *this; }
// The name comes from table and column, as in chk_items_price. A second check on the same column
// needs the overload that takes a name, because AutoMigrate finds constraints by name.
Table& Table::Check(std::string expr) {
  def_.checks.push_back({"chk_" + def_.name + "_" + last().name, std::move(expr)});
  return *this;
}
Table& Table::Check(std::string n, std::string expr) {
  def_.checks.push_back({std::move(n), std::move(expr)});
  return *this;
}
Table& Table::Index() {
  def_.indexes.push_back({"idx_" + def_.name + "_" + last().name, {last().name}});
  return *this;
}
Table& Table::UniqueIndex() {
  def_.indexes.push_back({"idx_" + def_.name + "_" + last().name, {last().name}, true});
  return *this;
}
Table& Table::References(std::string relation, std::string refTable) {
  def_.foreignKeys.push_back({"fk_" + def_.name + "_" + relation, {last().name}, std::move(refTable), {"id"}});
  return *this;
}
// cols and refCols pair up by position.
Table& Table::ForeignKey(std::string n, std::vector<std::string> cols, std::string refTable,
                         std::vector<std::string> refCols) {
  def_.foreignKeys.push_back({std::move(n), std::move(cols), std::move(refTable), std::move(refCols)});
  return *this;
}
Table& Table::IndexOn(std::string n, std::vector<std::string> cols, bool unique, std::string where) {
  def_.indexes.push_back({std::move(n), std::move(cols), unique, std::move(where)});
  return *this;
}

// Searches the stored CREATE TABLE text for the name alone. A changed expression under an old name
// therefore causes no rebuild; a new name does.
bool HasConstraint(Database& db, const std::string& table, const std::string& name) {
  auto sql = db.QueryText("SELECT sql FROM sqlite_master WHERE type='table' AND name=?", {table});
  if (!sql) return false;
  // The closing quote or space keeps chk_a from being found inside chk_ab.
  for (const std::string& form : {"\"" + name + "\"", "`" + name + "`", " " + name + " "})
    if (Contains(*sql, "CONSTRAINT " + form) || Contains(*sql, "constraint " + form)) return true;
  return false;
}

bool IndexExists(Database& db, const std::string& name) {
  return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?", {name}).value_or(0) > 0;
}

bool TablesAndTriggersExist(Database& db, const std::vector<std::string>& tables,
                            const std::vector<std::string>& triggers) {
  for (const auto& table : tables)
    if (!db.TableExists(table)) return false;
  for (const auto& name : triggers)
    if (db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?", {name}).value_or(0) != 1)
      return false;
  return true;
}

// Each pair is a trigger's name and its CREATE statement. The statement must read exactly as
// SQLite stores it, since any difference, even in spacing, counts as a change on every call.
// Returns how many were replaced.
int ReplaceChangedTriggers(Database& db, const std::vector<std::pair<std::string, std::string>>& triggers) {
  std::vector<const std::pair<std::string, std::string>*> changed;
  for (const auto& t : triggers) {
    std::optional<std::string> stored;
    db.QueryRow("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", {t.first},
                [&](const Row& r) { stored = r.Text(0); });
    // A missing trigger leaves stored empty, which differs from any text, so it is created too.
    if (stored != t.second) changed.push_back(&t);
  }
  if (changed.empty()) return 0;
  // One transaction, so that no other connection can write between a drop and its re-creation.
  db.WithTx([&] {
    for (const auto* t : changed) {
      db.Exec("DROP TRIGGER IF EXISTS " + t->first);
      db.Exec(t->second);
    }
  });
  return static_cast<int>(changed.size());
}

std::vector<std::string> IndexAndTriggerSql(Database& db, const std::string& table) {
  std::vector<std::string> saved;
  // Indexes SQLite makes itself for keys and unique constraints have no sql; they come back with
  // the table.
  db.Query("SELECT sql FROM sqlite_master WHERE tbl_name=? AND type IN ('index','trigger') AND sql IS NOT NULL "
           "ORDER BY rowid",
           {table}, [&](const Row& r) { saved.push_back(r.Text(0)); });
  return saved;
}

void RebuildTable(Database& db, const TableDef& def, bool restoreIndexesAndTriggers) {
  db.WithTx([&] {
    std::vector<std::string> saved;
    // Read before the drop below, which removes the table's indexes and triggers with it.
    if (restoreIndexesAndTriggers) saved = IndexAndTriggerSql(db, def.name);
    auto existing = schema::ReadColumns(db, def.name);
    // Columns the declaration no longer names are kept (nullable), never dropped.
    TableDef target = def;
    // Kept columns are nullable so that inserts which no longer name them still succeed.
    for (const auto& [name, col] : existing)
      if (!def.Column(name)) target.columns.push_back(ColumnDef{name, col.type.empty() ? "blob" : col.type, false, col.deflt});
    // With a, b, c declared and a, b, x in the database, the new table has a, b, c, x; a, b, x are
    // copied and c takes its default. The copy fails if a row would leave a NOT NULL column null.
    std::vector<std::string> shared;
    for (const auto& c : target.columns)
      if (existing.count(c.name)) shared.push_back(c.name);
    const std::string tmp = def.name + "__rebuild";
    db.Exec("DROP TABLE IF EXISTS " + schema::Q(tmp));
    db.Exec(target.CreateSql(tmp));
    if (!shared.empty()) {
      std::string cols = schema::JoinIdents(shared, true);
      db.Exec("INSERT INTO " + schema::Q(tmp) + " (" + cols + ") SELECT " + cols + " FROM " + schema::Q(def.name));
    }
    db.Exec("DROP TABLE " + schema::Q(def.name));
    // Triggers of other tables may name this one in their bodies (the reports' running
    // totals do); while it is dropped, a checked rename refuses them as naming a missing
    // table. The legacy rename leaves them as written, naming the table again once renamed.
    db.Exec("PRAGMA legacy_alter_table = ON");
    try {
      db.Exec("ALTER TABLE " + schema::Q(tmp) + " RENAME TO " + schema::Q(def.name));
    } catch (...) {
      db.Exec("PRAGMA legacy_alter_table = OFF");
      throw;
    }
    db.Exec("PRAGMA legacy_alter_table = OFF");
    // Run after the rename, because the saved statements name the table by its final name.
    for (const auto& s : saved) db.Exec(s);
  });
}

void AutoMigrate(Database& db, const TableDef& def) {
  if (!db.TableExists(def.name)) {
    db.Exec(def.CreateSql(def.name));
  } else {
    auto existing = schema::ReadColumns(db, def.name);
    bool rebuild = false;
    // The loop goes on after a rebuild is found necessary; columns added in place meanwhile are
    // picked up when RebuildTable reads the table again.
    for (const auto& c : def.columns) {
      auto it = existing.find(c.name);
      if (it == existing.end()) {
        // SQLite adds a column in place only when it is nullable or has a default
        // and is not part of the key; anything else needs a rebuild.
        if (c.primaryKey || (c.notNull && !c.deflt)) {
          rebuild = true;
          continue;
        }
        std::string sql = "ALTER TABLE " + schema::Q(def.name) + " ADD COLUMN " + schema::Q(c.name) + " " + c.type;
        if (c.notNull) sql += " NOT NULL";
        if (c.deflt) sql += " DEFAULT " + *c.deflt;
        db.Exec(sql);
      } else if (!schema::ColumnMatches(c, it->second)) {
        rebuild = true;
      }
    }
    // ADD COLUMN above writes no named constraints, so a new column that has one still leads to a
    // rebuild here.
    for (const auto& ck : def.checks)
      if (!HasConstraint(db, def.name, ck.name)) rebuild = true;
    for (const auto& fk : def.foreignKeys)
      if (!HasConstraint(db, def.name, fk.name)) rebuild = true;
    if (rebuild) RebuildTable(db, def);
  }
  // Comes last because an index may cover a column just added, and those a rebuild restored are
  // found and skipped. A changed index definition needs a new name to take effect.
  for (const auto& ix : def.indexes)
    if (!IndexExists(db, ix.name)) db.Exec(def.IndexSql(ix));
}

}  // namespace pos::db
