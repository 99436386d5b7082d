#pragma once
// Limits PIN attempts. Each attempt is reserved under every key it counts against before the
// PIN is tested, so parallel guesses cannot slip past the limit between the check and the
// count: a key whose window already holds its limit refuses the attempt. A reservation is
// kept when the PIN was wrong and cancelled when it was right or when the attempt could not be
// judged (the database was unavailable). Failures older than the window no longer count, and
// keys with nothing left in the window are dropped, so a scan of made-up staff ids holds no
// memory beyond a minute.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/clock.h"

namespace pos::security {

struct AttemptKey {
  std::string Name;
  size_t Limit = 0;
};

class AttemptLimiter {
 public:
  // An attempt held under its keys until it is cancelled or ages out of the window.
  struct Reservation {
    std::vector<std::string> Keys;
    Time At{};
    uint64_t Serial = 0;
  };

  explicit AttemptLimiter(const TimeSource& clock = SystemTime(), Clock::duration window = std::chrono::seconds(60))
      : clock_(clock), window_(window) {}

  // Reserves one attempt under every key; nothing when one of them has used up its limit.
  std::optional<Reservation> Reserve(const std::vector<AttemptKey>& keys);
  // Takes a reservation back: the attempt does not count.
  void Cancel(const Reservation& r);
  // How many keys are held (for tests of expiry).
  size_t KeyCount();

  // One reserved attempt: it stays counted as a failure unless Succeeded() or Uncounted() is
  // called before it ends, so a check that throws is counted without anyone catching it.
  class Attempt {
   public:
    Attempt(AttemptLimiter& limiter, Reservation reservation)
        : limiter_(limiter), reservation_(std::move(reservation)) {}
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
      if (release_) limiter_.Cancel(reservation_);
    }
    // The PIN was right: the attempt gives its place back.
    void Succeeded() { release_ = true; }
    // The attempt could not be judged (the database could not answer): it does not count.
    void Uncounted() { release_ = true; }

   private:
    AttemptLimiter& limiter_;
    Reservation reservation_;
    bool release_ = false;
  };

 private:
  struct Entry {
    Time At;
    uint64_t Serial;
  };
  void Prune(std::deque<Entry>& q, Time now) const;
  void SweepLocked(Time now);
  const TimeSource& clock_;
  Clock::duration window_;
  std::mutex mu_;
  std::unordered_map<std::string, std::deque<Entry>> attempts_;
  uint64_t serial_ = 0;
  Time lastSweep_{};
};

// The longest staff id a PIN check accepts; longer ones are refused before they reach the
// limiter or the database.
inline constexpr size_t kMaxStaffIDLength = 128;
// Failed attempts per minute for one staff member from one address, for one address over
// all staff members, and for one staff member over all addresses. Counting the staff member
// and the address together keeps one cashier's mistakes from locking the other staff of the
// same terminal out; the count over all addresses holds guesses spread over many addresses
// (a LAN device can take as many as it likes), at the price of a minute's lock of that one
// staff member while someone guesses.
inline constexpr size_t kPinAttemptsPerStaff = 10;
inline constexpr size_t kPinAttemptsPerAddress = 50;
inline constexpr size_t kPinAttemptsPerStaffAnywhere = 20;

// The keys a PIN check counts against. Throws an invalid-input error for an over-long staff
// id ("staffId must be at most 128 characters").
std::vector<AttemptKey> PinAttemptKeys(int64_t licenseID, const std::string& staffID, const std::string& address);

inline constexpr const char* kTooManyAttempts = "Too many attempts. Wait a minute and try again.";

}  // namespace pos::security
