// Statistics of one product: units, net sales spread from each order's real takings, cost
// and margin, for the product, each of its sizes and each day or month of the period.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "service/reports/report_queries.h"
#include "service/reports/report_service.h"

namespace pos::service::report {

using namespace api::dto;

namespace product_stats_service {

struct StatsLine {
  std::string id, productID, variantID, variantName;
  int64_t quantity = 0, total = 0, tax = 0, discount = 0;
  std::optional<int64_t> unitCost;
};

struct StatsRefund {
  int64_t total = 0;
  bool hasLines = false;
};

struct StatsOrder {
  std::string id;
  Time created;
  int64_t grandTotal = 0, tax = 0, rounding = 0, fee = 0, subtotal = 0, discount = 0;
  std::vector<StatsLine> lines;
  std::vector<StatsRefund> refunds;  // completed, not voids
  std::unordered_map<std::string, int64_t> returnedUnits, returnedNet;  // by order item
};

struct Accumulator {
  ProductStatsTotals totals;
  int64_t cost = 0;
  std::set<std::string> orders;
  void Add(const StatsLine& line, int64_t returned, int64_t net, const std::optional<int64_t>& unitCost,
           bool estimated, const std::string& orderID) {
    totals.UnitsSold = report::Add(totals.UnitsSold, line.quantity);
    totals.ReturnedUnits = report::Add(totals.ReturnedUnits, returned);
    const int64_t netUnits = line.quantity - returned;
    totals.NetUnits = report::Add(totals.NetUnits, netUnits);
    totals.NetSales = report::Add(totals.NetSales, std::max<int64_t>(net, 0));
    orders.insert(orderID);
    if (unitCost) {
      cost = report::Add(cost, Mul(*unitCost, netUnits));
      if (estimated) totals.EstimatedCostUnits = report::Add(totals.EstimatedCostUnits, netUnits);
    } else {
      totals.MissingCostUnits = report::Add(totals.MissingCostUnits, netUnits);
    }
  }
  ProductStatsTotals Finish() const {
    ProductStatsTotals t = totals;
    t.OrderCount = static_cast<int64_t>(orders.size());
    if (t.MissingCostUnits == 0) {
      t.CostOfGoods = cost;
      t.GrossProfit = Sub(t.NetSales, cost);
      if (t.NetSales > 0) t.ProfitMargin = static_cast<double>(*t.GrossProfit) * 100.0 / static_cast<double>(t.NetSales);
    }
    return t;
  }
};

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

  std::unordered_map<std::string, int64_t> variantCost;
  std::string defaultVariant;
  std::map<std::string, std::pair<std::string, product_stats_service::Accumulator>> variants;  // id -> name, figures
  std::vector<std::string> variantOrder;
  s.db.Query("SELECT id, name, COALESCE(cost_price, 0), COALESCE(is_default, 0), deleted_at IS NULL "
             "FROM product_variants WHERE product_id = ? AND license_id = ? ORDER BY rowid",
             {productID, s.license}, [&](const db::Row& row) {
               variantCost[row.Text(0)] = row.Int(2);
               if (row.Bool(3)) defaultVariant = row.Text(0);
               if (row.Bool(4)) variants[row.Text(0)].first = row.Text(1);
             });

