// Every shape of coroutine the client is written in, run on the client's own
// task type under AddressSanitizer (this program is always built with it, at
// -O0 and at -O2): a compiler that lays a frame out wrongly resumes freed or
// overwritten memory, or destroys a temporary twice, and the sanitizer stops
// the run naming the shape. Values that cross a suspension are checked too,
// and heap-held text (std::string, whose double release the sanitizer sees)
// is used where a temporary's lifetime is at stake.
//
// The shapes the client may be written in come first, a suite per group (a
// crash ends only its own suite). Then the shapes the build refuses for g++
// 12 (client/tools/coroutine_shape_check.cpp): under g++ 12 each must still
// break, which is why the build refuses it (the day a compiler builds them
// soundly, these fail and the refusal can go); under any other compiler they
// must simply work.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "utils/task.h"

using namespace rv;

namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
constexpr bool kRefusedShapesBreak = true;
#else
constexpr bool kRefusedShapesBreak = false;
#endif

// Runs the event loop until `done` holds (a hang ends the wait after 20 s).
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

template <class T>
T finish(Task<T> task) {
  EXPECT_TRUE(spinUntil([&] { return task.isDone(); })) << "the task never ended";
  return task.await_resume();
}

const std::string kLong(80, 'x');  // longer than any string kept inline

// Steps that end at once and steps that suspend first (resumed by the event loop).
Task<bool> readyBool(bool v) { co_return v; }
Task<bool> laterBool(bool v) {
  co_await delay(std::chrono::milliseconds(1));
  co_return v;
}
Task<int> laterInt(int v) {
  co_await delay(std::chrono::milliseconds(1));
  co_return v;
}
Task<std::string> laterText(std::string v) {
  co_await delay(std::chrono::milliseconds(1));
  co_return v;
}
Task<void> later() { co_await delay(std::chrono::milliseconds(1)); }
Task<std::optional<std::string>> laterMaybe(std::optional<std::string> v) {
  co_await delay(std::chrono::milliseconds(1));
  co_return v;
}
Task<std::pair<std::string, int>> laterPair() {
  co_await delay(std::chrono::milliseconds(1));
  co_return std::pair<std::string, int>(kLong, 7);
}
Task<int> laterFailure() {
  co_await delay(std::chrono::milliseconds(1));
  throw std::runtime_error("refused");
}
Task<int> lengthOf(std::string text) {
  const std::string back = co_await laterText(text);
  co_return int(back.size());
}
struct Line {
  std::string name;
  int quantity = 0;
};
Task<int> save(Line line) {
  co_await delay(std::chrono::milliseconds(1));
  co_return int(line.name.size()) + line.quantity;
}
Task<int> callAndNotify(Task<int> call, std::function<void()> notify) {
  const int v = co_await call;
  notify();
  co_return v;
}
std::string upper(std::string s) { return s + "!"; }

// ------------------------------------------------- shapes the client uses

TEST(CoroutineSequences, AwaitsInStatementsOfTheirOwn) {
  auto body = []() -> Task<std::string> {
    co_await later();
    const std::string text = co_await laterText(kLong);
    const int n = co_await laterInt(3);
    const bool flag = co_await readyBool(true);
    const auto [name, count] = co_await laterPair();
    co_return text + std::to_string(n) + (flag ? "y" : "n") + name + std::to_string(count);
  };
  EXPECT_EQ(finish(body()), kLong + "3y" + kLong + "7");
}

TEST(CoroutineSequences, StepsThatEndAtOnceReadyTasksAndReturnsOfAnAwait) {
  auto body = []() -> Task<int> {
    const bool a = co_await readyBool(true);
    const int b = co_await Task<int>::Ready(5);
    co_await Task<void>::Ready();
    if (!a) co_return -1;
    co_return co_await laterInt(b);
  };
  EXPECT_EQ(finish(body()), 5);
}

