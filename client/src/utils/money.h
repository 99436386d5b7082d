#pragma once
// Amounts are integers of minor units; the configuration's currency
// multiplier gives the minor units in one major unit. Conversions here are
// exact: decimal texts are read digit by digit, never through floating point.
#include <QString>

#include <optional>

namespace rv {

// `amount` (minor units) as display text: amount / multiplier with log10(multiplier)
// decimals when the multiplier is a power of ten, else 2 (rounded half away from
// zero); trailing zeros trimmed unless asked otherwise. A multiplier of 0 or less counts as 100.
QString toDisplayPrice(qint64 amount, qint64 multiplier, bool trimTrailingZeros = true);
// The same for numeric text (blanks trimmed, commas removed); text that does not parse shows as 0.
QString toDisplayPrice(const QString& amountText, qint64 multiplier, bool trimTrailingZeros = true);

// A typed amount as integer minor units: blanks trimmed, commas removed, read as an
// exact decimal, times the multiplier, rounded half away from zero. None when the text
// is not a number or does not fit: such input is refused, never taken as 0.
std::optional<qint64> tryParseDisplayAmountToMinorUnits(const QString& text, qint64 multiplier);

// The price input filter: the empty text, or digits with at most one point and at
// most `decimals` digits after it.
bool acceptsDecimalInput(const QString& text, int decimals);

// The on-screen numeric keypad: a digit appends, "." appends when there is none yet,
// "backspace" removes the last character.
QString numericKeypadApply(const QString& text, const QString& key);

}  // namespace rv
