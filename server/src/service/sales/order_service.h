#pragma once
// The order engine: reads of orders and the price quote of a cart. Pricing itself lives in
// order_pricing.h so that the writes of orders price through the same routines.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "repository/sales/order_repository.h"
#include "service/sales/order_settlement.h"
#include "service/sales/shift_service.h"

namespace pos::service {

// One change of an existing waiter order (see MutateWaiterOrder). Kind is "metadata",
// "update_item", "remove_item" or "cancel"; absent optionals leave their field unchanged.
struct WaiterOrderMutation {
  std::string Kind;
  std::optional<int64_t> GuestCount;
  std::optional<std::string> OrderNotes;
  std::optional<std::string> TableID;
  std::string ItemID;
  std::optional<int64_t> Quantity;
  std::optional<std::string> ItemNotes;
  std::optional<std::string> Reason;
  std::string StaffID;
  int64_t CompanionLicenseID = 0;
};

// A waiter change made against an order revision that is no longer the stored one. Nothing
// was changed; the device must name Current in its next request.
class OrderRevisionConflict : public Error {
 public:
  OrderRevisionConflict(int64_t expected, int64_t current)
      : Error("order revision conflict: expected " + std::to_string(expected) + ", current " +
              std::to_string(current)),
        Expected(expected),
        Current(current) {}
  int64_t Expected;
  int64_t Current;
};

// What a waiter write answers: the order as stored afterwards, and whether the request was a
// repeat of one already accepted under the same device and key.
struct WaiterOrderResult {
  model::Order order;
  bool replayed = false;
};

// The order engine. Every write is one transaction in which the order, its lines, add-ons and
// tax lines, its payments, stock, kitchen outputs, table occupancy and shift figures change
// together or not at all.
//
// An actor, when given, is the signed-in staff member a request acts for: every shift the
// request charges must then be that member's own, unless the member may act on any shift.
class OrderService {
 public:
  explicit OrderService(SalesDeps deps) : db_(deps.db), orders_(deps.orders), d_(std::move(deps)) {}
  // Reads and quotes only need these two; the writes get default collaborators over db.
  OrderService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::OrderRepository> orders);

  // Prices and appends lines to an editable order ("order ID is required", "at least one item
  // is required"), in the configured account.
  void AddItems(const std::string& orderID, std::vector<model::OrderItem> items);
  // Creates the order without payments; on success the record carries its id, numbers and totals.
  void Create(model::Order& order, const ShiftActor* actor = nullptr);
  // Creates the order and takes its payments; returns the stored order. An order carrying a
  // creation identity (device, key and request hash) that is already stored with the same
  // hash is returned as it is, with *replayed set.
  model::Order CreateWithPayments(model::Order order, std::vector<model::Payment> payments,
                                  const ShiftActor* actor = nullptr, bool* replayed = nullptr);
  // Saves every column of an editable order as given, without pricing.
  void Update(model::Order& order);
  // Edits header, discounts, rounding and lines, takes further payments and returns the order.
  model::Order UpdateOrder(const std::string& orderID, const model::UpdateOrderRequest& req,
                           const ShiftActor* actor = nullptr);
  void UpdateStatus(const std::string& orderID, const std::string& status);

  // The order with relations in the configured account; "order ID is required" for an empty
  // id, NotFoundError when there is no such order.
  model::Order GetByID(const std::string& orderID);

