#pragma once
// Limits failed PIN attempts: after `limit` failures for one key (a staff member
// or a remote address) within `window`, further attempts are refused until the
// oldest of them is older than the window. A success does not clear the list.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pos::security {

class AttemptLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit AttemptLimiter(size_t limit = 10, Clock::duration window = std::chrono::seconds(60))
      : limit_(limit), window_(window) {}

  // True when none of the keys has used up its failures.
  bool Allowed(const std::vector<std::string>& keys);
  void RecordFailure(const std::vector<std::string>& keys);

 private:
  void Prune(std::deque<Clock::time_point>& q, Clock::time_point now);
  size_t limit_;
  Clock::duration window_;
  std::mutex mu_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
};

inline constexpr const char* kTooManyAttempts = "Too many attempts. Wait a minute and try again.";

}  // namespace pos::security
