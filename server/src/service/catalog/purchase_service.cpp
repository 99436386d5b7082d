/*
 * Records purchases from vendors and keeps the stock in step with them. Create and Update
 * recompute the amounts, fill in account and vendor, then in one transaction check the lines
 * against the catalogue, write the purchase and call syncPurchaseInventoryTx, so that record and
 * stock change together or not at all. Receive and Delete load the stored purchase, change its
 * status and go through the same sync. The walk methods read the purchases in batches by rowid.
 */
#include "service/catalog/purchase_service.h"

#include <cmath>
#include <cstdio>

#include "config/store.h"
#include "repository/constraints.h"
#include "service/catalog/inventory_service.h"
#include "service/limits.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace purchase_service {

void RequireID(const std::string& id) {
  if (TrimView(id).empty()) Fail("purchase ID is required");
}

// Every line must name a live stock product of the account that keeps stock and has
// a size to receive it; the line takes the product's name.
void ValidateStockPurchaseItemsTx(db::Database& tx, model::Purchase& p) {
  // Both caches live for one call, so a product on several lines can be reused; product points
  // into the first.
  InventoryProductCache products;
  DefaultVariantCache defaults;
  for (auto& item : *p.Items) {
    const model::Product* product = nullptr;
    try {
      product = &loadInventoryProduct(tx, p.LicenseID, item.ProductID, products);
    } catch (const std::exception&) {
      Fail("stock purchase product not found");
    }
    // The loader can return a soft-deleted product, so this is tested apart and answered in the
    // same words as a missing one.
    if (product->DeletedAt) Fail("stock purchase product not found");
    if (!productTracksInventory(tx, *product))
      Fail("stock purchases require a product with inventory tracking enabled; record other costs as expenses");
    try {
      resolveDefaultVariantID(tx, p.LicenseID, item.ProductID, defaults);
    } catch (const std::exception&) {
      Fail("stock purchase product has no variant");
    }
    item.ProductName = product->Name;
  }
}

constexpr const char* kDuplicatePurchaseNumber = "a purchase with this number already exists";

}  // namespace purchase_service

// Works in whole numbers and rounds halves away from zero. For 50 at 5 percent, micro is 5000000
// and n is 250000000; dividing by 100000000 gives 2 and remainder 50000000, exactly half, so the
// result is 3.
int64_t PercentOf(int64_t amount, double percent) {
  if (!std::isfinite(percent) || std::fabs(percent) > 1e9) throw OverflowError("tax rate is too large");
  // The rate as a whole number of millionths of a percent, read from its decimal text.
  char buf[64];
  // Six decimals are printed every time, so reading the digits and skipping the decimal mark gives
  // millionths: 7.5 becomes "7.500000" and then 7500000.
  std::snprintf(buf, sizeof buf, "%.6f", std::fabs(percent));
  __int128 micro = 0;
  for (const char* c = buf; *c; ++c)
    if (*c >= '0' && *c <= '9') micro = micro * 10 + (*c - '0');
  if (percent < 0) micro = -micro;
  const __int128 div = static_cast<__int128>(100) * 1000000;
  __int128 n = static_cast<__int128>(amount) * micro;
  __int128 q = n / div, r = n % div;
  if (r < 0) r = -r;
  // The sign comes from n because q may already be 0: -1 at 50 percent leaves q at 0 and rounds to
  // -1.
  if (r * 2 >= div) q += n < 0 ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) throw OverflowError();
  return static_cast<int64_t>(q);
}

// Case does not matter for the prefix: " Custom-7 " gives an empty ID, which validatePurchase then
// refuses.
std::string normalizePurchaseItemProductID(const std::string& id) {
  std::string t = Trim(id);
  if (IStartsWith(t, "custom-")) return {};
  return t;
}

// Besides refusing bad input it rewrites p: an empty status becomes pending, product IDs are
// normalized, and taxes and totals are computed afresh over those sent.
void validatePurchase(model::Purchase& p) {
  if (TrimView(p.PurchaseNo).empty()) Fail("purchase number is required");
  if (TrimView(p.VendorID).empty()) Fail("vendor is required");
  if (!p.Items || p.Items->empty()) Fail("at least one item is required");
  if (p.Status.empty()) p.Status = model::kPurchaseStatusPending;
  if (p.Status != model::kPurchaseStatusPending && p.Status != model::kPurchaseStatusReceived &&
      p.Status != model::kPurchaseStatusCancelled)
    Fail("invalid purchase status");
  if (p.Subtotal < 0 || p.TaxAmount < 0 || p.TotalAmount < 0) Fail("purchase amounts must be non-negative");
  // A NaN rate passes this comparison, as it is not below 0, and is caught by the negated one that
  // follows.
  if (p.TaxRate < 0) Fail("purchase tax rate must be non-negative");
  // A rate is a percentage: one past 100 is a slip of the keyboard (50009 for 5), never a tax.
  if (!(p.TaxRate <= 100)) Fail("purchase tax rate must be between 0 and 100");
  CheckTextLength("purchaseNo", p.PurchaseNo, kMaxCodeLength);
  CheckTextLength("vendorId", p.VendorID, kMaxCodeLength);

  int64_t subtotal = 0, lineTaxes = 0;
  for (auto& item : *p.Items) {
    item.ProductID = normalizePurchaseItemProductID(item.ProductID);
    if (item.ProductID.empty()) Fail("select an existing stock product; record other costs as expenses");
    const double q = item.Quantity;
    // A quantity of 2.5 is refused, and the upper bound is the largest 32-bit integer, so the cast
    // below loses nothing.
    if (!std::isfinite(q) || q <= 0 || q != std::trunc(q) || q > 2147483647.0)
      Fail("stock purchase quantity must be a positive whole unit count");
    if (item.UnitPrice < 0 || item.TaxAmount < 0 || item.Total < 0) Fail("purchase item amounts must be non-negative");
    if (item.TaxRate < 0) Fail("purchase item tax rate must be non-negative");
    if (!(item.TaxRate <= 100)) Fail("purchase item tax rate must be between 0 and 100");
    // The bounds of a sale's line, so that what stock costs can be summed over any span.
    CheckAtMost("unitPrice", item.UnitPrice, kMaxUnitPrice);
    const int64_t lineSubtotal = CheckedMul(static_cast<int64_t>(q), item.UnitPrice);
    item.TaxAmount = PercentOf(lineSubtotal, item.TaxRate);
    item.Total = CheckedAdd(lineSubtotal, item.TaxAmount);
    subtotal = CheckedAdd(subtotal, lineSubtotal);
    lineTaxes = CheckedAdd(lineTaxes, item.TaxAmount);
  }
  p.Subtotal = subtotal;
  // The purchase's own rate applies to the subtotal before line taxes. One line of 3 at 250 with
  // 10 percent gives 750 and tax 75; a purchase rate of 5 adds 38 (37.5 rounded), so tax is 113
  // and the total 863.
  p.TaxAmount = CheckedAdd(lineTaxes, PercentOf(subtotal, p.TaxRate));
  p.TotalAmount = CheckedAdd(p.Subtotal, p.TaxAmount);
  if (p.TotalAmount < p.Subtotal) Fail("purchase total amount cannot be less than subtotal");
  CheckAtMost("totalAmount", p.TotalAmount, kMaxAmount);
}

