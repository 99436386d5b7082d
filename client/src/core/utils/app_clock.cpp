/*
 * Keeps one process-wide timer; sinceStart gives -1 until markStart has run, and a repeated
 * markStart restarts the count.
 */
#include "utils/app_clock.h"

#include <QElapsedTimer>

namespace rv {
namespace {
QElapsedTimer& timer() {
  static QElapsedTimer t;
  return t;
}
}  // namespace

void AppClock::markStart() { timer().start(); }
qint64 AppClock::sinceStart() { return timer().isValid() ? timer().elapsed() : -1; }

}  // namespace rv
