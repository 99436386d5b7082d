#pragma once
// Kitchen-ticket printing: the account's printer configuration, the print jobs that every
// order save produces, and the queue that print workers on the terminals claim under a lease.
//
// The server prints nothing itself. Each job carries the printer's settings and the whole
// ticket; a worker claims jobs for the printers bound to its terminal, prints them and
// reports the outcome. What the queue guarantees:
//   - a printer has at most one job out for printing (leased) at a time;
//   - the jobs of one order reach one printer in the order they were made, and a job whose
//     outcome is not settled (failed, unknown) holds back the later jobs of that order there;
//   - a worker that lost its lease can no longer settle the job;
//   - nothing prints twice unless staff asks for a reprint.
//
// Every operation works on the configured account only, and refuses with "license ID is not
// configured" while there is none. Refusals of the request are plain errors with their text
// (answered 400); a lost race is KOTStateChanged (409); a missing job is NotFoundError (404).
// Expired leases turn "unknown" lazily, when jobs are listed, claimed, retried or resolved:
// there is no timer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/kitchen.h"
#include "service/kitchen/kot_job_sync.h"
#include "util/clock.h"
#include "util/errors.h"

namespace pos::service {

inline constexpr const char* kKOTStateChanged = "KOT state changed; refresh and try again";
inline constexpr const char* kKOTLeaseExpired = "Print worker lease expired; verify printer output before retrying";
inline constexpr const char* kKOTPrinterInactive = "turn this kitchen printer on before printing to it again";
inline constexpr std::chrono::seconds kKOTLeaseLength{120};

// Someone else changed the job or the configuration first (another claim, a retry, a
// resolution, a settled lease, a save in between). Nothing was changed.
class KOTStateChanged : public KindError {
 public:
  KOTStateChanged() : KindError(ErrorKind::kConflict, kKOTStateChanged) {}
};

// Drops empty strings and repeats (the first kept), sorted ascending by bytes; never trims.
std::vector<std::string> uniqueKOTStrings(const std::vector<std::string>& values);

// Lower-case hex SHA-256 of the value's compact JSON: members in record order, optional members
// left out when absent, real numbers in their shortest form (1, 0.5, 0.3333333333333333),
// and <, > and & written as \u003c, \u003e and \u0026. Item keys and reprint keys are stored,
// so this encoding must never change.
std::string kotHash(const Json& value);
std::string kotItemKey(const model::KOTItem& item);

// The account's stored configuration; revision 0 with empty lists and zero times when it was
// never saved.
model::KOTConfig loadKOTConfig(db::Database& db, int64_t licenseID);

// The active printers that should print a line of this product: the most specific active
// route wins (product, then category, then global; then the lower priority; then the smaller
// route id). An excluded winner, or no match, gives none.
std::vector<model::KOTPrinter> resolveKOTPrinters(const model::KOTConfig& config, const std::string& productID,
                                                  const std::optional<std::string>& categoryID);

// Lines with the same item key become one with the summed quantity; ordered by item key.
std::vector<model::KOTItem> aggregateKOTItems(const std::vector<model::KOTItem>& items);

// What each printer must print to go from the previous tickets to the new ones: one proposed
// job per printer whose lines or header changed (printerId, kind, printer and ticket only).
std::vector<model::KOTPrintJob> diffKOTDestinations(const std::vector<model::KOTDestination>& previous,
                                                    const std::vector<model::KOTDestination>& next);

// The order's tickets, one per printer, sorted by printer id, and the item keys of the lines
// that no printer receives. Lines printed before stay with the printers that printed them;
// lines that found no printer before keep finding none. Runs inside the caller's transaction.
struct KOTDestinations {
  std::vector<model::KOTDestination> Destinations;
  std::vector<std::string> UnroutedKeys;
};
KOTDestinations buildKOTDestinationsWithStateTx(db::Database& tx, int64_t licenseID, const model::KOTConfig& config,
                                                const model::KOTOrderState* previous, const std::string& orderID);

class KOTService : public KotJobSync {
 public:
  KOTService(std::shared_ptr<db::Database> db, const TimeSource& clock) : db_(std::move(db)), clock_(clock) {}

  // Configuration.
  model::KOTConfig GetConfig();
  // Validates and normalises the document, checks that its revision is the stored one and
  // stores it; the document then holds what was stored. The very first save records the
  // open orders' present tickets, so that what they already hold is never printed late.
  void SaveConfig(model::KOTConfig& config);

  // The per-save step of the order engine, inside its transaction: brings the order's
  // recorded tickets up to date and queues what changed for each printer. Any error fails
  // the caller's transaction.
  void syncKOTJobsForOrderTx(db::Database& tx, int64_t licenseID, const std::string& orderID) override;

  // The queue.
  std::vector<model::KOTPrintJob> ListJobs(const std::string& status, int64_t limit);
  std::vector<model::KOTPrintJob> ClaimJobs(const std::string& workerID, const std::vector<std::string>& printerIDs,
                                            int64_t limit);
  model::KOTPrintJob CompleteJob(const std::string& jobID, const std::string& workerID, const std::string& leaseToken,
                                 const std::string& status, const std::string& errorText);
  model::KOTPrintJob RetryJob(const std::string& jobID, const std::string& reason, const std::string& staffID);
  model::KOTPrintJob ResolveJob(const std::string& jobID, const std::string& reason, const std::string& staffID);
  model::KOTPrintJob ReprintJob(const std::string& jobID, const std::string& reason,
                                const std::string& idempotencyKey, const std::string& staffID);

 private:
  void expireKOTLeases(int64_t licenseID);
  model::KOTPrinter currentKOTPrinterTx(int64_t licenseID, const model::KOTPrinter& snapshot);
  void validateKOTConfigTx(model::KOTConfig& config);
  void saveKOTConfigTx(model::KOTConfig& config);

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::service
