#pragma once
#include <QQmlEngine>

namespace rv {

class SessionController;
class MainController;
class AppServices;

// Makes the app's QML modules importable in `engine`: "Ravelto" (the views)
// and "Ravelto.Core" (the C++ side; each type declares itself in its own
// header with QML_ELEMENT, QML_UNCREATABLE or QML_SINGLETON). It also hands
// the engine the program's objects behind the singletons Services and Ui and,
// for the whole program, Session and MainState (view tests of single screens
// leave those two out). Call it before loading anything into the engine.
void configureEngine(QQmlEngine& engine, AppServices& services, SessionController* session = nullptr,
                     MainController* main = nullptr);

}  // namespace rv
