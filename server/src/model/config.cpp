#include "model/config.h"

namespace pos::model {

const db::TableDef& ConfigTable() {
  static const db::TableDef t = db::Table("configs")
                                    .Col("key", "text").Pk()
                                    .Col("value", "text")
                                    .Col("created_at", "datetime")
                                    .Col("updated_at", "datetime");
  return t;
}

}  // namespace pos::model
