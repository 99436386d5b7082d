#include "db/order_product_shares.h"

#include "db/startup_progress.h"

#include "db/order_hour_totals.h"
#include "db/product_share_days.h"
#include "util/log.h"

namespace pos::db {
namespace order_product_shares {

const std::vector<std::string> kTriggers = {
    "trg_order_shares_orders_insert",       "trg_order_shares_orders_update",
    "trg_order_shares_orders_delete",       "trg_order_shares_items_insert",
    "trg_order_shares_items_update",        "trg_order_shares_items_delete",
    "trg_order_shares_refunds_insert",      "trg_order_shares_refunds_update",
    "trg_order_shares_refunds_delete",      "trg_order_shares_refund_lines_insert",
    "trg_order_shares_refund_lines_update", "trg_order_shares_refund_lines_delete",
};

// The largest amount the arithmetic below takes: a product of two such amounts stays within
// 64 bits, and every sum of them within the 53 bits a TOTAL() adds exactly.
const std::string kBound = "3000000000";

std::string Zero(const std::string& column) { return "COALESCE(" + column + ", 0)"; }

std::string Bounded(const std::string& x) {
  return "(" + x + " IS NULL OR (typeof(" + x + ") = 'integer' AND " + x + " BETWEEN -" + kBound + " AND " + kBound +
         "))";
}

std::string Beyond(const std::string& x) { return "(" + x + " > " + kBound + " OR " + x + " < -" + kBound + ")"; }

// The completed refunds that gave money back (voids aside) of the order with id $OID of
// account $LIC, aliased r.
const std::string kRefunds =
    "r.order_id = $OID AND +r.license_id = $LIC AND +r.status = 'completed' AND +r.mode <> 'order_void'";

std::string Fill(std::string text, const std::string& orderID, const std::string& license) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"$OID", orderID}, {"$LIC", license}})
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// (a * b) / c truncated as 128-bit arithmetic would, for 0 <= a, 0 < c and a % c, b within
// kBound of zero: a = q * c + r, so a * b / c = q * b + r * b / c, and neither product leaves
// 64 bits.
std::string MulDiv(const std::string& a, const std::string& b, const std::string& c) {
  return "((" + a + ") / (" + c + ") * (" + b + ") + ((" + a + ") % (" + c + ")) * (" + b + ") / (" + c + "))";
}

// The share of weight w, whose running sum through it is r of a sum s, when `target` is split
// by running sums (the split of the reports: each share is the running sum's part less the
// part before it, so the shares add up to the target).
std::string Share(const std::string& target, const std::string& r, const std::string& w, const std::string& s) {
  return "(CASE WHEN " + s + " <= 0 OR " + target + " <= 0 THEN 0 ELSE " + MulDiv(target, r, s) + " - " +
         MulDiv(target, "(" + r + ") - (" + w + ")", s) + " END)";
}

// The counted orders (`where` chooses among them) with what their lines share: the takings
// (target), whether the line prices held the tax, what refunds by amount alone gave back, and
// whether the figures lie outside what is counted exactly.
std::string Orders(const std::string& where) {
  const std::string target = "(" + Zero("o.grand_total") + " - " + Zero("o.tax_amount") + " - " +
                             Zero("o.rounding_amount") + " - " + Zero("o.delivery_fee") + ")";
  const std::string refunds = Fill(kRefunds, "o.id", "o.license_id");
  const std::string amountOnly =
      "FROM order_refunds r WHERE " + refunds +
      " AND NOT EXISTS (SELECT 1 FROM order_refund_lines rl WHERE rl.refund_id = r.id AND +rl.license_id = "
      "o.license_id)";
  const std::string term = "(CASE WHEN " + Zero("o.grand_total") + " > 0 THEN " +
                           MulDiv("MAX(" + target + ", 0)", Zero("r.total_amount"), Zero("o.grand_total")) +
                           " ELSE 0 END)";
  const std::string unsure =
      "(NOT (" + Bounded("o.grand_total") + " AND " + Bounded("o.tax_amount") + " AND " + Bounded("o.rounding_amount") +
      " AND " + Bounded("o.delivery_fee") + " AND " + Bounded("o.subtotal_amount") + " AND " +
      Bounded("o.discount_amount") +
      ") OR EXISTS (SELECT 1 FROM order_items j WHERE j.order_id = o.id AND +j.license_id = o.license_id AND NOT (" +
      Bounded("j.total") + " AND " + Bounded("j.discount_amount") + " AND " + Bounded("j.tax_amount") + " AND " +
      Bounded("j.quantity") + " AND " + Bounded("j.unit_cost") + ")) OR EXISTS (SELECT 1 FROM order_refunds r WHERE " +
      refunds + " AND NOT " + Bounded("r.total_amount") +
      ") OR EXISTS (SELECT 1 FROM order_refunds r JOIN order_refund_lines rl ON rl.refund_id = r.id AND "
      "+rl.license_id = o.license_id WHERE " +
      refunds + " AND NOT (" + Bounded("rl.quantity") + " AND " + Bounded("rl.total_amount") + " AND " +
      Bounded("rl.tax_amount") + ")))";
  const std::string inclusive = "(" + Zero("o.tax_amount") + " >= 1 AND " + Zero("o.grand_total") + " - " +
                                Zero("o.rounding_amount") + " - " + Zero("o.delivery_fee") + " = " +
                                Zero("o.subtotal_amount") + " - " + Zero("o.discount_amount") + " - (SELECT TOTAL(" +
                                Zero("j.discount_amount") +
                                ") FROM order_items j WHERE j.order_id = o.id AND +j.license_id = o.license_id))";
  // The LIMIT keeps this a query of its own that each order goes through once: flattened into
  // the join with the lines, its sums over the order's lines and refund lines would be taken
  // again for every line, and a recount of an order would cost the square of its lines.
  return "SELECT o.license_id AS lic, o.id AS oid, o.created_at AS created, " + target + " AS target, " + inclusive +
         " AS incl, " + unsure + " AS unsure0, (SELECT TOTAL(" + term + ") " + amountOnly +
         ") AS only_total, (SELECT COUNT(*) " + amountOnly + " AND " + Beyond(term) +
         ") AS only_beyond FROM orders o WHERE (" + where +
         ") AND +o.status = 'completed' AND +o.deleted_at IS NULL AND typeof(o.created_at) = 'text' LIMIT -1";
}

