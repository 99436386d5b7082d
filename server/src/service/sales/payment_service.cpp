#include "service/sales/payment_service.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "model/shift.h"
#include "service/catalog/inventory_service.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace payment_service {

constexpr const char* kTooLarge = "refund amount is too large";

bool IsPaymentMethod(const std::string& m) {
  static const char* const methods[] = {model::kPaymentMethodCash,     model::kPaymentMethodCard,
                                        model::kPaymentMethodBank,     model::kPaymentMethodCredit,
                                        model::kPaymentMethodWallet,   model::kPaymentMethodGiftCard,
                                        model::kPaymentMethodThirdParty};
  return std::any_of(std::begin(methods), std::end(methods), [&](const char* x) { return m == x; });
}

std::string Opt(const std::optional<std::string>& s) { return s.value_or(""); }

[[noreturn]] void Conflict() { throw StatusError(409, kIdempotencyConflict); }

// Whether a stored payment row is the answer to this payment request. A cash amount above the
// open balance is stored as the balance, with the amount as tender when none was given, so
// that form of the same request matches too: an amount sent without a tender, or equal to its
// tender (the cash handed over typed as the amount). Any other larger amount under the same
// tender cannot be told apart from another request and is a conflict.
bool SameRequest(const model::Payment& row, const model::Payment& req) {
  if (row.Kind != model::kPaymentKindPayment || row.PaymentMethod != req.PaymentMethod || row.ShiftID != req.ShiftID ||
      Opt(row.TakenByUserID) != Opt(req.TakenByUserID) || Opt(row.TransactionRef) != Opt(req.TransactionRef) ||
      Opt(row.Note) != Opt(req.Note))
    return false;
  if (req.PaymentMethod != model::kPaymentMethodCash) return row.Amount == req.Amount;
  if (row.Amount == req.Amount && row.TenderAmount == req.TenderAmount) return true;
  if (req.TenderAmount && *req.TenderAmount != req.Amount) return false;
  return row.Amount < req.Amount && row.TenderAmount == req.Amount;
}

// Item shares are value x quantity / sold quantity with the fraction dropped; computed in
// 128 bits so that no intermediate product can overflow.
int64_t Share(int64_t value, int64_t quantity, int64_t soldQuantity) {
  if (value <= 0 || soldQuantity <= 0) return 0;
  __int128 v = static_cast<__int128>(value) * quantity / soldQuantity;
  if (v > INT64_MAX) throw OverflowError(kTooLarge);
  return static_cast<int64_t>(v);
}

// The tax an amount refund gives back: its share of the order's tax. Shares are taken on the
// running total of refunds (what all refunds so far, this one included, give back of the grand
// total, times the tax, over the grand total, less the tax earlier refunds took), so that the
// remainders fall to the later refunds and refunds of the whole grand total give back exactly
// the whole tax.
int64_t AmountRefundTax(const model::Order& order, int64_t amount, const repository::RefundTotals& earlier) {
  const int64_t grand = order.GrandTotal, tax = order.TaxAmount;
  if (grand <= 0 || tax <= 0 || amount <= 0) return 0;
  const __int128 refunded = std::min<__int128>(static_cast<__int128>(earlier.TotalAmount) + amount, grand);
  const __int128 due = refunded * tax / grand;
  __int128 share = due - std::max<int64_t>(earlier.TaxAmount, 0);
  share = std::min<__int128>(share, std::min<int64_t>(amount, tax));
  return share > 0 ? static_cast<int64_t>(share) : 0;
}

// The value of an item line before order-level discount and rounding: tax included once.
int64_t LineValue(const model::OrderItem& it, bool inclusive) {
  int64_t v = inclusive ? it.Total : CheckedAdd(it.Total, std::max<int64_t>(it.TaxAmount, 0), kTooLarge);
  return std::max<int64_t>(CheckedSub(v, std::max<int64_t>(it.DiscountAmount, 0), kTooLarge), 0);
}

// How returned lines are valued: the way the order was priced, and whether the order charged
// less than its lines (a discount or a downward rounding), by payable over the lines' value.
struct Charged {
  bool inclusive = false;
  bool scaled = false;
  int64_t payable = 0, itemsValue = 0;
};

// A line's figures for some of its units.
struct Returned {
  int64_t subtotal = 0, tax = 0, discount = 0, total = 0;
};

