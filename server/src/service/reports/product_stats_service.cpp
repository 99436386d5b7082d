// Statistics of one product: units, net sales spread from each order's real takings, cost
// and margin, for the product, each of its sizes and each day or month of the period.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/order_hour_totals.h"
#include "db/product_share_days.h"
#include "service/reports/report_queries.h"
#include "service/reports/report_service.h"

namespace pos::service::report {

using namespace api::dto;

namespace product_stats_service {

struct StatsLine {
  int64_t rowid = 0;
  std::string id;
  bool ofProduct = false;  // a line of the product the statistics are for
  std::string variantID;   // of the product's lines
  int64_t quantity = 0, total = 0, tax = 0, discount = 0;
  std::optional<int64_t> unitCost;
};

struct StatsRefund {
  std::string id;
  int64_t total = 0;
  bool hasLines = false;
};

struct StatsOrder {
  std::string id, createdText;
  Time created;
  int64_t grandTotal = 0, tax = 0, rounding = 0, fee = 0, subtotal = 0, discount = 0;
  std::vector<StatsLine> lines;
  std::vector<StatsRefund> refunds;                                     // completed, not voids
  std::unordered_map<std::string, int64_t> returnedUnits, returnedNet;  // by order item
};

// A size's lines over some whole UTC days, as the kept daily sums give them.
struct KeptSums {
  int64_t lines = 0, quantity = 0, returned = 0, netSales = 0, costed = 0, uncosted = 0, orders = 0;
  int64_t withoutSize = 0;  // of a size: orders that also have a line without a size
};

struct Accumulator {
  ProductStatsTotals totals;
  int64_t cost = 0;
  // Orders are added one after another, each with all its lines of the product, so an order
  // is new when it is not the one added last.
  int64_t orders = 0;
  size_t lastOrder = SIZE_MAX;
  void Add(int64_t quantity, int64_t returned, int64_t net, const std::optional<int64_t>& unitCost, bool estimated,
           size_t order) {
    totals.UnitsSold = report::Add(totals.UnitsSold, quantity);
    totals.ReturnedUnits = report::Add(totals.ReturnedUnits, returned);
    const int64_t netUnits = quantity - returned;
    totals.NetUnits = report::Add(totals.NetUnits, netUnits);
    totals.NetSales = report::Add(totals.NetSales, std::max<int64_t>(net, 0));
    if (order != lastOrder) {
      ++orders;
      lastOrder = order;
    }
    if (unitCost) {
      cost = report::Add(cost, Mul(*unitCost, netUnits));
      if (estimated) totals.EstimatedCostUnits = report::Add(totals.EstimatedCostUnits, netUnits);
    } else {
      totals.MissingCostUnits = report::Add(totals.MissingCostUnits, netUnits);
    }
  }
  // The kept sums of a span's lines of one size (db/product_share_days.h), costing the units
  // without a stored cost at the size's cost when one is known (sizeCost 1 or more), with the
  // span's distinct orders.
  void AddKept(const KeptSums& k, int64_t sizeCost, int64_t orderCount) {
    totals.UnitsSold = report::Add(totals.UnitsSold, k.quantity);
    totals.ReturnedUnits = report::Add(totals.ReturnedUnits, k.returned);
    totals.NetUnits = report::Add(totals.NetUnits, Sub(k.quantity, k.returned));
    totals.NetSales = report::Add(totals.NetSales, k.netSales);
    cost = report::Add(cost, k.costed);
    if (sizeCost >= 1) {
      cost = report::Add(cost, Mul(sizeCost, k.uncosted));
      totals.EstimatedCostUnits = report::Add(totals.EstimatedCostUnits, k.uncosted);
    } else {
      totals.MissingCostUnits = report::Add(totals.MissingCostUnits, k.uncosted);
    }
    orders += orderCount;
  }
  // The figures of another span's orders (no order in both).
  void Merge(const Accumulator& other) {
    totals.UnitsSold = report::Add(totals.UnitsSold, other.totals.UnitsSold);
    totals.ReturnedUnits = report::Add(totals.ReturnedUnits, other.totals.ReturnedUnits);
    totals.NetUnits = report::Add(totals.NetUnits, other.totals.NetUnits);
    totals.NetSales = report::Add(totals.NetSales, other.totals.NetSales);
    totals.EstimatedCostUnits = report::Add(totals.EstimatedCostUnits, other.totals.EstimatedCostUnits);
    totals.MissingCostUnits = report::Add(totals.MissingCostUnits, other.totals.MissingCostUnits);
    cost = report::Add(cost, other.cost);
    orders += other.orders;
  }
  ProductStatsTotals Finish() const {
    ProductStatsTotals t = totals;
    t.OrderCount = orders;
    if (t.MissingCostUnits == 0) {
      t.CostOfGoods = cost;
      t.GrossProfit = Sub(t.NetSales, cost);
      if (t.NetSales > 0)
        t.ProfitMargin = static_cast<double>(*t.GrossProfit) * 100.0 / static_cast<double>(t.NetSales);
    }
    return t;
  }
};

// The UTC day of a creation time in the form this server writes ("YYYY-MM-DD HH..."), "~" for
// another form. The daily line totals put an order under the first ten characters of its time
// or under "~" (and read nothing while a counted order with lines sits there), so a day found
// here is never one the totals give otherwise; one they give that is not found here only makes
// the counts differ, and every line of the product is then walked.
std::string DayOf(const std::string& created) {
  static constexpr const char kShape[] = "0000-00-00 00";
  if (created.size() < sizeof kShape - 1) return "~";
  for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const bool digit = created[i] >= '0' && created[i] <= '9';
    if (kShape[i] == '0' ? !digit : created[i] != kShape[i]) return "~";
  }
  return created.substr(0, 10);
}

// Splits target over weights in proportion, by running sums, so the shares add up to it.
std::vector<int64_t> Spread(int64_t target, const std::vector<int64_t>& weights) {
  std::vector<int64_t> out(weights.size(), 0);
  int64_t sum = 0;
  for (int64_t w : weights) sum = report::Add(sum, w);
  if (sum <= 0 || target <= 0) return out;
  __int128 running = 0, before = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    running += weights[i];
    const __int128 upTo = static_cast<__int128>(target) * running / sum;
    out[i] = static_cast<int64_t>(upTo - before);
    before = upTo;
  }
  return out;
}

