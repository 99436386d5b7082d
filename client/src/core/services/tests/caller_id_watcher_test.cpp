// The caller-ID watcher against a scripted feed, and the caller-ID preferences in the main box.
#include <gtest/gtest.h>

#include "db/main_db.h"
#include "services/caller_id_watcher.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

CallerIdCall makeCall(qint64 id, const QString& status) {
  CallerIdCall c;
  c.id = id;
  c.status = status;
  c.occurredAt = QDateTime::currentDateTime();
  return c;
}

// A feed whose answers the test scripts; each request waits until released.
struct CallFeed {
  QStringList requests;
  QList<Completer<CallerIdChanges>> pendingChanges;
  QList<Completer<CallerIdBaseline>> pendingBaselines;
  CallerIdWatcher::Source source() {
    return {[this] {
              requests << "baseline";
              pendingBaselines << Completer<CallerIdBaseline>();
              return pendingBaselines.last().task();
            },
            [this](qint64 after) {
              requests << QString("changes %1").arg(after);
              pendingChanges << Completer<CallerIdChanges>();
              return pendingChanges.last().task();
            }};
  }
};

}  // namespace

TEST(CallerIdWatcher, BaselineChangesFailuresAndStop) {
  CallFeed feed;
  QList<QList<qint64>> batches;
  CallerIdWatcher w(feed.source(), [&](const QList<CallerIdCall>& calls) {
    QList<qint64> ids;
    for (const auto& c : calls) ids << c.id;
    batches << ids;
  });
  w.pollDelayMs = 20;
  w.failureDelayMs = 60;
  w.restart();
  ASSERT_EQ(feed.requests, QStringList{"baseline"});
  feed.pendingBaselines.last().complete(CallerIdBaseline{7, 10});  // calls 1..10 exist already
  ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 2; }, 5000));
  EXPECT_EQ(feed.requests.last(), "changes 7");
  // Calls up to the baseline are never reported; call 11 is, again on every change.
  feed.pendingChanges.last().complete(CallerIdChanges{{makeCall(9, "ended"), makeCall(11, "ringing")}, 8});
  ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 3; }, 5000));
  EXPECT_EQ(feed.requests.last(), "changes 8");
  feed.pendingChanges.last().complete(CallerIdChanges{{makeCall(11, "answered")}, 9});
  ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 4; }, 5000));
  EXPECT_EQ(batches, (QList<QList<qint64>>{{11}, {11}}));

  // A failure: the next request is a new baseline, after the longer pause.
  feed.pendingChanges.last().fail(std::make_exception_ptr(std::runtime_error("offline")));
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(spinUntil([&] { return feed.requests.size() == 5; }, 5000));
  EXPECT_EQ(feed.requests.last(), "baseline");
  EXPECT_GE(t.elapsed(), 50);

  // Stopped while a request waits: its answer is dropped and nothing follows.
  w.stop();
  feed.pendingBaselines.last().complete(CallerIdBaseline{20, 30});
  spinFor(150);
  EXPECT_EQ(feed.requests.size(), 5);
  EXPECT_FALSE(w.polling());
  // A restart begins with a baseline again.
  w.restart();
  EXPECT_EQ(feed.requests.last(), "baseline");
  w.stop();
}

TEST(CallerIdWatcher, PreferencesPerAccountAndForeground) {
  TempAppData appData;
  std::optional<qint64> account = 42;
  CallerIdPreferences prefs(DB::main(), [&] { return account; });
  EXPECT_EQ(prefs.key(), "caller-id-preferences-42");
  EXPECT_FALSE(prefs.autoStartOnAnswer());
  EXPECT_TRUE(prefs.ringSound());
  prefs.set("ringSound", false);
  prefs.set("autoStartOnAnswer", true);
  EXPECT_FALSE(prefs.ringSound());
  EXPECT_TRUE(prefs.autoStartOnAnswer());
  account.reset();
  EXPECT_EQ(prefs.key(), "caller-id-preferences-0");
  EXPECT_TRUE(prefs.ringSound()) << "another account has its own preferences";

  struct Case {
    std::optional<Qt::ApplicationState> state;
    bool foreground;
  };
  for (const Case& c : std::vector<Case>{{Qt::ApplicationActive, true},
                                         {Qt::ApplicationInactive, true},
                                         {Qt::ApplicationHidden, false},
                                         {Qt::ApplicationSuspended, false}})
    EXPECT_EQ(callerIdIsForeground(c.state), c.foreground);
}
