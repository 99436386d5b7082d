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
#include "service/sales/order_list.h"
#include "service/sales/order_service.h"
#include "service/sales/payment_service.h"
#include "service/staff/permission_service.h"
#include "util/clock.h"

namespace pos::api::handlers {

class OrderHandler {
 public:
  OrderHandler(std::shared_ptr<service::OrderService> service,
               std::shared_ptr<service::PaymentService> paymentService = nullptr,
               std::shared_ptr<service::PermissionService> permissions = nullptr,
               const TimeSource& clock = SystemTime())
      : service_(std::move(service)),
        paymentService_(std::move(paymentService)),
        perms_(std::move(permissions)),
        clock_(&clock) {}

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
  void PreviewRefund(http::Ctx& c);
  // The same preview of a refund's own body, for more lines than a request line holds.
  void PreviewRefundBody(http::Ctx& c);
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
  void AnswerPreview(http::Ctx& c, const service::RefundOrderInput& in);
  std::shared_ptr<service::OrderService> service_;
  std::shared_ptr<service::PaymentService> paymentService_;
  std::shared_ptr<service::PermissionService> perms_;
  const TimeSource* clock_;  // "today" of the list filters
};

// Whether text is a UUID: 32 hexadecimal digits, either plain or in the 8-4-4-4-12 form,
// optionally braced or prefixed "urn:uuid:".
bool IsUUID(const std::string& text);

}  // namespace pos::api::handlers
