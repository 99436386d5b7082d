/*
 * Converts customers between JSON records and POSCustomer, applies edited contact details and
 * tests a balance against a list filter. Reading accepts several spellings of a key, while writing
 * uses camel case and repeats the name and address under their short keys. Absent values fall back
 * to empty text, zero or the struct's defaults, and the id and the dates stay unset so that
 * absence survives a round trip.
 */
#include "models/customer.h"

#include "utils/json.h"

namespace rv {

using rec::first;

QString customerTypeName(CustomerType t) {
  return t == CustomerType::business ? QStringLiteral("business") : QStringLiteral("individual");
}

QString customerStatusName(CustomerStatus s) {
  switch (s) {
    case CustomerStatus::active: return QStringLiteral("active");
    case CustomerStatus::inactive: return QStringLiteral("inactive");
    case CustomerStatus::blacklisted: return QStringLiteral("blacklisted");
  }
  return QStringLiteral("active");
}

POSCustomer POSCustomer::fromJson(const QJsonObject& o) {
  POSCustomer c;
  // Turns an absent text into an empty one; the id is read without this helper because it must be
  // able to stay unset.
  auto txt = [&](std::initializer_list<QStringView> keys, const char* what) {
    return rec::strictText(first(o, keys), what).value_or(QString());
  };
  c.id = rec::strictText(o.value(u"id"), "customer id");
  c.customerId = txt({u"customerId", u"customer_id"}, "customerId");
  // Assigned only when the record holds a licence id, so that otherwise the configured one from
  // the member's default remains.
  if (const auto lic = rec::strictIntCut(first(o, {u"licenseId", u"license_id"}), "licenseId")) c.licenseId = lic;
  c.fullName = txt({u"fullName", u"full_name", u"name"}, "fullName");
  c.phone = txt({u"phone"}, "phone");
  c.email = txt({u"email"}, "email");
  c.billingAddress = txt({u"billingAddress", u"billing_address", u"address"}, "billingAddress");
  c.taxNumber = txt({u"taxNumber", u"tax_number"}, "taxNumber");
  // Only the exact text "business" selects a business; an absent type or another spelling reads as
  // individual.
  c.customerType = txt({u"customerType", u"customer_type"}, "customerType") == u"business" ? CustomerType::business
                                                                                           : CustomerType::individual;
  const QString status = txt({u"status"}, "status");
  // An absent or unknown status reads as active, the same value the struct starts with.
  c.status = status == u"inactive"      ? CustomerStatus::inactive
             : status == u"blacklisted" ? CustomerStatus::blacklisted
                                        : CustomerStatus::active;
  c.usageCount = rec::strictIntCut(first(o, {u"usageCount", u"usage_count"}), "usageCount").value_or(0);
  c.creditBalance =
      rec::strictIntNearest(first(o, {u"balance", u"creditBalance", u"credit_balance"}), "balance").value_or(0);
  if (const auto t = rec::strictText(first(o, {u"createdAt", u"created_at"}), "createdAt"))
    c.createdAt = json::parseIsoDate(*t);
  if (const auto t = rec::strictText(first(o, {u"updatedAt", u"updated_at"}), "updatedAt"))
    c.updatedAt = json::parseIsoDate(*t);
  return c;
}

QJsonObject POSCustomer::toJson() const {
  QJsonObject o;
  o[QStringLiteral("id")] = rec::orNull(id);
  o[QStringLiteral("customerId")] = customerId;
  o[QStringLiteral("licenseId")] = rec::orNull(licenseId);
  o[QStringLiteral("fullName")] = fullName;
  // fromJson accepts both "fullName" and "name", and likewise both address keys, so a written
  // record can be read back through either one.
  o[QStringLiteral("name")] = fullName;
  o[QStringLiteral("phone")] = phone;
  o[QStringLiteral("email")] = email;
  o[QStringLiteral("billingAddress")] = billingAddress;
  o[QStringLiteral("address")] = billingAddress;
  o[QStringLiteral("taxNumber")] = taxNumber;
  o[QStringLiteral("customerType")] = customerTypeName(customerType);
  o[QStringLiteral("status")] = customerStatusName(status);
  o[QStringLiteral("usageCount")] = usageCount;
  o[QStringLiteral("creditBalance")] = creditBalance;
  o[QStringLiteral("createdAt")] = rec::isoOrNull(createdAt);
  o[QStringLiteral("updatedAt")] = rec::isoOrNull(updatedAt);
  return o;
}

// Every argument replaces its field, even when empty, so the caller passes the current value for
// anything that should stay. The id, licence, status, usage count, balance and dates come from
// this object.
POSCustomer POSCustomer::copyWith(const QString& newFullName, const QString& newPhone, const QString& newEmail,
                                  const QString& newBillingAddress, const QString& newTaxNumber, CustomerType type,
                                  const QString& newCustomerId) const {
  POSCustomer c = *this;
  c.fullName = newFullName;
  c.phone = newPhone;
  c.email = newEmail;
  c.billingAddress = newBillingAddress;
  c.taxNumber = newTaxNumber;
  c.customerType = type;
  c.customerId = newCustomerId;
  return c;
}

bool customerMatchesBalanceFilter(qint64 balance, const std::optional<QString>& filter) {
  if (!filter) return true;
  // The three named filters do not overlap: -250 matches only "outstanding", 250 only "credit" and
  // 0 only "clear".
  if (*filter == u"outstanding") return balance < 0;
  if (*filter == u"credit") return balance > 0;
  if (*filter == u"clear") return balance == 0;
  return true;
}

}  // namespace rv
