/*
 * Feeds a board of pickup and delivery orders that merges the POS orders held by the table order
 * store with online orders from the server. A load fetches the local orders, the online lists and
 * the drivers under one generation number. The getters then regroup the stored lists through
 * derive() whenever they are called, so nothing derived is cached. Between start() and stop(), a
 * poll timer and debounced change notices bring further reloads. User actions run as coroutines
 * that mark an order busy, talk to the server, reload and clear the mark. Results are written back
 * after a check that the board still exists.
 */
#include "orders/pickup_delivery_board.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include "shell/main_window_controller.h"
#include "orders/order_presentation.h"
#include "posapi/dining_store.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_staff.h"
#include "services/auth_repository.h"
#include "services/online_order_notifications.h"
#include "services/shift_service.h"
#include "models/business_terms.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace board_cards {

// Whole minutes, rounded down: 59 s gives 0 and 125 s gives 2. The clamp turns a creation time
// ahead of the till's clock into 0, so the age texts never see a negative number.
qint64 minutesSince(const QDateTime& from, const QDateTime& now) {
  const qint64 minutes = from.secsTo(now) / 60;
  return std::clamp<qint64>(minutes, 0, 1000000);
}

// Whatever is not a delivery gets the pickup word, so a dine-in order must be kept out before this
// is asked.
QString typeWordOf(OrderType t) { return t == OrderType::delivery ? QStringLiteral("Delivery") : BusinessTerms::pickupFor(); }

}  // namespace board_cards

using namespace board_cards;

// ---- wording ----

QString OnlineOrderWords::nextAction(const OnlineOrder& order, bool paid) {
  // The order of the tests is the order of the workflow: when the server offers several actions,
  // the earliest step wins. An unpaid order that could be completed yields "bill" instead, a step
  // the server does not name itself.
  const QStringList& a = order.availableActions;
  if (a.contains(u"accept")) return QStringLiteral("accept");
  if (a.contains(u"ready")) return QStringLiteral("ready");
  if (a.contains(u"complete")) return paid ? QStringLiteral("complete") : QStringLiteral("bill");
  return {};
}

QString OnlineOrderWords::nextLabel(const OnlineOrder& order, bool paid) {
  const bool delivery = order.fulfillmentType == u"delivery";
  const QString action = nextAction(order, paid);
  // An order in "processing" that can still be accepted has been through an accept before, hence
  // the wording of a retry; the action sent stays "accept".
  if (action == u"accept") return order.status == u"processing" ? QStringLiteral("Retry confirmation") : QStringLiteral("Accept");
  if (action == u"ready") return delivery ? QStringLiteral("Ready to deliver") : QStringLiteral("Mark ready");
  if (action == u"bill") return QStringLiteral("Bill now");
  if (action == u"complete") return delivery ? QStringLiteral("Mark delivered") : QStringLiteral("Mark collected");
  return {};
}

// Card wording with hours split off: 59 gives "59 min", 60 gives "1 h 0 min" and 135 gives "2 h 15
// min".
QString OnlineOrderWords::cardAge(qint64 minutes) {
  if (minutes < 1) return QStringLiteral("Just now");
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60) + QStringLiteral(" min");
}

// Wording for an incoming row, which stays in minutes however old the order is: 135 gives "135 min
// ago". It expects a count already clamped by minutesSince, since a negative one would be printed
// as it is.
QString OnlineOrderWords::rowAge(qint64 minutes) {
  return minutes == 0 ? QStringLiteral("Just now") : QString::number(minutes) + QStringLiteral(" min ago");
}

QStringList OnlineOrderWords::itemTexts(const OnlineOrder& order) {
  QStringList out;
  for (const OnlineOrderItem& i : order.items) out << QString::number(i.quantity) + QStringLiteral("\u00D7 ") + i.productName;
  return out;
}

// Names up to two lines in full, then shortens: three texts A, B, C become "A + 2 items". The
// number counts the remaining order lines, not their quantities, so "5× B" adds one.
QString OnlineOrderWords::itemsSummary(const QStringList& texts) {
  if (texts.isEmpty()) return {};
  if (texts.size() == 1) return texts.first();
  if (texts.size() == 2) return texts[0] + QStringLiteral(", ") + texts[1];
  return texts.first() + QStringLiteral(" + ") + QString::number(texts.size() - 1) + QStringLiteral(" items");
}

// ---- board ----

PickupDeliveryBoard::PickupDeliveryBoard(QObject* parent) : QObject(parent) {
  // Single shot, and started again by each change notice, so a burst of notices ends in one
  // reload, kDebounceMs after the last of them. The poll timer below repeats instead. Neither runs
  // until something starts it.
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, &PickupDeliveryBoard::reload);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &PickupDeliveryBoard::reload);
}

// Loads and actions still under way finish without touching the board.
PickupDeliveryBoard::~PickupDeliveryBoard() {
  // Makes the number held by a running load stale, so that load gives up at its generation check
  // even if it resumes while the board is being torn down.
  ++generation_;
  stop();
}

