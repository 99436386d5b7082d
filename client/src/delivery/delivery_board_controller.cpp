/*
 * Drives a board of open delivery and takeaway orders, a day's delivery history and a separate
 * list of delivery staff. Orders are read from the open-order store whenever rows are asked for,
 * and DeliveryBoardCounts splits them into columns; the board itself keeps view state such as the
 * tab, the drivers, the picker's order and the ids being worked on. Assigning a driver and closing
 * an order are coroutines that make their server calls first and touch the local store after those
 * succeed. Store changes, a timer and finished steps emit changed(), which tells the view to read
 * again. Services must be set before anything is loaded.
 */
#include "delivery/delivery_board_controller.h"

#include <QLocale>
#include <QUuid>

#include <algorithm>

#include "db/main_db.h"
#include "models/business_terms.h"
#include "posapi/app_user_db.h"
#include "posapi/dining_store.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_staff.h"
#include "services/billing_stores.h"
#include "services/fulfillment_details_opener.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "ui/date_pickers.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

namespace {

bool isDeliveryOrder(const TableOrder& o) { return o.orderType == OrderType::delivery; }
// An empty id counts as no driver, the same as a missing one.
bool orderHasDriver(const TableOrder& o) { return o.deliveryPersonId && !o.deliveryPersonId->isEmpty(); }

QString deliveryQuantityText(double q) { return formatNumberToFixed(q).toString(); }

// One line is shown as it is and two are joined by a comma. From three on, only the first is
// written out: three lines end in " + 2 items", which counts the remaining lines, not their
// quantities.
QString deliveryItemsSummary(const QList<OrderItemModel>& items) {
  QStringList lines;
  for (const OrderItemModel& i : items) lines << deliveryQuantityText(i.quantity) + QStringLiteral("\u00D7 ") + i.name;
  if (lines.isEmpty()) return {};
  if (lines.size() == 1) return lines.first();
  if (lines.size() == 2) return lines.join(QStringLiteral(", "));
  return lines.first() + QStringLiteral(" + ") + QString::number(lines.size() - 1) + QStringLiteral(" items");
}

// The business's own word is asked for only while the database is open; otherwise a fixed word
// stands in.
QString deliveryPickupWord() { return DB::isOpen() ? BusinessTerms::pickupFor() : QStringLiteral("Pickup"); }

QVariantMap deliveryConfirmProperties(const QString& title, const QString& text) {
  return {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}};
}

// (Bodies are built outside the coroutines: GCC 12 mishandles braced lists of literals inside them.)
QJsonObject driverBody(const QString& driverId) { return {{"deliveryPersonId", driverId}}; }

// Amount and tender are the same figure, so the payment is recorded as exact cash with no change
// to give.
QJsonObject deliveryCashPayment(qint64 amount, const QString& shiftId, const QString& staffId) {
  return {{"amount", amount},
          {"paymentMethod", "cash"},
          {"tenderAmount", amount},
          {"shiftId", shiftId},
          {"takenByUserId", staffId}};
}

}  // namespace

// Keeps active delivery and takeaway orders and sorts them oldest first before splitting them, so
// each column comes out in waiting order without a sort of its own. Orders created at the same
// moment keep the order of the input.
DeliveryBoardCounts DeliveryBoardCounts::from(const QList<TableOrder>& orders) {
  QList<TableOrder> kept;
  for (const TableOrder& o : orders)
    if (o.status == TableOrderStatus::active && (o.orderType == OrderType::delivery || o.orderType == OrderType::takeaway))
      kept << o;
  std::stable_sort(kept.begin(), kept.end(), [](const TableOrder& a, const TableOrder& b) { return a.createdAt < b.createdAt; });
  DeliveryBoardCounts c;
  for (const TableOrder& o : kept) {
    // Takeaway is decided first, so a takeaway order that carries a driver id still lands in its
    // own column, and onTheWay holds only deliveries with a driver.
    if (!isDeliveryOrder(o)) c.takeaway << o;
    else if (orderHasDriver(o)) c.onTheWay << o;
    else c.needsDriver << o;
  }
  return c;
}