TEST(CoroutineSequences, AwaitsInLoopBodiesStoredTasksAndLambdaCoroutines) {
  std::optional<Task<int>> stored = laterInt(4);
  auto load = [](Task<int> task) -> Task<int> { co_return co_await task + 1; };
  auto body = [&]() -> Task<int> {
    int total = 0;
    for (int i = 0; i < 5; ++i) total += co_await laterInt(i);
    for (const std::string& name : std::vector<std::string>{"a", "b"}) {
      const std::string text = co_await laterText(name + kLong);
      total += int(text.size());
    }
    if (stored) total += co_await *stored;
    total += co_await load(laterInt(10));
    co_return total;
  };
  EXPECT_EQ(finish(body()), 10 + 2 * int(kLong.size() + 1) + 4 + 11);
}

// A value awaited into a variable in a statement of its own, then tested.
class Session : public QObject {
 public:
  bool signedIn = true;
  int refreshed = 0;
  Task<void> refreshWhenFresh() {
    const bool fresh = co_await readyBool(true);
    if (fresh && signedIn) co_await later();
    ++refreshed;
  }
  Task<void> pollUntilHealthy() {
    for (int probe = 0; probe < 5; ++probe) {
      const bool healthy = co_await laterBool(probe == 2);
      if (healthy) co_return;
    }
  }
};

TEST(CoroutineStatements, AValueAwaitedThenTested) {
  Session session;
  finish(session.refreshWhenFresh());
  finish(session.pollUntilHealthy());
  EXPECT_EQ(session.refreshed, 1);
  auto body = []() -> Task<int> {
    int n = 0;
    const std::optional<std::string> stored = co_await laterMaybe(kLong);
    if (stored) n += int(stored->size());
    const int chosen = co_await laterInt(2);
    switch (chosen) {
      case 2: n += 1; break;
      default: break;
    }
    co_return n;
  };
  EXPECT_EQ(finish(body()), int(kLong.size()) + 1);
}

TEST(CoroutineStatements, AwaitsBesideAndAndOr) {
  auto body = []() -> Task<int> {
    const bool both = co_await laterBool(true) && co_await laterBool(true);
    const bool either = co_await laterBool(false) || co_await laterBool(true);
    bool signedIn = true;
    signedIn = signedIn && co_await laterBool(true);
    co_return (both ? 1 : 0) + (either ? 2 : 0) + (signedIn ? 4 : 0);
  };
  EXPECT_EQ(finish(body()), 7);
}

TEST(CoroutineTemporaries, ArgumentsByValueAndCallResults) {
  auto body = []() -> Task<int> {
    const int a = co_await lengthOf(kLong + "!");
    const int b = co_await lengthOf(upper(kLong));
    const int c = co_await lengthOf(std::string(kLong));
    co_return a + b + c;
  };
  EXPECT_EQ(finish(body()), 3 * int(kLong.size()) + 2);
}

TEST(CoroutineTemporaries, ValuesMadeInAStatementOfTheirOwn) {
  bool manager = true;
  int notified = 0;
  auto body = [&]() -> Task<int> {
    const std::string who = manager ? "manager " + kLong : std::string("cashier");
    const int a = co_await lengthOf(who);
    auto make = [text = kLong] { return text + "?"; };
    const int b = co_await lengthOf(make());
    const Line line{kLong, 2};
    const int c = co_await save(line);
    const std::function<void()> notify = [&notified] { ++notified; };
    const int d = co_await callAndNotify(laterInt(6), notify);
    co_return a + b + c + d;
  };
  EXPECT_EQ(finish(body()), 3 * int(kLong.size()) + 8 + 1 + 2 + 6);
  EXPECT_EQ(notified, 1);
}

class Owner : public QObject {
 public:
  int reached = 0;
  Task<void> waitThenCount(Completer<void> gate) {
    co_await gate.task();
    ++reached;  // must never run once the owner is gone
  }
};

TEST(CoroutineLifetimes, AnOwnerGoneBeforeTheResumeEndsTheTask) {
  Completer<void> gate;
  auto* owner = new Owner;
  Task<void> waiting = owner->waitThenCount(gate);
  auto outer = [](Task<void> inner) -> Task<bool> {
    try {
      co_await inner;
    } catch (const TaskAbandoned&) {
      co_return true;
    }
    co_return false;
  }(waiting);
  delete owner;
  gate.complete();
  EXPECT_TRUE(finish(outer));
}

TEST(CoroutineLifetimes, FailuresCrossTheirSuspensions) {
  auto body = []() -> Task<std::string> {
    try {
      (void)co_await laterFailure();
    } catch (const std::runtime_error& e) {
      co_return std::string(e.what());
    }
    co_return std::string();
  };
  EXPECT_EQ(finish(body()), "refused");
}

