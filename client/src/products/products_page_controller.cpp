/*
 * Keeps the state behind the products page: it loads products and categories, derives the rows,
 * chips and counts from them, and sends single and bulk changes to the server. A finished load
 * fills products_, refreshRows turns that into base rows and chip counts, and rebuild picks the
 * visible indexes and hands the rows to the list model; search, filter, sort and selection changes
 * go straight to rebuild. Services must be set before start has an effect. Loads are coroutines,
 * so each takes a generation number and drops its answer when a newer load has begun or the page
 * is gone.
 */
#include "products/products_page_controller.h"

#include "db/main_db.h"
#include "models/business_terms.h"
#include "posapi/pos_catalogue.h"
#include "products/add_product_controller.h"
#include "products/category_form_controller.h"
#include "products/product_details_controller.h"
#include "products/product_editor_controller.h"
#include "services/billing_stores.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace {
// The grid or list choice is stored under this key; with another key the saved choice is no longer
// found and the page opens as a list.
const QString kGridViewKey = QStringLiteral("productsGridView");
// Products asked for ahead of a whole list: a tall window's list and a few scrolls of it.
constexpr int kFirstScreenProducts = 50;

// Drops one leading "Exception: ", which is 11 characters long, so "Exception: No network" becomes
// "No network". The text is left alone when the words stand anywhere else.
QString withoutExceptionPrefix(QString text) {
  if (text.startsWith(u"Exception: ")) text.remove(0, 11);
  return text;
}
}  // namespace

// Without an open database the saved view cannot be read, and gridView_ keeps its initial value.
ProductsPageController::ProductsPageController(QObject* parent) : QObject(parent) {
  eatery_ = isEatery();
  if (DB::isOpen()) gridView_ = DB::main().get(kGridViewKey, false).toBool();
}

// Nothing of a pending answer may land once the page is gone.
ProductsPageController::~ProductsPageController() {
  ++productGeneration_;
  ++categoryGeneration_;
}

// The permission getters all read services_, so permissionsChanged has to follow the new pointer
// for bindings to ask them again. Setting the same pointer twice emits nothing.
void ProductsPageController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  emit servicesChanged();
  emit permissionsChanged();
}

// With no open database the shop default counts as not tracking, so MainDB is not asked before it
// can answer.
bool ProductsPageController::shopTracks() const { return DB::isOpen() && MainDB::inventoryEnabledByDefault(); }

QString ProductsPageController::noun() const { return eatery_ ? QStringLiteral("Dish") : QStringLiteral("Product"); }
QString ProductsPageController::nouns() const {
  return eatery_ ? QStringLiteral("Dishes") : QStringLiteral("Products");
}
// Lower-case noun for a count: 1 gives "product" or "dish", while 0 and 2 give the plural.
QString ProductsPageController::word(qint64 n) const { return n == 1 ? noun().toLower() : nouns().toLower(); }

qint64 ProductsPageController::allCount() const {
  // Products without a category are in no category's count: the categories' sum is
  // only a stand-in until the catalogue's own list is in.
  if (catalogueCount_) return *catalogueCount_;
  qint64 sum = 0;
  for (const auto& c : categories_) sum += c.productsCount;
  return sum;
}

// A selected category whose name has not been loaded, or has gone from the loaded categories,
// falls back to the plural noun.
QString ProductsPageController::title() const {
  if (selectedCategory_ && categoryNames_.contains(*selectedCategory_)) return categoryNames_.value(*selectedCategory_);
  return nouns();
}

// During a first screenful products_ holds just the part received, so the total comes from the
// server's figure: 50 loaded out of 1200 reads "50 of 1200 shown".
QString ProductsPageController::shownText() const {
  return QStringLiteral("%1 of %2 shown").arg(visible_.size()).arg(firstScreen_ ? firstScreenTotal_ : products_.size());
}

// An eatery has no "Low or out" chip, so that filter acts as "All" there. filter_ itself keeps the
// stored value; code that decides what is shown must ask here instead of reading filter_.
int ProductsPageController::effectiveFilter() const {
  if (eatery_ && filter_ == products::Filter::lowOrOut) return int(products::Filter::all);
  return int(filter_);
}

// The labels stand in the order of products::Sort, the enum setSort casts its number to, so a
// label's index equals its sort's value. Reordering one means reordering the other.
QStringList ProductsPageController::sortLabels() const {
  return {QStringLiteral("Name A\u2013Z"), QStringLiteral("Name Z\u2013A"), QStringLiteral("Newest first"),
          QStringLiteral("Price low\u2013high"), QStringLiteral("Price high\u2013low")};
}

