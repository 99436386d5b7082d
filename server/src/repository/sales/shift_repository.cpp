/*
 * Stores shifts and their cash movements, and answers what a shift's cash and payments add up to.
 * Shift reads share one select and one row reader, so both depend on the same column order; cash
 * movements are loaded by a second query, and only for single-shift reads that need them. A
 * shift's money can be had in three ways: from rows kept in shift_figures, from one grouped sum
 * over the rows, or from a sum per type or kind. The first two return nullopt when they can't give
 * an exact answer, which is different from an empty result.
 */
#include "repository/sales/shift_repository.h"

#include "db/schema.h"
#include "db/shift_figures.h"
#include "db/statements.h"
#include "model/types.h"
#include "repository/saturating_sum.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::repository {
namespace shift_repository {

// A shift joined with its staff member (deleted staff are not loaded).
const std::string& WithStaffSelect() {
  // The shift columns must come first and the staff columns right after them: WithStaffFromRow
  // finds the staff part by counting kShiftColumnCount columns. The deleted_at test sits in the
  // join and not in a WHERE, so a shift whose staff member is deleted is still returned.
  static const std::string sql = "SELECT " + model::QualifiedColumns(model::kShiftColumns, "s") + ", " +
                                 model::QualifiedColumns(model::kStaffColumns, "st") +
                                 " FROM shifts AS s LEFT JOIN staffs AS st ON st.id = s.staff_id AND "
                                 "st.deleted_at IS NULL";
  return sql;
}

// True for a shift row `s` that a companion device opened through a financial commit. The
// origin ledger keeps the device's signed commits; the one that opened the shift names it.
constexpr const char* kOpenedByDevice =
    "EXISTS (SELECT 1 FROM financial_origin_ledgers AS l WHERE l.license_id = s.license_id AND "
    "l.origin_device_id = s.device_id AND l.event_type = 'shift_opened' AND "
    "json_extract(l.envelope_json, '$.payload.shiftId') = s.id)";

// Expects the column layout of WithStaffSelect; extra columns are harmless only after the staff
// ones, as ByRowids adds its rowid.
model::Shift WithStaffFromRow(const db::Row& r) {
  model::Shift s = model::ShiftFromRow(r);
  // NULL in the first staff column means the left join matched nobody, so no staff object is built
  // from a row of NULLs.
  if (!r.IsNull(model::kShiftColumnCount))
    s.Staff = std::make_shared<model::Staff>(model::StaffFromRow(r, model::kShiftColumnCount));
  return s;
}

}  // namespace shift_repository

int64_t SumMoney(db::Database& db, const std::string& sql, const db::Params& params, const char*) {
  return SaturatingSum(db, sql, params);
}

// Writes the time it settles on back into the caller's movement. With a shift opened at 09:00, a
// movement stamped 08:58 is stored at 09:00, and one stamped 09:05 keeps its time.
void ShiftRepository::AddCashMovement(model::CashMovement& m) {
  m.CreatedAt = NotBeforeOpening(m.ShiftID, m.CreatedAt == Time{} ? clock_.Now() : m.CreatedAt);
  db_->Exec(model::kCashMovementInsert, model::CashMovementParams(m, m.CreatedAt));
}

// Returns the later of the given time and the shift's opening. When the shift has no row, or its
// opened_at is not text, the time comes back unchanged and no error is raised.
Time ShiftRepository::NotBeforeOpening(const std::string& shiftID, Time at) {
  db_->QueryRow("SELECT opened_at FROM shifts WHERE id = ?", {shiftID}, [&](const db::Row& r) {
    if (r.Type(0) == SQLITE_TEXT && at < r.TimeAt(0)) at = r.TimeAt(0);
  });
  return at;
}

// Newest time among the shift's cash movements and payments, whatever their type, kind or status;
// nullopt when it has neither.
std::optional<Time> ShiftRepository::LatestRowAt(int64_t licenseID, const std::string& shiftID) {
  std::optional<Time> latest;
  const auto take = [&](const db::Row& r) {
    // max() over no rows still yields one row, holding NULL. The type test skips it, so an empty
    // table neither sets nor replaces what the other query found.
    if (r.Type(0) == SQLITE_TEXT && (!latest || *latest < r.TimeAt(0))) latest = r.TimeAt(0);
  };
  db_->QueryRow("SELECT max(created_at) FROM cash_movements WHERE shift_id = ?", {shiftID}, take);
  db_->QueryRow("SELECT max(paid_at) FROM payments WHERE license_id = ? AND shift_id = ?", {licenseID, shiftID}, take);
  return latest;
}

