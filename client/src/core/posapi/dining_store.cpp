/*
 * Talks to the server about sections, tables and open orders, and keeps the in-memory lists that
 * screens read synchronously. Replies pass through shared helpers that turn them into records or
 * exceptions. Table and section edits go to the server first and are then followed by a full
 * reload, while position moves and order links change the held list at once. Open orders are
 * rebuilt from the server's active ones plus local drafts. Both stores number their reloads and
 * signal after replacing a list, so views can simply read again.
 */
#include "posapi/dining_store.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {

namespace {

// `data` of a success envelope; none otherwise.
std::optional<QJsonValue> payloadOf(const ApiReply& r) {
  if (!r.success || !r.hasDataKey) return std::nullopt;
  return r.data;
}

// No answer raises, so a caller keeps the list it has. An answer without a usable array is logged
// and gives an empty list.
template <class T>
QList<T> tableList(const ApiReply& reply, const QString& logPrefix) {
  if (!reply.answered) {
    DebugLog::write(logPrefix + QStringLiteral("null"));
    throw PosTablesException(QStringLiteral("The POS server did not answer."), reply);
  }
  const auto payload = payloadOf(reply);
  QList<T> out;
  if (!payload || !payload->isArray()) {
    DebugLog::write(logPrefix + QString::fromUtf8(json::dump(reply.raw)));
    return out;
  }
  for (const auto& e : payload->toArray()) {
    // One malformed element fails the whole list, so a partly read list is not taken for a
    // complete one.
    if (!e.isObject()) throw RecordFormatError(QStringLiteral("a list element must be an object"));
    out.append(T::fromMap(e.toObject()));
  }
  return out;
}

// Unlike the list reader, a missing record is an error here: the exception carries the server's
// message, or the fallback when it sent none.
template <class T>
T tableRecord(const ApiReply& reply, const QString& fallback) {
  const auto payload = payloadOf(reply);
  if (!payload || !payload->isObject()) throw PosTablesException(reply.messageOr(fallback), reply);
  return T::fromMap(payload->toObject());
}

// For deletions, where success alone counts and no record is expected back.
void requireSuccess(const ApiReply& reply, const QString& fallback) {
  if (!reply.success) throw PosTablesException(reply.messageOr(fallback), reply);
}

}  // namespace

Task<QList<Section>> PosTables::getAllSections() {
  co_return tableList<Section>(ApiReply::from(co_await transport_.get(QStringLiteral("tables/sections"))),
                              QStringLiteral("Sections get failed: "));
}

Task<QList<RestaurantTable>> PosTables::getAllTables() {
  co_return tableList<RestaurantTable>(ApiReply::from(co_await transport_.get(QStringLiteral("tables"))),
                                      QStringLiteral("Tables get failed: "));
}

// The request is awaited outside the try, so what the transport raises reaches the caller; just a
// ClientError raised while reading the reply becomes none.
Task<std::optional<RestaurantTable>> PosTables::getTable(QString id) {
  const QString path = apiPath({QStringLiteral("tables"), id});
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  try {
    co_return tableRecord<RestaurantTable>(reply, QStringLiteral("Fetching table failed"));
  } catch (const ClientError&) {
    co_return std::nullopt;
  }
}

Task<Section> PosTables::addSection(QJsonObject body) {
  co_return tableRecord<Section>(ApiReply::from(co_await transport_.post(QStringLiteral("tables/sections"), body)),
                             QStringLiteral("Section creation failed"));
}

Task<Section> PosTables::updateSection(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("tables"), QStringLiteral("sections"), id});
  co_return tableRecord<Section>(ApiReply::from(co_await transport_.put(path, body)),
                             QStringLiteral("Section update failed"));
}

Task<void> PosTables::deleteSection(QString id) {
  const QString path = apiPath({QStringLiteral("tables"), QStringLiteral("sections"), id});
  requireSuccess(ApiReply::from(co_await transport_.del(path)), QStringLiteral("Section deletion failed"));
}

