/*
 * Takes the till from program start to a signed-in staff member and keeps the state that the
 * screens read. start connects the signals and launches bootstrap, which waits for the server,
 * loads configuration and staff, tries the held session and ends in the ready or error phase
 * unless a newer run has replaced it. Session changes arrive through syncSessionState, which
 * copies the auth repository's state here and passes it to the participants; the refresh and
 * backup methods test that copy. The long operations are coroutines, so other calls can run during
 * a co_await, and run numbers and flags guard against that.
 */
#include "services/session_controller.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>

#include "posapi/app_user_db.h"
#include "posapi/pos_staff.h"
#include "db/main_db.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/pos_backup_service.h"
#include "services/pos_server_manager.h"
#include "services/pos_server_service.h"
#include "services/ui_service.h"
#include "models/business_terms.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace rv {

// The default check passes at once, so a participant without one neither delays nor fails a
// sign-in.
Task<void> SessionParticipant::validateAfterSignIn(AppUser) { co_return; }

namespace {
// The fixed locale gives AM and PM whatever the system language is: 14:13 becomes "02:13 PM".
QString clock12(const QDateTime& t) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(t.time(), QString::fromUtf8("hh:mm AP")); }

// A past time as a person says it, with its day: "today, 02:13 PM",
// "yesterday, 02:13 PM", else "14 Dec 2026, 02:13 PM". The clock time alone
// read as today's for a backup made the day before.
QString dayAndClock(const QDateTime& at, const QDateTime& now) {
  // Both times are made local before their dates are compared, since the day can differ by zone.
  // Calendar days count, not elapsed hours: at 00:10, a time twenty minutes earlier is "yesterday,
  // 11:50 PM".
  const QDateTime local = at.toLocalTime();
  const QDate today = now.toLocalTime().date();
  if (local.date() == today) return QStringLiteral("today, ") + clock12(local);
  if (local.date() == today.addDays(-1)) return QStringLiteral("yesterday, ") + clock12(local);
  return QLocale::c().toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + clock12(local);
}
}  // namespace

SessionController::SessionController(PosServerManager& supervisor, AppServices& services, QString bundledServerVersion,
                                     QObject* parent)
    : SessionController(supervisor, services, std::move(bundledServerVersion), Timing{}, parent) {}

SessionController::SessionController(PosServerManager& supervisor, AppServices& services, QString bundledServerVersion,
                                     Timing timing, QObject* parent)
    : QObject(parent),
      supervisor_(supervisor),
      services_(services),
      bundledServerVersion_(std::move(bundledServerVersion)),
      timing_(timing) {
  connect(&supervisor_, &PosServerManager::reconnectingChanged, this, &SessionController::serverReconnectingChanged);
}

bool SessionController::serverReconnecting() const { return supervisor_.reconnecting(); }

// The callback captures this, and QObject's own clean-up doesn't reach it, so it has to be cleared
// here. AppServices is held by reference and must outlive the controller.
SessionController::~SessionController() {
  auto& auth = services_.auth();
  auth.disconnect(this);
  auth.sessionExpiredCallback = nullptr;
}

void SessionController::start() {
  auto& auth = services_.auth();
  connect(&auth, &AuthRepository::sessionChanged, this, &SessionController::syncSessionState);
  auth.sessionExpiredCallback = [this] { return onSessionExpired(); };
  // Called once by hand to pick up the state the repository held before the connection was made.
  syncSessionState();
  // The start-failure page follows the supervisor: it names the port's current
  // holder, and the start goes on by itself once the server is up after all.
  connect(&supervisor_, &PosServerManager::startupErrorChanged, this, [this] {
    // Acts only on the error page; while a start is still running, its failure comes through
    // waitForServer instead. An empty text is ignored, so the page keeps its last message.
    if (phase_ == BootstrapPhase::error && !supervisor_.startupError().isEmpty())
      setError(supervisor_.startupError(),
               supervisor_.watchingPort() ? StartupProblem::PortInUse : StartupProblem::Failed);
  });
  connect(&supervisor_, &PosServerManager::serverBecameReady, this, [this] {
    // Has to be forced, because the first run set bootstrapStarted_ and an unforced call would
    // return at once.
    if (phase_ == BootstrapPhase::error) bootstrap(true).detach();
  });
  // Coming back to the window refreshes the session and the shop's configuration.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, &SessionController::onApplicationStateChanged);
  bootstrap(false).detach();
}

