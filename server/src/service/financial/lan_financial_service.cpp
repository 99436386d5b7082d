/*
 * Turns a financial commit from a companion device into one row of the origin ledger, or into a
 * refusal with an HTTP status and a code. Commit runs its checks in a fixed order: session,
 * complete envelope, author, event type, permission, canonical hash. Only then does it open the
 * single transaction in which the ledger accepts the commit. Errors from that transaction are
 * sorted into conflicts (409), rejections (422) and faults that pass through unchanged.
 */
#include "service/financial/lan_financial_service.h"

#include "service/financial/financial_ledger.h"
#include "service/staff/permission_service.h"
#include "util/json.h"
#include "util/strings.h"

namespace pos::service {

namespace lan_financial_service {

// Being noreturn lets callers use it as the end of a path, such as the catch branch in Commit's
// permission lambda, which has no return value of its own.
[[noreturn]] void RefuseCommit(int status, const char* code, const std::string& message) {
  throw LANFinancialError(status, code, message);
}

// The author a commit names: its `createdById` for a cash adjustment (which has no staff
// member of its own), else its `staffId`. Nothing when the payload is no JSON object.
std::string FinancialAuthor(const FinancialFeedCommit& c) {
  // Parsing without exceptions makes a broken payload a discarded value. It then gives an empty
  // author, which Commit refuses with 403 like a foreign one.
  Json payload = Json::parse(c.Payload, nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return "";
  const char* member = c.EventType == kFinancialCashAdjusted ? "createdById" : "staffId";
  auto it = payload.find(member);
  if (it == payload.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace lan_financial_service

// The match is exact and case-sensitive. An event type without a line here is refused by Commit
// with 422.
const char* FinancialEventPermission(const std::string& eventType) {
  if (eventType == kFinancialBillCompleted) return "orders.write";
  if (eventType == kFinancialBillRefunded) return "orders.refund";
  if (eventType == kFinancialBillVoided) return "orders.void";
  if (eventType == kFinancialCashAdjusted) return "cash_movement.manage";
  if (eventType == kFinancialShiftOpened) return "shifts.open.self";
  if (eventType == kFinancialShiftClosed) return "shifts.close.self";
  return nullptr;
}

LANFinancialCommitReceipt LANFinancialService::Commit(const AuthPrincipal* principal, FinancialFeedCommit c) {
  if (!principal || principal->ClientKind != "companion_lan" || principal->DeviceID.empty() ||
      principal->CompanionLicenseID <= 0)
    lan_financial_service::RefuseCommit(401, "LAN_DEVICE_SESSION_REQUIRED",
                                        "a device-bound Companion LAN session is required");
  if (c.SchemaVersion != 1 || c.CommitID.empty() || c.IdempotencyKey.empty() || c.PayloadHash.empty() ||
      c.EventType.empty() || c.BusinessDate.empty() || c.OccurredAt.empty() || c.Payload.empty() ||
      c.OriginDeviceSequence <= 0)
    lan_financial_service::RefuseCommit(422, "INVALID_FINANCIAL_ENVELOPE", "financial commit envelope is incomplete");
  // The author is read from the payload itself, so a cashier cannot hand over an event that names
  // a colleague.
  const std::string author = lan_financial_service::FinancialAuthor(c);
  if (author.empty() || author != principal->Staff.ID)
    lan_financial_service::RefuseCommit(403, "FINANCIAL_STAFF_MISMATCH",
                                        "financial event must belong to the authenticated cashier");
  const char* key = FinancialEventPermission(c.EventType);
  if (!key)
    lan_financial_service::RefuseCommit(422, "UNSUPPORTED_FINANCIAL_EVENT",
                                        "financial event type is not supported over LAN");

  const auto granted = [&](const char* permission) {
    try {
      return permissions_->HasPermission(principal->LicenseID, principal->Staff.ID, permission);
    } catch (const Fault&) {
      // Handlers are tried in order, so a fault leaves here unchanged and is not reported as a
      // denied permission.
      throw;
    } catch (const Error& e) {
      lan_financial_service::RefuseCommit(403, "FINANCIAL_PERMISSION_DENIED", e.what());
    }
  };
  bool allowed = granted(key);
  // Closing a shift has a second chance: a cashier without the self key may still close with the
  // wider one.
  if (!allowed && c.EventType == kFinancialShiftClosed) allowed = granted("shifts.close.any");
  if (!allowed)
    lan_financial_service::RefuseCommit(403, "FINANCIAL_PERMISSION_DENIED",
                                        "cashier is not allowed to author this financial event");

  // The previous hash is hashed as the device delivered it; the ledger compares and stores it
  // in lower case.
  c.PayloadHash = ToLower(c.PayloadHash);
  // Set before the hash is computed, so the hash check and the ledger both work on the session's
  // device and not on the one the body named.
  c.OriginDeviceID = principal->DeviceID;
  bool hashMatches = false;
  try {
    // An envelope whose hash cannot be computed leaves hashMatches false and gets the same 422 as
    // a wrong hash.
    hashMatches = IEquals(FinancialFeedCommitHash(c), c.PayloadHash);
  } catch (const Error&) {
  }
  if (!hashMatches)
    lan_financial_service::RefuseCommit(422, "FINANCIAL_HASH_MISMATCH",
                                        "financial commit canonical hash does not match its envelope");

  FinancialAcceptance accepted;
  try {
    accepted = ledger_->database().WithTx([&] {
      return ledger_->applyOriginCommitTx(principal->LicenseID, kFinancialTransportLAN, principal->CompanionLicenseID,
                                          c);
    });
  } catch (const LANFinancialError&) {
    throw;
  } catch (const KindError&) {
    throw;
  } catch (const Fault& e) {
    // A fault of this program or its storage is answered 500 and logged, its text never shown;
    // a refusal the storage caught (a repeated payment reference) is shown in plain words.
    const char* refusal = e.Refusal();
    // A fault without a refusal text keeps its type on the way out.
    if (!refusal) throw;
    lan_financial_service::RefuseCommit(422, "FINANCIAL_COMMIT_REJECTED", refusal);
  } catch (const Error& e) {
    const std::string text = e.what();
    // The ledger's wording decides the status, case-sensitively: a message containing "gap"
    // becomes 409, one with none of these words 422. Rewording a ledger message can therefore
    // change the answer a device gets.
    if (lan_financial_service::Contains(text, "conflict") || lan_financial_service::Contains(text, "gap") ||
        lan_financial_service::Contains(text, "idempotency") || lan_financial_service::Contains(text, "hash chain"))
      lan_financial_service::RefuseCommit(409, "FINANCIAL_COMMIT_CONFLICT", text);
    lan_financial_service::RefuseCommit(422, "FINANCIAL_COMMIT_REJECTED", text);
  }
  const auto& row = accepted.row;
  // A repeated commit is answered from its stored row, so the device gets the same kind of receipt
  // with "alreadyAccepted".
  return {accepted.created ? "accepted" : "alreadyAccepted",
          row.CommitID,
          row.IdempotencyKey,
          row.PayloadHash,
          row.OriginDeviceSequence,
          row.ID,
          row.AppliedAt};
}

}  // namespace pos::service
