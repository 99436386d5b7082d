/*
 * Loads the shop's categories, products and most-ordered products through the cache service, and
 * keeps the filtered list that a view shows. A load fills the full lists and the chips, then
 * recompute narrows them by selected chip, active flag and search text into the list model. The
 * setters for chip, query and search style only rerun that filter and do not fetch. Overlapping
 * loads are told apart by a generation number, so only the newest one stores its results.
 */
#include "controllers/billing_catalogue.h"

#include "posapi/billing_stores.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

namespace {

const QString kMostOrdered = QStringLiteral("most_ordered");
const QString kAllProducts = QStringLiteral("all_products");

QVariantMap chip(const QString& id, const QString& name, const QString& imageUrl, qint64 count) {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("imageUrl"), httpsImageUrl(imageUrl)},
          {QStringLiteral("count"), count}};
}

}  // namespace

BillingCatalogue::BillingCatalogue(QObject* parent) : QObject(parent), visibleModel_(new ProductListModel(this)) {}

void BillingCatalogue::setServices(AppServices* services) {
  if (services_ == services) return;
  services_ = services;
  emit servicesChanged();
  if (services_) load().detach();
}

void BillingCatalogue::setSearchStyle(const QString& style) {
  if (style == searchStyle_) return;
  searchStyle_ = style;
  recompute();
}

void BillingCatalogue::setAllLabel(const QString& label) {
  if (label == allLabel_) return;
  allLabel_ = label;
  // The chips are either absent or start with Most Ordered at 0 and the all-products chip at 1, as
  // load builds them. Before the first load only the label is kept, for load to use.
  if (!categories_.isEmpty()) {
    QVariantMap all = categories_[1].toMap();
    all[QStringLiteral("name")] = label;
    categories_[1] = all;
  }
  emit changed();
}

void BillingCatalogue::setAttempts(int attempts) {
  // At least one attempt, since the loop in load would otherwise not run and would give neither
  // products nor an error.
  attempts_ = std::max(1, attempts);
  emit changed();
}

void BillingCatalogue::setSelectedId(const QString& id) {
  if (id == selectedId_) return;
  selectedId_ = id;
  recompute();
}

void BillingCatalogue::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  recompute();
}

bool BillingCatalogue::matches(const POSProduct& product, const QString& query, const QString& searchStyle) {
  if (searchStyle == u"retail") {
    // Retail ignores blanks around the search and looks at names only: " tea " finds "Green Tea"
    // here, but not in the other styles, where the blanks count.
    const QString needle = query.trimmed().toLower();
    return needle.isEmpty() || product.name.toLower().contains(needle);
  }
  // The search is taken as typed: a blank finds the names with a blank.
  if (query.isEmpty()) return true;
  // Names match whatever the case, the barcode only in the case typed.
  return product.name.toLower().contains(query.toLower()) || product.resolvedBarcode().contains(query);
}

void BillingCatalogue::recompute() {
  QList<POSProduct> base;
  if (selectedId_ == kMostOrdered) {
    base = mostOrdered_;
  } else if (selectedId_.isEmpty() || selectedId_ == kAllProducts) {
    base = all_;
  } else {
    for (const auto& p : all_)
      if (p.categoryId.value_or(QString()) == selectedId_) base.append(p);
  }
  QList<POSProduct> shown;
  shown.reserve(base.size());
  for (const auto& p : base)
    if (p.isActive && matches(p, query_, searchStyle_)) shown.append(p);
  visible_ = std::move(shown);
  visibleModel_->setProducts(visible_);
  emit changed();
}

Task<void> BillingCatalogue::load(bool forceRefresh) {
  if (!services_) co_return;
  const int generation = ++generation_;
  loading_ = true;
  error_.clear();
  emit changed();
  AppCacheService& cache = services_->api<BillingStores>().cache();
  bool failed = false;
  // With 3 attempts, an empty answer to the first or second is asked for again after a pause, and
  // the third is accepted even when empty.
  for (int attempt = 1; attempt <= attempts_; ++attempt) {
    failed = false;
    try {
      Task<QList<POSCategory>> categoriesTask = cache.getCategories(forceRefresh);
      Task<QList<POSProduct>> productsTask = cache.getProducts(std::nullopt, forceRefresh);
      Task<QList<POSProduct>> mostOrderedTask = cache.getMostOrderedProducts();
      // Nothing is stored until all three answers are in, so a failed attempt leaves the earlier
      // products on show.
      QList<POSCategory> categories = co_await categoriesTask;
      QList<POSProduct> products = co_await productsTask;
      QList<POSProduct> mostOrdered = co_await mostOrderedTask;
      // A newer load has started; it owns the lists and the loading flag, so this one leaves both
      // alone.
      if (generation != generation_) co_return;
      // An empty catalogue may only mean the server is still filling its caches.
      if (!products.isEmpty() || attempt == attempts_) {
        all_ = std::move(products);
        mostOrdered_ = std::move(mostOrdered);
        shopCategories_.clear();
        for (auto& c : categories)
          if (c.isActive) shopCategories_.append(std::move(c));
        categories_.clear();
        categories_.append(chip(kMostOrdered, QStringLiteral("Most Ordered"), QString(), mostOrdered_.size()));
        categories_.append(chip(kAllProducts, allLabel_, QString(), all_.size()));
        for (const auto& c : shopCategories_)
          categories_.append(chip(c.id.value_or(QString()), c.name, c.imageUrl.value_or(QString()), c.productsCount));
        // Nothing ordered yet: show the whole menu rather than an empty chip.
        if (mostOrdered_.isEmpty() && selectedId_ == kMostOrdered) selectedId_ = kAllProducts;
        loading_ = false;
        recompute();
        emit loaded();
        co_return;
      }
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
      failed = true;
      DebugLog::write(QStringLiteral("Failed to load billing data (attempt %1): %2")
                          .arg(attempt)
                          .arg(failureText(std::current_exception())));
    }
    if (attempt < attempts_) co_await delay(std::chrono::milliseconds(kRetryMs));
    if (generation != generation_) co_return;
  }
  loading_ = false;
  if (failed) error_ = QStringLiteral("Couldn't load products");
  emit changed();
}

}  // namespace rv
