/*
 * Runs the product details dialog: it shows one product of a list, steps through the others, and
 * edits, duplicates or switches the one shown. What is displayed comes from shown(), which picks
 * the new copy or the list entry and prefers a newer version held in overrides_. Changes to an
 * existing product pass through apply(), which stores that version, refreshes the tabs and informs
 * the caller. The tab controllers belong to one product id and are replaced when it changes.
 * Server calls and dialogs are awaited in coroutines, and viewProductTask() keeps the controller
 * until its dialog closes.
 */
#include "products/product_details_controller.h"

#include <QJsonArray>

#include "db/main_db.h"
#include "models/business_terms.h"
#include "posapi/api_reply.h"
#include "posapi/pos_catalogue.h"
#include "products/product_details_rules.h"
#include "products/product_details_tabs.h"
#include "products/product_editor_controller.h"
#include "products/product_rules.h"
#include "services/auth_repository.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

using product_details::plainFailure;

ProductDetailsController::ProductDetailsController(AppServices& services, QList<POSCategory> categories,
                                                   POSProduct product, QList<POSProduct> list,
                                                   ProductDetailsCallbacks callbacks, QObject* parent)
    : QObject(parent), services_(services), categories_(std::move(categories)), list_(std::move(list)),
      callbacks_(std::move(callbacks)), eatery_(isEatery()) {
  // shown() indexes list_ without a check, so a product opened without a list becomes a list of
  // one.
  if (list_.isEmpty()) list_ = {product};
  position_ = 0;
  // Two missing ids would compare equal as optionals, so entries without an id are passed over.
  // For ids a, b, c and product b, position_ ends at 1.
  for (int i = 0; i < list_.size(); ++i)
    if (list_[i].id && list_[i].id == product.id) {
      position_ = i;
      break;
    }
  // A change of the signed-in member changes what may be done here.
  connect(&services_.auth(), &AuthRepository::sessionChanged, this, &ProductDetailsController::changed);
  refreshTabs();
}

ProductDetailsController::~ProductDetailsController() = default;

// The result refers into copy_, list_ or overrides_, so a caller that awaits or calls apply()
// needs its own copy first. Overrides are looked up for the new copy too, which is how an edit
// made to it right after duplicating becomes visible.
const POSProduct& ProductDetailsController::shown() const {
  const POSProduct& base = copy_ ? *copy_ : list_[position_];
  if (base.id) {
    const auto it = overrides_.constFind(*base.id);
    if (it != overrides_.constEnd()) return *it;
  }
  return base;
}

QString ProductDetailsController::positionText() const {
  if (copy_) return QStringLiteral("New copy");
  // position_ counts from 0, so the first of three products reads "1 of 3"; a list of one shows no
  // position.
  if (list_.size() > 1) return QStringLiteral("%1 of %2").arg(position_ + 1).arg(list_.size());
  return {};
}

bool ProductDetailsController::canCreate() const { return ProductPermissions::canCreateProduct(services_.currentStaff()); }
bool ProductDetailsController::canUpdate() const { return ProductPermissions::canUpdateProduct(services_.currentStaff()); }

QString ProductDetailsController::initials() const { return nameInitials(shown().name); }
QColor ProductDetailsController::tintBackground() const { return nameTint(shown().name).first; }
QColor ProductDetailsController::tintForeground() const { return nameTint(shown().name).second; }

QString ProductDetailsController::categoryName() const {
  const POSProduct& p = shown();
  // Without this check a product with no category would match a category that has no id, since two
  // empty optionals are equal.
  if (!p.categoryId) return {};
  for (const POSCategory& c : categories_)
    if (c.id == p.categoryId) return c.name;
  return {};
}

QColor ProductDetailsController::categoryColor() const {
  const QString n = categoryName();
  return n.isEmpty() ? QColor() : nameTint(n).second;
}

