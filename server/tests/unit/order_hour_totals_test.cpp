// The reports' hourly order totals against the orders themselves. Random sales, refunds,
// voids, cancellations, payment states, edits, deletions and rolled-back writes go straight
// into the orders (the totals follow whatever writes an order); then every report that reads
// the totals (the VAT report with the orders it reads beside them, the completed orders of
// each day with the completed orders' hourly sums), over
// business days, months, a year and spans of any instants, must answer exactly what it answers
// when it reads the orders alone. The shop's business day starts at 02:15 in a zone half an
// hour off UTC with daylight saving, so day bounds cut through UTC hours and days are 23 or 25
// hours long; a second shop keeps calendar days in UTC, where every bound is a whole hour.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <utility>

#include "api/dto/report_dto.h"
#include "config/store.h"
#include "db/completed_order_hours.h"
#include "db/migrate.h"
#include "db/order_hour_totals.h"
#include "service/reports/report_service.h"
#include "test_server.h"

namespace pos::service::hour_totals_test {

constexpr int64_t kShop = 1001;
constexpr int64_t kOtherShop = 1002;

class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct RolledBack {};

struct Shop {
  const char* zone;
  const char* opening;
  const char* closing;
};

class OrderHourTotalsTest : public ::testing::TestWithParam<Shop> {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "hour-totals-test", 1);
    zone.emplace(GetParam().zone);
    path = (dir.path() / "pos.db").string();
    db = db::Database::Open(path);
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", std::to_string(kShop));
    config::UpdateConfig(*db, "branch_opening_time", GetParam().opening);
    config::UpdateConfig(*db, "branch_closing_time", GetParam().closing);
    for (const char* staff : {"ann", "bob", "cy"})
      db->Exec("INSERT INTO staffs (id, license_id, name, password, role, status) VALUES (?, ?, ?, 'x', 'cashier', "
               "'active')",
               {staff, kShop, std::string(staff) == "cy" ? std::string() : std::string("Staff ") + staff});
    db->Exec("INSERT INTO shifts (id, staff_id, license_id, opened_at, status, opening_cash) VALUES "
             "('s1', 'ann', ?, '2025-01-01 00:00:00.000000000+00:00', 'open', 0)",
             {kShop});
  }
  void TearDown() override {
    zone.reset();
    unsetenv("POS_LOCAL_SECRET_KEY");
  }

  // An instant from 2025-01-01 over 430 days; one in five exactly on an hour or on its last
  // nanosecond, where a whole hour begins or ends.
  Time RandomInstant() {
    const Time base = *ParseTime("2025-01-01T00:00:00Z");
    const int64_t hour = std::uniform_int_distribution<int64_t>(0, 430 * 24 - 1)(rng);
    Time t = base + std::chrono::hours(hour);
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
      case 0: return t;
      case 1: return t + std::chrono::hours(1) - std::chrono::nanoseconds(1);
      default: return t + std::chrono::nanoseconds(std::uniform_int_distribution<int64_t>(0, 3599999999999)(rng));
    }
  }
  int64_t Pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  std::string AnyStaff() { return std::vector<std::string>{"ann", "bob", "cy"}[Pick(0, 2)]; }
  // Mostly paid; the VAT report leaves the unpaid ones out (and takes voided ones in).
  db::Value AnyPaymentStatus() {
    switch (Pick(0, 9)) {
      case 0: return db::Value("unpaid");
      case 1: return db::Value("partially_paid");
      case 2: return db::Value("refunded");
      case 3: return db::Value("voided");
      case 4: return db::Value("pending");
      default: return db::Value("paid");
    }
  }

  void InsertOrder(int64_t shop, const std::string& createdAt, const char* status = nullptr) {
    const std::string id = "o" + std::to_string(++lastOrder);
    const int64_t subtotal = Pick(100, 50000);
    const int64_t discount = Chance(30) ? Pick(0, subtotal / 4) : 0;
    const int64_t tax = Pick(0, subtotal / 5);
    const int64_t rounding = Pick(-4, 4);
    const int64_t grand = std::max<int64_t>(0, subtotal - discount + tax + rounding);
    if (!status)
      status = std::vector<const char*>{"completed", "completed", "completed", "open", "voided", "cancelled"}[Pick(0, 5)];
    db->Exec("INSERT INTO orders (id, order_number, order_type, order_channel, order_context, status, payment_status, "
             "subtotal_amount, discount_amount, tax_amount, rounding_amount, grand_total, net_total_amount, "
             "paid_amount, start_time, created_at, updated_at, business_date, license_id, shift_id, "
             "opened_by_user_id) VALUES (?, ?, 'in_shop', 'pos', 'counter', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
             "substr(?, 1, 10), ?, 's1', ?)",
             {id, lastOrder, status, AnyPaymentStatus(), subtotal, discount, tax, rounding, grand,
              Chance(50) ? grand : 0, grand, createdAt, createdAt, createdAt, createdAt, shop, AnyStaff()});
    live.push_back(id);
  }

  // One change of a random order, as a refund, a void, a correction or a deletion makes it.
  void ChangeOrder() {
    if (live.empty()) return;
    const std::string id = live[Pick(0, static_cast<int64_t>(live.size()) - 1)];
    switch (Pick(0, 12)) {
      case 0:  // a partial or full refund
        db->Exec("UPDATE orders SET refunded_amount = MIN(grand_total, refunded_amount + ?), "
                 "net_total_amount = grand_total - MIN(grand_total, refunded_amount + ?), refund_status = 'partial' "
                 "WHERE id = ?",
                 {Pick(1, 20000), Pick(1, 20000), id});
        break;
      case 1:
        db->Exec("UPDATE orders SET status = 'refunded', refunded_amount = grand_total, net_total_amount = 0 "
                 "WHERE id = ?",
                 {id});
        break;
      case 2: db->Exec("UPDATE orders SET status = 'voided' WHERE id = ?", {id}); break;
      case 3: db->Exec("UPDATE orders SET status = 'cancelled' WHERE id = ?", {id}); break;
      case 4: db->Exec("UPDATE orders SET status = 'completed' WHERE id = ?", {id}); break;
      case 5:
        db->Exec("UPDATE orders SET deleted_at = ? WHERE id = ?",
                 {Chance(70) ? db::Value(FormatDbTime(RandomInstant())) : db::Value(), id});
        break;
      case 6: db->Exec("DELETE FROM orders WHERE id = ?", {id}); break;
      case 7: db->Exec("UPDATE orders SET created_at = ? WHERE id = ?", {FormatDbTime(RandomInstant()), id}); break;
      case 8: db->Exec("UPDATE orders SET opened_by_user_id = ? WHERE id = ?", {AnyStaff(), id}); break;
      case 9:  // figures corrected, some to nothing at all
        db->Exec("UPDATE orders SET grand_total = ?, tax_amount = ?, discount_amount = ?, rounding_amount = ? "
                 "WHERE id = ?",
                 {Pick(0, 60000), Chance(20) ? db::Value() : db::Value(Pick(0, 5000)),
                  Chance(20) ? db::Value() : db::Value(Pick(0, 5000)), Pick(-9, 9), id});
        break;
      case 10: db->Exec("UPDATE orders SET updated_at = ?, order_notes = 'x' WHERE id = ?", {FormatDbTime(Now()), id}); break;
      case 11: db->Exec("UPDATE orders SET payment_status = ? WHERE id = ?", {AnyPaymentStatus(), id}); break;
      default: db->Exec("UPDATE orders SET net_total_amount = ? WHERE id = ?", {Chance(50) ? Pick(1, 9000) : 0, id});
    }
  }

  // Sales, changes and rolled-back writes in transactions of random sizes; a few orders of
  // another shop, some with creation times in a form this server does not write.
  void Trade(int orders, int changes) {
    int made = 0, changed = 0;
    while (made < orders || changed < changes) {
      const bool rollback = Chance(8);
      try {
        db->WithTx([&] {
          for (int64_t n = Pick(1, 12); n > 0; --n) {
            if (made < orders && (changed >= changes || Chance(50))) {
              ++made;
              if (Chance(4))
                InsertOrder(kOtherShop, Chance(50) ? FormatRFC3339(RandomInstant()) : FormatDbTime(RandomInstant()));
              else
                InsertOrder(kShop, FormatDbTime(RandomInstant()));
            } else if (changed < changes) {
              ++changed;
              ChangeOrder();
            }
          }
          if (rollback) throw RolledBack{};
        });
      } catch (const RolledBack&) {
      }
    }
  }

  // Each report of the shop over a span, from the totals and from the orders alone.
  void ExpectSameReports(const std::string& what, const std::function<std::string()>& report) {
    const std::string fromTotals = report();
    for (const char* table : {"order_hour_totals", "completed_order_hours"})
      db->Exec(std::string("INSERT INTO ") + table +
                   " (license_id, hour, staff_id, order_count) VALUES (?, ?, 'probe', 1)",
               {kShop, db::kOddHour});
    const std::string fromOrders = report();
    for (const char* table : {"order_hour_totals", "completed_order_hours"})
      db->Exec(std::string("DELETE FROM ") + table + " WHERE staff_id = 'probe'");
    EXPECT_EQ(fromTotals, fromOrders) << what;
  }

  void CompareEveryReport(ReportService& reports) {
    auto dump = [](const auto& dto) { return api::dto::ToJson(dto).dump(); };
    std::vector<CivilDate> days;
    const CivilDate first = *ParseCivilDate("2025-01-01");
    for (const char* fixed : {"2025-03-09", "2025-03-08", "2025-11-02", "2025-11-01", "2025-12-31", "2025-01-01"})
      days.push_back(*ParseCivilDate(fixed));
    for (int i = 0; i < 8; ++i) days.push_back(AddDays(first, static_cast<long>(Pick(0, 420))));
    for (const auto& day : days) {
      const std::string name = FormatCivilDate(day);
      const std::optional<std::string> staff = std::string(AnyStaff());
      ExpectSameReports("dashboard " + name, [&] { return dump(reports.GetSalesDashboard(day, day)); });
      ExpectSameReports("profit and loss " + name, [&] { return dump(reports.GetProfitLoss(day, day)); });
      ExpectSameReports("daily " + name, [&] { return dump(reports.GetDailySalesReport(day, std::nullopt)); });
      ExpectSameReports("daily of one staff member " + name,
                        [&] { return dump(reports.GetDailySalesReport(day, staff)); });
      ExpectSameReports("week " + name, [&] { return dump(reports.GetWeeklyCurrentUserReport(day, *staff)); });
      ExpectSameReports("shift " + name, [&] { return dump(reports.GetShiftSalesReport(day, staff, true)); });
      ExpectSameReports("month " + name, [&] { return dump(reports.GetMonthlySalesReport(day, std::nullopt)); });
      ExpectSameReports("VAT of the month of " + name, [&] { return dump(reports.GetVATReportForMonth(day)); });
      const CivilDate monthStart = AddDays(day, -30);
      ExpectSameReports("dashboard of 31 days to " + name,
                        [&] { return dump(reports.GetSalesDashboard(monthStart, day)); });
      ExpectSameReports("profit and loss of 31 days to " + name,
                        [&] { return dump(reports.GetProfitLoss(monthStart, day)); });
      ExpectSameReports("completed orders of each of 31 days to " + name,
                        [&] { return dump(reports.GetCompletedDays(monthStart, day, std::nullopt)); });
      ExpectSameReports("completed orders of one staff member on " + name,
                        [&] { return dump(reports.GetCompletedDays(day, day, staff)); });
    }
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"2025-01-01", "2025-12-31"}, {"2025-02-10", "2026-02-10"}, {"2025-06-01", "2025-08-31"}}) {
      const CivilDate a = *ParseCivilDate(from), b = *ParseCivilDate(to);
      ExpectSameReports(std::string("dashboard ") + from + " to " + to,
                        [&] { return dump(reports.GetSalesDashboard(a, b)); });
      ExpectSameReports(std::string("profit and loss ") + from + " to " + to,
                        [&] { return dump(reports.GetProfitLoss(a, b)); });
      ExpectSameReports(std::string("completed orders of each day ") + from + " to " + to,
                        [&] { return dump(reports.GetCompletedDays(a, b, std::nullopt)); });
      ExpectSameReports(std::string("completed orders of each day of one staff member ") + from + " to " + to,
                        [&] { return dump(reports.GetCompletedDays(a, b, std::string("bob"))); });
    }
    // Spans between any two instants, from a few minutes to most of a year.
    for (int i = 0; i < 12; ++i) {
      const Time a = RandomInstant();
      const Time b = a + std::chrono::nanoseconds(Pick(1, 300LL * 24 * 3600) * 1000000000LL + Pick(0, 999999999)) /
                             (i % 3 == 0 ? 1000 : 1);
      ExpectSameReports("reconciliation from " + FormatDbTime(a) + " to " + FormatDbTime(b),
                        [&] { return dump(reports.GetReconciliationReport(a, b)); });
      ExpectSameReports("VAT from " + FormatDbTime(a) + " to " + FormatDbTime(b),
                        [&] { return dump(reports.GetVATReport(a, b)); });
    }
  }

  // The totals kept step by step are the totals counted afresh from the orders.
  void ExpectTotalsRecounted() {
    auto rows = [&](const std::string& sql) {
      std::vector<std::string> out;
      db->Query(sql, {}, [&](const db::Row& r) {
        std::string line;
        for (int i = 0; i < r.Count(); ++i) line += r.Text(i) + "|";
        out.push_back(line);
      });
      return out;
    };
    const std::string columns = "license_id, hour, staff_id, order_count, " + db::OrderHourFigureColumns();
    const auto kept = rows("SELECT " + columns + " FROM order_hour_totals WHERE order_count <> 0 ORDER BY 1, 2, 3");
    db::rebuildOrderHourTotals(*db);
    const auto recounted = rows("SELECT " + columns + " FROM order_hour_totals ORDER BY 1, 2, 3");
    EXPECT_EQ(kept, recounted);
    EXPECT_GT(kept.size(), 100u);
    const std::string completed = "SELECT license_id, hour, staff_id, order_count, net, typeof(net), odd FROM "
                                  "completed_order_hours";
    const auto keptCompleted = rows(completed + " WHERE order_count <> 0 OR net <> 0 OR odd <> 0 ORDER BY 1, 2, 3");
    db::rebuildCompletedOrderHours(*db);
    EXPECT_EQ(keptCompleted, rows(completed + " ORDER BY 1, 2, 3"));
    EXPECT_GT(keptCompleted.size(), 100u);
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM completed_order_hours WHERE order_count < 0 OR odd < 0"), 0);
  }

  std::optional<LocalZone> zone;
  test::TempDir dir;
  std::string path;
  std::shared_ptr<db::Database> db;
  std::mt19937_64 rng{20250101};
  int64_t lastOrder = 0;
  std::vector<std::string> live;
};

