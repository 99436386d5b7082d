// A refund (of an amount, or of returned items) or a void of a bill that a companion device
// sold, written as the till's own refund record, reversal payments and drawer cash. Every
// amount must follow exactly from the imported order and its earlier corrections: what is
// refunded is verified here, never computed.
#include <map>
#include <set>

#include "service/catalog/inventory_service.h"
#include "service/financial/financial_bill_projection.h"
#include "service/financial/financial_ledger.h"
#include "service/financial/financial_payload.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace financial_correction {

// Goes into the note of the refund record, each reversal payment and the cash movement, which
// marks all of them as imported; the reason the device gave is kept apart, in the reason fields.
constexpr const char* kCorrectionNote = "Imported immutable Companion correction";

// One returned order line as the device states it. ReadCorrection fills it by position, so the
// order of the fields here is part of the contract.
struct ImportedReturnItem {
  std::string OriginalItemID;
  std::string ProductName;
  int64_t Quantity = 0;
  int64_t SubtotalAmount = 0, TaxAmount = 0, DiscountAmount = 0, TotalAmount = 0;
};

// One repayment against an earlier payment of the bill. PaymentID becomes the ID of the new
// reversal row, while OriginalPaymentID must name a payment row of the same order.
struct ImportedReversalPayment {
  std::string PaymentID;
  std::string OriginalPaymentID;
  std::string Method;
  std::string Status;
  std::string Kind;
  int64_t Amount = 0;
  std::string TransactionRef;
};

// The payload as plain values, before any check. CorrectionID becomes the refund's ID and also has
// to be the reference of the cash movement; CorrectedAt and the capture time stay text until the
// projection parses them.
struct ImportedBillCorrection {
  std::string CorrectionID;
  std::string OriginalBillID;
  int64_t LicenseID = 0;
  std::string OriginDeviceID;
  std::string StaffID;
  std::string ShiftID;
  std::string Mode;
  std::string Reason;
  int64_t RefundAmount = 0;
  int64_t SubtotalAmount = 0, TaxAmount = 0, DiscountAmount = 0, RoundingAmount = 0;
  std::string CorrectedAt;
  std::vector<ImportedReturnItem> Items;
  std::vector<ImportedReversalPayment> Payments;
  // Must be present when at least one reversal is in cash and absent otherwise; the projection
  // refuses both other combinations.
  std::optional<ImportedCashMovement> CashMovement;
  ImportedLocation Location;
};

// Only translates the payload into the struct. Whether the values agree with the envelope, the
// order and each other is decided in projectImportedBillCorrectionTx, so a field added here has no
// check until one is written there.
ImportedBillCorrection ReadCorrection(const std::string& payload) {
  const auto p = FinancialPayload::Parse(
      payload, {"correctionId", "originalBillId", "licenseId", "branchId", "originDeviceId", "staffId", "shiftId",
                "mode", "reason", "refundAmount", "subtotalAmount", "taxAmount", "discountAmount", "roundingAmount",
                "correctedAt", "items", "payments", "cashMovement", "location"});
  ImportedBillCorrection c;
  c.CorrectionID = p.Str("correctionId");
  c.OriginalBillID = p.Str("originalBillId");
  c.LicenseID = p.Int("licenseId");
  // The value is not kept: no check or stored row of the correction uses it.
  p.Str("branchId");
  c.OriginDeviceID = p.Str("originDeviceId");
  c.StaffID = p.Str("staffId");
  c.ShiftID = p.Str("shiftId");
  c.Mode = p.Str("mode");
  c.Reason = p.Str("reason");
  c.RefundAmount = p.Int("refundAmount");
  c.SubtotalAmount = p.Int("subtotalAmount");
  c.TaxAmount = p.Int("taxAmount");
  c.DiscountAmount = p.Int("discountAmount");
  c.RoundingAmount = p.Int("roundingAmount");
  c.CorrectedAt = p.Str("correctedAt");
  for (const auto& i : p.List("items", {"originalItemId", "productName", "quantity", "subtotalAmount", "taxAmount",
                                        "discountAmount", "totalAmount"})) {
    // Positional initialisation: the last five values are all int64_t, so swapping two of them,
    // here or in the struct, would still compile and would mix up the amounts.
    c.Items.push_back({i.Str("originalItemId"), i.Str("productName"), i.Int("quantity"), i.Int("subtotalAmount"),
                       i.Int("taxAmount"), i.Int("discountAmount"), i.Int("totalAmount")});
  }
  for (const auto& r : p.List("payments", {"paymentId", "originalPaymentId", "method", "status", "kind", "amount",
                                           "transactionRef"})) {
    // The same holds for these strings, whose order must follow the fields of
    // ImportedReversalPayment.
    c.Payments.push_back({r.Str("paymentId"), r.Str("originalPaymentId"), r.Str("method"), r.Str("status"),
                          r.Str("kind"), r.Int("amount"), r.Str("transactionRef")});
  }
  c.CashMovement = ReadImportedCashMovement(p);
  c.Location = ReadImportedLocation(p);
  return c;
}