// Every line of the chosen orders with its share, one row for each line of a product. The
// chosen orders are read once each (their subquery is not flattened into the lines) under a
// name of their own, apart from the orders table's short alias.
std::string Insert(const std::string& where) {
  const std::string refundLines =
      "FROM order_refunds r JOIN order_refund_lines rl ON rl.refund_id = r.id AND "
      "+rl.license_id = chosen.lic WHERE " +
      Fill(kRefunds, "chosen.oid", "chosen.lic") + " AND rl.order_item_id = i.id";
  const std::string asked = "MAX(" + Zero("i.total") + " - " + Zero("i.discount_amount") + ", 0)";
  const std::string lines =
      "SELECT chosen.*, i.rowid AS rid, i.id AS lid, i.product_id AS pid, COALESCE(i.variant_id, '') AS vid, " +
      Zero("i.quantity") + " AS qty, i.unit_cost AS cost, CASE WHEN chosen.incl THEN MAX(" + asked + " - " +
      Zero("i.tax_amount") + ", 0) ELSE " + asked + " END AS base, (SELECT CAST(TOTAL(rl.quantity) AS INTEGER) " +
      refundLines + ") AS ret_units, (SELECT CAST(TOTAL(MAX(" + Zero("rl.total_amount") + " - " +
      Zero("rl.tax_amount") + ", 0)) AS INTEGER) " + refundLines + ") AS ret_net FROM (" + Orders(where) +
      ") chosen JOIN order_items i ON i.order_id = chosen.oid AND +i.license_id = chosen.lic";
  const std::string byLine = "PARTITION BY oid ORDER BY rid ROWS UNBOUNDED PRECEDING";
  // The takings spread over what each line asked, less what its own refunds gave back. A line
  // whose every unit has come back keeps nothing: its returns may fall a cent short of its share
  // (an order discount lowers each return by its share, the fraction dropped), and that cent
  // went back with the return that settled the order.
  const std::string spread =
      "SELECT *, CASE WHEN qty >= 1 AND ret_units >= qty THEN 0 ELSE MAX(" + Share("target", "r1", "base", "s1") +
      " - ret_net, 0) END AS alloc FROM (SELECT *, CAST(TOTAL(base) OVER (" + byLine +
      ") AS INTEGER) AS r1, TOTAL(base) OVER (PARTITION BY oid) AS sum1, CAST(TOTAL(base) OVER (PARTITION BY oid) AS "
      "INTEGER) AS s1 FROM (" +
      lines + "))";
  // The refunds by amount alone spread over what is left.
  const std::string only = "CAST(only_total AS INTEGER)";
  const std::string shared = "SELECT *, " + Share(only, "r2", "alloc", "s2") +
                             " AS given_back FROM (SELECT *, CAST(TOTAL(alloc) OVER (" + byLine +
                             ") AS INTEGER) AS r2, CAST(TOTAL(alloc) OVER (PARTITION BY oid) AS INTEGER) AS s2 FROM (" +
                             spread + "))";
  const std::string unsure = "(unsure0 OR sum1 > " + kBound + " OR " + Beyond("target") + " OR " +
                             Beyond("only_total") + " OR only_beyond > 0)";
  return "INSERT INTO order_product_shares (license_id, product_id, created_at, order_id, position, line_id, "
         "variant_id, quantity, returned, net, unit_cost, unsure) SELECT lic, pid, created, oid, rid, lid, vid, qty, "
         "MIN(ret_units, qty), CASE WHEN " +
         unsure + " THEN NULL ELSE alloc - given_back END, cost, CASE WHEN " + unsure + " THEN 1 ELSE 0 END FROM (" +
         shared + ") WHERE pid IS NOT NULL;";
}

