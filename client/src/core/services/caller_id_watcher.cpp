/*
 * Decides whether caller-ID may run, polls the call feed and stores this terminal's preferences. A
 * poll first takes a baseline and later asks for changes from cursor_, then arms the one-shot
 * timer for the next poll. Since the timer starts only after an answer, polls of one generation do
 * not overlap.
 */
#include "services/caller_id_watcher.h"

#include <QGuiApplication>

#include "db/box_store.h"
#include "services/auth_repository.h"

namespace rv {

bool canReadCallerId(const AuthRepository& auth, const QString& staffId) {
  const auto& session = auth.currentSession();
  return session && session->staff.id == staffId && session->staff.hasPermission(QStringLiteral("customers.read"));
}

bool callerIdIsForeground(std::optional<Qt::ApplicationState> state) {
  if (!state) {
    // A program without a GUI application has no state to ask for and counts as being in the
    // foreground.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    state = QGuiApplication::applicationState();
  }
  switch (*state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      return false;
    default:
      return true;
  }
}

CallerIdWatcher::CallerIdWatcher(Source source, Listener listener, QObject* parent)
    : QObject(parent), source_(std::move(source)), listener_(std::move(listener)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { poll(generation_).detach(); });
}

void CallerIdWatcher::restart() {
  stop();
  poll(generation_).detach();
}

void CallerIdWatcher::stop() {
  ++generation_;
  timer_.stop();
  cursor_.reset();
}

Task<void> CallerIdWatcher::poll(int generation) {
  bool failed = false;
  try {
    if (!cursor_) {
      const CallerIdBaseline b = co_await source_.baseline();
      if (generation != generation_) co_return;
      cursor_ = b.cursor;
      lastSeenId_ = b.lastCallId;
    } else {
      const CallerIdChanges c = co_await source_.changes(*cursor_);
      if (generation != generation_) co_return;
      cursor_ = c.cursor;
      QList<CallerIdCall> fresh;
      // lastSeenId_ is set only by the baseline. If that gave 40, call 41 is reported when it
      // rings and again when it is answered, while a change to call 39 is skipped.
      for (const CallerIdCall& call : c.calls)
        if (call.id > lastSeenId_) fresh << call;
      if (!fresh.isEmpty() && listener_) listener_(fresh);
    }
  } catch (...) {
    failed = true;
  }
  // Checked again because the listener may have stopped or restarted the watcher, and a failed
  // request may belong to an old generation. Without this, a stopped watcher would arm its timer
  // again.
  if (generation != generation_) co_return;
  if (failed) cursor_.reset();
  timer_.start(failed ? failureDelayMs : pollDelayMs);
}

CallerIdPreferences::CallerIdPreferences(Box& box, std::function<std::optional<qint64>()> account)
    : box_(box), account_(std::move(account)) {}

QString CallerIdPreferences::key() const {
  return QStringLiteral("caller-id-preferences-") + QString::number(account_ ? account_().value_or(0) : 0);
}

QVariantMap CallerIdPreferences::values() const { return box_.get(key()).toMap(); }

bool CallerIdPreferences::autoStartOnAnswer() const { return values().value(QStringLiteral("autoStartOnAnswer"), false).toBool(); }

bool CallerIdPreferences::ringSound() const { return values().value(QStringLiteral("ringSound"), true).toBool(); }

void CallerIdPreferences::set(const QString& entry, const QVariant& value) {
  // The whole map is read and written back, so the other entries are kept.
  QVariantMap map = values();
  map.insert(entry, value);
  box_.put(key(), map);
}

}  // namespace rv