// What a line gives back once `units` of its units have come back in all: each figure its
// share of the line's, the fraction dropped. A return gives these less what earlier returns of
// the line gave, so the remainders fall to the later returns and the return of the last unit
// gives back exactly what is left of the line.
Returned ReturnedOfLine(const model::OrderItem& it, int64_t units, const Charged& charged) {
  Returned r;
  r.subtotal = Share(it.Total, units, it.Quantity);
  r.tax = Share(it.TaxAmount, units, it.Quantity);
  r.discount = Share(it.DiscountAmount, units, it.Quantity);
  int64_t total = charged.inclusive ? CheckedSub(r.subtotal, r.discount, kTooLarge)
                                    : CheckedSub(CheckedAdd(r.subtotal, r.tax, kTooLarge), r.discount, kTooLarge);
  total = std::max<int64_t>(total, 0);
  if (charged.scaled) total = static_cast<int64_t>(static_cast<__int128>(total) * charged.payable / charged.itemsValue);
  r.total = total;
  return r;
}

}  // namespace payment_service

// ---- shared steps --------------------------------------------------------------------------------

int64_t refundableBalance(const std::vector<model::Payment>& rows) {
  int64_t total = 0;
  for (const auto& p : rows) {
    int64_t left = refundableRemainder(p, rows);
    if (left > 0) total = CheckedAdd(total, left, payment_service::kTooLarge);
  }
  return total;
}

std::vector<paymentAllocation> allocateRefundPayments(const std::vector<model::Payment>& rows, int64_t amount) {
  std::vector<const model::Payment*> candidates;
  for (const auto& p : rows)
    if (refundableRemainder(p, rows) > 0) candidates.push_back(&p);
  std::stable_sort(candidates.begin(), candidates.end(), [](const model::Payment* a, const model::Payment* b) {
    if (a->PaidAt != b->PaidAt) return a->PaidAt > b->PaidAt;
    return a->CreatedAt > b->CreatedAt;
  });
  std::vector<paymentAllocation> out;
  for (const model::Payment* p : candidates) {
    if (amount <= 0) break;
    const int64_t take = std::min(refundableRemainder(*p, rows), amount);
    out.push_back({*p, take});
    amount -= take;
  }
  if (amount > 0) Fail("refund amount exceeds refundable balance");
  return out;
}

model::Order addPaymentTx(const SalesDeps& d, int64_t licenseID, const std::string& orderID, model::Payment& payment,
                          const ShiftActor* actor) {
  model::Order order = NotFoundAs(kOrderNotFound, [&] { return d.orders->GetByID(licenseID, orderID); });
  payment.PaymentMethod = ToLower(Trim(payment.PaymentMethod));
  if (!payment_service::IsPaymentMethod(payment.PaymentMethod)) Fail("invalid payment method");
  if (order.Status == model::kOrderStatusVoided || order.Status == model::kOrderStatusCancelled ||
      order.Status == model::kOrderStatusCompleted)
    Fail("cannot add payment to order in '" + order.Status + "' status");
  if (order.PaymentStatus == model::kOrderPaymentStatusPaid) Fail("order is already fully paid");
  ensureShiftOpen(d, licenseID, payment.ShiftID, actor);

  if (payment.SettleRemaining) {
    payment.Amount = order.BalanceAmount;
    if (order.BalanceAmount == 0 && order.NetTotalAmount == 0 && order.GrandTotal == 0) {
      // Nothing to pay: the order is settled without a payment row.
      order.Status = model::kOrderStatusCompleted;
      order.PaymentStatus = model::kOrderPaymentStatusPaid;
      order.EndTime = StampAfter(d, {order.CreatedAt});
      d.orders->Update(licenseID, order);
      syncOrderInventoryTx(*d.db, licenseID, order.ID, d.clock->Now());
      d.kitchen->syncKitchenOutputsForOrderTx(*d.db, licenseID, order.ID);
      syncOrderTable(d, licenseID, order, order.TableID);
      return order;
    }
  }
  if (payment.Amount <= 0) Fail("payment amount must be greater than 0");
  CheckAtMost("amount", payment.Amount, kMaxAmount);
  CheckTextLength("transactionRef", payment.TransactionRef, kMaxCodeLength);
  CheckTextLength("note", payment.Note, kMaxNoteLength);
  CheckTextLength("idempotencyKey", payment.IdempotencyKey, kMaxCodeLength);

  const bool cash = payment.PaymentMethod == model::kPaymentMethodCash;
  if (!cash) {
    payment.TenderAmount.reset();
    payment.ChangeAmount = 0;
  } else {
    if (payment.TenderAmount) {
      CheckAtMost("tenderAmount", *payment.TenderAmount, kMaxAmount);
      if (*payment.TenderAmount < payment.Amount) Fail("cash tender amount cannot be less than the payment amount");
    }
    // Cash above the open balance: what was handed over is the tender and the rest is change.
    // The row holds only what the order kept, so its change is always tender minus amount and
    // a later refund or void of it gives back what the customer paid, never the change too.
    if (payment.Amount > order.BalanceAmount && order.BalanceAmount >= 1) {
      if (!payment.TenderAmount) payment.TenderAmount = payment.Amount;
      payment.Amount = order.BalanceAmount;
    }
    payment.ChangeAmount = payment.TenderAmount ? *payment.TenderAmount - payment.Amount : 0;
  }
  if (!cash && payment.Amount > order.BalanceAmount)
    Fail("non-cash payment amount cannot exceed the remaining balance");

  payment.OrderID = order.ID;
  payment.LicenseID = licenseID;
  payment.Kind = model::kPaymentKindPayment;
  if (payment.Status.empty()) payment.Status = model::kPaymentStatusCompleted;
  const Time at = StampInShift(d, payment.ShiftID, {order.CreatedAt});
  if (payment.PaidAt == Time{}) payment.PaidAt = at;
  if (payment.CreatedAt == Time{}) payment.CreatedAt = at;
  d.payments->Create(payment);
  recordOrderCreditTx(d, licenseID, order, payment);
  if (payment.Status == model::kPaymentStatusCompleted && cash)
    recordShiftMovement(d, payment.ShiftID, licenseID, model::kCashMovementSale, model::kCashPurposeSale,
                        payment.TenderAmount ? *payment.TenderAmount : payment.Amount, payment.ID,
                        payment.TakenByUserID, order.OpenedByUserID, payment.Note, {order.CreatedAt});

  order = recalculateOrderState(d, licenseID, order.ID);
  syncOrderInventoryTx(*d.db, licenseID, order.ID, d.clock->Now());
  d.kitchen->syncKitchenOutputsForOrderTx(*d.db, licenseID, order.ID);
  const std::string changeShift = reconcileOrderCashAdjustmentTx(d, licenseID, order);
  syncShifts(d, licenseID, {payment.ShiftID, changeShift});
  syncOrderTable(d, licenseID, order, order.TableID);
  return order;
}

