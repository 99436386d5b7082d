#include "model/purchase.h"

#include "model/fields.h"
#include "util/ids.h"

namespace pos::model {

const db::TableDef& SupplierTable() {
  static const db::TableDef t = db::Table("suppliers")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("name", "text").NotNull()
      .Col("contact_name", "text")
      .Col("phone", "text")
      .Col("email", "text")
      .Col("address", "text")
      .Col("tax_number", "text")
      .Col("payment_terms", "text")
      .Col("notes", "text")
      .Col("is_active", "numeric").Default("true")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .IndexOn("idx_suppliers_license_id", {"license_id"})
      .IndexOn("idx_suppliers_is_active", {"is_active"})
      .IndexOn("idx_suppliers_deleted_at", {"deleted_at"});
  return t;
}

const char* const kSupplierColumns =
    "id, license_id, name, contact_name, phone, email, address, tax_number, payment_terms, notes, "
    "is_active, created_at, updated_at, deleted_at";
const char* const kSupplierInsert =
    "INSERT INTO suppliers ("
    "id, license_id, name, contact_name, phone, email, address, tax_number, payment_terms, notes, "
    "is_active, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Supplier SupplierFromRow(const db::Row& r, int offset) {
  Supplier o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.Name = r.Text(offset + 2);
  o.ContactName = r.OptText(offset + 3);
  o.Phone = r.Text(offset + 4);
  o.Email = r.OptText(offset + 5);
  o.Address = r.OptText(offset + 6);
  o.TaxNumber = r.OptText(offset + 7);
  o.PaymentTerms = r.OptText(offset + 8);
  o.Notes = r.OptText(offset + 9);
  o.IsActive = r.Bool(offset + 10);
  o.CreatedAt = r.TimeAt(offset + 11);
  o.UpdatedAt = r.TimeAt(offset + 12);
  o.DeletedAt = r.OptTime(offset + 13);
  return o;
}

db::Params SupplierParams(Supplier& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.Name,
      o.ContactName,
      o.Phone,
      o.Email,
      o.Address,
      o.TaxNumber,
      o.PaymentTerms,
      o.Notes,
      o.IsActive,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Supplier& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["name"] = o.Name;
  if (o.ContactName && !o.ContactName->empty()) j["contactName"] = *o.ContactName;
  j["phone"] = o.Phone;
  if (o.Email && !o.Email->empty()) j["email"] = *o.Email;
  if (o.Address && !o.Address->empty()) j["address"] = *o.Address;
  if (o.TaxNumber && !o.TaxNumber->empty()) j["taxNumber"] = *o.TaxNumber;
  if (o.PaymentTerms && !o.PaymentTerms->empty()) j["paymentTerms"] = *o.PaymentTerms;
  if (o.Notes && !o.Notes->empty()) j["notes"] = *o.Notes;
  j["isActive"] = o.IsActive;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, Supplier& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "name", o.Name);
  ReadField(j, "contactName", o.ContactName);
  ReadField(j, "phone", o.Phone);
  ReadField(j, "email", o.Email);
  ReadField(j, "address", o.Address);
  ReadField(j, "taxNumber", o.TaxNumber);
  ReadField(j, "paymentTerms", o.PaymentTerms);
  ReadField(j, "notes", o.Notes);
  ReadField(j, "isActive", o.IsActive);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

