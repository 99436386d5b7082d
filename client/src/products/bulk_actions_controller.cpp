/*
 * Drives a product grid for bulk work: loading fills the product list, filtering picks the
 * positions that pass, and those become display rows. The selection is a set of keys rather than
 * positions, so ticks survive a change of filter. Server changes run as coroutines that wait,
 * check that the controller is still alive and open, and only then patch the local list. Rows and
 * some keys depend on positions in products_, so code that replaces or shortens that list must
 * bring visible_, selectable_ and selected_ along with it.
 */
#include "products/bulk_actions_controller.h"

#include <QDate>

#include "db/main_db.h"
#include "models/record_json.h"
#include "posapi/api_reply.h"
#include "posapi/pos_catalogue.h"
#include "printing/label_sheet_pdf.h"
#include "products/product_rules.h"
#include "services/barcode_label_dialogs.h"
#include "services/billing_stores.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/file_write.h"

namespace rv {

namespace {
// Cuts out the first "Exception: " wherever it stands; 11 is the length of that marker.
// "Exception: No answer" becomes "No answer".
QString withoutExceptionMarker(QString text) {
  const int at = int(text.indexOf(QStringLiteral("Exception: ")));
  if (at >= 0) text.remove(at, 11);
  return text;
}

// Waits for a change sent for several products; its failure as the person reads
// it, empty when the server took it. A screen closed meanwhile passes through.
Task<QString> failureOf(Task<qint64> call) {
  try {
    (void)co_await call;
  } catch (const TaskAbandoned&) {
    // This handler has to stand ahead of the catch-all, or an abandoned wait would be reported as
    // a failed change.
    throw;
  } catch (...) {
    co_return withoutExceptionMarker(failureText(std::current_exception()));
  }
  co_return QString();
}

QString productWord(qsizetype n) { return n == 1 ? QStringLiteral("product") : QStringLiteral("products"); }

// A check of the label export's own state that failed; it reads "Bad state: " + message.
class LabelStateError : public ClientError {
 public:
  using ClientError::ClientError;
  QString text() const override { return QStringLiteral("Bad state: ") + message(); }
};
}  // namespace

BulkActionsController::BulkActionsController(AppServices& services, QObject* parent)
    : QObject(parent), services_(services) {
  // Single shot and restarted on each new search text, so the filters run once, after typing has
  // paused for kSearchDelayMs.
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(kSearchDelayMs);
  connect(&searchTimer_, &QTimer::timeout, this, [this] { applyFilters(); });
}

BulkActionsController::~BulkActionsController() { open_ = false; }

// Clearing open_ makes tasks that are still waiting stop at their next check. The pointer guards
// alone would not do that, because deleteLater keeps the object alive until the event loop gets to
// it.
void BulkActionsController::close() {
  open_ = false;
  searchTimer_.stop();
  deleteLater();
}

// Accepts 1 to 1000 characters, each with a code of at most 127. Empty text is refused, so callers
// that allow a product without a barcode test for empty first.
bool BulkActionsController::isCode128(const QString& text) {
  if (text.isEmpty() || text.size() > 1000) return false;
  for (const QChar c : text)
    if (c.unicode() > 127) return false;
  return true;
}

// ---- state read by the view ----

QStringList BulkActionsController::stockFilterLabels() const {
  return {QStringLiteral("All stock"), QStringLiteral("In stock"), QStringLiteral("Low stock"),
          QStringLiteral("Out of stock"), QStringLiteral("Untracked")};
}

// The empty id means no category filter, which is how passes reads it. Categories without an id
// are left out, as there is nothing to filter by.
QVariantList BulkActionsController::categoryOptions() const {
  QVariantList out{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("name"), QStringLiteral("All categories")}}};
  for (const auto& c : categories_)
    if (c.id) out.append(QVariantMap{{QStringLiteral("id"), *c.id}, {QStringLiteral("name"), c.name}});
  return out;
}

