#include "ui/qml_types.h"

#include "controllers/app_loader_state.h"
#include "controllers/login_page_controller.h"
#include "controllers/main_controller.h"
#include "controllers/open_shift_form.h"
#include "controllers/session_controller.h"
#include "models/bootstrap_phase.h"
#include "services/app_services.h"
#include "services/ui_service.h"
#include "ui/view_helpers.h"

namespace rv {

void configureEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

void registerQmlTypes(SessionController* session, MainController* main, AppServices* services) {
  constexpr const char* kUri = "Ravelto.Core";
  qmlRegisterSingletonInstance(kUri, 1, 0, "Session", session);
  qmlRegisterSingletonInstance(kUri, 1, 0, "MainState", main);
  qmlRegisterSingletonInstance(kUri, 1, 0, "Ui", &services->ui());
  qmlRegisterSingletonInstance(kUri, 1, 0, "Services", services);
  static ViewHelpers* helpers = new ViewHelpers();
  qmlRegisterSingletonInstance(kUri, 1, 0, "Helpers", helpers);
  qmlRegisterUncreatableMetaObject(Bootstrap::staticMetaObject, kUri, 1, 0, "Bootstrap", QStringLiteral("enum only"));
  qmlRegisterType<AppLoaderState>(kUri, 1, 0, "AppLoaderState");
  qmlRegisterType<LoginPageController>(kUri, 1, 0, "LoginPageController");
  qmlRegisterType<DecimalValidator>(kUri, 1, 0, "DecimalValidator");
  qmlRegisterType<OpenShiftForm>(kUri, 1, 0, "OpenShiftForm");
  qmlRegisterUncreatableType<FormField>(kUri, 1, 0, "FormField", QStringLiteral("owned by a form"));
  qRegisterMetaType<SessionController*>();
}

}  // namespace rv