Supplier SupplierFromJson(const Json& j) {
  Supplier o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& PurchaseItemTable() {
  static const db::TableDef t = db::Table("purchase_items")
      .Col("id", "text").Pk()
      .Col("purchase_id", "text").NotNull()
      .Col("product_id", "text")
      .Col("product_name", "text").NotNull()
      .Col("quantity", "real").NotNull().Default("0")
      .Col("unit_price", "integer").NotNull().Default("0")
      .Col("tax_rate", "real").NotNull().Default("0")
      .Col("tax_amount", "integer").NotNull().Default("0")
      .Col("total", "integer").NotNull().Default("0")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .ForeignKey("fk_purchases_items", {"purchase_id"}, "purchases")
      .IndexOn("idx_purchase_items_purchase_id", {"purchase_id"})
      .IndexOn("idx_purchase_items_product_id", {"product_id"});
  return t;
}

const char* const kPurchaseItemColumns =
    "id, purchase_id, product_id, product_name, quantity, unit_price, tax_rate, tax_amount, total, "
    "created_at, updated_at";
const char* const kPurchaseItemInsert =
    "INSERT INTO purchase_items ("
    "id, purchase_id, product_id, product_name, quantity, unit_price, tax_rate, tax_amount, total, "
    "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

PurchaseItem PurchaseItemFromRow(const db::Row& r, int offset) {
  PurchaseItem o;
  o.ID = r.Text(offset);
  o.PurchaseID = r.Text(offset + 1);
  o.ProductID = r.Text(offset + 2);
  o.ProductName = r.Text(offset + 3);
  o.Quantity = r.Real(offset + 4);
  o.UnitPrice = r.Int(offset + 5);
  o.TaxRate = r.Real(offset + 6);
  o.TaxAmount = r.Int(offset + 7);
  o.Total = r.Int(offset + 8);
  o.CreatedAt = r.TimeAt(offset + 9);
  o.UpdatedAt = r.TimeAt(offset + 10);
  return o;
}

db::Params PurchaseItemParams(PurchaseItem& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.PurchaseID,
      o.ProductID,
      o.ProductName,
      o.Quantity,
      o.UnitPrice,
      o.TaxRate,
      o.TaxAmount,
      o.Total,
      o.CreatedAt,
      o.UpdatedAt,
  };
}

Json ToJson(const PurchaseItem& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["purchaseId"] = o.PurchaseID;
  j["productId"] = o.ProductID;
  j["productName"] = o.ProductName;
  j["quantity"] = o.Quantity;
  j["unitPrice"] = o.UnitPrice;
  j["taxRate"] = o.TaxRate;
  j["taxAmount"] = o.TaxAmount;
  j["total"] = o.Total;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  return j;
}

void ReadJson(const Json& j, PurchaseItem& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "purchaseId", o.PurchaseID);
  ReadField(j, "productId", o.ProductID);
  ReadField(j, "productName", o.ProductName);
  ReadField(j, "quantity", o.Quantity);
  ReadField(j, "unitPrice", o.UnitPrice);
  ReadField(j, "taxRate", o.TaxRate);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "total", o.Total);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
}

PurchaseItem PurchaseItemFromJson(const Json& j) {
  PurchaseItem o;
  ReadJson(j, o);
  return o;
}

const db::TableDef& PurchaseTable() {
  static const db::TableDef t = db::Table("purchases")
      .Col("id", "text").Pk()
      .Col("license_id", "integer").NotNull()
      .Col("purchase_no", "text").NotNull()
      .Col("vendor_id", "text").NotNull()
      .Col("vendor_name", "text").NotNull()
      .Col("subtotal", "integer").NotNull().Default("0")
      .Col("tax_rate", "real").NotNull().Default("0")
      .Col("tax_amount", "integer").NotNull().Default("0")
      .Col("total_amount", "integer").NotNull().Default("0")
      .Col("notes", "text")
      .Col("status", "text").NotNull().Default("'pending'")
      .Col("received_at", "datetime")
      .Col("created_by", "text")
      .Col("created_at", "datetime")
      .Col("updated_at", "datetime")
      .Col("deleted_at", "datetime")
      .ForeignKey("fk_purchases_vendor", {"vendor_id"}, "suppliers")
      .IndexOn("idx_purchases_license_id", {"license_id"})
      .IndexOn("idx_purchases_license_id_created_at", {"license_id", "created_at"})
      .IndexOn("idx_license_purchase_no", {"license_id", "purchase_no"}, true)
      .IndexOn("idx_purchases_vendor_id", {"vendor_id"})
      .IndexOn("idx_purchases_status", {"status"})
      .IndexOn("idx_purchases_deleted_at", {"deleted_at"});
  return t;
}

const char* const kPurchaseColumns =
    "id, license_id, purchase_no, vendor_id, vendor_name, subtotal, tax_rate, tax_amount, total_amount, "
    "notes, status, received_at, created_by, created_at, updated_at, deleted_at";
