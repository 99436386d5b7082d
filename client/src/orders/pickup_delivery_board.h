#pragma once
// The pickup and delivery board: online orders waiting for acceptance, the
// pickup and delivery orders in progress (local ones and those made from
// accepted online orders), and accepted online orders that have no POS order
// in view, under five tabs. It reloads every 30 s and 200 ms after the last of
// a burst of online-order changes.
//
// A reload runs its three loads (open orders, online orders with their POS
// orders, delivery staff) together; each result is written only while its
// reload is the newest, so an older reload never overwrites a newer one and
// its failures raise no banner. A failed load keeps the previous data of its
// kind on screen under an error banner.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <memory>

#include "models/app_user.h"
#include "models/dining.h"
#include "orders/fulfillment_details.h"
#include "posapi/pos_online_orders.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class TableOrderDB;
class OnlineOrderNotificationService;

// Wording of one online order for its card, its incoming row and its details.
struct OnlineOrderWords {
  // "accept", "ready", "bill", "complete", or empty when there is no next step.
  static QString nextAction(const OnlineOrder& order, bool paid);
  static QString nextLabel(const OnlineOrder& order, bool paid);
  static QString cardAge(qint64 minutes);
  static QString rowAge(qint64 minutes);
  // "2× Tea"
  static QStringList itemTexts(const OnlineOrder& order);
  // One text; two joined by ", "; more: the first, " + ", the rest's count and " items".
  static QString itemsSummary(const QStringList& texts);
};

class PickupDeliveryBoard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool showOnline READ showOnline WRITE setShowOnline NOTIFY servicesChanged)
  // The main window, which bills an order and starts new ones; without it
  // unpaid online orders cannot be billed from here and no new order starts.
  Q_PROPERTY(QObject* mainWindow READ mainWindow WRITE setMainWindow NOTIFY servicesChanged)
  Q_PROPERTY(bool canStartOrders READ canBill NOTIFY servicesChanged)
  Q_PROPERTY(QObject* notifications READ notifications WRITE setNotifications NOTIFY servicesChanged)
  Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY changed)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(QVariantList errors READ errors NOTIFY changed)
  Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(QString pickupWord READ pickupWord CONSTANT)
 public:
  enum Filter { incoming = 0, all, needsDriver, onTheWay, pickup };
  Q_ENUM(Filter)
  static constexpr int kPollMs = 30000;
  static constexpr int kDebounceMs = 200;

  explicit PickupDeliveryBoard(QObject* parent = nullptr);
  ~PickupDeliveryBoard() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool showOnline() const { return showOnline_; }
  void setShowOnline(bool on);
  QObject* mainWindow() const { return mainWindow_; }
  void setMainWindow(QObject* w);
  bool canBill() const { return !mainWindow_.isNull(); }
  QObject* notifications() const;
  void setNotifications(QObject* n);

  int filter() const { return filter_; }
  void setFilter(int f);
  QVariantList tabs() const;
  QVariantList cards() const;
  QVariantList errors() const;
  bool firstLoad() const { return firstLoad_; }
  QString emptyText() const;
  QString pickupWord() const;

  // The cards of a tab as ids ("incoming-x", local order ids, "online-x"), in board order.
  QStringList cardKeys(int filter) const;
  int tabCount(int filter) const;

  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void reload() { load().detach(); }
  Q_INVOKABLE void act(const QString& onlineOrderId, const QString& action) { actTask(onlineOrderId, action).detach(); }
  // Opens the details sheet of a card (by its key); an action chosen there runs here.
  Q_INVOKABLE void openDetails(const QString& cardKey) { openDetailsTask(cardKey).detach(); }
  // Lets the cashier pick the driver of a local delivery order and saves the choice.
  Q_INVOKABLE void assignDriver(const QString& orderId) { assignDriverTask(orderId).detach(); }
  // Closes the board and starts a new order of that type in billing.
  Q_INVOKABLE void newOrder(int orderType);
  Task<void> load();
  Task<void> actTask(QString onlineOrderId, QString action);
  Task<void> openDetailsTask(QString cardKey);
  Task<void> assignDriverTask(QString orderId);
  // What the details sheet of a card shows and offers; none for an unknown key.
  struct CardDetails {
    FulfillmentInput input;
    QList<FulfillmentAction> actions;
    QString onlineId;  // the online order an action goes to, if any
    QString orderId;   // the local order a driver is assigned to, if any
  };
  std::optional<CardDetails> detailsOf(const QString& cardKey) const;
  TableOrderDB& tableOrders();

 signals:
  void servicesChanged();
  void changed();
  // An unpaid POS order went to billing, or a new order was started: the opener closes the board.
  void closeRequested();

 private:
  struct Derived;
  Derived derive() const;
  void onlineChanged();
  void bumpChanges();
  Task<void> loadLocal(quint64 generation);
  Task<void> loadOnline(quint64 generation);
  Task<void> loadDrivers(quint64 generation);
  std::optional<OnlineOrder> onlineById(const QString& id) const;
  QString driverNameOf(const TableOrder& order) const;
  // A delivery saved in the POS (not a local draft) whose driver may be set from here.
  static bool driverAssignable(const TableOrder& order);

  QPointer<AppServices> services_;
  std::unique_ptr<TableOrderDB> tableOrders_;
  std::unique_ptr<PosOnlineOrders> online_;
  QPointer<OnlineOrderNotificationService> notifications_;
  bool showOnline_ = false;
  QPointer<QObject> mainWindow_;
  bool started_ = false;
  QList<OnlineOrder> inbox_;
  QList<OnlineOrder> acceptedAndReady_;
  QMap<QString, OrderModel> linked_;
  QList<AppUser> drivers_;
  QString onlineError_;
  QString localError_;
  QString driversError_;
  bool firstLoad_ = true;
  quint64 generation_ = 0;
  QSet<QString> busy_;
  QSet<QString> assigning_;  // local orders whose driver is being saved
  bool detailsOpen_ = false;
  int filter_ = all;
  QTimer debounce_;
  QTimer poll_;
  QMetaObject::Connection changeConnection_;
};

}  // namespace rv