// The part of a refund's record that does not depend on how it is valued.
model::OrderRefund newRefundRecord(const model::Order& order, const std::string& shiftID, const std::string& mode,
                                   const RefundOrderInput& in) {
  model::OrderRefund r;
  r.OrderID = order.ID;
  r.LicenseID = order.LicenseID;
  r.ShiftID = shiftID;
  r.CreatedByUserID = in.CreatedByUserID;
  r.Mode = mode;
  r.Status = model::kPaymentStatusCompleted;
  r.Reason = Trim(in.Reason);
  r.Note = in.Note;
  r.IdempotencyKey = Trim(in.IdempotencyKey);
  return r;
}

model::OrderRefund buildItemRefund(const model::Order& order, const std::string& shiftID,
                                   repository::OrderRefundRepository& refunds, const std::string& taxMethod,
                                   const RefundOrderInput& in) {
  if (in.Items.empty()) Fail("at least one item is required for item return refunds");
  model::OrderRefund r = newRefundRecord(order, shiftID, model::kOrderRefundModeItemReturn, in);

  const bool inclusive = taxMethod == model::kTaxMethodInclusive;
  const std::vector<model::OrderItem> items = order.Items.value_or(std::vector<model::OrderItem>{});
  // What the returns of each line gave back so far: earlier refunds, then the lines of this
  // request as they are priced.
  std::unordered_map<std::string, repository::RefundLineTotals> given;
  auto givenOf = [&](const std::string& itemID) -> repository::RefundLineTotals& {
    auto it = given.find(itemID);
    if (it != given.end()) return it->second;
    return given[itemID] = refunds.SumRefundLinesByOrderItem(order.LicenseID, itemID);
  };

  // Partial returns give back the items' share of what the order actually charged: an order
  // discount or a downward cash rounding lowers every returned line in proportion. The
  // delivery fee is never part of a partial return; the last return settles it with the rest.
  int64_t itemsValue = 0;
  for (const auto& it : items)
    itemsValue = CheckedAdd(itemsValue, payment_service::LineValue(it, inclusive), payment_service::kTooLarge);
  const int64_t payable =
      std::max<int64_t>(CheckedSub(order.GrandTotal, order.DeliveryFee, payment_service::kTooLarge), 0);
  const payment_service::Charged charged{inclusive, itemsValue > 0 && payable < itemsValue, payable, itemsValue};

  for (const auto& line : in.Items) {
    auto item = std::find_if(items.begin(), items.end(), [&](const model::OrderItem& i) { return i.ID == line.OrderItemID; });
    if (item == items.end()) Fail("order item " + line.OrderItemID + " not found");
    if (line.Quantity <= 0) Fail("refund quantity must be greater than zero");
    // Earlier lines of this same request count as returned too.
    repository::RefundLineTotals& before = givenOf(item->ID);
    if (item->Quantity < CheckedAdd(line.Quantity, before.Quantity, payment_service::kTooLarge))
      Fail("refund quantity exceeds sold quantity for " + item->ProductName);

    // The line's figures once these units are back, less what its earlier returns gave.
    const payment_service::Returned upTo =
        payment_service::ReturnedOfLine(*item, before.Quantity + line.Quantity, charged);
    auto rest = [](int64_t upToNow, int64_t givenBefore) {
      return std::max<int64_t>(CheckedSub(upToNow, givenBefore, payment_service::kTooLarge), 0);
    };
    model::OrderRefundLine l;
    l.OrderItemID = item->ID;
    l.LicenseID = order.LicenseID;
    l.Quantity = line.Quantity;
    l.SubtotalAmount = rest(upTo.subtotal, before.SubtotalAmount);
    l.TaxAmount = rest(upTo.tax, before.TaxAmount);
    l.DiscountAmount = rest(upTo.discount, before.DiscountAmount);
    l.TotalAmount = rest(upTo.total, before.TotalAmount);
    l.ProductName = item->ProductName;
    l.VariantName = item->VariantName;
    before.Quantity += l.Quantity;
    before.SubtotalAmount += l.SubtotalAmount;
    before.TaxAmount += l.TaxAmount;
    before.DiscountAmount += l.DiscountAmount;
    before.TotalAmount += l.TotalAmount;
    r.SubtotalAmount = CheckedAdd(r.SubtotalAmount, l.SubtotalAmount, payment_service::kTooLarge);
    r.TaxAmount = CheckedAdd(r.TaxAmount, l.TaxAmount, payment_service::kTooLarge);
    r.DiscountAmount = CheckedAdd(r.DiscountAmount, l.DiscountAmount, payment_service::kTooLarge);
    r.TotalAmount = CheckedAdd(r.TotalAmount, l.TotalAmount, payment_service::kTooLarge);
    r.Lines.push_back(std::move(l));
  }

  // Everything still unreturned comes back now: take exactly what is left of the grand total,
  // rounding remainders included, so that all returns add up to it.
  const repository::RefundTotals earlier = refunds.SumByOrder(order.LicenseID, order.ID);
  const bool fullReturn = std::all_of(
      items.begin(), items.end(), [&](const model::OrderItem& it) { return givenOf(it.ID).Quantity == it.Quantity; });
  const int64_t left = CheckedSub(order.GrandTotal, earlier.TotalAmount, payment_service::kTooLarge);
  if (fullReturn && left > 0) r.TotalAmount = left;
  // The tax follows the money, not the lines alone: amount refunds gave back tax that no line
  // carries, so a return gives back at most the tax the order still holds, and the return that
  // takes the last of the grand total takes exactly that.
  const int64_t taxLeft =
      std::max<int64_t>(CheckedSub(order.TaxAmount, earlier.TaxAmount, payment_service::kTooLarge), 0);
  if (r.TotalAmount >= left && left > 0) r.TaxAmount = taxLeft;
  r.TaxAmount = std::min({r.TaxAmount, taxLeft, std::max<int64_t>(r.TotalAmount, 0)});
  if (r.TotalAmount <= 0) Fail("refund amount must be greater than zero");
  return r;
}

