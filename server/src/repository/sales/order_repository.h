#pragma once
// Orders with their items, item add-ons and item taxes, and the per-account number counters.
// Every operation is scoped by the account (license_id); soft-deleted orders are invisible.
// Operations join the calling thread's transaction when there is one (Database::WithTx), so
// a service runs a whole save, counters included, as one transaction.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/order.h"
#include "model/order_requests.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::repository {

// Conditions on orders, joined with AND; an empty list or text adds none. Both ends of every
// range are inclusive.
struct OrderFilter {
  std::vector<std::string> Status;
  std::vector<std::string> PaymentStatus;
  std::string NotPaymentStatus;
  std::vector<std::string> OrderType;
  std::vector<std::string> Channel;
  std::optional<Time> StartDate;  // created_at >=
  std::optional<Time> EndDate;    // created_at <=
  std::string FromBusinessDate;   // business_date >= (YYYY-MM-DD)
  std::string ToBusinessDate;     // business_date <=
  std::string OpenedBy;           // opened_by_user_id =
};

// Where a walk through orders newest first stands: the creation time as stored and the id of
// the last order given. Orders are walked by (created_at, id), which no edit of an order
// changes, so a walk in steps meets every order its filter keeps once, however long it takes.
struct OrderWalkCursor {
  std::string CreatedAt;
  std::string ID;
};

// One step of a walk: up to Limit orders of Filter, newest first, after After (from the newest
// when absent), the first Offset of them skipped.
struct OrderWalkStep {
  OrderFilter Filter;
  std::optional<OrderWalkCursor> After;
  int64_t Offset = 0;
  int64_t Limit = 100;
};

// An order's own figures, as a list of orders' figures reads them.
struct OrderFigures {
  std::string ID;
  int64_t OrderNumber = 0;
  std::string Status, PaymentStatus;
  int64_t GrandTotal = 0, RefundedAmount = 0, NetTotalAmount = 0;
  std::string OpenedByUserID;
  Time CreatedAt{};
};

struct OrderSummary {
  int64_t Count = 0;
  int64_t BalanceAmount = 0;
};
Json ToJson(const OrderSummary& s);

// A page request. CountFilters and SummaryFilters are evaluated on their own, without Filter.
struct OrderPageQuery {
  int64_t Page = 1;
  int64_t PageSize = 50;
  OrderFilter Filter;
  std::map<std::string, OrderFilter> CountFilters;
  std::map<std::string, OrderFilter> SummaryFilters;
};

struct OrderPage {
  std::vector<model::Order> Items;  // with relations, newest first
  int64_t Total = 0;
  int64_t Page = 0;
  int64_t PageSize = 0;
  std::map<std::string, int64_t> Counts;           // left out of the JSON when empty
  std::map<std::string, OrderSummary> Summaries;  // left out of the JSON when empty
};
Json ToJson(const OrderPage& p);

struct CustomerOrderPageQuery {
  int64_t Page = 1;
  int64_t PageSize = 10;
  std::optional<Time> From;  // created_at >= From
  std::optional<Time> To;    // created_at < To
};

struct CustomerOrderSummary {
  std::string ID;
  int64_t OrderNumber = 0;
  Time CreatedAt{};
  std::string Status;
  std::string PaymentStatus;
  int64_t GrandTotal = 0;
};
Json ToJson(const CustomerOrderSummary& s);

struct CustomerOrderPage {
  std::vector<CustomerOrderSummary> Items;
  int64_t Total = 0;
  int64_t Page = 0;
  int64_t PageSize = 0;
};
Json ToJson(const CustomerOrderPage& p);

// The refusal of a page or page size out of bounds (page 1..1,000,000, size 1..100).
inline constexpr const char* kInvalidOrderPagination = "invalid order pagination";
inline constexpr int64_t kMaxOrderPage = 1'000'000;
inline constexpr int64_t kMaxOrderPageSize = 100;