void PickupDeliveryBoard::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  // Both stores are bound to the services they were built from, so they are dropped and built anew
  // on a change. With null services they stay empty; derive() allows for a missing table store,
  // and start() refuses to run.
  tableOrders_.reset();
  online_.reset();
  if (s) {
    tableOrders_ = std::make_unique<TableOrderDB>(s->api<PosOrders>());
    connect(tableOrders_.get(), &TableOrderDB::changed, this, &PickupDeliveryBoard::changed);
    online_ = std::make_unique<PosOnlineOrders>(s->transport(), s->api<PosOrders>());
  }
  emit servicesChanged();
}

// Precondition: services are set. Without them there is no store behind the reference.
TableOrderDB& PickupDeliveryBoard::tableOrders() { return *tableOrders_; }

void PickupDeliveryBoard::setShowOnline(bool on) {
  if (showOnline_ == on) return;
  showOnline_ = on;
  // The Incoming tab disappears together with the online orders, so a board standing on it moves
  // to All; otherwise the selected filter would have no tab. The flag itself is read by the next
  // load, and none is started here.
  if (!on && filter_ == incoming) filter_ = all;
  emit servicesChanged();
  emit changed();
}

void PickupDeliveryBoard::setMainWindow(QObject* w) {
  if (mainWindow_ == w) return;
  mainWindow_ = w;
  emit servicesChanged();
}

void PickupDeliveryBoard::newOrder(int orderType) {
  // The window is looked up before closeRequested goes out and no member is used after it, so the
  // new order still starts if closing takes the board down.
  auto* window = qobject_cast<MainWindowController*>(mainWindow_.data());
  if (!window) return;
  emit closeRequested();
  window->startNewOrder(orderType);
}

QObject* PickupDeliveryBoard::notifications() const { return notifications_; }

void PickupDeliveryBoard::setNotifications(QObject* n) {
  // An object of another type casts to null and counts as no service at all.
  auto* service = qobject_cast<OnlineOrderNotificationService*>(n);
  if (service == notifications_) return;
  // The old connection goes first, or the board would keep reloading on notices from a service it
  // no longer uses. Before start() the service is merely remembered, and start() makes the
  // connection.
  if (changeConnection_) disconnect(changeConnection_);
  notifications_ = service;
  if (service && started_)
    changeConnection_ = connect(service, &OnlineOrderNotificationService::changeCountChanged, this,
                                &PickupDeliveryBoard::onlineChanged);
  emit servicesChanged();
}

void PickupDeliveryBoard::start() {
  // Without services started_ stays false, so a later call can still succeed. A second call while
  // running does nothing, which keeps the notice connection from being made twice.
  if (started_ || !services_) return;
  started_ = true;
  load().detach();
  if (notifications_)
    changeConnection_ = connect(notifications_, &OnlineOrderNotificationService::changeCountChanged, this,
                                &PickupDeliveryBoard::onlineChanged);
  // The first tick comes one interval from now; the load above covers the time until then.
  poll_.start();
}

// Ends the triggers, not the work: a load already under way may still finish and store its
// results, because the generation is left alone. Clearing started_ lets start() run again.
void PickupDeliveryBoard::stop() {
  debounce_.stop();
  poll_.stop();
  if (changeConnection_) disconnect(changeConnection_);
  started_ = false;
}

// Starting a running timer restarts its interval, which is what joins a burst of notices into one
// reload.
void PickupDeliveryBoard::onlineChanged() { debounce_.start(); }

void PickupDeliveryBoard::bumpChanges() {
  if (notifications_) notifications_->bump();
}

void PickupDeliveryBoard::setFilter(int f) {
  // The range test relies on the Filter values running from incoming to pickup without gaps, as
  // tabs() does. Incoming is refused while online orders are hidden. Switching needs no load,
  // since every tab is cut from the same stored lists.
  if (f < incoming || f > pickup || f == filter_) return;
  if (f == incoming && !showOnline_) return;
  filter_ = f;
  emit changed();
}

Task<void> PickupDeliveryBoard::load() {
  if (!services_) co_return;
  // Makes this the newest load. If load 5 is still waiting when the poll starts load 6, the
  // helpers of 5 find g = 5 against generation_ = 6 and drop their answers, so slow old data
  // cannot replace newer data.
  const quint64 g = ++generation_;
  QPointer<PickupDeliveryBoard> self(this);
  // The three parts are created before the first one is awaited, and each turns its own failure
  // into its own error text. A broken online service therefore does not keep local orders or
  // drivers from appearing.
  Task<void> local = loadLocal(g);
  Task<void> online = loadOnline(g);
  Task<void> drivers = loadDrivers(g);
  co_await local;
  co_await online;
  co_await drivers;
  // self is tested first because generation_ is itself a member of the board. An overtaken load
  // leaves both firstLoad_ and the changed signal to the newer one.
  if (!self || g != generation_) co_return;
  firstLoad_ = false;
  emit changed();
}

