/*
 * Maps the answers of the cloud account between JSON and plain structs. Each struct has one static
 * record that pairs its members with JSON keys, and the ToJson and ReadJson overloads only forward
 * to it, so a key is added or renamed in one place. The account and device-session answers enter
 * through the FromJson functions at the end, which fill a fresh struct and throw Error when the
 * outer value is not an object. Two kinds of field have readers of their own: ids that may be
 * numbers or text, and the permission catalogue.
 */
#include "model/cloud.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/errors.h"
#include "util/strings.h"

namespace pos::model {
namespace cloud_records {

// The account identifiers come as a number or as a text holding one.
template <auto M>
void ReadFlexibleID(const Json& j, const char* key, RecordOf<M>& o) {
  // A missing key and a null both leave the member as it was, so a fresh struct keeps its 0 and a
  // reused one keeps its earlier id. The null test has to stay here: FlexibleIntFromJson turns
  // null into 0, which would overwrite that value.
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) o.*M = FlexibleIntFromJson(*it, key);
}

// Catalogue entries are refused one by one when they are not objects, null among them.
void ReadCatalog(const Json& j, const char* key, CloudAccount& o) {
  // Cleared before any test, so a missing or null list gives an empty catalogue even when o
  // already held entries. ReadFlexibleID does the opposite and keeps the old value.
  o.PermissionCatalog.clear();
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  // Without this check an object would be iterated too, by its values, and each of them would be
  // taken for a catalogue entry.
  if (!it->is_array()) throw Error(std::string("invalid value for \"") + key + "\": expected a list");
  // Order and duplicates are kept as received. An entry that throws leaves the earlier ones
  // already appended, so o is half filled after an error; CloudAccountFromJson keeps that from its
  // caller by reading into a local.
  for (const auto& e : *it) o.PermissionCatalog.push_back(PermissionCatalogEntryFromJson(e));
}

}  // namespace cloud_records

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// null first argument stands where the config and customer records name their table; the records
// here describe JSON only.
const Record<CloudTenant>& CloudTenantRecord() {
  static const Record<CloudTenant> r(nullptr, {
      JsonKey<&CloudTenant::ID>("id"),
      JsonKey<&CloudTenant::Name>("name"),
      JsonKey<&CloudTenant::Email>("email"),
      JsonKey<&CloudTenant::Phone>("phone"),
  });
  return r;
}

// Opening and closing times stay text; nothing here parses them. DefaultTaxGroupID is the one
// optional member, so a branch without a default group can be told from one with an empty id.
// Tenant is a nested record with keys of its own.
const Record<CloudBranch>& CloudBranchRecord() {
  static const Record<CloudBranch> r(nullptr, {
      JsonKey<&CloudBranch::ID>("id"),
      JsonKey<&CloudBranch::Name>("name"),
      JsonKey<&CloudBranch::Address1>("address1"),
      JsonKey<&CloudBranch::Address2>("address2"),
      JsonKey<&CloudBranch::City>("city"),
      JsonKey<&CloudBranch::State>("state"),
      JsonKey<&CloudBranch::Country>("country"),
      JsonKey<&CloudBranch::Zip>("zip"),
      JsonKey<&CloudBranch::Phone1>("phone1"),
      JsonKey<&CloudBranch::Phone2>("phone2"),
      JsonKey<&CloudBranch::Whatsapp>("whatsapp"),
      JsonKey<&CloudBranch::Email>("email"),
      JsonKey<&CloudBranch::Website>("website"),
      JsonKey<&CloudBranch::Logo>("logo"),
      JsonKey<&CloudBranch::Currency>("currency"),
      JsonKey<&CloudBranch::Language>("language"),
      JsonKey<&CloudBranch::OpeningTime>("openingTime"),
      JsonKey<&CloudBranch::ClosingTime>("closingTime"),
      JsonKey<&CloudBranch::EnableTax>("enableTax"),
      JsonKey<&CloudBranch::TaxName>("taxName"),
      JsonKey<&CloudBranch::TaxNumber>("taxNumber"),
      JsonKey<&CloudBranch::TaxNumberLabel>("taxNumberLabel"),
      JsonKey<&CloudBranch::TaxRate>("taxRate"),
      JsonKey<&CloudBranch::TaxMethod>("taxMethod"),
      JsonKey<&CloudBranch::DefaultTaxGroupID>("defaultTaxGroupId"),
      JsonKey<&CloudBranch::Tenant>("tenant"),
  });
  return r;
}

