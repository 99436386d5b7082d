#pragma once
// Amounts are integers of minor units; the configuration's currency
// multiplier gives the minor units in one major unit. Conversions here are
// exact: decimal texts are read digit by digit, never through floating point.
#include <QString>
#include <QVariant>

#include <optional>

namespace rv {

// `amount` (minor units) as plain decimal text: amount / multiplier with log10(multiplier)
// decimals when the multiplier is a power of ten, else 2 (rounded half away from
// zero); trailing zeros trimmed unless asked otherwise. A multiplier of 0 or less counts as 100.
// The formats below are built on it; screens never call it themselves (the MoneyFormat test).
QString toDisplayPrice(qint64 amount, qint64 multiplier, bool trimTrailingZeros = true);
// The same for numeric text (blanks trimmed, commas removed); text that does not parse shows as 0.
QString toDisplayPrice(const QString& amountText, qint64 multiplier, bool trimTrailingZeros = true);
// Money as every screen writes it, the one format of the app: the currency code, a
// blank and the amount with every decimal of the currency and its thousands grouped
// ("AED 18.00", "AED 690,045.00", "KWD 1.250", "JPY 1,800"). The same order reads
// the same on its list, its details, a report and a chart's tooltip.
QString moneyWithCurrency(qint64 amount, const QString& currencyCode, qint64 multiplier);
// That amount without its code, for a place that draws the code apart (smaller,
// beside it, or once in a column's head): "690,045.00".
QString moneyFigure(qint64 amount, qint64 multiplier);
// An amount as the starting text of a field a person edits: every decimal, no
// grouping, so the field's filter (digits and one point) keeps it as it is: "690045.00".
// Never a shown amount: screens show money through the two above.
QString amountFieldText(qint64 amount, qint64 multiplier);

// A typed amount as integer minor units: blanks trimmed, commas removed, read as an
// exact decimal, times the multiplier, rounded half away from zero. None when the text
// is not a plain decimal number (no exponent, ASCII digits only) or does not fit: such
// input is refused, never taken as 0.
std::optional<qint64> tryParseDisplayAmountToMinorUnits(const QString& text, qint64 multiplier);

// The price input filter: the empty text, or digits with at most one point and at
// most `decimals` digits after it.
bool acceptsDecimalInput(const QString& text, int decimals);

// An amount already in minor units, given as text (a server figure such as
// "1250" or "12.5"), read exactly and rounded half away from zero.
std::optional<qint64> exactMinorUnits(const QString& text);

// amount x factor / divisor, rounded half away from zero. The factor (a
// quantity or a rate) is taken at the decimal value it prints as, so 0.1 is
// one tenth and not the binary number nearest to it. None on overflow or a
// factor that is not finite.
std::optional<qint64> scaleExactly(qint64 amount, double factor, qint64 divisor = 1);
// A unit amount times a (possibly fractional) quantity; clamped on overflow.
qint64 multiplyByQuantity(qint64 amount, double quantity);
// The shortest decimal text that reads back as the same real number.
QString realText(double value);

// Quantities for display: an integral value as an integer, else the value
// rounded to two decimals; text that is not a number gives 0.
QVariant formatNumberToFixed(const QVariant& value);
// The first `length` UTF-16 units followed by "..." when the text is longer.
QString subString(const QString& text, int length);

// The decimals of the currency whose major unit holds `multiplier` minor units:
// log10(multiplier) when it is a power of ten, else 2, as amounts are shown.
// A multiplier of 0 or less counts as 100.
int currencyDecimals(qint64 multiplier);

// The on-screen numeric keypad: a digit appends unless `decimals` digits already
// follow the point, "." appends when there is none yet and `decimals` is above 0,
// "backspace" removes the last character.
QString numericKeypadApply(const QString& text, const QString& key, int decimals);

// The keypad of an amount received (the checkout's and the collect dialog's). The
// first key after the amount was set whole (shown at first, "Exact", a quick
// amount) starts a new amount; keys after typing, after backspace or after a first
// key extend it. Keys are "0" to "9", "." and "backspace"; an amount never takes
// more than `decimals` digits after its point, and backspace on one character
// leaves "0".
class AmountKeypad {
 public:
  // The text once `key` is pressed on `text`.
  QString press(const QString& text, const QString& key, int decimals);
  // The amount was set whole: the next key replaces it.
  void amountSet() { replace_ = true; }
  // The amount was typed on the keyboard: the next key extends it.
  void typed() { replace_ = false; }

 private:
  bool replace_ = true;
};

}  // namespace rv
