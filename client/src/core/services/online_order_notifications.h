#pragma once
// Keeps the till told about online orders while the main window is up: one
// long-lived connection to the server's online-order event stream, a sound
// when a new order waits for acceptance, and `changeCount`, bumped after
// every handled change so the boards showing online orders reload.
//
// Orders already waiting when the service starts stay silent (the first
// reconcile only seeds what has been seen). A stream that ends or fails is
// reopened after 1 s when it had delivered an event, else after 1, 2, 4, 8,
// 16 and then every 30 s, each plus up to half a second of jitter. Every step
// carries the generation it started under; `stop` makes the old loop end at
// its next check without touching the counter, the sound or a new stream.
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "posapi/pos_online_orders.h"
#include "utils/task.h"

namespace rv {

class AuthRepository;

class OnlineOrderArrivalTracker {
 public:
  // Whether `ids` hold one not seen since the tracker was seeded; seeds it.
  bool observe(const QStringList& ids);
  // Adds one id; true when it was not seen before.
  bool see(const QString& id);

 private:
  QSet<QString> seen_;
  bool seeded_ = false;
};

// What one connection delivered, in order, until it ended.
class OnlineOrderStreamEvents : public QObject {
  Q_OBJECT
 public:
  explicit OnlineOrderStreamEvents(OnlineOrderStream* stream);
  std::deque<OnlineOrderStreamEvent> events;
  bool ended = false;
  QString error;
 signals:
  void changed();
};

class OnlineOrderNotificationService : public QObject {
  Q_OBJECT
  Q_PROPERTY(int changeCount READ changeCount NOTIFY changeCountChanged)
 public:
  struct Hooks {
    // The ids of the inbox's orders whose status is "pending"; raises on failure.
    std::function<Task<QStringList>()> pendingInboxIds;
    // Opens the event stream (started already); the service owns and cancels it.
    std::function<OnlineOrderStream*()> openStream;
    // A pause between connections (the back-off), in milliseconds.
    std::function<Task<void>(int)> wait;
    // Rings once; raises on failure.
    std::function<void()> playSound;
    // 0 to 499 ms added to every pause.
    std::function<int()> jitterMs;
  };
  explicit OnlineOrderNotificationService(Hooks hooks, QObject* parent = nullptr);
  // The product's hooks: the inbox through PosOnlineOrders, the stream at
  // /v1/online-orders/stream with the staff member's fresh token, and the
  // asset "sounds/order-notification.wav".
  static Hooks productHooks(PosOnlineOrders& orders, AuthRepository& auth, QObject* owner);

  void start();
  void stop();
  bool running() const { return running_; }
  int changeCount() const { return changeCount_; }
  // The boards add one after their own actions, so the top bar refreshes at once.
  Q_INVOKABLE void bump();

 signals:
  void changeCountChanged();

 private:
  Task<void> run(int generation);
  Task<void> reconcile(int generation);
  void play(int generation);
  bool current(int generation) const { return generation == generation_; }

  Hooks hooks_;
  int changeCount_ = 0;
  int generation_ = 0;
  bool running_ = false;
  std::unique_ptr<OnlineOrderArrivalTracker> tracker_ = std::make_unique<OnlineOrderArrivalTracker>();
  QPointer<OnlineOrderStream> stream_;
};

}  // namespace rv
