/*
 * Converts between minor units and decimal text in 128-bit integers. Text goes through
 * parseDecimal into a sign, a digit string read as one integer, and a scale; display and the
 * parsing function then do one rounded division on the magnitude and put the sign back last. The
 * two input helpers at the end work on raw text and share nothing with the conversions.
 */
#include "utils/money.h"

#include <QRegularExpression>

namespace rv {
namespace {

using i128 = __int128;

// The value is digits / 10^scale: "-12.50" is held as negative, 1250 and 2.
struct Decimal {
  bool negative = false;
  i128 digits = 0;  // the number without its point
  int scale = 0;    // digits after the point
};

std::optional<Decimal> parseDecimal(QString text) {
  text = text.trimmed().remove(u',');
  // Without the Unicode option \d matches ASCII digits only, which the subtraction of '0' below
  // relies on.
  static const QRegularExpression kNumber(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
  const auto m = kNumber.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString whole = m.captured(2), frac = m.captured(3);
  // The pattern also matches "", "-" and "."; they hold no digit and are refused here, while ".5"
  // and "5." pass.
  if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
  // Keeps digits below 10^30, well inside a signed 128-bit integer (about 1.7 * 10^38).
  if (whole.size() + frac.size() > 30) return std::nullopt;
  Decimal d;
  d.negative = m.captured(1) == u"-";
  for (QChar c : whole + frac) d.digits = d.digits * 10 + (c.unicode() - '0');
  d.scale = int(frac.size());
  return d;
}

i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// numerator / denominator rounded half away from zero (both positive).
i128 roundDiv(i128 num, i128 den) { return (num + den / 2) / den; }

// The exponent when m is an exact power of ten, else -1: 100 gives 2, 1 gives 0, 250 stops at 25
// and gives -1.
int powerOfTen(qint64 m) {
  int n = 0;
  while (m > 1 && m % 10 == 0) {
    m /= 10;
    ++n;
  }
  return m == 1 ? n : -1;
}

QString format(bool negative, i128 magnitude, int decimals, bool trim) {
  const i128 unit = pow10(decimals);
  QString whole = QString::number(qint64(magnitude / unit));
  QString frac = decimals > 0 ? QString::number(qint64(magnitude % unit)).rightJustified(decimals, u'0') : QString();
  if (trim) {
    while (frac.endsWith(u'0')) frac.chop(1);
  }
  QString out = frac.isEmpty() ? whole : whole + u'.' + frac;
  if (negative && magnitude != 0) out.prepend(u'-');
  return out;
}

// With 1999 minor units and multiplier 250, decimals falls back to 2: 199900 / 250 = 799.6 rounds
// to 800, shown as "8.00", or "8" when trimmed.
QString display(bool negative, i128 minorDigits, int minorScale, qint64 multiplier, bool trim) {
  if (multiplier <= 0) multiplier = 100;
  const int p = powerOfTen(multiplier);
  const int decimals = p >= 0 ? p : 2;
  // value = minorDigits / 10^minorScale / multiplier, shown with `decimals` places.
  const i128 num = minorDigits * pow10(decimals);
  const i128 den = pow10(minorScale) * multiplier;
  return format(negative, roundDiv(num, den), decimals, trim);
}

}  // namespace

QString toDisplayPrice(qint64 amount, qint64 multiplier, bool trimTrailingZeros) {
  const bool negative = amount < 0;
  // Widened before negating, because the lowest qint64 has no positive counterpart in 64 bits.
  const i128 magnitude = negative ? -i128(amount) : i128(amount);
  return display(negative, magnitude, 0, multiplier, trimTrailingZeros);
}

QString toDisplayPrice(const QString& amountText, qint64 multiplier, bool trimTrailingZeros) {
  const auto d = parseDecimal(amountText);
  if (!d) return toDisplayPrice(qint64(0), multiplier, trimTrailingZeros);
  return display(d->negative, d->digits, d->scale, multiplier, trimTrailingZeros);
}

std::optional<qint64> tryParseDisplayAmountToMinorUnits(const QString& text, qint64 multiplier) {
  if (multiplier <= 0) multiplier = 100;
  const auto d = parseDecimal(text);
  if (!d) return std::nullopt;
  // "12.345" at multiplier 100 becomes 1234500 / 1000 = 1234.5 and rounds to 1235.
  const i128 magnitude = roundDiv(d->digits * multiplier, pow10(d->scale));
  // Checked before narrowing, which would otherwise drop the high bits and yield a wrong amount.
  if (magnitude > i128(std::numeric_limits<qint64>::max())) return std::nullopt;
  return d->negative ? -qint64(magnitude) : qint64(magnitude);
}

bool acceptsDecimalInput(const QString& text, int decimals) {
  if (text.isEmpty()) return true;
  static const QRegularExpression kShape(QStringLiteral("^\\d*\\.?\\d*$"));
  if (!kShape.match(text).hasMatch()) return false;
  const qsizetype point = text.indexOf(u'.');
  // With decimals at 0 a trailing point still passes, since no digit follows it in "5.".
  return point < 0 || text.size() - point - 1 <= decimals;
}

QString numericKeypadApply(const QString& text, const QString& key) {
  // On empty text left(-1) returns the whole string, which is empty, so backspace does nothing.
  if (key == u"backspace") return text.left(text.size() - 1);
  if (key == u".") return text.contains(u'.') ? text : text + u'.';
  if (key.size() == 1 && key[0].isDigit()) return text + key;
  return text;
}

}  // namespace rv
