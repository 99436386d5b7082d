#pragma once
// Waiting for a window's next frame, for the benchmarks that time a screen
// until it is on screen and for the tests of that wait. Header only.
#include <QQuickWindow>

#include <atomic>
#include <memory>

#include "test_support.h"

namespace rv::test {

// Waits until the window has put a frame on screen that was asked for after
// this call began. The frame is asked for: a window whose last change is on
// screen already draws nothing more by itself, and a wait for "its next frame"
// then lasts until its limit (a report that was ready a frame early waited a
// minute so).
inline bool waitForNextFrame(QQuickWindow* window, int timeoutMs = kLeastWaitMs) {
  auto drawn = std::make_shared<std::atomic_bool>(false);
  // The frame is swapped on the render thread where there is one.
  const QMetaObject::Connection watch = QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [drawn] { *drawn = true; }, Qt::DirectConnection);
  window->update();
  const bool done = spinUntil([&] { return drawn->load(); }, timeoutMs);
  QObject::disconnect(watch);
  return done;
}

}  // namespace rv::test
