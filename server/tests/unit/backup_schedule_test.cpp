// The backup schedule and the background jobs' passes, on a manual clock: which slot
// is the latest, when a backup is due, how failures and skips are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "service/sync/backup_service.h"
#include "test_server.h"

namespace pos::service {
namespace {

using test::FakeCloud;

// Local wall-clock time in the zone the test runs in.
Time Local(int year, int month, int day, int hour, int minute) {
  // std::tm counts years from 1900 and months from 0, so 2025-03-10 goes in as 125, 2 and 10.
  // mktime reads the fields in the zone that TZ names at the moment of the call, so a ZoneGuard
  // has to be in force first.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 lets mktime work out whether summer time applies. New York moved its clocks on 2025-03-09,
  // so a fixed 0 here would put the 10 March times one hour off in that zone, while Dubai would
  // not notice.
  t.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&t));
}

// Gives a time back as local text to the minute, so a failed comparison prints two readable clock
// times. Seconds are dropped, and two times within one minute compare equal.
std::string Shown(Time t) {
  std::time_t s = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&s, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Switches the process to another time zone for the guard's lifetime and puts the former one back.
// TZ belongs to the whole process, so without the restore a later test would run in the zone of an
// earlier one.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", zone, 1);
    // localtime_r is not required to look at TZ again by itself, so the C library is told of the
    // change here and again after the restore.
    tzset();
  }
  ~ZoneGuard() {
    // A TZ that was unset is removed again rather than set to empty text, which the C library
    // treats differently.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Runs the real service on a fresh migrated database, a fake cloud and a clock that moves when
// told. The parameter is the time zone, since slots are local clock times while the recorded rows
// hold UTC.
class BackupScheduleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The environment goes in before the configuration and the service are set up. The cloud
    // address points at the fake, which is already running as a member of the fixture.
    setenv("POS_LOCAL_SECRET_KEY", "backup-schedule-test", 1);
    setenv("CLOUD_API_URL", cloud.BaseURL().c_str(), 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    // Migration comes before config::Init and the updates below, because the configuration rows
    // need their tables.
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    config::UpdateConfig(*db, "license_device_id", "till-1");
    // The service receives the address of the fixture's clock, so a later clock.Set changes what
    // it takes for now without building it again.
    service = NewBackupService(db, nullptr, "", "", dir.path().string(), nullptr, &clock);
  }
  void TearDown() override {
    // Checked after every test of the fixture, so a badly signed request fails even a test that is
    // about something else.
    EXPECT_TRUE(cloud.SignatureFaults().empty());
    unsetenv("CLOUD_API_URL");
    unsetenv("POS_LOCAL_SECRET_KEY");
  }
  // Writes a configuration row directly. Tests use it both for settings and to plant the rows the
  // service itself keeps, such as the last run time.
  void Set(const std::string& key, const std::string& value) { config::UpdateConfig(*db, key, value); }
  std::string Row(const std::string& key) { return config::GetConfigValue(*db, key).value; }
  // Registers the device with the fake cloud and stores matching access locally. The license, the
  // device and the secret must agree on both sides, or the service's login would not match what
  // the fake knows. Tests that need a failing run leave this call out.
  void ProvisionSync() {
    cloud.SetSyncDevice(1001, "till-1", "secret-1");
    config::StoreCloudSession(*db, std::nullopt, "device-token", "2030-01-01T00:00:00Z",
                              config::BackupAccess{cloud.SyncBaseURL(), "secret-1", "legacy"});
  }

  // Members are built in this order and destroyed in reverse. The zone is therefore set before the
  // other members exist and restored after they are gone, and the service goes before the clock it
  // points to.
  ZoneGuard zone{GetParam()};
  FakeCloud cloud;
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  // Starts at the real present. Tests that depend on the time of day set it first; the others
  // compare with clock.Now(), which stands still between calls.
  ManualTimeSource clock{Clock::now()};
  std::shared_ptr<backupService> service;
};

// One zone lies east of UTC without summer time, the other west of it with summer time. A slot
// worked out in UTC by mistake would land on a wrong hour in both.
INSTANTIATE_TEST_SUITE_P(Zones, BackupScheduleTest, ::testing::Values("Asia/Dubai", "America/New_York"));

