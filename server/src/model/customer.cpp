#include "model/customer.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<Customer>& CustomerRecord() {
  static const Record<Customer> r("customers", {
      Col<&Customer::ID>("id", "id", kNewID),
      Col<&Customer::CustomerCode>("customer_code", "customerId", kOmitEmpty),
      Col<&Customer::LicenseID>("license_id", "licenseId"),
      Col<&Customer::Name>("name", "name"),
      Col<&Customer::Address>("address", "address", kOmitEmpty),
      Col<&Customer::Phone>("phone", "phone", kOmitEmpty | kBlankAsNull),
      Col<&Customer::Email>("email", "email", kOmitEmpty | kBlankAsNull),
      Col<&Customer::TaxNumber>("tax_number", "taxNumber", kOmitEmpty),
      Col<&Customer::Balance>("balance", "balance"),
      Col<&Customer::CustomerType>("customer_type", "customerType", kOmitEmpty),
      Col<&Customer::LoyaltyPoints>("loyalty_points", "loyaltyPoints"),
      Col<&Customer::Tags>("tags", "tags", kOmitEmpty),
      Col<&Customer::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Customer::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Customer::DeletedAt>("deleted_at", nullptr),
  });
  return r;
}

const char* const kCustomerColumns = CustomerRecord().Columns().c_str();
const char* const kCustomerInsert = CustomerRecord().Insert().c_str();
Customer CustomerFromRow(const db::Row& r, int offset) { return CustomerRecord().FromRow(r, offset); }
db::Params CustomerParams(Customer& o, Time now) { return CustomerRecord().Params(o, now); }
Json ToJson(const Customer& o) { return CustomerRecord().ToJson(o); }
void ReadJson(const Json& j, Customer& o) { CustomerRecord().ReadJson(j, o); }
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

const Record<BalanceEntry>& BalanceEntryRecord() {
  static const Record<BalanceEntry> r("balance_entries", {
      Col<&BalanceEntry::ID>("id", "id", kNewID),
      Col<&BalanceEntry::LicenseID>("license_id", "licenseId"),
      Col<&BalanceEntry::CustomerID>("customer_id", "customerId"),
      Col<&BalanceEntry::Amount>("amount", "amount"),
      Col<&BalanceEntry::Kind>("kind", "kind"),
      Col<&BalanceEntry::BalanceAfter>("balance_after", "balanceAfter"),
      Col<&BalanceEntry::CreatedAt>("created_at", "createdAt", kStamp),
  });
  return r;
}

const char* const kBalanceEntryColumns = BalanceEntryRecord().Columns().c_str();
const char* const kBalanceEntryInsert = BalanceEntryRecord().Insert().c_str();
BalanceEntry BalanceEntryFromRow(const db::Row& r, int offset) { return BalanceEntryRecord().FromRow(r, offset); }
db::Params BalanceEntryParams(BalanceEntry& o, Time now) { return BalanceEntryRecord().Params(o, now); }
Json ToJson(const BalanceEntry& o) { return BalanceEntryRecord().ToJson(o); }
void ReadJson(const Json& j, BalanceEntry& o) { BalanceEntryRecord().ReadJson(j, o); }
BalanceEntry BalanceEntryFromJson(const Json& j) {
  BalanceEntry o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
