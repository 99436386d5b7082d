#pragma once
// Forward declarations of the request handlers, for the route table and the router,
// which hold them by pointer only.
namespace pos::api::handlers {
class AuditHandler;
class AuthHandler;
class BackupHandler;
class CallerIDHandler;
class CategoryHandler;
class ConfigHandler;
class CustomerHandler;
class ExpenseHandler;
class KDSHandler;
class KOTHandler;
class LANFinancialHandler;
class LANWaiterHandler;
class MobileHelperHandler;
class OnlineOrderHandler;
class OrderHandler;
class PermissionHandler;
class ProductHandler;
class PurchaseHandler;
class ReportHandler;
class RestaurantHandler;
class ShiftHandler;
class TaxHandler;
class VendorHandler;
}  // namespace pos::api::handlers
