/*
 * Connects the HTTP paths of the POS server to handler methods, grouped into one registration
 * function per area. A function takes a route group and a shared handler, wraps member functions
 * with Bind and adds options: a permission key, a summary and, for some routes, checks to run
 * before the handler. Request logic stays in the handlers, apart from one small redirect, and
 * whether a session is needed depends mainly on the group the caller passes in. Registration order
 * matters where a fixed path and a parameter path share a verb and a number of segments.
 */
#include "api/v1/routes.h"

#include "api/handlers/catalog/category_handler.h"
#include "api/handlers/catalog/product_handler.h"
#include "api/handlers/catalog/purchasing_handler.h"
#include "api/handlers/customers/callerid_handler.h"
#include "api/handlers/customers/customer_handler.h"
#include "api/handlers/customers/mobile_helper_handler.h"
#include "api/handlers/financial/lan_financial_handler.h"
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
#include "api/handlers/sync/backup_handler.h"
#include "api/http/permission_middleware.h"

namespace pos::api::v1 {

using handlers::AuditHandler;
using handlers::AuthHandler;
using handlers::ConfigHandler;
using handlers::OrderHandler;
using handlers::PermissionHandler;

// ---- public ----------------------------------------------------------------

void RegisterAuthRoutes(const http::Group& v1, std::shared_ptr<AuthHandler> h) {
  // Neither sign-in route names a permission, because the caller has no session yet. They belong
  // on a group without a session check, or nobody could obtain a first token.
  v1.Post("/auth/login", Bind(h, &AuthHandler::Login), {.summary = "Sign a staff member in with a PIN"});
  // A client comes here when its access token may already have expired, so a live session cannot
  // be a condition. The answer is a new pair, so the client has to take over both tokens.
  v1.Post("/auth/refresh", Bind(h, &AuthHandler::Refresh), {.summary = "Exchange a refresh token for a new pair"});
}

// These routes serve the time before sign-in and so name no permission. A route added here is
// reachable without one, which is why /staff/delivery, which needs orders.read, is registered with
// the shift routes although it shares the /staff prefix.
void RegisterPublicConfigRoutes(const http::Group& v1, std::shared_ptr<ConfigHandler> h) {
  v1.Get("/configs", Bind(h, &ConfigHandler::GetConfigs), {.summary = "Configuration snapshot and sync state"});
  // Refreshing is a POST because it starts work against the cloud account; as a GET it could be
  // cached or repeated like a plain read.
  v1.Post("/configs/refresh", Bind(h, &ConfigHandler::RefreshConfigs), {.summary = "Refresh from the cloud account"});
  v1.Get("/staff", Bind(h, &ConfigHandler::GetStaff), {.summary = "Staff list for the sign-in screen"});
  v1.Post("/staff/refresh", Bind(h, &ConfigHandler::RefreshStaff), {.summary = "Refresh the staff list"});
  v1.Post("/staff/validate-pin", Bind(h, &ConfigHandler::VerifyStaffPIN), {.summary = "Check a staff member's PIN"});
}

// Posts of caller-ID sources (desk-line adapters and the paired helper phone): no staff
// session; each handler checks the source's own bearer token.
void RegisterCallerIDSourceRoutes(const http::Group& v1, std::shared_ptr<handlers::CallerIDHandler> callerID,
                                  std::shared_ptr<handlers::MobileHelperHandler> helper) {
  // The source posts are listed again, with the same paths and handlers, in
  // RegisterMobileHelperListenerRoutes. Change both lists together, or a source gets different
  // behaviour depending on the listener it talks to.
  v1.Post("/caller-id/events", Bind(callerID, &handlers::CallerIDHandler::Receive),
          {.summary = "One call event from a caller-ID source (source bearer token)"});
  v1.Post("/caller-id/check", Bind(callerID, &handlers::CallerIDHandler::CheckSource),
          {.summary = "Connection check of a caller-ID source (source bearer token)"});
  // This post goes to the helper handler while the two above go to the caller-ID handler, hence
  // the two handler parameters.
  v1.Post("/mobile-helper/whatsapp/events", Bind(helper, &handlers::MobileHelperHandler::Receive),
          {.summary = "One WhatsApp notification relayed by the paired helper phone (source bearer token)"});
}

// The helper listener's routes: the same public posts, and the phone's pairing claim,
// which exists only there.
void RegisterMobileHelperListenerRoutes(const http::Group& v1, std::shared_ptr<handlers::CallerIDHandler> callerID,
                                        std::shared_ptr<handlers::MobileHelperHandler> helper) {
  v1.Post("/caller-id/events", Bind(callerID, &handlers::CallerIDHandler::Receive),
          {.summary = "One call event from a caller-ID source (source bearer token)"});
  // The claim is answered by the caller-ID handler despite the /mobile-helper prefix, because the
  // phone is paired as one of its sources. The phone has no session at this point and proves
  // itself with the code; the staff side reads the state of the pairing through
  // /caller-id/sources/:id/pairing/:pairing.
  v1.Post("/mobile-helper/pair", Bind(callerID, &handlers::CallerIDHandler::PairHelper),
          {.summary = "Claim a pairing code shown on the POS; answers the connection bundle"});
  v1.Post("/caller-id/check", Bind(callerID, &handlers::CallerIDHandler::CheckSource),
          {.summary = "Connection check of a caller-ID source (source bearer token)"});
  v1.Post("/mobile-helper/whatsapp/events", Bind(helper, &handlers::MobileHelperHandler::Receive),
          {.summary = "One WhatsApp notification relayed by the paired helper phone (source bearer token)"});
}

// ---- authenticated ------------------------------------------------------------

// Online orders, relayed to the shop's cloud account.
void RegisterOnlineOrderRoutes(const http::Group& g, std::shared_ptr<handlers::OnlineOrderHandler> h) {
  using H = handlers::OnlineOrderHandler;
  // Online orders use the same orders.read and orders.write keys as local orders, so a role that
  // handles one kind can handle the other without a policy of its own.
  g.Get("/online-orders", Bind(h, &H::ListOnlineOrders),
        {.perm = "orders.read", .summary = "The shop's online orders from its cloud account (status filter)"});
  // The word stream cannot be taken for an id here, since the parameter route below answers PATCH
  // alone. A later GET /online-orders/:id would have to be registered after this line.
  g.Get("/online-orders/stream", Bind(h, &H::StreamOnlineOrders),
        {.perm = "orders.read", .summary = "The cloud account's online-order events, relayed as they arrive"});
  g.Patch("/online-orders/:id", Bind(h, &H::UpdateOnlineOrder),
          {.perm = "orders.write", .summary = "Change the status of one online order in the cloud account"});
}

// Orders. The static paths come before /orders/:id so that the parameter never captures them.
void RegisterOrderRoutes(const http::Group& g, std::shared_ptr<OrderHandler> h) {
  // The query parameters are described in the summary text alone, so a change to what ListOrders
  // accepts has to be repeated here or the description goes stale.
  g.Get("/orders", Bind(h, &OrderHandler::ListOrders),
        {.perm = "orders.read",
         .summary = "Orders by status, time and opener (staffId), newest first, sent as they are read; summary=true "
                    "gives each order's opener, time, state and totals only; limit (1-500), offset and before (an "
                    "order id) give one page"});
  // From here to /orders/most-ordered the paths have two segments, just like /orders/:id. With
  // GetOrder registered first, GET /orders/page would reach it with the id "page".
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
  // The :id here is a customer's, not an order's: /orders/customer/12/page lists the orders of
  // customer 12. With four segments the path cannot be captured by /orders/:id.
  g.Get("/orders/customer/:id/page", Bind(h, &OrderHandler::ListCustomerOrdersPage),
        {.perm = "orders.read", .summary = "A page of one customer's orders"});
  // Keep this after the fixed two-segment GET paths; a new GET /orders/<word> goes above it.
  g.Get("/orders/:id", Bind(h, &OrderHandler::GetOrder), {.perm = "orders.read", .summary = "One order with its relations"});
  // PUT and PATCH on one order share a path and a permission but run different handler methods, so
  // a change to the editing rules may have to be made in both.
  g.Put("/orders/:id", Bind(h, &OrderHandler::UpdateOrder), {.perm = "orders.write", .summary = "Edit an order"});
  g.Patch("/orders/:id", Bind(h, &OrderHandler::PatchOrder), {.perm = "orders.write", .summary = "Edit an order"});
  // Pricing stores nothing but still asks for orders.write, so a read-only role cannot quote a
  // cart. Its place in the list is free, because no POST /orders/:id exists that could capture it.
  g.Post("/orders/quote", Bind(h, &OrderHandler::QuoteOrder),
         {.perm = "orders.write", .summary = "Price a cart without storing anything"});
  g.Post("/orders", Bind(h, &OrderHandler::CreateOrder),
         {.perm = "orders.write", .summary = "Create an order with its items and payments"});
  g.Patch("/orders/:id/status", Bind(h, &OrderHandler::UpdateOrderStatus),
          {.perm = "orders.write", .summary = "Change an order's status"});
  g.Post("/orders/:id/items", Bind(h, &OrderHandler::AddOrderItems), {.perm = "orders.write", .summary = "Add items to an order"});
  g.Post("/orders/:id/payments", Bind(h, &OrderHandler::AddPayment), {.perm = "orders.write", .summary = "Take a payment on an order"});
  // Reversing money needs orders.refund, while taking a payment needs orders.write, so the two can
  // be granted separately. Both ids are in the path: /orders/7/payments/3/void names payment 3 of
  // order 7.
  g.Post("/orders/:id/payments/:paymentId/void", Bind(h, &OrderHandler::VoidPayment),
         {.perm = "orders.refund", .summary = "Reverse one payment"});
  g.Post("/orders/:id/refunds", Bind(h, &OrderHandler::RefundOrder),
         {.perm = "orders.refund", .summary = "Refund an amount or returned items"});
  // The preview asks for the same key as the refund itself, so whoever can see the figures can
  // also book them. Returned lines are packed into the query: items=12:2,15:1 means two of order
  // item 12 and one of order item 15.
  g.Get("/orders/:id/refunds/preview", Bind(h, &OrderHandler::PreviewRefund),
        {.perm = "orders.refund",
         .summary = "The refund a request would record and the payments it goes back to, stored nowhere "
                    "(mode, amount, items=orderItemId:quantity,...); without a mode, the refundable balance alone"});
  // The verb alone separates this from the GET preview. It takes the body that the refund post
  // takes, so a client can preview and then book with the same data.
  g.Post("/orders/:id/refunds/preview", Bind(h, &OrderHandler::PreviewRefundBody),
         {.perm = "orders.refund",
          .summary = "The same preview of a refund's own body (mode, amount, items), for more lines than a "
                     "request line holds"});
  // Voiding has its own key, so a role may be allowed to refund without being allowed to void a
  // whole order, or the reverse.
  g.Post("/orders/:id/void", Bind(h, &OrderHandler::VoidOrder), {.perm = "orders.void", .summary = "Void the whole order"});
}

// ---- customers, caller ID and helper messages ----

// Customers and their wallet ledger. The static paths come before /customers/:id.
void RegisterCustomerRoutes(const http::Group& g, std::shared_ptr<handlers::CustomerHandler> h) {
  using H = handlers::CustomerHandler;
  g.Get("/customers", Bind(h, &H::ListCustomers), {.perm = "customers.read", .summary = "All customers, newest first"});
  g.Get("/customers/page", Bind(h, &H::ListCustomersPage),
        {.perm = "customers.read", .summary = "A page of customers (search, type, balance: outstanding owes, credit holds)"});
  // Covers wallet movements over a period, not the balances at this moment; customers who owe or
  // hold credit are found with the balance filter of /customers/page.
  g.Get("/customers/credit-summary", Bind(h, &H::CustomerBalanceSummary),
        {.perm = "customers.read", .summary = "Wallet money added and collected over from..to (default today)"});
  g.Get("/customers/balance-entries", Bind(h, &H::ListBalanceEntries),
        {.perm = "customers.read", .summary = "A page of the wallet ledger (kind, customerId)"});
  g.Get("/customers/search", Bind(h, &H::SearchCustomer),
        {.perm = "customers.read", .summary = "The customer with the given phone or email"});
  g.Get("/customers/:id", Bind(h, &H::GetCustomer), {.perm = "customers.read", .summary = "One customer"});
  g.Post("/customers", Bind(h, &H::CreateCustomer), {.perm = "customers.write", .summary = "Create a customer"});
  // The upload form has to name its file part "file". There is no POST /customers/:id, so import
  // cannot be mistaken for an id wherever it stands.
  g.Post("/customers/import", Bind(h, &H::ImportCustomers),
         {.perm = "customers.write", .summary = "Import customers from an .xlsx or .csv upload (field file)"});
  g.Put("/customers/:id", Bind(h, &H::UpdateCustomer), {.perm = "customers.write", .summary = "Edit a customer"});
  // One route books both directions, a top-up and a payment. The bookings are read back through
  // /customers/balance-entries.
  g.Post("/customers/:id/balance", Bind(h, &H::AdjustCustomerBalance),
         {.perm = "customers.write", .summary = "Book a credit (top-up) or a payment on the wallet"});
  // Deleting needs no key beyond customers.write, unlike products, which have a separate
  // products.delete. Granting edit rights on customers therefore grants deletion too.
  g.Delete("/customers/:id", Bind(h, &H::DeleteCustomer), {.perm = "customers.write", .summary = "Delete a customer"});
}

// Caller ID: every route needs a session of the account configured on this server; the
// sources need settings.device.manage as a group.
void RegisterCallerIDRoutes(const http::Group& g, std::shared_ptr<handlers::CallerIDHandler> h,
                            std::shared_ptr<service::PermissionService> perms) {
  using H = handlers::CallerIDHandler;
  // The check is passed without a handler object, so it has to be a static function. Set on the
  // subgroup, it covers the call routes and also the sources group, which is built from this one;
  // building sources from g instead would drop it.
  http::Group callerID = g.Sub("/caller-id", {&H::RequireActiveTerminal});
  callerID.Get("/calls", Bind(h, &H::ListCalls),
               {.perm = "customers.read", .summary = "Recent calls: a baseline, changes after a revision, or a page"});
  // Linking a call needs two permissions, but .perm takes one key. The second check goes into
  // .before, and .docPerm spells out both for the reader. Standard C++ wants designated
  // initializers in declaration order, so keep perm, summary, before, docPerm in this sequence.
  callerID.Post("/calls/:id/customer", Bind(h, &H::AssignCustomer),
                {.perm = "customers.write",
                 .summary = "Link a call's number to a customer",
                 .before = {http::RequirePermission(perms, "customers.read")},
                 .docPerm = "customers.read and customers.write"});
  // One constant feeds both the group's check and the documented permission, so the two cannot
  // drift apart.
  const std::string key = "settings.device.manage";
  // The check sits on the group, so the routes below give .docPerm for the description instead of
  // .perm. A route added to this group is covered by the check, but has to set .docPerm itself to
  // show it.
  http::Group sources = callerID.Sub("/sources", {http::RequirePermission(perms, key)});
  // The empty path stands for the group's own prefix, so this answers /caller-id/sources under the
  // API prefix.
  sources.Get("", Bind(h, &H::ListSources), {.summary = "Caller-ID sources, revoked ones included", .docPerm = key});
  // The token is in this answer and is not shown again, so the client has to hand it to the device
  // at once. If it is lost, the rotate route gives the source a new one.
  sources.Post("", Bind(h, &H::CreateSource), {.summary = "Register a source; its token is shown once", .docPerm = key});
  sources.Post("/:id/rotate", Bind(h, &H::RotateSource), {.summary = "Give a source a new token", .docPerm = key});
  sources.Get("/:id/pairing/:pairing", Bind(h, &H::PairingStatus), {.summary = "State of a helper pairing", .docPerm = key});
  sources.Delete("/:id/pairing/:pairing", Bind(h, &H::PairingStatus),
                 {.summary = "Cancel a helper pairing", .docPerm = key});
  sources.Delete("/:id", Bind(h, &H::RevokeSource), {.summary = "Revoke a source", .docPerm = key});
}

// The inbox of WhatsApp notifications relayed by the helper phone.
void RegisterMobileHelperRoutes(const http::Group& g, std::shared_ptr<handlers::MobileHelperHandler> h) {
  // This path lies outside /caller-id, so the check on that group does not reach it; the same
  // check is set here through .before. The permission is the device-management key, not
  // customers.read, so staff who may see recent calls do not see relayed messages by that right.
  g.Get("/mobile-helper/messages", Bind(h, &handlers::MobileHelperHandler::List),
        {.perm = "settings.device.manage",
         .summary = "Relayed messages, newest first (beforeId, limit)",
         .before = {&handlers::CallerIDHandler::RequireActiveTerminal}});
}

// ---- catalogue and purchasing ----

void RegisterProductRoutes(const http::Group& g, std::shared_ptr<handlers::ProductHandler> h) {
  using H = handlers::ProductHandler;
  // CreateImageUpload is a free function without handler state, so it is passed as it is, without
  // Bind. The category routes use it too.
  g.Post("/products/image-upload", handlers::CreateImageUpload, {.perm = "products.write", .summary = "Prepare a product picture upload"});
  g.Get("/products", Bind(h, &H::ListProducts), {.perm = "products.read", .summary = "All products"});
  g.Get("/products/page", Bind(h, &H::ListProductsPage),
        {.perm = "products.read", .summary = "A page of the products in name order (page, pageSize, categoryId)"});
  g.Get("/products/search", Bind(h, &H::SearchProducts), {.perm = "products.read", .summary = "Products whose name matches q"});
  // Stands after /products/page and /products/search, which have the same verb and segment count
  // and would otherwise be read as product ids.
  g.Get("/products/:id", Bind(h, &H::GetProduct), {.perm = "products.read", .summary = "One product with its sizes"});
  g.Get("/products/:id/stock-movements", Bind(h, &H::GetStockMovements),
        {.perm = "products.read", .summary = "Stock history of a product"});
  g.Post("/products", Bind(h, &H::CreateProduct), {.perm = "products.write", .summary = "Create a product with its default size"});
  // This path and the bulk paths have as many segments as /products/:productId/variants, but end
  // in a different fixed word, so order does not matter between them. A POST such as
  // /products/bulk/variants would match both patterns and would have to stand before the parameter
  // route.
  g.Post("/products/barcodes/generate", Bind(h, &H::GenerateMissingBarcodes),
         {.perm = "products.write", .summary = "Give barcodes to products that have none"});
  g.Post("/products/bulk/inventory-mode", Bind(h, &H::SetInventoryMode),
         {.perm = "products.write", .summary = "Set the inventory mode of many products"});
  // A POST rather than a DELETE, since many clients and proxies handle a DELETE with a body badly.
  // It asks for the same key as the single delete, so a role without products.delete can remove
  // neither one product nor many.
  g.Post("/products/bulk/delete", Bind(h, &H::DeleteProducts), {.perm = "products.delete", .summary = "Delete many products"});
  // An edit can carry a stock adjustment, so products.write is enough to change stock. The history
  // is read through /products/:id/stock-movements.
  g.Put("/products/:id", Bind(h, &H::UpdateProduct), {.perm = "products.write", .summary = "Edit a product, with a stock adjustment"});
  g.Delete("/products/:id", Bind(h, &H::DeleteProduct), {.perm = "products.delete", .summary = "Delete a product"});
  // May stand after /products/:id, because its extra segment keeps that route from matching.
  g.Get("/products/category/:categoryId", Bind(h, &H::GetProductsByCategory),
        {.perm = "products.read", .summary = "Products of one category"});
  // Importing has a key of its own, so products.write alone does not allow a workbook import.
  g.Post("/products/import", Bind(h, &H::ImportProducts), {.perm = "products.import", .summary = "Import products from a workbook"});
  // In the size and add-on routes :productId is the owning product and :id is the size or add-on
  // itself. Creating needs the product; editing and deleting find the row by its own id.
  g.Post("/products/:productId/variants", Bind(h, &H::CreateVariant), {.perm = "products.write", .summary = "Add a size"});
  g.Put("/products/variants/:id", Bind(h, &H::UpdateVariant), {.perm = "products.write", .summary = "Edit a size"});
  g.Delete("/products/variants/:id", Bind(h, &H::DeleteVariant), {.perm = "products.delete", .summary = "Delete a size"});
  g.Post("/products/:productId/addons", Bind(h, &H::CreateAddon), {.perm = "products.write", .summary = "Add an add-on"});
  g.Put("/products/addons/:id", Bind(h, &H::UpdateAddon), {.perm = "products.write", .summary = "Edit an add-on"});
  g.Delete("/products/addons/:id", Bind(h, &H::DeleteAddon), {.perm = "products.delete", .summary = "Delete an add-on"});
}

// Categories know two keys: categories.read for reading, and categories.write for creating,
// editing and deleting alike. There is no separate delete key as there is for products.
void RegisterCategoryRoutes(const http::Group& g, std::shared_ptr<handlers::CategoryHandler> h) {
  using H = handlers::CategoryHandler;
  // The same function as for product pictures, under a second path so that a role holding only
  // categories.write can prepare an upload.
  g.Post("/categories/image-upload", handlers::CreateImageUpload,
         {.perm = "categories.write", .summary = "Prepare a category picture upload"});
  g.Get("/categories", Bind(h, &H::ListCategories), {.perm = "categories.read", .summary = "All categories"});
  g.Get("/categories/:id", Bind(h, &H::GetCategory), {.perm = "categories.read", .summary = "One category"});
  g.Post("/categories", Bind(h, &H::CreateCategory), {.perm = "categories.write", .summary = "Create a category"});
  g.Put("/categories/:id", Bind(h, &H::UpdateCategory), {.perm = "categories.write", .summary = "Edit a category"});
  g.Delete("/categories/:id", Bind(h, &H::DeleteCategory), {.perm = "categories.write", .summary = "Delete a category"});
  // Asks for categories.read, while /products/category/:categoryId, served by the product handler,
  // asks for products.read. A role holding just one of the keys can use just one of the two
  // routes.
  g.Get("/categories/:id/products", Bind(h, &H::GetProductsByCategory),
        {.perm = "categories.read", .summary = "Products of the category"});
}

// Reading needs vendors.read and every change needs vendors.manage, so a purchasing role can be
// given the list without the right to alter it.
void RegisterVendorRoutes(const http::Group& g, std::shared_ptr<handlers::VendorHandler> h) {
  using H = handlers::VendorHandler;
  g.Get("/vendors", Bind(h, &H::ListVendors), {.perm = "vendors.read", .summary = "All vendors"});
  g.Get("/vendors/:id", Bind(h, &H::GetVendor), {.perm = "vendors.read", .summary = "One vendor"});
  g.Post("/vendors", Bind(h, &H::CreateVendor), {.perm = "vendors.manage", .summary = "Create a vendor"});
  g.Put("/vendors/:id", Bind(h, &H::UpdateVendor), {.perm = "vendors.manage", .summary = "Edit a vendor"});
  g.Delete("/vendors/:id", Bind(h, &H::DeleteVendor), {.perm = "vendors.manage", .summary = "Delete a vendor"});
}

void RegisterPurchaseRoutes(const http::Group& g, std::shared_ptr<handlers::PurchaseHandler> h) {
  using H = handlers::PurchaseHandler;
  g.Get("/purchases", Bind(h, &H::ListPurchases), {.perm = "purchases.read", .summary = "All purchases"});
  g.Get("/purchases/:id", Bind(h, &H::GetPurchase), {.perm = "purchases.read", .summary = "One purchase with its items"});
  g.Post("/purchases", Bind(h, &H::CreatePurchase), {.perm = "purchases.manage", .summary = "Record a purchase"});
  g.Put("/purchases/:id", Bind(h, &H::UpdatePurchase), {.perm = "purchases.manage", .summary = "Edit a purchase"});
  // Receiving works from the lines already stored, so a client with unsaved changes has to save
  // them with PUT first, or the purchase is received with the old lines.
  g.Patch("/purchases/:id/status", Bind(h, &H::SetPurchaseStatus),
          {.perm = "purchases.manage", .summary = "Receive a pending purchase from its stored lines"});
  g.Delete("/purchases/:id", Bind(h, &H::DeletePurchase), {.perm = "purchases.manage", .summary = "Delete a purchase"});
}

// Taxes are read-only here and name no permission, so any caller the group admits can read them.
// The answer covers the configured branch, and the client does not choose one.
void RegisterTaxRoutes(const http::Group& g, std::shared_ptr<handlers::TaxHandler> h) {
  using H = handlers::TaxHandler;
  g.Get("/taxes", Bind(h, &H::ListTaxes), {.summary = "Taxes of the configured branch"});
  g.Get("/tax-groups", Bind(h, &H::ListTaxGroups), {.summary = "Tax groups of the configured branch"});
}

// ---- reports ----

void RegisterReportRoutes(const http::Group& g, std::shared_ptr<handlers::ReportHandler> h) {
  using H = handlers::ReportHandler;
  g.Get("/reports/dashboard", Bind(h, &H::GetSalesDashboard),
        {.perm = "reports.dashboard.read", .summary = "Sales dashboard over from and to (YYYY-MM-DD)"});
  // Listed under /reports but guarded by purchases.read, since reorder suggestions serve
  // purchasing. A role with report keys alone does not get it.
  g.Get("/reports/stock", Bind(h, &H::GetStockReport),
        {.perm = "purchases.read", .summary = "Stock, sales velocity and reorder suggestions (days, cover)"});
  g.Get("/reports/profit-loss", Bind(h, &H::GetProfitLoss),
        {.perm = "reports.profit.read", .summary = "Profit and loss over from and to (YYYY-MM-DD)"});
  g.Get("/reports/daily", Bind(h, &H::GetDailySalesReport),
        {.perm = "reports.daily.read", .summary = "Sales of one business day (date, staffId)"});
  // The route's key opens the report, and expenses.read decides only whether the expense figures
  // appear. That second key must not move into .before, because callers without it would then lose
  // the whole report instead of a part.
  g.Get("/reports/shift", Bind(h, &H::GetShiftSalesReport),
        {.perm = "reports.daily.read",
         .summary = "Shift sales of one business day; expense figures only with expenses.read"});
  g.Get("/reports/shift-expenses", Bind(h, &H::GetShiftExpenseReport),
        {.perm = "expenses.read", .summary = "Expenses recorded against shifts on one business day"});
  // Takes no staffId, as the report covers the caller, while the daily and monthly reports can be
  // narrowed to any staff member.
  g.Get("/reports/weekly/current-user", Bind(h, &H::GetWeeklyCurrentUserReport),
        {.perm = "reports.daily.read", .summary = "The caller's own sales in the week of date"});
  g.Get("/reports/monthly", Bind(h, &H::GetMonthlySalesReport),
        {.perm = "reports.monthly.read", .summary = "Sales of one month with weekly buckets (month, staffId)"});
  // Four weeks of seven days make 28, so in a 31-day month the last one is three days longer than
  // the others. Keep that in mind when comparing weeks by their totals.
  g.Get("/reports/monthly/weeks", Bind(h, &H::GetMonthlyWeeks),
        {.perm = "reports.monthly.read",
         .summary = "Completed orders of one month in four weeks, the last to the month's end (month, staffId)"});
  g.Get("/reports/days", Bind(h, &H::GetCompletedDays),
        {.perm = "reports.daily.read",
         .summary = "Completed orders of each business day from..to (YYYY-MM-DD): count and net (staffId)"});
  g.Get("/reports/products", Bind(h, &H::GetProductSalesReport),
        {.perm = "reports.audit.read", .summary = "Product sales and stock of one month"});
  g.Get("/reports/products/:productID/stats", Bind(h, &H::GetProductStats),
        {.perm = "reports.audit.read", .summary = "Statistics of one product (range, from, to)"});
  // Two ways to give the period: year and month, or startDate and endDate. The range names differ
  // from the from and to of the dashboard and the profit report, so clients cannot share one query
  // builder unchanged.
  g.Get("/reports/vat", Bind(h, &H::GetVATReport),
        {.perm = "reports.vat.read", .summary = "VAT of a month (year, month) or a range (startDate, endDate)"});
  // The bounds are RFC 3339 timestamps with a time and an offset, for example
  // 2024-03-01T00:00:00Z, not the plain YYYY-MM-DD dates of the dashboard.
  g.Get("/reports/reconciliation", Bind(h, &H::GetReconciliationReport),
        {.perm = "reports.reconciliation.read", .summary = "Reconciliation over startDate and endDate (RFC 3339)"});
}

// ---- kitchen -------------------------------------------------------------------

void RegisterKDSDisplayRoutes(const http::Group& root, std::shared_ptr<handlers::KDSHandler> h) {
  using H = handlers::KDSHandler;
  // The group has to be the server root without a prefix: the display page and its redirect rely
  // on the bare /kds path, which differs from the authenticated /kds routes under the API prefix.
  root.Get(
      "/",
      [](http::Ctx& c) {
        // An absolute path, so it leads to the display page only while these routes are mounted at
        // the root.
        c.SetHeader("Location", "/kds");
        // 302 marks the move as temporary, so browsers do not store it permanently as they may
        // with 301, and the start page can be changed later.
        c.Send(302, "", "text/plain; charset=utf-8");
      },
      {.summary = "Redirects to the kitchen display page"});
  // The screen has no token when it calls this, so the pairing code is its proof. The answer
  // carries the display token that the ticket routes below expect.
  root.Post("/kds/api/pair", Bind(h, &H::ClaimDisplayPairing),
            {.summary = "A kitchen screen claims a pairing code and receives its display token"});
  root.Get("/kds", Bind(h, &H::DisplayPage), {.summary = "The kitchen display page"});
  // Registered with and without the trailing slash, so both spellings reach the page whether or
  // not the router treats them as equal.
  root.Get("/kds/", Bind(h, &H::DisplayPage), {.summary = "The kitchen display page"});
  root.Get("/kds/display.js", Bind(h, &H::DisplayScript), {.summary = "The kitchen display page's script"});
  root.Get("/kds/display.css", Bind(h, &H::DisplayStyle), {.summary = "The kitchen display page's style sheet"});
  // The station follows from the display token and not from a query parameter, unlike the ticket
  // list for staff, which filters by stationId.
  root.Get("/kds/api/tickets", Bind(h, &H::DisplayTickets),
           {.summary = "The screen's station and its tickets (display token)"});
  // The screen's counterpart to PUT /kds/tickets/:id/status, which staff use with the kds.bump
  // permission. The two run different handler methods, so a change to the allowed status steps
  // concerns both.
  root.Put("/kds/api/tickets/:id/status", Bind(h, &H::UpdateDisplayTicketStatus),
           {.summary = "Move one ticket on from the screen (display token)"});
}

// The staff side of the kitchen display. Configuration changes to stations, routing rules, screens
// and pairings need kds.manage, while moving a ticket on needs just kds.bump, so kitchen staff can
// work tickets without being able to alter the setup.
void RegisterKDSRoutes(const http::Group& g, std::shared_ptr<handlers::KDSHandler> h) {
  using H = handlers::KDSHandler;
  // The subgroup adds a prefix and no check, so each route below has to name its own permission.
  http::Group kds = g.Sub("/kds");
  kds.Get("/stations", Bind(h, &H::ListStations), {.perm = "kds.read", .summary = "The kitchen stations"});
  kds.Post("/stations", Bind(h, &H::CreateStation), {.perm = "kds.manage", .summary = "Create a kitchen station"});
  kds.Put("/stations/:id", Bind(h, &H::UpdateStation), {.perm = "kds.manage", .summary = "Edit a kitchen station"});
  // A station that still has active tickets is not deleted, so those have to be finished or moved
  // on first.
  kds.Delete("/stations/:id", Bind(h, &H::DeleteStation),
             {.perm = "kds.manage", .summary = "Delete a kitchen station without active tickets"});
  kds.Get("/routes", Bind(h, &H::ListRoutingRules),
          {.perm = "kds.read", .summary = "The rules that route products and categories to stations"});
  kds.Post("/routes", Bind(h, &H::CreateRoutingRule), {.perm = "kds.manage", .summary = "Create a routing rule"});
  kds.Put("/routes/:id", Bind(h, &H::UpdateRoutingRule), {.perm = "kds.manage", .summary = "Edit a routing rule"});
  kds.Delete("/routes/:id", Bind(h, &H::DeleteRoutingRule), {.perm = "kds.manage", .summary = "Delete a routing rule"});
  kds.Get("/tickets", Bind(h, &H::ListTickets), {.perm = "kds.read", .summary = "Kitchen tickets (stationId, status)"});
  kds.Put("/tickets/:id/status", Bind(h, &H::UpdateTicketStatus),
          {.perm = "kds.bump", .summary = "Move a kitchen ticket on from the POS"});
  kds.Get("/devices", Bind(h, &H::ListDisplayDevices),
          {.perm = "kds.manage", .summary = "The kitchen screens with their online state"});
  // The token appears in this answer alone. The pairing route further down is the way to bring in
  // a screen without copying a token by hand.
  kds.Post("/devices", Bind(h, &H::CreateDisplayDevice),
           {.perm = "kds.manage", .summary = "Create a kitchen screen; its token is shown once"});
  kds.Put("/devices/:id", Bind(h, &H::UpdateDisplayDevice),
          {.perm = "kds.manage", .summary = "Rename a kitchen screen or move it to another station"});
  kds.Delete("/devices/:id", Bind(h, &H::RevokeDisplayDevice),
             {.perm = "kds.manage", .summary = "Revoke a kitchen screen's access"});
  // Pairing takes three steps: this call issues the code, the new screen claims it at
  // /kds/api/pair and receives its token there, and the POS reads the outcome from
  // /kds/pairings/:id.
  kds.Post("/pairings", Bind(h, &H::CreateDisplayPairing),
           {.perm = "kds.manage", .summary = "Issue a pairing code for a new kitchen screen"});
  kds.Get("/pairings/:id", Bind(h, &H::GetDisplayPairing),
          {.perm = "kds.manage", .summary = "The state of a pairing code"});
}

// ---- other authenticated routes ----

void RegisterBackupRoutes(const http::Group& g, std::shared_ptr<handlers::BackupHandler> h) {
  using H = handlers::BackupHandler;
  g.Get("/backups", Bind(h, &H::ListBackups),
        {.perm = "settings.device.read", .summary = "Backups the sync server holds for this shop"});
  // Having no backup is an ordinary answer with data.item set to null, not an error, so clients
  // have to test for null before reading it.
  g.Get("/backups/latest", Bind(h, &H::GetLatestBackup),
        {.perm = "settings.device.read", .summary = "The latest backup (data.item null when there is none)"});
  // The answer waits for the upload to finish, so the client needs a timeout that suits a large
  // backup on a slow line.
  g.Post("/backups/run", Bind(h, &H::RunManualBackup),
         {.perm = "settings.device.manage", .summary = "Back up now; answers when the upload has completed"});
}

// Shares reports.audit.read with the product reports, so granting the key for one opens the other
// as well.
void RegisterAuditRoutes(const http::Group& g, std::shared_ptr<AuditHandler> h) {
  g.Get("/audit/logs", Bind(h, &AuditHandler::ListLogs), {.perm = "reports.audit.read", .summary = "Audit log page"});
}

// ---- shifts, expenses, tables -------------------------------------------------------

void RegisterShiftRoutes(const http::Group& g, std::shared_ptr<handlers::ShiftHandler> h) {
  using handlers::ShiftHandler;
  g.Get("/shifts", Bind(h, &ShiftHandler::ListShifts), {.perm = "shifts.read", .summary = "Shifts, newest first"});
  // Has to stand before /shifts/:id, or "active" would be looked up as a shift id.
  g.Get("/shifts/active", Bind(h, &ShiftHandler::GetActiveShift),
        {.perm = "shifts.read", .summary = "A staff member's open shift"});
  g.Get("/shifts/:id", Bind(h, &ShiftHandler::GetShift), {.perm = "shifts.read", .summary = "One shift"});
  // Covers the caller's own shift, as the key says. There is no route here for opening a shift on
  // behalf of someone else.
  g.Post("/shifts/open", Bind(h, &ShiftHandler::OpenShift),
         {.perm = "shifts.open.self", .summary = "Open the caller's shift"});
  // Which key is enough depends on whose shift it is, so a fixed .perm cannot express it. The
  // check gets the permission and shift services to decide between closing any shift and closing
  // one's own. Both are fetched from the handler during registration, so h must not be null here,
  // even before the first request.
  g.Post("/shifts/:id/close", Bind(h, &ShiftHandler::CloseShift),
         {.summary = "Close a shift with the counted cash",
          .before = {http::RequireShiftClosePermission(h->permissions(), h->service())},
          .docPerm = "shifts.close.any or shifts.close.self"});
  g.Post("/shifts/:id/cash-movements", Bind(h, &ShiftHandler::AddCashMovement),
         {.perm = "cash_movement.manage", .summary = "Record a cash movement"});
  g.Get("/shifts/:id/cash-movements", Bind(h, &ShiftHandler::GetCashMovements),
        {.perm = "cash_movement.read", .summary = "A shift's cash movements"});
  // Guarded by orders.read rather than a shift key, because the list is needed when a delivery
  // order is assigned. It is served by the shift handler although the path begins with /staff.
  g.Get("/staff/delivery", Bind(h, &ShiftHandler::ListDeliveryPersonnel),
        {.perm = "orders.read", .summary = "Staff who deliver orders"});
}

// Expenses can be listed, read and recorded; no route edits or deletes one. The fixed
// /expenses/report has to stay ahead of /expenses/:id, which has the same verb and segment count.
void RegisterExpenseRoutes(const http::Group& g, std::shared_ptr<handlers::ExpenseHandler> h) {
  using handlers::ExpenseHandler;
  g.Get("/expenses", Bind(h, &ExpenseHandler::ListExpenses), {.perm = "expenses.read", .summary = "Expenses"});
  g.Get("/expenses/report", Bind(h, &ExpenseHandler::GetExpenseReport),
        {.perm = "expenses.read", .summary = "Expenses and drawer withdrawals with summary buckets"});
  g.Get("/expenses/:id", Bind(h, &ExpenseHandler::GetExpense), {.perm = "expenses.read", .summary = "One expense"});
  g.Post("/expenses", Bind(h, &ExpenseHandler::CreateExpense),
         {.perm = "expenses.manage", .summary = "Record an expense"});
}

// Sections and tables share the /tables prefix, so the word "sections" is taken as a second
// segment. Reading needs tables.read and changes need tables.manage.
void RegisterRestaurantRoutes(const http::Group& g, std::shared_ptr<handlers::RestaurantHandler> h) {
  using handlers::RestaurantHandler;
  // Must come before GET /tables/:id, which would otherwise match /tables/sections with the id
  // "sections". The section routes with an id have three segments and cannot be confused with it.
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

// Routes for waiter devices, which sign in with a device session. None sets .perm, so the keys in
// the summaries are description only at this level; when the rule for a call changes, its text has
// to be changed by hand.
void RegisterLANWaiterRoutes(const http::Group& g, std::shared_ptr<handlers::LANWaiterHandler> h) {
  using H = handlers::LANWaiterHandler;
  g.Get("/companion/lan/orders", Bind(h, &H::ListActive),
        {.summary = "Active table orders for a waiter device (device session; orders.read)"});
  g.Post("/companion/lan/orders", Bind(h, &H::Create),
         {.summary = "Open a table order from a waiter device (device session; orders.write)"});
  // Changes from waiter devices are sent as POST, so editing shares its verb with creating, and
  // the id in the path tells them apart.
  g.Post("/companion/lan/orders/:id", Bind(h, &H::Update),
         {.summary = "Change a waiter order's guest count, notes or table (orders.write)"});
  g.Post("/companion/lan/orders/:id/items", Bind(h, &H::AddItems),
         {.summary = "Add items to a waiter order (orders.write)"});
  // Changing and removing an item go through this one route, so the request itself has to say
  // which is meant. /companion/lan/orders/9/items/4 names item 4 of order 9.
  g.Post("/companion/lan/orders/:id/items/:itemId", Bind(h, &H::UpdateItem),
         {.summary = "Change or remove one item of a waiter order (orders.write)"});
  // Cancelling asks for orders.write, while voiding through /orders/:id/void asks for orders.void,
  // so a waiter can cancel without holding the void key.
  g.Post("/companion/lan/orders/:id/cancel", Bind(h, &H::Cancel),
         {.summary = "Cancel a waiter order (orders.write)"});
}

// The permission needed depends on the event inside the commit, so no single key can be fixed at
// registration. The summary says so instead of naming one.
void RegisterLANFinancialRoutes(const http::Group& g, std::shared_ptr<handlers::LANFinancialHandler> h) {
  g.Post("/companion/financial/commits", Bind(h, &handlers::LANFinancialHandler::Commit),
         {.summary = "Hand over a signed financial commit from a companion device (device session; the event's "
                     "own permission)"});
}

// Both routes act on the caller's own session and so need no permission beyond being signed in.
// They are kept apart from login and refresh, which have to work without a session.
void RegisterProtectedAuthRoutes(const http::Group& g, std::shared_ptr<AuthHandler> h) {
  g.Post("/auth/logout", Bind(h, &AuthHandler::Logout), {.summary = "End the session of the bearer token"});
  g.Get("/auth/me", Bind(h, &AuthHandler::Me), {.summary = "The signed-in staff member and token expiries"});
}

// ---- permission management (guarded by the group) ----------------------------------

void RegisterPermissionRoutes(const http::Group& g, std::shared_ptr<PermissionHandler> h) {
  // Used for .docPerm alone: unlike the caller-ID sources, this function adds no check itself. The
  // group passed in must already require this key, or the routes below would be open to everyone
  // that group admits.
  const std::string key = "settings.permissions.manage";
  g.Get("/permissions/catalog", Bind(h, &PermissionHandler::GetCatalog), {.summary = "Permission catalogue", .docPerm = key});
  g.Get("/permissions/roles", Bind(h, &PermissionHandler::GetRolePolicies), {.summary = "Policies of every role", .docPerm = key});
  // The body replaces the role's whole set, so a client has to send the policies it wants to keep
  // along with the changed ones. The same holds for the staff overrides below.
  g.Put("/permissions/roles/:role", Bind(h, &PermissionHandler::UpdateRolePolicies),
        {.summary = "Replace a role's policies", .docPerm = key});
  g.Get("/permissions/staff/:staffId", Bind(h, &PermissionHandler::GetStaffPolicies),
        {.summary = "A staff member's overrides", .docPerm = key});
  g.Put("/permissions/staff/:staffId", Bind(h, &PermissionHandler::UpdateStaffPolicies),
        {.summary = "Replace a staff member's overrides", .docPerm = key});
  // Gives the outcome of role policies and personal overrides taken together, while the shorter
  // path returns the overrides alone. Use this one to find out what a staff member may really do.
  g.Get("/permissions/staff/:staffId/effective", Bind(h, &PermissionHandler::GetEffectiveStaffPermissions),
        {.summary = "Effective permissions of a staff member", .docPerm = key});
}

// ---- kitchen-ticket printing ---------------------------------------------------------

// The printer configuration and the print-job queue. /kot/jobs/claim has one segment fewer
// than the job actions, so no job id can capture it.
void RegisterKOTRoutes(const http::Group& g, std::shared_ptr<handlers::KOTHandler> h) {
  using H = handlers::KOTHandler;
  g.Get("/kot/config", Bind(h, &H::GetConfig), {.perm = "kot.read", .summary = "Kitchen-ticket printer configuration"});
  // The client sends back the revision it read, so a save based on outdated settings can be told
  // from a current one. Read /kot/config again before retrying a refused save.
  g.Put("/kot/config", Bind(h, &H::SaveConfig),
        {.perm = "kot.manage", .summary = "Save the kitchen-ticket printer configuration (with the revision read)"});
  g.Get("/kot/jobs", Bind(h, &H::ListJobs), {.perm = "kot.read", .summary = "Kitchen print jobs, newest first (status, limit)"});
  // Claiming leases jobs to a worker instead of removing them, so the worker has to report each
  // one through /kot/jobs/:id/complete. It is a POST because it changes the queue.
  g.Post("/kot/jobs/claim", Bind(h, &H::ClaimJobs), {.perm = "kot.print", .summary = "A print worker leases pending jobs"});
  g.Post("/kot/jobs/:id/complete", Bind(h, &H::CompleteJob),
         {.perm = "kot.print", .summary = "A print worker reports the outcome of a leased job"});
  // For a job whose outcome is uncertain, staff choose between this route, which may print the
  // ticket a second time, and resolve, which records it as printed without printing again.
  g.Post("/kot/jobs/:id/retry", Bind(h, &H::RetryJob),
         {.perm = "kot.print", .summary = "Put a failed or uncertain job back in the queue"});
  g.Post("/kot/jobs/:id/resolve", Bind(h, &H::ResolveJob),
         {.perm = "kot.print", .summary = "Confirm an uncertain job as printed"});
  // Queues a new print of a job that is already done, hence the 201 status. Retry, in contrast,
  // puts the same unfinished job back.
  g.Post("/kot/jobs/:id/reprint", Bind(h, &H::ReprintJob),
         {.perm = "kot.print", .summary = "Queue a reprint of a printed job (201)"});
}

}  // namespace pos::api::v1
