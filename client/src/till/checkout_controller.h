#pragma once
// The checkout dialog's state and decisions: the order as the server quotes
// it, how it is paid (cash, card, online, or the customer's wallet), the
// amount received with its keypad and quick cash amounts, the customer, the
// order discount and the cash rounding, and the save with the payments that
// follow from those choices.
//
// A checkout is one intent: its idempotency key is made when the dialog opens
// and every save attempt carries it, so a retry after a lost answer is
// answered with the first order. While a save runs the dialog cannot be
// closed. After the order is saved nothing can turn the checkout into a
// failure: what goes wrong afterwards (the receipt, reloading open orders) is
// reported as a warning and the cart is cleared.
//
// A save the till's server does not answer is said at once (the dialog's
// server notice, while the cart stays as it was), and the save stays open
// until the server answers again: then the server is asked, writing nothing,
// whether it stored the sale, and the dialog says plainly which. A stored
// sale completes the checkout; one not stored leaves the dialog ready for
// Complete again, under the same key.
//
// Changes made here never flow back into the billing screen's cart; only the
// print-receipt preference is stored.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

#include "till/order_quote.h"
#include "models/customer.h"
#include "models/dining.h"
#include "models/order.h"
#include "services/app_services.h"
#include "services/order_submission_service.h"
#include "utils/money.h"
#include "utils/task.h"

