#pragma once
// The shop's vendors: the vendors sidebar (list, search, add, edit,
// deactivate) and the vendor selection dialog of the purchase editor. Every
// list comes from the vendor cache, reloaded from the server before it shows;
// vendors are never deleted, only marked inactive.
//
// Searching reloads the cache on each keystroke; answers can arrive out of
// order, so each load carries a number and only the newest may set the list.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "ui/record_list_model.h"
#include "models/purchasing.h"
#include "posapi/purchasing_store.h"
#include "services/app_services.h"

namespace rv {

class PurchasingStores;

struct VendorRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString key MEMBER id)  // the id, for views (QML keeps "id" for itself)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString initial MEMBER initial)
  Q_PROPERTY(QString phone MEMBER phone)
  // The sidebar's second line: the phone, else the e-mail.
  Q_PROPERTY(QString contact MEMBER contact)
 public:
  QString id, name, initial, phone, contact;
  static VendorRow of(const Vendor& v);
  bool operator==(const VendorRow&) const = default;
};

class VendorsSidebarController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the purchase screens")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
  Q_PROPERTY(bool isNew READ isNew NOTIFY formChanged)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY formChanged)
  Q_PROPERTY(QString contactPerson MEMBER contactPerson_ NOTIFY formChanged)
  Q_PROPERTY(QString phone MEMBER phone_ NOTIFY formChanged)
  Q_PROPERTY(QString email MEMBER email_ NOTIFY formChanged)
  Q_PROPERTY(QString address MEMBER address_ NOTIFY formChanged)
  Q_PROPERTY(QString taxNumber MEMBER taxNumber_ NOTIFY formChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY formChanged)
  Q_PROPERTY(QString phoneError READ phoneError NOTIFY formChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
 public:
  VendorsSidebarController(AppServices& services, QObject* parent = nullptr);

  const QString& query() const { return query_; }
  void setQuery(const QString& q);
  QAbstractListModel* rows() { return &rows_; }
  const QList<VendorRow>& shown() const { return rows_.records(); }
  QString emptyText() const;
  bool editing() const { return editing_; }
  bool isNew() const { return !editingVendor_.has_value(); }
  const QString& nameError() const { return nameError_; }
  const QString& phoneError() const { return phoneError_; }
  bool busy() const { return busy_; }

  // The sidebar is shown: the first list load.
  Q_INVOKABLE void start() { load().detach(); }
  Q_INVOKABLE void add();
  Q_INVOKABLE void edit(const QString& id);
  // The back arrow and "Cancel": back to the list, nothing saved.
  Q_INVOKABLE void back();
  Q_INVOKABLE void save() { saveTask().detach(); }
  Q_INVOKABLE void remove(const QString& id) { removeTask(id).detach(); }

  Task<void> load();
  Task<void> saveTask();
  Task<void> removeTask(QString id);

 signals:
  void queryChanged();
  void listChanged();
  void formChanged();

 private:
  VendorDB& vendors() const;
  void showForm(std::optional<Vendor> vendor);
  QPointer<AppServices> services_;
  RecordRows<VendorRow> rows_{this};
  QString query_;
  int loadGeneration_ = 0;
  bool editing_ = false;
  std::optional<Vendor> editingVendor_;
  QString name_, contactPerson_, phone_, email_, address_, taxNumber_;
  QString nameError_, phoneError_;
  bool busy_ = false;
};

class VendorSelectionController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the purchase editor")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY listChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString chosenId READ chosenId CONSTANT)
 public:
  VendorSelectionController(AppServices& services, QList<Vendor> vendors, QString chosenId, QObject* parent = nullptr);
  const QString& query() const { return query_; }
  void setQuery(const QString& q);
  QAbstractListModel* rows() { return &rows_; }
  const QList<VendorRow>& shown() const { return rows_.records(); }
  const QString& chosenId() const { return chosenId_; }
  std::optional<Vendor> vendor(const QString& id) const;

  // The "Vendors" button: the sidebar over the dialog, then a fresh list.
  Q_INVOKABLE void openVendors() { openVendorsTask().detach(); }
  Task<void> openVendorsTask();

 signals:
  void listChanged();

 private:
  void filter();
  QPointer<AppServices> services_;
  QList<Vendor> vendors_;
  QString chosenId_;
  QString query_;
  RecordRows<VendorRow> rows_{this};
};

}  // namespace rv
