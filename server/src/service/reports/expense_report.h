#pragma once
// The expense report: the recorded expenses and the manual drawer withdrawals taken from
// shifts that match a filter, newest first, with totals and five bucket sets (by
// category, entry type, staff member, shift and day).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/expense.h"
#include "repository/sales/expense_repository.h"
#include "repository/sales/shift_repository.h"
#include "repository/staff/staff_repository.h"
#include "service/sales/expense_service.h"
#include "util/timeutil.h"

namespace pos::service {

struct ExpenseStaffInfo {
  std::string ID;
  std::string Name;
  std::string Role;  // omitted when empty
};

struct ExpenseShiftInfo {
  std::string ID;
  std::string OpenedAt;                 // omitted when empty
  std::optional<std::string> ClosedAt;  // omitted when absent
  std::string Status;                   // omitted when empty
  std::optional<ExpenseStaffInfo> Staff;
};

struct ExpenseResponse {
  std::string ID;
  std::string EntryType;  // "expense" or "drawer_withdrawal"
  std::optional<std::string> ShiftID;
  std::string Category;
  std::string Description;
  int64_t Amount = 0;
  std::string PaymentSource;
  std::string PaymentStatus;
  std::optional<std::string> SupplierID;
  std::optional<std::string> InvoiceRef;
  std::string ExpenseDate;
  std::optional<std::string> PaidAt;
  std::optional<std::string> PaidBy;
  std::optional<ExpenseStaffInfo> PaidByStaff;
  std::optional<ExpenseShiftInfo> Shift;
  std::vector<std::string> Attachments;
  std::string CreatedAt;
  std::string UpdatedAt;
};

struct ExpenseSummaryBucket {
  std::string Key;
  std::string Label;
  int64_t Amount = 0;
  int64_t Count = 0;
};

struct ExpenseSummaryResponse {
  int64_t TotalCount = 0;
  int64_t TotalAmount = 0;
  int64_t CashAmount = 0;
  int64_t CreditAmount = 0;
  int64_t ExpenseAmount = 0;
  int64_t WithdrawalAmount = 0;
  std::vector<ExpenseSummaryBucket> ByCategory;
  std::vector<ExpenseSummaryBucket> ByEntryType;
  std::vector<ExpenseSummaryBucket> ByStaff;
  std::vector<ExpenseSummaryBucket> ByShift;
  std::vector<ExpenseSummaryBucket> ByDay;
};

struct ExpenseReportResponse {
  std::vector<ExpenseResponse> Items;
  ExpenseSummaryResponse Summary;
};

// Times of the expense answers: milliseconds and the local offset ("Z" for UTC), as
// 2025-03-14T09:05:00.000+03:00.
std::string FormatExpenseTime(Time t);

// One stored expense as an answer entry.
ExpenseResponse ExpenseEntryOf(const model::Expense& e);
// Totals and the five bucket sets over the items, in one pass; an overflowing total
// refuses with "expense total is too large".
ExpenseSummaryResponse BuildExpenseSummary(const std::vector<ExpenseResponse>& items);
// Largest amount first; equal amounts by label in byte order.
void SortExpenseBuckets(std::vector<ExpenseSummaryBucket>& buckets);

class ExpenseReportService {
 public:
  ExpenseReportService(std::shared_ptr<ExpenseService> expenses, std::shared_ptr<repository::ShiftRepository> shifts,
                       std::shared_ptr<repository::StaffRepository> staff)
      : expenses_(std::move(expenses)), shifts_(std::move(shifts)), staff_(std::move(staff)) {}

  ExpenseReportResponse Report(const repository::ExpenseFilter& filter);

  // The manual drawer withdrawals ("cash_out" movements whose purpose is, or defaults
  // to, drawer_withdrawal) that match the filter, as report entries.
  std::vector<ExpenseResponse> ManualDrawerWithdrawals(const repository::ExpenseFilter& filter);

 private:
  std::shared_ptr<ExpenseService> expenses_;
  std::shared_ptr<repository::ShiftRepository> shifts_;
  std::shared_ptr<repository::StaffRepository> staff_;
};

}  // namespace pos::service
