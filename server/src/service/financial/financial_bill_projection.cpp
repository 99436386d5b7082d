// A bill that a companion device sold and took payment for in full, written as a completed,
// paid order of the till with its items, add-ons, tax lines, payments, drawer cash and place
// of sale. Every figure is the device's own: it is checked to add up, never recomputed.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "service/catalog/inventory_service.h"
#include "service/financial/financial_bill_projection.h"
#include "service/financial/financial_ledger.h"
#include "service/financial/financial_payload.h"
#include "util/checked.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace financial_bill {

// The names each payload object may hold. FinancialPayload refuses a name that is not listed, so a
// new member has to be added here as well as read in ReadImportedBill. The lists are namespace
// constants, so the arrays behind them live as long as the program.
const std::initializer_list<const char*> kBillMembers = {
    "billId",        "sourceBillNumber", "licenseId",      "branchId",       "originDeviceId", "staffId",
    "shiftId",       "customerId",       "customerName",   "orderType",      "currency",       "currencyMultiplier",
    "taxMethod",     "subtotalAmount",   "discountAmount", "taxAmount",      "roundingAmount", "grandTotalAmount",
    "paidAmount",    "balanceAmount",    "items",          "taxLines",       "payments",       "cashMovement",
    "location"};
const std::initializer_list<const char*> kItemMembers = {
    "itemId",         "productId", "variantId", "productName", "quantity", "unitPrice", "addonTotal",
    "lineSubtotal",   "discountAmount", "taxAmount", "lineTotal", "addons", "taxLines", "note"};
const std::initializer_list<const char*> kAddonMembers = {"addonId", "name", "price"};
const std::initializer_list<const char*> kTaxLineMembers = {"taxId", "name", "rate", "amount"};
const std::initializer_list<const char*> kPaymentMembers = {
    "paymentId", "method", "status", "kind", "amount", "tenderedAmount", "changeAmount", "transactionRef"};
const std::initializer_list<const char*> kCashMovementMembers = {"movementId", "shiftId",     "type",
                                                                 "amount",     "referenceId", "createdById"};
const std::initializer_list<const char*> kLocationMembers = {"latitude",   "longitude",       "accuracyMeters",
                                                             "capturedAt", "permissionState", "provider"};

// Leaves the rate as text, because validateImportedBill groups tax lines by it; ReadTaxRate turns
// it into a number only when the order's tax rows are built.
ImportedTaxLine ReadTaxLine(const FinancialPayload& p) {
  return {p.Str("taxId"), p.Str("name"), p.Str("rate"), p.Int("amount")};
}

// The whole text has to be consumed: "7.5" gives 7.5, while "7.5%" stops at the percent sign and
// fails. Empty text, infinities, NaN and values outside a double's range fail too.
double ReadTaxRate(const std::string& rate) {
  const std::string text = rate;
  char* end = nullptr;
  errno = 0;
  const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // strtod skips leading blanks by itself, so the first character is tested separately. The test
  // for empty text comes first and keeps the null end pointer and text[0] out of play.
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v) || IsSpace(text[0]))
    Fail("invalid tax rate " + Quote(rate) + ": not a decimal number");
  return v;
}

}  // namespace financial_bill

// Returns nothing when the payload has no movement; validateImportedBill relies on that to tell a
// bill without drawer cash from one whose movement is wrong.
std::optional<ImportedCashMovement> ReadImportedCashMovement(const FinancialPayload& p) {
  auto m = p.Object("cashMovement", financial_bill::kCashMovementMembers);
  if (!m) return std::nullopt;
  return ImportedCashMovement{m->Str("movementId"), m->Str("shiftId"),     m->Str("type"),
                              m->Int("amount"),     m->Str("referenceId"), m->Str("createdById")};
}

