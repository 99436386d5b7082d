#pragma once
// The main HTTP application: everything the server answers on its API port.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/handlers/handlers_fwd.h"
#include "api/http/app.h"
#include "api/http/middleware.h"
#include "util/clock.h"

namespace pos::db {
class Database;  // held, never reached into, by the frame
}  // namespace pos::db

namespace pos::service {
class AuditService;
class AuthService;
class PermissionService;
}  // namespace pos::service

namespace pos::api {

// What the main application is built from; main() fills it once.
struct RouterDeps {
  std::shared_ptr<db::Database> db;
  // Where "now" comes from for what the router itself writes (the audit trail).
  const TimeSource* clock = &SystemTime();
  std::string serverVersion;
  // A fault of the local secret key file for /health, or nothing (unset: not watched).
  std::function<std::optional<std::string>()> keyFileProblem;
  std::shared_ptr<service::AuthService> auth;
  std::shared_ptr<service::PermissionService> permissions;
  // The audit trail's reader.
  std::shared_ptr<service::AuditService> audit;
  std::shared_ptr<handlers::AuthHandler> authHandler;
  std::shared_ptr<handlers::ConfigHandler> configHandler;
  std::shared_ptr<handlers::PermissionHandler> permissionHandler;
  // Shifts, expenses and the floor plan (each mounted when set).
  std::shared_ptr<handlers::ShiftHandler> shiftHandler;
  std::shared_ptr<handlers::ExpenseHandler> expenseHandler;
  std::shared_ptr<handlers::RestaurantHandler> restaurantHandler;
  std::shared_ptr<handlers::OrderHandler> orderHandler;
  // Customers with their wallet ledger (mounted when set).
  std::shared_ptr<handlers::CustomerHandler> customerHandler;
  // Caller ID and the helper phone's relayed messages (mounted when both are set).
  std::shared_ptr<handlers::CallerIDHandler> callerIDHandler;
  std::shared_ptr<handlers::MobileHelperHandler> mobileHelperHandler;
  // The relay of online orders to the cloud account (mounted when set).
  std::shared_ptr<handlers::OnlineOrderHandler> onlineOrderHandler;
  // Catalogue and purchasing.
  std::shared_ptr<handlers::ProductHandler> productHandler;
  std::shared_ptr<handlers::CategoryHandler> categoryHandler;
  std::shared_ptr<handlers::VendorHandler> vendorHandler;
  std::shared_ptr<handlers::PurchaseHandler> purchaseHandler;
  std::shared_ptr<handlers::TaxHandler> taxHandler;
  // Kitchen stations, tickets and screens (mounted when set).
  std::shared_ptr<handlers::KDSHandler> kdsHandler;
  // The waiter API of companion devices (mounted when set).
  std::shared_ptr<handlers::LANWaiterHandler> lanWaiterHandler;
  // Financial commits of companion devices (mounted when set).
  std::shared_ptr<handlers::LANFinancialHandler> lanFinancialHandler;
  // Reports (mounted when set).
  std::shared_ptr<handlers::ReportHandler> reportHandler;
  // Kitchen-ticket printing (mounted when set).
  std::shared_ptr<handlers::KOTHandler> kotHandler;
  // The sync server's backups and a backup on request (mounted when set).
  std::shared_ptr<handlers::BackupHandler> backupHandler;
};

std::unique_ptr<http::App> NewRouter(const RouterDeps& deps);

// The small application of the helper listener: the public posts of caller-ID sources
// and the pairing claim of the helper phone, with no staff session, no request log and
// bodies of at most 24576 bytes.
std::unique_ptr<http::App> NewMobileHelperRouter(std::shared_ptr<handlers::CallerIDHandler> callerID,
                                                 std::shared_ptr<handlers::MobileHelperHandler> helper);

}  // namespace pos::api
