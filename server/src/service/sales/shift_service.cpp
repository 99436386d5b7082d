/*
 * Runs a staff member's cash shift from opening to closing and keeps its stored totals in step
 * with its movements and payments. Opening, closing and adding a movement are each one
 * transaction; the last two recompute the totals inside it through syncShiftAggregates. Reads of a
 * single shift refresh the totals first and then load the row again, since the copy in hand
 * predates the refresh. Lists are read in pages: StartShiftWalk makes a walk and NextShifts
 * advances it. The report trigger is shared between threads under its own mutex and is pulled
 * after a close has committed.
 */
#include "service/sales/shift_service.h"

#include "config/store.h"
#include "model/payment.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {
namespace shift_service {

// The aggregates add up only the methods named in this list and in CashMethods. A payment method
// missing from both counts in no sales figure, so a new one has to be added to exactly one of
// them.
const std::vector<std::string>& NonCashMethods() {
  static const std::vector<std::string> methods{model::kPaymentMethodCard,     model::kPaymentMethodWallet,
                                                model::kPaymentMethodBank,     model::kPaymentMethodGiftCard,
                                                model::kPaymentMethodThirdParty, model::kPaymentMethodCredit};
  return methods;
}

// A list of one, so that the same summing code can take either group of methods.
const std::vector<std::string>& CashMethods() {
  static const std::vector<std::string> methods{model::kPaymentMethodCash};
  return methods;
}

int64_t AtLeastZero(int64_t v) { return v < 0 ? 0 : v; }

// The totals of a shift from its loaded movements alone (a shift just opened has no
// payments yet); nothing is stored.
void LiveTotals(model::Shift& s) {
  // A shift that is no longer open keeps the figures it was loaded with.
  if (s.Status != model::kShiftStatusOpen) return;
  int64_t sale = 0, refund = 0, cashIn = 0, expense = 0, cashOut = 0;
  for (const auto& m : s.CashMovements) {
    // Picks the running sum that a movement belongs to; a type outside these five gets no slot and
    // is left out of the totals.
    int64_t* slot = m.Type == model::kCashMovementSale      ? &sale
                    : m.Type == model::kCashMovementRefund  ? &refund
                    : m.Type == model::kCashMovementCashIn  ? &cashIn
                    : m.Type == model::kCashMovementExpense ? &expense
                    : m.Type == model::kCashMovementCashOut ? &cashOut
                                                            : nullptr;
    if (slot) *slot = SaturatingAdd(*slot, m.Amount);
  }
  // Refunds above the sales show as 0, not as a negative figure: sales of 300 and refunds of 500
  // give 0.
  s.TotalSales = AtLeastZero(SaturatingSub(sale, refund));
  s.TotalRefunds = refund;
  s.TotalExpenses = expense;
  // Cash sales are part of the cash in, so the expected cash must not add them again. With an
  // opening of 10000, sales of 5000, cash in of 2000, cash out of 1000, refunds of 500 and
  // expenses of 300, the cash in is 7000 and the drawer should hold 15200.
  s.TotalCashIn = SaturatingAdd(sale, cashIn);
  s.TotalCashOut = cashOut;
  s.ExpectedCash = expectedDrawerCash(s.OpeningCash, s.TotalCashIn, s.TotalCashOut, refund, expense);
}

}  // namespace shift_service

// What the drawer should hold: the opening cash plus all cash in, less the three ways out. The
// steps saturate instead of wrapping round, and a negative result becomes 0: an opening of 1000
// with 500 in and 2000 out gives 0, not -500.
int64_t expectedDrawerCash(int64_t openingCash, int64_t cashIn, int64_t cashOut, int64_t cashRefunds,
                           int64_t expenses) {
  int64_t v = SaturatingAdd(openingCash, cashIn);
  v = SaturatingSub(v, cashOut);
  v = SaturatingSub(v, cashRefunds);
  v = SaturatingSub(v, expenses);
  return shift_service::AtLeastZero(v);
}

