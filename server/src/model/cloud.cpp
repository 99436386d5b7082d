#include "model/cloud.h"

#include "util/errors.h"
#include "util/strings.h"

namespace pos::model {
namespace {

const Json* CloudMember(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

void ReadText(const Json& j, const char* key, std::string& out) {
  if (const Json* v = CloudMember(j, key)) {
    if (!v->is_string()) throw Error(std::string("cloud record: ") + key + " must be a string");
    out = v->get<std::string>();
  }
}

void ReadOptText(const Json& j, const char* key, std::optional<std::string>& out) {
  if (const Json* v = CloudMember(j, key)) {
    if (!v->is_string()) throw Error(std::string("cloud record: ") + key + " must be a string");
    out = v->get<std::string>();
  } else {
    out.reset();
  }
}

void ReadBool(const Json& j, const char* key, bool& out) {
  if (const Json* v = CloudMember(j, key)) {
    if (!v->is_boolean()) throw Error(std::string("cloud record: ") + key + " must be a boolean");
    out = v->get<bool>();
  }
}

void ReadReal(const Json& j, const char* key, double& out) {
  if (const Json* v = CloudMember(j, key)) {
    if (!v->is_number()) throw Error(std::string("cloud record: ") + key + " must be a number");
    out = v->get<double>();
  }
}

void ReadInt(const Json& j, const char* key, int64_t& out) {
  if (const Json* v = CloudMember(j, key)) {
    // An unsigned value past int64 would wrap into a negative number.
    if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)))
      throw Error(std::string("cloud record: ") + key + " must be an integer");
    out = v->get<int64_t>();
  }
}

template <class T, class F>
std::vector<T> ReadList(const Json& j, const char* key, F each) {
  std::vector<T> out;
  if (const Json* v = CloudMember(j, key)) {
    if (!v->is_array()) throw Error(std::string("cloud record: ") + key + " must be a list");
    for (const auto& e : *v) out.push_back(each(e));
  }
  return out;
}

CloudBranch BranchFromJson(const Json& j) {
  CloudBranch b;
  ReadText(j, "id", b.ID);
  ReadText(j, "name", b.Name);
  ReadText(j, "address1", b.Address1);
  ReadText(j, "address2", b.Address2);
  ReadText(j, "city", b.City);
  ReadText(j, "state", b.State);
  ReadText(j, "country", b.Country);
  ReadText(j, "zip", b.Zip);
  ReadText(j, "phone1", b.Phone1);
  ReadText(j, "phone2", b.Phone2);
  ReadText(j, "whatsapp", b.Whatsapp);
  ReadText(j, "email", b.Email);
  ReadText(j, "website", b.Website);
  ReadText(j, "logo", b.Logo);
  ReadText(j, "currency", b.Currency);
  ReadText(j, "language", b.Language);
  ReadText(j, "openingTime", b.OpeningTime);
  ReadText(j, "closingTime", b.ClosingTime);
  ReadBool(j, "enableTax", b.EnableTax);
  ReadText(j, "taxName", b.TaxName);
  ReadText(j, "taxNumber", b.TaxNumber);
  ReadText(j, "taxNumberLabel", b.TaxNumberLabel);
  ReadReal(j, "taxRate", b.TaxRate);
  ReadText(j, "taxMethod", b.TaxMethod);
  ReadOptText(j, "defaultTaxGroupId", b.DefaultTaxGroupID);
  if (const Json* t = CloudMember(j, "tenant")) {
    ReadText(*t, "id", b.Tenant.ID);
    ReadText(*t, "name", b.Tenant.Name);
    ReadText(*t, "email", b.Tenant.Email);
    ReadText(*t, "phone", b.Tenant.Phone);
  }
  return b;
}