// Taken from filterChips so that a chip left out for an eatery is left out here too.
QStringList ProductsPageController::filterChipKeys() const {
  QStringList keys;
  for (const QVariant& chip : filterChips()) keys << chip.toMap().value(QStringLiteral("key")).toString();
  return keys;
}

QVariantList ProductsPageController::filterChips() const {
  struct Chip {
    products::Filter f;
    const char* key;
    const char* label;
  };
  static const Chip chips[] = {{products::Filter::all, "all", "All"},
                               {products::Filter::hidden, "hidden", "Hidden"},
                               {products::Filter::lowOrOut, "lowOrOut", "Low or out"},
                               {products::Filter::missingCost, "missingCost", "Missing cost"}};
  QVariantList out;
  for (const Chip& c : chips) {
    if (eatery_ && c.f == products::Filter::lowOrOut) continue;
    // A first screenful counts "All" (the server gives the whole's count) but no other chip.
    const bool counted = !firstScreen_ || c.f == products::Filter::all;
    // While a first screenful is shown, the other chips carry the number found among the loaded
    // products, which is not the whole list's; "counted" is false to mark that.
    const qint64 count = firstScreen_ && c.f == products::Filter::all ? firstScreenTotal_ : filterCounts_.value(int(c.f), 0);
    out.append(QVariantMap{{QStringLiteral("value"), int(c.f)},
                           {QStringLiteral("key"), QString::fromLatin1(c.key)},
                           {QStringLiteral("label"), QString::fromLatin1(c.label)},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("counted"), counted},
                           {QStringLiteral("selected"), effectiveFilter() == int(c.f)}});
  }
  return out;
}

void ProductsPageController::setSearchText(const QString& t) {
  if (t == search_) return;
  search_ = t;
  rebuild();
}

// The range check rests on missingCost being the last enumerator; a filter added after it would be
// refused until this bound changes. Values outside the range are ignored, not clamped.
void ProductsPageController::setFilter(int f) {
  if (f < 0 || f > int(products::Filter::missingCost) || f == int(filter_)) return;
  filter_ = products::Filter(f);
  rebuild();
}

// Bounded by priceDesc as the last enumerator, in the same way as setFilter.
void ProductsPageController::setSort(int s) {
  if (s < 0 || s > int(products::Sort::priceDesc) || s == int(sort_)) return;
  sort_ = products::Sort(s);
  rebuild();
}

// Rows and order do not depend on the view kind, so listChanged is enough and no rebuild is made.
void ProductsPageController::setGridView(bool grid) {
  if (grid == gridView_) return;
  gridView_ = grid;
  if (DB::isOpen()) DB::main().put(kGridViewKey, grid);
  emit listChanged();
}

// An empty products_ means the chosen category or catalogue has nothing loaded; otherwise there
// are products and the search or filter leaves them out.
QString ProductsPageController::emptyText() const {
  if (products_.isEmpty()) return QStringLiteral("No %1 yet").arg(nouns().toLower());
  return QStringLiteral("No %1 match these filters").arg(nouns().toLower());
}

// The permission getters answer no until services are set, and ask for the current staff member at
// each call instead of keeping an answer.
bool ProductsPageController::canCreate() const {
  return services_ && ProductPermissions::canCreateProduct(services_->currentStaff());
}
bool ProductsPageController::canImport() const {
  return services_ && ProductPermissions::canImportProducts(services_->currentStaff());
}
bool ProductsPageController::canUpdate() const {
  return services_ && ProductPermissions::canUpdateProduct(services_->currentStaff());
}
bool ProductsPageController::canDelete() const {
  return services_ && ProductPermissions::canDeleteProduct(services_->currentStaff());
}
bool ProductsPageController::canEditCategories() const {
  return services_ && ProductPermissions::canWriteCategories(services_->currentStaff());
}
// A price belongs to a size, so this asks for the variant permission, not for the product one that
// canUpdate uses.
bool ProductsPageController::canEditPrice() const {
  return services_ && ProductPermissions::canUpdateVariant(services_->currentStaff());
}

