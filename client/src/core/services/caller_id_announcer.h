#pragma once
// What the caller-ID button in the header does with the calls its watcher
// reports: it announces new calls (badge, pulsing icon, ring sound), keeps
// the live call, and can start a delivery order by itself for a recognised
// caller once the call is answered. The view only binds to its properties.
//
// An automatic start happens at most once per call, only for a batch with
// exactly one candidate, and only while everything still holds when the
// customer lookup answers: an epoch, bumped by every foreground change and
// every opening of the recent-calls popover, abandons a start still waiting.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

#include "models/customer.h"
#include "posapi/pos_kitchen_callerid.h"
#include "utils/task.h"

namespace rv {

class Clock;

class CallerIdAnnouncer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int newCallCount READ newCallCount NOTIFY changed)
  Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
 public:
  struct Hooks {
    std::function<bool()> mayReadCallerId;  // canReadCallerId for the button's staff member
    std::function<bool()> buttonShown;
    std::function<bool()> foreground;
    std::function<bool()> nothingCovers;  // the main window's route is the current one
    std::function<bool()> isBillingIdle;
    std::function<bool()> mayWriteOrders;  // "orders.write"
    std::function<bool()> autoStartOnAnswer;
    std::function<bool()> ringSound;
    std::function<std::optional<qint64>()> accountId;
    std::function<Task<std::optional<POSCustomer>>(QString)> fetchCustomer;
    std::function<Task<bool>(POSCustomer, bool)> startPhoneOrder;  // (customer, manual)
    std::function<void()> playRing;
  };
  static constexpr int kMaxRemembered = 256;
  static constexpr int kRecentSeconds = 30;
  static constexpr int kRingMs = 5000;

  CallerIdAnnouncer(Hooks hooks, Clock& clock, QObject* parent = nullptr);

  // The watcher's listener.
  void onCalls(const QList<CallerIdCall>& calls);
  // A foreground change (also once at creation); answers whether the watcher should run.
  bool setForeground(bool foreground);
  // The popover opens: the badge empties, ringing stops, a waiting start is abandoned.
  void popoverOpened();
  void popoverClosed(bool newCallsArrived);

  int newCallCount() const { return int(newCalls_.size()); }
  bool ringing() const { return ringing_; }
  QString tooltip() const;
  const std::optional<CallerIdCall>& liveCall() const { return live_; }
  bool popoverOpen() const { return popoverOpen_; }
  int epoch() const { return epoch_; }

  // Where the popover goes under the button, in window coordinates.
  struct PopoverPlacement {
    qreal left, top, width, height, arrow;
  };
  static PopoverPlacement placePopover(qreal windowWidth, qreal windowHeight, const QRectF& button);

 signals:
  void changed();

 private:
  static bool counted(const CallerIdCall& c) { return c.answered || c.status == u"answered"; }
  void trim(QHash<qint64, QDateTime>& map);
  Task<void> selectLive(CallerIdCall call, int epoch);
  // Everything an automatic start needs, checked again once the customer is known.
  bool stillHolds(const CallerIdCall& call, int epoch, const std::optional<POSCustomer>& customer) const;
  void markLiveDecided();

  Hooks hooks_;
  Clock& clock_;
  bool foreground_ = false;
  int epoch_ = 0;
  std::optional<CallerIdCall> live_;
  QSet<qint64> newCalls_;
  QHash<qint64, QDateTime> announced_, decided_;
  bool ringing_ = false;
  bool popoverOpen_ = false;
  QTimer ringTimer_;
};

}  // namespace rv
