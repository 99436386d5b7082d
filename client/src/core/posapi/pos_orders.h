#pragma once
// The server's order resource: lists, the paged and filtered list, one order,
// create, edit, status, quotes, payments, refunds, voids and the most-ordered
// products. Every failure is a PosApiException with the server's message, or
// the operation's own sentence when the server gave none.
//
// Payments, refunds and voids take the intent's idempotency key (made when the
// dialog opens, reused on every retry of the same input): a retry after a lost
// answer is then answered by the server without taking the money twice.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "models/order.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

enum class OrdersStatusFilter { all, open, completed, voided };
enum class OrdersTypeFilter { all, dineIn, takeaway, delivery, online };
enum class OrdersWhenFilter { any, today, yesterday, week, earlier };

struct OrdersFilter {
  OrdersStatusFilter status = OrdersStatusFilter::all;
  OrdersTypeFilter type = OrdersTypeFilter::all;
  OrdersWhenFilter when = OrdersWhenFilter::any;
  bool operator==(const OrdersFilter&) const = default;
  // status, type ("dine_in" for dine-in), when, counts=true.
  QList<QPair<QString, QString>> toQuery() const;
};

struct OrdersEarlierOpen {
  qint64 count = 0;
  qint64 balanceAmount = 0;
};

struct OrdersPage {
  QList<OrderModel> items;
  qint64 total = 0;
  qint64 page = 1;
  QMap<QString, qint64> counts;
  std::optional<OrdersEarlierOpen> earlierOpen;
};

// What a refund request would give back, as the server prices it: the same rule and the
// same allocation over the payments as the refund itself, nothing stored.
struct RefundPreviewAllocation {
  PaymentMethod method = PaymentMethod::other;
  qint64 amount = 0;
  bool operator==(const RefundPreviewAllocation&) const = default;
};

struct RefundPreview {
  qint64 refundableAmount = 0;  // what the order can still give back before this refund
  qint64 totalAmount = 0;       // what this refund gives back; 0 when nothing is selected
  QList<RefundPreviewAllocation> allocations;  // the payments it goes back to, newest first
};

struct MostOrderedItemSummary {
  QString productId;
};

class PosOrders {
 public:
  // An order past the most lines the server keeps in one: its error code, and the sentence
  // every order call raises for it in place of the server's words. Asking again can only be
  // refused again: a screen offers no retry for it.
  static constexpr const char* kTooManyLinesCode = "too_many_order_lines";
  static constexpr const char* kTooManyLines = "An order can have at most 1,000 lines.";
  static bool isFinalRefusal(const ApiException& e) { return e.code() == QLatin1String(kTooManyLinesCode); }

  explicit PosOrders(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}

  // Lists: no answer gives an empty list; an error answer raises.
  Task<QList<OrderModel>> getAllOrders();
  // One page of the whole list, newest first: at most `limit` orders (1 to 500), from the one
  // after the order `before` (an order of the page before; none: from the newest). A server
  // that does not page answers every order at once. No answer and an error answer raise.
  Task<QList<OrderModel>> getOrdersBefore(std::optional<QString> before, int limit);
  Task<QList<OrderModel>> getOrdersByDateRange(QDateTime start, QDateTime end);
  // The orders a staff member opened from `start` on, newest first (at most `limit`). No
  // answer and an error answer raise: "none" must never stand for "not asked".
  Task<QList<OrderModel>> getOrdersOpenedSince(QString staffId, QDateTime start, int limit = 50);
  Task<QList<OrderModel>> getActiveOrders();
  // None on any failure.
  Task<std::optional<OrderModel>> getOrder(QString id);
  Task<OrdersPage> getOrdersPage(OrdersFilter filter, int page, int pageSize);
  Task<OrderModel> createOrder(QJsonObject body);
  Task<OrderModel> updateOrder(QString id, QJsonObject body);
  Task<QJsonObject> updateOrderStatus(QString id, QString status);
  using PostFunction = std::function<Task<Answer>(QString, QJsonValue)>;
  Task<OrderModel> quoteOrder(QJsonObject body, PostFunction request = {});
  Task<OrderModel> refundOrder(QString id, QJsonObject body, QString idempotencyKey);
  // The refund `body` (the one refundOrder would send: mode, amount or items) would record.
  // A refusal carries the server's message, the same the refund would give.
  Task<RefundPreview> previewRefund(QString id, QJsonObject body);
  Task<OrderModel> voidOrder(QString id, QJsonObject body, QString idempotencyKey);
  Task<OrderModel> voidPayment(QString id, QString paymentId, QJsonObject body, QString idempotencyKey);
  Task<OrderModel> addPayment(QString id, QJsonObject body, QString idempotencyKey);
  // Empty on any failure.
  Task<QList<MostOrderedItemSummary>> getMostOrderedItems();

  // Reply readers, public for the online-orders client.
  static QList<OrderModel> parseOrderList(const ApiReply& reply);
  static OrderModel parseOrder(const ApiReply& reply, const QString& fallback);
  static OrdersPage parseOrdersPage(const ApiReply& reply, int requestedPageSize);
  static RefundPreview parseRefundPreview(const ApiReply& reply);

 private:
  Task<OrderModel> write(QString method, QString path, QJsonObject body, QString fallback);
  void afterWrite();
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

}  // namespace rv