// ---- the service -------------------------------------------------------------------------------------

void PaymentService::SetSalesReportTrigger(std::shared_ptr<SalesReportTrigger> trigger) {
  std::lock_guard lock(triggerMu_);
  trigger_ = std::move(trigger);
}

void PaymentService::Touch() {
  std::shared_ptr<SalesReportTrigger> t;
  {
    std::lock_guard lock(triggerMu_);
    t = trigger_;
  }
  if (t) t->Touch();
}

model::Order PaymentService::AddPayment(int64_t licenseID, const std::string& orderID, model::Payment payment,
                                        const ShiftActor* actor) {
  if (orderID.empty()) Fail("order ID is required");
  if (payment.Amount <= 0 && !payment.SettleRemaining) Fail("payment amount must be greater than 0");
  if (payment.PaymentMethod.empty()) Fail("payment method is required");
  if (payment.ShiftID.empty()) Fail("shift ID is required");
  std::string key = Trim(payment.IdempotencyKey.value_or(""));
  if (key.empty()) payment.IdempotencyKey.reset();
  else payment.IdempotencyKey = key;

  model::Order order = d_.db->WithTx([&] {
    if (!key.empty()) {
      std::optional<model::Payment> earlier;
      try {
        earlier = d_.payments->FindByIdempotencyKey(licenseID, key);
      } catch (const NotFoundError&) {
      }
      if (earlier) {
        model::Payment asked = payment;
        asked.PaymentMethod = ToLower(Trim(asked.PaymentMethod));
        if (asked.PaymentMethod != model::kPaymentMethodCash) asked.TenderAmount.reset();
        if (earlier->OrderID != orderID || !payment_service::SameRequest(*earlier, asked)) payment_service::Conflict();
        return d_.orders->GetByID(licenseID, orderID);
      }
    }
    return addPaymentTx(d_, licenseID, orderID, payment, actor);
  });
  Touch();
  return order;
}

