#include "service/sales/order_settlement.h"

#include <algorithm>
#include <map>
#include <set>

#include "model/shift.h"
#include "model/table.h"
#include "repository/customers/customer_repository.h"
#include "service/sales/order_pricing.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace order_settlement {

constexpr const char* kTooLarge = "payment totals are too large";
constexpr const char* kAutoAdjustNote = "Automatic cash adjustment after order settlement update";
constexpr const char* kAutoRefundNote = "Automatic refund after order total update";

bool IsCompleted(const model::Payment& p) { return p.Status == model::kPaymentStatusCompleted; }
bool IsCash(const model::Payment& p) { return p.PaymentMethod == model::kPaymentMethodCash; }

int64_t AtLeastZero(int64_t v) { return v < 0 ? 0 : v; }

// Newest first: later paidAt, then later createdAt; the sort is stable, so equal rows keep
// their order in the list.
void SortNewestFirst(std::vector<const model::Payment*>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const model::Payment* a, const model::Payment* b) {
    if (a->PaidAt != b->PaidAt) return a->PaidAt > b->PaidAt;
    return a->CreatedAt > b->CreatedAt;
  });
}

// Writes the refund of `share` of a payment that an edit below what was paid hands back: a
// refund row against the payment, in the payment's own shift (which must be open), with the
// customer's credit given back and, for cash, the drawer leg of a cash refund.
void WriteEditRefund(const SalesDeps& d, int64_t licenseID, const model::Order& order, const model::Payment& row,
                     int64_t share) {
  ensureShiftOpen(d, licenseID, row.ShiftID);
  model::Payment refund;
  refund.OrderID = order.ID;
  refund.LicenseID = licenseID;
  refund.Amount = share;
  refund.PaymentMethod = row.PaymentMethod;
  refund.Status = model::kPaymentStatusCompleted;
  refund.Kind = model::kPaymentKindRefund;
  refund.PaidAt = refund.CreatedAt = StampInShift(d, row.ShiftID, {order.CreatedAt, row.PaidAt, row.CreatedAt});
  refund.ShiftID = row.ShiftID;
  if (row.TakenByUserID && !row.TakenByUserID->empty()) refund.TakenByUserID = row.TakenByUserID;
  else if (!order.OpenedByUserID.empty()) refund.TakenByUserID = order.OpenedByUserID;
  refund.ReversedPaymentID = row.ID;
  refund.Note = std::string(kAutoRefundNote);
  refund.Reason = std::string(kAutoRefundNote);
  d.payments->Create(refund);
  recordOrderCreditTx(d, licenseID, order, refund);
  if (IsCash(refund))
    recordShiftMovement(d, refund.ShiftID, licenseID, model::kCashMovementRefund, model::kCashPurposeRefund, share,
                        refund.ID, refund.TakenByUserID, order.OpenedByUserID, refund.Note, {refund.PaidAt});
}

}  // namespace order_settlement

SalesDeps SalesDeps::Over(std::shared_ptr<db::Database> db, const TimeSource& clock) {
  SalesDeps d;
  d.db = db;
  d.orders = std::make_shared<repository::OrderRepository>(db, clock);
  d.payments = std::make_shared<repository::PaymentRepository>(db, clock);
  d.refunds = std::make_shared<repository::OrderRefundRepository>(db, clock);
  d.shifts = std::make_shared<repository::ShiftRepository>(db, clock);
  d.tables = std::make_shared<repository::TableRepository>(db, clock);
  d.shiftTotals = std::make_shared<repository::ShiftPaymentTotals>(db);
  d.kitchen = std::make_shared<NoKitchenOutputs>();
  d.reads = std::make_shared<db::ReadConnections>(db);
  d.clock = &clock;
  return d;
}

// ---- stamps ----------------------------------------------------------------------------------

Time StampAfter(const SalesDeps& d, std::initializer_list<Time> belongsTo) {
  Time at = d.clock->Now();
  for (Time t : belongsTo)
    if (at < t) at = t;
  return at;
}

Time StampInShift(const SalesDeps& d, const std::string& shiftID, std::initializer_list<Time> belongsTo) {
  return d.shifts->NotBeforeOpening(shiftID, StampAfter(d, belongsTo));
}

// ---- payment state ------------------------------------------------------------------------

