#include "model/expense.h"

#include "model/fields.h"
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

const char* const kExpenseColumns =
    "id, license_id, shift_id, category, description, amount, supplier_id, invoice_ref, expense_date, "
    "payment_source, paid_at, paid_by, attachments, created_at, updated_at";
const char* const kExpenseInsert =
    "INSERT INTO expenses ("
    "id, license_id, shift_id, category, description, amount, supplier_id, invoice_ref, expense_date, "
    "payment_source, paid_at, paid_by, attachments, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";

Expense ExpenseFromRow(const db::Row& r, int offset) {
  Expense o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.ShiftID = r.OptText(offset + 2);
  o.Category = r.Text(offset + 3);
  o.Description = r.Text(offset + 4);
  o.Amount = r.Int(offset + 5);
  o.SupplierID = r.OptText(offset + 6);
  o.InvoiceRef = r.OptText(offset + 7);
  o.ExpenseDate = r.TimeAt(offset + 8);
  o.PaymentSource = r.Text(offset + 9);
  o.PaidAt = r.OptTime(offset + 10);
  o.PaidBy = r.OptText(offset + 11);
  o.Attachments = r.Text(offset + 12);
  o.CreatedAt = r.TimeAt(offset + 13);
  o.UpdatedAt = r.TimeAt(offset + 14);
  return o;
}

db::Params ExpenseParams(Expense& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.ShiftID,
      o.Category,
      o.Description,
      o.Amount,
      o.SupplierID,
      o.InvoiceRef,
      o.ExpenseDate,
      o.PaymentSource,
      o.PaidAt,
      o.PaidBy,
      o.Attachments,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const Expense& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  if (o.ShiftID && !o.ShiftID->empty()) j["shiftId"] = *o.ShiftID;
  j["category"] = o.Category;
  j["description"] = o.Description;
  j["amount"] = o.Amount;
  if (o.SupplierID && !o.SupplierID->empty()) j["supplierId"] = *o.SupplierID;
  if (o.InvoiceRef && !o.InvoiceRef->empty()) j["invoiceRef"] = *o.InvoiceRef;
  j["expenseDate"] = FormatRFC3339(o.ExpenseDate);
  j["paymentSource"] = o.PaymentSource;
  if (o.PaidAt) j["paidAt"] = FormatRFC3339(*o.PaidAt);
  if (o.PaidBy && !o.PaidBy->empty()) j["paidBy"] = *o.PaidBy;
  if (!o.Attachments.empty()) j["attachments"] = o.Attachments;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Supplier) j["supplier"] = ToJson(*o.Supplier);
  if (o.Shift) j["shift"] = ToJson(*o.Shift);
  if (o.PaidByStaff) j["paidByStaff"] = ToJson(*o.PaidByStaff);
  return j;
}

void ReadJson(const Json& j, Expense& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "shiftId", o.ShiftID);
  ReadField(j, "category", o.Category);
  ReadField(j, "description", o.Description);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "supplierId", o.SupplierID);
  ReadField(j, "invoiceRef", o.InvoiceRef);
  ReadField(j, "expenseDate", o.ExpenseDate);
  ReadField(j, "paymentSource", o.PaymentSource);
  ReadField(j, "paidAt", o.PaidAt);
  ReadField(j, "paidBy", o.PaidBy);
  ReadField(j, "attachments", o.Attachments);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "supplier", o.Supplier);
  ReadField(j, "shift", o.Shift);
  ReadField(j, "paidByStaff", o.PaidByStaff);
}

Expense ExpenseFromJson(const Json& j) {
  Expense o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
