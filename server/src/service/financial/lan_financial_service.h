#pragma once
// Financial commits handed over by companion devices on the shop's network. The service checks
// that a commit comes from a signed-in device session, that its author is the staff member of
// that session and may author the event, and that its canonical hash is right; then it accepts
// the commit once into the origin ledger in one transaction (FinancialLedger), projections
// included. Commits accepted here are later forwarded to the sync server by the bridge.
#include <cstdint>
#include <memory>
#include <string>

#include "service/financial/financial_commit.h"
#include "service/staff/auth_service.h"
#include "util/errors.h"
#include "util/timeutil.h"

namespace pos::service {

class FinancialLedger;
class PermissionService;

// The answer of an accepted commit: "accepted" when this request created the ledger row,
// "alreadyAccepted" when the commit was accepted before.
struct LANFinancialCommitReceipt {
  std::string Status;
  std::string CommitID;
  std::string IdempotencyKey;
  std::string PayloadHash;
  int64_t OriginDeviceSequence = 0;
  int64_t ServerSequence = 0;
  Time AcceptedAt{};
};

// A refusal of the endpoint: its HTTP status, upper-case code and message.
class LANFinancialError : public Error {
 public:
  LANFinancialError(int status, std::string code, std::string message)
      : Error(message), Status(status), Code(std::move(code)), Message(std::move(message)) {}
  int Status;
  std::string Code;
  std::string Message;
};

class LANFinancialService {
 public:
  LANFinancialService(std::shared_ptr<FinancialLedger> ledger, std::shared_ptr<PermissionService> permissions)
      : ledger_(std::move(ledger)), permissions_(std::move(permissions)) {}

  // principal is the request's authenticated session, or nullptr. The envelope is the request
  // body as read (its OriginDeviceID is ignored: the device is the session's).
  LANFinancialCommitReceipt Commit(const AuthPrincipal* principal, FinancialFeedCommit envelope);

 private:
  std::shared_ptr<FinancialLedger> ledger_;
  std::shared_ptr<PermissionService> permissions_;
};

// The permission key a staff member needs to author an event type over the local network, or
// nullptr for a type that is not taken there.
const char* FinancialEventPermission(const std::string& eventType);

}  // namespace pos::service
