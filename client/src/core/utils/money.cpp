#include "utils/money.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace rv {
namespace {

using i128 = __int128;

struct Decimal {
  bool negative = false;
  i128 digits = 0;  // the number without its point
  int scale = 0;    // digits after the point
};

i128 pow10(int n);

// The accepted decimal syntax: optional sign, ASCII digits with at most one
// point (a digit on at least one side), an optional exponent. Digits of other
// scripts are refused rather than misread.
std::optional<Decimal> parseDecimal(QString text, bool allowExponent = false) {
  text = text.trimmed().remove(u',');
  static const QRegularExpression kNumber(
      QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,4}))?$"));
  const auto m = kNumber.match(text);
  if (!m.hasMatch()) return std::nullopt;
  if (!allowExponent && !m.captured(4).isEmpty()) return std::nullopt;
  QString whole = m.captured(2), frac = m.captured(3);
  if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
  int exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  // Leading zeros carry nothing; dropping them keeps long zero-padded input in range.
  while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
  Decimal d;
  d.negative = m.captured(1) == u"-";
  QString digits = whole + frac;
  int scale = int(frac.size()) - exponent;
  while (scale < 0) {
    digits += u'0';
    ++scale;
  }
  while (scale > 0 && digits.endsWith(u'0')) {
    digits.chop(1);
    --scale;
  }
  while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
  // 20 digits hold every 64-bit amount; the bounds keep the 128-bit
  // products below free of overflow for any multiplier.
  if (digits.isEmpty()) digits = QStringLiteral("0");
  if (digits.size() > 20 || scale > 18) return std::nullopt;
  for (QChar c : digits) d.digits = d.digits * 10 + (c.unicode() - '0');
  d.scale = scale;
  return d;
}

i128 pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// numerator / denominator rounded half away from zero (both positive).
i128 roundDiv(i128 num, i128 den) { return (num + den / 2) / den; }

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
  const i128 magnitude = negative ? -i128(amount) : i128(amount);
  return display(negative, magnitude, 0, multiplier, trimTrailingZeros);
}

QString toDisplayPrice(const QString& amountText, qint64 multiplier, bool trimTrailingZeros) {
  const auto d = parseDecimal(amountText);
  if (!d) return toDisplayPrice(qint64(0), multiplier, trimTrailingZeros);
  return display(d->negative, d->digits, d->scale, multiplier, trimTrailingZeros);
}

QString moneyFigure(qint64 amount, qint64 multiplier) {
  QString text = toDisplayPrice(amount, multiplier, false);
  // Thousands grouped with commas, as the exported sheets write money; typed amounts read
  // them back, since the parser drops commas.
  const qsizetype digitsStart = text.startsWith(u'-') ? 1 : 0;
  qsizetype point = text.indexOf(u'.');
  if (point < 0) point = text.size();
  for (qsizetype at = point - 3; at > digitsStart; at -= 3) text.insert(at, u',');
  return text;
}

QString moneyWithCurrency(qint64 amount, const QString& currencyCode, qint64 multiplier) {
  return currencyCode + QLatin1Char(' ') + moneyFigure(amount, multiplier);
}

QString amountFieldText(qint64 amount, qint64 multiplier) { return toDisplayPrice(amount, multiplier, false); }

std::optional<qint64> tryParseDisplayAmountToMinorUnits(const QString& text, qint64 multiplier) {
  if (multiplier <= 0) multiplier = 100;
  const auto d = parseDecimal(text);
  if (!d) return std::nullopt;
  if (d->digits > std::numeric_limits<i128>::max() / multiplier) return std::nullopt;
  const i128 magnitude = roundDiv(d->digits * multiplier, pow10(d->scale));
  if (magnitude > i128(std::numeric_limits<qint64>::max())) return std::nullopt;
  return d->negative ? -qint64(magnitude) : qint64(magnitude);
}

