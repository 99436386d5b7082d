#include "model/purchase.h"

#include "model/fields.h"
#include "model/record.h"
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

const Record<Supplier>& SupplierRecord() {
  static const Record<Supplier> r("suppliers", {
      Col<&Supplier::ID>("id", "id", kNewID),
      Col<&Supplier::LicenseID>("license_id", "licenseId"),
      Col<&Supplier::Name>("name", "name"),
      Col<&Supplier::ContactName>("contact_name", "contactName", kOmitEmpty),
      Col<&Supplier::Phone>("phone", "phone"),
      Col<&Supplier::Email>("email", "email", kOmitEmpty),
      Col<&Supplier::Address>("address", "address", kOmitEmpty),
      Col<&Supplier::TaxNumber>("tax_number", "taxNumber", kOmitEmpty),
      Col<&Supplier::PaymentTerms>("payment_terms", "paymentTerms", kOmitEmpty),
      Col<&Supplier::Notes>("notes", "notes", kOmitEmpty),
      Col<&Supplier::IsActive>("is_active", "isActive"),
      Col<&Supplier::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Supplier::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Supplier::DeletedAt>("deleted_at", nullptr),
  });
  return r;
}

const char* const kSupplierColumns = SupplierRecord().Columns().c_str();
const char* const kSupplierInsert = SupplierRecord().Insert().c_str();
Supplier SupplierFromRow(const db::Row& r, int offset) { return SupplierRecord().FromRow(r, offset); }
db::Params SupplierParams(Supplier& o, Time now) { return SupplierRecord().Params(o, now); }
Json ToJson(const Supplier& o) { return SupplierRecord().ToJson(o); }
void ReadJson(const Json& j, Supplier& o) { SupplierRecord().ReadJson(j, o); }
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

const Record<PurchaseItem>& PurchaseItemRecord() {
  static const Record<PurchaseItem> r("purchase_items", {
      Col<&PurchaseItem::ID>("id", "id", kNewID),
      Col<&PurchaseItem::PurchaseID>("purchase_id", "purchaseId"),
      Col<&PurchaseItem::ProductID>("product_id", "productId"),
      Col<&PurchaseItem::ProductName>("product_name", "productName"),
      Col<&PurchaseItem::Quantity>("quantity", "quantity"),
      Col<&PurchaseItem::UnitPrice>("unit_price", "unitPrice"),
      Col<&PurchaseItem::TaxRate>("tax_rate", "taxRate"),
      Col<&PurchaseItem::TaxAmount>("tax_amount", "taxAmount"),
      Col<&PurchaseItem::Total>("total", "total"),
      Col<&PurchaseItem::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&PurchaseItem::UpdatedAt>("updated_at", "updatedAt", kStamp),
  });
  return r;
}

const char* const kPurchaseItemColumns = PurchaseItemRecord().Columns().c_str();
const char* const kPurchaseItemInsert = PurchaseItemRecord().Insert().c_str();
PurchaseItem PurchaseItemFromRow(const db::Row& r, int offset) { return PurchaseItemRecord().FromRow(r, offset); }
db::Params PurchaseItemParams(PurchaseItem& o, Time now) { return PurchaseItemRecord().Params(o, now); }
Json ToJson(const PurchaseItem& o) { return PurchaseItemRecord().ToJson(o); }
void ReadJson(const Json& j, PurchaseItem& o) { PurchaseItemRecord().ReadJson(j, o); }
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

const Record<Purchase>& PurchaseRecord() {
  static const Record<Purchase> r("purchases", {
      Col<&Purchase::ID>("id", "id", kNewID),
      Col<&Purchase::LicenseID>("license_id", "licenseId"),
      Col<&Purchase::PurchaseNo>("purchase_no", "purchaseNo"),
      Col<&Purchase::VendorID>("vendor_id", "vendorId"),
      Col<&Purchase::VendorName>("vendor_name", "vendorName"),
      Col<&Purchase::Subtotal>("subtotal", "subtotal"),
      Col<&Purchase::TaxRate>("tax_rate", "taxRate"),
      Col<&Purchase::TaxAmount>("tax_amount", "taxAmount"),
      Col<&Purchase::TotalAmount>("total_amount", "totalAmount"),
      Col<&Purchase::Notes>("notes", "notes", kOmitEmpty),
      Col<&Purchase::Status>("status", "status"),
      Col<&Purchase::ReceivedAt>("received_at", "receivedAt", kOmitNull),
      Col<&Purchase::CreatedBy>("created_by", "createdBy", kOmitEmpty),
      Col<&Purchase::CreatedAt>("created_at", "createdAt", kStamp),
      Col<&Purchase::UpdatedAt>("updated_at", "updatedAt", kStamp),
      Col<&Purchase::DeletedAt>("deleted_at", nullptr),
      JsonKey<&Purchase::Vendor>("vendor", kOmitNull),
      JsonKey<&Purchase::Items>("items"),
  });
  return r;
}

const char* const kPurchaseColumns = PurchaseRecord().Columns().c_str();
const char* const kPurchaseInsert = PurchaseRecord().Insert().c_str();
Purchase PurchaseFromRow(const db::Row& r, int offset) { return PurchaseRecord().FromRow(r, offset); }
db::Params PurchaseParams(Purchase& o, Time now) { return PurchaseRecord().Params(o, now); }
Json ToJson(const Purchase& o) { return PurchaseRecord().ToJson(o); }
void ReadJson(const Json& j, Purchase& o) { PurchaseRecord().ReadJson(j, o); }
Purchase PurchaseFromJson(const Json& j) {
  Purchase o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
