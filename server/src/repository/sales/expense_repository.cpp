/*
 * Stores expenses and reads them back with supplier, shift and staff attached by a single joined
 * query. FilterWhere turns a filter into conditions and parameters for GetAll, WalkAll and
 * ByRowids, so the three agree on which expenses belong to a list. For long lists, WalkAll fixes
 * the order as rowids, and ByRowids then loads one batch of them with the same account and filter.
 */
#include "repository/sales/expense_repository.h"

#include "model/types.h"

namespace pos::repository {
namespace expense_repository {

// Each offset is the sum of the column counts before it and must follow the order of the column
// lists in SelectWith. A relation added there needs its own offset here.
constexpr int kSupplierAt = model::kExpenseColumnCount;
constexpr int kShiftAt = kSupplierAt + model::kSupplierColumnCount;
constexpr int kShiftStaffAt = kShiftAt + model::kShiftColumnCount;
constexpr int kPaidByAt = kShiftStaffAt + model::kStaffColumnCount;

// The expense with its supplier, shift (with its staff member) and paying staff member;
// withRowid adds the expense's rowid as the last column.
std::string SelectWith(bool withRowid) {
  // The rowid goes last because ReadRowsInOrder looks for it there, and because the offsets above
  // then hold for both forms. The left joins keep an expense whose supplier, shift or payer is
  // absent.
  return "SELECT " + model::QualifiedColumns(model::kExpenseColumns, "e") + ", " +
         model::QualifiedColumns(model::kSupplierColumns, "sup") + ", " +
         model::QualifiedColumns(model::kShiftColumns, "sh") + ", " + model::QualifiedColumns(model::kStaffColumns, "shs") +
         ", " + model::QualifiedColumns(model::kStaffColumns, "pb") + (withRowid ? ", e.rowid" : "") +
         " FROM expenses AS e"
         " LEFT JOIN suppliers AS sup ON sup.id = e.supplier_id AND sup.deleted_at IS NULL"
         " LEFT JOIN shifts AS sh ON sh.id = e.shift_id"
         " LEFT JOIN staffs AS shs ON shs.id = sh.staff_id AND shs.deleted_at IS NULL"
         " LEFT JOIN staffs AS pb ON pb.id = e.paid_by AND pb.deleted_at IS NULL";
}

const std::string& SelectSql() {
  static const std::string sql = SelectWith(false);
  return sql;
}

// The conditions of a filter on the account's expenses `e`.
void FilterWhere(int64_t licenseID, const ExpenseFilter& f, std::string& where, db::Params& params);

// Newest expense date first, then newest creation.
constexpr const char* kNewestFirst = " ORDER BY e.expense_date DESC, e.created_at DESC, e.rowid DESC";

model::Expense WithRelations(const db::Row& r) {
  model::Expense e = model::ExpenseFromRow(r);
  // A null in a relation's first column means that its join matched nothing, so the pointer stays
  // unset.
  if (!r.IsNull(kSupplierAt)) e.Supplier = std::make_shared<model::Supplier>(model::SupplierFromRow(r, kSupplierAt));
  if (!r.IsNull(kShiftAt)) {
    e.Shift = std::make_shared<model::Shift>(model::ShiftFromRow(r, kShiftAt));
    // The staff member hangs on the shift object, so it is read only once a shift exists.
    if (!r.IsNull(kShiftStaffAt))
      e.Shift->Staff = std::make_shared<model::Staff>(model::StaffFromRow(r, kShiftStaffAt));
  }
  if (!r.IsNull(kPaidByAt)) e.PaidByStaff = std::make_shared<model::Staff>(model::StaffFromRow(r, kPaidByAt));
  return e;
}

// An empty string counts as no criterion, the same as an unset value.
bool Criterion(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace expense_repository

void ExpenseRepository::Create(model::Expense& e) {
  db_->Exec(model::kExpenseInsert, model::ExpenseParams(e, clock_.Now()));
}

std::vector<model::Expense> ExpenseRepository::Select(const std::string& where, const db::Params& params) {
  std::vector<model::Expense> out;
  db_->Query(expense_repository::SelectSql() + " WHERE " + where, params,
             [&](const db::Row& r) { out.push_back(expense_repository::WithRelations(r)); });
  return out;
}

void expense_repository::FilterWhere(int64_t licenseID, const ExpenseFilter& f, std::string& where,
                                     db::Params& params) {
  where = "e.license_id = ?";
  // Both outputs are overwritten, not extended, and start with the account, so a filter without
  // criteria still stays within one account.
  params = {licenseID};
  // Column names are fixed text from the calls below, and the values are bound. With shift "s1"
  // and an empty category, the result is "e.license_id = ? AND e.shift_id = ?" with two
  // parameters.
  auto text = [&](const std::optional<std::string>& v, const char* column) {
    if (!expense_repository::Criterion(v)) return;
    where += std::string(" AND ") + column + " = ?";
    params.emplace_back(*v);
  };
  text(f.ShiftID, "e.shift_id");
  text(f.StaffID, "e.paid_by");
  text(f.Category, "e.category");
  text(f.PaymentSource, "e.payment_source");
  // Both date bounds are inclusive and independent, so either may be given alone.
  if (f.StartDate) {
    where += " AND e.expense_date >= ?";
    params.emplace_back(*f.StartDate);
  }
  if (f.EndDate) {
    where += " AND e.expense_date <= ?";
    params.emplace_back(*f.EndDate);
  }
}

std::vector<model::Expense> ExpenseRepository::GetAll(int64_t licenseID, const ExpenseFilter& f) {
  std::string where;
  db::Params params;
  expense_repository::FilterWhere(licenseID, f, where, params);
  return Select(where + expense_repository::kNewestFirst, params);
}

RowidWalk ExpenseRepository::WalkAll(int64_t licenseID, const ExpenseFilter& f) {
  std::string where;
  db::Params params;
  expense_repository::FilterWhere(licenseID, f, where, params);
  // The relations are not joined here, since neither the filter nor the order uses them. The rowid
  // at the end of the sort settles ties, so the order is fully determined.
  return RowidWalk(*db_, "SELECT e.rowid FROM expenses AS e WHERE " + where + expense_repository::kNewestFirst, params);
}

// Pass the filter that WalkAll was given; a different one would leave out rows of the batch.
std::vector<model::Expense> ExpenseRepository::ByRowids(int64_t licenseID, const ExpenseFilter& f,
                                                        const std::vector<int64_t>& rowids) {
  static const std::string select = expense_repository::SelectWith(true);
  std::string where;
  db::Params params;
  expense_repository::FilterWhere(licenseID, f, where, params);
  // No ORDER BY is needed, because the result follows the order of the rowids. The filter's
  // parameters come first, matching the IN list appended after the final AND.
  return ReadRowsInOrder<model::Expense>(*db_, select + " WHERE " + where + " AND", params, "e.rowid", rowids,
                                         expense_repository::WithRelations);
}

model::Expense ExpenseRepository::GetByID(int64_t licenseID, const std::string& id) {
  // Another account's expense is treated like one that does not exist and ends in NotFoundError.
  auto list = Select("e.id = ? AND e.license_id = ?", {id, licenseID});
  if (list.empty()) throw NotFoundError();
  return list.front();
}

}  // namespace pos::repository
