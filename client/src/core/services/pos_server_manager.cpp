#include "services/pos_server_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "configs/client_settings.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {
namespace {
void log(const QString& s) { DebugLog::write(s); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

SupervisorConfig SupervisorConfig::fromSettings() {
  SupervisorConfig c;
  c.port = ClientSettings::serverPort();
  c.appSupportDir = ClientSettings::appDataDir();
  c.assetsDir = ClientSettings::assetsDir();
  c.importDemoShop = ClientSettings::demoShopRequested();
  return c;
}

PosServerManager::PosServerManager(SupervisorConfig config, QObject* parent) : QObject(parent), cfg_(std::move(config)) {}

PosServerManager::~PosServerManager() {
  // A process still owned here is ended with us (the product awaits `shutdown` before exiting).
  if (process_) {
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(2000);
  }
}

qint64 PosServerManager::processId() const { return process_ ? process_->processId() : 0; }

ServerExecutableLayout PosServerManager::layout() const {
  return ServerExecutableLayout::at(cfg_.assetsDir, cfg_.appSupportDir);
}

Task<HealthInfo> PosServerManager::probe() { return probeHealth(cfg_.probeTimeoutMs); }

Task<HealthInfo> PosServerManager::probeHealth(int timeoutMs) {
  if (!network_) network_ = PosServerService::loopbackNetwork(this);
  return PosServerService::probeHealthOn(*network_, timeoutMs,
                                         QString::fromUtf8("http://127.0.0.1:%1/health").arg(cfg_.port));
}

QString PosServerManager::ownExecutable() const {
  const QString path = cfg_.ownExecutable.isEmpty() ? executablePath() : cfg_.ownExecutable;
  const QFileInfo info(path);
  return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

PosServerManager::PortHolder PosServerManager::portHolder() const {
  PortHolder h;
  h.pid = cfg_.tools->findListeningPid(cfg_.port);
  if (!h.pid) return h;
  h.executable = cfg_.tools->executablePath(*h.pid);
  h.ours = h.executable && *h.executable == ownExecutable();
  return h;
}

QString PosServerManager::foreignOwnerMessage(const PortHolder& holder) const {
  if (!holder.pid)
    return QString::fromUtf8("Port %1 is in use by another program. The POS server starts as soon as the port is free.")
        .arg(cfg_.port);
  return QString::fromUtf8("Port %1 is in use by another program (PID %2, %3). The POS server starts as soon as the port is free.")
      .arg(cfg_.port)
      .arg(*holder.pid)
      .arg(holder.executable.value_or(QString::fromUtf8("unknown")));
}

void PosServerManager::reportForeignOwner(const PortHolder& holder) {
  reportFailure(foreignOwnerMessage(holder));
  if (!portWatchRunning_) {
    portWatchRunning_ = true;
    watchPort().detach();
  }
}

Task<void> PosServerManager::watchPort() {
  // Looks at the port until its holder is gone: the message names whoever holds
  // it now, and the server starts by itself once it is free.
  for (;;) {
    co_await delay(std::chrono::milliseconds(cfg_.portWatchMs));
    if (isStopping_ || isRunning_ || usingExternal_) break;
    const PortHolder holder = portHolder();
    if (holder.pid && !holder.ours) {
      const QString message = foreignOwnerMessage(holder);
      if (message != startupError_) {
        startupError_ = message;
        emit startupErrorChanged();
      }
      continue;
    }
    log(QString::fromUtf8("Port %1 is free again. Starting the POS server.").arg(cfg_.port));
    portWatchRunning_ = false;
    failedStarts_ = 0;
    co_await initializeAndStart(bundledServerVersion_);
    co_return;
  }
  portWatchRunning_ = false;
}

void PosServerManager::setReconnecting(bool on) {
  if (reconnecting_ == on) return;
  reconnecting_ = on;
  emit reconnectingChanged();
}

void PosServerManager::completeReady() {
  failedStarts_ = 0;
  setReconnecting(false);
  if (ready_.isCompleted()) return;
  ready_.complete();
  emit serverBecameReady();
}

void PosServerManager::replaceReadyIfFired() {
  if (ready_.isCompleted()) ready_ = Completer<void>();
}

void PosServerManager::reportFailure(const QString& message) {
  log(message);
  startupError_ = message;
  emit startupErrorChanged();
  emit startFailed(message);
}

QString PosServerManager::prepareServerExecutable() {
  return preparePosServerExecutable([this] { return extractServerExecutable(layout(), bundledServerVersion_); });
}

Task<void> PosServerManager::initializeAndStart(QString bundledServerVersion) {
  isStopping_ = false;
  bundledServerVersion_ = bundledServerVersion;
  if (!startupError_.isEmpty()) {
    startupError_.clear();
    emit startupErrorChanged();
  }
  portOwnerNote_.clear();
  try {
    const HealthInfo h = co_await probe();
    if (h.healthy || h.isOursStarting()) {
      const PortHolder holder = portHolder();
      if (h.isOurs() && holder.ours) {
        log(QString::fromUtf8("Existing POS server is already healthy. Reusing it."));
        usingExternal_ = true;
        adopted_ = holder;
        completeReady();
        ensureHealthMonitorRunning();
        co_return;
      }
      // Ours, still at work on its database (the client was restarted meanwhile): adopted
      // and waited for, never started a second time beside it.
      if (h.isOursStarting() && holder.ours) {
        log(QString::fromUtf8("Existing POS server is still starting. Waiting for it."));
        usingExternal_ = true;
        adopted_ = holder;
        noteStarting(h.activity);
        waitForHealthyServer().detach();
        ensureHealthMonitorRunning();
        co_return;
      }
      // Another service, or a server of ours from another folder (another shop's data).
      log(QString::fromUtf8("Port %1 answers as \"%2\" from %3; not adopting it.")
              .arg(cfg_.port)
              .arg(h.service.isEmpty() ? QString::fromUtf8("unknown") : h.service)
              .arg(holder.executable.value_or(QString::fromUtf8("an unknown program"))));
      reportForeignOwner(holder);
      co_return;
    }
    co_await cleanupStaleServer();
    {
      const PortHolder holder = portHolder();
      if (holder.pid && !holder.ours && !(process_ && process_->processId() == *holder.pid)) {
        // A server started now could not bind: wait for the port instead.
        reportForeignOwner(holder);
        co_return;
      }
    }
    QString exe;
    try {
      exe = prepareServerExecutable();
    } catch (const std::exception& e) {
      reportFailure(QString::fromUtf8("Unable to install the POS server: %1").arg(errorText(e)));
      co_return;
    }
    co_await importDemoShopIfUnconfigured();
    co_await startServer(exe);
    ensureHealthMonitorRunning();
  } catch (const std::exception& e) {
    log(QString::fromUtf8("Failed to initialize POS server: %1").arg(errorText(e)));
  }
}

Task<void> PosServerManager::startServer(QString executable) {
  if (isRunning_) co_return;
  const HealthInfo h = co_await probe();
  if (h.isOurs()) {
    const PortHolder holder = portHolder();
    if (holder.ours) {
      log(QString::fromUtf8("POS server became healthy before launch. Skipping spawn."));
      usingExternal_ = true;
      adopted_ = holder;
      completeReady();
      co_return;
    }
  }
  co_await cleanupStaleServer();
  if (isRunning_) co_return;  // another start won while the clean-up waited
  log(QString::fromUtf8("Starting POS server..."));

  auto* p = new QProcess(this);
  p->setProgram(executable);
  p->setArguments({});
  p->setWorkingDirectory(cfg_.appSupportDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromUtf8("PORT"), QString::number(cfg_.port));
  p->setProcessEnvironment(env);
  pipeOutput(p);
#ifdef Q_OS_LINUX
  // The server ends with the client, also when the client is killed: it would
  // otherwise go on serving the shop's data on every interface with nobody to stop it.
  const pid_t parent = ::getpid();
  p->setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::raise(SIGTERM);  // the client ended before the signal was asked for
  });
#endif
  Completer<bool> started;
  connect(p, &QProcess::started, this, [started]() mutable { started.complete(true); });
  connect(p, &QProcess::errorOccurred, this, [started](QProcess::ProcessError e) mutable {
    if (e == QProcess::FailedToStart) started.complete(false);
  });
  QDir().mkpath(cfg_.appSupportDir);
  p->start(QIODevice::ReadOnly);
  const bool ok = co_await started.task();
  if (!ok) {
    const QString why = p->errorString();
    p->deleteLater();
    isRunning_ = false;
    log(QString::fromUtf8("Failed to start POS server process: %1").arg(why));
    reportFailure(QString::fromUtf8("Unable to start the POS server: %1").arg(why));
    co_return;
  }
  replaceReadyIfFired();
  process_ = p;
  isRunning_ = true;
  usingExternal_ = false;
  log(QString::fromUtf8("POS server started with PID: %1").arg(p->processId()));
  emit processStarted();
  connect(p, &QProcess::finished, this, [this, p, executable](int code, QProcess::ExitStatus) {
    if (process_ == p) {
      process_ = nullptr;
      isRunning_ = false;
    }
    p->deleteLater();
    onProcessExit(code, executable);
  });
  waitForHealthyServer().detach();
}

Task<void> PosServerManager::importDemoShopIfUnconfigured() {
  // A running server caches its configuration, so the tool never writes under one of ours.
  if (!cfg_.importDemoShop || isRunning_) co_return;
  const ServerExecutableLayout files = layout();
  if (!QFileInfo(files.setupTool).isExecutable() || !QFileInfo::exists(files.demoAccount)) {
    log(QString::fromUtf8("Demo shop not imported: the setup tool or the demo account record is missing."));
    co_return;
  }
  log(QString::fromUtf8("Importing the demo shop unless an account is configured..."));
  QPointer<QProcess> p = new QProcess(this);
  p->setProgram(files.setupTool);
  p->setArguments({QString::fromUtf8("--dir"), cfg_.appSupportDir, QString::fromUtf8("--if-unconfigured"),
                   QString::fromUtf8("--import"), files.demoAccount});
  p->setWorkingDirectory(cfg_.appSupportDir);
  p->setProcessChannelMode(QProcess::MergedChannels);
  Completer<bool> ended;  // true: the tool ran to its end; false: it could not be started
  connect(p, &QProcess::finished, this, [ended]() mutable { ended.complete(true); });
  connect(p, &QProcess::errorOccurred, this, [ended](QProcess::ProcessError e) mutable {
    if (e == QProcess::FailedToStart) ended.complete(false);
  });
  auto timedOut = std::make_shared<bool>(false);
  QTimer::singleShot(cfg_.setupWaitMs, p, [p, ended, timedOut] {
    if (ended.isCompleted()) return;
    *timedOut = true;
    p->kill();  // its `finished` completes the wait
  });
  p->start(QIODevice::ReadOnly);
  const bool ran = co_await ended.task();
  if (!p) co_return;
  const QString output = QString::fromUtf8(p->readAll()).trimmed();
  if (!output.isEmpty()) log(QString::fromUtf8("[POS Setup]: ") + output);
  if (!ran)
    log(QString::fromUtf8("Demo shop not imported: %1").arg(p->errorString()));
  else if (*timedOut)
    log(QString::fromUtf8("Demo shop not imported: the setup tool did not finish within %1 seconds.").arg(cfg_.setupWaitMs / 1000));
  else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
    log(QString::fromUtf8("Demo shop not imported: the setup tool ended with code %1.").arg(p->exitCode()));
  p->deleteLater();
}

void PosServerManager::pipeOutput(QProcess* p) {
  // Read everything the child writes, so that a full pipe never blocks it.
  auto outDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  connect(p, &QProcess::readyReadStandardOutput, p, [p, outDecoder] {
    const QString piece = (*outDecoder)(p->readAllStandardOutput());
    if (!piece.isEmpty()) DebugLog::write(QString::fromUtf8("[POS Server OUT]: ") + piece.trimmed());
  });
  connect(p, &QProcess::readyReadStandardError, p, [p, errDecoder] {
    const QString piece = (*errDecoder)(p->readAllStandardError());
    if (!piece.isEmpty()) DebugLog::write(QString::fromUtf8("[POS Server ERR]: ") + piece.trimmed());
  });
}

Task<void> PosServerManager::waitForHealthyServer() {
  QElapsedTimer t;
  t.start();
  while (!isStopping_ && t.elapsed() < cfg_.healthWaitMs) {
    const auto probed = co_await probe();
    if (probed.isOurs()) {
      completeReady();
      co_return;
    }
    // A server at work on its database before it serves (an upgrade, a recount of years of
    // orders) says so: it is waited for as long as it does.
    if (probed.isOursStarting()) {
      noteStarting(probed.activity);
      t.restart();
    }
    co_await delay(std::chrono::milliseconds(cfg_.healthPollMs));
  }
}

void PosServerManager::onProcessExit(int code, QString executable) {
  log(QString::fromUtf8("POS server exited with code: %1").arg(code));
  if (isStopping_ || crashRestartPending_) return;
  if (!ready_.isCompleted()) {
    // It ended before it ever answered: most often the port is taken.
    ++failedStarts_;
    const PortHolder holder = portHolder();
    if (holder.pid && !holder.ours) {
      reportForeignOwner(holder);
      return;
    }
  }
  crashRestartPending_ = true;
  // A server that had answered is gone: the till says so until one answers again.
  if (ready_.isCompleted()) setReconnecting(true);
  // 3 s after a crash; a server that keeps failing before it answers waits twice as long each time.
  qint64 pause = cfg_.crashRestartMs;
  for (int i = 1; i < failedStarts_ && pause < cfg_.maxRestartPauseMs; ++i) pause *= 2;
  pause = std::min<qint64>(pause, std::max(cfg_.maxRestartPauseMs, cfg_.crashRestartMs));
  log(QString::fromUtf8("POS server crashed unexpectedly. Attempting to restart in %1 seconds...").arg(pause / 1000));
  QTimer::singleShot(int(pause), Qt::PreciseTimer, this, [this, executable] {
    crashRestartPending_ = false;
    if (!isStopping_) startServer(executable).detach();
  });
}

void PosServerManager::noteStarting(const QString& activity) {
  lastStartingSign_.restart();
  if (activity == startingActivity_) return;
  startingActivity_ = activity;
  log(QString::fromUtf8("POS server is still starting: %1").arg(activity));
}

void PosServerManager::ensureHealthMonitorRunning() {
  if (monitorRunning_) return;
  monitorRunning_ = true;
  monitorHealth().detach();
}

Task<void> PosServerManager::monitorHealth() {
  co_await delay(std::chrono::milliseconds(cfg_.monitorFirstMs));
  for (;;) {
    if (isStopping_) {
      // A stop (local backup or restore) is in force: skip this check and keep watching.
      log(QString::fromUtf8("POS server health check skipped while the server is stopped."));
    } else if (isRunning_ || usingExternal_) {
      const HealthInfo h = co_await probe();
      if (h.isOurs()) {
        completeReady();
      } else if (h.isOursStarting()) {
        // Still at work on its database: a restart would only start that work over.
        noteStarting(h.activity);
      } else {
        log(QString::fromUtf8("POS server health check failed."));
        QString firstError, secondError;
        try {
          co_await restartServer();
        } catch (const std::exception& e) {
          firstError = errorText(e);
        }
        if (!firstError.isEmpty()) {
          log(QString::fromUtf8("POS server health check ping failed: %1").arg(firstError));
          try {
            co_await restartServer();
          } catch (const std::exception& e) {
            secondError = errorText(e);
          }
        }
        if (!secondError.isEmpty()) {
          log(QString::fromUtf8("POS server health monitor stopped after two failed restarts: %1").arg(secondError));
          monitorRunning_ = false;  // a later start attempt starts a new monitor
          co_return;
        }
      }
    }
    co_await delay(std::chrono::milliseconds(cfg_.monitorEveryMs));
  }
}

Task<void> PosServerManager::restartServer() {
  if (isRestarting_) co_return;
  isRestarting_ = true;
  // Only a server that had answered is being reconnected to; one that never
  // answered is still a start that has not succeeded.
  if (ready_.isCompleted()) setReconnecting(true);
  log(QString::fromUtf8("Restarting POS Server..."));
  try {
    replaceReadyIfFired();
    co_await shutdown();
    co_await delay(std::chrono::milliseconds(cfg_.restartPauseMs));
    isStopping_ = false;
    co_await cleanupStaleServer();
    const QString exe = prepareServerExecutable();
    co_await startServer(exe);
  } catch (...) {
    isRestarting_ = false;
    throw;
  }
  isRestarting_ = false;
}

Task<void> PosServerManager::retryStart() {
  if (ready_.isCompleted() && (isRunning_ || usingExternal_)) co_return;
  if (isRunning_) {
    try {
      co_await restartServer();
    } catch (const std::exception& e) {
      reportFailure(QString::fromUtf8("Unable to restart the POS server: %1").arg(errorText(e)));
    }
    co_return;
  }
  co_await initializeAndStart(bundledServerVersion_);
}

Task<void> PosServerManager::waitUntilReady(int boundMs) {
  if (ready_.isCompleted()) co_return;
  if (!startupError_.isEmpty()) throw ServerStartException(startupError_);
  // Whichever comes first: readiness, a reported failure, or the bound, which
  // runs from the moment a server process is up (the running one, or the next
  // one started). A start that never gets that far ends at the bound plus the
  // longest local step, the setup tool's.
  auto* scope = new QObject(this);
  Completer<int> outcome;
  ready_.task().onDone([outcome]() mutable { outcome.complete(0); });
  connect(this, &PosServerManager::startFailed, scope, [outcome]() mutable { outcome.complete(1); });
  // A server still at work on its database (an upgrade, a recount) keeps saying so: the wait
  // goes on for as long as it does.
  auto* bound = new QTimer(scope);
  bound->setSingleShot(true);
  connect(bound, &QTimer::timeout, scope, [this, bound, boundMs, outcome]() mutable {
    if (lastStartingSign_.isValid() && lastStartingSign_.elapsed() < boundMs) {
      bound->start(boundMs);
      return;
    }
    outcome.complete(2);
  });
  auto boundFromNow = [bound, boundMs] { bound->start(boundMs); };
  if (isRunning_ && !isStopping_ && !isRestarting_) boundFromNow();
  else connect(this, &PosServerManager::processStarted, scope, boundFromNow, Qt::SingleShotConnection);
  QTimer::singleShot(boundMs + cfg_.setupWaitMs, scope, [bound, outcome]() mutable {
    if (!bound->isActive()) outcome.complete(2);
  });
  const int result = co_await outcome.task();
  scope->deleteLater();
  if (result == 1) throw ServerStartException(startupError_);
  if (result == 2) {
    QString message = QString::fromUtf8("Local POS server is unavailable.");
    // Named as it is now: a holder noted earlier may have gone meanwhile.
    const PortHolder holder = portHolder();
    if (holder.pid && !holder.ours && !(process_ && process_->processId() == *holder.pid))
      message += u' ' + foreignOwnerMessage(holder);
    throw ServerUnavailable(message);
  }
}

Task<void> PosServerManager::shutdown() {
  isStopping_ = true;
  if (usingExternal_) {
    usingExternal_ = false;
    const std::optional<PortHolder> adopted = std::exchange(adopted_, std::nullopt);
    // An adopted server is ours (our executable) and is stopped like one started
    // here; only while it still runs that executable, and never this process itself.
    if (adopted && adopted->pid && adopted->executable && *adopted->pid != QCoreApplication::applicationPid()) {
      log(QString::fromUtf8("Shutting down adopted POS server (PID: %1)...").arg(*adopted->pid));
      co_await cfg_.tools->terminate(*adopted->pid, *adopted->executable, cfg_.terminateGraceMs);
    }
    co_return;
  }
  if (isRunning_ && process_) {
    QPointer<QProcess> p = process_;
    log(QString::fromUtf8("Shutting down POS server (PID: %1)...").arg(p->processId()));
    p->terminate();
    bool exited = p->state() == QProcess::NotRunning;
    if (!exited) exited = co_await waitForSignal(p.data(), &QProcess::finished, cfg_.terminateGraceMs);
    if (!exited && p && p->state() != QProcess::NotRunning) {
      log(QString::fromUtf8("Force killing POS server..."));
      p->kill();
      exited = co_await waitForSignal(p.data(), &QProcess::finished, cfg_.killWaitMs);
      if (!exited && p && p->state() != QProcess::NotRunning) log(QString::fromUtf8("POS server did not exit after SIGKILL."));
    }
    isRunning_ = false;
    process_ = nullptr;
  }
}

void PosServerManager::shutdownInBackground() { shutdown().detach(); }

Task<void> PosServerManager::cleanupStaleServer() {
  const auto probed = co_await probe();
  // A healthy server of ours is adopted, never ended; nor is one still at work on its database.
  if (probed.isOurs() || probed.isOursStarting()) co_return;
  const auto pid = cfg_.tools->findListeningPid(cfg_.port);
  if (!pid) co_return;
  if (process_ && process_->processId() == *pid) co_return;
  const auto exe = cfg_.tools->executablePath(*pid);
  if (exe && *exe == ownExecutable() && *pid != QCoreApplication::applicationPid()) {
    log(QString::fromUtf8("Port %1 is occupied by stale %2 (PID: %3). Terminating before restart.").arg(cfg_.port).arg(*exe).arg(*pid));
    co_await terminateStale(*pid, *exe);
    co_return;
  }
  const QString image = exe.value_or(QString::fromUtf8("unknown"));
  log(QString::fromUtf8("Port %1 is owned by PID %2 (%3); not terminating.").arg(cfg_.port).arg(*pid).arg(image));
  portOwnerNote_ = QString::fromUtf8("Port %1 is held by another program (PID %2, %3).").arg(cfg_.port).arg(*pid).arg(image);
}

Task<void> PosServerManager::terminateStale(qint64 pid, QString exe) {
  co_await cfg_.tools->terminate(pid, exe, cfg_.terminateGraceMs);
  for (int i = 0; i < cfg_.staleChecks; ++i) {
    co_await delay(std::chrono::milliseconds(cfg_.staleCheckMs));
    const auto now = cfg_.tools->findListeningPid(cfg_.port);
    if (!now || *now != pid) co_return;
  }
  log(QString::fromUtf8("PID %1 still appears to own port %2 after termination.").arg(pid).arg(cfg_.port));
}

}  // namespace rv
