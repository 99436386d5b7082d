/*
 * Turns the raw values that QML views hold into display text, colours and layout numbers, mostly
 * by passing them on to free functions in rv. The three money methods share one path: the variant
 * becomes whole minor units or nothing, and nothing comes back as an empty text. Currency code and
 * price multiplier are asked of MainDB at each call; no copy is kept here.
 */
#include "ui/view_helpers.h"

#include <QLocale>

#include <cmath>

#include "db/main_db.h"
#include "models/business_terms.h"
#include "utils/button_look.h"
#include "utils/money.h"

namespace rv {

// A variable set to the empty text counts as unset; any other value, even "0", turns animations
// off.
bool ViewHelpers::reduceMotion() const { return !qEnvironmentVariableIsEmpty("RAVELTO_REDUCE_MOTION"); }

namespace {
// Minor units as a view hands them: a whole number, a number with a fraction of a
// minor unit (rounded half away from zero, as it prints), or numeric text; none for
// nothing or empty text. Text that is no number counts as 0.
std::optional<qint64> minorUnitsOf(const QVariant& amount) {
  // QML's undefined and null must leave here: the default branch below would turn them into 0 and
  // a price would show where there is none.
  if (!amount.isValid() || amount.isNull()) return std::nullopt;
  switch (amount.metaType().id()) {
    case QMetaType::QString:
      if (amount.toString().trimmed().isEmpty()) return std::nullopt;
      return exactMinorUnits(amount.toString()).value_or(0);
    case QMetaType::Double:
    case QMetaType::Float:
      // Goes through text and the same parser as typed amounts, so both kinds follow one rounding
      // rule.
      return exactMinorUnits(realText(amount.toDouble())).value_or(0);
    // A type that has no conversion to an integer gives 0 here, not none.
    default: return amount.toLongLong();
  }
}
}  // namespace

QString ViewHelpers::money(const QVariant& amount) const {
  const auto minor = minorUnitsOf(amount);
  return minor ? moneyWithCurrency(*minor, MainDB::currency(), MainDB::priceMultiplier()) : QString();
}

QString ViewHelpers::moneyFigure(const QVariant& amount) const {
  const auto minor = minorUnitsOf(amount);
  return minor ? rv::moneyFigure(*minor, MainDB::priceMultiplier()) : QString();
}

QString ViewHelpers::amountFieldText(const QVariant& amount) const {
  const auto minor = minorUnitsOf(amount);
  return minor ? rv::amountFieldText(*minor, MainDB::priceMultiplier()) : QString();
}

QString ViewHelpers::currencyCode() const { return MainDB::currency(); }

QVariantMap ViewHelpers::buttonLook(const QString& variant, const QColor& bg, const QColor& fg, bool hovered,
                                    bool pressed, bool disabledLook) const {
  const ButtonLook l = computeButtonLook(variant, bg, fg, hovered, pressed, disabledLook);
  // Views read these entries by name, so a key renamed here fails only when the view runs, not at
  // build time.
  return {{QStringLiteral("content"), l.content},       {QStringLiteral("fillTop"), l.fillTop},
          {QStringLiteral("fillMiddle"), l.fillMiddle}, {QStringLiteral("fillBottom"), l.fillBottom},
          {QStringLiteral("border"), l.border},         {QStringLiteral("hasShadow"), l.hasShadow},
          {QStringLiteral("shadowAlpha"), l.shadowAlpha}, {QStringLiteral("shadowOffset"), l.shadowOffset},
          {QStringLiteral("shadowBlur"), l.shadowBlur}};
}

QString ViewHelpers::numericKeypadApply(const QString& text, const QString& key) const {
  return rv::numericKeypadApply(text, key, currencyDecimals(MainDB::priceMultiplier()));
}

QVariantList ViewHelpers::nameTint(const QString& name) const {
  const auto [bg, fg] = rv::nameTint(name);
  // Order matters to the caller: background first, then foreground.
  return {bg, fg};
}

QString ViewHelpers::nameInitials(const QString& name) const { return rv::nameInitials(name); }
bool ViewHelpers::isRectangularPos(double width) const { return rv::isRectangularPos(width); }

int ViewHelpers::staffGridColumns(double width, double textScale) const {
  // Text scaled below 1 does not narrow the columns.
  const double s = std::max(1.0, textScale);
  // N columns with gaps of 16 between them need N * (176 s + 16) - 16, hence the 16 added to the
  // width. Width 600 at scale 1 gives 616 / 192, so 3 columns; at scale 1.5 it gives 616 / 280, so
  // 2.
  const int cols = int(std::floor((width + 16) / (176 * s + 16)));
  return std::clamp(cols, 1, 3);
}

QString ViewHelpers::shortMonthName(int month) const {
  // The locale is fixed, so the name does not follow the system language; a month outside 1..12
  // gives an empty text.
  return QLocale(QLocale::English, QLocale::UnitedStates).monthName(month, QLocale::ShortFormat);
}

QValidator::State DecimalValidator::validate(QString& input, int&) const {
  // Intermediate is not used, so a half-typed text must already pass acceptsDecimalInput, or the
  // field refuses the keystroke.
  return acceptsDecimalInput(input, decimals_) ? Acceptable : Invalid;
}

}  // namespace rv
