#pragma once
// Cash-drawer shifts: opening with a counted float, cash movements while open,
// running totals recomputed from the movements and the payments booked on the shift,
// and closing against the expected drawer cash.
//
// Only cash moves the drawer: the expected cash is the opening float plus cash in
// (cash sales and manual cash in) less cash out, cash refunds and cash expenses, each
// taken from the shift's cash movements. Card, bank and other non-cash refunds count in
// TotalRefunds but never lower the expected cash.
//
// Every write here is one transaction: a movement is stored together with the
// shift's recomputed figures or not at all, and opening checks and inserts under the
// partial unique index of open shifts, so a staff member never holds two.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "model/shift.h"
#include "model/staff.h"
#include "repository/sales/shift_repository.h"
#include "repository/staff/staff_repository.h"
#include "service/sync/sales_report_trigger.h"
#include "util/clock.h"

namespace pos::service {

// Who books a movement or an expense on a shift: only on their own shift unless they
// may act on any shift (they hold shifts.close.any).
struct ShiftActor {
  std::string StaffID;
  bool AnyShift = false;
};

class ShiftService {
 public:
  ShiftService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::ShiftRepository> shifts,
               std::shared_ptr<repository::StaffRepository> staff, std::shared_ptr<repository::PaymentTotals> payments,
               const TimeSource& clock = SystemTime());

  // Normalises the movement's type and purpose, checks it, stores it on the open shift
  // and recomputes the shift, all in one transaction. With an actor, a shift of
  // someone else is refused with a 403 StatusError unless the actor may act on any.
  void AddCashMovement(const std::string& shiftID, model::CashMovement& m,
                       const std::optional<ShiftActor>& actor = std::nullopt);
  model::Shift CloseShift(const std::string& shiftID, int64_t closingCash,
                          const std::optional<std::string>& closingNotes);
  model::Shift GetActiveShift(const std::string& staffID);
  // The account's shifts (with the status when given) newest first, a batch at a time: the
  // walk is started once and each batch is read on a read-only connection (when the service
  // has them); an open shift's figures are brought up to date before it is given.
  repository::RowidWalk StartShiftWalk(const std::optional<std::string>& status);
  std::vector<model::Shift> NextShifts(const std::optional<std::string>& status, repository::RowidWalk& walk,
                                       size_t count);
  std::vector<model::CashMovement> GetCashMovements(const std::string& shiftID);
  std::vector<model::Staff> GetDeliveryPersonnel();
  model::Shift GetShiftByID(const std::string& shiftID);
  model::Shift OpenShift(const std::string& staffID, int64_t openingCash, const std::optional<std::string>& deviceID,
                         const std::optional<std::string>& openingNotes);
  void SetSalesReportTrigger(std::shared_ptr<SalesReportTrigger> trigger);
  void SetReadConnections(std::shared_ptr<db::ReadConnections> reads) { reads_ = std::move(reads); }

  // syncShiftAggregates over this service's repositories. The order engine calls it
  // inside its own db->WithTx after every change to a shift's money.
  void SyncAggregates(int64_t licenseID, const std::string& shiftID);

 private:
  std::shared_ptr<SalesReportTrigger> Trigger();
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<repository::ShiftRepository> shifts_;
  std::shared_ptr<repository::StaffRepository> staff_;
  std::shared_ptr<repository::PaymentTotals> payments_;
  const TimeSource& clock_;  // opening and closing times
  std::mutex triggerMu_;
  std::shared_ptr<SalesReportTrigger> trigger_;
  std::shared_ptr<db::ReadConnections> reads_;
};

// Recomputes a shift's running totals from its cash movements and its completed
// payments and stores the seven figures. Runs in the calling thread's transaction
// (a savepoint of it), so it sees and commits or rolls back with the caller's writes.
void syncShiftAggregates(repository::ShiftRepository& shifts, repository::PaymentTotals& payments, int64_t licenseID,
                         const std::string& shiftID);

// Lower-cases the type and fixes the purpose the type implies (an empty purpose means none).
void normalizeCashMovement(model::CashMovement& m);

// Opening + cash in − cash out − cash refunds − expenses, never below 0 (checked arithmetic).
int64_t expectedDrawerCash(int64_t openingCash, int64_t cashIn, int64_t cashOut, int64_t cashRefunds,
                           int64_t expenses);

// The 403 refusal of a movement or expense booked on someone else's shift.
inline constexpr const char* kForbidden = "Forbidden";

}  // namespace pos::service
