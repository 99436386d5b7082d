/*
 * Takes a device's commits into the origin ledger and turns each into local records.
 * applyOriginCommitTx first looks for the commit ID: a known commit is compared and returned
 * without being projected again, while a new one must pass the key and chain checks, is projected
 * by its event type and then gets its ledger row. The next commit of that device is measured
 * against this row, so commits have to arrive in the order the device numbered them. The shift and
 * cash projections are here too, along with the staff and open-shift checks that the bill
 * corrections share.
 */
#include "service/financial/financial_ledger.h"

#include "service/financial/financial_payload.h"
#include "util/checked.h"
#include "util/strings.h"

namespace pos::service {

namespace financial_ledger {

Time ParseEventTime(const std::string& text) {
  // For times without which an event cannot be recorded: the parser's reason becomes the failure
  // text. The dereference below relies on Fail not returning.
  std::string reason;
  auto t = ParseRFC3339Strict(text, &reason);
  if (!t) Fail(reason);
  return *t;
}

std::optional<std::string> NoteUnlessBlank(const std::string& note) {
  // Only the test ignores white space; a note with text is kept as written, outer spaces included.
  if (TrimView(note).empty()) return std::nullopt;
  return note;
}

}  // namespace financial_ledger

// The limit counts bytes, not characters, and applies before the suffix: a text of 1001 bytes
// comes back as 1000 plus 3.
std::string CutFinancialError(const std::string& text) {
  constexpr size_t kMax = 1000;
  if (text.size() <= kMax) return text;
  return text.substr(0, kMax) + "\xe2\x80\xa6";
}

// ---- acceptance -------------------------------------------------------------------------------

void FinancialLedger::validateFinancialOriginChainTx(int64_t licenseID, const FinancialFeedCommit& commit) {
  // Each device has its own chain within a license, so the commits of two devices may arrive
  // interleaved without disturbing each other.
  const auto last = financial_->LatestOriginOfDevice(licenseID, commit.OriginDeviceID);
  if (!last) {
    if (commit.OriginDeviceSequence != 1 || !commit.PreviousCommitHash.empty())
      Fail("first imported origin sequence is not 1");
    return;
  }
  // After sequence 7 only 8 is accepted; 9 and a second 7 both fail. The test for the largest
  // value comes first because adding 1 to it would overflow.
  if (last->OriginDeviceSequence == INT64_MAX || commit.OriginDeviceSequence != last->OriginDeviceSequence + 1)
    Fail("financial origin sequence gap");
  // Compared without regard to case, as the ledger holds hashes in lower case while an envelope
  // may carry upper-case digits.
  if (!IEquals(commit.PreviousCommitHash, last->PayloadHash)) Fail("financial origin hash chain mismatch");
}

FinancialAcceptance FinancialLedger::applyOriginCommitTx(int64_t licenseID, const std::string& transport,
                                                         int64_t companionLicenseID,
                                                         const FinancialFeedCommit& commit) {
  const std::string payloadHash = ToLower(commit.PayloadHash);
  if (auto existing = financial_->FindOriginByCommit(licenseID, commit.CommitID)) {
    // The same commit may be delivered more than once, but it has to be the same in hash, key,
    // device and sequence. A differing envelope under a known ID is refused and does not replace
    // the stored one.
    if (existing->PayloadHash != payloadHash || existing->IdempotencyKey != commit.IdempotencyKey ||
        existing->OriginDeviceID != commit.OriginDeviceID ||
        existing->OriginDeviceSequence != commit.OriginDeviceSequence)
      Fail("existing financial origin commit conflicts with envelope");
    // Zero means that the delivery did not know the companion license. A row stored with 0 takes
    // 42 from a later delivery; after that 43 fails, and another 0 changes nothing.
    if (companionLicenseID > 0) {
      if (existing->CompanionLicenseID > 0 && existing->CompanionLicenseID != companionLicenseID)
        Fail("existing financial origin commit conflicts with companion license");
      if (existing->CompanionLicenseID == 0) {
        financial_->FillOriginCompanionLicense(existing->ID, companionLicenseID);
        existing->CompanionLicenseID = companionLicenseID;
      }
    }
    // False tells the caller that nothing was projected this time; the path for a new commit
    // returns true.
    return {std::move(*existing), false};
  }
  // Must come after the lookup by commit ID, because a repeated delivery carries a used key
  // legitimately.
  if (financial_->OriginIdempotencyKeyUsed(licenseID, commit.OriginDeviceID, commit.IdempotencyKey))
    Fail("financial idempotency key was reused with another commit");
  validateFinancialOriginChainTx(licenseID, commit);

  std::string reason;
  const auto occurred = ParseRFC3339Strict(commit.OccurredAt, &reason);
  if (!occurred) Fail("invalid financial occurredAt: " + reason);
  // Comes before the ledger row is inserted, so a projection that fails adds no row and does not
  // move the device's chain forward.
  projectCommitTx(licenseID, *occurred, commit);

  const Time now = clock_.Now();
  model::FinancialOriginLedger row;
  row.CommitID = commit.CommitID;
  row.LicenseID = licenseID;
  row.OriginDeviceID = commit.OriginDeviceID;
  row.OriginDeviceSequence = commit.OriginDeviceSequence;
  row.IdempotencyKey = commit.IdempotencyKey;
  row.PreviousCommitHash = ToLower(commit.PreviousCommitHash);
  row.PayloadHash = payloadHash;
  row.SchemaVersion = commit.SchemaVersion;
  row.EventType = commit.EventType;
  row.BusinessDate = commit.BusinessDate;
  row.OccurredAt = *occurred;
  row.EnvelopeJSON = FinancialStoredEnvelope(commit);
  row.CompanionLicenseID = companionLicenseID;
  // Names the way the commit first came in; a repeat by the other way leaves it unchanged.
  row.FirstAcceptedTransport = transport;
  row.AppliedAt = now;
  row.CreatedAt = now;
  financial_->InsertOrigin(row);
  return {std::move(row), true};
}

// Bills and corrections receive the whole commit because they store its ID and key; shift and cash
// events need just the device and the payload. An unknown type fails and is not skipped, since the
// next commit would otherwise meet a gap in the sequence.
void FinancialLedger::projectCommitTx(int64_t licenseID, Time occurredAt, const FinancialFeedCommit& commit) {
  const std::string& type = commit.EventType;
  if (type == kFinancialBillCompleted) {
    projectImportedBillTx(licenseID, occurredAt, commit);
  } else if (type == kFinancialBillRefunded || type == kFinancialBillVoided) {
    projectImportedBillCorrectionTx(licenseID, occurredAt, commit);
  } else if (type == kFinancialShiftOpened) {
    projectImportedShiftOpenedTx(licenseID, commit.OriginDeviceID, occurredAt, commit.Payload);
  } else if (type == kFinancialShiftClosed) {
    projectImportedShiftClosedTx(licenseID, commit.OriginDeviceID, occurredAt, commit.Payload);
  } else if (type == kFinancialCashAdjusted) {
    projectImportedCashAdjustedTx(licenseID, commit.OriginDeviceID, occurredAt, commit.Payload);
  } else {
    Fail("unsupported financial event " + Quote(type));
  }
}

model::FinancialImportState FinancialLedger::loadFinancialImportStateTx(int64_t licenseID,
                                                                        const std::string& consumerDeviceID) {
  // An existing state keeps its own consumer device, whatever is passed in. A fresh one is only
  // returned, and saving it is left to the caller.
  if (auto state = financial_->FindImportState(licenseID)) return *state;
  model::FinancialImportState fresh;
  fresh.LicenseID = licenseID;
  fresh.ConsumerDeviceID = consumerDeviceID;
  return fresh;
}

// ---- shared checks ----------------------------------------------------------------------------

void FinancialLedger::requireImportedStaffTx(int64_t licenseID, const std::string& staffID) {
  if (financial_->CountLiveStaff(licenseID, staffID) != 1) Fail("staff " + staffID + " is missing locally");
}

// The shift must belong to the device as well as be open. A shift without a device counts as the
// empty ID and so does not match a named device.
void FinancialLedger::requireImportedOpenShiftTx(int64_t licenseID, const std::string& shiftID,
                                                 const std::string& deviceID) {
  const model::Shift shift = sales_.shifts->GetByIDWithoutMovements(licenseID, shiftID);
  if (shift.Status != model::kShiftStatusOpen || shift.DeviceID.value_or("") != deviceID)
    Fail("financial shift is not open for the origin device");
}

// ---- shift and cash projections ---------------------------------------------------------------

void FinancialLedger::projectImportedShiftOpenedTx(int64_t licenseID, const std::string& originDeviceID,
                                                   Time occurredAt, const std::string& payload) {
  const auto p = FinancialPayload::Parse(payload, {"shiftId", "licenseId", "originDeviceId", "staffId", "openingCash",
                                                   "openedAt", "note", "location"});
  const std::string shiftID = p.Str("shiftId"), staffID = p.Str("staffId");
  if (p.Int("licenseId") != licenseID || p.Str("originDeviceId") != originDeviceID || shiftID.empty() ||
      staffID.empty())
    Fail("shift_opened identity mismatch");
  const Time openedAt = financial_ledger::ParseEventTime(p.Str("openedAt"));
  requireImportedStaffTx(licenseID, staffID);
  const int64_t openingCash = p.Int("openingCash");

  std::optional<model::Shift> existing;
  // Not finding the shift is the normal case for an opening and leads to its creation; any other
  // exception passes on.
  try {
    existing = sales_.shifts->GetByIDWithoutMovements(licenseID, shiftID);
  } catch (const NotFoundError&) {
  }
  // An open shift with the same staff, device and opening cash is taken as already recorded and
  // left untouched. Its opening time and note are not compared.
  if (existing) {
    if (existing->Status != model::kShiftStatusOpen || existing->StaffID != staffID ||
        existing->DeviceID.value_or("") != originDeviceID || existing->OpeningCash != openingCash)
      Fail("existing imported shift conflicts with financial event");
    return;
  }
  model::Shift shift;
  shift.ID = shiftID;
  shift.StaffID = staffID;
  shift.LicenseID = licenseID;
  shift.DeviceID = originDeviceID;
  shift.OpenedAt = openedAt;
  shift.OpeningCash = openingCash;
  shift.Status = model::kShiftStatusOpen;
  shift.OpeningNotes = financial_ledger::NoteUnlessBlank(p.Str("note"));
  shift.CreatedAt = occurredAt;
  shift.UpdatedAt = occurredAt;
  sales_.shifts->Create(shift);
}

void FinancialLedger::projectImportedShiftClosedTx(int64_t licenseID, const std::string& originDeviceID,
                                                   Time occurredAt, const std::string& payload) {
  const auto p = FinancialPayload::Parse(payload, {"shiftId", "licenseId", "originDeviceId", "staffId", "expectedCash",
                                                   "countedCash", "varianceAmount", "closedAt", "note"});
  // The variance is counted less expected: 9500 counted against 10000 expected must be sent as
  // -500, a shortage. If the subtraction overflows, the close is refused before the wrapped result
  // is compared.
  const int64_t expected = p.Int("expectedCash"), counted = p.Int("countedCash");
  int64_t variance = 0;
  const bool fits = !__builtin_sub_overflow(counted, expected, &variance);
  if (p.Int("licenseId") != licenseID || !fits || p.Int("varianceAmount") != variance)
    Fail("shift_closed identity or variance mismatch");
  const Time closedAt = financial_ledger::ParseEventTime(p.Str("closedAt"));
  const std::string shiftID = p.Str("shiftId");
  const model::Shift shift = sales_.shifts->GetByIDWithoutMovements(licenseID, shiftID);
  // The staff member named in the close must be the one the shift was opened for.
  if (shift.Status != model::kShiftStatusOpen || shift.StaffID != p.Str("staffId"))
    Fail("shift is not open for the financial close event");
  // A device closes only the shifts it opened: the till's drawer is counted on the till, where
  // the expected cash is the till's own and not a figure the device sends.
  if (shift.DeviceID.value_or("") != originDeviceID ||
      !sales_.shifts->OpenedByDevice(licenseID, shiftID, originDeviceID))
    Fail("financial shift is not open for the origin device");
  financial_->CloseImportedShift(licenseID, shiftID, closedAt, counted, expected, variance,
                                 financial_ledger::NoteUnlessBlank(p.Str("note")), occurredAt);
}

void FinancialLedger::projectImportedCashAdjustedTx(int64_t licenseID, const std::string& originDeviceID,
                                                    Time occurredAt, const std::string& payload) {
  const auto p = FinancialPayload::Parse(payload, {"movementId", "shiftId", "licenseId", "originDeviceId", "type",
                                                   "amount", "createdById", "reason", "occurredAt"});
  // The amount is above 0 for both directions, and the type alone says which way the cash moved:
  // taking out 2000 is a cash-out of 2000, not -2000.
  const std::string type = p.Str("type");
  if (p.Int("licenseId") != licenseID || p.Str("originDeviceId") != originDeviceID || p.Str("movementId").empty() ||
      p.Int("amount") <= 0 || (type != model::kCashMovementCashIn && type != model::kCashMovementCashOut))
    Fail("cash_adjusted payload is invalid");
  requireImportedOpenShiftTx(licenseID, p.Str("shiftId"), originDeviceID);
  model::CashMovement m;
  m.ID = p.Str("movementId");
  m.ShiftID = p.Str("shiftId");
  m.LicenseID = licenseID;
  m.Type = type;
  // Sets these movements apart from those of bill corrections, which are booked with the refund
  // purpose.
  m.Purpose = model::kCashPurposeGeneral;
  m.Amount = p.Int("amount");
  m.Note = p.Str("reason");
  m.CreatedByID = p.Str("createdById");
  m.CreatedAt = occurredAt;
  sales_.shifts->AddCashMovement(m);
}

}  // namespace pos::service
