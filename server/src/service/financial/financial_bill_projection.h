#pragma once
// The records of a companion device's bill and of its corrections, as their payloads carry
// them (amounts in minor units), and the checks that need no database.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/financial/financial_payload.h"

namespace pos::service {

struct ImportedAddon {
  std::string AddonID;
  std::string Name;
  int64_t Price = 0;  // per unit of the item
};

struct ImportedTaxLine {
  std::string TaxID;
  std::string Name;
  std::string Rate;  // percent as decimal text ("5", "7.5"); tax lines group by its exact text
  int64_t Amount = 0;
};

struct ImportedBillItem {
  std::string ItemID;
  std::string ProductID;
  std::string VariantID;
  std::string ProductName;
  int64_t Quantity = 0;
  int64_t UnitPrice = 0;
  int64_t AddonTotal = 0;
  int64_t LineSubtotal = 0;
  int64_t DiscountAmount = 0;
  int64_t TaxAmount = 0;
  int64_t LineTotal = 0;
  std::vector<ImportedAddon> Addons;
  std::vector<ImportedTaxLine> TaxLines;
};

struct ImportedPayment {
  std::string PaymentID;
  std::string Method;
  std::string Status;
  std::string Kind;
  int64_t Amount = 0;
  int64_t TenderedAmount = 0;
  int64_t ChangeAmount = 0;
  std::string TransactionRef;
};

struct ImportedCashMovement {
  std::string MovementID;
  std::string ShiftID;
  std::string Type;
  int64_t Amount = 0;
  std::string ReferenceID;
  std::string CreatedByID;
};

struct ImportedLocation {
  double Latitude = 0;
  double Longitude = 0;
  double AccuracyMeters = 0;
  std::string CapturedAt;
  std::string PermissionState;
  std::string Provider;
};

struct ImportedBill {
  std::string BillID;
  std::string SourceBillNumber;
  int64_t LicenseID = 0;
  std::string OriginDeviceID;
  std::string StaffID;
  std::string ShiftID;
  std::string CustomerID;
  std::string CustomerName;
  std::string OrderType;
  std::string Currency;
  std::string TaxMethod;
  int64_t SubtotalAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t TaxAmount = 0;
  int64_t RoundingAmount = 0;
  int64_t GrandTotalAmount = 0;
  int64_t PaidAmount = 0;
  int64_t BalanceAmount = 0;
  std::vector<ImportedBillItem> Items;
  std::vector<ImportedTaxLine> TaxLines;
  std::vector<ImportedPayment> Payments;
  std::optional<ImportedCashMovement> CashMovement;
  ImportedLocation Location;
};

// The optional `cashMovement` and the `location` members of a bill or correction payload.
std::optional<ImportedCashMovement> ReadImportedCashMovement(const FinancialPayload& payload);
ImportedLocation ReadImportedLocation(const FinancialPayload& payload);
// The text, or nothing when it is blank after trimming.
std::optional<std::string> ImportedTextUnlessBlank(const std::string& text);

// Reads a bill_completed payload strictly; throws on unknown members or wrong types.
ImportedBill ReadImportedBill(const std::string& payload);

// The bill adds up: items, add-ons, item and bill tax lines, the grand total under its tax
// method, the payments and the drawer cash. Throws the first failure's fixed text.
void validateImportedBill(int64_t licenseID, const std::string& originDeviceID, const ImportedBill& bill);

// A device's payment method as the till names it: cash, card and credit as they are,
// bank_transfer as bank, anything else third_party.
std::string ImportedPaymentMethod(const std::string& method);

// "inclusive" or "exclusive" for a bill's tax method (any case, blanks around; empty means
// exclusive); nullopt for anything else.
std::optional<std::string> ImportedTaxMethod(const std::string& taxMethod);

}  // namespace pos::service
