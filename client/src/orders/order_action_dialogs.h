#pragma once
// The controllers of the dialogs that change money on an existing order:
// collect a payment towards the balance, void the whole order, void one
// payment entered in error, refund returned items or an amount.
//
// Each dialog is one intent and carries one idempotency key, made when the
// dialog opens and reused for every retry of the same input, so a retry after
// a lost answer is replayed by the server instead of taking or returning the
// money twice. A changed input is a new intent and gets a new key.
//
// Checks run in a fixed order before anything is sent; the first that fails
// is the message shown, and a refusal from the server is shown in the dialog
// with every input kept. On success `result` holds the updated order and
// `finished` asks the view to close.
#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "models/order.h"
#include "posapi/api_reply.h"
#include "posapi/pos_orders.h"
#include "services/app_services.h"
#include "utils/money.h"
#include "utils/task.h"

namespace rv {

// What all four share: the order, busy and error state, the result.
class OrderActionDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(QString orderLabel READ orderLabel CONSTANT)
 public:
  OrderActionDialog(AppServices& services, OrderModel order, QObject* parent);
  bool busy() const { return busy_; }
  const QString& errorText() const { return errorText_; }
  QString orderLabel() const { return order_.orderLabel(); }
  const OrderModel& order() const { return order_; }
  const std::optional<OrderModel>& result() const { return result_; }
  QString money(qint64 amount) const;
  qint64 multiplier() const { return services_->settings().currencyMultiplier(); }
  // The key the next submission of the current input would carry.
  QString currentKey() const { return key_.current(); }

  Q_INVOKABLE void submit() { submitTask().detach(); }
  // True when the server took the change.
  virtual Task<bool> submitTask() = 0;

 signals:
  void stateChanged();
  void finished();

 protected:
  void setError(const QString& e);
  // Sends with the intent's key; on success keeps the order and finishes.
  Task<bool> run(std::function<Task<OrderModel>(QString key)> request, QJsonObject input);
  QString currentShiftId() const;
  QPointer<AppServices> services_;
  OrderModel order_;
  bool busy_ = false;
  QString errorText_;
  std::optional<OrderModel> result_;
  IdempotencyKey key_;
};

class CollectPaymentController : public OrderActionDialog {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by order details")
  Q_PROPERTY(int method READ method WRITE setMethod NOTIFY inputChanged)
  Q_PROPERTY(QString receivedText READ receivedText WRITE setReceivedText NOTIFY inputChanged)
  Q_PROPERTY(bool walletOffered READ walletOffered CONSTANT)
  Q_PROPERTY(qint64 balanceDue READ balanceDue CONSTANT)
  Q_PROPERTY(QString balanceText READ balanceText CONSTANT)
  Q_PROPERTY(bool isCash READ isCash NOTIFY inputChanged)
  Q_PROPERTY(qint64 payAmount READ payAmount NOTIFY inputChanged)
  Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY inputChanged)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY inputChanged)
  Q_PROPERTY(QString methodNote READ methodNote NOTIFY inputChanged)
  Q_PROPERTY(QString changeText READ changeText NOTIFY inputChanged)
 public:
  CollectPaymentController(AppServices& services, OrderModel order, QObject* parent = nullptr);
  int method() const { return int(method_); }
  void setMethod(int m);
  const QString& receivedText() const { return receivedText_; }
  // The amount as typed on the keyboard: the keypad's next key extends it.
  void setReceivedText(const QString& t);
  // The amount due, whole: the keypad's next key starts a new amount.
  Q_INVOKABLE void exact();
  // A key of the dialog's keypad ("0" to "9", "." or "backspace").
  Q_INVOKABLE void keypad(const QString& key);
  bool walletOffered() const;
  qint64 balanceDue() const { return std::max<qint64>(0, order_.balanceDue()); }
  QString balanceText() const { return money(balanceDue()); }
  bool isCash() const { return method_ == PaymentMethod::cash; }
  qint64 received() const;
  qint64 payAmount() const;
  bool confirmEnabled() const { return !busy_ && payAmount() > 0; }
  QString confirmLabel() const;
  QString methodNote() const;
  QString changeText() const;
  // The request body, without the key.
  QJsonObject body() const;
  Task<bool> submitTask() override;

 signals:
  void inputChanged();

 private:
  QString toDisplay(qint64 amount) const;
  void setReceived(const QString& t);
  PaymentMethod method_ = PaymentMethod::cash;
  // Shown at first: the amount due, which the first key replaces.
  QString receivedText_;
  AmountKeypad keypad_;
};

