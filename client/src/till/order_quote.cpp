/*
 * Turns a cart into a JSON payload, has the server price it after a short pause, and derives the
 * published quote, error and loading state from the answer. setInputs builds the payload and its
 * text key, schedule arms the timer, send stores the reply in result_, and derive works out what
 * the views read. Two guards keep carts apart: the serial drops replies to superseded requests,
 * and the key tells whether the stored reply belongs to the current cart.
 */
#include "till/order_quote.h"

#include <cmath>

#include <QJsonDocument>

#include <algorithm>

#include "posapi/api_reply.h"
#include "services/billing_stores.h"

namespace rv {

QuoteInputs quoteInputsOf(const BillingLayoutData& data) {
  QuoteInputs in;
  in.orderId = data.editingOrderId;
  in.applyRounding = data.applyRounding;
  in.deliveryPersonId = data.deliveryPersonId;
  in.discountPercent = data.discountPercent;
  in.lines = data.items;
  in.notes = data.notes;
  in.discountAmount = data.discountAmount;
  in.orderType = data.orderType;
  in.customer = data.customer;
  in.table = data.table;
  return in;
}

OrderQuote::OrderQuote(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDebounceMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (payload_) send(serial_, *payload_, key_).detach();
  });
}

void OrderQuote::setServices(AppServices* services) {
  if (services_ == services) return;
  services_ = services;
  emit servicesChanged();
  // A cart set before the services left no schedule record, because schedule() returns first
  // without them. This call therefore sends it now.
  schedule();
  derive();
}

void OrderQuote::setData(const BillingLayoutData& data) {
  data_ = data;
  emit inputsChanged();
  setInputs(quoteInputsOf(data_));
}

void OrderQuote::setInputs(const QuoteInputs& inputs) {
  buildError_.reset();
  payload_.reset();
  try {
    payload_ = buildQuotePayload(inputs);
  } catch (const ClientError& e) {
    buildError_ = e.message();
  }
  // QJsonObject keeps its keys sorted, so equal payloads give equal text. A cart whose payload
  // could not be built gets "null", which no object serialises to.
  key_ = payload_ ? QString::fromUtf8(QJsonDocument(*payload_).toJson(QJsonDocument::Compact))
                  : QStringLiteral("null");
  quotable_ = std::any_of(inputs.lines.cbegin(), inputs.lines.cend(),
                          [](const OrderItemModel& l) { return l.quantity > 0; });
  schedule();
  derive();
}

void OrderQuote::schedule() {
  if (!services_) return;
  // Setting an unchanged cart again must not restart the pause or discard a request under way. The
  // retry counter is compared too, so that retry() gets through with the same key.
  if (scheduledOnce_ && scheduledKey_ == key_ && scheduledRetry_ == retryCounter_ && scheduledQuotable_ == quotable_)
    return;
  scheduledOnce_ = true;
  scheduledKey_ = key_;
  scheduledRetry_ = retryCounter_;
  scheduledQuotable_ = quotable_;
  // Supersedes the request scheduled before: its timer stops, its answer is dropped.
  ++serial_;
  timer_.stop();
  // An emptied cart starts no request, yet the serial has already moved on, so a late answer for
  // the old cart is dropped as well.
  if (quotable_ && payload_) timer_.start();
}

Task<void> OrderQuote::send(int serial, QJsonObject payload, QString key) {
  Result result;
  result.key = key;
  try {
    result.quote = co_await services_->api<BillingStores>().orders().quoteOrder(payload);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (const PosApiException& e) {
    result.error = e.message();
    result.finalError = PosOrders::isFinalRefusal(e);
  } catch (...) {
    result.error = QStringLiteral("Unable to calculate totals. Retry.");
  }
  // If request 4 is still out when a newer cart is scheduled as 5, answer 4 ends here and result_
  // stays untouched.
  if (serial != serial_) co_return;
  result_ = std::move(result);
  derive();
}

void OrderQuote::derive() {
  // result_ outlives a change of cart. If A is quoted, then changed to B and back before B is
  // answered, A matches at once and shows without loading while it is asked again.
  const bool matches = result_ && result_->key == key_;
  quote_.reset();
  if (quotable_ && matches && !buildError_ && result_->quote) quote_ = result_->quote;
  if (quote_) lastGood_ = quote_;
  if (!quotable_) lastGood_.reset();
  isLoading_ = quotable_ && !buildError_ && !matches;
  if (quote_) display_ = quote_;
  else if (isLoading_) display_ = lastGood_;
  else display_.reset();
  finalError_ = false;
  if (buildError_) error_ = buildError_;
  else if (matches) {
    error_ = result_->error;
    finalError_ = result_->finalError;
  } else error_.reset();
  emit stateChanged();
}

void OrderQuote::retry() {
  // Without a result nothing matches, so derive() clears the error and returns to loading with the
  // last good quote on display.
  result_.reset();
  ++retryCounter_;
  schedule();
  derive();
}

QVariantList OrderQuote::lines() const {
  QVariantList out;
  if (!display_) return out;
  for (const auto& line : display_->items) out.append(cartLineToVariant(line));
  return out;
}

namespace {
QString rateText(double rate) {
  return rate == std::floor(rate) ? QString::number(qint64(rate)) : QString::number(rate, 'f', 2);
}
}  // namespace

QString taxLineLabel(const QString& name, double rate) {
  const QString percent = rateText(rate) + QLatin1Char('%');
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Tax (") + percent + QLatin1Char(')');
  if (trimmed.contains(percent)) return trimmed;
  return trimmed + QStringLiteral(" (") + percent + QLatin1Char(')');
}

QVariantList OrderQuote::taxLines() const {
  QVariantList out;
  if (!display_) return out;
  for (const AggregatedTaxLine& t : aggregateOrderTaxLines(display_->items)) {
    out.append(QVariantMap{{QStringLiteral("name"), t.taxName},
                           {QStringLiteral("rate"), t.rate},
                           {QStringLiteral("rateText"), rateText(t.rate)},
                           {QStringLiteral("label"), taxLineLabel(t.taxName, t.rate)},
                           {QStringLiteral("amount"), t.amount}});
  }
  return out;
}

}  // namespace rv