const char* const kPurchaseInsert =
    "INSERT INTO purchases ("
    "id, license_id, purchase_no, vendor_id, vendor_name, subtotal, tax_rate, tax_amount, total_amount, "
    "notes, status, received_at, created_by, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Purchase PurchaseFromRow(const db::Row& r, int offset) {
  Purchase o;
  o.ID = r.Text(offset);
  o.LicenseID = r.Int(offset + 1);
  o.PurchaseNo = r.Text(offset + 2);
  o.VendorID = r.Text(offset + 3);
  o.VendorName = r.Text(offset + 4);
  o.Subtotal = r.Int(offset + 5);
  o.TaxRate = r.Real(offset + 6);
  o.TaxAmount = r.Int(offset + 7);
  o.TotalAmount = r.Int(offset + 8);
  o.Notes = r.OptText(offset + 9);
  o.Status = r.Text(offset + 10);
  o.ReceivedAt = r.OptTime(offset + 11);
  o.CreatedBy = r.OptText(offset + 12);
  o.CreatedAt = r.TimeAt(offset + 13);
  o.UpdatedAt = r.TimeAt(offset + 14);
  o.DeletedAt = r.OptTime(offset + 15);
  return o;
}

db::Params PurchaseParams(Purchase& o) {
  if (o.ID.empty()) o.ID = NewUUID();
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  if (o.UpdatedAt == Time{}) o.UpdatedAt = now;
  return {
      o.ID,
      o.LicenseID,
      o.PurchaseNo,
      o.VendorID,
      o.VendorName,
      o.Subtotal,
      o.TaxRate,
      o.TaxAmount,
      o.TotalAmount,
      o.Notes,
      o.Status,
      o.ReceivedAt,
      o.CreatedBy,
      o.CreatedAt,
      o.UpdatedAt,
      o.DeletedAt,
  };
}

Json ToJson(const Purchase& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["licenseId"] = o.LicenseID;
  j["purchaseNo"] = o.PurchaseNo;
  j["vendorId"] = o.VendorID;
  j["vendorName"] = o.VendorName;
  j["subtotal"] = o.Subtotal;
  j["taxRate"] = o.TaxRate;
  j["taxAmount"] = o.TaxAmount;
  j["totalAmount"] = o.TotalAmount;
  if (o.Notes && !o.Notes->empty()) j["notes"] = *o.Notes;
  j["status"] = o.Status;
  if (o.ReceivedAt) j["receivedAt"] = FormatRFC3339(*o.ReceivedAt);
  if (o.CreatedBy && !o.CreatedBy->empty()) j["createdBy"] = *o.CreatedBy;
  j["createdAt"] = FormatRFC3339(o.CreatedAt);
  j["updatedAt"] = FormatRFC3339(o.UpdatedAt);
  if (o.Vendor) j["vendor"] = ToJson(*o.Vendor);
  j["items"] = o.Items ? ToJson(*o.Items) : Json(nullptr);
  return j;
}

void ReadJson(const Json& j, Purchase& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "licenseId", o.LicenseID);
  ReadField(j, "purchaseNo", o.PurchaseNo);
  ReadField(j, "vendorId", o.VendorID);
  ReadField(j, "vendorName", o.VendorName);
  ReadField(j, "subtotal", o.Subtotal);
  ReadField(j, "taxRate", o.TaxRate);
  ReadField(j, "taxAmount", o.TaxAmount);
  ReadField(j, "totalAmount", o.TotalAmount);
  ReadField(j, "notes", o.Notes);
  ReadField(j, "status", o.Status);
  ReadField(j, "receivedAt", o.ReceivedAt);
  ReadField(j, "createdBy", o.CreatedBy);
  ReadField(j, "createdAt", o.CreatedAt);
  ReadField(j, "updatedAt", o.UpdatedAt);
  ReadField(j, "vendor", o.Vendor);
  ReadField(j, "items", o.Items);
}

Purchase PurchaseFromJson(const Json& j) {
  Purchase o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