// The index the order page walks (created at every start, see db/upgrade_steps.h).
inline constexpr const char* kOrderPageWalkIndex = "idx_orders_page_walk";

// The counter key of the order-number sequence; token numbers are keyed by business date.
inline constexpr const char* kGlobalCounterKey = "GLOBAL";

class OrderRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit OrderRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Appends the items (each with its add-ons and tax lines) to the order, all or none.
  void AddItems(int64_t licenseID, const std::string& orderID, std::vector<model::OrderItem>& items);
  // Inserts the order row and the items it carries, with their add-ons and tax lines; fills
  // identifiers, the items' order id and the lines' item ids.
  void Create(model::Order& order);
  // The order with relations; NotFoundError when the account has no such live order.
  model::Order GetByID(int64_t licenseID, const std::string& id);
  // Every order of the filter at once, with relations, newest first: for a known small set
  // only (a list that grows with the shop's history walks it in steps instead).
  std::vector<model::Order> GetFilteredOrders(int64_t licenseID, const OrderFilter& filter);
  // One step of a walk through the account's live orders, newest first, with relations; *last
  // becomes the last order given (unchanged when none is).
  std::vector<model::Order> WalkOrders(int64_t licenseID, const OrderWalkStep& step, OrderWalkCursor* last);
  // The same orders as their own figures only (the columns they need are read, not the whole
  // order).
  std::vector<OrderFigures> WalkOrderFigures(int64_t licenseID, const OrderWalkStep& step, OrderWalkCursor* last);
  // Where a walk resumes after one of the account's orders (a deleted one too, which keeps
  // its place); none when the account has no such order.
  std::optional<OrderWalkCursor> WalkCursorOf(int64_t licenseID, const std::string& orderID);
  // The account's open and in-progress table orders, with relations, last changed first.
  std::vector<model::Order> ListActiveTableOrders(int64_t licenseID);
  // Quantities summed per product and name over every order of the account, most first.
  std::vector<model::MostOrderedItem> GetMostOrderedItems(int64_t licenseID, int64_t limit);
  // The next number of the account's order sequence (1, 2, 3 ... for ever).
  int64_t GetNextOrderNumber(int64_t licenseID);
  // The next token number of the account for that business date (1 on every new date).
  int64_t GetNextTokenNumber(int64_t licenseID, const std::string& businessDate);
  // A page of one customer's orders, summary columns only. The page is not bounded here.
  CustomerOrderPage ListCustomerOrdersPage(int64_t licenseID, const std::string& customerID,
                                           const CustomerOrderPageQuery& q);
  // Throws kInvalidOrderPagination for bounds out of range.
  OrderPage ListOrdersPage(int64_t licenseID, const OrderPageQuery& q);
  // Replaces every item of the order (and their add-ons and tax lines), all or none.
  void ReplaceItems(int64_t licenseID, const std::string& orderID, std::vector<model::OrderItem>& items);
  // Writes every column of the order's own row (its account stays); updated_at becomes now.
  // NotFoundError when the account has no such live order. Related records are not written.
  void Update(int64_t licenseID, model::Order& order);
  // Sets only the status; a missing order is no error.
  void UpdateStatus(int64_t licenseID, const std::string& orderID, const std::string& status);

 private:
  int64_t NextNumber(int64_t licenseID, const std::string& key);
  void InsertItem(model::OrderItem& item);
  std::vector<model::Order> ListWhere(const std::string& where, const db::Params& params, const std::string& tail);
  // Runs a step's statement over the walk index (or as the planner sees fit where the index
  // could not be made); columns are read from the statement's first, the cursor's time last.
  void Walk(const std::string& columns, int64_t licenseID, const OrderWalkStep& step, OrderWalkCursor* last,
            const std::function<void(const db::Row&)>& read);
  void LoadRelations(std::vector<model::Order>& orders);
  // The count of each filter, in their order; filters with the same dates share one read.
  std::vector<int64_t> CountEach(int64_t licenseID, const std::vector<const OrderFilter*>& filters);
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
