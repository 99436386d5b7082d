#pragma once
// The newest time the server has written, so that a restart picks the wall clock's floor up
// where the last run left it (SystemTimeSource::StartAfter) rather than afresh.
#include <optional>

#include "db/sqlite.h"
#include "util/timeutil.h"

namespace pos::db {

// The latest of the times stamped on the newest row of the tables every sale, payment,
// refund, void, shift, drawer movement and expense writes, and of the audit row that every
// change through the API leaves (which covers changes to older rows, such as a shift's close).
// Reads one row of each table by its row number, so it costs the same in a year-old shop as in
// a new one; a table that cannot be read is passed over. nullopt in a database with no such
// row.
std::optional<Time> NewestStoredTime(Database& db);

}  // namespace pos::db
