#pragma once
// The add and edit forms of a customer. The dialog that holds one
// ("CustomerFormDialog") is opened by name through the dialog service, so any
// screen can offer it: the customers page, the till's customer picker and
// the recent-calls popover. Given no customer it adds one (the phone may
// start filled in); given a customer (its map) it edits that record and can
// delete it.
//
// Neither form touches the wallet: the body sent carries no balance and no
// usage count, which the server keeps; balances move through the wallet
// dialog and the ledger alone.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

#include "customers/customer_presentation.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class CustomerFormController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  // The record to edit (its map); empty for the add form.
  Q_PROPERTY(QVariantMap customer READ customer WRITE setCustomer NOTIFY customerChanged)
  Q_PROPERTY(QString initialPhone READ initialPhone WRITE setInitialPhone NOTIFY customerChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY customerChanged)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString customerId MEMBER customerId_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString address MEMBER address_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
  Q_PROPERTY(QString taxNumber MEMBER taxNumber_ NOTIFY fieldsChanged)
  // 0 Individual, 1 Business.
  Q_PROPERTY(int typeIndex MEMBER typeIndex_ NOTIFY fieldsChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY stateChanged)
  // The server's refusal of the phone or the e-mail address, as a sentence under its
  // field; cleared when that field is edited.
  Q_PROPERTY(QString phoneError READ phoneError NOTIFY stateChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
  Q_PROPERTY(bool deleting READ deleting NOTIFY stateChanged)
 public:
  explicit CustomerFormController(QObject* parent = nullptr);
  ~CustomerFormController() override;

  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QVariantMap customer() const { return customerMap_; }
  void setCustomer(const QVariantMap& map);
  const QString& initialPhone() const { return initialPhone_; }
  void setInitialPhone(const QString& phone);
  bool editing() const { return opened_.has_value(); }
  const QString& nameError() const { return nameError_; }
  const QString& phoneError() const { return phoneError_; }
  const QString& emailError() const { return emailError_; }
  const QString& phone() const { return phone_; }
  void setPhone(const QString& phone);
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  bool saving() const { return saving_; }
  bool deleting() const { return deleting_; }
  customers::CustomerFields fields() const;

  // The edit dialog's width in a window this wide.
  Q_INVOKABLE static int editDialogWidth(int windowWidth);

  Q_INVOKABLE void submit() { submitTask().detach(); }
  Q_INVOKABLE void requestDelete() { deleteTask().detach(); }
  Task<void> submitTask();
  Task<void> deleteTask();

 signals:
  void servicesChanged();
  void customerChanged();
  void fieldsChanged();
  void stateChanged();
  // The add form saved this customer (its map); the dialog closes with it.
  void saved(const QVariantMap& customer);
  // The edit form saved the record, or deleted it; the dialog closes.
  void updated(const QVariantMap& customer);
  void deleted();

 private:
  QPointer<AppServices> services_;
  QVariantMap customerMap_;
  std::optional<POSCustomer> opened_;
  QString initialPhone_;
  QString name_, customerId_, address_, phone_, email_, taxNumber_;
  int typeIndex_ = 0;
  QString nameError_, phoneError_, emailError_;
  bool saving_ = false;
  bool deleting_ = false;
  bool alive_ = true;
};

}  // namespace rv
