#include "db/startup_progress.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "util/log.h"

namespace pos::db {

namespace startup_progress {

using Clock = std::chrono::steady_clock;

// The steps run on the thread that opens the database, before anything else uses it; the
// state is read by /health from other threads.
struct State {
  std::mutex mu;
  StartupStep* innermost = nullptr;
  std::string activity;  // what /health says
  std::string what;      // the innermost step's words
  Clock::time_point since{};
  Clock::time_point lastLine{};
  std::string howFar;  // ", 45% (450000 of 1000000 orders)" once a walk reported
};

State& Current() {
  static State s;
  return s;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kHeartbeatInstructions = 200000;

// Tests only: while the file named by RAVELTO_TEST_STARTUP_GATE exists, each step waits when it
// starts, so that a test can look at what the start says (its log, /health) in the middle of
// the work on a file small enough to be done in a moment otherwise.
void WaitAtTestGate() {
  const char* gate = std::getenv("RAVELTO_TEST_STARTUP_GATE");
  if (!gate || !*gate) return;
  while (::access(gate, F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Tests only: while the file named by RAVELTO_TEST_RECOUNT_GATE exists, a walk over rows waits
// after each slice, inside the transaction of the work it is part of, so that a test can end
// the process part-way through a recount at a point it knows.
void WaitAtRecountGate() {
  const char* gate = std::getenv("RAVELTO_TEST_RECOUNT_GATE");
  if (!gate || !*gate) return;
  while (::access(gate, F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace startup_progress

// Called by SQLite every few thousand instructions of a statement while a step runs.
int StartupHeartbeat(void*) {
  using namespace startup_progress;
  State& s = Current();
  std::lock_guard lock(s.mu);
  const auto now = Clock::now();
  if (!s.innermost || now - s.lastLine < kHeartbeat) return 0;
  s.lastLine = now;
  for (StartupStep* step = s.innermost; step; step = step->outer_) step->spoke_ = true;
  logx::Printf("%s: still at it after %.0f s%s", s.what.c_str(), Seconds(now - s.since), s.howFar.c_str());
  return 0;
}

StartupStep::StartupStep(Database& db, std::string what, Logged logged)
    : db_(db), what_(std::move(what)), logged_(logged), started_(startup_progress::Clock::now()) {
  auto& s = startup_progress::Current();
  {
    std::lock_guard lock(s.mu);
    outer_ = s.innermost;
    s.innermost = this;
    s.what = what_;
    s.since = s.lastLine = started_;
    s.howFar.clear();
    s.activity = what_;
  }
  if (logged_ == Logged::kAlways) {
    spoke_ = true;
    logx::Printf("%s...", what_.c_str());
    startup_progress::WaitAtTestGate();
  }
  if (!outer_) sqlite3_progress_handler(db_.raw(), startup_progress::kHeartbeatInstructions, StartupHeartbeat, nullptr);
}

StartupStep::~StartupStep() {
  auto& s = startup_progress::Current();
  const double took = startup_progress::Seconds(startup_progress::Clock::now() - started_);
  {
    std::lock_guard lock(s.mu);
    s.innermost = outer_;
    if (outer_) {
      s.what = outer_->what_;
      s.since = outer_->started_;
      s.lastLine = startup_progress::Clock::now();
      s.howFar.clear();
      s.activity = outer_->what_;
    } else {
      s.activity.clear();
    }
  }
  if (!outer_) sqlite3_progress_handler(db_.raw(), 0, nullptr, nullptr);
  if (!spoke_) return;
  if (std::uncaught_exceptions() > 0) logx::Printf("%s: stopped after %.1f s", what_.c_str(), took);
  else logx::Printf("%s: done in %.1f s", what_.c_str(), took);
}

void StartupStep::Advance(int64_t done, int64_t total, const char* unit) {
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  const std::string howFar = ": " + std::to_string(percent) + "% (" + std::to_string(done) + " of " +
                             std::to_string(total) + " " + unit + ")";
  auto& s = startup_progress::Current();
  {
    std::lock_guard lock(s.mu);
    if (s.innermost == this) {
      s.howFar = ", " + howFar.substr(2);
      s.activity = what_ + howFar;
    }
  }
  const int tenth = percent / 10;
  if (tenth <= lastTenth_ && done < total) return;
  lastTenth_ = tenth;
  {
    std::lock_guard lock(s.mu);
    s.lastLine = startup_progress::Clock::now();
    for (StartupStep* step = this; step; step = step->outer_) step->spoke_ = true;
  }
  logx::Printf("%s%s", what_.c_str(), howFar.c_str());
}

std::string StartupActivity() {
  auto& s = startup_progress::Current();
  std::lock_guard lock(s.mu);
  return s.activity;
}

void ForEachRowidSlice(Database& db, const std::string& table, const char* unit,
                       const std::function<void(int64_t after, int64_t upTo)>& fn) {
  const int64_t total = db.QueryInt("SELECT COUNT(*) FROM " + table).value_or(0);
  const int64_t slice = std::max<int64_t>(kMinSliceRows, (total + 99) / 100);
  StartupStep* step = nullptr;
  {
    auto& s = startup_progress::Current();
    std::lock_guard lock(s.mu);
    step = s.innermost;
  }
  int64_t after = std::numeric_limits<int64_t>::min();
  int64_t done = 0;
  const std::string next = "SELECT rowid FROM " + table + " WHERE rowid > ? ORDER BY rowid LIMIT 1 OFFSET ?";
  for (;;) {
    // The last rowid of the slice; none: the rest of the table is the last slice.
    const std::optional<int64_t> upTo = db.QueryInt(next, {after, slice - 1});
    fn(after, upTo.value_or(std::numeric_limits<int64_t>::max()));
    done = upTo ? done + slice : total;
    if (step) step->Advance(std::min(done, total), total, unit);
    startup_progress::WaitAtRecountGate();
    if (!upTo) return;
    after = *upTo;
  }
}

}  // namespace pos::db