// LicenseID goes through ReadFlexibleID, so 42 and "42" give the same id, while the record's own
// ID is text and is read the ordinary way. Since unknown keys are ignored, a key misspelt in this
// list raises no error: the value sent under the right key is just dropped.
const Record<LicenseConfigs>& LicenseConfigsRecord() {
  static const Record<LicenseConfigs> r(nullptr, {
      JsonKey<&LicenseConfigs::ID>("id"),
      JsonKey<&LicenseConfigs::CurrencyMultiplier>("currencyMultiplier"),
      JsonKey<&LicenseConfigs::ShopType>("shopType"),
      JsonKey<&LicenseConfigs::LayoutType>("layoutType"),
      JsonKey<&LicenseConfigs::Backup>("backup"),
      JsonKey<&LicenseConfigs::InvoicePrefix>("invoicePrefix"),
      JsonKey<&LicenseConfigs::InvoiceTitle>("invoiceTitle"),
      JsonKey<&LicenseConfigs::FooterText>("footerText"),
      JsonKey<&LicenseConfigs::ShowItemCode>("showItemCode"),
      JsonKey<&LicenseConfigs::ShowPayMethod>("showPayMethod"),
      JsonKey<&LicenseConfigs::ShowBarcode>("showBarcode"),
      JsonKey<&LicenseConfigs::ShowCashierName>("showCashierName"),
      JsonKey<&LicenseConfigs::ShowTerminalName>("showTerminalName"),
      JsonKey<&LicenseConfigs::ShowTitle>("showTitle"),
      JsonKey<&LicenseConfigs::ShowLogo>("showLogo"),
      JsonKey<&LicenseConfigs::ShowEmail>("showEmail"),
      JsonKey<&LicenseConfigs::ShowBottomBranding>("showBottomBranding"),
      JsonKey<&LicenseConfigs::AllowManualPriceChange>("allowManualPriceChange"),
      JsonKey<&LicenseConfigs::AllowDiscount>("allowDiscount"),
      JsonKey<&LicenseConfigs::EnableProdLevelDiscount>("enableProdLevelDiscount"),
      JsonKey<&LicenseConfigs::EnableInvoiceDiscount>("enableInvoiceDiscount"),
      JsonKey<&LicenseConfigs::InventoryEnabledByDefault>("inventoryEnabledByDefault"),
      JsonKey<&LicenseConfigs::AllowNegativeInventory>("allowNegativeInventory"),
      JsonKey<&LicenseConfigs::AllowCreditSales>("allowCreditSales"),
      JsonKey<&LicenseConfigs::SystemLanguage>("systemLanguage"),
      JsonKey<&LicenseConfigs::SecondaryLanguage>("secondaryLanguage"),
      JsonKey<&LicenseConfigs::ShowSecLangInReceipt>("showSecLangInReceipt"),
      JsonKey<&LicenseConfigs::ShowSecLangInReceiptItems>("showSecLangInReceiptItems"),
      JsonKey<&LicenseConfigs::LicenseID>("licenseId").ReadBy(cloud_records::ReadFlexibleID<&LicenseConfigs::LicenseID>),
  });
  return r;
}

