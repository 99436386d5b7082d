// The counted orders' lines over a span from the daily line totals: the whole UTC months inside
// the span from their month rows, the other whole UTC days from their day rows (both in
// order_line_day_totals and order_line_day_orders), the part-days at its edges from the lines
// themselves; a span of only a few whole UTC days from its lines alone, summed here. Every
// answer is the one the lines give; when the totals cannot give it exactly (an order whose
// creation time is not in the server's form, a figure that is not a whole number or passes 64
// bits, a missing trigger) there is no answer and the report reads the lines its own way.
#include <set>

#include "db/order_day_lines.h"
#include "db/order_hour_totals.h"
#include "db/order_product_shares.h"
#include "service/reports/report_queries.h"
#include "util/strings.h"

namespace pos::service::report {

namespace line_days {

// Spans with fewer whole UTC days than this read the lines.
constexpr int kFewestWholeDays = 4;

int64_t* FigureOf(LineFigures& f, int i) {
  int64_t* all[db::kLineDayFigureCount] = {&f.Lines,         &f.Quantity,         &f.Sold,         &f.Amount,
                                           &f.UnitCostTotal, &f.UncostedQuantity, &f.UncostedLines};
  return all[i];
}

// Adds (sign 1) or takes away (sign -1) the figures of columns first.. of a row; false when
// one is not a whole number or a sum passes 64 bits.
bool AddRow(LineFigures& into, const db::Row& r, int first, int sign = 1) {
  for (int i = 0; i < db::kLineDayFigureCount; ++i) {
    const int type = r.Type(first + i);
    if (type == SQLITE_NULL) continue;
    if (type != SQLITE_INTEGER) return false;
    int64_t* f = FigureOf(into, i);
    if (sign > 0 ? __builtin_add_overflow(*f, r.Int(first + i), f) : __builtin_sub_overflow(*f, r.Int(first + i), f))
      return false;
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
// given. The span's orders through the report index and each order's lines through the
// range of its own in the lines' report index, which holds every figure summed here, whatever
// the statistics say (a file without the indexes fails here and the report reads the lines):
// an order's lines arrive together, so an order counts once for a product or a category when
// it is not the one that counted last.
bool FromLines(ReportScope& s, Time from, const std::optional<Time>& to,
               const std::unordered_map<std::string, std::string>* categoryOf, LineTotals& out) {
  std::string sql = "SELECT o.rowid, i.product_id, i.variant_id IS NULL, i.variant_id, " +
                    db::LineDayFigureValues("i") +
                    " FROM orders o INDEXED BY idx_orders_report_cover CROSS JOIN order_items i INDEXED BY "
                    "idx_order_items_report_figures ON i.order_id = o.id WHERE o.license_id = ? AND "
                    "o.deleted_at IS NULL AND o.created_at >= ? AND o.status NOT IN ('cancelled', 'voided')";
  db::Params params{s.license, from};
  if (to) {
    sql += " AND o.created_at <= ?";
    params.emplace_back(*to);
  }
  // Where each key's figures and counts go, found once per key rather than once per line.
  struct Counted {
    int64_t* orders = nullptr;
    int64_t lastOrder = 0;
    bool counted = false;
  };
  struct Slot {
    LineFigures* figures = nullptr;
    Counted* product = nullptr;
    Counted* category = nullptr;
  };
  std::unordered_map<std::string, Slot> slots;  // product + '\x1f' + variant key
  std::unordered_map<std::string, Counted> products, categories;
  auto countOnce = [](Counted& c, int64_t order) {
    if (c.counted && c.lastOrder == order) return true;
    c.counted = true;
    c.lastOrder = order;
    return !__builtin_add_overflow(*c.orders, 1, c.orders);
  };
  std::string key;
  bool exact = true;
  try {
    s.db.Query(sql, params, [&](const db::Row& r) {
      if (!exact) return;
      const std::string_view product = r.TextView(1);
      key.assign(product);
      key += '\x1f';
      if (r.Int(2) == 0) {
        key += 'v';
        key += r.TextView(3);
      }
      Slot& slot = slots[key];
      if (!slot.figures) {
        const std::string id(product);
        slot.figures = &out.ByVariant[{id, key.substr(id.size() + 1)}];
        if (categoryOf) {
          Counted& p = products[id];
          if (!p.orders) p.orders = &out.ProductOrders[id];
          slot.product = &p;
          auto it = categoryOf->find(id);
          const std::string category = it == categoryOf->end() ? std::string() : it->second;
          Counted& c = categories[category];
          if (!c.orders) c.orders = &out.CategoryOrders[category];
          slot.category = &c;
        }
      }
      exact = AddRow(*slot.figures, r, 4);
      if (!exact || !categoryOf) return;
      const int64_t order = r.Int(0);
      exact = countOnce(*slot.product, order) && countOnce(*slot.category, order);
    });
  } catch (const std::exception&) {
    return false;
  }
  return exact;
}

// The day (or month) rows from `first` to `last`, read in key order and added up here: a
// GROUP BY would sort every row of a busy shop's month (tens of thousands) first.
bool FromDays(ReportScope& s, const std::string& first, const std::string& last, bool withOrders, LineTotals& out,
              int sign = 1) {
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
                 exact = AddRow(*into, r, 2, sign);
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
                 exact = r.Int(2) != INT64_MIN && AddCount(r.Text(0) == "p" ? out.ProductOrders : out.CategoryOrders,
                                                          r.Text(1), sign * r.Int(2));
               });
  } catch (const std::exception&) {
    return false;
  }
  return exact;
}

std::string DayOf(Time t) { return FormatDbTime(t).substr(0, 10); }
std::string MonthOf(Time t) { return "m" + FormatDbTime(t).substr(0, 7); }

// The whole UTC months [from, to) among the whole days [first, end); from >= to when none.
std::pair<Time, Time> WholeMonths(Time first, Time end) {
  using namespace std::chrono;
  const auto firstDay = floor<days>(first), endDay = floor<days>(end);
  const year_month_day a{firstDay}, b{endDay};
  const sys_days from = a.day() == day{1} ? firstDay : sys_days{(a.year() / a.month() + months{1}) / 1};
  return {from, sys_days{b.year() / b.month() / 1}};
}

// Month by month: a month the days hold whole from its month rows, one they hold more than
// half of from its month rows less the day rows of the days they leave out (a month of
// business days starts and ends within a UTC day, so it holds no UTC month whole), the others
// from their day rows. Every figure and count of a month row is the sum of its days' rows.
bool FromWholeDays(ReportScope& s, Time first, Time end, bool withOrders, LineTotals& out) {
  using namespace std::chrono;
  const auto oneDay = days{1};
  for (sys_days day = floor<days>(first), stop = floor<days>(end); day < stop;) {
    const year_month_day date{day};
    const sys_days monthBegins{date.year() / date.month() / 1};
    const sys_days monthEnds{(date.year() / date.month() + months{1}) / 1};
    const sys_days upTo = std::min(stop, monthEnds);  // [day, upTo) held
    const std::string month = MonthOf(monthBegins);
    if ((upTo - day) * 2 > monthEnds - monthBegins) {
      if (!FromDays(s, month, month, withOrders, out)) return false;
      if (monthBegins < day && !FromDays(s, DayOf(monthBegins), DayOf(day - oneDay), withOrders, out, -1))
        return false;
      if (upTo < monthEnds && !FromDays(s, DayOf(upTo), DayOf(monthEnds - oneDay), withOrders, out, -1)) return false;
    } else if (!FromDays(s, DayOf(day), DayOf(upTo - oneDay), withOrders, out)) {
      return false;
    }
    day = upTo;
  }
  return true;
}

// Takes the figures and order counts of `part` away from `out`; false when one passes 64 bits.
bool TakeAway(LineTotals& out, const LineTotals& part) {
  for (const auto& [key, figures] : part.ByVariant) {
    LineFigures& into = out.ByVariant[key];
    LineFigures taken = figures;
    for (int i = 0; i < db::kLineDayFigureCount; ++i)
      if (__builtin_sub_overflow(*FigureOf(into, i), *FigureOf(taken, i), FigureOf(into, i))) return false;
  }
  for (const auto& [counts, from] : {std::pair{&out.ProductOrders, &part.ProductOrders},
                                     std::pair{&out.CategoryOrders, &part.CategoryOrders}})
    for (const auto& [key, n] : *from) {
      int64_t& v = (*counts)[key];
      if (__builtin_sub_overflow(v, n, &v)) return false;
    }
  return true;
}

// A span of a few days, such as a business day, which seldom holds a whole UTC day, from the
// rows of the UTC days nearest its bounds: each edge moves to the nearer midnight, and the lines
// between the edge and that midnight are added (the edge is before it) or taken away (after
// it). A café's business day that ends in the small hours reads the lines of those hours at
// each end instead of every line of the day. False when that reads no fewer hours of lines than
// the span itself, or when a figure passes 64 bits: the span then reads its lines.
bool FromNearDays(ReportScope& s, Time from, Time to,
                  const std::unordered_map<std::string, std::string>* categoryOf, LineTotals& out) {
  using namespace std::chrono;
  const auto oneNs = nanoseconds(1);
  const auto oneDay = duration_cast<nanoseconds>(days{1});
  const Time stop = to + oneNs;  // after the span
  struct Part {
    Time from, stop;
    int sign;
  };
  std::vector<Part> parts;
  Time daysFrom = floor<days>(from), daysStop = floor<days>(stop);
  if (from != daysFrom) {
    if (from - daysFrom < daysFrom + oneDay - from) parts.push_back({daysFrom, from, -1});
    else parts.push_back({from, daysFrom += oneDay, 1});
  }
  if (stop != daysStop) {
    if (stop - daysStop <= daysStop + oneDay - stop) parts.push_back({daysStop, stop, 1});
    else parts.push_back({stop, daysStop += oneDay, -1});
  }
  nanoseconds edges{0};
  for (const Part& p : parts) edges += p.stop - p.from;
  if (daysFrom >= daysStop || edges * 2 >= stop - from) return false;
  if (!FromDays(s, DayOf(daysFrom), DayOf(daysStop - oneDay), categoryOf != nullptr, out)) return false;
  for (const Part& p : parts) {
    LineTotals lines;
    if (!FromLines(s, p.from, p.stop - oneNs, categoryOf, p.sign > 0 ? out : lines)) return false;
    if (p.sign < 0 && !TakeAway(out, lines)) return false;
  }
  return true;
}

}  // namespace line_days