TEST(CoroutineLifetimes, ManyWaitersOfOneTask) {
  Completer<std::string> token;
  auto waiter = [](Task<std::string> shared) -> Task<size_t> {
    const std::string value = co_await shared;
    co_return value.size();
  };
  Task<std::string> shared = token.task();
  std::vector<Task<size_t>> waiters;
  for (int i = 0; i < 8; ++i) waiters.push_back(waiter(shared));
  token.complete(kLong);
  for (auto& w : waiters) EXPECT_EQ(finish(w), kLong.size());
}

TEST(CoroutineLifetimes, SignalsAndTimeOuts) {
  QTimer timer;
  timer.setSingleShot(true);
  auto body = [&]() -> Task<int> {
    timer.start(5);
    co_await untilSignal(&timer, &QTimer::timeout);
    timer.start(5);
    const bool fired = co_await waitForSignal(&timer, &QTimer::timeout, 10000);
    const bool timedOut = !co_await waitForSignal(&timer, &QTimer::timeout, 5);
    co_return (fired ? 1 : 0) + (timedOut ? 2 : 0);
  };
  EXPECT_EQ(finish(body()), 3);
}

// ------------------------------------------------- shapes the build refuses
// Written as the client once wrote them: members of a QObject, the await in
// the condition of an if, a loop or a switch, or beside a temporary of a `?:`
// operand, a closure or a braced aggregate.

class Refused : public QObject {
 public:
  bool signedIn = true;
  bool manager = true;
  int n = 0;
  Task<void> ifOnAnAwaitThatEndsAtOnceThenASuspension() {
    if (co_await readyBool(true)) ++n;
    co_await later();
  }
  Task<void> ifOnAnAwaitThatSuspends() {
    if (co_await laterBool(true)) ++n;
  }
  Task<void> ifOnAnAwaitBesideAnotherTest() {
    if (co_await readyBool(true) && signedIn) co_await later();
  }
  Task<void> whileOnAnAwait() {
    while (!co_await laterBool(true)) ++n;
  }
  Task<void> switchOnAnAwait() {
    switch (co_await laterInt(2)) {
      case 2: ++n; break;
      default: break;
    }
  }
  Task<void> conditionalOperatorTemporaries() { n = co_await lengthOf(manager ? "manager " + kLong : kLong); }
  Task<void> closureHoldingText() { n = co_await lengthOf([text = kLong] { return text + "!"; }()); }
  Task<void> bracedAggregate() { n = co_await save(Line{kLong, 2}); }
};

struct RefusedShape {
  const char* name;
  Task<void> (Refused::*shape)();
  int n;  // what the shape leaves in `n` when built soundly
};
const RefusedShape kRefused[] = {
    {"an await that ends at once in an if's condition", &Refused::ifOnAnAwaitThatEndsAtOnceThenASuspension, 1},
    {"an await that suspends in an if's condition", &Refused::ifOnAnAwaitThatSuspends, 1},
    {"an await beside && in an if's condition", &Refused::ifOnAnAwaitBesideAnotherTest, 0},
    {"an await in a while's condition", &Refused::whileOnAnAwait, 0},
    {"an await in a switch's condition", &Refused::switchOnAnAwait, 1},
    {"an await beside temporaries of ?: operands", &Refused::conditionalOperatorTemporaries, 88},
    {"an await beside a closure holding text", &Refused::closureHoldingText, 81},
    {"an await beside a braced aggregate", &Refused::bracedAggregate, 82},
};

void runRefused(const RefusedShape& shape) {
  Refused owner;
  finish((owner.*shape.shape)());
  EXPECT_EQ(owner.n, shape.n) << shape.name;
}

TEST(CoroutineRefusedShapes, BreakUnderTheCompilerThatIsRefusedThemAndWorkElsewhere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const RefusedShape& shape : kRefused) {
    SCOPED_TRACE(shape.name);
    if (kRefusedShapesBreak)
      EXPECT_DEATH(runRefused(shape), "AddressSanitizer") << shape.name << " no longer breaks: its refusal can go";
    else
      runRefused(shape);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
