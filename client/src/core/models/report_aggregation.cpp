/*
 * Selects orders by business day and sums their grand totals per day or per week of the month.
 * Each order is placed by the business date of its creation time, so the same BusinessHours must
 * be used for a fetch window and for the grouping of what it fetched. The window functions give
 * the time span to load, and the others filter or add up the orders passed in.
 */
#include "models/report_aggregation.h"

#include <algorithm>

namespace rv {

bool orderMatchesStaff(const OrderModel& order, const QString& staffId) {
  return order.cashierId == staffId || (order.openedByUser && order.openedByUser->id == staffId);
}

// The end is the boundary of the day after the last one, so the last day is covered in full: 1 to
// 3 March runs until the business day of 4 March begins.
FetchWindow businessDaysWindow(const QDateTime& from, const QDateTime& to, const BusinessHours& hours) {
  const QDate first = businessDate(from, hours);
  const QDate last = businessDate(to, hours);
  return {businessDayBoundary(first, hours), businessDayBoundary(last.addDays(1), hours)};
}

QList<OrderModel> ordersForBusinessDays(const QList<OrderModel>& orders, const QDateTime& from, const QDateTime& to,
                                        const std::optional<QString>& staffId, const BusinessHours& hours) {
  const QDate first = businessDate(from, hours);
  const QDate last = businessDate(to, hours);
  QList<OrderModel> out;
  for (const auto& o : orders) {
    // A missing or empty staff id means everyone.
    if (staffId && !staffId->isEmpty() && !orderMatchesStaff(o, *staffId)) continue;
    const QDate d = businessDate(o.createdAt, hours);
    if (d >= first && d <= last) out.append(o);
  }
  // Newest first; orders created at the same moment keep their incoming order.
  std::stable_sort(out.begin(), out.end(),
                   [](const OrderModel& a, const OrderModel& b) { return a.createdAt > b.createdAt; });
  return out;
}

QMap<QString, qint64> dailySales(const QList<OrderModel>& orders, const QDateTime& from, const QDateTime& to,
                                 const BusinessHours& hours) {
  QMap<QString, qint64> sums;  // day keys sort as their dates
  const QDate first = businessDate(from, hours);
  const QDate last = businessDate(to, hours);
  // Each day starts at 0, so days without sales still appear in the result.
  for (QDate d = first; d <= last; d = d.addDays(1)) sums.insert(dayKey(d), 0);
  for (const auto& o : orders) {
    const auto it = sums.find(dayKey(businessDate(o.createdAt, hours)));
    // Orders outside the range find no key and are skipped. There is no staff filter here, so the
    // caller passes orders already narrowed.
    if (it != sums.end()) *it += o.grandTotal();
  }
  return sums;
}

// Days 1 to 7 give 0 and 22 to 28 give 3. Day 29 would give 4, so the clamp puts the month's last
// days into the fourth week.
int weekOfMonth(const QDate& d) { return std::clamp((d.day() - 1) / 7, 0, 3); }

FetchWindow monthlyWindow(const QDateTime& date, const BusinessHours& hours) {
  const QDate d = businessDate(date, hours);
  // Counting months from the first avoids day clipping: 31 March less one month would land on the
  // end of February.
  const QDate thisStart(d.year(), d.month(), 1);
  return {businessDayBoundary(thisStart.addMonths(-1), hours), businessDayBoundary(thisStart.addMonths(1), hours)};
}

// Covers the same two months as monthlyWindow, so orders loaded with that window fill both halves.
MonthlyWeeklySales monthlyWeeklySales(const QList<OrderModel>& orders, const QDateTime& date,
                                      const std::optional<QString>& staffId, const BusinessHours& hours) {
  const QDate d = businessDate(date, hours);
  const QDate thisStart(d.year(), d.month(), 1);
  const QDate lastStart = thisStart.addMonths(-1);
  const QDate nextStart = thisStart.addMonths(1);
  MonthlyWeeklySales out;
  for (const auto& o : orders) {
    if (staffId && !staffId->isEmpty() && !orderMatchesStaff(o, *staffId)) continue;
    const QDate b = businessDate(o.createdAt, hours);
    // The start of the next month is excluded, so an order falls into one month at most.
    if (b >= thisStart && b < nextStart) out.thisMonth[weekOfMonth(b)] += o.grandTotal();
    else if (b >= lastStart && b < thisStart) out.lastMonth[weekOfMonth(b)] += o.grandTotal();
  }
  return out;
}

}  // namespace rv
