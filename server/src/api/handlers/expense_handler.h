#pragma once
// Expenses and the expense report, which joins recorded expenses with the manual
// drawer withdrawals taken from shifts and summarises both in buckets.
//
// An expense is recorded as paid by the caller and only on the caller's own shift; a
// staff member holding shifts.close.any may name another payer and use any open shift.
#include <memory>
#include <vector>

#include "api/dto/expense_dto.h"
#include "api/http/router.h"
#include "repository/expense_repository.h"
#include "repository/shift_repository.h"
#include "repository/staff_repository.h"
#include "service/expense_service.h"
#include "service/permission_service.h"

namespace pos::api::handlers {

class ExpenseHandler {
 public:
  ExpenseHandler(std::shared_ptr<service::ExpenseService> expenses, std::shared_ptr<repository::ShiftRepository> shifts,
                 std::shared_ptr<repository::StaffRepository> staff,
                 std::shared_ptr<service::PermissionService> perms)
      : expenses_(std::move(expenses)), shifts_(std::move(shifts)), staff_(std::move(staff)), perms_(std::move(perms)) {}

  void ListExpenses(http::Ctx& c);
  void GetExpenseReport(http::Ctx& c);
  void GetExpense(http::Ctx& c);
  void CreateExpense(http::Ctx& c);

  // The manual drawer withdrawals ("cash_out" movements whose purpose is, or defaults
  // to, drawer_withdrawal) that match the filter, as report entries.
  std::vector<dto::ExpenseResponse> listManualDrawerWithdrawals(const repository::ExpenseFilter& filter);

 private:
  std::shared_ptr<service::ExpenseService> expenses_;
  std::shared_ptr<repository::ShiftRepository> shifts_;
  std::shared_ptr<repository::StaffRepository> staff_;
  std::shared_ptr<service::PermissionService> perms_;
};

// shiftId, staffId, category and paymentSource when not empty; startDate and endDate
// when they parse as RFC 3339 (anything else is dropped silently).
repository::ExpenseFilter buildExpenseFilter(const http::Ctx& c);
model::Expense mapExpenseRequest(const dto::ExpenseRequest& req);
dto::ExpenseResponse mapExpenseResponse(const model::Expense& e);
// Totals and the five bucket sets over the items, in one pass.
dto::ExpenseSummaryResponse buildExpenseSummary(const std::vector<dto::ExpenseResponse>& items);
// Largest amount first; equal amounts by label in byte order.
void sortBuckets(std::vector<dto::ExpenseSummaryBucket>& buckets);

}  // namespace pos::api::handlers