model::Order PaymentService::RefundOrder(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in,
                                         const ShiftActor* actor) {
  model::Order order = d_.db->WithTx([&] { return refundOrderTx(licenseID, orderID, in, actor); });
  Touch();
  return order;
}

model::Order PaymentService::VoidOrder(int64_t licenseID, const std::string& orderID, const VoidOrderInput& in,
                                       const ShiftActor* actor) {
  model::Order order = d_.db->WithTx([&] { return voidOrderTx(licenseID, orderID, in, actor); });
  Touch();
  return order;
}

model::Order PaymentService::VoidPayment(int64_t licenseID, const std::string& orderID, const std::string& paymentID,
                                         const VoidPaymentInput& in, const ShiftActor* actor) {
  model::Order order = d_.db->WithTx([&] { return voidPaymentTx(licenseID, orderID, paymentID, in, actor); });
  Touch();
  return order;
}

// ---- refunds ---------------------------------------------------------------------------------------

namespace payment_service {

// The free texts of a refund or a void.
void CheckTexts(const std::string& reason, const std::optional<std::string>& note, const std::string& key) {
  CheckTextLength("reason", reason, kMaxNoteLength);
  CheckTextLength("note", note, kMaxNoteLength);
  CheckTextLength("idempotencyKey", key, kMaxCodeLength);
}

// What can still be given back for an order: what its payments can still return, but never
// more than the order kept. Cash above the order's total went back as change when it was
// taken, so handing it back again would leave the drawer short.
int64_t Refundable(const model::Order& order, const std::vector<model::Payment>& rows) {
  return std::min(refundableBalance(rows), std::max<int64_t>(order.NetTotalAmount, 0));
}

// Whether a stored refund record answers this refund request.
bool SameRefund(const model::OrderRefund& r, const RefundOrderInput& in) {
  if (r.Mode != in.Mode || r.ShiftID != in.ShiftID || r.CreatedByUserID != in.CreatedByUserID ||
      r.Reason != Trim(in.Reason) || Opt(r.Note) != Opt(in.Note))
    return false;
  if (r.Mode == model::kOrderRefundModeAmountOnly) return r.TotalAmount == in.Amount;
  std::vector<std::pair<std::string, int64_t>> stored, asked;
  for (const auto& l : r.Lines) stored.emplace_back(Opt(l.OrderItemID), l.Quantity);
  for (const auto& l : in.Items) asked.emplace_back(l.OrderItemID, l.Quantity);
  std::sort(stored.begin(), stored.end());
  std::sort(asked.begin(), asked.end());
  return stored == asked;
}

// The refusals of a refund that follow from the order's state alone.
void CheckRefundableState(const model::Order& order) {
  if (order.Status == model::kOrderStatusVoided || order.Status == model::kOrderStatusCancelled)
    Fail("cannot refund order in '" + order.Status + "' status");
  if (order.PaymentStatus == model::kOrderPaymentStatusUnpaid) Fail("unpaid orders should be edited instead of refunded");
}

// Whether a preview asks for the refundable balance alone: no mode, so no refund to price.
bool BalanceOnly(const RefundOrderInput& in) { return in.Mode.empty() && in.Amount == 0 && in.Items.empty(); }

// Writes the reversing rows of a refund or an order void, with their credit ledger entries
// and drawer movements, one per allocation in allocation order.
void WriteReversals(const SalesDeps& d, int64_t licenseID, const model::Order& order,
                    const std::vector<paymentAllocation>& allocations, const std::string& shiftID,
                    const std::optional<std::string>& takenBy, const std::optional<std::string>& note,
                    const std::string& reason) {
  for (const auto& a : allocations) {
    model::Payment row;
    row.OrderID = order.ID;
    row.LicenseID = licenseID;
    row.Amount = a.amount;
    row.PaymentMethod = a.original.PaymentMethod;
    row.Status = model::kPaymentStatusCompleted;
    row.Kind = model::kPaymentKindRefund;
    row.ReversedPaymentID = a.original.ID;
    row.PaidAt = row.CreatedAt = StampInShift(d, shiftID, {order.CreatedAt, a.original.PaidAt, a.original.CreatedAt});
    row.ShiftID = shiftID;
    row.TakenByUserID = takenBy;
    row.Note = note;
    row.Reason = reason;
    d.payments->Create(row);
    recordOrderCreditTx(d, licenseID, order, row);
    if (row.PaymentMethod == model::kPaymentMethodCash)
      recordShiftMovement(d, shiftID, licenseID, model::kCashMovementRefund, model::kCashPurposeRefund, row.Amount,
                          row.ID, takenBy, order.OpenedByUserID, note, {row.PaidAt});
  }
}

}  // namespace payment_service

