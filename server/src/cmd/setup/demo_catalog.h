#pragma once
// The optional "catalog" of an account record file: categories, products with
// sizes and add-ons, and sections with tables. The demo shop carries one so that a
// new folder can quote and sell at once; it is written through the same services
// the API uses, so every rule they keep holds for it too.
#include <memory>

#include "db/sqlite.h"
#include "util/clock.h"
#include "util/json.h"

namespace pos::setup {

struct CatalogCounts {
  int categories = 0, products = 0, sections = 0, tables = 0;
};

// Writes the catalogue into the configured account. Throws on the first entry a
// service refuses, naming it; nothing is written twice because a folder that
// already holds an account is never imported into (see --if-unconfigured). clock stamps
// the rows written.
CatalogCounts ImportCatalog(std::shared_ptr<db::Database> db, const Json& catalog, const TimeSource& clock);

}  // namespace pos::setup