// The share of an amount V of an order item of Q units for n units: the remainder of V is
// spread over the units in the order they are returned, so that every unit returned, in any
// number of corrections, gives back exactly V.
int64_t UnitShare(int64_t value, int64_t quantity, int64_t units) {
  // Gives the share of the first n units together, not of the nth one, rounded down for amounts
  // that are not negative. With 100 over 3 units, one unit gives 33, two give 66 and three give 99
  // + 3 * 1 / 3 = 100, so the units are worth 33, 33 and 34. The quantity is the divisor and must
  // not be zero.
  const __int128 v = value, q = quantity, n = units;
  const __int128 share = n * (v / q) + (n * (v % q)) / q;
  return Saturate(share);
}

// An imported order carries its own tax method; an order without one counts as tax-inclusive
// when tax was charged and its grand total leaves the tax out.
bool OrderTaxInclusive(const model::Order& order) {
  // A stated tax method decides at once; the sums below serve only orders without one. With
  // subtotal 1000, discount 50, tax 100 and no rounding, a grand total of 950 means inclusive and
  // 1050 exclusive. A sum that overflows counts as exclusive.
  if (order.TaxMethod == model::kTaxMethodInclusive) return true;
  if (order.TaxMethod == model::kTaxMethodExclusive) return false;
  int64_t shown = 0;
  return order.TaxAmount > 0 && !__builtin_add_overflow(order.SubtotalAmount, order.RoundingAmount, &shown) &&
         !__builtin_sub_overflow(shown, order.DiscountAmount, &shown) && order.GrandTotal == shown;
}


