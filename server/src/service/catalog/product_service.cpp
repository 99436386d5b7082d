/*
 * Checks, stores and reads a shop's products with their sizes and add-ons, and has a typed stock
 * count booked instead of saved as a plain field. A product save checks its fields, then in one
 * transaction checks category, tax group and barcodes, writes through products_ and books the
 * counts, so a failure in a later step undoes the earlier ones. Saving a single size or add-on
 * first confirms the stored record or the parent product in the caller's account. Reads go to
 * products_, except the two paged ones, which build a repository on the connection they are
 * handed.
 */
#include "service/catalog/product_service.h"

#include "config/store.h"
#include "repository/constraints.h"
#include "service/catalog/catalog_names.h"
#include "service/catalog/inventory_service.h"
#include "service/catalog/product_refusals.h"
#include "service/limits.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace product_service {

// Stock of sizes remembered by position while the product is inserted.
struct OpeningStock {
  // Position in ProductVariants, which finds the size again after the insert without relying on an
  // ID it may not have had before.
  size_t index;
  int64_t stock;
};

void RequireID(const std::string& id) {
  if (id.empty()) Fail("product ID is required");
}

// A barcode is what a scanner types: a control character (a NUL, a tab or line break inside
// it) is never part of one, and would make a code that no scan finds and no label prints.
void CheckBarcodeText(std::string_view code) {
  // Only the trimmed text is tested, so blanks around a code do not refuse it. An empty code
  // passes.
  if (HasControlCharacter(TrimView(code))) Invalid("barcode must not contain control characters");
}

// Trims the name (blanks typed around it would make a second "Tea" that sorts and searches
// apart from the first), then checks every field.
void ValidateFields(model::Product& p) {
  p.Name = CatalogName(p.Name, "product name is required");
  if (p.BasePrice < 0) Fail("base price must be non-negative");
  CheckAtMost("basePrice", p.BasePrice, kMaxUnitPrice);
  CheckTextLength("name", p.Name, kMaxNameLength);
  CheckTextLength("description", p.Description, kMaxNoteLength);
  CheckTextLength("imageUrl", p.ImageURL, kMaxURLLength);
  CheckTextLength("categoryId", p.CategoryID, kMaxCodeLength);
  CheckTextLength("taxGroupId", p.TaxGroupID, kMaxCodeLength);
  CheckTextLength("tags", p.Tags, kMaxNoteLength);
  CheckTextLength("allergens", p.Allergens, kMaxNoteLength);
  // The product's own code sits inside its metadata JSON; without one this tests an empty text,
  // which passes.
  CheckBarcodeText(metadataBarcode(p.Metadata));
  if (p.ProductVariants)
    for (const auto& v : *p.ProductVariants) validateVariantPricing(v);
  if (p.ProductAddons)
    for (const auto& a : *p.ProductAddons) validateAddonPricing(a);
}

}  // namespace product_service

// Called only for the failure it raises when no account is configured; the ID is dropped, since
// each operation works in the account its caller gave.
void ProductService::RequireActivatedShop() { config::RequireLicenseID(); }

void validateVariantPricing(const model::ProductVariant& v) {
  if (TrimView(v.Name).empty()) Fail("variant name is required");
  if (v.SellingPrice < 0) Fail("selling price must be non-negative");
  if (v.CostPrice < 0) Fail("cost price must be non-negative");
  if (v.WholesalePrice < 0) Fail("wholesale price must be non-negative");
  // The optional fields are checked only when present. A discount price of 0 passes, a unit value
  // of 0 does not.
  if (v.DiscountPrice && *v.DiscountPrice < 0) Fail("discount price must be non-negative");
  if (v.UnitValue && *v.UnitValue <= 0) Fail("unit value must be greater than zero");
  CheckAtMost("sellingPrice", v.SellingPrice, kMaxUnitPrice);
  CheckAtMost("costPrice", v.CostPrice, kMaxUnitPrice);
  CheckAtMost("wholesalePrice", v.WholesalePrice, kMaxUnitPrice);
  if (v.DiscountPrice) CheckAtMost("discountPrice", *v.DiscountPrice, kMaxUnitPrice);
  CheckTextLength("name", v.Name, kMaxNameLength);
  CheckTextLength("sku", v.SKU, kMaxCodeLength);
  CheckTextLength("barcode", v.Barcode, kMaxCodeLength);
  if (v.Barcode) product_service::CheckBarcodeText(*v.Barcode);
  CheckTextLength("imageUrl", v.ImageURL, kMaxURLLength);
}