TEST(BranchClockTest, AcceptsTheListedFormsOnly) {
  struct Case {
    const char* text;
    // Hour and minute on the 24-hour clock, or nullopt for a refused text. Seconds are accepted
    // and dropped, so 21:30:15 gives 21:30. Twelve is the special hour: 12 AM becomes 0, while
    // 12:30 PM stays 12:30. Outer blanks are ignored, but two blanks before PM are refused, as are
    // one-digit minutes or seconds.
    std::optional<std::pair<int, int>> expected;
  } cases[] = {
      {"9:05", std::pair{9, 5}},
      {"09:05", std::pair{9, 5}},
      {"21:30", std::pair{21, 30}},
      {"21:30:15", std::pair{21, 30}},
      {"9:05 PM", std::pair{21, 5}},
      {"9:05PM", std::pair{21, 5}},
      {"9 PM", std::pair{21, 0}},
      {"9PM", std::pair{21, 0}},
      {"12 AM", std::pair{0, 0}},
      {"12:30 PM", std::pair{12, 30}},
      {" 10:00 ", std::pair{10, 0}},
      {"0:00", std::pair{0, 0}},
      {"9:00 pm", std::nullopt},
      {"24:00", std::nullopt},
      {"9:5", std::nullopt},
      {"13 PM", std::nullopt},
      {"", std::nullopt},
      {"9:05  PM", std::nullopt},
      {"21:30:5", std::nullopt},
      {"9:60", std::nullopt},
      {"noon", std::nullopt},
  };
  // The text is printed in quotes so that blanks and the empty case can be seen in a failure.
  for (const auto& c : cases) EXPECT_EQ(parseBranchClock(c.text), c.expected) << '"' << c.text << '"';
}

// With both branch times readable, the slots lie five minutes after opening and five minutes
// before closing: 9:00 AM and 11:00 PM give 09:05 and 22:55. If either is blank or unreadable, the
// fixed slots take over, of which the cases meet 00:00, 09:00 and 21:00.
TEST_P(BackupScheduleTest, LatestSlotFromTheBranchTimesOrTheFixedOnes) {
  struct Case {
    const char *opening, *closing;
    int hour, minute;  // now, on 2025-03-10
    // The expected slot, as a day of March 2025. Day 9 means yesterday: at 08:00 neither 09:05 nor
    // 22:55 has come round today, so the latest slot is 22:55 of the day before.
    int slotDay, slotHour, slotMinute;
  } cases[] = {
      {"9:00 AM", "11:00 PM", 10, 0, 10, 9, 5},
      {"9:00 AM", "11:00 PM", 23, 0, 10, 22, 55},
      {"9:00 AM", "11:00 PM", 8, 0, 9, 22, 55},
      {nullptr, nullptr, 8, 59, 10, 0, 0},
      {nullptr, nullptr, 9, 0, 10, 9, 0},
      {nullptr, nullptr, 23, 59, 10, 21, 0},
      {"09:00", "", 10, 0, 10, 9, 0},             // closing blank: the fixed slots
      {"9:00 pm", "11:00 PM", 22, 0, 10, 21, 0},  // lower-case pm is not a time
      {"10:00", "01:00", 5, 0, 10, 0, 55},        // closing before opening, same day
      {"10:00", "01:00", 10, 4, 10, 0, 55},
      {"10:00", "01:00", 10, 5, 10, 10, 5},
  };
  for (const auto& c : cases) {
    // The cases share one database, so a null time is written as empty text to clear what the
    // previous case left.
    Set("branch_opening_time", c.opening ? c.opening : "");
    Set("branch_closing_time", c.closing ? c.closing : "");
    Time now = Local(2025, 3, 10, c.hour, c.minute);
    // A slot counts from its own minute on. With opening at 10:00, 10:04 still gives 00:55 and
    // 10:05 gives 10:05.
    EXPECT_EQ(Shown(service->latestAutoBackupTime(now)), Shown(Local(2025, 3, c.slotDay, c.slotHour, c.slotMinute)))
        << (c.opening ? c.opening : "-") << " / " << (c.closing ? c.closing : "-") << " at " << Shown(now);
  }
}