SettlementSummary summarizeCompletedPayments(const std::vector<model::Payment>& rows) {
  SettlementSummary s;
  int64_t cash = 0, nonCash = 0, change = 0;
  for (const auto& p : rows) {
    if (!order_settlement::IsCompleted(p)) continue;
    const bool isCash = order_settlement::IsCash(p);
    const int64_t drawer = p.TenderAmount ? *p.TenderAmount : p.Amount;
    if (p.Kind == model::kPaymentKindPayment) {
      s.PaidTotal = CheckedAdd(s.PaidTotal, p.Amount, order_settlement::kTooLarge);
      if (isCash) {
        cash = CheckedAdd(cash, drawer, order_settlement::kTooLarge);
        change = CheckedAdd(change, p.ChangeAmount, order_settlement::kTooLarge);
      } else {
        nonCash = CheckedAdd(nonCash, p.Amount, order_settlement::kTooLarge);
      }
    } else if (p.Kind == model::kPaymentKindRefund) {
      s.RefundedTotal = CheckedAdd(s.RefundedTotal, p.Amount, order_settlement::kTooLarge);
      if (isCash) cash = CheckedSub(cash, p.Amount, order_settlement::kTooLarge);
      else nonCash = CheckedSub(nonCash, p.Amount, order_settlement::kTooLarge);
    } else if (p.Kind == model::kPaymentKindVoid) {
      s.VoidedTotal = CheckedAdd(s.VoidedTotal, p.Amount, order_settlement::kTooLarge);
      if (isCash) {
        cash = CheckedSub(cash, drawer, order_settlement::kTooLarge);
        change = CheckedSub(change, p.ChangeAmount, order_settlement::kTooLarge);
      } else {
        nonCash = CheckedSub(nonCash, p.Amount, order_settlement::kTooLarge);
      }
    }
  }
  s.NetPaid =
      order_settlement::AtLeastZero(CheckedSub(CheckedSub(s.PaidTotal, s.RefundedTotal, order_settlement::kTooLarge),
                                               s.VoidedTotal, order_settlement::kTooLarge));
  s.CashHeld = order_settlement::AtLeastZero(cash);
  s.NonCashNet = order_settlement::AtLeastZero(nonCash);
  s.ChangeTotal = order_settlement::AtLeastZero(change);
  return s;
}

void applyOrderPaymentState(model::Order& order, const SettlementSummary& s, Time now) {
  order.PaidAmount = s.NetPaid;
  if (order.NetTotalAmount < 0) order.NetTotalAmount = 0;
  if (order.Status == model::kOrderStatusVoided) {
    order.PaymentStatus = model::kOrderPaymentStatusVoided;
    order.BalanceAmount = 0;
    order.ChangeAmount = 0;
    return;
  }
  if (order.NetTotalAmount > 0) {
    // Cash beyond the part of the net total that non-cash money leaves uncovered: the change
    // handed back from the tenders, plus whatever cash was paid above a total that an edit
    // lowered since. All of it goes back to the customer, whether or not the payment itself
    // had change; keeping the payments' change alone would leave that overpayment in the
    // drawer, where no refund can reach it.
    const int64_t cashDue =
        order_settlement::AtLeastZero(CheckedSub(order.NetTotalAmount, s.NonCashNet, order_settlement::kTooLarge));
    order.ChangeAmount =
        order_settlement::AtLeastZero(CheckedSub(s.CashHeld, cashDue, order_settlement::kTooLarge));
    if (order.PaidAmount < order.NetTotalAmount) {
      if (order.Status == model::kOrderStatusCompleted) {
        order.Status = model::kOrderStatusOpen;
        order.EndTime.reset();
      }
      if (order.PaidAmount < 1) {
        order.PaymentStatus = model::kOrderPaymentStatusUnpaid;
        order.BalanceAmount = order.NetTotalAmount;
      } else {
        order.PaymentStatus = model::kOrderPaymentStatusPartiallyPaid;
        order.BalanceAmount = order.NetTotalAmount - order.PaidAmount;
      }
      // Change handed back on a part payment (a note larger than the share paid) is known
      // from its row; the drawer must show it out now, not only once the order is settled.
      order.ChangeAmount = s.ChangeTotal;
      return;
    }
    order.PaymentStatus = model::kOrderPaymentStatusPaid;
    if (order.Status != model::kOrderStatusCancelled) order.Status = model::kOrderStatusCompleted;
    order.BalanceAmount = 0;
  } else {
    order.BalanceAmount = 0;
    order.ChangeAmount = 0;
    if (order.RefundedAmount >= 1 && s.PaidTotal >= 1)
      order.PaymentStatus = model::kOrderPaymentStatusRefunded;
    else if (order.Status == model::kOrderStatusCompleted && order.GrandTotal == 0)
      order.PaymentStatus = model::kOrderPaymentStatusPaid;
    else
      order.PaymentStatus = model::kOrderPaymentStatusUnpaid;
  }
  if (!order.EndTime) order.EndTime = now;
}