// Recounts the rows of the orders `ids` names: a list of expressions each giving an id (never a
// compound query: the planner reads every order for an IN of a UNION).
std::string Refresh(const std::string& ids) {
  return "DELETE FROM order_product_shares WHERE order_id IN (" + ids + "); " + Insert("o.id IN (" + ids + ")");
}

// Whether one of the orders with these ids (each an expression giving one id) is completed,
// asked of each by its key.
std::string Completed(const std::vector<std::string>& ids) {
  std::string s;
  for (const auto& id : ids)
    s += std::string(s.empty() ? "(" : " OR ") + "EXISTS (SELECT 1 FROM orders WHERE id = " + id +
         " AND +status = 'completed')";
  return s + ")";
}

// The order of a refund line's refund.
std::string RefundsOrder(const std::string& refund) {
  return "(SELECT order_id FROM order_refunds WHERE id = " + refund + ")";
}

// Whether the refund with this id is one the shares count (kRefunds): a line of any other
// refund changes no share. A refund's lines are written while it is not yet completed, and
// its completion recounts its order once, not once for each of its lines.
std::string Counts(const std::string& refund) {
  return "EXISTS (SELECT 1 FROM order_refunds WHERE id = " + refund +
         " AND +status = 'completed' AND +mode <> 'order_void')";
}

// Every trigger that keeps the shares, as (name, CREATE TRIGGER statement). Only a completed
// order has rows, and each change of its state recounts them, so a write that touches no
// completed order has nothing to do.
std::vector<std::pair<std::string, std::string>> TriggerStatements() {
  std::vector<std::pair<std::string, std::string>> out;
  auto create = [&](const std::string& name, const std::string& when, const std::string& body) {
    out.emplace_back(name, "CREATE TRIGGER " + name + " " + when + " BEGIN " + body + " END");
  };
  create(kTriggers[0], "AFTER INSERT ON orders WHEN NEW.status = 'completed'", Refresh("NEW.id"));
  create(kTriggers[1],
         std::string("AFTER UPDATE ON orders WHEN (OLD.status = 'completed' OR NEW.status = 'completed') AND (") +
             ColumnsChanged("id, license_id, status, deleted_at, created_at, grand_total, tax_amount, "
                            "rounding_amount, delivery_fee, subtotal_amount, discount_amount") +
             ")",
         Refresh("OLD.id, NEW.id"));
  create(kTriggers[2], "AFTER DELETE ON orders WHEN OLD.status = 'completed'", Refresh("OLD.id"));
  create(kTriggers[3], "AFTER INSERT ON order_items WHEN " + Completed({"NEW.order_id"}), Refresh("NEW.order_id"));
  create(kTriggers[4],
         "AFTER UPDATE ON order_items WHEN " + Completed({"OLD.order_id", "NEW.order_id"}) + " AND (" +
             ColumnsChanged("id, order_id, license_id, product_id, variant_id, quantity, total, tax_amount, "
                            "discount_amount, unit_cost") +
             " OR OLD.rowid IS NOT NEW.rowid)",
         Refresh("OLD.order_id, NEW.order_id"));
  create(kTriggers[5], "AFTER DELETE ON order_items WHEN " + Completed({"OLD.order_id"}), Refresh("OLD.order_id"));
  create(kTriggers[6], "AFTER INSERT ON order_refunds WHEN " + Completed({"NEW.order_id"}), Refresh("NEW.order_id"));
  create(kTriggers[7],
         "AFTER UPDATE ON order_refunds WHEN " + Completed({"OLD.order_id", "NEW.order_id"}) + " AND (" +
             ColumnsChanged("id, order_id, license_id, status, mode, total_amount") + ")",
         Refresh("OLD.order_id, NEW.order_id"));
  create(kTriggers[8], "AFTER DELETE ON order_refunds WHEN " + Completed({"OLD.order_id"}), Refresh("OLD.order_id"));
  create(kTriggers[9],
         "AFTER INSERT ON order_refund_lines WHEN " + Counts("NEW.refund_id") + " AND " +
             Completed({RefundsOrder("NEW.refund_id")}),
         Refresh(RefundsOrder("NEW.refund_id")));
  create(kTriggers[10],
         "AFTER UPDATE ON order_refund_lines WHEN (" + Counts("OLD.refund_id") + " OR " + Counts("NEW.refund_id") +
             ") AND " + Completed({RefundsOrder("OLD.refund_id"), RefundsOrder("NEW.refund_id")}) + " AND (" +
             ColumnsChanged("refund_id, license_id, order_item_id, quantity, total_amount, tax_amount") + ")",
         Refresh(RefundsOrder("OLD.refund_id") + ", " + RefundsOrder("NEW.refund_id")));
  create(kTriggers[11],
         "AFTER DELETE ON order_refund_lines WHEN " + Counts("OLD.refund_id") + " AND " +
             Completed({RefundsOrder("OLD.refund_id")}),
         Refresh(RefundsOrder("OLD.refund_id")));
  return out;
}

}  // namespace order_product_shares

