#pragma once
// Customers and their balance ledger.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model {

// A customer with a wallet balance (signed: negative is money owed from credit sales).
// Soft-deleted. Phone and e-mail are unique per account among live rows.
struct Customer {
  std::string ID;
  std::optional<std::string> CustomerCode;
  int64_t LicenseID = 0;
  std::string Name;
  std::optional<std::string> Address;
  std::optional<std::string> Phone;
  std::optional<std::string> Email;
  std::optional<std::string> TaxNumber;
  int64_t Balance = 0;
  std::optional<std::string> CustomerType = "regular";
  int64_t LoyaltyPoints = 0;
  std::string Tags;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};

const db::TableDef& CustomerTable();
const Record<Customer>& CustomerRecord();  // its fields; everything below derives from them
extern const char* const kCustomerColumns;  // 15 columns, in table order
inline constexpr int kCustomerColumnCount = 15;
extern const char* const kCustomerInsert;
Customer CustomerFromRow(const db::Row& r, int offset = 0);
// Values for kCustomerColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params CustomerParams(Customer& o, Time now);
Json ToJson(const Customer& o);
void ReadJson(const Json& j, Customer& o);
Customer CustomerFromJson(const Json& j);

// One change of a customer's balance with the balance after it; never updated.
struct BalanceEntry {
  std::string ID;
  int64_t LicenseID = 0;
  std::string CustomerID;
  int64_t Amount = 0;
  std::string Kind;
  int64_t BalanceAfter = 0;
  Time CreatedAt{};
};

const db::TableDef& BalanceEntryTable();
const Record<BalanceEntry>& BalanceEntryRecord();  // its fields; everything below derives from them
extern const char* const kBalanceEntryColumns;  // 7 columns, in table order
inline constexpr int kBalanceEntryColumnCount = 7;
extern const char* const kBalanceEntryInsert;
BalanceEntry BalanceEntryFromRow(const db::Row& r, int offset = 0);
// Values for kBalanceEntryColumns, in order; fills ID when it is empty, CreatedAt when zero.
db::Params BalanceEntryParams(BalanceEntry& o, Time now);
Json ToJson(const BalanceEntry& o);
void ReadJson(const Json& j, BalanceEntry& o);
BalanceEntry BalanceEntryFromJson(const Json& j);

// Values of balance_entries.kind.
inline constexpr const char* kBalanceEntryOpening = "opening";
inline constexpr const char* kBalanceEntryPayment = "payment";
inline constexpr const char* kBalanceEntryCredit = "credit";

}  // namespace pos::model