repository::RowidWalk PurchaseService::StartWalk() {
  const int64_t license = config::RequireLicenseID();
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::PurchaseRepository(rdb).WalkAll(license);
  });
}

std::vector<model::Purchase> PurchaseService::NextInWalk(repository::RowidWalk& walk, size_t count) {
  const int64_t license = config::RequireLicenseID();
  const std::vector<int64_t> rowids = walk.Next(count);
  // With no rowids left the answer is an empty list, without a query.
  if (rowids.empty()) return {};
  return db::ReadOn(reads_.get(), db_, [&](const std::shared_ptr<db::Database>& rdb) {
    return repository::PurchaseRepository(rdb).ByRowids(license, rowids);
  });
}

model::Purchase PurchaseService::GetByID(const std::string& id) {
  purchase_service::RequireID(id);
  return purchases_->GetByID(config::RequireLicenseID(), id);
}

void PurchaseService::PrepareVendor(model::Purchase& p) {
  // Must run before ValidateStockPurchaseItemsTx, which looks products up in p.LicenseID. Only a
  // vendor that is not found is reworded; other errors pass through.
  p.LicenseID = config::RequireLicenseID();
  try {
    p.VendorID = Trim(p.VendorID);
    p.VendorName = vendors_->GetByID(p.LicenseID, p.VendorID).Name;
  } catch (const NotFoundError&) {
    Fail("vendor not found");
  }
}

model::Purchase PurchaseService::Create(model::Purchase p) {
  validatePurchase(p);
  PrepareVendor(p);
  db_->WithTx([&] {
    purchase_service::ValidateStockPurchaseItemsTx(*db_, p);
    repository::RefusingDuplicates([&] { purchases_->Create(p); }, purchase_service::kDuplicatePurchaseNumber);
    syncPurchaseInventoryTx(*db_, p, clock_.Now());
  });
  return purchases_->GetByID(p.LicenseID, p.ID);
}

model::Purchase PurchaseService::Update(model::Purchase p) {
  purchase_service::RequireID(p.ID);
  validatePurchase(p);
  PrepareVendor(p);
  db_->WithTx([&] {
    purchase_service::ValidateStockPurchaseItemsTx(*db_, p);
    repository::RefusingDuplicates([&] { purchases_->Update(p.LicenseID, p); },
                                   purchase_service::kDuplicatePurchaseNumber);
    syncPurchaseInventoryTx(*db_, p, clock_.Now());
  });
  return purchases_->GetByID(p.LicenseID, p.ID);
}

model::Purchase PurchaseService::Receive(const std::string& id, std::optional<Time> receivedAt) {
  purchase_service::RequireID(id);
  const int64_t licenseID = config::RequireLicenseID();
  db_->WithTx([&] {
    model::Purchase stored = purchases_->GetByID(licenseID, id);
    // Leaves only the transaction body: receiving twice is no error, books nothing again and keeps
    // the first ReceivedAt. A cancelled purchase is refused by the next check.
    if (stored.Status == model::kPurchaseStatusReceived) return;
    if (stored.Status != model::kPurchaseStatusPending) Fail("only pending stock purchases can be received");
    stored.Status = model::kPurchaseStatusReceived;
    stored.ReceivedAt = receivedAt.value_or(clock_.Now());
    // Checked again because a product may have been deleted or stopped keeping stock since the
    // purchase was entered.
    purchase_service::ValidateStockPurchaseItemsTx(*db_, stored);
    purchases_->Update(licenseID, stored);
    syncPurchaseInventoryTx(*db_, stored, clock_.Now());
  });
  return purchases_->GetByID(licenseID, id);
}

void PurchaseService::Delete(const std::string& id) {
  purchase_service::RequireID(id);
  const int64_t licenseID = config::RequireLicenseID();
  db_->WithTx([&] {
    model::Purchase stored = purchases_->GetByID(licenseID, id);
    // Set only on the copy in memory and never saved: the sync sees a cancelled purchase and
    // adjusts the stock before the record is deleted.
    stored.Status = model::kPurchaseStatusCancelled;
    syncPurchaseInventoryTx(*db_, stored, clock_.Now());
    purchases_->Delete(licenseID, id);
  });
}

}  // namespace pos::service