// Like the other setters below, it signals only on a real change, so bindings aren't re-evaluated
// for nothing.
void SessionController::setPhase(BootstrapPhase p) {
  if (phase_ == p) return;
  phase_ = p;
  emit phaseChanged();
}

void SessionController::setStatus(const QString& s) {
  if (statusText_ == s) return;
  statusText_ = s;
  emit statusTextChanged();
}

// Clearing the text also clears the problem: setError(std::nullopt) ends with None although the
// default argument is Failed. The same text with another problem still signals, as both properties
// share errorTextChanged.
void SessionController::setError(std::optional<QString> e, StartupProblem problem) {
  if (!e) problem = StartupProblem::None;
  if (errorText_ == e && problem_ == problem) return;
  errorText_ = std::move(e);
  problem_ = problem;
  emit errorTextChanged();
}

// A path with a space is quoted so that a shell takes it as one argument: /home/my till becomes
// "/home/my till". The words in angle brackets are left for the person to fill in.
QString SessionController::activationCommand() const {
  const QString folder = supervisor_.config().appSupportDir;
  auto quoted = [](const QString& path) { return path.contains(u' ') ? u'"' + path + u'"' : path; };
  return quoted(QDir(folder).filePath(QStringLiteral("ravelto-pos-setup"))) + QStringLiteral(" --dir ") +
         quoted(folder) +
         QStringLiteral(" --license-id <account> --device-id <device> --device-token <token> --cloud-api-key <key>");
}

// Takes the member itself by reference. The login, logout, configuration and expiry flags share
// one signal, so a change of one makes bindings read all four again.
void SessionController::setFlag(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  emit flagsChanged();
}

Task<void> SessionController::bootstrap(bool force) {
  if (bootstrapStarted_ && !force) co_return;
  bootstrapStarted_ = true;
  // A forced run supersedes one that is still waiting: only the newest sets the phase.
  const quint64 run = ++bootstrapRun_;
  setError(std::nullopt);
  setFlag(sessionExpired_, false);
  setPhase(BootstrapPhase::loading);
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  // Not awaited here; its outcome is seen through the wait for the server below.
  if (force) supervisor_.retryStart().detach();

  // The failure is kept as text because C++ allows no co_await inside a catch handler, and the
  // splash wait comes after it.
  std::optional<QString> failure;
  StartupProblem problem = StartupProblem::Failed;
  bool finishedEarly = false;
  try {
    co_await waitForServer();
    // Checked again after waits. If run 1 is still waiting when a retry starts run 2, run 1 wakes,
    // finds 1 against 2 and leaves without touching the phase.
    if (run != bootstrapRun_) co_return;

    setStatus(QString::fromUtf8("Syncing device data..."));
    // Refreshed from the cloud account only when the server has one to ask; a
    // refresh without one can only fail (and logs a server error each start).
    const PosConfigSnapshot snap = co_await services_.api<PosConfigs>().currentConfigs();
    if (run != bootstrapRun_) co_return;
    // Only a snapshot that has entries but no account counts as not activated. An empty one lets
    // the start go on, with no licence data stored.
    if (!snap.configs.isEmpty() && !snap.hasAccount()) {
      problem = StartupProblem::NotActivated;
      throw GeneralError(QString::fromUtf8(kNotActivated));
    }
    if (!snap.configs.isEmpty()) MainDB::setLicenseData(snap.configsAsVariant());
    syncStatus_ = snap.sync;
    emit syncStatusChanged();
    if (snap.sync.cloudConfigured) co_await AppUserDB::refresh(services_.api<PosStaff>());
    else co_await AppUserDB::load(services_.api<PosStaff>());
    if (run != bootstrapRun_) co_return;

    setStatus(QString::fromUtf8("Restoring local session..."));
    auto& auth = services_.auth();
    const bool restored = auth.restoreSession().has_value();
    bool fresh = false;
    // A held session counts only if its access token is fresh or could be renewed; otherwise the
    // start ends at sign-in.
    if (restored) fresh = co_await auth.ensureFreshAccessToken();
    if (!restored || !fresh) {
      finishedEarly = true;
    } else {
      setStatus(QString::fromUtf8("Validating session..."));
      co_await auth.fetchCurrentSession();
      co_await loadPostAuthState();
    }
  } catch (const TaskAbandoned&) {
    // Rethrown ahead of the catch-all, so an abandoned task isn't reported as a failed start.
    throw;
  } catch (...) {
    failure = problem == StartupProblem::NotActivated ? QString::fromUtf8(kNotActivated)
                                                      : failureText(std::current_exception());
    // Only the general problem is narrowed to the port. NotActivated stays, since the server has
    // answered by then.
    if (problem == StartupProblem::Failed && supervisor_.watchingPort()) problem = StartupProblem::PortInUse;
  }
  if (run != bootstrapRun_) co_return;
  // With no usable session the phase becomes ready at once. Only a validated session or a failure
  // is held for the minimum splash time.
  if (finishedEarly && !failure) {
    setPhase(BootstrapPhase::ready);
    co_return;
  }
  co_await ensureMinimumSplashDuration(started);
  if (run != bootstrapRun_) co_return;
  if (failure) {
    // The text and problem are set before the phase, so they are in place when phaseChanged brings
    // up the error page.
    setError(failure, problem);
    setPhase(BootstrapPhase::error);
  } else {
    setPhase(BootstrapPhase::ready);
  }
}

