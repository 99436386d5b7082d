#pragma once
// One customer in two tabs: "Details" (the wallet or credit figure and the
// contact data, as the record was when the dialog opened) and "Orders" (the
// customer's order history by period, 10 a page). The Orders tab loads only
// when first shown; loads carry a generation so that only the newest answer
// shows, and nothing lands once the dialog has closed.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "posapi/pos_customers.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class CustomerDetailsController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the customers page")
  Q_PROPERTY(QVariantMap customer READ customer CONSTANT)
  Q_PROPERTY(QString balanceLabel READ balanceLabel CONSTANT)
  Q_PROPERTY(QStringList periodLabels READ periodLabels CONSTANT)
  Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY stateChanged)
  Q_PROPERTY(int page READ page NOTIFY stateChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY stateChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
  Q_PROPERTY(QVariantList orders READ orders NOTIFY stateChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(QString totalText READ totalText NOTIFY stateChanged)
  Q_PROPERTY(QString pageText READ pageText NOTIFY stateChanged)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY stateChanged)
  Q_PROPERTY(bool canNext READ canNext NOTIFY stateChanged)
 public:
  static constexpr int kPageSize = 10;
  CustomerDetailsController(AppServices& services, POSCustomer customer, QObject* parent = nullptr);
  ~CustomerDetailsController() override;
  // The dialog has gone: late answers are dropped and the object goes.
  void close();

  QVariantMap customer() const;
  QString balanceLabel() const;
  QStringList periodLabels() const;
  int period() const { return int(period_); }
  void setPeriod(int p);
  int page() const { return page_; }
  int pageCount() const;
  qint64 total() const { return total_; }
  QVariantList orders() const;
  const QList<CustomerOrderSummary>& orderList() const { return orders_; }
  bool loading() const { return loading_; }
  const QString& errorText() const { return errorText_; }
  // "1 order", "12 orders".
  QString totalText() const { return QStringLiteral("%1 order%2").arg(total_).arg(total_ == 1 ? "" : "s"); }
  QString pageText() const { return QStringLiteral("%1 / %2").arg(page_).arg(pageCount()); }
  bool canPrevious() const { return !loading_ && page_ > 1; }
  bool canNext() const { return !loading_ && page_ < pageCount(); }
  int requestCount() const { return requests_; }

  // The first time the Orders tab shows, its first page loads; later tab switches load nothing.
  Q_INVOKABLE void ordersTabShown();
  Q_INVOKABLE void retry() { fetchOrders().detach(); }
  Q_INVOKABLE void previousPage();
  Q_INVOKABLE void nextPage();
  // The order details dialog for an order of the page; the page loads again
  // when it closes (the order may have been refunded, voided or paid there).
  Q_INVOKABLE void openOrder(int row) { openOrderTask(row).detach(); }
  Task<void> fetchOrders();
  Task<void> openOrderTask(int row);

 signals:
  void stateChanged();

 private:
  AppServices& services_;
  POSCustomer customer_;
  CustomerOrdersApi api_;
  CustomerOrderPeriod period_ = CustomerOrderPeriod::all;
  int page_ = 1;
  QList<CustomerOrderSummary> orders_;
  qint64 total_ = 0;
  bool loading_ = false;
  bool requested_ = false;
  bool open_ = true;
  QString errorText_;
  quint64 generation_ = 0;
  int requests_ = 0;
};

}  // namespace rv
