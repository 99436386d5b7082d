#pragma once
// Where "now" comes from. Services, the session and token logic, the attempt
// limiter and record writers are handed a TimeSource, so tests can put the clock
// just before midnight or a daylight-saving change, or past an expiry, without
// sleeping. Only the program's wiring reaches for SystemTime().
//
// A source gives two readings. Now() is the wall clock: the times that are stored and shown.
// Elapsed() never steps: every duration (a lock-out, a rate window, a time-out, a token's
// lifetime) is measured on it, so a clock set back an hour, or forward, neither stretches nor
// ends one. The wall clock can be set by anyone; the elapsed reading only moves on.
#include <atomic>
#include <chrono>

#include "util/timeutil.h"

namespace pos {

using SteadyClock = std::chrono::steady_clock;
// A reading of the clock that never steps; only differences between two of them mean anything.
using Instant = SteadyClock::time_point;

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual Time Now() const = 0;
  // Defaults to the process's steady clock, for sources that only fix the wall clock.
  virtual Instant Elapsed() const { return SteadyClock::now(); }
};

// The machine's clocks. Its wall readings do not go back for a small step: when the machine's
// clock is set back by up to kHeldStepBack (a leap second, a time service's nudge), the
// readings stay just after the latest one given until the clock has caught up, so records
// written meanwhile still sort after the ones written before. A larger step back is a
// correction of a clock that was wrong (ahead for a moment, or for a day): the readings follow
// it at once, and the log says so, instead of staying pinned to the wrong time until real
// time catches up with it. The readings start after the newest time the server stored
// (StartAfter), so a restart does not forget where they were.
class SystemTimeSource final : public TimeSource {
 public:
  static constexpr std::chrono::seconds kHeldStepBack{5};

  Time Now() const override;
  Instant Elapsed() const override { return SteadyClock::now(); }
  // Readings from now on follow `newest` (the newest time already stored), as if the last one
  // given had been it.
  void StartAfter(Time newest);

 private:
  mutable std::atomic<Clock::duration::rep> latest_{0};
};

// A clock that moves only when told to; safe to read from several threads.
class ManualTimeSource final : public TimeSource {
 public:
  explicit ManualTimeSource(Time start) : ticks_(start.time_since_epoch().count()) {}
  Time Now() const override { return Time(Clock::duration(ticks_.load())); }
  Instant Elapsed() const override { return Instant(SteadyClock::duration(elapsed_.load())); }
  // Sets the wall clock, as a person or a time service does: no time passes.
  void Set(Time t) { ticks_.store(t.time_since_epoch().count()); }
  // Time passes: both readings move on. A negative d only sets the wall clock back.
  void Advance(Clock::duration d) {
    ticks_.fetch_add(d.count());
    if (d.count() > 0) elapsed_.fetch_add(std::chrono::duration_cast<SteadyClock::duration>(d).count());
  }

 private:
  std::atomic<Clock::duration::rep> ticks_;
  std::atomic<SteadyClock::duration::rep> elapsed_{0};
};

// The process-wide system clock; start-up seeds it from the stored times.
inline SystemTimeSource& MachineClock() {
  static SystemTimeSource clock;
  return clock;
}
inline const TimeSource& SystemTime() { return MachineClock(); }

}  // namespace pos