QString BulkActionsController::summaryText() const {
  return QStringLiteral("%1 products \u00B7 %2 selectable").arg(visible_.size()).arg(selectable_.size());
}

// 0 is none ticked, 1 some, 2 all, counted over the visible selectable rows: with 5 visible, 4 of
// them selectable and 3 ticked, the result is 1. The test for zero comes first so that a list with
// nothing selectable gives 0 and not 2.
int BulkActionsController::headerCheckState() const {
  int listed = 0, ticked = 0;
  for (qsizetype i : visible_) {
    const QString key = keyOf(i);
    if (!selectable_.contains(key)) continue;
    ++listed;
    if (selected_.contains(key)) ++ticked;
  }
  if (ticked == 0) return 0;
  return ticked == listed ? 2 : 1;
}

bool BulkActionsController::headerCheckEnabled() const {
  for (qsizetype i : visible_)
    if (selectable_.contains(keyOf(i))) return true;
  return false;
}

bool BulkActionsController::tracks(const POSProduct& p) const { return products::tracksStock(p, shopTracks_); }

// The order of the tests decides: stock of zero or less reads "Out of stock" even if the product
// would also count as low.
QString BulkActionsController::stockLabel(const POSProduct& p) const {
  if (!tracks(p)) return QStringLiteral("Untracked");
  if (products::stockOf(p) <= 0) return QStringLiteral("Out of stock");
  if (products::isLowStock(p)) return QStringLiteral("Low stock");
  return QStringLiteral("In stock");
}

// A product without an id gets a key from its position, so the third one is "#row-2". Such a key
// holds only while the order of products_ stands.
QString BulkActionsController::keyOf(qsizetype index) const {
  const auto& id = products_.at(index).id;
  return id && !id->isEmpty() ? *id : QStringLiteral("#row-%1").arg(index);
}

// Compares real ids, so a "#row-" key made by keyOf finds nothing and gives -1; the in-place edits
// then stop without sending anything.
qsizetype BulkActionsController::indexOfId(const QString& id) const {
  for (qsizetype i = 0; i < products_.size(); ++i)
    if (products_.at(i).id == id) return i;
  return -1;
}

// ---- filters ----

void BulkActionsController::setSearchText(const QString& text) {
  if (text == search_) return;
  search_ = text;
  searchTimer_.start();
  emit changed();
}

void BulkActionsController::setCategoryFilter(const QString& id) {
  if (id == categoryFilter_) return;
  categoryFilter_ = id;
  applyFilters();
}

void BulkActionsController::setStockFilter(int filter) {
  // A number outside the enum's range falls back to all instead of being cast.
  const StockFilter next = filter >= 0 && filter <= int(StockFilter::untracked) ? StockFilter(filter) : StockFilter::all;
  if (next == stockFilter_) return;
  stockFilter_ = next;
  applyFilters();
}

// Expects a query already trimmed and lower-cased, as applyFilters passes it; only the product's
// side is lowered here. Category, text and stock must all agree, while the text may match either
// the name or the barcode.
bool BulkActionsController::passes(const POSProduct& p, const QString& query) const {
  if (!categoryFilter_.isEmpty() && p.categoryId != categoryFilter_) return false;
  if (!query.isEmpty() && !p.name.toLower().contains(query) && !p.resolvedBarcode().toLower().contains(query))
    return false;
  const bool tracked = tracks(p);
  const qint64 stock = products::stockOf(p);
  switch (stockFilter_) {
    case StockFilter::all: return true;
    // The tracked filters do not overlap: a low product with 2 left passes lowStock but not
    // inStock, and one with 0 left passes outOfStock alone.
    case StockFilter::inStock: return tracked && stock > 0 && !products::isLowStock(p);
    case StockFilter::lowStock: return tracked && stock > 0 && products::isLowStock(p);
    case StockFilter::outOfStock: return tracked && stock <= 0;
    case StockFilter::untracked: return !tracked;
  }
  return true;
}

