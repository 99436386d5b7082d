#pragma once
// The two financial jobs of the background loop's financial pass, each built for one run with
// the sync-server session already signed in:
//
//   FinancialBridgePublisher  sends every commit the till accepted first over the local network
//                             and the sync server has not confirmed yet, oldest first, exactly as
//                             it was accepted, and stores the server's receipt on the ledger row.
//   FinancialFeedImporter     reads the account's financial feed page by page from its cursor,
//                             accepts every commit through the one acceptance step (so a commit
//                             that came over the network before is not projected again), and
//                             acknowledges its position.
//
// Both read the sync server's answers as text: a commit's payload numbers must reach the hash
// exactly as the device wrote them, so no answer passes through a JSON reader that converts
// numbers. They retry nothing inside a run; the next pass of the loop is the retry.
#include <cstdint>
#include <memory>
#include <string>

#include "model/finance.h"
#include "service/financial/financial_commit.h"
#include "service/sync/backup_session.h"
#include "util/context.h"

namespace pos::service {

class FinancialLedger;

// What the financial jobs need of a signed-in sync-server session.
class FinancialSyncExchange {
 public:
  virtual ~FinancialSyncExchange() = default;
  // The sync server's address, no trailing "/".
  virtual std::string BaseURL() const = 0;
  // The bearer token the session sends (empty before a sign-in).
  virtual std::string AccessToken() const = 0;
  // Sends a request (a body only with POST, signed where the session's mode signs writes) and
  // gives the body of a 2xx answer; any other answer or a transport failure throws.
  virtual std::string Send(const std::string& method, const std::string& url, const std::string& body) = 0;
};

struct FinancialJobLimits {
  int64_t pageSize = 200;  // commits per feed page, rows per bridge batch
  int64_t maxPages = 100;  // feed pages, or bridge batches, in one run
};

// A feed commit that the acceptance step refused: it holds back the later commits of its own
// device (whose chain follows it) and not those of the others.
class FinancialCommitRefused : public Error {
 public:
  using Error::Error;
};

class FinancialFeedImporter {
 public:
  FinancialFeedImporter(std::shared_ptr<FinancialLedger> ledger, int64_t licenseID, std::string consumerDeviceID,
                        FinancialSyncExchange& session, FinancialJobLimits limits = {})
      : ledger_(std::move(ledger)), licenseID_(licenseID), consumerDeviceID_(std::move(consumerDeviceID)),
        session_(session), limits_(limits) {}

  // Imports until the feed has no more data; throws the error that ended the run.
  void Run();

  struct Page {
    std::vector<FinancialFeedCommit> items;
    int64_t after = 0;
    int64_t nextServerSequence = 0;
    bool hasMore = false;
  };
  Page fetchPage(int64_t cursor);
  void ack(int64_t sequence, const std::string& commitID, const std::string& payloadHash);
  // Applies one feed commit in its own transaction. expectedSequence: the server sequence the
  // feed must deliver next; advanceCursor: whether the commit continues the applied run from
  // the cursor (false once an earlier commit of this run was refused: it is then applied and
  // recorded, and the cursor waits at the refused one). A refusal of the commit itself (its
  // device's chain or its projection) is thrown as a FinancialCommitRefused.
  void applyCommit(FinancialFeedCommit commit, int64_t expectedSequence, bool advanceCursor);
  // Stores an error text in the cursor row; a failure to store it is ignored.
  void recordError(const std::string& error);

 private:
  std::shared_ptr<FinancialLedger> ledger_;
  int64_t licenseID_;
  std::string consumerDeviceID_;
  FinancialSyncExchange& session_;
  FinancialJobLimits limits_;
};

class FinancialBridgePublisher {
 public:
  FinancialBridgePublisher(std::shared_ptr<FinancialLedger> ledger, int64_t licenseID, FinancialSyncExchange& session,
                           FinancialJobLimits limits = {})
      : ledger_(std::move(ledger)), licenseID_(licenseID), session_(session), limits_(limits) {}

  // Publishes until nothing is pending; throws the error that ended the run.
  void Run();
  void publishOne(const model::FinancialOriginLedger& row);
  // Notes a failure on a row that is still unpublished; a failure to store it is ignored.
  void recordError(const model::FinancialOriginLedger& row, const std::string& error);

 private:
  std::shared_ptr<FinancialLedger> ledger_;
  int64_t licenseID_;
  FinancialSyncExchange& session_;
  FinancialJobLimits limits_;
};

// The sync-server session of a job run as the financial jobs use it: reads unsigned, writes
// signed where the session's mode signs them, every call within the run's context.
class BackupSessionExchange final : public FinancialSyncExchange {
 public:
  BackupSessionExchange(const Context& ctx, backupSession& session) : ctx_(ctx), session_(session) {}
  std::string BaseURL() const override { return session_.baseURL; }
  std::string AccessToken() const override { return session_.token; }
  std::string Send(const std::string& method, const std::string& url, const std::string& body) override;

 private:
  const Context& ctx_;
  backupSession& session_;
};

// The financial pass's two jobs as the background loop runs them, bridge first, each with the
// signed-in session of the pass (backupService::SetFinancialJobs).
void RunFinancialBridge(const Context& ctx, backupSession& session, std::shared_ptr<FinancialLedger> ledger,
                        int64_t licenseID);
void RunFinancialFeedImport(const Context& ctx, backupSession& session, std::shared_ptr<FinancialLedger> ledger,
                            int64_t licenseID, const std::string& consumerDeviceID);

// The stored envelope checked against its ledger row: the signed members equal (the two hashes
// in any letter case), and its canonical hash, computed over the members as stored, is the
// row's. Throws "immutable envelope does not match origin ledger", "immutable envelope
// canonical hash mismatch" or the payload's parser error.
void validateBridgeLedgerEnvelope(const model::FinancialOriginLedger& row, const FinancialFeedCommit& envelope);

}  // namespace pos::service
