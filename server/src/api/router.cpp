#include "api/router.h"

#include "api/handlers/catalog/category_handler.h"
#include "api/handlers/catalog/product_handler.h"
#include "api/handlers/catalog/purchasing_handler.h"
#include "api/handlers/customers/callerid_handler.h"
#include "api/handlers/customers/customer_handler.h"
#include "api/handlers/customers/mobile_helper_handler.h"
#include "api/handlers/kitchen/kds_handler.h"
#include "api/handlers/kitchen/kot_handler.h"
#include "api/handlers/reports/report_handler.h"
#include "api/handlers/sales/expense_handler.h"
#include "api/handlers/sales/lan_waiter_handler.h"
#include "api/handlers/sales/online_order_handler.h"
#include "api/handlers/sales/order_handler.h"
#include "api/handlers/sales/restaurant_handler.h"
#include "api/handlers/sales/shift_handler.h"
#include "api/handlers/staff/audit_handler.h"
#include "api/handlers/staff/auth_handler.h"
#include "api/handlers/staff/config_handler.h"
#include "api/handlers/staff/permission_handler.h"
#include "api/http/permission_middleware.h"
#include "api/v1/routes.h"
#include "api/v1/swagger.h"
#include "service/staff/audit_service.h"
#include "service/staff/auth_service.h"
#include "service/staff/permission_service.h"

namespace pos::api {

std::unique_ptr<http::App> NewRouter(const RouterDeps& deps) {
  auto app = std::make_unique<http::App>(http::AppSettings{});
  http::Group root = app->Root();
  root.Use(http::ErrorRecoveryMiddleware());
  root.Use(http::RefuseDeepBodies());
  root.Use(http::RequireDatabaseFile(deps.db));

  root.Get("/health", http::HealthHandler(deps.db, deps.serverVersion, deps.keyFileProblem), {.summary = "Health check"});
  // Kitchen screens: the page and its token API, outside /v1 and without a staff session.
  if (deps.kdsHandler) v1::RegisterKDSDisplayRoutes(root, deps.kdsHandler);

  // Public part of /v1: no session, no audit.
  http::Group v1 = root.Sub("/v1");
  v1::RegisterSwaggerRoutes(v1, deps.serverVersion);
  v1::RegisterAuthRoutes(v1, deps.authHandler);
  v1::RegisterPublicConfigRoutes(v1, deps.configHandler);
  const bool callerID = deps.callerIDHandler && deps.mobileHelperHandler;
  if (callerID) v1::RegisterCallerIDSourceRoutes(v1, deps.callerIDHandler, deps.mobileHelperHandler);

  // Everything else under /v1: a staff session, the audit of mutations, and each
  // route's own permission key.
  auto auth = deps.auth;
  http::Group authed = v1.Authenticated(http::RequireAuth([auth](const std::string& token) {
    auto principal = std::make_shared<service::AuthPrincipal>(auth->Authenticate(token));
    auto staff = std::make_shared<model::Staff>(principal->Staff);
    return http::Authenticated{principal->LicenseID, staff, principal};
  }));
  auto perms = deps.permissions;
  authed.SetGuardFactory([perms](const std::string& key) { return http::RequirePermission(perms, key); });
  authed.Use(http::AuditMutations(deps.db, *deps.clock));

  // Mounting order: products, online orders, orders, customers, caller ID, helper messages,
  // categories, shifts, vendors, purchases, expenses, reports, kitchen, audit,
  // tables, backups, companion devices, taxes, then the session's own routes.
  v1::RegisterProductRoutes(authed, deps.productHandler);
  if (deps.onlineOrderHandler) v1::RegisterOnlineOrderRoutes(authed, deps.onlineOrderHandler);
  v1::RegisterOrderRoutes(authed, deps.orderHandler);
  if (deps.customerHandler) v1::RegisterCustomerRoutes(authed, deps.customerHandler);
  if (callerID) {
    v1::RegisterCallerIDRoutes(authed, deps.callerIDHandler, perms);
    v1::RegisterMobileHelperRoutes(authed, deps.mobileHelperHandler);
  }
  v1::RegisterCategoryRoutes(authed, deps.categoryHandler);
  if (deps.shiftHandler) v1::RegisterShiftRoutes(authed, deps.shiftHandler);
  v1::RegisterVendorRoutes(authed, deps.vendorHandler);
  v1::RegisterPurchaseRoutes(authed, deps.purchaseHandler);
  if (deps.expenseHandler) v1::RegisterExpenseRoutes(authed, deps.expenseHandler);
  if (deps.reportHandler) v1::RegisterReportRoutes(authed, deps.reportHandler);
  if (deps.kdsHandler) v1::RegisterKDSRoutes(authed, deps.kdsHandler);
  if (deps.kotHandler) v1::RegisterKOTRoutes(authed, deps.kotHandler);
  v1::RegisterAuditRoutes(authed, std::make_shared<handlers::AuditHandler>(deps.audit));
  if (deps.restaurantHandler) v1::RegisterRestaurantRoutes(authed, deps.restaurantHandler);
  if (deps.backupHandler) v1::RegisterBackupRoutes(authed, deps.backupHandler);
  if (deps.lanWaiterHandler) v1::RegisterLANWaiterRoutes(authed, deps.lanWaiterHandler);
  if (deps.lanFinancialHandler) v1::RegisterLANFinancialRoutes(authed, deps.lanFinancialHandler);
  v1::RegisterTaxRoutes(authed, deps.taxHandler);
  v1::RegisterProtectedAuthRoutes(authed, deps.authHandler);

  // Last: permission management, guarded as a group. Requests under /v1 that
  // matched nothing above meet this guard before the 404.
  http::Group permissionGroup = authed.Sub("", {http::RequirePermission(perms, "settings.permissions.manage")});
  v1::RegisterPermissionRoutes(permissionGroup, deps.permissionHandler);
  return app;
}

std::unique_ptr<http::App> NewMobileHelperRouter(std::shared_ptr<handlers::CallerIDHandler> callerID,
                                                 std::shared_ptr<handlers::MobileHelperHandler> helper) {
  http::AppSettings settings;
  settings.readBufferSize = 4096;
  settings.bodyLimit = 24576;
  settings.requestLog = false;
  settings.maxWorkers = 32;
  auto app = std::make_unique<http::App>(settings);
  http::Group root = app->Root();
  // A fault in a handler is answered 500 "Internal server error" and logged, never shown.
  root.Use(http::ErrorRecoveryMiddleware());
  root.Use(http::RefuseDeepBodies());
  v1::RegisterMobileHelperListenerRoutes(root.Sub("/v1"), std::move(callerID), std::move(helper));
  return app;
}

}  // namespace pos::api