// Builds one row from a product and the page's current state. The id may come out empty here;
// refreshRows replaces it before the row is used.
ProductRow ProductsPageController::rowOf(const POSProduct& p) const {
  ProductRow r;
  r.id = p.id.value_or(QString());
  r.name = p.name;
  r.initials = nameInitials(p.name);
  std::tie(r.tintBackground, r.tintForeground) = nameTint(p.name);
  r.imageUrl = p.resolvedImageUrl();
  // A product with no variants at all also reads "Single price"; the count starts at "2 variants".
  r.sizesText = p.productVariants.size() < 2 ? QStringLiteral("Single price")
                                             : QStringLiteral("%1 variants").arg(p.productVariants.size());
  // The name comes from the loaded categories, so it stays blank until they are in. That is why
  // loadCategories builds the rows again when it finishes.
  if (p.categoryId && categoryNames_.contains(*p.categoryId)) {
    r.categoryName = categoryNames_.value(*p.categoryId);
    r.categoryColor = nameTint(r.categoryName).second;
  }
  const products::ShownPrice shown = products::shownPrice(p);
  // Price texts still need a multiplier when no services are set, and 100 stands in for it;
  // priceUnchanged uses the same fallback, so both read amounts alike.
  const qint64 multiplier = services_ ? services_->settings().currencyMultiplier() : 100;
  r.price = shown.amount;
  r.priceText = moneyFigure(shown.amount, multiplier);
  r.priceEditText = amountFieldText(shown.amount, multiplier);
  r.fromPrice = shown.from;
  // Editing in the row needs exactly one variant, because savePriceTask changes the default size
  // alone and a row with several sizes would not say which price is meant.
  r.priceEditable = p.productVariants.size() == 1 && canEditPrice();
  const products::StockPill pill = products::stockPill(p, shopTracks());
  r.stockLabel = pill.label;
  r.stockKind = pill.kind;
  r.hidden = products::hidden(p);
  r.selected = selection_.contains(r.id);
  return r;
}

// Builds one base row per product at the same index as in products_; rebuild relies on that match
// when it looks rows up by visible index. Call it after a change to products_ or to the category
// names.
void ProductsPageController::refreshRows() {
  const bool tracks = shopTracks();
  baseRows_.clear();
  baseRows_.reserve(products_.size());
  // Row ids must be unique within the list. If products 2 and 7 share an id, product 2 keeps it
  // and product 7 becomes "#row-7"; toggle refuses such ids because they name no product.
  QSet<QString> seen;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    ProductRow r = rowOf(products_.at(i));
    // A product the server sent without an id still gets a row of its own.
    if (r.id.isEmpty() || seen.contains(r.id)) r.id = QStringLiteral("#row-%1").arg(i);
    seen.insert(r.id);
    baseRows_.append(std::move(r));
  }
  // Counts run over all loaded products and ignore the search and the chosen filter, so a chip's
  // number tells what that filter alone would admit.
  filterCounts_.clear();
  for (const auto f : {products::Filter::all, products::Filter::hidden, products::Filter::lowOrOut,
                       products::Filter::missingCost}) {
    qint64 n = 0;
    for (const auto& p : products_)
      if (products::admits(f, p, tracks)) ++n;
    filterCounts_.insert(int(f), n);
  }
}

// Part of a list can stand for the whole only in the plain view. With a search, a filter or
// another order, products not yet loaded might belong among the rows, so the partial result would
// mislead.
bool ProductsPageController::firstScreenFits() const {
  return search_.trimmed().isEmpty() && effectiveFilter() == int(products::Filter::all) &&
         sort_ == products::Sort::nameAsc;
}

// Recomputes the visible indexes and sends the rows to the model. While a first screenful does not
// fit the chosen view, nothing is shown until the whole list arrives.
void ProductsPageController::rebuild() {
  if (firstScreen_ && !firstScreenFits()) visible_.clear();
  else visible_ = products::visibleRows(products_, search_, products::Filter(effectiveFilter()), sort_, shopTracks());
  // This catches a changed number of products only. A change that keeps the number, such as a new
  // price, needs refreshRows first, as replaceLocal does.
  if (baseRows_.size() != products_.size()) refreshRows();
  QList<ProductRow> rows;
  rows.reserve(visible_.size());
  for (qsizetype i : visible_) {
    ProductRow r = baseRows_.at(i);
    // Base rows outlive selection changes, so their tick may be out of date and is set again from
    // selection_ on the copy.
    r.selected = selection_.contains(r.id);
    rows.append(std::move(r));
  }
  rows_.setRecords(rows);
  emit listChanged();
  emit selectionChanged();
}

// The pointer goes into products_ and is good only until the list is replaced. Callers copy what
// they need before a co_await and look the product up again afterwards.
const POSProduct* ProductsPageController::find(const QString& id) const {
  for (const auto& p : products_)
    if (p.id && *p.id == id) return &p;
  return nullptr;
}

// Shows a changed product without asking the server. A product without an id cannot be matched and
// is ignored.
void ProductsPageController::replaceLocal(const POSProduct& p) {
  if (!p.id) return;
  // The whole list may have been asked for before this change and arrive with the old values, so
  // the change is kept and laid over that list in loadProducts.
  if (firstScreen_) changedOnFirstScreen_.insert(*p.id, p);
  for (auto& existing : products_)
    if (existing.id == p.id) existing = p;
  refreshRows();
  rebuild();
}

// Starts the first loads once. A call before the services are set leaves started_ false, so a
// later call still works.
void ProductsPageController::start() {
  if (started_ || !services_) return;
  started_ = true;
  loadProducts().detach();
  loadCategories(false).detach();
}

