// Online-order notifications against a fake event stream on loopback: arrivals
// ring once, every change bumps the counter, reconnects back off and reset.
#include <gtest/gtest.h>

#include "fake_http_server.h"
#include "services/online_order_notifications.h"
#include "test_support.h"
#include "utils/debug_log.h"

using namespace rv;
using namespace rv::test;

namespace {

QByteArray sseEvent(const char* name, const QByteArray& data) {
  return QByteArray("event: ") + name + "\ndata: " + data + "\n\n";
}

struct NotificationRig {
  std::function<FakeResponse(int)> answer;  // by the stream request's number, from 1
  int streams = 0;
  FakeHttpServer server{[this](const FakeRequest&) { return answer(++streams); }};
  QList<int> waits;
  int stopAfterWaits = 1;
  int sounds = 0;
  int reconciles = 0;
  QString token = "token";
  std::function<QStringList(int)> inbox = [](int) { return QStringList{}; };
  std::unique_ptr<OnlineOrderNotificationService> service;

  NotificationRig() {
    OnlineOrderNotificationService::Hooks h;
    h.pendingInboxIds = [this]() -> Task<QStringList> { co_return inbox(++reconciles); };
    h.openStream = [this] {
      auto* s = new OnlineOrderStream();
      s->start(server.base() + "/v1/online-orders/events", token);
      return s;
    };
    h.wait = [this](int ms) {
      waits << ms;
      if (waits.size() >= stopAfterWaits) service->stop();
      return Task<void>::Ready();
    };
    h.playSound = [this] { ++sounds; };
    h.jitterMs = [] { return 123; };
    service = std::make_unique<OnlineOrderNotificationService>(h);
  }
  bool runUntilStopped() {
    return spinUntil([&] { return !service->running() && waits.size() >= stopAfterWaits; }, 60000);
  }
};

FakeResponse sseStream(const QByteArray& body) { return FakeResponse{200, body, "text/event-stream", 0}; }

}  // namespace

TEST(OnlineOrderNotifications, ArrivalsRingOnceAndEveryChangeBumpsTheCounter) {
  NotificationRig rig;
  rig.inbox = [](int n) { return n == 1 ? QStringList{"a"} : QStringList{"a", "b", "d"}; };
  rig.answer = [](int) {
    return sseStream(sseEvent("order", R"({"orderId":"a","status":"pending"})") +   // waited before start: silent
                  sseEvent("order", R"({"orderId":"b","status":"pending"})") +   // new: rings
                  sseEvent("order", R"({"orderId":"b","status":"pending"})") +   // again: silent
                  sseEvent("order", R"({"orderId":"c","status":"accepted"})") +  // not pending: silent
                  sseEvent("order", R"({"status":"pending"})") +                 // no id: silent
                  sseEvent("message", R"({"orderId":"e","status":"pending"})") + // unknown name: nothing
                  sseEvent("sync", "{}"));                                       // reconcile finds d: rings
  };
  rig.service->start();
  rig.service->start();  // a second start while running starts no second loop
  ASSERT_TRUE(rig.runUntilStopped());
  EXPECT_EQ(rig.sounds, 2);
  EXPECT_EQ(rig.reconciles, 2);
  // First reconcile, five order events, one sync.
  EXPECT_EQ(rig.service->changeCount(), 7);
  EXPECT_EQ(rig.streams, 1);
  EXPECT_EQ(rig.waits, QList<int>{1123}) << "a stream that delivered events is reopened after 1 s";
}

TEST(OnlineOrderNotifications, ReconnectsBackOffUpToThirtySecondsAndResetAfterAnEvent) {
  NotificationRig rig;
  rig.stopAfterWaits = 9;
  rig.answer = [](int n) {
    if (n == 8) return sseStream(sseEvent("order", R"({"orderId":"x","status":"ready"})"));
    return FakeResponse::json(503, R"({"success":false})");
  };
  DebugLog::clear();
  rig.service->start();
  ASSERT_TRUE(rig.runUntilStopped());
  EXPECT_EQ(rig.waits, (QList<int>{1123, 2123, 4123, 8123, 16123, 30123, 30123, 1123, 2123}));
  EXPECT_TRUE(DebugLog::contains("Online order stream disconnected: "));
  EXPECT_EQ(rig.sounds, 0);
}

// Signed out (no token), the stream ends inside its own start, before the
// service listens to it: the service still sees the end and tries again after
// its pause, and a stop in the meantime ends the loop.
TEST(OnlineOrderNotifications, AStreamThatEndsAsItStartsIsOpenedAgainAfterThePause) {
  NotificationRig rig;
  rig.token.clear();
  rig.stopAfterWaits = 2;
  rig.answer = [](int) { return sseStream(""); };
  DebugLog::clear();
  rig.service->start();
  ASSERT_TRUE(rig.runUntilStopped()) << "waits: " << rig.waits.size();
  EXPECT_EQ(rig.waits, (QList<int>{1123, 2123}));
  EXPECT_EQ(rig.streams, 0);  // nothing was sent without a token
  EXPECT_TRUE(DebugLog::contains("Online order stream disconnected: POS session unavailable"));
}

TEST(OnlineOrderNotifications, AFailedReconcileLogsAndLeavesTheCounter) {
  NotificationRig rig;
  rig.inbox = [](int) -> QStringList { throw std::runtime_error("inbox unavailable"); };
  rig.answer = [](int) { return sseStream(QByteArray()); };
  DebugLog::clear();
  rig.service->start();
  ASSERT_TRUE(rig.runUntilStopped());
  EXPECT_EQ(rig.service->changeCount(), 0);
  EXPECT_TRUE(DebugLog::contains("Online order reconciliation failed: inbox unavailable"));

  // Stopped: a late start begins a fresh run with a fresh tracker.
  rig.inbox = [](int) { return QStringList{"p"}; };
  rig.stopAfterWaits = 2;
  rig.service->start();
  ASSERT_TRUE(rig.runUntilStopped());
  EXPECT_EQ(rig.sounds, 0) << "the first successful reconcile of a run only seeds";
  EXPECT_EQ(rig.service->changeCount(), 1);
}
