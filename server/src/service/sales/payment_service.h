#pragma once
// Money on orders after they exist: taking payments, refunding an amount or returned items,
// voiding a whole order and voiding one payment. Each operation is one transaction that
// writes its rows, books drawer cash, recomputes the order and brings stock, kitchen outputs,
// the shift's running totals and the table up to date together; the sales-report trigger is
// pulled only after a commit (an idempotent replay counts as one).
//
// Idempotency: a payment may carry a key; refunds and voids must. The same key with the same
// request answers with the order as it now stands and writes nothing; the same key on another
// order or with a different request is refused with a 409 StatusError.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/order.h"
#include "model/payment.h"
#include "service/sales/order_settlement.h"
#include "service/sales/shift_service.h"
#include "service/sync/sales_report_trigger.h"

namespace pos::service {

struct RefundOrderLineInput {
  std::string OrderItemID;
  int64_t Quantity = 0;
};

struct RefundOrderInput {
  std::string Mode;  // "amount_only" or "item_return", exactly
  std::string ShiftID;
  std::string CreatedByUserID;
  std::string Reason;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
  int64_t Amount = 0;                       // amount_only
  std::vector<RefundOrderLineInput> Items;  // item_return
};

struct VoidOrderInput {
  std::optional<std::string> VoidedByUserID;
  std::string Reason;
  std::string ShiftID;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
};

struct VoidPaymentInput {
  std::string ShiftID;
  std::string VoidedByUserID;
  std::string Reason;
  std::optional<std::string> Note;
  std::string IdempotencyKey;
};

// A reversed payment and the amount taken from it.
struct paymentAllocation {
  model::Payment original;
  int64_t amount = 0;
};

// What a refund request gives back, priced and allocated exactly as RefundOrder does it.
struct RefundPreview {
  int64_t Refundable = 0;  // what the order can still give back before this refund
  model::OrderRefund Refund;  // unsaved; a total of 0 when the request names nothing yet
  std::vector<paymentAllocation> Allocations;  // the payments it goes back to, newest first
};

class PaymentService {
 public:
  explicit PaymentService(SalesDeps deps) : d_(std::move(deps)) {}

  // The payment's IdempotencyKey (trimmed; blank means none) makes a retry safe. With an
  // actor, the payment's shift must be the actor's own unless the actor may act on any.
  model::Order AddPayment(int64_t licenseID, const std::string& orderID, model::Payment payment,
                          const ShiftActor* actor = nullptr);
  model::Order RefundOrder(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in,
                           const ShiftActor* actor = nullptr);
  // The refund that RefundOrder would record for this request, by the same steps, without
  // writing anything or needing a shift, reason or key, refused as RefundOrder would refuse it
  // (a return of no items and an amount of 0 too). A request without a mode asks for the
  // refundable balance alone (what a till shows before anything is selected).
  RefundPreview PreviewRefund(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in);
  void SetSalesReportTrigger(std::shared_ptr<SalesReportTrigger> trigger);
  model::Order VoidOrder(int64_t licenseID, const std::string& orderID, const VoidOrderInput& in,
                         const ShiftActor* actor = nullptr);
  model::Order VoidPayment(int64_t licenseID, const std::string& orderID, const std::string& paymentID,
                           const VoidPaymentInput& in, const ShiftActor* actor = nullptr);

 private:
  void Touch();
  // Prices a refund of the loaded order: its refundable balance, the unsaved record and its
  // allocation over the payments, with every refusal of the money. The refund and its preview
  // both take this one path.
  RefundPreview priceRefund(int64_t licenseID, const model::Order& order, const RefundOrderInput& in);
  // PreviewRefund's reads, on the connection the collaborators are bound to.
  RefundPreview previewRefund(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in);
  model::Order refundOrderTx(int64_t licenseID, const std::string& orderID, const RefundOrderInput& in,
                             const ShiftActor* actor);
  model::Order voidOrderTx(int64_t licenseID, const std::string& orderID, const VoidOrderInput& in,
                           const ShiftActor* actor);
  model::Order voidPaymentTx(int64_t licenseID, const std::string& orderID, const std::string& paymentID,
                             const VoidPaymentInput& in, const ShiftActor* actor);

  SalesDeps d_;
  std::mutex triggerMu_;
  std::shared_ptr<SalesReportTrigger> trigger_;
};

// Takes one payment inside the caller's transaction: validates and stores the row, charges a
// credit customer, books drawer cash, recomputes the order, and brings stock, kitchen outputs,
// the change given, the shift's totals and the table up to date. Returns the order after it.
model::Order addPaymentTx(const SalesDeps& d, int64_t licenseID, const std::string& orderID, model::Payment& payment,
                          const ShiftActor* actor = nullptr);

// Spreads an amount over the refundable remainders of the completed payments, newest first;
// "refund amount exceeds refundable balance" when they do not cover it.
std::vector<paymentAllocation> allocateRefundPayments(const std::vector<model::Payment>& rows, int64_t amount);

// The unsaved refund record of an item return, with its lines, priced under taxMethod (the
// order's own). A line never gives back more than it holds and its last unit settles what is
// left of it; the record gives back at most the tax the order still holds, and the return
// that takes the last of the grand total takes exactly what is left of it and of the tax.
model::OrderRefund buildItemRefund(const model::Order& order, const std::string& shiftID,
                                   repository::OrderRefundRepository& refunds, const std::string& taxMethod,
                                   const RefundOrderInput& in);

// The refundable balance of an order: the sum of the positive remainders of its payments.
int64_t refundableBalance(const std::vector<model::Payment>& rows);

}  // namespace pos::service
