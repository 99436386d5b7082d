#include "api/v1/routes.h"

#include "api/handlers/audit_handler.h"
#include "api/handlers/auth_handler.h"
#include "api/handlers/config_handler.h"
#include "api/handlers/order_handler.h"
#include "api/handlers/permission_handler.h"
#include "api/handlers/expense_handler.h"
#include "api/handlers/restaurant_handler.h"
#include "api/handlers/shift_handler.h"
#include "api/http/permission_middleware.h"

namespace pos::api::v1 {

using handlers::AuditHandler;
using handlers::AuthHandler;
using handlers::ConfigHandler;
using handlers::OrderHandler;
using handlers::PermissionHandler;

// ---- public ----------------------------------------------------------------

void RegisterAuthRoutes(const http::Group& v1, std::shared_ptr<AuthHandler> h) {
  v1.Post("/auth/login", Bind(h, &AuthHandler::Login), {.summary = "Sign a staff member in with a PIN"});
  v1.Post("/auth/refresh", Bind(h, &AuthHandler::Refresh), {.summary = "Exchange a refresh token for a new pair"});
}

void RegisterPublicConfigRoutes(const http::Group& v1, std::shared_ptr<ConfigHandler> h) {
  v1.Get("/configs", Bind(h, &ConfigHandler::GetConfigs), {.summary = "Configuration snapshot and sync state"});
  v1.Post("/configs/refresh", Bind(h, &ConfigHandler::RefreshConfigs), {.summary = "Refresh from the cloud account"});
  v1.Get("/staff", Bind(h, &ConfigHandler::GetStaff), {.summary = "Staff list for the sign-in screen"});
  v1.Post("/staff/refresh", Bind(h, &ConfigHandler::RefreshStaff), {.summary = "Refresh the staff list"});
  v1.Post("/staff/validate-pin", Bind(h, &ConfigHandler::VerifyStaffPIN), {.summary = "Check a staff member's PIN"});
}

// ---- authenticated ------------------------------------------------------------

// Orders. The static paths come before /orders/:id so that the parameter never captures them.
void RegisterOrderRoutes(const http::Group& g, std::shared_ptr<OrderHandler> h) {
  g.Get("/orders", Bind(h, &OrderHandler::ListOrders), {.perm = "orders.read", .summary = "Orders by status and time"});
  g.Get("/orders/page", Bind(h, &OrderHandler::ListOrdersPage),
        {.perm = "orders.read", .summary = "A page of orders by section or filters, with counts on request"});
  g.Get("/orders/active", Bind(h, &OrderHandler::ListActiveOrders),
        {.perm = "orders.read", .summary = "Open or in-progress orders not yet paid"});
  g.Get("/orders/delivery", Bind(h, &OrderHandler::ListDeliveryOrders), {.perm = "orders.read", .summary = "Delivery orders"});
  g.Get("/orders/takeaway", Bind(h, &OrderHandler::ListTakeawayOrders), {.perm = "orders.read", .summary = "Pickup orders"});
  g.Get("/orders/table", Bind(h, &OrderHandler::ListTableOrders), {.perm = "orders.read", .summary = "In-shop orders"});
  g.Get("/orders/sales", Bind(h, &OrderHandler::ListSales),
        {.perm = "orders.read", .summary = "Paid, refunded and voided orders"});
  g.Get("/orders/most-ordered", Bind(h, &OrderHandler::GetMostOrderedItems),
        {.perm = "orders.read", .summary = "The most ordered products"});
  g.Get("/orders/customer/:id/page", Bind(h, &OrderHandler::ListCustomerOrdersPage),
        {.perm = "orders.read", .summary = "A page of one customer's orders"});
  g.Get("/orders/:id", Bind(h, &OrderHandler::GetOrder), {.perm = "orders.read", .summary = "One order with its relations"});
  g.Post("/orders/quote", Bind(h, &OrderHandler::QuoteOrder),
         {.perm = "orders.write", .summary = "Price a cart without storing anything"});
}

void RegisterAuditRoutes(const http::Group& g, std::shared_ptr<AuditHandler> h) {
  g.Get("/audit/logs", Bind(h, &AuditHandler::ListLogs), {.perm = "reports.audit.read", .summary = "Audit log page"});
}

// ---- shifts, expenses, tables -------------------------------------------------------

void RegisterShiftRoutes(const http::Group& g, std::shared_ptr<handlers::ShiftHandler> h) {
  using handlers::ShiftHandler;
  g.Get("/shifts", Bind(h, &ShiftHandler::ListShifts), {.perm = "shifts.read", .summary = "Shifts, newest first"});
  g.Get("/shifts/active", Bind(h, &ShiftHandler::GetActiveShift),
        {.perm = "shifts.read", .summary = "A staff member's open shift"});
  g.Get("/shifts/:id", Bind(h, &ShiftHandler::GetShift), {.perm = "shifts.read", .summary = "One shift"});
  g.Post("/shifts/open", Bind(h, &ShiftHandler::OpenShift),
         {.perm = "shifts.open.self", .summary = "Open the caller's shift"});
  g.Post("/shifts/:id/close", Bind(h, &ShiftHandler::CloseShift),
         {.summary = "Close a shift with the counted cash",
          .before = {http::RequireShiftClosePermission(h->permissions(), h->service())},
          .docPerm = "shifts.close.any or shifts.close.self"});
  g.Post("/shifts/:id/cash-movements", Bind(h, &ShiftHandler::AddCashMovement),
         {.perm = "cash_movement.manage", .summary = "Record a cash movement"});
  g.Get("/shifts/:id/cash-movements", Bind(h, &ShiftHandler::GetCashMovements),
        {.perm = "cash_movement.read", .summary = "A shift's cash movements"});
  g.Get("/staff/delivery", Bind(h, &ShiftHandler::ListDeliveryPersonnel),
        {.perm = "orders.read", .summary = "Staff who deliver orders"});
}

void RegisterExpenseRoutes(const http::Group& g, std::shared_ptr<handlers::ExpenseHandler> h) {
  using handlers::ExpenseHandler;
  g.Get("/expenses", Bind(h, &ExpenseHandler::ListExpenses), {.perm = "expenses.read", .summary = "Expenses"});
  g.Get("/expenses/report", Bind(h, &ExpenseHandler::GetExpenseReport),
        {.perm = "expenses.read", .summary = "Expenses and drawer withdrawals with summary buckets"});
  g.Get("/expenses/:id", Bind(h, &ExpenseHandler::GetExpense), {.perm = "expenses.read", .summary = "One expense"});
  g.Post("/expenses", Bind(h, &ExpenseHandler::CreateExpense),
         {.perm = "expenses.manage", .summary = "Record an expense"});
}

void RegisterRestaurantRoutes(const http::Group& g, std::shared_ptr<handlers::RestaurantHandler> h) {
  using handlers::RestaurantHandler;
  g.Get("/tables/sections", Bind(h, &RestaurantHandler::ListSections),
        {.perm = "tables.read", .summary = "Sections with their tables"});
  g.Get("/tables/sections/:id", Bind(h, &RestaurantHandler::GetSection), {.perm = "tables.read", .summary = "One section"});
  g.Get("/tables", Bind(h, &RestaurantHandler::ListTables), {.perm = "tables.read", .summary = "Tables"});
  g.Get("/tables/:id", Bind(h, &RestaurantHandler::GetTable), {.perm = "tables.read", .summary = "One table"});
  g.Post("/tables/sections", Bind(h, &RestaurantHandler::CreateSection),
         {.perm = "tables.manage", .summary = "Create a section"});
  g.Put("/tables/sections/:id", Bind(h, &RestaurantHandler::UpdateSection),
        {.perm = "tables.manage", .summary = "Edit a section"});
  g.Delete("/tables/sections/:id", Bind(h, &RestaurantHandler::DeleteSection),
           {.perm = "tables.manage", .summary = "Delete a section"});
  g.Post("/tables", Bind(h, &RestaurantHandler::CreateTable), {.perm = "tables.manage", .summary = "Create a table"});
  g.Put("/tables/:id", Bind(h, &RestaurantHandler::UpdateTable), {.perm = "tables.manage", .summary = "Edit a table"});
  g.Delete("/tables/:id", Bind(h, &RestaurantHandler::DeleteTable),
           {.perm = "tables.manage", .summary = "Delete a table"});
}

void RegisterProtectedAuthRoutes(const http::Group& g, std::shared_ptr<AuthHandler> h) {
  g.Post("/auth/logout", Bind(h, &AuthHandler::Logout), {.summary = "End the session of the bearer token"});
  g.Get("/auth/me", Bind(h, &AuthHandler::Me), {.summary = "The signed-in staff member and token expiries"});
}

// ---- permission management (guarded by the group) ----------------------------------

void RegisterPermissionRoutes(const http::Group& g, std::shared_ptr<PermissionHandler> h) {
  const std::string key = "settings.permissions.manage";
  g.Get("/permissions/catalog", Bind(h, &PermissionHandler::GetCatalog), {.summary = "Permission catalogue", .docPerm = key});
  g.Get("/permissions/roles", Bind(h, &PermissionHandler::GetRolePolicies), {.summary = "Policies of every role", .docPerm = key});
  g.Put("/permissions/roles/:role", Bind(h, &PermissionHandler::UpdateRolePolicies),
        {.summary = "Replace a role's policies", .docPerm = key});
  g.Get("/permissions/staff/:staffId", Bind(h, &PermissionHandler::GetStaffPolicies),
        {.summary = "A staff member's overrides", .docPerm = key});
  g.Put("/permissions/staff/:staffId", Bind(h, &PermissionHandler::UpdateStaffPolicies),
        {.summary = "Replace a staff member's overrides", .docPerm = key});
  g.Get("/permissions/staff/:staffId/effective", Bind(h, &PermissionHandler::GetEffectiveStaffPermissions),
        {.summary = "Effective permissions of a staff member", .docPerm = key});
}

}  // namespace pos::api::v1