bool lineReturnsUsable(ReportScope& s) {
  if (!s.lineReturns) {
    try {
      std::string names;
      for (const auto& t : db::OrderLineReturnTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
      s.lineReturns = s.db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                                    ")")
                          .value_or(0) == static_cast<int64_t>(db::OrderLineReturnTriggers().size());
    } catch (const std::exception&) {
      s.lineReturns = false;
    }
  }
  return *s.lineReturns && line_days::Usable(s);
}

std::string ProductOrderCounts::KeyOf(const std::string& day) const {
  if (day < firstDay || day > lastDay) return {};
  const std::string month = day.substr(0, 7);
  if (!firstMonth.empty() && month >= firstMonth && month <= lastMonth) return "m" + month;
  return day;
}

std::optional<ProductOrderCounts> productOrderCounts(ReportScope& s, const std::string& productID, Time from, Time to) {
  using namespace line_days;
  if (to < from || !Usable(s)) return std::nullopt;
  const auto oneDay = std::chrono::days{1};
  const Time first = std::chrono::floor<std::chrono::days>(from), end = std::chrono::floor<std::chrono::days>(to) + oneDay;
  ProductOrderCounts out;
  out.firstDay = DayOf(first);
  out.lastDay = DayOf(end - oneDay);
  bool exact = true;
  auto read = [&](const std::string& a, const std::string& b) {
    s.db.Query("SELECT day, order_count FROM order_line_day_orders WHERE license_id = ? AND day >= ? AND day <= ? "
               "AND kind = 'p' AND key = ?",
               {s.license, a, b, productID}, [&](const db::Row& r) {
                 if (r.Type(1) != SQLITE_INTEGER) exact = false;
                 else if (r.Int(1) != 0) out.counts[r.Text(0)] = r.Int(1);
               });
  };
  try {
    const auto [months, monthsEnd] = WholeMonths(first, end);
    if (months >= monthsEnd) {
      read(out.firstDay, out.lastDay);
    } else {
      out.firstMonth = MonthOf(months).substr(1);
      out.lastMonth = MonthOf(monthsEnd - oneDay).substr(1);
      if (first < months) read(out.firstDay, DayOf(months - oneDay));
      read("m" + out.firstMonth, "m" + out.lastMonth);
      if (monthsEnd < end) read(DayOf(monthsEnd), out.lastDay);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!exact) return std::nullopt;
  return out;
}

bool productSharesUsable(ReportScope& s) {
  if (!s.productShares) {
    s.productShares = false;
    if (line_days::Usable(s)) {
      try {
        std::string names;
        for (const auto& t : db::OrderProductShareTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
        s.productShares = s.db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" +
                                        names + ")")
                              .value_or(0) == static_cast<int64_t>(db::OrderProductShareTriggers().size());
      } catch (const std::exception&) {
      }
    }
  }
  return *s.productShares;
}

std::optional<std::map<std::string, std::string>> greatestLineNames(ReportScope& s, Time from, Time to,
                                                                    const std::vector<std::string>& products) {
  using namespace line_days;
  if (to < from || products.empty() || !Usable(s)) return std::nullopt;
  const auto oneNs = std::chrono::nanoseconds(1), oneDay = std::chrono::nanoseconds(std::chrono::days{1});
  const Time first = std::chrono::ceil<std::chrono::days>(from);
  const Time end = std::chrono::floor<std::chrono::days>(to + oneNs);
  if (end - first < kFewestWholeDays * oneDay) return std::nullopt;
  const std::set<std::string> wanted(products.begin(), products.end());
  std::map<std::string, std::string> out;
  bool exact = true;
  auto offer = [&](const std::string& product, const std::string& name) {
    auto [it, fresh] = out.emplace(product, name);
    if (!fresh && it->second < name) it->second = name;
  };
  // The part-days at the edges, from their own lines.
  auto fromLines = [&](Time a, Time b) {
    std::string in;
    db::Params params{s.license, a, b};
    for (const auto& p : wanted) {
      in += in.empty() ? "?" : ", ?";
      params.emplace_back(p);
    }
    s.db.Query("SELECT i.product_id, MAX(i.product_name) FROM orders o INDEXED BY idx_orders_report_cover "
               "CROSS JOIN order_items i INDEXED BY idx_order_product ON i.order_id = o.id WHERE " +
                   std::string(kCountedOrders) + " AND +i.product_id IN (" + in + ") GROUP BY i.product_id",
               params, [&](const db::Row& r) {
                 if (r.IsNull(1)) return;
                 if (r.Type(1) != SQLITE_TEXT) exact = false;
                 else offer(r.Text(0), r.Text(1));
               });
  };
  // Whole days and months, from the names' counts.
  auto fromCounts = [&](const std::string& a, const std::string& b) {
    s.db.Query("SELECT key, order_count FROM order_line_day_orders WHERE license_id = ? AND day >= ? AND day <= ? "
               "AND kind = 'n'",
               {s.license, a, b}, [&](const db::Row& r) {
                 if (r.Type(1) != SQLITE_INTEGER) exact = false;
                 if (!exact || r.Int(1) == 0) return;
                 const std::string key = r.Text(0);
                 const size_t colon = key.find(':');
                 const auto length = colon == std::string::npos ? std::nullopt : ParseInt64(key.substr(0, colon));
                 if (!length || *length < 0 || colon + 1 + static_cast<size_t>(*length) > key.size()) {
                   exact = false;
                   return;
                 }
                 const std::string product = key.substr(colon + 1, static_cast<size_t>(*length));
                 if (!wanted.count(product)) return;
                 const std::string name = key.substr(colon + 1 + static_cast<size_t>(*length));
                 if (name == "\x7f") exact = false;  // a name that is not text: the lines say what MAX gives
                 else offer(product, name);
               });
  };
  try {
    if (from < first) fromLines(from, first - oneNs);
    const auto [months, monthsEnd] = WholeMonths(first, end);
    if (months >= monthsEnd) {
      fromCounts(DayOf(first), DayOf(end - oneDay));
    } else {
      if (first < months) fromCounts(DayOf(first), DayOf(months - oneDay));
      fromCounts(MonthOf(months), MonthOf(monthsEnd - oneDay));
      if (monthsEnd < end) fromCounts(DayOf(monthsEnd), DayOf(end - oneDay));
    }
    if (end <= to) fromLines(end, to);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!exact) return std::nullopt;
  return out;
}

std::optional<LineTotals> countedLineTotals(ReportScope& s, Time from, Time to, bool openEnd,
                                            const std::unordered_map<std::string, std::string>* categoryOf) {
  using namespace line_days;
  if ((!openEnd && to < from) || !Usable(s)) return std::nullopt;
  const auto oneNs = std::chrono::nanoseconds(1);
  const Time first = std::chrono::ceil<std::chrono::days>(from);       // first whole day
  const Time end = std::chrono::floor<std::chrono::days>(to + oneNs);  // after the last whole day
  const std::optional<Time> last = openEnd ? std::nullopt : std::optional<Time>(to);
  LineTotals out;
  if (end - first < kFewestWholeDays * std::chrono::days{1}) {
    // A span of a few days holds few whole UTC days, and a business day that does not begin at
    // midnight UTC none at all: from the rows of the days nearest its bounds when the lines of
    // its edges are fewer hours than its own, else from its lines.
    if (openEnd || !FromNearDays(s, from, to, categoryOf, out)) {
      out = {};
      if (!FromLines(s, from, last, categoryOf, out)) return std::nullopt;
    }
  } else {
    if (from < first && !FromLines(s, from, first - oneNs, categoryOf, out)) return std::nullopt;
    if (!FromWholeDays(s, first, end, categoryOf != nullptr, out)) return std::nullopt;
    if ((openEnd || end <= to) && !FromLines(s, end, last, categoryOf, out)) return std::nullopt;
  }
  // Products and categories whose lines of these days all went with their orders have none.
  std::erase_if(out.ByVariant, [](const auto& entry) { return entry.second.Lines == 0; });
  std::erase_if(out.ProductOrders, [](const auto& entry) { return entry.second == 0; });
  std::erase_if(out.CategoryOrders, [](const auto& entry) { return entry.second == 0; });
  return out;
}

}  // namespace pos::service::report
