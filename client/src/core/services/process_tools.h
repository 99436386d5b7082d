#pragma once
// What the supervisor needs to know about other processes: who listens on a
// port, which executable a process runs, and ending a process. The Linux
// implementation reads /proc and uses signals (SIGTERM, then SIGKILL).
#include <QList>
#include <QString>

#include <optional>

#include "utils/task.h"

namespace rv {

// Socket inodes in LISTEN state on `port`, from the text of /proc/net/tcp or /proc/net/tcp6.
// Lines that are malformed, in another state or on another port are passed over.
QList<quint64> listeningInodes(const QString& procNetTcpText, int port);

// The path of an executable as /proc/<pid>/exe shows it, without the " (deleted)"
// that Linux appends when the file was replaced since the process started.
QString normalizeExePath(const QString& link);

class ProcessTools {
 public:
  virtual ~ProcessTools() = default;
  // The PID listening on the TCP port (IPv4 or IPv6), or none.
  virtual std::optional<qint64> findListeningPid(int port) = 0;
  // The executable a process runs, or none when it cannot be read.
  virtual std::optional<QString> executablePath(qint64 pid) = 0;
  // Asks the process to end, waits up to `graceMs`, then kills it. Each signal is
  // sent only while the process still runs `expectedExe` (a PID can be reused).
  virtual Task<void> terminate(qint64 pid, QString expectedExe, int graceMs) = 0;
};

class LinuxProcessTools : public ProcessTools {
 public:
  explicit LinuxProcessTools(QString procRoot = QStringLiteral("/proc")) : proc_(std::move(procRoot)) {}
  std::optional<qint64> findListeningPid(int port) override;
  std::optional<QString> executablePath(qint64 pid) override;
  Task<void> terminate(qint64 pid, QString expectedExe, int graceMs) override;

 private:
  bool alive(qint64 pid);
  bool runs(qint64 pid, const QString& exe);  // the process still runs that executable
  QString proc_;
};

}  // namespace rv
