#include "model/customer.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& CustomerTable() {
  static const db::TableDef t = db::Table("customers")
      .Col("id", "text").Pk()
      .Col("customer_code", "text")
      .Col("license_id", "integer").NotNull()
      .Col("name", "text").NotNull()
      .Col("address", "text")
      .Col("phone", "text")
      .Col("email", "text")
      .Col("tax_number", "text")
      .Col("balance", "integer").Default("0")
      .Col("customer_type", "text").Default("'regular'")
      .Col("loyalty_points", "integer").Default("0")
      .Col("tags", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_license_customer", {"license_id"})
      .IndexOn("idx_license_phone", {"license_id", "phone"}, true, "deleted_at IS NULL")
      .IndexOn("idx_customer_email", {"license_id", "email"}, true, "deleted_at IS NULL")
      .IndexOn("idx_customers_deleted_at", {"deleted_at"});
  return t;
}

const char* const kCustomerColumns =
    "id, customer_code, license_id, name, address, phone, email, tax_number, balance, customer_type, "
    "loyalty_points, tags, created_at, updated_at, deleted_at";
const char* const kCustomerInsert =
    "INSERT INTO customers ("
    "id, customer_code, license_id, name, address, phone, email, tax_number, balance, customer_type, "
    "loyalty_points, tags, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)";

Customer CustomerFromRow(const db::Row& r, int offset) {
  Customer o;
  o.ID = r.Text(offset);
  o.CustomerCode = r.OptText(offset + 1);
  o.LicenseID = r.Int(offset + 2);
  o.Name = r.Text(offset + 3);
  o.Address = r.OptText(offset + 4);
  o.Phone = r.OptText(offset + 5);
  o.Email = r.OptText(offset + 6);
  o.TaxNumber = r.OptText(offset + 7);
  o.Balance = r.Int(offset + 8);
  o.CustomerType = r.OptText(offset + 9);
  o.LoyaltyPoints = r.Int(offset + 10);
  o.Tags = r.Text(offset + 11);
  o.CreatedAt = r.TimeAt(offset + 12);
  o.UpdatedAt = r.TimeAt(offset + 13);
  o.DeletedAt = r.OptTime(offset + 14);
  return o;
}

db::Params CustomerParams(Customer& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.CustomerCode,
      o.LicenseID,
      o.Name,
      o.Address,
      NullIfBlank(o.Phone),
      NullIfBlank(o.Email),
      o.TaxNumber,
      o.Balance,
      o.CustomerType,
      o.LoyaltyPoints,
      o.Tags,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Customer& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  if (o.CustomerCode && !o.CustomerCode->empty()) j["customerId"] = *o.CustomerCode;
  j["licenseId"] = o.LicenseID;
  j["name"] = o.Name;
  if (o.Address && !o.Address->empty()) j["address"] = *o.Address;
  if (o.Phone && !o.Phone->empty()) j["phone"] = *o.Phone;
  if (o.Email && !o.Email->empty()) j["email"] = *o.Email;
  if (o.TaxNumber && !o.TaxNumber->empty()) j["taxNumber"] = *o.TaxNumber;
  j["balance"] = o.Balance;
  if (o.CustomerType && !o.CustomerType->empty()) j["customerType"] = *o.CustomerType;
  j["loyaltyPoints"] = o.LoyaltyPoints;
  if (!o.Tags.empty()) j["tags"] = o.Tags;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Customer& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "customerId", o.CustomerCode);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "name", o.Name);
  ReadField(j, "address", o.Address);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "email", o.Email);
  ReadField(j, "taxNumber", o.TaxNumber);
  ReadField(j, "balance", o.Balance);
  ReadField(j, "customerType", o.CustomerType);
  ReadField(j, "loyaltyPoints", o.LoyaltyPoints);
  ReadField(j, "tags", o.Tags);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Customer CustomerFromJson(const Json& j) {
  Customer o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& BalanceEntryTable() {
  static const db::TableDef t = db::Table("balance_entries")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("customer_id", "text").NotNull()
      .Col("amount", "integer").NotNull()
      .Col("kind", "text").NotNull().Default("''")
      .Col("balance_after", "integer").NotNull()
      .Col("created_at", "datetime").NotNull()
      .IndexOn("idx_customer_balance_entries", {"license_id", "customer_id"})
      .IndexOn("idx_balance_entries_created_at", {"created_at"});
  return t;
}

const char* const kBalanceEntryColumns =
    "id, license_id, customer_id, amount, kind, balance_after, created_at";
const char* const kBalanceEntryInsert =
    "INSERT INTO balance_entries ("
    "id, license_id, customer_id, amount, kind, balance_after, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)";

BalanceEntry BalanceEntryFromRow(const db::Row& r, int offset) {
  BalanceEntry o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.CustomerID = r.Text(offset + 2);
  o.Amount = r.Int(offset + 3);
  o.Kind = r.Text(offset + 4);
  o.BalanceAfter = r.Int(offset + 5);
  o.CreatedAt = r.TimeAt(offset + 6);
  return o;
}

db::Params BalanceEntryParams(BalanceEntry& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.CustomerID,
      o.Amount,
      o.Kind,
      o.BalanceAfter,
      o.CreatedAt,
  };
}

Json ToJson(const BalanceEntry& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["customerId"] = o.CustomerID;
  j["amount"] = o.Amount;
  j["kind"] = o.Kind;
  j["balanceAfter"] = o.BalanceAfter;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, BalanceEntry& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "customerId", o.CustomerID);
  ReadField(j, "amount", o.Amount);
  ReadField(j, "kind", o.Kind);
  ReadField(j, "balanceAfter", o.BalanceAfter);
  ReadField(j, "createdAt", o.CreatedAt);
}

BalanceEntry BalanceEntryFromJson(const Json& j) {
  BalanceEntry o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
