#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/schema.h"
#include "db/sqlite.h"
#include "util/clock.h"

namespace pos::db {

inline constexpr int kSchemaVersion = 50;

// Opens the server database at path (NewSQLite).
std::shared_ptr<Database> NewSQLite(const std::string& path);

// Brings the schema to kSchemaVersion and records it in configs.db_version. A database whose
// recorded version is newer than this program's is refused before anything is written.
// clock stamps the rows the migration writes (the version row, data it brings in line).
void CheckVersionAndMigrate(Database& db, const TimeSource& clock);

// Looks at a data folder before it is opened for writing, and throws an Error whose message
// tells the operator what to do when opening it would damage it:
// - a zero-length or missing database file beside an existing key file: a shop's database
//   emptied or lost by a fault, which would otherwise start again as a new empty shop;
// - a database whose schema version is newer than this program's;
// - a database holding encrypted settings while the key file is missing or empty (and no key
//   comes from the environment): a new key would make them unreadable for good.
// Reads only; a folder with neither a database nor a key file passes.
void CheckDataFolder(const std::string& databasePath, const std::string& keyPath, bool keyFromEnvironment);

// The tables in creation order: a table another references comes first.
const std::vector<TableDef>& SchemaCreationList();

// Runs body with foreign keys off, turns them on again on every way out, then
// checks that no foreign key is violated.
void withForeignKeysDisabled(Database& db, const std::function<void()>& body);

// A unique index that covers only rows with deleted_at NULL.
struct PartialUniqueIndex {
  const char* table;
  const char* index;
  const char* columns;
};
// Rebuilds each index whose stored definition lacks the deleted_at condition
// (or creates it when missing); skips tables that do not exist.
void ensurePartialUniqueIndexes(Database& db, const std::vector<PartialUniqueIndex>& entries);

// Rebuilds each declared partial index whose stored definition lacks its condition (a file
// made when the index covered every row); run on every start once the tables are current.
void ensureDeclaredIndexConditions(Database& db);

// Repairs run on every start (and by upgrade steps).
void ensurePartialTableUniqueIndexes(Database& db);
void ensureLegacyTaxGroupTarget(Database& db);

// The upgrade steps for databases stored at older versions.
void runUpgradeSteps(Database& db, int storedVersion, const TimeSource& clock);

}  // namespace pos::db
