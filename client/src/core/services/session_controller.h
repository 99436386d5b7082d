#pragma once
// The app-wide controller for start-up and the signed-in staff member.
//
// `bootstrap` waits for the local server (bounded: a server that cannot be
// put in place, started or reached in time ends in the error phase, which the
// start screen shows with a retry), loads the configuration snapshot and the
// staff list, and restores a staff session when one is held. A server without
// a shop account ends the start in the error phase too, named as such
// (`startupProblem`), so the start screen can say how the till is activated
// instead of showing the server's refusal. The cloud refresh of the snapshot
// and the staff is asked for only when the server has a cloud to ask. Afterwards the
// controller signs staff in and out, turns an expired session into a
// sign-out with a notice, refreshes the configuration, and labels the sync and
// backup state.
#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <optional>

#include "models/app_user.h"
#include "models/bootstrap_phase.h"
#include "posapi/pos_configs.h"
#include "utils/task.h"

namespace rv {

class AppServices;
class PosServerManager;

// Work that other services attach to the staff session (the shift check, the
// caches, the kitchen print worker). Each registers itself with the
// controller instead of the controller knowing it.
class SessionParticipant {
 public:
  virtual ~SessionParticipant() = default;
  // Awaited after sign-in or session validation; a failure fails that step.
  virtual Task<void> validateAfterSignIn(AppUser user);
  // Started without waiting after the validation.
  virtual void afterSignIn(const AppUser&) {}
  // Every change of the session (none when signed out).
  virtual void onSessionChanged(const std::optional<AppUser>&) {}
  // Sign-out: forget terminal-local operational state.
  virtual void resetLocalState() {}
};

class SessionController : public QObject {
  Q_OBJECT
  Q_PROPERTY(rv::Bootstrap::Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
  Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
  Q_PROPERTY(bool hasErrorText READ hasErrorText NOTIFY errorTextChanged)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY sessionChanged)
  Q_PROPERTY(QVariant currentUser READ currentUserVariant NOTIFY sessionChanged)
  Q_PROPERTY(bool loginInProgress READ loginInProgress NOTIFY flagsChanged)
  Q_PROPERTY(bool logoutInProgress READ logoutInProgress NOTIFY flagsChanged)
  Q_PROPERTY(bool configRefreshInProgress READ configRefreshInProgress NOTIFY flagsChanged)
  Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY flagsChanged)
  Q_PROPERTY(bool backupRunning READ backupRunning NOTIFY backupChanged)
  Q_PROPERTY(QString syncStatusLabel READ syncStatusLabel NOTIFY syncStatusChanged)
  Q_PROPERTY(QString syncStatusDetail READ syncStatusDetail NOTIFY syncStatusChanged)
  Q_PROPERTY(QString backupStatusLabel READ backupStatusLabel NOTIFY backupChanged)
  Q_PROPERTY(bool canRunBackup READ canRunBackup NOTIFY backupChanged)
  // The supervisor is bringing back a server that went away ("Reconnecting…").
  Q_PROPERTY(bool serverReconnecting READ serverReconnecting NOTIFY serverReconnectingChanged)
  // What ended the start (with `errorText`), so the start screen says it in its own way.
  Q_PROPERTY(StartupProblem startupProblem READ startupProblem NOTIFY errorTextChanged)
  // The command that activates this till's server folder, for the not-activated screen.
  Q_PROPERTY(QString activationCommand READ activationCommand CONSTANT)
 public:
  enum class StartupProblem {
    None,
    Failed,        // the server could not be started or reached, or refused a step
    PortInUse,     // another program holds the server's port; the start goes on once it is free
    NotActivated,  // the server holds no shop account (the product, before its setup)
  };
  Q_ENUM(StartupProblem)
  static constexpr const char* kNotActivated = "This till has no shop account yet.";

  // A started server has as long to answer as the health probes after it
  // take: twenty, half a second apart.
  static constexpr int kServerStartBoundMs = 10000;
  static constexpr int kMinimumSplashMs = 1400;

  struct Timing {
    int serverStartBoundMs = kServerStartBoundMs;
    int healthProbes = 20;
    int healthProbePauseMs = 500;
    int minimumSplashMs = kMinimumSplashMs;
  };

