#pragma once
// The table orders dialog: the tapped table (a snapshot as tapped) with its
// state, and one card per active order on it from the open-order list,
// oldest first, which follows that list as it changes. Every action is the
// page's callback; the dialog only asks (and shows a failed cancel on its card).
#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

#include "models/dining.h"
#include "ui/record_list_model.h"
#include "utils/task.h"

namespace rv {

class TableOrderDB;

struct TableOrderCard {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(int number MEMBER number)
  Q_PROPERTY(QString heading MEMBER heading)
  Q_PROPERTY(QString shortId MEMBER shortId)
  Q_PROPERTY(QString meta MEMBER meta)
  Q_PROPERTY(QVariantList items MEMBER items)
  Q_PROPERTY(qint64 total MEMBER total)
  Q_PROPERTY(bool confirming MEMBER confirming)
  Q_PROPERTY(bool busy MEMBER busy)
  Q_PROPERTY(QString error MEMBER error)
 public:
  QString id;
  int number = 0;
  QString heading;  // "Order 1"
  QString shortId;  // "#" and the last six characters
  QString meta;     // customer · time ago
  QVariantList items;  // {quantity, label, total}
  qint64 total = 0;
  bool confirming = false;
  bool busy = false;
  QString error;
  bool operator==(const TableOrderCard&) const = default;
};

class TableOrdersController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the tables page")
  Q_PROPERTY(QString badge READ badge CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY ordersChanged)
  Q_PROPERTY(QAbstractListModel* orders READ orders CONSTANT)
  Q_PROPERTY(bool hasOrders READ hasOrders NOTIFY ordersChanged)
  Q_PROPERTY(QString totalLabel READ totalLabel NOTIFY ordersChanged)
  Q_PROPERTY(qint64 tableTotal READ tableTotal NOTIFY ordersChanged)
  Q_PROPERTY(bool canMarkAvailable READ canMarkAvailable CONSTANT)
  Q_PROPERTY(bool canReserve READ canReserve CONSTANT)
 public:
  struct Callbacks {
    std::function<void()> onNewOrder;
    std::function<void(TableOrder)> onOpenOrder;
    std::function<Task<void>(TableOrder)> onCancelOrder;
    std::function<void()> onMarkAvailable;  // may be empty: the button is hidden
    std::function<void()> onReserve;        // may be empty: the button is hidden
  };
  TableOrdersController(RestaurantTable table, TableOrderDB& openOrders, Callbacks callbacks,
                        std::function<qint64()> nowMs, QObject* parent = nullptr);

  QString badge() const { return table_.tableNumber; }
  QString title() const;
  QString subtitle() const;
  QAbstractListModel* orders() { return &cards_; }
  const QList<TableOrderCard>& cards() const { return cards_.records(); }
  bool hasOrders() const { return !active_.isEmpty(); }
  QString totalLabel() const;
  qint64 tableTotal() const;
  bool canMarkAvailable() const { return bool(callbacks_.onMarkAvailable); }
  bool canReserve() const { return bool(callbacks_.onReserve); }

  // Each closes the dialog (`closeRequested`) and then calls the page.
  Q_INVOKABLE void newOrder();
  Q_INVOKABLE void openOrder(const QString& id);
  Q_INVOKABLE void markAvailable();
  Q_INVOKABLE void reserve();
  // The card's cancel: ask, keep, or cancel for good.
  Q_INVOKABLE void askCancel(const QString& id);
  Q_INVOKABLE void keep(const QString& id);
  Q_INVOKABLE void confirmCancel(const QString& id) { cancelTask(id).detach(); }
  Task<void> cancelTask(QString id);

 signals:
  void ordersChanged();
  void closeRequested();

 private:
  struct CardState {
    bool confirming = false;
    bool busy = false;
    QString error;
  };
  void rebuild();
  std::optional<TableOrder> activeOrder(const QString& id) const;

  RestaurantTable table_;
  QPointer<TableOrderDB> openOrders_;
  Callbacks callbacks_;
  std::function<qint64()> nowMs_;
  QList<TableOrder> active_;
  QHash<QString, CardState> states_;
  RecordListModel<TableOrderCard> cards_;
};

}  // namespace rv