// Pin and PinVerifier are kWriteOnly: they are read from the cloud but left out by ToJson. A staff
// record copied by way of its JSON therefore loses both, while PinConfigured survives and still
// tells whether a PIN was set.
const Record<CloudStaff>& CloudStaffRecord() {
  static const Record<CloudStaff> r(nullptr, {
      JsonKey<&CloudStaff::ID>("id"),
      JsonKey<&CloudStaff::Username>("username"),
      JsonKey<&CloudStaff::Pin>("pin", kWriteOnly),
      JsonKey<&CloudStaff::PinVerifier>("pinVerifier", kWriteOnly),
      JsonKey<&CloudStaff::PinConfigured>("pinConfigured"),
      JsonKey<&CloudStaff::Role>("role"),
      JsonKey<&CloudStaff::Status>("status"),
      JsonKey<&CloudStaff::BranchID>("branchId"),
  });
  return r;
}

// All four values are plain text and are not compared with a known set here, so an unexpected
// Effect or SubjectType reaches the code that applies the policy.
const Record<CloudPermissionPolicy>& CloudPermissionPolicyRecord() {
  static const Record<CloudPermissionPolicy> r(nullptr, {
      JsonKey<&CloudPermissionPolicy::SubjectType>("subjectType"),
      JsonKey<&CloudPermissionPolicy::SubjectID>("subjectId"),
      JsonKey<&CloudPermissionPolicy::PermissionKey>("permissionKey"),
      JsonKey<&CloudPermissionPolicy::Effect>("effect"),
  });
  return r;
}

// Rate is a double taken as received; no range is set for it here.
const Record<CloudTax>& CloudTaxRecord() {
  static const Record<CloudTax> r(nullptr, {
      JsonKey<&CloudTax::ID>("id"),
      JsonKey<&CloudTax::BranchID>("branchId"),
      JsonKey<&CloudTax::Name>("name"),
      JsonKey<&CloudTax::Rate>("rate"),
      JsonKey<&CloudTax::IsActive>("isActive"),
  });
  return r;
}

// Holds only the id of a tax and its place in the group. The name and rate are in the CloudTax
// with that id.
const Record<CloudTaxGroupTax>& CloudTaxGroupTaxRecord() {
  static const Record<CloudTaxGroupTax> r(nullptr, {
      JsonKey<&CloudTaxGroupTax::TaxID>("taxId"),
      JsonKey<&CloudTaxGroupTax::SortOrder>("sortOrder"),
  });
  return r;
}

// Taxes keeps the order of the incoming list. SortOrder is only stored with each entry, so code
// that needs that order has to sort by it.
const Record<CloudTaxGroup>& CloudTaxGroupRecord() {
  static const Record<CloudTaxGroup> r(nullptr, {
      JsonKey<&CloudTaxGroup::ID>("id"),
      JsonKey<&CloudTaxGroup::BranchID>("branchId"),
      JsonKey<&CloudTaxGroup::Name>("name"),
      JsonKey<&CloudTaxGroup::IsActive>("isActive"),
      JsonKey<&CloudTaxGroup::Taxes>("taxes"),
  });
  return r;
}

// Only DeviceSecret is withheld from the written form; the mode, the flag and the base URL do
// appear in it.
const Record<CloudBackupAccess>& CloudBackupAccessRecord() {
  static const Record<CloudBackupAccess> r(nullptr, {
      JsonKey<&CloudBackupAccess::AuthMode>("authMode"),
      JsonKey<&CloudBackupAccess::Enabled>("enabled"),
      JsonKey<&CloudBackupAccess::BaseURL>("baseUrl"),
      JsonKey<&CloudBackupAccess::DeviceSecret>("deviceSecret", kWriteOnly),
  });
  return r;
}

// The expiry is kept as text and is written out, unlike the token it belongs to. BackupAccess is
// optional, so code must test for it before use.
const Record<CloudDeviceTokenData>& CloudDeviceTokenDataRecord() {
  static const Record<CloudDeviceTokenData> r(nullptr, {
      JsonKey<&CloudDeviceTokenData::DeviceToken>("deviceToken", kWriteOnly),
      JsonKey<&CloudDeviceTokenData::DeviceTokenExpiresAt>("deviceTokenExpiresAt"),
      JsonKey<&CloudDeviceTokenData::BackupAccess>("backupAccess"),
  });
  return r;
}