void ShiftRepository::Create(model::Shift& s) { db_->Exec(model::kShiftInsert, model::ShiftParams(s, clock_.Now())); }

void ShiftRepository::LoadMovements(model::Shift& s) { s.CashMovements = GetCashMovements(s.ID); }

// Finds the staff member's open shift with the lowest id, passing over shifts a companion device
// opened, so one of those alone still ends in NotFoundError. Movements are loaded once the shift
// query has finished.
model::Shift ShiftRepository::GetActiveShift(int64_t licenseID, const std::string& staffID) {
  std::optional<model::Shift> out;
  db_->QueryRow(shift_repository::WithStaffSelect() +
                    " WHERE s.license_id = ? AND s.staff_id = ? AND s.status = ? AND NOT " +
                    shift_repository::kOpenedByDevice + " ORDER BY s.id LIMIT 1",
                {licenseID, staffID, model::kShiftStatusOpen},
                [&](const db::Row& r) { out = shift_repository::WithStaffFromRow(r); });
  if (!out) throw NotFoundError();
  LoadMovements(*out);
  return *out;
}

// Both must hold: the shift row carries this device's id, and the ledger has a shift_opened commit
// from that device naming the shift. The device id on the row alone is not enough.
bool ShiftRepository::OpenedByDevice(int64_t licenseID, const std::string& shiftID, const std::string& deviceID) {
  return db_->QueryInt(std::string("SELECT 1 FROM shifts AS s WHERE s.license_id = ? AND s.id = ? AND s.device_id = ? "
                                   "AND ") +
                           shift_repository::kOpenedByDevice,
                       {licenseID, shiftID, deviceID})
      .has_value();
}

// Newest first, with id settling equal creation times. The shifts come without their cash
// movements.
std::vector<model::Shift> ShiftRepository::GetAll(int64_t licenseID, const std::optional<std::string>& status) {
  std::string sql = shift_repository::WithStaffSelect() + " WHERE s.license_id = ?";
  db::Params params{licenseID};
  if (status) {
    sql += " AND s.status = ?";
    params.emplace_back(*status);
  }
  sql += " ORDER BY s.created_at DESC, s.id DESC";
  std::vector<model::Shift> out;
  db_->Query(sql, params, [&](const db::Row& r) { out.push_back(shift_repository::WithStaffFromRow(r)); });
  return out;
}

// Walks rowids under the same filter and order as GetAll, without building the shifts; ByRowids
// turns such rowids into shifts. Keep the filters of all three in step.
RowidWalk ShiftRepository::WalkAll(int64_t licenseID, const std::optional<std::string>& status) {
  std::string sql = "SELECT s.rowid FROM shifts AS s WHERE s.license_id = ?";
  db::Params params{licenseID};
  if (status) {
    sql += " AND s.status = ?";
    params.emplace_back(*status);
  }
  return RowidWalk(*db_, sql + " ORDER BY s.created_at DESC, s.id DESC", params);
}

// The account and status are tested again here, so a rowid whose shift no longer has the wanted
// status is not returned.
std::vector<model::Shift> ShiftRepository::ByRowids(int64_t licenseID, const std::optional<std::string>& status,
                                                    const std::vector<int64_t>& rowids) {
  // The text ends in AND because ReadRowsInOrder completes it with the condition on s.rowid. The
  // rowid is selected last to leave the offsets of WithStaffFromRow intact, and the + on
  // license_id keeps the planner off an account index.
  static const std::string select = "SELECT " + model::QualifiedColumns(model::kShiftColumns, "s") + ", " +
                                    model::QualifiedColumns(model::kStaffColumns, "st") +
                                    ", s.rowid FROM shifts AS s LEFT JOIN staffs AS st ON st.id = s.staff_id AND "
                                    "st.deleted_at IS NULL WHERE +s.license_id = ? AND";
  db::Params params{licenseID};
  std::string sql = select;
  if (status) {
    sql += " s.status = ? AND";
    params.emplace_back(*status);
  }
  return ReadRowsInOrder<model::Shift>(*db_, sql, params, "s.rowid", rowids, shift_repository::WithStaffFromRow);
}

model::Shift ShiftRepository::GetByID(int64_t licenseID, const std::string& id) {
  model::Shift out = GetByIDWithoutMovements(licenseID, id);
  LoadMovements(out);
  return out;
}

