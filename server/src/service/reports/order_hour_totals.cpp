// The counted orders' totals over a span from the hourly totals: the whole UTC hours inside the
// span from order_hour_totals, the part-hours at its edges from the orders. Every answer is
// the one the orders give; when the totals cannot give it exactly (an order whose creation
// time is not in the server's form, a figure that is not a whole number or passes 64 bits, a
// file without the totals' triggers) there is no answer and the report reads the orders.
#include <map>

#include "db/order_hour_totals.h"
#include "service/reports/report_queries.h"

namespace pos::service::report {

namespace order_totals {

using ByStaff = std::map<std::string, OrderTotals>;

int64_t& FigureOf(OrderTotals& t, int i) {
  switch (i) {
    case 0: return t.Gross;
    case 1: return t.Discounts;
    case 2: return t.Refunds;
    case 3: return t.Net;
    case 4: return t.Tax;
    case 5: return t.Grand;
    case 6: return t.Rounding;
    default: return t.SalesBase;
  }
}

bool AddInto(OrderTotals& into, const OrderTotals& more) {
  if (__builtin_add_overflow(into.Orders, more.Orders, &into.Orders)) return false;
  for (int i = 0; i < db::kOrderHourFigureCount; ++i)
    if (__builtin_add_overflow(FigureOf(into, i), FigureOf(const_cast<OrderTotals&>(more), i), &FigureOf(into, i)))
      return false;
  return true;
}

bool AddInto(ByStaff& into, const ByStaff& more) {
  for (const auto& [staff, t] : more)
    if (!AddInto(into[staff], t)) return false;
  return true;
}

// Reads rows of (staff, count, figures...) into totals per staff; false when a value is not
// a whole number or a sum passes 64 bits.
bool Collect(ReportScope& s, const std::string& sql, const db::Params& params, ByStaff& out) {
  bool exact = true;
  s.db.Query(sql, params, [&](const db::Row& r) {
    if (!exact) return;
    OrderTotals t;
    for (int i = 1; i <= db::kOrderHourFigureCount + 1; ++i)
      if (!r.IsNull(i) && r.Type(i) != SQLITE_INTEGER) exact = false;
    if (!exact) return;
    t.Orders = r.Int(1);
    for (int i = 0; i < db::kOrderHourFigureCount; ++i) FigureOf(t, i) = r.Int(i + 2);
    exact = AddInto(out[r.Text(0)], t);
  });
  return exact;
}

bool Usable(ReportScope& s) {
  if (!s.hourTotals) {
    try {
      s.hourTotals =
          s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                        "('trg_orders_hour_totals_insert', 'trg_orders_hour_totals_update', "
                        "'trg_orders_hour_totals_delete')) = 3 AND NOT EXISTS (SELECT 1 FROM order_hour_totals "
                        "WHERE license_id = ? AND hour = ? AND order_count <> 0)",
                        {s.license, db::kOddHour})
              .value_or(0) == 1;
    } catch (const std::exception&) {
      s.hourTotals = false;
    }
  }
  return *s.hourTotals;
}

bool FromOrders(ReportScope& s, Time from, Time to, const std::optional<std::string>& staff, ByStaff& out) {
  std::string sql = "SELECT o.opened_by_user_id, COUNT(*), " + db::OrderHourFigureSums("o") + " FROM orders o WHERE " +
                    kCountedOrders;
  db::Params params{s.license, from, to};
  if (staff) {
    sql += " AND o.opened_by_user_id = ?";
    params.emplace_back(*staff);
  }
  try {
    return Collect(s, sql + " GROUP BY o.opened_by_user_id", params, out);
  } catch (const std::exception&) {
    return false;  // a sum past 64 bits: the report's own statement says so
  }
}

std::string HourOf(Time t) { return FormatDbTime(t).substr(0, 13); }

}  // namespace order_totals

std::optional<std::map<std::string, OrderTotals>> countedTotalsByStaff(ReportScope& s, const Bounds& b,
                                                                       const std::optional<std::string>& staff) {
  using namespace order_totals;
  if (b.to < b.from || !Usable(s)) return std::nullopt;
  const auto oneNs = std::chrono::nanoseconds(1);
  const Time first = std::chrono::ceil<std::chrono::hours>(b.from);       // first whole hour
  const Time end = std::chrono::floor<std::chrono::hours>(b.to + oneNs);  // after the last whole hour
  ByStaff out;
  if (first >= end) {
    if (!FromOrders(s, b.from, b.to, staff, out)) return std::nullopt;
    return out;
  }
  if (b.from < first && !FromOrders(s, b.from, first - oneNs, staff, out)) return std::nullopt;
  std::string sql = "SELECT staff_id, order_count, " + db::OrderHourFigureColumns() +
                    " FROM order_hour_totals WHERE license_id = ? AND hour >= ? AND hour <= ?";
  db::Params params{s.license, HourOf(first), HourOf(end - std::chrono::hours(1))};
  if (staff) {
    sql += " AND staff_id = ?";
    params.emplace_back(*staff);
  }
  ByStaff hours;
  if (!Collect(s, sql, params, hours) || !AddInto(out, hours)) return std::nullopt;
  if (end <= b.to) {
    ByStaff tail;
    if (!FromOrders(s, end, b.to, staff, tail) || !AddInto(out, tail)) return std::nullopt;
  }
  // A staff member whose orders of these hours were all voided or deleted has none.
  std::erase_if(out, [](const auto& entry) { return entry.second.Orders == 0; });
  return out;
}

std::optional<OrderTotals> countedTotals(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff) {
  auto byStaff = countedTotalsByStaff(s, b, staff);
  if (!byStaff) return std::nullopt;
  OrderTotals all;
  for (const auto& [id, t] : *byStaff)
    if (!order_totals::AddInto(all, t)) return std::nullopt;
  return all;
}

}  // namespace pos::service::report
