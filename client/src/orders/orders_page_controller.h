#pragma once
// The Orders page: the orders of the local server page by page under three
// filters (type, status, day), the counts of each type and status under the
// other two, the warning about open orders left from earlier days, and the
// way into one order's details.
//
// A filter change starts a fresh table (rows, page and total forgotten, page
// 1 loaded). Loads carry a generation: only the newest load may change the
// table, so a slow answer for an older page or filter is dropped. A page that
// ran past the end (orders were closed or voided meanwhile) is replaced, once,
// by the new last page.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "ui/record_list_model.h"
#include "posapi/pos_orders.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class OrderDetailsController;

// One row of the orders table, worded for the view.
struct OrderRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString tableText MEMBER tableText)
  Q_PROPERTY(QString customer MEMBER customer)
  Q_PROPERTY(QString typeKind MEMBER typeKind)
  Q_PROPERTY(QString typeLabel MEMBER typeLabel)
  Q_PROPERTY(QColor typeColor MEMBER typeColor)
  Q_PROPERTY(QString statusIcon MEMBER statusIcon)
  Q_PROPERTY(QString statusLine MEMBER statusLine)
  Q_PROPERTY(QColor statusColor MEMBER statusColor)
  Q_PROPERTY(QString paymentLine MEMBER paymentLine)
  Q_PROPERTY(QColor paymentColor MEMBER paymentColor)
  Q_PROPERTY(QString timeText MEMBER timeText)
  Q_PROPERTY(QString dateText MEMBER dateText)
  Q_PROPERTY(QString staff MEMBER staff)
  Q_PROPERTY(qint64 total MEMBER total)
  Q_PROPERTY(QString totalText MEMBER totalText)
  Q_PROPERTY(bool canEdit MEMBER canEdit)
 public:
  QString id;
  QString label;
  QString tableText;
  QString customer;
  QString typeKind;  // delivery, pickup, inShop
  QString typeLabel;
  QColor typeColor;
  QString statusIcon;
  QString statusLine;
  QColor statusColor;
  QString paymentLine;
  QColor paymentColor;
  QString timeText;
  QString dateText;
  QString staff;
  qint64 total = 0;
  QString totalText;  // the grand total as the app writes money ("AED 60.30")
  bool canEdit = false;
  static OrderRow of(const OrderModel& order, bool editAllowed, const QString& currency, qint64 multiplier);
};

class OrdersPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  // The main window: Edit hands it the order for billing.
  Q_PROPERTY(QObject* mainWindow READ mainWindow WRITE setMainWindow NOTIFY servicesChanged)
  Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY filterChanged)
  Q_PROPERTY(int typeFilter READ typeFilter WRITE setTypeFilter NOTIFY filterChanged)
  Q_PROPERTY(int whenFilter READ whenFilter WRITE setWhenFilter NOTIFY filterChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filterChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasTotal READ hasTotal NOTIFY stateChanged)
  Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
  Q_PROPERTY(int page READ page NOTIFY stateChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY stateChanged)
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY stateChanged)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY stateChanged)
  Q_PROPERTY(bool canNext READ canNext NOTIFY stateChanged)
  Q_PROPERTY(int loadSerial READ loadSerial NOTIFY stateChanged)
  // From the latest completed answer.
  Q_PROPERTY(QVariantMap counts READ counts NOTIFY latestChanged)
  Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY latestChanged)
  Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY latestChanged)
  Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY latestChanged)
  Q_PROPERTY(QString bannerButton READ bannerButton NOTIFY latestChanged)
  Q_PROPERTY(QString inShopLabel READ inShopLabel CONSTANT)
  Q_PROPERTY(QString pickupLabel READ pickupLabel CONSTANT)
 public:
  static constexpr int kPageSize = 50;
  explicit OrdersPageController(QObject* parent = nullptr);
  ~OrdersPageController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QObject* mainWindow() const { return mainWindow_; }
  void setMainWindow(QObject* w);

  const OrdersFilter& filter() const { return filter_; }
  void setFilter(const OrdersFilter& f);
  int statusFilter() const { return int(filter_.status); }
  int typeFilter() const { return int(filter_.type); }
  int whenFilter() const { return int(filter_.when); }
  void setStatusFilter(int v);
  void setTypeFilter(int v);
  void setWhenFilter(int v);
  QString emptyTitle() const;
  bool editAllowed() const {
    return filter_.status == OrdersStatusFilter::open || filter_.status == OrdersStatusFilter::all;
  }

  QAbstractListModel* rows() { return &rows_; }
  const RecordListModel<OrderRow>& rowModel() const { return rows_; }
  const QList<OrderModel>& orders() const { return orders_; }
  bool loading() const { return loading_; }
  const QString& errorText() const { return errorText_; }
  bool hasTotal() const { return total_.has_value(); }
  qint64 total() const { return total_.value_or(0); }
  int page() const { return page_; }
  int pageCount() const;
  QString rangeText() const;
  bool canPrevious() const { return !loading_ && page_ > 1; }
  bool canNext() const { return !loading_ && page_ < pageCount(); }
  int loadSerial() const { return loadSerial_; }

  QVariantMap counts() const;
  bool bannerVisible() const;
  QString bannerTitle() const;
  QString bannerMessage() const;
  QString bannerButton() const;
  QString inShopLabel() const;
  QString pickupLabel() const;
  const std::optional<OrdersPage>& latestPage() const { return latest_; }

  // Loads the last requested page, or `page`; ends when the load has settled.
  Task<void> loadOrders(std::optional<int> page = std::nullopt);
  Q_INVOKABLE void start();
  Q_INVOKABLE void refresh() { loadOrders(1).detach(); }
  Q_INVOKABLE void retry() { loadOrders().detach(); }
  Q_INVOKABLE void previousPage() { if (canPrevious()) loadOrders(page_ - 1).detach(); }
  Q_INVOKABLE void nextPage() { if (canNext()) loadOrders(page_ + 1).detach(); }
  Q_INVOKABLE void showEarlier();
  Q_INVOKABLE void viewOrder(int row) { viewOrderTask(row).detach(); }
  Q_INVOKABLE void editOrder(int row);
  // Opens the details of the row's order; reloads the current page when anything changed there.
  Task<void> viewOrderTask(int row);

 signals:
  void servicesChanged();
  void filterChanged();
  void stateChanged();
  void latestChanged();

 private:
  void resetTable();
  QPointer<AppServices> services_;
  QPointer<QObject> mainWindow_;
  OrdersFilter filter_{OrdersStatusFilter::open, OrdersTypeFilter::all, OrdersWhenFilter::today};
  RecordListModel<OrderRow> rows_;
  QList<OrderModel> orders_;
  std::optional<OrdersPage> latest_;
  std::optional<qint64> total_;
  int page_ = 1;
  int lastRequestedPage_ = 1;
  bool loading_ = true;
  bool started_ = false;
  QString errorText_;
  quint64 generation_ = 0;
  int loadSerial_ = 0;
};

}  // namespace rv

Q_DECLARE_METATYPE(rv::OrderRow)
