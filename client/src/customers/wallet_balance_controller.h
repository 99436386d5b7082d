#pragma once
// Changes one customer's wallet by hand: money in ("Add funds", or "Receive
// payment" while the customer owes) or money out ("Use wallet"). The amount is
// read as an exact decimal by the shop's money parser and must come to at
// least one minor unit; taking more than the balance needs the shop's credit
// sales. The change goes to the server's ledger route, keyed by the intent so
// that a retry after a lost answer cannot move the money twice. A manual
// adjustment moves the wallet only, never the cash drawer, and the dialog
// says so.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>

#include <functional>

#include "posapi/api_reply.h"
#include "posapi/pos_customers.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

class WalletBalanceController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the wallet page")
  Q_PROPERTY(QString customerName READ customerName CONSTANT)
  Q_PROPERTY(QString balanceLabel READ balanceLabel CONSTANT)
  Q_PROPERTY(qint64 balanceMagnitude READ balanceMagnitude CONSTANT)
  Q_PROPERTY(QString addLabel READ addLabel CONSTANT)
  Q_PROPERTY(bool addMode READ addMode WRITE setAddMode NOTIFY changed)
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
  Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
  Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
  Q_PROPERTY(QString drawerNote READ drawerNote CONSTANT)
 public:
  WalletBalanceController(AppServices& services, POSCustomer customer, QObject* parent = nullptr);
  ~WalletBalanceController() override;

  // Awaited after a successful change (the wallet page's refresh).
  void setOnUpdated(std::function<Task<void>()> action) { onUpdated_ = std::move(action); }
  // Called after the dialog has closed through "View previous transactions".
  void setOnViewHistory(std::function<void()> action) { onViewHistory_ = std::move(action); }
  // Whether the shop lets a wallet go below zero; read from the configuration unless set.
  void setCreditSalesAllowed(std::optional<bool> allowed) { creditSalesAllowed_ = allowed; }
  void setDialogId(int id) { dialogId_ = id; }
  // The dialog has gone (closed by any means).
  void dialogClosed();

  QString customerName() const { return customer_.fullName; }
  QString balanceLabel() const;
  qint64 balanceMagnitude() const { return customer_.creditBalance < 0 ? -customer_.creditBalance : customer_.creditBalance; }
  QString addLabel() const;
  bool addMode() const { return addMode_; }
  void setAddMode(bool on);
  const QString& amountText() const { return amountText_; }
  void setAmountText(const QString& t);
  bool submitting() const { return submitting_; }
  QString primaryLabel() const { return addMode_ ? addLabel() : QStringLiteral("Use wallet"); }
  QString drawerNote() const;
  bool creditSalesAllowed() const;

  Q_INVOKABLE void submit() { submitTask().detach(); }
  Q_INVOKABLE void viewHistory();
  Task<void> submitTask();

 signals:
  void changed();

 private:
  void closeDialog();
  AppServices& services_;
  POSCustomer customer_;
  std::function<Task<void>()> onUpdated_;
  std::function<void()> onViewHistory_;
  std::optional<bool> creditSalesAllowed_;
  IdempotencyKey intent_;
  bool addMode_ = true;
  QString amountText_;
  bool submitting_ = false;
  bool open_ = true;
  bool closed_ = false;
  int dialogId_ = 0;
};

}  // namespace rv
