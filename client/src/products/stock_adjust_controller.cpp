/*
 * Keeps the count as text and derives the rest from it: newStock() parses the text, and the
 * difference, the limit notice, canSave() and result() start from that number, so they agree with
 * each other.
 */
#include "products/stock_adjust_controller.h"

#include "products/product_rules.h"

namespace rv {

void StockAdjustController::setCurrentStock(qint64 v) {
  current_ = v;
  if (!edited_ && !initial_) count_ = QString::number(v);
  emit changed();
}

void StockAdjustController::setInitialCount(const QVariant& v) {
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  // A value that is not a number clears the initial count, and the field falls back to the current
  // stock.
  initial_ = v.isValid() && ok ? std::optional<qint64>(n) : std::nullopt;
  if (!edited_) count_ = QString::number(initial_.value_or(current_));
  emit changed();
}

void StockAdjustController::setCountText(const QString& t) {
  QString digits;
  for (QChar c : t)
    if (c >= u'0' && c <= u'9') digits.append(c);
  // Set even when the digits stay the same; from here on the two setters above leave the text
  // alone.
  edited_ = true;
  if (digits == count_) {
    emit changed();  // the field shows the filtered text again
    return;
  }
  count_ = digits;
  emit changed();
}

void StockAdjustController::setReasonIndex(int i) {
  if (i < -1 || i >= products::stockReasons().size() || i == reason_) return;
  reason_ = i;
  emit changed();
}

void StockAdjustController::setNoteText(const QString& t) {
  const QString cut = t.left(kNoteMax);
  if (cut == note_) return;
  note_ = cut;
  emit changed();
}

QStringList StockAdjustController::reasonLabels() const {
  QStringList out;
  for (const auto& r : products::stockReasons()) out.append(r.label);
  return out;
}

std::optional<qint64> StockAdjustController::newStock() const {
  // The initial text may hold a stored negative count until it is edited.
  return products::wholeNumber(count_.trimmed(), !edited_);
}

QString StockAdjustController::differenceText() const {
  const auto n = newStock();
  if (!n || *n == current_) return {};
  // With 10 in stock, a count of 12 gives "+2" and 4 gives "-6".
  const qint64 d = *n - current_;
  return d > 0 ? QStringLiteral("+") + QString::number(d) : QString::number(d);
}

bool StockAdjustController::differenceUp() const {
  const auto n = newStock();
  return n && *n > current_;
}

bool StockAdjustController::canSave() const {
  const auto n = newStock();
  return n && *n != current_ && reason_ >= 0 && limitText().isEmpty();
}

QString StockAdjustController::limitText() const {
  const auto n = newStock();
  // An unchanged count gives no notice, even when the stored one is past the limit.
  if (!n || *n == current_ || (*n <= kMaxStock && *n >= -kMaxStock)) return {};
  return QStringLiteral("A stock count can be at most %1").arg(kMaxStock);
}

QVariant StockAdjustController::result() const {
  // Past this check there is a number and a chosen reason, which the dereference and the at()
  // below rely on.
  if (!canSave()) return {};
  return QVariantMap{{QStringLiteral("stock"), *newStock()},
                     {QStringLiteral("reason"), products::stockReasons().at(reason_).value},
                     {QStringLiteral("note"), note_}};
}

}  // namespace rv
