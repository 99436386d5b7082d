/*
 * Maps suppliers, purchases and purchase lines between structs, SQLite rows and JSON. Each type
 * has one static Record listing its fields, from which the column list, insert statement, row
 * reader, parameters and JSON forms are taken, while the table functions add foreign keys and
 * indexes. A purchase points to its supplier through vendor_id, and its lines point back through
 * purchase_id. Amounts, taxes and totals are carried as given; nothing here computes them or
 * checks that the lines add up to the purchase.
 */
#include "model/purchase.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model {

// None of these indexes is unique, so two suppliers of one license_id may share a name, phone or
// tax number. Code that wants them distinct has to check for itself.
const db::TableDef& SupplierTable() {
  static const db::TableDef t = SupplierRecord()
                                    .Declare()
                                    .IndexOn("idx_suppliers_license_id", {"license_id"})
                                    .IndexOn("idx_suppliers_is_active", {"is_active"})
                                    .IndexOn("idx_suppliers_deleted_at", {"deleted_at"});
  return t;
}

// The Col entries set the column order for reading and writing alike, so a new one also needs a
// struct member and a higher kSupplierColumnCount, now 14. Phone lacks the kOmitEmpty that the
// other contact fields carry. Soft deletion through deleted_at keeps the row, so the vendor_id of
// older purchases still finds it.
const Record<Supplier>& SupplierRecord() {
  static const Record<Supplier> r(
      "suppliers", {
                       Col<&Supplier::ID>("id", "id", kNewID).Type("text").Pk(),
                       Col<&Supplier::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
                       Col<&Supplier::Name>("name", "name").Type("text").NotNull(),
                       Col<&Supplier::ContactName>("contact_name", "contactName", kOmitEmpty).Type("text"),
                       Col<&Supplier::Phone>("phone", "phone").Type("text"),
                       Col<&Supplier::Email>("email", "email", kOmitEmpty).Type("text"),
                       Col<&Supplier::Address>("address", "address", kOmitEmpty).Type("text"),
                       Col<&Supplier::TaxNumber>("tax_number", "taxNumber", kOmitEmpty).Type("text"),
                       Col<&Supplier::PaymentTerms>("payment_terms", "paymentTerms", kOmitEmpty).Type("text"),
                       Col<&Supplier::Notes>("notes", "notes", kOmitEmpty).Type("text"),
                       Col<&Supplier::IsActive>("is_active", "isActive").Type("numeric").Default("true"),
                       Col<&Supplier::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
                       Col<&Supplier::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
                       Col<&Supplier::DeletedAt>("deleted_at", nullptr).Type("datetime"),
                   });
  return r;
}

// Points into text held by the static record, which lives until the program ends. It is assigned
// during dynamic initialisation, so other files' static initialisers should call SupplierRecord()
// rather than read it.
const char* const kSupplierColumns = SupplierRecord().Columns().c_str();
const char* const kSupplierInsert = SupplierRecord().Insert().c_str();
Supplier SupplierFromRow(const db::Row& r, int offset) { return SupplierRecord().FromRow(r, offset); }
db::Params SupplierParams(Supplier& o, Time now) { return SupplierRecord().Params(o, now); }
Json ToJson(const Supplier& o) { return SupplierRecord().ToJson(o); }
void ReadJson(const Json& j, Supplier& o) { SupplierRecord().ReadJson(j, o); }
// Reading starts from a default Supplier, whose IsActive is true. To apply JSON to a supplier that
// is already loaded, call ReadJson on that object instead.
Supplier SupplierFromJson(const Json& j) {
  Supplier o;
  ReadJson(j, o);
  return o;
}

// Only purchase_id is a foreign key. product_id is indexed for lookups but not tied to products,
// so the table itself does not require that the product exists.
const db::TableDef& PurchaseItemTable() {
  static const db::TableDef t = PurchaseItemRecord()
                                    .Declare()
                                    .ForeignKey("fk_purchases_items", {"purchase_id"}, "purchases")
                                    .IndexOn("idx_purchase_items_purchase_id", {"purchase_id"})
                                    .IndexOn("idx_purchase_items_product_id", {"product_id"});
  return t;
}

// Quantity and tax_rate are real, but the money columns are integers, so whoever fills a line must
// round first: 2.5 units at 333 make 832.5, which Total cannot hold. The product's name is stored
// beside its ID, so a line can be shown without a join. There is no deleted_at here: soft-deleting
// a purchase sets no mark on its lines, and queries over lines must look at the purchase to leave
// deleted ones out.
const Record<PurchaseItem>& PurchaseItemRecord() {
  static const Record<PurchaseItem> r(
      "purchase_items",
      {
          Col<&PurchaseItem::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&PurchaseItem::PurchaseID>("purchase_id", "purchaseId").Type("text").NotNull(),
          Col<&PurchaseItem::ProductID>("product_id", "productId").Type("text"),
          Col<&PurchaseItem::ProductName>("product_name", "productName").Type("text").NotNull(),
          Col<&PurchaseItem::Quantity>("quantity", "quantity").Type("real").NotNull().Default("0"),
          Col<&PurchaseItem::UnitPrice>("unit_price", "unitPrice").Type("integer").NotNull().Default("0"),
          Col<&PurchaseItem::TaxRate>("tax_rate", "taxRate").Type("real").NotNull().Default("0"),
          Col<&PurchaseItem::TaxAmount>("tax_amount", "taxAmount").Type("integer").NotNull().Default("0"),
          Col<&PurchaseItem::Total>("total", "total").Type("integer").NotNull().Default("0"),
          Col<&PurchaseItem::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&PurchaseItem::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
      });
  return r;
}