const model::Payment* latestCompletedCashPayment(const std::vector<model::Payment>& rows) {
  const model::Payment* best = nullptr;
  for (const auto& p : rows) {
    if (!order_settlement::IsCompleted(p) || p.Kind != model::kPaymentKindPayment || !order_settlement::IsCash(p))
      continue;
    if (!best || p.PaidAt > best->PaidAt || (p.PaidAt == best->PaidAt && p.CreatedAt > best->CreatedAt)) best = &p;
  }
  return best;
}

int64_t refundableRemainder(const model::Payment& payment, const std::vector<model::Payment>& rows) {
  if (!order_settlement::IsCompleted(payment) || payment.Kind != model::kPaymentKindPayment) return 0;
  int64_t left = payment.Amount;
  for (const auto& r : rows) {
    if (!order_settlement::IsCompleted(r) || (r.Kind != model::kPaymentKindRefund && r.Kind != model::kPaymentKindVoid))
      continue;
    if (r.ReversedPaymentID && *r.ReversedPaymentID == payment.ID)
      left = CheckedSub(left, r.Amount, order_settlement::kTooLarge);
  }
  return left;
}

// ---- shifts and drawer cash ---------------------------------------------------------------

void ensureShiftOpen(const SalesDeps& d, int64_t licenseID, const std::string& shiftID, const ShiftActor* actor) {
  // Only the two columns the check needs: a busy shift carries many movements.
  std::optional<std::pair<std::string, std::string>> shift;
  d.db->QueryRow("SELECT staff_id, status FROM shifts WHERE id = ? AND license_id = ?", {shiftID, licenseID},
                 [&](const db::Row& r) { shift.emplace(r.Text(0), r.Text(1)); });
  if (!shift) throw NotFoundError();
  if (actor && !actor->AnyShift && shift->first != actor->StaffID) throw StatusError(403, kForbidden);
  if (shift->second != model::kShiftStatusOpen) Fail("shift is not open");
}

void recordShiftMovement(const SalesDeps& d, const std::string& shiftID, int64_t licenseID, const std::string& type,
                         const std::string& purpose, int64_t amount, const std::string& referenceID,
                         const std::optional<std::string>& takenBy, const std::string& fallbackStaffID,
                         const std::optional<std::string>& note, std::initializer_list<Time> belongsTo) {
  std::string creator = takenBy && !takenBy->empty() ? *takenBy : fallbackStaffID;
  if (creator.empty()) Fail("created by ID is required for cash movement");
  // A clock set back since the order was taken would put the drawer's leg before it; the
  // shift's repository keeps every movement from coming before the shift opened.
  const Time at = StampAfter(d, belongsTo);
  model::CashMovement m;
  m.ShiftID = shiftID;
  m.LicenseID = licenseID;
  m.Type = ToLower(type);
  m.Purpose = purpose;
  m.Amount = amount;
  m.ReferenceID = referenceID;
  m.Note = note;
  m.CreatedByID = creator;
  m.CreatedAt = at;
  d.shifts->AddCashMovement(m);
}

int64_t changeHandedOutForOrder(db::Database& db, const std::string& orderID) {
  return repository::SumMoney(
      db,
      "SELECT COALESCE(SUM(CASE type WHEN 'cash_out' THEN amount WHEN 'cash_in' THEN -amount ELSE 0 END), 0) "
      "FROM cash_movements WHERE reference_id = ?",
      {orderID}, order_settlement::kTooLarge);
}