// Categories are asked with a forced refresh, as each carries a product count that a move or
// deletion alters; the products have no such flag and go through the cache's own rules.
void ProductsPageController::reloadAll() {
  loadProducts().detach();
  loadCategories(true).detach();
}

// Loads in two steps when the cache does not hold the list: a first screenful, then the whole. A
// load overtaken by a newer one returns without touching loading_ or error_, which by then belong
// to the newer load.
Task<void> ProductsPageController::loadProducts() {
  if (!services_) co_return;
  const quint64 run = ++productGeneration_;
  loading_ = true;
  error_.clear();
  emit listChanged();
  // The page may be destroyed while a request is pending, so after each co_await this pointer is
  // tested before a member is read.
  QPointer<ProductsPageController> self(this);
  AppCacheService& cache = services_->api<BillingStores>().cache();
  if (!cache.holdsProducts(selectedCategory_)) {
    // The first screenful before the whole list is asked for: asked side by side, the whole
    // list's megabytes took the server's and this thread's time from the small answer.
    Task<void> first = loadFirstScreen(run);
    // A first page that does not arrive changes nothing here; the whole list is asked for all the
    // same.
    co_await first;
    if (!self || run != productGeneration_) co_return;
  }
  QList<POSProduct> loaded;
  QString failure;
  try {
    Task<QList<POSProduct>> load = cache.getProducts(selectedCategory_);
    loaded = co_await load;
  } catch (const TaskAbandoned&) {
    // An abandoned task is not a failed load, so it is passed on before the general handler can
    // turn it into an error text.
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
    DebugLog::write(QStringLiteral("Error loading products: ") + failure);
  }
  // Only the newest load may change the list.
  if (!self || run != productGeneration_) co_return;
  loading_ = false;
  loadedOnce_ = true;
  // Counts finished loads, failed ones included; a load dropped as outdated does not raise it.
  ++loadSerial_;
  // Remembered before the flag is cleared, because the failure branch must know what was on show,
  // while rebuild must already treat the list as complete.
  const bool hadFirstScreen = firstScreen_;
  firstScreen_ = false;
  if (failure.isEmpty()) {
    // Lays over the new list what was changed on the first screenful. If a product was hidden
    // there while this list was on its way as visible, it stays hidden.
    for (POSProduct& p : loaded)
      if (p.id)
        if (const auto changed = changedOnFirstScreen_.constFind(*p.id); changed != changedOnFirstScreen_.cend())
          p = *changed;
    changedOnFirstScreen_.clear();
    products_ = std::move(loaded);
    refreshRows();
    // With a category chosen, products_ holds only that category, so its size says nothing about
    // the catalogue and the count needs its own request.
    if (selectedCategory_) {
      countCatalogue().detach();
    } else {
      // Raising the generation makes a countCatalogue still under way drop its answer, so an older
      // number cannot replace this one.
      ++countGeneration_;
      catalogueCount_ = products_.size();
    }
  } else {
    changedOnFirstScreen_.clear();
    // A first screenful is no list to leave on show: the error and "Try again" take its place.
    if (hadFirstScreen) {
      products_.clear();
      refreshRows();
    }
    error_ = QStringLiteral("Could not load %1. Check the POS server and try again.").arg(nouns().toLower());
  }
  rebuild();
}

// Works under the caller's run number instead of taking a new one; a new one would make
// loadProducts take itself for outdated. Without an answer the page stays as it was.
Task<void> ProductsPageController::loadFirstScreen(quint64 run) {
  if (!services_) co_return;
  QPointer<ProductsPageController> self(this);
  PosProducts api(services_->transport());
  Task<std::optional<ProductPage>> ask = api.getFirstProducts(selectedCategory_, kFirstScreenProducts);
  std::optional<ProductPage> page = co_await ask;
  // Only while its load is the newest and that load's whole list has not come.
  if (!self || !page || run != productGeneration_ || !loading_) co_return;
  products_ = std::move(page->products);
  firstScreen_ = true;
  firstScreenTotal_ = page->total;
  changedOnFirstScreen_.clear();
  // The page's total covers the whole catalogue only when no category was asked for.
  if (!selectedCategory_) catalogueCount_ = page->total;
  refreshRows();
  rebuild();
}

// Finds the "All" count by loading the uncategorised request and taking its size. It has its own
// generation counter, so a newer count, or a full load that already gave the number, makes this
// answer void.
Task<void> ProductsPageController::countCatalogue() {
  if (!services_) co_return;
  const quint64 run = ++countGeneration_;
  QPointer<ProductsPageController> self(this);
  qint64 count = 0;
  try {
    Task<QList<POSProduct>> load = services_->api<BillingStores>().cache().getProducts();
    count = (co_await load).size();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return;  // "All" keeps the count it shows
  }
  if (!self || run != countGeneration_) co_return;
  catalogueCount_ = count;
  emit listChanged();
}