const char* const kPurchaseItemColumns = PurchaseItemRecord().Columns().c_str();
const char* const kPurchaseItemInsert = PurchaseItemRecord().Insert().c_str();
PurchaseItem PurchaseItemFromRow(const db::Row& r, int offset) { return PurchaseItemRecord().FromRow(r, offset); }
// Fills in the line's own ID and times but not PurchaseID, which has to be set beforehand.
db::Params PurchaseItemParams(PurchaseItem& o, Time now) { return PurchaseItemRecord().Params(o, now); }
Json ToJson(const PurchaseItem& o) { return PurchaseItemRecord().ToJson(o); }
void ReadJson(const Json& j, PurchaseItem& o) { PurchaseItemRecord().ReadJson(j, o); }
PurchaseItem PurchaseItemFromJson(const Json& j) {
  PurchaseItem o;
  ReadJson(j, o);
  return o;
}

// The index on license_id and purchase_no is unique with no filter on deleted_at, so a
// soft-deleted purchase keeps its number: if P-7 was deleted, a new P-7 under the same license_id
// is refused. The index on license_id and created_at lets SQLite read one account's purchases in
// time order without sorting them.
const db::TableDef& PurchaseTable() {
  static const db::TableDef t = PurchaseRecord()
                                    .Declare()
                                    .ForeignKey("fk_purchases_vendor", {"vendor_id"}, "suppliers")
                                    .IndexOn("idx_purchases_license_id", {"license_id"})
                                    .IndexOn("idx_purchases_license_id_created_at", {"license_id", "created_at"})
                                    .IndexOn("idx_license_purchase_no", {"license_id", "purchase_no"}, true)
                                    .IndexOn("idx_purchases_vendor_id", {"vendor_id"})
                                    .IndexOn("idx_purchases_status", {"status"})
                                    .IndexOn("idx_purchases_deleted_at", {"deleted_at"});
  return t;
}

// The sixteen Col entries are the stored row; vendor and items are JSON only, so inserting a
// purchase does not store its lines. The SQL default of status repeats the struct's initial value,
// pending, and the two should change together. The table puts no check on status, so it accepts
// any text and not just the three constants in the header.
const Record<Purchase>& PurchaseRecord() {
  static const Record<Purchase> r(
      "purchases",
      {
          Col<&Purchase::ID>("id", "id", kNewID).Type("text").Pk(),
          Col<&Purchase::LicenseID>("license_id", "licenseId").Type("integer").NotNull(),
          Col<&Purchase::PurchaseNo>("purchase_no", "purchaseNo").Type("text").NotNull(),
          Col<&Purchase::VendorID>("vendor_id", "vendorId").Type("text").NotNull(),
          Col<&Purchase::VendorName>("vendor_name", "vendorName").Type("text").NotNull(),
          Col<&Purchase::Subtotal>("subtotal", "subtotal").Type("integer").NotNull().Default("0"),
          Col<&Purchase::TaxRate>("tax_rate", "taxRate").Type("real").NotNull().Default("0"),
          Col<&Purchase::TaxAmount>("tax_amount", "taxAmount").Type("integer").NotNull().Default("0"),
          Col<&Purchase::TotalAmount>("total_amount", "totalAmount").Type("integer").NotNull().Default("0"),
          Col<&Purchase::Notes>("notes", "notes", kOmitEmpty).Type("text"),
          Col<&Purchase::Status>("status", "status").Type("text").NotNull().Default("'pending'"),
          Col<&Purchase::ReceivedAt>("received_at", "receivedAt", kOmitNull).Type("datetime"),
          Col<&Purchase::CreatedBy>("created_by", "createdBy", kOmitEmpty).Type("text"),
          Col<&Purchase::CreatedAt>("created_at", "createdAt", kStamp).Type("datetime"),
          Col<&Purchase::UpdatedAt>("updated_at", "updatedAt", kStamp).Type("datetime"),
          Col<&Purchase::DeletedAt>("deleted_at", nullptr).Type("datetime"),
          JsonKey<&Purchase::Vendor>("vendor", kOmitNull),
          JsonKey<&Purchase::Items>("items"),
      });
  return r;
}

const char* const kPurchaseColumns = PurchaseRecord().Columns().c_str();
const char* const kPurchaseInsert = PurchaseRecord().Insert().c_str();
// When a purchase is joined after other columns, offset is the number of columns before it, such
// as 14 after a full supplier.
Purchase PurchaseFromRow(const db::Row& r, int offset) { return PurchaseRecord().FromRow(r, offset); }
// For a new purchase, call this first, then copy the ID it wrote into o to the PurchaseID of each
// line, and only then build the lines' parameters. The purchase row also has to be inserted before
// its lines where foreign keys are enforced.
db::Params PurchaseParams(Purchase& o, Time now) { return PurchaseRecord().Params(o, now); }
Json ToJson(const Purchase& o) { return PurchaseRecord().ToJson(o); }
void ReadJson(const Json& j, Purchase& o) { PurchaseRecord().ReadJson(j, o); }
Purchase PurchaseFromJson(const Json& j) {
  Purchase o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model
