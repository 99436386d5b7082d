/*
 * Checks vendor records and passes them to the repository under the account id from
 * config::RequireLicenseID. The argument checks run first, so a blank id or name is refused before
 * the account is looked up. Both writes replace the LicenseID the caller sent and answer with a
 * fresh read of the row.
 */
#include "service/catalog/vendor_service.h"

#include "config/store.h"
#include "service/limits.h"
#include "util/strings.h"

namespace pos::service {

namespace vendor_service {

// Only the test trims: an id with spaces around it passes and goes on as sent.
void RequireID(const std::string& id) {
  if (TrimView(id).empty()) Fail("vendor ID is required");
}

// Shared by Create and Update, so both keep the same limits; only the name is mandatory.
void RequireName(const model::Supplier& v) {
  if (TrimView(v.Name).empty()) Fail("vendor name is required");
  CheckTextLength("name", v.Name, kMaxNameLength);
  CheckTextLength("contactPerson", v.ContactName, kMaxNameLength);
  CheckTextLength("phone", v.Phone, kMaxCodeLength);
  CheckTextLength("email", v.Email, kMaxEmailLength);
  CheckTextLength("address", v.Address, kMaxNoteLength);
  CheckTextLength("taxNumber", v.TaxNumber, kMaxCodeLength);
  CheckTextLength("paymentTerms", v.PaymentTerms, kMaxNoteLength);
  CheckTextLength("notes", v.Notes, kMaxNoteLength);
}

}  // namespace vendor_service

std::vector<model::Supplier> VendorService::GetAll() { return repo_->GetAll(config::RequireLicenseID()); }

model::Supplier VendorService::GetByID(const std::string& id) {
  vendor_service::RequireID(id);
  return repo_->GetByID(config::RequireLicenseID(), id);
}

model::Supplier VendorService::Create(model::Supplier v) {
  vendor_service::RequireName(v);
  v.LicenseID = config::RequireLicenseID();
  repo_->Create(v);
  return repo_->GetByID(v.LicenseID, v.ID);
}

model::Supplier VendorService::Update(model::Supplier v) {
  vendor_service::RequireID(v.ID);
  vendor_service::RequireName(v);
  v.LicenseID = config::RequireLicenseID();
  repo_->Update(v.LicenseID, v);
  return repo_->GetByID(v.LicenseID, v.ID);
}

void VendorService::Delete(const std::string& id) {
  vendor_service::RequireID(id);
  repo_->Delete(config::RequireLicenseID(), id);
}

}  // namespace pos::service
