#pragma once
// Middleware of the main application.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/http/router.h"

namespace pos::db {
class Database;  // held, never reached into, by the frame
}  // namespace pos::db

namespace pos::api::http {

// The outcome of authenticating a bearer token; throwing refuses it (401 with
// the exception's text).
struct Authenticated {
  int64_t licenseID = 0;
  std::shared_ptr<const model::Staff> staff;
  std::shared_ptr<const service::AuthPrincipal> principal;
};
using Authenticator = std::function<Authenticated(const std::string& token)>;

// 401 "Missing bearer token" without a Bearer token; otherwise authenticates it
// and stores the account, staff member and principal on the request.
Handler RequireAuth(Authenticator authenticate);

// A fault below becomes 500 "Internal server error" in the envelope.
Handler ErrorRecoveryMiddleware();

// 400 for a body that nests arrays and objects deeper than kMaxJsonDepth, before any handler
// reads it: copying or writing a value recurses once a level, and a body of a few hundred
// kilobytes nested a hundred thousand deep would end the server on the first handler that
// stored or echoed it.
Handler RefuseDeepBodies();

// 503 for every request while the database file is gone or replaced: the file still open
// holds the shop as it was, and a sign-in, a list or a page read from it would answer as if
// nothing were wrong while every write is refused.
Handler RequireDatabaseFile(std::shared_ptr<db::Database> db);

// GET /health: 503 while the database is damaged, gone or cannot be written, or while
// keyFileProblem (when given) names a fault of the key file.
Handler HealthHandler(std::shared_ptr<db::Database> db, std::string serverVersion,
                      std::function<std::optional<std::string>()> keyFileProblem = {});

}  // namespace pos::api::http