LicenseConfigs ConfigsFromJson(const Json& j) {
  LicenseConfigs c;
  ReadText(j, "id", c.ID);
  ReadInt(j, "currencyMultiplier", c.CurrencyMultiplier);
  ReadText(j, "shopType", c.ShopType);
  ReadText(j, "layoutType", c.LayoutType);
  ReadBool(j, "backup", c.Backup);
  ReadText(j, "invoicePrefix", c.InvoicePrefix);
  ReadText(j, "invoiceTitle", c.InvoiceTitle);
  ReadOptText(j, "footerText", c.FooterText);
  ReadBool(j, "showItemCode", c.ShowItemCode);
  ReadBool(j, "showPayMethod", c.ShowPayMethod);
  ReadBool(j, "showBarcode", c.ShowBarcode);
  ReadBool(j, "showCashierName", c.ShowCashierName);
  ReadBool(j, "showTerminalName", c.ShowTerminalName);
  ReadBool(j, "showTitle", c.ShowTitle);
  ReadBool(j, "showLogo", c.ShowLogo);
  ReadBool(j, "showEmail", c.ShowEmail);
  ReadBool(j, "showBottomBranding", c.ShowBottomBranding);
  ReadBool(j, "allowManualPriceChange", c.AllowManualPriceChange);
  ReadBool(j, "allowDiscount", c.AllowDiscount);
  ReadBool(j, "enableProdLevelDiscount", c.EnableProdLevelDiscount);
  ReadBool(j, "enableInvoiceDiscount", c.EnableInvoiceDiscount);
  ReadBool(j, "inventoryEnabledByDefault", c.InventoryEnabledByDefault);
  ReadBool(j, "allowNegativeInventory", c.AllowNegativeInventory);
  ReadBool(j, "allowCreditSales", c.AllowCreditSales);
  ReadText(j, "systemLanguage", c.SystemLanguage);
  ReadText(j, "secondaryLanguage", c.SecondaryLanguage);
  ReadBool(j, "showSecLangInReceipt", c.ShowSecLangInReceipt);
  ReadBool(j, "showSecLangInReceiptItems", c.ShowSecLangInReceiptItems);
  if (const Json* v = CloudMember(j, "licenseId")) c.LicenseID = FlexibleIntFromJson(*v, "licenseId");
  return c;
}

}  // namespace

int64_t FlexibleIntFromJson(const Json& v, const char* what) {
  if (v.is_null()) return 0;
  if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)))
    return v.get<int64_t>();
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s.empty()) return 0;
    if (auto n = ParseInt64(s)) return *n;
    throw Error(std::string("flexibleInt: cannot convert string ") + Quote(s) + " to int: invalid syntax");
  }
  throw Error(std::string("flexibleInt: cannot unmarshal ") + v.dump() + " into int or string (" + what + ")");
}

CloudBackupAccess CloudBackupAccessFromJson(const Json& j) {
  CloudBackupAccess a;
  ReadText(j, "authMode", a.AuthMode);
  ReadBool(j, "enabled", a.Enabled);
  ReadText(j, "baseUrl", a.BaseURL);
  ReadText(j, "deviceSecret", a.DeviceSecret);
  return a;
}

CloudDeviceTokenResponse CloudDeviceTokenResponseFromJson(const Json& j) {
  if (!j.is_object()) throw Error("cloud record: device session answer must be an object");
  CloudDeviceTokenResponse r;
  ReadBool(j, "success", r.Success);
  ReadText(j, "message", r.Message);
  ReadText(j, "error", r.Error);
  ReadText(j, "code", r.Code);
  if (const Json* d = CloudMember(j, "data")) {
    ReadText(*d, "deviceToken", r.DeviceToken);
    ReadText(*d, "deviceTokenExpiresAt", r.DeviceTokenExpiresAt);
    if (const Json* b = CloudMember(*d, "backupAccess")) r.BackupAccess = CloudBackupAccessFromJson(*b);
  }
  return r;
}

