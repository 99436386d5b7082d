/*
 * Sends the till's order requests and turns the replies into OrderModel values or exceptions with
 * a sentence for staff. Reads fetch through transport_ and hand the reply to a parse function,
 * which checks its shape before anything is used. Creating, updating, refunding, voiding and
 * paying share write(), which also drops the cached order statistics through afterWrite(). Quotes
 * and refund previews leave those caches alone, as they only calculate. Lists differ in how they
 * treat a missing answer: some throw, others return an empty list.
 */
#include "posapi/pos_orders.h"

#include <QJsonArray>

#include <cmath>

#include "models/record_json.h"
#include "utils/debug_log.h"
#include "utils/json.h"

namespace rv {

namespace {

const QString kFetchFailed = QStringLiteral("Fetching orders failed");
// Used when a quote is refused without a message of its own or lacks required fields; kQuoteFailed
// is for no answer at all, where only a retry helps.
const QString kQuoteTooOld = QStringLiteral("Unable to calculate totals. Update the POS server and retry.");
const QString kQuoteFailed = QStringLiteral("Unable to calculate totals. Retry.");
const QString kPageFailed = QStringLiteral("Unable to load orders. Please try again.");

// One of these keys is enough, so this only tells an order from some other object; it does not
// show that the order is complete.
bool looksLikeOrder(const QJsonValue& v) {
  if (!v.isObject()) return false;
  const QJsonObject o = v.toObject();
  return o.contains(u"id") || o.contains(u"billNo") || o.contains(u"orderNumber") || o.contains(u"items");
}

QString statusName(OrdersStatusFilter s) {
  switch (s) {
    case OrdersStatusFilter::all: return QStringLiteral("all");
    case OrdersStatusFilter::open: return QStringLiteral("open");
    case OrdersStatusFilter::completed: return QStringLiteral("completed");
    case OrdersStatusFilter::voided: return QStringLiteral("voided");
  }
  // Reached only by a value outside the enum. With no default case, compilers can warn when a new
  // filter value is not handled here.
  return {};
}

QString typeKey(OrdersTypeFilter t) {
  switch (t) {
    case OrdersTypeFilter::all: return QStringLiteral("all");
    case OrdersTypeFilter::dineIn: return QStringLiteral("dine_in");
    case OrdersTypeFilter::takeaway: return QStringLiteral("takeaway");
    case OrdersTypeFilter::delivery: return QStringLiteral("delivery");
    case OrdersTypeFilter::online: return QStringLiteral("online");
  }
  return {};
}

QString whenName(OrdersWhenFilter w) {
  switch (w) {
    case OrdersWhenFilter::any: return QStringLiteral("any");
    case OrdersWhenFilter::today: return QStringLiteral("today");
    case OrdersWhenFilter::yesterday: return QStringLiteral("yesterday");
    case OrdersWhenFilter::week: return QStringLiteral("week");
    case OrdersWhenFilter::earlier: return QStringLiteral("earlier");
  }
  return {};
}

// The server's message, or the sentence of a refusal the orders calls name in their own words.
QString refusalText(const ApiReply& reply, const QString& fallback) {
  // The code is checked before the server's message, so this refusal reads the same whatever text
  // came with it.
  if (reply.code == QLatin1String(PosOrders::kTooManyLinesCode)) return QString::fromLatin1(PosOrders::kTooManyLines);
  return reply.messageOr(fallback);
}

// Works on its own copy of the body and replaces a key already in it.
QJsonObject withKey(QJsonObject body, const QString& key) {
  body[QStringLiteral("idempotencyKey")] = key;
  return body;
}

}  // namespace

// The counts are requested every time because parseOrdersPage refuses a page without them.
QList<QPair<QString, QString>> OrdersFilter::toQuery() const {
  return {{QStringLiteral("status"), statusName(status)},
          {QStringLiteral("type"), typeKey(type)},
          {QStringLiteral("when"), whenName(when)},
          {QStringLiteral("counts"), QStringLiteral("true")}};
}

// A payload that is not an array gives an empty list, not an error, so callers that must tell "no
// orders" from "no answer" check answered first. One entry that is not an object fails the whole
// list.
QList<OrderModel> PosOrders::parseOrderList(const ApiReply& reply) {
  if (reply.failed) throw PosApiException(refusalText(reply, kFetchFailed), reply);
  QList<OrderModel> out;
  const QJsonValue payload = reply.payload();
  if (!payload.isArray()) return out;
  for (const auto& e : payload.toArray()) {
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("an order must be an object"));
    out.append(OrderModel::fromMap(e.toObject()));
  }
  return out;
}