void BulkActionsController::applyFilters() {
  // This run already uses the latest text, so a pending search is cancelled rather than left to
  // filter again.
  searchTimer_.stop();
  const QString query = search_.trimmed().toLower();
  // Holds positions in products_, not ids, so it must be rebuilt or remapped whenever that list is
  // replaced.
  visible_.clear();
  for (qsizetype i = 0; i < products_.size(); ++i)
    if (passes(products_.at(i), query)) visible_.append(i);
  refreshRows();
}

// Rebuilds the rows from the current list and key sets and emits changed, so callers that end here
// need no signal of their own. It does not filter again: a product edited so that it no longer
// matches stays listed until applyFilters runs.
void BulkActionsController::refreshRows() {
  QList<BulkProductRow> rows;
  rows.reserve(visible_.size());
  for (qsizetype i : visible_) {
    const POSProduct& p = products_.at(i);
    BulkProductRow r;
    r.id = keyOf(i);
    r.hasId = p.id && !p.id->isEmpty();
    r.name = p.name;
    r.categoryId = p.categoryId.value_or(QString());
    r.knownCategory = p.categoryId && categoryNames_.contains(*p.categoryId);
    r.categoryName = r.knownCategory ? categoryNames_.value(*p.categoryId) : QStringLiteral("Uncategorized");
    r.barcode = p.resolvedBarcode();
    r.selectable = selectable_.contains(r.id);
    // A product without a code can still be ticked, because the label export can have one
    // generated; a code that isCode128 refuses cannot be printed, so that row is not selectable.
    if (r.barcode.isEmpty()) r.barcodeText = QStringLiteral("No barcode");
    else if (!r.selectable) r.barcodeText = QStringLiteral("Invalid barcode");
    else r.barcodeText = r.barcode;
    r.selected = selected_.contains(r.id);
    r.tracks = tracks(p);
    r.stockLabel = stockLabel(p);
    r.quantity = products::stockOf(p);
    rows.append(std::move(r));
  }
  rows_.setRecords(rows);
  emit changed();
}

// ---- loading ----

void BulkActionsController::start() {
  if (started_) return;
  started_ = true;
  // The permission flags are taken once, at the start; deleteSelectedTask asks about the current
  // staff again before it deletes.
  canEdit_ = ProductPermissions::canUpdateProduct(services_.currentStaff());
  canDelete_ = ProductPermissions::canDeleteProduct(services_.currentStaff());
  load().detach();
}

Task<void> BulkActionsController::load() {
  // Each load takes its own number, and after the waits a run that is no longer the latest drops
  // its result. If load 1 finishes after load 2 has begun, load 1 changes nothing.
  const quint64 run = ++loadGeneration_;
  loading_ = true;
  loadError_.clear();
  emit changed();
  QPointer<BulkActionsController> self(this);
  AppCacheService& cache = services_.api<BillingStores>().cache();
  QList<POSProduct> loadedProducts;
  QList<POSCategory> loadedCategories;
  bool ok = true;
  try {
    Task<QList<POSProduct>> productsCall = cache.getProducts();
    Task<QList<POSCategory>> categoriesCall = cache.getCategories();
    loadedProducts = co_await productsCall;
    loadedCategories = co_await categoriesCall;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    ok = false;
    DebugLog::write(QStringLiteral("Bulk actions could not load products: ") + failureText(std::current_exception()));
  }
  // The pointer is tested first, since open_ and loadGeneration_ belong to an object that may be
  // gone by now.
  if (!self || !open_ || run != loadGeneration_) co_return;
  if (!ok) {
    loading_ = false;
    loadError_ = QStringLiteral("Products could not be loaded.");
    products_.clear();
    visible_.clear();
    refreshRows();
    co_return;
  }
  // Must be set before applyFilters, which decides through it whether a product is tracked. A
  // closed database counts as a shop that does not track.
  shopTracks_ = DB::isOpen() && MainDB::inventoryEnabledByDefault();
  products_ = std::move(loadedProducts);
  categories_ = std::move(loadedCategories);
  categoryNames_.clear();
  for (const auto& c : categories_)
    if (c.id) categoryNames_.insert(*c.id, c.name);
  emit categoriesChanged();
  selectable_.clear();
  for (qsizetype i = 0; i < products_.size(); ++i) {
    const QString code = products_.at(i).resolvedBarcode();
    if (code.isEmpty() || isCode128(code)) selectable_.insert(keyOf(i));
  }
  // Old ticks are dropped because a key made from a position could name a different product in the
  // new list.
  selected_.clear();
  loading_ = false;
  applyFilters();
}

