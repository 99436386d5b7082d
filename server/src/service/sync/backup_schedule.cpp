// The background loop, its jobs' passes and the schedule of automatic backups.
#include <ctime>

#include "config/store.h"
#include "service/sync/backup_service.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::service {
namespace backup_schedule {

constexpr auto kTick = std::chrono::seconds(60);
// An attempted backup waits this long before the next try. With one pass a minute, an attempt at
// 09:00 is not repeated before 09:05, even while its slot is still due.
constexpr auto kRetryAfterAttempt = std::chrono::minutes(5);
// SignInSyncJob starts these limits just before the sign-in; the capability probe ahead of it runs
// on the loop's context.
constexpr auto kCatalogDeadline = std::chrono::seconds(90);
constexpr auto kFinancialDeadline = std::chrono::seconds(45);

struct ClockTime {
  int hour = 0, minute = 0;
};

// The length is tested before the characters, so a min of 1 or more also rejects empty text, and
// what passes can go straight to DecimalValue.
bool DigitsBetween(std::string_view s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects text that DigitsBetween has accepted: other characters and overflow are not checked, and
// empty text gives 0. The callers pass at most two digits, so results stay within 0 to 99.
int DecimalValue(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// H:MM or H:MM:SS, hours one or two digits up to maxHour; true when the whole text matches.
bool HourMinutes(std::string_view s, bool allowSeconds, int maxHour, ClockTime& out) {
  // The first colon splits off the hour and a second one, if present, splits minutes from seconds:
  // "9:05:30" gives "9", "05" and "30". A third colon would stay in sec and fail its two-digit
  // check.
  auto colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = s.substr(0, colon), rest = s.substr(colon + 1);
  std::string_view m = rest, sec;
  if (auto second = rest.find(':'); second != std::string_view::npos) {
    if (!allowSeconds) return false;
    m = rest.substr(0, second);
    sec = rest.substr(second + 1);
    // Seconds must be valid for the text to match, but they are then dropped: "21:30:59" gives
    // 21:30.
    if (!DigitsBetween(sec, 2, 2) || DecimalValue(sec) > 59) return false;
  }
  if (!DigitsBetween(h, 1, 2) || !DigitsBetween(m, 2, 2)) return false;
  if (DecimalValue(h) > maxHour || DecimalValue(m) > 59) return false;
  // Written after every check has passed, so a failed match leaves the caller's value untouched.
  out = {DecimalValue(h), DecimalValue(m)};
  return true;
}

// "AM"/"PM" (capitals) at the end, with or without one space before it.
bool Meridiem(std::string_view s, bool withSpace, std::string_view& body, bool& pm) {
  // The shortest useful text is one digit and the two letters, as in "9PM".
  if (s.size() < 3) return false;
  std::string_view tail = s.substr(s.size() - 2);
  if (tail != "AM" && tail != "PM") return false;
  pm = tail == "PM";
  // body is a view into the text behind s, so that text must outlive it.
  body = s.substr(0, s.size() - 2);
  if (withSpace) {
    if (body.empty() || body.back() != ' ') return false;
    body.remove_suffix(1);
  }
  // A space still at the end means that withSpace does not fit the text: "9 PM" is refused without
  // it and accepted with it, and two spaces are refused both ways.
  return !body.empty() && body.back() != ' ';
}

// Twelve is the special case on both halves of the day: 12 AM is hour 0 and 12 PM stays 12, while
// 1 PM becomes 13.
int To24(int hour, bool pm) {
  if (pm) return hour == 12 ? 12 : hour + 12;
  return hour == 12 ? 0 : hour;
}

// A local time on the calendar day of `day` (local), at hour:minute plus extra minutes.
Time OnDay(const std::tm& day, int hour, int minute) {
  std::tm t{};
  t.tm_year = day.tm_year;
  t.tm_mon = day.tm_mon;
  t.tm_mday = day.tm_mday;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 makes mktime work out whether daylight-saving time applies on that date, instead of taking
  // the state from `day`. mktime also normalises fields out of range, which lets callers pass
  // minutes below 0 or above 59.
  t.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&t));
}

std::optional<Time> ParseStoredTime(const std::string& text) {
  // The shortest accepted form is YYYY-MM-DDTHH:MM:SSZ, 20 characters with the T at index 10. The
  // length test comes first so that index 10 exists. Text that fails gives no time, which
  // isAutoBackupDue treats like a missing row.
  std::string t = Trim(text);
  // RFC 3339: a date, "T", a time and a zone.
  if (t.size() < 20 || (t[10] != 'T' && t[10] != 't')) return std::nullopt;
  return ParseTime(t);
}

// A sync-server job signed in and ready to run: its account scope, its session and the
// job's own deadline below the loop's context.
struct SignedInSyncJob {
  AuthScope scope;
  backupSession session;
  Context deadline;
};

// The start that the catalogue and financial jobs share: the account scope, a session
// from the provisioned access, the server's support of the job's feature, and the
// sign-in within the job's deadline. A failure is recorded under the job's prefix with
// its code, and nothing is returned.
std::optional<SignedInSyncJob> SignInSyncJob(backupService& service, const Context& ctx, const std::string& prefix,
                                             const std::string& feature, std::chrono::seconds limit) {
  AuthScope scope;
  try {
    scope = service.authScope();
  } catch (const std::exception& e) {
    service.recordSyncError(prefix, "sync_identity_unavailable", e.what());
    return std::nullopt;
  }
  std::optional<backupSession> session;
  try {
    session = service.backupSession();
  } catch (const std::exception& e) {
    service.recordSyncError(prefix, "backup_access_not_provisioned", e.what());
    return std::nullopt;
  }
  // The probe needs the session's base URL, so it follows the session. backupFeatureAvailable
  // returns true when the server cannot be asked, so false here means that the server did report
  // its features and this one is not among them.
  if (!service.backupFeatureAvailable(ctx, session->baseURL, feature)) {
    service.recordSyncError(prefix, "sync_server_capability_unavailable",
                            "backup server schema does not currently support " + feature);
    return std::nullopt;
  }
  // The clock starts before the sign-in, so a slow sign-in leaves the job less of its limit.
  Context deadline = ctx.WithTimeout(limit);
  try {
    session->authenticate(deadline, scope.DeviceID, scope.LicenseID);
  } catch (const std::exception& e) {
    service.recordSyncError(prefix, "backup_auth_failed", e.what());
    return std::nullopt;
  }
  return SignedInSyncJob{std::move(scope), std::move(*session), std::move(deadline)};
}

}  // namespace backup_schedule

