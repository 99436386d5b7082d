#pragma once
// The server's quote of the current cart, kept in step with it.
//
// The client computes no totals of its own: subtotal, tax, discount, rounding
// and grand total come from POST orders/quote. Every layout and the checkout
// dialog hold one `OrderQuote` fed with their cart. A change is sent 150 ms
// after the last one (a burst of taps sends one request, for the last cart);
// an answer is kept only while its request is the latest one and counts only
// while its cart (the JSON text of its payload) is the current cart. While a
// new quote is on its way the last good one stays on screen (`displayQuote`);
// after a failure there is none, and `error` says why.
//
// QML: `OrderQuote { services: Services; data: scope.data }`, then bind
// `hasDisplayQuote`, the amounts and `isLoading`/`error`/`retry()` (the
// `OrderQuoteStatus` component draws the last three).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>

#include <optional>

#include "till/billing_layout_contract.h"
#include "models/order.h"
#include "services/app_services.h"
#include "services/order_submission_service.h"
#include "utils/task.h"

namespace rv {

// The quote inputs of a billing snapshot.
QuoteInputs quoteInputsOf(const BillingLayoutData& data);

// A tax line's label: its name and its rate ("VAT (5%)", "VAT (12.50%)"), or the
// name alone when it already names the rate ("VAT 5%"), which read "VAT 5% 5%".
QString taxLineLabel(const QString& name, double rate);

class OrderQuote : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(rv::BillingLayoutData data READ data WRITE setData NOTIFY inputsChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY stateChanged)
  Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY stateChanged)
  Q_PROPERTY(bool hasDisplayQuote READ hasDisplayQuote NOTIFY stateChanged)
  Q_PROPERTY(qint64 subtotal READ subtotal NOTIFY stateChanged)
  Q_PROPERTY(qint64 taxAmount READ taxAmount NOTIFY stateChanged)
  Q_PROPERTY(qint64 totalDiscount READ totalDiscount NOTIFY stateChanged)
  Q_PROPERTY(qint64 roundingAmount READ roundingAmount NOTIFY stateChanged)
  Q_PROPERTY(qint64 deliveryFee READ deliveryFee NOTIFY stateChanged)
  Q_PROPERTY(qint64 paidAmount READ paidAmount NOTIFY stateChanged)
  Q_PROPERTY(qint64 grandTotal READ grandTotal NOTIFY stateChanged)
  Q_PROPERTY(qint64 balanceDue READ balanceDue NOTIFY stateChanged)
  Q_PROPERTY(QVariantList lines READ lines NOTIFY stateChanged)
  Q_PROPERTY(QVariantList taxLines READ taxLines NOTIFY stateChanged)
 public:
  static constexpr int kDebounceMs = 150;
  explicit OrderQuote(QObject* parent = nullptr);

  AppServices* services() const { return services_; }
  void setServices(AppServices* services);
  const BillingLayoutData& data() const { return data_; }
  void setData(const BillingLayoutData& data);
  // The cart to quote; schedules a request when it differs from the last one.
  void setInputs(const QuoteInputs& inputs);

  // The quote of exactly the current cart; none while pending, after a failure
  // and when no line has a quantity above 0.
  const std::optional<OrderModel>& quote() const { return quote_; }
  // `quote`, else the last good quote while a new one is pending.
  const std::optional<OrderModel>& displayQuote() const { return display_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& error() const { return error_; }
  QString errorText() const { return error_.value_or(QString()); }
  bool hasError() const { return error_.has_value(); }
  // Whether asking again could answer otherwise: not after a refusal of the cart itself
  // (more lines than an order holds), which only a change of the cart mends.
  bool canRetry() const { return error_.has_value() && !finalError_; }
  bool hasQuote() const { return quote_.has_value(); }
  bool hasDisplayQuote() const { return display_.has_value(); }
  // Amounts of the display quote in minor units, 0 without one.
  qint64 subtotal() const { return display_ ? display_->subtotal() : 0; }
  qint64 taxAmount() const { return display_ ? display_->taxAmount : 0; }
  qint64 totalDiscount() const { return display_ ? display_->totalDiscount() : 0; }
  qint64 roundingAmount() const { return display_ ? display_->roundingAmount : 0; }
  qint64 deliveryFee() const { return display_ ? display_->deliveryFee : 0; }
  qint64 paidAmount() const { return display_ ? display_->paidAmount : 0; }
  qint64 grandTotal() const { return display_ ? display_->grandTotal() : 0; }
  qint64 balanceDue() const { return display_ ? display_->balanceDue() : 0; }
  // The display quote's lines as cart-line maps (with the server's amounts).
  QVariantList lines() const;
  // The display quote's tax lines grouped by name and rate, in their order:
  // {name, rate, rateText ("5", "12.50"), label (`taxLineLabel`), amount};
  // empty without a quote.
  QVariantList taxLines() const;

  // Asks again for the current cart, after 150 ms.
  Q_INVOKABLE void retry();

 signals:
  void servicesChanged();
  void inputsChanged();
  void stateChanged();

 private:
  struct Result {
    std::optional<QString> error;
    bool finalError = false;
    QString key;
    std::optional<OrderModel> quote;
  };
  void schedule();
  Task<void> send(int serial, QJsonObject payload, QString key);
  void derive();

  QPointer<AppServices> services_;
  BillingLayoutData data_;
  std::optional<QJsonObject> payload_;
  std::optional<QString> buildError_;
  QString key_;
  bool quotable_ = false;
  bool scheduledOnce_ = false;
  QString scheduledKey_;
  int scheduledRetry_ = -1;
  bool scheduledQuotable_ = false;
  int retryCounter_ = 0;
  int serial_ = 0;
  QTimer timer_;
  std::optional<Result> result_;
  std::optional<OrderModel> lastGood_;
  std::optional<OrderModel> quote_;
  std::optional<OrderModel> display_;
  std::optional<QString> error_;
  bool finalError_ = false;
  bool isLoading_ = false;
};

}  // namespace rv