RefundPreview PaymentService::priceRefund(int64_t licenseID, const model::Order& order, const RefundOrderInput& in) {
  RefundPreview out;
  const std::vector<model::Payment> rows = settlementRows(*d_.db, order);
  out.Refundable = payment_service::Refundable(order, rows);
  if (out.Refundable < 1) Fail("order has no refundable balance");

  model::OrderRefund& record = out.Refund;
  if (in.Mode == model::kOrderRefundModeAmountOnly) {
    if (in.Amount < 1) Fail("refund amount must be greater than zero");
    record = newRefundRecord(order, in.ShiftID, model::kOrderRefundModeAmountOnly, in);
    record.TaxAmount = payment_service::AmountRefundTax(order, in.Amount, d_.refunds->SumByOrder(licenseID, order.ID));
    record.SubtotalAmount = in.Amount - record.TaxAmount;
    record.TotalAmount = in.Amount;
  } else if (in.Mode == model::kOrderRefundModeItemReturn) {
    // Returned items are valued the way the order was priced, whatever today's setting says.
    record = buildItemRefund(order, in.ShiftID, *d_.refunds, model::PricingTaxMethod(order), in);
  } else {
    Fail("unsupported refund mode");
  }
  if (record.TotalAmount > out.Refundable) Fail("refund amount exceeds refundable balance");
  out.Allocations = allocateRefundPayments(rows, record.TotalAmount);
  return out;
}

RefundPreview PaymentService::PreviewRefund(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in) {
  if (orderID.empty()) Fail("order ID is required");
  // A preview writes nothing: it reads on a read-only connection of its own, in one read
  // transaction (the order, its payments and its refunds as one committed state), so that it
  // neither waits for the connection that sales write through nor holds it. Without readers
  // (a database in memory) the connection lock keeps the same state between two writes.
  std::optional<db::ReadConnections::Lease> lease;
  if (d_.reads) lease.emplace(d_.reads->Take());
  const std::shared_ptr<db::Database> rdb = lease ? lease->shared() : d_.db;
  if (rdb == d_.db) {
    auto lock = d_.db->Lock();
    return previewRefund(licenseID, orderID, in);
  }
  SalesDeps onReader = d_;
  onReader.db = rdb;
  onReader.orders = std::make_shared<repository::OrderRepository>(rdb, *d_.clock);
  onReader.payments = std::make_shared<repository::PaymentRepository>(rdb, *d_.clock);
  onReader.refunds = std::make_shared<repository::OrderRefundRepository>(rdb, *d_.clock);
  onReader.reads = nullptr;
  PaymentService reader(std::move(onReader));
  return rdb->WithTx([&] { return reader.previewRefund(licenseID, orderID, in); });
}

RefundPreview PaymentService::previewRefund(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in) {
  const model::Order order = NotFoundAs(kOrderNotFound, [&] { return d_.orders->GetByID(licenseID, orderID); });
  payment_service::CheckRefundableState(order);
  if (!payment_service::BalanceOnly(in)) return priceRefund(licenseID, order, in);
  RefundPreview out;
  out.Refundable = payment_service::Refundable(order, settlementRows(*d_.db, order));
  out.Refund.Mode = in.Mode;
  return out;
}

model::Order PaymentService::refundOrderTx(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in,
                                           const ShiftActor* actor) {
  if (orderID.empty()) Fail("order ID is required");
  if (TrimView(in.CreatedByUserID).empty()) Fail("created by user ID is required");
  if (TrimView(in.ShiftID).empty()) Fail("shift ID is required");
  if (TrimView(in.IdempotencyKey).empty()) Fail("idempotency key is required");
  if (TrimView(in.Reason).empty()) Fail("reason is required");
  payment_service::CheckTexts(in.Reason, in.Note, in.IdempotencyKey);
  const std::string key = Trim(in.IdempotencyKey);

  std::optional<model::OrderRefund> earlier;
  try {
    earlier = d_.refunds->FindByIdempotencyKey(licenseID, key);
  } catch (const NotFoundError&) {
  }
  if (earlier) {
    if (earlier->OrderID != orderID || !payment_service::SameRefund(*earlier, in)) payment_service::Conflict();
    return d_.orders->GetByID(licenseID, orderID);
  }

  model::Order order = NotFoundAs(kOrderNotFound, [&] { return d_.orders->GetByID(licenseID, orderID); });
  payment_service::CheckRefundableState(order);
  ensureShiftOpen(d_, licenseID, in.ShiftID, actor);

  RefundPreview priced = priceRefund(licenseID, order, in);
  priced.Refund.CreatedAt = StampInShift(d_, in.ShiftID, {order.CreatedAt});
  d_.refunds->Create(priced.Refund);
  payment_service::WriteReversals(d_, licenseID, order, priced.Allocations, in.ShiftID, in.CreatedByUserID, in.Note,
                                  Trim(in.Reason));

  order = recalculateOrderState(d_, licenseID, order.ID);
  syncOrderInventoryTx(*d_.db, licenseID, order.ID, d_.clock->Now());
  d_.kitchen->syncKitchenOutputsForOrderTx(*d_.db, licenseID, order.ID);
  syncShifts(d_, licenseID, {in.ShiftID});
  return d_.orders->GetByID(licenseID, order.ID);
}

