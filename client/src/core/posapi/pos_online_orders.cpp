/*
 * Reads the local server's online orders into OnlineOrder values, moves them through their
 * statuses and listens for changes. PosOnlineOrders works with the till's own orders through
 * PosOrders: accepting creates a POS order from posOrderBody and compares totals, completing looks
 * up that order's payment. OnlineOrderStream runs apart from this: reply bytes gather in pending_,
 * whole lines go to OnlineOrderEventParser, and finished events are emitted. Failures, timeouts,
 * cancelling and the server's close all meet in end(), which lets only the first one through.
 */
#include "posapi/pos_online_orders.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include "models/record_json.h"
#include "utils/json.h"
#include "utils/money.h"

namespace rv {

namespace {

// The fallback stands in only when strictIntCut yields nothing: 0 for numbers and amounts, 100 for
// currencyMultiplier.
qint64 integerPart(const QJsonObject& o, const char* key, qint64 fallback = 0) {
  return rec::strictIntCut(o.value(QLatin1String(key)), key).value_or(fallback);
}

// A non-empty string under "error" wins; an empty one, or a value of another type, leaves the
// choice to messageOr.
QString errorText(const ApiReply& reply, const QString& fallback) {
  const QJsonValue error = reply.object().value(u"error");
  if (error.isString() && !error.toString().isEmpty()) return error.toString();
  return reply.messageOr(fallback);
}

}  // namespace

// Empty parts are skipped so that no doubled commas appear: "1 High St", "", "Leeds" gives "1 High
// St, Leeds". The name and contact1 are left out; posOrderBody adds them around this text.
QString OnlineDeliveryAddress::formatted() const {
  QStringList parts;
  for (const QString& p : {firstAddress, secondAddress, city, state, zip, country})
    if (!p.isEmpty()) parts.append(p);
  return parts.join(QStringLiteral(", "));
}

OnlineOrder OnlineOrder::fromJson(const QJsonObject& o) {
  OnlineOrder r;
  r.id = rec::text(o.value(u"id"));
  r.status = rec::text(o.value(u"status"));
  r.currency = rec::text(o.value(u"currency"));
  r.customerName = rec::text(o.value(u"customerName"));
  r.customerNote = rec::text(o.value(u"customerNote"));
  r.paymentStatus = rec::text(o.value(u"paymentStatus"), QStringLiteral("unpaid"));
  r.fulfillmentType = rec::text(o.value(u"fulfillmentType"), QStringLiteral("pickup"));
  r.orderNumber = integerPart(o, "orderNumber");
  r.deliveryFeeMinor = integerPart(o, "deliveryFeeMinor");
  r.totalMinor = integerPart(o, "totalMinor");
  r.currencyMultiplier = integerPart(o, "currencyMultiplier", 100);
  // Without an address object the optional stays unset, and posOrderBody then writes no delivery
  // note.
  if (o.value(u"deliveryAddress").isObject()) {
    const QJsonObject a = o.value(u"deliveryAddress").toObject();
    auto t = [&](const char* key) { return rec::text(a.value(QLatin1String(key))); };
    r.deliveryAddress = OnlineDeliveryAddress{t("name"),  t("firstAddress"), t("secondAddress"), t("city"),
                                              t("state"), t("zip"),          t("country"),       t("contact1")};
  }
  r.customerPhone = rec::optText(o.value(u"customerPhone"));
  r.posOrderId = rec::optText(o.value(u"posOrderId"));
  const QString created = rec::text(o.value(u"createdAt"));
  QDateTime when = QDateTime::fromString(created, Qt::ISODateWithMs);
  if (!when.isValid()) when = QDateTime::fromString(created, Qt::ISODate);
  // A missing or unreadable time becomes the moment of parsing, so createdAt is valid but not
  // proof of when the order was placed.
  r.createdAt = when.isValid() ? when : QDateTime::currentDateTime();
  for (const auto& a : rec::strictList(o.value(u"availableActions"), "availableActions"))
    if (a.isString()) r.availableActions.append(a.toString());
  for (const auto& e : rec::strictList(o.value(u"items"), "items")) {
    // Entries that are not objects are dropped, here and among the add-ons, rather than failing
    // the order.
    if (!e.isObject()) continue;
    const QJsonObject i = e.toObject();
    OnlineOrderItem item;
    item.productId = rec::text(i.value(u"productId"));
    item.productName = rec::text(i.value(u"productName"));
    item.variantId = rec::optText(i.value(u"variantId"));
    item.variantName = rec::optText(i.value(u"variantName"));
    item.quantity = integerPart(i, "quantity");
    item.unitPriceMinor = integerPart(i, "unitPriceMinor");
    item.lineTotalMinor = integerPart(i, "lineTotalMinor");
    for (const auto& a : rec::strictList(i.value(u"addons"), "addons"))
      if (a.isObject()) item.addons.append(a.toObject());
    r.items.append(item);
  }
  return r;
}

QString OnlineOrder::formatMinor(qint64 amount) const {
  // As every other amount on the till's screens: all of the currency's decimals.
  return moneyWithCurrency(amount, currency, currencyMultiplier);
}

QJsonObject OnlineOrder::posOrderBody(const QString& userId, const QString& shiftId) const {
  QStringList notes{QStringLiteral("Online order #%1").arg(orderNumber), QStringLiteral("Customer: ") + customerName};
  if (deliveryAddress)
    notes.append(QStringLiteral("Delivery: ") + deliveryAddress->name + QStringLiteral(": ") +
                 deliveryAddress->formatted() + QStringLiteral(" \u00B7 ") + deliveryAddress->contact1);
  if (!customerNote.isEmpty()) notes.append(QStringLiteral("Note: ") + customerNote);
  QJsonArray lines;
  for (const auto& item : items) {
    // The web price includes the add-ons while the POS line carries them separately, so their sum
    // is taken off: a unit price of 1200 with add-ons of 150 and 50 is sent as 1000.
    qint64 addonsTotal = 0;
    QJsonArray addons;
    for (const auto& a : item.addons) {
      addonsTotal += rec::strictIntCut(a.value(u"priceMinor"), "priceMinor").value_or(0);
      addons.append(QJsonObject{{QStringLiteral("addonId"), a.value(u"id")}, {QStringLiteral("quantity"), 1}});
    }
    lines.append(QJsonObject{{QStringLiteral("productId"), item.productId},
                             {QStringLiteral("variantId"), rec::orNull(item.variantId)},
                             {QStringLiteral("quantity"), item.quantity},
                             {QStringLiteral("price"), item.unitPriceMinor - addonsTotal},
                             {QStringLiteral("addons"), addons}});
  }
  // Any fulfillment type other than "delivery" is sent as a pickup.
  QJsonObject body{{QStringLiteral("onlineOrderId"), id},
                   {QStringLiteral("orderType"),
                    fulfillmentType == u"delivery" ? QStringLiteral("delivery") : QStringLiteral("pickup")},
                   {QStringLiteral("orderChannel"), QStringLiteral("online")},
                   {QStringLiteral("orderContext"), QStringLiteral("counter")},
                   {QStringLiteral("openedByUserId"), userId},
                   {QStringLiteral("shiftId"), shiftId},
                   {QStringLiteral("orderNotes"), notes.join(u'\n')},
                   {QStringLiteral("items"), lines}};
  if (deliveryFeeMinor > 0) body[QStringLiteral("deliveryFee")] = deliveryFeeMinor;
  return body;
}

// Returns an event only on the blank line that closes one. Lines that start with neither "event:"
// nor "data:" are ignored, and the name and data gathered so far stay in place between calls.
std::optional<OnlineOrderStreamEvent> OnlineOrderEventParser::feed(const QString& line) {
  if (line.isEmpty()) {
    std::optional<OnlineOrderStreamEvent> out;
    // A blank line with no data gathered yields nothing, but still resets the name so that it
    // cannot leak into the next event.
    if (!buffer_.isEmpty()) {
      const auto decoded = json::parse(buffer_.toUtf8());
      if (!decoded) throw RecordFormatError(QStringLiteral("An order update was not JSON"));
      const QJsonObject o = decoded->toObject();
      out = OnlineOrderStreamEvent{name_, rec::optText(o.value(u"orderId")), rec::optText(o.value(u"status"))};
    }
    buffer_.clear();
    name_ = QStringLiteral("message");
    return out;
  }
  if (line.startsWith(u"event:")) {
    name_ = line.mid(6).trimmed();
  } else if (line.startsWith(u"data:")) {
    // Several data lines form one payload, joined by line feeds, and are parsed together only at
    // the blank line.
    if (!buffer_.isEmpty()) buffer_ += u'\n';
    QString rest = line.mid(5);
    while (!rest.isEmpty() && rest.front().isSpace()) rest.remove(0, 1);
    buffer_ += rest;
  }
  return std::nullopt;
}

// Parameters are taken by value because the coroutine outlives the call: a reference could dangle
// once it suspends at co_await.
Task<QList<OnlineOrder>> PosOnlineOrders::list(QString status) {
  const QString path = withQuery(QStringLiteral("online-orders"), {{QStringLiteral("status"), status}});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  if (!reply.success || !reply.data.isArray())
    throw PosApiException(errorText(reply, QStringLiteral("Could not load online orders")), reply);
  QList<OnlineOrder> out;
  for (const auto& e : reply.data.toArray())
    if (e.isObject()) out.append(OnlineOrder::fromJson(e.toObject()));
  co_return out;
}

// posOrderId enters the body only when given, so a plain status change sends no such key. The
// result is the order as the server returned it.
Task<OnlineOrder> PosOnlineOrders::update(QString id, QString status, std::optional<QString> posOrderId) {
  const QString path = apiPath({QStringLiteral("online-orders"), id});
  QJsonObject body;
  body[QStringLiteral("status")] = status;
  if (posOrderId) body[QStringLiteral("posOrderId")] = *posOrderId;
  const ApiReply reply = ApiReply::from(co_await transport_.patch(path, body));
  if (!reply.success || !reply.data.isObject())
    throw PosApiException(errorText(reply, QStringLiteral("Could not update online order")), reply);
  co_return OnlineOrder::fromJson(reply.data.toObject());
}

// Returns normally only when the order was accepted; every other outcome throws. A price mismatch
// throws even after a clean undo, so the caller has a sentence to show.
Task<void> PosOnlineOrders::accept(OnlineOrder order, QString userId, QString shiftId) {
  if (userId.isEmpty() || shiftId.isEmpty())
    throw PosApiException(QStringLiteral("Open a shift before accepting online orders"));
  // Only a pending order is claimed first. One passed in with another status, such as "processing"
  // from an earlier try, goes straight to creating the POS order.
  if (order.status == u"pending") co_await update(order.id, QStringLiteral("processing"));
  const OrderModel pos = co_await orders_.createOrder(order.posOrderBody(userId, shiftId));
  // The totals must match to the minor unit: 2500 against 2501 already leads to the void below.
  // The POS id is linked in the same request that sets "accepted".
  if (pos.grandTotal() == order.totalMinor) {
    co_await update(order.id, QStringLiteral("accepted"), pos.id);
    co_return;
  }
  // The catalogue's price differs from the web order's: undo the POS order and reject.
  bool undone = true;
  try {
    QJsonObject voidBody;
    voidBody[QStringLiteral("reason")] = QStringLiteral("Online order price changed before acceptance");
    voidBody[QStringLiteral("voidedByUserId")] = userId;
    voidBody[QStringLiteral("shiftId")] = shiftId;
    // The void comes first, so if it fails the web order's status is left alone. The key is built
    // from the order id and is therefore the same on each attempt for this order.
    co_await orders_.voidOrder(pos.id, voidBody, QStringLiteral("online-price-") + order.id);
    co_await update(order.id, QStringLiteral("pending"));
    co_await update(order.id, QStringLiteral("rejected"));
  } catch (const TaskAbandoned&) {
    // Must come before the catch-all, or an abandoned task would carry on and be reported as a
    // failed undo.
    throw;
  } catch (...) {
    // Any failed step counts, even when the void itself worked, because the two records may then
    // disagree.
    undone = false;
  }
  if (!undone) throw PosApiException(QStringLiteral("Price changed. POS order needs review before retrying."));
  throw PosApiException(QStringLiteral("Price changed. Ask the customer to place a new order."));
}

// Payment is read from the POS order at this moment, not from the web order's own paymentStatus. A
// POS order that getOrder cannot return is treated like an unpaid one.
Task<void> PosOnlineOrders::complete(OnlineOrder order) {
  if (!order.posOrderId || order.posOrderId->isEmpty())
    throw PosApiException(QStringLiteral("This order has no POS record"));
  const auto pos = co_await orders_.getOrder(*order.posOrderId);
  if (pos && pos->paymentStatus == u"paid") {
    co_await update(order.id, QStringLiteral("completed"));
    co_return;
  }
  throw PosApiException(
      QStringLiteral("Take payment in POS before marking this order ") +
      (order.fulfillmentType == u"delivery" ? QStringLiteral("delivered") : QStringLiteral("collected")));
}

// ---- the stream ----

OnlineOrderStream::OnlineOrderStream(QObject* parent) : QObject(parent) {
  headerTimer_.setSingleShot(true);
  idleTimer_.setSingleShot(true);
  connect(&headerTimer_, &QTimer::timeout, this, [this] { end(QStringLiteral("Order updates timed out")); });
  connect(&idleTimer_, &QTimer::timeout, this, [this] { end(QStringLiteral("Order updates timed out")); });
}

OnlineOrderStream::~OnlineOrderStream() {
  ended_ = true;
  // Aborting a reply emits its `finished` at once: disconnected first, so no
  // handler of this stream runs while it is being destroyed.
  releaseReply();
}

// reply_ is cleared before the abort, so a nested call finds nothing to release. deleteLater is
// needed because this can run inside a slot called by that same reply.
void OnlineOrderStream::releaseReply() {
  QNetworkReply* reply = reply_.data();
  reply_.clear();
  if (!reply) return;
  disconnect(reply, nullptr, this, nullptr);
  reply->abort();
  reply->deleteLater();
}

void OnlineOrderStream::start(const QString& url, const QString& bearer) {
  if (bearer.isEmpty()) {
    end(QStringLiteral("POS session unavailable"));
    return;
  }
  auto* manager = new QNetworkAccessManager(this);
  QNetworkRequest request{QUrl(url)};
  request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  request.setRawHeader("Accept", "text/event-stream");
  reply_ = manager->get(request);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &OnlineOrderStream::onHeaders);
  connect(reply_, &QNetworkReply::readyRead, this, &OnlineOrderStream::onData);
  connect(reply_, &QNetworkReply::finished, this, &OnlineOrderStream::onFinished);
  // Covers the wait for headers only; onHeaders stops it and hands over to the idle timer.
  headerTimer_.start(kHeaderTimeoutMs);
}

