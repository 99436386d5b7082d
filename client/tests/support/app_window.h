#pragma once
// The whole program's window for view tests, wired as the program wires it:
// the production services of its own (with the server supervisor over the
// test's folder), the session and main-window state, and Main.qml in an
// engine of its own.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "services/main_controller.h"
#include "services/session_controller.h"
#include "services/app_services.h"
#include "services/pos_server_manager.h"
#include "test_support.h"
#include "app/qml_types.h"

namespace rv::test {

// A supervisor for a test's app: the given port and folder; with no `assets`
// there is no server to put in place, and the test's own shop server (the
// real binary the test started on that port) is the one adopted. The health
// monitor stays quiet for the length of a test.
inline SupervisorConfig testSupervisorConfig(int port, const QString& appData, const QString& assets = {}) {
  SupervisorConfig c;
  c.port = port;
  c.appSupportDir = appData;
  c.assetsDir = assets.isEmpty() ? appData + "/no-assets" : assets;
  if (assets.isEmpty()) c.ownExecutable = QStringLiteral(RAVELTO_SERVER_BIN);
  c.monitorFirstMs = 600000;
  return c;
}

class AppWindow {
 public:
  // The start-up's bounds are generous by default: a loaded machine starts its server late, not never.
  explicit AppWindow(const SupervisorConfig& config,
                     SessionController::Timing timing = SessionController::Timing{50000, 3, 20, 1400})
      : services(AppServices::forProduction(config)), supervisor(services->supervisor()) {
    supervisor->initializeAndStart("v1").detach();
    session = std::make_unique<SessionController>(*supervisor, *services, "v1", timing);
    main.loadSettings();
    session->start();
    configureEngine(engine, *services, session.get(), &main);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravelto/Main.qml")));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) {
      window->requestActivate();
      (void)QTest::qWaitForWindowExposed(window, kLeastWaitMs);
      (void)QTest::qWaitForWindowActive(window, kLeastWaitMs);  // its shortcuts answer only once it has the keyboard
    }
  }

  MainController main;
  std::unique_ptr<AppServices> services;
  PosServerManager* supervisor;
  std::unique_ptr<SessionController> session;
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
};

}  // namespace rv::test
