// The analytics pass against the fake sync server: which jobs it answers and with what,
// where it stops, and what it records.
#include <gtest/gtest.h>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "service/reports/report_service.h"
#include "service/sync/analytics_publisher.h"
#include "service/sync/backup_session.h"
#include "test_server.h"

namespace pos::service {
namespace {

using Json = nlohmann::ordered_json;

Json Job(const std::string& key, const std::string& from, const std::string& to, const std::string& generation) {
  return Json{{"key", key}, {"from", from}, {"to", to}, {"generation", generation}};
}

class AnalyticsSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "analytics-sync-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    config::UpdateConfig(*db, "branch_currency", "AED");
    config::UpdateConfig(*db, "backup_enabled", " TRUE ");
    cloud.SetSyncDevice(1001, "till-1", "device-secret-1");
    session.baseURL = cloud.SyncBaseURL();
    session.deviceSecret = "device-secret-1";
    // A limit that only catches a hang: a 6 MiB upload to the fake cloud runs long under a loaded sanitizer build.
    session.client = std::make_shared<httpclient::OutboundClient>(std::chrono::seconds(120));
    session.authenticate(Context::Background(), "till-1", 1001);
  }
  void TearDown() override { EXPECT_TRUE(cloud.SignatureFaults().empty()); }

  std::string Row(const std::string& key) { return config::GetConfigValue(*db, key).value; }

  test::TempDir dir;
  test::FakeCloud cloud;
  ManualTimeSource clock{*ParseTime("2026-03-10T12:00:00Z")};
  std::shared_ptr<db::Database> db;
  backupSession session;
};

TEST_F(AnalyticsSyncTest, RunsOnlyWhileScheduledBackupsAreOn) {
  AnalyticsSync sync(db, clock);
  for (const char* value : {"yes", "false", ""}) {
    config::UpdateConfig(*db, "backup_enabled", value);
    sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  }
  db->Exec("DELETE FROM configs WHERE key = 'backup_enabled'");
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(cloud.Count("GET", "/v1/licenses/1001/analytics/jobs"), 0);
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "");

  // An empty job list is a success that clears earlier errors.
  config::UpdateConfig(*db, "backup_enabled", " TRUE ");
  config::UpdateConfig(*db, "analytics_sync_last_error", "old");
  config::UpdateConfig(*db, "analytics_sync_last_error_code", "analytics_unavailable");
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(cloud.Count("GET", "/v1/licenses/1001/analytics/jobs"), 1);
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "2026-03-10T12:00:00Z");
  EXPECT_EQ(Row("analytics_sync_last_error"), "");
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "");

  // A job list the server refuses is recorded as unavailable.
  cloud.Script("GET", "/v1/licenses/1001/analytics/jobs", {{503, "down for maintenance"}});
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "analytics_unavailable");
  EXPECT_EQ(Row("analytics_sync_last_error"),
            "backup request GET /v1/licenses/1001/analytics/jobs failed with status 503: down for maintenance");
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "2026-03-10T12:00:00Z");
}

