// The daily sales report publisher in-process, against the fake cloud account on loopback:
// which days it checks, the figures of a day to the minor unit, sending a day only when its
// figures changed (and again after a failure), the one device-session renewal after a 401,
// and its schedule on a manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "security/token.h"
#include "service/staff/config_service.h"
#include "service/sync/sales_report_publisher.h"
#include "test_server.h"
#include "util/log.h"

namespace pos::service {
namespace {

using namespace std::chrono_literals;
using test::FakeCloud;

std::mutex gLogMu;
std::vector<std::string> gLog;
void CaptureLog(std::string_view line) {
  std::lock_guard l(gLogMu);
  gLog.emplace_back(line);
}
int LogCount(std::string_view part) {
  std::lock_guard l(gLogMu);
  int n = 0;
  for (const auto& line : gLog) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 120s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class SalesReportPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "sales-report-test", 1);
    setenv("CLOUD_API_URL", cloud.BaseURL().c_str(), 1);
    {
      std::lock_guard l(gLogMu);
      gLog.clear();
    }
    logx::SetSink(CaptureLog);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    config::UpdateConfig(*db, "cloud_api_key", "api-key-1");
    config::StoreCloudSession(*db, std::nullopt, "till-token", "2030-01-01T00:00:00Z", std::nullopt);
    cloud.AcceptDeviceToken("till-token");
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
             "'cashier', 'active')");
    db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('s1', 'ann', 1001, ?, 'open')",
             {clock.Now()});
    db->Exec("INSERT INTO suppliers (id, license_id, name) VALUES ('v1', 1001, 'Vendor')");
  }
  void TearDown() override {
    publisher.reset();
    logx::SetSink(nullptr);
  }

  SalesReportPublisher& Publisher(DeviceAuthRefresher auth = nullptr) {
    if (!publisher) publisher = std::make_unique<SalesReportPublisher>(db, std::move(auth), clock);
    return *publisher;
  }

  // An order of the business day `date` with its grand total and discount.
  void Order(const std::string& id, const std::string& date, const std::string& status, int64_t total,
             int64_t discount = 0, bool deleted = false) {
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, grand_total, discount_amount, start_time, license_id, shift_id, opened_by_user_id, "
             "business_date, deleted_at) VALUES (?, ?, 'in_shop', 'pos', 'counter', ?, 'paid', ?, ?, ?, ?, 1001, "
             "'s1', 'ann', ?, ?)",
             {id, ++orders_, status, total, total, discount, clock.Now(), date,
              deleted ? db::Value(clock.Now()) : db::Value()});
  }
  void Payment(const std::string& order, const std::string& method, const std::string& kind, int64_t amount,
               const std::string& status = "completed") {
    db->Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, 1001, 's1')",
             {order + "-p" + std::to_string(++payments_), order, amount, method, status, kind, clock.Now()});
  }
  void Purchase(const std::string& id, Time created, int64_t total, const std::string& status = "received") {
    db->Exec("INSERT INTO purchases (id, license_id, purchase_no, vendor_id, vendor_name, total_amount, status, "
             "created_at) VALUES (?, 1001, ?, 'v1', 'Vendor', ?, ?, ?)",
             {id, id, total, status, created});
  }

  std::vector<FakeCloud::Json> ReportsFor(const std::string& date) const {
    std::vector<FakeCloud::Json> out;
    for (auto& r : cloud.SalesReports())
      if (r["reportDate"] == date + "T00:00:00Z") out.push_back(r);
    return out;
  }
  struct StateRow {
    std::string payloadHash, lastPushedHash, lastError, updatedAt;
  };
  std::optional<StateRow> State(const std::string& date) const {
    std::optional<StateRow> row;
    db->QueryRow("SELECT payload_hash, last_pushed_hash, last_error, updated_at FROM sales_report_states WHERE "
                 "license_id = 1001 AND business_date = ?",
                 {date}, [&](const db::Row& r) { row = StateRow{r.Text(0), r.Text(1), r.Text(2), r.Text(3)}; });
    return row;
  }

  // First, so that every time below is worked out in the shop's zone: +04:00, where a UTC
  // date and the local date differ before 04:00.
  struct Zone {
    Zone() {
      setenv("TZ", "Asia/Dubai", 1);
      tzset();
    }
  } zone;
  test::TempDir dir;
  FakeCloud cloud;
  ManualTimeSource clock{LocalTimeOf({2026, 3, 10}, 12 * 60)};  // Tuesday 10 March 2026, 12:00 local
  std::shared_ptr<db::Database> db;
  std::unique_ptr<SalesReportPublisher> publisher;
  int orders_ = 0, payments_ = 0;
};