// Brings a movement to the spelling and purpose the sums and reports rely on, changing the
// caller's object. For a sale, refund or expense the purpose follows from the type and overwrites
// what was sent. Types are matched in lower case, so the lowering has to come first.
void normalizeCashMovement(model::CashMovement& m) {
  m.Type = ToLower(m.Type);
  const std::string& t = m.Type;
  if (t == model::kCashMovementSale) {
    m.Purpose = model::kCashPurposeSale;
  } else if (t == model::kCashMovementRefund) {
    m.Purpose = model::kCashPurposeRefund;
  } else if (t == model::kCashMovementExpense) {
    m.Purpose = model::kCashPurposeExpense;
  } else if (t == model::kCashMovementCashOut) {
    // A cash out may keep one of these four purposes; any other text, an empty one included,
    // becomes a drawer withdrawal.
    const std::string& p = m.Purpose;
    if (p != model::kCashPurposeExpense && p != model::kCashPurposeOrderChange &&
        p != model::kCashPurposePaymentVoid && p != model::kCashPurposeDrawerWithdrawal)
      m.Purpose = model::kCashPurposeDrawerWithdrawal;
  } else if (m.Purpose.empty()) {
    // Cash in and types not named above keep the purpose they came with and get the general one
    // only when it is empty.
    m.Purpose = model::kCashPurposeGeneral;
  }
}

// Recomputes the totals of one shift from its movements and payments and stores them on its row.
// Reading the sums and writing the row share a transaction, so no other write falls between them.
// CloseShift and AddCashMovement call this from inside their own transaction, which makes the new
// row and the new totals commit or fail together.
void syncShiftAggregates(repository::ShiftRepository& shifts, repository::PaymentTotals& payments, int64_t licenseID,
                         const std::string& shiftID) {
  shifts.database().WithTx([&] {
    // Runs after every sale: the figures come from the shift's running sums, a few rows kept
    // in step with its payments and movements, so a sale costs the same at the end of a busy
    // shift as at its start. When those cannot say, from two grouped sums over the shift's own
    // entries of covering indexes (which grow with the shift).
    model::Shift s = shifts.GetByIDWithoutMovements(licenseID, shiftID);
    // There are three sources, tried in turn: the kept running sums, then one grouped sum, then a
    // separate query for each type when the grouped sum gives no answer either.
    const auto kept = shifts.KeptFiguresOfShift(licenseID, shiftID, model::kPaymentStatusCompleted);
    const auto movements = kept ? std::optional(kept->movements) : shifts.SumCashMovementsOfShift(shiftID);
    auto movementSum = [&](const char* type) {
      if (!movements) return shifts.SumCashMovementsByType(shiftID, type);
      // A type missing from the map had no movements and counts as 0.
      auto it = movements->find(type);
      return it == movements->end() ? int64_t{0} : it->second;
    };
    const int64_t sale = movementSum(model::kCashMovementSale);
    const int64_t refund = movementSum(model::kCashMovementRefund);
    const int64_t expense = movementSum(model::kCashMovementExpense);
    const int64_t cashIn = movementSum(model::kCashMovementCashIn);
    const int64_t cashOut = movementSum(model::kCashMovementCashOut);

    // The payments follow the same fallback as the movements. Only completed payments are counted,
    // in each of the three ways.
    const auto paid =
        kept ? std::optional(kept->payments) : payments.SumsByShift(licenseID, shiftID, model::kPaymentStatusCompleted);
    auto sum = [&](const char* kind, const std::vector<std::string>& methods) {
      if (!paid) return payments.SumByShift(licenseID, shiftID, kind, model::kPaymentStatusCompleted, methods);
      // Each (kind, method) sum fits in 64 bits (the pass would have said otherwise); their
      // total saturates as the single sum would.
      int64_t total = 0;
      for (const auto& m : methods)
        if (auto it = paid->find({kind, m}); it != paid->end()) total = SaturatingAdd(total, it->second);
      return total;
    };
    const int64_t paidNonCash = sum(model::kPaymentKindPayment, shift_service::NonCashMethods());
    const int64_t refundedNonCash = sum(model::kPaymentKindRefund, shift_service::NonCashMethods());
    const int64_t voidedNonCash = sum(model::kPaymentKindVoid, shift_service::NonCashMethods());
    const int64_t paidCash = sum(model::kPaymentKindPayment, shift_service::CashMethods());
    const int64_t refundedCash = sum(model::kPaymentKindRefund, shift_service::CashMethods());
    const int64_t voidedCash = sum(model::kPaymentKindVoid, shift_service::CashMethods());

    // Refunds and voids are stored as positive amounts and subtracted here. Card payments of 8000
    // with 1000 refunded and 500 voided leave 6500; with cash payments of 5000 and 700 of them
    // refunded, the net sales are 5000 + 6500 - 700 = 10800.
    const int64_t netNonCash =
        SaturatingSub(SaturatingSub(paidNonCash, refundedNonCash), voidedNonCash);
    int64_t netSales = SaturatingAdd(paidCash, netNonCash);
    netSales = SaturatingSub(netSales, refundedCash);
    netSales = SaturatingSub(netSales, voidedCash);

    s.TotalSales = shift_service::AtLeastZero(netSales);
    // Refunds report both: cash refunds as they left the drawer (movements), non-cash
    // refunds from the payments. Only the cash part lowers the expected drawer cash.
    s.TotalRefunds = SaturatingAdd(refund, refundedNonCash);
    s.TotalExpenses = expense;
    s.TotalCashIn = SaturatingAdd(sale, cashIn);
    s.TotalCashOut = cashOut;
    // Despite its name this holds the net of all the non-cash methods, such as wallet, bank and
    // credit, and not of cards alone.
    s.TotalCardPayments = shift_service::AtLeastZero(netNonCash);
    // The refund passed here is the movement sum, not TotalRefunds. With 700 refunded in cash and
    // 1000 to a card, TotalRefunds is 1700 but the drawer is lowered by 700.
    s.ExpectedCash = expectedDrawerCash(s.OpeningCash, s.TotalCashIn, s.TotalCashOut, refund, s.TotalExpenses);
    shifts.UpdateAggregates(licenseID, s);
  });
}

