/*
 * Decides the one state a table is shown in from its own record and the order list. Orders are
 * checked first and override the stored status, so a table marked reserved or cleaning still shows
 * occupied while an order is active.
 */
#include "models/table_state.h"

#include <algorithm>

namespace rv {

bool tableHasOrders(const RestaurantTable& table, const QList<TableOrder>& orders) {
  // An empty order id counts as none, and the list is then searched.
  if (table.currentOrderId && !table.currentOrderId->isEmpty()) return true;
  return std::any_of(orders.cbegin(), orders.cend(), [&](const TableOrder& o) {
    return o.tableId && *o.tableId == table.id && o.status == TableOrderStatus::active;
  });
}

TableShownState tableShownState(const RestaurantTable& table, const QList<TableOrder>& orders) {
  if (tableHasOrders(table, orders)) return TableShownState::occupied;
  switch (table.status) {
    case TableStatus::occupied: return TableShownState::occupied;
    case TableStatus::reserved: return TableShownState::reserved;
    case TableStatus::cleaning: return TableShownState::cleaning;
    case TableStatus::available: break;
  }
  return TableShownState::free;
}

}  // namespace rv