// Without a location object the defaults stay: zero coordinates and an empty CapturedAt. Reading
// does not fail then, but projectImportedBillTx does, as it cannot parse an empty time.
ImportedLocation ReadImportedLocation(const FinancialPayload& p) {
  ImportedLocation out;
  if (auto l = p.Object("location", financial_bill::kLocationMembers)) {
    out.Latitude = l->Real("latitude");
    out.Longitude = l->Real("longitude");
    out.AccuracyMeters = l->Real("accuracyMeters");
    out.CapturedAt = l->Str("capturedAt");
    out.PermissionState = l->Str("permissionState");
    out.Provider = l->Str("provider");
  }
  return out;
}

// Only the test trims; the text comes back with its blanks, so " x " stays " x ".
std::optional<std::string> ImportedTextUnlessBlank(const std::string& s) {
  if (TrimView(s).empty()) return std::nullopt;
  return s;
}

// Matches the exact spelling: "Cash" becomes third party, and validateImportedBill then does not
// count it towards the drawer cash.
std::string ImportedPaymentMethod(const std::string& method) {
  if (method == "cash") return model::kPaymentMethodCash;
  if (method == "card") return model::kPaymentMethodCard;
  if (method == "credit") return model::kPaymentMethodCredit;
  if (method == "bank_transfer") return model::kPaymentMethodBank;
  return model::kPaymentMethodThirdParty;
}

// validateImportedBill refuses a bill for which this gives nothing, and that is why
// projectImportedBillTx may dereference the result without a test.
std::optional<std::string> ImportedTaxMethod(const std::string& taxMethod) {
  const std::string m = ToLower(Trim(taxMethod));
  if (m.empty() || m == model::kTaxMethodExclusive) return std::string(model::kTaxMethodExclusive);
  if (m == model::kTaxMethodInclusive) return std::string(model::kTaxMethodInclusive);
  return std::nullopt;
}

ImportedBill ReadImportedBill(const std::string& payload) {
  const auto p = FinancialPayload::Parse(payload, financial_bill::kBillMembers);
  ImportedBill b;
  b.BillID = p.Str("billId");
  b.SourceBillNumber = p.Str("sourceBillNumber");
  b.LicenseID = p.Int("licenseId");
  b.OriginDeviceID = p.Str("originDeviceId");
  b.StaffID = p.Str("staffId");
  b.ShiftID = p.Str("shiftId");
  b.CustomerID = p.Str("customerId");
  b.CustomerName = p.Str("customerName");
  b.OrderType = p.Str("orderType");
  b.Currency = p.Str("currency");
  // These two are read so that a wrong type is refused; their values are not kept.
  p.Int("currencyMultiplier");
  p.Str("branchId");
  b.TaxMethod = p.Str("taxMethod");
  b.SubtotalAmount = p.Int("subtotalAmount");
  b.DiscountAmount = p.Int("discountAmount");
  b.TaxAmount = p.Int("taxAmount");
  b.RoundingAmount = p.Int("roundingAmount");
  b.GrandTotalAmount = p.Int("grandTotalAmount");
  b.PaidAmount = p.Int("paidAmount");
  b.BalanceAmount = p.Int("balanceAmount");
  for (const auto& i : p.List("items", financial_bill::kItemMembers)) {
    ImportedBillItem item;
    item.ItemID = i.Str("itemId");
    item.ProductID = i.Str("productId");
    item.VariantID = i.Str("variantId");
    item.ProductName = i.Str("productName");
    item.Quantity = i.Int("quantity");
    item.UnitPrice = i.Int("unitPrice");
    item.AddonTotal = i.Int("addonTotal");
    item.LineSubtotal = i.Int("lineSubtotal");
    item.DiscountAmount = i.Int("discountAmount");
    item.TaxAmount = i.Int("taxAmount");
    item.LineTotal = i.Int("lineTotal");
    i.Str("note");
    for (const auto& a : i.List("addons", financial_bill::kAddonMembers))
      item.Addons.push_back({a.Str("addonId"), a.Str("name"), a.Int("price")});
    for (const auto& t : i.List("taxLines", financial_bill::kTaxLineMembers))
      item.TaxLines.push_back(financial_bill::ReadTaxLine(t));
    b.Items.push_back(std::move(item));
  }
  for (const auto& t : p.List("taxLines", financial_bill::kTaxLineMembers))
    b.TaxLines.push_back(financial_bill::ReadTaxLine(t));
  for (const auto& pay : p.List("payments", financial_bill::kPaymentMembers)) {
    b.Payments.push_back({pay.Str("paymentId"), pay.Str("method"), pay.Str("status"), pay.Str("kind"),
                          pay.Int("amount"), pay.Int("tenderedAmount"), pay.Int("changeAmount"),
                          pay.Str("transactionRef")});
  }
  b.CashMovement = ReadImportedCashMovement(p);
  b.Location = ReadImportedLocation(p);
  return b;
}

