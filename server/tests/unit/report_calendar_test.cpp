// Business days by calendar arithmetic, in a zone with daylight saving and one without, and
// the plans of every report query on a real file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <regex>

#include "config/store.h"
#include "db/migrate.h"
#include "service/reports/report_calendar.h"
#include "service/reports/report_service.h"
#include "test_server.h"

namespace pos::service {
namespace {

class ZoneTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> old_;
};

CivilDate D(const char* text) { return *ParseCivilDate(text); }

TEST_P(ZoneTest, BusinessDaysFollowTheClosingTime) {
  const bool london = std::string(GetParam()) == "Europe/London";
  const BusinessCalendar lateShop = BusinessCalendar::FromOpeningHours("18:00", "02:00");
  ASSERT_EQ(lateShop.cutoffMinutes(), 120);
  // The issue's case: 01:30 with closing at 02:00 belongs to the day before.
  struct Case {
    const char* date;
    int minutes;
    const char* business;
  };
  const Case cases[] = {
      {"2025-03-06", 90, "2025-03-05"},   {"2025-03-06", 119, "2025-03-05"}, {"2025-03-06", 120, "2025-03-06"},
      {"2025-03-06", 0, "2025-03-05"},    {"2025-03-01", 30, "2025-02-28"},  {"2024-03-01", 30, "2024-02-29"},
      {"2025-01-01", 60, "2024-12-31"},   {"2025-03-30", 180, "2025-03-30"}, {"2025-10-26", 30, "2025-10-25"},
      {"2025-10-26", 150, "2025-10-26"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatCivilDate(lateShop.DateOf(LocalTimeOf(D(c.date), c.minutes))), c.business)
        << c.date << " +" << c.minutes << "min";

  // A business day runs from one closing time to the next: 23 hours when the clocks go
  // forward, 25 when they go back, 24 otherwise; subtracting 24 hours would be wrong twice
  // a year.
  auto hours = [&](const char* d) {
    return std::chrono::duration_cast<std::chrono::minutes>(lateShop.DayEnd(D(d)) - lateShop.DayStart(D(d)) +
                                                            std::chrono::nanoseconds(1))
               .count() /
           60.0;
  };
  EXPECT_EQ(hours("2025-03-29"), london ? 23.0 : 24.0);
  EXPECT_EQ(hours("2025-10-25"), london ? 25.0 : 24.0);
  EXPECT_EQ(hours("2025-06-10"), 24.0);
  EXPECT_EQ(lateShop.DayEnd(D("2025-03-29")) + std::chrono::nanoseconds(1), lateShop.DayStart(D("2025-03-30")));

  // A shop that closes before midnight keeps calendar days.
  const BusinessCalendar dayShop = BusinessCalendar::FromOpeningHours("09:00", "21:00");
  EXPECT_EQ(dayShop.cutoffMinutes(), 0);
  EXPECT_EQ(FormatCivilDate(dayShop.DateOf(LocalTimeOf(D("2025-03-06"), 90))), "2025-03-06");
  EXPECT_EQ(dayShop.DayStart(D("2025-03-06")), LocalTimeOf(D("2025-03-06"), 0));
  // Texts that are not times give calendar days rather than a guess.
  EXPECT_EQ(BusinessCalendar::FromOpeningHours("late", "2am").cutoffMinutes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, ::testing::Values("Europe/London", "Asia/Dubai"),
                         [](const auto& info) { return std::string(info.param) == "Europe/London" ? "London" : "Dubai"; });

TEST(CivilDateTest, ParsingAndArithmetic) {
  EXPECT_FALSE(ParseCivilDate("2025-02-29"));
  EXPECT_TRUE(ParseCivilDate("2024-02-29"));
  EXPECT_FALSE(ParseCivilDate("2025-3-01"));
  EXPECT_FALSE(ParseCivilDate("2025-03-01T"));
  EXPECT_FALSE(ParseCivilMonth("2025-13"));
  EXPECT_EQ(FormatCivilDate(AddDays(D("2024-12-31"), 1)), "2025-01-01");
  EXPECT_EQ(FormatCivilDate(AddDays(D("2024-03-01"), -1)), "2024-02-29");
  EXPECT_EQ(FormatCivilDate(AddMonths(D("2025-01-31"), 1)), "2025-02-28");
  EXPECT_EQ(FormatCivilDate(AddMonths(D("2025-01-15"), -1)), "2024-12-15");
  EXPECT_EQ(Weekday(D("2025-03-30")), 0);  // a Sunday
  EXPECT_EQ(Weekday(D("2025-03-24")), 1);
  EXPECT_EQ(DaysBetween(D("2024-01-01"), D("2025-01-01")), 366);
  EXPECT_EQ(humanizeKey(" third_party "), "Third Party");
  EXPECT_EQ(humanizeKey("gift-card"), "Gift Card");
  EXPECT_EQ(humanizeKey("CASH"), "Cash");
  EXPECT_EQ(humanizeKey("  "), "Unknown");
}

// ---- query plans ------------------------------------------------------------------

class ReportPlanLog {
 public:
  explicit ReportPlanLog(db::Database& d) : db_(d) {
    sqlite3_trace_v2(db_.raw(), SQLITE_TRACE_STMT, &ReportPlanLog::OnStatement, this);
  }
  ~ReportPlanLog() { sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr); }
  const std::vector<std::string>& statements() const { return sql_; }

 private:
  static int OnStatement(unsigned, void* self, void* stmt, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql) {
      std::string s(sql);
      if (s.rfind("SELECT", 0) == 0 || s.rfind("WITH", 0) == 0) static_cast<ReportPlanLog*>(self)->sql_.push_back(s);
      sqlite3_free(sql);
    }
    return 0;
  }
  db::Database& db_;
  std::vector<std::string> sql_;
};

TEST(ReportPlanTest, NoReportQueryScansATableOfTrading) {
  setenv("POS_LOCAL_SECRET_KEY", "report-plan-test", 1);
  test::TempDir dir;
  const std::string path = (dir.path() / "pos.db").string();
  auto db = db::Database::Open(path);
  db::CheckVersionAndMigrate(*db, SystemTime());
  config::Init(*db, SystemTime());
  config::UpdateConfig(*db, "license_id", "1001");
  // A few rows, so that the planner sees real tables (and, as on a shop's own file, no
  // gathered statistics).
  db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES ('s', 1001, 'S', 'x', 'owner', "
           "'active')");
  db->Exec("INSERT INTO products (id, license_id, name, base_price) VALUES ('p', 1001, 'P', 100)");
  auto reader = db::Database::OpenReadOnly(path);
  ReportService reports(db, SystemTime(), reader);

  ReportPlanLog log(*reader);
  const CivilDate day = D("2025-03-29");
  reports.GetDailySalesReport(day, std::nullopt);
  reports.GetDailySalesReport(day, std::string("s"));
  reports.GetMonthlySalesReport(day, std::string("s"));
  reports.GetWeeklyCurrentUserReport(day, "s");
  reports.GetShiftSalesReport(day, std::string("s"), true);
  reports.GetShiftExpenseReport(day, std::nullopt);
  reports.GetReconciliationReport(LocalTimeOf(day, 0), LocalTimeOf(AddDays(day, 30), 0));
  reports.GetVATReportForMonth(day);
  reports.GetProductSalesReport(day);
  reports.GetSalesDashboard(day, day);
  reports.GetSalesDashboard(day, AddDays(day, 6));
  reports.GetProfitLoss(day, AddDays(day, 6));
  reports.GetStockReport(30, 14);
  reports.GetProductStats("p", std::nullopt, day);

  ASSERT_GE(log.statements().size(), 30u);
  // Tables that grow with trading must be searched through an index range, never walked
  // whole (a walk of a whole index counts as a scan too). The catalogue is read whole.
  const std::regex fullScan(
      R"(^SCAN (orders|order_items|payments|order_refunds|order_refund_lines|expenses|cash_movements|shifts|)"
      R"(inventory_movements|purchases|purchase_items|o|i|p|r|rl|e|cm|sh|pi)\b)");
  // Searching one of them by the account alone walks all of the shop's trading as well.
  const std::regex wholeAccount(
      R"(^SEARCH (orders|order_items|payments|order_refunds|order_refund_lines|expenses|cash_movements|shifts|)"
      R"(inventory_movements|o|i|p|r|rl|e|cm|sh) USING (COVERING )?INDEX \S+ \(license_id=\?\)$)");
  for (const auto& sql : log.statements()) {
    std::vector<std::string> plan;
    reader->Query("EXPLAIN QUERY PLAN " + sql, {}, [&](const db::Row& r) { plan.push_back(r.Text(3)); });
    for (const auto& step : plan) {
      EXPECT_FALSE(std::regex_search(step, fullScan)) << step << "\n  in: " << sql;
      EXPECT_FALSE(std::regex_search(step, wholeAccount)) << step << "\n  in: " << sql;
    }
  }
  unsetenv("POS_LOCAL_SECRET_KEY");
}

}  // namespace
}  // namespace pos::service
