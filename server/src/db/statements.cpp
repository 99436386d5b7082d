/*
 * Turns a comma-separated column list into an UPDATE keyed on its first name, and rotates
 * parameters to match.
 */
#include "db/statements.h"

#include "util/strings.h"

namespace pos::db {

std::vector<std::string> ColumnNames(std::string_view columns) {
  std::vector<std::string> out;
  for (const auto& part : Split(columns, ',')) {
    std::string name = Trim(part);
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

std::string UpdateByKeySql(std::string_view table, std::string_view columns, std::string_view extraWhere) {
  auto names = ColumnNames(columns);
  std::string sql = "UPDATE " + std::string(table) + " SET ";
  for (size_t i = 1; i < names.size(); ++i) sql += (i > 1 ? ", " : "") + names[i] + " = ?";
  // Throws std::out_of_range when the list has no names, so no UPDATE lacks its key.
  sql += " WHERE " + names.at(0) + " = ?";
  if (!extraWhere.empty()) sql += " AND " + std::string(extraWhere);
  return sql;
}

Params KeyLast(Params p) {
  // front() needs an element; otherwise (7, a, b) becomes (a, b, 7).
  if (p.empty()) return p;
  Value key = p.front();
  p.erase(p.begin());
  p.push_back(std::move(key));
  return p;
}

}  // namespace pos::db