// A negative wait, as when the order's time is ahead of this clock, shows as 0 min. From an hour
// on the text is split: 125 minutes become "2 h 5 min" and 60 become "1 h 0 min".
QString deliveryWaitText(qint64 minutes) {
  minutes = std::clamp<qint64>(minutes, 0, 100000);
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60) + QStringLiteral(" min");
}

// Letter case does not matter, and a status not listed here reads as unpaid. card() compares the
// result with "Paid" to set its paid flag, so that wording must change in both places together.
QString deliveryPaymentText(const QString& paymentStatus, bool delivery) {
  const QString s = paymentStatus.toLower();
  if (s == u"paid") return QStringLiteral("Paid");
  // The server writes a part-paid order as "partially_paid".
  if (s == u"partial" || s == u"partially_paid") return QStringLiteral("Part paid");
  return delivery ? QStringLiteral("Cash on delivery") : QStringLiteral("Unpaid");
}

// Maps each driver who has a delivery on the way to the number of active orders carrying that
// driver's id. Drivers without one are absent from the map, which drivers() reads as a load of 0.
QMap<QString, int> deliveryDriverLoads(const QList<TableOrder>& orders) {
  QMap<QString, int> loads;
  for (const TableOrder& o : DeliveryBoardCounts::from(orders).onTheWay) {
    // A driver with three deliveries comes up three times in the outer loop, but the inner loop
    // has already counted them all the first time.
    if (loads.contains(*o.deliveryPersonId)) continue;
    int n = 0;
    for (const TableOrder& any : orders)
      if (any.status == TableOrderStatus::active && any.deliveryPersonId == o.deliveryPersonId) ++n;
    loads.insert(*o.deliveryPersonId, n);
  }
  return loads;
}

// ---- the board ----

DeliveryBoardController::DeliveryBoardController(QObject* parent) : QObject(parent) {
  // Waiting times move on without asking the server anything.
  redraw_.setInterval(30000);
  // Emitting changed() is enough to refresh the waits, because cards() works them out from the
  // clock each time it is read.
  connect(&redraw_, &QTimer::timeout, this, &DeliveryBoardController::changed);
}

void DeliveryBoardController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  if (s) {
    // History opens on today's date in local time, the same basis on which the orders are later
    // matched to a day.
    historyDate_ = s->clock().now().toLocalTime().date();
    connect(&openOrders(), &TableOrderDB::changed, this, &DeliveryBoardController::changed);
    redraw_.start();
  }
  emit changed();
}

// Dereferences services_ without a check, so callers have to make sure first that services are
// set.
TableOrderDB& DeliveryBoardController::openOrders() { return services_->api<BillingStores>().tableOrders(); }

void DeliveryBoardController::setTab(int t) {
  // The accepted range matches the keys 0 to 2 that tabs() hands out, which are cast straight to
  // the enum below.
  if (t < 0 || t > 2 || t == int(tab_)) return;
  tab_ = DeliveryBoardTab(t);
  emit changed();
}

// Whole minutes only, as the division drops the rest: 119 seconds count as 1 minute. Needs
// services_ to be set.
qint64 DeliveryBoardController::minutesSince(qint64 createdAtMs) const {
  return (services_->clock().now().toMSecsSinceEpoch() - createdAtMs) / 60000;
}

// Looks in the loaded drivers first and then among the known users, which can still name a driver
// who is not in the loaded list. An unknown id gives an empty string, and callers put in wording
// of their own.
QString DeliveryBoardController::driverName(const std::optional<QString>& id) const {
  if (!id || id->isEmpty()) return {};
  for (const AppUser& d : drivers_)
    if (d.id == *id) return d.name;
  if (const auto known = AppUserDB::get(id)) return known->name;
  return {};
}

