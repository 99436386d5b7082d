#pragma once
// The reports page's own sales figures, summed on the client from the orders
// the server lists for a window. Sums are exact integer minor units of each
// order's grand total, grouped by business date.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

#include "models/order.h"
#include "utils/business_day.h"

namespace rv {

// The order was opened by the staff member (its cashier, or its opener).
bool orderMatchesStaff(const OrderModel& order, const QString& staffId);

// The fetch window for the business days from that of `from` to that of `to`:
// from the first day's boundary to the boundary of the day after the last, so a
// shop closing after midnight has its late sales included.
struct FetchWindow {
  QDateTime start;
  QDateTime end;
};
FetchWindow businessDaysWindow(const QDateTime& from, const QDateTime& to, const BusinessHours& hours);

// Orders whose business date lies in the days of `from` to `to`, of the staff
// member when given, newest first.
QList<OrderModel> ordersForBusinessDays(const QList<OrderModel>& orders, const QDateTime& from, const QDateTime& to,
                                        const std::optional<QString>& staffId, const BusinessHours& hours);

// One entry per business date from that of `from` to that of `to` (ascending,
// keyed "yyyy-MM-dd"), each the sum of the grand totals of its orders.
QMap<QString, qint64> dailySales(const QList<OrderModel>& orders, const QDateTime& from, const QDateTime& to,
                                 const BusinessHours& hours);

// Week of a day of the month: 1-7 -> 0, 8-14 -> 1, 15-21 -> 2, 22 on -> 3.
int weekOfMonth(const QDate& d);

struct MonthlyWeeklySales {
  std::array<qint64, 4> thisMonth{};
  std::array<qint64, 4> lastMonth{};
};
// The months are those of the business date of `date`; the fetch window for it
// runs from the boundary of the 1st of last month to the boundary of the 1st
// of next month.
FetchWindow monthlyWindow(const QDateTime& date, const BusinessHours& hours);
MonthlyWeeklySales monthlyWeeklySales(const QList<OrderModel>& orders, const QDateTime& date,
                                      const std::optional<QString>& staffId, const BusinessHours& hours);

}  // namespace rv