// Cheaper read for callers that don't need the movements; throws NotFoundError when the account
// has no such shift.
model::Shift ShiftRepository::GetByIDWithoutMovements(int64_t licenseID, const std::string& id) {
  std::optional<model::Shift> out;
  db_->QueryRow(shift_repository::WithStaffSelect() + " WHERE s.id = ? AND s.license_id = ?", {id, licenseID},
                [&](const db::Row& r) { out = shift_repository::WithStaffFromRow(r); });
  if (!out) throw NotFoundError();
  return *out;
}

// The rowid settles ties, which do occur: two movements stamped before the opening are both stored
// at the opening time.
std::vector<model::CashMovement> ShiftRepository::GetCashMovements(const std::string& shiftID) {
  std::vector<model::CashMovement> out;
  db_->Query(std::string("SELECT ") + model::kCashMovementColumns +
                 " FROM cash_movements WHERE shift_id = ? ORDER BY created_at ASC, rowid ASC",
             {shiftID}, [&](const db::Row& r) { out.push_back(model::CashMovementFromRow(r)); });
  return out;
}

// Each filter given adds its SQL and its parameter together, so placeholders and values stay in
// the same order. Both time bounds are included.
std::vector<model::CashMovement> ShiftRepository::ListCashMovements(int64_t licenseID,
                                                                    const std::optional<std::string>& type,
                                                                    const std::optional<Time>& from,
                                                                    const std::optional<Time>& to) {
  std::string sql = std::string("SELECT ") + model::kCashMovementColumns + " FROM cash_movements WHERE license_id = ?";
  db::Params params{licenseID};
  if (type) {
    sql += " AND type = ?";
    params.emplace_back(*type);
  }
  if (from) {
    sql += " AND created_at >= ?";
    params.emplace_back(*from);
  }
  if (to) {
    sql += " AND created_at <= ?";
    params.emplace_back(*to);
  }
  sql += " ORDER BY created_at DESC, rowid DESC";
  std::vector<model::CashMovement> out;
  db_->Query(sql, params, [&](const db::Row& r) { out.push_back(model::CashMovementFromRow(r)); });
  return out;
}

// The shift's figures are read on every sale. Each statement names its index: a shop's file
// may hold statistics (or none) that would send the planner through the index on the type or
// the account, which hold every cash sale the shop ever made.
int64_t ShiftRepository::SumCashMovementsByType(const std::string& shiftID, const std::string& type) {
  return SumMoney(*db_,
                  "SELECT COALESCE(SUM(amount), 0) FROM cash_movements INDEXED BY idx_cash_movements_shift_figures "
                  "WHERE shift_id = ? AND type = ?",
                  {shiftID, type}, "cash movement total is too large");
}

// One query for all types of the shift. A type without movements is absent from the map and not 0,
// and an empty map means the shift has no movements.
std::optional<std::map<std::string, int64_t>> ShiftRepository::SumCashMovementsOfShift(const std::string& shiftID) {
  std::map<std::string, int64_t> out;
  try {
    db_->Query("SELECT type, SUM(amount) FROM cash_movements INDEXED BY idx_cash_movements_shift_figures "
               "WHERE shift_id = ? GROUP BY type",
               {shiftID}, [&](const db::Row& r) { out[r.Text(0)] = r.Int(1); });
  } catch (const db::SqliteError& e) {
    // SQLite's SUM fails with this message when integers pass 64 bits. Only that case becomes
    // nullopt; other database errors go on to the caller.
    if (!Contains(e.what(), "integer overflow")) throw;
    return std::nullopt;
  }
  return out;
}

// Tells whether the shift_figures table and its triggers are all in place. SQLite changes
// schema_version with every schema change, so the lookup is repeated only when that number differs
// from the one last checked. The lock covers the remembered number and answer, which must change
// together.
bool ShiftRepository::FiguresKept() {
  const int64_t schema = db_->QueryInt("PRAGMA schema_version").value_or(-1);
  std::lock_guard lock(keptMu_);
  if (schema != keptSchema_) {
    kept_ = db::TablesAndTriggersExist(*db_, {"shift_figures"}, db::ShiftFigureTriggers());
    keptSchema_ = schema;
  }
  return kept_;
}