const std::vector<std::string>& OrderProductShareTriggers() { return order_product_shares::kTriggers; }

const TableDef& OrderProductSharesTable() {
  static const TableDef t = [] {
    // No constraint: a trigger must never fail the write that fires it.
    Table b("order_product_shares");
    b.Col("license_id", "integer");
    b.Col("product_id", "text");
    b.Col("created_at", "text");  // the order's
    b.Col("order_id", "text");
    b.Col("position", "integer");  // the line's place in its order
    b.Col("line_id", "text");
    b.Col("variant_id", "text");  // "" for a line without a size
    b.Col("quantity", "integer");
    b.Col("returned", "integer");
    b.Col("net", "integer");
    b.Col("unit_cost", "integer");
    b.Col("unsure", "integer");
    // An order's shares, and its shares of one product and size (the sums by day look up the
    // other lines of the product and size in the order as each share is written).
    b.IndexOn("idx_order_product_shares_order_size", {"order_id", "product_id", "variant_id"});
    b.IndexOn("idx_order_product_shares_product",
              {"license_id", "product_id", "created_at", "order_id", "position", "variant_id", "line_id", "quantity",
               "returned", "net", "unit_cost", "unsure"});
    return b.Build();
  }();
  return t;
}

void rebuildOrderProductShares(Database& db) {
  using namespace order_product_shares;
  for (const char* table : {"orders", "order_items", "order_refunds", "order_refund_lines"})
    if (!db.TableExists(table)) return;
  StartupStep step(db, "Recounting the product shares of the reports");
  db.WithTx([&] {
    AutoMigrate(db, OrderProductSharesTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    // Their daily sums are counted once from the new shares below, not share by share.
    dropProductShareDayTriggers(db);
    db.Exec("DELETE FROM order_product_shares");
    // In slices of orders, so that a recount of a year sorts a few thousand lines at a time.
    const std::string insert = Insert("o.rowid > ? AND o.rowid <= ?");
    ForEachRowidSlice(db, "orders", "orders", [&](int64_t after, int64_t upTo) { db.Exec(insert, {after, upTo}); });
    for (const auto& [name, statement] : TriggerStatements()) db.Exec(statement);
    rebuildProductShareDays(db);
  });
}

// Shares written before a line whose every unit had come back kept nothing may hold a cent or
// so of it: their orders are counted again (a few orders; the look passes over the shares once,
// only when the triggers were renewed).
namespace order_product_shares {
void RecountFullyReturned(Database& db) {
  std::vector<std::string> orders;
  db.Query("SELECT DISTINCT order_id FROM order_product_shares WHERE typeof(quantity) = 'integer' AND quantity >= 1 "
           "AND returned >= quantity AND net <> 0 AND order_id IS NOT NULL",
           {}, [&](const Row& r) { orders.push_back(r.Text(0)); });
  if (orders.empty()) return;
  const std::string insert = Insert("o.id = ?");
  db.WithTx([&] {
    for (const auto& id : orders) {
      db.Exec("DELETE FROM order_product_shares WHERE order_id = ?", {id});
      db.Exec(insert, {id});
    }
  });
  logx::Printf("Recounted the product shares of %zu orders with lines returned in full", orders.size());
}
}  // namespace order_product_shares

void ensureOrderProductShares(Database& db) {
  for (const char* table : {"orders", "order_items", "order_refunds", "order_refund_lines"})
    if (!db.TableExists(table)) return;
  if (TablesAndTriggersExist(db, {"order_product_shares"}, order_product_shares::kTriggers)) {
    // Triggers of an earlier version are made again.
    if (ReplaceChangedTriggers(db, order_product_shares::TriggerStatements()) > 0) {
      logx::Line("Renewed the triggers that keep the product shares of the reports");
      order_product_shares::RecountFullyReturned(db);
    }
    return;
  }
  rebuildOrderProductShares(db);
  logx::Line("Recounted the product shares of the reports");
}

}  // namespace pos::db