// A failed load is logged and leaves the earlier categories and names in place; unlike
// loadProducts it sets no error on the page.
Task<void> ProductsPageController::loadCategories(bool forceRefresh) {
  if (!services_) co_return;
  const quint64 run = ++categoryGeneration_;
  QPointer<ProductsPageController> self(this);
  QList<POSCategory> loaded;
  bool ok = true;
  try {
    Task<QList<POSCategory>> load = services_->api<BillingStores>().cache().getCategories(forceRefresh);
    loaded = co_await load;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    ok = false;
    DebugLog::write(QStringLiteral("Error loading categories: ") + failureText(std::current_exception()));
  }
  if (!self || run != categoryGeneration_ || !ok) co_return;
  categories_ = std::move(loaded);
  categoryNames_.clear();
  QList<CategoryRow> rows;
  for (const auto& c : categories_) {
    // A category without an id cannot be selected or looked up, so it gets no row and no name. It
    // stays in categories_, and its products still enter the sum in allCount.
    if (!c.id) continue;
    categoryNames_.insert(*c.id, c.name);
    CategoryRow r;
    r.id = *c.id;
    r.name = c.name;
    r.count = c.productsCount;
    r.imageUrl = c.imageUrl.value_or(QString()).trimmed();
    r.initials = nameInitials(c.name);
    std::tie(r.tintBackground, r.tintForeground) = nameTint(c.name);
    r.selected = selectedCategory_ == c.id;
    rows.append(r);
  }
  categoryRows_.setRecords(rows);
  refreshRows();  // the category column's names
  rebuild();
}

// An empty id stands for the whole catalogue. Choosing the current category again does nothing, so
// it is no way to reload.
void ProductsPageController::selectCategory(const QString& id) {
  const std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
  if (next == selectedCategory_) return;
  selectedCategory_ = next;
  // bulkDeleteTask takes its ids straight from selection_, so ids from the list being left must
  // not remain ticked out of sight.
  selection_.clear();
  QList<CategoryRow> rows = categoryRows_.records();
  for (auto& r : rows) r.selected = selectedCategory_ && r.id == *selectedCategory_;
  categoryRows_.setRecords(rows);
  rebuild();
  loadProducts().detach();
}

// ---- selection ----

void ProductsPageController::toggle(const QString& id, bool selected) {
  // The "#row-" ids made in refreshRows name no product, and a bulk action could do nothing with
  // them.
  if (id.isEmpty() || id.startsWith(u"#row-")) return;
  if (selected) selection_.insert(id);
  else selection_.remove(id);
  rebuild();
}

// Replaces the selection instead of adding to it: products ticked earlier but now outside the
// search or filter lose their tick. Rows without a product id are passed over.
void ProductsPageController::toggleAll(bool selected) {
  selection_.clear();
  if (selected)
    for (qsizetype i : visible_)
      if (products_.at(i).id && !products_.at(i).id->isEmpty()) selection_.insert(*products_.at(i).id);
  rebuild();
}

void ProductsPageController::clearSelection() { toggleAll(false); }

// Gives 0 for none, 1 for some and 2 for all of the visible products that have an id: 2 ticked of
// 3 gives 1. Ticked products outside the current view do not count, and an empty view gives 0.
int ProductsPageController::headerCheckState() const {
  int listed = 0, ticked = 0;
  for (qsizetype i : visible_) {
    const auto& id = products_.at(i).id;
    if (!id || id->isEmpty()) continue;
    ++listed;
    if (selection_.contains(*id)) ++ticked;
  }
  if (ticked == 0) return 0;
  return ticked == listed ? 2 : 1;
}

// Looks through all loaded products, not just the visible ones, since a tick survives a change of
// search or filter. With a mixed selection both this and someShown are true.
bool ProductsPageController::someHidden() const {
  for (const auto& p : products_)
    if (p.id && selection_.contains(*p.id) && !p.isActive) return true;
  return false;
}

bool ProductsPageController::someShown() const {
  for (const auto& p : products_)
    if (p.id && selection_.contains(*p.id) && p.isActive) return true;
  return false;
}

QVariantList ProductsPageController::moveTargets() const {
  QVariantList out;
  for (const auto& c : categories_)
    if (c.id) out.append(QVariantMap{{QStringLiteral("id"), *c.id}, {QStringLiteral("name"), c.name}});
  return out;
}