  // The lists read on a read-only connection of their own (SalesDeps::reads), each call in one
  // read transaction, so that a sale never waits behind a list. A list that grows with the
  // shop's history is read in steps of a walk (repository::OrderWalkStep), each holding a
  // connection only while it reads, never the whole list at once.
  std::vector<model::Order> WalkOrders(int64_t licenseID, const repository::OrderWalkStep& step,
                                       repository::OrderWalkCursor* last);
  // The same orders as their own figures only (a list that shows no more).
  std::vector<repository::OrderFigures> WalkOrderFigures(int64_t licenseID, const repository::OrderWalkStep& step,
                                                         repository::OrderWalkCursor* last);
  std::optional<repository::OrderWalkCursor> WalkCursorOf(int64_t licenseID, const std::string& orderID);
  // A limit of 0 or less means 10.
  std::vector<model::MostOrderedItem> GetMostOrderedItems(int64_t licenseID, int64_t limit);
  repository::CustomerOrderPage ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                                       const repository::CustomerOrderPageQuery& q);
  repository::OrderPage ListOrdersPage(int64_t licenseID, const repository::OrderPageQuery& q);

  // ---- waiter writes from companion devices ----
  // Each is idempotent by (account, device, key): a repeat with the same request hash answers
  // the order as it now stands with replayed set; the key reused for other content is refused
  // with "waiter idempotency key was already used with different content". Changes of an
  // existing order name the revision they were made against: a stale one is refused with
  // OrderRevisionConflict, and every accepted change advances the revision by exactly one.
  // All refusals are plain errors whose words the waiter API sorts into conflicts and
  // rejections, and each operation is one transaction, so a refusal leaves nothing behind.

  // A new table order (in the order's account) at revision 1, through the ordinary creation.
  // actor: who opens it, held to the till's shift rules (only on their own shift unless they
  // may act on any).
  WaiterOrderResult CreateWaiterOrder(model::Order order, const std::string& deviceID, const std::string& key,
                                      const std::string& requestHash, const ShiftActor& actor);
  // More lines on an order, in the configured account.
  WaiterOrderResult AddWaiterItems(const std::string& orderID, std::vector<model::OrderItem> items,
                                   const std::string& deviceID, int64_t expectedRevision, const std::string& key,
                                   const std::string& requestHash, const std::string& staffID,
                                   int64_t companionLicenseID);
  // Guest count, notes or table; a change or removal of one line; or cancellation.
  WaiterOrderResult MutateWaiterOrder(const std::string& orderID, const std::string& deviceID, const std::string& key,
                                      const std::string& requestHash, int64_t expectedRevision,
                                      WaiterOrderMutation mutation);
  // The account's open and in-progress table orders with their lines and table, the most
  // recently changed first.
  std::vector<model::Order> ListActiveTableOrders(int64_t licenseID);

  // Prices a cart, or a stored order being edited (OrderID), without storing anything.
  model::Order QuoteOrder(int64_t licenseID, const model::QuoteOrderRequest& req);

 private:
  model::Order createTx(model::Order& order, std::vector<model::Payment>& payments, const ShiftActor* actor,
                        bool* replayed);
  // Runs fn(an order repository) on a read-only connection inside one read transaction.
  template <class F>
  auto readOnly(F&& fn);
  // The waiter writes' shared steps (order_waiter.cpp).
  std::optional<model::Order> findWaiterReplay(int64_t license, const std::string& deviceID, const std::string& key,
                                               const std::string& hash, const std::string& orderID,
                                               const std::string& kind);
  void updateWaiterOrderColumns(int64_t license, const std::string& orderID, int64_t expectedRevision,
                                const std::vector<std::pair<std::string, db::Value>>& columns);
  void applyWaiterMetadataMutation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                                   int64_t newRevision);
  void applyWaiterItemMutation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                               int64_t newRevision);
  void applyWaiterCancellation(int64_t license, model::Order& order, const WaiterOrderMutation& m,
                               int64_t newRevision);
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::OrderRepository> orders_;
  SalesDeps d_;
};

// Order lines from request lines: identifier, product, variant, quantity, price (and whether
// one was sent), and each add-on by its addonId, or its id when addonId is empty.
std::vector<model::OrderItem> OrderItemsFromRequest(const std::vector<model::CreateOrderItem>& lines);

// A payment from a request's payment entry; a blank shift identifier takes `defaultShiftID`.
model::Payment PaymentFromRequest(const model::CreateOrderPayment& rp, const std::string& defaultShiftID);

}  // namespace pos::service