void validateAddonPricing(const model::ProductAddon& a) {
  if (TrimView(a.Name).empty()) Fail("addon name is required");
  if (a.Price < 0) Fail("addon price must be non-negative");
  CheckAtMost("price", a.Price, kMaxUnitPrice);
  CheckTextLength("name", a.Name, kMaxNameLength);
  CheckTextLength("description", a.Description, kMaxNoteLength);
  CheckWithin("displayOrder", a.DisplayOrder, kMaxDisplayOrder);
}

namespace product_service {

// The product's category and tax group must exist (the category in the same account); an
// unknown one is refused naming the field before anything is written.
void CheckReferences(db::Database& db, const model::Product& p) {
  // A null or empty category means none and skips the query. A soft-deleted category counts 0 and
  // is refused like an unknown one.
  if (p.CategoryID && !p.CategoryID->empty() &&
      db.QueryInt("SELECT COUNT(*) FROM categories WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                  {*p.CategoryID, p.LicenseID})
              .value_or(0) == 0)
    Invalid("categoryId does not name a category");
  if (p.TaxGroupID && !p.TaxGroupID->empty() &&
      db.QueryInt("SELECT COUNT(*) FROM tax_groups WHERE id = ?", {*p.TaxGroupID}).value_or(0) == 0)
    Invalid("taxGroupId does not name a tax group");
}

// Products, sizes and add-ons stored against the unique indexes, refused as duplicates.
template <class Fn>
void Write(Fn&& write) {
  // SQLite reports a broken unique index by its table.column names, so .barcode and .sku choose
  // the words for a code whichever table holds it, and "products." those for a name. The last
  // argument covers the rest.
  repository::RefusingDuplicates(std::forward<Fn>(write),
                                 {{".barcode", product_refusals::kBarcodeTaken},
                                  {".sku", product_refusals::kSkuTaken},
                                  {"products.", product_refusals::kNameTakenInCategory}},
                                 "this product already exists");
}

}  // namespace product_service

// Keeps the typed counts out of the product write, so that they can be booked separately. With 12
// stored and 15 typed, the record goes back to 12 and the result maps the size to 15. If an ID is
// listed twice, the last typed count wins.
std::unordered_map<std::string, int64_t> normalizeVariantStocks(const model::Product& stored,
                                                                model::Product& incoming) {
  std::unordered_map<std::string, int64_t> storedStock;
  if (stored.ProductVariants)
    for (const auto& v : *stored.ProductVariants)
      if (v.Inventory) storedStock[v.ID] = v.Inventory->Stock;
  std::unordered_map<std::string, int64_t> requested;
  if (!incoming.ProductVariants) return requested;
  for (auto& v : *incoming.ProductVariants) {
    // A size sent without a stock record gets no entry in the result, and so no booking later.
    if (!v.Inventory) continue;
    requested[v.ID] = v.Inventory->Stock;
    auto it = storedStock.find(v.ID);
    v.Inventory->Stock = it == storedStock.end() ? 0 : it->second;
  }
  return requested;
}

// ---- reads ----

std::vector<model::Product> ProductService::GetAll(int64_t licenseID) {
  RequireActivatedShop();
  return products_->GetAll(licenseID);
}

repository::ProductRepository::Page ProductService::GetAllPage(int64_t licenseID, int64_t after, size_t count) {
  RequireActivatedShop();
  // reads_ stays null until SetReadConnections is called, which is why db_ is passed as well. The
  // repository is built on whichever connection the callback receives.
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ProductRepository(rdb, clock_).GetAllPage(licenseID, after, count);
  });
}

repository::ProductRepository::NamePage ProductService::GetPageByName(int64_t licenseID,
                                                                     const std::optional<std::string>& categoryID,
                                                                     int64_t offset, int64_t count) {
  RequireActivatedShop();
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::ProductRepository(rdb, clock_).GetPageByName(licenseID, categoryID, offset, count);
  });
}

std::vector<model::Product> ProductService::GetByCategory(int64_t licenseID, const std::string& categoryID) {
  RequireActivatedShop();
  if (categoryID.empty()) Fail("category ID is required");
  return products_->GetByCategory(licenseID, categoryID);
}

std::vector<model::Product> ProductService::Search(int64_t licenseID, const std::string& text,
                                                   const std::optional<std::string>& categoryID) {
  RequireActivatedShop();
  return products_->Search(licenseID, text, categoryID);
}

