#pragma once
// Where "now" comes from. Services, the session and token logic, the attempt
// limiter and record writers are handed a TimeSource, so tests can put the clock
// just before midnight or a daylight-saving change, or past an expiry, without
// sleeping. Only the program's wiring reaches for SystemTime().
#include <atomic>
#include <chrono>

#include "util/timeutil.h"

namespace pos {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual Time Now() const = 0;
};

class SystemTimeSource final : public TimeSource {
 public:
  Time Now() const override { return Clock::now(); }
};

// A clock that moves only when told to; safe to read from several threads.
class ManualTimeSource final : public TimeSource {
 public:
  explicit ManualTimeSource(Time start) : ticks_(start.time_since_epoch().count()) {}
  Time Now() const override { return Time(Clock::duration(ticks_.load())); }
  void Set(Time t) { ticks_.store(t.time_since_epoch().count()); }
  void Advance(Clock::duration d) { ticks_.fetch_add(d.count()); }

 private:
  std::atomic<Clock::duration::rep> ticks_;
};

// The process-wide system clock.
inline const TimeSource& SystemTime() {
  static const SystemTimeSource clock;
  return clock;
}

}  // namespace pos
