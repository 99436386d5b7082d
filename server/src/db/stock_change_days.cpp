#include "db/stock_change_days.h"
#include "db/startup_progress.h"

#include "db/order_hour_totals.h"
#include "util/log.h"

namespace pos::db {
namespace stock_change_days {

const std::vector<std::string> kTriggers = {"trg_stock_change_days_insert", "trg_stock_change_days_update",
                                            "trg_stock_change_days_delete"};

// A movement the report can count: its account, record and a time in text (the report compares
// the time as text with its bounds; a number never lies within them).
const char* const kSummed =
    "(X.license_id IS NOT NULL AND X.inventory_id IS NOT NULL AND typeof(X.created_at) = 'text')";
const char* const kQuantity = "(CASE WHEN typeof(X.quantity) = 'integer' THEN X.quantity ELSE 0 END)";
const char* const kOdd = "(typeof(X.quantity) NOT IN ('integer', 'null'))";

// The day ("YYYY-MM-DD", "~") and the month ("mYYYY-MM", "m~") of a movement.
std::string Day() { return "substr(" + UtcHourOfColumn("created_at") + ", 1, 10)"; }
std::string Month() { return "'m' || substr(" + UtcHourOfColumn("created_at") + ", 1, 7)"; }

std::string Upsert(const std::string& row, const char* sign) {
  std::string out;
  for (const std::string& period : {Day(), Month()})
    out += ForRow(
        "INSERT INTO stock_change_days (license_id, day, inventory_id, quantity, movements, odd) SELECT "
        "X.license_id, " +
            period + ", X.inventory_id, " + sign + kQuantity + ", " + sign + "1, " + sign + kOdd + " WHERE " + kSummed +
            " ON CONFLICT (license_id, day, inventory_id) DO UPDATE SET quantity = quantity + "
            "excluded.quantity, movements = movements + excluded.movements, odd = odd + excluded.odd;",
        row);
  return out;
}

}  // namespace stock_change_days

const std::vector<std::string>& StockChangeDayTriggers() { return stock_change_days::kTriggers; }

const TableDef& StockChangeDaysTable() {
  static const TableDef t = [] {
    Table b("stock_change_days");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("day", "text").Pk().NotNull();
    b.Col("inventory_id", "text").Pk().NotNull();
    // No affinity: a sum past 64 bits stays the real number it became.
    b.Col("quantity", "blob").NotNull().Default("0");
    b.Col("movements", "integer").NotNull().Default("0");
    b.Col("odd", "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildStockChangeDays(Database& db) {
  using namespace stock_change_days;
  if (!db.TableExists("inventory_movements")) return;
  db.WithTx([&] {
    AutoMigrate(db, StockChangeDaysTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM stock_change_days");
    // Quantities no stock record holds (a sum of them could pass 64 bits and fail the count)
    // are added as real numbers, so that the report reads those movements.
    const std::string q = kQuantity;
    const std::string sum = "CASE WHEN MIN(" + q + ") >= -1000000000000 AND MAX(" + q +
                            ") <= 1000000000000 AND COUNT(*) <= 1000000 THEN SUM(" + q + ") ELSE TOTAL(" + q + ") END";
    for (const std::string& period : {Day(), Month()})
      db.Exec(
          ForRow("INSERT INTO stock_change_days (license_id, day, inventory_id, quantity, movements, odd) SELECT "
                 "X.license_id, " +
                     period + ", X.inventory_id, " + sum + ", COUNT(*), SUM(" + kOdd +
                     ") FROM inventory_movements X WHERE " + kSummed + " GROUP BY 1, 2, 3",
                 "X"));
    db.Exec("CREATE TRIGGER " + kTriggers[0] + " AFTER INSERT ON inventory_movements BEGIN " + Upsert("NEW", "+") +
            " END");
    db.Exec("CREATE TRIGGER " + kTriggers[1] + " AFTER UPDATE ON inventory_movements WHEN " +
            ColumnsChanged("license_id, inventory_id, created_at, quantity", kTypesToo) + " BEGIN " +
            Upsert("OLD", "-") + " " + Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[2] + " AFTER DELETE ON inventory_movements BEGIN " + Upsert("OLD", "-") +
            " END");
  });
}

void ensureStockChangeDays(Database& db) {
  if (!db.TableExists("inventory_movements")) return;
  if (TablesAndTriggersExist(db, {"stock_change_days"}, stock_change_days::kTriggers)) return;
  // Logged as it starts and ends: on a year-old file the count takes a while.
  StartupStep counting(db, "Counting the stock changes of the products report");
  rebuildStockChangeDays(db);
}

}  // namespace pos::db
