#pragma once
// How a table and its open orders read on the floor plan, in its orders
// dialog and in the status summary. The table's shown state itself is the
// core's one reading (models/table_state.h), which the till's picker shares.
#include <QColor>
#include <QList>
#include <QString>

#include "models/dining.h"
#include "models/table_state.h"

namespace rv {

// "Free", "Occupied", "Reserved", "Cleaning".
QString tableStateLabel(TableShownState state);

struct TablePalette {
  QColor fill, border, number, text, chair, badge, badgeText;
};
TablePalette tablePalette(TableShownState state);

// The active orders of `tableId`, oldest first.
QList<TableOrder> activeOrdersOf(const QString& tableId, const QList<TableOrder>& orders);
// The stored grand total when above 0, else the sum of the item lines' totals.
qint64 openOrderTotal(const TableOrder& order);
// "3 orders", "1 order", "1 seat", "4 seats", "2 items".
QString countedWord(qint64 count, const QString& singular, const QString& plural);
// "now" under a minute, "12 min" under an hour, else "1h 5m".
QString elapsedShort(qint64 sinceMs, qint64 nowMs);
// "just now", "5 min ago", "2 h ago", "1 h 30 min ago", "1 d ago".
QString timeAgo(qint64 sinceMs, qint64 nowMs);
// The last six characters, upper-cased (the whole id when shorter).
QString shortOrderId(const QString& id);
// "Table 5", or the trimmed number itself when it already begins with "table".
QString tableTitle(const QString& tableNumber);
// The item's name, with " (variant)" unless the variant is empty or "default".
QString orderItemLabel(const OrderItemModel& item);

// What a node on the floor plan says.
struct TableNodeText {
  QString badge;
  QString mainLine;
  // With orders: the elapsed time and " · " before the amount; without: the whole line.
  QString detailLine;
  bool showsAmount = false;
  qint64 amount = 0;
};
TableNodeText tableNodeText(const RestaurantTable& table, const QList<TableOrder>& activeOrders, bool editMode,
                            qint64 nowMs);

// The summary's chips: Free, Occupied, Reserved always, Cleaning when any.
struct TableSummaryChip {
  TableShownState state;
  int count = 0;
  QString text;  // "3 Free"
};
QList<TableSummaryChip> tableSummary(const QList<RestaurantTable>& tables, const QList<TableOrder>& orders);

}  // namespace rv