// Text that cannot be read as an amount yields an empty optional, which equals no amount and so
// counts as changed; savePriceTask then refuses it with a message.
bool ProductsPageController::priceUnchanged(const QString& text, qint64 amount) const {
  const qint64 multiplier = services_ ? services_->settings().currencyMultiplier() : 100;
  return tryParseDisplayAmountToMinorUnits(text, multiplier) == std::optional<qint64>(amount);
}

// ---- changes of one product ----

Task<bool> ProductsPageController::setOnBillingTask(QString id, bool show, bool notify) {
  if (!services_ || !canUpdate()) co_return false;
  const POSProduct* found = find(id);
  if (!found || !found->id) co_return false;
  // A copy, because replaceLocal overwrites the element that found points to and the old values
  // are needed if the server refuses.
  const POSProduct before = *found;
  POSProduct changed = before;
  changed.isActive = show;
  // The change shows at once, before the server answers, and is taken back below if the call gives
  // no answer.
  replaceLocal(changed);
  QPointer<ProductsPageController> self(this);
  // Kept in a local because the page's own member cannot be read once the page is gone.
  AppServices* services = services_;
  PosProducts api(services->transport(), &services->api<BillingStores>().cache());
  Task<std::optional<QJsonValue>> call = api.updateProduct(*before.id, QJsonObject{{QStringLiteral("isActive"), show}});
  const std::optional<QJsonValue> answer = co_await call;
  if (!self) co_return answer.has_value();
  if (answer) co_return true;
  replaceLocal(before);
  // The bulk action passes notify as false and reports its failures in one message at the end.
  if (notify) services->ui().notify(NoticeKind::Error, QStringLiteral("Could not update ") + before.name);
  co_return false;
}

void ProductsPageController::savePrice(const QString& id, const QString& text) {
  // The lambda captures nothing and takes its values as parameters, which the coroutine copies
  // into its frame. Captures would live in the temporary lambda, which is destroyed at the end of
  // this statement while the task may still be running.
  [](QPointer<ProductsPageController> self, QString id, QString text) -> Task<void> {
    Task<bool> save = self->savePriceTask(id, text);
    const bool ok = co_await save;
    // Sent for a refusal as well as for a success, so the price field always learns the outcome
    // while the page exists.
    if (self) emit self->priceSaved(id, ok);
  }(this, id, text)
                                                                        .detach();
}

// Saves the default size's price. Unlike setOnBillingTask it changes the local list only after the
// server has accepted, so a refusal needs nothing undone.
Task<bool> ProductsPageController::savePriceTask(QString id, QString text) {
  if (!services_ || !canEditPrice()) co_return false;
  const POSProduct* found = find(id);
  if (!found || !found->id) co_return false;
  const auto size = found->defaultVariant();
  if (!size || !size->id) co_return false;
  const std::optional<qint64> amount =
      tryParseDisplayAmountToMinorUnits(text, services_->settings().currencyMultiplier());
  // Text that is not a number is refused with the same words as a zero price, never sent as 0.
  if (!amount || *amount <= 0) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Enter a price above zero"));
    co_return false;
  }
  // Both ids are copied before the request, as a reload during the wait may replace the list that
  // found points into.
  const QString productId = *found->id;
  const QString sizeId = *size->id;
  QPointer<ProductsPageController> self(this);
  AppServices* services = services_;
  PosProducts api(services->transport(), &services->api<BillingStores>().cache());
  Task<Answer> call = api.updateVariant(sizeId, QJsonObject{{QStringLiteral("sellingPrice"), *amount}});
  const Answer answer = co_await call;
  // The refusal is shown before the page is tested for, so the person hears of it even after
  // leaving the page.
  if (!ProductPermissions::isSuccessResponse(answer)) {
    services->ui().notify(NoticeKind::Error,
                          ProductPermissions::extractErrorMessage(answer, QStringLiteral("Could not update price")));
    co_return false;
  }
  if (!self) co_return true;
  // Looked up again, because the list may have been reloaded meanwhile. If the product is no
  // longer in it the price is still saved, hence true.
  const POSProduct* current = self->find(productId);
  if (!current) co_return true;
  POSProduct updated = *current;
  for (auto& v : updated.productVariants)
    if (v.id == sizeId) v.sellingPrice = *amount;
  self->replaceLocal(updated);
  co_return true;
}

// ---- bulk actions ----