CloudAccount CloudAccountFromJson(const Json& j) {
  if (!j.is_object()) throw Error("cloud record: account must be an object");
  CloudAccount a;
  if (const Json* l = CloudMember(j, "license")) {
    if (const Json* id = CloudMember(*l, "id")) a.License.ID = FlexibleIntFromJson(*id, "license.id");
    ReadText(*l, "name", a.License.Name);
    ReadText(*l, "deviceId", a.License.DeviceID);
    ReadText(*l, "branchId", a.License.BranchID);
    if (const Json* b = CloudMember(*l, "branch")) a.License.Branch = BranchFromJson(*b);
    if (const Json* c = CloudMember(*l, "licenseConfigs")) a.License.Configs = ConfigsFromJson(*c);
  }
  a.Staffs = ReadList<CloudStaff>(j, "staffs", [](const Json& e) {
    CloudStaff s;
    ReadText(e, "id", s.ID);
    ReadText(e, "username", s.Username);
    ReadText(e, "pin", s.Pin);
    ReadText(e, "pinVerifier", s.PinVerifier);
    ReadBool(e, "pinConfigured", s.PinConfigured);
    ReadText(e, "role", s.Role);
    ReadText(e, "status", s.Status);
    ReadText(e, "branchId", s.BranchID);
    return s;
  });
  a.PermissionPolicies = ReadList<CloudPermissionPolicy>(j, "permissionPolicies", [](const Json& e) {
    CloudPermissionPolicy p;
    ReadText(e, "subjectType", p.SubjectType);
    ReadText(e, "subjectId", p.SubjectID);
    ReadText(e, "permissionKey", p.PermissionKey);
    ReadText(e, "effect", p.Effect);
    return p;
  });
  a.PermissionCatalog = ReadList<PermissionCatalogEntry>(
      j, "permissionCatalog", [](const Json& e) { return PermissionCatalogEntryFromJson(e); });
  if (const Json* d = CloudMember(j, "defaultRolePolicies")) {
    if (!d->is_object()) throw Error("cloud record: defaultRolePolicies must be an object");
    for (auto it = d->begin(); it != d->end(); ++it) {
      auto& m = a.DefaultRolePolicies[it.key()];
      if (it.value().is_null()) continue;
      if (!it.value().is_object()) throw Error("cloud record: defaultRolePolicies entries must be objects");
      for (auto k = it.value().begin(); k != it.value().end(); ++k) {
        if (!k.value().is_string()) throw Error("cloud record: role effects must be strings");
        m[k.key()] = k.value().get<std::string>();
      }
    }
  }
  a.Taxes = ReadList<CloudTax>(j, "taxes", [](const Json& e) {
    CloudTax t;
    ReadText(e, "id", t.ID);
    ReadText(e, "branchId", t.BranchID);
    ReadText(e, "name", t.Name);
    ReadReal(e, "rate", t.Rate);
    ReadBool(e, "isActive", t.IsActive);
    return t;
  });
  a.TaxGroups = ReadList<CloudTaxGroup>(j, "taxGroups", [](const Json& e) {
    CloudTaxGroup g;
    ReadText(e, "id", g.ID);
    ReadText(e, "branchId", g.BranchID);
    ReadText(e, "name", g.Name);
    ReadBool(e, "isActive", g.IsActive);
    g.Taxes = ReadList<CloudTaxGroupTax>(e, "taxes", [](const Json& x) {
      CloudTaxGroupTax t;
      ReadText(x, "taxId", t.TaxID);
      ReadInt(x, "sortOrder", t.SortOrder);
      return t;
    });
    return g;
  });
  ReadText(j, "deviceToken", a.DeviceToken);
  ReadText(j, "deviceTokenExpiresAt", a.DeviceTokenExpiresAt);
  if (const Json* b = CloudMember(j, "backupAccess")) a.BackupAccess = CloudBackupAccessFromJson(*b);
  return a;
}

}  // namespace pos::model
