#pragma once
// What GET /health reports about the database, for the HTTP frame, which holds the
// database handle but does not reach into it.
#include <memory>
#include <optional>
#include <string>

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

// What keeps the database from serving, in words for the answer, or nothing: damage, the
// file or its log gone, or writes the file system refuses.
std::optional<std::string> DatabaseProblem(const std::shared_ptr<db::Database>& db);

// Why the database file itself is gone (deleted or replaced while the server runs), in words
// for the answer, or nothing.
std::optional<std::string> DatabaseFileGone(const std::shared_ptr<db::Database>& db);

// The schema version this build writes.
int SchemaVersion();

}  // namespace pos::service