QVariantList DeliveryBoardController::tabs() const {
  if (!services_) return {};
  // openOrders() is not const, hence the cast; the orders are only read here.
  const DeliveryBoardCounts c = DeliveryBoardCounts::from(const_cast<DeliveryBoardController*>(this)->openOrders().getAllOrders());
  QVariantList out{QVariantMap{{"key", 0}, {"label", "Needs driver"}, {"count", c.needsDriver.size()}, {"alert", !c.needsDriver.isEmpty()}},
                   QVariantMap{{"key", 1}, {"label", "On the way"}, {"count", c.onTheWay.size()}, {"alert", false}}};
  // The takeaway tab is hidden when it has no orders, unless it is the one selected. Otherwise the
  // tab on screen would vanish as its last order is collected.
  if (!c.takeaway.isEmpty() || tab_ == DeliveryBoardTab::takeaway)
    out << QVariantMap{{"key", 2}, {"label", "Takeaway"}, {"count", c.takeaway.size()}, {"alert", false}};
  return out;
}

QVariantMap DeliveryBoardController::card(const TableOrder& o, const QMap<QString, int>& loads) const {
  const bool delivery = isDeliveryOrder(o);
  const qint64 minutes = minutesSince(o.createdAt);
  const QString driver = driverName(o.deliveryPersonId);
  // An order imported from the online channel carries its details in its notes;
  // its preparation and hand-off are managed where the online orders are loaded.
  const std::optional<OnlineOrderCheckoutDetails> fromNotes = OnlineOrderCheckoutDetails::parse(o.notes);
  const bool online = fromNotes.has_value();
  // The name on the order wins, then the one in the online notes, then "Walk-in". Trimming makes a
  // name of blanks count as missing.
  QString customer = o.customerName.value_or(QString()).trimmed();
  if (customer.isEmpty() && fromNotes) customer = fromNotes->customer.trimmed();
  if (customer.isEmpty()) customer = QStringLiteral("Walk-in");
  const QString address = fromNotes ? fromNotes->delivery.trimmed() : QString();
  const QString payment = deliveryPaymentText(o.paymentStatus, delivery);
  // The alert starts at 30 minutes exactly. An online order can never be marked done from its
  // card, a delivery only once it has a driver, and a takeaway order without that condition.
  return {{"id", o.id},
          {"number", QStringLiteral("#") + o.displayNumber()},
          {"wait", deliveryWaitText(minutes)},
          {"waitAlert", minutes >= 30},
          {"payment", payment},
          {"paid", payment == u"Paid"},
          {"source", (online ? QStringLiteral("Online \u00B7 ") : QStringLiteral("POS \u00B7 ")) +
                         (delivery ? QStringLiteral("Delivery") : deliveryPickupWord())},
          {"online", online},
          {"onlineHint", online ? QStringLiteral("Refresh online orders to manage preparation and handoff.") : QString()},
          {"delivery", delivery},
          {"state", delivery ? (orderHasDriver(o) ? QStringLiteral("On the way") : QStringLiteral("Needs driver")) : QString()},
          {"customer", customer},
          {"phone", o.customerPhone.value_or(QString())},
          {"address", address},
          {"items", deliveryItemsSummary(o.items)},
          {"total", o.grandTotal},
          {"hasDriver", orderHasDriver(o)},
          {"driver", driver.isEmpty() ? QStringLiteral("Assigned driver") : driver},
          {"driverInitial", driver.trimmed().isEmpty() ? QStringLiteral("?") : driver.trimmed().left(1).toUpper()},
          {"busy", working_.contains(o.id)},
          {"doneLabel", delivery ? QStringLiteral("Mark delivered") : QStringLiteral("Mark collected")},
          {"canMarkDone", !online && (!delivery || orderHasDriver(o))}};
}