Task<void> PickupDeliveryBoard::loadLocal(quint64 g) {
  QPointer<PickupDeliveryBoard> self(this);
  std::exception_ptr failure;
  try {
    Task<void> refreshed = tableOrders_->refresh();
    co_await refreshed;
  } catch (const TaskAbandoned&) {
    // Abandonment is passed on rather than recorded, so it never appears on the board as a refresh
    // error. The other coroutines here treat it the same way.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is kept in a local until this check, because the board may have gone during the
  // wait. A successful refresh clears the previous error.
  if (!self || g != generation_) co_return;
  localError_ = failure ? failureText(failure) : QString();
}

Task<void> PickupDeliveryBoard::loadOnline(quint64 g) {
  // With online orders hidden nothing is requested, and the stored lists and error remain as they
  // were.
  if (!showOnline_) co_return;
  QPointer<PickupDeliveryBoard> self(this);
  std::exception_ptr failure;
  // Answers are gathered in locals and stored together at the end. If a request fails, the board
  // keeps its previous inbox, accepted orders and linked orders, with the error beside them,
  // rather than a mixture of old and new.
  QList<OnlineOrder> inbox, accepted, ready;
  QMap<QString, OrderModel> linked;
  try {
    Task<QList<OnlineOrder>> a = online_->list(QStringLiteral("inbox"));
    Task<QList<OnlineOrder>> b = online_->list(QStringLiteral("accepted"));
    Task<QList<OnlineOrder>> c = online_->list(QStringLiteral("ready"));
    // Every list is awaited, so none is left running when one fails.
    std::exception_ptr first;
    try { inbox = co_await a; } catch (const TaskAbandoned&) { throw; } catch (...) { if (!first) first = std::current_exception(); }
    try { accepted = co_await b; } catch (const TaskAbandoned&) { throw; } catch (...) { if (!first) first = std::current_exception(); }
    try { ready = co_await c; } catch (const TaskAbandoned&) { throw; } catch (...) { if (!first) first = std::current_exception(); }
    // Only the first failure is reported, and only after all three lists have settled.
    if (first) std::rethrow_exception(first);
    // Accepted and ready orders share one list from here on; what can be done with an order is
    // told by its availableActions, not by the list it came from.
    accepted += ready;
    QList<QPair<QString, Task<std::optional<OrderModel>>>> fetches;
    PosOrders& orders = services_->api<PosOrders>();
    for (const OnlineOrder& o : accepted) {
      // Fetches the POS order behind an online order, so it can have a card even when the local
      // store does not hold it.
      if (o.posOrderId && !o.posOrderId->isEmpty()) fetches.append({*o.posOrderId, orders.getOrder(*o.posOrderId)});
    }
    for (auto& [id, task] : fetches) {
      std::optional<OrderModel> order = co_await task;
      // A POS order that was not found is left out without an error. Unless the local store has
      // it, derive() then shows the online order on its own.
      if (order) linked.insert(id, *order);
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || g != generation_) co_return;
  if (failure) {
    onlineError_ = failureText(failure);
    co_return;
  }
  inbox_ = inbox;
  acceptedAndReady_ = accepted;
  linked_ = linked;
  onlineError_.clear();
}

Task<void> PickupDeliveryBoard::loadDrivers(quint64 g) {
  QPointer<PickupDeliveryBoard> self(this);
  std::exception_ptr failure;
  QList<AppUser> drivers;
  try {
    Task<Answer> fetched = services_->transport().get(QStringLiteral("staff/delivery"));
    const Answer answer = co_await fetched;
    drivers = PosStaff::parseStaffList(answer);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || g != generation_) co_return;
  if (failure) {
    // The previous driver list survives a failure, so names on the cards still resolve; the error
    // also goes to the driver dialog.
    driversError_ = failureText(failure);
  } else {
    drivers_ = drivers;
    driversError_.clear();
  }
}

// Empty means either that nobody is assigned or that the assigned id is not in the loaded list.
// cards() tells the two apart by the id and writes "Assigned driver" for the second.
QString PickupDeliveryBoard::driverNameOf(const TableOrder& order) const {
  if (!order.deliveryPersonId || order.deliveryPersonId->isEmpty()) return {};
  for (const AppUser& u : drivers_)
    if (u.id == *order.deliveryPersonId) return u.name;
  return {};
}

bool PickupDeliveryBoard::driverAssignable(const TableOrder& order) {
  // A draft held only at this till (its id the time in digits) is not on the server yet.
  static const QRegularExpression kLocalDraft(QStringLiteral("^\\d{13,}$"));
  // Digits alone are not enough, the length counts too: "1700000000000" (13 digits) is taken for a
  // draft and refused, while "12345" passes.
  return order.orderType == OrderType::delivery && !kLocalDraft.match(order.id).hasMatch();
}

// Searches the inbox first and returns a copy, so a caller can keep the order across a wait while
// a reload replaces the lists.
std::optional<OnlineOrder> PickupDeliveryBoard::onlineById(const QString& id) const {
  for (const OnlineOrder& o : inbox_)
    if (o.id == id) return o;
  for (const OnlineOrder& o : acceptedAndReady_)
    if (o.id == id) return o;
  return std::nullopt;
}

// One consistent view of the stored lists. local holds every POS order on the board, oldest first;
// needsDriver, onTheWay and pickups are cut from it in the same order. onlineOnly holds accepted
// or ready online orders without a POS order on the board. driverLoad counts deliveries on the way
// by driver id.
struct PickupDeliveryBoard::Derived {
  QMap<QString, OnlineOrder> linkedOnline;  // POS order id -> online order
  QList<TableOrder> local;
  QList<TableOrder> needsDriver, onTheWay, pickups;
  QList<OnlineOrder> onlineOnly;
  QMap<QString, int> driverLoad;
};

PickupDeliveryBoard::Derived PickupDeliveryBoard::derive() const {
  Derived d;
  for (const OnlineOrder& o : acceptedAndReady_)
    if (o.posOrderId && !o.posOrderId->isEmpty()) d.linkedOnline.insert(*o.posOrderId, o);
  // An online order still in the inbox may already have a POS order. Its id is collected so that
  // the order shows once, as an incoming row, and not also as a local card.
  QSet<QString> inboxPosIds;
  for (const OnlineOrder& o : inbox_)
    if (o.posOrderId) inboxPosIds.insert(*o.posOrderId);
  QList<TableOrder> board;
  QSet<QString> ids;
  if (tableOrders_) {
    for (const TableOrder& t : tableOrders_->getAllOrders()) {
      if (t.status != TableOrderStatus::active || t.orderType == OrderType::dineIn || inboxPosIds.contains(t.id) ||
          ids.contains(t.id))
        continue;
      board.append(t);
      ids.insert(t.id);
    }
  }
  for (auto it = linked_.begin(); it != linked_.end(); ++it) {
    // The local store wins when both hold the same order; the fetched copy just fills gaps. ids is
    // also what keeps a POS order from getting two cards.
    if (ids.contains(it.key())) continue;
    board.append(TableOrderDB::fromOrderModel(it.value()));
    ids.insert(it.key());
  }
  // Oldest first. The stable sort keeps orders with an equal createdAt in the order they were
  // added, so their cards do not swap places between calls.
  std::stable_sort(board.begin(), board.end(), [](const TableOrder& a, const TableOrder& b) { return a.createdAt < b.createdAt; });
  d.local = board;
  for (const TableOrder& t : board) {
    if (t.orderType == OrderType::delivery) {
      // Having a driver is the whole difference between "on the way" and "needs a driver"; no
      // separate status is consulted. Two deliveries assigned to one driver give that driver a
      // load of 2.
      if (t.deliveryPersonId && !t.deliveryPersonId->isEmpty()) {
        d.onTheWay.append(t);
        d.driverLoad[*t.deliveryPersonId] += 1;
      } else {
        d.needsDriver.append(t);
      }
    } else if (t.orderType == OrderType::takeaway) {
      d.pickups.append(t);
    }
  }
  // Catches online orders with no POS order id as well as those whose POS order could not be
  // found, so none of them drops off the board.
  for (const OnlineOrder& o : acceptedAndReady_)
    if (!o.posOrderId || !ids.contains(*o.posOrderId)) d.onlineOnly.append(o);
  return d;
}

// Lists the cards of a tab in display order: incoming rows, local orders, then online orders on
// their own. The prefix tells cards() and detailsOf() where to look the rest of the key up; a bare
// key is a POS order id. Changing a prefix means changing the lengths cut off there, 9 for
// "incoming-" and 7 for "online-".
QStringList PickupDeliveryBoard::cardKeys(int f) const {
  const Derived d = derive();
  QStringList keys;
  const bool incomingRows = showOnline_ && (f == incoming || f == all);
  if (incomingRows)
    for (const OnlineOrder& o : inbox_) keys << QStringLiteral("incoming-") + o.id;
  // Incoming has no local list, hence the null pointer.
  const QList<TableOrder>* local = f == all ? &d.local : f == needsDriver ? &d.needsDriver : f == onTheWay ? &d.onTheWay
                                   : f == pickup ? &d.pickups : nullptr;
  if (local)
    for (const TableOrder& t : *local) keys << t.id;
  for (const OnlineOrder& o : d.onlineOnly) {
    const bool delivery = o.fulfillmentType == u"delivery";
    // Such an order has no known driver, so a delivery counts under Needs driver and never under
    // On the way.
    if (f == all || (f == needsDriver && delivery) || (f == pickup && !delivery)) keys << QStringLiteral("online-") + o.id;
  }
  return keys;
}

// Counts the same keys that cards() draws from, so a tab's number agrees with its content. Every
// call derives the groups again.
int PickupDeliveryBoard::tabCount(int f) const { return int(cardKeys(f).size()); }

QString PickupDeliveryBoard::pickupWord() const { return BusinessTerms::pickupFor(); }

QVariantList PickupDeliveryBoard::tabs() const {
  QVariantList out;
  // Indexed by the Filter value, so the order must follow the enum. When online orders are hidden
  // the loop begins at all, and the labels of the other tabs do not shift.
  const QStringList labels = {QStringLiteral("Incoming"), QStringLiteral("All"), QStringLiteral("Needs driver"),
                              QStringLiteral("On the way"), pickupWord()};
  for (int f = showOnline_ ? incoming : all; f <= pickup; ++f) {
    out.append(QVariantMap{{QStringLiteral("filter"), f},
                           {QStringLiteral("key"), QStringLiteral("pickup-delivery-tab-") +
                                                       QString::fromLatin1(QMetaEnum::fromType<Filter>().valueToKey(f))},
                           {QStringLiteral("label"), labels[f]},
                           {QStringLiteral("count"), tabCount(f)},
                           {QStringLiteral("selected"), f == filter_},
                           {QStringLiteral("alert"), f == incoming && !inbox_.isEmpty()}});
  }
  return out;
}

QString PickupDeliveryBoard::emptyText() const {
  switch (filter_) {
    case incoming: return QStringLiteral("No online orders waiting");
    case needsDriver: return QStringLiteral("No deliveries need a driver");
    case onTheWay: return QStringLiteral("No deliveries on the way");
    case pickup: return QStringLiteral("No ") + pickupWord().toLower() + QStringLiteral(" orders waiting");
    default: break;
  }
  return QStringLiteral("No pickup or delivery orders right now");
}

QVariantList PickupDeliveryBoard::errors() const {
  QVariantList out;
  // Sources that loaded well have an empty text and are skipped, so up to three entries can appear
  // together.
  const auto add = [&](const QString& title, const QString& text) {
    if (!text.isEmpty()) out.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("text"), title + QStringLiteral(". ") + text}});
  };
  add(QStringLiteral("Could not refresh POS orders"), localError_);
  add(QStringLiteral("Could not refresh online orders"), onlineError_);
  add(QStringLiteral("Could not load drivers"), driversError_);
  return out;
}

