/*
 * Answers the report jobs a sync server hands out: a pass fetches the job list, builds a report
 * for each job from the local database and uploads it under the job's key.
 * runAnalyticsSyncBestEffort drives the pass and calls buildAnalyticsSnapshot per job, which
 * checks the dates, takes its figures from ReportService and returns one Json. Failures inside a
 * pass travel as exceptions, are caught there and end up in configuration rows through
 * recordError. A job whose report cannot be built still gets an upload, with an error code in
 * place of the report.
 */
#include "service/sync/analytics_publisher.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "config/store.h"
#include "service/reports/report_service.h"
#include "service/sync/backup_session.h"
#include "service/sync/sales_report_publisher.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {

namespace analytics_publisher {

// The moment the snapshot is built, as the stock report's "now".
class FixedTimeSource final : public TimeSource {
 public:
  explicit FixedTimeSource(Time t) : t_(t) {}
  Time Now() const override { return t_; }

 private:
  Time t_;
};

// Used for the start date only: a bad `from` is reported with its own text, while a bad `to` ends
// in the general range error.
CivilDate ParseDate(const std::string& text) {
  auto d = ParseCivilDate(text);
  if (!d) throw Error("parsing time " + Quote(text) + " as \"2006-01-02\": cannot parse " + Quote(text));
  return *d;
}

// A job key as one path segment: the sync server names the slot, it cannot name another
// route of its own with our signed credentials.
std::string PathSegment(const std::string& key) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned, so one above 127 is valid for isalnum and both digit indexes stay
  // within 0 to 15. A slash is byte 0x2F, so "a/b" becomes "a%2Fb".
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  // Dots pass the loop unchanged, but a segment of just one or two dots is a step in the path, not
  // a name.
  if (out == "." || out == "..") out = out == "." ? "%2E" : "%2E%2E";
  return out;
}

// A missing or null field gives an empty text; a value of another type throws, which the caller
// turns into report_generation_failed.
std::string JobText(const Json& job, const char* key) {
  auto it = job.find(key);
  if (it == job.end() || it->is_null()) return {};
  if (!it->is_string()) throw Error(std::string("analytics job ") + key + " is not a text");
  return it->get<std::string>();
}

}  // namespace analytics_publisher

AnalyticsSync::AnalyticsSync(std::shared_ptr<db::Database> db, const TimeSource& clock)
    : db_(std::move(db)), clock_(clock) {}

void AnalyticsSync::recordError(const std::string& code, const std::string& message) {
  try {
    config::UpdateConfig(*db_, "analytics_sync_last_error_code", code);
    config::UpdateConfig(*db_, "analytics_sync_last_error", CutErrorText(message));
  } catch (const std::exception& e) {
    logx::Printf("Warning: analytics: recording a failure failed: %s", e.what());
  }
}

