#pragma once
// Pairing codes of the helper phone. When a caller-ID source is created or re-keyed, the
// desktop shows a code; the phone types it (or scans it) and claims it on the helper
// listener, and receives the source's connection bundle in return.
//
// A code is 20 Crockford Base32 characters, shown in five groups of four: the listener's
// certificate fingerprint (12 characters), so the phone can check whom it speaks to
// before it claims anything, then 8 characters from 5 random bytes. A code lives 300 s;
// a source has at most one live code, and a claimed code stays "paired" until it
// expires. Pairings live in memory only and end with the process.
//
// Failed claims are limited per client address and for the whole listener, over a
// sliding minute; a refused claim (too many) is not itself counted, and a claim whose
// source check fails (revoked source) counts as no failure.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mobiletransport/connection.h"
#include "security/attempt_limiter.h"
#include "util/clock.h"

namespace pos::mobiletransport {

inline constexpr auto kPairingLifetime = std::chrono::seconds(300);
inline constexpr size_t kPairingRequestIDMin = 32;
inline constexpr size_t kPairingRequestIDMax = 64;
// Failed claims within a minute: for the whole listener, and for one client address, so
// one phone typing wrong codes does not lock every other phone out at once.
inline constexpr size_t kPairingFailuresPerListener = 10;
inline constexpr size_t kPairingFailuresPerAddress = 5;

inline constexpr const char* kPairingTooManyAttempts = "Too many attempts. Wait a minute and try again.";
inline constexpr const char* kPairingExpiredOrIncorrect =
    "Pairing code expired or incorrect. Create a new code on the POS.";

// What the desktop is shown of a pairing.
struct Pairing {
  std::string ID;
  std::string Code;  // display form, "XXXX-XXXX-XXXX-XXXX-XXXX"
  Time ExpiresAt{};
  std::vector<Address> Addresses;
};
Json ToJson(const Pairing& p);

enum class PairingState { kPending, kPaired, kExpired };
const char* PairingStateText(PairingState s);

enum class PairingAction { kRead, kCancel };

// Typed text to the raw code: blanks, dashes and line breaks dropped, upper case, O read
// as 0 and I or L as 1.
std::string NormalizeCode(std::string_view typed);

class PairingStore {
 public:
  // Re-checks the bundle's source before it is handed out; throws to refuse.
  using Check = std::function<void(const Connection&)>;

  PairingStore(const TimeSource& clock, std::string fingerprint);

  // A new code for the bundle's source; any earlier code of that source ends.
  Pairing IssuePairing(int64_t licenseID, std::shared_ptr<const Connection> bundle);
  // The state of a pairing of that account and source; unknown ones read "expired".
  PairingState PairingStatus(int64_t licenseID, const std::string& adapterID, const std::string& pairingID,
                             PairingAction action);
  // Throws a 429 KindError after too many failures, a 400 KindError for a wrong, expired
  // or already claimed code or a request id of the wrong length, or the check's error.
  std::shared_ptr<const Connection> ClaimPairing(const std::string& code, const std::string& requestID,
                                                 const std::string& clientAddress, const Check& check);

 private:
  struct Pending {
    Pairing Public;
    int64_t License = 0;
    std::shared_ptr<const Connection> Bundle;
    std::string Nonce;  // request id of the successful claim
    Instant Ends{};     // on the clock's elapsed reading
  };
  void DropExpiredLocked(Instant now);

  const TimeSource& clock_;
  const std::string fingerprint_;
  std::mutex mu_;
  std::map<std::string, Pending> pending_;  // by raw code
  security::AttemptLimiter failures_;
};

}  // namespace pos::mobiletransport
