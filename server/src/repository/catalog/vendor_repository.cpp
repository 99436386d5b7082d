/*
 * Keeps an account's vendors in the suppliers table with a single statement per call, so no
 * transaction is opened. Delete and Update match on id, account and live state together and take
 * zero changed rows as not found, which saves a separate lookup.
 */
#include "repository/catalog/vendor_repository.h"

namespace pos::repository {

void VendorRepository::Create(model::Supplier& v) {
  db_->Exec(model::kSupplierInsert, model::SupplierParams(v, clock_.Now()));
}

void VendorRepository::Delete(int64_t licenseID, const std::string& id) {
  // A vendor already deleted no longer matches, so a second delete throws and the first deletion
  // time stays.
  if (db_->Exec("UPDATE suppliers SET deleted_at = ? WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {clock_.Now(), id, licenseID}) == 0)
    throw NotFoundError();
}

std::vector<model::Supplier> VendorRepository::GetAll(int64_t licenseID) {
  static const std::string sql = std::string("SELECT ") + model::kSupplierColumns +
                                 " FROM suppliers WHERE license_id = ? AND deleted_at IS NULL ORDER BY name, rowid";
  std::vector<model::Supplier> out;
  db_->Query(sql, {licenseID}, [&](const db::Row& r) { out.push_back(model::SupplierFromRow(r)); });
  return out;
}

model::Supplier VendorRepository::GetByID(int64_t licenseID, const std::string& id) {
  static const std::string sql = std::string("SELECT ") + model::kSupplierColumns +
                                 " FROM suppliers WHERE id = ? AND license_id = ? AND deleted_at IS NULL";
  model::Supplier v;
  if (!db_->QueryRow(sql, {id, licenseID}, [&](const db::Row& r) { v = model::SupplierFromRow(r); }))
    throw NotFoundError();
  return v;
}

void VendorRepository::Update(int64_t licenseID, model::Supplier& v) {
  // Set on v itself, so the caller sees the new stamp, even when the update then throws.
  v.UpdatedAt = clock_.Now();
  // The columns are listed one by one; created_at and license_id are absent and so keep their
  // stored values.
  if (db_->Exec("UPDATE suppliers SET name = ?, contact_name = ?, phone = ?, email = ?, address = ?, tax_number = ?, "
                "payment_terms = ?, notes = ?, is_active = ?, updated_at = ? "
                "WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                {v.Name, v.ContactName, v.Phone, v.Email, v.Address, v.TaxNumber, v.PaymentTerms, v.Notes, v.IsActive,
                 v.UpdatedAt, v.ID, licenseID}) == 0)
    throw NotFoundError();
}

}  // namespace pos::repository