// Two conditions must both hold: no run since the latest slot, and no attempt in the last five
// minutes. The slots here are 09:05 and 22:55, so a run at 09:10 satisfies the check at 10:00 but
// not the one at 23:00.
TEST_P(BackupScheduleTest, DueUnlessRunSinceTheSlotOrTriedWithinFiveMinutes) {
  Set("branch_opening_time", "9:00 AM");
  Set("branch_closing_time", "11:00 PM");
  struct Case {
    const char* name;
    int hour, minute;
    // Both are stored as UTC text, and empty means it has not happened. Text that cannot be read
    // counts the same way, and an attempt dated in the future does not hold a run back, so a clock
    // that was set back cannot block backups until it catches up.
    std::string lastRun, lastAttempt;
    bool due;
  } cases[] = {
      {"first start", 10, 0, "", "", true},
      {"ran after the 09:05 slot", 10, 0, FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 10)), "", false},
      {"closing slot passed since", 23, 0, FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 10)), "", true},
      {"ran just before the slot", 10, 0, FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 4)), "", true},
      {"tried 3 minutes ago", 10, 0, "", FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 57)), false},
      {"tried 5 minutes ago", 10, 0, "", FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 55)), true},
      {"attempt in the future", 10, 0, "", FormatRFC3339UTCSeconds(Local(2025, 3, 10, 11, 0)), true},
      {"unreadable rows", 10, 0, "yesterday", "soon", true},
      {"blanks around the run time", 10, 0, "  " + FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 10)) + " ", "", false},
  };
  for (const auto& c : cases) {
    // Both rows are written for each case, even when empty, so nothing carries over from the case
    // before.
    Set("backup_last_run_at", c.lastRun);
    Set("backup_last_attempt_at", c.lastAttempt);
    clock.Set(Local(2025, 3, 10, c.hour, c.minute));
    EXPECT_EQ(service->isAutoBackupDue(), c.due) << c.name;
  }
}

TEST_P(BackupScheduleTest, EnabledOnlyByTheWordTrue) {
  // This has to come before the loop, whose first Set creates the row.
  EXPECT_FALSE(service->isAutoBackupEnabled()) << "no row";
  for (auto [value, enabled] : {std::pair{" TRUE ", true}, std::pair{"true", true}, std::pair{"yes", false},
                                std::pair{"1", false}, std::pair{"", false}}) {
    // Blanks and letter case do not matter, but the word does: yes and 1 leave the backup off.
    Set("backup_enabled", value);
    EXPECT_EQ(service->isAutoBackupEnabled(), enabled) << '"' << value << '"';
  }
}

// No successful run is recorded in this test, so the backup stays due throughout. What changes
// from step to step is the retry gap, the run claim and the switch.
TEST_P(BackupScheduleTest, AFailedScheduledRunWaitsFiveMinutesBeforeTheNextTry) {
  Set("backup_enabled", "true");  // no sync access provisioned: every run fails
  clock.Set(Local(2025, 3, 10, 9, 1));
  service->runAutoBackupBestEffort(Context::Background());
  EXPECT_EQ(Row("backup_last_error"), "backup server URL is missing");
  const std::string firstAttempt = Row("backup_last_attempt_at");
  EXPECT_EQ(firstAttempt, FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 1)));
  // These are one to four minutes after the attempt at 09:01. The attempt row doubles as the sign
  // of a run: if it keeps its value, no new try was made.
  for (int minute = 2; minute <= 5; ++minute) {
    clock.Set(Local(2025, 3, 10, 9, minute));
    service->runAutoBackupBestEffort(Context::Background());
    EXPECT_EQ(Row("backup_last_attempt_at"), firstAttempt) << "09:0" << minute;
  }
  // Exactly five minutes after 09:01, which is enough for the next try.
  clock.Set(Local(2025, 3, 10, 9, 6));
  service->runAutoBackupBestEffort(Context::Background());
  EXPECT_EQ(Row("backup_last_attempt_at"), FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 6)));

  // A manual run in progress when the scheduled one is due.
  clock.Set(Local(2025, 3, 10, 9, 20));
  // Takes the claim that lets one run go at a time, as a manual run would. It must be given back
  // with endRun, or later runs would be refused too.
  ASSERT_TRUE(service->beginRun());
  service->runAutoBackupBestEffort(Context::Background());
  EXPECT_EQ(Row("backup_last_error"), "backup is already running");
  // 09:20 is well past the gap after 09:06, so the claim alone stopped this run. Being refused is
  // reported as an error but not counted as an attempt, so it starts no new gap.
  EXPECT_EQ(Row("backup_last_attempt_at"), FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 6)));
  // Released before the next step, so that the switch and not the claim is what holds the run at
  // 09:40.
  service->endRun();
  // Switched off: nothing runs however due.
  Set("backup_enabled", "false");
  clock.Set(Local(2025, 3, 10, 9, 40));
  service->runAutoBackupBestEffort(Context::Background());
  EXPECT_EQ(Row("backup_last_attempt_at"), FormatRFC3339UTCSeconds(Local(2025, 3, 10, 9, 6)));
}

