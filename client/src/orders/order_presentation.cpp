/*
 * Turns an order record into the words, icons and colours that the order screens show, and counts
 * how many units of a line can still be returned. Raw status texts are trimmed and lowercased
 * before they are compared, then mapped to a tone, and the tone to a theme colour. The functions
 * keep no state, so the same record gives the same wording on each call. Checks run from the
 * strongest state to the weakest, which makes their order part of the result.
 */
#include "orders/order_presentation.h"

#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv::orders {

namespace presentation_text {

QString lower(const QString& s) { return s.trimmed().toLower(); }

}  // namespace presentation_text

using namespace presentation_text;

QColor toneColor(Tone tone) {
  switch (tone) {
    case Tone::positive: return Theme::orderPaid();
    case Tone::negative: return Theme::danger();
    case Tone::partial: return Theme::orderPartlyPaid();
    case Tone::closed: return Theme::orderCompleted();
    case Tone::neutral: break;
  }
  return Theme::orderOpen();
}

bool OrderStatusInfo::isClosed(const OrderModel& order) {
  const QString s = lower(order.status);
  return s == u"closed" || s == u"completed";
}

bool OrderStatusInfo::isPaid(const OrderModel& order) {
  // The server's word wins even when the amounts disagree. Otherwise the net total must be above
  // zero, so an order worth nothing does not count as paid merely because nothing is due.
  if (lower(order.paymentStatus) == u"paid") return true;
  // Minor units are whole numbers here, so "at most 0.009" is "nothing due".
  return order.netTotal() > 0 && order.balanceDue() <= 0;
}

// The first match wins. A voided order that was fully paid reads "Voided", and refunds are tested
// before closed and paid because a partly refunded order can still be marked paid. A blank refund
// status is taken as "none".
OrderStatusInfo OrderStatusInfo::of(const OrderModel& order) {
  const QString status = lower(order.status);
  const QString refund = order.refundStatus.trimmed().isEmpty() ? QStringLiteral("none") : lower(order.refundStatus);
  if (order.isVoided()) return {QStringLiteral("Voided"), Tone::negative};
  if (status == u"cancelled") return {QStringLiteral("Cancelled"), Tone::negative};
  if (refund == u"full") return {QStringLiteral("Refunded"), Tone::negative};
  if (refund == u"partial") return {QStringLiteral("Partly refunded"), Tone::partial};
  if (isClosed(order)) return {QStringLiteral("Completed"), Tone::positive};
  if (isPaid(order)) return {QStringLiteral("Paid"), Tone::positive};
  if (order.paidAmount > 0) return {QStringLiteral("Partly paid"), Tone::partial};
  return {QStringLiteral("Unpaid"), Tone::negative};
}

QColor statusChipColor(const QString& status) {
  const QString s = lower(status);
  if (s == u"closed" || s == u"completed") return toneColor(Tone::closed);
  if (s == u"voided" || s == u"cancelled") return toneColor(Tone::negative);
  return toneColor(Tone::neutral);
}

QString keyToWords(const QString& key) {
  QString s = key.trimmed();
  s.replace(QLatin1Char('_'), QLatin1Char(' '));
  if (s.isEmpty()) return {};
  return s.left(1).toUpper() + s.mid(1).toLower();
}

// With a grand total of 1000, 400 paid gives "Partial" and 1000 gives "Paid". A total of zero
// gives "Unpaid" whatever was paid, since both tests need a total above the compared amount or
// above zero.
QString fallbackPaymentWord(const OrderModel& order) {
  const qint64 total = order.grandTotal();
  if (total > 0 && order.paidAmount >= total) return QStringLiteral("Paid");
  if (order.paidAmount > 0 && order.paidAmount < total) return QStringLiteral("Partial");
  return QStringLiteral("Unpaid");
}

StatusCell StatusCell::of(const OrderModel& order, const QString& fallbackWord) {
  StatusCell cell;
  // The fallback word is lowercased into the same key space as the server's statuses, so "Partial"
  // becomes "partial" and takes the same branch below. It is used only when the server sent no
  // payment status.
  QString key = order.paymentStatus.trimmed().isEmpty() ? fallbackWord.toLower() : lower(order.paymentStatus);
  // The server keeps a partly refunded order "paid"; its refund status tells the rest.
  if (key == u"paid" && lower(order.refundStatus) == u"partial") key = QStringLiteral("partially_refunded");
  if (key == u"paid") {
    cell.icon = QStringLiteral("paid");
    cell.paymentColor = toneColor(Tone::positive);
  } else if (key == u"partial" || key == u"partially_paid") {
    cell.icon = QStringLiteral("partial");
    cell.paymentColor = toneColor(Tone::partial);
  } else if (key == u"refunded") {
    cell.icon = QStringLiteral("refunded");
    cell.paymentColor = toneColor(Tone::negative);
  } else if (key == u"voided") {
    cell.icon = QStringLiteral("voided");
    cell.paymentColor = toneColor(Tone::negative);
  } else {
    cell.icon = QStringLiteral("none");
    cell.paymentColor = toneColor(Tone::negative);
  }
  const QString words = keyToWords(order.status);
  cell.statusLine = words.isEmpty() ? QStringLiteral("Open") : words;
  cell.statusColor = statusChipColor(order.status);
  // keyToWords would turn these two keys into "Partial" and "Partially paid"; both are worded
  // alike here.
  cell.paymentLine =
      (key == u"partial" || key == u"partially_paid") ? QStringLiteral("Partly paid") : keyToWords(key);
  return cell;
}

QString moneyText(qint64 amount, const QString& currency, qint64 multiplier) {
  return moneyWithCurrency(amount, currency, multiplier);
}

QString quantityText(double quantity) { return formatNumberToFixed(quantity).toString(); }

// Needs a non-null failure, as rethrowing is the way to get at its type. A failure that is neither
// of the two caught types passes on to the caller.
QString refusalText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// Sums over every refund, since one line may be returned in several steps. Refund lines that carry
// no order item id are left out of the sum.
qint64 refundedQuantityFor(const OrderModel& order, const QString& itemId) {
  qint64 sum = 0;
  for (const OrderRefundInfo& r : order.refunds)
    for (const OrderRefundLineInfo& l : r.lines)
      if (l.orderItemId && *l.orderItemId == itemId) sum += l.quantity;
  return sum;
}

// An ordered 2.5 rounds to 3, so with 1 unit refunded 2 remain; with 4 refunded the result is 0,
// not -1.
qint64 remainingRefundableQuantity(const OrderModel& order, const OrderItemModel& line) {
  const qint64 ordered = qint64(std::llround(line.quantity));
  return std::max<qint64>(0, ordered - refundedQuantityFor(order, line.id));
}

}  // namespace rv::orders
