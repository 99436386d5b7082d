#pragma once
// Decides which screen fills the window: the splash, the start-up failure
// view, the sign-in page or the main window, from the session controller's
// state and a minimum splash time of its own (2 s from when it is first
// shown, and again from every retry).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "services/session_controller.h"

namespace rv {

class AppLoaderState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY sessionChanged)
  Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(bool minimumTimeElapsed READ minimumTimeElapsed NOTIFY screenChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY screenChanged)
  Q_PROPERTY(int minimumSplashMs READ minimumSplashMs WRITE setMinimumSplashMs NOTIFY minimumSplashMsChanged)
 public:
  enum Screen { Splash, StartupError, Main, SignIn };
  Q_ENUM(Screen)

  explicit AppLoaderState(QObject* parent = nullptr);

  SessionController* session() const { return session_; }
  void setSession(SessionController* s);
  Screen screen() const;
  bool minimumTimeElapsed() const { return elapsed_; }
  QString errorMessage() const;
  int minimumSplashMs() const { return minimumSplashMs_; }
  void setMinimumSplashMs(int ms);

  // "Retry Connection": the splash again for at least the minimum time and a forced start-up.
  Q_INVOKABLE void retry();

 signals:
  void sessionChanged();
  void screenChanged();
  void minimumSplashMsChanged();

 private:
  void startMinimumTimer();
  QPointer<SessionController> session_;
  bool elapsed_ = false;
  int minimumSplashMs_ = 2000;
  QTimer* pending_ = nullptr;
};

}  // namespace rv
