#pragma once
// Online orders from the shop's web channel, relayed by the local server: the
// inboxes, status changes, accepting one as a POS order (with a price check),
// closing it once paid, and the live stream of changes.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include "posapi/api_reply.h"
#include "posapi/pos_orders.h"
#include "utils/task.h"

class QNetworkReply;

namespace rv {

struct OnlineDeliveryAddress {
  QString name, firstAddress, secondAddress, city, state, zip, country, contact1;
  QString formatted() const;
};

struct OnlineOrderItem {
  QString productId;
  std::optional<QString> variantId;
  QString productName;
  std::optional<QString> variantName;
  qint64 quantity = 0;
  qint64 unitPriceMinor = 0;  // the add-ons included
  qint64 lineTotalMinor = 0;
  QList<QJsonObject> addons;
};

struct OnlineOrder {
  QString id;
  qint64 orderNumber = 0;
  QString status;
  QString paymentStatus = QStringLiteral("unpaid");
  QString fulfillmentType = QStringLiteral("pickup");
  std::optional<OnlineDeliveryAddress> deliveryAddress;
  qint64 deliveryFeeMinor = 0;
  QString customerName;
  std::optional<QString> customerPhone;
  QString customerNote;
  qint64 totalMinor = 0;
  QString currency;
  qint64 currencyMultiplier = 100;
  QDateTime createdAt;
  std::optional<QString> posOrderId;
  QStringList availableActions;
  QList<OnlineOrderItem> items;

  static OnlineOrder fromJson(const QJsonObject& o);  // raises RecordFormatError
  // The currency code, a blank and the amount with the currency's decimals
  // (a multiplier of 0 or less counts as 100).
  QString formatMinor(qint64 amount) const;
  QString formattedTotal() const { return formatMinor(totalMinor); }
  // The POS order body that accepting it sends (notes, items priced without add-ons).
  QJsonObject posOrderBody(const QString& userId, const QString& shiftId) const;
};

struct OnlineOrderStreamEvent {
  QString event = QStringLiteral("message");
  std::optional<QString> orderId;
  std::optional<QString> status;
};

// The event-stream rules, fed line by line. Raises RecordFormatError for event
// data that is not JSON.
class OnlineOrderEventParser {
 public:
  std::optional<OnlineOrderStreamEvent> feed(const QString& line);

 private:
  QString name_ = QStringLiteral("message");
  QString buffer_;
};

class PosOnlineOrders {
 public:
  explicit PosOnlineOrders(ApiTransport& transport, PosOrders& orders) : transport_(transport), orders_(orders) {}
  Task<QList<OnlineOrder>> list(QString status);
  Task<OnlineOrder> update(QString id, QString status, std::optional<QString> posOrderId = std::nullopt);
  // `userId` and `shiftId`: the signed-in staff member and the open shift.
  Task<void> accept(OnlineOrder order, QString userId, QString shiftId);
  Task<void> complete(OnlineOrder order);

 private:
  ApiTransport& transport_;
  PosOrders& orders_;
};

// The live stream of online-order changes. Emits each event; ends once, with
// `finished` (empty error when the server closed it). A stream can end inside
// `start` (no session), before anyone listens: `hasEnded` and `endError` say
// so afterwards. Its reply is let go (disconnected, aborted) exactly once, so
// nothing of the reply reaches a stream that has ended or is being destroyed.
// Reconnecting is the listener's job.
class OnlineOrderStream : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHeaderTimeoutMs = 20000;
  static constexpr int kIdleTimeoutMs = 60000;
  explicit OnlineOrderStream(QObject* parent = nullptr);
  ~OnlineOrderStream() override;
  // `url`: the stream address; `bearer`: a fresh staff access token.
  void start(const QString& url, const QString& bearer);
  void cancel();
  bool hasEnded() const { return ended_; }
  const QString& endError() const { return endError_; }

 signals:
  void eventReceived(const rv::OnlineOrderStreamEvent& event);
  void finished(const QString& error);

 private:
  void onHeaders();
  void onData();
  void onFinished();
  void end(const QString& error);
  void releaseReply();
  QPointer<QNetworkReply> reply_;
  QString endError_;
  QTimer headerTimer_, idleTimer_;
  QByteArray pending_;
  bool headersSeen_ = false;
  bool ended_ = false;
  bool lastWasCarriageReturn_ = false;
  OnlineOrderEventParser parser_;
};

}  // namespace rv