Task<void> SessionController::waitForServer() {
  setStatus(QString::fromUtf8("Starting POS Server..."));
  try {
    co_await supervisor_.waitUntilReady(timing_.serverStartBoundMs);
  } catch (const ServerUnavailable& e) {
    // A server that was started and never answered is the unavailable server
    // of the health check below, said in its words.
    throw GeneralError(e.message());
  }
  setStatus(QString::fromUtf8("Checking server health..."));
  // By default twenty probes with a 500 ms pause after each failed one, so the pauses alone come
  // to 10 seconds; the time of the calls is added to that. The first healthy answer ends the wait.
  for (int i = 0; i < timing_.healthProbes; ++i) {
    const bool healthy = co_await services_.transport().checkHealth();
    if (healthy) co_return;
    co_await delay(std::chrono::milliseconds(timing_.healthProbePauseMs));
  }
  throw GeneralError(QString::fromUtf8("Local POS server is unavailable."));
}

Task<void> SessionController::ensureMinimumSplashDuration(qint64 startedMs) {
  const qint64 passed = QDateTime::currentMSecsSinceEpoch() - startedMs;
  // With the default 1400 ms, a start that took 500 ms waits 900 more, and one that took 2000
  // doesn't wait.
  if (passed < timing_.minimumSplashMs) co_await delay(std::chrono::milliseconds(timing_.minimumSplashMs - passed));
}

// Shared by login and the restored session. It relies on syncSessionState having set isLoggedIn_
// already, because refreshConfigs returns at once without it.
Task<void> SessionController::loadPostAuthState() {
  co_await refreshConfigs();
  const auto staff = services_.auth().currentStaff();
  MainDB::setCurrentUserId(staff ? std::optional<QString>(staff->id) : std::nullopt);
  if (staff) {
    // Every participant validates before any of them starts its work. An exception from one check
    // skips the rest, and the caller treats the step as failed.
    for (auto* p : participants_) co_await p->validateAfterSignIn(*staff);
    for (auto* p : participants_) p->afterSignIn(*staff);
  }
  // Not awaited, so a slow backup query doesn't hold up the sign-in.
  loadLatestBackup().detach();
}

// The copies are updated before the participants and sessionChanged, so whoever reacts to either
// already reads the new state.
void SessionController::syncSessionState() {
  const auto staff = services_.auth().currentStaff();
  currentUser_ = staff;
  isLoggedIn_ = services_.auth().currentSession().has_value();
  // What the member who was signed in left open goes with their session.
  services_.ui().setSession(isLoggedIn_ ? services_.auth().sessionSerial() : 0);
  // start calls this before the bootstrap has waited for the server, so the database may not be
  // open yet.
  if (DB::isOpen()) MainDB::setCurrentUserId(staff ? std::optional<QString>(staff->id) : std::nullopt);
  for (auto* p : participants_) p->onSessionChanged(staff);
  emit sessionChanged();
}

