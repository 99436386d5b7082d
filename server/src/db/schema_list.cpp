// The tables of the current schema, in creation order: a table that another
// table references is created before it.
#include "db/migrate.h"
#include "model/config.h"

namespace pos::db {

const std::vector<TableDef>& SchemaCreationList() {
  static const std::vector<TableDef> list = {
      model::ConfigTable(),
  };
  return list;
}

}  // namespace pos::db
