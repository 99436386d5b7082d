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

  // One attempt: it counts as a failure unless Succeeded() is called before it ends, so
  // a check that throws is counted without anyone catching it.
  class Attempt {
   public:
    Attempt(AttemptLimiter& limiter, std::vector<std::string> keys) : limiter_(limiter), keys_(std::move(keys)) {}
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
      if (!succeeded_) limiter_.RecordFailure(keys_);
    }
    void Succeeded() { succeeded_ = true; }

   private:
    AttemptLimiter& limiter_;
    std::vector<std::string> keys_;
    bool succeeded_ = false;
  };

 private:
  void Prune(std::deque<Clock::time_point>& q, Clock::time_point now);
  size_t limit_;
  Clock::duration window_;
  std::mutex mu_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
};

inline constexpr const char* kTooManyAttempts = "Too many attempts. Wait a minute and try again.";

}  // namespace pos::security
