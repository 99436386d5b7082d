#pragma once
// Owns the local server process: puts the executable in place, starts it,
// notices when it first answers as healthy, watches its health, restarts it
// after a crash or failed check, clears away a stale copy of itself that
// still holds the port, and stops it on close or for a local backup/restore.
//
// A server already answering on the port is adopted only when its /health
// names our service ("ravelto-pos") and the process holding the port runs
// this client's own copy of the server (its application-support folder):
// a server of another folder would show another shop. Anything else is a
// foreign port owner, reported through `startupError` (naming the process
// that holds the port now) and never ended; while it holds the port nothing
// is started, and the supervisor starts the server by itself once the port
// is free. An adopted server is stopped on close like one started here.
//
// The server started here dies with the client, even when the client is
// killed: the child asks the kernel for a signal when its parent ends.
// Servers that keep exiting before they answer are restarted with growing
// pauses, not every few seconds forever. When the server cannot be put in
// place or started, `startFailed` tells the start screen at once.
//
// With `importDemoShop` (RAVELTO_DEMO_SHOP=1, set by ./run.sh), a start puts
// the demo shop into a server folder that has no account yet, so staff can
// sign in without a cloud account; the product without it imports nothing.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "services/pos_server_service.h"
#include "services/process_tools.h"
#include "services/server_executable.h"
#include "utils/errors.h"
#include "utils/task.h"

class QNetworkAccessManager;
class QProcess;

namespace rv {

// A server that was started but did not answer as healthy in the time given.
class ServerUnavailable : public ServerStartException {
 public:
  using ServerStartException::ServerStartException;
};

struct SupervisorConfig {
  int port = 3171;
  QString appSupportDir;  // working directory of the server; holds the executable and ./data
  QString assetsDir;      // holds bin/ravelto-pos-server
  int probeTimeoutMs = 5000;
  int healthWaitMs = 8000;
  int healthPollMs = 200;
  int monitorFirstMs = 10000;
  int monitorEveryMs = 30000;
  int crashRestartMs = 3000;
  int restartPauseMs = 2000;
  int terminateGraceMs = 3000;
  int killWaitMs = 2000;
  int staleChecks = 10;
  int staleCheckMs = 300;
  int portWatchMs = 2000;        // how often a port held by another program is looked at
  int maxRestartPauseMs = 60000;  // the longest pause between restarts of a server that keeps failing
  // The executable whose servers are ours to adopt; empty: the copy in appSupportDir.
  QString ownExecutable;
  bool importDemoShop = false;  // run the setup tool with the demo record before a start
  int setupWaitMs = 60000;      // bound on one run of the setup tool
  std::shared_ptr<ProcessTools> tools = std::make_shared<LinuxProcessTools>();
  // The product's values from ClientSettings.
  static SupervisorConfig fromSettings();
};

class PosServerManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
  // A server that had answered went away (it crashed, or stopped answering
  // and is being restarted): true until it answers again.
  Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
 public:
  // The program's supervisor (made with SupervisorConfig::fromSettings()) belongs to its application services.
  explicit PosServerManager(SupervisorConfig config, QObject* parent = nullptr);
  ~PosServerManager() override;

  // One start attempt; completes before the server is ready. Never raises.
  Task<void> initializeAndStart(QString bundledServerVersion = QStringLiteral("dev"));
  // Completes when the server is first seen healthy after the latest start.
  Task<void> serverReady() const { return ready_.task(); }
  // Waits for readiness; raises ServerStartException when the start failed,
  // and ServerUnavailable when the server's process has been up for `boundMs`
  // without answering. The time to put the executable in place and import the
  // demo shop before that is not counted (each of those steps is bounded).
  Task<void> waitUntilReady(int boundMs);
  // A new start after a failure shown to the user: restarts an owned process
  // that never became healthy, or runs a fresh start attempt.
  Task<void> retryStart();
  // The demo-shop step of a start, run between putting the executable in place
  // and starting it: with `importDemoShop`, and while no server of ours runs,
  // runs `ravelto-pos-setup --dir <folder> --if-unconfigured --import
  // <demo record>` in the server's folder and waits for it (bounded). Never
  // raises: a failure is logged and the server starts without the demo shop.
  Task<void> importDemoShopIfUnconfigured();
  // Stops the owned process, or the adopted server (SIGTERM, then SIGKILL).
  Task<void> shutdown();
  // Starts `shutdown`; the terminate request has been sent when this returns.
  void shutdownInBackground();

  const QString& startupError() const { return startupError_; }
  bool isRunning() const { return isRunning_; }
  bool usingExternalServer() const { return usingExternal_; }
  bool isStopping() const { return isStopping_; }
  bool reconnecting() const { return reconnecting_; }
  qint64 processId() const;
  const SupervisorConfig& config() const { return cfg_; }
  QString executablePath() const { return layout().executable; }
  // Exits in a row of servers that never became healthy.
  int failedStarts() const { return failedStarts_; }
  bool watchingPort() const { return portWatchRunning_; }

  // Who holds the port, as far as /proc tells.
  struct PortHolder {
    std::optional<qint64> pid;
    std::optional<QString> executable;
    bool ours = false;  // runs this client's own server executable
  };
  PortHolder portHolder() const;
  // The health of whatever answers on the supervised port; never raises.
  Task<HealthInfo> probeHealth(int timeoutMs);

 signals:
  void startupErrorChanged();
  void startFailed(const QString& message);
  // A server process was started (it has not answered yet).
  void processStarted();
  void serverBecameReady();
  void reconnectingChanged();

 private:
  ServerExecutableLayout layout() const;
  Task<HealthInfo> probe();
  Task<void> startServer(QString executable);
  Task<void> waitForHealthyServer();
  void completeReady();
  void replaceReadyIfFired();
  QString prepareServerExecutable();
  Task<void> cleanupStaleServer();
  Task<void> terminateStale(qint64 pid, QString exe);
  void ensureHealthMonitorRunning();
  Task<void> monitorHealth();
  // Logs what a starting server says it is doing, once each time that changes.
  void noteStarting(const QString& activity);
  Task<void> restartServer();
  void onProcessExit(int code, QString executable);
  void reportFailure(const QString& message);
  void pipeOutput(QProcess* p);
  QString ownExecutable() const;
  QString foreignOwnerMessage(const PortHolder& holder) const;
  // Reports the foreign holder and starts watching the port until it is free.
  void reportForeignOwner(const PortHolder& holder);
  Task<void> watchPort();

  SupervisorConfig cfg_;
  QPointer<QProcess> process_;
  bool isRunning_ = false;
  bool isStopping_ = false;
  bool isRestarting_ = false;
  bool reconnecting_ = false;
  void setReconnecting(bool on);
  bool crashRestartPending_ = false;
  bool monitorRunning_ = false;
  bool usingExternal_ = false;
  QString bundledServerVersion_ = QStringLiteral("dev");
  Completer<void> ready_;
  QString startupError_;
  QString portOwnerNote_;
  QString startingActivity_;  // what the starting server last said it was doing
  QElapsedTimer lastStartingSign_;  // since the server last said it was starting (invalid: never)
  int failedStarts_ = 0;
  bool portWatchRunning_ = false;
  std::optional<PortHolder> adopted_;
  // The health probes' own network access.
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace rv
