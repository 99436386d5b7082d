#include "api/router.h"

#include "api/v1/swagger.h"

namespace pos::api {

std::unique_ptr<http::App> NewRouter(const RouterDeps& deps) {
  auto app = std::make_unique<http::App>(http::AppSettings{});
  http::Group root = app->Root();
  root.Use(http::ErrorRecoveryMiddleware());

  root.Get("/health", http::HealthHandler(deps.db, deps.serverVersion), {.summary = "Health check"});

  // Public part of /v1.
  http::Group v1 = root.Sub("/v1");
  v1::RegisterSwaggerRoutes(v1, deps.serverVersion);

  // Everything else under /v1 needs a staff session.
  http::Group authed = v1.Authenticated(http::RequireAuth(deps.authenticate));
  (void)authed;
  return app;
}

}  // namespace pos::api
