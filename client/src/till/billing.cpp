/*
 * Runs the till's billing page: state_ holds the cart with its customer, table, notes and
 * discount, and publish() hands it to the layouts through scope_. Layout actions call back into
 * the methods here; the ones that need an answer await a dialog, change state_ and publish. Key
 * events of the watched window pass eventFilter, which tells a scanner's burst from a person's
 * typing; a scanned code joins a queue that sells one at a time. services_ must be set before
 * anything loads, and generation counters make an older load give way to a newer one.
 */
#include "till/billing.h"

#include <QKeyEvent>

#include <QColor>
#include <QGuiApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <cmath>
#include <utility>

#include "configs/tax_configs.h"
#include "theme/theme.h"
#include "till/checkout_controller.h"
#include "db/main_db.h"
#include "models/record_json.h"
#include "models/business_terms.h"
#include "services/billing_stores.h"
#include "services/till_printing.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/money.h"
#include "utils/ulid.h"

namespace rv {

namespace billing_detail {

// Caller ID counts the app as in the foreground unless it is hidden or suspended.
bool callerIdIsForeground() {
  // With no GUI application to ask, the answer is yes, so this check alone does not keep isIdle()
  // from being true.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return true;
  const auto state = QGuiApplication::applicationState();
  return state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
}

// Only a map that fromJson accepts becomes a customer. An answer of another type, or a map that
// makes it throw, gives nullopt, which the callers take as no choice made.
std::optional<POSCustomer> customerFromAnswer(const QVariant& answer) {
  if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
  try {
    return POSCustomer::fromJson(QJsonObject::fromVariantMap(answer.toMap()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The type is tested first because toString() also converts other types, so a byte array holding
// the same letters would pass without it.
bool isClearAnswer(const QVariant& answer) {
  return answer.typeId() == QMetaType::QString && answer.toString() == u"clear";
}

}  // namespace billing_detail

// ---- size picker ----

ProductVariantPicker::ProductVariantPicker(POSProduct product, QString currency, qint64 multiplier,
                                           std::function<void(POSProductVariant)> onAdd, QObject* parent)
    : QObject(parent),
      product_(std::move(product)),
      currency_(std::move(currency)),
      multiplier_(multiplier),
      onAdd_(std::move(onAdd)) {}

// Takes the first letters of at most two words: "iced green tea" gives "IG", and a blank name
// gives an empty text. Skipping empty parts matters, as at(0) must not be called on an empty word.
QString ProductVariantPicker::monogram() const {
  const QStringList words = product_.name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QString letters;
  for (int i = 0; i < words.size() && i < 2; ++i) letters += words.at(i).at(0);
  return letters.toUpper();
}

QVariantList ProductVariantPicker::rows() const {
  QVariantList rows;
  for (int i = 0; i < product_.productVariants.size(); ++i) {
    const auto& size = product_.productVariants.at(i);
    // The shown index counts from 1, while add() takes a row counted from 0. A size without a
    // selling price is listed at 0.
    rows.append(QVariantMap{
        {QStringLiteral("index"), i + 1},
        {QStringLiteral("name"), shownSizeName(size.name)},
        {QStringLiteral("priceText"),
         moneyWithCurrency(size.sellingPrice.value_or(0), currency_, multiplier_)}});
  }
  return rows;
}

QString ProductVariantPicker::statusText() const {
  return addedCount_ == 0 ? QStringLiteral("Tap a row to add · press 1–9 on keyboard") : statusText_;
}

// Nothing here closes the picker, so one dialog can add several sizes, or the same one again.
// After two taps on a size shown as Large the status reads "Added Large · 2 added". A row outside
// the list is ignored.
void ProductVariantPicker::add(int row) {
  if (row < 0 || row >= product_.productVariants.size()) return;
  const POSProductVariant size = product_.productVariants.at(row);
  if (onAdd_) onAdd_(size);
  ++addedCount_;
  statusText_ = QStringLiteral("Added %1 · %2 added").arg(shownSizeName(size.name)).arg(addedCount_);
  emit addedChanged();
}

// ---- billing ----

Billing::Billing(QObject* parent) : QObject(parent) {
  // The callbacks capture this without a guard. That holds because actions_ is created as a child
  // of this object and is deleted with it.
  BillingLayoutActions::Callbacks c;
  c.onAddProduct = [this](POSProduct p) { return addProduct(std::move(p)); };
  c.onSetQuantity = [this](QString id, double q) { setQuantity(id, q); };
  c.onSetPrice = [this](QString id, qint64 price) { setPrice(id, price); };
  c.onReplaceItem = [this](QString id, OrderItemModel line) { replaceItem(id, line); };
  c.onAppendItem = [this](OrderItemModel line) { appendItem(line); };
  c.onRemoveItem = [this](QString id) { removeItem(id); };
  c.onClearOrder = [this] { clearOrder(); };
  c.onPickCustomer = [this] { pickCustomer(); };
  c.onSetCustomer = [this](POSCustomer customer) { return setCustomer(std::move(customer)); };
  c.onSetDiscount = [this](qint64 amount, std::optional<double> percent) { setDiscount(amount, percent); };
  c.onEditNotes = [this] { return editNotes(); };
  c.onPickTable = [this] { pickTable(); };
  c.onSetOrderType = [this](OrderType t) { setOrderType(t); };
  c.onCheckout = [this] { checkout(); };
  c.productById = [this](QString id) -> std::optional<POSProduct> {
    // The catalogue is shared with the published snapshot and the grids: it is
    // read through a const view (here and below), or every tap would copy it.
    for (const auto& p : std::as_const(state_.products))
      if (p.id && *p.id == id) return p;
    return std::nullopt;
  };
  actions_ = new BillingLayoutActions(std::move(c), this);
  productsModel_ = new ProductListModel(this);
  scope_ = new BillingLayoutScope(actions_, productsModel_, this);
  heldKeysTimer_ = new QTimer(this);
  // One timer serves two waits: a person's keys held back over a dialog, and a recognised scan
  // whose Enter is still due. heldKeysTimeout() tells them apart by burstTaken_.
  heldKeysTimer_->setSingleShot(true);
  connect(heldKeysTimer_, &QTimer::timeout, this, &Billing::heldKeysTimeout);
}

// Passing null empties the functions in the current target, so it keeps no callbacks of a screen
// that is gone.
Billing::~Billing() { setCallerIdTarget(nullptr); }

// services_ is dereferenced unchecked, so callers must have tested it, or be reached only from
// code that has.
BillingStores& Billing::stores() { return services_->api<BillingStores>(); }

// services_ is stored before the signal and the reload, since both loads reach their stores
// through it. Setting the same pointer again does nothing, and null starts no load.
void Billing::setServices(AppServices* services) {
  if (services_ == services) return;
  services_ = services;
  emit servicesChanged();
  if (services_) reloadForHandOver();
}

void Billing::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  emit shownChanged();
}

// Changes to state_ reach the layouts only once this has run. isOnlineOrder is worked out afresh
// here, so no setter has to maintain it: notes that parse as online checkout details make the
// order online even while channel_ is "pos".
void Billing::publish() {
  state_.isOnlineOrder = channel_ == u"online" || OnlineOrderCheckoutDetails::parse(state_.notes).has_value();
  scope_->setData(state_);
  // The cart's own change reaches the layouts through the scope; the screen
  // loads another layout only when the configured one is no longer the same.
  BillingLayoutDefinition configured = BillingLayoutResolver::resolveConfigured();
  if (configured == layout_) return;
  layout_ = std::move(configured);
  emit layoutChanged();
}

// Starts two independent tasks, so the cart need not wait for the catalogue. Without services it
// does nothing; an order handed over that early stays in orderToEdit_ or tableOrder_ until
// setServices() calls this again.
void Billing::reloadForHandOver() {
  if (!services_) return;
  loadProducts().detach();
  loadInitialState().detach();
}

// Should an order to edit be waiting as well, loadInitialState() takes that one first.
void Billing::setTableOrder(std::optional<TableOrder> order) {
  tableOrder_ = std::move(order);
  reloadForHandOver();
}

void Billing::setOrderToEdit(std::optional<OrderModel> order) {
  orderToEdit_ = std::move(order);
  reloadForHandOver();
}

void Billing::startNewOrder(int orderType) {
  // The number is checked before the cast, with delivery taken as the highest order type; anything
  // outside 0 to delivery is ignored.
  if (orderType < 0 || orderType > int(OrderType::delivery) || !services_) return;
  TableOrder draft;
  const qint64 now = services_->clock().now().toMSecsSinceEpoch();
  // The clock's milliseconds serve as the draft's ID. Fields such as the bill number and token are
  // left unset, which is how loadInitialState() recognises a fresh draft.
  draft.id = QString::number(now);
  draft.createdAt = now;
  draft.orderType = OrderType(orderType);
  setTableOrder(draft);
}

// The old target is emptied before the new one is filled, so two targets never drive this screen
// together. The functions hold a QPointer and answer false once the screen is destroyed.
void Billing::setCallerIdTarget(CallerIdBillingTarget* target) {
  if (callerIdTarget_) *callerIdTarget_ = {};
  callerIdTarget_ = target;
  if (!callerIdTarget_) return;
  QPointer<Billing> self(this);
  callerIdTarget_->isIdle = [self] { return self && self->isIdle(); };
  callerIdTarget_->selectIfIdle = [self](POSCustomer c) { return self && self->selectIfIdle(c); };
  callerIdTarget_->preparePhoneOrder = [self] { return self && self->preparePhoneOrder(); };
}

// Makes up to the given number of attempts. An exception and an empty list both lead to another
// one, with a pause between attempts but none after the last: three attempts pause twice at most.
Task<void> Billing::loadProducts(int attempts, bool forceRefresh) {
  const int generation = ++catalogueGeneration_;
  catalogueLoading_ = true;
  catalogueError_.clear();
  emit catalogueChanged();
  bool failed = false;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      QList<POSProduct> products = co_await stores().cache().getProducts(std::nullopt, forceRefresh);
      // A newer call has begun meanwhile. This one leaves without touching the loading flag or the
      // products, which now belong to that call.
      if (generation != catalogueGeneration_) co_return;
      if (!products.isEmpty()) {
        state_.products = std::move(products);
        productsModel_->setProducts(state_.products);
        catalogueLoading_ = false;
        emit catalogueChanged();
        publish();
        co_return;
      }
    } catch (const TaskAbandoned&) {
      // Rethrown ahead of the general handler, which would otherwise log an abandoned task as a
      // failed load and try again.
      throw;
    } catch (...) {
      failed = true;
      DebugLog::write(QStringLiteral("Failed to load products (attempt %1): %2")
                          .arg(attempt)
                          .arg(failureText(std::current_exception())));
    }
    if (attempt < attempts) co_await delay(std::chrono::milliseconds(kCatalogueRetryMs));
    if (generation != catalogueGeneration_) co_return;
  }
  // Reached when no attempt brought products. Empty answers alone set no error text; it takes at
  // least one exception and no earlier catalogue to fall back on.
  catalogueLoading_ = false;
  // A failed load is said, never shown as an empty menu; the last catalogue stays usable.
  if (failed && state_.products.isEmpty()) catalogueError_ = QStringLiteral("Couldn't load products");
  emit catalogueChanged();
}

// Fills the screen from the first source present: an order to edit, then a table order, else a
// blank sale. The blank case resets the details only when no order is open, and leaves the cart
// lines alone.
Task<void> Billing::loadInitialState() {
  const int generation = ++stateGeneration_;
  if (orderToEdit_) {
    // A copy, because orderToEdit_ can be replaced or reset while the lookups below are awaited.
    const OrderModel order = *orderToEdit_;
    freshDraft_ = false;
    state_.items = order.items;
    state_.editingOrderId = order.id;
    state_.tableOrderId.reset();
    state_.notes = order.notes;
    channel_ = order.orderChannel.isEmpty() ? QStringLiteral("pos") : order.orderChannel;
    state_.deliveryPersonId = order.deliveryPersonId;
    state_.discountAmount = order.discountOverall;
    state_.discountPercent = order.discountPercent;
    state_.applyRounding = order.roundingApplied;
    state_.orderType = orderTypeOf(order.deliveryType);
    // Lines and amounts are published before the lookups, so the cart does not wait for the table
    // and customer stores.
    publish();

    std::optional<RestaurantTable> table;
    if (order.tableId && !order.tableId->isEmpty()) {
      table = co_await stores().tables().getTable(*order.tableId);
      if (!table) {
        RestaurantTable placeholder;
        placeholder.id = *order.tableId;
        placeholder.tableNumber = *order.tableId;
        table = placeholder;
      }
    }
    std::optional<POSCustomer> customer;
    // The customer is sought in steps: the stored record for the ID, else the order's name joined
    // to that ID, else the name alone when there is no ID, else the name in the online details of
    // the notes. An unknown ID without a name gives no customer.
    const QString name = order.customerName.value_or(QString());
    if (order.customerId && !order.customerId->isEmpty()) {
      customer = co_await stores().customers().getCustomer(*order.customerId);
      if (!customer && !name.isEmpty()) {
        POSCustomer c;
        c.fullName = name;
        c.id = *order.customerId;
        customer = c;
      }
    } else if (!name.isEmpty()) {
      POSCustomer c;
      c.fullName = name;
      customer = c;
    } else if (auto details = OnlineOrderCheckoutDetails::parse(order.notes); details && !details->customer.isEmpty()) {
      POSCustomer c;
      c.fullName = details->customer;
      customer = c;
    }
    // If another order was loaded during the lookups, writing now would put this order's table and
    // customer on that one.
    if (generation != stateGeneration_) co_return;
    state_.table = table;
    state_.customer = customer;
    publish();
    // The main window drops the handed order only once this screen holds it.
    QTimer::singleShot(0, this, [this] {
      orderToEdit_.reset();
      emit orderConsumed();
    });
    co_return;
  }
  if (tableOrder_) {
    const TableOrder t = *tableOrder_;
    // A fresh draft has no order, table, bill number, token or payment status, and is active and
    // unsettled. isIdle() then disregards its tableOrderId, so a sale just started can still take
    // a caller.
    freshDraft_ = !t.orderId && t.tableId.value_or(QString()).isEmpty() && t.billNo.isEmpty() && !t.tokenNumber &&
                  t.paymentStatus.isEmpty() && t.status == TableOrderStatus::active && !t.isSettled;
    channel_ = OnlineOrderCheckoutDetails::parse(t.notes) ? QStringLiteral("online") : QStringLiteral("pos");
    state_.items = t.items;
    state_.notes = t.notes;
    state_.deliveryPersonId = t.deliveryPersonId;
    state_.discountAmount = t.discount;
    state_.discountPercent = t.discountPercent;
    state_.applyRounding = t.roundingApplied;
    state_.orderType = t.orderType;
    state_.tableOrderId = t.id;
    // A table order keeps its own ID in tableOrderId, and editingOrderId is filled only if an
    // order already exists for it. The edit branch above does the reverse and clears tableOrderId.
    state_.editingOrderId = t.orderId;
    const QString name = t.customerName.value_or(QString());
    const QString phone = t.customerPhone.value_or(QString());
    // A phone number alone is enough to make a customer, whose name is then empty.
    if (!name.isEmpty() || !phone.isEmpty()) {
      POSCustomer c;
      c.fullName = name;
      c.id = t.customerId;
      c.phone = phone;
      state_.customer = c;
    } else {
      state_.customer.reset();
    }
    const QString tableId = t.tableId.value_or(QString());
    // An order without a table clears the one shown at once. A table ID is looked up in the queued
    // step below, which publishes again when it finds the table.
    if (tableId.isEmpty()) state_.table.reset();
    publish();
    // Queued so that the order is dropped, and its consumption announced, only after this task has
    // returned. With this as context the step does not run once the screen is destroyed, and
    // services_ is tested again because it may have changed by then.
    QTimer::singleShot(0, this, [this, tableId] {
      if (!tableId.isEmpty() && services_) {
        if (auto table = stores().tableDb().getTable(tableId)) {
          state_.table = table;
          publish();
        }
      }
      tableOrder_.reset();
      emit tableOrderConsumed();
    });
    co_return;
  }
  if (!state_.tableOrderId && !state_.editingOrderId) {
    state_.customer.reset();
    state_.notes.clear();
    state_.deliveryPersonId.reset();
    state_.discountAmount = 0;
    state_.discountPercent.reset();
    state_.applyRounding.reset();
    state_.orderType = OrderType::dineIn;
    state_.table.reset();
    publish();
  }
  co_return;
}

// ---- scanner ----

void Billing::watchScanner(QObject* window) {
  // Only one window is filtered at a time; the old filter is removed before the new one is
  // installed. Null just stops the watching.
  if (window == scannerWindow_) return;
  if (scannerWindow_) scannerWindow_->removeEventFilter(this);
  scannerWindow_ = window;
  if (window) window->installEventFilter(this);
}

namespace {
// A text input of the views (a text field, the scan bar, a text area).
bool isTextInput(const QObject* object) {
  // Goes by the properties rather than the class, so different kinds of text item qualify. The
  // text property must exist, since the scan code reads and restores it. Null gives false.
  return object && object->metaObject()->indexOfProperty("cursorPosition") >= 0 &&
         object->metaObject()->indexOfProperty("text") >= 0;
}
}  // namespace

// Returning true swallows the event, false lets it travel on. Keys being replayed by
// releaseHeldKeys() pass untouched, or they would be held back again. On the page characters are
// only recorded and still reach the focused field; over a dialog dialogKey() may hold them.
bool Billing::eventFilter(QObject* watched, QEvent* event) {
  if (watched != scannerWindow_ || releasingKeys_) return false;
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
    // A press is a person's: the keys they typed before it reach the dialog first.
    if (!heldKeys_.empty() && !burstTaken_) endBurst();
    return false;
  }
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  if (!shown_ || !services_) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Keys held back while a dialog was open go on in order even once it has
  // closed, and a scan begun over it (one that closes the size picker) ends as it began.
  if (services_->ui().dialogCount() > 0 || !heldKeys_.empty() || burstTaken_) return dialogKey(*key);
  if (event->type() != QEvent::KeyPress) return false;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return scannerEnter();
  // A key that types no character is no part of a code and does not break one:
  // a scanner presses Shift before every capital, in the middle of its burst
  // (Caps Lock and the other modifiers alike).
  if (key->text().isEmpty()) return false;
  // A printable character without Ctrl, Alt or Meta extends the burst. Any other key with text,
  // such as Backspace, Tab or Ctrl+C, empties the buffer, so what a person typed before it cannot
  // become part of a code.
  const bool typed = key->text().at(0).isPrint() &&
                     !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (typed) {
    scannerKey(key->text(), qint64(key->timestamp()));
  } else {
    scanBuffer_.clear();
    lastScanKeyMs_ = -1;
  }
  return false;
}

// Over a dialog a key is held until it is clear whose it is. Characters gather in scanBuffer_ with
// clones in heldKeys_. At the length of a code the clones are dropped and Enter delivers the scan;
// if a gap, another kind of key or the timer comes first, endBurst() replays them to the window.
bool Billing::dialogKey(const QKeyEvent& key) {
  const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
  if (key.type() == QEvent::KeyRelease) {
    // The Enter press that delivered a scan was swallowed, so its release is too; the dialog would
    // otherwise get a release without a press.
    if (enter && takeEnterRelease_) {
      takeEnterRelease_ = false;
      return true;
    }
    if (burstTaken_) return true;
    // A release follows its press, held or not.
    if (heldKeys_.empty()) return false;
    // A clone is kept because the original event is not ours and need not outlive this call.
    heldKeys_.emplace_back(static_cast<QKeyEvent*>(key.clone()));
    return true;
  }
  // An event without a time stamp is given the clock's time instead.
  const qint64 at = key.timestamp() > 0 ? qint64(key.timestamp()) : services_->clock().now().toMSecsSinceEpoch();
  // The time stamps tell where a burst ends, even when its keys are taken late.
  const bool inBurst = !scanBuffer_.isEmpty() && lastScanKeyMs_ >= 0 && at >= lastScanKeyMs_ &&
                       at - lastScanKeyMs_ <= kDialogKeyGapMs;
  // The earlier burst is closed before this key is handled, so its keys reach the dialog ahead of
  // this one.
  if (!inBurst) endBurst();
  if (enter) {
    const QString code = scanBuffer_;
    // The length is tested as well because a burst can begin on the page and end over a dialog:
    // the buffer is then long enough although burstTaken_ was never set.
    const bool scan = burstTaken_ || code.size() >= kScanInFieldMinLength;
    const bool noticed = burstNoticed_;
    // A plain Enter with nothing held goes straight to the dialog.
    if (!scan && heldKeys_.empty()) {
      endBurst();
      return false;
    }
    if (!scan) {
      // A few quick keys and Enter: a person's, sent on with it.
      heldKeys_.emplace_back(static_cast<QKeyEvent*>(key.clone()));
      endBurst();
      // The replay has already delivered a copy of this Enter, so the original must not follow.
      return true;
    }
    // Held keys and burstTaken_ are cleared before endBurst(), which would otherwise replay the
    // keys or report the scan as not taken. The code and the notice flag were copied above because
    // endBurst() wipes them.
    heldKeys_.clear();
    burstTaken_ = false;
    endBurst();
    takeEnterRelease_ = true;
    // After a notice that the scan was not taken, a late Enter does not sell it after all.
    if (!noticed) scanOverDialog(code);
    return true;
  }
  // Shift and Caps Lock keep their place among the held keys.
  if (key.text().isEmpty()) {
    if (burstTaken_) return true;
    // With nothing held there is no order to keep, so the key goes on at once.
    if (heldKeys_.empty()) return false;
    heldKeys_.emplace_back(static_cast<QKeyEvent*>(key.clone()));
    return true;
  }
  // Auto-repeat is excluded because a key held down repeats quickly and evenly, and could grow to
  // a code's length.
  const bool character = key.text().at(0).isPrint() && !key.isAutoRepeat() &&
                         !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!character) {
    // Backspace, Tab, Escape, a key held down, a shortcut: a person's key, after
    // the keys before it; a scan's own suffix goes with the scan.
    const bool taken = burstTaken_;
    endBurst();
    return taken;
  }
  // A burst that begins in the dialog has nothing of the page's to put back.
  if (scanBuffer_.isEmpty()) scanField_ = nullptr;
  scanBuffer_ += key.text();
  lastScanKeyMs_ = at;
  if (burstTaken_) {
    // Each further key of the scan restarts the wait for its Enter.
    heldKeysTimer_->start(kScanEnterWaitMs);
    return true;
  }
  heldKeys_.emplace_back(static_cast<QKeyEvent*>(key.clone()));
  if (scanBuffer_.size() >= kScanInFieldMinLength) {
    // A code's length at a scanner's pace: no person types so. None of it
    // reaches the dialog; its Enter delivers it.
    heldKeys_.clear();
    burstTaken_ = true;
    heldKeysTimer_->start(kScanEnterWaitMs);
  } else {
    heldKeysTimer_->start(kDialogKeyHoldMs);
  }
  return true;
}

