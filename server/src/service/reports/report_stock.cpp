// The stock report: every size of every product that keeps stock, how fast it sells and
// what to reorder.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "service/reports/report_queries.h"

namespace pos::service::report {

using namespace api::dto;

namespace report_stock {

// The units the completed refunds made since ?2 (account ?1) gave back, per line.
constexpr const char* kReturnedSince =
    "WITH returned AS (SELECT rl.order_item_id AS item_id, SUM(rl.quantity) AS qty "
    "FROM order_refunds r JOIN order_refund_lines rl ON rl.refund_id = r.id "
    "WHERE r.license_id = ? AND r.status = 'completed' AND r.created_at >= ? AND rl.order_item_id IS NOT NULL "
    "GROUP BY rl.order_item_id) ";

// The newest received purchase of one product. UnitPrice is in integer minor units; ReceivedAt
// falls back to the purchase's creation time when no receipt time is stored.
struct LastPurchase {
  int64_t UnitPrice = 0;
  std::string VendorName;
  Time ReceivedAt;
};

// Fills dailyAverage, daysLeft, status and suggestedReorder. Whole-unit figures are
// worked out in integers so that no rounding of a real number decides a reorder.
void FillReorder(StockReportItem& item, int days, int coverDays) {
  // Negative sales and negative stock count as zero from here on, so an oversold size asks for its
  // target and not for the deficit on top. The daily average alone keeps the signed figure. days
  // must be at least 1, since it divides here and in the target below.
  const int64_t sold = item.SoldInPeriod > 0 ? item.SoldInPeriod : 0;
  const int64_t stock = std::max<int64_t>(item.Stock, 0);
  item.DailyAverage = static_cast<double>(item.SoldInPeriod) / days;
  // With no sales DaysLeft stays absent, which the sort in stockReport reads as never running out.
  if (sold > 0) {
    // stock / (sold / days) to one decimal, halves away from zero.
    const int64_t tenths = (2 * stock * days * 10 + sold) / (2 * sold);
    // Adding sold before dividing by twice sold rounds to the nearest tenth: stock 1, sold 8 over
    // 30 days is 3.75 days, worked out as 608 / 16 = 38 tenths, so 3.8.
    item.DaysLeft = static_cast<double>(tenths) / 10.0;
  }
  // Out wins over low, and an alert level below 1 turns low off.
  if (item.Stock <= 0) item.Status = "out";
  else if (item.MinStockAlert >= 1 && item.Stock <= item.MinStockAlert) item.Status = "low";
  else item.Status = "ok";
  // Adding days - 1 rounds the expected sales up to a whole unit. For 10 sold in 30 days, 14 days
  // of cover and an alert level of 5, that is 169 / 30 = 5, plus 5, a target of 10; with 3 in
  // stock and 2 on order the suggestion is 5.
  int64_t target = (static_cast<int64_t>(coverDays) * sold + days - 1) / days + item.MinStockAlert;
  // A size that is out, with no sales and no alert level, would otherwise get a target of zero;
  // this makes it suggest one unit.
  if (item.Status != "ok" && target == 0) target = std::max<int64_t>(item.MinStockAlert + 1, 1);
  item.SuggestedReorder = std::max<int64_t>(target - stock - item.OnOrder, 0);
}

int StatusRank(const std::string& s) { return s == "out" ? 0 : s == "low" ? 1 : 2; }

}  // namespace report_stock

// Gathers units sold, last purchases and pending purchases into maps first, then walks the
// catalogue once and looks each size up in them. Sales are keyed by size id, or by product id plus
// "|" for lines without a size; both purchase maps are keyed by product id.
StockReport stockReport(ReportScope& s, int days, int coverDays, Time now) {
  StockReport r;
  r.Days = days;
  r.CoverDays = coverDays;

  // Units sold since the same time of day `days` calendar days ago, less units returned by
  // completed refunds made since then; by size, or by product for lines without a size.
  std::tm tm{};
  std::time_t secs = Clock::to_time_t(now);
  localtime_r(&secs, &tm);
  // mktime normalises a day below 1 into an earlier month: 10 March less 30 days is day -20, which
  // becomes 8 February in a common year. With tm_isdst at -1 it works out daylight saving for that
  // date itself, so the time of day holds across a clock change.
  tm.tm_mday -= days;
  tm.tm_isdst = -1;
  // time_t holds whole seconds, so the fraction of now is added back.
  const Time since = Clock::from_time_t(mktime(&tm)) + (now - Clock::from_time_t(secs));
  std::unordered_map<std::string, int64_t> sold;
  // Whole days from the daily line totals, less what completed refunds since then gave back
  // (max(quantity - returned, 0) in place of the line's units); the lines themselves when the
  // totals cannot say.
  bool fromTotals = false;
  if (auto t = countedLineTotals(s, since, now, true, nullptr)) {
    fromTotals = true;
    auto add = [&](const std::string& key, int64_t n) {
      int64_t& v = sold[key];
      // On overflow v holds a wrapped value, but clearing fromTotals discards the whole map below
      // and the units are counted again from the lines.
      if (__builtin_add_overflow(v, n, &v)) fromTotals = false;
    };
    // The second part of the key carries one leading character before the size id. A part no
    // longer than that has no size, so its units go under the product key.
    for (const auto& [key, f] : t->ByVariant)
      add(key.second.size() > 1 ? key.second.substr(1) : key.first + "|", f.Sold);
    try {
      // The refunded lines of the span's orders from their own small table; the refunds and
      // each of their lines and orders when a refund there was made before the span or gave
      // back units that are not whole numbers.
      bool fromReturns = false;
      if (lineReturnsUsable(s)) {
        // Corrections are held here until every group has been read, because a later group may
        // still set aside and hand the work to the refund query, and units must not be taken off
        // twice.
        std::vector<std::pair<std::string, int64_t>> given;
        bool aside = false, whole = true;
        // Each sum is a correction of zero or less to add to the totals: a line of 3 with 1
        // returned gives 2 - 3 = -1, and one with 5 returned gives 0 - 3 = -3, never more than the
        // line held.
        s.db.Query(
            "SELECT CASE WHEN COALESCE(x.variant_id, '') <> '' THEN x.variant_id ELSE x.product_id || '|' END, "
            "SUM(COALESCE(MAX(x.quantity - COALESCE(x.returned, 0), 0), 0) - COALESCE(MAX(x.quantity, 0), 0)), "
            "SUM(x.odd_quantities <> 0 OR NOT COALESCE(x.first_refund_at >= ?, 0)) "
            "FROM order_line_returns x INDEXED BY idx_order_line_returns_span WHERE x.license_id = ? "
            "AND x.order_created_at >= ? AND x.order_live = 1 AND x.order_status NOT IN ('cancelled', 'voided') "
            "GROUP BY 1",
            {since, s.license, since}, [&](const db::Row& row) {
              if (row.Int(2) != 0) aside = true;
              // SQLite gives a real sum when a quantity is not an integer; such a figure cannot
              // correct whole-unit totals, so the lines are counted instead.
              if (row.Type(1) != SQLITE_INTEGER) whole = false;
              else given.emplace_back(row.Text(0), row.Int(1));
            });
        if (!aside) {
          fromReturns = true;
          if (!whole) fromTotals = false;
          for (const auto& [key, n] : given) add(key, n);
        }
      }
      // The same corrections, worked out from the refunds. CROSS JOIN makes SQLite start from the
      // refunded lines, and the unary plus keeps those conditions from choosing an index, so the
      // cost follows the number of refunds and not of orders.
      if (!fromReturns)
        s.db.Query(
            std::string(report_stock::kReturnedSince) +
            "SELECT CASE WHEN COALESCE(i.variant_id, '') <> '' THEN i.variant_id ELSE i.product_id || '|' END, "
            "SUM(COALESCE(MAX(i.quantity - COALESCE(ret.qty, 0), 0), 0) - COALESCE(MAX(i.quantity, 0), 0)) "
            "FROM returned ret CROSS JOIN order_items i ON i.id = ret.item_id CROSS JOIN orders o ON o.id = i.order_id "
            "WHERE +o.license_id = ? AND o.deleted_at IS NULL AND +o.created_at >= ? "
            "AND o.status NOT IN ('cancelled', 'voided') GROUP BY 1",
            {s.license, since, s.license, since}, [&](const db::Row& row) {
              if (row.Type(1) != SQLITE_INTEGER) fromTotals = false;
              else add(row.Text(0), row.Int(1));
            });
    } catch (const std::exception&) {
      fromTotals = false;  // a sum past 64 bits: the lines' own statement says so
    }
    // The statement below assigns only the keys it finds, so leftovers of a failed attempt would
    // otherwise stay in the report.
    if (!fromTotals) sold.clear();
  }
  // Counts each line less its returned units, never below zero. GROUP BY yields a key once, so
  // plain assignment is enough. Nothing catches errors here, so an overflowing sum fails the
  // report.
  if (!fromTotals)
    s.db.Query(
        std::string(report_stock::kReturnedSince) +
        "SELECT CASE WHEN COALESCE(i.variant_id, '') <> '' THEN i.variant_id ELSE i.product_id || '|' END, "
        "SUM(MAX(i.quantity - COALESCE(ret.qty, 0), 0)) "
        "FROM orders o JOIN order_items i ON i.order_id = o.id LEFT JOIN returned ret ON ret.item_id = i.id "
        "WHERE o.license_id = ? AND o.deleted_at IS NULL "
        "AND o.created_at >= ? AND o.status NOT IN ('cancelled', 'voided') GROUP BY 1",
        {s.license, since, s.license, since}, [&](const db::Row& row) { sold[row.Text(0)] = row.Int(1); });

  std::unordered_map<std::string, report_stock::LastPurchase> last;
  s.db.Query(
      "SELECT pi.product_id, pi.unit_price, COALESCE(pu.vendor_name, ''), COALESCE(pu.received_at, pu.created_at) "
      "FROM purchases pu JOIN purchase_items pi ON pi.purchase_id = pu.id WHERE pu.license_id = ? "
      "AND pu.status = 'received' AND pu.deleted_at IS NULL AND pi.product_id IS NOT NULL",
      {s.license}, [&](const db::Row& row) {
        report_stock::LastPurchase lp{row.Int(1), row.Text(2), row.TimeAt(3)};
        auto [it, fresh] = last.emplace(row.Text(0), lp);
        // Only a strictly later receipt replaces the entry; on a tie the row read first stays.
        if (!fresh && lp.ReceivedAt > it->second.ReceivedAt) it->second = lp;
      });
  std::unordered_map<std::string, int64_t> onOrder;
  // Pending quantities may sum to a real number, so the total is rounded to the nearest unit.
  s.db.Query(
      "SELECT pi.product_id, SUM(pi.quantity) FROM purchases pu JOIN purchase_items pi ON pi.purchase_id = pu.id "
      "WHERE pu.license_id = ? AND pu.status = 'pending' AND pu.deleted_at IS NULL AND pi.product_id IS NOT NULL "
      "GROUP BY pi.product_id",
      {s.license}, [&](const db::Row& row) { onOrder[row.Text(0)] = std::llround(row.Real(1)); });

  const bool shopDefault = shopTracksByDefault(s);
  struct Variant {
    std::string productID, productName, category, mode, variantID, variantName, barcode;
    bool ownFlag = false, isDefault = false, hasInventory = false;
    int64_t cost = 0, stock = 0, minAlert = 0;
  };
  std::vector<Variant> variants;
  std::unordered_map<std::string, int> variantCount;
  // The left join keeps sizes without an inventory row, at stock 0 and therefore out. The row
  // order also settles full ties in the stable sort below.
  s.db.Query(
      "SELECT prod.id, prod.name, COALESCE(c.name, ''), COALESCE(prod.inventory_mode, ''), COALESCE(prod.track_inventory, 0), "
      "v.id, v.name, COALESCE(v.barcode, ''), COALESCE(v.cost_price, 0), COALESCE(v.is_default, 0), "
      "inv.id IS NOT NULL, COALESCE(inv.stock, 0), COALESCE(inv.min_stock_alert, 0) "
      "FROM products prod JOIN product_variants v ON v.product_id = prod.id AND v.license_id = prod.license_id "
      "AND v.deleted_at IS NULL "
      "LEFT JOIN inventories inv ON inv.variant_id = v.id AND inv.license_id = prod.license_id AND inv.deleted_at IS NULL "
      "LEFT JOIN categories c ON c.id = prod.category_id AND c.deleted_at IS NULL "
      "WHERE prod.license_id = ? AND prod.deleted_at IS NULL ORDER BY prod.rowid, v.rowid",
      {s.license}, [&](const db::Row& row) {
        // The initialisers follow the member order of Variant, so reordering its strings would
        // silently swap columns.
        Variant v{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(5), row.Text(6), row.Text(7)};
        v.ownFlag = row.Bool(4);
        v.cost = row.Int(8);
        v.isDefault = row.Bool(9);
        v.hasInventory = row.Bool(10);
        v.stock = row.Int(11);
        v.minAlert = row.Int(12);
        ++variantCount[v.productID];
        variants.push_back(std::move(v));
      });

  for (const auto& v : variants) {
    if (!tracksStock(v.mode, v.ownFlag, shopDefault)) continue;
    StockReportItem item;
    item.ProductID = v.productID;
    item.VariantID = v.variantID;
    item.Name = v.productName;
    // variantCount covers all live sizes, which is why items are built in a second pass; a single
    // size needs no name of its own.
    if (variantCount[v.productID] > 1) item.VariantName = v.variantName;
    item.Category = v.category.empty() ? "Uncategorized" : v.category;
    item.Barcode = v.barcode;
    item.Stock = v.stock;
    item.MinStockAlert = v.minAlert;
    item.CostPrice = v.cost;
    if (auto it = sold.find(v.variantID); it != sold.end()) item.SoldInPeriod = it->second;
    // Sales without a size and purchases are known per product only. Giving them to the default
    // size alone keeps them from being counted once for every size.
    if (v.isDefault) {
      if (auto it = sold.find(v.productID + "|"); it != sold.end()) item.SoldInPeriod = Add(item.SoldInPeriod, it->second);
      if (auto it = onOrder.find(v.productID); it != onOrder.end()) item.OnOrder = it->second;
      if (auto it = last.find(v.productID); it != last.end()) {
        item.LastPurchaseCost = it->second.UnitPrice;
        item.LastVendor = it->second.VendorName;
        item.LastPurchasedAt = it->second.ReceivedAt;
      }
    }
    // Needs stock, alert level, sales and units on order to be filled in already.
    report_stock::FillReorder(item, days, coverDays);
    r.Items.push_back(std::move(item));
  }

  // Most urgent first: out, low, ok, then fewest days left, larger reorder and name. Within out,
  // sizes that sold have 0 days left and so come before those that did not.
  std::stable_sort(r.Items.begin(), r.Items.end(), [](const StockReportItem& a, const StockReportItem& b) {
    if (report_stock::StatusRank(a.Status) != report_stock::StatusRank(b.Status))
      return report_stock::StatusRank(a.Status) < report_stock::StatusRank(b.Status);
    const double da = a.DaysLeft.value_or(INFINITY), db = b.DaysLeft.value_or(INFINITY);
    if (da != db) return da < db;
    if (a.SuggestedReorder != b.SuggestedReorder) return a.SuggestedReorder > b.SuggestedReorder;
    return a.Name < b.Name;
  });
  for (const auto& i : r.Items) {
    ++r.Summary.Tracked;
    if (i.Status == "out") ++r.Summary.OutOfStock;
    if (i.Status == "low") ++r.Summary.LowStock;
    if (i.SuggestedReorder > 0) ++r.Summary.NeedsReorder;
    // Negative stock is left out so that it does not lower the value of what is on the shelf.
    if (i.Stock > 0) r.Summary.StockValue = Add(r.Summary.StockValue, Mul(i.Stock, i.CostPrice));
  }
  return r;
}

}  // namespace pos::service::report
