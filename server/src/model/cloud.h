#pragma once
// Records received from the shop's cloud account: the account record that a
// configuration refresh imports, and the device-session answer. Unknown keys
// are ignored; a value of the wrong type refuses the whole record. Their fields are
// declared once (<X>Record()); credentials (PINs, PIN verifiers, device tokens, the
// backup secret) are read and never written back out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/permission_catalog.h"
#include "model/types.h"
#include "util/json.h"

namespace pos::model {

struct CloudTenant {
  std::string ID, Name, Email, Phone;
};

struct CloudBranch {
  std::string ID, Name, Address1, Address2, City, State, Country, Zip, Phone1, Phone2, Whatsapp, Email, Website,
      Logo, Currency, Language, OpeningTime, ClosingTime;
  bool EnableTax = false;
  std::string TaxName, TaxNumber, TaxNumberLabel;
  double TaxRate = 0;
  std::string TaxMethod;
  std::optional<std::string> DefaultTaxGroupID;
  CloudTenant Tenant;
};

struct LicenseConfigs {
  std::string ID;
  int64_t CurrencyMultiplier = 0;
  std::string ShopType, LayoutType;
  bool Backup = false;
  std::string InvoicePrefix, InvoiceTitle;
  std::optional<std::string> FooterText;
  bool ShowItemCode = false, ShowPayMethod = false, ShowBarcode = false, ShowCashierName = false,
       ShowTerminalName = false, ShowTitle = false, ShowLogo = false, ShowEmail = false, ShowBottomBranding = false,
       AllowManualPriceChange = false, AllowDiscount = false, EnableProdLevelDiscount = false,
       EnableInvoiceDiscount = false, InventoryEnabledByDefault = false, AllowNegativeInventory = false,
       AllowCreditSales = false;
  std::string SystemLanguage, SecondaryLanguage;
  bool ShowSecLangInReceipt = false, ShowSecLangInReceiptItems = false;
  int64_t LicenseID = 0;  // number or numeric text
};

struct CloudStaff {
  std::string ID, Username, Pin, PinVerifier;
  bool PinConfigured = false;
  std::string Role, Status, BranchID;
};

struct CloudPermissionPolicy {
  std::string SubjectType, SubjectID, PermissionKey, Effect;
};

struct CloudTax {
  std::string ID, BranchID, Name;
  double Rate = 0;
  bool IsActive = false;
};

struct CloudTaxGroupTax {
  std::string TaxID;
  int64_t SortOrder = 0;
};

struct CloudTaxGroup {
  std::string ID, BranchID, Name;
  bool IsActive = false;
  std::vector<CloudTaxGroupTax> Taxes;
};

struct CloudBackupAccess {
  std::string AuthMode;
  bool Enabled = false;
  std::string BaseURL, DeviceSecret;
};

// The `data` member of the device-session answer.
struct CloudDeviceTokenData {
  std::string DeviceToken, DeviceTokenExpiresAt;
  std::optional<CloudBackupAccess> BackupAccess;
};

struct CloudDeviceTokenResponse {
  bool Success = false;
  std::string Message, Error, Code;
  CloudDeviceTokenData Data;
};

struct CloudLicense {
  int64_t ID = 0;
  std::string Name, DeviceID, BranchID;
  CloudBranch Branch;
  LicenseConfigs Configs;
};

// The `data` member of the account answer.
struct CloudAccount {
  CloudLicense License;
  std::vector<CloudStaff> Staffs;
  std::vector<CloudPermissionPolicy> PermissionPolicies;
  std::vector<PermissionCatalogEntry> PermissionCatalog;
  std::map<std::string, std::map<std::string, std::string>> DefaultRolePolicies;
  std::vector<CloudTax> Taxes;
  std::vector<CloudTaxGroup> TaxGroups;
  std::string DeviceToken, DeviceTokenExpiresAt;
  std::optional<CloudBackupAccess> BackupAccess;
};

const Record<CloudTenant>& CloudTenantRecord();
const Record<CloudBranch>& CloudBranchRecord();
const Record<LicenseConfigs>& LicenseConfigsRecord();
const Record<CloudStaff>& CloudStaffRecord();
const Record<CloudPermissionPolicy>& CloudPermissionPolicyRecord();
const Record<CloudTax>& CloudTaxRecord();
const Record<CloudTaxGroupTax>& CloudTaxGroupTaxRecord();
const Record<CloudTaxGroup>& CloudTaxGroupRecord();
const Record<CloudBackupAccess>& CloudBackupAccessRecord();
const Record<CloudDeviceTokenData>& CloudDeviceTokenDataRecord();
const Record<CloudDeviceTokenResponse>& CloudDeviceTokenResponseRecord();
const Record<CloudLicense>& CloudLicenseRecord();
const Record<CloudAccount>& CloudAccountRecord();

// The JSON forms, derived from the records above.
Json ToJson(const CloudTenant& o);
void ReadJson(const Json& j, CloudTenant& o);
Json ToJson(const CloudBranch& o);
void ReadJson(const Json& j, CloudBranch& o);
Json ToJson(const LicenseConfigs& o);
void ReadJson(const Json& j, LicenseConfigs& o);
Json ToJson(const CloudStaff& o);
void ReadJson(const Json& j, CloudStaff& o);
Json ToJson(const CloudPermissionPolicy& o);
void ReadJson(const Json& j, CloudPermissionPolicy& o);
Json ToJson(const CloudTax& o);
void ReadJson(const Json& j, CloudTax& o);
Json ToJson(const CloudTaxGroupTax& o);
void ReadJson(const Json& j, CloudTaxGroupTax& o);
Json ToJson(const CloudTaxGroup& o);
void ReadJson(const Json& j, CloudTaxGroup& o);
Json ToJson(const CloudBackupAccess& o);
void ReadJson(const Json& j, CloudBackupAccess& o);
Json ToJson(const CloudDeviceTokenData& o);
void ReadJson(const Json& j, CloudDeviceTokenData& o);
Json ToJson(const CloudDeviceTokenResponse& o);
void ReadJson(const Json& j, CloudDeviceTokenResponse& o);
Json ToJson(const CloudLicense& o);
void ReadJson(const Json& j, CloudLicense& o);
Json ToJson(const CloudAccount& o);
void ReadJson(const Json& j, CloudAccount& o);

// The records from a cloud answer; anything but an object is refused.
CloudAccount CloudAccountFromJson(const Json& j);
CloudDeviceTokenResponse CloudDeviceTokenResponseFromJson(const Json& j);
CloudBackupAccess CloudBackupAccessFromJson(const Json& j);

// A flexible integer: a JSON number or a text holding a decimal integer.
int64_t FlexibleIntFromJson(const Json& j, const char* what);

}  // namespace pos::model