void Billing::heldKeysTimeout() {
  if (!burstTaken_) {
    // No key followed in time: a person's keys, which go on.
    endBurst();
    return;
  }
  // A scan whose Enter did not come: it is not taken, which is said once; its
  // late keys (by their time stamps) still go nowhere.
  if (!burstNoticed_ && services_) services_->ui().notify(NoticeKind::Warning, QString::fromUtf8(kScanNotTaken));
  // burstTaken_ stays set, so late keys are still swallowed. This flag keeps endBurst() from
  // giving the notice again and dialogKey() from selling the code.
  burstNoticed_ = true;
}

// Closes the current burst: a recognised scan that never got its Enter is reported, and held keys
// are replayed. The fields are reset before the replay because sendEvent() runs the receivers at
// once, and they should find no burst under way.
void Billing::endBurst() {
  heldKeysTimer_->stop();
  if (burstTaken_ && !burstNoticed_ && services_)
    services_->ui().notify(NoticeKind::Warning, QString::fromUtf8(kScanNotTaken));
  scanBuffer_.clear();
  lastScanKeyMs_ = -1;
  burstTaken_ = false;
  burstNoticed_ = false;
  releaseHeldKeys();
}

void Billing::releaseHeldKeys() {
  heldKeysTimer_->stop();
  // The list is moved out first, so heldKeys_ is already empty while the receivers run.
  std::vector<std::unique_ptr<QKeyEvent>> keys = std::exchange(heldKeys_, {});
  if (!scannerWindow_) return;
  releasingKeys_ = true;
  // The guard lowers the flag however the loop ends. Left up, it would make eventFilter() ignore
  // the scanner from then on.
  const auto done = qScopeGuard([this] { releasingKeys_ = false; });
  for (auto& key : keys) {
    // A replayed key can close things, so the window is checked before each one; without it the
    // remaining keys are dropped.
    if (!scannerWindow_) break;
    QGuiApplication::sendEvent(scannerWindow_, key.get());
  }
}

