/*
 * Caches the lists the screens share, each with the time it was stored, and asks the sources again
 * once a list is too old or was invalidated. Products are held per category, and callers wanting
 * the same key share one running load. After waiting on a source, the code checks that the service
 * still exists before touching its members. The most-ordered products are put together from two of
 * these lists and are not stored themselves.
 */
#include "posapi/app_cache.h"

#include <algorithm>

namespace rv {

namespace {
const QString kAllProducts = QStringLiteral("__all_products__");
}

AppCacheService::AppCacheService(Sources sources, std::function<qint64()> nowMs)
    : sources_(std::move(sources)), now_(std::move(nowMs)) {}

// A forced refresh skips the stored list but still joins a load already running for the key.
Task<QList<POSProduct>> AppCacheService::getProducts(std::optional<QString> categoryId, bool forceRefresh) {
  const QString key = categoryId.value_or(kAllProducts);
  const auto it = products_.constFind(key);
  if (!forceRefresh && it != products_.cend() && now_() - it->storedAtMs < kCatalogueMaxAgeMs) co_return it->value;
  Task<QList<POSProduct>> load;
  if (const auto pending = productLoads_.constFind(key); pending != productLoads_.cend()) {
    load = pending->task;
  } else {
    // The entry goes in before the load starts, because a load that finishes at once looks for its
    // serial there to decide whether to store its list. The task itself is filled in afterwards.
    const quint64 serial = ++loadSerial_;
    productLoads_.insert(key, PendingLoad{serial, {}});
    load = loadProducts(key, categoryId, serial);
    // A load that ended at once has already taken its entry away.
    if (const auto started = productLoads_.find(key); started != productLoads_.end() && started->serial == serial)
      started->task = load;
  }
  co_return co_await load;
}

bool AppCacheService::holdsProducts(const std::optional<QString>& categoryId) const {
  const auto it = products_.constFind(categoryId.value_or(kAllProducts));
  return it != products_.cend() && now_() - it->storedAtMs < kCatalogueMaxAgeMs;
}

// Key and category are taken by value so that they live in the coroutine frame; the lambda's
// reference to key stays valid across the wait.
Task<QList<POSProduct>> AppCacheService::loadProducts(QString key, std::optional<QString> categoryId, quint64 serial) {
  // False once an invalidation (or a later load) took this load's place.
  const auto stillCurrent = [this, &key, serial] {
    const auto pending = productLoads_.constFind(key);
    if (pending == productLoads_.cend() || pending->serial != serial) return false;
    // A successful check also removes the entry, so it can succeed just once per load.
    productLoads_.erase(pending);
    return true;
  };
  QList<POSProduct> loaded;
  // Taken before the wait, because the service may be destroyed during it. Once the token has
  // expired, no member may be used, though the loaded list can still be returned.
  const std::weak_ptr<int> alive = lifetime_;
  try {
    loaded = co_await sources_.products(categoryId);
  } catch (...) {
    // Removing the failed load's entry lets the next caller try again instead of joining the
    // failure.
    if (!alive.expired()) stillCurrent();
    throw;
  }
  if (alive.expired()) co_return loaded;
  // A list asked for before an invalidation goes to its callers but is not kept.
  if (stillCurrent()) products_.insert(key, {loaded, now_()});
  co_return loaded;
}

Task<QList<POSCategory>> AppCacheService::getCategories(bool forceRefresh) {
  if (!forceRefresh && fresh(categories_, kCatalogueMaxAgeMs)) co_return categories_->value;
  const std::weak_ptr<int> alive = lifetime_;
  QList<POSCategory> loaded = co_await sources_.categories();
  if (alive.expired()) co_return loaded;
  categories_ = Entry<POSCategory>{loaded, now_()};
  co_return loaded;
}

Task<QList<POSCustomer>> AppCacheService::getCustomers(bool forceRefresh) {
  if (!forceRefresh && fresh(customers_, kCustomersMaxAgeMs)) co_return customers_->value;
  const std::weak_ptr<int> alive = lifetime_;
  QList<POSCustomer> loaded = co_await sources_.customers();
  if (alive.expired()) co_return loaded;
  customers_ = Entry<POSCustomer>{loaded, now_()};
  co_return loaded;
}

Task<QList<AppUser>> AppCacheService::getStaff() {
  if (fresh(staff_, kCatalogueMaxAgeMs)) co_return staff_->value;
  const std::weak_ptr<int> alive = lifetime_;
  QList<AppUser> loaded = co_await sources_.staff();
  if (alive.expired()) co_return loaded;
  staff_ = Entry<AppUser>{loaded, now_()};
  co_return loaded;
}

Task<QList<AppUser>> AppCacheService::getDeliveryStaff() {
  if (fresh(deliveryStaff_, kCatalogueMaxAgeMs)) co_return deliveryStaff_->value;
  const std::weak_ptr<int> alive = lifetime_;
  QList<AppUser> loaded = co_await sources_.deliveryStaff();
  if (alive.expired()) co_return loaded;
  deliveryStaff_ = Entry<AppUser>{loaded, now_()};
  co_return loaded;
}

Task<QList<MostOrderedItemSummary>> AppCacheService::getMostOrderedItems() {
  // Served from the cache only when complete: a short list is asked for again.
  if (fresh(mostOrdered_, kCustomersMaxAgeMs) && mostOrdered_->value.size() >= kMostOrderedCount)
    co_return mostOrdered_->value.mid(0, kMostOrderedCount);
  const std::weak_ptr<int> alive = lifetime_;
  QList<MostOrderedItemSummary> loaded = co_await sources_.mostOrdered();
  if (alive.expired()) co_return loaded;
  mostOrdered_ = Entry<MostOrderedItemSummary>{loaded, now_()};
  co_return loaded;
}

Task<QList<POSProduct>> AppCacheService::getMostOrderedProducts() {
  // Both are started before either is awaited, so the two loads can overlap.
  Task<QList<MostOrderedItemSummary>> itemsTask = getMostOrderedItems();
  Task<QList<POSProduct>> productsTask = getProducts();
  const QList<MostOrderedItemSummary> items = co_await itemsTask;
  const QList<POSProduct> products = co_await productsTask;
  QHash<QString, POSProduct> byId;
  for (const auto& p : products)
    if (p.id) byId.insert(*p.id, p);
  QList<POSProduct> result;
  QSet<QString> noted;
  for (const auto& item : items) {
    const auto it = byId.constFind(item.productId);
    // A ranked item whose product is not in the catalogue list is skipped, leaving a place for the
    // fill below.
    if (it == byId.cend()) continue;
    result.append(*it);
    noted.insert(item.productId);
  }
  QList<POSProduct> newest = products;
  // Stable, so products created at the same moment keep their catalogue order.
  std::stable_sort(newest.begin(), newest.end(),
                   [](const POSProduct& a, const POSProduct& b) { return a.createdAt > b.createdAt; });
  for (const auto& p : newest) {
    if (result.size() >= kMostOrderedCount) break;
    // Skips products already placed by the ranking. One without an id cannot be matched and is
    // added as it is.
    if (p.id && noted.contains(*p.id)) continue;
    result.append(p);
    if (p.id) noted.insert(*p.id);
  }
  // The ranking loop has no limit of its own, so the cut is made here.
  co_return result.mid(0, kMostOrderedCount);
}

Task<void> AppCacheService::warmUp() {
  Task<QList<POSCategory>> categories = getCategories();
  Task<QList<POSProduct>> products = getProducts();
  Task<QList<AppUser>> staff = getStaff();
  Task<QList<AppUser>> delivery = getDeliveryStaff();
  // Each fills its own list; a failure of one leaves the others.
  try {
    co_await categories;
  } catch (const TaskAbandoned&) {
    // Abandonment must end the whole warm-up, so this handler has to stand before the catch-all
    // that swallows ordinary failures.
    throw;
  } catch (...) {
  }
  try {
    co_await products;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  try {
    co_await staff;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  try {
    co_await delivery;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
}

void AppCacheService::invalidateProducts() {
  // Clearing the running loads too means their serials no longer match, so an older list cannot be
  // stored after this point.
  products_.clear();
  // A load under way may carry the list from before the change: the next caller starts a new one.
  productLoads_.clear();
}

void AppCacheService::invalidateCategories() {
  categories_.reset();
  // Stored products go as well, for every category key and for the full list.
  invalidateProducts();
}

void AppCacheService::invalidateCustomers() { customers_.reset(); }
void AppCacheService::invalidateOrderStats() { mostOrdered_.reset(); }

void AppCacheService::clearAll() {
  products_.clear();
  productLoads_.clear();
  categories_.reset();
  customers_.reset();
  staff_.reset();
  deliveryStaff_.reset();
  mostOrdered_.reset();
  // The hook is optional and is called when set, so that staff lists held by the source go too.
  if (sources_.clearStaffLists) sources_.clearStaffLists();
}

}  // namespace rv
