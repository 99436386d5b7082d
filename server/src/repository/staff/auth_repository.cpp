#include "repository/staff/auth_repository.h"

#include "db/statements.h"

namespace pos::repository {

void AuthRepository::CreateSession(model::Session& s) {
  db_->Exec(model::kSessionInsert, model::SessionParams(s, clock_.Now()));
}

model::Session AuthRepository::GetBy(const char* column, const std::string& hash) {
  model::Session out;
  bool found = db_->QueryRow(std::string("SELECT ") + model::kSessionColumns + " FROM sessions WHERE " + column +
                                 " = ? ORDER BY id LIMIT 1",
                             {hash}, [&](const db::Row& r) { out = model::SessionFromRow(r); });
  if (!found) throw NotFoundError();
  return out;
}

model::Session AuthRepository::GetSessionByAccessHash(const std::string& hash) { return GetBy("access_token_hash", hash); }
model::Session AuthRepository::GetSessionByRefreshHash(const std::string& hash) {
  return GetBy("refresh_token_hash", hash);
}

void AuthRepository::RevokeExpiredSessions() {
  auto now = clock_.Now();
  db_->Exec("UPDATE sessions SET revoked_at = ? WHERE revoked_at IS NULL AND refresh_expires_at < ?", {now, now});
}

void AuthRepository::RevokeSession(const std::string& id) {
  const Time now = clock_.Now();
  db_->Exec("UPDATE sessions SET revoked_at = ?, updated_at = ? WHERE id = ? AND revoked_at IS NULL", {now, now, id});
}

void AuthRepository::UpdateSession(model::Session& s) {
  static const std::string sql = db::UpdateByKeySql("sessions", model::kSessionColumns);
  s.UpdatedAt = clock_.Now();
  db_->Exec(sql, db::KeyLast(model::SessionParams(s, clock_.Now())));
}

bool AuthRepository::RotateSession(model::Session& s, const std::string& presentedRefreshHash) {
  s.UpdatedAt = clock_.Now();
  return db_->Exec("UPDATE sessions SET access_token_hash = ?, refresh_token_hash = ?, access_expires_at = ?, "
                   "refresh_expires_at = ?, last_seen_at = ?, updated_at = ? "
                   "WHERE id = ? AND refresh_token_hash = ? AND revoked_at IS NULL",
                   {s.AccessTokenHash, s.RefreshTokenHash, s.AccessExpiresAt, s.RefreshExpiresAt, s.LastSeenAt,
                    s.UpdatedAt, s.ID, presentedRefreshHash}) == 1;
}

void AuthRepository::TouchSession(const std::string& id, Time lastSeen) {
  // Asked on every authenticated request: a bookkeeping write kept in memory under the
  // session's key (a later time replaces one still waiting) and written by a commit that
  // comes at most Database::kBookkeepingLazy later, so a till's session row costs its sales
  // one page in that time rather than one each, and no request waits for the connection or a
  // commit. A crash of the process may lose the last of that time; a stop loses nothing.
  db_->QueueBookkeeping("UPDATE sessions SET last_seen_at = ? WHERE id = ?", {lastSeen, id}, "session " + id);
}

}  // namespace pos::repository