ShiftService::ShiftService(std::shared_ptr<db::Database> db, std::shared_ptr<repository::ShiftRepository> shifts,
                           std::shared_ptr<repository::StaffRepository> staff,
                           std::shared_ptr<repository::PaymentTotals> payments, const TimeSource& clock)
    : db_(std::move(db)),
      shifts_(std::move(shifts)),
      staff_(std::move(staff)),
      payments_(std::move(payments)),
      clock_(clock) {}

void ShiftService::SetSalesReportTrigger(std::shared_ptr<SalesReportTrigger> trigger) {
  std::lock_guard lock(triggerMu_);
  trigger_ = std::move(trigger);
}

// Hands out a copy of the pointer taken under the lock. The caller can use the trigger without
// holding the mutex, and a trigger replaced meanwhile stays alive until that caller is done.
std::shared_ptr<SalesReportTrigger> ShiftService::Trigger() {
  std::lock_guard lock(triggerMu_);
  return trigger_;
}

void ShiftService::SyncAggregates(int64_t licenseID, const std::string& shiftID) {
  syncShiftAggregates(*shifts_, *payments_, licenseID, shiftID);
}

model::Shift ShiftService::OpenShift(const std::string& staffID, int64_t openingCash,
                                     const std::optional<std::string>& deviceID,
                                     const std::optional<std::string>& openingNotes) {
  if (staffID.empty()) throw Error("staff ID is required");
  if (openingCash < 0) throw Error("opening cash cannot be negative");
  CheckAtMost("openingCash", openingCash, kMaxAmount);
  CheckTextLength("openingNotes", openingNotes, kMaxNoteLength);
  CheckTextLength("deviceId", deviceID, kMaxCodeLength);
  CheckTextLength("staffId", staffID, kMaxCodeLength);
  const int64_t license = config::RequireLicenseID();
  const char* const kAlreadyOpen = "staff already has an active shift";

  // Declared outside the transaction because its ID, which is not set here and so must come from
  // Create, is needed for the reload after the commit.
  model::Shift s;
  db_->WithTx([&] {
    // Assumes an open shift until the lookup says there is none. Only the not-found error clears
    // the flag; another failure leaves the transaction instead of being taken for a free staff
    // member.
    bool open = true;
    try {
      shifts_->GetActiveShift(license, staffID);
    } catch (const NotFoundError&) {
      open = false;
    }
    if (open) throw Error(kAlreadyOpen);
    s.StaffID = staffID;
    s.LicenseID = license;
    s.DeviceID = deviceID;
    s.OpenedAt = clock_.Now();
    s.OpeningCash = openingCash;
    // Nothing has moved yet, so the drawer should hold exactly the opening cash.
    s.ExpectedCash = openingCash;
    s.Status = model::kShiftStatusOpen;
    s.OpeningNotes = openingNotes;
    // The check above and this insert share one immediate transaction, so two opens that
    // race are serialised and the second sees the first.
    shifts_->Create(s);
  });
  model::Shift out = shifts_->GetByID(license, s.ID);
  // Fills the totals of the answer only, from the movements just loaded; the stored row is not
  // touched.
  shift_service::LiveTotals(out);
  return out;
}

