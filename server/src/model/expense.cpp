/*
 * Ties the Expense struct to its table and its JSON form. ExpenseRecord lists the columns and keys
 * once; the table definition, the SQL texts, row reading, parameter binding and JSON conversion
 * all start from it. The order of the Col entries is therefore the order of the SELECT list, the
 * bound values and the positions read back.
 */
#include "model/expense.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& ExpenseTable() {
  // SQLite does not check a NULL foreign key, so an expense without supplier, shift or payer needs
  // NULL there; an empty string would be looked up as an ID and fail where foreign keys are
  // enforced.
  static const db::TableDef t = ExpenseRecord()
                                    .Declare()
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
  // The 15 Col entries must match kExpenseColumnCount. The three JsonKey entries at the end are
  // related records and have no column. The inner quotes in "'cash'" make it an SQL string
  // literal.
  static const Record<Expense> r(
      "expenses",
      {
          Col<&Expense::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Expense::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Expense::ShiftID>("shift_id", "shiftId", kOmitEmpty).Type("text"),
          Col<&Expense::Category>("category", "category").Type("text").NotNull(),
          Col<&Expense::Description>("description", "description").Type("text").NotNull(),
          Col<&Expense::Amount>("amount", "amount").Type("integer").NotNull().Check("amount >= 0"),
          Col<&Expense::SupplierID>("supplier_id", "supplierId", kOmitEmpty).Type("text"),
          Col<&Expense::InvoiceRef>("invoice_ref", "invoiceRef", kOmitEmpty).Type("text"),
          Col<&Expense::ExpenseDate>("expense_date", "expenseDate").Type("datetime").NotNull(),
          Col<&Expense::PaymentSource>("payment_source", "paymentSource").Type("text").NotNull().Default("'cash'"),
          Col<&Expense::PaidAt>("paid_at", "paidAt", kOmitNull).Type("datetime"),
          Col<&Expense::PaidBy>("paid_by", "paidBy", kOmitEmpty).Type("text"),
          Col<&Expense::Attachments>("attachments", "attachments", kOmitEmpty).Type("text"),
          Col<&Expense::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Expense::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          JsonKey<&Expense::Supplier>("supplier", kOmitNull),
          JsonKey<&Expense::Shift>("shift", kOmitNull),
          JsonKey<&Expense::PaidByStaff>("paidByStaff", kOmitNull),
      });
  return r;
}

// The pointer is only good while the string behind it lives, so Columns() and Insert() must return
// strings that the static record owns.
const char* const kExpenseColumns = ExpenseRecord().Columns().c_str();
const char* const kExpenseInsert = ExpenseRecord().Insert().c_str();
Expense ExpenseFromRow(const db::Row& r, int offset) { return ExpenseRecord().FromRow(r, offset); }
// Takes a non-const object because the generated ID and times are written back into it. UpdatedAt
// is filled only when zero, so a loaded expense keeps its old time unless the caller changes it.
db::Params ExpenseParams(Expense& o, Time now) { return ExpenseRecord().Params(o, now); }
Json ToJson(const Expense& o) { return ExpenseRecord().ToJson(o); }
void ReadJson(const Json& j, Expense& o) { ExpenseRecord().ReadJson(j, o); }
Expense ExpenseFromJson(const Json& j) {
  // A fresh object supplies the defaults for absent keys, such as "cash" for paymentSource.
  Expense o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
