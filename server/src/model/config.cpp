#include "model/config.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ConfigTable() {
  static const db::TableDef t = db::Table("configs")
      .Col("key", "text").Pk()
      .Col("value", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime");
  return t;
}

const char* const kConfigColumns =
    "key, value, created_at, updated_at";
const char* const kConfigInsert =
    "INSERT INTO configs ("
    "key, value, created_at, updated_at) VALUES (?, ?, ?, ?)";

Config ConfigFromRow(const db::Row& r, int offset) {
  Config o;
  o.Key = r.Text(offset);
  o.Value = r.Text(offset + 1);
  o.CreatedAt = r.TimeAt(offset + 2);
  o.UpdatedAt = r.TimeAt(offset + 3);
  return o;
}

db::Params ConfigParams(Config& o) {
  return {
      o.Key,
      o.Value,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const Config& o) {
  Json j = Json::object();
  j["key"] = o.Key;
  j["value"] = o.Value;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Config& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "key", o.Key);
  ReadField(j, "value", o.Value);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Config ConfigFromJson(const Json& j) {
  Config o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
