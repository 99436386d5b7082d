/*
 * Hands out short-lived codes and trades a typed code for the connection bundle it was issued for.
 * IssuePairing files an entry under the undashed code, ClaimPairing reduces typed text to that
 * same key, and PairingStatus finds the entry by its id instead. One mutex guards the map, and
 * expiry is judged by the clock's elapsed reading. The first successful claim ties the entry to
 * its request id, so the same phone can repeat a claim whose answer it lost.
 */
#include "mobiletransport/pairing_store.h"

#include <openssl/rand.h>

#include <cctype>

#include "mobiletransport/helper_identity.h"
#include "util/errors.h"
#include "util/ids.h"

namespace pos::mobiletransport {
namespace pairing_store {

std::string DisplayCode(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += '-';
    out += raw[i];
  }
  return out;
}

}  // namespace pairing_store

Json ToJson(const Pairing& p) {
  return Json{
      {"id", p.ID}, {"code", p.Code}, {"expiresAt", FormatRFC3339(p.ExpiresAt)}, {"addresses", ToJson(p.Addresses)}};
}

const char* PairingStateText(PairingState s) {
  switch (s) {
    case PairingState::kPending: return "pending";
    case PairingState::kPaired: return "paired";
    case PairingState::kExpired: break;
  }
  return "expired";
}

// Upper-casing comes before the look-alike mapping so that lower-case letters are caught too:
// "abcd-oil7" becomes "ABCD0117". The cast to unsigned char is needed because std::toupper is
// undefined for negative values.
std::string NormalizeCode(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (char ch : typed) {
    if (ch == '-' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') continue;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (up == 'O') up = '0';
    else if (up == 'I' || up == 'L') up = '1';
    out += up;
  }
  return out;
}

PairingStore::PairingStore(const TimeSource& clock, std::string fingerprint)
    : clock_(clock), fingerprint_(std::move(fingerprint)), failures_(clock, std::chrono::seconds(60)) {}

// The caller must hold mu_. An entry whose end equals now is already over, the same boundary that
// PairingStatus and ClaimPairing use.
void PairingStore::DropExpiredLocked(Instant now) {
  for (auto it = pending_.begin(); it != pending_.end();)
    it = it->second.Ends <= now ? pending_.erase(it) : std::next(it);
}

Pairing PairingStore::IssuePairing(int64_t licenseID, std::shared_ptr<const Connection> bundle) {
  std::lock_guard lock(mu_);
  DropExpiredLocked(clock_.Elapsed());
  // A claimed entry of the same adapter goes as well, so its old pairing id reads "expired" from
  // here on.
  for (auto it = pending_.begin(); it != pending_.end();)
    it = it->second.Bundle->AdapterID == bundle->AdapterID ? pending_.erase(it) : std::next(it);
  unsigned char random[5];
  // Five bytes are 40 bits, which fill exactly eight Base32 characters of five bits each.
  if (RAND_bytes(random, sizeof random) != 1) Fail("pairing code: random source failed");
  const std::string raw =
      fingerprint_ + Base32Crockford(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
  Pending p;
  p.Public.ID = NewUUID();
  p.Public.Code = pairing_store::DisplayCode(raw);
  // The expiry shown on the desktop is of the wall clock; the code lives its lifetime of
  // elapsed time whatever the wall clock does meanwhile.
  p.Public.ExpiresAt = clock_.Now() + kPairingLifetime;
  p.Ends = clock_.Elapsed() + kPairingLifetime;
  p.Public.Addresses = bundle->Addresses;
  p.License = licenseID;
  // The bundle may be moved only now, after its addresses were read; likewise the public part is
  // copied out before p moves into the map.
  p.Bundle = std::move(bundle);
  Pairing out = p.Public;
  pending_[raw] = std::move(p);
  return out;
}

PairingState PairingStore::PairingStatus(int64_t licenseID, const std::string& adapterID, const std::string& pairingID,
                                         PairingAction action) {
  std::lock_guard lock(mu_);
  const Instant now = clock_.Elapsed();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    const Pending& p = it->second;
    if (p.Public.ID != pairingID || p.License != licenseID || p.Bundle->AdapterID != adapterID) continue;
    // Cancelling also removes an entry that was already claimed.
    if (action == PairingAction::kCancel || p.Ends <= now) {
      pending_.erase(it);
      return PairingState::kExpired;
    }
    return p.Nonce.empty() ? PairingState::kPending : PairingState::kPaired;
  }
  return PairingState::kExpired;
}

std::shared_ptr<const Connection> PairingStore::ClaimPairing(const std::string& code, const std::string& requestID,
                                                             const std::string& clientAddress, const Check& check) {
  std::lock_guard lock(mu_);
  // The attempt is reserved before the code is looked at, against both the listener's and the
  // address's allowance.
  auto reservation = failures_.Reserve(
      {{"listener", kPairingFailuresPerListener}, {"address:" + clientAddress, kPairingFailuresPerAddress}});
  if (!reservation) Refuse(ErrorKind::kTooManyAttempts, kPairingTooManyAttempts);
  // Counted as a failure unless it ends in a bundle or in the source check's refusal.
  security::AttemptLimiter::Attempt attempt(failures_, std::move(*reservation));

  const Instant now = clock_.Elapsed();
  auto it = pending_.find(NormalizeCode(code));
  // The end() test must stay first, since the later ones dereference the iterator. Every cause
  // gets the same message, so the caller cannot tell a wrong code from a claimed one.
  if (it == pending_.end() || it->second.Ends <= now || requestID.size() < kPairingRequestIDMin ||
      requestID.size() > kPairingRequestIDMax || (!it->second.Nonce.empty() && it->second.Nonce != requestID))
    Refuse(ErrorKind::kInvalidInput, kPairingExpiredOrIncorrect);
  Pending& p = it->second;
  // The check runs with mu_ held, so it must not call back into this store. The request id is
  // recorded only after it passes, which leaves a refused code unclaimed.
  try {
    check(*p.Bundle);
  } catch (...) {
    attempt.Uncounted();
    throw;
  }
  attempt.Succeeded();
  p.Nonce = requestID;
  return p.Bundle;
}

}  // namespace pos::mobiletransport
