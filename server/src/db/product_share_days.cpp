#include "db/product_share_days.h"
#include "db/startup_progress.h"

#include <utility>

#include "db/order_hour_totals.h"
#include "util/log.h"

namespace pos::db {
namespace product_share_days {

const std::vector<std::string> kTriggers = {"trg_product_share_days_insert", "trg_product_share_days_update",
                                            "trg_product_share_days_delete"};

std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& with) {
  for (const auto& [from, to] : with)
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// The period of a share X: its UTC day ("~" for a time in another form) or, with an "m" in
// front, its UTC month.
std::string Day() { return "substr(" + UtcHourOfColumn("created_at") + ", 1, 10)"; }
std::string Month() { return "'m' || substr(" + UtcHourOfColumn("created_at") + ", 1, 7)"; }

// A share the statistics read (their bounds are text: a time of another type is never inside).
const char* const kCounted =
    "(X.license_id IS NOT NULL AND X.product_id IS NOT NULL AND typeof(X.created_at) = 'text')";
const char* const kSize = "COALESCE(X.variant_id, '')";
// A share the statistics count as it is (else they read the lines).
const char* const kSure =
    "(typeof(X.unsure) IN ('integer', 'null') AND COALESCE(X.unsure, 0) = 0 AND typeof(X.quantity) = 'integer' AND "
    "typeof(X.returned) = 'integer' AND typeof(X.net) = 'integer' AND typeof(X.unit_cost) IN ('integer', 'null'))";

struct Figure {  // NOLINT
  const char* column;
  const char* expr;  // of one share X
};
const Figure kFigures[kShareDayFigureCount] = {
    {"lines", "1"},
    {"quantity", "(CASE WHEN $SURE THEN X.quantity ELSE 0 END)"},
    {"returned", "(CASE WHEN $SURE THEN X.returned ELSE 0 END)"},
    {"net_sales", "(CASE WHEN $SURE THEN MAX(X.net, 0) ELSE 0 END)"},
    {"costed", "(CASE WHEN $SURE AND X.unit_cost IS NOT NULL THEN X.unit_cost * (X.quantity - X.returned) ELSE 0 END)"},
    {"uncosted", "(CASE WHEN $SURE AND X.unit_cost IS NULL THEN X.quantity - X.returned ELSE 0 END)"},
    {"odd", "(NOT $SURE)"},
};

std::string FigureOf(const Figure& f) { return Fill(f.expr, {{"$SURE", kSure}}); }

const char* const kKey = "license_id, product_id, period, variant_key";

std::string UpsertTail() {
  std::string set = "orders = orders + excluded.orders";
  for (const auto& f : kFigures) set += std::string(", ") + f.column + " = " + f.column + " + excluded." + f.column;
  return std::string(" ON CONFLICT (") + kKey + ") DO UPDATE SET " + set + ";";
}

// Whether share j (its time text) falls in `period` of X: the same time needs no period worked
// out (the shares of one order carry its one time).
std::string SamePeriod(const std::string& period) {
  return "typeof(j.created_at) = 'text' AND (j.created_at = X.created_at OR " + ForRow(period, "j") + " = " + period +
         ")";
}

// Whether another share than the one with rowid `self` has the order, account, product and
// period of X (and `size`, a condition on the share's size over alias j): among the order's
// shares of the product of that size, found through the index by order, product and size, so
// that the look costs the same whatever other lines the order has (an order of thousands of
// lines of one product writes thousands of shares, each with these looks). A share's size is
// never NULL (a line without one has ""), so the size conditions compare the column itself,
// which the index can seek. The unary + on the account keeps the planner off the product's
// index, which holds every share the product ever had.
std::string Others(const std::string& period, const std::string& self, const std::string& size) {
  return "EXISTS (SELECT 1 FROM order_product_shares j WHERE j.order_id = X.order_id AND j.product_id = X.product_id "
         "AND " +
         size + " AND j.rowid <> " + self + " AND +j.license_id = X.license_id AND " + SamePeriod(period) + ")";
}

// The share X joins (sign "+") or leaves ("-") the sums of its period; the other shares of its
// order are those other than the one with rowid `self`.
std::string Move(const std::string& row, const std::string& self, const char* sign) {
  std::string out;
  for (const std::string& period : {Day(), Month()}) {
    const std::string one = std::string(sign) + "1";
    std::string values, columns;
    for (const auto& f : kFigures) {
      columns += std::string(", ") + f.column;
      values += std::string(", ") + sign + FigureOf(f);
    }
    const std::string head =
        std::string("INSERT INTO order_product_share_days (") + kKey + ", orders" + columns + ") SELECT ";
    const std::string sameSize = std::string("j.variant_id = ") + kSize;
    const std::string noSize = "j.variant_id = ''";
    std::string s;
    // The line's figures, and the order counted once for its size and once for the product.
    s += head + "X.license_id, X.product_id, " + period + ", 'v' || " + kSize + ", CASE WHEN " +
         Others(period, self, sameSize) + " THEN 0 ELSE " + one + " END" + values + " WHERE " + kCounted + UpsertTail();
    s += std::string("INSERT INTO order_product_share_days (") + kKey +
         ", orders) SELECT X.license_id, X.product_id, " + period + ", '', " + one + " WHERE " + kCounted +
         " AND NOT " + Others(period, self, "1") + UpsertTail();
    // An order with lines of a size and lines without one.
    s += std::string("INSERT INTO order_product_share_days (") + kKey +
         ", orders) SELECT X.license_id, X.product_id, " + period + ", 'b' || " + kSize + ", " + one + " WHERE " +
         kCounted + " AND " + kSize + " <> '' AND " + Others(period, self, noSize) + " AND NOT " +
         Others(period, self, sameSize) + UpsertTail();
    // The first (or last) line without a size of an order with sized lines: each size joins
    // (or leaves). The condition stands inside the list of sizes, so that the sized lines are
    // read only then, not for every line without a size.
    const std::string firstWithoutSize = std::string(kCounted) + " AND " + kSize + " = '' AND NOT " +
                                         Others(period, self, noSize);
    s += std::string("INSERT INTO order_product_share_days (") + kKey +
         ", orders) SELECT X.license_id, X.product_id, " + period + ", 'b' || sizes.v, " + one +
         " FROM (SELECT DISTINCT j.variant_id AS v FROM order_product_shares j WHERE " + firstWithoutSize +
         " AND j.order_id = X.order_id AND j.product_id = X.product_id AND j.variant_id > '' AND j.rowid <> " + self +
         " AND +j.license_id = X.license_id AND " + SamePeriod(period) + ") sizes WHERE 1" + UpsertTail();
    out += ForRow(s, row);
  }
  return out;
}

// The recount of a period's figures from the shares: summed by groups, or (bySum false) added
// share by share as the triggers add them, where a sum past 64 bits becomes a real number
// instead of failing the count.
std::string RecountFigures(const std::string& period, bool bySum) {
  std::string values, columns;
  for (const auto& f : kFigures) {
    columns += std::string(", ") + f.column;
    values += bySum ? ", SUM(" + FigureOf(f) + ")" : ", " + FigureOf(f);
  }
  return ForRow(std::string("INSERT INTO order_product_share_days (") + kKey + columns +
                    ") SELECT X.license_id, X.product_id, " + period + ", 'v' || " + kSize + values +
                    " FROM order_product_shares X WHERE " + kCounted + (bySum ? " GROUP BY 1, 2, 3, 4" : "") +
                    (bySum ? "" : UpsertTail()),
                "X");
}

// The recount of a period's distinct orders per size, per product and with both a size and none.
std::vector<std::string> RecountOrders(const std::string& period) {
  std::vector<std::string> out;
  const std::string orders = std::string("INSERT INTO order_product_share_days (") + kKey +
                             ", orders) SELECT lic, pid, period, key, COUNT(*) FROM (SELECT DISTINCT X.license_id AS "
                             "lic, X.product_id AS pid, " +
                             period + " AS period, X.order_id, $KEY AS key FROM order_product_shares X WHERE " +
                             kCounted + ") WHERE key IS NOT NULL GROUP BY 1, 2, 3, 4 ON CONFLICT (" + kKey +
                             ") DO UPDATE SET orders = orders + excluded.orders";
  out.push_back(ForRow(Fill(orders, {{"$KEY", std::string("'v' || ") + kSize}}), "X"));
  out.push_back(ForRow(Fill(orders, {{"$KEY", "''"}}), "X"));
  const std::string both = "(CASE WHEN " + std::string(kSize) +
                           " <> '' AND EXISTS (SELECT 1 FROM order_product_shares j WHERE j.order_id = X.order_id AND "
                           "+j.license_id = X.license_id AND +j.product_id = X.product_id AND typeof(j.created_at) = "
                           "'text' AND " +
                           ForRow(period, "j") + " = " + period + " AND COALESCE(j.variant_id, '') = '') THEN 'b' || " +
                           kSize + " END)";
  out.push_back(ForRow(Fill(orders, {{"$KEY", both}}), "X"));
  return out;
}


// The triggers that keep the sums, as (name, CREATE TRIGGER statement).
std::vector<std::pair<std::string, std::string>> TriggerStatements() {
  return {
      {kTriggers[0], "CREATE TRIGGER " + kTriggers[0] + " AFTER INSERT ON order_product_shares BEGIN " +
                         Move("NEW", "NEW.rowid", "+") + " END"},
      {kTriggers[1], "CREATE TRIGGER " + kTriggers[1] + " AFTER UPDATE ON order_product_shares WHEN " +
                         ColumnsChanged("license_id, product_id, created_at, order_id, variant_id, quantity, returned, "
                                        "net, unit_cost, unsure",
                                        kTypesToo) +
                         " OR OLD.rowid IS NOT NEW.rowid BEGIN " + Move("OLD", "NEW.rowid", "-") +
                         Move("NEW", "NEW.rowid", "+") + " END"},
      {kTriggers[2], "CREATE TRIGGER " + kTriggers[2] + " AFTER DELETE ON order_product_shares BEGIN " +
                         Move("OLD", "OLD.rowid", "-") + " END"},
  };
}

}  // namespace product_share_days

const std::vector<std::string>& ProductShareDayTriggers() { return product_share_days::kTriggers; }

std::string ShareDayFigureColumns() {
  std::string s;
  for (const auto& f : product_share_days::kFigures) s += std::string(s.empty() ? "" : ", ") + f.column;
  return s;
}

const TableDef& ProductShareDaysTable() {
  static const TableDef t = [] {
    Table b("order_product_share_days");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("product_id", "text").Pk().NotNull();
    b.Col("period", "text").Pk().NotNull();
    b.Col("variant_key", "text").Pk().NotNull();
    b.Col("orders", "integer").NotNull().Default("0");
    // No affinity: a sum past 64 bits stays the real number it became.
    for (const auto& f : product_share_days::kFigures) b.Col(f.column, "blob").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void dropProductShareDayTriggers(Database& db) {
  for (const auto& name : product_share_days::kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
}

void rebuildProductShareDays(Database& db) {
  using namespace product_share_days;
  if (!db.TableExists("order_product_shares")) return;
  db.WithTx([&] {
    AutoMigrate(db, ProductShareDaysTable());
    dropProductShareDayTriggers(db);
    db.Exec("DELETE FROM order_product_share_days");
    for (const std::string& period : {Day(), Month()}) {
      try {
        db.Exec("SAVEPOINT recount");
        db.Exec(RecountFigures(period, true));
        db.Exec("RELEASE recount");
      } catch (const std::exception& e) {
        db.Exec("ROLLBACK TO recount");
        db.Exec("RELEASE recount");
        logx::Printf("Product share sums counted share by share: %s", e.what());
        db.Exec(RecountFigures(period, false));
      }
      for (const auto& sql : RecountOrders(period)) db.Exec(sql);
    }
    for (const auto& [name, statement] : TriggerStatements()) db.Exec(statement);
  });
}

void ensureProductShareDays(Database& db) {
  if (!db.TableExists("order_product_shares")) return;
  if (TablesAndTriggersExist(db, {"order_product_share_days"}, product_share_days::kTriggers)) {
    // Triggers of an earlier version that do the same work another way are made again.
    if (ReplaceChangedTriggers(db, product_share_days::TriggerStatements()) > 0)
      logx::Line("Renewed the triggers that keep the product share sums of the statistics");
    return;
  }
  // Logged as it starts and ends: on a year-old file the count takes a while.
  StartupStep counting(db, "Counting the product share sums of the statistics");
  rebuildProductShareDays(db);
}

}  // namespace pos::db
