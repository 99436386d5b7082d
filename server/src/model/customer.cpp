/*
 * Ties customers and their balance entries to the database and to JSON. Each type has one static
 * record of its columns, from which the table, the SQL texts, the row conversion and the JSON
 * forms are derived; the table functions add the indexes on top. Nothing here keeps
 * Customer::Balance and BalanceEntry::BalanceAfter in step, so the code that writes them has to.
 */
#include "model/customer.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& CustomerTable() {
  // The phone and email indexes are unique but cover only rows whose deleted_at is null. A deleted
  // customer with phone 555 thus does not stop a new one in the same account from using 555, but
  // restoring the old row would then clash.
  static const db::TableDef t = CustomerRecord()
                                    .Declare()
                                    .IndexOn("idx_license_customer", {"license_id"})
                                    .IndexOn("idx_license_phone", {"license_id", "phone"}, true, "deleted_at IS NULL")
                                    .IndexOn("idx_customer_email", {"license_id", "email"}, true, "deleted_at IS NULL")
                                    .IndexOn("idx_customers_deleted_at", {"deleted_at"});
  return t;
}

// The order of this list is the column order for both SQL and FromRow, and its length must equal
// kCustomerColumnCount. CustomerCode appears in JSON as "customerId", while the row's key is "id".
// Phone and Email carry kBlankAsNull, since two blank texts would collide in the unique indexes.
// DeletedAt has no JSON key and so stays out of the JSON form.
const Record<Customer>& CustomerRecord() {
  static const Record<Customer> r(
      "customers",
      {
          Col<&Customer::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Customer::CustomerCode>("customer_code", "customerId", kOmitEmpty).Type("text"),
          Col<&Customer::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Customer::Name>("name", "name").Type("text").NotNull(),
          Col<&Customer::Address>("address", "address", kOmitEmpty).Type("text"),
          Col<&Customer::Phone>("phone", "phone", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Customer::Email>("email", "email", kOmitEmpty | kBlankAsNull).Type("text"),
          Col<&Customer::TaxNumber>("tax_number", "taxNumber", kOmitEmpty).Type("text"),
          Col<&Customer::Balance>("balance", "balance").Type("integer").Default("0"),
          Col<&Customer::CustomerType>("customer_type", "customerType", kOmitEmpty).Type("text").Default("'regular'"),
          Col<&Customer::LoyaltyPoints>("loyalty_points", "loyaltyPoints").Type("integer").Default("0"),
          Col<&Customer::Tags>("tags", "tags", kOmitEmpty).Type("text"),
          Col<&Customer::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Customer::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Customer::DeletedAt>("deleted_at", nullptr).Type("datetime"),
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
  // The account comes first in the pair, so the index serves a search by account alone as well as
  // by account and customer.
  static const db::TableDef t = BalanceEntryRecord()
                                    .Declare()
                                    .IndexOn("idx_customer_balance_entries", {"license_id", "customer_id"})
                                    .IndexOn("idx_balance_entries_created_at", {"created_at"});
  return t;
}

// Here "customerId" is the customer_id column, not the customer code that Customer writes under
// the same key. The default for kind has its own quotes because it is an SQL literal for empty
// text.
const Record<BalanceEntry>& BalanceEntryRecord() {
  static const Record<BalanceEntry> r(
      "balance_entries",
      {
          Col<&BalanceEntry::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&BalanceEntry::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&BalanceEntry::CustomerID>("customer_id", "customerId").Type("text").NotNull(),
          Col<&BalanceEntry::Amount>("amount", "amount").Type("integer").NotNull(),
          Col<&BalanceEntry::Kind>("kind", "kind").Type("text").NotNull().Default("''"),
          Col<&BalanceEntry::BalanceAfter>("balance_after", "balanceAfter").Type("integer").NotNull(),
          Col<&BalanceEntry::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime").NotNull(),
      });
  return r;
}

const char* const kBalanceEntryColumns = BalanceEntryRecord().Columns().c_str();
const char* const kBalanceEntryInsert = BalanceEntryRecord().Insert().c_str();
BalanceEntry BalanceEntryFromRow(const db::Row& r, int offset) { return BalanceEntryRecord().FromRow(r, offset); }
// Takes the entry by reference to non-const because a new ID and CreatedAt are written back into
// it, so the caller can read them after the call.
db::Params BalanceEntryParams(BalanceEntry& o, Time now) { return BalanceEntryRecord().Params(o, now); }
Json ToJson(const BalanceEntry& o) { return BalanceEntryRecord().ToJson(o); }
void ReadJson(const Json& j, BalanceEntry& o) { BalanceEntryRecord().ReadJson(j, o); }
BalanceEntry BalanceEntryFromJson(const Json& j) {
  BalanceEntry o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
