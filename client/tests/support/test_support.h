#pragma once
// Shared helpers: run the event loop until a task ends, a temporary app-data
// folder with the boxes open, and the real server binary in a temporary folder
// (bare, or holding a shop imported by the setup tool).
//
// Bounds on waits are generous on purpose: the suite runs in parallel on small
// machines, and a wait ends as soon as its condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include "utils/task.h"

namespace rv::test {

// A free TCP port (bound once, then released), outside the range the kernel
// gives out by itself.
int freePort();

// Runs the event loop until `done` holds or the time is up; returns `done()`.
// The time is never less than kLeastWaitMs: a wait is for a condition, and its
// limit only catches a hang.
constexpr int kLeastWaitMs = 60000;
bool spinUntil(const std::function<bool()>& done, int timeoutMs = kLeastWaitMs);
void spinFor(int ms);

// Waits for a task and returns its value (rethrows its failure).
template <class T>
T await(Task<T> t, int timeoutMs = 60000) {
  if (!spinUntil([&] { return t.isDone(); }, timeoutMs)) throw std::runtime_error("task did not finish in time");
  return t.await_resume();  // rethrows the task's failure
}

// A temporary app-data folder: RAVELTO_APPDATA_DIR points at it and the boxes are open.
class TempAppData {
 public:
  explicit TempAppData(bool openBoxes = true);
  ~TempAppData();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

// Points the client's transport at a port (RAVELTO_SERVER_PORT).
void useServerPort(int port);

// The demo shop's account record that the server carries (account 1001,
// "Demo Cafe"; staff-owner PIN 1111, staff-manager 2222, staff-cashier 3333).
QJsonObject demoAccount();

// Runs the setup tool on a server folder; returns its exit code (output in *out).
int runSetup(const QString& dir, const QStringList& args, QByteArray* out = nullptr);

// The next ServerProcess tries this port first (as if another process took
// the port it found free before the server bound it).
void tryPortForNextServer(int port);

// Does the process hold a socket listening on the TCP port?
bool listensOn(qint64 pid, int port);

// The real server binary, started in its own temporary folder on a free port.
// A server that waits for health is the one answering on its port: when
// another process takes the port first, it starts again on a fresh one.
class ServerProcess {
 public:
  explicit ServerProcess(bool waitHealthy = true);
  // A configured shop: the setup tool imports `account` into the folder first.
  explicit ServerProcess(const QJsonObject& account, bool waitHealthy = true);
  // The same, with more setup arguments (given with the import) and more of the server's environment.
  ServerProcess(const QJsonObject& account, const QStringList& setupArgs, const QMap<QString, QString>& environment);
  ~ServerProcess();
  int port() const { return port_; }
  qint64 pid() const { return proc_.processId(); }
  QString dir() const { return dir_.path(); }
  // True once this server answers on its port; false when it ended or the time is up.
  bool waitHealthy(int timeoutMs = 60000);
  void stop();
  // Stops the server and starts it again on the same folder (on a new port).
  void restart();
  QProcess& process() { return proc_; }

 private:
  void start(bool waitHealthy);
  void launch();
  void importAndStart(const QJsonObject& account, const QStringList& setupArgs, bool waitHealthy);
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
  QMap<QString, QString> environment_;
};

// Does GET /health on the port answer with status 200?
bool healthAnswers(int port);

// One request to a local server: the status (0 when nothing answered) and the JSON body.
struct HttpAnswer {
  int status = 0;
  QJsonObject body;
};
HttpAnswer httpGet(int port, const QString& path, const QString& bearer = {});

}  // namespace rv::test
