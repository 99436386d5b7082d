/*
 * Builds the floor choices, status filters and table rows of a table picker from lists of
 * sections, tables and open orders. setServices creates the stores, whose change signals feed
 * setLists; the rows are then computed from those lists at each read, with a table's state worked
 * out from the table and the orders. Changes to the lists, floor or filter go through repair()
 * before `changed` is emitted, so that views read a floor and filter that fit the current lists.
 */
#include "till/table_picker_controller.h"

#include <QDateTime>

#include "posapi/dining_store.h"
#include "posapi/pos_orders.h"
#include "theme/theme.h"
#include "utils/money.h"

namespace rv {

namespace {
// Indexed by the number of a TableShownState, like the colours below and the counts in filters().
// Reordering that enum means reordering these arrays with it.
const char* const kLabels[] = {"Available", "Open order", "Reserved", "Cleaning"};
// The status colours, by TableShownState, as the views take them.
QString statusColor(int status) {
  const QColor colours[] = {Theme::tableAvailable(), Theme::tableOccupied(), Theme::tableReserved(), Theme::tableCleaning()};
  return colours[status].name().toUpper();
}
}  // namespace

QString elapsedLabel(qint64 sinceMs, qint64 nowMs) {
  const qint64 minutes = (nowMs - sinceMs) / 60000;  // C++ division cuts towards zero
  // A start later than now, as when two clocks disagree, gives zero or a negative number and also
  // reads "now".
  if (minutes < 1) return QStringLiteral("now");
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  // 135 minutes give "2h 15m", and exactly 60 give "1h 0m".
  return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

qint64 tableOrderTotal(const TableOrder& order) {
  // A stored total above 0 wins. Otherwise the line totals are added up, which gives 0 for an
  // order without lines.
  if (order.grandTotal > 0) return order.grandTotal;
  qint64 sum = 0;
  for (const OrderItemModel& line : order.items) sum += line.total();
  return sum;
}

TablePickerController::TablePickerController(QObject* parent) : QObject(parent) {}
TablePickerController::~TablePickerController() = default;

void TablePickerController::setServices(AppServices* s) {
  if (services_ == s || !s) return;
  services_ = s;
  // The picker reads its own copy of the tables and open orders and asks both to refresh.
  orderStore_ = std::make_unique<TableOrderDB>(s->api<PosOrders>());
  // The table store is handed the order store, so that one has to exist first.
  tableStore_ = std::make_unique<TableDB>(s->api<PosTables>(), *orderStore_);
  // Whichever list changed, all three are read again, because a table's shown state depends on the
  // orders as well as on the table.
  auto reload = [this] { setLists(tableStore_->getAllSections(), tableStore_->getAllTables(), orderStore_->getAllOrders()); };
  connect(tableStore_.get(), &TableDB::tablesChanged, this, reload);
  connect(tableStore_.get(), &TableDB::sectionsChanged, this, reload);
  connect(orderStore_.get(), &TableOrderDB::changed, this, reload);
  // The refreshes start after the signals are connected, so that no change they announce is
  // missed.
  tableStore_->refresh().detach();
  orderStore_->refresh().detach();
  emit changed();
}

void TablePickerController::setCurrentTableId(const QString& id) {
  currentTableId_ = id;
  // Open on the floor that holds the current table.
  bool found = false;
  // Only active tables on active floors are searched. For any other id floor_ stays as it was, and
  // repair() decides whether it can still stand.
  for (const Section& s : activeSections()) {
    for (const RestaurantTable& t : floorTables(s.id)) found = found || t.id == id;
    if (found) {
      floor_ = s.id;
      break;
    }
  }
  repair();
  emit changed();
}

void TablePickerController::setLists(QList<Section> sections, QList<RestaurantTable> tables, QList<TableOrder> orders) {
  // Has to be read before tables_ is replaced below. A current table set before the tables arrived
  // could not be found on a floor then, so the first non-empty list looks it up again if no floor
  // is chosen yet.
  const bool firstTables = tables_.isEmpty() && !tables.isEmpty();
  sections_ = std::move(sections);
  tables_ = std::move(tables);
  orders_ = std::move(orders);
  if (firstTables && !floor_ && !currentTableId_.isEmpty()) {
    setCurrentTableId(currentTableId_);
    // setCurrentTableId() has already repaired the choice and emitted `changed`.
    return;
  }
  repair();
  emit changed();
}

QList<Section> TablePickerController::activeSections() const {
  QList<Section> out;
  for (const Section& s : sections_)
    if (s.isActive) out.append(s);
  // The stable sort leaves floors of equal display order in the order the list gave them.
  std::stable_sort(out.begin(), out.end(), [](const Section& a, const Section& b) { return a.displayOrder < b.displayOrder; });
  return out;
}

QList<RestaurantTable> TablePickerController::floorTables(const QString& sectionId) const {
  QList<RestaurantTable> out;
  for (const RestaurantTable& t : tables_)
    if (t.isActive && t.sectionId == sectionId) out.append(t);
  // Table numbers compare as text: 1, 10, 2.
  std::stable_sort(out.begin(), out.end(),
                   [](const RestaurantTable& a, const RestaurantTable& b) { return a.tableNumber < b.tableNumber; });
  return out;
}

void TablePickerController::repair() {
  const QList<Section> floors = activeSections();
  if (floors.isEmpty()) return;
  const bool known = floor_ && std::any_of(floors.begin(), floors.end(), [&](const Section& s) { return s.id == *floor_; });
  // Covers both the first choice of a floor and a chosen floor that was removed or made inactive.
  if (!known) floor_ = floors.first().id;
  // A filter that no table on this floor meets falls back to all tables instead of leaving an
  // empty view. With "Reserved" chosen, the filter clears when the floor's last reserved table
  // becomes free.
  if (filter_) {
    bool any = false;
    for (const RestaurantTable& t : floorTables(*floor_)) any = any || tableShownState(t, orders_) == *filter_;
    if (!any) filter_.reset();
  }
}

QString TablePickerController::selectedFloorId() const { return floor_.value_or(QString()); }

QVariantList TablePickerController::floors() const {
  QVariantList out;
  for (const Section& s : activeSections()) {
    int free = 0;
    for (const RestaurantTable& t : floorTables(s.id)) free += tableShownState(t, orders_) == TableShownState::free;
    out.append(QVariantMap{{QStringLiteral("id"), s.id},
                           {QStringLiteral("name"), s.name},
                           {QStringLiteral("free"), QString::number(free) + QStringLiteral(" free")},
                           {QStringLiteral("selected"), floor_ && *floor_ == s.id}});
  }
  return out;
}

QVariantList TablePickerController::filters() const {
  if (!floor_) return {};
  const QList<RestaurantTable> tables = floorTables(*floor_);
  int counts[4] = {0, 0, 0, 0};
  for (const RestaurantTable& t : tables) ++counts[int(tableShownState(t, orders_))];
  auto chip = [&](int status, const QString& label, int count, const QString& color) {
    // Status -1 stands for "All", which is selected while no filter is set.
    const bool selected = status < 0 ? !filter_ : (filter_ && int(*filter_) == status);
    return QVariantMap{{QStringLiteral("status"), status},
                       {QStringLiteral("label"), label + QStringLiteral("  ") + QString::number(count)},
                       {QStringLiteral("color"), color},
                       {QStringLiteral("selected"), selected}};
  };
  QVariantList out{chip(-1, QStringLiteral("All"), int(tables.size()), Theme::tableAll().name().toUpper())};
  // The first three states keep their chip even at a count of 0; "Cleaning" appears only when a
  // table is in that state.
  for (int s = 0; s < 3; ++s) out.append(chip(s, QString::fromUtf8(kLabels[s]), counts[s], statusColor(s)));
  if (counts[3] > 0) out.append(chip(3, QString::fromUtf8(kLabels[3]), counts[3], statusColor(3)));
  return out;
}

QVariantList TablePickerController::tables() const {
  if (!floor_) return {};
  QVariantList out;
  const qint64 now = nowMs();
  // setLists() can fill the picker without services, and the amounts then use these fallbacks.
  const qint64 multiplier = services_ ? services_->settings().currencyMultiplier() : 100;
  const QString currency = services_ ? services_->settings().currency() : QStringLiteral("AED");
  for (const RestaurantTable& t : floorTables(*floor_)) {
    const TableShownState status = tableShownState(t, orders_);
    if (filter_ && status != *filter_) continue;
    QString line;
    if (status == TableShownState::occupied) {
      // A table may have several active orders: their totals are added and the time runs from the
      // earliest. Orders of 4000 and 2500 minor units, opened 70 and 20 minutes ago, give 6500 and
      // "1h 10m".
      qint64 total = 0;
      std::optional<qint64> earliest;
      for (const TableOrder& o : orders_) {
        if (!o.tableId || *o.tableId != t.id || o.status != TableOrderStatus::active) continue;
        total += tableOrderTotal(o);
        earliest = earliest ? std::min(*earliest, o.createdAt) : o.createdAt;
      }
      // If no active order belongs to the table, the line stays empty.
      if (earliest)
        line = moneyWithCurrency(total, currency, multiplier) + QStringLiteral(" \u00B7 ") + elapsedLabel(*earliest, now);
    }
    const bool current = !currentTableId_.isEmpty() && t.id == currentTableId_;
    out.append(QVariantMap{
        {QStringLiteral("id"), t.id},
        {QStringLiteral("number"), t.tableNumber},
        {QStringLiteral("capacity"), t.capacity},
        {QStringLiteral("status"), int(status)},
        {QStringLiteral("statusLabel"),
         QString::fromUtf8(kLabels[int(status)]) + (current ? QStringLiteral(" \u00B7 Current") : QString())},
        {QStringLiteral("color"), statusColor(int(status))},
        {QStringLiteral("current"), current},
        {QStringLiteral("orderLine"), line}});
  }
  return out;
}

QVariantMap TablePickerController::tableMap(const QString& id) const {
  // Searches the whole list, so a table hidden by the floor or filter is found too; an unknown id
  // gives an empty map.
  for (const RestaurantTable& t : tables_)
    if (t.id == id) return t.toMap().toVariantMap();
  return {};
}

void TablePickerController::selectFloor(const QString& id) {
  floor_ = id;
  // Another floor starts unfiltered, since its tables may be in quite different states.
  filter_.reset();
  repair();
  emit changed();
}

void TablePickerController::setFilter(int status) {
  // A negative status clears the filter. The clamp keeps the cast within the four states, so 7
  // becomes 3. repair() then drops the new filter at once if no table on the floor has that state.
  filter_ = status < 0 ? std::nullopt : std::optional<TableShownState>(TableShownState(std::clamp(status, 0, 3)));
  repair();
  emit changed();
}

}  // namespace rv
