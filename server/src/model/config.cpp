/*
 * Ties the key and value settings table to its struct. One record lists the columns with their
 * JSON keys, and the table definition, the SQL texts, the row conversion and the JSON forms are
 * all taken from it.
 */
#include "model/config.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ConfigTable() {
  static const db::TableDef t = ConfigRecord().Declare();
  return t;
}

const Record<Config>& ConfigRecord() {
  static const Record<Config> r("configs", {
                                               Col<&Config::Key>("key", "key").Type("text").Pk(),
                                               Col<&Config::Value>("value", "value").Type("text"),
                                               Col<&Config::CreatedAt>("created_at", "createdAt").Type("datetime"),
                                               Col<&Config::UpdatedAt>("updated_at", "updatedAt").Type("datetime"),
                                           });
  return r;
}

// The pointer is only as good as the string behind it, so Columns() and Insert() must hand out
// strings that live in the static record, not temporaries.
const char* const kConfigColumns = ConfigRecord().Columns().c_str();
const char* const kConfigInsert = ConfigRecord().Insert().c_str();
Config ConfigFromRow(const db::Row& r, int offset) { return ConfigRecord().FromRow(r, offset); }
db::Params ConfigParams(Config& o, Time now) { return ConfigRecord().Params(o, now); }
Json ToJson(const Config& o) { return ConfigRecord().ToJson(o); }
void ReadJson(const Json& j, Config& o) { ConfigRecord().ReadJson(j, o); }
Config ConfigFromJson(const Json& j) {
  Config o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
