/*
 * Keeps the newest lines in a queue and copies each to the logging category. One mutex guards both
 * the queue and the echo switch.
 */
#include "utils/debug_log.h"

#include <QLoggingCategory>
#include <QMutex>

#include <deque>

namespace rv {
namespace {

Q_LOGGING_CATEGORY(lcRavelto, "ravelto")

constexpr size_t kKeep = 2000;
QMutex gMutex;
std::deque<QString> gLines;
bool gEcho = true;

}  // namespace

void DebugLog::write(const QString& line) {
  {
    QMutexLocker lock(&gMutex);
    gLines.push_back(line);
    while (gLines.size() > kKeep) gLines.pop_front();
    if (!gEcho) return;
  }
  // Runs after the lock is released: a Qt message handler that called back into this class would
  // otherwise deadlock on the mutex.
  qCInfo(lcRavelto).noquote() << line;
}

QStringList DebugLog::recent() {
  QMutexLocker lock(&gMutex);
  // Copied under the lock, so the caller holds a snapshot.
  return QStringList(gLines.begin(), gLines.end());
}

bool DebugLog::contains(const QString& fragment) {
  QMutexLocker lock(&gMutex);
  for (const auto& l : gLines)
    if (l.contains(fragment)) return true;
  return false;
}

void DebugLog::clear() {
  QMutexLocker lock(&gMutex);
  gLines.clear();
}

void DebugLog::setEcho(bool on) {
  QMutexLocker lock(&gMutex);
  gEcho = on;
}

}  // namespace rv