// ---- selection ----

void BulkActionsController::toggle(const QString& key, bool on) {
  if (!selectable_.contains(key)) return;
  if (on) selected_.insert(key);
  else selected_.remove(key);
  refreshRows();
}

// Ticks the visible selectable rows, or unticks them when all are ticked already; a partly ticked
// list becomes fully ticked. Rows hidden by the filter keep their ticks.
void BulkActionsController::toggleAllVisible() {
  QStringList keys;
  for (qsizetype i : visible_)
    if (selectable_.contains(keyOf(i))) keys << keyOf(i);
  if (keys.isEmpty()) return;
  // Read before the loop, because each insert or removal would change the answer.
  const bool all = headerCheckState() == 2;
  for (const QString& k : keys) {
    if (all) selected_.remove(k);
    else selected_.insert(k);
  }
  refreshRows();
}

void BulkActionsController::clearSelection() {
  if (busy()) return;
  selected_.clear();
  refreshRows();
}

void BulkActionsController::setBulkEdit(bool on) {
  if (on == bulkEdit_ || busy()) return;
  bulkEdit_ = on;
  emit changed();
}

// Puts edited products at the given positions, which must be valid. The key is taken from the old
// product and reused for the new one, so an edit must not change the id. A tick survives unless
// the new barcode makes the product unselectable.
void BulkActionsController::replaceProducts(const QList<QPair<qsizetype, POSProduct>>& changes) {
  for (const auto& [index, next] : changes) {
    const QString key = keyOf(index);
    const bool wasSelected = selected_.contains(key);
    products_[index] = next;
    selectable_.remove(key);
    selected_.remove(key);
    const QString code = next.resolvedBarcode();
    const bool selectable = code.isEmpty() || isCode128(code);
    if (selectable) selectable_.insert(key);
    if (wasSelected && selectable) selected_.insert(key);
  }
  refreshRows();
}

// ---- stock tracking and delete ----

Task<void> BulkActionsController::setStockTrackingTask(QString mode) {
  if (busy() || loading_ || selected_.isEmpty()) co_return;
  QList<qsizetype> targets;
  QStringList ids;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    const POSProduct& p = products_.at(i);
    // The walk covers the whole list, so ticked products hidden by the filter are changed too.
    // Those already in the requested mode are skipped: of 5 ticked with 2 already there, 3 are
    // sent and the notice says 3.
    if (!selected_.contains(keyOf(i)) || !p.id || p.id->isEmpty() || p.inventoryMode == mode) continue;
    targets << i;
    ids << *p.id;
  }
  UiService& ui = services_.ui();
  if (targets.isEmpty()) {
    ui.notify(NoticeKind::Info, QStringLiteral("Selected products already use this setting"));
    co_return;
  }
  changingTracking_ = true;
  emit changed();
  QPointer<BulkActionsController> self(this);
  PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
  Task<QString> sent = failureOf(api.setInventoryMode(ids, mode));
  const QString failure = co_await sent;
  if (!self || !open_) co_return;
  changingTracking_ = false;
  if (!failure.isEmpty()) {
    ui.notify(NoticeKind::Error, QStringLiteral("Stock tracking was not changed: ") + failure);
    emit changed();
    co_return;
  }
  // The local products change only after the server has accepted; on a failure above they stay as
  // they were.
  QList<QPair<qsizetype, POSProduct>> changes;
  for (qsizetype i : targets) {
    POSProduct next = products_.at(i);
    next.inventoryMode = mode;
    changes.append({i, next});
  }
  replaceProducts(changes);
  ui.notify(NoticeKind::Success,
            QStringLiteral("Stock tracking updated for %1 %2").arg(targets.size()).arg(productWord(targets.size())));
}

