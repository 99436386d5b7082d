#pragma once
// Asynchronous steps on the UI event loop, written as C++20 coroutines.
//
// A `Task<T>` starts at once (like a promise): the code before its first
// co_await runs in the caller. It may be awaited by any number of coroutines
// (the shared token refresh relies on that) and carries either a value or an
// exception. Waiters are resumed through the event loop, never inline, so a
// completing step cannot re-enter its waiters.
//
// Lifetime rule (the one pattern for requests that outlive their view): a
// coroutine that is a member function of a QObject remembers that object.
// When it is about to resume and the object is gone, its frame is destroyed
// instead and its task fails with `TaskAbandoned`. Late answers for a closed
// view or a destroyed service are thereby dropped, not delivered into freed
// memory. Views that may start overlapping loads add a generation counter.
//
// Compiler rule (g++ 12, which builds the client): an await in the condition
// of an if, a while or a switch resumes an overwritten frame, and a temporary
// of a `?:` operand, a closure or a braced aggregate in the same
// full-expression as an await is destroyed twice. Await into a variable in a
// statement of its own and test the variable; make such values in statements
// of their own: `const bool fresh = co_await refresh(); if (fresh && ok) ...`,
// `const QString name = a ? b : c; co_await f(name);`. The build refuses these
// shapes with file and line (tools/coroutine_shape_check.cpp), and
// tests/coroutines runs every shape the client uses, and the refused ones,
// under AddressSanitizer in every test run.
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace rv {

// The owner of a suspended coroutine went away before it could resume.
class TaskAbandoned : public std::exception {
 public:
  const char* what() const noexcept override { return "task abandoned"; }
};

namespace detail {

// Queues a call on the application's event loop.
void Post(std::function<void()> fn);

struct StateBase {
  bool done = false;
  bool observed = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> waiters;
  void Finish() {
    done = true;
    auto w = std::move(waiters);
    waiters.clear();
    for (auto& f : w) Post(std::move(f));
  }
  ~StateBase();  // reports failures that nobody awaited
};

template <class T>
struct State : StateBase {
  std::optional<T> value;
};
template <>
struct State<void> : StateBase {};

struct PromiseBase {
  QPointer<QObject> owner;
  bool hasOwner = false;
  PromiseBase() = default;
  // Called with the coroutine's parameters; for member functions the first is *this.
  template <class Self, class... Args>
  explicit PromiseBase(Self& self, Args&...) {
    if constexpr (std::is_base_of_v<QObject, std::remove_cvref_t<Self>>) {
      owner = const_cast<std::remove_cvref_t<Self>*>(&self);
      hasOwner = true;
    }
  }
  bool OwnerGone() const { return hasOwner && owner.isNull(); }
  virtual void Abandon() = 0;
  virtual ~PromiseBase() = default;
};

// Resumes a suspended coroutine unless its owner is gone.
template <class P>
void ResumeGuarded(std::coroutine_handle<P> h) {
  if constexpr (std::is_base_of_v<PromiseBase, P>) {
    if (h.promise().OwnerGone()) {
      h.promise().Abandon();
      h.destroy();
      return;
    }
  }
  h.resume();
}

}  // namespace detail

template <class T = void>
class Task;

namespace detail {

template <class T>
struct TaskPromise : PromiseBase {
  std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
  using PromiseBase::PromiseBase;
  Task<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() {
    state->error = std::current_exception();
    state->Finish();
  }
  void Abandon() override {
    if (state->done) return;
    state->error = std::make_exception_ptr(TaskAbandoned());
    state->observed = true;
    state->Finish();
  }
};

template <class T>
struct ValuePromise : TaskPromise<T> {
  using TaskPromise<T>::TaskPromise;
  template <class U>
  void return_value(U&& v) {
    this->state->value.emplace(std::forward<U>(v));
    this->state->Finish();
  }
};
struct VoidPromise : TaskPromise<void> {
  using TaskPromise<void>::TaskPromise;
  void return_void() { state->Finish(); }
};

}  // namespace detail

template <class T>
class Task {
 public:
  using promise_type = std::conditional_t<std::is_void_v<T>, detail::VoidPromise, detail::ValuePromise<T>>;
  using StatePtr = std::shared_ptr<detail::State<T>>;

  Task() = default;
  explicit Task(StatePtr s) : state_(std::move(s)) {}

  bool valid() const { return bool(state_); }
  bool isDone() const { return state_ && state_->done; }
  bool hasFailed() const { return state_ && state_->done && state_->error; }
  const StatePtr& state() const { return state_; }

  bool await_ready() const noexcept { return state_->done; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    state_->waiters.push_back([h] { detail::ResumeGuarded(h); });
  }
  T await_resume() const {
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }

  // Runs `fn` on the event loop once the task has ended (value or failure).
  void onDone(std::function<void()> fn) const {
    if (state_->done) detail::Post(std::move(fn));
    else state_->waiters.push_back(std::move(fn));
  }
  // For callers that only start the task: marks a failure as seen.
  void detach() const {
    onDone([s = state_] { s->observed = true; });
  }

  // A task that has already ended.
  static Task Ready()
    requires std::is_void_v<T>
  {
    auto s = std::make_shared<detail::State<T>>();
    s->done = true;
    return Task(s);
  }
  template <class U>
  static Task Ready(U&& v)
    requires(!std::is_void_v<T>)
  {
    auto s = std::make_shared<detail::State<T>>();
    s->value.emplace(std::forward<U>(v));
    s->done = true;
    return Task(s);
  }

 private:
  StatePtr state_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  return Task<T>(state);
}
}  // namespace detail

