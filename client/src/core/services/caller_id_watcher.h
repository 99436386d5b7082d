#pragma once
// The client side of the server's call feed: a poller that follows the feed
// with a cursor and hands each batch of new or changed calls to one listener,
// the rules that say whether caller-ID may be shown at all, and this
// terminal's caller-ID preferences.
//
// A watcher starts from a baseline (calls before it are never reported), then
// asks for changes every second. Any failure forgets the cursor and waits 4 s
// before a new baseline. Every `stop` starts a new generation: a poll still
// waiting for the server when it is stopped ends without reporting or
// scheduling anything.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "posapi/pos_kitchen_callerid.h"
#include "utils/task.h"

namespace rv {

class AuthRepository;
class Box;

// True only when `staffId` is the signed-in member and that member holds "customers.read".
bool canReadCallerId(const AuthRepository& auth, const QString& staffId);
// True for an active or inactive (visible, unfocused) application and an unknown state.
bool callerIdIsForeground(std::optional<Qt::ApplicationState> state = std::nullopt);

class CallerIdWatcher : public QObject {
  Q_OBJECT
 public:
  struct Source {
    std::function<Task<CallerIdBaseline>()> baseline;
    std::function<Task<CallerIdChanges>(qint64)> changes;
  };
  using Listener = std::function<void(const QList<CallerIdCall>&)>;
  CallerIdWatcher(Source source, Listener listener, QObject* parent = nullptr);

  void restart();
  void stop();
  bool polling() const { return timer_.isActive(); }

  int pollDelayMs = 1000;
  int failureDelayMs = 4000;

 private:
  Task<void> poll(int generation);

  Source source_;
  Listener listener_;
  qint64 lastSeenId_ = 0;
  std::optional<qint64> cursor_;
  int generation_ = 0;
  QTimer timer_;
};

// This terminal's caller-ID settings, one map in the main box under
// "caller-id-preferences-<account>" (0 without an account).
class CallerIdPreferences {
 public:
  CallerIdPreferences(Box& box, std::function<std::optional<qint64>()> account);
  QString key() const;
  QVariantMap values() const;
  bool autoStartOnAnswer() const;  // off when absent
  bool ringSound() const;          // on when absent
  void set(const QString& entry, const QVariant& value);

 private:
  Box& box_;
  std::function<std::optional<qint64>()> account_;
};

}  // namespace rv