Task<void> BulkActionsController::deleteSelectedTask() {
  if (busy() || loading_) co_return;
  UiService& ui = services_.ui();
  if (!ProductPermissions::canDeleteProduct(services_.currentStaff())) {
    ui.notify(NoticeKind::Error, QStringLiteral("You do not have permission to delete products"));
    co_return;
  }
  // Ticked products without an id are passed over, since the request names products by id. If none
  // remain, the question is not even asked.
  QStringList ids;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    const auto& id = products_.at(i).id;
    if (selected_.contains(keyOf(i)) && id && !id->isEmpty()) ids << *id;
  }
  if (ids.isEmpty()) co_return;
  QPointer<BulkActionsController> self(this);
  const QString word = productWord(ids.size());
  Task<QVariant> ask = ui.showDialog(
      QStringLiteral("ConfirmDialog"),
      {{QStringLiteral("title"), QStringLiteral("Delete %1 %2?").arg(ids.size()).arg(word)},
       {QStringLiteral("text"), QStringLiteral("This will permanently remove the selected products from your catalog.")},
       {QStringLiteral("yesLabel"), QStringLiteral("Delete")}});
  const QVariant yes = co_await ask;
  // Busy is tested again because another action may have started while the question was open. An
  // invalid answer converts to false and so counts as no.
  if (!self || !open_ || yes.toBool() != true || busy()) co_return;
  deleting_ = true;
  emit changed();
  PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
  Task<QString> sent = failureOf(api.deleteProducts(ids));
  const QString failure = co_await sent;
  if (!self || !open_) co_return;
  deleting_ = false;
  if (!failure.isEmpty()) {
    ui.notify(NoticeKind::Error, QStringLiteral("Products were not deleted: ") + failure);
    emit changed();
    co_return;
  }
  // Keys of products without an id follow their index: carry every key over to the shorter list.
  const QSet<QString> gone(ids.begin(), ids.end());
  QList<POSProduct> kept;
  // Maps each kept product's old position to its new one: deleting position 1 from a list of four
  // gives 0 to 0, 2 to 1 and 3 to 2.
  QHash<qsizetype, qsizetype> moved;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    const auto& id = products_.at(i).id;
    if (id && gone.contains(*id)) continue;
    moved.insert(i, kept.size());
    kept.append(products_.at(i));
  }
  QList<qsizetype> visible;
  QSet<QString> selectable, selected;
  for (auto it = moved.begin(); it != moved.end(); ++it) {
    // keyOf reads products_, which must still be the old list here; that is why the members are
    // swapped only after both loops. A product without an id that moves from 3 to 2 has its key
    // changed from "#row-3" to "#row-2".
    const QString before = keyOf(it.key());
    const auto& id = products_.at(it.key()).id;
    const QString after = id && !id->isEmpty() ? *id : QStringLiteral("#row-%1").arg(it.value());
    if (selectable_.contains(before)) selectable.insert(after);
    if (selected_.contains(before)) selected.insert(after);
  }
  // Walks visible_ rather than the hash, which has no order, so the rows keep their sequence. The
  // current filter result is carried over, not computed again.
  for (qsizetype i : visible_)
    if (moved.contains(i)) visible.append(moved.value(i));
  products_ = std::move(kept);
  visible_ = std::move(visible);
  selectable_ = std::move(selectable);
  selected_ = std::move(selected);
  refreshRows();
  ui.notify(NoticeKind::Success, QStringLiteral("%1 %2 deleted").arg(ids.size()).arg(word));
}

// ---- label sheet ----