Task<RestaurantTable> PosTables::addTable(QJsonObject body) {
  co_return tableRecord<RestaurantTable>(ApiReply::from(co_await transport_.post(QStringLiteral("tables"), body)),
                                     QStringLiteral("Table creation failed"));
}

Task<RestaurantTable> PosTables::updateTable(QString id, QJsonObject body) {
  const QString path = apiPath({QStringLiteral("tables"), id});
  co_return tableRecord<RestaurantTable>(ApiReply::from(co_await transport_.put(path, body)),
                                     QStringLiteral("Table update failed"));
}

Task<void> PosTables::deleteTable(QString id) {
  const QString path = apiPath({QStringLiteral("tables"), id});
  requireSuccess(ApiReply::from(co_await transport_.del(path)), QStringLiteral("Table deletion failed"));
}

// ---- tables ----

void TableDB::setLists(QList<RestaurantTable> tables, QList<Section> sections) {
  // Tables are replaced and signalled before the sections, so a directly connected slot of
  // tablesChanged still reads the old sections.
  tables_ = std::move(tables);
  emit tablesChanged();
  sections_ = std::move(sections);
  emit sectionsChanged();
}

// Both lists are fetched into locals before either is stored, so a failure on the sections leaves
// the old tables in place too. Say loads 1 and 2 overlap and 2 finishes first: the applied
// generation becomes 2, and when 1 arrives, 1 < 2 drops it.
Task<void> TableDB::refresh() {
  // An answer older than the one applied last is dropped: it would put back what a newer load replaced.
  const quint64 generation = ++requestedGeneration_;
  QList<RestaurantTable> tables;
  QList<Section> sections;
  try {
    tables = co_await api_.getAllTables();
    sections = co_await api_.getAllSections();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // A failed load older than the applied one does not matter, since newer lists are already in
    // place; otherwise the flag stays up until a load is applied.
    if (generation > appliedGeneration_) needsReload_ = true;
    throw;
  }
  if (generation < appliedGeneration_) co_return;
  appliedGeneration_ = generation;
  needsReload_ = false;
  setLists(std::move(tables), std::move(sections));
}

// Numbers compare as text, so table "10" comes before table "2"; the stable sort keeps equal
// numbers in the server's order.
QList<RestaurantTable> TableDB::getAllTables() const {
  QList<RestaurantTable> out;
  for (const auto& t : tables_)
    if (t.isActive) out.append(t);
  std::stable_sort(out.begin(), out.end(),
                   [](const RestaurantTable& a, const RestaurantTable& b) { return a.tableNumber < b.tableNumber; });
  return out;
}

QList<RestaurantTable> TableDB::getTablesBySection(const QString& sectionId) const {
  QList<RestaurantTable> out;
  for (const auto& t : getAllTables())
    if (t.sectionId == sectionId) out.append(t);
  return out;
}

QList<Section> TableDB::getAllSections() const {
  QList<Section> out;
  for (const auto& s : sections_)
    if (s.isActive) out.append(s);
  std::stable_sort(out.begin(), out.end(),
                   [](const Section& a, const Section& b) { return a.displayOrder < b.displayOrder; });
  return out;
}

// Searches inactive tables as well, unlike the list getters, so saving a deactivated table is
// still an update and not a second creation.
std::optional<RestaurantTable> TableDB::getTable(const QString& id) const {
  for (const auto& t : tables_)
    if (t.id == id) return t;
  return std::nullopt;
}

// The held list decides between update and create: an id it does not contain is sent as a new
// section. If the reload afterwards fails, the caller gets that error although the write itself
// went through.
Task<void> TableDB::saveSection(Section section) {
  const bool known =
      std::any_of(sections_.cbegin(), sections_.cend(), [&](const Section& s) { return s.id == section.id; });
  if (known) co_await api_.updateSection(section.id, section.toMap());
  else co_await api_.addSection(section.toMap());
  co_await refresh();
}

Task<void> TableDB::saveTable(RestaurantTable table) {
  if (getTable(table.id)) co_await api_.updateTable(table.id, table.toMap());
  else co_await api_.addTable(table.toMap());
  co_await refresh();
}

