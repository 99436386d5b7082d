#pragma once
// Request and answer records of the expense endpoints and the expense report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/reports/expense_report.h"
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

// The answer records are the expense report's own (service/reports/expense_report.h).
using service::ExpenseStaffInfo;
Json ToJson(const ExpenseStaffInfo& v);
using service::ExpenseShiftInfo;
Json ToJson(const ExpenseShiftInfo& v);
using service::ExpenseResponse;
Json ToJson(const ExpenseResponse& v);
using service::ExpenseSummaryBucket;
Json ToJson(const ExpenseSummaryBucket& v);
using service::ExpenseSummaryResponse;
Json ToJson(const ExpenseSummaryResponse& v);
using service::ExpenseReportResponse;
Json ToJson(const ExpenseReportResponse& v);
using service::FormatExpenseTime;

// A date and time with a zone offset (RFC 3339: "T" or space, seconds, optional
// fraction, "Z" or ±hh:mm); nullopt for anything else.
std::optional<Time> ParseRFC3339(std::string_view text);

}  // namespace pos::api::dto
