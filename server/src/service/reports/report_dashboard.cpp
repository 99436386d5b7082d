// The sales dashboard and profit and loss over whole business days.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "db/upgrade_steps.h"
#include "service/reports/report_queries.h"
#include "service/reports/report_service.h"
#include "util/json.h"

namespace pos::service::report {

using namespace api::dto;

namespace report_dashboard {

constexpr auto kOneNanosecond = std::chrono::nanoseconds(1);

DashboardSummary DashboardSummaryOf(ReportScope& s, const Bounds& b) {
  DashboardSummary r;
  if (auto t = countedTotals(s, b)) {
    r.Orders = t->Orders;
    r.GrossSales = t->Gross;
    r.Discounts = t->Discounts;
    r.Refunds = t->Refunds;
    r.NetSales = t->Net;
    r.Tax = t->Tax;
    if (r.Orders > 0) r.AverageSale = r.NetSales / r.Orders;
    return r;
  }
  s.db.QueryRow(std::string("SELECT COUNT(*), SUM(o.grand_total + o.discount_amount), SUM(o.discount_amount), "
                            "SUM(o.refunded_amount), SUM(") +
                    kOrderNet + "), SUM(o.tax_amount) FROM orders o WHERE " + kCountedOrders,
                {s.license, b.from, b.to}, [&](const db::Row& row) {
                  r.Orders = row.Int(0);
                  r.GrossSales = row.Int(1);
                  r.Discounts = row.Int(2);
                  r.Refunds = row.Int(3);
                  r.NetSales = row.Int(4);
                  r.Tax = row.Int(5);
                });
  if (r.Orders > 0) r.AverageSale = r.NetSales / r.Orders;
  return r;
}

DashboardPoint PointOf(ReportScope& s, Time start, Time endInclusive) {
  DashboardPoint p{start, 0, 0};
  if (auto t = countedTotals(s, {start, endInclusive})) {
    p.NetSales = t->Net;
    p.Orders = t->Orders;
    return p;
  }
  s.db.QueryRow(std::string("SELECT SUM(") + kOrderNet + "), COUNT(*) FROM orders o WHERE " + kCountedOrders,
                {s.license, start, endInclusive}, [&](const db::Row& row) {
                  p.NetSales = row.Int(0);
                  p.Orders = row.Int(1);
                });
  return p;
}

// The ten largest groups of lines of the counted orders, by product and by category: amount
// (line total less line discount), distinct orders and quantity. One pass over the span's
// lines through the report indexes, grouped here, where a product's category is one lookup
// in the catalogue rather than one per line.
struct TopGroups {
  std::vector<DashboardBucket> products, categories;
};

// Spans up to this many days read the top products' labels from the span's own lines.
constexpr long kGroupedLabelDays = 31;

TopGroups TopLines(ReportScope& s, const Bounds& b, long days) {
  std::unordered_map<std::string, std::string> categoryOf;  // product -> category id ("" none)
  std::unordered_map<std::string, std::string> categoryName;
  s.db.Query("SELECT id, COALESCE(category_id, '') FROM products WHERE license_id = ?", {s.license},
             [&](const db::Row& r) { categoryOf[r.Text(0)] = r.Text(1); });
  s.db.Query("SELECT id, name FROM categories WHERE license_id = ?", {s.license},
             [&](const db::Row& r) { categoryName[r.Text(0)] = r.Text(1); });
  struct Group {
    int64_t amount = 0, orders = 0, quantity = 0;
    std::string lastOrder;
  };
  std::unordered_map<std::string, Group> products, categories;
  auto add = [](Group& g, const std::string& order, int64_t amount, int64_t quantity) {
    g.amount = Add(g.amount, amount);
    g.quantity = Add(g.quantity, quantity);
    // Lines of one order arrive together, so a new order is a change of order id.
    if (g.lastOrder != order) {
      ++g.orders;
      g.lastOrder = order;
    }
  };
  // Whole days from the daily line totals; the lines themselves when the totals cannot say.
  bool fromTotals = false;
  if (auto t = countedLineTotals(s, b.from, b.to, false, &categoryOf)) {
    fromTotals = true;
    auto sum = [&](int64_t& into, int64_t more) {
      if (__builtin_add_overflow(into, more, &into)) fromTotals = false;
    };
    for (const auto& [key, f] : t->ByVariant) {
      auto it = categoryOf.find(key.first);
      Group& product = products[key.first];
      Group& category = categories[it == categoryOf.end() ? std::string() : it->second];
      sum(product.amount, f.Amount);
      sum(product.quantity, f.Quantity);
      sum(category.amount, f.Amount);
      sum(category.quantity, f.Quantity);
    }
    for (auto& [id, g] : products) g.orders = t->ProductOrders[id];
    for (auto& [id, g] : categories) g.orders = t->CategoryOrders[id];
    if (!fromTotals) {
      products.clear();
      categories.clear();
    }
  }
  if (!fromTotals)
    s.db.Query(std::string("SELECT o.id, i.product_id, i.total - COALESCE(i.discount_amount, 0), i.quantity "
                           "FROM orders o JOIN order_items i ON i.order_id = o.id WHERE ") +
                   kCountedOrders,
               {s.license, b.from, b.to}, [&](const db::Row& r) {
                 const std::string order = r.Text(0), product = r.Text(1);
                 const int64_t amount = r.Int(2), quantity = r.Int(3);
                 add(products[product], order, amount, quantity);
                 auto it = categoryOf.find(product);
                 add(categories[it == categoryOf.end() ? std::string() : it->second], order, amount, quantity);
               });
  auto top = [](std::unordered_map<std::string, Group>& groups) {
    std::vector<DashboardBucket> out;
    for (auto& [key, g] : groups) out.push_back({key, "", g.amount, g.orders, g.quantity});
    std::sort(out.begin(), out.end(), [](const DashboardBucket& a, const DashboardBucket& b) {
      return a.Amount != b.Amount ? a.Amount > b.Amount : a.Key < b.Key;
    });
    if (out.size() > 10) out.resize(10);
    return out;
  };
  TopGroups t{top(products), top(categories)};
  // Labels: the greatest name a product's lines in the span carry, a category's own name.
  // A product whose lines all carry one name (most are never renamed) has that name in any
  // span where it sold: its least and greatest names are two seeks of its index. The others
  // are read from the span's lines below.
  std::vector<DashboardBucket*> unnamed;
  for (auto& bucket : t.products) {
    bool one = false;
    s.db.QueryRow(
        "SELECT (SELECT MIN(product_name) FROM order_items INDEXED BY idx_order_items_product_sold WHERE "
        "product_id = ?1), (SELECT MAX(product_name) FROM order_items INDEXED BY idx_order_items_product_sold WHERE "
        "product_id = ?1)",
        {bucket.Key}, [&](const db::Row& r) {
          if (r.Type(0) != SQLITE_TEXT || r.Type(1) != SQLITE_TEXT || r.Text(0) != r.Text(1)) return;
          bucket.Label = r.Text(1);
          one = true;
        });
    if (!one) unnamed.push_back(&bucket);
  }
  std::optional<std::map<std::string, std::string>> counted;
  if (!unnamed.empty()) {
    // From the daily counts of the names lines were sold under: a few rows a day, whatever the
    // span and however often a product was renamed.
    std::vector<std::string> ids;
    for (const DashboardBucket* bucket : unnamed) ids.push_back(bucket->Key);
    counted = greatestLineNames(s, b.from, b.to, ids);
  }
  if (counted) {
    for (DashboardBucket* bucket : unnamed) {
      auto it = counted->find(bucket->Key);
      bucket->Label = it == counted->end() ? "" : it->second;
    }
  } else if (!unnamed.empty() && days <= kGroupedLabelDays) {
    // For a span of a month or less, one grouped pass over the span's own orders and their
    // lines of these products: a best seller's whole history is never read. Each order's lines
    // are one range of the index, filtered there (the unary + keeps ten seeks per order away).
    std::string in;
    db::Params params{s.license, b.from, b.to};
    for (const DashboardBucket* bucket : unnamed) {
      in += in.empty() ? "?" : ", ?";
      params.emplace_back(bucket->Key);
    }
    std::unordered_map<std::string, std::string> labels;
    s.db.Query(std::string("SELECT i.product_id, MAX(i.product_name) FROM orders o INDEXED BY "
                           "idx_orders_report_cover CROSS JOIN order_items i INDEXED BY idx_order_product "
                           "ON i.order_id = o.id WHERE ") +
                   kCountedOrders + " AND +i.product_id IN (" + in + ") GROUP BY i.product_id",
               params, [&](const db::Row& r) { labels[r.Text(0)] = r.IsNull(1) ? "" : r.Text(1); });
    for (DashboardBucket* bucket : unnamed) bucket->Label = labels[bucket->Key];
  } else if (!unnamed.empty()) {
    // Over a longer span each label comes from the product's own lines, walked by name from
    // the greatest down (within a name, the newest first), each finding its order by id: the
    // first line of the span met carries the greatest name (NULL names come last, as MAX
    // leaves them out). The unary + keeps the span's index out of that inner lookup, and the
    // lines come through the product's own index whatever statistics say.
    const std::string labelSql =
        "SELECT i.product_name FROM order_items i INDEXED BY idx_order_items_product_sold "
        "CROSS JOIN orders o ON o.id = i.order_id "
        "WHERE i.product_id = ? AND +o.license_id = ? AND +o.deleted_at IS NULL AND +o.created_at >= ? "
        "AND +o.created_at <= ? AND o.status NOT IN ('cancelled', 'voided') ORDER BY i.product_name DESC LIMIT 1";
    for (DashboardBucket* bucket : unnamed)
      bucket->Label = s.db.QueryText(labelSql, {bucket->Key, s.license, b.from, b.to}).value_or("");
  }
  for (auto& bucket : t.categories) {
    auto it = categoryName.find(bucket.Key);
    bucket.Label = it == categoryName.end() || it->second.empty() ? "Uncategorized" : it->second;
  }
  return t;
}

}  // namespace report_dashboard

SalesDashboard salesDashboard(ReportScope& s, const CivilDate& first, const CivilDate& last) {
  const long days = DaysBetween(first, last) + 1;
  SalesDashboard d;
  d.From = s.calendar.DayStart(first);
  d.To = s.calendar.DayEnd(last);
  const Bounds span{d.From, d.To};
  d.Hourly = days == 1;
  d.Current = report_dashboard::DashboardSummaryOf(s, span);
  d.Previous = report_dashboard::DashboardSummaryOf(
      s, {s.calendar.DayStart(AddDays(first, -days)), d.From - report_dashboard::kOneNanosecond});

  // One range query per point: each point is an index range of its own, so the series
  // reads no more rows than one pass over the span, and its bounds are calendar bounds.
  if (d.Hourly) {
    for (Time t = d.From; t <= d.To; t += std::chrono::hours(1))
      d.Series.push_back(report_dashboard::PointOf(
          s, t, std::min(t + std::chrono::hours(1) - report_dashboard::kOneNanosecond, d.To)));
  } else {
    for (CivilDate day = first; day <= last; day = AddDays(day, 1))
      d.Series.push_back(report_dashboard::PointOf(s, s.calendar.DayStart(day), s.calendar.DayEnd(day)));
  }

  // Takings by method: from the hourly payment totals, else from the payments.
  if (auto methods = paymentTotalsByMethod(s, span)) {
    for (const auto& [method, t] : *methods)
      d.ByPayment.push_back({method, humanizeKey(method), Sub(t.Paid, t.GivenBack), t.PaidCount, 0});
    std::stable_sort(d.ByPayment.begin(), d.ByPayment.end(), [](const DashboardBucket& a, const DashboardBucket& b) {
      return a.Amount > b.Amount;  // methods tied on amount stay in the order of their names
    });
  } else {
    s.db.Query(
        "SELECT p.payment_method, "
        "SUM(CASE WHEN p.kind = 'payment' AND p.status = 'completed' THEN p.amount ELSE 0 END) - "
        "SUM(CASE WHEN p.kind IN ('refund', 'void') OR p.status IN ('refunded', 'voided') THEN p.amount ELSE 0 END), "
        "SUM(CASE WHEN p.kind = 'payment' AND p.status = 'completed' THEN 1 ELSE 0 END) "
        "FROM payments p WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ? "
        "GROUP BY p.payment_method ORDER BY 2 DESC, 1",
        {s.license, span.from, span.to}, [&](const db::Row& r) {
          d.ByPayment.push_back({r.Text(0), humanizeKey(r.Text(0)), r.Int(1), r.Int(2), 0});
        });
  }

  report_dashboard::TopGroups top = report_dashboard::TopLines(s, span, days);
  d.TopProducts = std::move(top.products);
  d.TopCategories = std::move(top.categories);

  if (auto byStaff = countedTotalsByStaff(s, span, std::nullopt)) {
    for (const auto& [staff, t] : *byStaff) {
      std::string name = "Unknown";
      s.db.QueryRow("SELECT MAX(name) FROM staffs WHERE id = ?", {staff}, [&](const db::Row& r) {
        if (!r.IsNull(0)) name = r.Text(0);
      });
      d.ByStaff.push_back({staff, name, t.Orders, t.Net, t.Discounts, t.Refunds});
    }
    std::stable_sort(d.ByStaff.begin(), d.ByStaff.end(),
                     [](const auto& a, const auto& b) { return a.NetSales > b.NetSales; });
    return d;
  }
  s.db.Query(std::string("SELECT g.staff, (SELECT MAX(st.name) FROM staffs st WHERE st.id = g.staff), g.n, g.net, "
                         "g.discounts, g.refunds FROM (SELECT o.opened_by_user_id AS staff, COUNT(*) AS n, SUM(") +
                 kOrderNet +
                 ") AS net, SUM(o.discount_amount) AS discounts, SUM(o.refunded_amount) AS refunds FROM orders o "
                 "WHERE " +
                 kCountedOrders + " GROUP BY o.opened_by_user_id) g ORDER BY g.net DESC, g.staff",
             {s.license, span.from, span.to}, [&](const db::Row& r) {
               std::string name = r.IsNull(1) ? "Unknown" : r.Text(1);
               d.ByStaff.push_back({r.Text(0), name, r.Int(2), r.Int(3), r.Int(4), r.Int(5)});
             });
  return d;
}

namespace report_dashboard {

int64_t IntegerOf(const db::Row& r, int i) {
  // SQLite turns an integer product past 64 bits into a real; money never goes that way.
  if (!r.IsNull(i) && r.Type(i) != SQLITE_INTEGER) throw OverflowError("report total is too large");
  return r.Int(i);
}

// A line's unit cost as the profit and loss takes it, for lines aliased `line`: its stored
// cost, or else its size's current cost (the product's default size, the last one made, for a
// line without a size).
std::string LineCostOf(const std::string& line) {
  const std::string& l = line;
  return "(CASE WHEN " + l + ".unit_cost IS NOT NULL THEN " + l + ".unit_cost WHEN " + l +
         ".variant_id IS NOT NULL THEN (SELECT v.cost_price FROM product_variants v WHERE v.id = " + l +
         ".variant_id) ELSE (SELECT v.cost_price FROM product_variants v WHERE v.product_id = " + l +
         ".product_id AND v.is_default = 1 ORDER BY v.rowid DESC LIMIT 1) END)";
}

// The cost of the lines from their totals, as the line statement below gives it: a line's
// stored cost, or else its size's current cost when above zero (the product's default size
// for a line without one: the last one made). False when a figure is not a whole number or
// passes 64 bits.
bool CostOfLines(ReportScope& s, const LineTotals& t, int64_t& cost, int64_t& estimated, int64_t& missing) {
  // The current costs of every size that has lines without a stored cost, in one pass over
  // the sizes (a product's default size has no index of its own to be looked up by).
  std::unordered_set<std::string> askedSizes, askedProducts;
  for (const auto& [key, f] : t.ByVariant) {
    if (f.UncostedLines == 0) continue;
    if (key.second.empty()) askedProducts.insert(key.first);
    else askedSizes.insert(key.second.substr(1));
  }
  struct Current {
    bool known = false, whole = true;
    int64_t value = 0;
  };
  std::unordered_map<std::string, Current> ofSize, ofProduct;
  if (!askedSizes.empty() || !askedProducts.empty()) {
    s.db.Query(
        "SELECT v.id, v.product_id, v.is_default = 1, v.cost_price FROM product_variants v WHERE v.id IN "
        "(SELECT value FROM json_each(?)) OR (v.is_default = 1 AND v.product_id IN (SELECT value FROM "
        "json_each(?))) ORDER BY v.rowid",
        {Json(askedSizes).dump(), Json(askedProducts).dump()}, [&](const db::Row& r) {
          const Current c{!r.IsNull(3), r.IsNull(3) || r.Type(3) == SQLITE_INTEGER, r.IsNull(3) ? 0 : r.Int(3)};
          if (askedSizes.count(r.Text(0))) ofSize[r.Text(0)] = c;
          if (r.Int(2) == 1 && askedProducts.count(r.Text(1))) ofProduct[r.Text(1)] = c;  // the last wins
        });
  }
  int64_t sum = 0, withCost = 0, without = 0;
  for (const auto& [key, f] : t.ByVariant) {
    if (__builtin_add_overflow(sum, f.UnitCostTotal, &sum)) return false;
    if (f.UncostedLines == 0) continue;
    const auto& found = key.second.empty() ? ofProduct : ofSize;
    const auto it = found.find(key.second.empty() ? key.first : key.second.substr(1));
    const Current current = it == found.end() ? Current{} : it->second;
    if (!current.whole) return false;
    if (current.known && current.value > 0) {
      int64_t lineCost = 0;
      if (__builtin_mul_overflow(current.value, f.UncostedQuantity, &lineCost) ||
          __builtin_add_overflow(sum, lineCost, &sum) || __builtin_add_overflow(withCost, f.UncostedLines, &withCost))
        return false;
    } else if (__builtin_add_overflow(without, f.UncostedLines, &without)) {
      return false;
    }
  }
  cost = sum;
  estimated = withCost;
  missing = without;
  return true;
}

}  // namespace report_dashboard

ProfitLoss profitLoss(ReportScope& s, const CivilDate& first, const CivilDate& last) {
  ProfitLoss p;
  p.From = s.calendar.DayStart(first);
  p.To = s.calendar.DayEnd(last);
  const db::Params span{s.license, p.From, p.To};

  const auto totals = countedTotals(s, {p.From, p.To});
  const int64_t salesBase =
      totals ? totals->SalesBase
             : s.db.QueryInt(std::string("SELECT COALESCE(SUM(o.grand_total - o.tax_amount), 0) FROM orders o WHERE ") +
                                 kCountedOrders,
                             span)
                   .value_or(0);
  // The refund's base is what it paid back less its tax (see the VAT report). A void's
  // record stays out: the voided order is already out of the sales base (and a voided order has
  // no other refund: an order with refunds is not voided, a voided one not refunded). So do the
  // refunds of an order cancelled once its payments all went back: they give back sales never
  // counted (such orders are among the few set aside in their own index, each made before its
  // refunds).
  const int64_t refundBase = Sub(
      s.db.QueryInt(
              "SELECT COALESCE(SUM(total_amount - tax_amount), 0) FROM order_refunds WHERE license_id = ? "
              "AND created_at >= ? AND created_at <= ? AND status = 'completed' AND mode <> 'order_void'",
              span)
          .value_or(0),
      s.db.QueryInt(std::string("SELECT COALESCE(SUM(r.total_amount - r.tax_amount), 0) FROM orders o INDEXED BY "
                                "idx_orders_set_aside CROSS JOIN order_refunds r INDEXED BY idx_order_refund_order "
                                "ON r.order_id = o.id WHERE o.license_id = ?1 AND o.created_at <= ?3 AND ") +
                        SetAsideOrdersOfO() +
                        " AND o.status = 'cancelled' AND +r.license_id = ?1 AND +r.created_at >= ?2 "
                        "AND +r.created_at <= ?3 AND +r.status = 'completed' AND +r.mode <> 'order_void'",
                    span)
          .value_or(0));
  p.Revenue = Sub(salesBase, refundBase);

  // Cost of the goods sold in the span, less units given back by completed refunds: each
  // line's cost over its whole quantity, less its cost over the units returned (never more
  // than it sold), which is max(quantity - returned, 0) per line without joining every line
  // to the refunds. A refund is always recorded after its order, so the refunds of these
  // lines are among the account's refunds made since the span began.
  const std::string lineCost = report_dashboard::LineCostOf("i");
  int64_t soldCost = 0, returnedCost = 0;
  bool costed = false;
  if (auto t = countedLineTotals(s, p.From, p.To, false, nullptr))
    costed = report_dashboard::CostOfLines(s, *t, soldCost, p.EstimatedCostLines, p.MissingCostLines);
  if (!costed)
    s.db.QueryRow(std::string("SELECT SUM(CASE WHEN i.unit_cost IS NOT NULL THEN i.unit_cost * i.quantity "
                              "WHEN cost > 0 THEN cost * i.quantity ELSE 0 END), "
                              "SUM(CASE WHEN i.unit_cost IS NULL AND cost > 0 THEN 1 ELSE 0 END), "
                              "SUM(CASE WHEN i.unit_cost IS NULL AND NOT COALESCE(cost > 0, 0) THEN 1 ELSE 0 END) "
                              "FROM (SELECT i.unit_cost, i.quantity, CASE WHEN i.unit_cost IS NULL THEN ") +
                      lineCost + " END AS cost FROM orders o JOIN order_items i ON i.order_id = o.id WHERE " +
                      kCountedOrders + ") i",
                  span, [&](const db::Row& r) {
                    soldCost = report_dashboard::IntegerOf(r, 0);
                    p.EstimatedCostLines = r.Int(1);
                    p.MissingCostLines = r.Int(2);
                  });
  // The refunded lines of the span's orders from their own small table, one range of it; the
  // refunds, their lines and each line's order when a refund there was made before the span
  // or gave back units that are not whole numbers.
  bool returnedFromTable = false;
  if (lineReturnsUsable(s))
    s.db.QueryRow("SELECT SUM(CASE WHEN cost > 0 THEN cost * MIN(qty, quantity) ELSE 0 END), COALESCE(SUM(aside), 0) "
                  "FROM (SELECT x.returned AS qty, x.quantity AS quantity, " +
                      report_dashboard::LineCostOf("x") +
                      " AS cost, x.odd_quantities <> 0 OR NOT COALESCE(x.first_refund_at >= ?, 0) AS aside "
                      "FROM order_line_returns x INDEXED BY idx_order_line_returns_span WHERE x.license_id = ? "
                      "AND x.order_created_at >= ? AND x.order_created_at <= ? AND x.order_live = 1 "
                      "AND x.order_status NOT IN ('cancelled', 'voided'))",
                  {p.From, s.license, p.From, p.To}, [&](const db::Row& r) {
                    if (r.Int(1) != 0) return;
                    returnedCost = report_dashboard::IntegerOf(r, 0);
                    returnedFromTable = true;
                  });
  if (!returnedFromTable)
    s.db.QueryRow(std::string("WITH returned AS (SELECT rl.order_item_id AS item_id, SUM(rl.quantity) AS qty "
                              "FROM order_refunds r JOIN order_refund_lines rl ON rl.refund_id = r.id "
                              "WHERE r.license_id = ? AND r.created_at >= ? AND r.status = 'completed' "
                              "AND rl.order_item_id IS NOT NULL GROUP BY rl.order_item_id) "
                              "SELECT SUM(CASE WHEN cost > 0 THEN cost * MIN(qty, quantity) ELSE 0 END) FROM "
                              "(SELECT ret.qty AS qty, i.quantity AS quantity, ") +
                      lineCost +
                      " AS cost FROM returned ret CROSS JOIN order_items i ON i.id = ret.item_id "
                      "CROSS JOIN orders o ON o.id = i.order_id WHERE +o.license_id = ? AND o.deleted_at IS NULL "
                      "AND +o.created_at >= ? AND +o.created_at <= ? AND o.status NOT IN ('cancelled', 'voided'))",
                  {s.license, p.From, s.license, p.From, p.To},
                  [&](const db::Row& r) { returnedCost = report_dashboard::IntegerOf(r, 0); });
  p.CostOfGoods = Sub(soldCost, returnedCost);

  p.GrossProfit = Sub(p.Revenue, p.CostOfGoods);
  if (p.Revenue > 0) p.GrossMargin = static_cast<double>(p.GrossProfit) * 100.0 / static_cast<double>(p.Revenue);
  s.db.Query(
      "SELECT category, SUM(amount) FROM expenses WHERE license_id = ? AND expense_date >= ? "
      "AND expense_date <= ? GROUP BY category ORDER BY 2 DESC, 1",
      span, [&](const db::Row& r) {
        p.ExpensesByCategory.push_back({r.Text(0), r.Int(1)});
        p.Expenses = Add(p.Expenses, r.Int(1));
      });
  p.NetProfit = Sub(p.GrossProfit, p.Expenses);
  return p;
}

}  // namespace pos::service::report
