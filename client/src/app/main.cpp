// ravelto: the desktop client. It opens its local boxes, starts the server it
// carries (without waiting), registers its controllers and shows the window;
// the start screen follows the session controller's bootstrap.
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

#include "app/automation.h"
#include "utils/bundled_server_version.h"
#include "utils/client_version.h"
#include "configs/client_settings.h"
#include "services/main_controller.h"
#include "services/session_controller.h"
#include "kitchen/kot_print_worker.h"
#include "orders/fulfillment_details_opener.h"
#include "orders/order_details_dialog_opener.h"
#include "products/add_product_opener.h"
#include "db/main_db.h"
#include "services/app_services.h"
#include "posapi/pos_online_orders.h"
#include "posapi/pos_orders.h"
#include "services/auth_repository.h"
#include "services/desktop_update_service.h"
#include "services/online_order_notifications.h"
#include "services/pos_server_manager.h"
#include "services/shift_service.h"
#include "app/qml_types.h"
#include "utils/app_clock.h"
#include "utils/debug_log.h"

using namespace rv;

int main(int argc, char* argv[]) {
  AppClock::markStart();
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("Ravelto"));
  QGuiApplication::setApplicationName(QStringLiteral("ravelto"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Ravelto"));
  QGuiApplication::setApplicationVersion(QString::fromLatin1(clientVersion()) + u'.' +
                                         QString::number(clientBuildNumber()));
  QQuickStyle::setStyle(QStringLiteral("Material"));
  const bool automation = app.arguments().contains(QStringLiteral("--automation"));

  // The boxes come first: without them there is no start-up.
  try {
    DB::open(ClientSettings::boxFolder());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Failed to open the local boxes: %s\n", e.what());
    return 1;
  }

  // The program's service objects, made once here: controllers, engines and
  // workers are handed this object (or the part of it they need).
  const std::unique_ptr<AppServices> services = AppServices::forProduction();

  // The server starts on its own; nothing here waits for it.
  PosServerManager& supervisor = *services->supervisor();
  supervisor.initializeAndStart(QString::fromLatin1(bundledServerVersion())).detach();

  MainController mainController;
  mainController.loadSettings();
  SessionController session(supervisor, *services, QString::fromLatin1(bundledServerVersion()));
  // The signed-in staff member's shift is checked after every sign-in.
  ShiftService& shifts = services->api<ShiftService>();
  shifts.bootstrapFromStorage();
  ShiftSessionParticipant shiftParticipant(shifts);
  session.addParticipant(&shiftParticipant);
  // Kitchen tickets print while a staff member is signed in.
  KotPrintWorker kotWorker(*services);
  session.addParticipant(&kotWorker);
  // The app-wide background services the main window and its header show:
  // online-order notifications (started by the main window after each
  // sign-in) and the desktop updates (one check at start-up).
  PosOnlineOrders onlineOrders(services->transport(), services->api<PosOrders>());
  services->setApi(std::make_unique<OnlineOrderNotificationService>(
      OnlineOrderNotificationService::productHooks(onlineOrders, services->auth(), &app)));
  services->setApi(std::make_unique<DesktopUpdateService>(DesktopUpdateService::productConfig()));
  // A customer's order history opens the order screens' details dialog.
  services->setApi<OrderDetailsOpener>(std::make_unique<OrderDetailsDialogOpener>(*services));
  // The Delivery module's board opens the order screens' fulfilment details sheet.
  services->setApi<FulfillmentDetailsOpener>(std::make_unique<FulfillmentDetailsSheetOpener>(*services));
  // The purchase editor's product picker opens the product screens' add-product form.
  services->setApi<ProductCreator>(std::make_unique<AddProductOpener>(*services));
  session.start();

  QQmlApplicationEngine engine;
  configureEngine(engine, *services, &session, &mainController);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravelto/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  services->find<DesktopUpdateService>()->start();
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());

  // Closing the window asks the owned server to end at once; the window does not wait.
  Task<void> stopping;
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&] { stopping = supervisor.shutdown(); });
  if (automation) new Automation(window, &session, &app);

  const int code = app.exec();
  // The notifications read the inbox through `onlineOrders`, which goes before `services`.
  services->find<OnlineOrderNotificationService>()->stop();
  services->setApi<OnlineOrderNotificationService>(nullptr);
  services->find<DesktopUpdateService>()->dispose();
  // Let the server's stop (grace period, then kill) finish while the process lives.
  if (stopping.valid() && !stopping.isDone()) {
    QEventLoop loop;
    stopping.onDone([&loop] { loop.quit(); });
    QTimer::singleShot(8000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  DB::close();
  return code;
}
