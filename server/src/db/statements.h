#pragma once
// Small builders for the statements every repository writes the same way.
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace pos::db {

// The column names of a select list ("id, license_id, name").
std::vector<std::string> ColumnNames(std::string_view columns);

// "UPDATE <table> SET <c2> = ?, ... WHERE <c1> = ?" for a select list whose first
// column is the key; pair it with KeyLast() on the record's parameters.
std::string UpdateByKeySql(std::string_view table, std::string_view columns, std::string_view extraWhere = {});

// The same parameters with the first one (the key) moved to the end.
Params KeyLast(Params p);

}  // namespace pos::db
