#pragma once
// Config: one configuration value per key (table `configs`); no account column.
#include <string>

#include "db/schema.h"
#include "util/timeutil.h"

namespace pos::model {

struct Config {
  std::string Key;
  std::string Value;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& ConfigTable();

}  // namespace pos::model
