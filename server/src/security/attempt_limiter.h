#pragma once
// Limits PIN attempts. Each attempt is reserved under every key it counts against before the
// PIN is tested, so parallel guesses cannot slip past the limit between the check and the
// count. A reservation is kept as a failure when the PIN was wrong and given back when it was
// right or when the attempt could not be judged (the database was unavailable). A key whose
// window holds its limit in failures refuses the attempt; one that reaches its limit only with
// attempts still being judged makes the next attempt wait until they are (at most
// kSettleWait), so a burst of right PINs from one terminal is never refused for the attempts
// of its own that were still in flight, while guesses in flight never outnumber what the
// limit has left. Failures older than the window no longer count, and keys with nothing left
// in the window are dropped, so a scan of made-up staff ids holds no memory beyond a minute.
// The window is measured on the clock's elapsed reading: setting the wall clock back or
// forward neither stretches a lock-out nor ends it.
#include <chrono>
#include <condition_variable>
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

// How long an attempt waits for the attempts in flight that stand between it and the limit:
// far longer than a PIN check takes, short enough that a stuck check never holds a sign-in.
inline constexpr std::chrono::seconds kSettleWait{10};

class AttemptLimiter {
 public:
  // An attempt held under its keys until it is cancelled or ages out of the window.
  struct Reservation {
    std::vector<std::string> Keys;
    Instant At{};
    uint64_t Serial = 0;
  };

  // settleWait: how long an attempt waits, in real time, for attempts still being judged.
  explicit AttemptLimiter(const TimeSource& clock = SystemTime(), Clock::duration window = std::chrono::seconds(60),
                          SteadyClock::duration settleWait = kSettleWait)
      : clock_(clock), window_(window), settleWait_(settleWait) {}

  // Reserves one attempt under every key; nothing when one of them has used up its limit in
  // failures, or still has when the attempts it waited for are judged.
  std::optional<Reservation> Reserve(const std::vector<AttemptKey>& keys);
  // Takes a reservation back: the attempt does not count.
  void Cancel(const Reservation& r);
  // The attempt was judged a failure: it counts until it ages out of the window.
  void Confirm(const Reservation& r);
  // How many keys are held (for tests of expiry).
  size_t KeyCount();

  // One reserved attempt: it ends counted as a failure unless Succeeded() or Uncounted() is
  // called before it ends, so a check that throws is counted without anyone catching it.
  class Attempt {
   public:
    Attempt(AttemptLimiter& limiter, Reservation reservation)
        : limiter_(limiter), reservation_(std::move(reservation)) {}
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt() {
      if (release_) limiter_.Cancel(reservation_);
      else limiter_.Confirm(reservation_);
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
    Instant At;
    uint64_t Serial;
    bool Judged;  // false while the attempt's PIN is still being tested
  };
  enum class Room { kFree, kWait, kFull };
  void Prune(std::deque<Entry>& q, Instant now) const;
  void SweepLocked(Instant now);
  Room RoomLocked(const std::vector<AttemptKey>& keys, Instant now);
  const TimeSource& clock_;
  Clock::duration window_;
  SteadyClock::duration settleWait_;
  std::mutex mu_;
  std::condition_variable judged_;
  std::unordered_map<std::string, std::deque<Entry>> attempts_;
  uint64_t serial_ = 0;
  Instant lastSweep_{};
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