// The returned items of an item-return correction: each names a line of the order, returns
// no more units than remain, and carries exactly its share of the line's amounts.
void ValidateImportedItemReturnTx(const SalesDeps& sales, int64_t licenseID, const model::Order& order,
                                  const std::vector<model::OrderRefund>& earlier, const ImportedBillCorrection& c) {
  // Checks each line against the order, then the correction's totals against the sum of the lines.
  // It writes nothing; it either returns or fails. An earlier amount-only refund rules out item
  // returns, because it names no units and the shares per unit could no longer be followed.
  if (c.Items.empty()) Fail("item-return refund requires at least one item");
  for (const auto& r : earlier)
    if (r.Mode == model::kOrderRefundModeAmountOnly) Fail("item-return and amount-only refunds cannot be mixed");

  std::map<std::string, const model::OrderItem*> lines;
  std::map<std::string, int64_t> returned;
  // The map points into the order's own lines, so they are walked in place (a copy made
  // for the loop would be gone before the map is read).
  static const std::vector<model::OrderItem> kNoLines;
  for (const auto& item : order.Items ? *order.Items : kNoLines) {
    lines[item.ID] = &item;
    // Starts from the units that earlier corrections gave back, so each line below is checked
    // against what is left and not against the quantity sold.
    returned[item.ID] = sales.refunds->SumRefundedQuantityByOrderItem(licenseID, item.ID);
  }
  const bool inclusive = OrderTaxInclusive(order);
  std::set<std::string> named;
  int64_t subtotal = 0, tax = 0, discount = 0, total = 0;
  for (const auto& in : c.Items) {
    auto line = lines.find(in.OriginalItemID);
    int64_t after = 0;
    // The order of the tests matters: the line must be found before its quantity and name are
    // read, and the sum must be formed without overflow before it is compared. The set refuses a
    // second entry for the same order line, so a device has to put all units of a line into one
    // entry.
    if (line == lines.end() || !named.insert(in.OriginalItemID).second || in.Quantity <= 0 ||
        __builtin_add_overflow(returned[in.OriginalItemID], in.Quantity, &after) ||
        after > line->second->Quantity || in.ProductName != line->second->ProductName)
      Fail("returned item identity or quantity is invalid");
    const model::OrderItem& item = *line->second;
    const int64_t before = returned[in.OriginalItemID];
    // The amount for this return is the share up to and including its units less the share already
    // given back. For a line of 100 over 3 units with one returned earlier, returning one more
    // gives 66 - 33 = 33, and the last one 100 - 66 = 34. Rounding each return on its own would
    // lose the remainder.
    const auto part = [&](int64_t value) {
      return UnitShare(value, item.Quantity, after) - UnitShare(value, item.Quantity, before);
    };
    // The line's Total stands for the amount before discount here. For shares of 1000 with
    // discount 100 and tax 90, the refund is 900 when prices include tax and 990 when they do not.
    const int64_t expectedSubtotal = part(item.Total), expectedTax = part(item.TaxAmount),
                  expectedDiscount = part(item.DiscountAmount);
    int64_t expectedTotal = CheckedSub(expectedSubtotal, expectedDiscount);
    if (!inclusive) expectedTotal = CheckedAdd(expectedTotal, expectedTax);
    if (in.SubtotalAmount != expectedSubtotal || in.TaxAmount != expectedTax ||
        in.DiscountAmount != expectedDiscount || in.TotalAmount != expectedTotal)
      Fail("returned item amounts do not match the imported bill");
    // Kept for the completeness test after the loop, which needs the units of this correction as
    // well as the earlier ones.
    returned[in.OriginalItemID] = after;
    subtotal = CheckedAdd(subtotal, in.SubtotalAmount);
    tax = CheckedAdd(tax, in.TaxAmount);
    discount = CheckedAdd(discount, in.DiscountAmount);
    total = CheckedAdd(total, in.TotalAmount);
  }
  bool everythingReturned = true;
  // Looks at every line of the order, also those this correction does not name, since they may
  // have been returned before.
  for (const auto& [id, item] : lines) everythingReturned = everythingReturned && returned[id] >= item->Quantity;
  // The bill's rounding cannot be divided among units, so it goes back whole with the correction
  // that returns the last unit. If the lines come to 998 and the bill was rounded by 2, that
  // correction refunds 1000; an earlier partial return must state a rounding of 0.
  const int64_t rounding = everythingReturned ? order.RoundingAmount : 0;
  if (c.SubtotalAmount != subtotal || c.TaxAmount != tax || c.DiscountAmount != discount ||
      c.RoundingAmount != rounding || c.RefundAmount != CheckedAdd(total, rounding))
    Fail("item-return totals do not reconcile");
}

}  // namespace financial_correction

