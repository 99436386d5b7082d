#include "db/cash_sale_hours.h"

#include "db/order_hour_totals.h"
#include "db/startup_progress.h"
#include "util/log.h"

namespace pos::db {
namespace cash_sale_hours {

const std::vector<std::string> kTriggers = {"trg_cash_sale_hours_insert", "trg_cash_sale_hours_update",
                                            "trg_cash_sale_hours_delete"};

// A movement the sums hold, as the template row X gives it.
const char* const kCounted = "(X.type = 'sale' AND X.license_id IS NOT NULL AND typeof(X.created_at) = 'text')";
// What one movement adds: its amount when a whole number, and one odd movement when it is
// anything else but nothing.
const char* const kAmount = "(CASE WHEN typeof(X.amount) = 'integer' THEN X.amount ELSE 0 END)";
const char* const kOdd = "(typeof(X.amount) NOT IN ('integer', 'null'))";

// Adds (sign "+") or takes away ("-") the movement `row`.
std::string Upsert(const std::string& row, const char* sign) {
  return ForRow(std::string("INSERT INTO cash_sale_hours (license_id, hour, taken, movements, odd) SELECT "
                            "X.license_id, ") +
                    UtcHourOfColumn("created_at") + ", " + sign + kAmount + ", " + sign + "1, " + sign + kOdd +
                    " WHERE " + kCounted +
                    " ON CONFLICT (license_id, hour) DO UPDATE SET taken = taken + excluded.taken, movements = "
                    "movements + excluded.movements, odd = odd + excluded.odd;",
                row);
}

}  // namespace cash_sale_hours

const std::vector<std::string>& CashSaleHourTriggers() { return cash_sale_hours::kTriggers; }

const TableDef& CashSaleHoursTable() {
  static const TableDef t = [] {
    Table b("cash_sale_hours");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("hour", "text").Pk().NotNull();
    // No affinity: a sum past 64 bits stays the real number it became, never an integer again.
    b.Col("taken", "blob").NotNull().Default("0");
    b.Col("movements", "integer").NotNull().Default("0");
    b.Col("odd", "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildCashSaleHours(Database& db) {
  using namespace cash_sale_hours;
  if (!db.TableExists("cash_movements")) return;
  // Made in the transaction that fills it: a count cut short leaves no table, and the next
  // start counts again.
  db.WithTx([&] {
    AutoMigrate(db, CashSaleHoursTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM cash_sale_hours");
    // Amounts no till takes (a sum of them could pass 64 bits and fail the count) are added
    // as real numbers, so that their hour is read from its movements.
    const std::string a = kAmount;
    const std::string sums = "CASE WHEN MIN(" + a + ") >= -10000000000000 AND MAX(" + a +
                             ") <= 10000000000000 AND COUNT(*) <= 900000 THEN SUM(" + a + ") ELSE TOTAL(" + a + ") END";
    db.Exec(ForRow("INSERT INTO cash_sale_hours (license_id, hour, taken, movements, odd) SELECT X.license_id, " +
                       UtcHourOfColumn("created_at") + ", " + sums + ", COUNT(*), SUM(" + kOdd +
                       ") FROM cash_movements X WHERE " + kCounted + " GROUP BY 1, 2",
                   "X"));
    db.Exec("CREATE TRIGGER " + kTriggers[0] + " AFTER INSERT ON cash_movements WHEN NEW.type = 'sale' BEGIN " +
            Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[1] + " AFTER UPDATE ON cash_movements WHEN (OLD.type = 'sale' OR " +
            "NEW.type = 'sale') AND (" + ColumnsChanged("license_id, type, created_at, amount", kTypesToo) +
            ") BEGIN " + Upsert("OLD", "-") + " " + Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[2] + " AFTER DELETE ON cash_movements WHEN OLD.type = 'sale' BEGIN " +
            Upsert("OLD", "-") + " END");
  });
}

void ensureCashSaleHours(Database& db) {
  if (!db.TableExists("cash_movements")) return;
  if (TablesAndTriggersExist(db, {"cash_sale_hours"}, cash_sale_hours::kTriggers)) return;
  // Logged as it starts and ends: on a year-old file the count takes a while.
  StartupStep counting(db, "Counting the cash the sales took in, by hour");
  rebuildCashSaleHours(db);
}

}  // namespace pos::db
