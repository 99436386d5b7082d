/*
 * Drives the editing of one stock purchase and the picker that adds products to it. The editor
 * keeps its lines in one list, and line edits, removals and picks go through setItems(), which
 * rebuilds the displayed rows and signals the view; totals are recomputed from that list when
 * read. Opening the picker needs a finished product load, and its dialog answers with a product id
 * that the editor turns into a line. Saving checks the vendor and the lines first, then either
 * creates a numbered purchase or updates a copy of the opened one.
 */
#include "purchases/purchase_editor.h"

#include <QSet>

#include <algorithm>

#include "db/main_db.h"
#include "posapi/pos_catalogue.h"
#include "purchases/purchase_lines.h"
#include "purchases/purchasing_stores.h"
#include "purchases/vendor_controllers.h"
#include "services/billing_stores.h"
#include "services/product_creator.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

// ---- the product picker ----

namespace {

// "Add product": the categories, then the add-product form for a product that tracks stock.
Task<std::optional<POSProduct>> makeStockProduct(QPointer<AppServices> services) {
  if (!services) co_return std::nullopt;
  QList<POSCategory> categories;
  try {
    categories = co_await services->api<BillingStores>().cache().getCategories();
  } catch (const TaskAbandoned&) {
    // Rethrown ahead of the catch-all, so an abandoned task ends without showing an error notice.
    throw;
  } catch (...) {
    if (services) services->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    co_return std::nullopt;
  }
  // The pointer is tested again because the services may have been destroyed while the categories
  // were loading.
  ProductCreator* creator = services ? services->find<ProductCreator>() : nullptr;
  if (!creator) co_return std::nullopt;
  co_return co_await creator->addProduct(std::move(categories), QStringLiteral("track"));
}

}  // namespace

StockProductPickerController::StockProductPickerController(QList<POSProduct> products, qint64 multiplier,
                                                           ProductMaker createProduct, QObject* parent)
    : QObject(parent), products_(std::move(products)), multiplier_(multiplier), createProduct_(std::move(createProduct)) {
  // Fills the rows for the first time. The search text is already empty, so no searchChanged goes
  // out.
  setSearch({});
}

Task<void> StockProductPickerController::addProductTask() {
  // A second tap while the form is open does nothing, so one picker runs one add-product form at a
  // time.
  if (!createProduct_ || adding_) co_return;
  QPointer<StockProductPickerController> self(this);
  adding_ = true;
  emit addingChanged();
  std::optional<POSProduct> made = co_await createProduct_();
  if (!self) co_return;  // the picker closed meanwhile: nothing to close with
  adding_ = false;
  emit addingChanged();
  // A product the server answered without an id cannot become a line.
  if (!made || !made->id || made->id->isEmpty()) co_return;
  // Stored before the signal: the view closes on productMade, and openPickerTask() then reads
  // madeProduct() to find a product its own list does not hold.
  made_ = std::move(made);
  emit productMade(*made_->id);
}

void StockProductPickerController::setSearch(const QString& s) {
  // Compared before search_ is overwritten. The rows are rebuilt even for the same text; only the
  // signal depends on a change.
  const bool changed = s != search_;
  search_ = s;
  QList<PickerRow> rows;
  for (const auto& p : products_) {
    if (!productMatches(p, search_)) continue;
    const auto variant = p.defaultVariant();
    const qint64 stock = p.resolvedStockQuantity();
    // A product without a variant or a cost price shows a cost of 0. The stock test runs before
    // the low-stock test, so a stock of 0 or -2 gives "danger" even when isLowStock() is also
    // true.
    rows.append({p.id.value_or(QString()), p.name, p.resolvedBarcode(),
                 QStringLiteral("Cost ") + moneyFigure(variant ? variant->costPrice.value_or(0) : 0, multiplier_),
                 QStringLiteral("Stock ") + QString::number(stock),
                 stock <= 0 ? QStringLiteral("danger") : p.isLowStock() ? QStringLiteral("warning") : QStringLiteral("good"),
                 p.resolvedImageUrl()});
  }
  rows_.setRecords(rows);
  if (changed) emit searchChanged();
}

QString StockProductPickerController::submitId() const {
  // Works on the full product list and the current search text, not on the built rows. A match
  // that has no id also returns empty, which keeps the picker open.
  const auto product = productForSubmit(products_, search_);
  return product ? product->id.value_or(QString()) : QString();
}

// ---- the editor ----

PurchaseEditorController::PurchaseEditorController(AppServices& services, std::optional<Purchase> purchase,
                                                   QObject* parent)
    : QObject(parent), services_(&services), opened_(std::move(purchase)) {
  auto [items, rate] = initialItemsAndRate(opened_);
  // The number is used for new lines and the text is what the field shows; both start from the
  // same rate.
  defaultRate_ = rate;
  defaultRateText_ = formatRate(rate);
  if (opened_) {
    notes_ = opened_->notes;
    // Inactive vendors too: a purchase keeps the vendor it was recorded with.
    vendor_ = services.api<PurchasingStores>().vendors().getVendor(opened_->vendorId);
  }
  setItems(std::move(items));
}