void AnalyticsSync::runAnalyticsSyncBestEffort(const Context& ctx, backupSession& session, int64_t licenseID) {
  bool enabled = false;
  try {
    auto setting = config::GetConfigValue(*db_, "backup_enabled");
    enabled = setting.found && IEquals(Trim(setting.value), "true");
  } catch (const std::exception&) {
    enabled = false;
  }
  if (!enabled) return;
  // Held until the function returns, so it covers the uploads too; a second caller leaves at once
  // instead of waiting.
  std::unique_lock lock(running_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // One limit shared by the list request and all uploads, not a fresh one per job.
  const Context deadline = ctx.WithTimeout(kDeadline);
  const std::string base = session.baseURL + "/v1/licenses/" + std::to_string(licenseID) + "/analytics";

  std::vector<Json> jobs;
  try {
    SyncRequest list;
    list.method = "GET";
    list.url = base + "/jobs";
    Json answer;
    session.doJSON(deadline, list, BodySigning::kUnsigned, &answer);
    if (answer.is_object()) {
      auto data = answer.find("data");
      if (data != answer.end() && !data->is_null()) {
        if (!data->is_array()) throw Error("decode analytics jobs: data is not a list");
        for (const auto& job : *data) {
          // The whole list is checked before the first job is answered, so one malformed entry
          // stops the pass with nothing uploaded.
          if (!job.is_object()) throw Error("decode analytics jobs: a job is not an object");
          jobs.push_back(job);
        }
      }
    }
  } catch (const std::exception& e) {
    return recordError("analytics_unavailable", e.what());
  }

  for (const Json& job : jobs) {
    std::string key, from, to, generation;
    std::string errorCode;
    std::string body;
    try {
      key = analytics_publisher::JobText(job, "key");
      from = analytics_publisher::JobText(job, "from");
      to = analytics_publisher::JobText(job, "to");
      generation = analytics_publisher::JobText(job, "generation");
      Json report = buildAnalyticsSnapshot(db_, clock_.Now(), key, from, to, generation);
      body = Json{{"generation", generation}, {"report", std::move(report)}}.dump();
      // Measured on the serialized text, wrapper included; a body of exactly the limit still goes
      // out.
      if (body.size() > kMaxAnalyticsUploadBytes) errorCode = "report_too_large";
    } catch (const std::exception& e) {
      logx::Printf("analytics: job %s: %s", Quote(key).c_str(), e.what());
      errorCode = "report_generation_failed";
    }
    // Replaces the report body. The generation is empty here if the job failed before that field
    // was read.
    if (!errorCode.empty()) body = Json{{"generation", generation}, {"errorCode", errorCode}}.dump();
    try {
      SyncRequest upload;
      upload.method = "PUT";
      upload.url = base + "/reports/" + analytics_publisher::PathSegment(key);
      upload.body = body;
      upload.headers["Content-Type"] = "application/json";
      session.doJSON(deadline, upload, BodySigning::kSigned, nullptr);
    } catch (const std::exception& e) {
      return recordError("report_upload_failed", e.what());
    }
    if (!errorCode.empty()) return recordError(errorCode, "Unable to generate requested report");
  }
  // Reached only when each listed job got its report, or when the list was empty; an old error is
  // cleared then.
  try {
    config::UpdateConfig(*db_, "analytics_sync_last_success_at", FormatRFC3339UTCSeconds(clock_.Now()));
    config::UpdateConfig(*db_, "analytics_sync_last_error", "");
    config::UpdateConfig(*db_, "analytics_sync_last_error_code", "");
  } catch (const std::exception& e) {
    logx::Printf("Warning: analytics: recording success failed: %s", e.what());
  }
}

std::string AnalyticsTimezoneName() {
  const char* tz = std::getenv("TZ");
  // A TZ that is set decides alone; /etc/localtime is looked at only when it is unset.
  if (tz) return (*tz == '\0' || std::string(tz) == "UTC") ? "UTC" : "Local";
  struct stat st {};
  return ::stat("/etc/localtime", &st) == 0 ? "Local" : "UTC";
}

Json buildAnalyticsSnapshot(std::shared_ptr<db::Database> db, Time now, const std::string& /*key*/,
                            const std::string& from, const std::string& to, const std::string& /*generation*/) {
  const CivilDate first = analytics_publisher::ParseDate(from);
  auto last = ParseCivilDate(to);
  // From 2025-01-01, an end of 2026-01-01 is 365 days away and passes; 2026-01-02 is refused.
  if (!last || *last < first || DaysBetween(first, *last) > 365) throw Error(kAnalyticsRangeError);

  std::string currency;
  int64_t multiplier = 0;
  analytics_publisher::FixedTimeSource asOf(now);
  ReportService reports(db, asOf);
  // The callback checks the currency settings and fills the two variables above, so "usd" with
  // "100" gives "USD" and 100, while a multiplier of "0" throws.
  auto figures = reports.GetAnalyticsReports(first, *last, 30, 14, [&](const std::string& c, const std::string& m) {
    currency = ToUpper(c);
    auto parsed = ParseInt64(m);
    if (!parsed || *parsed <= 0 || currency.size() != 3) throw Error(kAnalyticsCurrencyError);
    multiplier = *parsed;
  });

  Json snapshot;
  snapshot["contractVersion"] = 1;
  snapshot["from"] = from;
  snapshot["to"] = to;
  snapshot["currency"] = currency;
  snapshot["currencyMultiplier"] = multiplier;
  snapshot["timezone"] = AnalyticsTimezoneName();
  snapshot["asOf"] = FormatRFC3339UTCNano(now);
  snapshot["sales"] = api::dto::ToJson(figures.sales);
  snapshot["profitLoss"] = api::dto::ToJson(figures.profitLoss);
  snapshot["stock"] = api::dto::ToJson(figures.stock);
  return snapshot;
}

}  // namespace pos::service