Task<void> ProductsPageController::bulkSetOnBillingTask(bool show) {
  // busy_ keeps the bulk actions from running over each other; it is set before the first request
  // and cleared before the closing message.
  if (!services_ || busy_ || !canUpdate()) co_return;
  // Products already in the wanted state are left out, so neither the requests nor the numbers in
  // the message include them.
  QStringList targets;
  for (const auto& p : products_)
    if (p.id && selection_.contains(*p.id) && p.isActive != show) targets.append(*p.id);
  if (targets.isEmpty()) co_return;
  QPointer<ProductsPageController> self(this);
  AppServices* services = services_;
  busy_ = true;
  emit selectionChanged();
  int failed = 0;
  // One request at a time; a product that fails is put back by setOnBillingTask and the rest go
  // on. Leaving the page ends the loop before the next product.
  for (const QString& id : targets) {
    if (!self) co_return;
    Task<bool> one = self->setOnBillingTask(id, show, false);
    const bool shown = co_await one;
    if (!shown) ++failed;
  }
  if (!self) co_return;
  busy_ = false;
  emit selectionChanged();
  const qint64 n = targets.size();
  if (failed > 0) {
    // With 10 targets and 2 refusals this reads "Updated 8, 2 failed".
    services->ui().notify(NoticeKind::Error, QStringLiteral("Updated %1, %2 failed").arg(n - failed).arg(failed));
  } else {
    services->ui().notify(NoticeKind::Success, QStringLiteral("%1 %2 %3 %4 billing")
                                                   .arg(show ? QStringLiteral("Showing") : QStringLiteral("Hid"))
                                                   .arg(n)
                                                   .arg(word(n))
                                                   .arg(show ? QStringLiteral("on") : QStringLiteral("from")));
  }
}

Task<void> ProductsPageController::bulkMoveTask(QString categoryId) {
  if (!services_ || busy_ || !canUpdate()) co_return;
  QString categoryName;
  bool known = false;
  // The target must be among the loaded categories; an id that is not known there ends the action
  // without a request.
  for (const auto& c : categories_)
    if (c.id == categoryId) {
      categoryName = c.name;
      known = true;
    }
  if (!known) co_return;
  // A product without a category differs from the target too and is moved; one already there is
  // skipped.
  QStringList targets;
  for (const auto& p : products_)
    if (p.id && selection_.contains(*p.id) && p.categoryId != categoryId) targets.append(*p.id);
  AppServices* services = services_;
  if (targets.isEmpty()) {
    services->ui().notify(NoticeKind::Info, QStringLiteral("Already in ") + categoryName);
    co_return;
  }
  QPointer<ProductsPageController> self(this);
  busy_ = true;
  emit selectionChanged();
  int failed = 0;
  PosProducts api(services->transport(), &services->api<BillingStores>().cache());
  for (const QString& id : targets) {
    Task<std::optional<QJsonValue>> call =
        api.updateProduct(id, QJsonObject{{QStringLiteral("categoryId"), categoryId}});
    const std::optional<QJsonValue> moved = co_await call;
    if (!moved) ++failed;
    // When the page goes away the loop stops here, and products not yet sent keep their category.
    if (!self) co_return;
  }
  busy_ = false;
  const qint64 n = targets.size();
  if (failed > 0)
    services->ui().notify(NoticeKind::Error, QStringLiteral("Moved %1, %2 failed").arg(n - failed).arg(failed));
  else services->ui().notify(NoticeKind::Success, QStringLiteral("Moved %1 to %2").arg(n).arg(categoryName));
  // The moves were not written into products_, so the ticks are dropped and a reload brings the
  // new categories, also after a partial failure.
  selection_.clear();
  rebuild();
  reloadAll();
}

Task<void> ProductsPageController::bulkDeleteTask() {
  if (!services_ || busy_ || !canDelete()) co_return;
  // Copied before the question is asked, so exactly the products counted in the dialog are
  // deleted, whatever happens to the selection while it is open.
  const QStringList ids(selection_.begin(), selection_.end());
  if (ids.isEmpty()) co_return;
  AppServices* services = services_;
  QPointer<ProductsPageController> self(this);
  const QString w = word(ids.size());
  Task<QVariant> ask = services->ui().showDialog(
      QStringLiteral("ConfirmDialog"),
      {{QStringLiteral("title"), QStringLiteral("Delete %1 %2?").arg(ids.size()).arg(w)},
       {QStringLiteral("text"), QStringLiteral("They will be removed from your catalog. This can't be undone.")},
       {QStringLiteral("yesLabel"), QStringLiteral("Delete")}});
  const QVariant yes = co_await ask;
  // A dialog closed without an answer gives an empty value, which reads as false, so only an
  // explicit yes goes on.
  if (!self || yes.toBool() != true) co_return;
  busy_ = true;
  emit selectionChanged();
  PosProducts api(services->transport(), &services->api<BillingStores>().cache());
  QString failure;
  qint64 deleted = 0;
  try {
    Task<qint64> call = api.deleteProducts(ids);
    deleted = co_await call;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = withoutExceptionPrefix(failureText(std::current_exception()));
    // A non-empty failure text is what marks the call as failed below, so an error without words
    // needs this text or it would pass for a success.
    if (failure.isEmpty()) failure = QStringLiteral("Could not delete products");
  }
  if (!self) co_return;
  busy_ = false;
  if (!failure.isEmpty()) {
    services->ui().notify(NoticeKind::Error, failure);
    // The selection is kept after a failure, so the same products can be tried again; the signal
    // reports that busy_ has ended.
    emit selectionChanged();
    co_return;
  }
  selection_.clear();
  services->ui().notify(NoticeKind::Success, QStringLiteral("Deleted %1 %2").arg(deleted).arg(w));
  rebuild();
  reloadAll();
}

