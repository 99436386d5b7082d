#pragma once
// Shared helpers: run the event loop until a task ends, a temporary app-data
// folder with the boxes open, and the real server binary in a temporary folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include "utils/task.h"

namespace rv::test {

// A free TCP port on 127.0.0.1 (bound once, then released).
int freePort();

// Runs the event loop until `done` holds or the time is up; returns `done()`.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000);
void spinFor(int ms);

// Waits for a task and returns its value (rethrows its failure).
template <class T>
T await(Task<T> t, int timeoutMs = 20000) {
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

// The real server binary, started in its own temporary folder on a free port.
class ServerProcess {
 public:
  explicit ServerProcess(bool waitHealthy = true);
  ~ServerProcess();
  int port() const { return port_; }
  qint64 pid() const { return proc_.processId(); }
  QString dir() const { return dir_.path(); }
  bool waitHealthy(int timeoutMs = 15000);
  void stop();
  QProcess& process() { return proc_; }

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
};

// Is anything answering GET /health on the port (any status)?
bool healthAnswers(int port);

}  // namespace rv::test