// Builds the actions that fit the order's state, under the same rule as canMarkDone in card(). An
// online delivery can therefore be given a driver but not be marked delivered. openDetailsTask()
// matches the keys by their text, so a key renamed here must be renamed there too.
QList<FulfillmentSheetAction> deliverySheetActions(const TableOrder& o) {
  const bool delivery = isDeliveryOrder(o);
  const bool online = OnlineOrderCheckoutDetails::parse(o.notes).has_value();
  // The icons are glyphs, the ones the order screens' board shows for the same steps.
  const QString driverGlyph = QStringLiteral("\u2315");
  QList<FulfillmentSheetAction> actions;
  if (delivery) {
    if (orderHasDriver(o)) actions.append({QStringLiteral("changeDriver"), QStringLiteral("Change driver"), driverGlyph, false});
    else actions.append({QStringLiteral("assignDriver"), QStringLiteral("Assign driver"), driverGlyph, true});
  }
  if (!online) {
    if (!delivery) actions.append({QStringLiteral("markDone"), QStringLiteral("Mark collected"), QStringLiteral("\u25D2"), false});
    else if (orderHasDriver(o))
      actions.append({QStringLiteral("markDone"), QStringLiteral("Mark delivered"), QStringLiteral("\u27A4"), false});
  }
  return actions;
}

Task<void> DeliveryBoardController::openDetailsTask(QString orderId) {
  // One sheet at a time; a card that is working takes no input.
  if (!services_ || detailsOpen_ || working_.contains(orderId)) co_return;
  FulfillmentDetailsOpener* opener = services_->find<FulfillmentDetailsOpener>();
  const std::optional<TableOrder> order = openOrders().getOrder(orderId);
  if (!opener || !order) co_return;
  QPointer<DeliveryBoardController> self(this);
  // Set before the wait, so a second tap finds the sheet already open and returns. It is cleared
  // after the wait, but only once the board is known to exist.
  detailsOpen_ = true;
  const QString driver = driverName(order->deliveryPersonId);
  std::optional<QString> driverShown;
  // Stays empty for an order without a driver, while a driver whose name is unknown gets general
  // wording, so the two cases remain distinct.
  if (orderHasDriver(*order)) driverShown = driver.isEmpty() ? QStringLiteral("Assigned driver") : driver;
  Task<QString> shown = opener->show(*order, driverShown, deliverySheetActions(*order));
  const QString action = co_await shown;
  if (!self) co_return;
  detailsOpen_ = false;
  if (action == u"assignDriver" || action == u"changeDriver") {
    openPicker(orderId);
  } else if (action == u"markDone") {
    // Only the id is passed on: the order may have changed while the sheet was open, and
    // markDoneTask() looks it up again.
    Task<void> done = markDoneTask(orderId);
    co_await done;
  }
}

QVariantList DeliveryBoardController::cards() const {
  if (!services_) return {};
  const QList<TableOrder> all = const_cast<DeliveryBoardController*>(this)->openOrders().getAllOrders();
  const DeliveryBoardCounts c = DeliveryBoardCounts::from(all);
  const QMap<QString, int> loads = deliveryDriverLoads(all);
  // This refers to a list inside c and copies nothing, so c has to live until the loop below is
  // done.
  const QList<TableOrder>& shown = tab_ == DeliveryBoardTab::needsDriver ? c.needsDriver
                                   : tab_ == DeliveryBoardTab::onTheWay  ? c.onTheWay
                                                                         : c.takeaway;
  QVariantList out;
  for (const TableOrder& o : shown) out << card(o, loads);
  return out;
}

QString DeliveryBoardController::emptyText() const {
  switch (tab_) {
    case DeliveryBoardTab::onTheWay: return QStringLiteral("No deliveries on the way");
    case DeliveryBoardTab::takeaway: return QStringLiteral("No takeaway orders waiting");
    case DeliveryBoardTab::needsDriver: break;
  }
  return QStringLiteral("Every delivery has a driver");
}