QString ProductDetailsController::optionsText() const {
  const auto n = shown().productVariants.size();
  // Zero variants and one variant both read as a single price; the count appears from two upwards.
  return n < 2 ? QStringLiteral("Single price") : QStringLiteral("%1 options").arg(n);
}

QString ProductDetailsController::barcodeText() const {
  const QString code = shown().resolvedBarcode();
  if (eatery_ && code.isEmpty()) return {};
  return code.isEmpty() ? QStringLiteral("No barcode") : code;
}

bool ProductDetailsController::tracks(const POSProduct& p) const {
  // The shop default is read only while the database is open; when it is closed, false is passed
  // as the default.
  return products::tracksStock(p, DB::isOpen() && MainDB::inventoryEnabledByDefault());
}

bool ProductDetailsController::stockTabOffered() const { return !eatery_ || tracks(shown()); }

QObject* ProductDetailsController::overview() const { return overview_; }
QObject* ProductDetailsController::sales() const { return sales_; }
QObject* ProductDetailsController::stock() const { return stock_; }

void ProductDetailsController::refreshTabs() {
  const POSProduct& p = shown();
  const QString id = p.id.value_or(QString());
  // The same product again, for example after apply(), keeps its tab controllers and whatever they
  // have loaded; only the overview gets the new data. tabsMade_ is needed because a first product
  // without an id has the same empty key as the initial tabsFor_.
  if (tabsMade_ && id == tabsFor_) {
    if (overview_) overview_->setProduct(p, tracks(p));
    selectTab(tab_);  // a tab chosen before may be offered now (stock tracking turned on)
    return;
  }
  tabsMade_ = true;
  tabsFor_ = id;
  // deleteLater() puts the deletion off until control is back in the event loop, so a tab whose
  // signal led here is not destroyed in the middle of its own call.
  for (QObject* old : {static_cast<QObject*>(overview_), static_cast<QObject*>(sales_), static_cast<QObject*>(stock_)})
    if (old) old->deleteLater();
  overview_ = new ProductOverviewController(services_, p, categoryName(), eatery_, tracks(p), this);
  overview_->start();
  // The sales and stock tabs load when they are first shown.
  sales_ = nullptr;
  stock_ = nullptr;
  selectTab(tab_);
  emit tabsChanged();
  emit changed();
}

void ProductDetailsController::selectTab(int tab) {
  if (tab < 0 || tab > 2) return;
  // tab_ remembers what was asked for, while shownTab() says what is displayed. Creation below
  // follows the latter, so a tab that is not offered loads nothing, yet the choice survives until
  // it is offered.
  tab_ = tab;
  const int showing = shownTab();
  if (showing == 1 && !sales_) {
    sales_ = new ProductSalesController(services_, shown(), this);
    sales_->start();
    emit tabsChanged();
  }
  if (showing == 2 && !stock_) {
    stock_ = new StockHistoryController(services_, shown(), this);
    stock_->loadMore();
    emit tabsChanged();
  }
  emit changed();
}

void ProductDetailsController::go(int step) {
  // A new copy is not part of the list, so there is no neighbour to step to.
  if (copy_) return;
  const int next = position_ + step;
  if (next < 0 || next >= list_.size()) return;
  position_ = next;
  refreshTabs();
}

bool ProductDetailsController::handleKey(int key, bool textFieldFocused) {
  if (textFieldFocused) return false;
  if (key == Qt::Key_E) {
    if (!canUpdate()) return false;
    startEdit(0);
    return true;
  }
  // Up and K are reported as handled even on the first product, and likewise Down and J on the
  // last, so the key does not travel on to something else. E without the right to update is left
  // unhandled.
  if (key == Qt::Key_Up || key == Qt::Key_K) {
    if (!copy_ && position_ > 0) go(-1);
    return true;
  }
  if (key == Qt::Key_Down || key == Qt::Key_J) {
    if (!copy_ && position_ < list_.size() - 1) go(1);
    return true;
  }
  return false;
}