model::Product ProductService::GetWithVariants(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  product_service::RequireID(id);
  return products_->GetWithVariants(licenseID, id);
}

model::Product ProductService::GetByID(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  product_service::RequireID(id);
  return products_->GetByID(licenseID, id);
}

model::ProductVariant ProductService::GetVariantByID(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  if (id.empty()) Fail("variant ID is required");
  return products_->GetVariantByID(licenseID, id);
}

model::ProductAddon ProductService::GetAddonByID(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  if (id.empty()) Fail("addon ID is required");
  return products_->GetAddonByID(licenseID, id);
}

// ---- products ----

void ProductService::createProductTx(model::Product& p) {
  // Opens no transaction itself, so it must run inside one: if a booking fails after the insert,
  // only the caller's rollback removes the product again.
  product_service::ValidateFields(p);
  std::vector<product_service::OpeningStock> opening;
  if (p.ProductVariants) {
    for (size_t i = 0; i < p.ProductVariants->size(); ++i) {
      auto& inv = (*p.ProductVariants)[i].Inventory;
      if (!inv) continue;
      if (inv->LicenseID == 0) inv->LicenseID = p.LicenseID;
      opening.push_back({i, inv->Stock});
      // The record goes in with 0 and the booking then raises it: an opening stock of 25 is
      // inserted as 0 and set to 25 below, so the ledger accounts for all of it.
      inv->Stock = 0;
    }
  }
  product_service::CheckReferences(*db_, p);
  requireOwnBarcodes(p, nullptr);
  product_service::Write([&] { products_->Create(p); });
  // Runs after the insert because the booking works on the stored size, named by v.ID, and carries
  // the product's ID in its reference.
  for (const auto& o : opening) {
    auto& v = (*p.ProductVariants)[o.index];
    setVariantStockAbsoluteTx(*db_, v.Inventory->LicenseID, v.ID, o.stock, "product-create:" + p.ID, "opening stock",
                              std::nullopt, "", "", clock_.Now());
    v.Inventory->Stock = o.stock;
  }
}

void ProductService::Create(model::Product& p) {
  RequireActivatedShop();
  db_->WithTx([&] { createProductTx(p); });
}

// The empty adjustment carries no reason, so this way of saving accepts counts equal to the stored
// ones and refuses a changed one.
void ProductService::Update(model::Product& p) { UpdateWithStockAdjustment(p, StockAdjustment{}); }

void ProductService::UpdateWithStockAdjustment(model::Product& p, const StockAdjustment& adjustment) {
  RequireActivatedShop();
  const std::string reason = Trim(adjustment.Reason);
  if (!reason.empty() && !IsStockAdjustmentReason(reason)) Fail("invalid stock adjustment reason");
  product_service::RequireID(p.ID);
  product_service::ValidateFields(p);
  // A size new in this edit gets its identifier now, so that the stock asked for it
  // is booked on its own record like any other size's.
  if (p.ProductVariants)
    for (auto& v : *p.ProductVariants)
      if (v.ID.empty()) v.ID = NewUUID();

  // The stored product is read inside the transaction, so the counts compared, the codes checked
  // and the rows written belong to one state.
  db_->WithTx([&] {
    model::Product stored = products_->GetWithVariants(p.LicenseID, p.ID);
    // From here v.Inventory->Stock holds the stored count and requested the typed one; the
    // comparison below depends on that swap. With 12 stored, typing 12 passes and 15 without a
    // reason fails. A new size counts from 0, so giving it 5 needs a reason too.
    auto requested = normalizeVariantStocks(stored, p);
    // A count typed by hand says why it changed, so that a save from a screen opened
    // before some sales cannot silently put their stock back. Sending the stored
    // count again is no change.
    if (reason.empty() && p.ProductVariants)
      for (const auto& v : *p.ProductVariants)
        if (auto it = requested.find(v.ID); it != requested.end() && it->second != v.Inventory->Stock)
          Fail("stock changes need a reason");
    product_service::CheckReferences(*db_, p);
    requireOwnBarcodes(p, &stored);
    product_service::Write([&] { products_->Update(p); });
    if (!p.ProductVariants) return;
    // Unchanged counts come through here as well and are set to the value they already have; only
    // sizes without a stock record are skipped.
    for (auto& v : *p.ProductVariants) {
      auto it = requested.find(v.ID);
      if (it == requested.end()) continue;
      setVariantStockAbsoluteTx(*db_, p.LicenseID, v.ID, it->second, "product-edit:" + p.ID, "product stock adjustment",
                                adjustment.StaffID, reason, adjustment.Note, clock_.Now());
      // Reverses the swap made by normalizeVariantStocks, so the caller's product shows the count
      // that now stands.
      v.Inventory->Stock = it->second;
    }
  });
}