QVariantList DeliveryBoardController::drivers() const {
  if (!services_) return {};
  const QMap<QString, int> loads = deliveryDriverLoads(const_cast<DeliveryBoardController*>(this)->openOrders().getAllOrders());
  QVariantList out;
  for (const AppUser& d : drivers_) {
    // value() gives 0 for a driver missing from the map, which shows as "Available"; a load of 2
    // shows as "2 on the road".
    const int load = loads.value(d.id);
    out << QVariantMap{{"id", d.id},
                       {"name", d.name},
                       {"initial", d.name.trimmed().isEmpty() ? QStringLiteral("?") : d.name.trimmed().left(1).toUpper()},
                       {"load", load > 0 ? QString::number(load) + QStringLiteral(" on the road") : QStringLiteral("Available")},
                       {"available", load == 0}};
  }
  return out;
}

// Refreshes the orders and then fetches the drivers. Each step has its own try block, so a failed
// refresh does not keep the driver list from loading.
Task<void> DeliveryBoardController::startTask() {
  if (!services_) co_return;
  driversLoading_ = true;
  emit changed();
  try {
    co_await openOrders().refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // The board keeps what the list held.
  }
  try {
    drivers_ = co_await AppUserDB::fetchDeliveryPersons(services_->api<PosStaff>());
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    drivers_.clear();  // pickers then say there is nobody to assign
  }
  driversLoading_ = false;
  emit changed();
}

void DeliveryBoardController::openPicker(const QString& orderId) {
  // The picker's state is just this id; closePicker() and a successful assignment clear it.
  pickerOrder_ = orderId;
  emit changed();
}

void DeliveryBoardController::closePicker() {
  pickerOrder_.clear();
  emit changed();
}

Task<void> DeliveryBoardController::assignTask(QString orderId, QString driverId) {
  if (!services_ || working_.contains(orderId)) co_return;
  const std::optional<TableOrder> order = openOrders().getOrder(orderId);
  if (!order) co_return;
  // Marked only after the early returns above, so a refused call leaves no mark behind that would
  // block the order.
  working_.insert(orderId);
  emit changed();
  try {
    // An order without a server id is assigned in the local store only.
    if (order->orderId && !order->orderId->isEmpty()) {
      const QJsonObject body = driverBody(driverId);
      co_await services_->api<PosOrders>().updateOrder(*order->orderId, body);
    }
    TableOrder saved = *order;
    saved.deliveryPersonId = driverId;
    // Reached only if the server call, where there is one, has succeeded. After a failure the
    // store and the picker's id stay as they were, and the driver can be chosen again.
    openOrders().saveOrder(saved);
    pickerOrder_.clear();
    services_->ui().notify(NoticeKind::Success,
                           driverName(driverId) + QStringLiteral(" assigned to #") + order->displayNumber());
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    services_->ui().notify(NoticeKind::Error, failureText(std::current_exception()));
  }
  working_.remove(orderId);
  emit changed();
}