// Runs in two halves: first every check on the payload, order, earlier refunds, payments and cash,
// then the writes. Keep new checks above the writing part, so that a refused correction fails
// before its first row is created.
void FinancialLedger::projectImportedBillCorrectionTx(int64_t licenseID, Time occurredAt,
                                                      const FinancialFeedCommit& commit) {
  const financial_correction::ImportedBillCorrection c = financial_correction::ReadCorrection(commit.Payload);
  const bool isVoid = commit.EventType == kFinancialBillVoided;
  // Ties the mode to the event type: a void event accepts the void mode alone, and a refund event
  // either of the other two. The branches on c.Mode further down rely on this.
  const bool modeFits = isVoid ? c.Mode == model::kOrderRefundModeOrderVoid
                               : (c.Mode == model::kOrderRefundModeAmountOnly ||
                                  c.Mode == model::kOrderRefundModeItemReturn);
  // The license and device inside the payload must equal those the commit arrived under. A refund
  // of 0 is refused too, so a bill with a grand total of 0 cannot be voided through this path.
  if (c.LicenseID != licenseID || c.OriginDeviceID != commit.OriginDeviceID || c.CorrectionID.empty() ||
      c.OriginalBillID.empty() || c.StaffID.empty() || c.ShiftID.empty() || !modeFits || TrimView(c.Reason).empty() ||
      c.RefundAmount < 1 || c.Payments.empty())
    Fail("bill correction identity, mode, reason or amount is invalid");
  std::string reason;
  const auto correctedAt = ParseRFC3339Strict(c.CorrectedAt, &reason);
  if (!correctedAt) Fail("invalid correction timestamp: " + reason);
  const auto captured = ParseRFC3339Strict(c.Location.CapturedAt, nullptr);
  const auto& loc = c.Location;
  // The ranges are written as negated comparisons so that NaN is refused as well: every comparison
  // with NaN is false, so latitude < -90 would let it through.
  if (!captured || loc.PermissionState != "granted" || loc.Provider.empty() || !(loc.Latitude >= -90) ||
      !(loc.Latitude <= 90) || !(loc.Longitude >= -180) || !(loc.Longitude <= 180) || !(loc.AccuracyMeters >= 0))
    Fail("bill correction location is invalid");
  requireImportedStaffTx(licenseID, c.StaffID);
  requireImportedOpenShiftTx(licenseID, c.ShiftID, commit.OriginDeviceID);

  const model::Order order = sales_.orders->GetByID(licenseID, c.OriginalBillID);
  // Only a bill the device itself sold and committed: a till order it merely opened as a
  // waiter (which carries its device too) is refunded and voided on the till.
  if (order.DeviceID.value_or("") != commit.OriginDeviceID || order.FinancialCommitID.value_or("").empty())
    Fail("bill correction origin does not match original bill");
  if (order.Status == model::kOrderStatusVoided) Fail("voided bill cannot be corrected again");
  const auto earlier = sales_.refunds->ListByOrder(licenseID, order.ID);
  if (isVoid && !earlier.empty()) Fail("partially refunded bill cannot be voided");
  // Tracks what can still be refunded. A bill of 1000 with earlier refunds of 300 and 200 leaves
  // 500, so 500 passes and 501 fails.
  int64_t remaining = order.GrandTotal;
  for (const auto& r : earlier) remaining = CheckedSub(remaining, r.TotalAmount);
  if (c.RefundAmount > remaining) Fail("bill correction exceeds remaining refundable balance");

  if (c.Mode == model::kOrderRefundModeOrderVoid) {
    // A void has no earlier refunds at this point, so it must repeat the bill's own five totals in
    // full.
    if (c.RefundAmount != order.GrandTotal || c.SubtotalAmount != order.SubtotalAmount ||
        c.TaxAmount != order.TaxAmount || c.DiscountAmount != order.DiscountAmount ||
        c.RoundingAmount != order.RoundingAmount)
      Fail("void totals do not match original bill");
    if (!c.Items.empty()) Fail("void correction cannot include item lines");
  } else if (c.Mode == model::kOrderRefundModeAmountOnly) {
    for (const auto& r : earlier)
      if (r.Mode == model::kOrderRefundModeItemReturn) Fail("amount-only and item-return refunds cannot be mixed");
    // With no lines to divide the amount over, all of it is stated as subtotal, and tax, discount
    // and rounding must be 0.
    if (!c.Items.empty() || c.SubtotalAmount != c.RefundAmount || c.TaxAmount != 0 || c.DiscountAmount != 0 ||
        c.RoundingAmount != 0)
      Fail("amount-only refund totals do not reconcile");
  } else {
    financial_correction::ValidateImportedItemReturnTx(sales_, licenseID, order, earlier, c);
  }

  // Reversals: each names a payment of the bill, pays back in its method, and never more than
  // is left of it after what was reversed before (this correction's earlier reversals too).
  const auto rows = order.Payments.value_or(std::vector<model::Payment>{});
  // Holds pointers into rows, which must therefore stay alive and unchanged until the reversal
  // payments are written near the end, where they are read again.
  std::map<std::string, const model::Payment*> originals;
  std::map<std::string, int64_t> reversed;
  for (const auto& p : rows)
    if (p.Kind == model::kPaymentKindPayment) originals[p.ID] = &p;
  // Only completed refund rows that are linked to a payment use up that payment; others leave its
  // balance as it is.
  for (const auto& p : rows)
    if (p.Kind == model::kPaymentKindRefund && p.Status == model::kPaymentStatusCompleted && p.ReversedPaymentID)
      reversed[*p.ReversedPaymentID] = CheckedAdd(reversed[*p.ReversedPaymentID], p.Amount);
  std::set<std::string> paymentIDs;
  int64_t reversalTotal = 0, cashBack = 0;
  for (const auto& r : c.Payments) {
    auto original = originals.find(r.OriginalPaymentID);
    const std::string method = ImportedPaymentMethod(r.Method);
    int64_t left = 0;
    // The lookup comes first because the later tests read the original payment. With a payment of
    // 500 and 200 already reversed, left is 300: a reversal of 300 passes, and a further one of 1
    // in the same correction finds 0 left and fails.
    if (original == originals.end() || r.PaymentID.empty() || !paymentIDs.insert(r.PaymentID).second ||
        r.Status != model::kPaymentStatusCompleted || r.Kind != model::kPaymentKindRefund || r.Amount <= 0 ||
        method != original->second->PaymentMethod ||
        __builtin_sub_overflow(original->second->Amount, reversed[r.OriginalPaymentID], &left) || r.Amount > left)
      Fail("refund payment identity, link, method or amount is invalid");
    // Needs no overflow check, since the amount was just shown to be at most left, which keeps the
    // sum within the original payment.
    reversed[r.OriginalPaymentID] += r.Amount;
    reversalTotal = CheckedAdd(reversalTotal, r.Amount);
    if (method == model::kPaymentMethodCash) cashBack = CheckedAdd(cashBack, r.Amount);
  }
  if (reversalTotal != c.RefundAmount) Fail("refund payment total does not match correction");
  // All cash reversals share one drawer movement: 300 and 200 back on two cash payments need a
  // single movement of 500. Each reversal is above 0, so a cashBack of 0 means that none was in
  // cash.
  if (cashBack == 0) {
    if (c.CashMovement) Fail("non-cash correction cannot include cash movement");
  } else {
    const auto& m = c.CashMovement;
    if (!m || m->MovementID.empty() || m->ShiftID != c.ShiftID || m->Type != model::kCashMovementRefund ||
        m->Amount != cashBack || m->ReferenceID != c.CorrectionID || m->CreatedByID != c.StaffID)
      Fail("refund cash movement does not match cash reversals");
  }

  // Writing.
  const std::string trimmedReason = Trim(c.Reason);
  model::OrderRefund refund;
  refund.ID = c.CorrectionID;
  refund.OrderID = order.ID;
  refund.LicenseID = licenseID;
  refund.ShiftID = c.ShiftID;
  refund.CreatedByUserID = c.StaffID;
  refund.Mode = c.Mode;
  refund.Status = model::kPaymentStatusCompleted;
  refund.Reason = trimmedReason;
  refund.Note = std::string(financial_correction::kCorrectionNote);
  refund.IdempotencyKey = commit.IdempotencyKey;
  refund.SubtotalAmount = c.SubtotalAmount;
  refund.TaxAmount = c.TaxAmount;
  refund.DiscountAmount = c.DiscountAmount;
  refund.TotalAmount = c.RefundAmount;
  // The refund is dated when the device made the correction, while the update time comes from the
  // commit's envelope.
  refund.CreatedAt = *correctedAt;
  refund.UpdatedAt = occurredAt;
  for (const auto& in : c.Items) {
    model::OrderRefundLine line;
    line.OrderItemID = in.OriginalItemID;
    line.LicenseID = licenseID;
    line.Quantity = in.Quantity;
    line.SubtotalAmount = in.SubtotalAmount;
    line.TaxAmount = in.TaxAmount;
    line.DiscountAmount = in.DiscountAmount;
    line.TotalAmount = in.TotalAmount;
    line.ProductName = in.ProductName;
    line.CreatedAt = *correctedAt;
    refund.Lines.push_back(std::move(line));
  }
  sales_.refunds->Create(refund);

  for (const auto& r : c.Payments) {
    const model::Payment& original = *originals.at(r.OriginalPaymentID);
    model::Payment pay;
    pay.ID = r.PaymentID;
    pay.OrderID = order.ID;
    pay.Amount = r.Amount;
    // Taken from the original row, which the check above found equal to the method the device
    // sent.
    pay.PaymentMethod = original.PaymentMethod;
    pay.Status = model::kPaymentStatusCompleted;
    pay.Kind = model::kPaymentKindRefund;
    pay.TransactionRef = ImportedTextUnlessBlank(r.TransactionRef);
    pay.ReversedPaymentID = r.OriginalPaymentID;
    // Joins commit and payment ID, so that two reversals in one commit get different keys: commit
    // c1 with payments p1 and p2 gives financial:c1:p1 and financial:c1:p2.
    pay.IdempotencyKey = "financial:" + commit.CommitID + ":" + r.PaymentID;
    pay.PaidAt = *correctedAt;
    pay.Currency = original.Currency;
    pay.TakenByUserID = c.StaffID;
    pay.LicenseID = licenseID;
    pay.ShiftID = c.ShiftID;
    pay.Note = std::string(financial_correction::kCorrectionNote);
    pay.Reason = trimmedReason;
    pay.CreatedAt = occurredAt;
    pay.UpdatedAt = occurredAt;
    sales_.payments->Create(pay);
  }
  if (c.CashMovement) {
    model::CashMovement m;
    m.ID = c.CashMovement->MovementID;
    m.ShiftID = c.ShiftID;
    m.LicenseID = licenseID;
    m.Type = model::kCashMovementRefund;
    m.Purpose = model::kCashPurposeRefund;
    m.Amount = c.CashMovement->Amount;
    m.ReferenceID = c.CashMovement->ReferenceID;
    m.Note = std::string(financial_correction::kCorrectionNote);
    m.CreatedByID = c.CashMovement->CreatedByID;
    m.CreatedAt = occurredAt;
    sales_.shifts->AddCashMovement(m);
  }
  // Kept as a row of its own, linked to the correction, the bill and the commit, for refunds and
  // voids alike.
  model::FinancialCorrectionLocation location;
  location.CorrectionID = c.CorrectionID;
  location.OriginalBillID = c.OriginalBillID;
  location.LicenseID = licenseID;
  location.OriginDeviceID = commit.OriginDeviceID;
  location.EventType = commit.EventType;
  location.Latitude = loc.Latitude;
  location.Longitude = loc.Longitude;
  location.AccuracyMeters = loc.AccuracyMeters;
  location.CapturedAt = *captured;
  location.PermissionState = loc.PermissionState;
  location.Provider = loc.Provider;
  location.FinancialCommitID = commit.CommitID;
  location.CreatedAt = occurredAt;
  financial_->InsertCorrectionLocation(location);

  // Has to follow the refund and payment rows, since the order's state is worked out anew with
  // them in place. The void fields are then set on that result; set earlier, they could be
  // overwritten by the recalculation.
  model::Order updated = recalculateOrderState(sales_, licenseID, order.ID);
  if (isVoid) {
    updated.Status = model::kOrderStatusVoided;
    updated.PaymentStatus = model::kOrderPaymentStatusRefunded;
    updated.VoidedAt = *correctedAt;
    updated.VoidedByUserID = c.StaffID;
    updated.VoidReason = trimmedReason;
    updated.EndTime = *correctedAt;
    sales_.orders->Update(licenseID, updated);
  }
  financial_->StampOrderUpdated(licenseID, order.ID, occurredAt);
  // An amount-only refund returns no goods, so stock and kitchen output stay as they are.
  if (c.Mode != model::kOrderRefundModeAmountOnly) {
    // Like the bill, the correction was made on the device already; it gives stock back,
    // and books any line that started tracking stock after the sale without refusing it.
    syncOrderInventoryTx(*sales_.db, licenseID, order.ID, sales_.clock->Now(), StockShortfall::kRecord);
    if (sales_.kitchen) sales_.kitchen->syncKitchenOutputsForOrderTx(*sales_.db, licenseID, order.ID);
  }
  // Comes last, when the reversals and the cash movement of this shift have been recorded.
  syncShifts(sales_, licenseID, {c.ShiftID});
}

}  // namespace pos::service
