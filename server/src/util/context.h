#pragma once
// How long a piece of work may still run and whether whoever started it has given
// up. Background jobs hand one down to every outbound call they make: a job gets a
// deadline below the loop's own, and stopping the loop ends every call in flight.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pos {

class Context {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  // Never ends.
  static Context Background() { return Context(); }
  // Ends when the flag is set (the loop's stop).
  static Context Cancellable(std::shared_ptr<const std::atomic<bool>> flag) {
    return Background().WithCancel(std::move(flag));
  }
  // The same context, also ending when the flag is set.
  Context WithCancel(std::shared_ptr<const std::atomic<bool>> flag) const {
    Context c = *this;
    if (flag) c.cancel_.push_back(std::move(flag));
    return c;
  }

  // The same context with a deadline at most d from now (an earlier one stays).
  Context WithTimeout(std::chrono::steady_clock::duration d) const {
    Context c = *this;
    SteadyTime at = std::chrono::steady_clock::now() + d;
    if (!c.deadline_ || at < *c.deadline_) c.deadline_ = at;
    return c;
  }

  bool Cancelled() const {
    for (const auto& flag : cancel_)
      if (flag->load()) return true;
    return false;
  }
  bool Expired() const { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }
  bool Done() const { return Cancelled() || Expired(); }
  // Why it ended: "context canceled" or "context deadline exceeded"; empty while it runs.
  std::string Err() const {
    if (Cancelled()) return "context canceled";
    if (Expired()) return "context deadline exceeded";
    return {};
  }
  const std::optional<SteadyTime>& Deadline() const { return deadline_; }

 private:
  std::optional<SteadyTime> deadline_;
  std::vector<std::shared_ptr<const std::atomic<bool>>> cancel_;
};

}  // namespace pos
