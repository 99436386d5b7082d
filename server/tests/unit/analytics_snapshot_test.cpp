// The analytics snapshot in-process: its range and currency rules, its member order and
// time forms, and figures that are the server's own reports for the same range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "config/store.h"
#include "db/migrate.h"
#include "service/reports/report_service.h"
#include "service/sync/analytics_publisher.h"
#include "test_server.h"

namespace pos::service {
namespace {

// Each test gets its own migrated database in a temporary folder, with the shop's currency
// settings, one cashier and one open shift, and calls buildAnalyticsSnapshot on it directly
// instead of through a running server. SetUp prepares the settings and the rows that later orders
// name, and Sale adds paid orders on top. One test tries date ranges and currency settings and
// checks which are refused and with what message. The other compares a built snapshot with
// ReportService run over the same database for the same moment.
class AnalyticsSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "analytics-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    // Lower case on purpose: the snapshot is expected to give this back as "AED".
    config::UpdateConfig(*db, "branch_currency", "aed");
    config::UpdateConfig(*db, "currency_multiplier", "100");
    db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('ann', 1001, 'Ann', 'x', "
             "'cashier', 'active')");
    db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status) VALUES ('s1', 'ann', 1001, ?, 'open')",
             {now});
  }

  // Adds a completed order and one payment that covers it in full. The total is in minor units, so
  // 12'345 is 123.45 at the multiplier of 100. Each id may be used once per test, since the
  // payment's own id is made from it ("o1" gives "o1-p").
  void Sale(const std::string& id, Time at, int64_t total, const std::string& method) {
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, grand_total, start_time, created_at, license_id, shift_id, opened_by_user_id, "
             "business_date) VALUES (?, ?, 'in_shop', 'pos', 'counter', 'completed', 'paid', ?, ?, ?, ?, 1001, 's1', "
             "'ann', ?)",
             {id, ++orders, total, total, at, at, LocalDate(at)});
    db->Exec("INSERT INTO payments (id, order_id, amount, payment_method, status, kind, paid_at, license_id, shift_id) "
             "VALUES (?, ?, ?, ?, 'completed', 'payment', ?, 1001, 's1')",
             {id + "-p", id, total, method, at});
  }

  // First, so that every time below is worked out in the shop's zone: +04:00, where a UTC
  // date and the local date differ before 04:00.
  struct Zone {
    Zone() {
      setenv("TZ", "Asia/Dubai", 1);
      // Makes the C library take up the new TZ value now; localtime_r need not look at it again by
      // itself.
      tzset();
    }
  } zone;
  // Declared before db: members are destroyed in reverse order, so the fixture lets go of the
  // database before the folder is removed.
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  // 18:00 local time plus 0.12345 s. The fraction shows how asOf is written: its trailing zeros
  // are dropped, giving ".12345Z".
  Time now = LocalTimeOf({2024, 6, 15}, 18 * 60) + std::chrono::nanoseconds(123'450'000);
  int orders = 0;
};