// One line of the product with what it took of its order: units, units given back (never
// more than it sold) and its share of the order's takings after refunds.
struct ProductLine {
  std::string_view variantID;  // "" for a line without a size
  std::string_view lineID;     // read only for a size no longer in the catalogue
  int64_t quantity = 0, returned = 0, net = 0;
  std::optional<int64_t> unitCost;
};

// The statistics of the product's lines, added in the order their orders were made (and each
// order's lines in the order they were written), per size and per business day.
class Figures {
 public:
  Figures(ReportScope& s, const std::string& productID) : s_(s), productID_(productID) {
    s.db.Query(
        "SELECT id, name, COALESCE(cost_price, 0), COALESCE(is_default, 0), deleted_at IS NULL "
        "FROM product_variants WHERE product_id = ? AND license_id = ? ORDER BY rowid",
        {productID, s.license}, [&](const db::Row& row) {
          variantCost_[row.Text(0)] = row.Int(2);
          if (row.Bool(3)) defaultVariant_ = row.Text(0);
          if (row.Bool(4)) variants[row.Text(0)].first = row.Text(1);
        });
  }

  // A number for the next order added line by line, never one given before.
  size_t NextOrder() { return ++orders_; }

  // The kept sums of some whole UTC days of the business day (or month) `day`, per size as the
  // lines name it ("" for none), and the product's distinct orders of those days. A size no
  // longer in the catalogue is named by the first line of [from, to) sold under it.
  void AddKept(const CivilDate& day, const std::map<std::string, KeptSums>& bySize, int64_t productOrders, Time from,
               Time to) {
    std::map<std::string, std::pair<KeptSums, int64_t>> byKey;  // size key -> sums, orders
    for (const auto& [asSold, k] : bySize) {
      if (k.lines == 0) continue;  // sold only on the days a month's row leaves out
      auto& [sums, orders] = byKey[asSold.empty() ? defaultVariant_ : asSold];
      sums.quantity = report::Add(sums.quantity, k.quantity);
      sums.returned = report::Add(sums.returned, k.returned);
      sums.netSales = report::Add(sums.netSales, k.netSales);
      sums.costed = report::Add(sums.costed, k.costed);
      sums.uncosted = report::Add(sums.uncosted, k.uncosted);
      orders = report::Add(orders, k.orders);
    }
    // An order with lines of the default size and lines without one counts once under it.
    if (auto it = bySize.find(defaultVariant_); !defaultVariant_.empty() && it != bySize.end() && it->second.lines != 0)
      byKey[defaultVariant_].second = Sub(byKey[defaultVariant_].second, it->second.withoutSize);
    Accumulator& bucket = days[day];
    for (const auto& [key, entry] : byKey) {
      auto vit = variants.find(key);
      if (vit == variants.end()) {
        const std::string name =
            s_.db
                .QueryText("SELECT COALESCE(i.variant_name, '') FROM order_items i WHERE i.id = (SELECT line_id FROM "
                           "order_product_shares WHERE license_id = ? AND product_id = ? AND created_at >= ? AND "
                           "created_at < ? AND variant_id IN (?, ?) ORDER BY created_at, order_id, position LIMIT 1)",
                           {s_.license, productID_, from, to, key, key == defaultVariant_ ? std::string() : key})
                .value_or("");
        vit = variants.emplace(key, std::make_pair(name.empty() ? "Default" : name, Accumulator{})).first;
      }
      auto cit = variantCost_.find(key);
      const int64_t cost = cit != variantCost_.end() ? cit->second : 0;
      vit->second.second.AddKept(entry.first, cost, entry.second);
      product.AddKept(entry.first, cost, 0);
      bucket.AddKept(entry.first, cost, 0);
    }
    product.orders = report::Add(product.orders, productOrders);
    bucket.orders = report::Add(bucket.orders, productOrders);
  }

