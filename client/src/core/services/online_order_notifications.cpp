/*
 * Rings and raises the change count as online orders arrive. `start` detaches one `run` loop,
 * which reconciles with the pending inbox, then opens a stream, works through its events one by
 * one and pauses before connecting again. Listings and single events feed the same tracker, so an
 * order met one way does not ring again the other way. Both `start` and `stop` raise the
 * generation, and the loop compares its own number after its waits, so a loop left over from
 * before gives up.
 */
#include "services/online_order_notifications.h"

#include <QRandomGenerator>

#include "configs/client_settings.h"
#include "services/asset_sound.h"
#include "services/auth_repository.h"
#include "utils/debug_log.h"

namespace rv {

OnlineOrderStreamEvents::OnlineOrderStreamEvents(OnlineOrderStream* stream) {
  // A stream that ended inside `start` (no session) said so before this
  // listened; waiting for its `finished` would wait for ever.
  ended = stream->hasEnded();
  error = stream->endError();
  // Events are queued here, since the loop may be suspended in a reconcile when they arrive.
  connect(stream, &OnlineOrderStream::eventReceived, this, [this](const OnlineOrderStreamEvent& e) {
    events.push_back(e);
    emit changed();
  });
  connect(stream, &OnlineOrderStream::finished, this, [this](const QString& failure) {
    ended = true;
    error = failure;
    emit changed();
  });
  // Deleting the stream counts as its end too, so a loop waiting on `changed` wakes up.
  connect(stream, &QObject::destroyed, this, [this] {
    ended = true;
    emit changed();
  });
}

// With A and B waiting, the first call only seeds and answers false, even for an empty list. A
// later call with B and C answers true because of C, and the same list again answers false.
bool OnlineOrderArrivalTracker::observe(const QStringList& ids) {
  bool fresh = false;
  for (const QString& id : ids) {
    if (id.isEmpty()) continue;
    if (!seen_.contains(id)) fresh = true;
    seen_.insert(id);
  }
  const bool answer = seeded_ && fresh;
  seeded_ = true;
  return answer;
}

// Leaves `seeded_` alone: if the first listing failed, the next one that succeeds is still the
// silent one.
bool OnlineOrderArrivalTracker::see(const QString& id) {
  if (seen_.contains(id)) return false;
  seen_.insert(id);
  return true;
}

// `orders` and `auth` are captured by reference and must outlive the hooks. The token is read at
// each opening, so a reconnection uses the session of that moment.
OnlineOrderNotificationService::Hooks OnlineOrderNotificationService::productHooks(PosOnlineOrders& orders,
                                                                                  AuthRepository& auth, QObject* owner) {
  Hooks h;
  h.pendingInboxIds = [&orders]() -> Task<QStringList> {
    const QList<OnlineOrder> inbox = co_await orders.list(QStringLiteral("inbox"));
    QStringList ids;
    for (const OnlineOrder& o : inbox)
      if (o.status == u"pending") ids << o.id;
    co_return ids;
  };
  h.openStream = [&auth] {
    auto* stream = new OnlineOrderStream();
    const auto& session = auth.currentSession();
    stream->start(ClientSettings::apiRoot() + QStringLiteral("/online-orders/stream"),
                  session ? session->accessToken : QString());
    return stream;
  };
  auto* sound = new AssetSound(QStringLiteral("sounds/order-notification.wav"), 1.0, owner);
  h.playSound = [sound] { sound->play(); };
  return h;
}

OnlineOrderNotificationService::OnlineOrderNotificationService(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  if (!hooks_.wait) hooks_.wait = [](int ms) -> Task<void> { co_await delay(std::chrono::milliseconds(ms)); };
  if (!hooks_.jitterMs) hooks_.jitterMs = [] { return int(QRandomGenerator::global()->bounded(500)); };
}

void OnlineOrderNotificationService::bump() {
  ++changeCount_;
  emit changeCountChanged();
}

void OnlineOrderNotificationService::start() {
  if (running_) return;
  running_ = true;
  ++generation_;
  // A fresh tracker makes the first listing after a restart silent again.
  tracker_ = std::make_unique<OnlineOrderArrivalTracker>();
  run(generation_).detach();
}

void OnlineOrderNotificationService::stop() {
  running_ = false;
  ++generation_;
  // The generation is already raised here, so a loop woken by the cancel finds itself outdated; it
  // deletes the stream itself.
  if (OnlineOrderStream* s = stream_.data()) {
    stream_.clear();
    s->cancel();
  }
}

void OnlineOrderNotificationService::play(int generation) {
  if (!current(generation) || !hooks_.playSound) return;
  try {
    hooks_.playSound();
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Online order sound failed: ") + QString::fromUtf8(e.what()));
  }
}

Task<void> OnlineOrderNotificationService::reconcile(int generation) {
  QString failure;
  try {
    const QStringList pending = co_await hooks_.pendingInboxIds();
    // Checked before the tracker is touched: after a restart it belongs to the new loop, and an
    // old answer would seed it.
    if (!current(generation)) co_return;
    if (tracker_->observe(pending)) play(generation);
    if (current(generation)) bump();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!failure.isEmpty() && current(generation))
    DebugLog::write(QStringLiteral("Online order reconciliation failed: ") + failure);
}

Task<void> OnlineOrderNotificationService::run(int generation) {
  co_await reconcile(generation);
  int backoffSeconds = 1;
  while (current(generation)) {
    OnlineOrderStream* stream = hooks_.openStream ? hooks_.openStream() : nullptr;
    if (stream) {
      stream->setParent(this);
      stream_ = stream;
      OnlineOrderStreamEvents seen(stream);
      while (current(generation)) {
        // The queue is emptied before `ended` counts, so events delivered just before a disconnect
        // are still handled.
        if (seen.events.empty()) {
          if (seen.ended) break;
          co_await waitForSignal(&seen, &OnlineOrderStreamEvents::changed, -1);
          continue;
        }
        const OnlineOrderStreamEvent event = seen.events.front();
        seen.events.pop_front();
        backoffSeconds = 1;
        if (event.event == u"sync") {
          co_await reconcile(generation);
        } else if (event.event == u"order") {
          if (event.status == QStringLiteral("pending") && event.orderId && !event.orderId->isEmpty() &&
              tracker_->see(*event.orderId))
            play(generation);
          if (current(generation)) bump();
        }
      }
      if (seen.ended && !seen.error.isEmpty() && current(generation))
        DebugLog::write(QStringLiteral("Online order stream disconnected: ") + seen.error);
      // After a stop and start this may already point to the new loop's stream, which must stay
      // cancellable.
      if (stream_.data() == stream) stream_.clear();
      stream->cancel();
      stream->deleteLater();
    }
    if (!current(generation)) break;
    co_await hooks_.wait(backoffSeconds * 1000 + hooks_.jitterMs());
    backoffSeconds = std::min(backoffSeconds * 2, 30);
  }
}

}  // namespace rv
