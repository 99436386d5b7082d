#pragma once
// Analytics reports for the sync server: it keeps a list of requested jobs, each naming a
// date range, and the terminal answers each job by uploading a snapshot of its sales
// dashboard, profit and loss and stock report for that range, built from the local
// database in one read transaction (so a snapshot is consistent in itself).
#include <cstdint>
#include <memory>
#include <string>

#include "db/sqlite.h"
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

// The process's local zone as the snapshot names it: "Local", or "UTC" when no zone is set.
std::string AnalyticsTimezoneName();

}  // namespace pos::service
