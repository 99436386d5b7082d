#pragma once
// Shop expenses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "model/purchase.h"
#include "model/shift.h"
#include "model/staff.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

// A shop expense, optionally inside a shift and against a supplier.
struct Expense {
  std::string ID;
  int64_t LicenseID = 0;
  std::optional<std::string> ShiftID;
  std::string Category;
  std::string Description;
  int64_t Amount = 0;
  std::optional<std::string> SupplierID;
  std::optional<std::string> InvoiceRef;
  Time ExpenseDate{};
  std::string PaymentSource = "cash";
  std::optional<Time> PaidAt;
  std::optional<std::string> PaidBy;
  std::string Attachments;
  Time CreatedAt{};
  Time UpdatedAt{};

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Supplier> Supplier;
  std::shared_ptr<model::Shift> Shift;
  std::shared_ptr<model::Staff> PaidByStaff;
};

const db::TableDef& ExpenseTable();
const Record<Expense>& ExpenseRecord();  // its fields; everything below derives from them
extern const char* const kExpenseColumns;  // 15 columns, in table order
inline constexpr int kExpenseColumnCount = 15;
extern const char* const kExpenseInsert;
Expense ExpenseFromRow(const db::Row& r, int offset = 0);
// Values for kExpenseColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params ExpenseParams(Expense& o, Time now);
Json ToJson(const Expense& o);
void ReadJson(const Json& j, Expense& o);
Expense ExpenseFromJson(const Json& j);

// Values of expenses.payment_source.
inline constexpr const char* kExpensePaymentSourceCash = "cash";
inline constexpr const char* kExpensePaymentSourceCredit = "credit";

}  // namespace pos::model
