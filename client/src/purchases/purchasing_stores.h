#pragma once
// The vendor and purchase caches the purchase screens share, with their API
// clients, one set per application (reached as `services.api<PurchasingStores>()`).
// A purchase write clears the product cache, since the server may have booked stock.
#include <memory>

#include "posapi/purchase_receipts.h"
#include "posapi/purchasing_store.h"
#include "services/app_services.h"

namespace rv {

class PurchasingStores {
 public:
  explicit PurchasingStores(AppServices& services);
  VendorDB& vendors() { return vendors_; }
  PurchaseDB& purchases() { return purchases_; }
  PosPurchaseReceipts& receipts() { return receipts_; }

 private:
  PosVendors vendorsApi_;
  PosPurchases purchasesApi_;
  PosPurchaseReceipts receipts_;
  VendorDB vendors_;
  PurchaseDB purchases_;
};

}  // namespace rv