model::Shift ShiftService::CloseShift(const std::string& shiftID, int64_t closingCash,
                                      const std::optional<std::string>& closingNotes) {
  if (shiftID.empty()) throw Error("shift ID is required");
  if (closingCash < 0) throw Error("closing cash cannot be negative");
  CheckAtMost("closingCash", closingCash, kMaxAmount);
  CheckTextLength("closingNotes", closingNotes, kMaxNoteLength);
  const int64_t license = config::RequireLicenseID();

  db_->WithTx([&] {
    model::Shift s = shifts_->GetByID(license, shiftID);
    // Tested inside the transaction, so a second close is refused and cannot overwrite the cash
    // counted by the first.
    if (s.Status != model::kShiftStatusOpen) throw Error("shift is already closed");
    syncShiftAggregates(*shifts_, *payments_, license, shiftID);
    // The copy loaded above predates the recomputation, so the expected cash has to come from a
    // fresh load.
    s = shifts_->GetByID(license, shiftID);
    const int64_t expected = s.ExpectedCash.value_or(0);
    s.ClosedAt = clock_.Now();
    // The clock was set back since the shift opened (it opened under an earlier run of the
    // server, or before the machine's time was corrected): the close is taken at the opening
    // time, or at its last row's when later, rather than refused, so the drawer can always be
    // closed, a shift never ends before it began, and its span holds all of its rows. The log
    // says so.
    Time earliest = s.OpenedAt;
    // For a shift opened at 09:00 whose last row is from 09:40, a clock reading 08:55 gives a
    // close at 09:40; without any rows it would be 09:00.
    if (auto last = shifts_->LatestRowAt(license, shiftID); last && earliest < *last) earliest = *last;
    if (*s.ClosedAt < earliest) {
      logx::Printf(
          "Warning: the clock reads %s, before shift %s opened at %s or took its last row at %s; its close "
          "is recorded at the later of them",
          FormatRFC3339(*s.ClosedAt).c_str(), s.ID.c_str(), FormatRFC3339(s.OpenedAt).c_str(),
          FormatRFC3339(earliest).c_str());
      s.ClosedAt = earliest;
    }
    s.ClosingCash = closingCash;
    s.ExpectedCash = expected;
    // Negative when cash is missing and positive when there is too much: 15000 counted against
    // 15200 expected gives -200.
    s.Difference = SaturatingSub(closingCash, expected);
    s.Status = model::kShiftStatusClosed;
    s.ClosingNotes = closingNotes;
    shifts_->Update(license, s);
  });
  // Comes after the transaction, so a close that was refused or failed has thrown by now and
  // starts no report. Without a trigger the close simply ends here.
  if (auto trigger = Trigger()) trigger->FlushAsync();
  return shifts_->GetByID(license, shiftID);
}

