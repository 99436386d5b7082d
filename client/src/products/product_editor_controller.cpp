/*
 * Lets a staff member edit one product: it reads the product afresh, turns it into text drafts for
 * the fields, sizes and add-ons, and writes the edits back through a series of server calls.
 * startTask must succeed first, because fill sets both the drafts and the baseline that dirty
 * compares them with. Row edits change the drafts, publish them to the list models and emit
 * changed. saveTask validates, sends the product itself, then its sizes, the default switch,
 * removals and add-ons, and refills the drafts at the end. Coroutines that need the controller
 * after a wait hold a QPointer to it, since it may be destroyed meanwhile.
 */
#include "products/product_editor_controller.h"

#include <QSet>

#include "configs/tax_configs.h"
#include "db/main_db.h"
#include "models/business_terms.h"
#include "models/record_json.h"
#include "posapi/pos_catalogue.h"
#include "products/product_rules.h"
#include "services/barcode_label_dialogs.h"
#include "services/billing_stores.h"
#include "utils/money.h"

namespace rv {

namespace {

// Joins the parts of a snapshot. People do not type this control character, so the fields "ab" and
// "c" give another text than "a" and "bc".
const QChar kSep(0x0001);

bool isSuccess(const Answer& a) { return ProductPermissions::isSuccessResponse(a); }
// Narrower than the opposite of isSuccess: only an answer that says success: false counts. No
// answer, or one without the flag, is not a refusal. Deletions are judged by this, additions and
// changes by isSuccess.
bool refused(const Answer& a) {
  return a && a->isObject() && a->toObject().value(u"success").isBool() && !a->toObject().value(u"success").toBool();
}

// Reads an add-on price as minor units from a JSON number or string. Text that is a whole number
// is taken as it stands, so " 250 " gives 250, and other text goes through exactMinorUnits. A
// missing, null or unreadable price ends up as 0, which the editor shows as an empty field.
qint64 addonPrice(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return 0;
  const QString t = v.isString() ? v.toString().trimmed() : v.isDouble() ? realText(v.toDouble()) : QString();
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  if (ok) return n;
  return exactMinorUnits(t).value_or(0);
}

// The notice of a product update that was not saved: with the server's reason
// when it refused the update, as adding a product says it; a code another
// product holds in the server's words alone, as every screen that saves a
// product says it. No answer, or one that is not the server's (the
// transport's map of a body that was no JSON), has no reason to give.
QString productSaveFailure(const ApiReply& reply) {
  if (const std::optional<QString> taken = products::barcodeTakenRefusal(reply)) return *taken;
  const QString fallback = QStringLiteral("Could not save the product");
  // Replies that did not fail also land here, because saveTask treats an answer without data as
  // not saved. They have no reason to show, so the plain sentence is used.
  if (!reply.failed || reply.status != 0 || !reply.serverMessage || reply.serverMessage->trimmed().isEmpty())
    return fallback;
  return fallback + QStringLiteral(": ") + reply.serverMessage->trimmed();
}

// A name stored as a JSON number is turned into text instead of being lost. Other types give an
// empty name, which suggestions and the copy methods skip.
QString addonName(const QJsonObject& o) {
  const QJsonValue v = o.value(u"name");
  if (v.isString()) return v.toString();
  if (v.isDouble()) return realText(v.toDouble());
  return {};
}

}  // namespace

ProductEditorController::ProductEditorController(AppServices& services, QList<POSCategory> categories,
                                                 POSProduct product, QObject* parent)
    : QObject(parent), services_(services), categories_(std::move(categories)), product_(std::move(product)) {
  // The rights are read once, at opening, and canEdit_ then guards the methods that add, remove or
  // restructure rows. deleteTask asks for its right again before it acts.
  canEdit_ = ProductPermissions::canUpdateProduct(services_.currentStaff());
  canDelete_ = ProductPermissions::canDeleteProduct(services_.currentStaff());
  eatery_ = isEatery();
  // The cached groups give the tax chips something to show until loadTaxGroups brings the current
  // list.
  taxGroups_ = TaxConfigs::cachedTaxGroups();
}

ProductEditorController::~ProductEditorController() = default;

// Fetches the product again instead of editing the copy passed to the constructor. ready_ stays
// false until fill has run, and with it dirty() stays false, so closing an editor that failed to
// load asks nothing.
Task<void> ProductEditorController::startTask() {
  QPointer<ProductEditorController> self(this);
  PosProducts api(services_.transport(), &services_.api<BillingStores>().cache());
  std::optional<POSProduct> fresh;
  try {
    Task<std::optional<POSProduct>> load = api.getProduct(product_.id.value_or(QString()));
    fresh = co_await load;
  } catch (const TaskAbandoned&) {
    // Passed on so that the catch-all below does not swallow the end of an abandoned coroutine.
    // Any other error just leaves fresh empty, which is reported as a failed load.
    throw;
  } catch (...) {
  }
  if (!self) co_return;
  if (!fresh) {
    // Editing a possibly stale copy could put back an old stock count: refuse to start.
    loadError_ = QStringLiteral("Could not load this product. Check the POS server and try again.");
    emit changed();
    co_return;
  }
  fill(*fresh);
  ready_ = true;
  emit changed();
  // Both run detached after the editor is ready: they only add choices, so editing need not wait
  // for them, and a failure in either leaves the product editable.
  loadTaxGroups().detach();
  loadSuggestions().detach();
}

// Replaces the cached tax groups with the server's list. On failure the cached ones stay in use,
// without a notice.
Task<void> ProductEditorController::loadTaxGroups() {
  QPointer<ProductEditorController> self(this);
  try {
    Task<QList<TaxGroup>> load = services_.api<PosTaxes>().listTaxGroups();
    QList<TaxGroup> groups = co_await load;
    if (!self) co_return;
    taxGroups_ = std::move(groups);
    emit changed();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
}

// Fetches the products that suggestions and copySources draw on. If this fails, catalogue_ is left
// as it was, and while it is empty both of them simply offer nothing.
Task<void> ProductEditorController::loadSuggestions() {
  QPointer<ProductEditorController> self(this);
  try {
    Task<QList<POSProduct>> load = services_.api<BillingStores>().cache().getProducts();
    QList<POSProduct> all = co_await load;
    if (!self) co_return;
    catalogue_ = std::move(all);
    emit changed();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
}

// Resets the drafts from a product, both at the start and after a save. Everything that snapshot
// covers has to be set before the last line, or the editor would open with changes nobody made.
void ProductEditorController::fill(const POSProduct& p) {
  product_ = p;
  const auto d = p.defaultVariant();
  name_ = p.name;
  imageUrl_ = p.resolvedImageUrl();
  // A missing or zero price becomes an empty field instead of "0", and validate then asks for a
  // price.
  price_ = d && d->sellingPrice.value_or(0) > 0 ? display(*d->sellingPrice) : QString();
  cost_ = d && d->costPrice.value_or(0) > 0 ? display(*d->costPrice) : QString();
  // The default size's own barcode wins. The product's resolved one is used only when that is
  // missing or blank.
  barcode_ = d && d->barcode && !d->barcode->trimmed().isEmpty() ? d->barcode->trimmed() : p.resolvedBarcode();
  stock_ = QString::number(products::stockOf(p));
  const qint64 alert = products::minStockAlertOf(p);
  // An alert below 1 means none and shows as an empty field. The text is remembered so that
  // saveTask can tell whether the person changed it.
  minStock_ = alert >= 1 ? QString::number(alert) : QString();
  baselineMinStock_ = minStock_;
  categoryId_ = p.categoryId;
  unit_ = d && d->unit && !d->unit->isEmpty() ? *d->unit : QStringLiteral("pc");
  taxGroupId_ = p.taxGroupId;
  trackStock_ = products::tracksStock(p, DB::isOpen() && MainDB::inventoryEnabledByDefault());
  showOnBilling_ = p.isActive;
  // One stored variant means one price. It still gets a row in sizes_, so switching to sizes later
  // builds on the stored record.
  sizesMode_ = p.productVariants.size() > 1;
  sizes_.clear();
  for (const auto& v : p.productVariants) sizes_.append(sizeFrom(v));
  addons_.clear();
  for (const auto& a : p.productAddons) addons_.append(addonFrom(a.raw));
  sizeErrors_.clear();
  nameError_.clear();
  priceError_.clear();
  stockError_.clear();
  publishRows();
  // Row keys are not part of the snapshot, so the new keys handed out above do not make the
  // product look edited.
  baseline_ = snapshot();
}

ProductEditorController::SizeDraft ProductEditorController::sizeFrom(const POSProductVariant& v) {
  SizeDraft s;
  // The key names the row inside the editor, because a new size has no server id yet. The counter
  // only goes up, so a removed row's key is not handed to another one.
  s.key = QStringLiteral("size-%1").arg(++nextKey_);
  s.id = v.id;
  s.name = shownSizeName(v.name);
  s.price = v.sellingPrice.value_or(0) > 0 ? display(*v.sellingPrice) : QString();
  s.cost = v.costPrice.value_or(0) > 0 ? display(*v.costPrice) : QString();
  s.unit = v.unit && !v.unit->isEmpty() ? *v.unit : QStringLiteral("pc");
  s.isDefault = v.isDefault;
  // The stored variant travels with its draft, so saveTask can compare the two and skip sizes that
  // were not changed.
  s.original = v;
  return s;
}

ProductEditorController::AddonDraft ProductEditorController::addonFrom(const QJsonObject& o) {
  AddonDraft a;
  a.key = QStringLiteral("addon-%1").arg(++nextKey_);
  const QJsonValue id = o.value(u"id");
  // The id may arrive as a string or a number. saveTask turns stored ids into text in the same
  // way, and it has to, or a kept add-on would look removed and be deleted.
  if (id.isString()) a.id = id.toString();
  else if (id.isDouble()) a.id = realText(id.toDouble());
  a.name = addonName(o);
  const qint64 price = addonPrice(o.value(u"price"));
  a.price = price > 0 ? display(price) : QString();
  a.original = o;
  return a;
}

// Leaves id and original unset, which is how saveTask recognises a size that has to be added and
// not updated.
ProductEditorController::SizeDraft ProductEditorController::newSize(const QString& name, const QString& unit,
                                                                    bool isDefault) {
  SizeDraft s;
  s.key = QStringLiteral("size-%1").arg(++nextKey_);
  s.name = name;
  s.unit = unit;
  s.isDefault = isDefault;
  return s;
}

// Text that cannot be read counts as 0, just like a typed zero. Code that must tell the two apart,
// such as validate, calls the parser itself.
qint64 ProductEditorController::minor(const QString& text) const {
  return tryParseDisplayAmountToMinorUnits(text, services_.settings().currencyMultiplier()).value_or(0);
}

QString ProductEditorController::display(qint64 amount) const {
  return amountFieldText(amount, services_.settings().currencyMultiplier());
}

QString ProductEditorController::money(qint64 amount) const {
  return moneyWithCurrency(amount, currency(), services_.settings().currencyMultiplier());
}

// Rebuilds both list models from the drafts. It has to follow every change to sizes_, addons_ or
// sizeErrors_, since QML sees rows and row errors only through these models. A row with no entry
// in sizeErrors_ gets two empty messages.
void ProductEditorController::publishRows() {
  QList<SizeDraftRow> rows;
  for (const auto& s : sizes_) {
    const auto errors = sizeErrors_.value(s.key);
    rows.append({s.key, s.name, s.price, s.cost, s.unit, s.isDefault, errors.first, errors.second});
  }
  sizeRows_.setRecords(rows);
  QList<AddonDraftRow> addonRows;
  for (const auto& a : addons_) addonRows.append({a.key, a.name, a.price});
  addonRows_.setRecords(addonRows);
}

void ProductEditorController::setText(QString& field, const QString& v) {
  // An unchanged value sends no signal, which keeps a field bound both ways from triggering itself
  // again.
  if (field == v) return;
  field = v;
  emit changed();
}

void ProductEditorController::setTab(int t) {
  // Out-of-range tabs are pulled to the nearest end: -1 gives 0 and 5 gives 2.
  t = std::clamp(t, 0, 2);
  if (t == tab_) return;
  tab_ = t;
  emit changed();
}

void ProductEditorController::setCategoryId(const QString& v) {
  // QML has no optional, so an empty string is how it says "no category".
  const std::optional<QString> next = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
  if (next == categoryId_) return;
  categoryId_ = next;
  emit changed();
}

QString ProductEditorController::categoryName() const {
  for (const auto& c : categories_)
    if (categoryId_ && c.id == categoryId_) return c.name;
  return {};
}

void ProductEditorController::setTaxGroupId(const QString& v) {
  const std::optional<QString> next = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
  if (next == taxGroupId_) return;
  taxGroupId_ = next;
  emit changed();
}

void ProductEditorController::setTrackStock(bool v) {
  if (v == trackStock_) return;
  trackStock_ = v;
  emit changed();
}

void ProductEditorController::setShowOnBilling(bool v) {
  if (v == showOnBilling_) return;
  showOnBilling_ = v;
  emit changed();
}

void ProductEditorController::setUploading(bool v) {
  if (v == uploading_) return;
  uploading_ = v;
  emit changed();
}

// Blank rows are left out because saveTask skips them too.
int ProductEditorController::addonCount() const {
  int n = 0;
  for (const auto& a : addons_)
    if (!a.name.trimmed().isEmpty()) ++n;
  return n;
}

// Offers up to three add-ons that other products use and this one lacks, the most frequent first.
// With Cheese found four times, and Sauce and Egg twice each with Sauce met first, the order is
// Cheese, Sauce, Egg. Names are compared in lower case without outer spaces.
QVariantList ProductEditorController::suggestions() const {
  QSet<QString> taken;
  for (const auto& a : addons_) taken.insert(a.name.trimmed().toLower());
  struct Seen {
    int count = 0;
    QString name;
    qint64 price = 0;
    int order = 0;
  };
  QHash<QString, Seen> seen;
  int order = 0;
  for (const auto& p : catalogue_) {
    if (p.id && p.id == product_.id) continue;
    for (const auto& a : p.productAddons) {
      const QString name = addonName(a.raw).trimmed();
      if (name.isEmpty()) continue;
      Seen& s = seen[name.toLower()];
      // Remembers when a name was first met, to break ties. The hash has no fixed order and
      // std::sort does not keep equal entries in place, so without it the suggestions could change
      // places between reads.
      if (s.count == 0) s.order = order++;
      ++s.count;
      // Overwritten at each find, so the spelling and price come from the last product in the
      // catalogue that has this add-on.
      s.name = name;
      s.price = addonPrice(a.raw.value(u"price"));
    }
  }
  QList<Seen> ranked;
  for (auto it = seen.begin(); it != seen.end(); ++it)
    if (!taken.contains(it.key())) ranked.append(it.value());
  std::sort(ranked.begin(), ranked.end(),
            [](const Seen& a, const Seen& b) { return a.count != b.count ? a.count > b.count : a.order < b.order; });
  QVariantList out;
  for (qsizetype i = 0; i < ranked.size() && i < 3; ++i) {
    const Seen& s = ranked.at(i);
    const QString priceText =
        s.price > 0 ? money(s.price) : QStringLiteral("free");
    out.append(QVariantMap{{QStringLiteral("name"), s.name},
                           {QStringLiteral("price"), s.price},
                           {QStringLiteral("label"), QStringLiteral("+ ") + s.name + QStringLiteral("  ") + priceText}});
  }
  return out;
}

QVariantList ProductEditorController::unitChoices() const {
  static const QList<QPair<QString, QString>> eateryUnits = {
      {"pc", "Piece"}, {"plate", "Plate"}, {"cup", "Cup"}, {"kg", "kg"}, {"l", "Litre"}};
  static const QList<QPair<QString, QString>> shopUnits = {{"pc", "Piece"}, {"kg", "kg"},   {"g", "Gram"},
                                                           {"l", "Litre"},  {"ml", "ml"},   {"pack", "Pack"},
                                                           {"bottle", "Bottle"}};
  QList<QPair<QString, QString>> units = eatery_ ? eateryUnits : shopUnits;
  bool known = false;
  for (const auto& u : units) known = known || u.first == unit_;
  // A stored unit that the list lacks is added under its own code. A shop product sold by "box"
  // thus gets an eighth entry, shown as selected, instead of a list with nothing chosen.
  if (!known) units.append({unit_, unit_});
  QVariantList out;
  for (const auto& u : units)
    out.append(QVariantMap{{QStringLiteral("code"), u.first},
                           {QStringLiteral("label"), u.second},
                           {QStringLiteral("selected"), u.first == unit_}});
  return out;
}

QString ProductEditorController::taxLabel() const {
  const QString t = TaxConfigs::taxLabel().trimmed();
  return t.isEmpty() ? QStringLiteral("Tax") : t;
}

QVariantList ProductEditorController::taxChips() const {
  // Pointers into taxGroups_, valid only within this call: loadTaxGroups replaces that list.
  QList<const TaxGroup*> active;
  for (const auto& g : taxGroups_)
    if (g.isActive) active.append(&g);
  bool chosenActive = false;
  // When the product's group is inactive or gone, the branch default is drawn as selected. This
  // affects the display only: taxGroupId_ keeps its value until the person picks a chip.
  for (const auto* g : active) chosenActive = chosenActive || (taxGroupId_ && g->id == *taxGroupId_);
  QString defaultLabel = QStringLiteral("Branch default \u00B7 no tax");
  if (TaxConfigs::taxEnabled()) {
    double sum = 0;
    // The rates of the branch's own taxes are added up for the label, so two taxes of 9 each show
    // as one rate of 18. With a sum of 0 the "no tax" wording stays.
    for (const auto& t : TaxConfigs::resolveTaxesForProduct(std::nullopt)) sum += t.rate;
    if (sum > 0)
      defaultLabel = taxLabel() + QLatin1Char(' ') + products::rateText(sum) + QStringLiteral("% \u00B7 branch default");
  }
  QVariantList out;
  out.append(QVariantMap{{QStringLiteral("id"), QString()},
                         {QStringLiteral("label"), defaultLabel},
                         {QStringLiteral("selected"), !chosenActive}});
  for (const auto* g : active) {
    const double rate = g->totalRate();
    const QString label = rate > 0 ? g->name + QStringLiteral(" \u00B7 ") + products::rateText(rate) + QLatin1Char('%')
                                   : g->name;
    out.append(QVariantMap{{QStringLiteral("id"), g->id},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("selected"), taxGroupId_ && g->id == *taxGroupId_}});
  }
  return out;
}

QString ProductEditorController::marginText() const {
  // The last argument says whether a cost was entered at all. minor gives 0 for an empty field as
  // well as for a typed 0, and only a typed one is a real cost.
  const auto m = products::marginPercent(minor(price_), minor(cost_), !cost_.trimmed().isEmpty());
  return m ? QString::number(*m) + QLatin1Char('%') : QStringLiteral("\u2014");
}

// 0 is neutral, for a missing price or cost, 1 is no loss and 2 is a loss. A price of 500 with a
// cost of 500 gives 1, with a cost of 600 it gives 2.
int ProductEditorController::marginTone() const {
  const qint64 p = minor(price_), c = minor(cost_);
  if (p <= 0 || cost_.trimmed().isEmpty()) return 0;
  return p < c ? 2 : 1;
}

QString ProductEditorController::profitText() const {
  const qint64 p = minor(price_), c = minor(cost_);
  if (p <= 0 || cost_.trimmed().isEmpty()) return QStringLiteral("Add cost to see profit");
  if (p - c >= 0) return money(p - c) + QStringLiteral(" profit per sale");
  // Subtracted the other way round so that the amount stays positive: price 500 and cost 650 read
  // as a loss of 150.
  return money(c - p) + QStringLiteral(" loss per sale");
}

int ProductEditorController::profitTone() const {
  const qint64 p = minor(price_), c = minor(cost_);
  if (p <= 0 || cost_.trimmed().isEmpty()) return 0;
  return p < c ? 2 : 1;
}

QString ProductEditorController::onePriceTitle() const {
  const qint64 p = minor(price_);
  if (p < 1) return QStringLiteral("One price");
  return QStringLiteral("One price: ") + money(p);
}

QString ProductEditorController::currency() const { return services_.settings().currency(); }

// An eatery sees the barcode field only for a product that already has a code. The test uses the
// stored product and not the draft, so the field does not vanish while its text is being cleared.
bool ProductEditorController::showBarcode() const { return !eatery_ || !product_.resolvedBarcode().isEmpty(); }

// Flattens the drafts into one text, whose comparison with the baseline tells whether there are
// unsaved edits. A new editable field has to be added here, or changing it alone would let the
// editor close without asking.
QString ProductEditorController::snapshot() const {
  QStringList items = {name_,
                       imageUrl_,
                       price_,
                       cost_,
                       barcode_,
                       stock_,
                       minStock_,
                       categoryId_.value_or(QString()),
                       unit_,
                       taxGroupId_.value_or(QString()),
                       trackStock_ ? "true" : "false",
                       showOnBilling_ ? "true" : "false",
                       sizesMode_ ? "true" : "false"};
  for (const auto& s : sizes_)
    items.append(QStringList{s.name, s.price, s.cost, s.unit, s.isDefault ? "true" : "false"}.join(u'|'));
  // Marks where the sizes end and the add-ons begin, so that rows of the two lists cannot be
  // mistaken for each other.
  items.append(QStringLiteral("#"));
  for (const auto& a : addons_) items.append(a.name + u'|' + a.price);
  return items.join(kSep);
}

QString ProductEditorController::imageError() const { return products::imageLinkProblem(imageUrl_); }

bool ProductEditorController::dirty() const { return ready_ && snapshot() != baseline_; }

// ---- rows ----

void ProductEditorController::setSizeField(const QString& key, const QString& field, const QString& value) {
  // The row is found by its key because its place may shift when another row is removed. An
  // unknown key or field name changes nothing and sends no signal.
  for (auto& s : sizes_) {
    if (s.key != key) continue;
    if (field == u"name") s.name = value;
    else if (field == u"price") s.price = value;
    else if (field == u"cost") s.cost = value;
    else return;
    publishRows();
    emit changed();
    return;
  }
}

void ProductEditorController::setAddonField(const QString& key, const QString& field, const QString& value) {
  for (auto& a : addons_) {
    if (a.key != key) continue;
    if (field == u"name") a.name = value;
    else if (field == u"price") a.price = value;
    else return;
    publishRows();
    emit changed();
    return;
  }
}

// Falls back to the first row when none is marked, as happens after removeSize has taken the
// default away. It gives -1 only for an empty list, which its callers rule out before they use the
// index.
int ProductEditorController::defaultRowIndex() const {
  for (int i = 0; i < sizes_.size(); ++i)
    if (sizes_[i].isDefault) return i;
  return sizes_.isEmpty() ? -1 : 0;
}

// Tells whether the row is the default on the server. That can differ from isDefault, which
// setDefaultSize moves in the draft alone.
bool ProductEditorController::fromStoredDefault(const SizeDraft& s) const {
  return s.original && s.original->isDefault;
}

// Goes back to one price and keeps a single row. The question is asked only if a row that is not
// the default would go. Nothing is deleted on the server here: that happens in saveTask.
Task<void> ProductEditorController::useOnePriceTask() {
  if (!canEdit_) co_return;
  int k = 0;
  for (const auto& s : sizes_)
    if (!s.isDefault) ++k;
  QPointer<ProductEditorController> self(this);
  if (k > 0) {
    Task<QVariant> ask = services_.ui().showDialog(
        QStringLiteral("ConfirmDialog"),
        {{QStringLiteral("title"), QStringLiteral("Remove %1 option%2?").arg(k).arg(k == 1 ? "" : "s")},
         {QStringLiteral("text"),
          QStringLiteral("The item will be sold at one price. The other sizes are removed when you save.")},
         {QStringLiteral("yesLabel"), QStringLiteral("Use one price")}});
    const QVariant yes = co_await ask;
    if (!self || yes.toBool() != true) co_return;
  }
  if (!sizes_.isEmpty()) {
    int kept = -1;
    // The stored default is preferred to the row marked in the draft, because in one-price mode
    // saveTask writes the price to the stored default and deletes the other variants.
    for (int i = 0; i < sizes_.size() && kept < 0; ++i)
      if (fromStoredDefault(sizes_[i])) kept = i;
    if (kept < 0) kept = defaultRowIndex();
    SizeDraft row = sizes_[kept];
    row.isDefault = true;
    // The kept size's price moves into the single price field. If it has none, the price typed
    // there earlier stays.
    if (!row.price.isEmpty()) price_ = row.price;
    if (!row.cost.isEmpty()) cost_ = row.cost;
    sizes_ = {row};
  }
  sizesMode_ = false;
  sizeErrors_.clear();
  publishRows();
  emit changed();
}

void ProductEditorController::switchToSizes() {
  if (!canEdit_) return;
  // With two or more rows already there, such as those loaded with the product, they are shown
  // again unchanged. With fewer there is nothing to choose between, so a starting pair is made.
  if (sizes_.size() < 2) {
    addOwnSizes();
    return;
  }
  sizesMode_ = true;
  emit changed();
}

// Replaces the rows with one for each preset name. The default row is reused for the first name
// and keeps its id, so saving renames the stored size instead of deleting it. For Small, Medium
// and Large, the present default becomes Small with its price, and the other two start without
// one.
void ProductEditorController::applyPreset(const QStringList& names) {
  if (!canEdit_ || names.isEmpty()) return;
  SizeDraft base = sizes_.isEmpty() ? newSize(QString(), unit_, true) : sizes_[defaultRowIndex()];
  base.name = names.first();
  if (base.price.isEmpty()) base.price = price_;
  if (base.cost.isEmpty()) base.cost = cost_;
  QList<SizeDraft> rows = {base};
  for (qsizetype i = 1; i < names.size(); ++i) rows.append(newSize(names[i], base.unit, false));
  sizes_ = rows;
  sizesMode_ = true;
  publishRows();
  emit changed();
}

// Makes the default row plus one empty row, because saveTask accepts no fewer than two sizes. The
// single price and cost fill the default row only where it has none of its own.
void ProductEditorController::addOwnSizes() {
  if (!canEdit_) return;
  SizeDraft base = sizes_.isEmpty() ? newSize(QStringLiteral("Regular"), unit_, true) : sizes_[defaultRowIndex()];
  if (base.price.isEmpty()) base.price = price_;
  if (base.cost.isEmpty()) base.cost = cost_;
  sizes_ = {base, newSize(QString(), base.unit, false)};
  sizesMode_ = true;
  publishRows();
  emit changed();
}

void ProductEditorController::addSize() {
  if (!canEdit_) return;
  // A new size takes the unit of the first row, so the sizes of a product start out measured
  // alike.
  sizes_.append(newSize(QString(), sizes_.isEmpty() ? unit_ : sizes_.first().unit, false));
  publishRows();
  emit changed();
}

void ProductEditorController::removeSize(const QString& key) {
  if (!canEdit_) return;
  for (int i = 0; i < sizes_.size(); ++i)
    if (sizes_[i].key == key) {
      sizes_.removeAt(i);
      sizeErrors_.remove(key);
      publishRows();
      emit changed();
      return;
    }
}

void ProductEditorController::setDefaultSize(const QString& key) {
  if (!canEdit_) return;
  // One pass marks the row and clears the others, so two defaults cannot remain. The key has to
  // belong to a present row, as an unknown one would leave no default.
  for (auto& s : sizes_) s.isDefault = s.key == key;
  publishRows();
  emit changed();
}

// The price is in minor units, as suggestions delivers it. Zero leaves the field empty, meaning
// free.
void ProductEditorController::addAddon(const QString& name, qint64 price) {
  if (!canEdit_) return;
  AddonDraft a;
  a.key = QStringLiteral("addon-%1").arg(++nextKey_);
  a.name = name;
  a.price = price > 0 ? display(price) : QString();
  addons_.append(a);
  publishRows();
  emit changed();
}

void ProductEditorController::removeAddon(const QString& key) {
  if (!canEdit_) return;
  for (int i = 0; i < addons_.size(); ++i)
    if (addons_[i].key == key) {
      addons_.removeAt(i);
      publishRows();
      emit changed();
      return;
    }
}

// Lists the other products that have add-ons, for copying from. An empty search matches them all,
// otherwise the product name must contain the text, in any case.
QVariantList ProductEditorController::copySources(const QString& search) const {
  const QString needle = search.trimmed().toLower();
  QVariantList out;
  for (qsizetype i = 0; i < catalogue_.size(); ++i) {
    const POSProduct& p = catalogue_.at(i);
    if ((p.id && p.id == product_.id) || p.productAddons.isEmpty()) continue;
    if (!needle.isEmpty() && !p.name.toLower().contains(needle)) continue;
    QStringList names;
    for (const auto& a : p.productAddons) {
      const QString name = addonName(a.raw).trimmed();
      if (!name.isEmpty()) names << name;
    }
    // The key is the place in the catalogue, which is not reloaded while the editor is open.
    out.append(QVariantMap{{QStringLiteral("key"), QString::number(i)},
                           {QStringLiteral("name"), p.name},
                           {QStringLiteral("addons"), names.join(QStringLiteral(", "))}});
  }
  return out;
}

void ProductEditorController::copyAddonsFrom(const QString& key) {
  bool ok = false;
  const qsizetype at = key.toLongLong(&ok);
  // The key comes back from QML as text, so it is parsed and checked against the catalogue's size
  // before it is used as an index.
  if (!canEdit_ || !ok || at < 0 || at >= catalogue_.size()) return;
  // The names on the rows before the copy: two add-ons of the source with one name are both copied.
  QSet<QString> taken;
  for (const auto& a : addons_) taken.insert(a.name.trimmed().toLower());
  for (const auto& source : catalogue_.at(at).productAddons) {
    const QString name = addonName(source.raw).trimmed();
    if (name.isEmpty() || taken.contains(name.toLower())) continue;
    AddonDraft a;
    a.key = QStringLiteral("addon-%1").arg(++nextKey_);
    a.name = name;
    const qint64 price = addonPrice(source.raw.value(u"price"));
    a.price = price > 0 ? display(price) : QString();
    // The copy gets no id of the source, so saving creates a new add-on for this product and
    // leaves the source's own alone.
    addons_.append(a);
  }
  publishRows();
  emit changed();
}

void ProductEditorController::openBarcodeImage() { showProductBarcodeDialog(services_, barcode_, name_).detach(); }

QVariantList ProductEditorController::categoryMatches(const QString& search) const {
  return products::categoryRows(categories_, search, categoryId_);
}

// ---- saving ----

bool ProductEditorController::validate() {
  const qint64 multiplier = services_.settings().currencyMultiplier();
  bool ok = true;
  nameError_ = name_.trimmed().isEmpty() ? QStringLiteral("Please enter a product name") : QString();
  ok = ok && nameError_.isEmpty();
  ok = ok && imageError().isEmpty();
  priceError_.clear();
  // In sizes mode the single price field is not in use, so it must not block the save. The prices
  // of the rows are checked further down instead.
  if (!sizesMode_) {
    const auto p = tryParseDisplayAmountToMinorUnits(price_, multiplier);
    if (!p || *p <= 0) priceError_ = QStringLiteral("Enter a selling price");
    else if (!cost_.trimmed().isEmpty() && !tryParseDisplayAmountToMinorUnits(cost_, multiplier))
      priceError_ = QStringLiteral("Enter a valid cost price");
    ok = ok && priceError_.isEmpty();
  }
  stockError_.clear();
  // The count matters only while stock is tracked, whereas the alert below is checked either way.
  // Both are optional, and an empty field passes.
  if (trackStock_ && !stock_.trimmed().isEmpty() && !products::wholeNumber(stock_.trimmed(), true))
    stockError_ = QStringLiteral("Enter a whole number");
  if (!minStock_.trimmed().isEmpty() && !products::wholeNumber(minStock_.trimmed(), false))
    stockError_ = QStringLiteral("Enter a whole number");
  ok = ok && stockError_.isEmpty();
  sizeErrors_.clear();
  if (sizesMode_) {
    for (const auto& s : sizes_) {
      const QString nameError = s.name.trimmed().isEmpty() ? QStringLiteral("Name it") : QString();
      const auto p = tryParseDisplayAmountToMinorUnits(s.price, multiplier);
      const QString priceError = !p || *p <= 0 ? QStringLiteral("Add a price") : QString();
      if (!nameError.isEmpty() || !priceError.isEmpty()) {
        sizeErrors_.insert(s.key, {nameError, priceError});
        ok = false;
      }
    }
  }
  for (const auto& a : addons_)
    if (!a.price.trimmed().isEmpty() && !tryParseDisplayAmountToMinorUnits(a.price, multiplier)) ok = false;
  // The row errors found above reach QML only by way of the models.
  publishRows();
  emit changed();
  return ok;
}

// Holds a value in every case here, which is why saveTask reads it without a check.
std::optional<qint64> ProductEditorController::storedDefaultStock() const { return products::stockOf(product_); }

// Saves in steps and returns true only if all of them went through. False can therefore also mean
// that the product was saved but, say, one size was refused: the notice says which of the two it
// was.
Task<bool> ProductEditorController::saveTask() {
  if (!canSave()) co_return false;
  QPointer<ProductEditorController> self(this);
  // Taken as a reference before the first wait, so that notices and calls do not go through the
  // controller, which may be gone by then.
  AppServices& services = services_;
  UiService& ui = services.ui();
  if (!validate()) {
    ui.notify(NoticeKind::Error, QStringLiteral("Check the highlighted fields"));
    co_return false;
  }
  if (sizesMode_) {
    // validate has already checked each row for a name and a price. What this adds is the number
    // of rows, since a single size is no choice.
    bool complete = sizes_.size() >= 2;
    for (const auto& s : sizes_) complete = complete && !s.name.trimmed().isEmpty() && minor(s.price) > 0;
    if (!complete) {
      setTab(1);
      ui.notify(NoticeKind::Error, sizes_.size() >= 2
                                       ? QStringLiteral("Every size needs a name and a price")
                                       : QStringLiteral("Add at least two sizes, or switch to one price"));
      co_return false;
    }
  }
  // The count: only a count the person changed is sent, with its reason.
  const qint64 stored = *storedDefaultStock();
  qint64 count = stored;
  // While stock is tracked, an emptied field means 0: with 5 in stock, clearing it counts as a
  // change from 5 to 0 and opens the question below. Without tracking the count stays as stored
  // and nothing is asked.
  if (trackStock_) count = products::wholeNumber(stock_.trimmed(), true).value_or(0);
  QJsonObject stockReason;
  const bool stockChanged = count != stored;
  if (stockChanged) {
    Task<QVariant> ask = ui.showDialog(QStringLiteral("StockAdjustDialog"),
                                       {{QStringLiteral("currentStock"), stored},
                                        {QStringLiteral("productName"), name_.trimmed()},
                                        {QStringLiteral("initialCount"), count}});
    const QVariant answer = co_await ask;
    if (!self) co_return false;
    const QVariantMap result = answer.toMap();
    // Leaving the dialog without a count gives up the whole save. Nothing has been sent yet, so
    // the server and the drafts stay as they were.
    if (!answer.isValid() || !result.contains(QStringLiteral("stock"))) co_return false;
    // The dialog may return another count than the one typed, and its count is the one that is
    // sent.
    count = result.value(QStringLiteral("stock")).toLongLong();
    stock_ = QString::number(count);
    stockReason = products::stockPayload(result.value(QStringLiteral("reason")).toString(),
                                         result.value(QStringLiteral("note")).toString());
  }
  // Set only after the last question, so a cancelled dialog does not leave the editor marked as
  // saving.
  saving_ = true;
  emit changed();

  const qint64 multiplier = services.settings().currencyMultiplier();
  // The calls below may outlive the editor (closed meanwhile): they use no member.
  const auto toMinor = [multiplier](const QString& t) {
    return tryParseDisplayAmountToMinorUnits(t, multiplier).value_or(0);
  };
  const auto storedDefault = product_.defaultVariant();
  // The stored default size's values.
  qint64 defaultPrice = 0, defaultCost = 0;
  QString defaultUnit = QStringLiteral("pc");
  // Points into sizes_, so it is used only before the next wait, during which the list could
  // change.
  const SizeDraft* defaultDraft = nullptr;
  if (sizesMode_) {
    for (const auto& s : sizes_)
      if (storedDefault && s.id && s.id == storedDefault->id) defaultDraft = &s;
    if (defaultDraft) {
      defaultPrice = minor(defaultDraft->price);
      defaultCost = minor(defaultDraft->cost);
      defaultUnit = defaultDraft->unit;
    } else if (storedDefault) {
      // The stored default has no row any more. Its old values are sent unchanged, since it is
      // deleted further down, or stays only if the switch to a new default fails.
      defaultPrice = storedDefault->sellingPrice.value_or(0);
      defaultCost = storedDefault->costPrice.value_or(0);
      defaultUnit = storedDefault->unit.value_or(QStringLiteral("pc"));
    }
  } else {
    defaultPrice = minor(price_);
    defaultCost = minor(cost_);
    defaultUnit = unit_;
  }
  POSProduct edited = product_;
  // Only the stored default variant is changed in the product's own update. The other sizes get
  // calls of their own afterwards.
  for (auto& v : edited.productVariants) {
    if (!storedDefault || v.id != storedDefault->id) continue;
    const QString code = barcode_.trimmed();
    v.barcode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    v.sellingPrice = defaultPrice;
    v.costPrice = defaultCost;
    v.unit = defaultUnit;
  }
  const QString minText = minStock_.trimmed();
  // Compares the texts, not the numbers. Clearing an alert of 5 is a change and sends 0, while
  // leaving an empty field empty sends nothing.
  const bool alertChanged = minText != baselineMinStock_.trimmed();
  const qint64 alert = products::wholeNumber(minText, false).value_or(0);
  edited.metadata[QStringLiteral("barcode")] = barcode_.trimmed();
  // The link is written under both spellings of the key, so that a reader of either one finds the
  // same picture.
  edited.metadata[QStringLiteral("image_url")] = imageUrl_.trimmed();
  edited.metadata[QStringLiteral("imageUrl")] = imageUrl_.trimmed();
  if (stockChanged) edited.metadata[QStringLiteral("stock")] = count;
  if (alertChanged) edited.metadata[QStringLiteral("minStockAlert")] = alert;
  edited.name = name_.trimmed();
  edited.categoryId = categoryId_;
  edited.imageUrl = imageUrl_.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(imageUrl_.trimmed());
  const bool tracksNow = products::tracksStock(product_, DB::isOpen() && MainDB::inventoryEnabledByDefault());
  // The mode is written only if the switch differs from what already applies to the product. One
  // that follows the general inventory setting thus goes on following it after an ordinary save.
  if (trackStock_ != tracksNow) edited.inventoryMode = trackStock_ ? QStringLiteral("track") : QStringLiteral("ignore");
  edited.taxGroupId = taxGroupId_;
  edited.isActive = showOnBilling_;

  QJsonObject body = edited.toJson();
  // Set explicitly, as an empty string if there is none, so that removing the picture or the tax
  // group reaches the server as a value.
  body[QStringLiteral("imageUrl")] = edited.imageUrl.value_or(QString());
  body[QStringLiteral("taxGroupId")] = edited.taxGroupId.value_or(QString());
  // A routine save leaves the stock record alone: the count and the alert go
  // only when changed here, so a sale booked meanwhile is never undone.
  body.remove(QStringLiteral("stock"));
  body.remove(QStringLiteral("minStockAlert"));
  if (stockChanged) {
    body[QStringLiteral("stock")] = count;
    for (auto it = stockReason.begin(); it != stockReason.end(); ++it) body[it.key()] = it.value();
  }
  if (alertChanged) body[QStringLiteral("minStockAlert")] = alert;

  PosProducts api(services.transport(), &services.api<BillingStores>().cache());
  const QString productId = product_.id.value_or(QString());
  Task<ApiReply> update = api.updateProductReply(productId, body);
  const ApiReply updated = co_await update;
  // If the product itself was not saved, none of the size and add-on calls are made. The drafts
  // stay as typed, so the person can correct them and try again.
  if (!updated.answered || !rec::present(updated.data)) {
    ui.notify(NoticeKind::Error, productSaveFailure(updated));
    if (self) {
      saving_ = false;
      emit changed();
    }
    co_return false;
  }
  // Set as soon as the product is saved, whatever becomes of the later steps, because the server's
  // copy differs from now on.
  if (self) changedOnServer_ = true;

  // Copies of what the remaining calls need: the editor may close meanwhile.
  const QList<SizeDraft> sizes = sizesMode_ ? sizes_ : QList<SizeDraft>{};
  const QList<AddonDraft> addons = addons_;
  const POSProduct stored_product = product_;
  const bool sizesMode = sizesMode_;
  // From here on a failed call does not stop the rest: it is counted, and one notice at the end
  // gives the number.
  int failures = 0;
  // Maps the row key of a size just added to its new server id, which the default switch needs
  // when a new size is to be the default.
  QHash<QString, QString> createdIds;
  for (const auto& s : sizes) {
    if (!s.id) {
      // Added as not default even if its row is marked. The switch below moves the mark after the
      // sizes have been gone through.
      Task<Answer> add = api.addVariant(productId, QJsonObject{{"name", s.name.trimmed()},
                                                               {"sellingPrice", toMinor(s.price)},
                                                               {"costPrice", toMinor(s.cost)},
                                                               {"unit", s.unit},
                                                               {"wholesalePrice", 0},
                                                               {"isActive", true},
                                                               {"isDefault", false}});
      const Answer a = co_await add;
      if (!isSuccess(a)) {
        ++failures;
        continue;
      }
      const QJsonValue data = a->toObject().value(u"data");
      if (data.isObject() && data.toObject().value(u"id").isString())
        createdIds.insert(s.key, data.toObject().value(u"id").toString());
      continue;
    }
    // Price, cost and unit of the stored default already went with the product's update, so only
    // its name may still need a call.
    if (storedDefault && s.id == storedDefault->id) {
      const QString storedName = s.original ? s.original->name : QString();
      const QString newName = s.name.trimmed();
      // The field shows the name as shownSizeName gives it, which may differ from the stored one.
      // Leaving that shown name alone is no rename.
      const bool same = newName == storedName || newName == shownSizeName(storedName);
      if (same) continue;
      Task<Answer> rename = api.updateVariant(*s.id, QJsonObject{{"name", newName}});
      const Answer renameAnswer = co_await rename;
      if (!isSuccess(renameAnswer)) ++failures;
      continue;
    }
    const qint64 price = toMinor(s.price), cost = toMinor(s.cost);
    // Skips the call for an untouched size. A missing price counts as 0 and a missing unit as
    // "pc", the same defaults sizeFrom filled in, so those gaps do not look like edits.
    const bool unchanged = s.original && s.original->name == s.name.trimmed() &&
                           s.original->sellingPrice.value_or(0) == price && s.original->costPrice.value_or(0) == cost &&
                           s.original->unit.value_or(QStringLiteral("pc")) == s.unit;
    if (unchanged) continue;
    Task<Answer> change = api.updateVariant(
        *s.id, QJsonObject{{"name", s.name.trimmed()}, {"sellingPrice", price}, {"costPrice", cost}, {"unit", s.unit}});
    const Answer changeAnswer = co_await change;
    if (!isSuccess(changeAnswer)) ++failures;
  }
  // The default switch: the new default first, then the old one let go.
  bool switchFailed = false;
  if (sizesMode) {
    for (const auto& s : sizes) {
      // Passes over unmarked rows and a marked one that is already the stored default, so no call
      // is made when the default has not moved.
      if (!s.isDefault || (s.original && s.original->isDefault)) continue;
      const QString id = s.id ? *s.id : createdIds.value(s.key);
      // The size meant to be the default has no id, because adding it failed or its answer carried
      // none. The old default then has to stay.
      if (id.isEmpty()) {
        ++failures;
        switchFailed = true;
        break;
      }
      Task<Answer> mark = api.updateVariant(id, QJsonObject{{"isDefault", true}});
      const Answer markAnswer = co_await mark;
      if (!isSuccess(markAnswer)) {
        ++failures;
        switchFailed = true;
        break;
      }
      // Reached only after the new default was accepted. Had that failed, the old one would keep
      // its mark.
      if (storedDefault && storedDefault->id) {
        Task<Answer> unmark = api.updateVariant(*storedDefault->id, QJsonObject{{"isDefault", false}});
        const Answer unmarkAnswer = co_await unmark;
        if (!isSuccess(unmarkAnswer)) ++failures;
      }
      break;
    }
  }
  QSet<QString> keptSizes;
  for (const auto& s : sizes)
    if (s.id) keptSizes.insert(*s.id);
  // Deletes the stored variants that no row refers to. This comes after the default switch, so
  // that a removed default goes only once another size has taken its place. In one-price mode no
  // rows were copied, so all but the default go.
  for (const auto& v : stored_product.productVariants) {
    if (!v.id || keptSizes.contains(*v.id)) continue;
    // The product must keep a default: with one price it carries the price, and after a failed
    // switch it is still the only one marked.
    if (v.isDefault && (!sizesMode || switchFailed)) continue;
    Task<Answer> remove = api.deleteVariant(*v.id);
    const Answer removeAnswer = co_await remove;
    if (refused(removeAnswer)) ++failures;
  }
  QSet<QString> keptAddons;
  for (const auto& a : addons)
    if (a.id) keptAddons.insert(*a.id);
  for (const auto& stored : stored_product.productAddons) {
    const QJsonValue id = stored.raw.value(u"id");
    const QString text = id.isString() ? id.toString() : id.isDouble() ? realText(id.toDouble()) : QString();
    if (text.isEmpty() || keptAddons.contains(text)) continue;
    Task<Answer> remove = api.deleteAddon(text);
    const Answer removeAnswer = co_await remove;
    if (refused(removeAnswer)) ++failures;
  }
  // Counts the named rows to give new add-ons their displayOrder. With a stored Cheese, a blank
  // row and a new Egg, Egg is sent with 1. Stored add-ons are counted but not renumbered.
  int position = 0;
  for (const auto& a : addons) {
    const QString name = a.name.trimmed();
    if (name.isEmpty()) continue;
    const qint64 price = tryParseDisplayAmountToMinorUnits(a.price, multiplier).value_or(0);
    if (!a.id) {
      Task<Answer> add = api.addAddon(
          productId, QJsonObject{{"name", name}, {"price", price}, {"isActive", true}, {"displayOrder", position}});
      const Answer addAnswer = co_await add;
      if (!isSuccess(addAnswer)) ++failures;
    } else {
      // The stored record is read with the same helpers that filled the draft, so a price kept as
      // text and one kept as a number both compare as minor units.
      const bool unchanged = a.original && addonName(*a.original) == name && addonPrice(a.original->value(u"price")) == price;
      if (!unchanged) {
        Task<Answer> change = api.updateAddon(*a.id, QJsonObject{{"name", name}, {"price", price}});
        const Answer changeAnswer = co_await change;
        if (!isSuccess(changeAnswer)) ++failures;
      }
    }
    ++position;
  }
  // Read back so that sizes and add-ons created above return with their server ids. Without those,
  // the next save would take them for new ones and add them again.
  Task<std::optional<POSProduct>> reload = api.getProduct(productId);
  std::optional<POSProduct> fresh;
  try {
    fresh = co_await reload;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  const POSProduct shown = fresh.value_or(edited);
  // The notice is shown even if the editor has been closed meanwhile, since the result still
  // matters to the person.
  if (failures == 0) ui.notify(NoticeKind::Success, QStringLiteral("Saved ") + shown.name);
  else
    ui.notify(NoticeKind::Error,
              QStringLiteral("Saved, but %1 change%2 did not go through").arg(failures).arg(failures == 1 ? "" : "s"));
  if (!self) co_return failures == 0;
  const int tab = tab_;
  // Refills the drafts and the baseline, also after partial failures, so that the editor shows the
  // product as read back and no longer counts as dirty.
  fill(shown);
  tab_ = tab;
  saving_ = false;
  emit changed();
  co_return failures == 0;
}

// True at once when there is nothing to lose. A dialog closed without an answer gives an empty
// value, which reads as false and keeps the editor open.
Task<bool> ProductEditorController::confirmDiscard() {
  if (!dirty()) co_return true;
  Task<QVariant> ask = services_.ui().showDialog(
      QStringLiteral("ConfirmDialog"), {{QStringLiteral("title"), QStringLiteral("Discard changes?")},
                                        {QStringLiteral("text"), QStringLiteral("Your edits to this product will be lost.")},
                                        {QStringLiteral("noLabel"), QStringLiteral("Keep editing")},
                                        {QStringLiteral("yesLabel"), QStringLiteral("Discard")}});
  const QVariant yes = co_await ask;
  co_return yes.toBool() == true;
}

Task<void> ProductEditorController::closeTask() {
  QPointer<ProductEditorController> self(this);
  Task<bool> ask = confirmDiscard();
  const bool go = co_await ask;
  // Does not close anything itself: whoever listens to the signal takes the editor away.
  if (self && go) emit self->closeRequested();
}

Task<void> ProductEditorController::deleteTask() {
  // Asks for the right again instead of relying on canDelete_, because the signed-in staff member
  // may have changed since the editor was opened. A product without an id has nothing to delete on
  // the server.
  if (!ProductPermissions::canDeleteProduct(services_.currentStaff()) || !product_.id) co_return;
  QPointer<ProductEditorController> self(this);
  AppServices& services = services_;
  Task<QVariant> ask = services.ui().showDialog(
      QStringLiteral("ConfirmDialog"),
      {{QStringLiteral("title"), QStringLiteral("Delete ") + product_.name + QStringLiteral("?")},
       {QStringLiteral("text"), QStringLiteral("It will be removed from your catalog. This can't be undone.")},
       {QStringLiteral("yesLabel"), QStringLiteral("Delete")}});
  const QVariant yes = co_await ask;
  if (!self || yes.toBool() != true) co_return;
  PosProducts api(services.transport(), &services.api<BillingStores>().cache());
  Task<Answer> call = api.deleteProduct(*product_.id);
  const Answer answer = co_await call;
  // On a refusal the editor stays open with its drafts, and the server's message is shown if there
  // is one.
  if (!ProductPermissions::isSuccessResponse(answer)) {
    services.ui().notify(NoticeKind::Error, ProductPermissions::extractErrorMessage(
                                                answer, QStringLiteral("Could not delete the product")));
    co_return;
  }
  services.ui().notify(NoticeKind::Success, QStringLiteral("Product deleted"));
  if (!self) co_return;
  // Both flags are set before the signal, so that its receiver can already read them when it
  // closes the editor. Unlike closeTask, this path does not ask about unsaved edits, as the
  // product they belong to is gone.
  changedOnServer_ = true;
  deleted_ = true;
  emit closeRequested();
}

}  // namespace rv
