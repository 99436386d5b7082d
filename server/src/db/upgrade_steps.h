#pragma once
// Steps that bring data stored by older schema versions in line. Each one is
// repeatable: it finds nothing to do on data it already changed.
#include "db/sqlite.h"

namespace pos::db {

void encryptSensitiveConfigs(Database& db);

}  // namespace pos::db
