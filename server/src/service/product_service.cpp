/*
 * Checks and stores products with their sizes and add-ons, and keeps stock changes apart from the
 * other product data. When a product is created or updated, the requested stock figures are taken
 * out first, the product is saved with 0 or the stored figures, and the requested ones are then
 * booked through setVariantStockAbsoluteTx in the same transaction. Edits of a single size or
 * add-on first load the stored record, compare its account with the caller's, and carry over the
 * fields a caller may not change.
 */
#include "service/product_service.h"

#include "service/inventory_service.h"
#include "util/ids.h"
#include "util/strings.h"

namespace pos::service {

namespace {

// Stock of sizes remembered by position while the product is inserted.
struct ProductOpeningStock {
  // Position in ProductVariants, which must not be reordered between the insert and the booking.
  // The size's identifier is read only after the insert.
  size_t index;
  int64_t stock;
};

void RequireProductID(const std::string& id) {
  if (id.empty()) Fail("product ID is required");
}

void ValidateProductFields(const model::Product& p) {
  if (p.Name.empty()) Fail("product name is required");
  if (p.BasePrice < 0) Fail("base price must be non-negative");
  if (p.ProductVariants)
    for (const auto& v : *p.ProductVariants) validateVariantPricing(v);
  if (p.ProductAddons)
    for (const auto& a : *p.ProductAddons) validateAddonPricing(a);
}

}  // namespace

// Stops at the first broken rule. Prices may be 0, but a unit value must be above 0; the discount
// price and the unit value are checked only when present.
void validateVariantPricing(const model::ProductVariant& v) {
  if (TrimView(v.Name).empty()) Fail("variant name is required");
  if (v.SellingPrice < 0) Fail("selling price must be non-negative");
  if (v.CostPrice < 0) Fail("cost price must be non-negative");
  if (v.WholesalePrice < 0) Fail("wholesale price must be non-negative");
  if (v.DiscountPrice && *v.DiscountPrice < 0) Fail("discount price must be non-negative");
  if (v.UnitValue && *v.UnitValue <= 0) Fail("unit value must be greater than zero");
}

void validateAddonPricing(const model::ProductAddon& a) {
  if (TrimView(a.Name).empty()) Fail("addon name is required");
  if (a.Price < 0) Fail("addon price must be non-negative");
}

// Swaps the requested stock in incoming for the stored stock and returns the requested figures by
// size identifier. With 8 stored and 12 sent, incoming ends up with 8 and the map holds 12; a size
// not stored yet gets 0 in incoming. A size sent without inventory is absent from the map, which
// the caller reads as no stock change.
std::unordered_map<std::string, int64_t> normalizeVariantStocks(const model::Product& stored,
                                                                model::Product& incoming) {
  std::unordered_map<std::string, int64_t> storedStock;
  if (stored.ProductVariants)
    for (const auto& v : *stored.ProductVariants)
      if (v.Inventory) storedStock[v.ID] = v.Inventory->Stock;
  std::unordered_map<std::string, int64_t> requested;
  if (!incoming.ProductVariants) return requested;
  for (auto& v : *incoming.ProductVariants) {
    if (!v.Inventory) continue;
    // The identifier must be filled in by now: two new sizes with empty identifiers would share
    // one entry and lose a figure.
    requested[v.ID] = v.Inventory->Stock;
    auto it = storedStock.find(v.ID);
    v.Inventory->Stock = it == storedStock.end() ? 0 : it->second;
  }
  return requested;
}

// ---- reads ----

std::vector<model::Product> ProductService::GetAll(int64_t licenseID) { return products_->GetAll(licenseID); }

std::vector<model::Product> ProductService::GetByCategory(int64_t licenseID, const std::string& categoryID) {
  if (categoryID.empty()) Fail("category ID is required");
  return products_->GetByCategory(licenseID, categoryID);
}

std::vector<model::Product> ProductService::Search(int64_t licenseID, const std::string& text,
                                                   const std::optional<std::string>& categoryID) {
  return products_->Search(licenseID, text, categoryID);
}

model::Product ProductService::GetWithVariants(int64_t licenseID, const std::string& id) {
  RequireProductID(id);
  model::Product p = products_->GetWithVariants(id);
  // The lookup goes by identifier alone, so the account is compared here; a product of another
  // account is answered as not found.
  if (p.LicenseID != licenseID) throw NotFoundError();
  return p;
}

model::Product ProductService::GetByID(int64_t licenseID, const std::string& id) {
  RequireProductID(id);
  model::Product p = products_->GetByID(id);
  if (p.LicenseID != licenseID) throw NotFoundError();
  return p;
}

model::ProductVariant ProductService::GetVariantByID(const std::string& id) {
  if (id.empty()) Fail("variant ID is required");
  return products_->GetVariantByID(id);
}

model::ProductAddon ProductService::GetAddonByID(const std::string& id) {
  if (id.empty()) Fail("addon ID is required");
  return products_->GetAddonByID(id);
}

// ---- products ----

void ProductService::createProductTx(model::Product& p) {
  // Must run inside the caller's transaction, so that the product and the bookings of its opening
  // stock are stored together or not at all.
  ValidateProductFields(p);
  std::vector<ProductOpeningStock> opening;
  if (p.ProductVariants) {
    for (size_t i = 0; i < p.ProductVariants->size(); ++i) {
      auto& inv = (*p.ProductVariants)[i].Inventory;
      if (!inv) continue;
      // An account of 0 means not set. It is filled in before the insert because the booking below
      // uses it.
      if (inv->LicenseID == 0) inv->LicenseID = p.LicenseID;
      opening.push_back({i, inv->Stock});
      // The size is inserted with 0 and the opening figure is booked afterwards: for 25 pieces the
      // booking takes the stock from 0 to 25, instead of finding 25 already there.
      inv->Stock = 0;
    }
  }
  products_->Create(p);
  for (const auto& o : opening) {
    auto& v = (*p.ProductVariants)[o.index];
    setVariantStockAbsoluteTx(*db_, v.Inventory->LicenseID, v.ID, o.stock, "product-create:" + p.ID, "opening stock",
                              std::nullopt, "", "");
    // Gives the caller back the figure it asked for in place of the 0 used for the insert.
    v.Inventory->Stock = o.stock;
  }
}

void ProductService::Create(model::Product& p) {
  db_->WithTx([&] { createProductTx(p); });
}

void ProductService::Update(model::Product& p) { UpdateWithStockAdjustment(p, StockAdjustment{}); }

void ProductService::UpdateWithStockAdjustment(model::Product& p, const StockAdjustment& adjustment) {
  // A blank reason counts as none and passes; any other must be a known one. The trimmed text is
  // what gets booked.
  const std::string reason = Trim(adjustment.Reason);
  if (!reason.empty() && !IsStockAdjustmentReason(reason)) Fail("invalid stock adjustment reason");
  RequireProductID(p.ID);
  ValidateProductFields(p);
  // A size new in this edit gets its identifier now, so that the stock asked for it
  // is booked on its own record like any other size's.
  if (p.ProductVariants)
    for (auto& v : *p.ProductVariants)
      if (v.ID.empty()) v.ID = NewUUID();

  db_->WithTx([&] {
    // Read inside the transaction and before the update, so that the stock carried into p is the
    // one in force. Updating before normalizeVariantStocks would hand the requested figures to the
    // repository ahead of their booking.
    model::Product stored = products_->GetWithVariants(p.ID);
    auto requested = normalizeVariantStocks(stored, p);
    products_->Update(p);
    if (!p.ProductVariants) return;
    for (auto& v : *p.ProductVariants) {
      auto it = requested.find(v.ID);
      if (it == requested.end()) continue;
      // Inventory is present here, since only sizes that have one enter the map. The product's
      // account stands in when the inventory names none.
      const int64_t account = v.Inventory->LicenseID != 0 ? v.Inventory->LicenseID : p.LicenseID;
      // The figure is the new level, not a difference: 12 over a stored 8 asks for 12, not 20.
      setVariantStockAbsoluteTx(*db_, account, v.ID, it->second, "product-edit:" + p.ID, "product stock adjustment",
                                adjustment.StaffID, reason, adjustment.Note);
      v.Inventory->Stock = it->second;
    }
  });
}

void ProductService::Delete(int64_t licenseID, const std::string& id) {
  RequireProductID(id);
  products_->Delete(licenseID, id);
}

// ---- sizes and add-ons ----

namespace {

// The stored size or add-on that load() reads, refused when missing or of another account.
template <class T, class Load>
T ProductOwnedRecord(Load load, const char* missing, int64_t licenseID) {
  // An optional lets the record be loaded inside the try and used after it, without T needing a
  // default constructor.
  std::optional<T> stored;
  try {
    stored = load();
  } catch (const std::exception&) {
    // Whatever load throws is reported with the given message. Fail has to throw here, because the
    // next line dereferences stored.
    Fail(missing);
  }
  if (stored->LicenseID != licenseID) Fail("unauthorized");
  return std::move(*stored);
}

}  // namespace

void ProductService::RequireOwnParent(int64_t licenseID, const std::string& productID) {
  RequireProductID(productID);
  // The loaded product is dropped; the call is made for its two refusals, missing and of another
  // account.
  ProductOwnedRecord<model::Product>([&] { return products_->GetByID(productID); }, "parent product not found",
                                     licenseID);
}

void ProductService::CreateVariant(int64_t licenseID, model::ProductVariant& v) {
  // The caller's account overrides whatever the request carried, before anything is checked or
  // stored.
  v.LicenseID = licenseID;
  RequireProductID(v.ProductID);
  validateVariantPricing(v);
  RequireOwnParent(licenseID, v.ProductID);
  products_->CreateVariant(v);
}

void ProductService::UpdateVariant(int64_t licenseID, model::ProductVariant& v) {
  auto stored = ProductOwnedRecord<model::ProductVariant>([&] { return products_->GetVariantByID(v.ID); },
                                                          "variant not found", licenseID);
  validateVariantPricing(v);
  // Account, parent product and creation time come from the stored size, so an edit cannot move it
  // to another product or account.
  v.LicenseID = stored.LicenseID;
  v.ProductID = stored.ProductID;
  v.CreatedAt = stored.CreatedAt;
  products_->UpdateVariant(v);
}

void ProductService::DeleteVariant(int64_t licenseID, const std::string& id) {
  // Loaded only for the ownership check, which has to come first because the delete below is given
  // the identifier alone.
  ProductOwnedRecord<model::ProductVariant>([&] { return products_->GetVariantByID(id); }, "variant not found",
                                            licenseID);
  products_->DeleteVariant(id);
}

void ProductService::CreateAddon(int64_t licenseID, model::ProductAddon& a) {
  a.LicenseID = licenseID;
  RequireProductID(a.ProductID);
  validateAddonPricing(a);
  // Without this check an add-on could be attached to a product of another account.
  RequireOwnParent(licenseID, a.ProductID);
  products_->CreateAddon(a);
}

void ProductService::UpdateAddon(int64_t licenseID, model::ProductAddon& a) {
  auto stored = ProductOwnedRecord<model::ProductAddon>([&] { return products_->GetAddonByID(a.ID); },
                                                        "addon not found", licenseID);
  validateAddonPricing(a);
  // As with sizes, the parent and the account stay those of the stored add-on, whatever the
  // request says.
  a.LicenseID = stored.LicenseID;
  a.ProductID = stored.ProductID;
  a.CreatedAt = stored.CreatedAt;
  products_->UpdateAddon(a);
}

void ProductService::DeleteAddon(int64_t licenseID, const std::string& id) {
  ProductOwnedRecord<model::ProductAddon>([&] { return products_->GetAddonByID(id); }, "addon not found", licenseID);
  products_->DeleteAddon(id);
}

}  // namespace pos::service