// Closes an order in a fixed sequence: fetch it from the server, ask for confirmation, take the
// outstanding cash, complete it on the server, then mark it completed locally. A failure at one
// step skips the rest and is reported in a notice.
Task<void> DeliveryBoardController::markDoneTask(QString orderId) {
  if (!services_ || working_.contains(orderId)) co_return;
  const std::optional<TableOrder> order = openOrders().getOrder(orderId);
  if (!order) co_return;
  const bool delivery = isDeliveryOrder(*order);
  const QString serverId = order->orderId.value_or(QString());
  // The payment and the status change are both addressed by the server's id, so an order without
  // one cannot be closed here.
  if (serverId.isEmpty()) {
    services_->ui().notify(NoticeKind::Error, QStringLiteral("Save this order before closing it."));
    co_return;
  }
  working_.insert(orderId);
  emit changed();
  try {
    // What is still owed comes from the server, not from the board's copy.
    const std::optional<OrderModel> current = co_await services_->api<PosOrders>().getOrder(serverId);
    if (!current) throw GeneralError(QStringLiteral("Could not load the order. Try again."));
    // The same figure goes into the question and into the payment, so staff confirm exactly the
    // amount that is recorded.
    const qint64 remaining = current->balanceDue();
    const qint64 multiplier = services_->settings().currencyMultiplier();
    const QString amount = moneyWithCurrency(remaining, services_->settings().currency(), multiplier);
    const QString word = delivery ? QStringLiteral("delivery") : deliveryPickupWord().toLower();
    QString text = QStringLiteral("Order #") + order->displayNumber() + QStringLiteral("\n");
    text += remaining > 0 ? QStringLiteral("Collect ") + amount + QStringLiteral(" in cash (the amount still owed) and mark the order ") +
                                (delivery ? QStringLiteral("delivered?") : QStringLiteral("collected?"))
                          : QStringLiteral("Nothing is owed. Mark the order ") +
                                (delivery ? QStringLiteral("delivered?") : QStringLiteral("collected?"));
    const QString title = delivery ? QStringLiteral("Confirm delivery") : QStringLiteral("Confirm ") + word;
    const QVariant confirmed = co_await services_->ui().showDialog(QStringLiteral("ActionDialog"), deliveryConfirmProperties(title, text));
    if (!confirmed.toBool()) {
      // Leaving from here skips the clean-up at the end, so the mark has to be taken off by hand;
      // without this a declined question would leave the order busy.
      working_.remove(orderId);
      emit changed();
      co_return;
    }
    // Starts as the fetched order so that the status check below also works when no payment is
    // needed.
    OrderModel after = *current;
    if (remaining > 0) {
      // A shift and a staff member are required only when cash is taken, so an order that is
      // already paid can be closed without an open shift.
      const QString shiftId = services_->api<ShiftService>().currentShiftId();
      if (shiftId.isEmpty()) throw GeneralError(QStringLiteral("No active shift found"));
      const std::optional<AppUser> staff = services_->currentStaff();
      if (!staff) throw GeneralError(QStringLiteral("Current user not found"));
      const QJsonObject payment = deliveryCashPayment(remaining, shiftId, staff->id);
      const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
      after = co_await services_->api<PosOrders>().addPayment(serverId, payment, key);
    }
    // The answer to the payment may already show the order as completed, in which case no second
    // request is sent.
    if (after.status != u"completed") co_await services_->api<PosOrders>().updateOrderStatus(serverId, QStringLiteral("completed"));
    // Done last, so the order stays on the board if the server refused any step.
    openOrders().markCompletedLocally(orderId);
    services_->ui().notify(NoticeKind::Success,
                           delivery ? QStringLiteral("Order delivered") : QStringLiteral("Order collected"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // A payment may already have gone through when a later step fails. The next attempt reads the
    // balance from the server again, so an amount recorded there is not asked for twice.
    services_->ui().notify(NoticeKind::Error,
                           QStringLiteral("Couldn't close the order: ") + failureText(std::current_exception()));
  }
  working_.remove(orderId);
  emit changed();
}

// ---- history ----

QString DeliveryBoardController::historyDateText() const {
  // Always in English, for example "Monday, Jan 1, 2024".
  return QLocale(QLocale::English).toString(historyDate_, QStringLiteral("dddd, MMM d, yyyy"));
}

// Unlike the board, this takes deliveries of every status the store holds and puts the newest
// first. The day is the order's creation date in local time, so an order made just after midnight
// belongs to the new day.
QVariantList DeliveryBoardController::historyCards() const {
  if (!services_) return {};
  QList<TableOrder> day;
  for (const TableOrder& o : const_cast<DeliveryBoardController*>(this)->openOrders().getAllOrders())
    if (isDeliveryOrder(o) && QDateTime::fromMSecsSinceEpoch(o.createdAt).toLocalTime().date() == historyDate_) day << o;
  std::stable_sort(day.begin(), day.end(), [](const TableOrder& a, const TableOrder& b) { return a.createdAt > b.createdAt; });
  QVariantList out;
  for (const TableOrder& o : day) {
    const QString driver = driverName(o.deliveryPersonId);
    out << QVariantMap{{"id", o.id},
                       {"number", QStringLiteral("#") + o.displayNumber()},
                       {"time", QLocale(QLocale::English).toString(QDateTime::fromMSecsSinceEpoch(o.createdAt).toLocalTime(), QStringLiteral("hh:mm AP"))},
                       {"driver", driver.isEmpty() ? QStringLiteral("No Driver") : driver},
                       {"hasDriver", !driver.isEmpty()},
                       {"total", o.grandTotal},
                       {"settled", o.isSettled}};
  }
  return out;
}

// Uses the same test for day and type as historyCards(); the two must change together or the
// figures will not fit the list. With one settled order of 3000 and one open order of 2000, the
// total is 5000, settled 3000 and pending 2000, before formatting.
QVariantMap DeliveryBoardController::historyFigures() const {
  if (!services_) return {};
  qint64 total = 0, settled = 0;
  int count = 0;
  for (const TableOrder& o : const_cast<DeliveryBoardController*>(this)->openOrders().getAllOrders()) {
    if (!isDeliveryOrder(o) || QDateTime::fromMSecsSinceEpoch(o.createdAt).toLocalTime().date() != historyDate_) continue;
    ++count;
    total += o.grandTotal;
    if (o.isSettled) settled += o.grandTotal;
  }
  const qint64 m = services_->settings().currencyMultiplier();
  const QString currency = services_->settings().currency();
  return {{"count", count},
          {"total", moneyWithCurrency(total, currency, m)},
          {"settled", moneyWithCurrency(settled, currency, m)},
          {"pending", moneyWithCurrency(total - settled, currency, m)}};
}

void DeliveryBoardController::toggleSettled(const QString& orderId) {
  if (!services_) return;
  std::optional<TableOrder> order = openOrders().getOrder(orderId);
  if (!order) return;
  order->isSettled = !order->isSettled;
  openOrders().saveOrder(*order);
  // Only checking an order off brings up the notice; taking the mark away again is silent.
  if (order->isSettled) services_->ui().notify(NoticeKind::Info, QStringLiteral("Checked off on this session's list"));
}

void DeliveryBoardController::setHistoryDate(const QString& isoDate) {
  // Text that is not an ISO date gives an invalid QDate, and the date shown then stays as it was.
  const QDate d = QDate::fromString(isoDate, Qt::ISODate);
  if (!d.isValid() || d == historyDate_) return;
  historyDate_ = d;
  emit changed();
}

Task<void> DeliveryBoardController::pickDateTask() {
  if (!services_) co_return;
  const QDate today = services_->clock().now().toLocalTime().date();
  // The dialog works with ranges, so the current day goes in as a range that starts and ends on
  // it.
  const DateRange initial{historyDate_, historyDate_};
  const std::optional<DateRange> chosen =
      co_await showDateRangeDialog(services_->ui(), QDate(2023, 1, 1), initial, today, QStringLiteral("Select a day"));
  // Only the end of the chosen range counts: picking the 3rd to the 5th shows the 5th. Without a
  // choice the date stays.
  if (chosen) setHistoryDate(chosen->end.toString(Qt::ISODate));
}

// ---- drivers ----

void DeliveryPersonsController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  // Setting the services starts the first load, so the view need not ask for it.
  if (s) loadDrivers().detach();
  emit changed();
}

QVariantList DeliveryPersonsController::drivers() const {
  QVariantList out;
  for (const AppUser& d : drivers_) out << QVariantMap{{"id", d.id}, {"name", d.name}, {"role", d.roleLabel()}};
  return out;
}

Task<void> DeliveryPersonsController::loadDrivers() {
  if (!services_) co_return;
  loading_ = true;
  error_.clear();
  emit changed();
  try {
    drivers_ = co_await services_->api<PosStaff>().getDeliveryStaff();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // The earlier drivers stay listed beside the error, whereas the board's startTask() empties
    // its list when the fetch fails.
    error_ = failureText(std::current_exception());
  }
  loading_ = false;
  emit changed();
}

}  // namespace rv
