// The counted orders' lines over a span from the daily line totals: the whole UTC months inside
// the span from their month rows, the other whole UTC days from their day rows (both in
// order_line_day_totals and order_line_day_orders), the part-days at its edges from the lines
// themselves. Every answer is the one the lines give; when the totals cannot
// give it exactly (an order whose creation time is not in the server's form, a figure that is
// not a whole number or passes 64 bits, a missing trigger), and for spans of only a few whole
// UTC days, there is no answer and the report reads the lines.
#include <set>

#include "db/order_day_lines.h"
#include "db/order_hour_totals.h"
#include "service/reports/report_queries.h"

namespace pos::service::report {

namespace line_days {

// Spans with fewer whole UTC days than this read the lines.
constexpr int kFewestWholeDays = 4;

int64_t* FigureOf(LineFigures& f, int i) {
  int64_t* all[db::kLineDayFigureCount] = {&f.Lines,         &f.Quantity,         &f.Sold,         &f.Amount,
                                           &f.UnitCostTotal, &f.UncostedQuantity, &f.UncostedLines};
  return all[i];
}

// Adds the figures of columns first.. of a row; false when one is not a whole number or a
// sum passes 64 bits.
bool AddRow(LineFigures& into, const db::Row& r, int first) {
  for (int i = 0; i < db::kLineDayFigureCount; ++i) {
    if (r.IsNull(first + i)) continue;
    if (r.Type(first + i) != SQLITE_INTEGER) return false;
    int64_t* f = FigureOf(into, i);
    if (__builtin_add_overflow(*f, r.Int(first + i), f)) return false;
  }
  return true;
}

bool AddCount(std::map<std::string, int64_t>& into, const std::string& key, int64_t n) {
  int64_t& v = into[key];
  return !__builtin_add_overflow(v, n, &v);
}

bool Usable(ReportScope& s) {
  if (!s.lineDays) {
    try {
      std::string names;
      for (const auto& t : db::OrderLineDayTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
      s.lineDays =
          s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                            ")) = ? AND NOT EXISTS (SELECT 1 FROM order_line_day_orders WHERE "
                            "license_id = ? AND day = ? AND order_count <> 0)",
                        {static_cast<int64_t>(db::OrderLineDayTriggers().size()), s.license, db::kOddHour})
              .value_or(0) == 1;
    } catch (const std::exception&) {
      s.lineDays = false;
    }
  }
  return *s.lineDays;
}

// The lines of the counted orders created in [from, to] (no end when `to` is empty), added
// one by one, with their distinct orders per product and per category when categoryOf is
// given. The span's orders through the report index and each order's lines through its own
// range, whatever the statistics say (a file without the index fails here and the report
// reads the lines).
bool FromLines(ReportScope& s, Time from, const std::optional<Time>& to,
               const std::unordered_map<std::string, std::string>* categoryOf, LineTotals& out) {
  std::string sql = "SELECT o.id, i.product_id, " + db::LineDayVariantKey("i") + ", " + db::LineDayFigureValues("i") +
                    " FROM orders o INDEXED BY idx_orders_report_cover CROSS JOIN order_items i INDEXED BY "
                    "idx_order_product ON i.order_id = o.id WHERE o.license_id = ? AND "
                    "o.deleted_at IS NULL AND o.created_at >= ? AND o.status NOT IN ('cancelled', 'voided')";
  db::Params params{s.license, from};
  if (to) {
    sql += " AND o.created_at <= ?";
    params.emplace_back(*to);
  }
  std::set<std::pair<std::string, std::string>> products, categories;
  bool exact = true;
  try {
    s.db.Query(sql, params, [&](const db::Row& r) {
      if (!exact) return;
      const std::string order = r.Text(0), product = r.Text(1);
      exact = AddRow(out.ByVariant[{product, r.Text(2)}], r, 3);
      if (!exact || !categoryOf) return;
      if (products.emplace(order, product).second) exact = AddCount(out.ProductOrders, product, 1);
      if (exact) {
        auto it = categoryOf->find(product);
        const std::string category = it == categoryOf->end() ? std::string() : it->second;
        if (categories.emplace(order, category).second) exact = AddCount(out.CategoryOrders, category, 1);
      }
    });
  } catch (const std::exception&) {
    return false;
  }
  return exact;
}

// The day (or month) rows from `first` to `last`, read in key order and added up here: a
// GROUP BY would sort every row of a busy shop's month (tens of thousands) first.
bool FromDays(ReportScope& s, const std::string& first, const std::string& last, bool withOrders, LineTotals& out) {
  bool exact = true;
  try {
    std::unordered_map<std::string, LineFigures*> seen;  // product + '\x1f' + variant key
    std::string key;
    s.db.Query("SELECT product_id, variant_key, " + db::LineDayFigureColumns() +
                   " FROM order_line_day_totals WHERE license_id = ? AND day >= ? AND day <= ?",
               {s.license, first, last}, [&](const db::Row& r) {
                 if (!exact) return;
                 key = r.Text(0);
                 key += '\x1f';
                 key += r.Text(1);
                 LineFigures*& into = seen[key];
                 if (!into) into = &out.ByVariant[{r.Text(0), r.Text(1)}];
                 exact = AddRow(*into, r, 2);
               });
    if (!exact || !withOrders) return exact;
    s.db.Query("SELECT kind, key, order_count FROM order_line_day_orders WHERE license_id = ? AND day >= ? AND "
               "day <= ? AND kind IN ('p', 'c')",
               {s.license, first, last}, [&](const db::Row& r) {
                 if (!exact) return;
                 if (r.Type(2) != SQLITE_INTEGER) {
                   exact = false;
                   return;
                 }
                 exact = AddCount(r.Text(0) == "p" ? out.ProductOrders : out.CategoryOrders, r.Text(1), r.Int(2));
               });
  } catch (const std::exception&) {
    return false;
  }
  return exact;
}

std::string DayOf(Time t) { return FormatDbTime(t).substr(0, 10); }
std::string MonthOf(Time t) { return "m" + FormatDbTime(t).substr(0, 7); }

// The whole UTC days [first, end): the whole months among them from their month rows, the
// days before and after those from their day rows.
// The whole UTC months [from, to) among the whole days [first, end); from >= to when none.
std::pair<Time, Time> WholeMonths(Time first, Time end) {
  using namespace std::chrono;
  const auto firstDay = floor<days>(first), endDay = floor<days>(end);
  const year_month_day a{firstDay}, b{endDay};
  const sys_days from = a.day() == day{1} ? firstDay : sys_days{(a.year() / a.month() + months{1}) / 1};
  return {from, sys_days{b.year() / b.month() / 1}};
}

bool FromWholeDays(ReportScope& s, Time first, Time end, bool withOrders, LineTotals& out) {
  const auto oneDay = std::chrono::days{1};
  const auto [from, to] = WholeMonths(first, end);
  if (from >= to) return FromDays(s, DayOf(first), DayOf(end - oneDay), withOrders, out);
  if (first < from && !FromDays(s, DayOf(first), DayOf(from - oneDay), withOrders, out)) return false;
  if (!FromDays(s, MonthOf(from), MonthOf(to - oneDay), withOrders, out)) return false;
  return to >= end || FromDays(s, DayOf(to), DayOf(end - oneDay), withOrders, out);
}

}  // namespace line_days

std::optional<LineTotals> countedLineTotals(ReportScope& s, Time from, Time to, bool openEnd,
                                            const std::unordered_map<std::string, std::string>* categoryOf) {
  using namespace line_days;
  if ((!openEnd && to < from) || !Usable(s)) return std::nullopt;
  const auto oneNs = std::chrono::nanoseconds(1);
  const Time first = std::chrono::ceil<std::chrono::days>(from);       // first whole day
  const Time end = std::chrono::floor<std::chrono::days>(to + oneNs);  // after the last whole day
  const std::optional<Time> last = openEnd ? std::nullopt : std::optional<Time>(to);
  // A span of a few days reads its lines as fast as its day rows and part-days (a busy shop
  // sells most of its catalogue every day, so a day has about as many rows as lines).
  if (end - first < kFewestWholeDays * std::chrono::days{1}) return std::nullopt;
  LineTotals out;
  if (from < first && !FromLines(s, from, first - oneNs, categoryOf, out)) return std::nullopt;
  if (!FromWholeDays(s, first, end, categoryOf != nullptr, out)) return std::nullopt;
  if ((openEnd || end <= to) && !FromLines(s, end, last, categoryOf, out)) return std::nullopt;
  // Products and categories whose lines of these days all went with their orders have none.
  std::erase_if(out.ByVariant, [](const auto& entry) { return entry.second.Lines == 0; });
  std::erase_if(out.ProductOrders, [](const auto& entry) { return entry.second == 0; });
  std::erase_if(out.CategoryOrders, [](const auto& entry) { return entry.second == 0; });
  return out;
}

}  // namespace pos::service::report
