#include "db/completed_order_hours.h"

#include "db/order_hour_totals.h"
#include "db/startup_progress.h"
#include "util/log.h"

namespace pos::db {
namespace completed_order_hours {

const std::vector<std::string> kTriggers = {"trg_completed_order_hours_insert", "trg_completed_order_hours_update",
                                            "trg_completed_order_hours_delete"};

// An order the sums hold, as the template row X gives it.
const char* const kCounted =
    "(X.status = 'completed' AND X.deleted_at IS NULL AND X.license_id IS NOT NULL AND "
    "typeof(X.created_at) = 'text')";
// What one order adds: its stored net when a whole number, and one odd order when the net is
// anything else but empty.
const char* const kNet = "(CASE WHEN typeof(X.net_total_amount) = 'integer' THEN X.net_total_amount ELSE 0 END)";
const char* const kOdd = "(typeof(X.net_total_amount) NOT IN ('integer', 'null'))";

// Adds (sign "+") or takes away ("-") the order `row`.
std::string Upsert(const std::string& row, const char* sign) {
  return ForRow(std::string("INSERT INTO completed_order_hours (license_id, hour, staff_id, order_count, net, odd) SELECT "
                            "X.license_id, ") +
                    UtcHourOfColumn("created_at") + ", X.opened_by_user_id, " + sign + "1, " + sign + kNet + ", " +
                    sign + kOdd + " WHERE " + kCounted +
                    " ON CONFLICT (license_id, hour, staff_id) DO UPDATE SET order_count = order_count + excluded.order_count, "
                    "net = net + excluded.net, odd = odd + excluded.odd;",
                row);
}

}  // namespace completed_order_hours

const std::vector<std::string>& CompletedOrderHourTriggers() { return completed_order_hours::kTriggers; }

const TableDef& CompletedOrderHoursTable() {
  static const TableDef t = [] {
    Table b("completed_order_hours");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("hour", "text").Pk().NotNull();
    b.Col("staff_id", "text").Pk().NotNull();
    b.Col("order_count", "integer").NotNull().Default("0");
    // No affinity: a sum past 64 bits stays the real number it became, never an integer again.
    b.Col("net", "blob").NotNull().Default("0");
    b.Col("odd", "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildCompletedOrderHours(Database& db) {
  using namespace completed_order_hours;
  if (!db.TableExists("orders")) return;
  // Made in the transaction that fills it: a count cut short leaves no table, and the next
  // start counts again.
  db.WithTx([&] {
    AutoMigrate(db, CompletedOrderHoursTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM completed_order_hours");
    // Amounts no till takes (a sum of them could pass 64 bits and fail the count) are added as
    // real numbers, so that their hour is read from its orders.
    const std::string n = kNet;
    const std::string sums = "CASE WHEN MIN(" + n + ") >= -10000000000000 AND MAX(" + n +
                             ") <= 10000000000000 AND COUNT(*) <= 900000 THEN SUM(" + n + ") ELSE TOTAL(" + n + ") END";
    db.Exec(ForRow("INSERT INTO completed_order_hours (license_id, hour, staff_id, order_count, net, odd) SELECT "
                   "X.license_id, " +
                       UtcHourOfColumn("created_at") + ", X.opened_by_user_id, COUNT(*), " + sums + ", SUM(" + kOdd +
                       ") FROM orders X WHERE " + kCounted + " GROUP BY 1, 2, 3",
                   "X"));
    db.Exec("CREATE TRIGGER " + kTriggers[0] + " AFTER INSERT ON orders WHEN NEW.status = 'completed' BEGIN " +
            Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[1] + " AFTER UPDATE ON orders WHEN (OLD.status = 'completed' OR " +
            "NEW.status = 'completed') AND (" +
            ColumnsChanged("license_id, created_at, deleted_at, status, opened_by_user_id, net_total_amount", kTypesToo) +
            ") BEGIN " + Upsert("OLD", "-") + " " + Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[2] + " AFTER DELETE ON orders WHEN OLD.status = 'completed' BEGIN " +
            Upsert("OLD", "-") + " END");
  });
}

void ensureCompletedOrderHours(Database& db) {
  if (!db.TableExists("orders")) return;
  if (TablesAndTriggersExist(db, {"completed_order_hours"}, completed_order_hours::kTriggers)) return;
  // Logged as it starts and ends: on a year-old file the count takes a while.
  StartupStep counting(db, "Counting the completed orders of the reports, by hour");
  rebuildCompletedOrderHours(db);
}

}  // namespace pos::db