// ---- voids ---------------------------------------------------------------------------------------------

model::Order PaymentService::voidOrderTx(int64_t licenseID, const std::string& orderID, const VoidOrderInput& in,
                                         const ShiftActor* actor) {
  if (orderID.empty()) Fail("order ID is required");
  if (TrimView(in.ShiftID).empty()) Fail("shift ID is required");
  if (TrimView(in.IdempotencyKey).empty()) Fail("idempotency key is required");
  if (TrimView(in.Reason).empty()) Fail("reason is required");
  payment_service::CheckTexts(in.Reason, in.Note, in.IdempotencyKey);
  const std::string key = Trim(in.IdempotencyKey);
  const std::string voidedBy = Trim(in.VoidedByUserID.value_or(""));

  std::optional<model::OrderRefund> earlier;
  try {
    earlier = d_.refunds->FindByIdempotencyKey(licenseID, key);
  } catch (const NotFoundError&) {
  }
  if (earlier) {
    if (earlier->OrderID != orderID) payment_service::Conflict();
    model::Order stored = d_.orders->GetByID(licenseID, orderID);
    const std::string creator = voidedBy.empty() ? stored.OpenedByUserID : voidedBy;
    if (earlier->Mode != model::kOrderRefundModeOrderVoid || earlier->ShiftID != in.ShiftID ||
        earlier->CreatedByUserID != creator || earlier->Reason != Trim(in.Reason) ||
        payment_service::Opt(earlier->Note) != payment_service::Opt(in.Note))
      payment_service::Conflict();
    return stored;
  }

  model::Order order = NotFoundAs(kOrderNotFound, [&] { return d_.orders->GetByID(licenseID, orderID); });
  if (order.Status == model::kOrderStatusVoided || order.Status == model::kOrderStatusCancelled)
    Fail("order already " + order.Status);
  if (!order.Refunds.empty()) Fail("cannot void an order that already has refunds");
  ensureShiftOpen(d_, licenseID, in.ShiftID, actor);

  const std::vector<model::Payment> rows = settlementRows(*d_.db, order);
  model::OrderRefund record;
  record.OrderID = order.ID;
  record.LicenseID = licenseID;
  record.ShiftID = in.ShiftID;
  record.CreatedByUserID = voidedBy.empty() ? order.OpenedByUserID : voidedBy;
  record.Mode = model::kOrderRefundModeOrderVoid;
  record.Status = model::kPaymentStatusCompleted;
  record.Reason = Trim(in.Reason);
  record.Note = in.Note;
  record.IdempotencyKey = key;
  record.SubtotalAmount = order.SubtotalAmount;
  record.TaxAmount = order.TaxAmount;
  record.DiscountAmount = order.DiscountAmount;
  record.TotalAmount = order.GrandTotal;
  record.CreatedAt = StampInShift(d_, in.ShiftID, {order.CreatedAt});
  d_.refunds->Create(record);

  const int64_t refundable = payment_service::Refundable(order, rows);
  if (refundable > 0) {
    std::optional<std::string> takenBy;
    if (in.VoidedByUserID) takenBy = in.VoidedByUserID;
    payment_service::WriteReversals(d_, licenseID, order, allocateRefundPayments(rows, refundable), in.ShiftID, takenBy,
                                    in.Note, Trim(in.Reason));
  }

  const Time now = StampInShift(d_, in.ShiftID, {order.CreatedAt});
  order.Status = model::kOrderStatusVoided;
  order.VoidedAt = now;
  order.EndTime = now;
  order.VoidedByUserID = in.VoidedByUserID;
  order.VoidReason = in.Reason;
  d_.orders->Update(licenseID, order);

  order = recalculateOrderState(d_, licenseID, order.ID);
  syncOrderInventoryTx(*d_.db, licenseID, order.ID, d_.clock->Now());
  d_.kitchen->syncKitchenOutputsForOrderTx(*d_.db, licenseID, order.ID);
  syncShifts(d_, licenseID, {in.ShiftID});
  syncOrderTable(d_, licenseID, order, order.TableID);
  return d_.orders->GetByID(licenseID, order.ID);
}

