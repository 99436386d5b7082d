#pragma once
// The API clients and in-memory lists the till works with, built once per
// application services object (`services.api<BillingStores>()`): orders,
// tables and their open-order list, customers, and the catalogue cache. The
// screens that bill, the tables page and the pickers share these, so a draft
// saved by one is seen by the others.
#include <memory>

#include "posapi/app_cache.h"
#include "posapi/dining_store.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_customers.h"
#include "posapi/pos_orders.h"

namespace rv {

class AppServices;

class BillingStores {
 public:
  explicit BillingStores(AppServices& services);
  ~BillingStores();

  AppCacheService& cache() { return *cache_; }
  PosOrders& orders() { return *orders_; }
  PosTables& tables() { return *tables_; }
  PosCustomers& customers() { return *customers_; }
  TableOrderDB& tableOrders() { return *tableOrders_; }
  TableDB& tableDb() { return *tableDb_; }

 private:
  std::unique_ptr<AppCacheService> cache_;
  std::unique_ptr<PosProducts> products_;
  std::unique_ptr<PosCategories> categories_;
  std::unique_ptr<PosOrders> orders_;
  std::unique_ptr<PosTables> tables_;
  std::unique_ptr<PosCustomers> customers_;
  std::unique_ptr<TableOrderDB> tableOrders_;
  std::unique_ptr<TableDB> tableDb_;
};

}  // namespace rv
