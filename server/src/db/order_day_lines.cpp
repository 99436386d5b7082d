#include "db/order_day_lines.h"

#include <utility>

#include "db/order_hour_totals.h"
#include "db/startup_progress.h"
#include "util/log.h"

namespace pos::db {
namespace order_day_lines {

// Replaces each placeholder ($O the order, $I the line, ...) by its text.
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& with) {
  for (const auto& [from, to] : with)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// The period key of an order, written once per period (see Periods): its UTC day (the first
// ten characters of its hour, "~" when the hour is "~"), or its UTC month with an "m" in
// front ("m2026-01", "m~"), which sorts after every day and so never falls in a range of days.
std::string DayOf(const std::string& order) { return "@PRE substr(" + OrderHourOf(order) + ", 1, @LEN)"; }

// Each statement that writes the tables, once for days and once for months: a year reads
// its whole months (a few thousand rows) and only the days at its edges.
std::string Periods(const std::string& body) {
  return Fill(body, {{"@PRE", ""}, {"@LEN", "10"}}) + Fill(body, {{"@PRE", "'m' ||"}, {"@LEN", "7"}});
}

// A product's category key for the orders of an account, as the reports map it: the
// category of the account's product with that id, "" when it has none or there is none.
std::string CategoryOf(const std::string& product, const std::string& license) {
  return "COALESCE((SELECT p.category_id FROM products p WHERE p.id = " + product + " AND p.license_id = " + license +
         "), '')";
}

struct Figure {  // NOLINT
  const char* column;
  const char* expr;  // of one line $I
};
const Figure kFigures[kLineDayFigureCount] = {
    {"line_count", "1"},
    {"quantity", "COALESCE($I.quantity, 0)"},
    {"sold_quantity", "COALESCE(MAX($I.quantity, 0), 0)"},
    {"amount", "COALESCE($I.total - COALESCE($I.discount_amount, 0), 0)"},
    {"unit_cost_total", "(CASE WHEN $I.unit_cost IS NOT NULL THEN COALESCE($I.unit_cost * $I.quantity, 0) ELSE 0 END)"},
    {"uncosted_quantity", "(CASE WHEN $I.unit_cost IS NULL THEN COALESCE($I.quantity, 0) ELSE 0 END)"},
    {"uncosted_lines", "($I.unit_cost IS NULL)"},
};

const char* const kVariantKey = "(CASE WHEN $I.variant_id IS NULL THEN '' ELSE 'v' || $I.variant_id END)";

const std::vector<std::string> kTriggers = {
    "trg_order_lines_day_insert",    "trg_order_lines_day_update",    "trg_order_lines_day_delete",
    "trg_orders_line_days_insert",   "trg_orders_line_days_update",   "trg_orders_line_days_delete",
    "trg_products_line_days_insert", "trg_products_line_days_update", "trg_products_line_days_delete",
};

// Adds (sign "+") or takes away ("-") each line $I of `from` / `where` to the day totals of
// its order $O, when the order counts. One row per line, no SUM: a sum past 64 bits turns
// into a real number (the reports then read the lines) instead of failing the sale.
std::string LineSums(const std::string& from, const std::string& where, const std::string& order,
                     const std::string& line, const char* sign) {
  std::string values = "$O.license_id, " + DayOf("$O") + ", $I.product_id, " + kVariantKey;
  std::string set;
  for (const auto& f : kFigures) {
    values += std::string(", ") + sign + "(" + f.expr + ")";
    set += std::string(set.empty() ? "" : ", ") + f.column + " = " + f.column + " + excluded." + f.column;
  }
  return Fill("INSERT INTO order_line_day_totals (license_id, day, product_id, variant_key, " + LineDayFigureColumns() +
                  ") SELECT " + values + " FROM " + from + " WHERE " + where + " AND " + OrderCountedOf("$O") +
                  " ON CONFLICT (license_id, day, product_id, variant_key) DO UPDATE SET " + set + ";",
              {{"$O", order}, {"$I", line}});
}

// The names lines were sold under (kind "n"): how many lines of the counted orders of a
// period carry each name of a product, under the key LineNameKey gives. A line without a name
// counts nowhere (the greatest name of a product's lines leaves it out).
std::string NameCounts(const std::string& from, const std::string& where, const std::string& order,
                       const std::string& line, const char* sign) {
  return Fill("INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) SELECT $O.license_id, " +
                  DayOf("$O") + ", 'n', " + LineNameKey("$I") + ", " + sign + "1 FROM " + from + " WHERE " + where +
                  " AND $I.product_name IS NOT NULL AND " + OrderCountedOf("$O") +
                  " ON CONFLICT (license_id, day, kind, key) DO UPDATE SET order_count = order_count + "
                  "excluded.order_count;",
              {{"$O", order}, {"$I", line}});
}

// Adds `count` (+1 or -1) to the distinct orders of (kind, key) rows given by a SELECT of
// (license_id, day, key).
std::string CountOrders(const char* kind, const std::string& select, const char* count) {
  return std::string(
             "INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) SELECT d.lic, d.day, '") +
         kind + "', d.key, " + count + " FROM (" + select +
         ") d WHERE 1 ON CONFLICT (license_id, day, kind, key) DO UPDATE SET order_count = order_count + "
         "excluded.order_count;";
}

// The distinct (order, key) pairs of the lines of one order $O (as the row NEW or OLD), with
// the key of each line given by `key` over line alias i.
std::string OrderKeys(const std::string& order, const std::string& key) {
  return Fill("SELECT DISTINCT $O.license_id AS lic, " + DayOf("$O") + " AS day, " + key +
                  " AS key FROM order_items i WHERE i.order_id = $O.id AND " + OrderCountedOf("$O"),
              {{"$O", order}});
}

// A line $I of order o joins or leaves the distinct count of its (order, key) when no other
// line of the order has the key. `others` limits the other lines (excludes the line itself
// when it is still in the table).
std::string LineKey(const std::string& line, const std::string& keyOfLine, const std::string& keyOfOther,
                    const std::string& others, const std::string& extra) {
  return Fill("SELECT o.license_id AS lic, " + DayOf("o") + " AS day, " + keyOfLine +
                  " AS key FROM orders o WHERE o.id = $I.order_id AND " + OrderCountedOf("o") + extra +
                  " AND NOT EXISTS (SELECT 1 FROM order_items j WHERE j.order_id = $I.order_id" + others + " AND " +
                  keyOfOther + " = " + keyOfLine + ")",
              {{"$I", line}});
}

std::string ProductOfLine(const std::string& line) { return line + ".product_id"; }
std::string CategoryOfLine(const std::string& line) { return CategoryOf(line + ".product_id", "o.license_id"); }

// Trigger bodies on order_items.
std::string LineInserted() {
  return LineSums("orders o", "o.id = NEW.order_id", "o", "NEW", "+") +
         NameCounts("orders o", "o.id = NEW.order_id", "o", "NEW", "+") +
         CountOrders("p", LineKey("NEW", ProductOfLine("NEW"), "j.product_id", " AND j.rowid <> NEW.rowid", ""), "1") +
         CountOrders("c", LineKey("NEW", CategoryOfLine("NEW"), CategoryOfLine("j"), " AND j.rowid <> NEW.rowid", ""),
                     "1");
}
std::string LineDeleted() {
  return LineSums("orders o", "o.id = OLD.order_id", "o", "OLD", "-") +
         NameCounts("orders o", "o.id = OLD.order_id", "o", "OLD", "-") +
         CountOrders("p", LineKey("OLD", ProductOfLine("OLD"), "j.product_id", "", ""), "-1") +
         CountOrders("c", LineKey("OLD", CategoryOfLine("OLD"), CategoryOfLine("j"), "", ""), "-1");
}
// An edited line leaves its old (order, key) when no line has it any more, and joins its
// new one unless it had that key already or another line has it.
std::string LineUpdated() {
  const std::string sameProduct = " AND NOT (OLD.order_id IS NEW.order_id AND OLD.product_id IS NEW.product_id)";
  const std::string sameCategory = " AND NOT (OLD.order_id IS NEW.order_id AND " +
                                   CategoryOf("OLD.product_id", "o.license_id") + " IS " +
                                   CategoryOf("NEW.product_id", "o.license_id") + ")";
  return LineSums("orders o", "o.id = OLD.order_id", "o", "OLD", "-") +
         LineSums("orders o", "o.id = NEW.order_id", "o", "NEW", "+") +
         NameCounts("orders o", "o.id = OLD.order_id", "o", "OLD", "-") +
         NameCounts("orders o", "o.id = NEW.order_id", "o", "NEW", "+") +
         CountOrders("p", LineKey("OLD", ProductOfLine("OLD"), "j.product_id", "", sameProduct), "-1") +
         CountOrders("c", LineKey("OLD", CategoryOfLine("OLD"), CategoryOfLine("j"), "", sameCategory), "-1") +
         CountOrders(
             "p", LineKey("NEW", ProductOfLine("NEW"), "j.product_id", " AND j.rowid <> NEW.rowid", sameProduct), "1") +
         CountOrders(
             "c", LineKey("NEW", CategoryOfLine("NEW"), CategoryOfLine("j"), " AND j.rowid <> NEW.rowid", sameCategory),
             "1");
}

// Trigger bodies on orders: the order's lines leave its old day (OLD) and join its new one.
std::string OrderLines(const std::string& order, const char* sign, const char* count) {
  return LineSums("order_items i", "i.order_id = " + order + ".id", order, "i", sign) +
         NameCounts("order_items i", "i.order_id = " + order + ".id", order, "i", sign) +
         CountOrders("p", OrderKeys(order, "i.product_id"), count) +
         CountOrders("c", OrderKeys(order, CategoryOf("i.product_id", order + ".license_id")), count);
}

// Trigger bodies on products: the orders with lines of the product leave the categories
// their lines had before the change (`before`: a line's category key in the table as it
// was) and join those they have now.
std::string ProductMoved(const std::string& ids, const std::string& before) {
  auto keys = [&](const std::string& key) {
    return "SELECT lic, day, key FROM (SELECT DISTINCT o.id, o.license_id AS lic, " + DayOf("o") + " AS day, " + key +
           " AS key FROM orders o CROSS JOIN order_items i ON i.order_id = o.id WHERE o.id IN (SELECT order_id FROM "
           "order_items WHERE product_id IN (" +
           ids + ")) AND " + OrderCountedOf("o") + ")";
  };
  return CountOrders("c", keys(before), "-1") + CountOrders("c", keys(CategoryOf("i.product_id", "o.license_id")), "1");
}
// In the table before a change, the product `row` (OLD) had its own category for its account.
std::string HadCategory(const std::string& row) {
  return "WHEN i.product_id = " + row + ".id THEN (CASE WHEN o.license_id IS " + row + ".license_id THEN COALESCE(" +
         row + ".category_id, '') ELSE '' END) ";
}
std::string Otherwise() { return "ELSE " + CategoryOf("i.product_id", "o.license_id") + " END"; }

// The rows of order_line_returns of the lines whose ids `items` lists (a list of values or a
// SELECT): a line has a row while it and its order exist and a completed refund of the
// order's account gives units of it back. RecountReturns first removes the rows they had.
// The refund lines are found by their line and each refund by its key (CROSS JOIN, and the
// unary + keeps the refunds' status index away): a sale that completes an order reads only
// its own lines' refunds, never every completed refund of the shop.
std::string CountReturns(const std::string& items) {
  const std::string wholeUnits = "(typeof(rl.quantity) = 'integer' AND rl.quantity BETWEEN 0 AND 2147483647)";
  return Fill(
      "INSERT INTO order_line_returns (item_id, license_id, order_created_at, order_status, order_live, product_id, "
      "variant_id, quantity, unit_cost, returned, odd_quantities, first_refund_at) "
      "SELECT i.id, o.license_id, o.created_at, o.status, o.deleted_at IS NULL, i.product_id, i.variant_id, "
      "i.quantity, i.unit_cost, g.returned, g.odd, g.first FROM order_items i JOIN orders o ON o.id = i.order_id "
      "JOIN (SELECT rl.order_item_id AS item, r.license_id AS lic, SUM(CASE WHEN $WHOLE THEN rl.quantity END) AS "
      "returned, SUM(NOT (rl.quantity IS NULL OR $WHOLE)) AS odd, MIN(COALESCE(r.created_at, '')) AS first "
      "FROM order_refund_lines rl CROSS JOIN order_refunds r ON r.id = rl.refund_id WHERE rl.order_item_id IN "
      "($ITEMS) AND +r.status = 'completed' GROUP BY 1, 2) g ON g.item = i.id AND g.lic = o.license_id "
      "WHERE i.id IN ($ITEMS);",
      {{"$ITEMS", items}, {"$WHOLE", wholeUnits}});
}
std::string RecountReturns(const std::string& items) {
  return "DELETE FROM order_line_returns WHERE item_id IN (" + items + "); " + CountReturns(items);
}

const std::vector<std::string> kReturnTriggers = {
    "trg_line_returns_refund_line_insert", "trg_line_returns_refund_line_update", "trg_line_returns_refund_line_delete",
    "trg_line_returns_refund_insert",      "trg_line_returns_refund_update",      "trg_line_returns_refund_delete",
    "trg_line_returns_line_insert",        "trg_line_returns_line_update",        "trg_line_returns_line_delete",
    "trg_line_returns_order_insert",       "trg_line_returns_order_update",       "trg_line_returns_order_delete",
};

}  // namespace order_day_lines

std::string LineDayFigureColumns() {
  std::string s;
  for (const auto& f : order_day_lines::kFigures) s += std::string(s.empty() ? "" : ", ") + f.column;
  return s;
}

std::string LineDayFigureValues(const std::string& line) {
  std::string s;
  for (const auto& f : order_day_lines::kFigures) s += std::string(s.empty() ? "" : ", ") + f.expr;
  return order_day_lines::Fill(s, {{"$I", line}});
}

std::string LineNameKey(const std::string& line) {
  const std::string l = line;
  return "(length(CAST(" + l + ".product_id AS BLOB)) || ':' || " + l + ".product_id || (CASE WHEN typeof(" + l +
         ".product_name) = 'text' THEN " + l + ".product_name ELSE char(127) END))";
}

std::string LineDayVariantKey(const std::string& line) {
  return order_day_lines::Fill(order_day_lines::kVariantKey, {{"$I", line}});
}

const std::vector<std::string>& OrderLineDayTriggers() { return order_day_lines::kTriggers; }

const TableDef& OrderLineDayTotalsTable() {
  static const TableDef t = [] {
    Table b("order_line_day_totals");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("day", "text").Pk().NotNull();
    b.Col("product_id", "text").Pk().NotNull();
    b.Col("variant_key", "text").Pk().NotNull();
    for (const auto& f : order_day_lines::kFigures) b.Col(f.column, "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

const TableDef& OrderLineDayOrdersTable() {
  static const TableDef t = [] {
    Table b("order_line_day_orders");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("day", "text").Pk().NotNull();
    b.Col("kind", "text").Pk().NotNull();
    b.Col("key", "text").Pk().NotNull();
    b.Col("order_count", "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildOrderLineDayTotals(Database& db) {
  using namespace order_day_lines;
  if (!db.TableExists("orders") || !db.TableExists("order_items") || !db.TableExists("products")) return;
  StartupStep step(db, "Recounting the line totals of the reports");
  db.WithTx([&] {
    AutoMigrate(db, OrderLineDayTotalsTable());
    AutoMigrate(db, OrderLineDayOrdersTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM order_line_day_totals");
    db.Exec("DELETE FROM order_line_day_orders");
    std::string sums;
    for (const auto& f : kFigures) sums += std::string(", SUM(") + f.expr + ")";
    const std::string grouped =
        Fill("INSERT INTO order_line_day_totals (license_id, day, product_id, variant_key, " + LineDayFigureColumns() +
                 ") SELECT o.license_id, " + DayOf("o") + ", i.product_id, " + kVariantKey + sums +
                 " FROM orders o JOIN order_items i ON i.order_id = o.id WHERE " + OrderCountedOf("o") +
                 " GROUP BY 1, 2, 3, 4",
             {{"$I", "i"}});
    try {
      db.Exec("SAVEPOINT recount");
      db.Exec(Fill(grouped, {{"@PRE", ""}, {"@LEN", "10"}}));
      db.Exec(Fill(grouped, {{"@PRE", "'m' ||"}, {"@LEN", "7"}}));
      db.Exec("RELEASE recount");
    } catch (const std::exception& e) {
      // A sum past 64 bits: counted line by line as the triggers do, where such a sum
      // becomes a real number and the reports read the lines.
      db.Exec("ROLLBACK TO recount");
      db.Exec("RELEASE recount");
      logx::Printf("Line totals counted line by line: %s", e.what());
      db.Exec(Periods(LineSums("orders o JOIN order_items i ON i.order_id = o.id", "1", "o", "i", "+")));
    }
    const std::string distinctOrders =
        "INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) SELECT lic, day, '$KIND', key, "
        "COUNT(*) FROM (SELECT DISTINCT o.id, o.license_id AS lic, " +
        DayOf("o") + " AS day, $KEY AS key FROM orders o JOIN order_items i ON i.order_id = o.id WHERE " +
        OrderCountedOf("o") + ") GROUP BY lic, day, key";
    const std::string names =
        "INSERT INTO order_line_day_orders (license_id, day, kind, key, order_count) SELECT o.license_id, " +
        DayOf("o") + ", 'n', " + LineNameKey("i") +
        ", COUNT(*) FROM orders o JOIN order_items i ON i.order_id = o.id WHERE i.product_name IS NOT NULL AND " +
        OrderCountedOf("o") + " GROUP BY 1, 2, 4";
    for (const auto& period : {std::vector<std::pair<std::string, std::string>>{{"@PRE", ""}, {"@LEN", "10"}},
                               std::vector<std::pair<std::string, std::string>>{{"@PRE", "'m' ||"}, {"@LEN", "7"}}}) {
      db.Exec(Fill(Fill(distinctOrders, {{"$KIND", "p"}, {"$KEY", "i.product_id"}}), period));
      db.Exec(Fill(Fill(distinctOrders, {{"$KIND", "c"}, {"$KEY", CategoryOf("i.product_id", "o.license_id")}}), period));
      db.Exec(Fill(names, period));
    }

    auto create = [&](const std::string& name, const std::string& when, const std::string& body) {
      db.Exec("CREATE TRIGGER " + name + " " + when + " BEGIN " + Periods(body) + " END");
    };
    create(kTriggers[0], "AFTER INSERT ON order_items", LineInserted());
    create(kTriggers[1],
           "AFTER UPDATE ON order_items WHEN " +
               ColumnsChanged("order_id, product_id, variant_id, quantity, total, discount_amount, unit_cost, "
                              "product_name"),
           LineUpdated());
    create(kTriggers[2], "AFTER DELETE ON order_items", LineDeleted());
    create(kTriggers[3], "AFTER INSERT ON orders", OrderLines("NEW", "+", "1"));
    create(kTriggers[4],
           "AFTER UPDATE ON orders WHEN " + ColumnsChanged("id, license_id, created_at") + " OR " +
               OrderCountedOf("OLD") + " IS NOT " + OrderCountedOf("NEW"),
           OrderLines("OLD", "-", "-1") + OrderLines("NEW", "+", "1"));
    create(kTriggers[5], "AFTER DELETE ON orders", OrderLines("OLD", "-", "-1"));
    create(kTriggers[6], "AFTER INSERT ON products",
           ProductMoved("NEW.id", "(CASE WHEN i.product_id = NEW.id THEN '' " + Otherwise() + ")"));
    create(kTriggers[7],
           "AFTER UPDATE ON products WHEN OLD.id IS NOT NEW.id OR OLD.license_id IS NOT NEW.license_id OR "
           "COALESCE(OLD.category_id, '') IS NOT COALESCE(NEW.category_id, '')",
           // Before the change no row had NEW.id unless it was this one (the id is the key).
           ProductMoved("OLD.id, NEW.id",
                        "(CASE " + HadCategory("OLD") + "WHEN i.product_id = NEW.id THEN '' " + Otherwise() + ")"));
    create(kTriggers[8], "AFTER DELETE ON products",
           ProductMoved("OLD.id", "(CASE " + HadCategory("OLD") + Otherwise() + ")"));
  });
}

void ensureOrderLineDayTotals(Database& db) {
  if (!db.TableExists("orders") || !db.TableExists("order_items") || !db.TableExists("products")) return;
  if (TablesAndTriggersExist(db, {"order_line_day_totals", "order_line_day_orders"}, order_day_lines::kTriggers)) return;
  rebuildOrderLineDayTotals(db);
  logx::Line("Recounted the line totals of the reports");
}

}  // namespace pos::db

namespace pos::db {

const TableDef& OrderLineReturnsTable() {
  static const TableDef t = [] {
    Table b("order_line_returns");
    b.Col("item_id", "text").Pk().NotNull();
    // The copies keep the types of the columns they copy, so that they compare as those do.
    b.Col("license_id", "integer");
    b.Col("order_created_at", "datetime");
    b.Col("order_status", "text");
    b.Col("order_live", "integer");
    b.Col("product_id", "text");
    b.Col("variant_id", "text");
    b.Col("quantity", "integer");
    b.Col("unit_cost", "integer");
    b.Col("returned", "integer");
    b.Col("odd_quantities", "integer");
    b.Col("first_refund_at", "datetime");
    b.IndexOn("idx_order_line_returns_span", {"license_id", "order_created_at"});
    return b.Build();
  }();
  return t;
}

const std::vector<std::string>& OrderLineReturnTriggers() { return order_day_lines::kReturnTriggers; }

void rebuildOrderLineReturns(Database& db) {
  using namespace order_day_lines;
  for (const char* table : {"orders", "order_items", "order_refunds", "order_refund_lines"})
    if (!db.TableExists(table)) return;
  StartupStep step(db, "Counting the refunded lines of the reports");
  db.WithTx([&] {
    AutoMigrate(db, OrderLineReturnsTable());
    for (const auto& name : kReturnTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM order_line_returns");
    db.Exec(CountReturns("SELECT order_item_id FROM order_refund_lines"));
    auto create = [&](const std::string& name, const std::string& when, const std::string& items) {
      db.Exec("CREATE TRIGGER " + name + " " + when + " BEGIN " + RecountReturns(items) + " END");
    };
    const auto& names = kReturnTriggers;
    create(names[0], "AFTER INSERT ON order_refund_lines", "NEW.order_item_id");
    create(names[1], "AFTER UPDATE ON order_refund_lines", "OLD.order_item_id, NEW.order_item_id");
    create(names[2], "AFTER DELETE ON order_refund_lines", "OLD.order_item_id");
    create(names[3], "AFTER INSERT ON order_refunds",
           "SELECT order_item_id FROM order_refund_lines WHERE refund_id = NEW.id");
    create(names[4], "AFTER UPDATE ON order_refunds",
           "SELECT order_item_id FROM order_refund_lines WHERE refund_id IN (OLD.id, NEW.id)");
    create(names[5], "AFTER DELETE ON order_refunds",
           "SELECT order_item_id FROM order_refund_lines WHERE refund_id = OLD.id");
    // A line has a row only while some refund line names it, so the triggers of lines and
    // orders first look (a seek or two in the refund lines' index) whether any does: a sale's
    // lines and orders have none, and their writes then recount nothing.
    const auto named = [](const std::string& item) {
      return "EXISTS (SELECT 1 FROM order_refund_lines rl WHERE rl.order_item_id = " + item + ")";
    };
    const auto ofOrder = [&](const std::string& order) {
      return "EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = " + order + " AND " + named("i.id") + ")";
    };
    create(names[6], "AFTER INSERT ON order_items WHEN " + named("NEW.id"), "NEW.id");
    create(names[7],
           "AFTER UPDATE ON order_items WHEN (" +
               ColumnsChanged("id, order_id, product_id, variant_id, quantity, unit_cost", kTypesToo) + ") AND (" +
               named("OLD.id") + " OR " + named("NEW.id") + ")",
           "OLD.id, NEW.id");
    create(names[8], "AFTER DELETE ON order_items WHEN " + named("OLD.id"), "OLD.id");
    create(names[9], "AFTER INSERT ON orders WHEN " + ofOrder("NEW.id"),
           "SELECT id FROM order_items WHERE order_id = NEW.id");
    create(names[10],
           "AFTER UPDATE ON orders WHEN (" + ColumnsChanged("id, license_id, created_at, status", kTypesToo) +
               " OR (OLD.deleted_at IS NULL) IS NOT (NEW.deleted_at IS NULL)) AND (" + ofOrder("OLD.id") + " OR " +
               ofOrder("NEW.id") + ")",
           "SELECT id FROM order_items WHERE order_id IN (OLD.id, NEW.id)");
    create(names[11], "AFTER DELETE ON orders WHEN " + ofOrder("OLD.id"),
           "SELECT id FROM order_items WHERE order_id = OLD.id");
  });
}

void ensureOrderLineReturns(Database& db) {
  for (const char* table : {"orders", "order_items", "order_refunds", "order_refund_lines"})
    if (!db.TableExists(table)) return;
  if (TablesAndTriggersExist(db, {"order_line_returns"}, order_day_lines::kReturnTriggers)) return;
  rebuildOrderLineReturns(db);
  logx::Line("Counted the refunded lines of the reports");
}

}  // namespace pos::db