void Billing::scannerKey(const QString& text, qint64 typedAtMs) {
  if (text.isEmpty() || !services_) return;
  // The event's own stamp is preferred, so a busy event loop does not stretch the gaps between a
  // scanner's keys. Without one the clock is used.
  const qint64 now = typedAtMs > 0 ? typedAtMs : services_->clock().now().toMSecsSinceEpoch();
  // A key from before the last one (another clock) starts a burst of its own too.
  if (lastScanKeyMs_ >= 0 && (now < lastScanKeyMs_ || now - lastScanKeyMs_ > kScannerGapMs)) scanBuffer_.clear();
  if (scanBuffer_.isEmpty()) {
    // A burst begins: remember where its characters go and what was there.
    QObject* focus = QGuiApplication::focusObject();
    scanField_ = isTextInput(focus) ? focus : nullptr;
    // The filter runs before the field receives the key, so this is the text before the code's
    // first character. scannerEnter() and scanOverDialog() put it back to remove the scanned
    // characters.
    scanFieldText_ = scanField_ ? scanField_->property("text").toString() : QString();
  }
  lastScanKeyMs_ = now;
  scanBuffer_ += text;
}

void Billing::scanOverDialog(const QString& code) {
  // The code's first keys went into a field of the page before the dialog came.
  if (scanField_) scanField_->setProperty("text", scanFieldText_);
  scanField_ = nullptr;
  handleScan(code);
}

