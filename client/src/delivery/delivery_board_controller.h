#pragma once
// The Delivery module: the open takeaway and delivery orders of the shop on a
// board of three tabs (needs a driver, on the way, takeaway), drivers given
// and orders closed from it; the day's delivery history with this session's
// settlement checklist; and the shop's delivery staff.
//
// The board works on the till's open-order list (GET orders/active) and
// follows it: every change, from here or any other screen, redraws it.
//
// Closing an order that still owes money takes the amount the server says is
// remaining, in cash, as one payment on the order (the person sees that
// amount before confirming), and then marks the order completed; a paid order
// is only marked completed. A failure is shown and the order stays open.
//
// The history's "settled" marks are kept only in this session's list of open
// orders: the server never records them, so they are labelled as this
// session's checklist, never as payments.
#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include "models/app_user.h"
#include "models/dining.h"
#include "services/app_services.h"
#include "services/fulfillment_details_opener.h"
#include "utils/task.h"

namespace rv {

class TableOrderDB;

enum class DeliveryBoardTab { needsDriver, onTheWay, takeaway };

struct DeliveryBoardCounts {
  QList<TableOrder> needsDriver;
  QList<TableOrder> onTheWay;
  QList<TableOrder> takeaway;
  // Active delivery and takeaway orders, oldest first, in their three lists.
  static DeliveryBoardCounts from(const QList<TableOrder>& orders);
};

// "12 min", "1 h 15 min"; a time in the future reads "0 min".
QString deliveryWaitText(qint64 minutes);
// "Paid", "Part paid", or "Cash on delivery" (delivery) / "Unpaid".
QString deliveryPaymentText(const QString& paymentStatus, bool delivery);
// Orders each driver has on the road (active orders carrying the driver).
QMap<QString, int> deliveryDriverLoads(const QList<TableOrder>& orders);
// The footer of an order's details sheet: assign or change the driver of a
// delivery; close an order that is not an online one (a takeaway, or a
// delivery with its driver).
QList<FulfillmentSheetAction> deliverySheetActions(const TableOrder& order);

class DeliveryBoardController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  // Each: key, label, count, alert.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  // Each: id, name, initial, load text, available.
  Q_PROPERTY(QVariantList drivers READ drivers NOTIFY changed)
  Q_PROPERTY(bool driversLoading READ driversLoading NOTIFY changed)
  // The order whose driver picker is open, or empty.
  Q_PROPERTY(QString pickerOrder READ pickerOrder NOTIFY changed)
  // History.
  Q_PROPERTY(QString historyDateText READ historyDateText NOTIFY changed)
  Q_PROPERTY(QVariantList historyCards READ historyCards NOTIFY changed)
  Q_PROPERTY(QVariantMap historyFigures READ historyFigures NOTIFY changed)
 public:
  explicit DeliveryBoardController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  int tab() const { return int(tab_); }
  void setTab(int t);
  QVariantList tabs() const;
  QVariantList cards() const;
  QString emptyText() const;
  QVariantList drivers() const;
  bool driversLoading() const { return driversLoading_; }
  QString pickerOrder() const { return pickerOrder_; }
  QString historyDateText() const;
  QVariantList historyCards() const;
  QVariantMap historyFigures() const;
  QDate historyDate() const { return historyDate_; }

  // A showing of the Active Orders or History tab: the open orders and the delivery staff once.
  Q_INVOKABLE void start() { startTask().detach(); }
  Q_INVOKABLE void openPicker(const QString& orderId);
  Q_INVOKABLE void closePicker();
  Q_INVOKABLE void assignDriver(const QString& orderId, const QString& driverId) {
    assignTask(orderId, driverId).detach();
  }
  Q_INVOKABLE void markDone(const QString& orderId) { markDoneTask(orderId).detach(); }
  // A tap on a card: the order's details sheet; an action chosen there runs here.
  Q_INVOKABLE void openDetails(const QString& orderId) { openDetailsTask(orderId).detach(); }
  Q_INVOKABLE void toggleSettled(const QString& orderId);
  Q_INVOKABLE void pickHistoryDate() { pickDateTask().detach(); }
  Q_INVOKABLE void setHistoryDate(const QString& isoDate);

  Task<void> startTask();
  Task<void> assignTask(QString orderId, QString driverId);
  Task<void> markDoneTask(QString orderId);
  Task<void> openDetailsTask(QString orderId);
  Task<void> pickDateTask();
  TableOrderDB& openOrders();

 signals:
  void changed();

 private:
  QVariantMap card(const TableOrder& order, const QMap<QString, int>& loads) const;
  QString driverName(const std::optional<QString>& id) const;
  qint64 minutesSince(qint64 createdAtMs) const;

  QPointer<AppServices> services_;
  DeliveryBoardTab tab_ = DeliveryBoardTab::needsDriver;
  QList<AppUser> drivers_;
  bool driversLoading_ = true;
  QString pickerOrder_;
  QSet<QString> working_;
  bool detailsOpen_ = false;
  QDate historyDate_;
  QTimer redraw_;
};

// The Delivery Persons tab: the shop's delivery staff, loaded on each showing.
class DeliveryPersonsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // Each: id, name.
  Q_PROPERTY(QVariantList drivers READ drivers NOTIFY changed)
 public:
  explicit DeliveryPersonsController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  bool loading() const { return loading_; }
  QString errorText() const { return error_; }
  QVariantList drivers() const;
  Task<void> loadDrivers();

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  bool loading_ = true;
  QString error_;
  QList<AppUser> drivers_;
};

}  // namespace rv
