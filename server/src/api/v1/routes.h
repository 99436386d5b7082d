#pragma once
// The route table of the REST API: one registration function per resource,
// each adding its routes (with the permission key that guards each one) to the
// group it is given. All of them live in routes.cpp, in mounting order, so the
// whole table can be read in one place.
#include <memory>

#include "api/handlers/handlers_fwd.h"
#include "api/http/router.h"
#include "api/response/errors.h"

namespace pos::service {
class PermissionService;
}

namespace pos::api::v1 {

// Binds a handler object's method as a route handler. Whatever the handler throws is
// answered here, by the one error mapping, so the audit of the request sees the status
// that was answered.
template <class H>
http::Handler Bind(std::shared_ptr<H> h, void (H::*method)(http::Ctx&)) {
  return [h = std::move(h), method](http::Ctx& c) {
    try {
      ((*h).*method)(c);
    } catch (...) {
      response::AnswerError(c, std::current_exception());
    }
  };
}

// Public group (/v1, no session).
void RegisterAuthRoutes(const http::Group& v1, std::shared_ptr<handlers::AuthHandler> h);
void RegisterPublicConfigRoutes(const http::Group& v1, std::shared_ptr<handlers::ConfigHandler> h);
// The posts of caller-ID sources, authorised by the source's own token.
void RegisterCallerIDSourceRoutes(const http::Group& v1, std::shared_ptr<handlers::CallerIDHandler> callerID,
                                  std::shared_ptr<handlers::MobileHelperHandler> helper);
// The helper listener's routes: the same three posts, and the helper phone's pairing claim.
void RegisterMobileHelperListenerRoutes(const http::Group& v1, std::shared_ptr<handlers::CallerIDHandler> callerID,
                                        std::shared_ptr<handlers::MobileHelperHandler> helper);

// Kitchen screens at the server root (GET / redirects to /kds): no staff session; the
// ticket API checks the screen's own display token.
void RegisterKDSDisplayRoutes(const http::Group& root, std::shared_ptr<handlers::KDSHandler> h);

// Authenticated group (session check and audit); keys through the group's guard.
void RegisterOnlineOrderRoutes(const http::Group& authed, std::shared_ptr<handlers::OnlineOrderHandler> h);
void RegisterOrderRoutes(const http::Group& authed, std::shared_ptr<handlers::OrderHandler> h);
// Customers and their wallet ledger.
void RegisterCustomerRoutes(const http::Group& authed, std::shared_ptr<handlers::CustomerHandler> h);
// Recent calls and their customer links (active terminal), and the sources (settings.device.manage).
void RegisterCallerIDRoutes(const http::Group& authed, std::shared_ptr<handlers::CallerIDHandler> h,
                            std::shared_ptr<service::PermissionService> perms);
void RegisterMobileHelperRoutes(const http::Group& authed, std::shared_ptr<handlers::MobileHelperHandler> h);
// Catalogue and purchasing.
void RegisterProductRoutes(const http::Group& authed, std::shared_ptr<handlers::ProductHandler> h);
void RegisterCategoryRoutes(const http::Group& authed, std::shared_ptr<handlers::CategoryHandler> h);
void RegisterVendorRoutes(const http::Group& authed, std::shared_ptr<handlers::VendorHandler> h);
void RegisterPurchaseRoutes(const http::Group& authed, std::shared_ptr<handlers::PurchaseHandler> h);
void RegisterTaxRoutes(const http::Group& authed, std::shared_ptr<handlers::TaxHandler> h);
void RegisterAuditRoutes(const http::Group& authed, std::shared_ptr<handlers::AuditHandler> h);
// The sync server's backups of this shop, and a backup on request.
void RegisterBackupRoutes(const http::Group& authed, std::shared_ptr<handlers::BackupHandler> h);
// Reports: sales by day, week and month, shifts and expenses, reconciliation, VAT, products,
// the dashboard, profit and loss, and stock.
void RegisterReportRoutes(const http::Group& authed, std::shared_ptr<handlers::ReportHandler> h);
// Kitchen-ticket printing: the printer configuration and the print-job queue.
void RegisterKOTRoutes(const http::Group& authed, std::shared_ptr<handlers::KOTHandler> h);

// Kitchen stations, routing rules, tickets, screens and pairing codes (/v1/kds).
void RegisterKDSRoutes(const http::Group& authed, std::shared_ptr<handlers::KDSHandler> h);

// Shifts, cash movements and the delivery staff list; closing a shift has its own guard,
// built from the handler's permission and shift services.
void RegisterShiftRoutes(const http::Group& authed, std::shared_ptr<handlers::ShiftHandler> h);
void RegisterExpenseRoutes(const http::Group& authed, std::shared_ptr<handlers::ExpenseHandler> h);
// Table sections and tables.
void RegisterRestaurantRoutes(const http::Group& authed, std::shared_ptr<handlers::RestaurantHandler> h);
// The waiter API of companion devices: a staff session only, no route key; the waiter
// service itself asks for a device-bound session and orders.read or orders.write.
void RegisterLANWaiterRoutes(const http::Group& authed, std::shared_ptr<handlers::LANWaiterHandler> h);
void RegisterLANFinancialRoutes(const http::Group& authed, std::shared_ptr<handlers::LANFinancialHandler> h);
void RegisterProtectedAuthRoutes(const http::Group& authed, std::shared_ptr<handlers::AuthHandler> h);

// Permission-management group (its own guard: settings.permissions.manage).
void RegisterPermissionRoutes(const http::Group& perms, std::shared_ptr<handlers::PermissionHandler> h);

}  // namespace pos::api::v1