// Reads the kept totals instead of summing rows; nullopt tells the caller to sum the rows itself.
// Movement totals are keyed by kind, payment totals by kind and method, the payments limited to
// one account and status.
std::optional<ShiftRepository::KeptFigures> ShiftRepository::KeptFiguresOfShift(int64_t licenseID,
                                                                                const std::string& shiftID,
                                                                                const std::string& paymentStatus) {
  if (!FiguresKept()) return std::nullopt;
  KeptFigures out;
  bool exact = true;
  // Through the table's key, whatever statistics say; a file whose key index is gone (it is
  // never dropped by this server) sums the rows instead.
  try {
    db_->Query("SELECT source, kind, method, amount, odd FROM shift_figures INDEXED BY "
               "sqlite_autoindex_shift_figures_1 WHERE shift_id = ? AND (source = 'm' OR (source = 'p' AND "
               "license_id = ? AND status = ?))",
               {shiftID, licenseID, paymentStatus}, [&](const db::Row& r) {
                 // One unusable row spoils the whole answer: with amounts 500 and 300 whose odd
                 // values are 0 and 1, the result is nullopt and not a partial 500.
                 if (r.Type(3) != SQLITE_INTEGER || r.Type(4) != SQLITE_INTEGER || r.Int(4) != 0) exact = false;
                 if (!exact) return;
                 if (r.TextView(0) == "m") out.movements[r.Text(1)] = r.Int(3);
                 else out.payments[{r.Text(1), r.Text(2)}] = r.Int(3);
               });
  } catch (const db::SqliteError&) {
    return std::nullopt;
  }
  if (!exact) return std::nullopt;
  return out;
}

// Rewrites the shift's row from the object, so the caller should pass a fully loaded shift. The
// account is forced to licenseID first, and the WHERE clause tests it too, so a shift of another
// account is left alone.
void ShiftRepository::Update(int64_t licenseID, model::Shift& s) {
  static const std::string sql = db::UpdateByKeySql("shifts", model::kShiftColumns, "license_id = ?");
  s.LicenseID = licenseID;
  s.UpdatedAt = clock_.Now();
  // KeyLast moves the id behind the column values to match the WHERE clause; the account's
  // placeholder follows the key, so its value must be appended last.
  db::Params p = db::KeyLast(model::ShiftParams(s, clock_.Now()));
  p.emplace_back(licenseID);
  db_->Exec(sql, p);
}

// Writes only the totals and the update time, leaving status and the other columns as stored. The
// caller's object is not given the new update time.
void ShiftRepository::UpdateAggregates(int64_t licenseID, const model::Shift& s) {
  db_->Exec(
      "UPDATE shifts SET total_sales = ?, total_refunds = ?, total_expenses = ?, total_cash_in = ?, "
      "total_cash_out = ?, total_card_payments = ?, expected_cash = ?, updated_at = ? "
      "WHERE id = ? AND license_id = ?",
      {s.TotalSales, s.TotalRefunds, s.TotalExpenses, s.TotalCashIn, s.TotalCashOut, s.TotalCardPayments,
       s.ExpectedCash, clock_.Now(), s.ID, licenseID});
}

int64_t ShiftPaymentTotals::SumByShift(int64_t licenseID, const std::string& shiftID, const std::string& kind,
                                       const std::string& status, const std::vector<std::string>& methods) {
  std::string sql =
      "SELECT COALESCE(SUM(amount), 0) FROM payments INDEXED BY idx_payments_shift_figures "
      "WHERE license_id = ? AND shift_id = ? AND kind = ? AND status = ?";
  db::Params params{licenseID, shiftID, kind, status};
  // No methods means any method. Three methods give "IN (?, ?, ?)", their values bound after the
  // four fixed ones.
  if (!methods.empty()) {
    sql += " AND payment_method IN (";
    for (size_t i = 0; i < methods.size(); ++i) {
      sql += i ? ", ?" : "?";
      params.emplace_back(methods[i]);
    }
    sql += ")";
  }
  return SumMoney(*db_, sql, params, "payment total is too large");
}

// Sums by kind and payment method in one query, with the same keys as the payments of KeptFigures.
// Pairs without payments are absent, and a sum beyond 64 bits gives nullopt for the whole shift.
std::optional<std::map<std::pair<std::string, std::string>, int64_t>> ShiftPaymentTotals::SumsByShift(
    int64_t licenseID, const std::string& shiftID, const std::string& status) {
  std::map<std::pair<std::string, std::string>, int64_t> out;
  try {
    db_->Query("SELECT kind, payment_method, SUM(amount) FROM payments INDEXED BY idx_payments_shift_figures "
               "WHERE shift_id = ? AND status = ? AND license_id = ? GROUP BY kind, payment_method",
               {shiftID, status, licenseID},
               [&](const db::Row& r) { out[{r.Text(0), r.Text(1)}] = r.Int(2); });
  } catch (const db::SqliteError& e) {
    if (!Contains(e.what(), "integer overflow")) throw;
    return std::nullopt;
  }
  return out;
}

}  // namespace pos::repository
