/*
 * Turns the shop's cached categories and products into filter chips and a searchable product list.
 * load() fills all_, mostOrdered_ and the chips; rebuild() picks the selected chip's active
 * products into base_ and prepares their search keys; matchingRows() gives the positions in base_
 * that the search leaves. A new chip or a finished load resets the model through rebuild(), while
 * a new search only calls filterRows(), which relies on the model still holding the base_ of the
 * last rebuild(). Overlapping loads share generation_, and only the newest may store its results.
 */
#include "till/billing_catalogue.h"

#include "services/billing_stores.h"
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

// The search as each layout takes it, worked out once per search: "retail"
// matches the trimmed text in names only; "cafeteria" takes the text as typed
// (a blank finds the names with a blank) against the name without regard to
// case, or against the barcode as typed.
struct Search {
  bool retail = false;
  QString typed;
  QString needle;  // lower case
};

Search searchOf(const QString& query, const QString& searchStyle) {
  Search s;
  s.retail = searchStyle == u"retail";
  s.typed = query;
  s.needle = s.retail ? query.trimmed().toLower() : query.toLower();
  return s;
}

// `name` is the product's name in lower case.
bool matchesKeys(const QString& name, const QString& barcode, const Search& search) {
  // The needle is trimmed for retail, so a search of blanks alone is empty here and shows every
  // product.
  if (search.retail) return search.needle.isEmpty() || name.contains(search.needle);
  if (search.typed.isEmpty()) return true;
  // With "Ab1" typed, the name is searched for "ab1" but the barcode for "Ab1", so a barcode
  // "xab1" does not match.
  return name.contains(search.needle) || barcode.contains(search.typed);
}

}  // namespace

BillingCatalogue::BillingCatalogue(QObject* parent) : QObject(parent), visibleModel_(new ProductListModel(this)) {
  connect(visibleModel_, &ProductListModel::countChanged, this, &BillingCatalogue::countChanged);
}

QList<POSProduct> BillingCatalogue::visible() const {
  QList<POSProduct> out;
  out.reserve(visibleModel_->rows().size());
  for (qsizetype row : visibleModel_->rows()) out.append(visibleModel_->source().at(row));
  return out;
}

void BillingCatalogue::setServices(AppServices* services) {
  if (services_ == services) return;
  services_ = services;
  emit servicesChanged();
  if (services_) load().detach();
}

void BillingCatalogue::setSearchStyle(const QString& style) {
  if (style == searchStyle_) return;
  searchStyle_ = style;
  emit changed();
  visibleModel_->filterRows(matchingRows());
}

void BillingCatalogue::setAllLabel(const QString& label) {
  if (label == allLabel_) return;
  allLabel_ = label;
  // Before the first successful load there are no chips, and the label waits in allLabel_ until
  // load() builds them. Afterwards index 1 is the "all_products" chip, because load() appends it
  // second; a change of that order must be made here too.
  if (!categories_.isEmpty()) {
    QVariantMap all = categories_[1].toMap();
    all[QStringLiteral("name")] = label;
    categories_[1] = all;
  }
  emit changed();
  emit categoriesChanged();
}

void BillingCatalogue::setAttempts(int attempts) {
  // At least one attempt is kept, since with 0 the loop in load() would not run and loading would
  // end with neither products nor an error.
  attempts_ = std::max(1, attempts);
  emit changed();
}

void BillingCatalogue::setSelectedId(const QString& id) {
  if (id == selectedId_) return;
  selectedId_ = id;
  emit selectedIdChanged();
  rebuild();
}

void BillingCatalogue::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  visibleModel_->filterRows(matchingRows());
}

bool BillingCatalogue::matches(const POSProduct& product, const QString& query, const QString& searchStyle) {
  return matchesKeys(product.name.toLower(), product.resolvedBarcode(), searchOf(query, searchStyle));
}

void BillingCatalogue::rebuild() {
  const bool mostOrdered = selectedId_ == kMostOrdered;
  // An empty selection counts as the whole menu, so clearing the id from a view does not leave an
  // empty grid.
  const bool all = selectedId_.isEmpty() || selectedId_ == kAllProducts;
  const QList<POSProduct>& from = mostOrdered ? mostOrdered_ : all_;
  base_.clear();
  baseNames_.clear();
  baseBarcodes_.clear();
  for (const auto& p : from) {
    if (!p.isActive) continue;
    // A product without a category compares as an empty text, which no selected category equals
    // here, so it shows only under the two built-in chips.
    if (!mostOrdered && !all && p.categoryId.value_or(QString()) != selectedId_) continue;
    // The three lists run in parallel: index i means the same product in each. Skipping a product
    // must therefore happen before the first append.
    baseNames_.append(p.name.toLower());
    baseBarcodes_.append(p.resolvedBarcode());
    base_.append(p);
  }
  // The positions refer to the new base_, so the model needs the new source together with them;
  // filterRows() would apply them to the old one.
  visibleModel_->setRows(base_, matchingRows());
}

