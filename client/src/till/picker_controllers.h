#pragma once
// The search-and-pick dialogs of the till: products (by name or barcode) and
// customers (by name, code, phone or e-mail). Each loads its list once when
// shown, filters it at every keystroke without a delay, and only reports a
// pick: the caller decides what happens and closes the picker. The customer
// picker also asks the server's customer search, which reads a phone as staff
// type it ("050") against the stored international form, and adds the
// customers it finds when the answer comes.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <optional>

#include "models/customer.h"
#include "models/product.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// The products whose lower-cased name or metadata barcode contains the
// trimmed, lower-cased query, in list order; all of them for an empty query.
QList<POSProduct> filterProducts(const QList<POSProduct>& products, const QString& query);
// The customers whose name, customer code, phone or e-mail contains the query (any case).
QList<POSCustomer> filterCustomers(const QList<POSCustomer>& customers, const QString& query);
// The price of the default size: the first size marked default, else the first; 0 without sizes.
qint64 defaultSizePrice(const POSProduct& product);

class ProductPickerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QVariantList shown READ shownRows NOTIFY changed)
 public:
  explicit ProductPickerController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  const QString& query() const { return query_; }
  void setQuery(const QString& q);
  QVariantList shownRows() const;
  const QList<POSProduct>& shown() const { return shown_; }
  void setProducts(QList<POSProduct> products);
  // The loaded product with this id (the row a tap picked).
  std::optional<POSProduct> product(const QString& id) const;

  Task<void> loadProducts();

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  QString query_;
  QList<POSProduct> loaded_;
  QList<POSProduct> shown_;
};

class CustomerPickerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY changed)
  Q_PROPERTY(QVariantList shown READ shownRows NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
 public:
  explicit CustomerPickerController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  const QString& query() const { return query_; }
  void setQuery(const QString& q);
  const QString& selectedId() const { return selectedId_; }
  void setSelectedId(const QString& id) {
    selectedId_ = id;
    emit changed();
  }
  QVariantList shownRows() const;
  const QList<POSCustomer>& shown() const { return shown_; }
  bool loading() const { return loading_; }
  QString errorText() const { return error_.value_or(QString()); }
  std::optional<POSCustomer> customer(const QString& id) const;
  // The picked customer as the billing screen takes it (its JSON map); empty for an unknown id.
  Q_INVOKABLE QVariantMap customerMap(const QString& id) const;

  Q_INVOKABLE void fetchCustomers() { fetchCustomersTask().detach(); }
  Task<void> fetchCustomersTask();
  // "Add": the add-customer form (opened by its dialog name); a customer saved
  // there is reported by `added`, as if it had been picked from the list.
  Q_INVOKABLE void addCustomer() { addCustomerTask().detach(); }
  Task<void> addCustomerTask();
  // The server's search for the query (started by setQuery); its customers join the shown ones.
  Task<void> searchTask(QString text);

 signals:
  void changed();
  void added(const QVariantMap& customer);

 private:
  QList<POSCustomer> matching() const;
  QPointer<AppServices> services_;
  QString query_;
  QString selectedId_;
  QList<POSCustomer> loaded_;
  QList<POSCustomer> shown_;
  QSet<QString> found_;  // ids the server's search found for the current query
  quint64 searchGeneration_ = 0;
  bool loading_ = true;
  std::optional<QString> error_;
  quint64 generation_ = 0;
};

}  // namespace rv
