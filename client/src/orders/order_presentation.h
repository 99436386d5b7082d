#pragma once
// How an order's state is worded and coloured on the order screens, and how
// many units of a line can still be returned. Pure functions of the order
// record: nothing here talks to the server. What a refund gives back is never
// worked out here: the refund dialog asks the server (see RefundDialogController).
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <exception>

#include "models/order.h"

namespace rv::orders {

enum class Tone { positive, negative, partial, closed, neutral };
QColor toneColor(Tone tone);

struct OrderStatusInfo {
  QString label;
  Tone tone = Tone::neutral;

  static OrderStatusInfo of(const OrderModel& order);
  // Paid by the server's word, or a positive net total with nothing left due.
  static bool isPaid(const OrderModel& order);
  static bool isClosed(const OrderModel& order);
};

// The tone of a raw status text: closed states green, voided and cancelled red, the rest blue grey.
QColor statusChipColor(const QString& status);
// "partially_refunded" -> "Partially refunded", "OPEN" -> "Open", blanks -> "".
QString keyToWords(const QString& key);
// "Paid", "Partial" or "Unpaid" from the paid amount against the grand total.
QString fallbackPaymentWord(const OrderModel& order);

// The two-line status cell of the orders table. A paid order with a partial
// refund reads "Partially refunded".
struct StatusCell {
  QString icon;  // paid, partial, refunded, voided, none
  QColor paymentColor;
  QString statusLine;
  QColor statusColor;
  QString paymentLine;
  static StatusCell of(const OrderModel& order, const QString& fallbackWord);
};

// The currency code, a blank and the display price ("AED 12.5").
QString moneyText(qint64 amount, const QString& currency, qint64 multiplier);
// 3 for a whole quantity, else rounded to two decimals without trailing zeros.
QString quantityText(double quantity);

// The sentence a refused or failed step shows: the message of the client's
// own failures (an API refusal carries the server's message), else the
// failure's standard text.
QString refusalText(const std::exception_ptr& failure);

// ---- refunds ----

// Units of the line already refunded, over all of the order's refunds.
qint64 refundedQuantityFor(const OrderModel& order, const QString& itemId);
// Units that may still come back: the ordered quantity rounded to a whole
// number, less the refunded units, never below 0.
qint64 remainingRefundableQuantity(const OrderModel& order, const OrderItemModel& line);

}  // namespace rv::orders