QList<qsizetype> BillingCatalogue::matchingRows() const {
  const Search search = searchOf(query_, searchStyle_);
  QList<qsizetype> rows;
  rows.reserve(base_.size());
  for (qsizetype i = 0; i < base_.size(); ++i)
    if (matchesKeys(baseNames_.at(i), baseBarcodes_.at(i), search)) rows.append(i);
  return rows;
}

Task<void> BillingCatalogue::load(bool forceRefresh) {
  if (!services_) co_return;
  // Each load takes the next number. If a retry starts as number 2 while load 1 is waiting, load 1
  // sees the difference when it resumes and leaves, without touching loading_, which now belongs
  // to load 2.
  const int generation = ++generation_;
  loading_ = true;
  error_.clear();
  emit statusChanged();
  AppCacheService& cache = services_->api<BillingStores>().cache();
  bool failed = false;
  for (int attempt = 1; attempt <= attempts_; ++attempt) {
    failed = false;
    try {
      Task<QList<POSCategory>> categoriesTask = cache.getCategories(forceRefresh);
      Task<QList<POSProduct>> productsTask = cache.getProducts(std::nullopt, forceRefresh);
      Task<QList<POSProduct>> mostOrderedTask = cache.getMostOrderedProducts();
      QList<POSCategory> categories = co_await categoriesTask;
      QList<POSProduct> products = co_await productsTask;
      QList<POSProduct> mostOrdered = co_await mostOrderedTask;
      // Checked after the last of the three waits and before any member is written, so results of
      // an older load cannot replace those of a newer one.
      if (generation != generation_) co_return;
      // An empty catalogue may only mean the server is still filling its caches.
      if (!products.isEmpty() || attempt == attempts_) {
        all_ = std::move(products);
        mostOrdered_ = std::move(mostOrdered);
        shopCategories_.clear();
        for (auto& c : categories)
          if (c.isActive) shopCategories_.append(std::move(c));
        categories_.clear();
        // The counts are read from the members because the local lists have been moved from.
        categories_.append(chip(kMostOrdered, QStringLiteral("Most Ordered"), QString(), mostOrdered_.size()));
        categories_.append(chip(kAllProducts, allLabel_, QString(), all_.size()));
        for (const auto& c : shopCategories_)
          categories_.append(chip(c.id.value_or(QString()), c.name, c.imageUrl.value_or(QString()), c.productsCount));
        // Nothing ordered yet: show the whole menu rather than an empty chip.
        if (mostOrdered_.isEmpty() && selectedId_ == kMostOrdered) {
          // Set directly rather than through setSelectedId(), which would call rebuild() once
          // more; the one below already uses the new id.
          selectedId_ = kAllProducts;
          emit selectedIdChanged();
        }
        loading_ = false;
        // The list is rebuilt before these last signals go out, so a handler of loaded() finds
        // chips, products and loading_ in agreement.
        rebuild();
        emit categoriesChanged();
        emit statusChanged();
        emit loaded();
        co_return;
      }
    } catch (const TaskAbandoned&) {
      // Abandonment is not a failed attempt: it must leave the coroutine without being logged or
      // retried.
      throw;
    } catch (...) {
      failed = true;
      DebugLog::write(QStringLiteral("Failed to load billing data (attempt %1): %2")
                          .arg(attempt)
                          .arg(failureText(std::current_exception())));
    }
    // The wait stands outside the handler because C++ allows no co_await in a catch block. No wait
    // follows the last attempt: three attempts have two pauses, 4 s together.
    if (attempt < attempts_) co_await delay(std::chrono::milliseconds(kRetryMs));
    if (generation != generation_) co_return;
  }
  loading_ = false;
  // Only error_ is set; products and chips from an earlier successful load stay as they were.
  if (failed) error_ = QStringLiteral("Couldn't load products");
  emit statusChanged();
}

}  // namespace rv
