#pragma once
// The steps every order-changing transaction shares: the recomputation of an order's money
// and state from its lines, refunds and payment rows; the payment state that follows from the
// rows; the drawer correction for change handed back and the automatic refund of non-cash
// over-payment after an edit; the shift check and the cash movement writer; the customer
// credit ledger of credit payments; and table occupancy.
//
// Nothing here opens or commits a transaction of its own: every function runs inside the
// caller's db->WithTx (the repositories join the calling thread's transaction), and an
// exception means the caller's transaction rolls back whole.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/read_connections.h"
#include "db/sqlite.h"
#include "model/order.h"
#include "model/payment.h"
#include "repository/sales/order_repository.h"
#include "repository/sales/payment_repository.h"
#include "repository/sales/shift_repository.h"
#include "repository/sales/table_repository.h"
#include "service/kitchen/kitchen_outputs.h"
#include "service/sales/shift_service.h"
#include "util/clock.h"

namespace pos::service {

// The collaborators of the order and payment services, built once in main.
struct SalesDeps {
  std::shared_ptr<db::Database> db;
  std::shared_ptr<repository::OrderRepository> orders;
  std::shared_ptr<repository::PaymentRepository> payments;
  std::shared_ptr<repository::OrderRefundRepository> refunds;
  std::shared_ptr<repository::ShiftRepository> shifts;
  std::shared_ptr<repository::TableRepository> tables;
  std::shared_ptr<repository::PaymentTotals> shiftTotals;
  std::shared_ptr<KitchenOutputs> kitchen;
  // Read-only connections for the work that writes nothing (price quotes).
  std::shared_ptr<db::ReadConnections> reads;
  // Where "now" comes from: an order's business date and its start and end times.
  const TimeSource* clock = &SystemTime();