TEST_F(SalesReportPublisherTest, DayFiguresAreExactAndRefundsCountOnTheirOrdersDay) {
  Order("o1", "2026-03-08", "completed", 10'000, 500);
  Order("o2", "2026-03-08", "voided", 3'000);
  Order("o3", "2026-03-08", "cancelled", 999, 99);
  Order("o4", "2026-03-08", "completed", 7'777, 0, /*deleted=*/true);  // not a sale, its payments still count
  Order("o5", "2026-03-09", "completed", 1'234);
  Payment("o1", "cash", "payment", 6'000);
  Payment("o1", "card", "payment", 2'500);
  Payment("o1", "bank", "payment", 1'000);
  Payment("o1", "wallet", "payment", 500);
  Payment("o1", "cash", "refund", 1'200);    // taken on another day, counts on the order's
  Payment("o2", "card", "payment", 3'000);
  Payment("o2", "card", "void", 3'000);
  Payment("o1", "cash", "payment", 4'000, "failed");  // not completed: not counted
  Payment("o4", "third_party", "payment", 7'777);
  Payment("o5", "cash", "payment", 1'234);
  // Purchases count on the local day of their creation time: 22:30 UTC on the 8th is the 9th here.
  Purchase("pu1", LocalTimeOf({2026, 3, 8}, 9 * 60), 2'000);
  Purchase("pu2", LocalTimeOf({2026, 3, 8}, 23 * 60 + 59), 300);
  Purchase("pu3", LocalTimeOf({2026, 3, 8}, 10 * 60), 5'000, "cancelled");
  Purchase("pu4", *ParseTime("2026-03-08T22:30:00Z"), 450);

  auto day8 = Publisher().aggregate(1001, {2026, 3, 8});
  EXPECT_EQ(ToJson(day8).dump(),
            R"({"licenseId":1001,"reportDate":"2026-03-08T00:00:00Z","grossSales":10000,"purchases":2300,)"
            R"("voidedAmount":3000,"discounts":500,"cashAmount":4800,"cardAmount":2500,"creditAmount":9277})");
  auto day9 = Publisher().aggregate(1001, {2026, 3, 9});
  EXPECT_EQ(day9.GrossSales, 1'234);
  EXPECT_EQ(day9.CashAmount, 1'234);
  EXPECT_EQ(day9.Purchases, 450);
  EXPECT_EQ(hashSalesReport(day8), security::Sha256Hex(ToJson(day8).dump()));
  EXPECT_EQ(hashSalesReport(day8).size(), 64u);
}

TEST_F(SalesReportPublisherTest, DaysToCheckRunFromTheFirstActivityToTodayAtMostFiveYearsBack) {
  EXPECT_TRUE(Publisher().daysToCheck(1001).empty());
  auto outcome = Publisher().RunSweep("ticker");
  EXPECT_EQ(outcome.checked, 0);
  EXPECT_EQ(LogCount("salesReportPublisher: ticker sweep — no activity yet, nothing to push"), 1);
  EXPECT_TRUE(cloud.Requests().empty());

  // A purchase three days ago: that day to today, four days; its UTC date (the 6th) is not used.
  Purchase("pu1", LocalTimeOf({2026, 3, 7}, 2 * 60), 100);
  auto days = Publisher().daysToCheck(1001);
  ASSERT_EQ(days.size(), 4u);
  EXPECT_EQ(FormatCivilDate(days.front()), "2026-03-07");
  EXPECT_EQ(FormatCivilDate(days.back()), "2026-03-10");

  // A ten-year-old order: exactly five calendar years back. Blank business dates are ignored.
  Order("old", "2016-01-04", "completed", 100);
  Order("blank", "", "completed", 100);
  days = Publisher().daysToCheck(1001);
  EXPECT_EQ(FormatCivilDate(days.front()), "2021-03-10");
  EXPECT_EQ(FormatCivilDate(days.back()), "2026-03-10");

  // Another account's activity does not count.
  db->Exec("DELETE FROM orders");
  db->Exec("DELETE FROM purchases");
  db->Exec("INSERT INTO sales_report_states (license_id, business_date, payload_hash, last_pushed_hash) VALUES "
           "(2002, '2026-01-01', 'a', 'b'), (1001, '2026-03-01', 'a', 'a')");
  EXPECT_TRUE(Publisher().daysToCheck(1001).empty());
  // A dirty day of this account does.
  db->Exec("INSERT INTO sales_report_states (license_id, business_date, payload_hash, last_pushed_hash) VALUES "
           "(1001, '2026-03-05', 'a', '')");
  EXPECT_EQ(Publisher().daysToCheck(1001).size(), 6u);
}

TEST_F(SalesReportPublisherTest, SendsADayOnlyWhenItsFiguresChanged) {
  Order("o1", "2026-03-08", "completed", 10'000);
  Payment("o1", "cash", "payment", 10'000);

  auto first = Publisher().RunSweep("startup");
  EXPECT_EQ(first.checked, 3);
  EXPECT_EQ(first.pushed, 3);  // the 8th, and the quiet 9th and 10th with zeros
  ASSERT_EQ(cloud.SalesReports().size(), 3u);
  EXPECT_EQ(ReportsFor("2026-03-08").at(0)["cashAmount"], 10'000);
  EXPECT_EQ(ReportsFor("2026-03-09").at(0)["grossSales"], 0);
  for (const auto& r : cloud.Requests()) {
    EXPECT_EQ(r.header("Authorization"), "Bearer till-token");
    EXPECT_EQ(r.header("x-api-key"), "api-key-1");
  }
  auto stored = State("2026-03-08");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->payloadHash, stored->lastPushedHash);
  EXPECT_EQ(stored->payloadHash, hashSalesReport(Publisher().aggregate(1001, {2026, 3, 8})));

  // Nothing changed: nothing is sent and no row is written.
  clock.Advance(1min);
  auto second = Publisher().RunSweep("ticker");
  EXPECT_EQ(second.checked, 3);
  EXPECT_EQ(second.pushed, 0);
  EXPECT_EQ(cloud.SalesReports().size(), 3u);
  EXPECT_EQ(State("2026-03-08")->updatedAt, stored->updatedAt);

  // A refund taken today on the 8th's order changes the 8th alone.
  Payment("o1", "cash", "refund", 2'500);
  auto third = Publisher().RunSweep("debounce");
  EXPECT_EQ(third.pushed, 1);
  ASSERT_EQ(ReportsFor("2026-03-08").size(), 2u);
  EXPECT_EQ(ReportsFor("2026-03-08").at(1)["cashAmount"], 7'500);
  EXPECT_EQ(ReportsFor("2026-03-10").size(), 1u);

  // A publisher built afresh (a restart) remembers what was sent.
  publisher.reset();
  EXPECT_EQ(Publisher().RunSweep("startup").pushed, 0);
  EXPECT_EQ(cloud.SalesReports().size(), 4u);
}

TEST_F(SalesReportPublisherTest, AFailedDayStopsTheSweepStaysDirtyAndIsSentByTheNextSweep) {
  Order("o1", "2026-03-08", "completed", 4'200);
  cloud.Script("POST", "/v1/pos/sales/report", {{500, R"({"success":false})"}});

  auto failed = Publisher().RunSweep("ticker");
  EXPECT_EQ(failed.pushed, 0);
  ASSERT_TRUE(failed.failure);
  EXPECT_EQ(cloud.Count("POST", "/v1/pos/sales/report"), 1);  // later days wait
  auto row = State("2026-03-08");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->lastError, "API error (status 500): Request returned an error");
  EXPECT_NE(row->payloadHash, row->lastPushedHash);
  EXPECT_TRUE(row->lastPushedHash.empty());
  EXPECT_FALSE(State("2026-03-09"));
  EXPECT_EQ(LogCount("salesReportPublisher: ticker push 2026-03-08 failed: API error (status 500)"), 1);

  // The next sweep starts at the failed day and sends it with the same figures.
  auto retried = Publisher().RunSweep("ticker");
  EXPECT_EQ(retried.pushed, 3);
  ASSERT_EQ(ReportsFor("2026-03-08").size(), 1u);
  EXPECT_EQ(ReportsFor("2026-03-08")[0]["grossSales"], 4'200);
  row = State("2026-03-08");
  EXPECT_EQ(row->payloadHash, row->lastPushedHash);
  EXPECT_EQ(row->lastError, "");

  // A failed day stays on the list even when every other activity of it is gone.
  Order("o2", "2026-03-08", "completed", 100);
  cloud.Script("POST", "/v1/pos/sales/report", {{503, "{}"}});
  EXPECT_TRUE(Publisher().RunSweep("ticker").failure);
  db->Exec("DELETE FROM orders");
  auto days = Publisher().daysToCheck(1001);
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(FormatCivilDate(days.front()), "2026-03-08");
}

TEST_F(SalesReportPublisherTest, A401RenewsTheDeviceSessionOnceAndSendsAgainWithTheNewToken) {
  Order("o1", "2026-03-10", "completed", 900);
  // The cloud no longer knows the stored token; the renewal hands out one it accepts.
  config::StoreCloudSession(*db, std::nullopt, "stale-token", "2030-01-01T00:00:00Z", std::nullopt);
  cloud.SetNextDeviceToken("fresh-token");
  ConfigService configs(db, std::make_shared<repository::StaffRepository>(db), SystemTime());
  int renewals = 0;
  auto& p = Publisher([&](const httpclient::CancelFlag* cancel) {
    ++renewals;
    configs.refreshDeviceSession(cancel, config::GetPOSDeviceToken());
  });
  auto outcome = p.RunSweep("flush");
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(outcome.pushed, 1);
  EXPECT_FALSE(outcome.failure);
  auto sent = cloud.Requests();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer stale-token");
  EXPECT_EQ(sent.back().header("Authorization"), "Bearer fresh-token");
  EXPECT_EQ(State("2026-03-10")->lastError, "");

  // A second 401 after a renewal fails the day.
  Order("o2", "2026-03-10", "completed", 100);
  cloud.Script("POST", "/v1/pos/sales/report", {{401, "{}"}, {401, "{}"}});
  outcome = p.RunSweep("flush");
  EXPECT_EQ(renewals, 2);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(State("2026-03-10")->lastError,
            "retry after 401 refresh: API error (status 401): Request returned an error");
}

TEST_F(SalesReportPublisherTest, SkipsWithoutAccountOrTokenAndCutsLongErrors) {
  Order("o1", "2026-03-10", "completed", 900);
  config::StoreCloudSession(*db, std::nullopt, "", "", std::nullopt);
  db->Exec("UPDATE configs SET value = '' WHERE key = 'pos_device_token'");
  config::Init(*db, SystemTime());
  EXPECT_FALSE(Publisher().RunSweep("startup").ran);
  EXPECT_EQ(LogCount("salesReportPublisher: startup sweep skipped — pos_device_token empty"), 1);
  EXPECT_TRUE(cloud.Requests().empty());

  // 1,500 bytes of error text keep their first 1000 bytes, never half a character.
  EXPECT_EQ(CutErrorText(std::string(1500, 'x')), std::string(1000, 'x') + "…");
  EXPECT_EQ(CutErrorText(std::string(1000, 'x')), std::string(1000, 'x'));
  std::string accented = std::string(999, 'x') + "é" + std::string(10, 'y');
  EXPECT_EQ(CutErrorText(accented), std::string(999, 'x') + "…");
}

TEST_F(SalesReportPublisherTest, ScheduleFollowsTheClockAndStopEndsEveryTrigger) {
  Order("o1", "2026-03-10", "completed", 900);
  auto& p = Publisher();
  p.Start();
  EXPECT_EQ(LogCount("salesReportPublisher: started (first sweep in 10s, ticker every 15m0s)"), 1);
  clock.Advance(9s);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(LogCount("sweep starting"), 0);
  clock.Advance(1s);
  ASSERT_TRUE(WaitFor([&] { return LogCount("startup sweep done") == 1; }));
  EXPECT_EQ(cloud.SalesReports().size(), 1u);

  // Ten payments in a row give one debounce sweep, five minutes after the last.
  for (int i = 0; i < 10; ++i) {
    p.Touch();
    clock.Advance(5s);
  }
  clock.Advance(5min - 6s);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(LogCount("debounce sweep starting"), 0);
  clock.Advance(1s);
  ASSERT_TRUE(WaitFor([&] { return LogCount("debounce sweep done") == 1; }));

  // The ticker: fifteen minutes after the startup sweep.
  clock.Advance(10min);
  ASSERT_TRUE(WaitFor([&] { return LogCount("ticker sweep done") == 1; }));

  // A closed shift sends at once.
  Order("o2", "2026-03-10", "completed", 100);
  p.FlushAsync();
  ASSERT_TRUE(WaitFor([&] { return LogCount("flush sweep done") == 1; }));
  EXPECT_EQ(ReportsFor("2026-03-10").size(), 2u);
  EXPECT_EQ(ReportsFor("2026-03-10").back()["grossSales"], 1'000);

  // After Stop nothing runs again.
  p.Stop();
  p.Stop();
  p.Touch();
  p.FlushAsync();
  clock.Advance(1h);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(LogCount("sweep starting"), 4);
  EXPECT_FALSE(p.RunSweep("flush").ran);
}

}  // namespace
}  // namespace pos::service
