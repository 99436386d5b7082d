/*
 * Stores no screen of its own. screen() works the answer out on each read from the session's
 * phase, its login state and the elapsed flag, and screenChanged tells views to read again. A
 * one-shot timer sets that flag, while the attached session's signals are passed on as
 * screenChanged.
 */
#include "shell/app_loader_state.h"

namespace rv {

AppLoaderState::AppLoaderState(QObject* parent) : QObject(parent) { startMinimumTimer(); }

void AppLoaderState::startMinimumTimer() {
  // Timers already running are not cancelled: each one sets the flag when it fires.
  QTimer::singleShot(minimumSplashMs_, this, [this] {
    elapsed_ = true;
    emit screenChanged();
  });
}

void AppLoaderState::setMinimumSplashMs(int ms) {
  if (ms == minimumSplashMs_) return;
  minimumSplashMs_ = ms;
  emit minimumSplashMsChanged();
  // Applies to the current wait when set right after creation.
  if (!elapsed_) startMinimumTimer();
}

void AppLoaderState::setSession(SessionController* s) {
  if (session_ == s) return;
  if (session_) session_->disconnect(this);
  session_ = s;
  if (s) {
    connect(s, &SessionController::phaseChanged, this, &AppLoaderState::screenChanged);
    connect(s, &SessionController::errorTextChanged, this, &AppLoaderState::screenChanged);
    connect(s, &SessionController::sessionChanged, this, &AppLoaderState::screenChanged);
  }
  emit sessionChanged();
  emit screenChanged();
}

AppLoaderState::Screen AppLoaderState::screen() const {
  // A session destroyed meanwhile reads as null through the QPointer, so this falls back to the
  // splash.
  if (!session_ || !elapsed_) return Splash;
  const auto phase = session_->phase();
  if (phase == BootstrapPhase::idle || phase == BootstrapPhase::loading) return Splash;
  if (phase == BootstrapPhase::error) return StartupError;
  return session_->isLoggedIn() ? Main : SignIn;
}

QString AppLoaderState::errorMessage() const {
  if (!session_ || !session_->errorText()) return QStringLiteral("App startup failed");
  return *session_->errorText();
}

void AppLoaderState::retry() {
  // Cleared before retryBootstrap(), so screen() stays on the splash whatever phase the session
  // reports until a timer fires.
  elapsed_ = false;
  emit screenChanged();
  startMinimumTimer();
  if (session_) session_->retryBootstrap();
}

}  // namespace rv
