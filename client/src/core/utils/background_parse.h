#pragma once
// Parsing a large answer body off the UI thread, awaited as a coroutine step.
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include "utils/task.h"

namespace rv {

// Bodies from this many characters on are parsed on a worker thread.
inline constexpr int kBackgroundParseThreshold = 262144;

namespace detail {
template <class R>
Task<R> awaitFuture(QFuture<R> f) {
  auto* watcher = new QFutureWatcher<R>();
  watcher->setFuture(f);
  co_await untilSignal(watcher, &QFutureWatcher<R>::finished, watcher->isFinished());
  watcher->deleteLater();
  co_return f.result();  // rethrows the parser's failure
}
}  // namespace detail

// Runs `parser` on `text`, on a short-lived worker thread from kBackgroundParseThreshold characters on.
template <class F>
auto parseInBackground(F parser, QString text) -> Task<decltype(parser(text))> {
  using R = decltype(parser(text));
  if (text.size() < kBackgroundParseThreshold) co_return parser(text);
  // The closure stays out of the awaited expression (the compiler rule in utils/task.h).
  QFuture<R> parsing = QtConcurrent::run([parser, text] { return parser(text); });
  co_return co_await detail::awaitFuture<R>(parsing);
}

}  // namespace rv