TEST_P(OrderHourTotalsTest, ReportsFromTheTotalsEqualReportsFromTheOrders) {
  Trade(1500, 1500);
  {
    // The shop's own totals answer: none of its orders sits in the odd hour.
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_hour_totals WHERE license_id = ? AND hour = ? AND "
                           "order_count <> 0",
                           {kShop, db::kOddHour}),
              0);
    EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM order_hour_totals WHERE license_id = ? AND hour = ? AND "
                           "order_count <> 0",
                           {kOtherShop, db::kOddHour}),
              0);
  }
  ReportService reports(db, SystemTime(), db::Database::OpenReadOnly(path));
  CompareEveryReport(reports);
  ExpectTotalsRecounted();
}

TEST_P(OrderHourTotalsTest, AnOrderStoredInAnotherTimeFormStillCountsWhereTheOrdersPutIt) {
  Trade(400, 200);
  // An order of an older writer, with a "T" and a zone letter: the reports compare creation
  // times as text, which puts it after every time of its UTC day (2025-03-09) and before the
  // next day's; the totals cannot place it so, and step aside for this shop.
  InsertOrder(kShop, "2025-03-09T10:00:00Z", "completed");
  ReportService reports(db, SystemTime(), db::Database::OpenReadOnly(path));
  const CivilDate day = *ParseCivilDate("2025-03-10");
  const auto withOddOrder = reports.GetSalesDashboard(AddDays(day, -30), day);
  db->Exec("DELETE FROM orders WHERE created_at = '2025-03-09T10:00:00Z'");
  const auto withoutIt = reports.GetSalesDashboard(AddDays(day, -30), day);
  EXPECT_EQ(withOddOrder.Current.Orders, withoutIt.Current.Orders + 1);
  ExpectSameReports("dashboard after the odd order went", [&] {
    return api::dto::ToJson(reports.GetSalesDashboard(AddDays(day, -30), day)).dump();
  });
}

