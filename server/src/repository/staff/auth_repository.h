#pragma once
// Staff sign-in sessions. Only SHA-256 hashes of the tokens are stored.
#include <memory>
#include <string>

#include "db/sqlite.h"
#include "model/staff.h"
#include "util/clock.h"

namespace pos::repository {

class AuthRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit AuthRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  void CreateSession(model::Session& s);
  // The not-found error when no session holds the hash.
  model::Session GetSessionByAccessHash(const std::string& hash);
  model::Session GetSessionByRefreshHash(const std::string& hash);
  void RevokeExpiredSessions();
  void RevokeSession(const std::string& id);
  // Saves every column of the row (updated_at set to now).
  void UpdateSession(model::Session& s);
  // Writes the session's new token hashes, expiry times and last-seen time, only while the row
  // still holds the refresh token hash presented and is not revoked; whether it did.
  bool RotateSession(model::Session& s, const std::string& presentedRefreshHash);
  // Writes only last_seen_at, so a concurrent sign-out or refresh is never undone.
  void TouchSession(const std::string& id, Time lastSeen);

 private:
  model::Session GetBy(const char* column, const std::string& hash);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
