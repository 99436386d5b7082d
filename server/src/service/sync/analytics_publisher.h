#pragma once
// Analytics reports for the sync server: it keeps a list of requested jobs, each naming a
// date range, and the terminal answers each job by uploading a snapshot of its sales
// dashboard, profit and loss and stock report for that range, built from the local
// database in one read transaction (so a snapshot is consistent in itself).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "db/sqlite.h"
#include "util/clock.h"
#include "util/context.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::service {

// The largest upload body; a larger report is answered with the "report_too_large" body.
inline constexpr size_t kMaxAnalyticsUploadBytes = 6'291'456;
inline constexpr const char* kAnalyticsRangeError = "invalid analytics date range";
inline constexpr const char* kAnalyticsCurrencyError = "currency configuration is incomplete";

// The snapshot for one job: contractVersion, from, to, currency, currencyMultiplier,
// timezone, asOf, sales, profitLoss, stock, in that order. `from` and `to` are dates
// (YYYY-MM-DD) at most 365 days apart; the stock report covers the 30 days before `now`
// with 14 days of cover. Throws on a bad range, incomplete currency settings or a failed
// report.
Json buildAnalyticsSnapshot(std::shared_ptr<db::Database> db, Time now, const std::string& key,
                            const std::string& from, const std::string& to, const std::string& generation);

class backupSession;

// The analytics pass of the catalogue job: answers every job the sync server lists, in
// order, with the snapshot (or an error body when it cannot be built or is too large).
// The first failure ends the pass; later jobs wait for the next pass. Outcomes go into the
// configuration rows analytics_sync_last_success_at, _last_error and _last_error_code.
class AnalyticsSync {
 public:
  static constexpr std::chrono::seconds kDeadline{90};

  AnalyticsSync(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime());
  // Runs only while scheduled backups are on (backup_enabled), and skips while another
  // pass still runs. The session is signed in already.
  void runAnalyticsSyncBestEffort(const Context& ctx, backupSession& session, int64_t licenseID);

 private:
  void recordError(const std::string& code, const std::string& message);

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
  std::mutex running_;
};

// The process's local zone as the snapshot names it: "Local", or "UTC" when no zone is set.
std::string AnalyticsTimezoneName();

}  // namespace pos::service
