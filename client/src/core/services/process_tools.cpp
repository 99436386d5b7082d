/*
 * Finds out from the proc file system which process listens on a port and which executable it
 * runs, and ends such a process. The port leads to socket inodes in the TCP tables, and an inode
 * leads to the process whose open descriptors link to it. Since a process id can be reused,
 * `terminate` compares the executable before each signal it sends.
 */
#include "services/process_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "utils/debug_log.h"

namespace rv {

// Addresses and ports are hexadecimal here: port 3171 appears as 0C63, as in "0100007F:0C63". The
// address is not compared, so a listener on any interface matches. The heading line is skipped
// because its first field has no colon.
QList<quint64> listeningInodes(const QString& text, int port) {
  // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode"
  static const QRegularExpression kSpace(QString::fromUtf8("\\s+"));
  QList<quint64> out;
  for (const QString& raw : text.split(u'\n')) {
    const QStringList f = raw.trimmed().split(kSpace, Qt::SkipEmptyParts);
    if (f.size() < 10 || !f[0].endsWith(u':')) continue;
    const qsizetype colon = f[1].lastIndexOf(u':');
    if (colon < 0) continue;
    bool ok = false;
    const int localPort = f[1].mid(colon + 1).toInt(&ok, 16);
    if (!ok || localPort != port) continue;
    if (f[3].compare(u"0A", Qt::CaseInsensitive) != 0) continue;  // TCP_LISTEN
    const quint64 inode = f[9].toULongLong(&ok, 10);
    if (!ok || inode == 0) continue;
    out.append(inode);
  }
  return out;
}

// Linux adds this suffix once the running file was removed or replaced; without it, the process
// still matches its original path.
QString normalizeExePath(const QString& link) {
  static const QString kDeleted = QString::fromUtf8(" (deleted)");
  return link.endsWith(kDeleted) ? link.left(link.size() - kDeleted.size()) : link;
}

// None does not prove that the port is free: descriptors of another user's process may be
// unreadable.
std::optional<qint64> LinuxProcessTools::findListeningPid(int port) {
  QList<quint64> inodes;
  for (const char* name : {"net/tcp", "net/tcp6"}) {
    QFile f(proc_ + u'/' + QLatin1String(name));
    if (f.open(QIODevice::ReadOnly)) inodes += listeningInodes(QString::fromLatin1(f.readAll()), port);
  }
  if (inodes.isEmpty()) return std::nullopt;
  QStringList targets;
  for (quint64 i : inodes) targets << QString::fromUtf8("socket:[%1]").arg(i);
  const QStringList pids = QDir(proc_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& p : pids) {
    bool ok = false;
    const qint64 pid = p.toLongLong(&ok);
    if (!ok) continue;
    const QDir fdDir(proc_ + u'/' + p + QString::fromUtf8("/fd"));
    // Socket links point to no real file, and Qt lists such entries only with the System filter.
    for (const QString& fd : fdDir.entryList(QDir::System | QDir::NoDotAndDotDot)) {
      const QByteArray link = fdDir.filePath(fd).toLocal8Bit();
      char buf[64];
      const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
      if (n > 0 && targets.contains(QString::fromLatin1(buf, int(n)))) return pid;
    }
  }
  return std::nullopt;
}

std::optional<QString> LinuxProcessTools::executablePath(qint64 pid) {
  const QByteArray link = QString::fromUtf8("%1/%2/exe").arg(proc_).arg(pid).toLocal8Bit();
  char buf[4096];
  const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return normalizeExePath(QString::fromLocal8Bit(buf, int(n)));
}

bool LinuxProcessTools::alive(qint64 pid) {
  // Signal 0 only tests for existence; EPERM means the process exists but belongs to someone else.
  if (::kill(pid_t(pid), 0) != 0) return errno == EPERM;
  // A zombie has ended already; only its parent can reap it.
  QFile stat(QString::fromUtf8("%1/%2/stat").arg(proc_).arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray s = stat.readAll();
    // The command name may itself contain spaces or parentheses, so the state letter is found
    // after the last one: "12 (a) b) Z" gives Z.
    const qsizetype close = s.lastIndexOf(')');
    if (close > 0 && close + 2 < s.size() && s[close + 2] == 'Z') return false;
  }
  return true;
}

bool LinuxProcessTools::runs(qint64 pid, const QString& exe) { return executablePath(pid).value_or(QString()) == exe; }

Task<void> LinuxProcessTools::terminate(qint64 pid, QString expectedExe, int graceMs) {
  if (!runs(pid, expectedExe)) co_return;
  if (::kill(pid_t(pid), SIGTERM) != 0) {
    DebugLog::write(QString::fromUtf8("Failed to terminate PID %1: %2").arg(pid).arg(QString::fromLocal8Bit(strerror(errno))));
    co_return;
  }
  // With a grace of 3000 ms this makes up to 30 pauses and ends early once the process is gone.
  for (int waited = 0; waited < graceMs && alive(pid); waited += 100) co_await delay(std::chrono::milliseconds(100));
  // The id may have passed to another program during the wait, so the executable is checked again
  // before the kill.
  if (alive(pid) && runs(pid, expectedExe)) {
    ::kill(pid_t(pid), SIGKILL);
    for (int waited = 0; waited < 2000 && alive(pid); waited += 100) co_await delay(std::chrono::milliseconds(100));
  }
}

}  // namespace rv