  // A line of the order-th order, made at `created`.
  void Add(Time created, size_t order, const ProductLine& l) {
    if (!firstMade) firstMade = created;
    if (!bucket_ || created < dayBegins_ || !(created < dayEnds_)) {
      const CivilDate day = s_.calendar.DateOf(created);
      dayBegins_ = s_.calendar.DayStart(day);
      dayEnds_ = s_.calendar.DayStart(AddDays(day, 1));
      bucket_ = &days[day];
    }
    // The sizes a line names, as the line names them, each looked up once: a best seller's
    // year is some hundred thousand lines of a handful of sizes.
    auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const Size& z) { return z.asSold == l.variantID; });
    if (seen == seen_.end()) {
      const std::string key = !l.variantID.empty() ? std::string(l.variantID) : defaultVariant_;
      auto vit = variants.find(key);
      if (vit == variants.end()) {
        // A size no longer in the catalogue goes by the name its first line was sold under.
        const std::string name =
            s_.db.QueryText("SELECT COALESCE(variant_name, '') FROM order_items WHERE id = ?", {std::string(l.lineID)})
                .value_or("");
        vit = variants.emplace(key, std::make_pair(name.empty() ? "Default" : name, Accumulator{})).first;
      }
      auto cit = variantCost_.find(key);
      seen = seen_.insert(seen_.end(),
                          {std::string(l.variantID), &vit->second.second,
                           cit != variantCost_.end() && cit->second >= 1 ? std::optional(cit->second) : std::nullopt});
    }
    std::optional<int64_t> unitCost = l.unitCost;
    const bool estimated = !unitCost && seen->cost;
    if (estimated) unitCost = seen->cost;
    seen->figures->Add(l.quantity, l.returned, l.net, unitCost, estimated, order);
    product.Add(l.quantity, l.returned, l.net, unitCost, estimated, order);
    bucket_->Add(l.quantity, l.returned, l.net, unitCost, estimated, order);
  }

  Accumulator product;
  std::map<std::string, std::pair<std::string, Accumulator>> variants;  // id -> name, figures
  std::map<CivilDate, Accumulator> days;
  std::optional<Time> firstMade;

 private:
  ReportScope& s_;
  std::string productID_;
  size_t orders_ = 0;
  std::unordered_map<std::string, int64_t> variantCost_;
  std::string defaultVariant_;
  struct Size {
    std::string asSold;           // the size id on the line, "" for none
    Accumulator* figures;         // in `variants` (a map: its elements stay where they are)
    std::optional<int64_t> cost;  // the size's cost now, when one is known
  };
  std::vector<Size> seen_;
  // The business day of the order last added and where it begins and ends: orders come in
  // the order they were made, so a day is looked up in the calendar once, not once an order
  // (each look-up asks the system for the local zone again).
  Time dayBegins_{}, dayEnds_{};
  Accumulator* bucket_ = nullptr;
};

