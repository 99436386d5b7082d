#pragma once
// Saving the cart as an open order without payment (the layouts' "Save Order"
// and "Hold"/"Update"), the delivery-person dialog it asks first for a
// delivery order, and the launcher of the pickup and delivery board.
//
// A save is guarded by its saving flag: a second press while one runs does
// nothing, and the buttons bound to `ready` are disabled. Each save intent
// carries one idempotency key, made when the save starts and kept for a retry
// of the same cart, so an answer lost after the server stored the order never
// leaves a second open order behind; a changed cart gets a new key. Once the server has
// stored the order the save counts as done: the cart is cleared, and what
// fails afterwards (reloading the open orders, the receipt) is told as a
// warning, never as a failed save that invites saving the order twice.
//
// Dialogs, by component name and the value they close with:
//   DeliveryCheckoutDialog  {picker: DeliveryPersonPicker}   {action: "save"|"print", driverId}, or nothing
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "till/billing_layout_contract.h"
#include "till/order_quote.h"
#include "models/app_user.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// The delivery-person dialog's state: the delivery staff from the server, the
// chosen one, and a failed load with its retry (never an endless spinner).
class DeliveryPersonPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a save")
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  // One map per driver: {id, name, initials, chosen}.
  Q_PROPERTY(QVariantList drivers READ drivers NOTIFY changed)
  Q_PROPERTY(QString chosenId READ chosenId NOTIFY changed)
  Q_PROPERTY(bool hasChoice READ hasChoice NOTIFY changed)
 public:
  explicit DeliveryPersonPicker(AppServices& services, QObject* parent = nullptr);
  bool loading() const { return loading_; }
  const QString& error() const { return error_; }
  QVariantList drivers() const;
  const QString& chosenId() const { return chosenId_; }
  bool hasChoice() const { return chosen().has_value(); }
  std::optional<AppUser> chosen() const;

  // Tapping a row chooses it; tapping it again keeps it chosen.
  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE void retry() { load().detach(); }
  Task<void> load();

 signals:
  void changed();

 private:
  AppServices& services_;
  bool loading_ = true;
  QString error_;
  QList<AppUser> drivers_;
  QString chosenId_;
  int generation_ = 0;
};

class OrderHold : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY inputsChanged)
  Q_PROPERTY(rv::BillingLayoutScope* scope READ scope WRITE setScope NOTIFY inputsChanged)
  Q_PROPERTY(rv::OrderQuote* quote READ quote WRITE setQuote NOTIFY inputsChanged)
  // The notice of a save names the table ("Order saved to T4") when the cart has one.
  Q_PROPERTY(bool namesTable MEMBER namesTable_ NOTIFY inputsChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
  // The cart has lines, a quote of exactly this cart is at hand, none is pending
  // or failed, and no save runs.
  Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
 public:
  explicit OrderHold(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* services);
  BillingLayoutScope* scope() const { return scope_; }
  void setScope(BillingLayoutScope* scope);
  OrderQuote* quote() const { return quote_; }
  void setQuote(OrderQuote* quote);
  bool saving() const { return saving_; }
  bool ready() const;

  // A delivery order asks for its delivery person first.
  Q_INVOKABLE void save() { saveTask().detach(); }
  Task<void> saveTask();
  enum class Receipt { skip, print };
  Task<void> processSave(std::optional<AppUser> driver, Receipt receipt);

 signals:
  void inputsChanged();
  void stateChanged();
  void saved();

 private:
  void setSaving(bool saving);
  // The key of this save intent: kept while the order body stays the same (a
  // retry after a lost answer), made anew when the body changes.
  QString saveKeyFor(const QJsonObject& body);

  QPointer<AppServices> services_;
  QPointer<BillingLayoutScope> scope_;
  QPointer<OrderQuote> quote_;
  bool namesTable_ = false;
  bool saving_ = false;
  QString saveKey_;
  QByteArray saveKeyBody_;
};

// Opens the pickup and delivery board over the billing screen (the classic
// layout's "Takeaway & Delivery"), with the online-order columns when backups
// are on (`backup_enabled`). The board opens an order for billing or starts a
// new one through the main window it is given; without one it can only be
// browsed and closed.
class PickupDeliveryLauncher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services MEMBER services_ NOTIFY changed)
  Q_PROPERTY(QObject* mainWindow MEMBER mainWindow_ NOTIFY changed)
 public:
  using QObject::QObject;
  static constexpr const char* kBoardDialog = "PickupDeliveryBoardDialog";
  Q_INVOKABLE void open();

 signals:
  void changed();

 private:
  QPointer<AppServices> services_;
  QPointer<QObject> mainWindow_;
};

}  // namespace rv
