/*
 * Runs the floor page: taps, drags and menu choices become dialogs and calls to the shared stores,
 * and the stores' lists flow back into the plan. Store and session signals all end in redraw(),
 * which settles edit mode and selection before it gives the plan its inputs. A flow opens a dialog
 * and ends when that closes; the dialog's callbacks run the steps that save. Flows check services_
 * first, because tables() and openOrders() dereference it. Where a step catches failures, it still
 * lets TaskAbandoned through.
 */
#include "tables/tables_page_controller.h"

#include <QSet>
#include <QVariantMap>

#include "posapi/dining_store.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "shell/main_window_controller.h"
#include "tables/table_forms.h"
#include "tables/table_orders_controller.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

// Keys are compared as plain text, "tables.*" included. One matching entry whose effect is not
// "deny" allows at once, whatever the others say: a denied tables.write beside a granted
// tables.update gives true. A member with permissions but no table key at all is allowed too, and
// one with only denied table keys is refused.
bool tablesManagementAllowed(const std::optional<AppUser>& staff) {
  static const QStringList kKeys = {QStringLiteral("tables.manage"), QStringLiteral("tables.write"),
                                    QStringLiteral("tables.create"), QStringLiteral("tables.update"),
                                    QStringLiteral("tables.delete"), QStringLiteral("tables.*")};
  if (!staff || staff->permissions.isEmpty()) return false;
  bool matched = false;
  for (const UserPermission& p : staff->permissions) {
    if (!kKeys.contains(p.permissionKey)) continue;
    matched = true;
    if (p.effect != u"deny") return true;
  }
  return !matched;
}

TablesPageController::TablesPageController(QObject* parent) : QObject(parent) {
  // The plan reads the time through the page, so both use the same clock.
  floor_.nowMs = [this] { return nowMs(); };
  // The mode is read at the tap, not when connecting, so one connection serves both editing and
  // taking orders.
  connect(&floor_, &FloorPlanController::tableTapped, this, [this](const QString& id) {
    if (editMode_) editTableFlow(id).detach();
    else tableTapFlow(id).detach();
  });
  connect(&floor_, &FloorPlanController::tableMoved, this,
          [this](const QString& id, double x, double y) { storeMove(id, x, y).detach(); });
}

// Cut before the members go: the base class would drop this connection only after floor_ and
// selected_ are destroyed, and redraw() uses both.
TablesPageController::~TablesPageController() { disconnect(sessionConnection_); }

// Null is ignored, so services once set are not cleared through here. The closing redraw() shows
// what the shared lists already hold, without waiting for their next change.
void TablesPageController::setServices(AppServices* s) {
  if (services_ == s || !s) return;
  services_ = s;
  BillingStores& stores = s->api<BillingStores>();
  connect(&stores.tableDb(), &TableDB::tablesChanged, this, &TablesPageController::redraw);
  connect(&stores.tableDb(), &TableDB::sectionsChanged, this, &TablesPageController::redraw);
  connect(&stores.tableOrders(), &TableOrderDB::changed, this, &TablesPageController::redraw);
  sessionConnection_ = connect(&s->auth(), &AuthRepository::sessionChanged, this, &TablesPageController::redraw);
  emit servicesChanged();
  redraw();
}

// The handlers look the window up through the QPointer on each call, so once the window is
// destroyed they do nothing. Setting or clearing a window replaces handlers that were assigned
// directly.
void TablesPageController::setMainWindow(QObject* window) {
  if (mainWindow_ == window) return;
  mainWindow_ = window;
  if (window) {
    onTableOrder = [this](TableOrder order) {
      if (auto* w = qobject_cast<MainWindowController*>(mainWindow_.data())) w->openTableOrder(std::move(order));
    };
    onEditOrder = [this](OrderModel order) {
      if (auto* w = qobject_cast<MainWindowController*>(mainWindow_.data())) w->billOrder(std::move(order));
    };
  } else {
    onTableOrder = nullptr;
    onEditOrder = nullptr;
  }
  emit servicesChanged();
}