// Makes way for a scan only if the one open dialog is a picker that adds to the cart. For any
// other dialog, or several, it returns false and the scan is refused.
bool Billing::closeCartPicker() {
  UiService& ui = services_->ui();
  if (ui.dialogCount() != 1) return false;
  const QString dialog = ui.dialogComponents().value(0);
  if (dialog != u"ProductVariantPickerDialog" && dialog != u"ProductPickerDialog") return false;
  // A dismissed dialog can still be listed while it closes. Remembering its ID keeps a second scan
  // from dismissing it twice, and that scan still gets true.
  if (closingPickerId_ != ui.topDialogId()) {
    closingPickerId_ = ui.topDialogId();
    ui.dismissDialog(closingPickerId_);
  }
  return true;
}

// Decides whether Enter ends a scan; true swallows it. With no text field focused, any code that
// is not blank counts. The buffer is emptied either way, so no later Enter can use it again.
bool Billing::scannerEnter() {
  const QString code = scanBuffer_;
  scanBuffer_.clear();
  lastScanKeyMs_ = -1;
  // A dialog over the page owns the keyboard: its Enter is its own.
  if (code.trimmed().isEmpty() || !services_ || services_->ui().dialogCount() > 0) return false;
  QObject* field = QGuiApplication::focusObject();
  const bool intoField = isTextInput(field);
  // Inside a field the burst must have begun in that same field and be long enough for a code.
  // Otherwise it is ordinary typing, and the field gets its Enter.
  if (intoField && (field != scanField_ || code.size() < kScanInFieldMinLength)) return false;
  if (intoField) field->setProperty("text", scanFieldText_);
  handleScan(code);
  return true;
}

