#pragma once
// Request and answer records of the expense endpoints and the expense report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/timeutil.h"

namespace pos::api::dto {

struct ExpenseRequest {
  std::string ID;
  std::optional<std::string> ShiftID;
  std::string Category;
  std::string Description;
  int64_t Amount = 0;
  std::optional<std::string> PaymentSource;  // absent or null: not given
  std::optional<std::string> SupplierID;
  std::optional<std::string> InvoiceRef;
  std::optional<std::string> ExpenseDate;
  std::optional<std::string> PaidAt;
  std::optional<std::string> PaidBy;
  std::vector<std::string> Attachments;
};
// nullopt when the body is not a JSON object or a value has the wrong type.
std::optional<ExpenseRequest> ReadExpenseRequest(const std::string& body);

struct ExpenseStaffInfo {
  std::string ID;
  std::string Name;
  std::string Role;  // omitted when empty
};
Json ToJson(const ExpenseStaffInfo& s);

struct ExpenseShiftInfo {
  std::string ID;
  std::string OpenedAt;                 // omitted when empty
  std::optional<std::string> ClosedAt;  // omitted when absent
  std::string Status;                   // omitted when empty
  std::optional<ExpenseStaffInfo> Staff;
};
Json ToJson(const ExpenseShiftInfo& s);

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
Json ToJson(const ExpenseResponse& e);

struct ExpenseSummaryBucket {
  std::string Key;
  std::string Label;
  int64_t Amount = 0;
  int64_t Count = 0;
};
Json ToJson(const ExpenseSummaryBucket& b);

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
Json ToJson(const ExpenseSummaryResponse& s);

struct ExpenseReportResponse {
  std::vector<ExpenseResponse> Items;
  ExpenseSummaryResponse Summary;
};
Json ToJson(const ExpenseReportResponse& r);

// Times of the expense answers: milliseconds and the local offset ("Z" for UTC), as
// 2025-03-14T09:05:00.000+03:00.
std::string FormatExpenseTime(Time t);
// A date and time with a zone offset (RFC 3339: "T" or space, seconds, optional
// fraction, "Z" or ±hh:mm); nullopt for anything else.
std::optional<Time> ParseRFC3339(std::string_view text);

}  // namespace pos::api::dto
