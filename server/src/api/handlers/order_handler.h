#pragma once
// The order endpoints that read orders or price a cart: one order, the most ordered products,
// the quote, the paged list with its filters, counts and summaries, the fixed lists and one
// customer's order history.
#include <memory>
#include <string>

#include "api/http/router.h"
#include "repository/order_repository.h"
#include "service/order_service.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

class OrderHandler {
 public:
  explicit OrderHandler(std::shared_ptr<service::OrderService> service) : service_(std::move(service)) {}

  void GetOrder(http::Ctx& c);
  void GetMostOrderedItems(http::Ctx& c);
  void QuoteOrder(http::Ctx& c);

  void ListOrders(http::Ctx& c);
  void ListOrdersPage(http::Ctx& c);
  void ListActiveOrders(http::Ctx& c);
  void ListDeliveryOrders(http::Ctx& c);
  void ListTakeawayOrders(http::Ctx& c);
  void ListTableOrders(http::Ctx& c);
  void ListSales(http::Ctx& c);
  void ListCustomerOrdersPage(http::Ctx& c);

 private:
  void ListFiltered(http::Ctx& c, const repository::OrderFilter& filter);
  std::shared_ptr<service::OrderService> service_;
};

// The vocabularies of the paged list's filters, in the order their counts follow.
inline constexpr const char* kOrderStatusFilters[] = {"all", "open", "completed", "voided"};
inline constexpr const char* kOrderTypeFilters[] = {"all", "dine_in", "takeaway", "delivery", "online"};
inline constexpr const char* kOrderTimeFilters[] = {"any", "today", "yesterday", "week", "earlier"};

// The filter of a (status, type, when) choice at the moment now; the time part works on local
// business dates, both bounds included. The values must belong to the vocabularies above.
repository::OrderFilter combinedOrderFilter(const std::string& status, const std::string& type,
                                            const std::string& when, Time now);

// A YYYY-MM-DD date moved by whole calendar days.
std::string AddCalendarDays(const std::string& date, int days);

// RFC 3339 ("2026-03-01T10:00:00Z", an optional fraction of up to nine digits, "Z" or an
// offset); nullopt for anything else.
std::optional<Time> ParseRFC3339(const std::string& text);

}  // namespace pos::api::handlers