namespace {
struct ScanMatch {
  POSProduct product;
  std::optional<POSProductVariant> size;  // the size the code names; none for the product's own code
};

// The size whose barcode is the code, whichever size it is, else the product
// whose own barcode is. Sizes go first: the catalogue copies the default
// size's code onto its product, and that code names the size.
std::optional<ScanMatch> findBarcode(const QList<POSProduct>& products, const QString& code) {
  // The code must come in trimmed, as only the stored barcode is trimmed here. If two sizes carry
  // the same code, the first in catalogue order wins.
  for (const auto& p : products)
    for (const auto& v : p.productVariants)
      if (v.barcode && v.barcode->trimmed() == code) return ScanMatch{p, v};
  for (const auto& p : products)
    if (p.resolvedBarcode() == code) return ScanMatch{p, std::nullopt};
  return std::nullopt;
}
}  // namespace

// Takes a scan in and sells the queue, one seller at a time. If B arrives while A awaits its
// lookup, B's task appends the code and returns at sellingScans_, and the loop in A's task sells B
// next.
Task<void> Billing::handleScanTask(QString rawCode) {
  const QString code = rawCode.trimmed();
  if (code.isEmpty() || !shown_ || !services_) co_return;
  if (services_->ui().dialogCount() > 0 && !closeCartPicker()) {
    // The dialog holds what the cashier is doing there; it stays as it was.
    services_->ui().notify(NoticeKind::Warning, QString::fromUtf8(kScanNotTaken));
    co_return;
  }
  DebugLog::write(QStringLiteral("Scanned: ") + code);
  // Each scan waits for the server's answer: a second scan waits for the
  // first, so the cart takes them in the order they came.
  pendingScans_.append(code);
  if (sellingScans_) co_return;
  sellingScans_ = true;
  // Lowers the flag on an exception too; otherwise later scans would queue up with nobody selling
  // them. The QPointer covers a screen destroyed while the task was waiting.
  const auto done = qScopeGuard([self = QPointer<Billing>(this)] {
    if (self) self->sellingScans_ = false;
  });
  while (!pendingScans_.isEmpty()) {
    // A picker that a scan closed has gone before the scan sells (its close
    // takes a moment; a few seconds at most, should its view never answer).
    for (int wait = 0; wait < kPickerCloseWaits; ++wait) {
      // Done as soon as the dismissed picker is no longer on top. Any change of the dialogs ends
      // one wait early, so the test is repeated after each.
      if (closingPickerId_ == 0 || services_->ui().topDialogId() != closingPickerId_) break;
      const bool changed = co_await waitForSignal(&services_->ui(), &UiService::dialogsChanged, kPickerCloseWaitMs);
      if (!changed && !services_) co_return;
    }
    // Forgotten before selling, since the sale may open a new picker that a later scan has to
    // close.
    closingPickerId_ = 0;
    const QString next = pendingScans_.takeFirst();
    co_await sellScanned(next);
  }
}

// Looks the code up in the catalogue held, then lets the server's present version of that product
// decide. If that leaves no match, the whole catalogue is fetched again. A product without an ID
// cannot be asked about and is sold as held.
Task<void> Billing::sellScanned(QString code) {
  std::optional<ScanMatch> match = findBarcode(state_.products, code);
  bool serverAnswered = false;
  if (match && match->product.id) {
    const QString productId = *match->product.id;
    const ProductNow now = co_await services_->api<PosProducts>().getProductNow(productId, kScanLookupTimeoutMs);
    if (now.answered) {
      serverAnswered = true;
      // The product as it is now (its prices, the size that holds the code),
      // or nothing when the code has left it.
      match.reset();
      // An answer without a product, or one whose codes no longer include this one, leaves no
      // match and leads to the refresh below.
      if (now.product) match = findBarcode({*now.product}, code);
    } else {
      DebugLog::write(QStringLiteral("Scan lookup had no answer; selling from the catalogue held: ") + code);
    }
  }
  if (!match) {
    // Not in the catalogue this till holds, or moved: the office may have given it since.
    const bool fresh = co_await refreshCatalogue();
    // A catalogue older than the server's answer would sell the product the code has left.
    if (fresh || !serverAnswered) match = findBarcode(state_.products, code);
  }
  // The screen may have been hidden during the lookups; the scan is then dropped rather than added
  // to a cart out of view.
  if (!shown_) co_return;
  if (!match) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Product not found"));
    co_return;
  }
  if (match->size) {
    // The code named one size, so no picker is needed even if the product has several.
    addVariant(match->product, *match->size);
  } else if (match->product.productVariants.size() >= 2 && !pendingScans_.isEmpty()) {
    // The scans after it would close its size picker at once: none opens.
    co_return;
  } else {
    // For a product with several sizes this lasts as long as its picker is open, and sellingScans_
    // stays set. The next scan queues its code and closes the picker, which ends this wait and
    // lets the loop go on.
    co_await addProduct(match->product);
  }
}

// One forced fetch for a scan, without the loading flag or error text of loadProducts(). True
// means a new list is in place; an empty list or a failure keeps the old one and gives false.
Task<bool> Billing::refreshCatalogue() {
  try {
    QList<POSProduct> fresh = co_await stores().cache().getProducts(std::nullopt, true);
    if (fresh.isEmpty()) co_return false;
    state_.products = std::move(fresh);
    productsModel_->setProducts(state_.products);
    emit catalogueChanged();
    publish();
    co_return true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Scan lookup could not refresh the catalogue: ") +
                    failureText(std::current_exception()));
  }
  co_return false;
}

// ---- caller ID ----