// A task completed from outside (a one-shot signal): `Completer<void> ready; co_await ready.task();`.
template <class T = void>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::State<T>>()) {}
  Task<T> task() const { return Task<T>(state_); }
  bool isCompleted() const { return state_->done; }
  void complete()
    requires std::is_void_v<T>
  {
    if (!state_->done) state_->Finish();
  }
  template <class U>
  void complete(U&& v)
    requires(!std::is_void_v<T>)
  {
    if (state_->done) return;
    state_->value.emplace(std::forward<U>(v));
    state_->Finish();
  }
  void fail(std::exception_ptr e) {
    if (state_->done) return;
    state_->error = std::move(e);
    state_->Finish();
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

// Awaitable pause on the event loop.
struct Delay {
  int ms;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    ScheduleAfter(ms, [h] { detail::ResumeGuarded(h); });
  }
  void await_resume() const noexcept {}
  static void ScheduleAfter(int ms, std::function<void()> fn);
};
inline Delay delay(std::chrono::milliseconds d) { return Delay{int(d.count())}; }

// Waits until `sender` emits `signal` (true), the time-out passes or the sender is
// destroyed (false). A time-out below zero waits without limit.
template <class Obj, class Signal>
Task<bool> waitForSignal(Obj* sender, Signal signal, int timeoutMs);

// Awaitable: resumes when the object emits the signal (no time-out), e.g. a reply's `finished`.
template <class Obj, class Signal>
struct SignalAwaiter {
  Obj* sender;
  Signal signal;
  bool ready;
  bool await_ready() const noexcept { return ready; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    QObject::connect(sender, signal, sender, [h] { detail::ResumeGuarded(h); }, Qt::SingleShotConnection);
  }
  void await_resume() const noexcept {}
};
template <class Obj, class Signal>
SignalAwaiter<Obj, Signal> untilSignal(Obj* sender, Signal signal, bool alreadyDone = false) {
  return {sender, signal, alreadyDone};
}

namespace detail {
// Resolves a completer once: by signal, time-out or destruction of the sender.
class SignalWait : public QObject {
 public:
  explicit SignalWait(int timeoutMs);
  Completer<bool> done;
  void Finish(bool v);
};
}  // namespace detail

template <class Obj, class Signal>
Task<bool> waitForSignal(Obj* sender, Signal signal, int timeoutMs) {
  auto* w = new detail::SignalWait(timeoutMs);
  auto task = w->done.task();
  QObject::connect(sender, signal, w, [w] { w->Finish(true); });
  QObject::connect(sender, &QObject::destroyed, w, [w] { w->Finish(false); });
  return task;
}

}  // namespace rv
