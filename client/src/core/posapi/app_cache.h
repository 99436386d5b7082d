#pragma once
// Short-lived in-memory copies of the lists many screens need: products (all,
// or per category), categories, customers, staff, delivery staff and the
// most-ordered items. A list is served while it is younger than its maximum
// age, else fetched again. Only a successful load is stored: a load that
// failed raises to the caller and leaves the previous list in place, so "no
// answer" is never cached as an empty list. Callers that ask for a product
// list while the same list is already on its way share that one load (a
// screen asks for the catalogue from several places as it opens). Nothing is
// stored on disk.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "models/app_user.h"
#include "models/customer.h"
#include "models/product.h"
#include "posapi/cache_invalidation.h"
#include "posapi/pos_orders.h"
#include "utils/task.h"

namespace rv {

class AppCacheService : public CacheInvalidation {
 public:
  struct Sources {
    std::function<Task<QList<POSProduct>>(std::optional<QString>)> products;
    std::function<Task<QList<POSCategory>>()> categories;
    std::function<Task<QList<POSCustomer>>()> customers;
    std::function<Task<QList<AppUser>>()> staff;
    std::function<Task<QList<AppUser>>()> deliveryStaff;
    std::function<Task<QList<MostOrderedItemSummary>>()> mostOrdered;
    std::function<void()> clearStaffLists;  // forgets the staff directory's lists at sign-out
  };
  static constexpr qint64 kCatalogueMaxAgeMs = 600'000;
  static constexpr qint64 kCustomersMaxAgeMs = 300'000;
  static constexpr qint64 kMostOrderedCount = 24;

  explicit AppCacheService(
      Sources sources, std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); });

  Task<QList<POSProduct>> getProducts(std::optional<QString> categoryId = std::nullopt, bool forceRefresh = false);
  // Whether getProducts would answer this list from memory, without asking the server.
  bool holdsProducts(const std::optional<QString>& categoryId) const;
  Task<QList<POSCategory>> getCategories(bool forceRefresh = false);
  Task<QList<POSCustomer>> getCustomers(bool forceRefresh = false);
  Task<QList<AppUser>> getStaff();
  Task<QList<AppUser>> getDeliveryStaff();
  Task<QList<MostOrderedItemSummary>> getMostOrderedItems();
  // The most-ordered products first, then the newest others; at most 24.
  Task<QList<POSProduct>> getMostOrderedProducts();
  // Fills the catalogue and staff lists; never raises.
  Task<void> warmUp();

  void invalidateProducts() override;
  void invalidateCategories() override;
  void invalidateCustomers() override;
  void invalidateOrderStats() override;
  void clearAll();

 private:
  template <class T>
  struct Entry {
    QList<T> value;
    qint64 storedAtMs = 0;
  };
  template <class T>
  bool fresh(const std::optional<Entry<T>>& e, qint64 maxAgeMs) const {
    return e && now_() - e->storedAtMs < maxAgeMs;
  }
  // One product list fetched and stored; `serial` tells it from a later load of the same key.
  Task<QList<POSProduct>> loadProducts(QString key, std::optional<QString> categoryId, quint64 serial);
  struct PendingLoad {
    quint64 serial = 0;
    Task<QList<POSProduct>> task;
  };

  Sources sources_;
  std::function<qint64()> now_;
  QHash<QString, Entry<POSProduct>> products_;
  QHash<QString, PendingLoad> productLoads_;
  quint64 loadSerial_ = 0;
  std::optional<Entry<POSCategory>> categories_;
  std::optional<Entry<POSCustomer>> customers_;
  std::optional<Entry<AppUser>> staff_;
  std::optional<Entry<AppUser>> deliveryStaff_;
  std::optional<Entry<MostOrderedItemSummary>> mostOrdered_;
  // Expires with the cache. The cache is no QObject, so its loads are not
  // dropped with it: a load whose answer (a parse on a worker thread) arrives
  // after the cache went away stores nothing and touches nothing of it.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace rv