namespace rv {

// The cart as the billing screen hands it to the checkout.
struct CheckoutInputs {
  QList<OrderItemModel> items;
  std::optional<QString> editingOrderId;
  std::optional<bool> applyRounding;
  std::optional<QString> deliveryPersonId;
  std::optional<double> discountPercent;
  qint64 discountAmount = 0;
  QString notes;
  QString channel = QStringLiteral("pos");
  std::optional<QString> tableOrderId;
  std::optional<POSCustomer> customer;
  OrderType orderType = OrderType::dineIn;
  std::optional<RestaurantTable> table;
};

// Cash denominations offered as quick amounts, in whole currency units.
QList<qint64> quickCashAmountsFor(const QString& currencyCode);
// Up to 4 whole amounts strictly above `total` (whole currency units).
QList<qint64> suggestedCashAmounts(const QList<qint64>& denominations, double total);

class CheckoutController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by billing")
  // Dialog state.
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(int paymentMethod READ paymentMethodValue WRITE setPaymentMethodValue NOTIFY changed)
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
  Q_PROPERTY(bool printReceipt READ printReceipt WRITE setPrintReceipt NOTIFY changed)
  Q_PROPERTY(bool roundingOn READ roundingOn NOTIFY changed)
  Q_PROPERTY(rv::OrderQuote* quote READ quoteState CONSTANT)
  // Derived values.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(qint64 due READ due NOTIFY changed)
  Q_PROPERTY(qint64 received READ received NOTIFY changed)
  Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY changed)
  Q_PROPERTY(bool wallet READ wallet NOTIFY changed)
  Q_PROPERTY(QString paymentCase READ paymentCase NOTIFY changed)
  Q_PROPERTY(bool canComplete READ canComplete NOTIFY changed)
  Q_PROPERTY(QString amountLabel READ amountLabel NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(QString currencyCode READ currencyCode CONSTANT)
  // Summary.
  Q_PROPERTY(QVariantList items READ items CONSTANT)
  Q_PROPERTY(QVariantList taxRows READ taxRows NOTIFY changed)
  Q_PROPERTY(QString orderTypeLabel READ orderTypeLabel CONSTANT)
  Q_PROPERTY(int orderType READ orderTypeValue CONSTANT)
  Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
  Q_PROPERTY(bool customerTappable READ customerTappable NOTIFY changed)
  Q_PROPERTY(QString notesLine READ notesLine CONSTANT)
  Q_PROPERTY(QString onlineTitle READ onlineTitle CONSTANT)
  Q_PROPERTY(QString deliveryText READ deliveryText CONSTANT)
  Q_PROPERTY(QString tableName READ tableName CONSTANT)
  // Amount input.
  Q_PROPERTY(QString exactText READ exactText NOTIFY changed)
  Q_PROPERTY(QStringList quickAmounts READ quickAmounts NOTIFY changed)
  Q_PROPERTY(bool isShort READ isShort NOTIFY changed)
  Q_PROPERTY(qint64 changeAmount READ changeAmount NOTIFY changed)
  // Nothing is left to pay (an edit at or below what was already paid): no amount is taken.
  Q_PROPERTY(bool nothingDue READ nothingDue NOTIFY changed)
  // What saving an edit refunds by each method other than cash, one line each, and what
  // the cashier is asked to do before confirming; empty when it refunds nothing.
  Q_PROPERTY(QStringList refundLines READ refundLines NOTIFY changed)
  Q_PROPERTY(QString refundNote READ refundNote NOTIFY changed)
  // Wallet figures.
  Q_PROPERTY(QVariantMap walletFigures READ walletFigures NOTIFY changed)
  // What the dialog says about the till's server during and after a save it
  // did not answer; empty otherwise.
  Q_PROPERTY(QString serverNotice READ serverNotice NOTIFY changed)
  // Said in the dialog once a completion found no shift open: what is missing
  // and what to do. It stays until a shift is open, where a notice would flash by.
  Q_PROPERTY(QString shiftNotice READ shiftNotice NOTIFY changed)

 public:
  static const QString kServerSilent;
  static const QString kNoShift;
  static const QString kServerBackSaved;
  static const QString kServerBackNotSaved;
  static const QString kServerBackUnknown;
  static const QString kServerStillSilent;

  // How the till's server is watched while a save waits for it.
  struct ServerWatch {
    int quietMs = 1000;         // a save unanswered this long has the server looked at
    int probeMs = 1500;         // a health answer not in by then counts as silence
    int pollMs = 1000;          // between looks
    int returnWaitMs = 120000;  // how long a save the server did not answer waits for it to come back
  };

  CheckoutController(AppServices& services, CheckoutInputs inputs, std::function<void()> onCompleted,
                     QObject* parent = nullptr);
  void setServerWatch(ServerWatch watch) { watch_ = watch; }

  // The dialog showing this checkout (its id on the dialog stack).
  void setDialogId(int id) { dialogId_ = id; }
  // The dialog went away (closed after completion, by its close control or the barrier).
  void markClosed();
  bool isOpen() const { return open_; }
  const QString& idempotencyKey() const { return idempotencyKey_; }

  bool busy() const { return busy_; }
  PaymentMethod paymentMethod() const { return method_; }
  int paymentMethodValue() const { return int(method_); }
  void setPaymentMethodValue(int method);
  void setPaymentMethod(PaymentMethod method);
  const QString& amountText() const { return amountText_; }
  void setAmountText(const QString& text);
  bool printReceipt() const { return printReceipt_; }
  void setPrintReceipt(bool on);
  bool roundingOn() const { return applyRounding_.value_or(false); }
  OrderQuote* quoteState() const { return quote_; }
  const std::optional<POSCustomer>& customer() const { return customer_; }
  std::optional<double> discountPercent() const { return discountPercent_; }
  qint64 discountAmount() const { return discountAmount_; }

  bool ready() const;
  // Minor units: the quoted balance, and what the amount text says was handed over.
  qint64 due() const;
  qint64 received() const;
  bool hasCustomer() const;
  bool wallet() const { return method_ == PaymentMethod::credit; }
  // "unpaid", "partial" or "settles"; empty for the wallet method.
  QString paymentCase() const;
  bool canComplete() const;
  QString amountLabel() const;
  QString actionLabel() const;
  QString currencyCode() const;
  WalletCheckout walletCheckout() const;
  QVariantMap walletFigures() const;

  QVariantList items() const;
  QVariantList taxRows() const;
  QString orderTypeLabel() const;
  int orderTypeValue() const { return int(inputs_.orderType); }
  QString customerName() const;
  bool customerTappable() const { return !busy_ && !isOnlineOrder(); }
  QString notesLine() const;
  QString onlineTitle() const;
  QString deliveryText() const;
  QString tableName() const;
  bool isOnlineOrder() const;

  const QString& serverNotice() const { return serverNotice_; }
  QString shiftNotice() const;

  QString exactText() const;
  QStringList quickAmounts() const;
  bool isShort() const;
  // The change handed back: cash received above the amount due, plus what saving
  // an edit below the amount already paid hands back (the server's figure).
  qint64 changeAmount() const;
  qint64 changeFromEdit() const;
  bool nothingDue() const;
  // The server's figures of what saving the edit refunds, by method.
  QList<OrderMethodRefund> refundsFromEdit() const;
  QStringList refundLines() const;
  QString refundNote() const;

  // The amount pane: a key of the keypad ("0".."9", ".", "⌫"), a quick or
  // exact amount, and the view (re)appearing, which starts a new amount.
  Q_INVOKABLE void onKey(const QString& label);
  Q_INVOKABLE void setAmount(const QString& text);
  Q_INVOKABLE void typed(const QString& text);
  Q_INVOKABLE void amountViewShown() { amountKeypad_.amountSet(); }

  Q_INVOKABLE void setRounding(bool on);
  Q_INVOKABLE void complete() { completeCheckout(printReceipt_).detach(); }
  Q_INVOKABLE void chooseCustomer() { chooseCustomerTask().detach(); }
  Q_INVOKABLE void showDiscountDialog() { showDiscountDialogTask().detach(); }
  // The dialog's own discount: percent mode with the text as a percentage, else a flat amount.
  Q_INVOKABLE void applyDiscount(bool percentMode, const QString& text);
  // The close control: refused while a save runs.
  Q_INVOKABLE void requestClose();
  // The initial mode and text of the discount dialog.
  Q_INVOKABLE QVariantMap discountDialogStart() const;

  Task<void> completeCheckout(bool print);
  Task<void> chooseCustomerTask();
  Task<void> showDiscountDialogTask();

 signals:
  void changed();
  void closed();

 private:
  void inputsChanged();
  void setBusy(bool busy);
  void setServerNotice(const QString& text);
  // Says the server is not answering while save `attempt` is still unanswered.
  Task<void> watchServerWhileSaving(quint64 attempt);
  // Whether the server answers a health probe within the watch's probe time.
  Task<bool> serverAnswers();
  // Waits (bounded) until the server answers again, saying meanwhile that it
  // does not; false when it never did.
  Task<bool> waitForServerToAnswer();
  // The cart with this dialog's own choices (customer, discount, rounding).
  QuoteInputs cart() const;
  SubmitOrderRequest buildRequest() const;
  int decimals() const;

  AppServices& services_;
  CheckoutInputs inputs_;
  std::function<void()> onCompleted_;
  OrderQuote* quote_ = nullptr;
  QString idempotencyKey_;
  int dialogId_ = 0;
  bool open_ = true;
  bool busy_ = false;
  std::optional<POSCustomer> customer_;
  PaymentMethod method_ = PaymentMethod::cash;
  QString amountText_ = QStringLiteral("0");
  AmountKeypad amountKeypad_;
  bool printReceipt_ = true;
  std::optional<bool> applyRounding_;
  qint64 discountAmount_ = 0;
  std::optional<double> discountPercent_;
  ServerWatch watch_;
  quint64 saveAttempt_ = 0;
  QString serverNotice_;
  bool noShiftTold_ = false;
};

// Opens the checkout dialog over the cart; completes when the dialog has
// closed. `onCompleted` runs once after a completed checkout.
Task<void> openCheckoutDialog(AppServices& services, CheckoutInputs inputs, std::function<void()> onCompleted);

}  // namespace rv
