/*
 * Turns a product's figures, dates and tax settings into the short texts, date ranges and day
 * counts that its details show. Nearly everything works from its arguments alone: taxInfoOf is the
 * one function that reads the shop's configuration, and it hands what it reads to taxInfoFrom,
 * whose result then words itself through rateText, shortText and footer. Callers pass today in, so
 * ranges and day lists follow the caller's clock.
 */
#include "products/product_details_rules.h"

#include <QLocale>

#include <cmath>

#include "configs/tax_configs.h"
#include "db/main_db.h"

namespace rv::product_details {

qint64 roundHalfAway(double v) { return qint64(std::round(v)); }

// The margin is taken on the selling price, not on the cost: price 200 and cost 50 give 150 / 200
// = 75%, and cost 300 gives -50%. The guard also keeps a zero price out of the division.
QString marginText(qint64 price, std::optional<qint64> cost) {
  if (!cost || *cost <= 0 || price <= 0) return QStringLiteral("\u2014");
  return QString::number(roundHalfAway(double(price - *cost) / double(price) * 100.0)) + QLatin1Char('%');
}

QString unitLabel(const std::optional<QString>& unit) {
  // A missing unit becomes the empty text, which the first word list holds, so it reads as Piece.
  // Lower-casing also shapes units that are not listed: "BTL" ends as "Btl".
  const QString u = unit.value_or(QString()).trimmed().toLower();
  static const QList<std::pair<QStringList, QString>> names{
      {{"", "pc", "pcs", "piece", "pieces", "nos"}, "Piece"},
      {{"kg"}, "Kilogram"},
      {{"g", "gm", "gram"}, "Gram"},
      {{"l", "ltr", "litre", "liter"}, "Litre"},
      {{"ml"}, "Millilitre"},
      {{"m"}, "Metre"},
      {{"box"}, "Box"},
      {{"pack", "pkt"}, "Pack"},
      {{"dozen", "dz"}, "Dozen"}};
  for (const auto& [words, label] : names)
    if (words.contains(u)) return label;
  return u.left(1).toUpper() + u.mid(1);
}

QString oneDecimal(double v) {
  QString t = QString::number(v, 'f', 1);
  if (t.endsWith(QStringLiteral(".0"))) t.chop(2);
  return t;
}

Change changeAgainst(qint64 current, qint64 previous) {
  // A base of 0 cannot be divided by, and a negative one, as net figures can be when returns
  // outweigh sales, would turn the sign of the change round.
  if (previous <= 0)
    return {current <= 0 ? QStringLiteral("No sales yet") : QStringLiteral("None the 30 days before"), false, true};
  // 60 against 40 gives 50, 30 against 40 gives -25; the text drops the sign, so only `up` tells
  // the direction.
  const qint64 change = roundHalfAway(double(current - previous) / double(previous) * 100.0);
  return {QString::number(std::llabs(change)) + QStringLiteral("% vs last 30"), true, change >= 0};
}

QString TaxInfo::rateText() const {
  if (rate == std::floor(rate)) return QString::number(qint64(rate)) + QLatin1Char('%');
  return QString::number(rate, 'f', 2) + QLatin1Char('%');
}

QString TaxInfo::shortText() const {
  if (rate <= 0) return QStringLiteral("No tax");
  return (inclusive ? QStringLiteral("incl. ") : QStringLiteral("+ ")) + rateText() + QLatin1Char(' ') + label;
}

QString TaxInfo::footer() const {
  if (rate <= 0) return QStringLiteral("No tax on this item");
  if (inclusive) return QStringLiteral("Prices include ") + label + QLatin1Char(' ') + rateText() + QStringLiteral(" \u00b7 ") + source;
  return label + QLatin1Char(' ') + rateText() + QStringLiteral(" added at checkout \u00b7 ") + source;
}

TaxInfo taxInfoFrom(const POSProduct& p, bool enabled, const QString& label, const QString& method, double rate,
                    const QList<TaxGroup>& groups) {
  TaxInfo t;
  t.label = label.trimmed().isEmpty() ? QStringLiteral("Tax") : label.trimmed();
  t.inclusive = method == QStringLiteral("inclusive");
  // With tax off the rate stays 0, which is what makes the texts say there is no tax. The label is
  // filled in before this, as it is shown even then.
  if (!enabled) return t;
  t.rate = rate;
  if (!p.taxGroupId) {
    t.source = QStringLiteral("branch default");
  } else {
    t.source = QStringLiteral("tax group");
    for (const TaxGroup& g : groups)
      if (g.id == *p.taxGroupId) t.source = g.name;
  }
  return t;
}

TaxInfo taxInfoOf(const POSProduct& p) {
  if (!DB::isOpen()) return taxInfoFrom(p, false, QString(), QString(), 0, {});
  const bool enabled = TaxConfigs::taxEnabled();
  double rate = 0;
  // The taxes resolved for the product add up to one rate, so two of 9 show as 18.
  if (enabled)
    for (const Tax& t : TaxConfigs::resolveTaxesForProduct(p.taxGroupId)) rate += t.rate;
  return taxInfoFrom(p, enabled, TaxConfigs::taxLabel(), TaxConfigs::taxCalculationMethod(), rate,
                     enabled ? TaxConfigs::cachedTaxGroups() : QList<TaxGroup>{});
}

QStringList periodLabels() {
  return {QStringLiteral("Today"),      QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"),
          QStringLiteral("This month"), QStringLiteral("All time"),    QStringLiteral("Custom dates")};
}

std::optional<std::pair<QDate, QDate>> periodDays(Period period, QDate today,
                                                  std::optional<std::pair<QDate, QDate>> custom) {
  switch (period) {
    case Period::today: return std::pair{today, today};
    // Both ends count, so seven days reach back six: on 15 March the range is 9 to 15 March.
    case Period::week: return std::pair{today.addDays(-6), today};
    case Period::month: return std::pair{today.addDays(-29), today};
    case Period::thisMonth: return std::pair{QDate(today.year(), today.month(), 1), today};
    case Period::all: return std::nullopt;
    case Period::custom: return custom;
  }
  return std::nullopt;
}

QList<std::pair<QDate, qint64>> lastDays(const QList<ProductStatsPoint>& trend, QDate today, int count) {
  QHash<QDate, qint64> byDay;
  for (const ProductStatsPoint& p : trend) {
    // "2026-03-05" or a full timestamp: the calendar day is what counts.
    QDate d = QDate::fromString(p.date.left(10), Qt::ISODate);
    if (!d.isValid()) continue;
    byDay[d] += p.totals.netUnits;
  }
  QList<std::pair<QDate, qint64>> out;
  for (int i = count - 1; i >= 0; --i) {
    const QDate d = today.addDays(-i);
    // A day without a point gets 0 and points outside the window are not looked up, so the list
    // has `count` entries whatever the trend holds.
    out.append({d, byDay.value(d, 0)});
  }
  return out;
}

int trendLabelStep(int points) { return std::max(1, (points + 4) / 5); }

QString trendLabel(const QString& date, bool monthly) {
  QDate d = QDate::fromString(date.left(10), Qt::ISODate);
  // A monthly point may carry only "2026-03", which does not read as a date; the first of that
  // month stands in for it.
  if (!d.isValid() && monthly) d = QDate::fromString(date.left(7) + QStringLiteral("-01"), Qt::ISODate);
  if (!d.isValid()) return {};
  const QLocale c(QLocale::English);
  return c.toString(d, monthly ? QStringLiteral("MMM yy") : QStringLiteral("d MMM"));
}

QString quantityText(qint64 q) { return q >= 1 ? QStringLiteral("+") + QString::number(q) : QString::number(q); }

QString weekday3(QDate d) { return QLocale(QLocale::English).dayName(d.dayOfWeek(), QLocale::ShortFormat); }
QString weekday2(QDate d) { return weekday3(d).left(2); }

QString plainFailure(const QString& text) {
  static const QString prefix = QStringLiteral("Exception: ");
  return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

}  // namespace rv::product_details