// The product's lines of [from, to) from the kept shares of their orders. False when the shares
// cannot answer exactly (an order beyond what they count exactly, a figure that is not a whole
// number, shares not kept): `into` is then part-filled and the caller starts again.
bool AddFromShares(ReportScope& s, const std::string& productID, Time from, Time to, Figures& into) {
  if (!productSharesUsable(s)) return false;
  bool exact = true;
  std::string lastCreated, lastOrder;
  Time created{};
  size_t order = 0;
  bool first = true;
  s.db.Query(
      "SELECT created_at, order_id, variant_id, line_id, quantity, returned, net, unit_cost, unsure "
      "FROM order_product_shares WHERE license_id = ? AND product_id = ? AND created_at >= ? AND created_at < ? "
      "ORDER BY created_at, order_id, position",
      {s.license, productID, from, to}, [&](const db::Row& row) {
        if (!exact) return;
        if (row.Int(8) != 0 || row.Type(4) != SQLITE_INTEGER || row.Type(5) != SQLITE_INTEGER ||
            row.Type(6) != SQLITE_INTEGER || (row.Type(7) != SQLITE_INTEGER && row.Type(7) != SQLITE_NULL)) {
          exact = false;
          return;
        }
        const std::string_view createdText = row.TextView(0), orderID = row.TextView(1);
        if (first || createdText != lastCreated || orderID != lastOrder) {
          if (first || createdText != lastCreated) {
            lastCreated = createdText;
            created = row.TimeAt(0);
          }
          first = false;
          lastOrder = orderID;
          order = into.NextOrder();
        }
        into.Add(created, order, {row.TextView(2), row.TextView(3), row.Int(4), row.Int(5), row.Int(6), row.OptInt(7)});
      });
  return exact;
}