model::Order PaymentService::voidPaymentTx(int64_t licenseID, const std::string& orderID, const std::string& paymentID,
                                           const VoidPaymentInput& in, const ShiftActor* actor) {
  if (orderID.empty() || paymentID.empty()) Fail("order ID and payment ID are required");
  if (TrimView(in.VoidedByUserID).empty()) Fail("voided by user ID is required");
  if (TrimView(in.ShiftID).empty()) Fail("shift ID is required");
  if (TrimView(in.IdempotencyKey).empty()) Fail("idempotency key is required");
  if (TrimView(in.Reason).empty()) Fail("reason is required");
  payment_service::CheckTexts(in.Reason, in.Note, in.IdempotencyKey);
  const std::string key = Trim(in.IdempotencyKey);

  std::optional<model::Payment> earlier;
  try {
    earlier = d_.payments->FindByIdempotencyKey(licenseID, key);
  } catch (const NotFoundError&) {
  }
  if (earlier) {
    if (earlier->OrderID != orderID || earlier->Kind != model::kPaymentKindVoid ||
        payment_service::Opt(earlier->ReversedPaymentID) != paymentID || earlier->ShiftID != in.ShiftID ||
        payment_service::Opt(earlier->TakenByUserID) != in.VoidedByUserID ||
        payment_service::Opt(earlier->Reason) != Trim(in.Reason) ||
        payment_service::Opt(earlier->Note) != payment_service::Opt(in.Note))
      payment_service::Conflict();
    return d_.orders->GetByID(licenseID, orderID);
  }

  model::Order order = NotFoundAs(kOrderNotFound, [&] { return d_.orders->GetByID(licenseID, orderID); });
  if (order.Status == model::kOrderStatusVoided || order.Status == model::kOrderStatusCancelled)
    Fail("cannot void payment for order in '" + order.Status + "' status");
  ensureShiftOpen(d_, licenseID, in.ShiftID, actor);

  model::Payment original = d_.payments->GetByID(licenseID, paymentID);
  if (original.OrderID != order.ID) Fail("payment does not belong to order");
  if (original.Status != model::kPaymentStatusCompleted || original.Kind != model::kPaymentKindPayment)
    Fail("only completed original payments can be voided");
  for (const auto& r : d_.payments->ListByReversedPayment(licenseID, original.ID))
    if (r.Status == model::kPaymentStatusCompleted) Fail("payment already has a refund or void reversal");
  // Cash that an edit handed back as change alone, before such a hand-back was written as a
  // refund, reverses its payment as much as a refund row does.
  for (const auto& r : settlementRows(*d_.db, order))
    if (r.ID.empty() && r.ReversedPaymentID == original.ID) Fail("payment already has a refund or void reversal");

  model::Payment row;
  row.OrderID = order.ID;
  row.LicenseID = licenseID;
  row.Amount = original.Amount;
  row.TenderAmount = original.TenderAmount;
  row.ChangeAmount = original.ChangeAmount;
  row.PaymentMethod = original.PaymentMethod;
  row.Status = model::kPaymentStatusCompleted;
  row.Kind = model::kPaymentKindVoid;
  row.ReversedPaymentID = original.ID;
  row.IdempotencyKey = key;
  row.PaidAt = row.CreatedAt = StampInShift(d_, in.ShiftID, {order.CreatedAt, original.PaidAt, original.CreatedAt});
  row.ShiftID = in.ShiftID;
  row.TakenByUserID = in.VoidedByUserID;
  row.Note = in.Note;
  row.Reason = Trim(in.Reason);
  d_.payments->Create(row);
  recordOrderCreditTx(d_, licenseID, order, row);

  if (original.PaymentMethod == model::kPaymentMethodCash) {
    // The drawer gives back what it took in and takes back the change it handed out.
    recordShiftMovement(d_, in.ShiftID, licenseID, model::kCashMovementCashOut, model::kCashPurposePaymentVoid,
                        original.TenderAmount ? *original.TenderAmount : original.Amount, row.ID, in.VoidedByUserID,
                        order.OpenedByUserID, in.Note, {row.PaidAt});
    if (original.ChangeAmount > 0)
      recordShiftMovement(d_, in.ShiftID, licenseID, model::kCashMovementCashIn, model::kCashPurposePaymentVoid,
                          original.ChangeAmount, row.ID, in.VoidedByUserID, order.OpenedByUserID, in.Note,
                          {row.PaidAt});
  }

  order = recalculateOrderState(d_, licenseID, order.ID);
  // A completed order that goes back to open no longer consumes its stock.
  syncOrderInventoryTx(*d_.db, licenseID, order.ID, d_.clock->Now());
  syncShifts(d_, licenseID, {in.ShiftID});
  return d_.orders->GetByID(licenseID, order.ID);
}

}  // namespace pos::service