void ProductService::Delete(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  product_service::RequireID(id);
  products_->Delete(licenseID, id);
}

// ---- sizes and add-ons ----

namespace product_service {

// The stored size or add-on that load() reads in the caller's account; one of
// another account is as missing as one that does not exist.
template <class T, class Load>
T OwnedRecord(Load load, const char* missing) {
  // T appears only as the return type, so callers must name it. Fail has to throw, as there is no
  // value to return once load() has failed.
  try {
    return load();
  } catch (const std::exception&) {
    Fail(missing);
  }
}

}  // namespace product_service

// The loaded product is thrown away; the lookup only proves that the parent exists in this
// account.
void ProductService::RequireOwnParent(int64_t licenseID, const std::string& productID) {
  product_service::RequireID(productID);
  product_service::OwnedRecord<model::Product>([&] { return products_->GetByID(licenseID, productID); },
                                               "parent product not found");
}

void ProductService::CreateVariant(int64_t licenseID, model::ProductVariant& v) {
  RequireActivatedShop();
  v.LicenseID = licenseID;
  product_service::RequireID(v.ProductID);
  validateVariantPricing(v);
  RequireOwnParent(licenseID, v.ProductID);
  // Done before the ownership check, so " 123 " is compared and stored as "123". A blank code
  // becomes no value at all, and SQLite's unique indexes do not treat NULLs as equal.
  v.Barcode = sizeBarcode(v.Barcode);
  db_->WithTx([&] {
    requireOwnSizeBarcode(v, nullptr);
    product_service::Write([&] { products_->CreateVariant(v); });
  });
}

void ProductService::UpdateVariant(int64_t licenseID, model::ProductVariant& v) {
  RequireActivatedShop();
  auto stored = product_service::OwnedRecord<model::ProductVariant>(
      [&] { return products_->GetVariantByID(licenseID, v.ID); }, "variant not found");
  validateVariantPricing(v);
  // Account, parent product and creation time come from the stored size whatever the caller sent,
  // so an edit cannot move a size to another product or account.
  v.LicenseID = stored.LicenseID;
  v.ProductID = stored.ProductID;
  v.CreatedAt = stored.CreatedAt;
  v.Barcode = sizeBarcode(v.Barcode);
  db_->WithTx([&] {
    requireOwnSizeBarcode(v, &stored);
    product_service::Write([&] { products_->UpdateVariant(v); });
  });
}

void ProductService::DeleteVariant(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  // Looked up first so that a missing size is answered with "variant not found" before the delete
  // is tried.
  product_service::OwnedRecord<model::ProductVariant>([&] { return products_->GetVariantByID(licenseID, id); },
                                                      "variant not found");
  products_->DeleteVariant(licenseID, id);
}

void ProductService::CreateAddon(int64_t licenseID, model::ProductAddon& a) {
  RequireActivatedShop();
  a.LicenseID = licenseID;
  product_service::RequireID(a.ProductID);
  validateAddonPricing(a);
  RequireOwnParent(licenseID, a.ProductID);
  // No barcode check or stock booking goes with an add-on, so this is one repository call with no
  // transaction opened here.
  products_->CreateAddon(a);
}

void ProductService::UpdateAddon(int64_t licenseID, model::ProductAddon& a) {
  RequireActivatedShop();
  auto stored = product_service::OwnedRecord<model::ProductAddon>(
      [&] { return products_->GetAddonByID(licenseID, a.ID); }, "addon not found");
  validateAddonPricing(a);
  // As in UpdateVariant, the stored record decides these three fields, not the caller.
  a.LicenseID = stored.LicenseID;
  a.ProductID = stored.ProductID;
  a.CreatedAt = stored.CreatedAt;
  products_->UpdateAddon(a);
}

void ProductService::DeleteAddon(int64_t licenseID, const std::string& id) {
  RequireActivatedShop();
  product_service::OwnedRecord<model::ProductAddon>([&] { return products_->GetAddonByID(licenseID, id); },
                                                    "addon not found");
  products_->DeleteAddon(licenseID, id);
}

}  // namespace pos::service
