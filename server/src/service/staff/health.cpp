#include "service/staff/health.h"

#include "db/migrate.h"
#include "db/sqlite.h"

namespace pos::service {

DatabaseHealth CheckDatabase(const std::shared_ptr<db::Database>& db) {
  if (!db) return DatabaseHealth::kNoConnection;
  try {
    db->PingUnlessInUse();
  } catch (const std::exception&) {
    // The probe's answer says so; the cause is the database's own state, not a request's.
    return DatabaseHealth::kPingFailed;
  }
  return DatabaseHealth::kConnected;
}

std::optional<std::string> DatabaseProblem(const std::shared_ptr<db::Database>& db) {
  return db ? db->HealthProblem() : std::nullopt;
}

std::optional<std::string> DatabaseFileGone(const std::shared_ptr<db::Database>& db) {
  return db ? db->FileGone() : std::nullopt;
}

int SchemaVersion() { return db::kSchemaVersion; }

}  // namespace pos::service
