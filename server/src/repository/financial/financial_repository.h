#pragma once
// The tables of accepted financial commits: the origin ledger (one row per commit the till
// accepted, however it arrived), the import ledger (one row per commit the sync server's feed
// delivered), the feed cursor of each account, and where imported bills and corrections were
// made. Every operation joins the calling thread's transaction when there is one; none opens
// a transaction that spans several calls.
//
// Origin ledger rows never change after insertion except for the publication columns and a
// companion account identifier of 0 that is filled in once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/timeutil.h"

#include "db/sqlite.h"
#include "model/finance.h"
#include "util/clock.h"

namespace pos::repository {

class FinancialRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit FinancialRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}
  db::Database& database() { return *db_; }
  const std::shared_ptr<db::Database>& shared() const { return db_; }

  // ---- origin ledger
  std::optional<model::FinancialOriginLedger> FindOriginByCommit(int64_t licenseID, const std::string& commitID);
  std::optional<model::FinancialOriginLedger> FindOriginByID(int64_t licenseID, int64_t id);
  // The account's row of the device with the highest device sequence.
  std::optional<model::FinancialOriginLedger> LatestOriginOfDevice(int64_t licenseID, const std::string& deviceID);
  bool OriginIdempotencyKeyUsed(int64_t licenseID, const std::string& deviceID, const std::string& key);
  // Inserts the row and fills its ID (the local acceptance sequence).
  void InsertOrigin(model::FinancialOriginLedger& row);
  // Stores the companion account identifier on a row that has none yet.
  void FillOriginCompanionLicense(int64_t id, int64_t companionLicenseID);
  // Rows first accepted over the local network that the sync server has not confirmed yet,
  // oldest first.
  std::vector<model::FinancialOriginLedger> ListPendingLAN(int64_t licenseID, int64_t limit);
  // Raises the attempt count of a row that is still unpublished; returns whether it did.
  bool CountPublishAttempt(int64_t id);
  // Marks a row published when it is still unpublished (and, when payloadHash is given, still
  // has that hash); returns whether a row changed.
  bool MarkOriginPublished(int64_t id, const std::optional<std::string>& payloadHash, Time publishedAt,
                           Time acceptedAt, int64_t serverSequence);
  // Notes a failure on a row that is still unpublished.
  void NoteOriginPublishError(int64_t id, const std::string& error);

  // ---- import ledger and feed cursor
  std::optional<model::FinancialImportLedger> FindImport(int64_t licenseID, const std::string& commitID);
  void InsertImport(model::FinancialImportLedger& row);
  std::optional<model::FinancialImportState> FindImportState(int64_t licenseID);
  // Inserts the cursor row or replaces it.
  void SaveImportState(model::FinancialImportState& state);

  // ---- the till's own rows that imported commits write in their own way
  // Closes a shift with the device's figures; updated_at is the commit's time.
  void CloseImportedShift(int64_t licenseID, const std::string& shiftID, Time closedAt, int64_t countedCash,
                          int64_t expectedCash, int64_t variance, const std::optional<std::string>& notes,
                          Time updatedAt);
  // Live staff members of the account with that identifier.
  int64_t CountLiveStaff(int64_t licenseID, const std::string& staffID);
  // The name of the account's live customer; NotFoundError when there is none.
  std::string CustomerName(int64_t licenseID, const std::string& customerID);
  // Whether any order, of any account and deleted or not, has that identifier.
  bool OrderIDTaken(const std::string& orderID);
  // Sets the updated_at of an order row (after a save that stamps the current time).
  void StampOrderUpdated(int64_t licenseID, const std::string& orderID, Time updatedAt);

  // ---- locations
  void InsertSaleLocation(model::FinancialSaleLocation& row);
  void InsertCorrectionLocation(model::FinancialCorrectionLocation& row);

 private:
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::repository
