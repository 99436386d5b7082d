#pragma once
// Cash-drawer shifts and cash movements.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "model/staff.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

// One cash movement in or out of a shift's drawer; never updated.
struct CashMovement {
  std::string ID;
  std::string ShiftID;
  int64_t LicenseID = 0;
  std::string Type;
  std::string Purpose = "general";
  int64_t Amount = 0;
  std::optional<std::string> ReferenceID;
  std::optional<std::string> Note;
  std::string CreatedByID;
  Time CreatedAt{};
};

const db::TableDef& CashMovementTable();
const Record<CashMovement>& CashMovementRecord();  // its fields; everything below derives from them
extern const char* const kCashMovementColumns;  // 10 columns, in table order
inline constexpr int kCashMovementColumnCount = 10;
extern const char* const kCashMovementInsert;
CashMovement CashMovementFromRow(const db::Row& r, int offset = 0);
// Values for kCashMovementColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params CashMovementParams(CashMovement& o, Time now);
Json ToJson(const CashMovement& o);
void ReadJson(const Json& j, CashMovement& o);
CashMovement CashMovementFromJson(const Json& j);

// A cash-drawer shift of one staff member, with its cash figures. At most one open shift per
// staff member and account.
struct Shift {
  std::string ID;
  std::string StaffID;
  int64_t LicenseID = 0;
  std::optional<std::string> DeviceID;
  Time OpenedAt{};
  std::optional<Time> ClosedAt;
  int64_t OpeningCash = 0;
  std::optional<int64_t> ClosingCash;
  std::optional<int64_t> ExpectedCash;
  std::optional<int64_t> Difference;
  int64_t TotalSales = 0;
  int64_t TotalRefunds = 0;
  int64_t TotalExpenses = 0;
  int64_t TotalCashIn = 0;
  int64_t TotalCashOut = 0;
  int64_t TotalCardPayments = 0;
  std::string Status;
  std::optional<int64_t> TotalBreakMinutes;
  std::optional<std::string> OpeningNotes;
  std::optional<std::string> ClosingNotes;
  Time CreatedAt{};
  Time UpdatedAt{};

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Staff> Staff;
  std::vector<model::CashMovement> CashMovements;
};

const db::TableDef& ShiftTable();
const Record<Shift>& ShiftRecord();  // its fields; everything below derives from them
extern const char* const kShiftColumns;  // 22 columns, in table order
inline constexpr int kShiftColumnCount = 22;
extern const char* const kShiftInsert;
Shift ShiftFromRow(const db::Row& r, int offset = 0);
// Values for kShiftColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params ShiftParams(Shift& o, Time now);
Json ToJson(const Shift& o);
void ReadJson(const Json& j, Shift& o);
Shift ShiftFromJson(const Json& j);

// Values of shifts.status.
inline constexpr const char* kShiftStatusOpen = "open";
inline constexpr const char* kShiftStatusClosed = "closed";

// Values of cash_movements.type: sale and cash_in go into the drawer, the others out of it.
inline constexpr const char* kCashMovementSale = "sale";
inline constexpr const char* kCashMovementRefund = "refund";
inline constexpr const char* kCashMovementCashIn = "cash_in";
inline constexpr const char* kCashMovementCashOut = "cash_out";
inline constexpr const char* kCashMovementExpense = "expense";

// Values of cash_movements.purpose.
inline constexpr const char* kCashPurposeGeneral = "general";
inline constexpr const char* kCashPurposeSale = "sale";
inline constexpr const char* kCashPurposeRefund = "refund";
inline constexpr const char* kCashPurposeExpense = "expense";
inline constexpr const char* kCashPurposeOrderChange = "order_change";
inline constexpr const char* kCashPurposePaymentVoid = "payment_void";
inline constexpr const char* kCashPurposeDrawerWithdrawal = "drawer_withdrawal";

}  // namespace pos::model