// Succeeds only for an answered reply that holds something like an order. A reply that is not
// marked failed but carries anything else still throws, with the server's message or the fallback.
OrderModel PosOrders::parseOrder(const ApiReply& reply, const QString& fallback) {
  if (reply.failed) throw PosApiException(refusalText(reply, fallback), reply);
  if (reply.answered && looksLikeOrder(reply.payload())) return OrderModel::fromMap(reply.payload().toObject());
  throw PosApiException(refusalText(reply, fallback), reply);
}

// caches_ may be null, in which case there is nothing to invalidate.
void PosOrders::afterWrite() {
  if (caches_) caches_->invalidateOrderStats();
}

Task<QList<OrderModel>> PosOrders::getAllOrders() {
  co_return parseOrderList(ApiReply::from(co_await transport_.get(QStringLiteral("orders"))));
}

Task<QList<OrderModel>> PosOrders::getOrdersBefore(std::optional<QString> before, int limit) {
  QList<QPair<QString, QString>> query{{QStringLiteral("limit"), QString::number(limit)}};
  if (before) query.append({QStringLiteral("before"), *before});
  const ApiReply reply = ApiReply::from(co_await transport_.get(withQuery(QStringLiteral("orders"), query)));
  // Without this check a lost connection would look like a page with no orders, and a caller
  // paging back could take it for the end of the history.
  if (!reply.answered) throw PosApiException(kFetchFailed, reply);
  co_return parseOrderList(reply);
}

Task<QList<OrderModel>> PosOrders::getOrdersByDateRange(QDateTime start, QDateTime end) {
  // In UTC with its "Z": the server reads only a time that carries its offset and
  // ignores one without, which would answer with every order the shop ever took.
  const QString path = withQuery(QStringLiteral("orders"), {{QStringLiteral("startDate"), rec::isoText(start.toUTC())},
                                                            {QStringLiteral("endDate"), rec::isoText(end.toUTC())}});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  auto orders = parseOrderList(reply);
  // An empty result may be a quiet period or a missing answer, and the caller gets the same empty
  // list for both; the log keeps the difference.
  if (orders.isEmpty())
    DebugLog::write(QStringLiteral("Orders date range get failed: ") +
                    (reply.answered ? QString::fromUtf8(json::dump(reply.raw)) : QStringLiteral("no answer")));
  co_return orders;
}

Task<QList<OrderModel>> PosOrders::getOrdersOpenedSince(QString staffId, QDateTime start, int limit) {
  const QString path = withQuery(QStringLiteral("orders"), {{QStringLiteral("startDate"), rec::isoText(start.toUTC())},
                                                            {QStringLiteral("staffId"), staffId},
                                                            {QStringLiteral("limit"), QString::number(limit)}});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  // As in getOrdersBefore, no answer must not pass for a staff member without orders.
  if (!reply.answered) throw PosApiException(kFetchFailed, reply);
  co_return parseOrderList(reply);
}

Task<QList<OrderModel>> PosOrders::getActiveOrders() {
  co_return parseOrderList(ApiReply::from(co_await transport_.get(QStringLiteral("orders/active"))));
}

// Any ClientError becomes nullopt, so callers cannot tell an unknown id from a failed request and
// must treat both as "not available".
Task<std::optional<OrderModel>> PosOrders::getOrder(QString id) {
  const QString path = apiPath({QStringLiteral("orders"), id});
  try {
    const Answer answer = co_await transport_.get(path);
    co_return parseOrder(ApiReply::from(answer), QString());
  } catch (const ClientError&) {
    co_return std::nullopt;
  }
}