Task<void> TableDB::deleteSection(QString id) {
  co_await api_.deleteSection(id);
  co_await refresh();
}

Task<void> TableDB::deleteTable(QString id) {
  co_await api_.deleteTable(id);
  co_await refresh();
}

// An unknown id ends quietly without a request. The status is set on a copy, so the screen shows
// it once the reload inside saveTable has been applied.
Task<void> TableDB::updateTableStatus(QString id, TableStatus status) {
  auto table = getTable(id);
  if (!table) co_return;
  table->status = status;
  co_await saveTable(*table);
}

// Swaps one table within the held list without asking the server. An unknown id changes nothing,
// yet the signal is still sent.
void TableDB::replaceTable(const RestaurantTable& table) {
  QList<RestaurantTable> copy = tables_;
  for (auto& t : copy)
    if (t.id == table.id) {
      t = table;
      break;
    }
  tables_ = copy;
  emit tablesChanged();
}

// Sends the two coordinates alone, not the whole table. The request goes out even when the table
// is not in the held list; there is then nothing to show early or put back.
Task<void> TableDB::updateTablePosition(QString id, double x, double y) {
  const std::optional<RestaurantTable> stored = getTable(id);
  if (stored) {
    RestaurantTable moved = *stored;
    moved.posX = x;
    moved.posY = y;
    replaceTable(moved);
  }
  QJsonObject position;
  position[QStringLiteral("x")] = x;
  position[QStringLiteral("y")] = y;
  // The error is kept for later because the reload below needs co_await, which a catch block does
  // not allow.
  bool failed = false;
  std::exception_ptr error;
  try {
    co_await api_.updateTable(id, position);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failed = true;
    error = std::current_exception();
  }
  if (!failed) co_return;
  // Back where it was at once: a server that does not answer cannot be asked where that is.
  if (const std::optional<RestaurantTable> now = getTable(id); stored && now && now->posX == x && now->posY == y) {
    // Undone just while the table still stands where this move put it. If it went from (10, 10) to
    // (50, 50) and was then dragged to (80, 20), the failure of the first move leaves (80, 20)
    // alone. Starting from the current record keeps other fields that changed during the wait.
    RestaurantTable back = *now;
    back.posX = stored->posX;
    back.posY = stored->posY;
    replaceTable(back);
  }
  try {
    co_await refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Tables reload after a failed move failed: ") + failureText(std::current_exception()));
  }
  // The caller learns of the failed move itself, whether or not the reload worked.
  std::rethrow_exception(error);
}

// Changes the held list alone; a later reload replaces it with what the server says about the
// table.
void TableDB::addOrderToTable(const QString& tableId, const QString& orderId) {
  auto table = getTable(tableId);
  if (!table) return;
  table->currentOrderId = orderId;
  table->status = TableStatus::occupied;
  replaceTable(*table);
}

// The table is freed only when no other active order sits on it. The given order is excluded by
// id, so it makes no difference whether it has already been deleted or completed in the order
// store.
void TableDB::removeOrderFromTable(const QString& tableId, const QString& orderId) {
  auto table = getTable(tableId);
  if (!table) return;
  QList<TableOrder> others;
  for (const auto& o : orders_.getAllOrders())
    if (o.tableId == tableId && o.id != orderId && o.status == TableOrderStatus::active) others.append(o);
  std::stable_sort(others.begin(), others.end(),
                   [](const TableOrder& a, const TableOrder& b) { return a.createdAt < b.createdAt; });
  if (others.isEmpty()) {
    table->currentOrderId.reset();
    table->status = TableStatus::available;
  } else {
    // Sorted oldest first, so the last is the newest: with orders left from times 1000 and 2000,
    // the table now points to the one from 2000.
    table->currentOrderId = others.last().id;
    table->status = TableStatus::occupied;
  }
  replaceTable(*table);
}

// ---- open orders ----

