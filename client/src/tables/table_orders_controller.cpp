/*
 * Shows the open orders of one table as cards and passes the user's choices on to the host's
 * callbacks. `rebuild` makes the whole list again from the order store, on each change of the
 * store and after each change of a card's own state. That state (confirming, busy, error) lives in
 * `states_` by order id, outside the cards, so it survives a rebuild. Cancelling goes through
 * `askCancel` and then `cancelTask`, or back through `keep`.
 */
#include "tables/table_orders_controller.h"

#include <QVariantMap>

#include "posapi/dining_store.h"
#include "tables/table_presentation.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

TableOrdersController::TableOrdersController(RestaurantTable table, TableOrderDB& openOrders, Callbacks callbacks,
                                             std::function<qint64()> nowMs, QObject* parent)
    : QObject(parent),
      table_(std::move(table)),
      openOrders_(&openOrders),
      callbacks_(std::move(callbacks)),
      nowMs_(std::move(nowMs)),
      cards_(this) {
  // The first fill below needs `nowMs_` and the store, so it comes after the members are set.
  connect(&openOrders, &TableOrderDB::changed, this, &TableOrdersController::rebuild);
  rebuild();
}

QString TableOrdersController::title() const { return tableTitle(table_.tableNumber); }

QString TableOrdersController::subtitle() const {
  // The snapshot's own current order counts as well as the live list: one rule with the floor plan.
  const bool occupied = !active_.isEmpty() || (table_.currentOrderId && !table_.currentOrderId->isEmpty());
  QStringList parts;
  parts << (occupied ? tableStateLabel(TableShownState::occupied) : tableStateLabel(tableShownState(table_, {})));
  // When only the snapshot's current order makes the table occupied, there is no live order to
  // count and this part is left out.
  if (!active_.isEmpty()) parts << countedWord(active_.size(), QStringLiteral("order"), QStringLiteral("orders"));
  parts << countedWord(table_.capacity, QStringLiteral("seat"), QStringLiteral("seats"));
  return parts.join(QStringLiteral(" · "));
}

QString TableOrdersController::totalLabel() const {
  return QStringLiteral("Table total · ") + countedWord(active_.size(), QStringLiteral("order"), QStringLiteral("orders"));
}

qint64 TableOrdersController::tableTotal() const {
  qint64 sum = 0;
  for (const TableOrder& o : active_) sum += openOrderTotal(o);
  return sum;
}

void TableOrdersController::rebuild() {
  active_ = openOrders_ ? activeOrdersOf(table_.id, openOrders_->getAllOrders()) : QList<TableOrder>();
  // One reading of the clock serves all cards, so their ages agree.
  const qint64 now = nowMs_();
  QList<TableOrderCard> cards;
  QHash<QString, CardState> kept;
  for (int i = 0; i < active_.size(); ++i) {
    const TableOrder& o = active_[i];
    // An order seen for the first time gets the default state. Only listed orders are copied to
    // `kept`, so the state of one that has left goes with it.
    const CardState state = states_.value(o.id);
    kept.insert(o.id, state);
    TableOrderCard card;
    card.id = o.id;
    // The number is the place in the list, not part of the order: when the first of three leaves,
    // the other two become 1 and 2.
    card.number = i + 1;
    card.heading = QStringLiteral("Order ") + QString::number(i + 1);
    card.shortId = u'#' + shortOrderId(o.id);
    QStringList meta;
    QString who = o.customerName.value_or(QString()).trimmed();
    // A blank name falls back to the phone, and with neither the line holds the age alone.
    if (who.isEmpty()) who = o.customerPhone.value_or(QString()).trimmed();
    if (!who.isEmpty()) meta << who;
    meta << timeAgo(o.createdAt, now);
    card.meta = meta.join(QStringLiteral(" · "));
    for (const OrderItemModel& item : o.items)
      card.items.append(QVariantMap{{QStringLiteral("quantity"), formatNumberToFixed(item.quantity).toString()},
                                    {QStringLiteral("label"), orderItemLabel(item)},
                                    {QStringLiteral("total"), item.total()}});
    card.total = openOrderTotal(o);
    card.confirming = state.confirming;
    card.busy = state.busy;
    card.error = state.error;
    cards.append(card);
  }
  states_ = kept;
  cards_.setRecords(cards);
  emit ordersChanged();
}

std::optional<TableOrder> TableOrdersController::activeOrder(const QString& id) const {
  for (const TableOrder& o : active_)
    if (o.id == id) return o;
  return std::nullopt;
}

void TableOrdersController::newOrder() {
  emit closeRequested();
  if (callbacks_.onNewOrder) callbacks_.onNewOrder();
}

void TableOrdersController::openOrder(const QString& id) {
  // This is a copy, so it stays valid even if closing leads to a rebuild that replaces `active_`.
  const auto order = activeOrder(id);
  if (!order) return;
  emit closeRequested();
  if (callbacks_.onOpenOrder) callbacks_.onOpenOrder(*order);
}

void TableOrdersController::markAvailable() {
  // Without a callback the view stays open, whereas `newOrder` asks to close either way.
  if (!callbacks_.onMarkAvailable) return;
  emit closeRequested();
  callbacks_.onMarkAvailable();
}

void TableOrdersController::reserve() {
  if (!callbacks_.onReserve) return;
  emit closeRequested();
  callbacks_.onReserve();
}

void TableOrdersController::askCancel(const QString& id) {
  // The order is looked up first because `states_[id]` would create an entry for an unknown id.
  if (!activeOrder(id) || states_[id].busy) return;
  states_[id].confirming = true;
  states_[id].error.clear();
  rebuild();
}

void TableOrdersController::keep(const QString& id) {
  if (!activeOrder(id) || states_[id].busy) return;
  states_[id].confirming = false;
  rebuild();
}

// The id is taken by value, and the order below is a copy, because both are used across the wait,
// during which the list may be rebuilt.
Task<void> TableOrdersController::cancelTask(QString id) {
  const auto order = activeOrder(id);
  if (!order || states_[id].busy || !callbacks_.onCancelOrder) co_return;
  states_[id].busy = true;
  states_[id].error.clear();
  // Puts the busy flag on the card before the wait starts.
  rebuild();
  QString failure;
  try {
    co_await callbacks_.onCancelOrder(*order);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  // On success the order has left the list and its card with it.
  if (!states_.contains(id)) co_return;
  states_[id].busy = false;
  if (!failure.isEmpty()) states_[id].error = QStringLiteral("Couldn't cancel: ") + failure;
  rebuild();
}

}  // namespace rv