// The caller must know that services_ is set; this and openOrders() do not check it.
TableDB& TablesPageController::tables() const { return services_->api<BillingStores>().tableDb(); }
TableOrderDB& TablesPageController::openOrders() const { return services_->api<BillingStores>().tableOrders(); }
// Falls back to the system clock, as the plan may ask for the time before the services are set.
qint64 TablesPageController::nowMs() const {
  return services_ ? services_->clock().now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void TablesPageController::notice(const QString& text) {
  if (services_) services_->ui().notify(NoticeKind::Success, text);
}

void TablesPageController::noticeError(const QString& text) {
  if (services_) services_->ui().notify(NoticeKind::Error, text);
}

bool TablesPageController::canManage() const { return services_ && tablesManagementAllowed(services_->currentStaff()); }

QList<Section> TablesPageController::sectionList() const {
  return services_ ? tables().getAllSections() : QList<Section>();
}

QList<RestaurantTable> TablesPageController::selectedTables() const {
  if (!services_ || !selected_) return {};
  // The result is empty when no section is selected, so the plan can be given it without a further
  // check.
  return tables().getTablesBySection(*selected_);
}

QVariantList TablesPageController::sections() const {
  QVariantList out;
  for (const Section& s : sectionList())
    out.append(QVariantMap{{QStringLiteral("id"), s.id},
                           {QStringLiteral("name"), s.name},
                           {QStringLiteral("selected"), selected_ && *selected_ == s.id}});
  return out;
}

QVariantList TablesPageController::menuEntries() const {
  // Without the permission the list is empty, "section" included.
  if (!canManage()) return {};
  auto entry = [](const char* value, const QString& label) {
    return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)}, {QStringLiteral("label"), label}};
  };
  QVariantList out;
  if (hasSections()) {
    out.append(entry("move", editMode_ ? QStringLiteral("Finish editing") : QStringLiteral("Edit Layout")));
    out.append(entry("table", QStringLiteral("Add table")));
  }
  out.append(entry("section", QStringLiteral("Add floor / section")));
  return out;
}

// The same selection returns early, so a redraw that confirms the current section does not reset
// the plan.
void TablesPageController::select(std::optional<QString> id) {
  if (selected_ == id) return;
  selected_ = std::move(id);
  // Another section gets a fresh plan: no dragged places, the whole floor in sight.
  floor_.reset();
}

