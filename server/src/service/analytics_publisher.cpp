/*
 * Builds the JSON snapshot for one analytics job: both dates are parsed and checked, the report
 * service computes the figures and hands the currency settings to a callback, and the results go
 * into one object. The report's clock is fixed at the caller's `now`, so the stock report and
 * `asOf` refer to the same moment.
 */
#include "service/analytics_publisher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "service/report_service.h"
#include "util/strings.h"

namespace pos::service {

namespace {

// The moment the snapshot is built, as the stock report's "now".
class FixedTimeSource final : public TimeSource {
 public:
  explicit FixedTimeSource(Time t) : t_(t) {}
  Time Now() const override { return t_; }

 private:
  Time t_;
};

CivilDate ParseAnalyticsDate(const std::string& text) {
  auto d = ParseCivilDate(text);
  if (!d) throw Error("parsing time " + Quote(text) + " as \"2006-01-02\": cannot parse " + Quote(text));
  return *d;
}

}  // namespace

// A TZ that is set but empty counts as UTC; /etc/localtime matters only when TZ is unset.
std::string AnalyticsTimezoneName() {
  const char* tz = std::getenv("TZ");
  if (tz) return (*tz == '\0' || std::string(tz) == "UTC") ? "UTC" : "Local";
  struct stat st {};
  return ::stat("/etc/localtime", &st) == 0 ? "Local" : "UTC";
}

Json buildAnalyticsSnapshot(std::shared_ptr<db::Database> db, Time now, const std::string& /*key*/,
                            const std::string& from, const std::string& to, const std::string& /*generation*/) {
  const CivilDate first = ParseAnalyticsDate(from);
  // An unreadable `to` gives the plain range error, while an unreadable `from` is quoted in its
  // own message. Equal dates pass, and a difference of 365 days still passes.
  auto last = ParseCivilDate(to);
  if (!last || *last < first || DaysBetween(first, *last) > 365) throw Error(kAnalyticsRangeError);

  std::string currency;
  int64_t multiplier = 0;
  FixedTimeSource asOf(now);
  ReportService reports(db, asOf);
  // The callback fills currency and multiplier, so both hold their values only after this call
  // returns.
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