QVariantList PickupDeliveryBoard::cards() const {
  QVariantList out;
  if (!services_) return out;
  const Derived d = derive();
  // Read once, so all ages in one pass are measured against the same moment.
  const QDateTime now = services_->clock().now();
  const qint64 multiplier = services_->settings().currencyMultiplier();
  const QString currency = services_->settings().currency();
  const QStringList keys = cardKeys(filter_);
  // Shared by incoming rows and by online orders without a local card. paid is handed in because
  // the two callers settle it differently.
  const auto onlineCard = [&](const OnlineOrder& o, const QString& kind, const QString& key, bool paid) {
    const bool delivery = o.fulfillmentType == u"delivery";
    const qint64 minutes = minutesSince(o.createdAt, now);
    const QString name = o.customerName.trimmed();
    QVariantMap c{{QStringLiteral("kind"), kind},
                  {QStringLiteral("key"), key},
                  {QStringLiteral("onlineId"), o.id},
                  {QStringLiteral("number"), QStringLiteral("#") + QString::number(o.orderNumber)},
                  {QStringLiteral("delivery"), delivery},
                  {QStringLiteral("typeLabel"), delivery ? QStringLiteral("Delivery") : pickupWord()},
                  {QStringLiteral("age"), kind == u"incoming" ? OnlineOrderWords::rowAge(minutes) : OnlineOrderWords::cardAge(minutes)},
                  {QStringLiteral("customer"), name.isEmpty() ? QStringLiteral("Guest") : (kind == u"incoming" ? o.customerName : name)},
                  {QStringLiteral("phone"), o.customerPhone ? o.customerPhone->trimmed() : QString()},
                  {QStringLiteral("items"), OnlineOrderWords::itemsSummary(OnlineOrderWords::itemTexts(o))},
                  {QStringLiteral("total"), o.formattedTotal()},
                  {QStringLiteral("note"), o.customerNote.trimmed()},
                  {QStringLiteral("pending"), o.status == u"pending"},
                  {QStringLiteral("busy"), busy_.contains(o.id)},
                  {QStringLiteral("canReject"), o.availableActions.contains(u"reject")},
                  {QStringLiteral("paid"), paid},
                  {QStringLiteral("paymentChip"), paid ? QStringLiteral("Paid")
                                                  : delivery ? QStringLiteral("Pay on delivery")
                                                             : QStringLiteral("Pay at ") + pickupWord().toLower()}};
    QString address;
    if (o.deliveryAddress) address = o.deliveryAddress->formatted().trimmed();
    // The incoming row shows any address; the card only a delivery's.
    c[QStringLiteral("address")] = kind == u"incoming" || delivery ? address : QString();
    // An incoming row offers accept or nothing, even if the server lists later steps; declining is
    // offered separately through canReject.
    if (kind == u"incoming") {
      const bool accept = o.availableActions.contains(u"accept");
      c[QStringLiteral("nextAction")] = accept ? QStringLiteral("accept") : QString();
      c[QStringLiteral("nextLabel")] = !accept ? QString()
                                       : busy_.contains(o.id) ? QStringLiteral("Working\u2026")
                                       : o.status == u"processing" ? QStringLiteral("Retry confirmation")
                                                                   : QStringLiteral("Accept order");
    } else {
      c[QStringLiteral("nextAction")] = OnlineOrderWords::nextAction(o, paid);
      c[QStringLiteral("nextLabel")] =
          busy_.contains(o.id) ? QStringLiteral("Working\u2026") : OnlineOrderWords::nextLabel(o, paid);
    }
    return c;
  };
  for (const QString& key : keys) {
    if (key.startsWith(u"incoming-")) {
      const auto o = onlineById(key.mid(9));
      if (o) out.append(onlineCard(*o, QStringLiteral("incoming"), key, o->paymentStatus == u"paid"));
    } else if (key.startsWith(u"online-")) {
      const auto o = onlineById(key.mid(7));
      // Passed as unpaid whatever the online order says, as detailsOf() does too. A completable
      // order thus reads "Bill now", and actTask() looks at the POS order itself before it chooses
      // between billing and completing.
      if (o) out.append(onlineCard(*o, QStringLiteral("online"), key, false));
    } else {
      const auto it = std::find_if(d.local.begin(), d.local.end(), [&](const TableOrder& t) { return t.id == key; });
      if (it == d.local.end()) continue;
      const TableOrder& t = *it;
      QStringList texts;
      for (const OrderItemModel& i : t.items) texts << orders::quantityText(i.quantity) + QStringLiteral("\u00D7 ") + i.name;
      const bool hasDriver = t.deliveryPersonId && !t.deliveryPersonId->isEmpty();
      const QString driverName = driverNameOf(t);
      // The online steps start out blank and not busy here; the block for linked online orders
      // below fills them in.
      QVariantMap c{{QStringLiteral("kind"), QStringLiteral("local")},
                    {QStringLiteral("key"), key},
                    {QStringLiteral("number"), QStringLiteral("#") + t.displayNumber()},
                    {QStringLiteral("delivery"), t.orderType == OrderType::delivery},
                    {QStringLiteral("typeLabel"), typeWordOf(t.orderType)},
                    {QStringLiteral("age"), OnlineOrderWords::cardAge(minutesSince(QDateTime::fromMSecsSinceEpoch(t.createdAt), now))},
                    {QStringLiteral("customer"), t.customerName.value_or(QString()).trimmed().isEmpty()
                                                     ? QStringLiteral("Walk-in")
                                                     : t.customerName->trimmed()},
                    {QStringLiteral("items"), OnlineOrderWords::itemsSummary(texts)},
                    {QStringLiteral("total"), moneyWithCurrency(t.grandTotal, currency, multiplier)},
                    {QStringLiteral("driver"), t.orderType != OrderType::delivery ? QString()
                                               : !hasDriver ? QStringLiteral("Needs driver")
                                               : QStringLiteral("Driver \u00B7 ") +
                                                     (driverName.isEmpty() ? QStringLiteral("Assigned driver") : driverName)},
                    {QStringLiteral("paymentChip"), t.paymentStatus == u"paid" ? QStringLiteral("Paid") : QStringLiteral("Unpaid")},
                    {QStringLiteral("paid"), t.paymentStatus == u"paid"},
                    {QStringLiteral("busy"), false},
                    {QStringLiteral("canReject"), false},
                    {QStringLiteral("nextAction"), QString()},
                    {QStringLiteral("nextLabel"), QString()},
                    {QStringLiteral("orderId"), t.id},
                    {QStringLiteral("canAssignDriver"), driverAssignable(t)},
                    {QStringLiteral("assigning"), assigning_.contains(t.id)},
                    {QStringLiteral("driverActionLabel"), hasDriver ? QStringLiteral("Change driver") : QStringLiteral("Assign driver")}};
      if (d.linkedOnline.contains(t.id)) {
        // A local order made from an online order carries the online order's steps (ready, complete).
        const OnlineOrder& o = d.linkedOnline[t.id];
        const bool paid = t.paymentStatus == u"paid";
        const bool ready = o.availableActions.contains(u"ready");
        const bool complete = o.availableActions.contains(u"complete");
        // Busy marks are kept by online order id, not by the POS id that keys this card.
        const bool busy = busy_.contains(o.id);
        c[QStringLiteral("onlineId")] = o.id;
        c[QStringLiteral("busy")] = busy;
        // The action stays "complete" even when the label says "Bill now". That works because
        // actTask() sends "bill" and "complete" down the same path.
        c[QStringLiteral("nextAction")] = ready ? QStringLiteral("ready") : complete ? QStringLiteral("complete") : QString();
        c[QStringLiteral("nextLabel")] = busy ? QStringLiteral("Working\u2026")
                                         : ready ? (o.fulfillmentType == u"delivery" ? QStringLiteral("Ready to deliver") : QStringLiteral("Mark ready"))
                                         : complete ? (!paid ? QStringLiteral("Bill now")
                                                             : o.fulfillmentType == u"delivery" ? QStringLiteral("Mark delivered")
                                                                                                 : QStringLiteral("Mark collected"))
                                                    : QString();
      }
      out.append(c);
    }
  }
  return out;
}