TEST_P(BackupScheduleTest, FinancialPassRecordsEachOutcome) {
  // The two jobs below read these by reference. Filling one in makes that job throw the text on
  // its next call, and empty text lets it succeed.
  std::string publishFailure, importFailure;
  int publishes = 0, imports = 0;
  service->SetFinancialJobs(
      [&](const Context&, backupSession& s, int64_t license) {
        ++publishes;
        // rfind with position 0 tests for a prefix: the token must begin with sync-access-, the
        // form the fake's login hands out.
        EXPECT_EQ(s.token.rfind("sync-access-", 0), 0u) << "signed in before the jobs run";
        EXPECT_EQ(license, 1001);
        if (!publishFailure.empty()) throw Error(publishFailure);
      },
      [&](const Context&, backupSession&, int64_t, const std::string& device) {
        ++imports;
        EXPECT_EQ(device, "till-1");
        if (!importFailure.empty()) throw Error(importFailure);
      });
  // No access provisioned yet.
  service->runFinancialImportBestEffort(Context::Background());
  EXPECT_EQ(Row("financial_sync_last_error_code"), "backup_access_not_provisioned");
  EXPECT_EQ(Row("financial_sync_last_error"), "backup server URL is missing");
  // The access comes after the first pass on purpose, since that pass shows the error for a device
  // without any.
  ProvisionSync();
  struct Case {
    // The texts the two jobs throw, then the expected code and message rows. When the publisher
    // fails, its part of the message carries a prefix and a failed import is added after a
    // semicolon; an import that fails alone is recorded bare.
    std::string publish, import, code, error;
  } cases[] = {
      {"chain broken", "feed gone", "financial_sync_failed",
       "publish LAN commits: chain broken; import cloud feed: feed gone"},
      {"chain broken", "", "financial_sync_failed", "publish LAN commits: chain broken"},
      {"", "feed gone", "financial_sync_failed", "feed gone"},
      {"", "", "", ""},
  };
  // The successful case comes last, after three failures, so the empty rows it expects show that
  // success clears both the code and the message.
  for (const auto& c : cases) {
    publishFailure = c.publish;
    importFailure = c.import;
    int before = imports;
    service->runFinancialImportBestEffort(Context::Background());
    EXPECT_EQ(imports, before + 1) << "the importer runs whatever the publisher did";
    EXPECT_EQ(Row("financial_sync_last_error_code"), c.code);
    EXPECT_EQ(Row("financial_sync_last_error"), c.error);
  }
  // The manual clock has not moved since the fixture was built, so the recorded success time can
  // be compared exactly, to the second.
  EXPECT_EQ(Row("financial_sync_last_success_at"), FormatRFC3339UTCSeconds(clock.Now()));
  // A sync server without the feature: nothing is sent but the probe.
  cloud.SetSyncCapabilities(
      Json{{"service", "ravelto-backup-system"}, {"protocolVersion", 1}, {"features", {{"financialCommitV1", false}}}});
  clock.Advance(std::chrono::minutes(6));
  int before = imports;
  service->runFinancialImportBestEffort(Context::Background());
  // An unchanged count shows that the pass ended at the capability check, before the import job.
  EXPECT_EQ(imports, before);
  EXPECT_EQ(Row("financial_sync_last_error_code"), "sync_server_capability_unavailable");
  EXPECT_EQ(Row("financial_sync_last_error"), "backup server schema does not currently support financial commit v1");
}