bool Billing::isIdle() const {
  // True only for an untouched sale on a visible screen with no dialog open, so an incoming call
  // cannot overwrite work. The order type is not looked at, and the ID of a fresh draft does not
  // count as work.
  if (!shown_ || !services_ || services_->ui().dialogCount() > 0) return false;
  if (!billing_detail::callerIdIsForeground()) return false;
  if (!state_.items.isEmpty()) return false;
  if (state_.tableOrderId && !freshDraft_) return false;
  if (state_.editingOrderId) return false;
  if (channel_ != u"pos") return false;
  if (state_.table || state_.customer || !state_.notes.isEmpty() || state_.deliveryPersonId) return false;
  return state_.discountAmount == 0 && !state_.discountPercent && !state_.applyRounding;
}

bool Billing::selectIfIdle(const POSCustomer& customer) {
  // Checked again at the moment of the change, because the cart may have been touched since a
  // caller last asked isIdle(). Once a customer is set the sale is no longer idle, so a second
  // call is refused.
  if (!isIdle()) return false;
  state_.orderType = OrderType::delivery;
  state_.customer = customer;
  publish();
  return true;
}

bool Billing::preparePhoneOrder() {
  if (!isIdle()) return false;
  // Only the order type changes, which isIdle() ignores, so selectIfIdle() can still fill in the
  // customer afterwards.
  state_.orderType = OrderType::delivery;
  publish();
  return true;
}

// ---- actions ----

void Billing::addVariant(const POSProduct& product, const POSProductVariant& size) {
  state_.items = calculateOrder(state_.items, product, size);
  publish();
}

// With no size or a single one the product is added at once. With two or more a picker opens, and
// each choice adds a line through its callback while this task waits for the dialog to end.
Task<void> Billing::addProduct(POSProduct product) {
  if (product.productVariants.size() < 2) {
    std::optional<POSProductVariant> only;
    if (product.productVariants.size() == 1) only = product.productVariants.first();
    state_.items = calculateOrder(state_.items, product, only);
    publish();
    co_return;
  }
  QPointer<Billing> self(this);
  auto* picker = new ProductVariantPicker(product, services_->settings().currency(),
                                          services_->settings().currencyMultiplier(),
                                          [self, product](POSProductVariant size) {
                                            if (self) self->addVariant(product, size);
                                          },
                                          this);
  co_await showPicker(QStringLiteral("ProductVariantPickerDialog"), picker);
}

Task<void> Billing::showPicker(QString dialog, QObject* picker) {
  // The picker goes with its dialog, however the dialog ends.
  const auto release = qScopeGuard([guarded = QPointer<QObject>(picker)] {
    if (guarded) guarded->deleteLater();
  });
  const QVariantMap props{{QStringLiteral("picker"), QVariant::fromValue(picker)}};
  co_await services_->ui().showDialog(dialog, props);
}

void Billing::setQuantity(const QString& lineId, double quantity) {
  // The server counts whole units; a fraction here would only fail at checkout.
  if (!std::isfinite(quantity) || quantity != std::trunc(quantity)) {
    if (services_) services_->ui().notify(NoticeKind::Error, QStringLiteral("Quantity must be a whole number."));
    return;
  }
  QList<OrderItemModel> lines;
  lines.reserve(state_.items.size());
  for (const auto& line : state_.items) {
    OrderItemModel next = line;
    if (line.id == lineId) {
      OrderItemModel::Changes c;
      c.quantity = quantity;
      next = line.copyWith(c);
    }
    // A quantity of 0 or less removes the line, so setting 0 works as a delete.
    if (next.quantity > 0) lines.append(next);
  }
  state_.items = lines;
  publish();
}

void Billing::setPrice(const QString& lineId, qint64 price) {
  for (auto& line : state_.items) {
    if (line.id != lineId) continue;
    OrderItemModel::Changes c;
    // The new price is also stored as the manual override. Tax and line total are emptied with it,
    // so figures worked out for the old price do not stay on the line.
    c.price = price;
    c.manualPriceOverride = price;
    c.unitTax = 0;
    c.lineTotal = 0;
    c.taxLines = QList<OrderItemTaxLine>{};
    line = line.copyWith(c);
  }
  publish();
}

void Billing::replaceItem(const QString& lineId, const OrderItemModel& replacement) {
  // The replacement goes in whole, with its own ID. If no line has the given ID the cart stays as
  // it is.
  for (auto& line : state_.items)
    if (line.id == lineId) line = replacement;
  publish();
}

void Billing::appendItem(const OrderItemModel& line) {
  state_.items.append(line);
  publish();
}

void Billing::removeItem(const QString& lineId) {
  state_.items.removeIf([&](const OrderItemModel& l) { return l.id == lineId; });
  publish();
}

void Billing::clearOrder() {
  QList<POSProduct> products = state_.products;
  // Assigning a new object resets the fields without naming them, so a field added later is
  // covered too. Only the catalogue is carried over, as it belongs to the till and not to the
  // sale.
  state_ = BillingLayoutData{};
  state_.products = std::move(products);
  channel_ = QStringLiteral("pos");
  freshDraft_ = true;
  publish();
}

Task<void> Billing::confirmClearOrderTask() {
  if (!services_) co_return;
  // An empty cart raises no question, yet customer, notes, table and discount are still cleared
  // below.
  if (!state_.items.isEmpty()) {
    // One tap used to empty a cart of twenty lines; a question costs one more.
    const int lines = int(state_.items.size());
    const QVariantMap question{
        {QStringLiteral("title"), QStringLiteral("Clear this sale?")},
        {QStringLiteral("text"), lines == 1 ? QStringLiteral("Its one line is removed from the cart.")
                                            : QStringLiteral("Its %1 lines are removed from the cart.").arg(lines)},
        {QStringLiteral("noLabel"), QStringLiteral("Keep")},
        {QStringLiteral("yesLabel"), QStringLiteral("Clear sale")}};
    const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ConfirmDialog"), question);
    // An answer that does not convert to true, an invalid one included, keeps the sale.
    if (!answer.toBool()) co_return;
  }
  clearOrder();
}

// An empty result can mean that nothing was chosen or that the customer was removed; cleared tells
// which, and may be null if the caller does not care. Without allowClear, a clear answer counts as
// no choice.
Task<std::optional<POSCustomer>> Billing::chooseCustomer(bool allowClear, bool* cleared) {
  if (cleared) *cleared = false;
  QVariantMap props;
  props.insert(QStringLiteral("allowClear"), allowClear);
  props.insert(QStringLiteral("allowAdd"), true);
  if (allowClear && state_.customer && state_.customer->id) props[QStringLiteral("selectedId")] = *state_.customer->id;
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("SelectCustomerDialog"), props);
  if (allowClear && billing_detail::isClearAnswer(answer)) {
    if (cleared) *cleared = true;
    co_return std::nullopt;
  }
  co_return billing_detail::customerFromAnswer(answer);
}

