#pragma once
// The server's one long-lived worker for the sync server: backups (manual and
// scheduled), and the background loop that every 60 s runs a due backup, a
// catalogue synchronisation pass (with analytics) and a financial pass. Every job
// reports its last run, success and error in configuration rows under its prefix
// (backup_, entity_sync_, financial_sync_, analytics_sync_, backup_capability_).
//
// Jobs never wait for each other: each takes its own try-lock and skips a pass
// while the lock is held; backups run one at a time through the running mark.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "httpclient/outbound.h"
#include "service/sync/backup_session.h"
#include "util/clock.h"
#include "util/context.h"
#include "util/json.h"

namespace pos::service {

class ConfigService;

// A backup held by the sync server, as its list answers it.
struct BackupArtifact {
  std::string ID;
  std::string BackupSessionID;
  int64_t LicenseID = 0;
  std::string DeviceID;
  std::string TorvaneObjectKey;
  std::string ArchiveChecksum;
  int64_t ArchiveSize = 0;
  std::string CreatedAt;  // as the server sent it
};
BackupArtifact BackupArtifactFromJson(const Json& j);
Json BackupArtifactToJson(const BackupArtifact& a);  // BackupArtifactInfo, createdAt always written

struct BackupRunResult {
  std::string BackupID;
  std::string SessionID;
  std::string ObjectKey;
  std::string ArchiveChecksum;
  int64_t ArchiveSize = 0;
  std::string Status;  // "completed"
};

// What the sync server says it supports (GET /v1/capabilities).
struct backupCapabilityFeatures {
  bool archiveBackup = false;
  bool catalogSync = false;
  bool financialCommitV1 = false;
  bool branchOwnershipV1 = false;
};
struct backupCapabilitySchema {
  bool ready = false;
};
struct backupCapabilities {
  std::string service;
  int64_t protocolVersion = 0;
  int64_t schemaVersion = 0;
  backupCapabilityFeatures features;
  backupCapabilitySchema schema;
};
struct backupCapabilityCache {
  std::string BaseURL;
  std::optional<Time> CheckedAt;
  bool Supported = false;
  backupCapabilities Capability;
};

// The account scope of a job: the account identifier and this terminal's device
// identifier.
struct AuthScope {
  int64_t LicenseID = 0;
  std::string DeviceID;
};

// What the REST handlers and the start-up code hold.
class BackupService {
 public:
  virtual ~BackupService() = default;
  virtual std::optional<BackupArtifact> GetLatestBackup(const Context& ctx) = 0;
  virtual std::vector<BackupArtifact> ListBackups(const Context& ctx) = 0;
  virtual BackupRunResult RunManualBackup(const Context& ctx) = 0;
  // Starts the loop on a thread of its own and returns at once; a second call does nothing.
  virtual void StartAutoBackupLoop(const Context& ctx) = 0;
  // Ends the loop (a pass in progress is told to stop) and waits for its thread. Once;
  // later calls do nothing.
  virtual void StopAutoBackupLoop() = 0;
};

class backupService final : public BackupService {
 public:
  // The jobs other parts of the server plug in. Each runs within the context it is
  // handed and throws its failure.
  //   catalogSync: one catalogue synchronisation (pull and push) for the account
  //                with the device identifier as origin.
  //   analyticsPass: the analytics pass after a catalogue pass (loop context).
  //   financialPublish / financialImport: the financial bridge and feed import.
  using CatalogSync =
      std::function<void(const Context&, service::backupSession&, int64_t licenseID, const std::string& origin)>;
  using AnalyticsPass = std::function<void(const Context&, service::backupSession&, int64_t licenseID)>;
  using FinancialPublish = std::function<void(const Context&, service::backupSession&, int64_t licenseID)>;
  using FinancialImport =
      std::function<void(const Context&, service::backupSession&, int64_t licenseID, const std::string& deviceID)>;

  backupService(std::shared_ptr<db::Database> db, std::shared_ptr<ConfigService> configService, std::string baseURL,
                std::string deviceSecret, std::string dataDir, std::shared_ptr<const httpclient::OutboundClient> client,
                const TimeSource* clock);
  ~backupService() override;