// The longest range accepted here has its ends 365 days apart; 2025-01-01 is 366 days after
// 2024-01-01 and is refused. A date without zero padding gets the range error, while 2024-02-30
// has the right shape but is no real day, so it fails with the parser's message.
TEST_F(AnalyticsSnapshotTest, RangeAndCurrencyRules) {
  struct Case {
    const char* from;
    const char* to;
    const char* failure;  // nullptr: built
  } cases[] = {
      {"2024-01-01", "2024-12-31", nullptr},  // 365 days apart
      {"2024-03-01", "2024-03-01", nullptr},
      {"2024-01-01", "2025-01-01", kAnalyticsRangeError},
      {"2024-03-02", "2024-03-01", kAnalyticsRangeError},
      {"2024-03-01", "2024-3-9", kAnalyticsRangeError},
      {"2024-02-30", "2024-03-01", "parsing time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
    if (!c.failure) {
      EXPECT_NO_THROW(buildAnalyticsSnapshot(db, now, "k", c.from, c.to, "g1"));
      continue;
    }
    try {
      buildAnalyticsSnapshot(db, now, "k", c.from, c.to, "g1");
      ADD_FAILURE() << "built";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
    }
  }

  struct Settings {
    const char* currency;
    const char* multiplier;
    bool builds;
  } settings[] = {
      {"aed", "100", true}, {"", "100", false},   {"AE", "100", false},  {"AEDX", "100", false},
      {"AED", "0", false},  {"AED", "-5", false}, {"AED", "1e2", false}, {"AED", "1000", true},
  };
  // Every case writes both keys, so nothing carries over from the one before. "1e2" is refused
  // although it equals 100, and "1000" shows that other multipliers are accepted.
  for (const auto& s : settings) {
    SCOPED_TRACE(std::string(s.currency) + " / " + s.multiplier);
    // Written straight into the table: the store itself refuses some of these values.
    for (auto [key, value] : {std::pair{"branch_currency", s.currency}, std::pair{"currency_multiplier", s.multiplier}})
      db->Exec("INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
               {key, value});
    if (s.builds) {
      EXPECT_EQ(buildAnalyticsSnapshot(db, now, "k", "2024-06-01", "2024-06-30", "g")["currencyMultiplier"],
                std::stoll(s.multiplier));
    } else {
      // The inner catch checks the message and throws again, because EXPECT_THROW must still see
      // the exception to pass.
      EXPECT_THROW(
          {
            try {
              buildAnalyticsSnapshot(db, now, "k", "2024-06-01", "2024-06-30", "g");
            } catch (const Error& e) {
              EXPECT_STREQ(e.what(), kAnalyticsCurrencyError);
              throw;
            }
          },
          Error);
    }
  }
}

TEST_F(AnalyticsSnapshotTest, MembersInOrderWithTheServersOwnReports) {
  Sale("o1", LocalTimeOf({2024, 6, 3}, 10 * 60), 12'345, "cash");
  Sale("o2", LocalTimeOf({2024, 6, 10}, 13 * 60), 6'789, "card");
  Sale("o3", LocalTimeOf({2024, 7, 2}, 13 * 60), 1'000, "cash");  // outside the range

  Json snapshot = buildAnalyticsSnapshot(db, now, "sales-june", "2024-06-01", "2024-06-30", "gen-7");
  std::vector<std::string> keys;
  // Walking the members checks their order as well as their names, and an extra member would fail
  // too.
  for (auto it = snapshot.begin(); it != snapshot.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"contractVersion", "from", "to", "currency", "currencyMultiplier",
                                             "timezone", "asOf", "sales", "profitLoss", "stock"}));
  EXPECT_EQ(snapshot["contractVersion"], 1);
  EXPECT_EQ(snapshot["from"], "2024-06-01");
  EXPECT_EQ(snapshot["currency"], "AED");
  EXPECT_EQ(snapshot["currencyMultiplier"], 100);
  EXPECT_EQ(snapshot["timezone"], "Local");
  EXPECT_EQ(snapshot["asOf"], "2024-06-15T14:00:00.12345Z");  // 18:00 at +04:00, in UTC

  // The same figures the server's report endpoints give for the range, to the minor unit.
  struct At final : TimeSource {
    Time t;
    Time Now() const override { return t; }
  } clock;
  // Stops the clock at the moment given to the snapshot, so both sides are worked out for the same
  // time.
  clock.t = now;
  ReportService reports(db, clock);
  EXPECT_EQ(snapshot["sales"], api::dto::ToJson(reports.GetSalesDashboard({2024, 6, 1}, {2024, 6, 30})));
  EXPECT_EQ(snapshot["profitLoss"], api::dto::ToJson(reports.GetProfitLoss({2024, 6, 1}, {2024, 6, 30})));
  EXPECT_EQ(snapshot["stock"], api::dto::ToJson(reports.GetStockReport(30, 14)));
  // And they hold the sales of the range alone.
  EXPECT_EQ(snapshot["sales"]["current"]["orders"], 2);
  // 12'345 + 6'789 = 19'134; counting the July order as well would give 20'134.
  EXPECT_EQ(snapshot["sales"]["current"]["grossSales"], 19'134);
}

}  // namespace
}  // namespace pos::service
