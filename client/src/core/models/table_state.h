#pragma once
// How a table reads wherever it is shown (the floor plan, its summary, its
// orders dialog, the till's table picker): a table with an active order or a
// current order id is occupied; otherwise its own status decides. One reading,
// so a table never shows free in one place and occupied in another.
#include <QList>

#include "models/dining.h"

namespace rv {

// Ordered as the views number them: 0 free, 1 occupied, 2 reserved, 3 cleaning.
enum class TableShownState { free, occupied, reserved, cleaning };

// True when the table has an active order in `orders` or a current order id.
bool tableHasOrders(const RestaurantTable& table, const QList<TableOrder>& orders);
TableShownState tableShownState(const RestaurantTable& table, const QList<TableOrder>& orders);

}  // namespace rv