// Runs one step of an online order. The arguments are taken by value because the coroutine
// outlives the call that started it. A second tap on a busy order, or one for an order that has
// left the lists, does nothing.
Task<void> PickupDeliveryBoard::actTask(QString onlineOrderId, QString action) {
  if (!services_ || busy_.contains(onlineOrderId)) co_return;
  const std::optional<OnlineOrder> found = onlineById(onlineOrderId);
  if (!found) co_return;
  const OnlineOrder order = *found;
  busy_.insert(order.id);
  // Redraws at once, so the card shows "Working…" while the server is asked.
  emit changed();
  QPointer<PickupDeliveryBoard> self(this);
  QString failure;
  bool billed = false;
  try {
    if (action == u"accept") {
      // With no staff member signed in, the order is accepted under an empty user id.
      const QString userId = services_->currentStaff() ? services_->currentStaff()->id : QString();
      Task<void> accepted = online_->accept(order, userId, services_->api<ShiftService>().currentShiftId());
      co_await accepted;
    } else if (action == u"reject" || action == u"ready") {
      Task<OnlineOrder> updated = online_->update(order.id, action == u"reject" ? QStringLiteral("rejected") : QStringLiteral("ready"));
      (void)co_await updated;
    } else if (action == u"bill" || action == u"complete") {
      std::optional<OrderModel> pos;
      if (order.posOrderId && !order.posOrderId->isEmpty()) {
        // The POS order is fetched afresh, and its payment status decides, not the label that was
        // tapped. If it was paid since the card was drawn, "Bill now" completes the order instead
        // of billing it again.
        Task<std::optional<OrderModel>> fetched = services_->api<PosOrders>().getOrder(*order.posOrderId);
        pos = co_await fetched;
      }
      if (!pos) throw ClientError(QStringLiteral("Could not load the linked POS order. Refresh and try again."));
      if (pos->paymentStatus != u"paid") {
        auto* window = qobject_cast<MainWindowController*>(mainWindow_.data());
        if (!window)
          throw ClientError(QStringLiteral("Open this order from ") + BusinessTerms::pickupFor() +
                            QStringLiteral(" & Delivery in the top bar to take payment."));
        // Billing hands the order to the main window and leaves its online status as it is. The
        // flag skips the notice and the reload below, since nothing has changed on the server yet.
        billed = true;
        if (self) {
          emit closeRequested();
          window->billOrder(*pos);
        }
      } else {
        Task<void> completed = online_->complete(order);
        co_await completed;
      }
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = orders::refusalText(std::current_exception());
  }
  if (!self) co_return;
  if (failure.isEmpty() && !billed) {
    bumpChanges();
    // The order stays busy until this reload ends; clearing the mark earlier would briefly offer
    // the step that was just done.
    Task<void> again = load();
    co_await again;
    if (!self) co_return;
  }
  // A refused step leaves the lists alone and reports the reason; the card then returns with its
  // step available again.
  if (!failure.isEmpty()) services_->ui().notify(NoticeKind::Error, failure);
  busy_.remove(order.id);
  emit changed();
}

}  // namespace rv