void ShiftService::AddCashMovement(const std::string& shiftID, model::CashMovement& m,
                                   const std::optional<ShiftActor>& actor) {
  // Runs before the checks, so that the limits below apply to the type and purpose that will be
  // stored. An empty type passes through it and is refused further down.
  normalizeCashMovement(m);
  if (shiftID.empty()) throw Error("shift ID is required");
  // The amount is a size without a sign; whether it adds to the drawer or takes from it is decided
  // by the type.
  if (m.Amount <= 0) throw Error("amount must be greater than zero");
  CheckAtMost("amount", m.Amount, kMaxAmount);
  CheckTextLength("note", m.Note, kMaxNoteLength);
  CheckTextLength("referenceId", m.ReferenceID, kMaxCodeLength);
  CheckTextLength("purpose", m.Purpose, kMaxCodeLength);
  CheckTextLength("type", m.Type, kMaxCodeLength);
  CheckTextLength("createdById", m.CreatedByID, kMaxCodeLength);
  if (m.Type.empty()) throw Error("movement type is required");
  if (m.CreatedByID.empty()) throw Error("created by ID is required");
  const int64_t license = config::RequireLicenseID();

  db_->WithTx([&] {
    model::Shift s = shifts_->GetByID(license, shiftID);
    // Without an actor no ownership is checked. An actor who may not act on any shift is refused
    // before the shift's status is looked at, so the answer does not tell whether it is closed.
    if (actor && !actor->AnyShift && s.StaffID != actor->StaffID) throw StatusError(403, kForbidden);
    if (s.Status != model::kShiftStatusOpen) throw Error("cannot add cash movement to a closed shift");
    // Overwrites whatever the caller put in these fields, so the movement always lands on the
    // shift that was checked above.
    m.ShiftID = shiftID;
    m.LicenseID = license;
    shifts_->AddCashMovement(m);
    syncShiftAggregates(*shifts_, *payments_, license, shiftID);
  });
}

model::Shift ShiftService::GetActiveShift(const std::string& staffID) {
  if (staffID.empty()) throw Error("staff ID is required");
  const int64_t license = config::RequireLicenseID();
  model::Shift s = shifts_->GetActiveShift(license, staffID);
  try {
    SyncAggregates(license, s.ID);
  } catch (const std::exception&) {
    // A read still answers with the figures stored last.
  }
  return shifts_->GetByID(license, s.ID);
}

model::Shift ShiftService::GetShiftByID(const std::string& shiftID) {
  if (shiftID.empty()) throw Error("shift ID is required");
  const int64_t license = config::RequireLicenseID();
  // Stands outside the try, so an unknown id is refused and only a failed refresh is passed over.
  model::Shift s = shifts_->GetByID(license, shiftID);
  try {
    SyncAggregates(license, s.ID);
  } catch (const std::exception&) {
    // A read still answers with the figures stored last.
  }
  return shifts_->GetByID(license, s.ID);
}

// Makes the walk whose pages NextShifts loads. Both should be given the same status, because the
// filter is applied again when the rows are loaded.
repository::RowidWalk ShiftService::StartShiftWalk(const std::optional<std::string>& status) {
  const int64_t license = config::RequireLicenseID();
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ShiftRepository(rdb).WalkAll(license, status);
  });
}

std::vector<model::Shift> ShiftService::NextShifts(const std::optional<std::string>& status,
                                                   repository::RowidWalk& walk, size_t count) {
  const int64_t license = config::RequireLicenseID();
  // Taking row ids advances the caller's walk, so one walk must be kept across the calls; an empty
  // result marks its end.
  const std::vector<int64_t> rowids = walk.Next(count);
  if (rowids.empty()) return {};
  auto list = db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ShiftRepository(rdb).ByRowids(license, status, rowids);
  });
  for (auto& s : list) {
    // Shifts that are not open are answered as stored, which keeps the cost of a page to its open
    // ones. Those are recomputed and loaded again through the main repository, replacing the copy
    // that was read before.
    if (s.Status != model::kShiftStatusOpen) continue;
    SyncAggregates(license, s.ID);
    s = shifts_->GetByID(license, s.ID);
  }
  return list;
}

std::vector<model::CashMovement> ShiftService::GetCashMovements(const std::string& shiftID) {
  if (shiftID.empty()) throw Error("shift ID is required");
  const int64_t license = config::RequireLicenseID();
  // The result is dropped: this load makes sure that the shift belongs to the account, since the
  // query below is given the shift id alone.
  shifts_->GetByID(license, shiftID);
  return shifts_->GetCashMovements(shiftID);
}

std::vector<model::Staff> ShiftService::GetDeliveryPersonnel() {
  const int64_t license = config::RequireLicenseID();
  // The role is matched as this literal text, so it must stay equal to the role stored for the
  // staff.
  return staff_->FindAllByRole(license, "delivery_person");
}

}  // namespace pos::service