// Checks the envelope, then the numbers, then each order, then the counts, and throws at the first
// thing that does not fit, so a caller never gets half a page. requestedPageSize is the size the
// caller asked for.
OrdersPage PosOrders::parseOrdersPage(const ApiReply& reply, int requestedPageSize) {
  if (reply.failed) {
    const QJsonObject error = reply.object().value(u"error").toObject();
    const QString message = reply.serverMessage.value_or(QString());
    // These replies point to a server without the page route. Its path has the same shape as
    // getOrder's "orders/<id>", so such a server can look for an order called "page" and answer
    // "Order not found".
    if (json::readInt64(error.value(u"statusCode")) == 404 || message.startsWith(u"Cannot GET") ||
        message == u"Order not found")
      throw PosApiException(QStringLiteral("Update the POS server to load orders in pages."), reply);
    throw PosApiException(refusalText(reply, kPageFailed), reply);
  }
  auto bad = [&]() { return PosApiException(kPageFailed, reply); };
  if (!reply.success || !reply.data.isObject()) throw bad();
  const QJsonObject data = reply.data.toObject();
  const auto total = rec::jsonInteger(data.value(u"total"));
  const auto page = rec::jsonInteger(data.value(u"page"));
  const auto pageSize = rec::jsonInteger(data.value(u"pageSize"));
  if (!data.value(u"items").isArray() || !total || !page || !pageSize) throw bad();
  const QJsonArray items = data.value(u"items").toArray();
  // The numbers must agree with each other and with the request: for a requested size of 20, a
  // reply with pageSize 50 is refused, and so are 15 items with a total of 12.
  if (*total < 0 || *page < 1 || *pageSize < 1 || *pageSize > requestedPageSize || items.size() > *pageSize ||
      items.size() > *total)
    throw bad();
  OrdersPage out;
  out.total = *total;
  out.page = *page;
  try {
    for (const auto& e : items) {
      // Each order needs a non-blank string id here, which is stricter than looksLikeOrder.
      if (!e.isObject() || !e.toObject().value(u"id").isString() ||
          e.toObject().value(u"id").toString().trimmed().isEmpty())
        throw bad();
      out.items.append(OrderModel::fromMap(e.toObject()));
    }
  } catch (const RecordFormatError&) {
    // A record that cannot be read is reported with the same sentence as a malformed page, so
    // callers handle one kind of exception.
    throw bad();
  }
  if (!data.value(u"counts").isObject())
    throw PosApiException(QStringLiteral("Update the POS server to filter orders."), reply);
  const QJsonObject counts = data.value(u"counts").toObject();
  // A count that is not an integer is skipped, so a key may be missing from out.counts and readers
  // must allow for that.
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (const auto n = rec::jsonInteger(it.value())) out.counts.insert(it.key(), *n);
  // Missing levels turn into empty objects, so a reply without this summary leaves earlierOpen
  // unset and is still accepted.
  const QJsonObject earlier = data.value(u"summaries").toObject().value(u"earlierOpen").toObject();
  if (const auto count = rec::jsonInteger(earlier.value(u"count"))) {
    const QJsonValue balance = earlier.value(u"balanceAmount");
    // A null or absent balance counts as 0 below, but a balance of another type, such as a string,
    // refuses the page.
    if (!balance.isNull() && !balance.isUndefined() && !balance.isDouble()) throw bad();
    out.earlierOpen = OrdersEarlierOpen{*count, rec::numberAsMinor(balance).value_or(0)};
  }
  return out;
}

Task<OrdersPage> PosOrders::getOrdersPage(OrdersFilter filter, int page, int pageSize) {
  if (page < 1 || pageSize < 1) throw PosApiException(QStringLiteral("Order page and page size must be positive."));
  QList<QPair<QString, QString>> query = {{QStringLiteral("page"), QString::number(page)},
                                          {QStringLiteral("pageSize"), QString::number(pageSize)}};
  query += filter.toQuery();
  RequestOptions options;
  // A 404 is expected from a server without this route, and parseOrdersPage has its own sentence
  // for it.
  options.silentStatusCodes = {404};
  const QString path = withQuery(QStringLiteral("orders/page"), query);
  Answer answer;
  try {
    answer = co_await transport_.get(path, options);
  } catch (const TransportError&) {
    // No reply exists at this point, so an empty one goes with the exception.
    throw PosApiException(kPageFailed, ApiReply{});
  }
  co_return parseOrdersPage(ApiReply::from(answer), pageSize);
}

// Shared path of the order writes. Any method other than "PUT" is sent as a POST. The arguments
// are taken by value, so the callers can return this task directly without keeping their strings
// alive.
Task<OrderModel> PosOrders::write(QString method, QString path, QJsonObject body, QString fallback) {
  Answer answer;
  try {
    if (method == u"PUT") answer = co_await transport_.put(path, body);
    else answer = co_await transport_.post(path, body);
  } catch (...) {
    // The request may have reached the server even though the answer was lost, so the cached
    // statistics can be stale after a failure too.
    afterWrite();
    throw;
  }
  // Comes before parsing, since parseOrder may throw although the server has already stored the
  // change.
  afterWrite();
  co_return parseOrder(ApiReply::from(answer), fallback);
}