Task<void> Billing::pickCustomerTask() {
  // The customer of an online order is not changed from here.
  if (!services_ || state_.isOnlineOrder) co_return;
  bool cleared = false;
  const auto customer = co_await chooseCustomer(true, &cleared);
  if (cleared) state_.customer.reset();
  else if (customer) state_.customer = customer;
  else co_return;
  publish();
}

POSCustomer Billing::setCustomer(POSCustomer customer) {
  state_.customer = customer;
  publish();
  return customer;
}

void Billing::setDiscount(qint64 amount, std::optional<double> percent) {
  state_.discountAmount = amount;
  state_.discountPercent = percent;
  publish();
}

Task<void> Billing::editNotes() {
  if (!services_) co_return;
  QVariantMap props;
  props.insert(QStringLiteral("notes"), state_.notes);
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("OrderNotesDialog"), props);
  // Without a text answer the notes stay. An empty text does erase them, and publish() then judges
  // anew whether the order is online.
  if (answer.typeId() != QMetaType::QString) co_return;
  state_.notes = answer.toString().trimmed();
  publish();
}

Task<void> Billing::pickTableTask() {
  if (!services_) co_return;
  QVariantMap props;
  if (state_.table) props[QStringLiteral("selectedId")] = state_.table->id;
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("SelectTableDialog"), props);
  if (billing_detail::isClearAnswer(answer)) {
    state_.table.reset();
  } else if (answer.typeId() == QMetaType::QVariantMap) {
    try {
      // If fromMap throws, the assignment never happens and the earlier table stays.
      state_.table = RestaurantTable::fromMap(QJsonObject::fromVariantMap(answer.toMap()));
    } catch (const std::exception&) {
      co_return;
    }
  } else {
    co_return;
  }
  publish();
}

void Billing::setOrderType(OrderType type) {
  state_.orderType = type;
  publish();
}

Task<void> Billing::checkoutTask() {
  if (!services_) co_return;
  if (state_.items.isEmpty()) {
    services_->ui().notify(NoticeKind::Warning, QStringLiteral("No items in order"));
    co_return;
  }
  // A delivery needs a customer, so one is asked for before checkout unless the order is online.
  // Leaving that dialog without a choice stops the checkout with the cart unchanged.
  if (state_.orderType == OrderType::delivery && !state_.customer && !state_.isOnlineOrder) {
    const auto customer = co_await chooseCustomer(false, nullptr);
    if (!customer) co_return;
    state_.customer = customer;
    publish();
  }
  openCheckout();
}

// Expects services_ to be set, which checkoutTask() has checked by then. The inputs are filled
// from the cart as it stands now, and the QPointer lets the checkout finish even if this screen
// has gone.
void Billing::openCheckout() {
  CheckoutInputs inputs;
  inputs.items = state_.items;
  inputs.editingOrderId = state_.editingOrderId;
  inputs.applyRounding = state_.applyRounding;
  inputs.deliveryPersonId = state_.deliveryPersonId;
  inputs.discountPercent = state_.discountPercent;
  inputs.discountAmount = state_.discountAmount;
  inputs.notes = state_.notes;
  inputs.channel = channel_;
  inputs.tableOrderId = state_.tableOrderId;
  inputs.customer = state_.customer;
  inputs.orderType = state_.orderType;
  inputs.table = state_.table;
  QPointer<Billing> self(this);
  // The dialog lives on its own; the cart is cleared when its checkout completes.
  openCheckoutDialog(*services_, std::move(inputs), [self] {
    if (!self) return;
    self->clearOrder();
    emit self->checkoutCompleted();
  }).detach();
}

}  // namespace rv

namespace rv {

// ---- add-on picker ----

AddonPicker::AddonPicker(OrderItemModel line, POSProduct product, Apply onApply, QObject* parent)
    : QObject(parent), line_(std::move(line)), product_(std::move(product)), onApply_(std::move(onApply)) {
  // Starts from the add-ons the line already has, so those tiles show as selected. Changes stay in
  // the picker until apply().
  prices_ = line_.kotOptions;
  names_ = line_.kotOptionNames;
  // For a line of several items the split starts switched on, so by default only one of them gets
  // the new add-ons.
  splitOne_ = line_.quantity > 1;
}

QString AddonPicker::splitText() const {
  return QStringLiteral("Apply to only 1 item (Split from %1)").arg(qint64(std::trunc(line_.quantity)));
}

QList<AddonPicker::Addon> AddonPicker::addons() const {
  QList<Addon> out;
  for (const auto& a : product_.productAddons) {
    Addon addon;
    addon.name = a.raw.value(u"name").toVariant().toString();
    const QJsonValue id = a.raw.value(u"id");
    // An add-on without an ID goes by its name. A numeric ID becomes text, so 12 is kept as "12",
    // the form used as key in prices_ and names_.
    addon.id = id.isUndefined() || id.isNull() ? addon.name : id.toVariant().toString();
    addon.price = rec::amount(a.raw.value(u"price"));
    out.append(addon);
  }
  return out;
}

QVariantList AddonPicker::tiles() const {
  QVariantList out;
  for (const auto& a : addons())
    out.append(QVariantMap{{QStringLiteral("id"), a.id},
                           {QStringLiteral("name"), a.name},
                           {QStringLiteral("price"), a.price},
                           {QStringLiteral("selected"), prices_.contains(a.id)}});
  return out;
}

// Adds or removes the ID in both maps together, since the two must hold the same keys. A chosen
// add-on can be removed even if the product no longer lists it; an unknown ID adds nothing.
void AddonPicker::toggle(const QString& id) {
  if (prices_.contains(id)) {
    prices_.remove(id);
    names_.remove(id);
  } else {
    for (const auto& a : addons()) {
      if (a.id != id) continue;
      prices_[id] = a.price;
      names_[id] = a.name;
      break;
    }
  }
  emit changed();
}

void AddonPicker::apply() {
  // Only the first call counts. A second one with the split on would take another item off the
  // line.
  if (applied_) return;
  applied_ = true;
  if (onApply_) onApply_(prices_, names_, splitOne_ && line_.quantity > 1);
}

// ---- discount, quantity and add-on dialogs ----

Task<void> Billing::editDiscountTask() {
  if (!services_) co_return;
  QVariantMap props;
  props.insert(QStringLiteral("currencyCode"), services_->settings().currency());
  if (state_.discountPercent) {
    props.insert(QStringLiteral("percentMode"), true);
    QString text = realText(*state_.discountPercent);
    // A whole percentage gets a decimal, so "10" is offered as "10.0" while "7.5" stays as it is.
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    props.insert(QStringLiteral("text"), text);
  } else {
    props.insert(QStringLiteral("percentMode"), false);
    // No discount shows as an empty field rather than as a zero to delete first.
    props.insert(QStringLiteral("text"), state_.discountAmount > 0
                                             ? amountFieldText(state_.discountAmount,
                                                               services_->settings().currencyMultiplier())
                                             : QString());
  }
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("DiscountDialog"), props);
  if (billing_detail::isClearAnswer(answer) || (answer.typeId() == QMetaType::QString && answer.toString() == u"remove")) {
    setDiscount(0, std::nullopt);
    co_return;
  }
  if (answer.typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap m = answer.toMap();
  const QString text = m.value(QStringLiteral("text")).toString();
  if (m.value(QStringLiteral("percentMode")).toBool()) {
    bool ok = false;
    const double p = text.trimmed().toDouble(&ok);
    // A percentage is stored with amount 0, and an amount without a percentage, so the two kinds
    // never apply together from this dialog. Text that is not a number gives 0.
    setDiscount(0, ok ? p : 0);
  } else {
    setDiscount(tryParseDisplayAmountToMinorUnits(text, services_->settings().currencyMultiplier()).value_or(0),
                std::nullopt);
  }
}

Task<void> Billing::editPriceTask(QString lineId) {
  if (!services_) co_return;
  if (!PriceDiscountConfigs::allowManualPriceChange()) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Manual price change is not allowed"));
    co_return;
  }
  const auto it = std::find_if(state_.items.cbegin(), state_.items.cend(),
                               [&](const OrderItemModel& l) { return l.id == lineId; });
  // The iterator is used only before the dialog opens. The cart can change while it is up, so
  // setPrice() finds the line again by its ID.
  if (it == state_.items.cend()) co_return;
  const qint64 multiplier = services_->settings().currencyMultiplier();
  QVariantMap props;
  props.insert(QStringLiteral("price"), amountFieldText(it->price, multiplier));
  props.insert(QStringLiteral("currencyCode"), services_->settings().currency());
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("UpdatePriceDialog"), props);
  if (answer.typeId() != QMetaType::QString) co_return;
  const auto price = tryParseDisplayAmountToMinorUnits(answer.toString(), multiplier);
  // A price of 0 is allowed; a negative or unreadable one leaves the line as it was.
  if (!price || *price < 0) co_return;
  setPrice(lineId, *price);
}

