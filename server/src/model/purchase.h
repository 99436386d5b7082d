#pragma once
// Suppliers and stock purchases.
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

struct Supplier;

// A vendor from whom stock is purchased. Soft-deleted.
struct Supplier {
  std::string ID;
  int64_t LicenseID = 0;
  std::string Name;
  std::optional<std::string> ContactName;
  std::string Phone;
  std::optional<std::string> Email;
  std::optional<std::string> Address;
  std::optional<std::string> TaxNumber;
  std::optional<std::string> PaymentTerms;
  std::optional<std::string> Notes;
  bool IsActive = true;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;
};

const db::TableDef& SupplierTable();
const Record<Supplier>& SupplierRecord();  // its fields; everything below derives from them
extern const char* const kSupplierColumns;  // 14 columns, in table order
inline constexpr int kSupplierColumnCount = 14;
extern const char* const kSupplierInsert;
Supplier SupplierFromRow(const db::Row& r, int offset = 0);
// Values for kSupplierColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params SupplierParams(Supplier& o, Time now);
Json ToJson(const Supplier& o);
void ReadJson(const Json& j, Supplier& o);
Supplier SupplierFromJson(const Json& j);

// One line of a purchase; quantity and tax rate are real numbers.
struct PurchaseItem {
  std::string ID;
  std::string PurchaseID;
  std::string ProductID;
  std::string ProductName;
  double Quantity = 0;
  int64_t UnitPrice = 0;
  double TaxRate = 0;
  int64_t TaxAmount = 0;
  int64_t Total = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
};

const db::TableDef& PurchaseItemTable();
const Record<PurchaseItem>& PurchaseItemRecord();  // its fields; everything below derives from them
extern const char* const kPurchaseItemColumns;  // 11 columns, in table order
inline constexpr int kPurchaseItemColumnCount = 11;
extern const char* const kPurchaseItemInsert;
PurchaseItem PurchaseItemFromRow(const db::Row& r, int offset = 0);
// Values for kPurchaseItemColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params PurchaseItemParams(PurchaseItem& o, Time now);
Json ToJson(const PurchaseItem& o);
void ReadJson(const Json& j, PurchaseItem& o);
PurchaseItem PurchaseItemFromJson(const Json& j);

// A stock purchase from a vendor with its totals. Soft-deleted.
struct Purchase {
  std::string ID;
  int64_t LicenseID = 0;
  std::string PurchaseNo;
  std::string VendorID;
  std::string VendorName;
  int64_t Subtotal = 0;
  double TaxRate = 0;
  int64_t TaxAmount = 0;
  int64_t TotalAmount = 0;
  std::optional<std::string> Notes;
  std::string Status = "pending";
  std::optional<Time> ReceivedAt;
  std::optional<std::string> CreatedBy;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::optional<Time> DeletedAt;

  // Related records, present only when the reading code loaded them.
  std::shared_ptr<model::Supplier> Vendor;
  std::optional<std::vector<model::PurchaseItem>> Items;
};

const db::TableDef& PurchaseTable();
const Record<Purchase>& PurchaseRecord();  // its fields; everything below derives from them
extern const char* const kPurchaseColumns;  // 16 columns, in table order
inline constexpr int kPurchaseColumnCount = 16;
extern const char* const kPurchaseInsert;
Purchase PurchaseFromRow(const db::Row& r, int offset = 0);
// Values for kPurchaseColumns, in order; fills ID when it is empty, CreatedAt and UpdatedAt when they are zero.
db::Params PurchaseParams(Purchase& o, Time now);
Json ToJson(const Purchase& o);
void ReadJson(const Json& j, Purchase& o);
Purchase PurchaseFromJson(const Json& j);

// Values of purchases.status.
inline constexpr const char* kPurchaseStatusPending = "pending";
inline constexpr const char* kPurchaseStatusReceived = "received";
inline constexpr const char* kPurchaseStatusCancelled = "cancelled";

}  // namespace pos::model
