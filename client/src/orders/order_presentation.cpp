#include "orders/order_presentation.h"

#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv::orders {

namespace presentation_text {

QString lower(const QString& s) { return s.trimmed().toLower(); }

// A quantity in thousandths; quantities carry at most three decimals.
qint64 thousandths(double quantity) {
  if (!std::isfinite(quantity)) return 0;
  return qint64(std::llround(quantity * 1000.0));
}

// numerator / denominator rounded half away from zero (denominator > 0).
qint64 divideRounded(__int128 numerator, __int128 denominator) {
  const bool negative = numerator < 0;
  const __int128 n = negative ? -numerator : numerator;
  const __int128 q = (n * 2 + denominator) / (denominator * 2);
  return qint64(negative ? -q : q);
}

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
  if (lower(order.paymentStatus) == u"paid") return true;
  // Minor units are whole numbers here, so "at most 0.009" is "nothing due".
  return order.netTotal() > 0 && order.balanceDue() <= 0;
}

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

QString fallbackPaymentWord(const OrderModel& order) {
  const qint64 total = order.grandTotal();
  if (total > 0 && order.paidAmount >= total) return QStringLiteral("Paid");
  if (order.paidAmount > 0 && order.paidAmount < total) return QStringLiteral("Partial");
  return QStringLiteral("Unpaid");
}

StatusCell StatusCell::of(const OrderModel& order, const QString& fallbackWord) {
  StatusCell cell;
  const QString key = order.paymentStatus.trimmed().isEmpty() ? fallbackWord.toLower() : lower(order.paymentStatus);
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
  cell.paymentLine =
      (key == u"partial" || key == u"partially_paid") ? QStringLiteral("Partly paid") : keyToWords(key);
  return cell;
}

QString moneyText(qint64 amount, const QString& currency, qint64 multiplier) {
  return currency + QLatin1Char(' ') + toDisplayPrice(amount, multiplier);
}

QString quantityText(double quantity) { return formatNumberToFixed(quantity).toString(); }

QString refusalText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

QList<PaymentAllocation> computeRefundAllocations(const OrderModel& order, qint64 amount) {
  QList<OrderPaymentInfo> sorted = order.payments;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const OrderPaymentInfo& a, const OrderPaymentInfo& b) { return a.paidAt > b.paidAt; });
  QList<PaymentAllocation> lines;
  qint64 remaining = amount;
  for (const OrderPaymentInfo& p : sorted) {
    if (p.kind != u"payment" || lower(p.status) != u"completed") continue;
    qint64 reversed = 0;
    for (const OrderPaymentInfo& other : order.payments) {
      if (other.reversedPaymentId && *other.reversedPaymentId == p.id && lower(other.status) == u"completed")
        reversed += other.amount;
    }
    const qint64 reversible = std::max<qint64>(0, p.amount - reversed);
    if (reversible == 0 || remaining <= 0) continue;
    const qint64 take = std::min(reversible, remaining);
    lines.append({take, paymentMethodLabel(p.paymentMethod)});
    remaining -= take;
  }
  return lines;
}

qint64 refundedQuantityFor(const OrderModel& order, const QString& itemId) {
  qint64 sum = 0;
  for (const OrderRefundInfo& r : order.refunds)
    for (const OrderRefundLineInfo& l : r.lines)
      if (l.orderItemId && *l.orderItemId == itemId) sum += l.quantity;
  return sum;
}

qint64 remainingRefundableQuantity(const OrderModel& order, const OrderItemModel& line) {
  const qint64 ordered = qint64(std::llround(line.quantity));
  return std::max<qint64>(0, ordered - refundedQuantityFor(order, line.id));
}

qint64 refundLineValue(const OrderItemModel& line) {
  if (line.serverTotalAmount) return *line.serverTotalAmount;
  if (line.lineTotal > 0) return line.lineTotal;
  return line.subtotal() - line.discount + line.taxTotal();
}

qint64 itemRefundAmount(const OrderItemModel& line, qint64 selected) {
  const qint64 ordered = thousandths(line.quantity);
  if (selected <= 0 || ordered <= 0) return 0;
  const qint64 share = std::min<qint64>(selected * 1000, ordered);
  return divideRounded(__int128(refundLineValue(line)) * share, ordered);
}

qint64 selectedItemsRefund(const OrderModel& order, const QMap<QString, qint64>& selection) {
  qint64 sum = 0;
  for (const OrderItemModel& line : order.items) sum += itemRefundAmount(line, selection.value(line.id, 0));
  return sum;
}

}  // namespace rv::orders
