/*
 * Checks vendor input, then reads or writes suppliers through the repository under the configured
 * license. Where a method checks its input, it does so first, so a refused ID or name throws
 * before the license is looked up or the repository is called. Create and Update return the record
 * as read back after the write, not the caller's copy.
 */
#include "service/vendor_service.h"

#include "config/store.h"
#include "service/limits.h"
#include "util/strings.h"

namespace pos::service {

namespace {

void RequireVendorID(const std::string& id) {
  // Trimming is for this test only; the ID goes on to the repository as given.
  if (TrimView(id).empty()) Fail("vendor ID is required");
}

void RequireVendorName(const model::Supplier& v) {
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

}  // namespace

std::vector<model::Supplier> VendorService::GetAll() { return repo_->GetAll(config::RequireLicenseID()); }

model::Supplier VendorService::GetByID(const std::string& id) {
  RequireVendorID(id);
  return repo_->GetByID(config::RequireLicenseID(), id);
}

model::Supplier VendorService::Create(model::Supplier v) {
  RequireVendorName(v);
  // Replaces whatever license the caller put in the record, so the write and the read-back use the
  // same one.
  v.LicenseID = config::RequireLicenseID();
  repo_->Create(v);
  return repo_->GetByID(v.LicenseID, v.ID);
}

model::Supplier VendorService::Update(model::Supplier v) {
  RequireVendorID(v.ID);
  RequireVendorName(v);
  v.LicenseID = config::RequireLicenseID();
  repo_->Update(v.LicenseID, v);
  return repo_->GetByID(v.LicenseID, v.ID);
}

void VendorService::Delete(const std::string& id) {
  RequireVendorID(id);
  repo_->Delete(config::RequireLicenseID(), id);
}

}  // namespace pos::service