Task<OrderModel> PosOrders::createOrder(QJsonObject body) {
  return write(QStringLiteral("POST"), QStringLiteral("orders"), body, QStringLiteral("Order creation failed"));
}

Task<OrderModel> PosOrders::updateOrder(QString id, QJsonObject body) {
  return write(QStringLiteral("PUT"), apiPath({QStringLiteral("orders"), id}), body,
               QStringLiteral("Order update failed"));
}

Task<QJsonObject> PosOrders::updateOrderStatus(QString id, QString status) {
  const QString path = apiPath({QStringLiteral("orders"), id, QStringLiteral("status")});
  const QJsonObject body{{QStringLiteral("status"), status}};
  const Answer answer = co_await transport_.patch(path, body);
  afterWrite();
  const ApiReply reply = ApiReply::from(answer);
  const QString fallback = QStringLiteral("Order status update failed");
  if (reply.failed || !reply.answered) throw PosApiException(refusalText(reply, fallback), reply);
  // An array payload counts as success even when the success flag is missing; anything else needs
  // the flag.
  if (!reply.success && !reply.payload().isArray()) throw PosApiException(refusalText(reply, fallback), reply);
  if (reply.payload().isObject()) co_return reply.payload().toObject();
  co_return QJsonObject{{QStringLiteral("success"), true}};
}

// A given request function is used in place of the transport's own post; both get the same path
// and body, and the reply is checked the same way.
Task<OrderModel> PosOrders::quoteOrder(QJsonObject body, PostFunction request) {
  const QString path = QStringLiteral("orders/quote");
  Answer answer;
  if (request) answer = co_await request(path, body);
  else answer = co_await transport_.post(path, body);
  const ApiReply reply = ApiReply::from(answer);
  // No answer is a server that is down or hung, not one too old to quote: nothing to update, only to retry.
  if (!reply.answered) throw PosApiException(kQuoteFailed, reply);
  if (reply.failed) throw PosApiException(refusalText(reply, kQuoteTooOld), reply);
  const QJsonObject p = reply.payload().toObject();
  const QString method = p.value(u"taxMethod").toString();
  // parseOrder would accept an object with nothing but items, so the fields that make up the
  // totals are checked first. If only roundingAmount is missing, the quote is refused with
  // kQuoteTooOld instead of showing a wrong total.
  bool complete =
      reply.payload().isObject() && p.value(u"items").isArray() && (method == u"inclusive" || method == u"exclusive");
  for (const char* key :
       {"subtotalAmount", "subtotalExTaxAmount", "taxAmount", "discountAmount", "roundingAmount", "grandTotal"}) {
    const QJsonValue v = p.value(QLatin1String(key));
    complete = complete && v.isDouble() && std::isfinite(v.toDouble());
  }
  if (!complete) throw PosApiException(kQuoteTooOld, reply);
  co_return parseOrder(reply, kQuoteFailed);
}

// The caller supplies the key and should repeat it when retrying the same refund: write() can
// throw after the server has acted, and a new key would make the retry a new request.
Task<OrderModel> PosOrders::refundOrder(QString id, QJsonObject body, QString idempotencyKey) {
  return write(QStringLiteral("POST"), apiPath({QStringLiteral("orders"), id, QStringLiteral("refunds")}),
               withKey(body, idempotencyKey), QStringLiteral("Refund failed"));
}

RefundPreview PosOrders::parseRefundPreview(const ApiReply& reply) {
  const QString failed = QStringLiteral("Unable to preview the refund");
  if (reply.failed || !reply.answered) throw PosApiException(refusalText(reply, failed), reply);
  const QJsonObject data = reply.payload().toObject();
  const std::optional<qint64> refundable = rec::jsonInteger(data.value(u"refundableAmount"));
  const std::optional<qint64> total = rec::jsonInteger(data.value(u"totalAmount"));
  // Both amounts must be whole numbers and allocations must be a list, though the list may be
  // empty. Nothing is filled in by default, as a guessed 0 would look like a real balance.
  if (!refundable || !total || !data.value(u"allocations").isArray()) throw PosApiException(failed, reply);
  RefundPreview out{*refundable, *total, {}};
  for (const QJsonValue& v : data.value(u"allocations").toArray()) {
    const QJsonObject a = v.toObject();
    const std::optional<qint64> amount = rec::jsonInteger(a.value(u"amount"));
    // An entry that is not an object reads as an empty one and is refused here for its missing
    // amount.
    if (!amount) throw PosApiException(failed, reply);
    out.allocations.append({paymentMethodFromServer(a.value(u"paymentMethod").toString()), *amount});
  }
  return out;
}