void PurchaseEditorController::start() {
  // Showing the sidebar again must not start a second load. retryProducts() calls loadProducts()
  // directly and so is not held back by this flag.
  if (started_) return;
  started_ = true;
  refreshVendors().detach();
  loadProducts().detach();
}

Task<void> PurchaseEditorController::refreshVendors() {
  VendorDB& vendors = services_->api<PurchasingStores>().vendors();
  try {
    co_await vendors.refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    co_return;  // the vendor box reloads again when tapped
  }
  // The constructor could only look in the vendor cache as it stood then, so the opened purchase's
  // vendor is looked up again after the refresh. A new purchase has no recorded vendor to look up.
  if (opened_) {
    vendor_ = vendors.getVendor(opened_->vendorId);
    emit vendorChanged();
  }
}

Task<void> PurchaseEditorController::loadProducts() {
  // Both flags are set before the first wait, so a retry shows as loading instead of failed, and
  // openPickerTask() refuses until the load ends.
  productsLoading_ = true;
  productsFailed_ = false;
  emit productsChanged();
  try {
    const QList<POSProduct> all = co_await services_->api<PosProducts>().getAllProducts();
    const bool byDefault = MainDB::inventoryEnabledByDefault();
    QList<POSProduct> stock;
    for (const auto& p : all)
      if (isStockProduct(p, byDefault)) stock.append(p);
    // Replaced only once the whole load and filter succeeded; a failed retry leaves the earlier
    // list in place.
    stockProducts_ = stock;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    productsFailed_ = true;
  }
  productsLoading_ = false;
  emit productsChanged();
}

// Built from a blank purchase holding just the current lines, so the totals follow unsaved edits
// and opened_ stays untouched.
Purchase PurchaseEditorController::summary() const {
  Purchase p;
  p.items = items_;
  return p.recalculate();
}

void PurchaseEditorController::setItems(QList<PurchaseItem> items) {
  items_ = std::move(items);
  const qint64 multiplier = services_->settings().currencyMultiplier();
  QList<PurchaseLineRow> rows;
  QSet<QString> seen;
  for (int i = 0; i < items_.size(); ++i) {
    const PurchaseItem& line = items_[i];
    // A row follows its product, so a cell being typed in stays with it when other lines come or go.
    QString id = line.productId;
    // Row ids must differ, so a repeated or missing product id falls back to the position. Lines
    // with products A, A and none get the ids "A", "#1" and "#2".
    if (id.isEmpty() || seen.contains(id)) id = QStringLiteral("#%1").arg(i);
    seen.insert(id);
    rows.append({id, line.productName, QString::number(qRound64(line.quantity)),
                 amountFieldText(line.unitPrice, multiplier), formatRate(line.taxRate), line.total});
  }
  lineRows_.setRecords(rows);
  emit linesChanged();
}

void PurchaseEditorController::setDefaultRateText(const QString& text) {
  // The typed text is kept even when refused, so the user can correct it. After 18 and then 180,
  // the field shows 180 with the error while new lines still get 18.
  defaultRateText_ = text;
  const auto rate = acceptDefaultRate(text);
  if (rate) defaultRate_ = *rate;
  defaultRateError_ = rate ? QString() : QString::fromUtf16(kTaxRateRefusal);
  emit linesChanged();
}

void PurchaseEditorController::setQuantityText(int row, const QString& text) {
  if (row < 0 || row >= items_.size()) return;
  const auto quantity = acceptQuantity(text);
  if (!quantity) return;
  // The edit is made on a copy and handed to setItems(), so the items and the displayed rows
  // change together. Only the quantity is passed as a new value; the cost and tax setters follow
  // the same pattern with theirs.
  QList<PurchaseItem> items = items_;
  items[row] = rebuildLine(items[row], quantity, {}, {});
  setItems(items);
}

void PurchaseEditorController::setCostText(int row, const QString& text) {
  if (row < 0 || row >= items_.size()) return;
  // The multiplier here is the one setItems() formats the cost with, so text is read and shown in
  // the same currency unit.
  const auto cost = acceptCost(text, services_->settings().currencyMultiplier());
  if (!cost) return;
  QList<PurchaseItem> items = items_;
  items[row] = rebuildLine(items[row], {}, cost, {});
  setItems(items);
}

void PurchaseEditorController::setTaxText(int row, const QString& text) {
  if (row < 0 || row >= items_.size()) return;
  const auto rate = acceptTaxRate(text);
  if (!rate) return;
  QList<PurchaseItem> items = items_;
  items[row] = rebuildLine(items[row], {}, {}, rate);
  setItems(items);
}

void PurchaseEditorController::removeLine(int row) {
  if (row < 0 || row >= items_.size()) return;
  QList<PurchaseItem> items = items_;
  items.removeAt(row);
  setItems(items);
}

QString PurchaseEditorController::filterInput(const QString& text, bool wholeNumber) const {
  return filterNumberInput(text, wholeNumber);
}

