#pragma once
// The one acceptance step of financial commits, shared by the local-network endpoint and the
// sync server's feed: a commit is checked against its device's hash chain, projected into the
// till's own shifts, cash movements, orders, payments and refunds, and recorded in the origin
// ledger, exactly once whichever way it arrives first.
//
// Every ...Tx operation runs inside the caller's db->WithTx and throws on refusal; the caller
// rolls the whole transaction back, so that nothing of a refused commit stays (no projected
// rows, no ledger row, no order number). Refusals are plain Errors with fixed texts; storage
// failures pass through unchanged.
#include <cstdint>
#include <memory>
#include <string>

#include "model/finance.h"
#include "repository/financial/financial_repository.h"
#include "repository/staff/staff_repository.h"
#include "service/financial/financial_commit.h"
#include "service/sales/order_settlement.h"
#include "util/clock.h"

namespace pos::service {

inline constexpr const char* kFinancialTransportLAN = "lan";
inline constexpr const char* kFinancialTransportCloud = "cloud";

// What the acceptance step gave: the origin ledger row, and whether this call created it.
struct FinancialAcceptance {
  model::FinancialOriginLedger row;
  bool created = false;
};

class FinancialLedger {
 public:
  FinancialLedger(SalesDeps sales, std::shared_ptr<repository::FinancialRepository> financial,
                  std::shared_ptr<repository::StaffRepository> staff, const TimeSource& clock)
      : sales_(std::move(sales)), financial_(std::move(financial)), staff_(std::move(staff)), clock_(clock) {}

  db::Database& database() { return *sales_.db; }
  repository::FinancialRepository& financial() { return *financial_; }
  const TimeSource& clock() const { return clock_; }

  // Accepts a commit for the account (transport "lan" or "cloud"; the companion account
  // identifier of the delivering session, 0 from the feed). A commit already accepted is a
  // replay: it is compared with the stored row and given back with created = false, never
  // projected again.
  FinancialAcceptance applyOriginCommitTx(int64_t licenseID, const std::string& transport, int64_t companionLicenseID,
                                          const FinancialFeedCommit& commit);
  // The device's chain: sequence 1 with no previous hash first, then each sequence one above
  // the last accepted, linked by its payload hash (letter case ignored).
  void validateFinancialOriginChainTx(int64_t licenseID, const FinancialFeedCommit& commit);
  // Hands the commit to its projection; occurredAt is the commit's time in UTC.
  void projectCommitTx(int64_t licenseID, Time occurredAt, const FinancialFeedCommit& commit);
  // The account's feed cursor, or a fresh unsaved one at 0 for that consumer device.
  model::FinancialImportState loadFinancialImportStateTx(int64_t licenseID, const std::string& consumerDeviceID);

  // ---- projections (one per kind of event)
  void projectImportedShiftOpenedTx(int64_t licenseID, const std::string& originDeviceID, Time occurredAt,
                                    const std::string& payload);
  void projectImportedShiftClosedTx(int64_t licenseID, const std::string& originDeviceID, Time occurredAt,
                                    const std::string& payload);
  void projectImportedCashAdjustedTx(int64_t licenseID, const std::string& originDeviceID, Time occurredAt,
                                     const std::string& payload);
  void projectImportedBillTx(int64_t licenseID, Time occurredAt, const FinancialFeedCommit& commit);
  void projectImportedBillCorrectionTx(int64_t licenseID, Time occurredAt, const FinancialFeedCommit& commit);

  // ---- checks the projections share
  // Exactly one live staff member of the account with that identifier.
  void requireImportedStaffTx(int64_t licenseID, const std::string& staffID);
  // The shift exists (else the not-found error), is open and belongs to the device.
  void requireImportedOpenShiftTx(int64_t licenseID, const std::string& shiftID, const std::string& deviceID);

 private:
  SalesDeps sales_;
  std::shared_ptr<repository::FinancialRepository> financial_;
  std::shared_ptr<repository::StaffRepository> staff_;
  const TimeSource& clock_;
};

// Cuts a job's error text to its first 1000 bytes followed by "…" when it is longer.
std::string CutFinancialError(const std::string& text);

}  // namespace pos::service