FilePicker& BulkActionsController::picker() {
  return dialogPicker_.in(services_);
}

Task<void> BulkActionsController::exportLabelsTask() {
  if (busy() || loading_ || selected_.isEmpty()) co_return;
  // Copies: the list may be reloaded or patched while the dialogs are open.
  QList<POSProduct> printing;
  // Counts the ticked products that already have a code, for the dialog and later for working out
  // how many codes are new.
  int withBarcode = 0;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    if (!selected_.contains(keyOf(i))) continue;
    printing.append(products_.at(i));
    if (!products_.at(i).resolvedBarcode().isEmpty()) ++withBarcode;
  }
  QPointer<BulkActionsController> self(this);
  UiService& ui = services_.ui();
  Task<std::optional<BarcodeGenerateOptions>> ask = showBarcodeGenerateDialog(ui, int(printing.size()), withBarcode);
  const std::optional<BarcodeGenerateOptions> options = co_await ask;
  if (!self || !open_ || !options || busy()) co_return;

  QString failure;
  bool saved = false;
  std::optional<qsizetype> newBarcodes;
  try {
    SaveFileRequest request;
    request.title = QStringLiteral("Save barcode labels");
    request.suggestedName = QStringLiteral("barcodes_") + barcodePaperStorageKey(options->layout.paper) + QChar('_') +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
    request.extension = QStringLiteral("pdf");
    Task<std::optional<QString>> asked = picker().saveFile(request);
    const std::optional<QString> chosen = co_await asked;
    // Cancelling the file dialog ends here without a notice. exporting_ is set only afterwards, so
    // there is nothing to reset.
    if (!self || !open_ || !chosen || chosen->isEmpty()) co_return;
    exporting_ = true;
    emit changed();

    QMap<QString, QString> generated;
    if (options->generateMissing) {
      QStringList ids;
      for (const POSProduct& p : printing) {
        // Generated codes are matched back to products by id, so one product without an id stops
        // the export before any request is sent.
        if (!p.id || p.id->isEmpty()) throw LabelStateError(QStringLiteral("A selected product has no ID. Reload and try again."));
        ids << *p.id;
      }
      PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
      try {
        Task<QMap<QString, QString>> call = api.generateMissingBarcodes(ids);
        generated = co_await call;
      } catch (const ApiException& e) {
        throw GeneralError(e.message());
      }
      // Counts only the added codes: an answer with 5 entries, when 3 products had a code before,
      // gives 2. This relies on the answer listing the products that already had one.
      newBarcodes = generated.size() - withBarcode;
    }

    BarcodeSheetRequest sheet;
    for (const POSProduct& p : printing) {
      // A code from the server wins over the one in the copy, which was taken before the request.
      // Products without a printable code are left off the sheet without a message; only a sheet
      // with no items at all is an error.
      const QString code = p.id && generated.contains(*p.id) ? generated.value(*p.id) : p.resolvedBarcode();
      if (!code.isEmpty() && isCode128(code)) sheet.items.append({p.name, code});
    }
    if (sheet.items.isEmpty()) throw LabelStateError(QStringLiteral("No printable barcodes are available."));
    fillBarcodeSheetAssets(sheet);
    sheet.layout = options->layout;
    Task<QByteArray> build = buildBarcodeSheetPdf(std::move(sheet));
    const QByteArray pdf = co_await build;

    QString path = *chosen;
    // The ending is compared without regard to case: "labels" becomes "labels.pdf", while
    // "labels.PDF" stays as chosen.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    // Written beside and renamed over, so an earlier sheet under that name is never left half-written.
    writeFileAtomically(path, pdf, FileAccess::OwnerWriteOthersRead);
    saved = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // The text is kept instead of being shown at once, so the lines below reset exporting_ for
    // success and failure alike.
    failure = failureText(std::current_exception());
  }
  if (!self || !open_) co_return;
  exporting_ = false;
  emit changed();
  if (!saved) {
    ui.notify(NoticeKind::Error, QStringLiteral("Could not save barcode PDF: ") + failure);
    co_return;
  }
  QString notice = QStringLiteral("Barcode PDF saved");
  if (newBarcodes) notice += QStringLiteral(" \u00B7 %1 new barcodes").arg(*newBarcodes);
  ui.notify(NoticeKind::Success, notice);
  // The new barcodes are on the server: the grid shows them (the selection is cleared).
  if (newBarcodes) load().detach();
}