class VoidDialogController : public OrderActionDialog {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by order details")
  Q_PROPERTY(bool voidsPayment READ voidsPayment CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString explanation READ explanation CONSTANT)
  Q_PROPERTY(QString paymentMethodLabel READ paymentMethodLabelText CONSTANT)
  Q_PROPERTY(qint64 paymentAmount READ paymentAmount CONSTANT)
  Q_PROPERTY(QString reasonText READ reasonText WRITE setReasonText NOTIFY inputChanged)
  Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY inputChanged)
 public:
  // Without a payment: the whole order.
  VoidDialogController(AppServices& services, OrderModel order, std::optional<OrderPaymentInfo> payment,
                       QObject* parent = nullptr);
  bool voidsPayment() const { return payment_.has_value(); }
  QString title() const { return voidsPayment() ? QStringLiteral("Void Payment") : QStringLiteral("Void Order"); }
  QString explanation() const;
  QString paymentMethodLabelText() const { return payment_ ? paymentMethodLabel(payment_->paymentMethod) : QString(); }
  qint64 paymentAmount() const { return payment_ ? payment_->amount : 0; }
  const QString& reasonText() const { return reason_; }
  void setReasonText(const QString& t);
  const QString& noteText() const { return note_; }
  void setNoteText(const QString& t);
  QJsonObject body() const;
  Task<bool> submitTask() override;

 signals:
  void inputChanged();

 private:
  std::optional<OrderPaymentInfo> payment_;
  QString reason_;
  QString note_;
};

// The refund preview is the server's: every change of the selection asks it what that
// refund would give back (the same rule, the same payments, nothing stored), so the amount
// shown is the amount the server will refund and the drawer hands out. Until the answer for
// the current selection is in, the figures that depend on it read "—".
class RefundDialogController : public OrderActionDialog {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by order details")
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY inputChanged)
  Q_PROPERTY(QString reasonText READ reasonText WRITE setReasonText NOTIFY inputChanged)
  Q_PROPERTY(QString noteText READ noteText WRITE setNoteText NOTIFY inputChanged)
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY inputChanged)
  Q_PROPERTY(int amountDecimals READ amountDecimals CONSTANT)
  Q_PROPERTY(QString amountHint READ amountHint NOTIFY previewChanged)
  Q_PROPERTY(QVariantList items READ items NOTIFY inputChanged)
  Q_PROPERTY(bool previewReady READ previewReady NOTIFY previewChanged)
  Q_PROPERTY(QString refundableText READ refundableText NOTIFY previewChanged)
  Q_PROPERTY(QString refundAmountText READ refundAmountText NOTIFY previewChanged)
  Q_PROPERTY(QString resultingNetText READ resultingNetText NOTIFY previewChanged)
  Q_PROPERTY(QString resultingPaidText READ resultingPaidText NOTIFY previewChanged)
  // [{ label, amountText }], the payments the money goes back to, newest first.
  Q_PROPERTY(QVariantList allocations READ allocations NOTIFY previewChanged)
  // Why the server would refuse the current selection, as it says it; empty otherwise.
  Q_PROPERTY(QString previewRefusal READ previewRefusal NOTIFY previewChanged)
 public:
  enum Tab { returnedItems = 0, amountOnly = 1 };
  RefundDialogController(AppServices& services, OrderModel order, QObject* parent = nullptr);
  int tab() const { return tab_; }
  void setTab(int t);
  const QString& reasonText() const { return reason_; }
  void setReasonText(const QString& t);
  const QString& noteText() const { return note_; }
  void setNoteText(const QString& t);
  const QString& amountText() const { return amount_; }
  // Refuses text with more decimals than the shop's currency has.
  void setAmountText(const QString& t);
  int amountDecimals() const;
  QString amountHint() const;
  QVariantList items() const;
  Q_INVOKABLE void increase(const QString& itemId);
  Q_INVOKABLE void decrease(const QString& itemId);
  qint64 selectedQuantity(const QString& itemId) const { return quantities_.value(itemId, 0); }

  // What the refund asks for: the mode with the typed amount or the selected lines. The
  // preview and the refund send exactly this.
  QJsonObject refundInput() const;
  // Whether the server's answer in hand is the one for the current input.
  bool previewReady() const { return previewFor_ && *previewFor_ == refundInput(); }
  // The server's figures: what the order can still give back, and what the current input
  // gives back (none until its answer is in, or when the server refuses it).
  std::optional<qint64> refundableNow() const;
  std::optional<qint64> refundAmount() const;
  QString refundableText() const { return moneyOrDash(refundableNow()); }
  QString refundAmountText() const { return moneyOrDash(refundAmount()); }
  QString resultingNetText() const;
  QString resultingPaidText() const;
  QVariantList allocations() const;
  QString previewRefusal() const { return previewReady() ? previewRefusal_ : QString(); }

  QJsonObject body() const;
  Task<bool> submitTask() override;

 signals:
  void inputChanged();
  void previewChanged();

 private:
  void edited();
  void askPreview();
  Task<void> previewTask(QJsonObject input);
  QString moneyOrDash(std::optional<qint64> amount) const;
  int tab_ = returnedItems;
  QString reason_;
  QString note_;
  QString amount_;
  QMap<QString, qint64> quantities_;
  std::optional<QJsonObject> previewFor_;  // the input the answer below is for
  std::optional<RefundPreview> preview_;   // none when the server refused it
  std::optional<qint64> refundable_;       // the last refundable balance the server gave
  QString previewRefusal_;
};

}  // namespace rv