TEST_F(AnalyticsSyncTest, AnswersJobsInOrderAndStopsAtTheFirstThatFails) {
  AnalyticsSync sync(db, clock);
  cloud.SetAnalyticsJobs({Job("june", "2024-06-01", "2024-06-30", "g1"),
                          Job("too/long?x=1", "2024-01-01", "2025-01-01", "g2"),
                          Job("later", "2024-06-01", "2024-06-02", "g3")});
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  auto uploads = cloud.AnalyticsUploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].first, "june");
  EXPECT_EQ(uploads[0].second["generation"], "g1");
  EXPECT_EQ(uploads[0].second["report"]["from"], "2024-06-01");
  EXPECT_EQ(uploads[0].second["report"]["asOf"], "2026-03-10T12:00:00Z");
  // The server's own report for the same range, to the minor unit.
  ReportService reports(db, clock);
  EXPECT_EQ(uploads[0].second["report"]["profitLoss"],
            api::dto::ToJson(reports.GetProfitLoss({2024, 6, 1}, {2024, 6, 30})));
  // The key stays one path segment; the error body tells the server why.
  std::vector<std::string> targets;
  for (auto& r : cloud.Requests())
    if (r.method == "PUT") targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/licenses/1001/analytics/reports/june",
                                               "/v1/licenses/1001/analytics/reports/too%2Flong%3Fx%3D1"}));
  EXPECT_EQ(uploads[1].second, (Json{{"generation", "g2"}, {"errorCode", "report_generation_failed"}}));
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "report_generation_failed");
  EXPECT_EQ(Row("analytics_sync_last_error"), "Unable to generate requested report");
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "");
  // Uploads are signed writes in the legacy mode.
  for (auto& r : cloud.Requests())
    if (r.method == "PUT") EXPECT_NE(r.header("X-Signature"), "");

  // Incomplete currency settings: the error body and its code.
  config::UpdateConfig(*db, "branch_currency", "");
  cloud.SetAnalyticsJobs({Job("june", "2024-06-01", "2024-06-30", "g4")});
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(cloud.AnalyticsUploads().back().second["errorCode"], "report_generation_failed");

  // A refused upload: the next job waits and the earlier success stays as it was.
  config::UpdateConfig(*db, "branch_currency", "AED");
  cloud.SetAnalyticsJobs({Job("a", "2024-06-01", "2024-06-30", "g5"), Job("b", "2024-06-01", "2024-06-30", "g6"),
                          Job("c", "2024-06-01", "2024-06-30", "g7")});
  cloud.Script("PUT", "/v1/licenses/1001/analytics/reports/b", {{500, "storage full"}});
  config::UpdateConfig(*db, "analytics_sync_last_success_at", "2026-03-09T00:00:00Z");
  const size_t before = cloud.AnalyticsUploads().size();
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(cloud.AnalyticsUploads().size(), before + 1);  // a; b was refused; c not tried
  EXPECT_EQ(cloud.Count("PUT", "/v1/licenses/1001/analytics/reports/c"), 0);
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "report_upload_failed");
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "2026-03-09T00:00:00Z");

  // Every job answered with a report: success.
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "2026-03-10T12:00:00Z");
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "");
}

TEST_F(AnalyticsSyncTest, ABodyOfExactlySixMebibytesIsUploadedAndOneByteMoreIsRefusedAsTooLarge) {
  AnalyticsSync sync(db, clock);
  // The upload body is {"generation":G,"report":R}. The generation text, which the server
  // chooses and gets back as it is, brings the body to an exact size: the report is the one
  // the pass builds itself at the same moment.
  const Json report = buildAnalyticsSnapshot(db, clock.Now(), "fits", "2024-06-01", "2024-06-30", "");
  const size_t frame = Json{{"generation", ""}, {"report", report}}.dump().size();
  ASSERT_LT(frame, kMaxAnalyticsUploadBytes);
  const std::string fits(kMaxAnalyticsUploadBytes - frame, 'g');
  const std::string over = fits + "g";
  cloud.SetAnalyticsJobs({Job("fits", "2024-06-01", "2024-06-30", fits), Job("over", "2024-06-01", "2024-06-30", over),
                          Job("after", "2024-06-01", "2024-06-30", "g3")});
  sync.runAnalyticsSyncBestEffort(Context::Background(), session, 1001);

  std::vector<size_t> sizes;
  for (auto& r : cloud.Requests())
    if (r.method == "PUT") sizes.push_back(r.body.size());
  ASSERT_EQ(sizes.size(), 2u) << "the job after the refused report waits for the next pass";
  EXPECT_EQ(sizes[0], kMaxAnalyticsUploadBytes);
  auto uploads = cloud.AnalyticsUploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].first, "fits");
  EXPECT_EQ(uploads[0].second["report"], report);
  EXPECT_EQ(uploads[1].first, "over");
  EXPECT_EQ(uploads[1].second, (Json{{"generation", over}, {"errorCode", "report_too_large"}}));
  EXPECT_EQ(Row("analytics_sync_last_error_code"), "report_too_large");
  EXPECT_EQ(Row("analytics_sync_last_error"), "Unable to generate requested report");
  EXPECT_EQ(Row("analytics_sync_last_success_at"), "");
}

}  // namespace
}  // namespace pos::service
