// The app-wide background services as the main window and its header use
// them: the online-order notifications run while a signed-in main window is
// up, and their changes reach the header's count of new online orders.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "shell/main_window_controller.h"
#include "shell/top_header_controller.h"
#include "fake_transport.h"
#include "services/online_order_notifications.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Notifications whose stream never opens: they only wait (the pause never ends) until stopped.
OnlineOrderNotificationService* installNotifications(FakeAppServices& app) {
  OnlineOrderNotificationService::Hooks h;
  h.pendingInboxIds = []() -> Task<QStringList> { co_return QStringList{}; };
  h.openStream = [] { return nullptr; };
  auto pause = std::make_shared<Completer<void>>();
  h.wait = [pause](int) { return pause->task(); };
  h.playSound = [] {};
  h.jitterMs = [] { return 0; };
  auto service = std::make_unique<OnlineOrderNotificationService>(h);
  OnlineOrderNotificationService* raw = service.get();
  app.services.setApi(std::move(service));
  return raw;
}

}  // namespace

TEST(ServiceWiring, TheMainWindowRunsTheOnlineOrderNotificationsWhileItIsUp) {
  TempAppData data;
  FakeAppServices app;
  OnlineOrderNotificationService* notifications = installNotifications(app);
  {
    MainWindowController window;
    window.setServices(&app.services);
    EXPECT_FALSE(notifications->running()) << "nothing runs before the window is shown";
    window.firstAppearance();
    EXPECT_TRUE(notifications->running());
    window.firstAppearance();  // once per window
    EXPECT_TRUE(notifications->running());
  }
  EXPECT_FALSE(notifications->running()) << "a window that goes away (sign-out) stops them";
}

TEST(ServiceWiring, AnOnlineOrderChangeReachesTheHeaderCountOnceAfterABurst) {
  TempAppData data;
  FakeAppServices app;
  OnlineOrderNotificationService* notifications = installNotifications(app);
  app.transport.on("GET", "online-orders?status=inbox", FakeReply::ok(QJsonArray{}));
  app.transport.on("GET", "online-orders?status=inbox",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}}));
  TopHeaderController header;
  header.setServices(&app.services);
  header.setCountEnabled(true);
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "online-orders?status=inbox") == 1; }, 5000));
  spinFor(50);
  EXPECT_EQ(header.pickupCount(), 0);

  for (int i = 0; i < 5; ++i) notifications->bump();  // events and reconciliations of the stream
  spinFor(150);
  EXPECT_EQ(app.transport.count("GET", "online-orders?status=inbox"), 1);
  ASSERT_TRUE(spinUntil([&] { return header.pickupCount() == 2; }, 5000));
  EXPECT_EQ(app.transport.count("GET", "online-orders?status=inbox"), 2);
}
