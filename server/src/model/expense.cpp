#include "model/expense.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ExpenseTable() {
  static const db::TableDef t = db::Table("expenses")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("shift_id", "text")
      .Col("category", "text").NotNull()
      .Col("description", "text").NotNull()
      .Col("amount", "integer").NotNull().Check("amount >= 0")
      .Col("supplier_id", "text")
      .Col("invoice_ref", "text")
      .Col("expense_date", "datetime").NotNull()
      .Col("payment_source", "text").NotNull().Default("'cash'")
      .Col("paid_at", "datetime")
      .Col("paid_by", "text")
      .Col("attachments", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .ForeignKey("fk_expenses_supplier", {"supplier_id"}, "suppliers")
      .ForeignKey("fk_expenses_shift", {"shift_id"}, "shifts")
      .ForeignKey("fk_expenses_paid_by_staff", {"paid_by"}, "staffs")
      .IndexOn("idx_expense_license_date", {"license_id", "expense_date"})
      .IndexOn("idx_expenses_shift_id", {"shift_id"})
      .IndexOn("idx_expenses_category", {"category"})
      .IndexOn("idx_expenses_supplier_id", {"supplier_id"})
      .IndexOn("idx_expenses_payment_source", {"payment_source"});
  return t;
}

const Record<Expense>& ExpenseRecord() {
  static const Record<Expense> r("expenses", {
      Col<&Expense::ID>("id", "id", kNewID),
      Col<&Expense::LicenseID>("license_id", "licenseId"),
      Col<&Expense::ShiftID>("shift_id", "shiftId", kOmitEmpty),
      Col<&Expense::Category>("category", "category"),
      Col<&Expense::Description>("description", "description"),
      Col<&Expense::Amount>("amount", "amount"),
      Col<&Expense::SupplierID>("supplier_id", "supplierId", kOmitEmpty),
      Col<&Expense::InvoiceRef>("invoice_ref", "invoiceRef", kOmitEmpty),
      Col<&Expense::ExpenseDate>("expense_date", "expenseDate"),
      Col<&Expense::PaymentSource>("payment_source", "paymentSource"),
      Col<&Expense::PaidAt>("paid_at", "paidAt", kOmitNull),
      Col<&Expense::PaidBy>("paid_by", "paidBy", kOmitEmpty),
      Col<&Expense::Attachments>("attachments", "attachments", kOmitEmpty),
      Col<&Expense::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Expense::UpdatedAt>("updated_at", "updatedAt", kStamp),
      JsonKey<&Expense::Supplier>("supplier", kOmitNull),
      JsonKey<&Expense::Shift>("shift", kOmitNull),
      JsonKey<&Expense::PaidByStaff>("paidByStaff", kOmitNull),
  });
  return r;
}

const char* const kExpenseColumns = ExpenseRecord().Columns().c_str();
const char* const kExpenseInsert = ExpenseRecord().Insert().c_str();
Expense ExpenseFromRow(const db::Row& r, int offset) { return ExpenseRecord().FromRow(r, offset); }
db::Params ExpenseParams(Expense& o, Time now) { return ExpenseRecord().Params(o, now); }
Json ToJson(const Expense& o) { return ExpenseRecord().ToJson(o); }
void ReadJson(const Json& j, Expense& o) { ExpenseRecord().ReadJson(j, o); }
Expense ExpenseFromJson(const Json& j) {
  Expense o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