std::vector<model::Payment> settlementRows(db::Database& db, const model::Order& order) {
  std::vector<model::Payment> rows = order.Payments.value_or(std::vector<model::Payment>{});
  std::vector<const model::Payment*> cashPayments;
  int64_t tendersChange = 0;
  for (const auto& p : rows) {
    if (!order_settlement::IsCompleted(p) || p.Kind != model::kPaymentKindPayment || !order_settlement::IsCash(p))
      continue;
    cashPayments.push_back(&p);
    tendersChange = CheckedAdd(tendersChange, p.ChangeAmount, order_settlement::kTooLarge);
  }
  if (cashPayments.empty()) return rows;
  // The tenders' change is the only change a drawer owes: any cash handed out beyond it was
  // part of the payments themselves, given back when an edit lowered the total.
  int64_t givenBack = CheckedSub(changeHandedOutForOrder(db, order.ID), tendersChange, order_settlement::kTooLarge);
  if (givenBack <= 0) return rows;
  order_settlement::SortNewestFirst(cashPayments);
  std::vector<model::Payment> reversals;
  for (const model::Payment* p : cashPayments) {
    if (givenBack <= 0) break;
    const int64_t share = std::min(refundableRemainder(*p, rows), givenBack);
    if (share <= 0) continue;
    model::Payment r;
    r.OrderID = order.ID;
    r.LicenseID = order.LicenseID;
    r.Amount = share;
    r.PaymentMethod = model::kPaymentMethodCash;
    r.Status = model::kPaymentStatusCompleted;
    r.Kind = model::kPaymentKindRefund;
    r.ReversedPaymentID = p->ID;
    r.ShiftID = p->ShiftID;
    r.PaidAt = r.CreatedAt = p->PaidAt;
    reversals.push_back(std::move(r));
    givenBack -= share;
  }
  rows.insert(rows.end(), std::make_move_iterator(reversals.begin()), std::make_move_iterator(reversals.end()));
  return rows;
}

int64_t recordedOrderCashAdjustment(const SalesDeps& d, const model::Order& order) {
  // Every shift's movements count: change booked in one drawer is not owed again by the next
  // one that takes a payment for the order.
  int64_t tendersChange = 0, takenBack = 0;
  if (order.Payments)
    for (const auto& p : *order.Payments) {
      if (!order_settlement::IsCompleted(p) || !order_settlement::IsCash(p)) continue;
      if (p.Kind == model::kPaymentKindPayment)
        tendersChange = CheckedAdd(tendersChange, p.ChangeAmount, order_settlement::kTooLarge);
      // A voided cash payment takes its change back into the drawer of the void (a cash_in
      // that references the void row). That change is no longer handed out, so it leaves the
      // figure; otherwise a later payment on the order would find its change already "given".
      else if (p.Kind == model::kPaymentKindVoid && p.ChangeAmount > 0)
        takenBack = CheckedAdd(takenBack, p.ChangeAmount, order_settlement::kTooLarge);
    }
  const int64_t handedOut = std::min(changeHandedOutForOrder(*d.db, order.ID), tendersChange);
  return order_settlement::AtLeastZero(CheckedSub(handedOut, takenBack, order_settlement::kTooLarge));
}

std::string reconcileOrderCashAdjustmentTx(const SalesDeps& d, int64_t licenseID, const model::Order& order) {
  if (order.Status == model::kOrderStatusVoided || !order.Payments) return "";
  const model::Payment* latest = latestCompletedCashPayment(*order.Payments);
  if (!latest) return "";
  std::string shiftID = !latest->ShiftID.empty() ? latest->ShiftID : order.ShiftID;
  if (shiftID.empty()) Fail("shift ID is required for cash adjustment");
  const int64_t recorded = recordedOrderCashAdjustment(d, order);
  if (recorded == order.ChangeAmount) return "";
  ensureShiftOpen(d, licenseID, shiftID);
  const bool grew = order.ChangeAmount > recorded;
  const int64_t amount = grew ? order.ChangeAmount - recorded : recorded - order.ChangeAmount;
  recordShiftMovement(d, shiftID, licenseID, grew ? model::kCashMovementCashOut : model::kCashMovementCashIn,
                      model::kCashPurposeOrderChange, amount, order.ID, latest->TakenByUserID, order.OpenedByUserID,
                      std::string(order_settlement::kAutoAdjustNote), {order.CreatedAt, latest->PaidAt});
  return shiftID;
}