Task<void> SessionController::login(QString staffId, QString pin) {
  setFlag(loginInProgress_, true);
  setFlag(sessionExpired_, false);
  std::exception_ptr failure;
  try {
    co_await services_.auth().login(staffId, pin);
    co_await loadPostAuthState();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is lowered before the failure is thrown on, so the sign-in page is usable again in
  // either case.
  setFlag(loginInProgress_, false);
  if (!failure) co_return;
  // The sign-in page shows the failure under the PIN, once: no toast repeats it.
  try {
    // Sorts the failure for the page: status 401 gets the PIN sentence, other authentication
    // errors pass unchanged, and the rest, including other exceptions from a participant's check,
    // becomes the general message.
    std::rethrow_exception(failure);
  } catch (const AuthRequestException& e) {
    // A wrong PIN (or staff member) is told in a sentence, whatever the server's words.
    if (e.statusCode() == 401) throw AuthRequestException(QString::fromUtf8("Incorrect PIN. Try again."), 401);
    throw;
  } catch (const AuthException&) {
    throw;
  } catch (...) {
    throw AuthException(QString::fromUtf8("Unable to sign in. Check that the local server is reachable."));
  }
}

// An expired session is only cleared locally, while a normal sign-out goes through the
// repository's logout. If that logout fails, the local reset and the return to the ready phase
// still happen, and the failure is thrown at the very end.
Task<void> SessionController::logout(bool expired) {
  setFlag(logoutInProgress_, true);
  std::exception_ptr failure;
  try {
    if (expired) services_.auth().clearSession();
    else co_await services_.auth().logout();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  resetLocalOperationalState();
  // Also lowers the flag on a normal sign-out, so an earlier expiry isn't shown again.
  setFlag(sessionExpired_, expired);
  setFlag(logoutInProgress_, false);
  setPhase(BootstrapPhase::ready);
  if (expired) services_.ui().notify(NoticeKind::Error, QString::fromUtf8("Session expired. Please sign in again."));
  if (failure) std::rethrow_exception(failure);
}

Task<void> SessionController::onSessionExpired() { co_await logout(true); }

// Leaves the session itself alone; logout has dealt with that before calling this.
void SessionController::resetLocalOperationalState() {
  MainDB::setCurrentUserId(std::nullopt);
  for (auto* p : participants_) p->resetLocalState();
}

// The quiet refresh: a failure is swallowed and the values from the last good snapshot stay, so a
// sign-in or a return to the window doesn't fail over it.
Task<void> SessionController::refreshConfigs() {
  if (!isLoggedIn_) co_return;
  setFlag(configRefreshInProgress_, true);
  try {
    const PosConfigSnapshot snap = co_await services_.api<PosConfigs>().currentConfigs();
    MainDB::setLicenseData(snap.configsAsVariant());
    syncStatus_ = snap.sync;
    emit syncStatusChanged();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  setFlag(configRefreshInProgress_, false);
}

// Differs from refreshConfigs in two ways: it calls the service's refreshConfigs instead of
// currentConfigs, and it tells the user how it went.
Task<void> SessionController::manualRefreshConfigs() {
  if (!isLoggedIn_) co_return;
  setFlag(configRefreshInProgress_, true);
  std::optional<QString> failure;
  try {
    const PosConfigSnapshot snap = co_await services_.api<PosConfigs>().refreshConfigs();
    MainDB::setLicenseData(snap.configsAsVariant());
    syncStatus_ = snap.sync;
    emit syncStatusChanged();
    services_.ui().notify(NoticeKind::Success, QString::fromUtf8("Configurations refreshed"));
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (failure) services_.ui().notify(NoticeKind::Error, *failure);
  setFlag(configRefreshInProgress_, false);
}

// The first matching state wins, so a running sync hides an earlier error, and an error hides the
// time of the last success.
QString SessionController::syncStatusLabel() const {
  if (!syncStatus_) return QString::fromUtf8("Sync status unavailable");
  if (syncStatus_->inProgress) return QString::fromUtf8("Sync in progress");
  const QString err = syncStatus_->lastError.value_or(QString()).trimmed();
  if (!err.isEmpty()) {
    // The error is lowercased before the search, so the text looked for must stay in lower case.
    if (err.toLower().contains(u"invalid or expired pos device token")) return QString::fromUtf8("Device session expired");
    return QString::fromUtf8("Sync needs attention");
  }
  if (!syncStatus_->lastSuccessAt) return QString::fromUtf8("Sync status unavailable");
  return QString::fromUtf8("Last sync ") + dayAndClock(*syncStatus_->lastSuccessAt, services_.clock().now());
}

// An error of blanks only is trimmed to nothing and gives the general text, just as
// syncStatusLabel treats it as no error.
QString SessionController::syncStatusDetail() const {
  const QString err = syncStatus_ ? syncStatus_->lastError.value_or(QString()).trimmed() : QString();
  return err.isEmpty() ? QString::fromUtf8("Refresh device configuration") : err;
}

// The order matters: a running backup hides the old error, and an error hides the last backup
// time, although lastBackupAt_ keeps it.
QString SessionController::backupStatusLabel() const {
  if (!MainDB::backupEnabled()) return QString::fromUtf8("Backup disabled");
  if (backupRunning_) return QString::fromUtf8("Backing up\u2026");
  if (backupError_ && !backupError_->isEmpty()) return QString::fromUtf8("Backup needs attention");
  if (!lastBackupAt_) return QString::fromUtf8("No backup yet");
  return QString::fromUtf8("Last backup ") + dayAndClock(*lastBackupAt_, services_.clock().now());
}

bool SessionController::canRunBackup() const { return MainDB::backupEnabled() && !backupRunning_ && isLoggedIn_; }

Task<void> SessionController::loadLatestBackup() {
  // Without a session or with backup switched off nothing is asked, and an old error is dropped so
  // that it doesn't linger in the label.
  if (!isLoggedIn_ || !MainDB::backupEnabled()) {
    backupError_.reset();
    emit backupChanged();
    co_return;
  }
  std::optional<QString> raised;
  try {
    const BackupAnswer a = co_await services_.api<PosBackupService>().latestCloudBackup();
    if (!a.success) {
      DebugLog::write(QString::fromUtf8("[backup] latest failed: %1").arg(a.message));
      // Only the error changes here; the last known backup time stays.
      backupError_ = backupFailureMessage(a.message);
    } else {
      backupError_.reset();
      const QJsonObject data = json::objectOf(a.data);
      const QString created = json::textOf(data.value(u"createdAt"));
      // A successful answer without an object or a createdAt means there is no backup, so the time
      // is cleared. A createdAt that can't be parsed leaves the earlier time.
      if (!a.data.isObject() || created.isEmpty()) {
        lastBackupAt_.reset();
      } else if (auto t = json::parseIsoDate(created)) {
        lastBackupAt_ = *t;
      }
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    raised = failureText(std::current_exception());
  }
  // A raised failure ends like a refused answer: logged and kept for the label, without the notice
  // that a manual backup gives.
  if (raised) {
    DebugLog::write(QString::fromUtf8("[backup] latest failed: %1").arg(*raised));
    backupError_ = backupFailureMessage(*raised);
  }
  emit backupChanged();
}

Task<void> SessionController::runManualBackup() {
  if (!MainDB::backupEnabled() || !isLoggedIn_ || backupRunning_) co_return;
  // Set before the first co_await, so a second press during the upload returns at the check above.
  backupRunning_ = true;
  backupError_.reset();
  emit backupChanged();
  std::optional<QString> failure;
  try {
    const BackupAnswer a = co_await services_.api<PosBackupService>().runCloudBackup();
    if (a.success) {
      backupError_.reset();
      // This machine's time stands in until loadLatestBackup reads the server's createdAt.
      lastBackupAt_ = QDateTime::currentDateTime();
      services_.ui().notify(NoticeKind::Success, QString::fromUtf8("Backup uploaded"));
    } else {
      failure = a.message;
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (failure) recordBackupFailure(*failure);
  // Lowered after the failure is recorded, so the single backupChanged shows both; while the flag
  // is up, backupStatusLabel wouldn't show the error.
  backupRunning_ = false;
  emit backupChanged();
}

// The log gets the raw text; the label state and the notice use the wording from
// backupFailureMessage.
void SessionController::recordBackupFailure(const QString& text) {
  DebugLog::write(QString::fromUtf8("[backup] failed: %1").arg(text));
  backupError_ = backupFailureMessage(text);
  services_.ui().notify(NoticeKind::Error, *backupError_);
}

// Only becoming active matters; the other application states, and any change while signed out, do
// nothing.
void SessionController::onApplicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive && isLoggedIn_) refreshRemoteControlledState().detach();
}

Task<void> SessionController::refreshRemoteControlledState() {
  const bool fresh = co_await services_.auth().ensureFreshAccessToken();
  // isLoggedIn_ is tested again because the session may have ended while the token was being
  // checked.
  if (fresh && isLoggedIn_) co_await refreshConfigs();
}

}  // namespace rv
