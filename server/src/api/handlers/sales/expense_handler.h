#pragma once
// Expenses and the expense report (built by the report service), which joins recorded
// expenses with the manual drawer withdrawals taken from shifts and summarises both in
// buckets.
//
// An expense is recorded as paid by the caller and only on the caller's own shift; a
// staff member holding shifts.close.any may name another payer and use any open shift.
#include <memory>

#include "api/dto/expense_dto.h"
#include "api/http/router.h"
#include "service/reports/expense_report.h"
#include "service/sales/expense_service.h"
#include "service/staff/permission_service.h"
#include "util/clock.h"

namespace pos::api::handlers {

class ExpenseHandler {
 public:
  ExpenseHandler(std::shared_ptr<service::ExpenseService> expenses,
                 std::shared_ptr<service::ExpenseReportService> reports,
                 std::shared_ptr<service::PermissionService> perms)
      : expenses_(std::move(expenses)), reports_(std::move(reports)), perms_(std::move(perms)) {}

  void ListExpenses(http::Ctx& c);
  void GetExpenseReport(http::Ctx& c);
  void GetExpense(http::Ctx& c);
  void CreateExpense(http::Ctx& c);

 private:
  std::shared_ptr<service::ExpenseService> expenses_;
  std::shared_ptr<service::ExpenseReportService> reports_;
  std::shared_ptr<service::PermissionService> perms_;
};

// shiftId, staffId, category and paymentSource when not empty; startDate and endDate
// when they parse as RFC 3339 (anything else is dropped silently).
repository::ExpenseFilter buildExpenseFilter(const http::Ctx& c);
// The expense a request describes; without an expense date the service dates it as it books it.
model::Expense mapExpenseRequest(const dto::ExpenseRequest& req);

}  // namespace pos::api::handlers