// ---- other screens ----

Task<void> ProductsPageController::openProductTask(QString id) {
  if (!services_) co_return;
  const POSProduct* found = find(id);
  if (!found || !found->id) co_return;
  // The details page through the list as the person sees it; every change,
  // copy and deletion made there reloads the page.
  QList<POSProduct> shown;
  shown.reserve(visible_.size());
  // visible_ holds indexes into products_, so the copy carries the search, filter and sort order
  // of the page.
  for (qsizetype i : visible_) shown.append(products_[i]);
  QPointer<ProductsPageController> self(this);
  // The callbacks may be called after this page is gone, so they hold a guarded pointer instead of
  // the page itself.
  const auto reload = [self] {
    if (self) self->reloadAll();
  };
  ProductDetailsCallbacks callbacks{[reload](const POSProduct&) { reload(); }, [reload](const POSProduct&) { reload(); },
                                    [reload](const QString&) { reload(); }};
  viewProduct(*services_, categories_, std::move(callbacks), *found, std::move(shown));
  co_return;
}

Task<void> ProductsPageController::openNewProductTask() {
  if (!services_) co_return;
  AppServices* services = services_;
  if (!canCreate()) {
    services->ui().notify(NoticeKind::Warning, QStringLiteral("You do not have permission to create products."));
    co_return;
  }
  QPointer<ProductsPageController> self(this);
  // The page owns the form, so closing the page during the dialog destroys it; the guard below
  // then reads null and the result counts as not created.
  auto* form = new AddProductController(*services, categories_, selectedCategory_, QStringLiteral("inherit"), this);
  QPointer<AddProductController> guard(form);
  Task<QVariant> shown = services->ui().showDialog(
      QStringLiteral("AddProductDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(form)}});
  (void)co_await shown;
  // The outcome is read before deleteLater, and the catalogue is reloaded only if a product was in
  // fact created.
  const bool created = guard && guard->created();
  if (guard) guard->deleteLater();
  if (self && created) self->reloadAll();
}

Task<void> ProductsPageController::addCategoryTask() {
  if (!services_ || !canEditCategories()) co_return;
  AppServices* services = services_;
  QPointer<ProductsPageController> self(this);
  // No category is passed, which makes this the form for a new one. Saving reloads the categories
  // alone, as no product has changed.
  auto* form = new CategoryFormController(*services, std::nullopt, this);
  QPointer<CategoryFormController> guard(form);
  Task<QVariant> shown = services->ui().showDialog(
      QStringLiteral("CategoryFormDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(form)}});
  (void)co_await shown;
  const bool saved = guard && guard->saved();
  if (guard) guard->deleteLater();
  if (self && saved) self->loadCategories(true).detach();
}

Task<void> ProductsPageController::editCategoryTask(QString id) {
  if (!services_ || !canEditCategories()) co_return;
  // A copy of the category, since a reload during the dialog replaces categories_.
  std::optional<POSCategory> category;
  for (const auto& c : categories_)
    if (c.id == id) category = c;
  if (!category) co_return;
  AppServices* services = services_;
  QPointer<ProductsPageController> self(this);
  auto* form = new CategoryFormController(*services, category, this);
  QPointer<CategoryFormController> guard(form);
  Task<QVariant> shown = services->ui().showDialog(
      QStringLiteral("CategoryFormDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(form)}});
  (void)co_await shown;
  const bool saved = guard && guard->saved();
  const bool deleted = guard && guard->deleted();
  if (guard) guard->deleteLater();
  if (!self) co_return;
  // Deletion is tested first, because it also affects the products, while a plain save needs only
  // the categories again.
  if (deleted) {
    // If the deleted category was the chosen one, the page returns to the whole catalogue. This
    // has to come before loadProducts, which reads selectedCategory_ to decide what to ask for.
    if (self->selectedCategory_ == id) {
      self->selectedCategory_.reset();
      self->selection_.clear();
    }
    self->loadCategories(true).detach();
    self->loadProducts().detach();
    services->ui().notify(NoticeKind::Success, QStringLiteral("Category deleted"));
  } else if (saved) {
    self->loadCategories(true).detach();
  }
}

}  // namespace rv
