#pragma once
// The Tables page: the shop's floors and areas ("sections") as pills, the
// selected section's floor plan with each table's live state, and the flows
// that start from it. A tap on a table opens its orders (start a new order,
// continue or cancel one, mark it available or reserve it); in layout edit
// mode, staff allowed to manage tables add, rename and delete sections and
// tables and drag tables into place.
//
// The page keeps no data of its own: sections and tables come from the
// shared table list, open orders from the shared open-order list (the ones
// billing uses), and every change goes through them to the server. Both are
// reloaded when the page opens; nothing polls.
//
// Hand-over: with the main window set, a new draft or a cached order goes to
// billing as a table order and a saved order fetched from the server as an
// order to edit; without it the page still manages the floor and makes
// drafts, and hands nothing on.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "models/dining.h"
#include "models/order.h"
#include "services/app_services.h"
#include "tables/floor_plan_controller.h"
#include "utils/task.h"

namespace rv {

class TableDB;
class TableOrderDB;
class PosOrders;
class SectionFormController;
class TableFormController;
class TableOrdersController;

// The table-management permission: nobody signed in, or a member without any
// permission entry, holds none; otherwise refused only when every table key
// the member carries is denied.
bool tablesManagementAllowed(const std::optional<AppUser>& staff);

class TablesPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QObject* mainWindow READ mainWindow WRITE setMainWindow NOTIFY servicesChanged)
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  Q_PROPERTY(bool hasSections READ hasSections NOTIFY changed)
  Q_PROPERTY(QString selectedSectionId READ selectedSectionId NOTIFY changed)
  Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
  Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
  Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY changed)
  Q_PROPERTY(rv::FloorPlanController* floor READ floor CONSTANT)
 public:
  explicit TablesPageController(QObject* parent = nullptr);
  ~TablesPageController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QObject* mainWindow() const { return mainWindow_; }
  void setMainWindow(QObject* window);

  QVariantList sections() const;
  bool hasSections() const { return !sectionList().isEmpty(); }
  QString selectedSectionId() const { return selected_.value_or(QString()); }
  bool editMode() const { return editMode_; }
  bool canManage() const;
  // {value, label}: "move" (Edit Layout / Finish editing) and "table" when a section exists, "section" always.
  QVariantList menuEntries() const;
  FloorPlanController* floor() { return &floor_; }

  // Loads the tables, sections and open orders, together and not awaited.
  Q_INVOKABLE void start();
  Q_INVOKABLE void selectSection(const QString& id);
  // The pencil on a pill, or a long press on it: only in edit mode.
  Q_INVOKABLE void editSection(const QString& id);
  Q_INVOKABLE void chooseMenu(const QString& value);
  Q_INVOKABLE void finishEditing();
  Q_INVOKABLE void addSection() { addSectionFlow().detach(); }
  Q_INVOKABLE void addTable() { addTableFlow().detach(); }

  // The flows, awaitable for tests: each ends when its dialog has closed.
  Task<void> addSectionFlow();
  Task<void> editSectionFlow(QString id);
  Task<void> addTableFlow();
  Task<void> editTableFlow(QString id);
  Task<void> tableTapFlow(QString id);
  // The hand-overs to billing (the main window's, unless a test sets its own).
  std::function<void(TableOrder)> onTableOrder;
  std::function<void(OrderModel)> onEditOrder;
  // How often the server is asked whether it is back, while the plan waits to reload.
  int serverWatchMs = 3000;

 signals:
  void servicesChanged();
  void changed();

 private:
  QList<Section> sectionList() const;
  QList<RestaurantTable> selectedTables() const;
  // Selection repaired and the plan's inputs renewed after any list change.
  void redraw();
  void select(std::optional<QString> id);
  TableDB& tables() const;
  TableOrderDB& openOrders() const;
  qint64 nowMs() const;
  void notice(const QString& text);
  void noticeError(const QString& text);
  Task<void> showForm(QString component, QObject* form);

  // The steps behind the dialogs' callbacks.
  Task<void> createSection(QString name);
  Task<void> renameSection(Section section, QString name);
  Task<void> removeSection(QString id);
  Task<void> createTable(QString sectionId, QString name, int seats, QString shape);
  Task<void> changeTable(RestaurantTable table, QString name, int seats, QString shape);
  Task<void> removeTable(QString id);
  Task<void> cancelOrder(QString tableId, TableOrder order);
  Task<void> refreshAfterCancel();
  Task<void> setStatus(QString tableId, TableStatus status);
  void newOrder(const RestaurantTable& table);
  Task<void> openOrder(TableOrder order);
  Task<void> storeMove(QString id, double x, double y);
  Task<void> reloadWhenServerBack();

  QPointer<AppServices> services_;
  QPointer<QObject> mainWindow_;
  std::optional<QString> selected_;
  bool editMode_ = false;
  bool waitingForServer_ = false;
  FloorPlanController floor_;
  QMetaObject::Connection sessionConnection_;
};

}  // namespace rv