  // The completed orders that sold the product, found from its lines; then each order's
  // lines and completed refunds (voids aside) by the order's own indexes. The product's lines
  // come through the product's index and each order by its key, whatever statistics say: for
  // a best seller they would prefer walking every line of the shop, or finding each order
  // among all completed ones.
  std::vector<product_stats_service::StatsOrder> orders;
  s.db.Query(
      "SELECT DISTINCT o.id, o.created_at, o.grand_total, o.tax_amount, COALESCE(o.rounding_amount, 0), "
      "COALESCE(o.delivery_fee, 0), o.subtotal_amount, COALESCE(o.discount_amount, 0) "
      "FROM order_items i INDEXED BY idx_order_items_product_name CROSS JOIN orders o ON o.id = i.order_id "
      "WHERE i.product_id = ? AND +i.license_id = ? AND +o.license_id = ? AND +o.status = 'completed' "
      "AND +o.deleted_at IS NULL "
      "AND +o.created_at >= ? AND +o.created_at < ? ORDER BY o.created_at, o.id",
      {productID, s.license, s.license, from, to}, [&](const db::Row& row) {
        product_stats_service::StatsOrder o;
        o.id = row.Text(0);
        o.created = row.TimeAt(1);
        o.grandTotal = row.Int(2);
        o.tax = row.Int(3);
        o.rounding = row.Int(4);
        o.fee = row.Int(5);
        o.subtotal = row.Int(6);
        o.discount = row.Int(7);
        orders.push_back(std::move(o));
      });
  for (auto& o : orders) {
    s.db.Query("SELECT i.id, i.product_id, COALESCE(i.variant_id, ''), COALESCE(i.variant_name, ''), i.quantity, "
               "i.total, COALESCE(i.tax_amount, 0), COALESCE(i.discount_amount, 0), i.unit_cost FROM order_items i "
               "WHERE i.order_id = ? AND +i.license_id = ? ORDER BY i.rowid",
               {o.id, s.license}, [&](const db::Row& row) {
                 o.lines.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4), row.Int(5),
                                    row.Int(6), row.Int(7), row.OptInt(8)});
               });
    std::unordered_map<std::string, size_t> refundIndex;
    // An order's refunds through its own index: without statistics the planner would take
    // the refunds' status index and walk every completed refund of the shop for each order.
    s.db.Query("SELECT r.id, r.total_amount FROM order_refunds r INDEXED BY idx_order_refund_order "
               "WHERE r.order_id = ? AND +r.license_id = ? AND r.status = 'completed' AND r.mode <> 'order_void' "
               "ORDER BY r.rowid",
               {o.id, s.license}, [&](const db::Row& row) {
                 refundIndex[row.Text(0)] = o.refunds.size();
                 o.refunds.push_back({row.Int(1), false});
               });
    if (o.refunds.empty()) continue;
    s.db.Query("SELECT rl.refund_id, rl.order_item_id, rl.quantity, rl.total_amount, rl.tax_amount "
               "FROM order_refunds r INDEXED BY idx_order_refund_order CROSS JOIN order_refund_lines rl "
               "ON rl.refund_id = r.id WHERE r.order_id = ? "
               "AND +r.license_id = ? AND +rl.license_id = ? AND r.status = 'completed' AND r.mode <> 'order_void'",
               {o.id, s.license, s.license}, [&](const db::Row& row) {
                 auto it = refundIndex.find(row.Text(0));
                 if (it == refundIndex.end()) return;
                 o.refunds[it->second].hasLines = true;
                 if (row.IsNull(1)) return;
                 const std::string item = row.Text(1);
                 o.returnedUnits[item] = report::Add(o.returnedUnits[item], row.Int(2));
                 o.returnedNet[item] =
                     report::Add(o.returnedNet[item], std::max<int64_t>(row.Int(3) - row.Int(4), 0));
               });
  }

  // The period's first day: the asked one, else the first sale, else the product's creation.
  CivilDate startDate = first ? *first
                        : !orders.empty() ? s.calendar.DateOf(orders.front().created)
                                          : std::max(s.calendar.DateOf(productCreated), earliest);
  if (!(s.calendar.DayStart(startDate) < to)) startDate = last;
  const Time start = s.calendar.DayStart(startDate);
  r.StartDate = FormatCivilDate(startDate);
  r.EndDate = FormatCivilDate(last);
  const bool monthly = to - start > std::chrono::hours(24 * 92);
  r.TrendInterval = monthly ? "monthly" : "daily";

  product_stats_service::Accumulator product;
  std::map<std::string, product_stats_service::Accumulator> buckets;
  for (auto& o : orders) {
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
        amountOnly = report::Add(amountOnly, static_cast<int64_t>(static_cast<__int128>(std::max<int64_t>(target, 0)) *
                                                                  refund.total / o.grandTotal));
    int64_t allocatedSum = 0;
    for (size_t i = 0; i < o.lines.size(); ++i) {
      auto it = o.returnedNet.find(o.lines[i].id);
      if (it != o.returnedNet.end()) allocated[i] = std::max<int64_t>(allocated[i] - it->second, 0);
      allocatedSum = report::Add(allocatedSum, allocated[i]);
    }
    std::vector<int64_t> refundShare(o.lines.size(), 0);
    if (amountOnly != 0 && allocatedSum != 0) refundShare = product_stats_service::Spread(amountOnly, allocated);

    CivilDate day = s.calendar.DateOf(o.created);
    if (monthly) day = FirstOfMonth(day);
    const std::string bucketKey = FormatCivilDate(day);
    for (size_t i = 0; i < o.lines.size(); ++i) {
      const product_stats_service::StatsLine& l = o.lines[i];
      if (l.productID != productID) continue;
      const std::string key = !l.variantID.empty() ? l.variantID : defaultVariant;
      auto vit = variants.find(key);
      if (vit == variants.end())
        vit = variants
                  .emplace(key, std::make_pair(l.variantName.empty() ? "Default" : l.variantName,
                                               product_stats_service::Accumulator{}))
                  .first;
      std::optional<int64_t> unitCost = l.unitCost;
      bool estimated = false;
      if (!unitCost) {
        auto cit = variantCost.find(key);
        if (cit != variantCost.end() && cit->second >= 1) {
          unitCost = cit->second;
          estimated = true;
        }
      }
      auto rit = o.returnedUnits.find(l.id);
      const int64_t returned = std::min(rit == o.returnedUnits.end() ? 0 : rit->second, l.quantity);
      const int64_t net = allocated[i] - refundShare[i];
      product.Add(l, returned, net, unitCost, estimated, o.id);
      vit->second.second.Add(l, returned, net, unitCost, estimated, o.id);
      buckets[bucketKey].Add(l, returned, net, unitCost, estimated, o.id);
    }
  }

  r.Totals = product.Finish();
  for (const auto& [id, entry] : variants) r.Variants.push_back({id, entry.first, entry.second.Finish()});
  std::stable_sort(r.Variants.begin(), r.Variants.end(), [](const ProductVariantStats& a, const ProductVariantStats& b) {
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