namespace rv {

namespace board_cards {

// The delivery flag matters for "complete" alone. An unknown action gets no icon.
QString actionIcon(const QString& action, bool delivery) {
  if (action == u"accept") return QStringLiteral("\u2714");
  if (action == u"ready") return QStringLiteral("\u2611");
  if (action == u"bill") return QStringLiteral("\u00A4");
  if (action == u"complete") return delivery ? QStringLiteral("\u27A4") : QStringLiteral("\u25D2");
  return {};
}

// The sheet of an online order shown on its own: "Decline" when the server
// allows it, then the next step; both off while an action on it runs.
QList<FulfillmentAction> onlineDetailActions(const OnlineOrder& order, bool paid, bool busy) {
  QList<FulfillmentAction> out;
  const bool delivery = order.fulfillmentType == u"delivery";
  if (order.availableActions.contains(u"reject"))
    out.append({QStringLiteral("reject"), QStringLiteral("Decline"), QStringLiteral("\u2715"), true, true, !busy});
  // Empty when the server offers none of the known steps; the sheet then has at most the decline
  // button.
  const QString next = OnlineOrderWords::nextAction(order, paid);
  if (!next.isEmpty())
    out.append({next, OnlineOrderWords::nextLabel(order, paid), actionIcon(next, delivery), false, false, !busy});
  return out;
}

}  // namespace board_cards

// Builds the content of the sheet behind a card from the present state, as copies that later
// reloads do not alter. An empty result means the order has left the board since the card was
// drawn.
std::optional<PickupDeliveryBoard::CardDetails> PickupDeliveryBoard::detailsOf(const QString& key) const {
  CardDetails details;
  if (key.startsWith(u"incoming-") || key.startsWith(u"online-")) {
    const bool incomingRow = key.startsWith(u"incoming-");
    const std::optional<OnlineOrder> o = onlineById(key.mid(incomingRow ? 9 : 7));
    if (!o) return std::nullopt;
    const bool paid = incomingRow && o->paymentStatus == u"paid";
    details.input.online = *o;
    details.input.paymentStatus = paid ? QStringLiteral("paid") : QStringLiteral("unpaid");
    details.actions = onlineDetailActions(*o, paid, busy_.contains(o->id));
    details.onlineId = o->id;
    return details;
  }
  const Derived d = derive();
  const auto it = std::find_if(d.local.begin(), d.local.end(), [&](const TableOrder& t) { return t.id == key; });
  if (it == d.local.end()) return std::nullopt;
  const TableOrder& t = *it;
  details.input.order = t;
  details.orderId = t.id;
  const QString driver = driverNameOf(t);
  // An assigned driver missing from the loaded list leaves the name unset.
  if (!driver.isEmpty()) details.input.driverName = driver;
  if (d.linkedOnline.contains(t.id)) {
    // The linked online order's own steps, as its card offers them.
    const OnlineOrder& o = d.linkedOnline[t.id];
    details.input.online = o;
    details.onlineId = o.id;
    const bool busy = busy_.contains(o.id);
    const bool delivery = o.fulfillmentType == u"delivery";
    // Ready comes before complete, and accept or reject are not offered, matching the card of the
    // same order.
    if (o.availableActions.contains(u"ready"))
      details.actions.append({QStringLiteral("ready"), delivery ? QStringLiteral("Ready to deliver") : QStringLiteral("Mark ready"),
                              actionIcon(QStringLiteral("ready"), delivery), false, false, !busy});
    else if (o.availableActions.contains(u"complete")) {
      const bool paid = t.paymentStatus == u"paid";
      details.actions.append({QStringLiteral("complete"),
                              !paid ? QStringLiteral("Bill now") : delivery ? QStringLiteral("Mark delivered") : QStringLiteral("Mark collected"),
                              actionIcon(paid ? QStringLiteral("complete") : QStringLiteral("bill"), delivery), false, false, !busy});
    }
  }
  // Added after any online step and independent of it, so a plain local delivery gets this action
  // by itself.
  if (driverAssignable(t)) {
    const bool hasDriver = t.deliveryPersonId && !t.deliveryPersonId->isEmpty();
    details.actions.append({QStringLiteral("assignDriver"), hasDriver ? QStringLiteral("Change driver") : QStringLiteral("Assign driver"),
                            QStringLiteral("\u2315"), true, false, !assigning_.contains(t.id)});
  }
  return details;
}

Task<void> PickupDeliveryBoard::openDetailsTask(QString cardKey) {
  // One sheet at a time: a tap that reaches two cards (the cards are made
  // anew on every reload) opens only the first.
  if (!services_ || detailsOpen_) co_return;
  std::optional<CardDetails> details = detailsOf(cardKey);
  if (!details) co_return;
  // Set before the first wait, so a second call finds it already set.
  detailsOpen_ = true;
  QPointer<PickupDeliveryBoard> self(this);
  // The board is the parent, so the sheet may be destroyed with it while the dialog is open; the
  // guarded pointer makes the later clean-up skip it in that case.
  QPointer<FulfillmentDetailsController> sheet(
      new FulfillmentDetailsController(*services_, details->input, details->actions, this));
  Task<QVariant> shown = services_->ui().showDialog(QStringLiteral("FulfillmentOrderDetailsDialog"),
                                                    {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(sheet.data())}});
  const QVariant chosen = co_await shown;
  if (sheet) sheet->deleteLater();
  if (!self) co_return;
  // Released before the chosen action runs, so another order can be opened meanwhile. Double work
  // on the same order is held off by busy_ and assigning_.
  detailsOpen_ = false;
  const QString action = chosen.toString();
  // The dialog answers with the id of the chosen action; empty means it was closed without a
  // choice.
  if (action.isEmpty()) co_return;
  // Assigning needs the POS order id, while the other actions belong to the online order and use
  // its id.
  if (action == u"assignDriver") {
    Task<void> assigned = assignDriverTask(details->orderId);
    co_await assigned;
  } else if (!details->onlineId.isEmpty()) {
    Task<void> acted = actTask(details->onlineId, action);
    co_await acted;
  }
}

