/*
 * Reads and writes the tables that track financial commits: ledgers of commits by originating
 * device, ledgers and a state row for imports, and the locations of sales and corrections. An
 * origin row is inserted, listed as pending while it has no cloud_published_at, has its attempts
 * and errors recorded, and is then marked published; the updates of that progress apply only while
 * cloud_published_at is still NULL. The remaining methods are small lookups and updates on shifts,
 * staff, customers and orders. Several updates report through a bool whether a row changed, others
 * say nothing when none matched.
 */
#include "repository/financial/financial_repository.h"

namespace pos::repository {

namespace financial_repository {

const std::string& OriginSelect() {
  // Built once and shared by the origin lookups, so they all read the same columns in the same
  // order for FinancialOriginLedgerFromRow.
  static const std::string sql =
      std::string("SELECT ") + model::kFinancialOriginLedgerColumns + " FROM financial_origin_ledgers";
  return sql;
}

}  // namespace financial_repository

std::optional<model::FinancialOriginLedger> FinancialRepository::FindOriginByCommit(int64_t licenseID,
                                                                                     const std::string& commitID) {
  // A commit that is not on record is an ordinary answer here: the result is empty and nothing is
  // thrown.
  std::optional<model::FinancialOriginLedger> out;
  db_->QueryRow(financial_repository::OriginSelect() + " WHERE license_id = ? AND commit_id = ?", {licenseID, commitID},
                [&](const db::Row& r) { out = model::FinancialOriginLedgerFromRow(r); });
  return out;
}

std::optional<model::FinancialOriginLedger> FinancialRepository::FindOriginByID(int64_t licenseID, int64_t id) {
  std::optional<model::FinancialOriginLedger> out;
  db_->QueryRow(financial_repository::OriginSelect() + " WHERE license_id = ? AND id = ?", {licenseID, id},
                [&](const db::Row& r) { out = model::FinancialOriginLedgerFromRow(r); });
  return out;
}

std::optional<model::FinancialOriginLedger> FinancialRepository::LatestOriginOfDevice(int64_t licenseID,
                                                                                       const std::string& deviceID) {
  std::optional<model::FinancialOriginLedger> out;
  // Latest means the highest sequence number of the device, not the last row inserted: with
  // sequences 7, 9 and 8 stored in that order, the row with 9 is returned.
  db_->QueryRow(financial_repository::OriginSelect() +
                    " WHERE license_id = ? AND origin_device_id = ? ORDER BY origin_device_sequence DESC LIMIT 1",
                {licenseID, deviceID}, [&](const db::Row& r) { out = model::FinancialOriginLedgerFromRow(r); });
  return out;
}

bool FinancialRepository::OriginIdempotencyKeyUsed(int64_t licenseID, const std::string& deviceID,
                                                   const std::string& key) {
  // Keys are looked up per license and device, so the same key from another device does not count
  // as used.
  return db_->QueryInt("SELECT 1 FROM financial_origin_ledgers WHERE license_id = ? AND origin_device_id = ? AND "
                       "idempotency_key = ? LIMIT 1",
                       {licenseID, deviceID, key})
      .has_value();
}

void FinancialRepository::InsertOrigin(model::FinancialOriginLedger& row) {
  db_->WithTx([&] {
    db_->Exec(model::kFinancialOriginLedgerInsert, model::FinancialOriginLedgerParams(row, clock_.Now()));
    // SQLite keeps the last rowid per connection, so it has to be read before anything else is
    // inserted. The caller's row then carries the id that the publishing methods take.
    row.ID = db_->LastInsertRowId();
  });
}

void FinancialRepository::FillOriginCompanionLicense(int64_t id, int64_t companionLicenseID) {
  // Fills the value only while it is still 0. A second call, even with another license, changes
  // nothing.
  db_->Exec("UPDATE financial_origin_ledgers SET companion_license_id = ? WHERE id = ? AND companion_license_id = 0",
            {companionLicenseID, id});
}

std::vector<model::FinancialOriginLedger> FinancialRepository::ListPendingLAN(int64_t licenseID, int64_t limit) {
  std::vector<model::FinancialOriginLedger> out;
  // Oldest first, so commits are offered in the order they were stored. A failed attempt does not
  // take a row off this list; only setting cloud_published_at does, so the same rows come back
  // until they are published.
  db_->Query(financial_repository::OriginSelect() +
                 " WHERE license_id = ? AND first_accepted_transport = 'lan' AND cloud_published_at IS NULL "
                 "ORDER BY id ASC LIMIT ?",
             {licenseID, limit}, [&](const db::Row& r) { out.push_back(model::FinancialOriginLedgerFromRow(r)); });
  return out;
}

bool FinancialRepository::CountPublishAttempt(int64_t id) {
  // The count is raised inside the statement, so two callers cannot both write the same number.
  // False means that the id is unknown or the row is already published.
  return db_->Exec("UPDATE financial_origin_ledgers SET cloud_publish_attempts = cloud_publish_attempts + 1 "
                   "WHERE id = ? AND cloud_published_at IS NULL",
                   {id}) > 0;
}

bool FinancialRepository::MarkOriginPublished(int64_t id, const std::optional<std::string>& payloadHash,
                                              Time publishedAt, Time acceptedAt, int64_t serverSequence) {
  // The first publication stands: once cloud_published_at is set, a repeated call matches no row
  // and leaves the recorded times and sequence as they were. Success also clears the error left by
  // an earlier attempt.
  std::string sql =
      "UPDATE financial_origin_ledgers SET cloud_published_at = ?, cloud_accepted_at = ?, cloud_server_sequence = ?, "
      "cloud_publish_last_error = '' WHERE id = ? AND cloud_published_at IS NULL";
  db::Params params{publishedAt, acceptedAt, serverSequence, id};
  if (payloadHash) {
    // With a hash given, the row is marked only if its stored payload is the one that was
    // published. The condition goes at the end of the text, so its value goes at the end of
    // params. False can therefore mean an unknown id, a row already published or a different hash.
    sql += " AND payload_hash = ?";
    params.emplace_back(*payloadHash);
  }
  return db_->Exec(sql, params) > 0;
}

void FinancialRepository::NoteOriginPublishError(int64_t id, const std::string& error) {
  // The NULL test keeps an error that arrives late from being written onto a row that was
  // published in the meantime.
  db_->Exec("UPDATE financial_origin_ledgers SET cloud_publish_last_error = ? WHERE id = ? AND cloud_published_at "
            "IS NULL",
            {error, id});
}

std::optional<model::FinancialImportLedger> FinancialRepository::FindImport(int64_t licenseID,
                                                                            const std::string& commitID) {
  std::optional<model::FinancialImportLedger> out;
  db_->QueryRow(std::string("SELECT ") + model::kFinancialImportLedgerColumns +
                    " FROM financial_import_ledgers WHERE license_id = ? AND commit_id = ?",
                {licenseID, commitID}, [&](const db::Row& r) { out = model::FinancialImportLedgerFromRow(r); });
  return out;
}

void FinancialRepository::InsertImport(model::FinancialImportLedger& row) {
  db_->Exec(model::kFinancialImportLedgerInsert, model::FinancialImportLedgerParams(row, clock_.Now()));
}

std::optional<model::FinancialImportState> FinancialRepository::FindImportState(int64_t licenseID) {
  std::optional<model::FinancialImportState> out;
  // An empty result means that no import state has been saved for this license yet.
  db_->QueryRow(std::string("SELECT ") + model::kFinancialImportStateColumns +
                    " FROM financial_import_states WHERE license_id = ?",
                {licenseID}, [&](const db::Row& r) { out = model::FinancialImportStateFromRow(r); });
  return out;
}

void FinancialRepository::SaveImportState(model::FinancialImportState& state) {
  static const std::string sql = [] {
    // Swaps the leading word of the shared insert, so "INSERT INTO t" becomes "INSERT OR REPLACE
    // INTO t". This works only while that text begins with exactly "INSERT".
    std::string insert = model::kFinancialImportStateInsert;
    return "INSERT OR REPLACE" + insert.substr(std::string("INSERT").size());
  }();
  // REPLACE removes the row that collides on a unique key and inserts a new one; it does not
  // merge. state must therefore hold every value to be kept, not just the changed ones.
  db_->Exec(sql, model::FinancialImportStateParams(state, clock_.Now()));
}

void FinancialRepository::CloseImportedShift(int64_t licenseID, const std::string& shiftID, Time closedAt,
                                             int64_t countedCash, int64_t expectedCash, int64_t variance,
                                             const std::optional<std::string>& notes, Time updatedAt) {
  // Stores the figures as given; the variance is not worked out from the two cash amounts here.
  // The shift's present status is not tested, so a shift that is already closed is overwritten,
  // and an unknown id changes nothing without an error.
  db_->Exec("UPDATE shifts SET closed_at = ?, closing_cash = ?, expected_cash = ?, difference = ?, closing_notes = ?, "
            "status = 'closed', updated_at = ? WHERE id = ? AND license_id = ?",
            {closedAt, countedCash, expectedCash, variance, notes, updatedAt, shiftID, licenseID});
}

int64_t FinancialRepository::CountLiveStaff(int64_t licenseID, const std::string& staffID) {
  // Filtered by id, so this serves as an existence check: 0 means that the staff member is unknown
  // to this license or deleted.
  return db_->QueryInt("SELECT COUNT(*) FROM staffs WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                       {licenseID, staffID})
      .value_or(0);
}

std::string FinancialRepository::CustomerName(int64_t licenseID, const std::string& customerID) {
  auto name = db_->QueryText("SELECT name FROM customers WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                             {customerID, licenseID});
  // Unlike the ledger lookups, a missing customer is an error here, and a deleted one counts as
  // missing.
  if (!name) throw NotFoundError();
  return *name;
}

bool FinancialRepository::OrderIDTaken(const std::string& orderID) {
  // Looks across all licenses, so an id used by another license's order counts as taken too.
  return db_->QueryInt("SELECT 1 FROM orders WHERE id = ?", {orderID}).has_value();
}

void FinancialRepository::StampOrderUpdated(int64_t licenseID, const std::string& orderID, Time updatedAt) {
  // Writes the caller's time as it is, without comparing it to the stored one, so the value can
  // also move back.
  db_->Exec("UPDATE orders SET updated_at = ? WHERE id = ? AND license_id = ?", {updatedAt, orderID, licenseID});
}

void FinancialRepository::InsertSaleLocation(model::FinancialSaleLocation& row) {
  db_->Exec(model::kFinancialSaleLocationInsert, model::FinancialSaleLocationParams(row, clock_.Now()));
}

void FinancialRepository::InsertCorrectionLocation(model::FinancialCorrectionLocation& row) {
  db_->Exec(model::kFinancialCorrectionLocationInsert, model::FinancialCorrectionLocationParams(row, clock_.Now()));
}

}  // namespace pos::repository
