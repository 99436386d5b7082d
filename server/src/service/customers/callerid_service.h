#pragma once
// Caller ID. A source (a desk-line adapter or the paired helper phone) reports each
// call as a series of events; CallerIDService merges the events of one call into one
// row, recognises the number, links it to a customer the shop knows, and numbers every
// change with an account-wide revision so the desktop client can poll for changes.
// CallerIDSources registers sources, checks their tokens and takes in their events.
//
// A source token is shown once, in the answer that made it (creation or re-keying);
// only its SHA-256 verifier is stored, and the token is never logged.
//
// Refusals are KindErrors whose text begins with the kind's own text:
//   invalid event     400 "invalid caller ID event: <detail>"
//   conflict          409 "caller ID event conflicts with an existing call: <detail>"
//   source credential 401 "invalid caller ID source credential"
//   source name       400 "source name must contain between 1 and 100 characters"
// Unknown calls, customers and sources are the persistence layer's NotFoundError.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/callerid.h"
#include "model/customer.h"
#include "util/clock.h"
#include "util/json.h"

namespace pos::service {

extern const char* const kCallerIDInvalidEvent;      // "invalid caller ID event"
extern const char* const kCallerIDConflict;          // "caller ID event conflicts with an existing call"
extern const char* const kCallerIDSourceCredential;  // "invalid caller ID source credential"
extern const char* const kCallerIDSourceName;        // "source name must contain between 1 and 100 characters"

// Where a poller starts: the account's highest revision and highest call id (0 when none).
struct CallerIDBaseline {
  int64_t Cursor = 0;
  int64_t LastCallID = 0;
};
Json ToJson(const CallerIDBaseline& b);

struct CallerIDCustomerAssignment {
  model::callerid::Call Call;
  model::Customer Customer;
};
Json ToJson(const CallerIDCustomerAssignment& a);

// The only place a source token is ever shown.
struct CallerIDCredential {
  model::callerid::Source Source;
  std::string Token;
};
Json ToJson(const CallerIDCredential& c);

class CallerIDService {
 public:
  CallerIDService(std::shared_ptr<db::Database> db, const TimeSource& clock) : db_(std::move(db)), clock_(clock) {}

  // Merges one event into its call, in one transaction (nested in the caller's, if any).
  model::callerid::Call Ingest(int64_t licenseID, model::callerid::Event e);
  CallerIDBaseline Baseline(int64_t licenseID);
  // Newest id first, ids below before when before > 0; limit 1..200 (0 or less: 50).
  std::vector<model::callerid::Call> List(int64_t licenseID, int64_t before, int64_t limit);
  // Revisions above after, ascending; the same limit rule.
  std::vector<model::callerid::Call> Changes(int64_t licenseID, int64_t after, int64_t limit);
  // Links the call's number to the customer for good and back-fills every unmatched call
  // from the same number.
  CallerIDCustomerAssignment AssignCustomer(int64_t licenseID, int64_t callID, const std::string& customerID);

 private:
  bool setCallerIDPhone(model::callerid::Call& call, const std::string& phone);
  bool matchRecognizedCaller(model::callerid::Call& call, const std::string& key);
  int64_t callerIDRevision(int64_t licenseID);
  void Save(model::callerid::Call& call);
  std::string Region();

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

// Checks a source token: the source must exist in the configured account, not be
// revoked, and, when expectedSourceID is not empty, be that source.
model::callerid::Source authorizeCallerSource(db::Database& db, const std::string& token,
                                              const std::string& expectedSourceID);

class CallerIDSources {
 public:
  CallerIDSources(std::shared_ptr<db::Database> db, std::shared_ptr<CallerIDService> calls, const TimeSource& clock)
      : db_(std::move(db)), calls_(std::move(calls)), clock_(clock) {}

  // The connection check of a device: stamps its last-seen time.
  model::callerid::Source Check(const std::string& token, const std::string& expectedSourceID);
  CallerIDCredential CreateDevice(int64_t licenseID, const std::string& name, bool whatsAppEnabled,
                                  const std::string& deviceType);
  std::vector<model::callerid::Source> List(int64_t licenseID);
  // A new token for a live source; the old one stops working at once.
  CallerIDCredential Rotate(int64_t licenseID, const std::string& sourceID);
  // Revoking twice succeeds and keeps the first time.
  void Revoke(int64_t licenseID, const std::string& sourceID);
  // One call event from the token's source, stored under that source's id.
  model::callerid::Call Receive(const std::string& token, model::callerid::Event e);

 private:
  model::callerid::Source Load(int64_t licenseID, const std::string& sourceID);
  std::shared_ptr<db::Database> db_;
  std::shared_ptr<CallerIDService> calls_;
  const TimeSource& clock_;
};

}  // namespace pos::service