Task<void> PickupDeliveryBoard::assignDriverTask(QString orderId) {
  if (!services_ || assigning_.contains(orderId)) co_return;
  const Derived d = derive();
  const auto it = std::find_if(d.local.begin(), d.local.end(), [&](const TableOrder& t) { return t.id == orderId; });
  // Checked again here, as the order may have left the board or may not accept a driver.
  if (it == d.local.end() || !driverAssignable(*it)) co_return;
  const QString current = it->deliveryPersonId.value_or(QString());
  QVariantList drivers;
  for (const AppUser& u : drivers_) {
    // A driver without deliveries is absent from the map and reads as 0, "Free"; 2 reads "2 on the
    // way". When a driver is being changed, the current one's number includes this order.
    const int load = d.driverLoad.value(u.id);
    drivers.append(QVariantMap{{QStringLiteral("id"), u.id},
                               {QStringLiteral("name"), u.name},
                               {QStringLiteral("initials"), u.initials()},
                               {QStringLiteral("load"), load == 0 ? QStringLiteral("Free")
                                                                  : QString::number(load) + QStringLiteral(" on the way")},
                               {QStringLiteral("chosen"), u.id == current}});
  }
  QPointer<PickupDeliveryBoard> self(this);
  Task<QVariant> shown = services_->ui().showDialog(
      QStringLiteral("AssignDriverDialog"),
      {{QStringLiteral("drivers"), drivers},
       {QStringLiteral("number"), QStringLiteral("#") + it->displayNumber()},
       {QStringLiteral("loading"), firstLoad_},
       {QStringLiteral("error"), driversError_}});
  const QString chosen = (co_await shown).toString();
  // The order is not marked while the dialog is open, so assigning_ is tested once more in case
  // another assignment began meanwhile. Closing the dialog or picking the same driver sends
  // nothing.
  if (!self || chosen.isEmpty() || chosen == current || assigning_.contains(orderId)) co_return;
  assigning_.insert(orderId);
  emit changed();
  QString failure;
  try {
    // Sends the driver as the one changed field.
    Task<OrderModel> saved =
        services_->api<PosOrders>().updateOrder(orderId, QJsonObject{{QStringLiteral("deliveryPersonId"), chosen}});
    (void)co_await saved;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = orders::refusalText(std::current_exception());
  }
  if (!self) co_return;
  if (failure.isEmpty()) {
    // The reload moves the delivery from Needs driver to On the way. The assigning mark is held
    // until it ends, so the action is not offered on outdated data.
    Task<void> again = load();
    co_await again;
    if (!self) co_return;
  } else {
    services_->ui().notify(NoticeKind::Error, failure);
  }
  assigning_.remove(orderId);
  emit changed();
}

}  // namespace rv