// Emits finished with an empty error, the same as a close by the server; does nothing once the
// stream has ended.
void OnlineOrderStream::cancel() { end(QString()); }

void OnlineOrderStream::onFinished() {
  // A listener may let go of the stream on any signal: stop at once when it went.
  const QPointer<OnlineOrderStream> self(this);
  // A reply that fails before any headers arrive gets its status check here, and so ends with an
  // error instead of an empty one.
  if (!headersSeen_) onHeaders();
  if (!self || ended_) return;
  // Drains bytes still unread before the end is announced. A last line without a line end is not
  // delivered.
  onData();
  if (!self || ended_) return;
  end(QString());
}

void OnlineOrderStream::onHeaders() {
  if (headersSeen_ || ended_ || !reply_) return;
  headersSeen_ = true;
  headerTimer_.stop();
  // Without an HTTP response the attribute is empty and reads as 0, which the check below refuses.
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray type = reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray();
  // Only the start of the type is compared, so "text/event-stream; charset=utf-8" passes.
  if (status != 200 || !type.startsWith("text/event-stream")) {
    end(QStringLiteral("Order updates are unavailable"));
    return;
  }
  idleTimer_.start(kIdleTimeoutMs);
}

void OnlineOrderStream::onData() {
  if (ended_ || !reply_ || !headersSeen_) return;
  const QByteArray chunk = reply_->readAll();
  if (chunk.isEmpty()) return;
  // Any bytes restart the timer, including lines the parser ignores, so a quiet stream stays open
  // as long as something arrives within the idle limit.
  idleTimer_.start(kIdleTimeoutMs);
  pending_ += chunk;
  // Lines end at LF, CR or CRLF; a CR at the end of a chunk may be followed by its LF in the next.
  qsizetype start = 0;
  for (qsizetype i = 0; i < pending_.size(); ++i) {
    const char c = pending_[i];
    if (c != '\n' && c != '\r') continue;
    // The LF of a CRLF is swallowed here; taken as a line of its own it would read as blank and
    // close the event too early. The flag outlives the call, so this also works across chunks.
    if (c == '\n' && lastWasCarriageReturn_ && i == start) {
      lastWasCarriageReturn_ = false;
      start = i + 1;
      continue;
    }
    lastWasCarriageReturn_ = c == '\r';
    // Decoding waits for a whole line, so a character split between two chunks is joined before it
    // is read.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString line = decoder.decode(pending_.mid(start, i - start));
    if (decoder.hasError()) {
      end(QStringLiteral("Order updates were not readable"));
      return;
    }
    start = i + 1;
    std::optional<OnlineOrderStreamEvent> event;
    try {
      event = parser_.feed(line);
    } catch (const RecordFormatError& e) {
      end(e.message());
      return;
    }
    if (event) {
      const QPointer<OnlineOrderStream> self(this);
      emit eventReceived(*event);
      // The listener may have deleted the stream, so not even ended_ may be read before this
      // check.
      if (!self) return;
    }
    // A listener may also have cancelled; the lines left in the chunk are then dropped.
    if (ended_) return;
  }
  // Keeps only the unfinished line: after "data: {}", two line feeds and "da", start is 10 and
  // "da" waits for the next chunk.
  pending_.remove(0, start);
}

void OnlineOrderStream::end(const QString& error) {
  if (ended_) return;
  ended_ = true;
  endError_ = error;
  headerTimer_.stop();
  idleTimer_.stop();
  releaseReply();
  // Must stay the last step, since a listener may delete the stream here. State is already
  // settled, so hasEnded and endError answer correctly inside the slot.
  emit finished(error);
}

}  // namespace rv
