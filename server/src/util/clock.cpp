#include "util/clock.h"

namespace pos {

Time SystemTimeSource::Now() const {
  const Clock::duration::rep machine = Clock::now().time_since_epoch().count();
  Clock::duration::rep latest = latest_.load(std::memory_order_relaxed);
  for (;;) {
    // Behind the latest reading (the clock was set back): one tick after it, so that every
    // reading still differs from and follows the one before.
    const Clock::duration::rep next = machine > latest ? machine : latest + 1;
    if (latest_.compare_exchange_weak(latest, next, std::memory_order_relaxed)) return Time(Clock::duration(next));
  }
}

}  // namespace pos
