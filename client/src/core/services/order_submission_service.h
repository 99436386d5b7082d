#pragma once
// Turns the billing screen's cart into the bodies of the server's order
// endpoints, sends them, and keeps the local list of open orders in step with
// what was saved.
//
// Two bodies cross to the server, amounts in integer minor units: the quote
// (POST orders/quote) and the order (POST orders to create, PUT orders/<id> to
// edit). Every amount and quantity is checked on the way out and refused with
// a sentence for the cashier before anything is sent.
//
// Guards against a second sale:
//  - the server refuses an order whose own total differs from
//    `expectedGrandTotal` (the total of the quote the cashier saw);
//  - every payment carries the checkout's idempotency key (made when the
//    checkout opens, reused on every retry), so a retry after a lost answer is
//    answered with the first order instead of recording a second one;
//  - a creation without payments (a held order) carries the caller's key on
//    the order itself, with the same effect: one open order per save intent;
//  - after a save nothing is sent for the saved order: the local open order is
//    completed locally and the caches are reloaded; a failure there is a
//    warning, never a save failure.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/customer.h"
#include "models/dining.h"
#include "models/order.h"
#include "models/order_type.h"
#include "utils/task.h"

namespace rv {

class AppServices;

// The cart values a quote and an order are built from.
struct QuoteInputs {
  std::optional<QString> orderId;  // the saved order being edited
  std::optional<bool> applyRounding;
  std::optional<QString> deliveryPersonId;
  std::optional<double> discountPercent;
  QList<OrderItemModel> lines;
  QString notes;
  qint64 discountAmount = 0;  // minor units
  OrderType orderType = OrderType::dineIn;
  std::optional<POSCustomer> customer;
  std::optional<RestaurantTable> table;
};

// "in_shop", "pickup", "delivery".
QString orderTypeWireText(OrderType type);
// The number rounded half away from zero; raises PosApiException
// "<label> must be a valid amount." (not finite) or "<label> must be a
// whole-number minor unit before submitting the order." (more than 0.0001 off).
// Only quantities still arrive as real numbers: every amount of the cart and
// the request is already whole minor units (qint64) and is written as it is.
qint64 normalizeAmount(const QString& label, double value);
// "table" with a table whose id is not empty, else "counter".
QString mapOrderContext(OrderType type, const std::optional<RestaurantTable>& table);
// One item per line whose quantity is above 0. Raises "Item quantity must be a
// valid number." for a quantity that is not finite and "Quantity must be a
// whole number." for a fractional one.
QJsonArray buildOrderItemsPayload(const QList<OrderItemModel>& lines);
// Raises "Discount percentage must be between 0 and 100." first, then the item
// and discount failures.
QJsonObject buildQuotePayload(const QuoteInputs& in);

struct SubmitOrderRequest {
  QuoteInputs cart;  // cart.orderId: the order being edited, none to create
  qint64 expectedGrandTotal = 0;  // minor units, as every amount here
  bool creditRemainder = false;
  qint64 paidAmount = 0;
  std::optional<PaymentMethod> paymentMethod;
  bool settleBalance = false;
  bool skipKot = false;
  qint64 tenderAmount = 0;
  // The caller's key for this save: its payments carry it (the credit remainder
  // with a suffix); a creation without payments carries it on the order.
  QString idempotencyKey;
};

// What the server holds of a save whose answer never came.
struct SubmittedOrder {
  enum class State { saved, notSaved, unknown };
  State state = State::unknown;
  std::optional<OrderModel> order;  // the saved order, when saved
};

class OrderSubmissionService {
 public:
  explicit OrderSubmissionService(AppServices& services) : services_(services) {}

  // The order body of a request, checked; raises PosApiException with the
  // sentence to show. Nothing is sent.
  QJsonObject buildOrderPayload(const SubmitOrderRequest& request) const;
  // Saves the order (with its payments) and answers the saved order. Failures
  // before and of the request raise; the shift refresh after it never does.
  Task<OrderModel> submitOrder(SubmitOrderRequest request);
  // Asks the server, writing nothing, whether a save sent at `sentAt` whose
  // answer never came was stored: a payment carrying the request's key, or,
  // for a new order without payment, an order of the signed-in staff member
  // opened since then with the same lines and total. An edit without payment
  // cannot be told apart from the order before it: unknown. Raises when the
  // server cannot be read.
  Task<SubmittedOrder> findSubmittedOrder(SubmitOrderRequest request, QDateTime sentAt);
  // After a save without payment: the local draft becomes the shadow of the
  // saved order. Answers a warning when the open orders could not be reloaded.
  Task<std::optional<QString>> syncActiveShadow(std::optional<QString> deliveryPersonId, QString notes,
                                                OrderModel saved, OrderType orderType,
                                                std::optional<QString> tableOrderId,
                                                std::optional<POSCustomer> customer,
                                                std::optional<RestaurantTable> table);
  // After a completed checkout: the billed open order is completed locally and
  // its table freed. Nothing is sent for the saved order. Answers a warning
  // when the open orders could not be reloaded.
  Task<std::optional<QString>> finalizeLocalShadow(std::optional<QString> tableOrderId,
                                                   std::optional<RestaurantTable> table, QString orderKey);
  static TableOrder buildShadowOrder(const std::optional<QString>& deliveryPersonId, const QString& notes,
                                     const OrderModel& saved, OrderType orderType,
                                     const std::optional<POSCustomer>& customer,
                                     const std::optional<RestaurantTable>& table);

 private:
  Task<std::optional<QString>> refreshTableState();
  AppServices& services_;
};

}  // namespace rv
