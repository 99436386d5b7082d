#pragma once
// The Stock Purchase module: one calendar month of the shop's stock purchases
// with their figures, a status filter, the editor for new and existing
// purchases, and receiving pending ones into stock.
//
// Every load reloads the purchase cache from the server and carries a number;
// only the newest load may change the page, so switching months quickly shows
// the last month chosen. Receiving asks first, then sends only the status and
// the receipt time: the server books the lines it holds.
#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "models/purchasing.h"
#include "posapi/purchasing_store.h"
#include "services/app_services.h"
#include "ui/record_list_model.h"

namespace rv {

struct PurchaseRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString key MEMBER id)  // the id, for views (QML keeps "id" for itself)
  Q_PROPERTY(QString purchaseNo MEMBER purchaseNo)
  Q_PROPERTY(QString vendorName MEMBER vendorName)
  Q_PROPERTY(QString dateText MEMBER dateText)
  Q_PROPERTY(int lineCount MEMBER lineCount)
  Q_PROPERTY(QString status MEMBER status)  // pending, received, cancelled
  Q_PROPERTY(QString statusLabel MEMBER statusLabel)
  Q_PROPERTY(qint64 totalAmount MEMBER totalAmount)
  Q_PROPERTY(bool receiving MEMBER receiving)
 public:
  QString id, purchaseNo, vendorName, dateText;
  int lineCount = 0;
  QString status, statusLabel;
  qint64 totalAmount = 0;
  bool receiving = false;
  bool operator==(const PurchaseRow&) const = default;
};

class PurchasesPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QString monthLabel READ monthLabel NOTIFY monthChanged)
  // -1: all statuses; else pending 0, received 1, cancelled 2.
  Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY rowsChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(QString footerText READ footerText NOTIFY rowsChanged)
  Q_PROPERTY(qint64 totalPurchases READ totalPurchases NOTIFY rowsChanged)
  Q_PROPERTY(qint64 pendingCount READ pendingCount NOTIFY rowsChanged)
  Q_PROPERTY(qint64 totalAmount READ totalAmount NOTIFY rowsChanged)
  Q_PROPERTY(qint64 pendingAmount READ pendingAmount NOTIFY rowsChanged)
  // What the signed-in staff member's role may do here: see the purchases
  // (purchases.read), and record, change and receive them (purchases.manage).
  // The page offers only that, rather than a refusal from the server.
  Q_PROPERTY(bool canRead READ canRead NOTIFY permissionsChanged)
  Q_PROPERTY(bool canManage READ canManage NOTIFY permissionsChanged)
 public:
  explicit PurchasesPageController(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QDate month() const { return month_; }
  QString monthLabel() const;
  int statusFilter() const { return statusFilter_; }
  void setStatusFilter(int f);
  QAbstractListModel* rows() { return &rows_; }
  const QList<PurchaseRow>& shown() const { return rows_.records(); }
  bool loading() const { return loading_; }
  const QString& errorText() const { return errorText_; }
  QString footerText() const;
  qint64 totalPurchases() const { return statistics_.totalPurchases; }
  qint64 pendingCount() const { return statistics_.pendingCount; }
  qint64 totalAmount() const { return statistics_.totalAmount; }
  qint64 pendingAmount() const { return statistics_.pendingAmount; }
  bool canRead() const { return holds(QStringLiteral("purchases.read")); }
  bool canManage() const { return holds(QStringLiteral("purchases.manage")); }

  Q_INVOKABLE void reload() { load().detach(); }
  Q_INVOKABLE void pickMonth() { pickMonthTask().detach(); }
  Q_INVOKABLE void newPurchase() {
    if (canManage()) openEditor({}).detach();
  }
  Q_INVOKABLE void editPurchase(const QString& id);
  Q_INVOKABLE void receive(const QString& id) {
    if (canManage()) receiveTask(id).detach();
  }

  void setMonth(const QDate& anyDay);
  Task<void> load();
  Task<void> pickMonthTask();
  Task<void> openEditor(QString id);
  Task<void> receiveTask(QString id);

 signals:
  void servicesChanged();
  void monthChanged();
  void rowsChanged();
  void stateChanged();
  void permissionsChanged();

 private:
  bool holds(const QString& key) const;
  PurchaseDB& purchases() const;
  void showRows();
  QPointer<AppServices> services_;
  QDate month_;
  int statusFilter_ = -1;
  QList<Purchase> monthPurchases_;
  PurchaseMonthStatistics statistics_;
  bool loading_ = true;
  QString errorText_;
  int generation_ = 0;
  QSet<QString> receiving_;
  RecordRows<PurchaseRow> rows_{this};
  QMetaObject::Connection sessionWatch_;
};

}  // namespace rv