// Works from the lines up: each item against its own parts, the sums of the items against the
// bill, then the payments against the grand total and the drawer cash against the cash payments.
// Sums are checked for overflow as they grow, so a figure that wrapped round cannot appear to
// match.
void validateImportedBill(int64_t licenseID, const std::string& originDeviceID, const ImportedBill& b) {
  // The licence and device come from the caller, not the payload, so a bill naming another account
  // or device is refused. At least one item and one payment are required.
  if (b.LicenseID != licenseID || b.OriginDeviceID != originDeviceID || b.BillID.empty() || b.StaffID.empty() ||
      b.ShiftID.empty() || b.Items.empty() || b.Payments.empty())
    Fail("bill identity or dependencies are invalid");

  int64_t subtotal = 0, discount = 0, tax = 0;
  std::map<std::string, int64_t> itemTaxes, billTaxes;
  for (const auto& item : b.Items) {
    int64_t lineSubtotal = 0, lineTotal = 0;
    // The builtins return true on overflow and the chain stops at the first one, so fits is tested
    // before the results are compared. Unit price 500, add-ons 50, quantity 2 and discount 100
    // need a line subtotal of (500 + 50) * 2 = 1100 and a line total of 1000. Tax is part of
    // neither.
    const bool fits = !__builtin_add_overflow(item.UnitPrice, item.AddonTotal, &lineSubtotal) &&
                      !__builtin_mul_overflow(item.Quantity, lineSubtotal, &lineSubtotal) &&
                      !__builtin_sub_overflow(item.LineSubtotal, item.DiscountAmount, &lineTotal);
    if (item.Quantity <= 0 || !fits || item.LineSubtotal != lineSubtotal || item.LineTotal != lineTotal)
      Fail("bill item total mismatch");
    int64_t addons = 0;
    for (const auto& a : item.Addons) addons = CheckedAdd(addons, a.Price, "bill item addon total mismatch");
    if (addons != item.AddonTotal) Fail("bill item addon total mismatch");
    // An item without tax lines has to state a tax of 0.
    int64_t itemTax = 0;
    for (const auto& t : item.TaxLines) {
      itemTax = CheckedAdd(itemTax, t.Amount, "bill item tax total mismatch");
      // Collects the tax per tax id and rate text over all items, for comparison with the bill's
      // own tax lines. "5" and "5.0" are separate groups.
      auto& sum = itemTaxes[t.TaxID + "|" + t.Rate];
      sum = CheckedAdd(sum, t.Amount, "bill item tax total mismatch");
    }
    if (itemTax != item.TaxAmount) Fail("bill item tax total mismatch");
    subtotal = CheckedAdd(subtotal, item.LineSubtotal, "bill aggregate total mismatch");
    discount = CheckedAdd(discount, item.DiscountAmount, "bill aggregate total mismatch");
    tax = CheckedAdd(tax, item.TaxAmount, "bill aggregate total mismatch");
  }
  for (const auto& t : b.TaxLines) {
    auto& sum = billTaxes[t.TaxID + "|" + t.Rate];
    sum = CheckedAdd(sum, t.Amount, "bill aggregate total mismatch");
  }
  const auto method = ImportedTaxMethod(b.TaxMethod);
  if (!method) Fail("bill tax method is invalid");
  // Inclusive prices already hold the tax, so it is added only for exclusive ones. With subtotal
  // 1100, tax 50, rounding -2 and discount 100, the grand total has to be 1100 + 50 - 2 - 100 =
  // 1048, or 998 when inclusive.
  const bool inclusive = *method == model::kTaxMethodInclusive;
  int64_t expected = inclusive ? subtotal : CheckedAdd(subtotal, tax, "bill aggregate total mismatch");
  expected = CheckedAdd(expected, b.RoundingAmount, "bill aggregate total mismatch");
  expected = CheckedSub(expected, discount, "bill aggregate total mismatch");
  bool groupsMatch = itemTaxes.size() == billTaxes.size();
  for (const auto& [key, sum] : itemTaxes) {
    auto it = billTaxes.find(key);
    groupsMatch = groupsMatch && (it == billTaxes.end() ? 0 : it->second) == sum;
  }
  if (b.SubtotalAmount != subtotal || b.DiscountAmount != discount || b.TaxAmount != tax || !groupsMatch ||
      b.GrandTotalAmount != expected)
    Fail("bill aggregate total mismatch");

  int64_t paid = 0, cash = 0;
  for (const auto& pay : b.Payments) {
    // Each amount has to be positive, so cash stays 0 only when no payment is in cash.
    if (pay.Status != model::kPaymentStatusCompleted || pay.Kind != model::kPaymentKindPayment || pay.Amount <= 0)
      Fail("bill payment is invalid");
    paid = CheckedAdd(paid, pay.Amount, "bill payment totals do not reconcile");
    if (ImportedPaymentMethod(pay.Method) == model::kPaymentMethodCash)
      cash = CheckedAdd(cash, pay.Amount, "bill payment totals do not reconcile");
  }
  // The balance has to equal the grand total minus the paid amount and also be 0, which together
  // mean paid in full. As payments are positive, a bill with a grand total of 0 cannot pass.
  int64_t balance = 0;
  if (paid != b.PaidAmount || __builtin_sub_overflow(b.GrandTotalAmount, b.PaidAmount, &balance) ||
      b.BalanceAmount != balance || b.BalanceAmount != 0)
    Fail("bill payment totals do not reconcile");
  // Drawer cash is compared with the payment amounts, not with the money tendered: 1100 handed
  // over for a payment of 1048 still needs a movement of 1048.
  if (cash == 0) {
    if (b.CashMovement) Fail("non-cash bill has a cash movement");
  } else if (!b.CashMovement || b.CashMovement->Amount != cash || b.CashMovement->ReferenceID != b.BillID ||
             b.CashMovement->ShiftID != b.ShiftID) {
    Fail("bill cash movement mismatch");
  }
}

