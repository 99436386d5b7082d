#include "security/attempt_limiter.h"

namespace pos::security {

void AttemptLimiter::Prune(std::deque<Clock::time_point>& q, Clock::time_point now) {
  while (!q.empty() && now - q.front() >= window_) q.pop_front();
}

bool AttemptLimiter::Allowed(const std::vector<std::string>& keys) {
  std::lock_guard l(mu_);
  auto now = Clock::now();
  for (const auto& k : keys) {
    auto it = failures_.find(k);
    if (it == failures_.end()) continue;
    Prune(it->second, now);
    if (it->second.size() >= limit_) return false;
  }
  return true;
}

void AttemptLimiter::RecordFailure(const std::vector<std::string>& keys) {
  std::lock_guard l(mu_);
  auto now = Clock::now();
  for (const auto& k : keys) {
    auto& q = failures_[k];
    Prune(q, now);
    q.push_back(now);
  }
  // Keep the map from growing without bound under a scan of many staff ids.
  if (failures_.size() > 10000) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      Prune(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
}

}  // namespace pos::security
