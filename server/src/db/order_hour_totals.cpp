/*
 * Builds the SQL text that keeps summed order figures per account, UTC hour and staff member. The
 * expressions are templates over a row named X, which ForRow rewrites for OLD, NEW or a table
 * alias, so triggers, recount and outside queries count an order by the same rules. Once the
 * triggers stand, a write to orders moves the totals itself: the old row's figures are taken away
 * and the new row's added. ensureOrderHourTotals does nothing when the table and triggers exist
 * and otherwise runs the full rebuild.
 */
#include "db/order_hour_totals.h"

#include "db/startup_progress.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::db {

std::string ForRow(const std::string& text, const std::string& row) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The X must be followed by a dot and not preceded by a letter, digit or underscore, so
    // "MAX.a" is left alone. Only the X is swapped and the dot is copied on the next turn:
    // "X.status" for NEW becomes "NEW.status".
    if (text[i] == 'X' && i + 1 < text.size() && text[i + 1] == '.' &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
      out += row;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string UtcHourOfColumn(const std::string& column) {
  const std::string t = "X." + column;
  const std::string hour = "substr(" + t + ", 1, 13)";
  // GLOB checks only the shape; the strftime round trip rejects dates that do not exist, as
  // "2026-02-30 10" comes back as "2026-03-02 10". The two bounds compare as text, so a bare
  // "2026-03-09 14" sorts before its hour's first instant and gives '~'.
  return "(CASE WHEN " + hour + " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]' " +
         "AND strftime('%Y-%m-%d %H', " + hour + " || ':00:00') IS " + hour + " " +
         "AND " + t + " >= " + hour + " || ':00:00.000000000+00:00' " +
         "AND " + t + " <= " + hour + " || ':59:59.999999999+00:00' " +
         "THEN " + hour + " ELSE '~' END)";
}

namespace order_hour_totals {

const char* const kTriggers[] = {"trg_orders_hour_totals_insert", "trg_orders_hour_totals_update",
                                 "trg_orders_hour_totals_delete"};

// The hour of a creation time written by this server, or "~".
const std::string kHour = UtcHourOfColumn("created_at");

// Whether the reports count the order (with the account and span as their own conditions).
const std::string kCounted =
    "(X.deleted_at IS NULL AND X.status NOT IN ('cancelled', 'voided') AND typeof(X.created_at) = 'text')";

// Each figure exactly as the reports sum it over one order (a NULL adds nothing).
struct Figure {  // NOLINT
  const char* column;
  const char* expr;
};
// COALESCE wraps whole sums, so a NULL in either operand makes that figure 0. Net takes the stored
// net total only when it is above zero: grand total 1000, refunded 300 and net total 0 give 700.
const Figure kFigures[kOrderHourFigureCount] = {
    {"gross", "COALESCE(X.grand_total + X.discount_amount, 0)"},
    {"discounts", "COALESCE(X.discount_amount, 0)"},
    {"refunds", "COALESCE(X.refunded_amount, 0)"},
    {"net",
     "COALESCE(CASE WHEN COALESCE(X.net_total_amount, 0) > 0 THEN X.net_total_amount "
     "ELSE X.grand_total - COALESCE(X.refunded_amount, 0) END, 0)"},
    {"tax", "COALESCE(X.tax_amount, 0)"},
    {"grand", "COALESCE(X.grand_total, 0)"},
    {"rounding", "COALESCE(X.rounding_amount, 0)"},
    {"sales_base", "COALESCE(X.grand_total - X.tax_amount, 0)"},
};

std::string ColumnList() {
  std::string s = "license_id, hour, staff_id, order_count";
  for (const auto& f : kFigures) s += std::string(", ") + f.column;
  return s;
}

// Adds (sign "+") or takes away (sign "-") one order's figures. SQLite turns an integer sum
// past 64 bits into a real; the reports then read the orders themselves.
std::string Upsert(const std::string& row, const char* sign) {
  std::string values = "X.license_id, " + kHour + ", X.opened_by_user_id, " + sign + "1";
  std::string set = "order_count = order_count + excluded.order_count";
  for (const auto& f : kFigures) {
    values += std::string(", ") + sign + "(" + f.expr + ")";
    set += std::string(", ") + f.column + " = " + f.column + " + excluded." + f.column;
  }
  // The condition is tested on the row itself, so voiding an order subtracts its OLD row and adds
  // nothing for NEW. A key whose orders have all gone stays as a row of zeros.
  return ForRow("INSERT INTO order_hour_totals (" + ColumnList() + ") SELECT " + values + " WHERE " + kCounted +
                " ON CONFLICT (license_id, hour, staff_id) DO UPDATE SET " + set + ";",
            row);
}

// A change that can move an order's figures, or the order into or out of the totals.
std::string Changed() {
  // Must name every column read by the key, kCounted and kFigures; a change to an unlisted one
  // would leave the totals stale.
  return ColumnsChanged(
      "license_id, created_at, deleted_at, status, opened_by_user_id, grand_total, discount_amount, refunded_amount, "
      "net_total_amount, tax_amount, rounding_amount");
}

}  // namespace order_hour_totals

std::string OrderHourFigureColumns() {
  std::string s;
  for (const auto& f : order_hour_totals::kFigures) s += std::string(s.empty() ? "" : ", ") + f.column;
  return s;
}

std::string OrderHourFigureSums(const std::string& row) {
  std::string s;
  // Over no rows each SUM is NULL, not 0.
  for (const auto& f : order_hour_totals::kFigures) s += std::string(s.empty() ? "" : ", ") + "SUM(" + f.expr + ")";
  return ForRow(s, row);
}

std::string ColumnsChanged(const std::string& columns, bool typesToo) {
  std::string s;
  size_t start = 0;
  while (start < columns.size()) {
    size_t end = columns.find(',', start);
    if (end == std::string::npos) end = columns.size();
    std::string c = columns.substr(start, end - start);
    while (!c.empty() && c.front() == ' ') c.erase(0, 1);
    // IS NOT treats NULL as a value, so a change to or from NULL is seen, where <> would yield
    // NULL.
    s += std::string(s.empty() ? "" : " OR ") + "OLD." + c + " IS NOT NEW." + c;
    if (typesToo) s += " OR typeof(OLD." + c + ") IS NOT typeof(NEW." + c + ")";
    start = end + 1;
  }
  return s;
}

std::string OrderHourOf(const std::string& row) { return ForRow(order_hour_totals::kHour, row); }
std::string OrderCountedOf(const std::string& row) { return ForRow(order_hour_totals::kCounted, row); }

const TableDef& OrderHourTotalsTable() {
  static const TableDef t = [] {
    Table b("order_hour_totals");
    // These three columns form the primary key that the ON CONFLICT clauses name, so they must
    // change together.
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("hour", "text").Pk().NotNull();
    b.Col("staff_id", "text").Pk().NotNull();
    b.Col("order_count", "integer").NotNull().Default("0");
    for (const auto& f : order_hour_totals::kFigures) b.Col(f.column, "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildOrderHourTotals(Database& db) {
  using namespace order_hour_totals;
  if (!db.TableExists("orders")) return;
  StartupStep step(db, "Recounting the order totals of the reports");
  db.WithTx([&] {
    AutoMigrate(db, OrderHourTotalsTable());
    for (const char* name : kTriggers) db.Exec(std::string("DROP TRIGGER IF EXISTS ") + name);
    db.Exec("DELETE FROM order_hour_totals");
    const std::string sums = ", " + OrderHourFigureSums("X");
    // A slice of the orders at a time, each slice's hours added to what the slices before
    // counted, so that the recount of a large file says how far it got.
    std::string add = "order_count = order_count + excluded.order_count";
    for (const auto& f : kFigures) add += std::string(", ") + f.column + " = " + f.column + " + excluded." + f.column;
    // The slice excludes its lower bound and includes its upper, so adjoining slices share no
    // order. An hour split between slices meets its earlier row and is added to it.
    const std::string recount = ForRow("INSERT INTO order_hour_totals (" + ColumnList() + ") SELECT X.license_id, " +
                                       kHour + ", X.opened_by_user_id, COUNT(*)" + sums +
                                       " FROM orders X WHERE " + kCounted +
                                       " AND X.rowid > ? AND X.rowid <= ? GROUP BY 1, 2, 3"
                                       " ON CONFLICT (license_id, hour, staff_id) DO UPDATE SET " + add,
                                   "X");
    try {
      // The savepoint lets a failed recount be undone alone, while the transaction goes on to
      // create the triggers.
      db.Exec("SAVEPOINT recount");
      ForEachRowidSlice(db, "orders", "orders", [&](int64_t after, int64_t upTo) { db.Exec(recount, {after, upTo}); });
      db.Exec("RELEASE recount");
    } catch (const std::exception& e) {
      // A sum past 64 bits (amounts stored before they were bounded): the account's reports
      // keep reading its orders.
      db.Exec("ROLLBACK TO recount");
      // ROLLBACK TO leaves the savepoint open, so it still has to be released.
      db.Exec("RELEASE recount");
      logx::Printf("Order totals left to the orders themselves: %s", e.what());
      db.Exec("DELETE FROM order_hour_totals");
      // The 1 is a marker, not a count: it puts every account with orders under the odd hour, not
      // just the one whose sum failed.
      db.Exec("INSERT INTO order_hour_totals (license_id, hour, staff_id, order_count) "
              "SELECT DISTINCT license_id, '~', '', 1 FROM orders");
    }
    db.Exec(std::string("CREATE TRIGGER ") + kTriggers[0] + " AFTER INSERT ON orders BEGIN " + Upsert("NEW", "+") +
            " END");
    // Subtracting under OLD's key and adding under NEW's also handles a moved order: a change of
    // staff member lowers one row and raises another.
    db.Exec(std::string("CREATE TRIGGER ") + kTriggers[1] + " AFTER UPDATE ON orders WHEN " + Changed() +
            " BEGIN " + Upsert("OLD", "-") + " " + Upsert("NEW", "+") + " END");
    db.Exec(std::string("CREATE TRIGGER ") + kTriggers[2] + " AFTER DELETE ON orders BEGIN " + Upsert("OLD", "-") +
            " END");
  });
}

void ensureOrderHourTotals(Database& db) {
  if (!db.TableExists("orders")) return;
  // Only names are passed here, so after editing a figure or condition, call the rebuild to
  // replace triggers already stored.
  if (TablesAndTriggersExist(db, {"order_hour_totals"},
                             {std::begin(order_hour_totals::kTriggers), std::end(order_hour_totals::kTriggers)}))
    return;
  rebuildOrderHourTotals(db);
  logx::Line("Recounted the order totals of the reports");
}

}  // namespace pos::db
