#pragma once
// The program's own objects that QML reaches as singletons of "Ravelto.Core":
// `Services` (the application services), `Ui` (dialogs and toasts), `Session`
// (start-up and sign-in) and `MainState` (the shop's settings as the window
// shows them). They are made by the program, not by QML, and each engine is
// handed its own through configureEngine (app/qml_types.h), so two engines in
// one process (the view tests) never share or outlive each other's objects.
#include <QtQml/qqml.h>

#include <QObject>

#include "services/main_controller.h"
#include "services/session_controller.h"
#include "services/app_services.h"
#include "services/ui_service.h"

class QQmlEngine;
class QJSEngine;

namespace rv {

// The object `engine` was given under `name`, kept owned by C++; nullptr when
// the engine was given none (QML then reports the singleton as missing).
QObject* engineSingleton(QQmlEngine* engine, const char* name);
// Gives `engine` the object QML reaches as the singleton `name`.
void setEngineSingleton(QQmlEngine& engine, const char* name, QObject* object);

struct ServicesSingleton {
  Q_GADGET
  QML_FOREIGN(rv::AppServices)
  QML_NAMED_ELEMENT(Services)
  QML_SINGLETON
 public:
  static AppServices* create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<AppServices*>(engineSingleton(engine, "Services"));
  }
};

struct UiSingleton {
  Q_GADGET
  QML_FOREIGN(rv::UiService)
  QML_NAMED_ELEMENT(Ui)
  QML_SINGLETON
 public:
  static UiService* create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<UiService*>(engineSingleton(engine, "Ui"));
  }
};

struct SessionSingleton {
  Q_GADGET
  QML_FOREIGN(rv::SessionController)
  QML_NAMED_ELEMENT(Session)
  QML_SINGLETON
 public:
  static SessionController* create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<SessionController*>(engineSingleton(engine, "Session"));
  }
};

struct MainStateSingleton {
  Q_GADGET
  QML_FOREIGN(rv::MainController)
  QML_NAMED_ELEMENT(MainState)
  QML_SINGLETON
 public:
  static MainController* create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<MainController*>(engineSingleton(engine, "MainState"));
  }
};

}  // namespace rv