  // Every collaborator over one database, with no kitchen outputs, on the given clock.
  static SalesDeps Over(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime());
};

// ---- stamps -------------------------------------------------------------------------------

// The time a payment, refund or void is written at: now, or the latest of the times of the
// records it belongs to (the order it pays or gives back from, the payment it reverses) when
// the clock reads earlier than one of them, because the clock was set back since they were
// written (across a restart, or by a correction of a clock that was ahead). A refund, payment
// or void is so never stamped before what it belongs to, and no report counts it on a day
// before its order's.
Time StampAfter(const SalesDeps& d, std::initializer_list<Time> belongsTo);

// StampAfter, and never before the shift the row is booked on opened: an order, a payment, a
// refund or a void booked after the clock was set back since its shift opened is stamped at
// the opening, so the shift's own span holds every row of it.
Time StampInShift(const SalesDeps& d, const std::string& shiftID, std::initializer_list<Time> belongsTo);

// ---- payment state ----------------------------------------------------------------------

// Sums over an order's completed payment rows, in minor units; each clamped to 0 only at the
// end (NetPaid, CashHeld, NonCashNet, ChangeTotal).
struct SettlementSummary {
  int64_t PaidTotal = 0;      // payment rows
  int64_t RefundedTotal = 0;  // refund rows
  int64_t VoidedTotal = 0;    // void rows
  int64_t NetPaid = 0;        // paid - refunded - voided
  int64_t CashHeld = 0;       // cash taken in (tender when given) less cash refunded and voided
  int64_t NonCashNet = 0;     // every other method: paid less refunded and voided
  int64_t ChangeTotal = 0;    // change on cash payment rows less change on cash void rows
};

SettlementSummary summarizeCompletedPayments(const std::vector<model::Payment>& rows);

// Paid amount, payment status, balance and change of the order from the summary; completes a
// fully paid order and reopens a completed one that is no longer covered. The order's
// NetTotalAmount and RefundedAmount must already be current; an order without an end time
// ends at now. Stores nothing.
void applyOrderPaymentState(model::Order& order, const SettlementSummary& s, Time now);

// The completed cash payment row (kind payment) paid last; ties go to the later created, then
// to the earlier in the list. nullptr when there is none.
const model::Payment* latestCompletedCashPayment(const std::vector<model::Payment>& rows);

// The refundable remainder of a completed payment row: its amount less every completed refund
// or void row that reverses it.
int64_t refundableRemainder(const model::Payment& payment, const std::vector<model::Payment>& rows);

// ---- shifts and drawer cash ---------------------------------------------------------------

// The shift must exist in the account and be open ("shift is not open"). With an actor that
// may not act on any shift, a shift of another staff member is refused with 403 "Forbidden".
void ensureShiftOpen(const SalesDeps& d, int64_t licenseID, const std::string& shiftID,
                     const ShiftActor* actor = nullptr);

// Writes one cash movement: type lower-cased, creator the taker when given, else the fallback
// ("created by ID is required for cash movement" when both are empty). Stamped as
// StampInShift: a drawer's leg never comes before its shift opened or before its order.
void recordShiftMovement(const SalesDeps& d, const std::string& shiftID, int64_t licenseID, const std::string& type,
                         const std::string& purpose, int64_t amount, const std::string& referenceID,
                         const std::optional<std::string>& takenBy, const std::string& fallbackStaffID,
                         const std::optional<std::string>& note, std::initializer_list<Time> belongsTo);

// The change the drawers handed out for the order: its cash_out less its cash_in movements
// that reference the order, from every shift (may be negative).
int64_t changeHandedOutForOrder(db::Database& db, const std::string& orderID);

// The order's payment rows as its money is read: the stored rows and, for an order that an
// edit lowered below what was paid in cash while such a hand-back was booked as change alone
// (a drawer movement with no row against the payment), the cash handed out above the tenders'
// change as refunds of its cash payments, newest first, each at most what is left of it. Those
// refunds are never stored; they only keep a later refund, void or edit of the payment from
// handing the same cash back again. Reads the order's change movements only when it has a
// completed cash payment.
std::vector<model::Payment> settlementRows(db::Database& db, const model::Order& order);

// The change already handed back for the order and still out: the change movements that
// reference the order, from every shift, counted up to the change its cash payments' tenders
// carried (cash handed out beyond that gave back part of a payment, see settlementRows), less
// the change that voids of its cash payments took back into a drawer; at least 0.
int64_t recordedOrderCashAdjustment(const SalesDeps& d, const model::Order& order);

// Books the difference between the order's change and the change recorded so far, in the
// shift of its latest cash payment. Returns the shift written to, or "" when nothing was due.
std::string reconcileOrderCashAdjustmentTx(const SalesDeps& d, int64_t licenseID, const model::Order& order);

// The order after an edit's refunds of what was paid above its total, and the distinct shifts
// they were written to.
struct NonCashReconciliation {
  model::Order order;
  std::vector<std::string> shiftIDs;  // distinct shifts refunds were written to
};

// One refund of non-cash money paid above an order's net total: the payment row it gives back
// from and how much.
struct NonCashRefundShare {
  const model::Payment* payment = nullptr;  // a row of the list the plan was made from
  int64_t amount = 0;
};

struct NonCashRefundPlan {
  std::vector<NonCashRefundShare> shares;
  int64_t unplaced = 0;  // what no payment had left to give back
};

// The refunds that bring the non-cash money of the rows down to the net total: newest payment
// first, each at most what is left of its payment and of its method. Writes nothing; a quote
// of an edit tells the till the same refunds its save writes.
NonCashRefundPlan planNonCashRefunds(const std::vector<model::Payment>& rows, int64_t netTotal);

// After an edit lowered the total: refunds non-cash money paid above the net total as
// planNonCashRefunds plans it, each refund in that payment's own (open) shift.
NonCashReconciliation reconcileOrderNonCashRefundsTx(const SalesDeps& d, int64_t licenseID, model::Order order);

// After an edit lowered the total and non-cash money above it was refunded: the cash still
// paid above the net total goes back as refunds of the cash payments, newest first, each at
// most what is left of it, in that payment's own (open) shift, with the drawer leg of a cash
// refund. What an edit hands back is so a reversal of the payment it comes from, whatever
// the method: a later refund, void or edit of that payment gives back only what is left of
// it, and every figure by method counts only what the shop kept.
NonCashReconciliation reconcileOrderCashGiveBackTx(const SalesDeps& d, int64_t licenseID, model::Order order);

// syncShiftAggregates over the deps' repositories, for each distinct non-empty shift.
void syncShifts(const SalesDeps& d, int64_t licenseID, const std::vector<std::string>& shiftIDs);

// ---- credit ledger and tables ----------------------------------------------------------------

// Charges the order's customer for a completed credit payment, and gives a refund or void of
// one back to the customer it was charged to. Other payments change nothing.
void recordOrderCreditTx(const SalesDeps& d, int64_t licenseID, const model::Order& order,
                         const model::Payment& payment);

// Keeps the tables in step with the saved order: the previous table (when the order left it)
// is released or handed on; an open in-shop order occupies its table; any other order on a
// table it holds releases or hands it on.
void syncOrderTable(const SalesDeps& d, int64_t licenseID, const model::Order& order,
                    const std::optional<std::string>& previousTableID);

// Hands the table to the oldest other open in-shop order on it, else frees it; either only
// while the leaving order is the table's current order.
void releaseOrRepointTable(const SalesDeps& d, int64_t licenseID, const std::string& tableID,
                           const std::string& orderID);

// ---- recomputation ----------------------------------------------------------------------------

// Re-reads the order with its relations, recomputes its totals, refunded and net amounts,
// refund status and payment state, saves it and returns it.
model::Order recalculateOrderState(const SalesDeps& d, int64_t licenseID, const std::string& orderID);

// The error of an idempotency key reused with another request or on another order.
inline constexpr const char* kIdempotencyConflict = "idempotency key was already used for a different request";

// The answer (404) to an operation on an order that is not in the account, whether it does not
// exist or belongs to another: the same on every route that names the order, reads and writes
// alike. Records an operation meets on its way (a shift, a product, a line) keep their own
// refusals.
inline constexpr const char* kOrderNotFound = "Order not found";

}  // namespace pos::service