  // The staff session, the transport and the notices come from `services`.
  SessionController(PosServerManager& supervisor, AppServices& services, QString bundledServerVersion,
                    QObject* parent = nullptr);
  SessionController(PosServerManager& supervisor, AppServices& services, QString bundledServerVersion, Timing timing,
                    QObject* parent = nullptr);
  ~SessionController() override;

  // The start hook: listens to the session and starts the bootstrap.
  void start();
  void addParticipant(SessionParticipant* p) { participants_.append(p); }

  // Never raises.
  Task<void> bootstrap(bool force = false);
  // Raises AuthException on failure (after showing it as an error notice).
  Task<void> login(QString staffId, QString pin);
  Task<void> logout(bool expired = false);
  Task<void> refreshConfigs();
  Task<void> manualRefreshConfigs();
  Task<void> loadLatestBackup();
  Task<void> runManualBackup();

  Q_INVOKABLE void retryBootstrap() { bootstrap(true).detach(); }
  Q_INVOKABLE void signOut() { logout(false).detach(); }
  Q_INVOKABLE void refreshConfigsFromSettings() { manualRefreshConfigs().detach(); }
  Q_INVOKABLE void runBackup() { runManualBackup().detach(); }

  BootstrapPhase phase() const { return phase_; }
  const QString& statusText() const { return statusText_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  QString errorTextOrEmpty() const { return errorText_.value_or(QString()); }
  bool hasErrorText() const { return errorText_.has_value(); }
  bool isLoggedIn() const { return isLoggedIn_; }
  const std::optional<AppUser>& currentUser() const { return currentUser_; }
  QVariant currentUserVariant() const { return currentUser_ ? QVariant::fromValue(*currentUser_) : QVariant(); }
  bool loginInProgress() const { return loginInProgress_; }
  bool logoutInProgress() const { return logoutInProgress_; }
  bool configRefreshInProgress() const { return configRefreshInProgress_; }
  bool sessionExpired() const { return sessionExpired_; }
  const std::optional<PosSyncStatus>& syncStatus() const { return syncStatus_; }
  bool backupRunning() const { return backupRunning_; }
  const std::optional<QDateTime>& lastBackupAt() const { return lastBackupAt_; }
  const std::optional<QString>& backupError() const { return backupError_; }

  QString syncStatusLabel() const;
  QString syncStatusDetail() const;
  QString backupStatusLabel() const;
  bool canRunBackup() const;
  bool serverReconnecting() const;
  StartupProblem startupProblem() const { return problem_; }
  QString activationCommand() const;

  void setSyncStatusForTest(std::optional<PosSyncStatus> s) { syncStatus_ = std::move(s); emit syncStatusChanged(); }

 public slots:
  void onApplicationStateChanged(Qt::ApplicationState state);

 signals:
  void serverReconnectingChanged();
  void phaseChanged();
  void statusTextChanged();
  void errorTextChanged();
  void sessionChanged();
  void flagsChanged();
  void syncStatusChanged();
  void backupChanged();

 private:
  Task<void> runBootstrap();
  Task<void> waitForServer();
  Task<void> ensureMinimumSplashDuration(qint64 startedMs);
  Task<void> loadPostAuthState();
  Task<void> refreshRemoteControlledState();
  Task<void> onSessionExpired();
  void syncSessionState();
  void resetLocalOperationalState();
  void recordBackupFailure(const QString& text);
  void setPhase(BootstrapPhase p);
  void setStatus(const QString& s);
  void setError(std::optional<QString> e, StartupProblem problem = StartupProblem::Failed);
  void setFlag(bool& flag, bool value);

  PosServerManager& supervisor_;
  AppServices& services_;
  QString bundledServerVersion_;
  Timing timing_;
  QList<SessionParticipant*> participants_;
  bool bootstrapStarted_ = false;
  quint64 bootstrapRun_ = 0;
  BootstrapPhase phase_ = BootstrapPhase::idle;
  QString statusText_ = QStringLiteral("Starting POS server...");
  std::optional<QString> errorText_;
  StartupProblem problem_ = StartupProblem::None;
  bool isLoggedIn_ = false;
  std::optional<AppUser> currentUser_;
  bool loginInProgress_ = false;
  bool logoutInProgress_ = false;
  bool configRefreshInProgress_ = false;
  bool sessionExpired_ = false;
  std::optional<PosSyncStatus> syncStatus_;
  bool backupRunning_ = false;
  std::optional<QDateTime> lastBackupAt_;
  std::optional<QString> backupError_;
};

}  // namespace rv
