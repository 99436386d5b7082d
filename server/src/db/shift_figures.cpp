#include "db/shift_figures.h"
#include "db/startup_progress.h"

#include "db/order_hour_totals.h"
#include "util/log.h"

namespace pos::db {
namespace shift_figures {

const std::vector<std::string> kTriggers = {
    "trg_shift_figures_movements_insert", "trg_shift_figures_movements_update", "trg_shift_figures_movements_delete",
    "trg_shift_figures_payments_insert",  "trg_shift_figures_payments_update",  "trg_shift_figures_payments_delete",
};

struct Source {  // NOLINT
  const char* table;
  const char* source;
  // The key columns of shift_figures after shift_id and source, as the row X gives them.
  const char* keys;
  // A row the shift's figures sum.
  const char* summed;
  const char* changed;  // the columns whose change moves the row's amount
};

const Source kMovements = {"cash_movements", "m", "0, '', X.type, ''", "X.shift_id IS NOT NULL AND X.type IS NOT NULL",
                           "shift_id, type, amount"};
const Source kPayments = {"payments", "p", "X.license_id, X.status, X.kind, X.payment_method",
                          "X.shift_id IS NOT NULL AND X.license_id IS NOT NULL AND X.status IS NOT NULL AND X.kind IS "
                          "NOT NULL AND X.payment_method IS NOT NULL",
                          "shift_id, license_id, status, kind, payment_method, amount"};

const char* const kColumns = "shift_id, source, license_id, status, kind, method, amount, odd";

// What one row adds: its amount when a whole number (SUM reads a NULL as nothing), and one odd
// row when it is anything else.
const char* const kAmount = "(CASE WHEN typeof(X.amount) = 'integer' THEN X.amount ELSE 0 END)";
const char* const kOdd = "(typeof(X.amount) NOT IN ('integer', 'null'))";

// Adds (sign "+") or takes away ("-") the row `row` of the source.
std::string Upsert(const Source& s, const std::string& row, const char* sign) {
  return ForRow(std::string("INSERT INTO shift_figures (") + kColumns + ") SELECT X.shift_id, '" + s.source + "', " +
                    s.keys + ", " + sign + kAmount + ", " + sign + kOdd + " WHERE " + s.summed +
                    " ON CONFLICT (shift_id, source, license_id, status, kind, method) DO UPDATE SET amount = amount "
                    "+ excluded.amount, odd = odd + excluded.odd;",
                row);
}

}  // namespace shift_figures

const std::vector<std::string>& ShiftFigureTriggers() { return shift_figures::kTriggers; }

const TableDef& ShiftFiguresTable() {
  static const TableDef t = [] {
    Table b("shift_figures");
    b.Col("shift_id", "text").Pk().NotNull();
    b.Col("source", "text").Pk().NotNull();         // 'm' cash movements, 'p' payments
    b.Col("license_id", "integer").Pk().NotNull();  // a payment's; 0 for movements
    b.Col("status", "text").Pk().NotNull();         // a payment's; '' for movements
    b.Col("kind", "text").Pk().NotNull();           // a movement's type, a payment's kind
    b.Col("method", "text").Pk().NotNull();         // a payment's; '' for movements
    // No affinity: a sum past 64 bits stays the real number it became, never an integer again.
    b.Col("amount", "blob").NotNull().Default("0");
    b.Col("odd", "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildShiftFigures(Database& db) {
  using namespace shift_figures;
  if (!db.TableExists("cash_movements") || !db.TableExists("payments")) return;
  db.WithTx([&] {
    AutoMigrate(db, ShiftFiguresTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM shift_figures");
    for (const Source* s : {&kMovements, &kPayments}) {
      // Amounts no till takes (a sum of them could pass 64 bits and fail the count) are added
      // as real numbers, so that shift's figures come from its rows.
      const std::string a = kAmount;
      const std::string sums = "CASE WHEN MIN(" + a + ") >= -10000000000000 AND MAX(" + a +
                               ") <= 10000000000000 AND COUNT(*) <= 900000 THEN SUM(" + a + ") ELSE TOTAL(" + a +
                               ") END";
      db.Exec(ForRow(std::string("INSERT INTO shift_figures (") + kColumns + ") SELECT X.shift_id, '" + s->source +
                         "', " + s->keys + ", " + sums + ", SUM(" + kOdd + ") FROM " + s->table + " X WHERE " +
                         s->summed + " GROUP BY 1, 2, 3, 4, 5, 6",
                     "X"));
      auto create = [&](const std::string& name, const std::string& when, const std::string& body) {
        db.Exec("CREATE TRIGGER " + name + " " + when + " BEGIN " + body + " END");
      };
      const size_t first = s == &kMovements ? 0 : 3;
      create(kTriggers[first], std::string("AFTER INSERT ON ") + s->table, Upsert(*s, "NEW", "+"));
      create(kTriggers[first + 1],
             std::string("AFTER UPDATE ON ") + s->table + " WHEN " + ColumnsChanged(s->changed, kTypesToo),
             Upsert(*s, "OLD", "-") + " " + Upsert(*s, "NEW", "+"));
      create(kTriggers[first + 2], std::string("AFTER DELETE ON ") + s->table, Upsert(*s, "OLD", "-"));
    }
  });
}

void ensureShiftFigures(Database& db) {
  if (!db.TableExists("cash_movements") || !db.TableExists("payments")) return;
  if (TablesAndTriggersExist(db, {"shift_figures"}, shift_figures::kTriggers)) return;
  // Logged as it starts and ends: on a year-old file the count takes a while.
  StartupStep counting(db, "Counting the running figures of the shifts");
  rebuildShiftFigures(db);
}

}  // namespace pos::db