Task<RefundPreview> PosOrders::previewRefund(QString id, QJsonObject body) {
  // The server reads at most 8 KiB of request line and headers, some two hundred order item ids:
  // a longer selection goes in a body of the refund's own shape, which the preview takes too.
  constexpr qsizetype kLongestPreviewPath = 6000;
  // Without a mode the server answers the refundable balance alone.
  QList<QPair<QString, QString>> query;
  if (body.contains(u"mode")) query.append({QStringLiteral("mode"), body.value(u"mode").toString()});
  if (body.contains(u"amount")) query.append({QStringLiteral("amount"), QString::number(body.value(u"amount").toInteger())});
  if (body.contains(u"items")) {
    QStringList lines;
    for (const QJsonValue& v : body.value(u"items").toArray()) {
      const QJsonObject line = v.toObject();
      // Each line becomes id:quantity and the lines are joined by commas, so two of item a1 and
      // one of b7 give "a1:2,b7:1".
      lines << line.value(u"orderItemId").toString() + u':' + QString::number(line.value(u"quantity").toInteger());
    }
    query.append({QStringLiteral("items"), lines.join(u',')});
  }
  const QString base = apiPath({QStringLiteral("orders"), id, QStringLiteral("refunds"), QStringLiteral("preview")});
  const QString path = withQuery(base, query);
  Answer answer;
  // The length is measured on the finished path, query included. At exactly 6000 characters it is
  // still a GET.
  if (path.size() <= kLongestPreviewPath) {
    answer = co_await transport_.get(path);
  } else {
    QJsonObject asked;
    // Only the three keys the query can carry are copied, so both ways ask the same question and
    // other entries of the refund body stay behind.
    for (const QString& key : {QStringLiteral("mode"), QStringLiteral("amount"), QStringLiteral("items")})
      if (body.contains(key)) asked[key] = body.value(key);
    answer = co_await transport_.post(base, asked);
  }
  co_return parseRefundPreview(ApiReply::from(answer));
}

// Reports success only when the reply contains the order; a bare confirmation makes parseOrder
// throw.
Task<OrderModel> PosOrders::voidOrder(QString id, QJsonObject body, QString idempotencyKey) {
  return write(QStringLiteral("POST"), apiPath({QStringLiteral("orders"), id, QStringLiteral("void")}),
               withKey(body, idempotencyKey), QStringLiteral("Voiding order failed"));
}

Task<OrderModel> PosOrders::voidPayment(QString id, QString paymentId, QJsonObject body, QString idempotencyKey) {
  return write(QStringLiteral("POST"),
               apiPath({QStringLiteral("orders"), id, QStringLiteral("payments"), paymentId, QStringLiteral("void")}),
               withKey(body, idempotencyKey), QStringLiteral("Voiding payment failed"));
}

Task<OrderModel> PosOrders::addPayment(QString id, QJsonObject body, QString idempotencyKey) {
  return write(QStringLiteral("POST"), apiPath({QStringLiteral("orders"), id, QStringLiteral("payments")}),
               withKey(body, idempotencyKey), QStringLiteral("Adding payment failed"));
}

// An unreachable server or a reply without a list gives an empty result, so this summary does not
// block its caller. Malformed entries in a list that did arrive still throw.
Task<QList<MostOrderedItemSummary>> PosOrders::getMostOrderedItems() {
  QList<MostOrderedItemSummary> out;
  const QString path = QStringLiteral("orders/most-ordered?limit=24");
  Answer answer;
  try {
    answer = co_await transport_.get(path);
  } catch (const TransportError&) {
    co_return out;
  }
  const ApiReply reply = ApiReply::from(answer);
  if (!reply.answered || !reply.data.isArray()) co_return out;
  for (const auto& e : reply.data.toArray()) {
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a most-ordered item must be an object"));
    const QJsonValue q = e.toObject().value(u"totalQuantity");
    // The quantity is only checked, not returned: the result keeps the product id alone, in the
    // server's order.
    if (!q.isUndefined() && !q.isNull() && !q.isDouble())
      throw RecordFormatError(QStringLiteral("totalQuantity must be a number"));
    out.append({rec::text(e.toObject().value(u"productId"))});
  }
  co_return out;
}

}  // namespace rv
