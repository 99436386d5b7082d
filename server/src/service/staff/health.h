#pragma once
// What GET /health reports about the database, for the HTTP frame, which holds the
// database handle but does not reach into it.
#include <memory>

namespace pos::db {
class Database;
}

namespace pos::service {

enum class DatabaseHealth {
  kConnected,
  kNoConnection,  // no handle at all
  kPingFailed,
};

DatabaseHealth CheckDatabase(const std::shared_ptr<db::Database>& db);

// The schema version this build writes.
int SchemaVersion();

}  // namespace pos::service
