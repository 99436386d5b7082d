/*
 * Counts attempts per key in a sliding window, with one queue of entries per key in a map that a
 * single mutex guards. Reserve adds an unjudged entry under every key; afterwards Confirm marks
 * those entries as failures or Cancel removes them, both finding them by the reservation's serial.
 * Either call wakes the callers waiting in Reserve, which then work out their room afresh.
 */
#include "security/attempt_limiter.h"

#include <algorithm>

#include "util/errors.h"

namespace pos::security {

// Entries are appended in time order, so the expired ones sit at the front. An entry aged exactly
// window_ is already out.
void AttemptLimiter::Prune(std::deque<Entry>& q, Instant now) const {
  while (!q.empty() && now - q.front().At >= window_) q.pop_front();
}

// Walks the whole map at most once per window, which drops keys nobody asks about again. The
// caller holds mu_.
void AttemptLimiter::SweepLocked(Instant now) {
  if (now - lastSweep_ < window_) return;
  lastSweep_ = now;
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    Prune(it->second, now);
    it = it->second.empty() ? attempts_.erase(it) : std::next(it);
  }
}

AttemptLimiter::Room AttemptLimiter::RoomLocked(const std::vector<AttemptKey>& keys, Instant now) {
  Room room = Room::kFree;
  for (const auto& k : keys) {
    auto it = attempts_.find(k.Name);
    if (it == attempts_.end()) continue;
    Prune(it->second, now);
    const size_t judged = static_cast<size_t>(
        std::count_if(it->second.begin(), it->second.end(), [](const Entry& e) { return e.Judged; }));
    // With a limit of 10, ten failures give kFull; seven failures and three unjudged entries give
    // kWait, as a cancelled one would free a place. kWait does not end the loop, because a later
    // key may still be full.
    if (judged >= k.Limit) return Room::kFull;
    if (it->second.size() >= k.Limit) room = Room::kWait;
  }
  return room;
}

std::optional<AttemptLimiter::Reservation> AttemptLimiter::Reserve(const std::vector<AttemptKey>& keys) {
  std::unique_lock l(mu_);
  // One deadline for the whole call: repeated wake-ups do not extend the wait.
  const auto waitUntil = SteadyClock::now() + settleWait_;
  for (;;) {
    const Instant now = clock_.Elapsed();
    SweepLocked(now);
    const Room room = RoomLocked(keys, now);
    if (room == Room::kFull) return std::nullopt;
    if (room == Room::kFree) break;
    // Attempts in flight fill the rest of the limit: whether there is room depends on how
    // they are judged. Still none when the wait ends: refused, as a full key is.
    if (judged_.wait_until(l, waitUntil) == std::cv_status::timeout &&
        RoomLocked(keys, clock_.Elapsed()) != Room::kFree)
      return std::nullopt;
  }
  Reservation r;
  r.At = clock_.Elapsed();
  r.Serial = ++serial_;
  for (const auto& k : keys) {
    attempts_[k.Name].push_back({r.At, r.Serial, false});
    r.Keys.push_back(k.Name);
  }
  return r;
}

void AttemptLimiter::Cancel(const Reservation& r) {
  {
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
  judged_.notify_all();
}

void AttemptLimiter::Confirm(const Reservation& r) {
  {
    std::lock_guard l(mu_);
    for (const auto& name : r.Keys) {
      auto it = attempts_.find(name);
      if (it == attempts_.end()) continue;
      for (auto& e : it->second)
        if (e.Serial == r.Serial) e.Judged = true;
    }
  }
  // A failure frees no place, but it can turn kWait into kFull, so waiters are refused without
  // sitting out the deadline.
  judged_.notify_all();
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
