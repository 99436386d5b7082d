#pragma once
// The daily sales report publisher: keeps one summary per business day in the shop's cloud
// account (gross sales, voided amount, discounts, purchases, net payments by cash, card and
// the other methods), and sends a day only when its summary changed since the cloud last
// accepted it.
//
// Contract:
// - Every day from the first with activity (at most five calendar years back) up to today
//   is recomputed on each sweep; a day is sent only when the SHA-256 of its body differs
//   from the hash the cloud last accepted (`sales_report_states`). A failed send leaves the
//   day dirty with its error, and ends the sweep: the next sweep starts there again.
// - Sweeps: 10 s after Start, then every 15 minutes; 5 minutes after the last Touch (a
//   payment, refund or void restarts the wait); at once on FlushAsync (a shift closed). Only
//   one sweep runs at a time; a trigger that arrives meanwhile is dropped, not queued.
// - Time comes from the TimeSource handed in: schedules, "today" and the sweep's deadline
//   all follow it, so tests move a manual clock instead of waiting. The schedules and the
//   deadline are durations, measured on its elapsed reading: a wall clock set back does not
//   hold the next sweep back.
// - Stop ends the publisher for good and waits for its thread. A sweep still running is
//   told to stop after the day it is sending (and its request is abandoned), so shutting the
//   server down never waits for a long sweep; unsent days stay dirty for the next start.
// - Sweep failures are logged, never thrown to the caller that triggered them.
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
#include "httpclient/client.h"
#include "service/reports/report_calendar.h"
#include "service/sync/sales_report_trigger.h"
#include "util/clock.h"
#include "util/json.h"

namespace pos::service {

// One business day's summary as it is sent. Amounts are minor units.
struct SalesReportBody {
  int64_t LicenseID = 0;
  std::string BusinessDate;  // YYYY-MM-DD; travels with the body, not in its JSON
  int64_t GrossSales = 0;
  int64_t Purchases = 0;
  int64_t VoidedAmount = 0;
  int64_t Discounts = 0;
  int64_t CashAmount = 0;
  int64_t CardAmount = 0;
  int64_t CreditAmount = 0;
};

// The members in their fixed order; reportDate is the day at 00:00 UTC in RFC 3339.
Json ToJson(const SalesReportBody& body);
// SHA-256 of the compact JSON, 64 lower-case hexadecimal digits.
std::string hashSalesReport(const SalesReportBody& body);

// An error text as the state rows keep it: at most 1000 bytes (never splitting a character),
// followed by "…" when it was cut.
std::string CutErrorText(const std::string& text);

// Renews the device session after the cloud refused the token (ConfigService::RefreshConfigs).
using DeviceAuthRefresher = std::function<void(const httpclient::CancelFlag* cancel)>;

class SalesReportPublisher final : public SalesReportTrigger {
 public:
  static constexpr std::chrono::seconds kStartupDelay{10};
  static constexpr std::chrono::minutes kTickerInterval{15};
  static constexpr std::chrono::minutes kDebounce{5};
  static constexpr std::chrono::minutes kSweepDeadline{5};
  static constexpr std::chrono::seconds kPushTimeout{15};

  // auth may be empty (no renewal on a 401). The cloud address is read once, here.
  SalesReportPublisher(std::shared_ptr<db::Database> db, DeviceAuthRefresher auth,
                       const TimeSource& clock = SystemTime());
  ~SalesReportPublisher() override;
  SalesReportPublisher(const SalesReportPublisher&) = delete;
  SalesReportPublisher& operator=(const SalesReportPublisher&) = delete;

  // Starts the startup sweep and the ticker once; later calls do nothing.
  void Start();
  // Stops the publisher for good and waits for its thread; safe to call more than once.
  void Stop();
  void Touch() override;
  void FlushAsync() override;

  // What one sweep did; the scheduled sweeps discard it.
  struct SweepOutcome {
    bool ran = false;  // false: skipped (another sweep runs, stopped, not configured)
    int checked = 0;
    int pushed = 0;
    std::optional<std::string> failure;  // the day that failed and why
  };
  // Runs one sweep on the calling thread (the scheduled ones run on the publisher's thread).
  SweepOutcome RunSweep(const std::string& trigger);

  // The days a sweep checks for the account, oldest first.
  std::vector<CivilDate> daysToCheck(int64_t license);
  // The summary of one local calendar day.
  SalesReportBody aggregate(int64_t license, const CivilDate& day);

 private:
  bool processDay(int64_t license, const CivilDate& day, Instant deadline);
  void pushWithAuthRetry(const Json& body, Instant deadline);
  void postReport(const Json& body, Instant deadline);
  void Loop();

  std::shared_ptr<db::Database> db_;
  DeviceAuthRefresher auth_;
  const TimeSource& clock_;
  httpclient::Client cloud_;

  std::mutex mu_;
  std::condition_variable wake_;
  bool started_ = false;
  bool closed_ = false;
  bool flying_ = false;
  bool flushRequested_ = false;
  std::optional<Instant> nextTick_;  // the startup sweep, then each ticker sweep
  std::optional<Instant> debounceAt_;
  // Set by Stop: abandons the request in flight and ends the running sweep after its day.
  httpclient::CancelFlag stopping_{false};
  std::thread thread_;
};

}  // namespace pos::service
