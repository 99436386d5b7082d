#include "db/payment_hour_totals.h"

#include "db/order_hour_totals.h"
#include "db/startup_progress.h"
#include "util/log.h"

namespace pos::db {
namespace payment_hour_totals {

const std::vector<std::string> kTriggers = {"trg_payments_hour_totals_insert", "trg_payments_hour_totals_update",
                                            "trg_payments_hour_totals_delete"};

// The hour of a payment time written by this server, as the order totals read a creation time; "~" otherwise.
const std::string kHour = UtcHourOfColumn("paid_at");

// A payment a span of text times can hold (a payment without a time, or a number for one, is
// never inside a report's bounds), whose method is text (a method of another type, or none,
// would group apart from its text twin).
const std::string kCounted = "(typeof(X.paid_at) = 'text' AND typeof(X.payment_method) = 'text')";
// A payment that would be counted but for its method: it sends its account to the payments.
const std::string kOddMethod = "(typeof(X.paid_at) = 'text' AND typeof(X.payment_method) <> 'text')";

struct Figure {  // NOLINT
  const char* column;
  const char* expr;  // one payment's share, summed as the reports sum it
};
const Figure kFigures[kPaymentHourFigureCount] = {
    {"payment_count", "1"},
    {"paid_count", "CASE WHEN X.kind = 'payment' AND X.status = 'completed' THEN 1 ELSE 0 END"},
    {"paid", "CASE WHEN X.kind = 'payment' AND X.status = 'completed' THEN X.amount ELSE 0 END"},
    {"given_back",
     "CASE WHEN X.kind IN ('refund', 'void') OR X.status IN ('refunded', 'voided') THEN X.amount ELSE 0 END"},
};

std::string ColumnList() {
  std::string s = "license_id, hour, payment_method";
  for (const auto& f : kFigures) s += std::string(", ") + f.column;
  return s;
}

// Adds (sign "+") or takes away (sign "-") one payment. A payment with a method that is not
// text goes to the hour "~" under method "". SQLite turns an integer sum past 64 bits into a
// real; the reports then read the payments.
std::string Upsert(const std::string& row, const char* sign) {
  std::string values = "X.license_id, CASE WHEN " + kCounted + " THEN " + kHour + " ELSE '~' END, CASE WHEN " +
                       kCounted + " THEN X.payment_method ELSE '' END";
  std::string set;
  for (const auto& f : kFigures) {
    values += std::string(", ") + sign + "(" + f.expr + ")";
    set += std::string(set.empty() ? "" : ", ") + f.column + " = " + f.column + " + excluded." + f.column;
  }
  return ForRow("INSERT INTO payment_hour_totals (" + ColumnList() + ") SELECT " + values + " WHERE " + kCounted + " OR " +
                kOddMethod + " ON CONFLICT (license_id, hour, payment_method) DO UPDATE SET " + set + ";",
            row);
}

std::string Changed() { return ColumnsChanged("license_id, paid_at, payment_method, kind, status, amount"); }

}  // namespace payment_hour_totals

const std::vector<std::string>& PaymentHourTriggers() { return payment_hour_totals::kTriggers; }

std::string PaymentHourFigureColumns() {
  std::string s;
  for (const auto& f : payment_hour_totals::kFigures) s += std::string(s.empty() ? "" : ", ") + f.column;
  return s;
}

std::string PaymentHourFigureSums(const std::string& row) {
  std::string s;
  for (const auto& f : payment_hour_totals::kFigures) s += std::string(s.empty() ? "" : ", ") + "SUM(" + f.expr + ")";
  return ForRow(s, row);
}

const TableDef& PaymentHourTotalsTable() {
  static const TableDef t = [] {
    Table b("payment_hour_totals");
    b.Col("license_id", "integer").Pk().NotNull();
    b.Col("hour", "text").Pk().NotNull();
    b.Col("payment_method", "text").Pk().NotNull();
    for (const auto& f : payment_hour_totals::kFigures) b.Col(f.column, "integer").NotNull().Default("0");
    return b.Build();
  }();
  return t;
}

void rebuildPaymentHourTotals(Database& db) {
  using namespace payment_hour_totals;
  if (!db.TableExists("payments")) return;
  StartupStep step(db, "Recounting the payment totals of the reports");
  db.WithTx([&] {
    AutoMigrate(db, PaymentHourTotalsTable());
    for (const auto& name : kTriggers) db.Exec("DROP TRIGGER IF EXISTS " + name);
    db.Exec("DELETE FROM payment_hour_totals");
    try {
      db.Exec("SAVEPOINT recount");
      // A slice of the payments at a time, added to what the slices before counted.
      std::string add;
      for (const auto& f : kFigures)
        add += std::string(add.empty() ? "" : ", ") + f.column + " = " + f.column + " + excluded." + f.column;
      const std::string counted =
          ForRow("INSERT INTO payment_hour_totals (" + ColumnList() + ") SELECT X.license_id, " + kHour +
                     ", X.payment_method, " + PaymentHourFigureSums("X") + " FROM payments X WHERE " + kCounted +
                     " AND X.rowid > ? AND X.rowid <= ? GROUP BY 1, 2, 3"
                     " ON CONFLICT (license_id, hour, payment_method) DO UPDATE SET " + add,
                 "X");
      const std::string odd =
          ForRow("INSERT INTO payment_hour_totals (license_id, hour, payment_method, payment_count) SELECT "
             "X.license_id, '~', '', COUNT(*) FROM payments X WHERE " +
                 kOddMethod +
                 " AND X.rowid > ? AND X.rowid <= ? GROUP BY 1 ON CONFLICT (license_id, hour, payment_method) DO "
                 "UPDATE SET payment_count = payment_count + excluded.payment_count",
             "X");
      ForEachRowidSlice(db, "payments", "payments", [&](int64_t after, int64_t upTo) {
        db.Exec(counted, {after, upTo});
        db.Exec(odd, {after, upTo});
      });
      db.Exec("RELEASE recount");
    } catch (const std::exception& e) {
      // A sum past 64 bits: the accounts' reports keep reading their payments.
      db.Exec("ROLLBACK TO recount");
      db.Exec("RELEASE recount");
      logx::Printf("Payment totals left to the payments themselves: %s", e.what());
      db.Exec("DELETE FROM payment_hour_totals");
      db.Exec(
          "INSERT INTO payment_hour_totals (license_id, hour, payment_method, payment_count) "
          "SELECT DISTINCT license_id, '~', '', 1 FROM payments");
    }
    db.Exec("CREATE TRIGGER " + kTriggers[0] + " AFTER INSERT ON payments BEGIN " + Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[1] + " AFTER UPDATE ON payments WHEN " + Changed() + " BEGIN " +
            Upsert("OLD", "-") + " " + Upsert("NEW", "+") + " END");
    db.Exec("CREATE TRIGGER " + kTriggers[2] + " AFTER DELETE ON payments BEGIN " + Upsert("OLD", "-") + " END");
  });
}

void ensurePaymentHourTotals(Database& db) {
  if (!db.TableExists("payments")) return;
  if (TablesAndTriggersExist(db, {"payment_hour_totals"}, payment_hour_totals::kTriggers)) return;
  rebuildPaymentHourTotals(db);
  logx::Line("Recounted the payment totals of the reports");
}

}  // namespace pos::db
