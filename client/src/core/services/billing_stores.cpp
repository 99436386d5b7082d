/*
 * Wires the till's API clients, the catalogue cache and the table lists into one object graph. The
 * cache comes first because several clients take its pointer, while its own loaders call back into
 * those clients. Those loaders reach the clients through this object's members, so they work only
 * once the constructor has filled them.
 */
#include "services/billing_stores.h"

#include "posapi/pos_staff.h"
#include "services/app_services.h"

namespace rv {

BillingStores::BillingStores(AppServices& services) {
  Transport& transport = services.transport();
  AppCacheService::Sources sources;
  sources.products = [this](std::optional<QString> categoryId) { return products_->getAllProducts(categoryId); };
  sources.categories = [this] { return categories_->getAllCategories(); };
  sources.customers = [this] { return customers_->getAllCustomers(); };
  // The staff list is requested without authentication, unlike the delivery staff request below,
  // which keeps the default options.
  sources.staff = [&transport]() -> Task<QList<AppUser>> {
    RequestOptions o;
    o.requiresAuth = false;
    co_return PosStaff::parseStaffResponse(co_await transport.get(QStringLiteral("staff"), o));
  };
  sources.deliveryStaff = [&transport]() -> Task<QList<AppUser>> {
    co_return PosStaff::parseStaffList(co_await transport.get(QStringLiteral("staff/delivery")));
  };
  sources.mostOrdered = [this] { return orders_->getMostOrderedItems(); };
  sources.clearStaffLists = [] {};
  cache_ = std::make_unique<AppCacheService>(std::move(sources),
                                             [&services] { return services.clock().now().toMSecsSinceEpoch(); });
  products_ = std::make_unique<PosProducts>(transport, cache_.get());
  categories_ = std::make_unique<PosCategories>(transport, cache_.get());
  orders_ = std::make_unique<PosOrders>(transport, cache_.get());
  tables_ = std::make_unique<PosTables>(transport);
  customers_ = std::make_unique<PosCustomers>(transport, cache_.get());
  // Both table lists hold references to objects built above, so the order of these lines matters.
  tableOrders_ = std::make_unique<TableOrderDB>(*orders_);
  tableDb_ = std::make_unique<TableDB>(*tables_, *tableOrders_);
}

BillingStores::~BillingStores() = default;

}  // namespace rv