  // BackupService.
  std::optional<BackupArtifact> GetLatestBackup(const Context& ctx) override;
  std::vector<BackupArtifact> ListBackups(const Context& ctx) override;
  BackupRunResult RunManualBackup(const Context& ctx) override;
  void StartAutoBackupLoop(const Context& ctx) override;
  void StopAutoBackupLoop() override;

  // Wiring of the jobs above (before the loop starts). The catalogue synchronisation and
  // the analytics pass are set from the start; the financial jobs are not.
  void SetCatalogSync(CatalogSync job) { catalogSync_ = std::move(job); }
  void SetAnalyticsPass(AnalyticsPass job) { analyticsPass_ = std::move(job); }
  void SetFinancialJobs(FinancialPublish publish, FinancialImport import) {
    financialPublish_ = std::move(publish);
    financialImport_ = std::move(import);
  }

  // The sync-server session built from the provisioned access; no network traffic.
  service::backupSession backupSession();
  AuthScope authScope();
  // Whether the sync server supports a feature ("catalog sync", "financial commit
  // v1"); a server that states no capabilities, or cannot be asked, supports all.
  bool backupFeatureAvailable(const Context& ctx, const std::string& baseURL, const std::string& feature);
  struct CapabilityAnswer {
    bool Supported = false;
    backupCapabilities Capability;
  };
  CapabilityAnswer inspectBackupCapabilities(const Context& ctx, const std::string& baseURL);

  // Job rows: code into <prefix>_last_error_code, message (cut to 1000 bytes) into
  // <prefix>_last_error.
  void recordSyncError(const std::string& prefix, const std::string& code, const std::string& message);
  bool isAutoBackupEnabled();
  bool beginRun();
  void endRun();

  std::optional<BackupRunResult> runBackup(const Context& ctx, const std::string& trigger);
  void runEntitySyncBestEffort(const Context& ctx, service::backupSession& session, int64_t licenseID,
                               const std::string& deviceID);
  void runAutoBackupBestEffort(const Context& ctx);
  void runCatalogSyncBestEffort(const Context& ctx);
  void runFinancialImportBestEffort(const Context& ctx);
  bool isAutoBackupDue();
  Time latestAutoBackupTime(Time now);

  const TimeSource& clock() const { return *now_; }
  const std::string& dataDir() const { return dataDir_; }

 private:
  void writeRow(const std::string& key, const std::string& value);  // failures ignored
  std::string nowText() const;

  std::shared_ptr<ConfigService> configService_;
  std::shared_ptr<db::Database> db_;
  std::string baseURL_;
  std::string deviceSecret_;
  std::string dataDir_;
  std::shared_ptr<const httpclient::OutboundClient> client_;
  const TimeSource* now_;
  std::mutex mu_;
  bool running_ = false;
  std::mutex financialMu_;
  std::mutex catalogMu_;
  std::mutex analyticsMu_;
  std::mutex capabilityMu_;
  backupCapabilityCache capability_;

  CatalogSync catalogSync_;
  AnalyticsPass analyticsPass_;
  FinancialPublish financialPublish_;
  FinancialImport financialImport_;

  // The loop's thread and its stop.
  std::mutex loopMu_;
  std::condition_variable loopWake_;
  std::thread loop_;
  bool loopStarted_ = false;
  bool loopStopped_ = false;
  std::shared_ptr<std::atomic<bool>> stopFlag_ = std::make_shared<std::atomic<bool>>(false);
};

// Reads a branch opening or closing time (9:05, 21:30:15, 9:05 PM, 9PM, ...) as hour
// and minute; nullopt when the text has none of the accepted forms.
std::optional<std::pair<int, int>> parseBranchClock(const std::string& text);

// Removes the files in the temporary folder that a backup cut short (the process killed) left,
// as noted in the data folder. NewBackupService calls it: the service is made once, at start.
void RemoveFilesOfInterruptedBackup(const std::string& dataDir);

// configService may be null (one is made on the same database), client null (60 s
// per request), clock null (the system clock).
std::shared_ptr<backupService> NewBackupService(std::shared_ptr<db::Database> db,
                                                std::shared_ptr<ConfigService> configService,
                                                const std::string& baseURL, const std::string& deviceSecret,
                                                const std::string& dataDir,
                                                std::shared_ptr<const httpclient::OutboundClient> client,
                                                const TimeSource* clock);

}  // namespace pos::service