void PurchaseEditorController::pickProduct(const POSProduct& product) {
  if (!isStockProduct(product, MainDB::inventoryEnabledByDefault())) {
    services_->ui().notify(
        NoticeKind::Warning,
        product.name + QStringLiteral(" does not track stock. Turn on stock tracking to purchase it."));
    return;
  }
  // A product just made through the picker is missing from the list loaded earlier; adding it lets
  // the next picker show it. When openPickerTask() passes an element of this very list, it is
  // found here, so the list is not grown while that reference is in use.
  const bool known = std::any_of(stockProducts_.begin(), stockProducts_.end(),
                                 [&](const POSProduct& p) { return p.id == product.id; });
  if (!known) {
    stockProducts_.append(product);
    emit productsChanged();
  }
  setItems(addProductLine(items_, product, defaultRate_));
}

Task<void> PurchaseEditorController::openPickerTask() {
  // An empty but loaded list still opens the picker, since a first product can be made from there.
  if (productsLoading_ || productsFailed_) co_return;
  auto* picker = new StockProductPickerController(stockProducts_, services_->settings().currencyMultiplier(),
                                                  productMaker(), this);
  const QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(picker)}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("StockProductPicker"), properties);
  // Copied out of the picker before it is scheduled for deletion, because it is still needed
  // below.
  const std::optional<POSProduct> made = picker->madeProduct();
  picker->deleteLater();
  const QString id = answer.toString();
  if (id.isEmpty()) co_return;
  for (const auto& p : stockProducts_)
    if (p.id == id) {
      pickProduct(p);
      co_return;
    }
  // A product just made through "Add product": it may not track stock, which pickProduct tells.
  if (made && made->id == id) pickProduct(*made);
}

StockProductPickerController::ProductMaker PurchaseEditorController::productMaker() {
  // An empty function makes canAddProduct() false, so "Add product" is offered only when the form
  // exists and the staff member may create products.
  if (!services_ || !services_->find<ProductCreator>() ||
      !ProductPermissions::canCreateProduct(services_->currentStaff()))
    return {};
  QPointer<AppServices> services = services_;
  // The coroutine takes its own copy: the picker holding this function may go first.
  return [services] { return makeStockProduct(services); };
}

Task<void> PurchaseEditorController::chooseVendorTask() {
  VendorDB& vendors = services_->api<PurchasingStores>().vendors();
  try {
    co_await vendors.refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    co_return;
  }
  auto* selection =
      new VendorSelectionController(*services_, vendors.getVendorsSorted(), vendor_ ? vendor_->id : QString(), this);
  const QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(selection)}};
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("VendorSelectionDialog"), properties);
  // Looked up while the selection controller still exists. When no vendor comes back, the current
  // one stays.
  const auto picked = selection->vendor(answer.toString());
  selection->deleteLater();
  if (!picked) co_return;
  vendor_ = picked;
  emit vendorChanged();
}

void PurchaseEditorController::setSaving(bool s) {
  if (saving_ == s) return;
  saving_ = s;
  emit savingChanged();
}

Task<void> PurchaseEditorController::saveTask(bool markReceived) {
  if (saving_) co_return;
  if (!vendor_) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Please select a vendor"));
    co_return;
  }
  if (const QString refusal = linesRefusal(items_); !refusal.isEmpty()) {
    services_->ui().notify(NoticeKind::Error, refusal);
    co_return;
  }
  // Set before the first wait, with no wait between the saving_ test and here, so a second tap
  // cannot start another save. A refusal above returns with the flag still off.
  setSaving(true);
  PurchaseDB& purchases = services_->api<PurchasingStores>().purchases();
  try {
    if (!opened_) {
      // The purchases are refreshed before the number is generated from them, so numbering does
      // not rest on an older list.
      co_await purchases.refresh();
      // One reading of the clock serves the number's date, createdAt and receivedAt, so they agree
      // even when saving runs past midnight.
      const QDateTime now = services_->clock().now();
      Purchase p = Purchase::create(items_, notes_, purchases.generatePurchaseNo(now.date()), vendor_->id, vendor_->name);
      p.createdAt = now;
      if (markReceived) {
        p.status = PurchaseStatus::received;
        p.receivedAt = now;
      }
      co_await purchases.addPurchase(p);
    } else {
      // Starts from a copy, so fields the editor does not change carry over, and opened_ stays as
      // it was if the update fails. markReceived is not used on this path.
      Purchase p = *opened_;
      p.vendorId = vendor_->id;
      p.vendorName = vendor_->name;
      p.items = items_;
      p.notes = notes_;
      // Cleared before recalculate() runs, as each line carries its own tax rate.
      p.taxRate = 0;
      co_await purchases.updatePurchase(p.recalculate());
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
    // Releases the guard so the user can try again; the vendor, lines and notes are still held,
    // and neither closing signal is sent.
    setSaving(false);
    co_return;
  }
  setSaving(false);
  emit saved();
  emit finished();
}

}  // namespace rv