// The open database is tested first, so isEatery() is not called without one.
bool Billing::eatery() const { return DB::isOpen() && isEatery(); }

void Billing::openDrawer() {
  if (services_) services_->api<ReportPrinting>().openDrawer().detach();
}

bool Billing::productHasAddons(const QString& productId) const {
  for (const auto& p : state_.products)
    if (p.id && *p.id == productId) return !p.productAddons.isEmpty();
  return false;
}

QString Billing::openOrderNumber() {
  if (!services_) return {};
  // The order being edited comes before the table order. With neither, with an order not found or
  // with one still called "Draft", the result is empty.
  const std::optional<QString> id = state_.editingOrderId ? state_.editingOrderId : state_.tableOrderId;
  if (!id) return {};
  const auto order = stores().tableOrders().getOrder(*id);
  if (!order) return {};
  const QString number = order->displayNumber();
  return number == u"Draft" ? QString() : number;
}

Task<void> Billing::searchProductTask() {
  if (!services_) co_return;
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("ProductPickerDialog"));
  if (answer.typeId() != QMetaType::QString) co_return;
  const QString id = answer.toString();
  for (const auto& p : std::as_const(state_.products)) {
    if (!p.id || *p.id != id) continue;
    co_await addProduct(p);
    // Returning right away matters: a reload may have replaced state_.products while the picker
    // was open, and the loop must not walk on through the old list. addProduct() works on its own
    // copy.
    co_return;
  }
}

Task<void> Billing::editQuantityTask(QString lineId) {
  if (!services_) co_return;
  const auto it = std::find_if(state_.items.cbegin(), state_.items.cend(),
                               [&](const OrderItemModel& l) { return l.id == lineId; });
  if (it == state_.items.cend()) co_return;
  QVariantMap props;
  props.insert(QStringLiteral("quantity"), it->quantity);
  props.insert(QStringLiteral("unit"), it->unit);
  const QVariant answer = co_await services_->ui().showDialog(QStringLiteral("UpdateQuantityDialog"), props);
  bool ok = false;
  const double quantity = answer.toDouble(&ok);
  // Written as !(quantity > 0) so that NaN is refused along with zero and negatives. Lines are
  // therefore not removed through this dialog, and setQuantity() still turns down fractions.
  if (!answer.isValid() || !ok || !(quantity > 0)) co_return;
  setQuantity(lineId, quantity);
}

Task<void> Billing::editAddonsTask(QString lineId) {
  if (!services_) co_return;
  const auto it = std::find_if(state_.items.cbegin(), state_.items.cend(),
                               [&](const OrderItemModel& l) { return l.id == lineId; });
  if (it == state_.items.cend()) co_return;
  const OrderItemModel line = *it;
  // If the catalogue no longer has the product, the picker gets an empty one. The callback passes
  // the line's ID, so the line is looked up anew when the choice is applied.
  POSProduct product;
  for (const auto& p : std::as_const(state_.products))
    if (p.id && *p.id == line.productId) product = p;
  QPointer<Billing> self(this);
  auto* picker = new AddonPicker(line, product,
                                 [self, lineId](QMap<QString, qint64> prices, QMap<QString, QString> names, bool split) {
                                   if (self) self->applyAddons(lineId, prices, names, split);
                                 },
                                 this);
  co_await showPicker(QStringLiteral("AddonPickerDialog"), picker);
}

void Billing::applyAddons(const QString& lineId, const QMap<QString, qint64>& prices,
                         const QMap<QString, QString>& names, bool splitOne) {
  for (int i = 0; i < state_.items.size(); ++i) {
    // A copy, because the entry in the list is overwritten below and the old values are needed
    // again for the split-off line.
    const OrderItemModel line = state_.items.at(i);
    if (line.id != lineId) continue;
    // Splitting one item off a line of 3 leaves 2 with their old add-ons and appends a line of 1
    // with the new ones. The quantity is tested on the present cart, so a line that has dropped to
    // 1 is changed whole.
    if (splitOne && line.quantity > 1) {
      OrderItemModel::Changes rest;
      rest.quantity = line.quantity - 1;
      state_.items[i] = line.copyWith(rest);
      OrderItemModel::Changes one;
      // The split-off line needs an ID of its own: edits find lines by ID, and a shared one would
      // change both.
      one.id = uuid();
      one.quantity = 1;
      one.kotOptions = prices;
      one.kotOptionNames = names;
      state_.items.append(line.copyWith(one));
    } else {
      OrderItemModel::Changes c;
      c.kotOptions = prices;
      c.kotOptionNames = names;
      state_.items[i] = line.copyWith(c);
    }
    break;
  }
  publish();
}

}  // namespace rv
