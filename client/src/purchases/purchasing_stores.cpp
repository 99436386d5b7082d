/*
 * Builds the API clients before the caches that take them, an order set by the member declarations
 * and not by this list.
 */
#include "purchases/purchasing_stores.h"

#include "services/billing_stores.h"

namespace rv {

PurchasingStores::PurchasingStores(AppServices& services)
    : vendorsApi_(services.transport()),
      purchasesApi_(services.transport(), &services.api<BillingStores>().cache()),
      receipts_(services.transport(), &services.api<BillingStores>().cache()),
      vendors_(vendorsApi_),
      purchases_(purchasesApi_) {}

}  // namespace rv
