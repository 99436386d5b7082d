/*
 * Turns tables and their open orders into the words, colours and totals the floor plan, the orders
 * dialog and the status summary show. The functions keep no state, and those that speak of elapsed
 * time take the current time as a parameter in milliseconds, so equal input gives equal text. The
 * node text and the summary both take a table's state from tableShownState and its wording from
 * tableStateLabel, so a badge and a chip name the same state alike.
 */
#include "tables/table_presentation.h"

#include <algorithm>

#include "theme/theme.h"
#include "utils/money.h"

namespace rv {

// There is no default case: free leaves the switch for the last return, which also answers for a
// value outside the enum.
QString tableStateLabel(TableShownState state) {
  switch (state) {
    case TableShownState::occupied: return QStringLiteral("Occupied");
    case TableShownState::reserved: return QStringLiteral("Reserved");
    case TableShownState::cleaning: return QStringLiteral("Cleaning");
    case TableShownState::free: break;
  }
  return QStringLiteral("Free");
}

// The braces fill TablePalette by position: fill, border, number, text, chair, badge, badgeText.
// All seven are QColor, so a swapped pair still compiles and only shows as wrong colours.
TablePalette tablePalette(TableShownState state) {
  switch (state) {
    case TableShownState::occupied:
      return {Theme::floorOccupiedFill(), Theme::floorOccupiedBorder(), Theme::floorOccupiedNumber(),
              Theme::floorOccupiedText(), Theme::floorOccupiedChair(), Theme::floorOccupiedBadge(),
              Theme::floorOccupiedBadgeText()};
    case TableShownState::reserved:
      return {Theme::floorReservedFill(), Theme::floorReservedBorder(), Theme::floorReservedNumber(),
              Theme::floorReservedText(), Theme::floorReservedChair(), Theme::floorReservedBadge(),
              Theme::floorReservedBadgeText()};
    case TableShownState::cleaning:
      return {Theme::floorCleaningFill(), Theme::floorCleaningBorder(), Theme::floorCleaningNumber(),
              Theme::floorCleaningText(), Theme::floorCleaningChair(), Theme::floorCleaningBadge(),
              Theme::floorCleaningBadgeText()};
    case TableShownState::free: break;
  }
  return {Theme::floorFreeFill(), Theme::floorFreeBorder(), Theme::floorFreeNumber(), Theme::floorFreeText(),
          Theme::floorFreeChair(), Theme::floorFreeBadge(), Theme::floorFreeBadgeText()};
}

QList<TableOrder> activeOrdersOf(const QString& tableId, const QList<TableOrder>& orders) {
  QList<TableOrder> out;
  // An order without a table is skipped before its tableId is read.
  for (const TableOrder& o : orders)
    if (o.tableId && *o.tableId == tableId && o.status == TableOrderStatus::active) out.append(o);
  // The sort is stable, so orders with the same createdAt keep the order they had in the list.
  std::stable_sort(out.begin(), out.end(),
                   [](const TableOrder& a, const TableOrder& b) { return a.createdAt < b.createdAt; });
  return out;
}

qint64 openOrderTotal(const TableOrder& order) {
  // A draft starts with a grand total of 0, so its amount comes from its lines: totals of 300 and
  // 450 give 750.
  if (order.grandTotal > 0) return order.grandTotal;
  qint64 sum = 0;
  for (const OrderItemModel& line : order.items) sum += line.total();
  return sum;
}

// Only exactly 1 takes the singular, so 0 reads "0 items".
QString countedWord(qint64 count, const QString& singular, const QString& plural) {
  return QString::number(count) + u' ' + (count == 1 ? singular : plural);
}

QString elapsedShort(qint64 sinceMs, qint64 nowMs) {
  const qint64 minutes = (nowMs - sinceMs) / 60000;  // cut towards zero; the future reads "now"
  if (minutes < 1) return QStringLiteral("now");
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  // For example 3,900,000 ms is 65 minutes, which gives "1h 5m". Hours are not turned into days
  // here, unlike in timeAgo.
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString timeAgo(qint64 sinceMs, qint64 nowMs) {
  const qint64 minutes = (nowMs - sinceMs) / 60000;
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min ago");
  const qint64 hours = minutes / 60;
  // From 24 hours on only whole days are told: 1,500 minutes is 25 hours and reads "1 d ago".
  if (hours >= 24) return QString::number(hours / 24) + QStringLiteral(" d ago");
  const qint64 rest = minutes - 60 * hours;
  if (rest == 0) return QString::number(hours) + QStringLiteral(" h ago");
  return QStringLiteral("%1 h %2 min ago").arg(hours).arg(rest);
}

QString shortOrderId(const QString& id) { return (id.size() <= 6 ? id : id.right(6)).toUpper(); }

QString tableTitle(const QString& tableNumber) {
  const QString trimmed = tableNumber.trimmed();
  // The test ignores case but the text keeps its own: " table 7 " gives "table 7", while "5" gives
  // "Table 5".
  if (trimmed.toLower().startsWith(u"table")) return trimmed;
  return QStringLiteral("Table ") + trimmed;
}

QString orderItemLabel(const OrderItemModel& item) {
  const QString variant = lineSizeName(item.variantName);
  if (variant.isEmpty()) return item.name;
  return item.name + QStringLiteral(" (") + variant + u')';
}

TableNodeText tableNodeText(const RestaurantTable& table, const QList<TableOrder>& activeOrders, bool editMode,
                            qint64 nowMs) {
  TableNodeText out;
  const TableShownState state = tableShownState(table, activeOrders);
  out.badge = tableStateLabel(state);
  // Without orders the node shows its seats and a hint. The hint follows the stored status, and
  // edit mode changes it only for a table that is neither reserved nor being cleaned.
  if (!tableHasOrders(table, activeOrders)) {
    out.mainLine = countedWord(table.capacity, QStringLiteral("seat"), QStringLiteral("seats"));
    if (table.status == TableStatus::reserved) out.detailLine = QStringLiteral("Tap to seat guests");
    else if (table.status == TableStatus::cleaning) out.detailLine = QStringLiteral("Being cleaned");
    else out.detailLine = editMode ? QStringLiteral("Drag to move") : QStringLiteral("Tap to start");
    return out;
  }
  qint64 lines = 0;
  // 0 stands for "none seen yet", so the first order's time is taken as it is and later ones can
  // only lower it.
  qint64 oldest = 0;
  for (const TableOrder& o : activeOrders) {
    // Counts item lines, not quantities: one line of three coffees adds 1.
    lines += o.items.size();
    out.amount += openOrderTotal(o);
    oldest = oldest == 0 ? o.createdAt : std::min(oldest, o.createdAt);
  }
  QStringList parts;
  // tableHasOrders can hold while the list passed in is empty. The node then reads "0 items" with
  // an amount of 0, and has no order count or elapsed time.
  if (!activeOrders.isEmpty())
    parts << countedWord(activeOrders.size(), QStringLiteral("order"), QStringLiteral("orders"));
  parts << countedWord(lines, QStringLiteral("item"), QStringLiteral("items"));
  out.mainLine = parts.join(QStringLiteral(" · "));
  if (!activeOrders.isEmpty()) out.detailLine = elapsedShort(oldest, nowMs) + QStringLiteral(" · ");
  out.showsAmount = true;
  return out;
}

QList<TableSummaryChip> tableSummary(const QList<RestaurantTable>& tables, const QList<TableOrder>& orders) {
  int counts[4] = {0, 0, 0, 0};
  // The state's number is the index, so the four states must have the values 0 to 3; a fifth state
  // needs a larger array and a place in the list below.
  for (const RestaurantTable& t : tables) ++counts[int(tableShownState(t, orders))];
  QList<TableSummaryChip> out;
  for (TableShownState s : {TableShownState::free, TableShownState::occupied, TableShownState::reserved,
                            TableShownState::cleaning}) {
    const int n = counts[int(s)];
    if (s == TableShownState::cleaning && n == 0) continue;
    out.append({s, n, QString::number(n) + u' ' + tableStateLabel(s)});
  }
  return out;
}

}  // namespace rv