// Data is a plain member, not an optional, so a failed answer still has one, with whatever
// defaults were not filled. Its presence proves nothing; Success and the token text have to be
// looked at.
const Record<CloudDeviceTokenResponse>& CloudDeviceTokenResponseRecord() {
  static const Record<CloudDeviceTokenResponse> r(nullptr, {
      JsonKey<&CloudDeviceTokenResponse::Success>("success"),
      JsonKey<&CloudDeviceTokenResponse::Message>("message"),
      JsonKey<&CloudDeviceTokenResponse::Error>("error"),
      JsonKey<&CloudDeviceTokenResponse::Code>("code"),
      JsonKey<&CloudDeviceTokenResponse::Data>("data"),
  });
  return r;
}

// The member Configs is stored under the key "licenseConfigs", not under its own name. ID accepts
// 7 as well as "7", but BranchID and DeviceID are text members without that reader.
const Record<CloudLicense>& CloudLicenseRecord() {
  static const Record<CloudLicense> r(nullptr, {
      JsonKey<&CloudLicense::ID>("id").ReadBy(cloud_records::ReadFlexibleID<&CloudLicense::ID>),
      JsonKey<&CloudLicense::Name>("name"),
      JsonKey<&CloudLicense::DeviceID>("deviceId"),
      JsonKey<&CloudLicense::BranchID>("branchId"),
      JsonKey<&CloudLicense::Branch>("branch"),
      JsonKey<&CloudLicense::Configs>("licenseConfigs"),
  });
  return r;
}

// ReadCatalog replaces the ordinary list reading for this one field; the other lists use the
// default. DefaultRolePolicies is a map of maps, so it needs two levels of objects with text at
// the bottom. The device token can arrive here as well as in the device-session answer, and is
// kWriteOnly in both.
const Record<CloudAccount>& CloudAccountRecord() {
  static const Record<CloudAccount> r(nullptr, {
      JsonKey<&CloudAccount::License>("license"),
      JsonKey<&CloudAccount::Staffs>("staffs"),
      JsonKey<&CloudAccount::PermissionPolicies>("permissionPolicies"),
      JsonKey<&CloudAccount::PermissionCatalog>("permissionCatalog").ReadBy(cloud_records::ReadCatalog),
      JsonKey<&CloudAccount::DefaultRolePolicies>("defaultRolePolicies"),
      JsonKey<&CloudAccount::Taxes>("taxes"),
      JsonKey<&CloudAccount::TaxGroups>("taxGroups"),
      JsonKey<&CloudAccount::DeviceToken>("deviceToken", kWriteOnly),
      JsonKey<&CloudAccount::DeviceTokenExpiresAt>("deviceTokenExpiresAt"),
      JsonKey<&CloudAccount::BackupAccess>("backupAccess"),
  });
  return r;
}