bool acceptsDecimalInput(const QString& text, int decimals) {
  if (text.isEmpty()) return true;
  static const QRegularExpression kShape(QStringLiteral("^\\d*\\.?\\d*$"));
  if (!kShape.match(text).hasMatch()) return false;
  const qsizetype point = text.indexOf(u'.');
  return point < 0 || text.size() - point - 1 <= decimals;
}

std::optional<qint64> exactMinorUnits(const QString& text) {
  // Server figures may arrive in exponent form ("1e+21" is how a large real prints).
  const auto d = parseDecimal(text, true);
  if (!d) return std::nullopt;
  const i128 magnitude = roundDiv(d->digits, pow10(d->scale));
  if (magnitude > i128(std::numeric_limits<qint64>::max())) return std::nullopt;
  return d->negative ? -qint64(magnitude) : qint64(magnitude);
}

std::optional<qint64> scaleExactly(qint64 amount, double factor, qint64 divisor) {
  if (!std::isfinite(factor) || divisor <= 0) return std::nullopt;
  const auto d = parseDecimal(realText(factor), true);
  if (!d) return std::nullopt;
  const bool negative = (amount < 0) != d->negative;
  const i128 magnitude = amount < 0 ? -i128(amount) : i128(amount);
  // 64-bit amount times a factor of at most 17 significant digits fits 128 bits.
  if (d->digits > i128(1) << 62) return std::nullopt;
  const i128 result = roundDiv(magnitude * d->digits, pow10(d->scale) * divisor);
  if (result > i128(std::numeric_limits<qint64>::max())) return std::nullopt;
  return negative ? -qint64(result) : qint64(result);
}

qint64 multiplyByQuantity(qint64 amount, double quantity) {
  const auto r = scaleExactly(amount, quantity, 1);
  if (r) return *r;
  return std::isfinite(quantity) && (amount < 0) != (quantity < 0) ? std::numeric_limits<qint64>::min()
                                                                   : std::numeric_limits<qint64>::max();
}

QString realText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QVariant formatNumberToFixed(const QVariant& value) {
  bool ok = false;
  double d = value.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return 0;
  if (d == std::nearbyint(d) && std::abs(d) < 9.0e15) return qint64(d);
  // Two decimals, half away from zero on the number as it prints.
  const auto hundredths = scaleExactly(100, d, 1);
  if (!hundredths) return d;
  return double(*hundredths) / 100.0;
}

QString subString(const QString& text, int length) {
  return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

int currencyDecimals(qint64 multiplier) {
  const int p = powerOfTen(multiplier > 0 ? multiplier : 100);
  return p >= 0 ? p : 2;
}

namespace {
bool isDigitKey(const QString& key) { return key.size() == 1 && key[0] >= u'0' && key[0] <= u'9'; }

// Digits already after the point of `text`, or -1 without a point.
qsizetype decimalsTyped(const QString& text) {
  const qsizetype point = text.indexOf(u'.');
  return point < 0 ? -1 : text.size() - point - 1;
}
}  // namespace

QString numericKeypadApply(const QString& text, const QString& key, int decimals) {
  if (key == u"backspace") return text.left(text.size() - 1);
  if (key == u".") return decimals <= 0 || text.contains(u'.') ? text : text + u'.';
  if (isDigitKey(key)) return decimalsTyped(text) >= decimals ? text : text + key;
  return text;
}

QString AmountKeypad::press(const QString& text, const QString& key, int decimals) {
  if (key == u"backspace") {
    replace_ = false;
    return text.size() >= 2 ? text.left(text.size() - 1) : QStringLiteral("0");
  }
  if (key != u"." && !isDigitKey(key)) return text;
  if (!replace_ && !text.isEmpty() && text != u"0") {
    if (key == u".") return decimals <= 0 || text.contains(u'.') ? text : text + key;
    return decimalsTyped(text) >= decimals ? text : text + key;
  }
  replace_ = false;
  if (key != u".") return key;
  return decimals > 0 ? QStringLiteral("0.") : QStringLiteral("0");
}

}  // namespace rv