// ---- in-place edits ----

QString BulkActionsController::validateEdit(const Edit& edit) {
  // An unset field means no change and is not checked. An empty name is refused, but an empty
  // barcode passes, which is how a code is cleared.
  if (edit.name && edit.name->isEmpty()) return QStringLiteral("Product name cannot be empty");
  // Whether another product holds the code is the server's to say: it knows every product's
  // codes, on their sizes too, and names the holder.
  if (edit.barcode && !edit.barcode->isEmpty() && !isCode128(*edit.barcode))
    return QStringLiteral("Barcode contains unsupported characters");
  return {};
}

// Checks the edit, sends it and patches the list once the server has accepted. One field is saved
// per call: the first one set, in the order name, category, barcode, stock. An accepted save
// returns true even if the screen closed during the wait.
Task<bool> BulkActionsController::saveProduct(QString id, Edit edit) {
  const qsizetype index = indexOfId(id);
  if (index < 0 || id.isEmpty()) co_return false;
  // A copy, because the list may be replaced during the wait and the failure notice still needs
  // the name from before the edit.
  const POSProduct before = products_.at(index);
  UiService& ui = services_.ui();
  if (const QString refusal = validateEdit(edit); !refusal.isEmpty()) {
    ui.notify(NoticeKind::Error, refusal);
    co_return false;
  }
  // Only the changed field travels: the server keeps every other value as stored.
  POSProduct edited = before;
  QJsonObject body;
  QString word;
  if (edit.name) {
    edited.name = *edit.name;
    body[QStringLiteral("name")] = *edit.name;
    word = QStringLiteral("Name");
  } else if (edit.categoryId) {
    edited.categoryId = *edit.categoryId;
    body[QStringLiteral("categoryId")] = *edit.categoryId;
    word = QStringLiteral("Category");
  } else if (edit.barcode) {
    // The default size carries the scanned code; the metadata copy is what the lists read.
    edited.metadata[QStringLiteral("barcode")] = *edit.barcode;
    for (auto& v : edited.productVariants)
      if (v.isDefault) v.barcode = edit.barcode->isEmpty() ? std::nullopt : std::optional<QString>(*edit.barcode);
    body[QStringLiteral("barcode")] = *edit.barcode;
    // Metadata goes as a whole object, so its other entries travel along as this controller last
    // held them.
    body[QStringLiteral("metadata")] = edited.metadata;
    word = QStringLiteral("Barcode");
  } else if (edit.stock) {
    edited.metadata[QStringLiteral("stock")] = *edit.stock;
    // Changes the quantity only where the default size already has inventory data; none is created
    // here.
    for (auto& v : edited.productVariants)
      if (v.isDefault && v.inventory) (*v.inventory)[QStringLiteral("stock")] = *edit.stock;
    body[QStringLiteral("stock")] = *edit.stock;
    for (auto it = edit.stockReason.begin(); it != edit.stockReason.end(); ++it) body[it.key()] = it.value();
    word = QStringLiteral("Quantity");
  } else {
    co_return false;
  }
  QPointer<BulkActionsController> self(this);
  PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
  ApiReply reply;
  try {
    Task<ApiReply> call = api.updateProductReply(id, body);
    reply = co_await call;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // A failed call becomes a blank reply, so it goes through the same check as a refusal from the
    // server.
    reply = ApiReply{};
  }
  const bool ok = reply.answered && rec::present(reply.data);
  if (!self || !open_) co_return ok;
  if (!ok) {
    // A refusal over a barcode already in use is shown in its own words; other failures get the
    // general text with the product's name.
    const std::optional<QString> taken = products::barcodeTakenRefusal(reply);
    ui.notify(NoticeKind::Error, taken ? *taken : QStringLiteral("Could not save ") + before.name);
    co_return false;
  }
  // The list may have changed while the save ran (a delete): find the product again.
  const qsizetype now = indexOfId(id);
  // If a delete has removed the product meanwhile, the list is left alone, yet the save still
  // counts as done.
  if (now >= 0) replaceProducts({{now, edited}});
  ui.notify(NoticeKind::Success, word + QStringLiteral(" updated \u00B7 ") + edited.name);
  co_return true;
}

