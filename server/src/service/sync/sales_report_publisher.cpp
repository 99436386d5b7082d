/*
 * Recomputes daily sales totals from the local database and sends the cloud the days whose totals
 * differ from what it last accepted. One background thread runs Loop, which turns flush requests,
 * the debounce and the ticker into RunSweep calls; these list the days, then aggregate, hash,
 * compare and post them one by one. The schedule fields and the running flag are shared under mu_,
 * which is released during a sweep so that callers are not held up. The state row saved after each
 * attempt carries a day's result over to the next sweep.
 */
#include "service/sync/sales_report_publisher.h"

#include <algorithm>

#include "config/store.h"
#include "model/sync.h"
#include "security/token.h"
#include "util/log.h"

namespace pos::service {

namespace sales_report_publisher {

// Longest real-time wait in Loop between looks at the clock. Due times are measured on clock_,
// which can move without a notification, so waiting for wake_ alone could miss one.
constexpr auto kPoll = std::chrono::milliseconds(250);

// Labels the day rather than converting it: no local offset is applied, so the text, and the hash
// built on it, depends on the date alone.
std::string DateText(const std::string& businessDate) { return businessDate + "T00:00:00Z"; }

// The first and last instant of a local calendar day.
std::pair<Time, Time> DayBounds(const CivilDate& day) {
  // Both ends come from local midnights instead of adding 24 hours, so a day with a clock change
  // gets its real length of 23 or 25 hours. The end is one nanosecond before the next midnight
  // because the purchase query includes both bounds.
  Time start = LocalTimeOf(day, 0);
  Time next = LocalTimeOf(AddDays(day, 1), 0);
  return {start, next - std::chrono::nanoseconds(1)};
}

// Returns nullopt when no row exists for the day, which processDay treats as never accepted by the
// cloud.
std::optional<model::SalesReportState> LoadSalesReportState(db::Database& db, int64_t license, const std::string& date) {
  std::optional<model::SalesReportState> state;
  db.QueryRow(std::string("SELECT ") + model::kSalesReportStateColumns +
                  " FROM sales_report_states WHERE license_id = ? AND business_date = ?",
              {license, date}, [&](const db::Row& r) { state = model::SalesReportStateFromRow(r); });
  return state;
}

void SaveSalesReportState(db::Database& db, model::SalesReportState& state, Time now) {
  // Builds one placeholder per column, so 3 columns give "?, ?, ?". The count, the column list and
  // the parameters must stay in step.
  std::string marks = "?";
  for (int i = 1; i < model::kSalesReportStateColumnCount; ++i) marks += ", ?";
  // REPLACE writes a whole new row instead of updating single columns, so the caller must pass a
  // complete state, including the values it wants to keep.
  db.Exec(std::string("INSERT OR REPLACE INTO sales_report_states (") + model::kSalesReportStateColumns + ") VALUES (" +
              marks + ")",
          model::SalesReportStateParams(state, now));
}

std::optional<CivilDate> MinActivityDate(db::Database& db, const char* sql, int64_t license, const char* failure) {
  std::optional<std::string> text;
  try {
    text = db.QueryText(sql, {license});
  } catch (const std::exception& e) {
    throw Error(Wrap(failure, e));
  }
  // MIN over no rows yields NULL, so an account without matching rows gives no date instead of an
  // error.
  if (!text || text->empty()) return std::nullopt;
  return ParseCivilDate(*text);
}

}  // namespace sales_report_publisher

Json ToJson(const SalesReportBody& b) {
  // This text is both what is sent and what is hashed. Changing a member's name, order or format
  // changes the hash, so each day checked would be sent again.
  return Json{{"licenseId", b.LicenseID},       {"reportDate", sales_report_publisher::DateText(b.BusinessDate)},
              {"grossSales", b.GrossSales},     {"purchases", b.Purchases},
              {"voidedAmount", b.VoidedAmount}, {"discounts", b.Discounts},
              {"cashAmount", b.CashAmount},     {"cardAmount", b.CardAmount},
              {"creditAmount", b.CreditAmount}};
}

std::string hashSalesReport(const SalesReportBody& body) { return security::Sha256Hex(ToJson(body).dump()); }

std::string CutErrorText(const std::string& text) {
  constexpr size_t kMax = 1000;
  if (text.size() <= kMax) return text;
  // The text is longer than kMax here, so text[cut] is a valid index. If a three-byte character
  // starts at byte 999, bytes 1000 and 1001 are continuation bytes: cut steps back to 999 and the
  // whole character is dropped. The ellipsis comes on top of the limit.
  size_t cut = kMax;
  // Back off to the start of a character, so that the stored text stays valid UTF-8.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

SalesReportPublisher::SalesReportPublisher(std::shared_ptr<db::Database> db, DeviceAuthRefresher auth,
                                           const TimeSource& clock)
    : db_(std::move(db)), auth_(std::move(auth)), clock_(clock), cloud_(httpclient::GetCloudBackendURL(), kPushTimeout) {
  // The thread runs from construction, so Touch and FlushAsync work even before Start, which only
  // adds the timed sweeps. It is started in the body, once the members that Loop reads are
  // initialised.
  thread_ = std::thread([this] { Loop(); });
}

SalesReportPublisher::~SalesReportPublisher() { Stop(); }

void SalesReportPublisher::Start() {
  {
    std::lock_guard l(mu_);
    // A stopped publisher cannot be started again, because closed_ is never cleared.
    if (started_ || closed_) return;
    started_ = true;
    nextTick_ = clock_.Elapsed() + kStartupDelay;
  }
  wake_.notify_all();
  logx::Printf("salesReportPublisher: started (first sweep in %s, ticker every %s)",
               FormatDuration(kStartupDelay).c_str(), FormatDuration(kTickerInterval).c_str());
}

void SalesReportPublisher::Stop() {
  {
    std::lock_guard l(mu_);
    // closed_ keeps new sweeps from starting, while stopping_ below reaches one already running,
    // which does not hold mu_.
    closed_ = true;
    debounceAt_.reset();
    nextTick_.reset();
    flushRequested_ = false;
  }
  stopping_.store(true);
  wake_.notify_all();
  // The join happens after mu_ is released, since Loop needs the lock to see closed_ and leave.
  // The thread id check keeps the publisher's thread from joining itself, and joinable() lets a
  // later call pass straight through.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SalesReportPublisher::Touch() {
  {
    std::lock_guard l(mu_);
    if (closed_) return;
    // Each call moves the due time: touches at minute 0 and minute 3 lead to one sweep at minute
    // 8, not two.
    debounceAt_ = clock_.Elapsed() + kDebounce;
  }
  wake_.notify_all();
}

void SalesReportPublisher::FlushAsync() {
  {
    std::lock_guard l(mu_);
    // A flush while a sweep runs is dropped like any other trigger; the ticker catches up.
    if (closed_ || flying_) return;
    flushRequested_ = true;
  }
  wake_.notify_all();
}

void SalesReportPublisher::Loop() {
  std::unique_lock l(mu_);
  bool startupDone = false;
  while (!closed_) {
    const Instant now = clock_.Elapsed();
    std::string trigger;
    // One trigger is taken per pass: a flush first, then a due debounce, then a due tick. A flush
    // leaves a pending debounce in place, so that one can still fire later.
    if (flushRequested_) {
      flushRequested_ = false;
      trigger = "flush";
    } else if (debounceAt_ && now >= *debounceAt_) {
      debounceAt_.reset();
      trigger = "debounce";
    } else if (nextTick_ && now >= *nextTick_) {
      trigger = startupDone ? "ticker" : "startup";
      startupDone = true;
      nextTick_.reset();
    }
    if (trigger.empty()) {
      // The wait releases mu_, so Start, Touch, FlushAsync and Stop can change the schedule
      // meanwhile. The loop then re-evaluates everything, which makes spurious wake-ups harmless.
      wake_.wait_for(l, sales_report_publisher::kPoll);
      continue;
    }
    // RunSweep locks mu_ itself and the mutex is not recursive, so it must be released here.
    l.unlock();
    RunSweep(trigger);
    l.lock();
    const Instant after = clock_.Elapsed();
    // Triggers that came due while the sweep ran were dropped, as a busy sweep drops them.
    if (debounceAt_ && *debounceAt_ <= after) debounceAt_.reset();
    // The ticker counts from the end of the startup sweep; missed ticks are not made up.
    if (!nextTick_ && started_ && !closed_) nextTick_ = after + kTickerInterval;
  }
}

SalesReportPublisher::SweepOutcome SalesReportPublisher::RunSweep(const std::string& trigger) {
  SweepOutcome outcome;
  {
    std::lock_guard l(mu_);
    // Checking and setting flying_ under one lock lets only one thread in, whether the call comes
    // from Loop or directly from outside. A refused call returns with ran still false.
    if (closed_ || flying_) return outcome;
    flying_ = true;
  }
  // Clears flying_ on every way out, early returns and exceptions included. Without it, one failed
  // sweep would block all later ones.
  struct Landing {
    SalesReportPublisher* p;
    ~Landing() {
      std::lock_guard l(p->mu_);
      p->flying_ = false;
    }
  } landing{this};
  const char* name = trigger.c_str();
  try {
    logx::Printf("salesReportPublisher: %s sweep starting", name);
    auto license = config::GetLicenseID();
    if (!license) {
      logx::Printf("salesReportPublisher: %s sweep skipped — no license_id configured", name);
      return outcome;
    }
    if (config::GetPOSDeviceToken().empty()) {
      logx::Printf("salesReportPublisher: %s sweep skipped — pos_device_token empty", name);
      return outcome;
    }
    if (auto reason = httpclient::CloudUnavailableReason()) {
      logx::Printf("salesReportPublisher: %s sweep skipped — %s", name, reason->c_str());
      return outcome;
    }
    outcome.ran = true;
    const Instant deadline = clock_.Elapsed() + kSweepDeadline;
    std::vector<CivilDate> days;
    try {
      days = daysToCheck(*license);
    } catch (const std::exception& e) {
      logx::Printf("salesReportPublisher: %s daysToCheck failed: %s", name, e.what());
      outcome.failure = e.what();
      return outcome;
    }
    if (days.empty()) {
      logx::Printf("salesReportPublisher: %s sweep — no activity yet, nothing to push", name);
      return outcome;
    }
    for (const CivilDate& day : days) {
      // Checked before each day, so a day already begun is finished or fails by itself. Days not
      // reached are found again by the next sweep, which rebuilds the list.
      if (stopping_.load() || clock_.Elapsed() >= deadline) {
        const char* why = stopping_.load() ? "publisher stopped" : "context deadline exceeded";
        logx::Printf("salesReportPublisher: %s sweep aborted by context: %s (after %d/%zu day(s))", name, why,
                     outcome.pushed, days.size());
        outcome.failure = why;
        return outcome;
      }
      ++outcome.checked;
      try {
        // False means the cloud already has these figures, so the day counts as checked but not as
        // pushed.
        if (processDay(*license, day, deadline)) ++outcome.pushed;
      } catch (const std::exception& e) {
        logx::Printf("salesReportPublisher: %s push %s failed: %s", name, FormatCivilDate(day).c_str(), e.what());
        outcome.failure = FormatCivilDate(day) + ": " + e.what();
        // The first failure ends the sweep. Days sent before it are recomputed next time but
        // skipped, because their hashes match.
        return outcome;
      }
    }
    logx::Printf("salesReportPublisher: %s sweep done; checked %d day(s), pushed %d", name, outcome.checked,
                 outcome.pushed);
  } catch (const std::exception& e) {
    logx::Printf("salesReportPublisher: panic during %s sweep: %s", name, e.what());
    outcome.failure = e.what();
  }
  return outcome;
}

std::vector<CivilDate> SalesReportPublisher::daysToCheck(int64_t license) {
  const CivilDate today = LocalCivilDate(clock_.Now());
  std::optional<CivilDate> earliest;
  // Keeps the earliest date seen and ignores sources that have none.
  auto consider = [&](const std::optional<CivilDate>& d) {
    if (d && (!earliest || *d < *earliest)) earliest = d;
  };
  consider(sales_report_publisher::MinActivityDate(
      *db_,
      "SELECT MIN(business_date) FROM orders WHERE license_id = ? AND deleted_at IS NULL "
      "AND business_date IS NOT NULL AND business_date <> ''",
      license, "min order date"));
  // Purchases keep their creation time in UTC: its local date is the day it counts on.
  std::optional<std::string> firstPurchase;
  try {
    firstPurchase = db_->QueryText("SELECT MIN(created_at) FROM purchases WHERE license_id = ? AND deleted_at IS NULL",
                                   {license});
  } catch (const std::exception& e) {
    throw Error(Wrap("min purchase date", e));
  }
  if (firstPurchase && firstPurchase->size() >= 10) {
    // The conversion can change the day: 22:30 UTC on the 4th is the 5th at UTC+3. Text that
    // cannot be read as a time falls back to its first ten characters as the date.
    if (auto t = ReadStoredTime(*firstPurchase)) consider(LocalCivilDate(*t));
    else consider(ParseCivilDate(firstPurchase->substr(0, 10)));
  }
  // A failed send stores a payload hash that differs from the last accepted one. Including such
  // rows keeps the day in range even if the orders or purchases that gave it activity have since
  // been deleted.
  consider(
      sales_report_publisher::MinActivityDate(*db_,
                                              "SELECT MIN(business_date) FROM sales_report_states WHERE license_id = ? "
                                              "AND payload_hash <> last_pushed_hash",
                                              license, "min dirty state"));
  std::vector<CivilDate> days;
  if (!earliest) return days;
  // With today at 2024-06-15 and first activity in 2015, the list starts at 2019-06-15. Days
  // without activity inside the range are listed too.
  const CivilDate floor = AddMonths(today, -60);
  CivilDate day = std::max(*earliest, floor);
  for (; day <= today; day = AddDays(day, 1)) days.push_back(day);
  return days;
}

SalesReportBody SalesReportPublisher::aggregate(int64_t license, const CivilDate& day) {
  SalesReportBody b;
  b.LicenseID = license;
  b.BusinessDate = FormatCivilDate(day);
  // A NULL status counts as a normal sale; without COALESCE, NULL NOT IN (...) would be NULL and
  // the order would drop out. Orders of 1000 completed, 300 voided and 200 cancelled give gross
  // 1000 and voided 300, with the cancelled one in neither.
  db_->QueryRow(
      "SELECT "
      "COALESCE(SUM(CASE WHEN COALESCE(status, '') NOT IN ('cancelled', 'voided') THEN grand_total END), 0), "
      "COALESCE(SUM(CASE WHEN status = 'voided' THEN grand_total END), 0), "
      "COALESCE(SUM(CASE WHEN COALESCE(status, '') NOT IN ('cancelled', 'voided') THEN discount_amount END), 0) "
      "FROM orders WHERE license_id = ? AND business_date = ? AND deleted_at IS NULL",
      {license, b.BusinessDate}, [&](const db::Row& r) {
        b.GrossSales = r.Int(0);
        b.VoidedAmount = r.Int(1);
        b.Discounts = r.Int(2);
      });
  // Refunds and voids count on their order's business day, whenever they were taken.
  db_->Query(
      "SELECT p.payment_method, "
      "COALESCE(SUM(CASE WHEN p.kind = 'payment' AND p.status = 'completed' THEN p.amount END), 0), "
      "COALESCE(SUM(CASE WHEN p.kind IN ('refund', 'void') AND p.status = 'completed' THEN p.amount END), 0) "
      "FROM payments p JOIN orders o ON o.id = p.order_id "
      "WHERE p.license_id = ? AND o.business_date = ? GROUP BY p.payment_method",
      {license, b.BusinessDate}, [&](const db::Row& r) {
        const std::string method = r.Text(0);
        // Cash payments of 1000 with 200 refunded add 800. The result is negative when more was
        // returned than paid. Any method other than cash or card lands in CreditAmount.
        const int64_t net = r.Int(1) - r.Int(2);
        if (method == "cash") b.CashAmount += net;
        else if (method == "card") b.CardAmount += net;
        else b.CreditAmount += net;
      });
  // Purchases are selected by creation instant, not by a business date, so they need the local
  // day's bounds.
  auto [start, end] = sales_report_publisher::DayBounds(day);
  b.Purchases = db_->QueryInt(
                       "SELECT COALESCE(SUM(total_amount), 0) FROM purchases WHERE license_id = ? AND deleted_at IS NULL "
                       "AND COALESCE(status, '') <> 'cancelled' AND created_at >= ? AND created_at <= ?",
                       {license, start, end})
                    .value_or(0);
  return b;
}

bool SalesReportPublisher::processDay(int64_t license, const CivilDate& day, Instant deadline) {
  SalesReportBody body;
  try {
    body = aggregate(license, day);
  } catch (const std::exception& e) {
    throw Error(Wrap("aggregate", e));
  }
  std::string hash;
  try {
    hash = hashSalesReport(body);
  } catch (const std::exception& e) {
    throw Error(Wrap("hash", e));
  }
  std::optional<model::SalesReportState> loaded;
  try {
    loaded = sales_report_publisher::LoadSalesReportState(*db_, license, body.BusinessDate);
  } catch (const std::exception& e) {
    throw Error(Wrap("load state", e));
  }
  // An empty last hash means no send has succeeded yet, so the day is sent even when all its
  // totals are zero.
  if (loaded && !loaded->LastPushedHash.empty() && loaded->LastPushedHash == hash) return false;
  model::SalesReportState state;
  // Starting from the stored row keeps the last accepted hash and time if this attempt fails,
  // since saving replaces the whole row.
  if (loaded) state = *loaded;
  state.LicenseID = license;
  state.BusinessDate = body.BusinessDate;
  state.PayloadHash = hash;
  state.LastAttemptAt = clock_.Now();
  try {
    pushWithAuthRetry(ToJson(body), deadline);
  } catch (const std::exception& e) {
    // LastPushedHash stays as it was while PayloadHash is already the new one; that difference
    // marks the day as unsent.
    state.LastError = CutErrorText(e.what());
    state.UpdatedAt = clock_.Now();
    try {
      sales_report_publisher::SaveSalesReportState(*db_, state, clock_.Now());
    } catch (const std::exception& saveError) {
      // Only logged, so that the rethrow below still reports the push error that caused all this.
      logx::Printf("salesReportPublisher: persist state on error failed: %s", saveError.what());
    }
    throw;
  }
  state.LastPushedHash = hash;
  state.LastPushedAt = clock_.Now();
  state.LastError.clear();
  state.UpdatedAt = clock_.Now();
  try {
    sales_report_publisher::SaveSalesReportState(*db_, state, clock_.Now());
  } catch (const std::exception& e) {
    // The cloud has already accepted the report, so this does not count as a failed push. The
    // stored hash stays old, and the next sweep sends the day again.
    logx::Printf("salesReportPublisher: persist state on success failed: %s", e.what());
  }
  return true;
}

void SalesReportPublisher::pushWithAuthRetry(const Json& body, Instant deadline) {
  try {
    postReport(body, deadline);
    return;
  } catch (const httpclient::ErrorResponse& e) {
    // Only a 401 with a refresher present leads to a second try; any other error goes straight to
    // processDay.
    if (e.StatusCode != 401 || !auth_) throw;
  }
  logx::Line("salesReportPublisher: 401 on push; refreshing device session");
  try {
    // Receives the stop flag so that a renewal under way can be told about a shutdown.
    auth_(&stopping_);
  } catch (const std::exception& e) {
    throw Error(Wrap("auth refresh after 401", e));
  }
  try {
    // Tried once only: a second 401 is thrown like any other error, so a token refused again
    // cannot cause an endless loop. The deadline is still the sweep's own, so time spent on the
    // renewal shortens this send.
    postReport(body, deadline);
  } catch (const std::exception& e) {
    throw Error(Wrap("retry after 401 refresh", e));
  }
}

void SalesReportPublisher::postReport(const Json& body, Instant deadline) {
  // Works on a copy because the time-out differs per send and cloud_ should keep its own setting.
  httpclient::Client client = cloud_;
  // Each send gets at most the push time-out, and never more than the sweep has left.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_.Elapsed());
  // With 40 s left the time-out is 15 s, with 8 s left it is 8 s. A deadline already passed, for
  // example during the renewal, gives 1 ms instead of a negative value.
  client.Timeout = std::clamp<std::chrono::milliseconds>(left, std::chrono::milliseconds(1), kPushTimeout);
  client.Post("/pos/sales/report", &body, nullptr, {}, &stopping_);
}

}  // namespace pos::service