// Tries the formats in turn: 24-hour time, then a 12-hour time with minutes, then a bare hour with
// AM or PM. "21:30" and "9:30 PM" both give 21:30, "9PM" gives 21:00 and "12 AM" gives 0:00. Text
// that fits none, such as "24:00", "13 PM" or "9 pm", gives nothing, and latestAutoBackupTime then
// uses its fixed slots.
std::optional<std::pair<int, int>> parseBranchClock(const std::string& text) {
  std::string s = Trim(text);
  backup_schedule::ClockTime c;
  if (backup_schedule::HourMinutes(s, true, 23, c)) return std::make_pair(c.hour, c.minute);
  for (bool withSpace : {true, false}) {
    std::string_view body;
    bool pm = false;
    // Seconds are not accepted next to AM or PM, and the hour may not exceed 12.
    if (backup_schedule::Meridiem(s, withSpace, body, pm) && backup_schedule::HourMinutes(body, false, 12, c))
      return std::make_pair(backup_schedule::To24(c.hour, pm), c.minute);
  }
  for (bool withSpace : {true, false}) {
    std::string_view body;
    bool pm = false;
    if (backup_schedule::Meridiem(s, withSpace, body, pm) && backup_schedule::DigitsBetween(body, 1, 2) &&
        backup_schedule::DecimalValue(body) <= 12)
      return std::make_pair(backup_schedule::To24(backup_schedule::DecimalValue(body), pm), 0);
  }
  return std::nullopt;
}

