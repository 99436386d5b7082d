#include "security/attempt_limiter.h"

#include <algorithm>

#include "util/errors.h"

namespace pos::security {

void AttemptLimiter::Prune(std::deque<Entry>& q, Time now) const {
  while (!q.empty() && now - q.front().At >= window_) q.pop_front();
}

void AttemptLimiter::SweepLocked(Time now) {
  if (now - lastSweep_ < window_) return;
  lastSweep_ = now;
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    Prune(it->second, now);
    it = it->second.empty() ? attempts_.erase(it) : std::next(it);
  }
}

std::optional<AttemptLimiter::Reservation> AttemptLimiter::Reserve(const std::vector<AttemptKey>& keys) {
  std::lock_guard l(mu_);
  const Time now = clock_.Now();
  SweepLocked(now);
  for (const auto& k : keys) {
    auto it = attempts_.find(k.Name);
    if (it == attempts_.end()) continue;
    Prune(it->second, now);
    if (it->second.size() >= k.Limit) return std::nullopt;
  }
  Reservation r;
  r.At = now;
  r.Serial = ++serial_;
  for (const auto& k : keys) {
    attempts_[k.Name].push_back({now, r.Serial});
    r.Keys.push_back(k.Name);
  }
  return r;
}

void AttemptLimiter::Cancel(const Reservation& r) {
  std::lock_guard l(mu_);
  for (const auto& name : r.Keys) {
    auto it = attempts_.find(name);
    if (it == attempts_.end()) continue;
    auto& q = it->second;
    auto found = std::find_if(q.begin(), q.end(), [&](const Entry& e) { return e.Serial == r.Serial; });
    if (found != q.end()) q.erase(found);
    if (q.empty()) attempts_.erase(it);
  }
}

size_t AttemptLimiter::KeyCount() {
  std::lock_guard l(mu_);
  return attempts_.size();
}

std::vector<AttemptKey> PinAttemptKeys(int64_t licenseID, const std::string& staffID, const std::string& address) {
  if (staffID.size() > kMaxStaffIDLength)
    Invalid("staffId must be at most " + std::to_string(kMaxStaffIDLength) + " characters");
  const std::string staff = std::to_string(licenseID) + ":" + staffID;
  return {{"staff:" + staff + "@" + address, kPinAttemptsPerStaff},
          {"address:" + address, kPinAttemptsPerAddress},
          {"staff-anywhere:" + staff, kPinAttemptsPerStaffAnywhere}};
}

}  // namespace pos::security
