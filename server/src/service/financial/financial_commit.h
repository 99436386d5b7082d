#pragma once
// The financial commit of a companion device: an immutable money event (a bill, a refund or
// void of one, a shift opening or closing, a cash adjustment) in a versioned envelope. Each
// device numbers its commits 1, 2, 3 ... and links each to the one before by the previous
// commit's hash, so every device keeps one hash chain of its own.
//
// The hash a device signs is SHA-256 over a canonical text of the envelope: the nine signed
// members in byte order of their names, written compactly, with the payload's nested objects
// sorted the same way and its numbers kept exactly as the device wrote them. The stored
// envelope keeps the payload as received (white space removed, HTML-sensitive characters
// escaped), so that hashing it again gives the same digest years later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/raw_json.h"
#include "util/timeutil.h"

namespace pos::service {

// One commit as both ways of delivery carry it inside the server: the ten envelope members,
// plus what the sync server's feed adds (status, origin device, its sequence and acceptance
// time). Over the local network OriginDeviceID is the signed-in device.
struct FinancialFeedCommit {
  int64_t SchemaVersion = 0;
  std::string CommitID;
  std::string IdempotencyKey;
  std::string PayloadHash;
  std::string EventType;
  int64_t OriginDeviceSequence = 0;
  std::string PreviousCommitHash;
  std::string BusinessDate;
  std::string OccurredAt;
  // The payload's JSON text as received; empty when the envelope had none.
  std::string Payload;
  std::string Status;
  std::string OriginDeviceID;
  int64_t ServerSequence = 0;
  std::string AcceptedAt;
};

// The event types a commit may carry.
inline constexpr const char* kFinancialBillCompleted = "bill_completed";
inline constexpr const char* kFinancialBillRefunded = "bill_refunded";
inline constexpr const char* kFinancialBillVoided = "bill_voided";
inline constexpr const char* kFinancialShiftOpened = "shift_opened";
inline constexpr const char* kFinancialShiftClosed = "shift_closed";
inline constexpr const char* kFinancialCashAdjusted = "cash_adjusted";

// The canonical text that is hashed; throws RawJsonError when the payload is not valid JSON.
std::string FinancialCanonicalText(const FinancialFeedCommit& commit);
// SHA-256 of the canonical text, 64 lower-case hex digits; throws like FinancialCanonicalText.
std::string FinancialFeedCommitHash(const FinancialFeedCommit& commit);
// The envelope as the origin ledger stores it: the eleven members (the ten of the envelope and
// the origin device) in byte order of their names, compact. The payload must be valid JSON.
std::string FinancialStoredEnvelope(const FinancialFeedCommit& commit);

// How an envelope object is read.
enum class EnvelopeMembers {
  kExactly,  // the ten envelope members and nothing else (a device's request)
  kFeed,     // the ten, the four feed members; anything else ignored (the sync server's feed)
  kStored,   // the ten; anything else (the stored origin device) ignored
};

// Reads an envelope object. A member of the wrong JSON type, or with kExactly a member that is
// not one of the ten, throws Error. Absent members and null stay empty.
FinancialFeedCommit ReadFinancialCommit(const RawJson& object, std::string_view source, EnvelopeMembers members);

// A JSON string as the canonical text writes it (see FinancialCanonicalText).
std::string CanonicalJsonString(std::string_view text);

// RFC 3339 with optional fractional seconds ("2026-12-15T09:30:00.5+04:00"); nullopt with the
// reason in *reason when it does not read.
std::optional<Time> ParseRFC3339Strict(std::string_view text, std::string* reason);

}  // namespace pos::service
