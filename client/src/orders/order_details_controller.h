#pragma once
// One order's details dialog: the order as the server last reported it, who
// may do what to it now, and the actions (refund, void the order or one
// payment, collect the balance, start preparing, complete, print a duplicate
// receipt).
//
// The order is fetched again when the dialog opens and before every action, so
// each action dialog starts from the server's latest figures. Whether an
// action is offered follows the signed-in staff member's permissions and the
// open shift; the server still decides. `mutated` tells the opener that
// something changed here, however the dialog is closed.
//
// Every step after a wait checks that the dialog is still open; work that
// finishes after it closed touches nothing.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

#include "models/order.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class OrderActionDialog;

class OrderDetailsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the orders page")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
  Q_PROPERTY(bool mutated READ mutated NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // Everything the view draws, worded (see `buildView`).
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
 public:
  OrderDetailsController(AppServices& services, OrderModel order, QObject* parent = nullptr);

  const OrderModel& order() const { return order_; }
  bool loading() const { return loading_; }
  bool refreshing() const { return refreshing_; }
  bool busy() const { return statusBusy_ || refreshing_; }
  bool printing() const { return printing_; }
  bool mutated() const { return mutated_; }
  bool isOpen() const { return open_; }
  const QString& errorText() const { return errorText_; }
  QVariantMap view() const;

  // Rules, from the sign-in and shift state at this moment.
  bool hasPermission(const QString& key) const;
  bool hasOpenShift() const;
  bool isActionable() const;
  bool canRefundAction() const;
  // What the order can still give back, as the server's refund preview says it (the figure
  // the refund dialog shows); none until it has answered or when it could not.
  const std::optional<qint64>& serverRefundable() const { return serverRefundable_; }
  bool canVoidOrderAction() const;
  bool canVoidPayment(const OrderPaymentInfo& entry) const;

  // The first fetch (with the spinner).
  Q_INVOKABLE void start() { refreshOrder(true).detach(); }
  Q_INVOKABLE void refresh() { refreshOrder(false).detach(); }
  Q_INVOKABLE void refund() { handleRefund().detach(); }
  Q_INVOKABLE void voidOrder() { handleVoidOrder().detach(); }
  Q_INVOKABLE void voidPayment(const QString& paymentId) { handleVoidPayment(paymentId).detach(); }
  Q_INVOKABLE void collect() { handleCollect().detach(); }
  Q_INVOKABLE void setStatus(const QString& status) { handleSetStatus(status).detach(); }
  Q_INVOKABLE void print() { printReceipt().detach(); }
  // The view closed (any way): later answers touch nothing.
  Q_INVOKABLE void markClosed() { open_ = false; }

  Task<void> refreshOrder(bool showSpinner);
  Task<void> handleRefund();
  Task<void> handleVoidOrder();
  Task<void> handleVoidPayment(QString paymentId);
  Task<void> handleCollect();
  Task<void> handleSetStatus(QString status);
  Task<void> printReceipt();

 signals:
  void changed();

 private:
  Task<void> openActionDialog(QString component, OrderActionDialog* dialog, QString successMessage);
  // Fetches the latest order, then shows `refusal()`'s sentence when it has
  // one, else opens the action's dialog made by `makeDialog`.
  Task<void> guardedAction(std::function<QString()> refusal, QString component,
                           std::function<OrderActionDialog*()> makeDialog, QString successMessage);
  Task<void> onMutated(OrderModel updated, QString message);
  Task<void> refreshShift();
  // Asks the server what the order can still give back (nothing selected, as the refund
  // dialog first asks), where a refund is offered at all.
  Task<void> refreshRefundable();
  void showMessage(const QString& text, bool isError = false);
  QString money(qint64 amount) const;

  QPointer<AppServices> services_;
  OrderModel order_;
  bool loading_ = true;
  bool refreshing_ = false;
  bool mutated_ = false;
  bool statusBusy_ = false;
  bool printing_ = false;
  bool open_ = true;
  QString errorText_;
  std::optional<qint64> serverRefundable_;
  int refundableAsks_ = 0;  // only the newest question's answer is kept
};

}  // namespace rv