// Whether the product's kept daily sums of its shares answer: their triggers are in place, the
// shares answer, and none of the product's orders has a time in another form than the server's.
bool KeptDaysUsable(ReportScope& s, const std::string& productID) {
  if (!productSharesUsable(s)) return false;
  try {
    std::string names;
    for (const auto& t : db::ProductShareDayTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
    return s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                             ")) = ? AND NOT EXISTS (SELECT 1 FROM order_product_share_days WHERE license_id = ? AND "
                             "product_id = ? AND period = '~' AND (lines <> 0 OR orders <> 0))",
                         {static_cast<int64_t>(db::ProductShareDayTriggers().size()), s.license, productID})
               .value_or(0) == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// Adds (sign 1) or takes away (-1) the kept rows of the periods from `first` to `last` (keys,
// inclusive); false when one is not a whole number, counts a line the shares cannot count
// exactly, or a sum passes 64 bits.
bool AddKeptRows(ReportScope& s, const std::string& productID, const std::string& first, const std::string& last,
                 int sign, std::map<std::string, KeptSums>& bySize, int64_t& productOrders) {
  bool exact = true;
  auto add = [&](int64_t& into, int64_t v) {
    if (sign > 0 ? __builtin_add_overflow(into, v, &into) : __builtin_sub_overflow(into, v, &into)) exact = false;
  };
  s.db.Query("SELECT variant_key, orders, quantity, returned, net_sales, costed, uncosted, odd, lines FROM "
             "order_product_share_days WHERE license_id = ? AND product_id = ? AND period >= ? AND period <= ?",
             {s.license, productID, first, last}, [&](const db::Row& r) {
               if (!exact) return;
               for (int i = 1; i <= 8; ++i)
                 if (r.Type(i) != SQLITE_INTEGER) exact = false;
               if (!exact || r.Int(7) != 0) {
                 exact = false;
                 return;
               }
               const std::string_view key = r.TextView(0);
               if (key.empty()) {
                 add(productOrders, r.Int(1));
               } else if (key.front() == 'b') {
                 add(bySize[std::string(key.substr(1))].withoutSize, r.Int(1));
               } else {
                 KeptSums& k = bySize[std::string(key.substr(1))];
                 add(k.orders, r.Int(1));
                 add(k.quantity, r.Int(2));
                 add(k.returned, r.Int(3));
                 add(k.netSales, r.Int(4));
                 add(k.costed, r.Int(5));
                 add(k.uncosted, r.Int(6));
                 add(k.lines, r.Int(8));
               }
             });
  return exact;
}

// The kept sums of the product's lines of the whole UTC days [first, end), per size, month by
// month: a month the days hold more than half of from its month row less the day rows of the
// days they leave out, the others from their day rows. A month row holds the sum of its days.
bool KeptOfDays(ReportScope& s, const std::string& productID, std::chrono::sys_days first, std::chrono::sys_days end,
                std::map<std::string, KeptSums>& bySize, int64_t& productOrders) {
  using namespace std::chrono;
  auto dayKey = [](sys_days d) { return FormatDbTime(Time(d)).substr(0, 10); };
  for (sys_days day = first; day < end;) {
    const year_month_day date{day};
    const sys_days monthBegins{date.year() / date.month() / 1};
    const sys_days monthEnds{(date.year() / date.month() + months{1}) / 1};
    const sys_days upTo = std::min(end, monthEnds);  // [day, upTo) held
    if ((upTo - day) * 2 > monthEnds - monthBegins) {
      const std::string month = "m" + dayKey(monthBegins).substr(0, 7);
      if (!AddKeptRows(s, productID, month, month, 1, bySize, productOrders)) return false;
      if (monthBegins < day &&
          !AddKeptRows(s, productID, dayKey(monthBegins), dayKey(day - days{1}), -1, bySize, productOrders))
        return false;
      if (upTo < monthEnds &&
          !AddKeptRows(s, productID, dayKey(upTo), dayKey(monthEnds - days{1}), -1, bySize, productOrders))
        return false;
    } else if (!AddKeptRows(s, productID, dayKey(day), dayKey(upTo - days{1}), 1, bySize, productOrders)) {
      return false;
    }
    day = upTo;
  }
  return true;
}

// The product's lines of [from, to), each business day (or month) of the trend from `cursor` on
// at a time: the whole UTC days inside it from the kept daily sums, the part-days at its edges
// from the shares. False when either cannot answer exactly: `into` is then part-filled and the
// caller starts again.
bool AddFromKeptDays(ReportScope& s, const std::string& productID, Time from, Time to, CivilDate cursor, bool monthly,
                     Figures& into) {
  using namespace std::chrono;
  for (; s.calendar.DayStart(cursor) < to;) {
    const CivilDate next = monthly ? AddMonths(cursor, 1) : AddDays(cursor, 1);
    const Time a = std::max(s.calendar.DayStart(cursor), from), b = std::min(s.calendar.DayStart(next), to);
    if (a < b) {
      const sys_days wholeFrom = ceil<days>(a), wholeEnd = floor<days>(b);
      if (wholeFrom < wholeEnd) {
        std::map<std::string, KeptSums> bySize;
        int64_t productOrders = 0;
        if (!AddFromShares(s, productID, a, Time(wholeFrom), into) ||
            !KeptOfDays(s, productID, wholeFrom, wholeEnd, bySize, productOrders) ||
            !AddFromShares(s, productID, Time(wholeEnd), b, into))
          return false;
        into.AddKept(cursor, bySize, productOrders, from, to);
      } else if (!AddFromShares(s, productID, a, b, into)) {
        return false;
      }
    }
    cursor = next;
  }
  return true;
}

}  // namespace product_stats_service

ProductStatsResponse productStats(ReportScope& s, const std::string& productID, const std::optional<CivilDate>& first,
                                  const CivilDate& last) {
  ProductStatsResponse r;
  r.ProductID = productID;
  Time productCreated;
  bool found = false;
  s.db.QueryRow("SELECT name, created_at FROM products WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {productID, s.license}, [&](const db::Row& row) {
                  r.ProductName = row.Text(0);
                  productCreated = row.TimeAt(1);
                  found = true;
                });
  if (!found) Refuse(ErrorKind::kNotFound, "product not found");

  const Time to = s.calendar.DayStart(AddDays(last, 1));  // exclusive
  // "All" reaches back at most the longest report span.
  const CivilDate earliest = AddDays(last, -(kMaxReportDays - 1));
  const Time from = s.calendar.DayStart(first ? *first : earliest);

  // The completed orders of the period that sold the product, each with all its lines and its
  // completed refunds (voids aside) with their lines, in one pass: the product's lines through
  // the product's index, each order by its key, the order's refunds and lines through the
  // order's own indexes, whatever statistics say (for a best seller they would prefer walking
  // every line of the shop, or finding each order among all completed ones). Only lines sold
  // from a day before the period to a day after it are walked, which the daily line totals
  // vouch for: when every day of the period has as many counted orders with the product among
  // them as the totals say it has, no order was missed; else (a line written long before or
  // after its order, totals that cannot say) every line of the product is walked.
  auto fromLines = [&](product_stats_service::Figures& into) {
    std::vector<product_stats_service::StatsOrder> orders;
    const Time lineFrom = std::chrono::floor<std::chrono::days>(from) - std::chrono::days(1);
    const Time lineTo = std::chrono::ceil<std::chrono::days>(to) + std::chrono::days(1);
    auto walk = [&](bool bounded, std::map<std::string, int64_t>* countedByDay) {
      orders.clear();
      std::unordered_set<int64_t> seen;  // orders by rowid
      const std::string inPeriod =
          "+o.status = 'completed' AND +o.deleted_at IS NULL AND +o.created_at >= ?2 AND +o.created_at < ?3";
      std::string sql =
          "SELECT o.rowid, o.id, o.created_at, o.grand_total, o.tax_amount, COALESCE(o.rounding_amount, 0), "
          "COALESCE(o.delivery_fee, 0), o.subtotal_amount, COALESCE(o.discount_amount, 0), " +
          inPeriod + ", " + db::OrderCountedOf("o") +
          ", r.id, r.total_amount, rl.rowid, rl.order_item_id, rl.quantity, rl.total_amount, rl.tax_amount, "
          "i.rowid, i.id, i.product_id = ?4, CASE WHEN i.product_id = ?4 THEN COALESCE(i.variant_id, '') END, "
          "i.quantity, i.total, COALESCE(i.tax_amount, 0), COALESCE(i.discount_amount, 0), i.unit_cost "
          "FROM order_items p INDEXED BY idx_order_items_product_sold CROSS JOIN orders o ON o.id = p.order_id "
          "LEFT JOIN order_refunds r INDEXED BY idx_order_refund_order ON r.order_id = o.id AND +r.license_id = ?1 "
          "AND +r.status = 'completed' AND +r.mode <> 'order_void' AND " +
          inPeriod +
          " LEFT JOIN order_refund_lines rl INDEXED BY idx_refund_line_refund ON rl.refund_id = r.id AND "
          "+rl.license_id = ?1 "
          "LEFT JOIN order_items i INDEXED BY idx_order_items_report_figures ON i.order_id = o.id AND "
          "+i.license_id = ?1 AND " +
          inPeriod + " WHERE p.product_id = ?4";
      db::Params params{s.license, from, to, productID};
      if (bounded) {
        // Told apart in the product's own range of the index (the unary + keeps the planner from
        // skipping through every product's range instead).
        sql += " AND +p.created_at >= ?5 AND +p.created_at < ?6";
        params.emplace_back(lineFrom);
        params.emplace_back(lineTo);
      }
      sql += " AND +p.license_id = ?1 AND +o.license_id = ?1";
      int64_t current = 0;
      bool first = true, skipping = false;
      std::unordered_set<int64_t> lines, refundLines;  // of the current order, by rowid
      s.db.Query(sql, params, [&](const db::Row& row) {
        const int64_t rowid = row.Int(0);
        if (first || rowid != current) {
          first = false;
          current = rowid;
          lines.clear();
          refundLines.clear();
          skipping = !seen.insert(rowid).second;  // reached again through another line of the product
          if (skipping) return;
          const std::string created = row.Text(2);
          if (countedByDay && row.Int(10) == 1) ++(*countedByDay)[product_stats_service::DayOf(created)];
          skipping = row.Int(9) != 1;
          if (skipping) return;
          product_stats_service::StatsOrder o;
          o.id = row.Text(1);
          o.createdText = created;
          o.created = row.TimeAt(2);
          o.grandTotal = row.Int(3);
          o.tax = row.Int(4);
          o.rounding = row.Int(5);
          o.fee = row.Int(6);
          o.subtotal = row.Int(7);
          o.discount = row.Int(8);
          orders.push_back(std::move(o));
        }
        if (skipping) return;
        product_stats_service::StatsOrder& o = orders.back();
        if (!row.IsNull(11)) {
          const std::string refund = row.Text(11);
          auto it = std::find_if(o.refunds.begin(), o.refunds.end(), [&](const auto& r) { return r.id == refund; });
          if (it == o.refunds.end()) it = o.refunds.insert(o.refunds.end(), {refund, row.Int(12), false});
          if (!row.IsNull(13) && refundLines.insert(row.Int(13)).second) {
            it->hasLines = true;
            if (!row.IsNull(14)) {
              const std::string item = row.Text(14);
              o.returnedUnits[item] = report::Add(o.returnedUnits[item], row.Int(15));
              o.returnedNet[item] = report::Add(o.returnedNet[item], std::max<int64_t>(row.Int(16) - row.Int(17), 0));
            }
          }
        }
        if (row.IsNull(18) || !lines.insert(row.Int(18)).second) return;
        product_stats_service::StatsLine l;
        l.rowid = row.Int(18);
        l.id = row.Text(19);
        l.ofProduct = row.Int(20) == 1;
        if (l.ofProduct) l.variantID = row.Text(21);
        l.quantity = row.Int(22);
        l.total = row.Int(23);
        l.tax = row.Int(24);
        l.discount = row.Int(25);
        l.unitCost = row.OptInt(26);
        o.lines.push_back(std::move(l));
      });
    };
    bool walked = false;
    if (auto expected = productOrderCounts(s, productID, from, to - std::chrono::nanoseconds(1))) {
      std::map<std::string, int64_t> byDay, byPeriod;
      walk(true, &byDay);
      for (const auto& [day, count] : byDay)
        if (const std::string key = expected->KeyOf(day); !key.empty()) byPeriod[key] += count;
      walked = byPeriod == expected->counts;
    }
    if (!walked) walk(false, nullptr);
    // The orders in the order they were made (they mostly come so) and each order's lines in the
    // order they were written, as the spread of an order's takings and the trend read them.
    auto made = [](const auto& a, const auto& b) {
      return a.createdText != b.createdText ? a.createdText < b.createdText : a.id < b.id;
    };
    if (!std::is_sorted(orders.begin(), orders.end(), made)) std::sort(orders.begin(), orders.end(), made);
    for (auto& o : orders) {
      auto written = [](const auto& a, const auto& b) { return a.rowid < b.rowid; };
      if (!std::is_sorted(o.lines.begin(), o.lines.end(), written)) std::sort(o.lines.begin(), o.lines.end(), written);
    }
    for (size_t order = 0; order < orders.size(); ++order) {
      product_stats_service::StatsOrder& o = orders[order];
      // Each line's share of what the order really took, without tax, fees and rounding.
      int64_t lineDiscounts = 0;
      for (const auto& l : o.lines) lineDiscounts = report::Add(lineDiscounts, l.discount);
      const bool inclusive = o.tax >= 1 && o.grandTotal - o.rounding - o.fee == o.subtotal - o.discount - lineDiscounts;
      std::vector<int64_t> bases;
      for (const auto& l : o.lines) {
        int64_t base = std::max<int64_t>(l.total - l.discount, 0);
        if (inclusive) base = std::max<int64_t>(base - l.tax, 0);
        bases.push_back(base);
      }
      const int64_t target = o.grandTotal - o.tax - o.rounding - o.fee;
      std::vector<int64_t> allocated = product_stats_service::Spread(target, bases);
      int64_t amountOnly = 0;
      for (const auto& refund : o.refunds)
        if (!refund.hasLines && o.grandTotal > 0)
          amountOnly = report::Add(
              amountOnly,
              static_cast<int64_t>(static_cast<__int128>(std::max<int64_t>(target, 0)) * refund.total / o.grandTotal));
      // A line keeps its share less what its returns gave back, and nothing once every unit of it
      // has come back (the returns of a discounted order can fall a cent short of its share).
      int64_t allocatedSum = 0;
      for (size_t i = 0; i < o.lines.size(); ++i) {
        auto it = o.returnedNet.find(o.lines[i].id);
        if (it != o.returnedNet.end()) allocated[i] = std::max<int64_t>(allocated[i] - it->second, 0);
        auto units = o.returnedUnits.find(o.lines[i].id);
        if (o.lines[i].quantity >= 1 && units != o.returnedUnits.end() && units->second >= o.lines[i].quantity)
          allocated[i] = 0;
        allocatedSum = report::Add(allocatedSum, allocated[i]);
      }
      std::vector<int64_t> refundShare(o.lines.size(), 0);
      if (amountOnly != 0 && allocatedSum != 0) refundShare = product_stats_service::Spread(amountOnly, allocated);
      for (size_t i = 0; i < o.lines.size(); ++i) {
        const product_stats_service::StatsLine& l = o.lines[i];
        if (!l.ofProduct) continue;
        auto rit = o.returnedUnits.find(l.id);
        const int64_t returned = std::min(rit == o.returnedUnits.end() ? 0 : rit->second, l.quantity);
        into.Add(o.created, order,
                 {l.variantID, l.id, l.quantity, returned, allocated[i] - refundShare[i], l.unitCost});
      }
    }
  };
  // The period's first day: the asked one, else the first sale, else the product's creation;
  // monthly points over more than 92 days.
  auto startOf = [&](const std::optional<Time>& firstMade) {
    CivilDate startDate = first       ? *first
                          : firstMade ? s.calendar.DateOf(*firstMade)
                                      : std::max(s.calendar.DateOf(productCreated), earliest);
    if (!(s.calendar.DayStart(startDate) < to)) startDate = last;
    return startDate;
  };
  auto monthlyFrom = [&](const CivilDate& startDate) {
    return to - s.calendar.DayStart(startDate) > std::chrono::hours(24 * 92);
  };

  // The kept daily sums of the shares answer when they can (whole UTC days; the shares of the
  // part-days); else the kept shares; else the lines of the orders themselves.
  std::optional<product_stats_service::Figures> figures(std::in_place, s, productID);
  bool counted = false;
  if (product_stats_service::KeptDaysUsable(s, productID)) {
    std::optional<Time> firstMade;
    s.db.QueryRow("SELECT created_at FROM order_product_shares WHERE license_id = ? AND product_id = ? AND "
                  "created_at >= ? AND created_at < ? ORDER BY created_at LIMIT 1",
                  {s.license, productID, from, to}, [&](const db::Row& row) { firstMade = row.TimeAt(0); });
    const CivilDate startDate = startOf(firstMade);
    const bool monthly = monthlyFrom(startDate);
    figures->firstMade = firstMade;
    counted = product_stats_service::AddFromKeptDays(s, productID, from, to,
                                                     monthly ? FirstOfMonth(startDate) : startDate, monthly, *figures);
    if (!counted) figures.emplace(s, productID);
  }
  if (!counted && !product_stats_service::AddFromShares(s, productID, from, to, *figures)) {
    figures.emplace(s, productID);
    fromLines(*figures);
  }
  product_stats_service::Figures& f = *figures;

  const CivilDate startDate = startOf(f.firstMade);
  r.StartDate = FormatCivilDate(startDate);
  r.EndDate = FormatCivilDate(last);
  const bool monthly = monthlyFrom(startDate);
  r.TrendInterval = monthly ? "monthly" : "daily";
  std::map<std::string, product_stats_service::Accumulator> buckets;
  for (const auto& [day, figuresOfDay] : f.days)
    buckets[FormatCivilDate(monthly ? FirstOfMonth(day) : day)].Merge(figuresOfDay);

  r.Totals = f.product.Finish();
  for (const auto& [id, entry] : f.variants) r.Variants.push_back({id, entry.first, entry.second.Finish()});
  std::stable_sort(r.Variants.begin(), r.Variants.end(),
                   [](const ProductVariantStats& a, const ProductVariantStats& b) {
                     if (a.Totals.NetUnits != b.Totals.NetUnits) return a.Totals.NetUnits > b.Totals.NetUnits;
                     if (a.VariantName != b.VariantName) return a.VariantName < b.VariantName;
                     return a.VariantID < b.VariantID;
                   });
  for (CivilDate cursor = monthly ? FirstOfMonth(startDate) : startDate; s.calendar.DayStart(cursor) < to;
       cursor = monthly ? AddMonths(cursor, 1) : AddDays(cursor, 1)) {
    const std::string key = FormatCivilDate(cursor);
    auto it = buckets.find(key);
    ProductStatsTotals t;
    if (it != buckets.end()) {
      t = it->second.Finish();
    } else {
      t.CostOfGoods = 0;
      t.GrossProfit = 0;
    }
    r.Trend.push_back({key, t});
  }
  return r;
}

}  // namespace pos::service::report