TEST_P(BackupScheduleTest, CatalogueFailuresAndFaultsAreRecordedAndTheNextPassRuns) {
  ProvisionSync();
  // Captured by reference, so one installed callback plays three parts in turn. kFails throws the
  // service's own Error, while kFaults throws a standard exception, which is recorded with panic:
  // in front.
  enum class Outcome { kFails, kFaults, kSucceeds } outcome = Outcome::kFails;
  int runs = 0;
  service->SetCatalogSync([&](const Context& ctx, backupSession& s, int64_t license, const std::string& origin) {
    ++runs;
    EXPECT_FALSE(s.token.empty());
    EXPECT_EQ(origin, "till-1");
    EXPECT_TRUE(ctx.Deadline().has_value()) << "a pass has its own deadline";
    if (outcome == Outcome::kFails) throw Error("pull answered 500");
    if (outcome == Outcome::kFaults) throw std::logic_error("cursor went backwards");
  });
  service->runCatalogSyncBestEffort(Context::Background());
  EXPECT_EQ(Row("entity_sync_last_error_code"), "catalog_sync_failed");
  EXPECT_EQ(Row("entity_sync_last_error"), "pull answered 500");
  outcome = Outcome::kFaults;
  service->runCatalogSyncBestEffort(Context::Background());
  EXPECT_EQ(Row("entity_sync_last_error"), "panic: cursor went backwards");
  // This relies on the order of the passes: the code was written by the failing pass before, and
  // the fault replaced only the message.
  EXPECT_EQ(Row("entity_sync_last_error_code"), "catalog_sync_failed") << "the code row is left as it was";
  outcome = Outcome::kSucceeds;
  service->runCatalogSyncBestEffort(Context::Background());
  // The pass after the fault did run, so an unexpected exception does not leave the service stuck.
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(Row("entity_sync_last_error"), "");
  EXPECT_EQ(Row("entity_sync_last_error_code"), "");
  EXPECT_EQ(Row("entity_sync_last_success_at"), FormatRFC3339UTCSeconds(clock.Now()));
  // The login of each pass is a new one: no token survives between passes.
  EXPECT_EQ(cloud.Count("POST", "/v1/device/auth/login"), 3);
  // A missing device identifier stops the pass before the sync server is asked.
  Set("license_device_id", "  ");
  service->runCatalogSyncBestEffort(Context::Background());
  EXPECT_EQ(Row("entity_sync_last_error_code"), "sync_identity_unavailable");
  EXPECT_EQ(Row("entity_sync_last_error"), "license device id is missing");
  // A device identifier made of blanks counts as missing, and the callback is not reached.
  EXPECT_EQ(runs, 3);
}

TEST_P(BackupScheduleTest, TheLoopRunsAPassAtOnceAndStopsOnce) {
  ProvisionSync();
  // Atomic because the loop raises it while the test thread polls it.
  std::atomic<int> passes{0};
  service->SetCatalogSync([&](const Context&, backupSession&, int64_t, const std::string&) { ++passes; });
  // backup_enabled has no row in this test, yet the catalogue pass still runs: the switch governs
  // the backup and not this job.
  service->StartAutoBackupLoop(Context::Background());
  service->StartAutoBackupLoop(Context::Background());  // a second start does nothing
  // Waits up to five seconds, 500 steps of 10 ms, and stops as soon as the first pass is seen, so
  // a slow machine does not fail the test.
  for (int i = 0; i < 500 && passes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(passes, 1);
  // Real elapsed time is measured here, since the manual clock would show no wait at all.
  auto asked = std::chrono::steady_clock::now();
  service->StopAutoBackupLoop();
  service->StopAutoBackupLoop();
  // The next tick is a minute away; half of that only catches a stop that waits for it.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30)) << "the wait for the next tick ends";
  service->StartAutoBackupLoop(Context::Background());  // stopped for good
  // The loop makes its first pass at once, so a tenth of a second would be enough for a wrongly
  // restarted one to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(passes, 1);
}

}  // namespace
}  // namespace pos::service
