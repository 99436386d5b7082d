#pragma once
// The details sheet of one pickup or delivery order, opened from the pickup
// and delivery board: where the order stands (a stepper from placement to
// hand-off), who the customer is (with a call link), where it goes and who
// drives it, what it holds and costs, the opener's actions and a duplicate
// receipt. It shows a local POS order, an online order, or both together, and
// reads nothing from the server except the POS order it prints.
//
// The customer's phone becomes a `tel:` link only when it is made of digits,
// "+", "-", blanks and brackets: a phone text from the web channel can never
// turn into another scheme or carry anything else to the launcher.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "models/dining.h"
#include "posapi/pos_online_orders.h"
#include "services/app_services.h"
#include "utils/task.h"

namespace rv {

// One footer control the opener offers; pressing it closes the sheet with `action`.
struct FulfillmentAction {
  QString action;
  QString label;
  QString icon;
  bool outlined = false;
  bool destructive = false;
  bool enabled = true;
  QVariantMap toMap() const;
};

struct FulfillmentInput {
  std::optional<TableOrder> order;
  std::optional<OnlineOrder> online;
  std::optional<QString> driverName;
  // Overrides the orders' own payment status when given.
  std::optional<QString> paymentStatus;
};

struct FulfillmentStage {
  QString title;
  QString shortLabel;  // empty: the title serves when space is tight
  QString icon;
};

// What the sheet shows, worked out from its input.
struct FulfillmentFacts {
  bool online = false;  // an online order is given, or the local notes are an imported online order's
  bool delivery = false;
  bool completed = false;
  bool hasDriver = false;
  bool rejected = false;
  QString onlineStatus;  // empty without an online order
  QString number;
  QDateTime placedAt;
  QString customerName;
  QString phone;
  QString address;
  QString note;
  QString paymentStatus;
  QString posOrderId;  // empty: nothing saved in the POS to print
  double itemCount = 0;

  static FulfillmentFacts of(const FulfillmentInput& input);
  bool paid() const { return paymentStatus == u"paid"; }
  QList<FulfillmentStage> stages() const;
  // The stage under way (the last one when completed).
  int currentStage() const;
  // "Paid", "Part paid", "Cash on delivery" or "Unpaid".
  QString paymentLabel() const;
};

// The first character of each of the name's first two words.
QString fulfillmentInitials(const QString& name);
// The `tel:` link of a phone text; invalid when the text holds no digit or any
// character other than digits, "+", "-", blanks and brackets.
QUrl phoneLink(const QString& phone);

class FulfillmentDetailsController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(QVariantList actions READ actions CONSTANT)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
 public:
  using Launcher = std::function<bool(const QUrl&)>;
  FulfillmentDetailsController(AppServices& services, FulfillmentInput input, QList<FulfillmentAction> actions,
                               QObject* parent = nullptr);

  const FulfillmentFacts& facts() const { return facts_; }
  QVariantMap view() const;
  QVariantList actions() const;
  bool printing() const { return printing_; }
  // How a link is opened: the desktop's handler unless a test puts its own.
  void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

  Q_INVOKABLE void print() { printReceipt().detach(); }
  Q_INVOKABLE void call();
  // The sheet closed (any way): later answers show nothing.
  Q_INVOKABLE void markClosed() { open_ = false; }
  Task<void> printReceipt();

 signals:
  void changed();

 private:
  Task<void> fetchAndPrint();
  QVariantList itemLines() const;
  QString money(qint64 amount) const;

  QPointer<AppServices> services_;
  FulfillmentInput input_;
  FulfillmentFacts facts_;
  QList<FulfillmentAction> actions_;
  Launcher launcher_;
  bool printing_ = false;
  bool open_ = true;
};

}  // namespace rv
