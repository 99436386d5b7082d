#pragma once
// The order endpoints: one order, the most ordered products, the quote, creating and editing
// orders, status changes, added lines, payments, refunds and voids, the paged list with its
// filters, counts and summaries, the fixed lists and one customer's order history.
//
// Who takes a payment, opens an order, refunds or voids is always the signed-in staff member:
// a body naming someone else is refused with 403 "Forbidden", and a body naming nobody is
// filled in with the caller.
#include <memory>
#include <string>

#include "api/http/router.h"
#include "repository/order_repository.h"
#include "service/order_service.h"
#include "service/payment_service.h"
#include "service/permission_service.h"
#include "util/timeutil.h"

namespace pos::api::handlers {

class OrderHandler {
 public:
  OrderHandler(std::shared_ptr<service::OrderService> service,
               std::shared_ptr<service::PaymentService> paymentService = nullptr,
               std::shared_ptr<service::PermissionService> permissions = nullptr)
      : service_(std::move(service)), paymentService_(std::move(paymentService)), perms_(std::move(permissions)) {}

  void GetOrder(http::Ctx& c);
  void GetMostOrderedItems(http::Ctx& c);
  void QuoteOrder(http::Ctx& c);

  void CreateOrder(http::Ctx& c);
  void UpdateOrder(http::Ctx& c);
  void PatchOrder(http::Ctx& c);
  void UpdateOrderStatus(http::Ctx& c);
  void AddOrderItems(http::Ctx& c);
  void AddPayment(http::Ctx& c);
  void RefundOrder(http::Ctx& c);
  void VoidOrder(http::Ctx& c);
  void VoidPayment(http::Ctx& c);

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
  // The caller as a shift actor; answers 401 or 403 itself and returns nullopt when it cannot.
  std::optional<service::ShiftActor> Actor(http::Ctx& c);
  std::shared_ptr<service::OrderService> service_;
  std::shared_ptr<service::PaymentService> paymentService_;
  std::shared_ptr<service::PermissionService> perms_;
};

// Whether text is a UUID: 32 hexadecimal digits, either plain or in the 8-4-4-4-12 form,
// optionally braced or prefixed "urn:uuid:".
bool IsUUID(const std::string& text);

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
