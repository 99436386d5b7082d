#pragma once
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

// Config: one configuration value per key (table `configs`); no account column.
struct Config {
  std::string Key;
  std::string Value;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& ConfigTable();
const Record<Config>& ConfigRecord();  // its fields; everything below derives from them
extern const char* const kConfigColumns;  // 4 columns, in table order
inline constexpr int kConfigColumnCount = 4;
extern const char* const kConfigInsert;
Config ConfigFromRow(const db::Row& r, int offset = 0);
// Values for kConfigColumns, in order; fills CreatedAt and UpdatedAt when they are zero.
db::Params ConfigParams(Config& o, Time now);
Json ToJson(const Config& o);
void ReadJson(const Json& j, Config& o);
Config ConfigFromJson(const Json& j);

}  // namespace pos::model
