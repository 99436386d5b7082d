#pragma once
#include <QQmlEngine>

namespace rv {

class SessionController;
class MainController;
class AppServices;

// Registers the C++ side of the views under the QML module "Ravelto.Core":
// the app-wide singletons (Session, Ui, MainState, Helpers, ServerSupervisor)
// and the per-view controllers (AppLoaderState, LoginPageController, DecimalValidator).
void registerQmlTypes(SessionController* session, MainController* main, AppServices* services);
// The part without the session: the application services (Services, Ui,
// Helpers) and the creatable types. View tests of single components use it.
void registerServiceTypes(AppServices* services);
// Makes the app's QML module ("Ravelto", compiled into the program) importable.
void configureEngine(QQmlEngine& engine);

}  // namespace rv
