#pragma once
// The product details screens' small rules, kept apart from the views so they
// are tested as plain functions: margins, unit names, the "vs last 30" change
// line, the tax summary of a product, the report periods and the fourteen
// days of the units chart.
//
// Days are counted on the calendar (QDate), never as spans of 24 hours, so a
// window that crosses a clock change still starts and ends on the right day.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "models/product.h"
#include "models/reports.h"

namespace rv::product_details {

// Half away from zero (2.5 -> 3, -2.5 -> -3).
qint64 roundHalfAway(double v);

// "—" without a cost above 0 or a price above 0; else the margin in whole percent ("75%", "-50%").
QString marginText(qint64 price, std::optional<qint64> cost);

// "Piece", "Kilogram", ... for a unit text; another unit is written with its first letter upper-cased.
QString unitLabel(const std::optional<QString>& unit);

// One decimal with a trailing ".0" dropped: 1.5 -> "1.5", 2 -> "2".
QString oneDecimal(double v);

// How this period compares with the one before: with nothing before, `text` says so
// ("No sales yet" / "None the 30 days before"); else the change in whole percent.
struct Change {
  QString text;      // "50% vs last 30", or the sentence when there was nothing before
  bool arrow = false;
  bool up = true;    // green and upward when the change is 0 or more
};
Change changeAgainst(qint64 current, qint64 previous);

// The tax that applies to a product as the shop is configured.
struct TaxInfo {
  double rate = 0;
  QString label;
  bool inclusive = false;
  QString source;
  QString rateText() const;
  QString shortText() const;
  QString footer() const;
};
TaxInfo taxInfoOf(const POSProduct& p);
// The same from given parts (the configuration readers above feed it).
TaxInfo taxInfoFrom(const POSProduct& p, bool enabled, const QString& label, const QString& method, double rate,
                    const QList<TaxGroup>& groups);

// The report periods in the order the period list shows them.
enum class Period { today, week, month, thisMonth, all, custom };
QStringList periodLabels();
// The first and last day asked for; none asks for the whole history.
std::optional<std::pair<QDate, QDate>> periodDays(Period period, QDate today,
                                                  std::optional<std::pair<QDate, QDate>> custom);

// The fourteen days ending today, oldest first, each with the net units the trend gives it.
QList<std::pair<QDate, qint64>> lastDays(const QList<ProductStatsPoint>& trend, QDate today, int count = 14);

// A label every k points: the number of points divided by 5, rounded up, at least 1.
int trendLabelStep(int points);
// The point's date as "MMM yy" (monthly) or "d MMM"; empty when it does not read.
QString trendLabel(const QString& date, bool monthly);

// "+5", "0", "-3".
QString quantityText(qint64 q);
// "Mon".."Sun" and "Mo".."Su".
QString weekday3(QDate d);
QString weekday2(QDate d);

// A failure's text without a leading "Exception: ".
QString plainFailure(const QString& text);

}  // namespace rv::product_details
