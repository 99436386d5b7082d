/*
 * Puts calls and timers on the application object's event loop, and logs a task's failure if
 * nobody observed it before its shared state died.
 */
#include "utils/task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "utils/debug_log.h"

namespace rv {
namespace detail {

void Post(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) return;  // the process is ending: nothing will run any more
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

StateBase::~StateBase() {
  // Rethrowing is the way to read an exception_ptr; both handlers keep the exception from leaving
  // the destructor.
  if (error && !observed) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      DebugLog::write(QStringLiteral("Unobserved task failure: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
      DebugLog::write(QStringLiteral("Unobserved task failure"));
    }
  }
}

SignalWait::SignalWait(int timeoutMs) {
  if (timeoutMs >= 0) QTimer::singleShot(timeoutMs, this, [this] { Finish(false); });
}

void SignalWait::Finish(bool v) {
  if (done.isCompleted()) return;
  done.complete(v);
  // Deferred because this can run inside a callback on this very object.
  deleteLater();
}

}  // namespace detail

void Delay::ScheduleAfter(int ms, std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QTimer::singleShot(ms < 0 ? 0 : ms, app, std::move(fn));
}

}  // namespace rv