// Checks the bill first, then writes the order with its items, the payments, the drawer movement
// and the location, and last updates stock and shift. The location's time is parsed only after the
// first writes, so the caller has to run this in a transaction that is rolled back when it throws.
void FinancialLedger::projectImportedBillTx(int64_t licenseID, Time occurredAt, const FinancialFeedCommit& commit) {
  const ImportedBill b = ReadImportedBill(commit.Payload);
  validateImportedBill(licenseID, commit.OriginDeviceID, b);
  requireImportedStaffTx(licenseID, b.StaffID);
  requireImportedOpenShiftTx(licenseID, b.ShiftID, commit.OriginDeviceID);

  // The customer as the device showed it.
  if (!TrimView(b.CustomerID).empty()) {
    // The name has to equal the one on record, blanks around it aside, so a bill made under a name
    // that has since changed is refused.
    if (Trim(financial_->CustomerName(licenseID, b.CustomerID)) != Trim(b.CustomerName))
      Fail("imported customer snapshot mismatch");
  } else if (!b.CustomerName.empty()) {
    Fail("customer name requires customer id");
  }
  if (financial_->OrderIDTaken(b.BillID)) Fail("bill id already exists without an import ledger");

  model::Order order;
  order.ID = b.BillID;
  // The till gives the order its own number; the device's is kept in SourceBillNumber. The token
  // number is drawn for the business date, and with licence 7 and token 42 the token id is 7-42.
  order.OrderNumber = sales_.orders->GetNextOrderNumber(licenseID);
  order.TokenNumber = sales_.orders->GetNextTokenNumber(licenseID, commit.BusinessDate);
  order.TokenID = std::to_string(licenseID) + "-" + std::to_string(order.TokenNumber);
  order.BusinessDate = commit.BusinessDate;
  order.CustomerID = ImportedTextUnlessBlank(b.CustomerID);
  // Anything but pickup and delivery, an empty type included, becomes an in-shop order.
  order.OrderType = b.OrderType == "pickup"     ? model::kOrderTypePickup
                    : b.OrderType == "delivery" ? model::kOrderTypeDelivery
                                                : model::kOrderTypeInShop;
  order.OrderChannel = model::kOrderChannelCompanion;
  order.OrderContext = model::kOrderContextCounter;
  order.Status = model::kOrderStatusCompleted;
  order.PaymentStatus = model::kOrderPaymentStatusPaid;
  order.RefundStatus = model::kOrderRefundStatusNone;
  // The bill's own tax method stays with the order, so that every later reading of its
  // figures (corrections, reports) takes tax as the device did.
  order.TaxMethod = *ImportedTaxMethod(b.TaxMethod);
  // The device's figures, kept as signed: recomputation leaves an imported order's totals alone
  // (calculateOrderTotals), so its discount, which its items also carry, is never taken twice.
  order.DiscountAmount = b.DiscountAmount;
  order.SubtotalAmount = b.SubtotalAmount;
  order.TaxAmount = b.TaxAmount;
  order.RoundingAmount = b.RoundingAmount;
  order.GrandTotal = b.GrandTotalAmount;
  order.NetTotalAmount = b.GrandTotalAmount;
  order.PaidAmount = b.PaidAmount;
  order.BalanceAmount = b.BalanceAmount;
  // validateImportedBill does not look at the change, so its sum gets an overflow check of its own
  // here.
  int64_t change = 0;
  for (const auto& pay : b.Payments) change = CheckedAdd(change, pay.ChangeAmount);
  order.ChangeAmount = change;
  order.StartTime = occurredAt;
  order.EndTime = occurredAt;
  order.LicenseID = model::FlexibleInt{licenseID};
  order.ShiftID = b.ShiftID;
  order.DeviceID = commit.OriginDeviceID;
  order.SourceBillNumber = b.SourceBillNumber;
  order.FinancialCommitID = commit.CommitID;
  order.OpenedByUserID = b.StaffID;
  order.ClosedByUserID = b.StaffID;
  order.OrderNotes = std::string("Imported from Ravelto Companion");
  order.CreatedAt = occurredAt;
  order.UpdatedAt = occurredAt;

  std::vector<model::OrderItem> items;
  for (const auto& in : b.Items) {
    model::OrderItem item;
    item.ID = in.ItemID;
    item.ProductID = in.ProductID;
    item.VariantID = ImportedTextUnlessBlank(in.VariantID);
    item.Quantity = in.Quantity;
    item.Price = in.UnitPrice;
    item.SalePrice = in.UnitPrice;
    // Total is the amount before the discount, which has its own field: 1100 and 100 for a line
    // whose total after discount is 1000.
    item.Total = in.LineSubtotal;
    item.TaxAmount = in.TaxAmount;
    item.DiscountAmount = in.DiscountAmount;
    item.ProductName = in.ProductName;
    item.LicenseID = model::FlexibleInt{licenseID};
    item.CreatedAt = occurredAt;
    for (const auto& a : in.Addons) {
      model::OrderItemAddon addon;
      // Items and payments bring ids from the device, but add-on and tax lines do not: AddonID and
      // TaxID name the add-on and the tax, so each row gets a new id.
      addon.ID = NewUUID();
      addon.AddonID = a.AddonID;
      // The add-on price is per unit, so an add-on of 50 on two units is booked as quantity 2 and
      // total 100.
      addon.Quantity = in.Quantity;
      addon.Price = a.Price;
      addon.Total = CheckedMul(a.Price, in.Quantity);
      addon.AddonName = a.Name;
      addon.LicenseID = model::FlexibleInt{licenseID};
      addon.CreatedAt = occurredAt;
      item.Addons.push_back(std::move(addon));
    }
    int64_t sortOrder = 0;
    for (const auto& t : in.TaxLines) {
      model::OrderItemTax tax;
      tax.ID = NewUUID();
      tax.TaxID = t.TaxID;
      tax.TaxName = t.Name;
      // The rate text has not been checked as a number before this point; a bad one fails here,
      // before the order is created.
      tax.Rate = financial_bill::ReadTaxRate(t.Rate);
      tax.Amount = t.Amount;
      tax.SortOrder = sortOrder++;
      tax.LicenseID = model::FlexibleInt{licenseID};
      tax.CreatedAt = occurredAt;
      item.TaxLines.push_back(std::move(tax));
    }
    items.push_back(std::move(item));
  }
  order.Items = std::move(items);
  sales_.orders->Create(order);

  for (const auto& in : b.Payments) {
    model::Payment pay;
    pay.ID = in.PaymentID;
    pay.OrderID = b.BillID;
    pay.Amount = in.Amount;
    pay.TenderAmount = in.TenderedAmount;
    pay.ChangeAmount = in.ChangeAmount;
    pay.PaymentMethod = ImportedPaymentMethod(in.Method);
    pay.Status = model::kPaymentStatusCompleted;
    pay.Kind = model::kPaymentKindPayment;
    pay.TransactionRef = ImportedTextUnlessBlank(in.TransactionRef);
    // The key is the same for the same payment of the same commit, and the payment id keeps the
    // payments of one bill apart.
    pay.IdempotencyKey = "financial:" + commit.CommitID + ":" + in.PaymentID;
    pay.PaidAt = occurredAt;
    if (!b.Currency.empty()) pay.Currency = b.Currency;
    pay.TakenByUserID = b.StaffID;
    pay.LicenseID = licenseID;
    pay.ShiftID = b.ShiftID;
    pay.CreatedAt = occurredAt;
    pay.UpdatedAt = occurredAt;
    sales_.payments->Create(pay);
  }
  if (b.CashMovement) {
    model::CashMovement m;
    m.ID = b.CashMovement->MovementID;
    m.ShiftID = b.ShiftID;
    m.LicenseID = licenseID;
    m.Type = model::kCashMovementSale;
    m.Purpose = model::kCashPurposeSale;
    m.Amount = b.CashMovement->Amount;
    m.ReferenceID = b.CashMovement->ReferenceID;
    m.Note = std::string("Companion cash sale");
    m.CreatedByID = b.CashMovement->CreatedByID;
    m.CreatedAt = occurredAt;
    sales_.shifts->AddCashMovement(m);
  }
  std::string reason;
  const auto captured = ParseRFC3339Strict(b.Location.CapturedAt, &reason);
  if (!captured) Fail(reason);
  model::FinancialSaleLocation location;
  location.BillID = b.BillID;
  location.LicenseID = licenseID;
  location.OriginDeviceID = commit.OriginDeviceID;
  location.Latitude = b.Location.Latitude;
  location.Longitude = b.Location.Longitude;
  location.AccuracyMeters = b.Location.AccuracyMeters;
  location.CapturedAt = *captured;
  location.PermissionState = b.Location.PermissionState;
  location.Provider = b.Location.Provider;
  location.FinancialCommitID = commit.CommitID;
  location.CreatedAt = occurredAt;
  financial_->InsertSaleLocation(location);

  // The device sold and was paid already: a bill beyond the stock on record is booked
  // with the stock below zero, never refused (a refusal would also hold back every later
  // commit of the device's chain).
  syncOrderInventoryTx(*sales_.db, licenseID, b.BillID, sales_.clock->Now(), StockShortfall::kRecord);
  // Comes last, so that the order, its payments and the drawer movement are stored when the shift
  // is brought up to date.
  syncShifts(sales_, licenseID, {b.ShiftID});
}

}  // namespace pos::service
