// The completed orders of each business day of a span from the kept hourly sums: the UTC hours
// that lie whole inside one day from completed_order_hours, an hour that a day's bound cuts
// from its orders, one statement a piece. Every answer is the one the orders give day by day;
// a day the sums cannot answer exactly (an order whose net is not a whole number, a sum past 64
// bits) is read from its orders, and so is every day when the sums cannot be trusted at all (a
// trigger missing, an order whose creation time is not in the server's form).
#include <algorithm>
#include <functional>
#include <string_view>

#include "db/completed_order_hours.h"
#include "service/reports/report_queries.h"

namespace pos::service::report {

namespace completed_days {

bool Usable(ReportScope& s) {
  try {
    std::string names;
    for (const auto& t : db::CompletedOrderHourTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
    return s.db
               .QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                             ")) = ? AND NOT EXISTS (SELECT 1 FROM completed_order_hours WHERE license_id = ? AND "
                             "hour = '~' AND order_count <> 0)",
                         {static_cast<int64_t>(db::CompletedOrderHourTriggers().size()), s.license})
               .value_or(0) == 1;
  } catch (const std::exception&) {
    return false;  // a file without the sums: the orders are read as ever
  }
}

std::string HourOf(Time t) { return FormatDbTime(t).substr(0, 13); }

// The first instant of a kept hour ("YYYY-MM-DD HH", UTC); nothing for any other text. Read
// by hand: a year holds thousands of hours, each parsed once a report.
std::optional<Time> HourStart(std::string_view hour) {
  auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (hour[i] < '0' || hour[i] > '9') return -1;
      value = value * 10 + (hour[i] - '0');
    }
    return value;
  };
  if (hour.size() != 13 || hour[4] != '-' || hour[7] != '-' || hour[10] != ' ') return std::nullopt;
  const int y = number(0, 4), m = number(5, 2), d = number(8, 2), h = number(11, 2);
  if (y < 0 || m < 1 || d < 1 || h < 0 || h > 23) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                         std::chrono::day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return Time(std::chrono::sys_days(date)) + std::chrono::hours(h);
}

}  // namespace completed_days

CompletedFigures completedOrderTotals(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff) {
  std::string sql =
      "SELECT COUNT(*), COALESCE(SUM(o.net_total_amount), 0) FROM orders o INDEXED BY idx_orders_report_cover "
      "WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND o.created_at <= ? "
      "AND o.status = 'completed'";
  db::Params params{s.license, b.from, b.to};
  if (staff && !staff->empty()) {
    sql += " AND o.opened_by_user_id = ?";
    params.emplace_back(*staff);
  }
  CompletedFigures out;
  s.db.QueryRow(sql, params, [&](const db::Row& row) { out = {row.Int(0), row.Int(1)}; });
  return out;
}

std::vector<CompletedFigures> completedDayTotals(ReportScope& s, const CivilDate& first, const CivilDate& last,
                                                 const std::optional<std::string>& staff) {
  using namespace completed_days;
  using std::chrono::hours;
  using std::chrono::nanoseconds;
  const long n = DaysBetween(first, last) + 1;
  // starts[i] begins day i; starts[n] is the instant after the last day.
  std::vector<Time> starts;
  for (long i = 0; i <= n; ++i) starts.push_back(s.calendar.DayStart(AddDays(first, i)));
  auto dayBounds = [&](long i) { return Bounds{starts[i], starts[i + 1] - nanoseconds(1)}; };
  std::vector<CompletedFigures> days(n);
  auto fromOrders = [&] {
    for (long i = 0; i < n; ++i) days[i] = completedOrderTotals(s, dayBounds(i), staff);
    return days;
  };
  const bool ascending = std::adjacent_find(starts.begin(), starts.end(), std::greater_equal<>()) == starts.end();
  if (!ascending || !Usable(s)) return fromOrders();

  std::vector<bool> readDay(n, false);  // the days whose figures come from their orders
  struct Piece {
    long day;
    Bounds bounds;
  };
  std::vector<Piece> pieces;  // parts of the hours a day's bound cuts, each read from its orders
  bool exact = true;
  std::string sql =
      "SELECT hour, SUM(order_count), SUM(net), SUM(odd) FROM completed_order_hours WHERE license_id = ? AND "
      "hour >= ? AND hour <= ?";
  db::Params params{s.license, HourOf(starts.front()), HourOf(starts.back() - nanoseconds(1))};
  if (staff && !staff->empty()) {
    sql += " AND staff_id = ?";
    params.emplace_back(*staff);
  }
  try {
    s.db.Query(sql + " GROUP BY hour", params, [&](const db::Row& r) {
      if (!exact) return;
      const auto start = HourStart(r.TextView(0));
      if (!start || r.Type(1) != SQLITE_INTEGER || r.Type(3) != SQLITE_INTEGER) {
        exact = false;
        return;
      }
      const int64_t count = r.Int(1);
      const bool whole = r.Type(2) == SQLITE_INTEGER && r.Int(3) == 0;
      if (count == 0 && whole && r.Int(2) == 0) return;  // every order of the hour went again
      const Time end = *start + hours(1) - nanoseconds(1);
      // The day holding the hour's first instant (-1: the hour begins before the span).
      const long at = static_cast<long>(std::upper_bound(starts.begin(), starts.end(), *start) - starts.begin()) - 1;
      if (whole && at >= 0 && at < n && end < starts[at + 1]) {
        auto& day = days[at];
        if (__builtin_add_overflow(day.OrderCount, count, &day.OrderCount) ||
            __builtin_add_overflow(day.SalesTotal, r.Int(2), &day.SalesTotal))
          readDay[at] = true;
        return;
      }
      for (long i = std::max(at, 0L); i < n && starts[i] <= end; ++i) {
        if (!whole) readDay[i] = true;
        else pieces.push_back({i, {std::max(*start, starts[i]), std::min(end, starts[i + 1] - nanoseconds(1))}});
      }
    });
  } catch (const std::exception&) {
    exact = false;  // a sum past 64 bits: the orders say what they say
  }
  if (!exact) return fromOrders();
  for (const auto& piece : pieces) {
    if (readDay[piece.day]) continue;
    const auto part = completedOrderTotals(s, piece.bounds, staff);
    auto& day = days[piece.day];
    if (__builtin_add_overflow(day.OrderCount, part.OrderCount, &day.OrderCount) ||
        __builtin_add_overflow(day.SalesTotal, part.SalesTotal, &day.SalesTotal))
      readDay[piece.day] = true;
  }
  for (long i = 0; i < n; ++i)
    if (readDay[i]) days[i] = completedOrderTotals(s, dayBounds(i), staff);
  return days;
}

}  // namespace pos::service::report