Json ToJson(const CloudTenant& o) { return CloudTenantRecord().ToJson(o); }
void ReadJson(const Json& j, CloudTenant& o) { CloudTenantRecord().ReadJson(j, o); }
Json ToJson(const CloudBranch& o) { return CloudBranchRecord().ToJson(o); }
void ReadJson(const Json& j, CloudBranch& o) { CloudBranchRecord().ReadJson(j, o); }
Json ToJson(const LicenseConfigs& o) { return LicenseConfigsRecord().ToJson(o); }
void ReadJson(const Json& j, LicenseConfigs& o) { LicenseConfigsRecord().ReadJson(j, o); }
Json ToJson(const CloudStaff& o) { return CloudStaffRecord().ToJson(o); }
void ReadJson(const Json& j, CloudStaff& o) { CloudStaffRecord().ReadJson(j, o); }
Json ToJson(const CloudPermissionPolicy& o) { return CloudPermissionPolicyRecord().ToJson(o); }
void ReadJson(const Json& j, CloudPermissionPolicy& o) { CloudPermissionPolicyRecord().ReadJson(j, o); }
Json ToJson(const CloudTax& o) { return CloudTaxRecord().ToJson(o); }
void ReadJson(const Json& j, CloudTax& o) { CloudTaxRecord().ReadJson(j, o); }
Json ToJson(const CloudTaxGroupTax& o) { return CloudTaxGroupTaxRecord().ToJson(o); }
void ReadJson(const Json& j, CloudTaxGroupTax& o) { CloudTaxGroupTaxRecord().ReadJson(j, o); }
Json ToJson(const CloudTaxGroup& o) { return CloudTaxGroupRecord().ToJson(o); }
void ReadJson(const Json& j, CloudTaxGroup& o) { CloudTaxGroupRecord().ReadJson(j, o); }
Json ToJson(const CloudBackupAccess& o) { return CloudBackupAccessRecord().ToJson(o); }
void ReadJson(const Json& j, CloudBackupAccess& o) { CloudBackupAccessRecord().ReadJson(j, o); }
Json ToJson(const CloudDeviceTokenData& o) { return CloudDeviceTokenDataRecord().ToJson(o); }
void ReadJson(const Json& j, CloudDeviceTokenData& o) { CloudDeviceTokenDataRecord().ReadJson(j, o); }
Json ToJson(const CloudDeviceTokenResponse& o) { return CloudDeviceTokenResponseRecord().ToJson(o); }
void ReadJson(const Json& j, CloudDeviceTokenResponse& o) { CloudDeviceTokenResponseRecord().ReadJson(j, o); }
Json ToJson(const CloudLicense& o) { return CloudLicenseRecord().ToJson(o); }
void ReadJson(const Json& j, CloudLicense& o) { CloudLicenseRecord().ReadJson(j, o); }
Json ToJson(const CloudAccount& o) { return CloudAccountRecord().ToJson(o); }
void ReadJson(const Json& j, CloudAccount& o) { CloudAccountRecord().ReadJson(j, o); }

// Null and empty text count as 0, so a caller that must tell "no id" from 0 has to test before
// calling, as ReadFlexibleID does for null. For example 42 and "42" both give 42, while "abc"
// throws.
int64_t FlexibleIntFromJson(const Json& v, const char* what) {
  if (v.is_null()) return 0;
  // An unsigned value above INT64_MAX would turn negative in the conversion. 9223372036854775808
  // therefore fails this test, is no string either, and ends at the last throw.
  if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)))
    return v.get<int64_t>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.empty()) return 0;
    if (auto n = ParseInt64(s)) return *n;
    throw Error(std::string("flexibleInt: cannot convert string ") + Quote(s) + " to int: invalid syntax");
  }
  // Reached by booleans, lists, objects, fractions and integers that are too large. 12.0 is
  // refused as well, because it is parsed as a floating-point number.
  throw Error(std::string("flexibleInt: cannot unmarshal ") + v.dump() + " into int or string (" + what + ")");
}

// Starts from the defaults, with Enabled false and the texts empty, and lets the record overwrite
// them.
CloudBackupAccess CloudBackupAccessFromJson(const Json& j) {
  CloudBackupAccess a;
  ReadJson(j, a);
  return a;
}

// Checked before reading, so a list or a bare text is reported as a bad answer and not mistaken
// for one whose fields are all at their defaults.
CloudDeviceTokenResponse CloudDeviceTokenResponseFromJson(const Json& j) {
  if (!j.is_object()) throw Error("cloud record: device session answer must be an object");
  CloudDeviceTokenResponse r;
  ReadJson(j, r);
  return r;
}

// The account is returned only when every field was read; an error thrown on the way discards the
// local, so a caller never gets a partly imported account.
CloudAccount CloudAccountFromJson(const Json& j) {
  if (!j.is_object()) throw Error("cloud record: account must be an object");
  CloudAccount a;
  ReadJson(j, a);
  return a;
}

}  // namespace pos::model