void ProductDetailsController::apply(const POSProduct& p) {
  if (p.id) {
    // list_ keeps the product as it was loaded; the newer version lies over it by id, so stepping
    // away and back still shows the change. A product without an id is not stored, but the caller
    // is told of it all the same.
    QHash<QString, POSProduct> next = overrides_;
    next.insert(*p.id, p);
    overrides_ = std::move(next);
  }
  refreshTabs();
  if (callbacks_.onChanged) callbacks_.onChanged(p);
}

Task<void> ProductDetailsController::startEditTask(int editorTab, QString openAt) {
  if (!canUpdate()) co_return;
  QPointer<ProductDetailsController> self(this);
  // The editor is a child of this controller and dies with it, so after the dialog self is checked
  // before guard. It receives shown(), which after a duplication is the new copy.
  auto* editor = new ProductEditorController(services_, categories_, shown(), this);
  QPointer<ProductEditorController> guard(editor);
  editor->start();
  editor->setTab(editorTab);
  editor->setOpenAt(openAt);
  Task<QVariant> shownDialog = services_.ui().showDialog(
      QStringLiteral("ProductEditorDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(editor)}});
  (void)co_await shownDialog;
  if (!self) co_return;
  if (guard) {
    // Deletion is tested first, since a deleted product must not be put back through apply(). When
    // the editor has no id to report, the id of the product shown here is used.
    if (guard->deletedProduct()) {
      closeAfterEdit_ = true;
      if (callbacks_.onDeleted) callbacks_.onDeleted(guard->product().id.value_or(productId()));
    } else if (guard->changedOnServer()) {
      apply(guard->product());
    }
    guard->deleteLater();
  }
  if (closeAfterEdit_) emit closeRequested();
}

Task<void> ProductDetailsController::setOnBillingTask(bool active) {
  // A copy, not a reference: apply() below replaces the stored version, and this one is needed to
  // undo the switch.
  const POSProduct before = shown();
  if (!before.id) co_return;
  POSProduct changedCopy = before;
  changedCopy.isActive = active;
  apply(changedCopy);  // the switch follows the click at once
  QPointer<ProductDetailsController> self(this);
  QJsonObject body;
  body.insert(QStringLiteral("isActive"), active);
  const auto answer = co_await services_.api<PosProducts>().updateProduct(*before.id, body);
  if (!self) co_return;
  if (!answer) {
    // Undoing also goes through apply(), so the caller, already told of the new state, hears of
    // the old one again.
    apply(before);
    services_.ui().notify(NoticeKind::Error, QStringLiteral("Could not update ") + before.name);
  }
}

Task<void> ProductDetailsController::trackStockTask() {
  const POSProduct p = shown();
  if (!p.id || trackingStock_) co_return;
  trackingStock_ = true;
  emit changed();
  QString failure;
  try {
    const QStringList ids{*p.id};
    (void)co_await services_.api<PosProducts>().setInventoryMode(ids, QStringLiteral("track"));
  } catch (const TaskAbandoned&) {
    // An abandoned task is no failure to report; without this clause the catch-all below would
    // swallow it and the code would carry on.
    throw;
  } catch (...) {
    failure = plainFailure(failureText(std::current_exception()));
  }
  trackingStock_ = false;
  if (failure.isEmpty()) {
    POSProduct tracked = p;
    tracked.inventoryMode = QStringLiteral("track");
    apply(tracked);
    services_.ui().notify(NoticeKind::Info, QStringLiteral("Stock tracking is on. Set the current count."));
  } else {
    services_.ui().notify(NoticeKind::Error, failure);
  }
  emit changed();
}

Task<void> ProductDetailsController::duplicateTask() {
  if (duplicating_) co_return;
  duplicating_ = true;
  emit changed();
  QString failure;
  std::optional<POSProduct> made;
  try {
    made = co_await duplicateProduct(shown());
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = plainFailure(failureText(std::current_exception()));
  }
  duplicating_ = false;
  if (made) {
    // From here shown() returns the copy. Its different id makes refreshTabs() build new tabs, and
    // startEdit() then opens the editor on the copy rather than on the source.
    copy_ = *made;
    refreshTabs();
    if (callbacks_.onCreated) callbacks_.onCreated(*made);
    services_.ui().notify(NoticeKind::Success, QStringLiteral("Created ") + made->name);
    startEdit(0);
  } else {
    services_.ui().notify(NoticeKind::Error, failure);
  }
  emit changed();
}

namespace {

// Strict on purpose of counting: a missing answer, a non-object, or a success of 1 or "true" does
// not pass, only the JSON value true.
bool answeredSuccess(const Answer& a) {
  return a && a->isObject() && a->toObject().value(u"success") == QJsonValue(true);
}

// A whole number from a JSON number or its text; none otherwise.
std::optional<qint64> wholeOf(const QJsonValue& v) {
  // 12.0 gives 12 and 12.5 gives none; as text, " 12 " gives 12 and "12.5" gives none, because
  // toLongLong() takes whole numbers only.
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == std::floor(d)) return qint64(d);
    return std::nullopt;
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Keeps the key in the body with an explicit null, where leaving it out would not say that the
// value is empty.
QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(double(*v)) : QJsonValue(QJsonValue::Null); }

}  // namespace

// The source is taken by value so that it outlives the many awaits here, whatever product is shown
// meanwhile. The order is fixed by the ids: the product is created first, its answer supplies the
// id for variants and add-ons, and a last read collects the result.
Task<POSProduct> ProductDetailsController::duplicateProduct(POSProduct source) {
  PosProducts& api = services_.api<PosProducts>();
  const std::optional<POSProductVariant> d = source.defaultVariant();
  QJsonObject metadata = source.metadata;
  // The barcode and stock entries are left out of the metadata, so the copy does not carry over
  // the source's code or count.
  metadata.remove(QStringLiteral("barcode"));
  metadata.remove(QStringLiteral("stock"));
  const QJsonObject body{
      {"name", source.name + QStringLiteral(" (copy)")},
      {"categoryId", orNull(source.categoryId)},
      {"price", double(d ? d->sellingPrice.value_or(0) : 0)},
      {"costPrice", d ? orNull(d->costPrice) : QJsonValue(QJsonValue::Null)},
      {"unit", d ? orNull(d->unit) : QJsonValue(QJsonValue::Null)},
      {"imageUrl", orNull(source.imageUrl)},
      {"taxGroupId", orNull(source.taxGroupId)},
      {"inventoryMode", source.inventoryMode},
      {"minStockAlert", double(products::minStockAlertOf(source))},
      {"metadata", metadata}};
  const Answer created = co_await api.addProduct(body);
  const ApiReply reply = ApiReply::from(created);
  QString newId;
  if (reply.data.isObject()) {
    const QJsonValue id = reply.data.toObject().value(u"id");
    // The id may arrive as text or as a number; 42 becomes "42". Anything else leaves it empty,
    // which counts as a failed creation below even if the answer reports success.
    newId = id.isString() ? id.toString() : (id.isDouble() ? QString::number(qint64(id.toDouble())) : QString());
  }
  if (!ProductPermissions::isSuccessResponse(created) || newId.isEmpty())
    throw ClientError(ProductPermissions::extractErrorMessage(created, QStringLiteral("Could not duplicate product")));
  POSProduct made = POSProduct::fromJson(reply.data.toObject());
  // The product exists from this point, so a refused variant or add-on is counted and reported at
  // the end instead of ending the copy.
  int failures = 0;
  const auto madeDefault = made.defaultVariant();
  if (d && madeDefault && madeDefault->id) {
    // The create call already carried price, cost and unit for the default variant; this adds its
    // name, wholesale price and any discount.
    QJsonObject v{{"name", d->name}, {"wholesalePrice", double(d->wholesalePrice.value_or(0))}};
    if (d->discountPrice) v["discountPrice"] = double(*d->discountPrice);
    const auto updated = co_await api.updateVariant(*madeDefault->id, v);
    if (!answeredSuccess(updated)) ++failures;
  }
  // D is the variant marked default, else the first one.
  qsizetype dIndex = -1;
  // With three variants and the second marked default, dIndex is 1 and the loop below adds the
  // first and third. With none marked it is 0, and with no variants it stays -1.
  if (d) {
    dIndex = 0;
    for (qsizetype i = 0; i < source.productVariants.size(); ++i)
      if (source.productVariants[i].isDefault) {
        dIndex = i;
        break;
      }
  }
  for (qsizetype i = 0; i < source.productVariants.size(); ++i) {
    const POSProductVariant& v = source.productVariants[i];
    if (i == dIndex || (d && d->id && v.id == d->id)) continue;
    QJsonObject b{{"name", v.name},
                  {"sellingPrice", double(v.sellingPrice.value_or(0))},
                  {"costPrice", double(v.costPrice.value_or(0))},
                  {"wholesalePrice", double(v.wholesalePrice.value_or(0))},
                  {"unit", v.unit.value_or(QStringLiteral("pc"))},
                  {"isActive", v.isActive},
                  {"isDefault", false}};
    if (v.discountPrice) b["discountPrice"] = double(*v.discountPrice);
    const auto added = co_await api.addVariant(newId, b);
    if (!answeredSuccess(added)) ++failures;
  }
  for (const POSProductAddon& a : source.productAddons) {
    const QJsonObject& raw = a.raw;
    const QString name = raw.value(u"name").toString();
    QJsonObject b{{"name", name.isEmpty() ? QStringLiteral("Add-on") : name},
                  {"price", double(wholeOf(raw.value(u"price")).value_or(0))},
                  {"isActive", raw.contains(u"isActive") ? raw.value(u"isActive").toBool(true) : true},
                  {"displayOrder", double(wholeOf(raw.value(u"displayOrder")).value_or(0))}};
    if (raw.contains(u"description") && !raw.value(u"description").isNull()) b["description"] = raw.value(u"description");
    const auto added = co_await api.addAddon(newId, b);
    if (!answeredSuccess(added)) ++failures;
  }
  if (failures > 0)
    services_.ui().notify(NoticeKind::Error,
                          QStringLiteral("Copy created, but %1 option(s) or add-on(s) did not copy").arg(failures));
  // The creation answer was parsed before the other variants and add-ons were sent, so the product
  // is read again; if that yields nothing, the earlier version is returned.
  const std::optional<POSProduct> again = co_await api.getProduct(newId);
  co_return again ? *again : made;
}

Task<void> viewProductTask(AppServices& services, QList<POSCategory> categories, ProductDetailsCallbacks callbacks,
                           POSProduct product, QList<POSProduct> list) {
  auto* details = new ProductDetailsController(services, std::move(categories), std::move(product), std::move(list),
                                               std::move(callbacks));
  // The controller has no parent, so this task deletes it after the dialog closes; the guard
  // covers the case that it was destroyed before then.
  QPointer<ProductDetailsController> guard(details);
  Task<QVariant> shownDialog = services.ui().showDialog(
      QStringLiteral("ProductDetailsDialog"), {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(details)}});
  (void)co_await shownDialog;
  if (guard) guard->deleteLater();
}

void viewProduct(AppServices& services, QList<POSCategory> categories, ProductDetailsCallbacks callbacks,
                 POSProduct product, QList<POSProduct> list) {
  // Returns without waiting for the dialog; the arguments are moved into the detached task, so the
  // caller's own objects need not outlive this call.
  viewProductTask(services, std::move(categories), std::move(callbacks), std::move(product), std::move(list)).detach();
}

}  // namespace rv