void BulkActionsController::runCellSave(const QString& cell, const QString& id, Edit edit) {
  // Everything the coroutine needs is passed as a parameter and nothing is captured: parameters
  // are kept in the coroutine's frame, while captures would vanish with this temporary lambda at
  // the first wait.
  [](QPointer<BulkActionsController> self, QString cell, QString id, Edit edit) -> Task<void> {
    Task<bool> save = self->saveProduct(id, std::move(edit));
    const bool ok = co_await save;
    // Sent for refusals as well as successes, with ok telling them apart. The cell text is the
    // prefix plus the id, so a name edit on product 42 reports "bulk-name-42".
    if (self) emit self->cellSaved(cell, ok);
  }(this, cell, id, std::move(edit))
                                                .detach();
}

void BulkActionsController::saveName(const QString& id, const QString& text) {
  Edit e;
  // Surrounding spaces are dropped first, so a name made only of spaces becomes empty and
  // validateEdit refuses it.
  e.name = text.trimmed();
  runCellSave(QStringLiteral("bulk-name-") + id, id, std::move(e));
}

void BulkActionsController::saveBarcode(const QString& id, const QString& text) {
  Edit e;
  e.barcode = text.trimmed();
  runCellSave(QStringLiteral("bulk-barcode-") + id, id, std::move(e));
}

void BulkActionsController::saveCategory(const QString& id, const QString& categoryId) {
  const qsizetype index = indexOfId(id);
  // Picking no category or the one already set returns without a request, and then no cellSaved
  // follows.
  if (index < 0 || categoryId.isEmpty() || products_.at(index).categoryId == categoryId) return;
  Edit e;
  e.categoryId = categoryId;
  runCellSave(QStringLiteral("bulk-category-") + id, id, std::move(e));
}

Task<void> BulkActionsController::adjustStockTask(QString id) {
  const qsizetype index = indexOfId(id);
  if (index < 0 || !editing() || !tracks(products_.at(index))) co_return;
  // This reference serves only to fill the dialog. It must not be used after the wait, when the
  // list may have been replaced.
  const POSProduct& p = products_.at(index);
  QPointer<BulkActionsController> self(this);
  Task<QVariant> ask = services_.ui().showDialog(QStringLiteral("StockAdjustDialog"),
                                                 {{QStringLiteral("currentStock"), products::stockOf(p)},
                                                  {QStringLiteral("productName"), p.name}});
  const QVariant answer = co_await ask;
  if (!self || !open_) co_return;
  const QVariantMap result = answer.toMap();
  // An answer without a stock entry counts as a cancelled dialog and ends quietly, without
  // cellSaved.
  if (!answer.isValid() || !result.contains(QStringLiteral("stock"))) co_return;
  Edit e;
  // The answer is the new quantity, not a difference: with 10 in stock, an answer of 7 saves 7.
  e.stock = result.value(QStringLiteral("stock")).toLongLong();
  e.stockReason = products::stockPayload(result.value(QStringLiteral("reason")).toString(),
                                         result.value(QStringLiteral("note")).toString());
  Task<bool> save = saveProduct(id, std::move(e));
  const bool ok = co_await save;
  if (self) emit cellSaved(QStringLiteral("bulk-qty-") + id, ok);
}

}  // namespace rv