NonCashRefundPlan planNonCashRefunds(const std::vector<model::Payment>& rows, int64_t netTotal) {
  NonCashRefundPlan plan;
  const SettlementSummary s = summarizeCompletedPayments(rows);
  int64_t excess = CheckedSub(s.NonCashNet, netTotal, order_settlement::kTooLarge);
  if (excess <= 0) return plan;

  std::map<std::string, int64_t> netByMethod;
  std::vector<const model::Payment*> candidates;
  for (const auto& p : rows) {
    if (!order_settlement::IsCompleted(p) || order_settlement::IsCash(p)) continue;
    int64_t& net = netByMethod[p.PaymentMethod];
    if (p.Kind == model::kPaymentKindPayment) {
      net = CheckedAdd(net, p.Amount, order_settlement::kTooLarge);
      candidates.push_back(&p);
    } else if (p.Kind == model::kPaymentKindRefund || p.Kind == model::kPaymentKindVoid) {
      net = CheckedSub(net, p.Amount, order_settlement::kTooLarge);
    }
  }
  order_settlement::SortNewestFirst(candidates);

  for (const model::Payment* row : candidates) {
    if (excess <= 0) break;
    int64_t& methodNet = netByMethod[row->PaymentMethod];
    // What is still left of this payment, not its original amount: a payment that earlier
    // refunds already took back must not be refunded a second time.
    const int64_t left = refundableRemainder(*row, rows);
    const int64_t share = std::min({methodNet, left, excess});
    if (share <= 0) continue;
    plan.shares.push_back({row, share});
    methodNet -= share;
    excess -= share;
  }
  plan.unplaced = std::max<int64_t>(excess, 0);
  return plan;
}

NonCashReconciliation reconcileOrderNonCashRefundsTx(const SalesDeps& d, int64_t licenseID, model::Order order) {
  NonCashReconciliation out;
  const std::vector<model::Payment> rows = order.Payments.value_or(std::vector<model::Payment>{});
  const NonCashRefundPlan plan = planNonCashRefunds(rows, order.NetTotalAmount);
  if (plan.shares.empty() && plan.unplaced == 0) {
    out.order = std::move(order);
    return out;
  }
  if (plan.unplaced > 0) Fail("unable to reconcile non-cash overpayment for updated order");

  std::set<std::string> touched;
  for (const auto& [row, share] : plan.shares) {
    order_settlement::WriteEditRefund(d, licenseID, order, *row, share);
    if (!row->ShiftID.empty()) touched.insert(row->ShiftID);
  }
  out.order = recalculateOrderState(d, licenseID, order.ID);
  out.shiftIDs.assign(touched.begin(), touched.end());
  return out;
}

NonCashReconciliation reconcileOrderCashGiveBackTx(const SalesDeps& d, int64_t licenseID, model::Order order) {
  NonCashReconciliation out;
  const std::vector<model::Payment> rows = settlementRows(*d.db, order);
  const SettlementSummary s = summarizeCompletedPayments(rows);
  int64_t over = CheckedSub(s.NetPaid, std::max<int64_t>(order.NetTotalAmount, 0), order_settlement::kTooLarge);
  if (over <= 0 || order.Status == model::kOrderStatusVoided) {
    out.order = std::move(order);
    return out;
  }
  std::vector<const model::Payment*> cashPayments;
  for (const auto& p : rows)
    if (order_settlement::IsCompleted(p) && p.Kind == model::kPaymentKindPayment && order_settlement::IsCash(p))
      cashPayments.push_back(&p);
  order_settlement::SortNewestFirst(cashPayments);
  std::set<std::string> touched;
  for (const model::Payment* row : cashPayments) {
    if (over <= 0) break;
    const int64_t share = std::min(refundableRemainder(*row, rows), over);
    if (share <= 0) continue;
    order_settlement::WriteEditRefund(d, licenseID, order, *row, share);
    if (!row->ShiftID.empty()) touched.insert(row->ShiftID);
    over -= share;
  }
  // Non-cash money above the total was refunded first, so what is left is cash; a payment
  // row that no rule here can reach is a fault, not a sale to keep.
  if (over > 0) Fail("unable to reconcile overpayment for updated order");
  out.order = recalculateOrderState(d, licenseID, order.ID);
  out.shiftIDs.assign(touched.begin(), touched.end());
  return out;
}

void syncShifts(const SalesDeps& d, int64_t licenseID, const std::vector<std::string>& shiftIDs) {
  std::set<std::string> done;
  for (const auto& id : shiftIDs) {
    if (id.empty() || !done.insert(id).second) continue;
    syncShiftAggregates(*d.shifts, *d.shiftTotals, licenseID, id);
  }
}

// ---- credit ledger and tables ----------------------------------------------------------------

