#pragma once
// The shop's trading day. A shop that closes after midnight (closing hour
// below opening hour) keeps the moments before its closing time in the
// previous calendar day's trading day.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace rv {

struct BusinessHours {
  int openingHour = 9;
  int closingHour = 21;
  int closingMinute = 0;
  // "HH:MM" texts; raises GeneralError when they are not decimal hours and minutes.
  static BusinessHours parse(const QString& opening, const QString& closing);
  bool closesAfterMidnight() const { return closingHour < openingHour; }
};

// The business date of a local moment.
QDate businessDate(const QDateTime& moment, const BusinessHours& hours);
// Local midnight of that date (what the reports group by).
QDateTime startOfBusinessDay(const QDateTime& moment, const BusinessHours& hours);
// The first moment that belongs to the trading day of `date`: midnight, or for
// a shop closing after midnight the closing time of that calendar day. A
// window of orders for business days [first, last] runs from the boundary of
// `first` to the boundary of `last + 1`, so sales after midnight are included.
QDateTime businessDayBoundary(const QDate& date, const BusinessHours& hours);

// "2025-03-05".
QString dayKey(const QDate& d);

}  // namespace rv