bool TableOrderDB::isLocalDraftId(const QString& id) {
  // A creation time in milliseconds such as 1700000000000 has 13 digits and matches; a shorter
  // number, or an id with any letter or dash, does not.
  static const QRegularExpression kDraft(QStringLiteral("^[0-9]{13,}$"));
  return kDraft.match(id).hasMatch();
}

// The status is set to active without looking at the model's own, which fits refresh, where the
// server's active orders are passed in. Both id fields get the order's id.
TableOrder TableOrderDB::fromOrderModel(const OrderModel& o) {
  TableOrder t;
  t.id = o.id;
  t.orderId = o.id;
  t.tableId = o.tableId;
  t.createdAt = o.createdAt.toMSecsSinceEpoch();
  t.status = TableOrderStatus::active;
  t.items = o.items;
  t.customerId = o.customerId;
  t.customerName = o.customerName;
  t.orderType = orderTypeOf(o.deliveryType);
  t.deliveryPersonId = o.deliveryPersonId;
  t.grandTotal = o.grandTotal();
  t.discount = o.discountOverall;
  t.discountPercent = o.discountPercent;
  t.roundingApplied = o.roundingApplied;
  t.notes = o.notes;
  t.billNo = o.billNo;
  t.tokenNumber = o.tokenNumber;
  t.paymentStatus = o.paymentStatus;
  return t;
}

// Every change to the order list ends here, so each one is followed by a signal.
void TableOrderDB::install(QList<TableOrder> list) {
  list_ = std::move(list);
  emit changed();
}

// A failed request raises before the list is touched. The rebuilt list starts with the server's
// orders; of the held ones, just active drafts are carried over, and a draft whose id the server
// also lists is skipped so it does not appear twice. Completed entries therefore disappear with
// the next applied load.
Task<void> TableOrderDB::refresh() {
  const quint64 generation = ++requestedGeneration_;
  const QList<OrderModel> active = co_await orders_.getActiveOrders();
  if (generation < appliedGeneration_) co_return;  // a newer load's answer is already in place
  appliedGeneration_ = generation;
  QList<TableOrder> next;
  QSet<QString> serverIds;
  for (const auto& o : active) {
    next.append(fromOrderModel(o));
    serverIds.insert(o.id);
  }
  // Chosen after the answer, so a draft saved meanwhile is kept.
  for (const auto& t : list_)
    if (isLocalDraftId(t.id) && t.status == TableOrderStatus::active && !serverIds.contains(t.id)) next.append(t);
  install(std::move(next));
}

std::optional<TableOrder> TableOrderDB::getOrder(const QString& id) const {
  for (const auto& t : list_)
    if (t.id == id) return t;
  return std::nullopt;
}

// Inserts or replaces by id; a replaced order keeps its position in the list, a new one goes to
// the end.
void TableOrderDB::saveOrder(const TableOrder& order) {
  QList<TableOrder> copy = list_;
  auto it = std::find_if(copy.begin(), copy.end(), [&](const TableOrder& t) { return t.id == order.id; });
  if (it != copy.end()) *it = order;
  else copy.append(order);
  install(std::move(copy));
}

void TableOrderDB::deleteOrder(const QString& id) {
  QList<TableOrder> copy;
  for (const auto& t : list_)
    if (t.id != id) copy.append(t);
  install(std::move(copy));
}

// The order stays in the list as completed, so it no longer holds its table when another order is
// removed.
void TableOrderDB::markCompletedLocally(const QString& id) {
  auto order = getOrder(id);
  if (!order) return;
  order->status = TableOrderStatus::completed;
  saveOrder(*order);
}

// The server is asked first: any failure other than a "not found" message, matched in any letter
// case, is raised and leaves the order active here.
Task<void> TableOrderDB::closeOrder(QString id) {
  try {
    co_await orders_.updateOrderStatus(id, QStringLiteral("cancelled"));
  } catch (const PosApiException& e) {
    // A draft the server never saw closes without error.
    if (!e.message().toLower().contains(u"not found")) throw;
  }
  markCompletedLocally(id);
}

}  // namespace rv
