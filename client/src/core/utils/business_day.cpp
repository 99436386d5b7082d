/*
 * Maps moments to trading days for a shop whose hours may run past midnight. The hours come from
 * text through parse, and the date functions compare local wall-clock time with the closing time.
 * With opening 09:00 and closing 02:30, a sale at 01:15 on 6 March belongs to 5 March, and the
 * trading day of 6 March begins at 02:30.
 */
#include "utils/business_day.h"

#include <QStringList>

#include "utils/errors.h"

namespace rv {

namespace {
int part(const QStringList& parts, int index, int limit, const QString& text) {
  bool ok = false;
  // An index past the end reads as an empty text, which fails the conversion, so a closing time of
  // "21" without minutes raises.
  const int v = parts.value(index).trimmed().toInt(&ok, 10);
  if (index >= parts.size() || !ok || v < 0 || v > limit)
    throw GeneralError(QStringLiteral("Invalid business hours: %1").arg(text));
  return v;
}
}  // namespace

BusinessHours BusinessHours::parse(const QString& opening, const QString& closing) {
  const QStringList open = opening.split(u':');
  const QStringList close = closing.split(u':');
  BusinessHours h;
  // Opening minutes are neither checked nor kept; closesAfterMidnight compares whole hours.
  h.openingHour = part(open, 0, 23, opening);
  h.closingHour = part(close, 0, 23, closing);
  h.closingMinute = part(close, 1, 59, closing);
  return h;
}

QDate businessDate(const QDateTime& moment, const BusinessHours& hours) {
  const QDateTime local = moment.toLocalTime();
  const QTime t = local.time();
  // Strictly before: the closing minute itself belongs to the new day, in step with
  // businessDayBoundary.
  const bool beforeClosing =
      t.hour() < hours.closingHour || (t.hour() == hours.closingHour && t.minute() < hours.closingMinute);
  if (hours.closesAfterMidnight() && beforeClosing) return local.date().addDays(-1);
  return local.date();
}

QDateTime startOfBusinessDay(const QDateTime& moment, const BusinessHours& hours) {
  return businessDate(moment, hours).startOfDay();
}

QDateTime businessDayBoundary(const QDate& date, const BusinessHours& hours) {
  const QDateTime midnight = date.startOfDay();
  if (!hours.closesAfterMidnight()) return midnight;
  return QDateTime(date, QTime(hours.closingHour, hours.closingMinute));
}

QString dayKey(const QDate& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace rv