TEST_P(OrderHourTotalsTest, AShopFromAnOlderVersionHasItsTotalsCountedAtStart) {
  // The file as the version before kept it: no totals, no triggers; a year of orders.
  for (const char* trigger :
       {"trg_orders_hour_totals_insert", "trg_orders_hour_totals_update", "trg_orders_hour_totals_delete"})
    db->Exec(std::string("DROP TRIGGER ") + trigger);
  db->Exec("DROP TABLE order_hour_totals");
  for (const auto& trigger : db::CompletedOrderHourTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE completed_order_hours");
  db->Exec("UPDATE configs SET value = '44' WHERE key = 'db_version'");
  Trade(600, 300);
  db::CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key = 'db_version'"), std::to_string(db::kSchemaVersion));
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM order_hour_totals WHERE license_id = ?", {kShop}), 0);
  Trade(100, 300);  // and kept in step from then on
  ReportService reports(db, SystemTime(), db::Database::OpenReadOnly(path));
  const CivilDate first = *ParseCivilDate("2025-01-01"), last = *ParseCivilDate("2025-12-31");
  ExpectSameReports("year dashboard after the upgrade",
                    [&] { return api::dto::ToJson(reports.GetSalesDashboard(first, last)).dump(); });
  ExpectSameReports("completed orders of each day of the year after the upgrade",
                    [&] { return api::dto::ToJson(reports.GetCompletedDays(first, last, std::nullopt)).dump(); });
  ExpectTotalsRecounted();

  // A file of this version without the completed orders' hourly sums (the version before kept
  // none) has them counted at its next start, and they answer.
  for (const auto& trigger : db::CompletedOrderHourTriggers()) db->Exec("DROP TRIGGER " + trigger);
  db->Exec("DROP TABLE completed_order_hours");
  Trade(50, 200);
  db::CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_GT(db->QueryInt("SELECT COUNT(*) FROM completed_order_hours WHERE license_id = ?", {kShop}), 0);
  Trade(50, 200);
  ExpectSameReports("completed orders of each day of the year after their sums were counted",
                    [&] { return api::dto::ToJson(reports.GetCompletedDays(first, last, std::nullopt)).dump(); });
  ExpectTotalsRecounted();

  // A file of this version whose trigger went missing is recounted at the next start.
  db->Exec("DROP TRIGGER trg_orders_hour_totals_update");
  db->Exec("UPDATE orders SET status = 'voided' WHERE rowid IN (SELECT rowid FROM orders LIMIT 50)");
  db::CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_orders_hour_totals_update'"), 1);
  ExpectTotalsRecounted();
  ExpectSameReports("year dashboard after the recount",
                    [&] { return api::dto::ToJson(reports.GetSalesDashboard(first, last)).dump(); });
}

// How many statements a connection runs that read the orders, from the time it is made.
class OrderReads {
 public:
  explicit OrderReads(db::Database& d) : db_(d) { sqlite3_trace_v2(db_.raw(), SQLITE_TRACE_STMT, &On, this); }
  ~OrderReads() { sqlite3_trace_v2(db_.raw(), 0, nullptr, nullptr); }
  int Take() { return std::exchange(count_, 0); }

 private:
  static int On(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    if (sql && std::string(sql).find("FROM orders") != std::string::npos) ++static_cast<OrderReads*>(self)->count_;
    return 0;
  }
  db::Database& db_;
  int count_ = 0;
};

// A year of days adds up the kept hours: the orders are read only for the hours a day's bound
// cuts that hold a completed order (none where days begin on the hour), never once a day; and
// a day with an order whose stored net is not a whole number is read from its orders alone.
TEST_P(OrderHourTotalsTest, TheDaysOfAYearReadTheOrdersOnlyWhereADayBoundCutsAnHour) {
  Trade(1500, 1500);
  auto reader = db::Database::OpenReadOnly(path);
  ReportService reports(db, SystemTime(), reader);
  const CivilDate first = *ParseCivilDate("2025-01-01"), last = *ParseCivilDate("2025-12-31");
  const bool hourBounds = std::string(GetParam().zone) == "UTC";
  OrderReads reads(*reader);
  for (const std::optional<std::string>& staff : {std::optional<std::string>(), std::optional<std::string>("ann")}) {
    const auto days = reports.GetCompletedDays(first, last, staff);
    const int orderReads = reads.Take();
    ASSERT_EQ(days.Days.size(), 365u);
    int64_t sold = 0;
    for (const auto& d : days.Days) sold += d.OrderCount;
    EXPECT_GT(sold, staff ? 20 : 100) << "a year of trading";
    if (hourBounds) EXPECT_EQ(orderReads, 0) << staff.value_or("everyone");
    else EXPECT_LT(orderReads, 365 / 3) << staff.value_or("everyone");
  }

  // An order whose stored net is not a whole number: its hour is marked, and its day alone is
  // read from the orders, which sum it as they always did.
  InsertOrder(kShop, "2025-06-11 15:20:00.000000000+00:00", "completed");
  const std::string odd = live.back();
  db->Exec("UPDATE orders SET net_total_amount = 1234.75 WHERE id = ?", {odd});
  EXPECT_EQ(db->QueryInt("SELECT odd FROM completed_order_hours WHERE license_id = ? AND hour = '2025-06-11 15' AND "
                         "staff_id = (SELECT opened_by_user_id FROM orders WHERE id = ?)",
                         {kShop, odd}),
            1);
  reads.Take();
  ExpectSameReports("completed orders of each day beside an order whose net is not whole",
                    [&] { return api::dto::ToJson(reports.GetCompletedDays(first, last, std::nullopt)).dump(); });
  db->Exec("DELETE FROM orders WHERE id = ?", {odd});
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM completed_order_hours WHERE odd <> 0"), 0);
}

INSTANTIATE_TEST_SUITE_P(Shops, OrderHourTotalsTest,
                         ::testing::Values(Shop{"America/St_Johns", "08:00", "02:15"}, Shop{"UTC", "", ""}),
                         [](const auto& info) { return info.index == 0 ? "HalfHourZoneAt0215" : "UtcCalendarDays"; });

}  // namespace pos::service::hour_totals_test