// Collects the slots of yesterday and today in local time and returns the latest one that is not
// after `now`. isAutoBackupDue compares the last run with it, so slots missed while the program
// was off lead to one backup, not one for each.
Time backupService::latestAutoBackupTime(Time now) {
  // A missing, blank or unreadable row and a failing store all come out as no value, so a bad
  // setting moves the schedule to the fixed slots instead of stopping it.
  auto readClock = [&](const char* key) -> std::optional<std::pair<int, int>> {
    try {
      auto row = config::GetConfigValue(*db_, key);
      if (!row.found || TrimView(row.value).empty()) return std::nullopt;
      return parseBranchClock(row.value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  // The branch's times are the same every day; without both, the fixed slots apply.
  auto opening = readClock("branch_opening_time");
  auto closing = opening ? readClock("branch_closing_time") : std::nullopt;

  std::time_t nowT = Clock::to_time_t(now);
  std::tm today{};
  localtime_r(&nowT, &today);
  std::tm yesterday = today;
  // On the first of a month this gives day 0, which mktime turns into the last day of the month
  // before; localtime_r then fills in the full date again.
  yesterday.tm_mday -= 1;
  yesterday.tm_hour = 12;  // away from any daylight-saving change while normalising
  yesterday.tm_isdst = -1;
  std::time_t y = std::mktime(&yesterday);
  localtime_r(&y, &yesterday);

  std::optional<Time> latest;
  // Yesterday counts because today's first slot may still lie ahead: with opening 08:00 and
  // closing 22:00, the latest slot at 07:00 is yesterday's 21:55.
  for (const std::tm* day : {&yesterday, &today}) {
    std::vector<Time> slots;
    if (opening && closing) {
      // Five minutes after opening and five before closing. The shift may cross midnight: opening
      // 23:57 gives 00:02 on the next day, and closing 00:03 gives 23:58 on the day before.
      slots = {backup_schedule::OnDay(*day, opening->first, opening->second + 5),
               backup_schedule::OnDay(*day, closing->first, closing->second - 5)};
    } else {
      slots = {backup_schedule::OnDay(*day, 0, 0), backup_schedule::OnDay(*day, 9, 0),
               backup_schedule::OnDay(*day, 21, 0)};
    }
    // The slots need not be in order, since a shift or a closing after midnight can swap them, so
    // each is compared with the best so far.
    for (Time slot : slots)
      if (slot <= now && (!latest || slot > *latest)) latest = slot;
  }
  // Yesterday's 00:00 is always at or before now.
  return latest.value_or(backup_schedule::OnDay(yesterday, 0, 0));
}

// A backup is due when no run is recorded at or after the latest slot and no attempt was made in
// the last five minutes. With a slot at 21:00, a run at 21:01 settles it until the next slot. If
// the store cannot be read the answer is no, and the next pass asks again.
bool backupService::isAutoBackupDue() {
  Time now = now_->Now();
  Time slot = latestAutoBackupTime(now);
  try {
    auto lastRun = config::GetConfigValue(*db_, "backup_last_run_at");
    if (auto t = lastRun.found ? backup_schedule::ParseStoredTime(lastRun.value) : std::nullopt; t && *t >= slot)
      return false;
    auto attempt = config::GetConfigValue(*db_, "backup_last_attempt_at");
    // An attempt time later than now, as after the clock was set back, is ignored; otherwise it
    // would block backups until the clock caught up.
    if (auto t = attempt.found ? backup_schedule::ParseStoredTime(attempt.value) : std::nullopt;
        t && now >= *t && now - *t < backup_schedule::kRetryAfterAttempt)
      return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The enabled and due checks sit inside the try as well, because the enabled check reads the store
// and may throw; an exception escaping here would end the loop's thread and with it the process.
void backupService::runAutoBackupBestEffort(const Context& ctx) {
  try {
    if (!isAutoBackupEnabled() || !isAutoBackupDue()) return;
    runBackup(ctx, "scheduled");
  } catch (const std::exception& e) {
    writeRow("backup_last_error", e.what());
  }
}

void backupService::runCatalogSyncBestEffort(const Context& ctx) {
  if (!catalogSync_ && !analyticsPass_) return;  // nothing wired to run
  const std::string prefix = "entity_sync";
  // Written before the sign-in, so the row moves even when the job gets no further.
  writeRow(prefix + "_last_run_at", nowText());
  auto job = backup_schedule::SignInSyncJob(*this, ctx, prefix, "catalog sync", backup_schedule::kCatalogDeadline);
  if (!job) return;
  runEntitySyncBestEffort(job->deadline, job->session, job->scope.LicenseID, job->scope.DeviceID);
  if (analyticsPass_) {
    try {
      // Takes the loop's context, not the job's deadline, so time used by the catalogue pass does
      // not shorten this one. It also runs after a failed catalogue pass, since that failure is
      // recorded and not thrown.
      analyticsPass_(ctx, job->session, job->scope.LicenseID);
    } catch (const std::exception& e) {
      logx::Printf("Warning: analytics pass failed: %s", e.what());
    }
  }
}

// Inside the class the method backupSession hides the type of the same name, hence the service::
// qualifier.
void backupService::runEntitySyncBestEffort(const Context& ctx, service::backupSession& session, int64_t licenseID,
                                            const std::string& deviceID) {
  if (!catalogSync_) return;
  // If another pass holds the mutex, this one is skipped rather than queued.
  std::unique_lock lock(catalogMu_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const std::string prefix = "entity_sync";
  // A fault inside the pass is recorded and the loop goes on.
  try {
    writeRow(prefix + "_last_run_at", nowText());
    Context deadline = ctx.WithTimeout(backup_schedule::kCatalogDeadline);
    if (!backupFeatureAvailable(deadline, session.baseURL, "catalog sync"))
      return recordSyncError(prefix, "sync_server_capability_unavailable",
                             "backup server schema does not currently support catalog sync");
    try {
      // An Error gets its own code below; any other exception passes to the outer handlers, which
      // store it with the "panic: " prefix.
      catalogSync_(deadline, session, licenseID, Trim(deviceID));
    } catch (const Error& e) {
      return recordSyncError(prefix, "catalog_sync_failed", e.what());
    }
    writeRow(prefix + "_last_success_at", nowText());
    writeRow(prefix + "_last_error", "");
    writeRow(prefix + "_last_error_code", "");
  } catch (const std::exception& e) {
    writeRow(prefix + "_last_error", std::string("panic: ") + e.what());
  } catch (...) {
    writeRow(prefix + "_last_error", "panic: unknown fault");
  }
}

void backupService::runFinancialImportBestEffort(const Context& ctx) {
  if (!financialPublish_ && !financialImport_) return;  // nothing wired to run
  std::unique_lock lock(financialMu_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const std::string prefix = "financial_sync";
  writeRow(prefix + "_last_attempt_at", nowText());
  auto job =
      backup_schedule::SignInSyncJob(*this, ctx, prefix, "financial commit v1", backup_schedule::kFinancialDeadline);
  if (!job) return;
  // The two halves fail separately: an import still runs after a failed publish, and both messages
  // are kept. They share one deadline, so a slow publish leaves the import less time.
  std::optional<std::string> publishError, importError;
  try {
    if (financialPublish_) financialPublish_(job->deadline, job->session, job->scope.LicenseID);
  } catch (const std::exception& e) {
    publishError = e.what();
  }
  try {
    if (financialImport_) financialImport_(job->deadline, job->session, job->scope.LicenseID, job->scope.DeviceID);
  } catch (const std::exception& e) {
    importError = e.what();
  }
  if (publishError && importError)
    return recordSyncError(prefix, "financial_sync_failed",
                           "publish LAN commits: " + *publishError + "; import cloud feed: " + *importError);
  if (publishError) return recordSyncError(prefix, "financial_sync_failed", "publish LAN commits: " + *publishError);
  if (importError) return recordSyncError(prefix, "financial_sync_failed", *importError);
  // Reached when neither half threw; the error rows are then cleared so that an old failure does
  // not stay on show.
  writeRow(prefix + "_last_success_at", nowText());
  writeRow(prefix + "_last_error", "");
  writeRow(prefix + "_last_error_code", "");
}

// Starts the thread at most once. After StopAutoBackupLoop, even one called before any start, it
// does nothing.
void backupService::StartAutoBackupLoop(const Context& ctx) {
  std::lock_guard l(loopMu_);
  if (loopStarted_ || loopStopped_) return;
  loopStarted_ = true;
  logx::Printf("backupLoop: started (a pass now, then every %s)", FormatDuration(backup_schedule::kTick).c_str());
  Context loopContext = ctx.WithCancel(stopFlag_);
  loop_ = std::thread([this, loopContext] {
    auto next = std::chrono::steady_clock::now() + backup_schedule::kTick;
    for (;;) {
      runAutoBackupBestEffort(loopContext);
      runCatalogSyncBestEffort(loopContext);
      runFinancialImportBestEffort(loopContext);
      // The lock is taken for the wait alone. The passes run without it, so StopAutoBackupLoop can
      // set the flag during a long pass.
      std::unique_lock wait(loopMu_);
      // One tick may be pending after a long pass; the ones missed meanwhile are not made up.
      while (!loopContext.Done() && std::chrono::steady_clock::now() < next)
        loopWake_.wait_until(wait, std::min(next, std::chrono::steady_clock::now() + std::chrono::seconds(1)));
      if (loopContext.Done()) return;
      // Moves to the next tick still ahead on the original grid. If the tick was at 60 s and the
      // pass ended at 130 s, a new pass starts at once and the one after it is set for 180 s.
      auto now = std::chrono::steady_clock::now();
      while (next <= now) next += backup_schedule::kTick;
    }
  });
}

// Sets the flag under the lock, wakes the waiting thread and joins it. It must not be called from
// the loop's own thread, which cannot join itself.
void backupService::StopAutoBackupLoop() {
  {
    std::lock_guard l(loopMu_);
    if (loopStopped_) return;
    loopStopped_ = true;
    stopFlag_->store(true);
  }
  loopWake_.notify_all();
  if (!loop_.joinable()) return;
  // Joined after the lock is released: the loop needs loopMu_ to leave its wait, so holding it
  // here would deadlock.
  loop_.join();
  logx::Line("backupLoop: stopped");
}

}  // namespace pos::service
