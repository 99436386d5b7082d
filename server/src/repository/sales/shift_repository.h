#pragma once
// Shifts and their cash movements, and the payment sums a shift's figures are
// built from. Every call joins the calling thread's open transaction (db->WithTx),
// so a caller that books a movement and recomputes the shift in one transaction
// sees its own uncommitted writes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/shift.h"
#include "repository/row_walk.h"
#include "util/clock.h"

namespace pos::repository {

class ShiftRepository {
 public:
  // clock: the writer of record stamps (created and updated times).
  explicit ShiftRepository(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime())
      : db_(std::move(db)), clock_(clock) {}

  // Stamped now, or at the time the caller set; never before its shift opened (a clock set back
  // since then would put the drawer's row in a span, or on a day, the drawer was not open).
  void AddCashMovement(model::CashMovement& m);
  void Create(model::Shift& s);
  // `at`, or the shift's opening when `at` comes before it: where a row of the shift is stamped
  // after the clock was set back since the shift opened. `at` unchanged for an unknown shift.
  Time NotBeforeOpening(const std::string& shiftID, Time at);
  // The latest time a row of the shift (a payment or a drawer movement) is stamped at; nothing
  // when it has none.
  std::optional<Time> LatestRowAt(int64_t licenseID, const std::string& shiftID);
  // The staff member's open till shift (the first by id) with staff and movements; not found
  // throws NotFoundError. Shifts that a companion device opened are its own and not the till's.
  model::Shift GetActiveShift(int64_t licenseID, const std::string& staffID);
  // Whether the device opened the shift through one of its financial commits (a
  // `shift_opened` of that device names it): such a shift is closed only by that device.
  bool OpenedByDevice(int64_t licenseID, const std::string& shiftID, const std::string& deviceID);
  // Newest first, each with its staff; movements are not loaded.
  std::vector<model::Shift> GetAll(int64_t licenseID, const std::optional<std::string>& status);
  // The walk through the account's shifts (with the status when given), newest first (see
  // RowidWalk), and the shifts of its next rowids with their staff member.
  RowidWalk WalkAll(int64_t licenseID, const std::optional<std::string>& status);
  std::vector<model::Shift> ByRowids(int64_t licenseID, const std::optional<std::string>& status,
                                     const std::vector<int64_t>& rowids);
  // With staff and movements (oldest first).
  model::Shift GetByID(int64_t licenseID, const std::string& id);
  // With staff, without movements: for work that needs only the shift's own columns, which
  // must not slow down as a busy shift gathers movements.
  model::Shift GetByIDWithoutMovements(int64_t licenseID, const std::string& id);
  // The shift's movements, oldest first. No account condition: read the shift first.
  std::vector<model::CashMovement> GetCashMovements(const std::string& shiftID);
  // The account's movements, newest first; each filter only when given (bounds inclusive).
  std::vector<model::CashMovement> ListCashMovements(int64_t licenseID, const std::optional<std::string>& type,
                                                     const std::optional<Time>& from, const std::optional<Time>& to);
  // Sum of the shift's movements of one type; 0 when there are none.
  int64_t SumCashMovementsByType(const std::string& shiftID, const std::string& type);
  // The sums of the shift's movements by type, in one pass over the shift's own entries of a
  // covering index; nothing when a sum passes the 64-bit range (SumCashMovementsByType then
  // gives the limit it passed).
  std::optional<std::map<std::string, int64_t>> SumCashMovementsOfShift(const std::string& shiftID);
  // The shift's running sums kept beside its rows (db/shift_figures.h), which a sale brings up
  // to date by a few rows whatever the shift's length: its movements by type, and its payments
  // of the account and status by (kind, method), as the two sums above give them. Nothing when
  // the kept sums cannot say exactly (a trigger missing, an amount that is not a whole number, a
  // sum past 64 bits): the caller then sums the rows.
  struct KeptFigures {
    std::map<std::string, int64_t> movements;
    std::map<std::pair<std::string, std::string>, int64_t> payments;
  };
  std::optional<KeptFigures> KeptFiguresOfShift(int64_t licenseID, const std::string& shiftID,
                                                const std::string& paymentStatus);
  // Saves every column of the shift (within the account); relations are not written.
  void Update(int64_t licenseID, model::Shift& s);
  // Saves only the seven running figures, so that a recomputation never undoes a close
  // (status, closing fields) written by someone else.
  void UpdateAggregates(int64_t licenseID, const model::Shift& s);

  db::Database& database() { return *db_; }

 private:
  void LoadMovements(model::Shift& s);
  // Whether the running sums' table and triggers are in place, asked again only when the
  // file's schema changed since the last answer.
  bool FiguresKept();
  std::mutex keptMu_;
  int64_t keptSchema_ = -1;
  bool kept_ = false;
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

// The payment sums a shift's figures need. The payment repository of the order engine
// can stand in for it; ShiftPaymentTotals reads the payments table directly.
class PaymentTotals {
 public:
  virtual ~PaymentTotals() = default;
  // Sum of amount over the shift's payments of that kind and status, restricted to the
  // given methods when any are given; 0 when none match.
  virtual int64_t SumByShift(int64_t licenseID, const std::string& shiftID, const std::string& kind,
                             const std::string& status, const std::vector<std::string>& methods) = 0;
  // The sums of the shift's payments of one status by kind and method, in one pass; nothing
  // when a sum passes the 64-bit range (SumByShift then gives the limit it passed).
  virtual std::optional<std::map<std::pair<std::string, std::string>, int64_t>> SumsByShift(
      int64_t licenseID, const std::string& shiftID, const std::string& status) = 0;
};

class ShiftPaymentTotals : public PaymentTotals {
 public:
  explicit ShiftPaymentTotals(std::shared_ptr<db::Database> db) : db_(std::move(db)) {}
  int64_t SumByShift(int64_t licenseID, const std::string& shiftID, const std::string& kind, const std::string& status,
                     const std::vector<std::string>& methods) override;
  std::optional<std::map<std::pair<std::string, std::string>, int64_t>> SumsByShift(
      int64_t licenseID, const std::string& shiftID, const std::string& status) override;

 private:
  std::shared_ptr<db::Database> db_;
};

// Runs a sum query over money; rows stored before amounts were bounded that add up past the
// 64-bit range give the limit they passed (repository/saturating_sum.h), never an error, so
// that a shift's figures never stop a sale. `what` is unused and kept for callers.
int64_t SumMoney(db::Database& db, const std::string& sql, const db::Params& params, const char* what);

}  // namespace pos::repository