void recordOrderCreditTx(const SalesDeps& d, int64_t licenseID, const model::Order& order,
                         const model::Payment& payment) {
  if (payment.PaymentMethod != model::kPaymentMethodCredit || !order_settlement::IsCompleted(payment)) return;
  const std::string entryID = "order-payment:" + payment.ID;
  if (payment.Kind == model::kPaymentKindPayment) {
    std::string customer = Trim(order.CustomerID.value_or(""));
    if (customer.empty()) Fail("select a customer to use their wallet");
    const int64_t after =
        repository::AdjustCustomerBalanceForPayment(d.db, customer, licenseID, CheckedSub(0, payment.Amount), entryID);
    // What the wallet held pays first and the rest is owed from now on. The split is kept with
    // the payment, so that every later reading of the sale names the two as the till did.
    const int64_t fromWallet = std::clamp<int64_t>(CheckedAdd(after, payment.Amount), 0, payment.Amount);
    d.db->Exec("UPDATE payments SET wallet_amount = ? WHERE id = ? AND license_id = ?",
               {fromWallet, payment.ID, licenseID});
    return;
  }
  if (!payment.ReversedPaymentID) return;
  // The reversal goes back to whoever the original charge was booked on, even when the order
  // has changed customer since; a charge booked before this ledger existed is left alone.
  std::optional<std::pair<std::string, int64_t>> charge;
  d.db->QueryRow("SELECT customer_id, amount FROM balance_entries WHERE id = ? AND license_id = ?",
                 {"order-payment:" + *payment.ReversedPaymentID, licenseID},
                 [&](const db::Row& r) { charge.emplace(r.Text(0), r.Int(1)); });
  if (!charge) return;
  const int64_t amount = charge->second < 0 ? payment.Amount : CheckedSub(0, payment.Amount);
  // The customer as stored: one deleted since still gets back what their wallet paid.
  repository::AdjustCustomerBalanceForPayment(d.db, charge->first, licenseID, amount, entryID,
                                              repository::CustomerRows::kDeletedToo);
}

void releaseOrRepointTable(const SalesDeps& d, int64_t licenseID, const std::string& tableID,
                           const std::string& orderID) {
  // Only an open in-shop order can hold a table, so only such an order can take it over.
  auto next = d.db->QueryText(
      "SELECT id FROM orders WHERE +license_id = ? AND table_id = ? AND id <> ? AND status IN ('open', 'in_progress') "
      "AND order_type = 'in_shop' AND deleted_at IS NULL ORDER BY start_time, rowid LIMIT 1",
      {licenseID, tableID, orderID});
  if (!next) d.tables->ReleaseTable(licenseID, tableID, orderID);
  else d.tables->RepointCurrentOrder(licenseID, tableID, orderID, *next);
}

void syncOrderTable(const SalesDeps& d, int64_t licenseID, const model::Order& order,
                    const std::optional<std::string>& previousTableID) {
  const std::string table = order.TableID.value_or("");
  if (previousTableID && !previousTableID->empty() && table != *previousTableID)
    releaseOrRepointTable(d, licenseID, *previousTableID, order.ID);
  if (table.empty()) return;
  const bool holds = order.OrderType == model::kOrderTypeInShop &&
                     (order.Status == model::kOrderStatusOpen || order.Status == model::kOrderStatusInProgress);
  if (holds)
    d.tables->OccupyTable(licenseID, table, order.ID, order.OpenedByUserID, order.StartTime);
  else
    // Finished, cancelled or voided, or no longer an in-shop order: a table this order holds
    // goes to the next party on it or becomes free. A table it does not hold is not touched.
    releaseOrRepointTable(d, licenseID, table, order.ID);
}

// ---- recomputation ----------------------------------------------------------------------------

model::Order recalculateOrderState(const SalesDeps& d, int64_t licenseID, const std::string& orderID) {
  model::Order order = d.orders->GetByID(licenseID, orderID);
  calculateOrderTotals(d.db, order);
  const int64_t refunded = d.refunds->SumByOrder(licenseID, orderID).TotalAmount;
  order.RefundedAmount = refunded;
  if (refunded >= order.GrandTotal && order.GrandTotal > 0) order.RefundStatus = model::kOrderRefundStatusFull;
  else if (refunded <= 0) order.RefundStatus = model::kOrderRefundStatusNone;
  else order.RefundStatus = model::kOrderRefundStatusPartial;
  order.NetTotalAmount =
      order_settlement::AtLeastZero(CheckedSub(order.GrandTotal, refunded, order_settlement::kTooLarge));
  // The payments loaded with the order are every row of the order, as ListByOrder gives them.
  applyOrderPaymentState(order, summarizeCompletedPayments(settlementRows(*d.db, order)),
                         StampAfter(d, {order.CreatedAt}));
  d.orders->Update(licenseID, order);
  return order;
}

}  // namespace pos::service
