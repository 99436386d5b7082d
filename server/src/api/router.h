#pragma once
// The main HTTP application: everything the server answers on its API port.
#include <memory>
#include <string>

#include "api/http/app.h"
#include "api/http/middleware.h"
#include "db/sqlite.h"

namespace pos::api {

// What the main application is built from; main() fills it once.
struct RouterDeps {
  std::shared_ptr<db::Database> db;
  std::string serverVersion;
  http::Authenticator authenticate;  // bearer tokens of staff sessions
};

std::unique_ptr<http::App> NewRouter(const RouterDeps& deps);

}  // namespace pos::api
