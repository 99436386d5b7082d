/*
 * Records expenses for the configured license and reads them back. Create checks and completes the
 * input first, then runs one transaction that stores the expense and, for a shift, its drawer
 * movement and refreshed figures, and finally reads the stored row. Writes and single lookups go
 * through the repositories given at construction, while lists and walks build a repository on the
 * connection that ReadOn hands them. A walk is held by the caller: StartWalk returns it, and
 * NextInWalk draws the following batch from it under the same filter.
 */
#include "service/sales/expense_service.h"

#include "config/store.h"
#include "service/limits.h"

namespace pos::service {
namespace expense_service {

bool HasText(const std::optional<std::string>& v) { return v && !v->empty(); }

// An empty identifier names nothing; stored as NULL so that its foreign key holds.
void BlankToNone(std::optional<std::string>& v) {
  if (v && v->empty()) v.reset();
}

}  // namespace expense_service

ExpenseService::ExpenseService(std::shared_ptr<db::Database> db,
                               std::shared_ptr<repository::ExpenseRepository> expenses,
                               std::shared_ptr<repository::ShiftRepository> shifts,
                               std::shared_ptr<repository::PaymentTotals> payments, const TimeSource& clock)
    : db_(std::move(db)),
      expenses_(std::move(expenses)),
      shifts_(std::move(shifts)),
      payments_(std::move(payments)),
      clock_(clock) {}

model::Expense ExpenseService::Create(model::Expense e, const std::optional<ShiftActor>& actor) {
  if (e.Description.empty()) throw Error("expense description is required");
  if (e.Category.empty()) throw Error("expense category is required");
  if (e.Amount <= 0) throw Error("expense amount must be greater than zero");
  CheckAtMost("amount", e.Amount, kMaxAmount);
  CheckTextLength("id", e.ID, kMaxCodeLength);
  CheckTextLength("category", e.Category, kMaxNameLength);
  CheckTextLength("description", e.Description, kMaxNoteLength);
  CheckTextLength("invoiceRef", e.InvoiceRef, kMaxCodeLength);
  CheckTextLength("shiftId", e.ShiftID, kMaxCodeLength);
  CheckTextLength("supplierId", e.SupplierID, kMaxCodeLength);
  CheckTextLength("paidBy", e.PaidBy, kMaxCodeLength);
  CheckTextLength("attachments", e.Attachments, kMaxNoteLength);
  // Runs before blanks are cleared, hence HasText: shift "S1" without a source gives cash, shift
  // "" gives credit.
  if (e.PaymentSource.empty())
    e.PaymentSource =
        expense_service::HasText(e.ShiftID) ? model::kExpensePaymentSourceCash : model::kExpensePaymentSourceCredit;
  if (e.PaymentSource != model::kExpensePaymentSourceCash && e.PaymentSource != model::kExpensePaymentSourceCredit)
    throw Error("invalid expense payment source");
  const int64_t license = config::RequireLicenseID();
  e.LicenseID = license;
  // Must precede the transaction, which tests ShiftID and PaidBy for presence alone; a present
  // empty ShiftID would be looked up as a shift.
  expense_service::BlankToNone(e.ShiftID);
  expense_service::BlankToNone(e.SupplierID);
  expense_service::BlankToNone(e.PaidBy);

  db_->WithTx([&] {
    Time now = clock_.Now();
    if (e.ShiftID) {
      model::Shift s = shifts_->GetByIDWithoutMovements(license, *e.ShiftID);
      // Ownership is checked before status, so another's shift answers 403 even when closed.
      // Without an actor the check is skipped.
      if (actor && !actor->AnyShift && s.StaffID != actor->StaffID) throw StatusError(403, kForbidden);
      if (s.Status != model::kShiftStatusOpen) throw Error("cannot record expense on a closed shift");
      // Booked on the shift after the clock was set back since it opened: at its opening.
      if (now < s.OpenedAt) now = s.OpenedAt;
    }
    // A default-constructed Time means not given. Times the caller set are kept; the rest share
    // one now.
    if (e.ExpenseDate == Time{}) e.ExpenseDate = now;
    if (e.PaymentSource == model::kExpensePaymentSourceCash && !e.PaidAt) e.PaidAt = now;
    if (e.CreatedAt == Time{}) e.CreatedAt = now;
    if (e.UpdatedAt == Time{}) e.UpdatedAt = now;
    // The movement's ReferenceID and the closing read use e.ID as it stands after this call.
    expenses_->Create(e);
    // Leaves the lambda only: the transaction still completes and Create goes on to its read.
    if (!e.ShiftID) return;
    if (e.PaymentSource == model::kExpensePaymentSourceCash && e.PaidBy) {
      model::CashMovement m;
      m.ShiftID = *e.ShiftID;
      m.LicenseID = license;
      m.Type = model::kCashMovementExpense;
      m.Purpose = model::kCashPurposeExpense;
      m.Amount = e.Amount;
      m.ReferenceID = e.ID;
      m.Note = e.Description;
      m.CreatedByID = *e.PaidBy;
      shifts_->AddCashMovement(m);
    }
    // Comes last so that it works on the rows just written; a credit expense or one without a
    // payer gets here too, with no movement.
    syncShiftAggregates(*shifts_, *payments_, license, *e.ShiftID);
  });
  return expenses_->GetByID(license, e.ID);
}

std::vector<model::Expense> ExpenseService::GetAll(const repository::ExpenseFilter& filter) {
  const int64_t license = config::RequireLicenseID();
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ExpenseRepository(rdb).GetAll(license, filter);
  });
}

repository::RowidWalk ExpenseService::StartWalk(const repository::ExpenseFilter& filter) {
  const int64_t license = config::RequireLicenseID();
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ExpenseRepository(rdb).WalkAll(license, filter);
  });
}

std::vector<model::Expense> ExpenseService::NextInWalk(const repository::ExpenseFilter& filter,
                                                       repository::RowidWalk& walk, size_t count) {
  const int64_t license = config::RequireLicenseID();
  const std::vector<int64_t> rowids = walk.Next(count);
  // No rowids left: the walk is over, and no connection is needed.
  if (rowids.empty()) return {};
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ExpenseRepository(rdb).ByRowids(license, filter, rowids);
  });
}

model::Expense ExpenseService::GetByID(const std::string& id) {
  if (id.empty()) throw Error("expense ID is required");
  return expenses_->GetByID(config::RequireLicenseID(), id);
}

}  // namespace pos::service
