#include "util/clock.h"

#include "util/log.h"

namespace pos {

Time SystemTimeSource::Now() const {
  using Rep = Clock::duration::rep;
  constexpr Rep kHeld = std::chrono::duration_cast<Clock::duration>(kHeldStepBack).count();
  const Rep machine = Clock::now().time_since_epoch().count();
  Rep latest = latest_.load(std::memory_order_relaxed);
  for (;;) {
    // Behind the latest reading by a little: one tick after it, so that every reading still
    // differs from and follows the one before. Behind by more: the clock was corrected, and
    // the readings follow it.
    const bool corrected = machine <= latest && latest - machine > kHeld;
    const Rep next = machine > latest || corrected ? machine : latest + 1;
    if (latest_.compare_exchange_weak(latest, next, std::memory_order_relaxed)) {
      if (corrected)
        logx::Printf("Warning: the clock went back from %s to %s; times are taken from it again",
                     FormatRFC3339(Time(Clock::duration(latest))).c_str(),
                     FormatRFC3339(Time(Clock::duration(machine))).c_str());
      return Time(Clock::duration(next));
    }
  }
}

void SystemTimeSource::StartAfter(Time newest) {
  const Clock::duration::rep at = newest.time_since_epoch().count();
  Clock::duration::rep latest = latest_.load(std::memory_order_relaxed);
  while (at > latest && !latest_.compare_exchange_weak(latest, at, std::memory_order_relaxed)) {
  }
}

}  // namespace pos