void TablesPageController::redraw() {
  if (!services_) return;
  // The permission can go while the page is open, for example when the session changes. Edit mode
  // ends here, before the plan is told its mode.
  if (editMode_ && !canManage()) editMode_ = false;
  const QList<Section> list = sectionList();
  const bool known =
      selected_ && std::any_of(list.cbegin(), list.cend(), [&](const Section& s) { return s.id == *selected_; });
  // A selected section that is gone gives way to the first one, or to none when the list is empty.
  // This comes before setInputs because select() resets the plan and selectedTables() reads the
  // new selection.
  if (!known) select(list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
  floor_.setInputs(selectedTables(), openOrders().getAllOrders(), editMode_);
  emit changed();
}

void TablesPageController::start() {
  if (!services_) return;
  // Both lists load together; a failed load leaves the lists as they were and says nothing here.
  auto load = [](Task<void> task) -> Task<void> {
    try {
      co_await task;
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
    }
  };
  // Each load is detached with its own catch, so one failing does not stop the other.
  load(tables().refresh()).detach();
  load(openOrders().refresh()).detach();
}

void TablesPageController::selectSection(const QString& id) {
  const QList<Section> list = sectionList();
  // An id that is not in the current list leaves the selection as it was.
  if (std::none_of(list.cbegin(), list.cend(), [&](const Section& s) { return s.id == id; })) return;
  select(id);
  redraw();
}

void TablesPageController::editSection(const QString& id) {
  if (editMode_) editSectionFlow(id).detach();
}

void TablesPageController::chooseMenu(const QString& value) {
  // The permission and the sections are checked again, since either may have changed after the
  // menu was built.
  if (!canManage()) return;
  if (value == u"move" && hasSections()) {
    editMode_ = !editMode_;
    redraw();
  } else if (value == u"table" && hasSections()) {
    addTable();
  } else if (value == u"section") {
    addSection();
  }
}

void TablesPageController::finishEditing() {
  if (!editMode_) return;
  editMode_ = false;
  redraw();
}

// The form must outlive the dialog that shows it, so it is released only after the wait.
// deleteLater puts that off to the event loop, so code still running in the form can return first.
// As a child of the page it also goes when the page does.
Task<void> TablesPageController::showForm(QString component, QObject* form) {
  const QVariantMap properties{{QStringLiteral("form"), QVariant::fromValue(form)}};
  co_await services_->ui().showDialog(component, properties);
  form->deleteLater();
}

// ---- sections ----

Task<void> TablesPageController::addSectionFlow() {
  if (!services_) co_return;
  auto* form = new SectionFormController([this](QString name) { return createSection(name); }, std::nullopt, 0,
                                         nullptr, this);
  co_await showForm(QStringLiteral("SectionFormDialog"), form);
}

// Saves first and selects afterwards, so a failed save throws before the selection changes or a
// notice appears.
Task<void> TablesPageController::createSection(QString name) {
  Section section;
  section.id = QString();
  section.name = name;
  section.color = Theme::sectionNew().name().toUpper();
  section.description.reset();
  // Last in the row: after every section there is. The count of sections alone
  // could tie with a section already there (a shop's sections numbered from 1),
  // and the new one would then not be the last.
  const QList<Section> before = sectionList();
  // With sections numbered 1, 2 and 3 the count gives 3, which is taken; the loop raises it to 3 +
  // 1 = 4.
  qint64 order = before.size();
  QSet<QString> known;
  for (const Section& s : before) {
    order = std::max(order, s.displayOrder + 1);
    known.insert(s.id);
  }
  section.displayOrder = order;
  section.isActive = true;
  co_await tables().saveSection(section);
  // The new section is shown: the one that was not there before, else the last.
  const QList<Section> list = sectionList();
  // (When the lists had not loaded yet, every section is new to this page: the name decides.)
  std::optional<QString> added;
  // The first section not known before is taken, and a later unknown one replaces it only when its
  // name matches the one just saved.
  for (const Section& s : list)
    if (!known.contains(s.id) && (!added || s.name == name)) added = s.id;
  // No unknown section was found, so the last in the list is shown.
  if (!added && !list.isEmpty()) added = list.last().id;
  if (added) {
    select(added);
    redraw();
  }
  notice(QStringLiteral("Section created"));
}

Task<void> TablesPageController::editSectionFlow(QString id) {
  if (!services_) co_return;
  std::optional<Section> section;
  for (const Section& s : sectionList())
    if (s.id == id) section = s;
  if (!section) co_return;
  const int tableCount = int(tables().getTablesBySection(id).size());
  // Copied because the callbacks run while the dialog is open, when the list may already have
  // changed.
  const Section snapshot = *section;
  auto* form = new SectionFormController([this, snapshot](QString name) { return renameSection(snapshot, name); },
                                         snapshot.name, tableCount, [this, id]() { return removeSection(id); }, this);
  co_await showForm(QStringLiteral("SectionFormDialog"), form);
}

// The section is the copy made when the dialog opened, so all but the name is saved as it was
// then.
Task<void> TablesPageController::renameSection(Section section, QString name) {
  section.name = name;
  co_await tables().saveSection(section);
  notice(QStringLiteral("Section updated"));
}

Task<void> TablesPageController::removeSection(QString id) {
  co_await tables().deleteSection(id);
  const QList<Section> list = sectionList();
  // The first remaining section is shown after a deletion, even if another was selected.
  select(list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
  redraw();
  notice(QStringLiteral("Section deleted"));
}

// ---- tables ----

Task<void> TablesPageController::addTableFlow() {
  if (!services_) co_return;
  if (!selected_) {
    noticeError(QStringLiteral("Select a section first"));
    co_return;
  }
  // Copied now, so the table goes to this section even if the selection changes while the dialog
  // is open.
  const QString sectionId = *selected_;
  std::optional<QString> sectionName;
  for (const Section& s : sectionList())
    if (s.id == sectionId) sectionName = s.name;
  auto* form = new TableFormController(
      [this, sectionId](QString name, int seats, QString shape) { return createTable(sectionId, name, seats, shape); },
      std::nullopt, sectionName, nullptr, this);
  co_await showForm(QStringLiteral("TableFormDialog"), form);
}

// The place is worked out at saving, not when the dialog opens, so tables added in the meantime
// count as taken. The one name typed serves as both name and table number.
Task<void> TablesPageController::createTable(QString sectionId, QString name, int seats, QString shape) {
  const QPointF place = floorplan::nextFreePosition(tables().getTablesBySection(sectionId));
  RestaurantTable table;
  table.id = QString();
  table.name = name;
  table.tableNumber = name;
  table.sectionId = sectionId;
  table.capacity = seats;
  table.posX = place.x();
  table.posY = place.y();
  table.shape = shape;
  table.status = TableStatus::available;
  table.isActive = true;
  co_await tables().saveTable(table);
  notice(QStringLiteral("Table created"));
}

Task<void> TablesPageController::editTableFlow(QString id) {
  if (!services_) co_return;
  const std::optional<RestaurantTable> table = tables().getTable(id);
  if (!table) co_return;
  const RestaurantTable snapshot = *table;
  auto* form = new TableFormController(
      [this, snapshot](QString name, int seats, QString shape) { return changeTable(snapshot, name, seats, shape); },
      snapshot, std::nullopt, [this, id]() { return removeTable(id); }, this);
  co_await showForm(QStringLiteral("TableFormDialog"), form);
}

// Only the four form values change; section, place and status are saved as they were when the
// dialog opened.
Task<void> TablesPageController::changeTable(RestaurantTable table, QString name, int seats, QString shape) {
  table.name = name;
  table.tableNumber = name;
  table.capacity = seats;
  table.shape = shape;
  co_await tables().saveTable(table);
  notice(QStringLiteral("Table updated"));
}

Task<void> TablesPageController::removeTable(QString id) {
  co_await tables().deleteTable(id);
  notice(QStringLiteral("Table deleted"));
}

Task<void> TablesPageController::storeMove(QString id, double x, double y) {
  try {
    // Shown at once; a refusal puts the table back at its stored place.
    co_await tables().updateTablePosition(id, x, y);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    noticeError(QStringLiteral("Failed to move table: ") + failureText(std::current_exception()));
    // The reload is started only if the store still needs one after the refusal, and it is not
    // awaited, so this task ends with the notice.
    if (tables().needsReload()) reloadWhenServerBack().detach();
  }
}

// The tables could not be reloaded after a failed move (the server was away):
// they are once it answers again, so the plan shows what it holds.
Task<void> TablesPageController::reloadWhenServerBack() {
  // One waiting loop is enough: further failed moves return here while it runs.
  if (waitingForServer_ || !services_) co_return;
  waitingForServer_ = true;
  // The condition is asked anew on each round, so the loop also ends when something else has
  // reloaded the tables or the services are gone.
  while (services_ && tables().needsReload()) {
    co_await delay(std::chrono::milliseconds(serverWatchMs));
    if (!services_) break;
    const bool answering = co_await services_->transport().checkHealth();
    // Back to the condition and then a full delay, so a silent server is asked once per
    // serverWatchMs at most.
    if (!answering) continue;
    try {
      co_await tables().refresh();
    } catch (const TaskAbandoned&) {
      throw;
    } catch (...) {
    }
  }
  waitingForServer_ = false;
}

// ---- orders on a table ----

Task<void> TablesPageController::tableTapFlow(QString id) {
  if (!services_) co_return;
  const std::optional<RestaurantTable> found = tables().getTable(id);
  if (!found) co_return;
  const RestaurantTable table = *found;
  // Read once at the tap: the buttons offered do not change while the dialog is open. New, open
  // and cancel need no table permission; only the two status changes do.
  const bool allowed = canManage();
  const bool hasCurrent = table.currentOrderId && !table.currentOrderId->isEmpty();
  TableOrdersController::Callbacks callbacks;
  callbacks.onCancelOrder = [this, id](TableOrder order) { return cancelOrder(id, order); };
  // A table with a current order is not offered as available. The two conditions exclude each
  // other: an available table can only be reserved, a reserved one without a current order only
  // made available.
  if (allowed && table.status != TableStatus::available && !hasCurrent)
    callbacks.onMarkAvailable = [this, id] { setStatus(id, TableStatus::available).detach(); };
  if (allowed && table.status == TableStatus::available)
    callbacks.onReserve = [this, id] { setStatus(id, TableStatus::reserved).detach(); };
  callbacks.onNewOrder = [this, table] { newOrder(table); };
  callbacks.onOpenOrder = [this](TableOrder order) { openOrder(order).detach(); };
  // The dialog gets the table as tapped but the live open-order list, so its cards can change
  // while the table's own data stays.
  auto* dialog = new TableOrdersController(table, openOrders(), callbacks, [this] { return nowMs(); }, this);
  const QVariantMap properties{{QStringLiteral("orders"), QVariant::fromValue<QObject*>(dialog)}};
  co_await services_->ui().showDialog(QStringLiteral("TableOrdersDialog"), properties);
  dialog->deleteLater();
}

// The order is closed before it is taken off the table. If closing fails, the exception goes to
// the dialog awaiting this, and the table keeps its order.
Task<void> TablesPageController::cancelOrder(QString tableId, TableOrder order) {
  co_await openOrders().closeOrder(order.id);
  tables().removeOrderFromTable(tableId, order.id);
  // Detached, so the card's cancel is finished once the order is closed and does not wait for the
  // two reloads.
  refreshAfterCancel().detach();
}

// The reloads run one after the other, each with its own catch, so the tables are reloaded even
// when the orders could not be.
Task<void> TablesPageController::refreshAfterCancel() {
  try {
    co_await openOrders().refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  try {
    co_await tables().refresh();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
}

Task<void> TablesPageController::setStatus(QString tableId, TableStatus status) {
  try {
    co_await tables().updateTableStatus(tableId, status);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    // Not shown: the table keeps its status, as the list is reloaded only after a save.
  }
}

void TablesPageController::newOrder(const RestaurantTable& table) {
  // A draft's id is its creation time in milliseconds; two drafts made within
  // one millisecond would share it, so a taken id moves on by one.
  qint64 stamp = nowMs();
  while (openOrders().getOrder(QString::number(stamp))) ++stamp;
  TableOrder draft;
  draft.id = QString::number(stamp);
  draft.orderId.reset();
  draft.tableId = table.id;
  // The clock is read again, so this can differ from the id, above all when the id was moved on.
  draft.createdAt = nowMs();
  draft.status = TableOrderStatus::active;
  draft.orderType = OrderType::dineIn;
  draft.grandTotal = 0;
  draft.discount = 0;
  draft.isSettled = false;
  // The draft is in the open-order list and on its table before billing receives it; without a
  // handler it simply stays there.
  openOrders().saveOrder(draft);
  tables().addOrderToTable(table.id, draft.id);
  if (onTableOrder) onTableOrder(draft);
}

Task<void> TablesPageController::openOrder(TableOrder order) {
  std::optional<OrderModel> saved;
  try {
    saved = co_await services_->api<BillingStores>().orders().getOrder(order.id);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    saved.reset();  // counts as not found: billing takes the cached summary
  }
  // A fetched order goes to billing for editing. If none was found, or no edit handler is set, the
  // order from the card is passed on as a table order instead.
  if (saved && onEditOrder) onEditOrder(*saved);
  else if (onTableOrder) onTableOrder(order);
}

}  // namespace rv
