// What the start says while it works on the database: a recount of kept totals logs how far it
// got, and the port answers /health meanwhile (503, status "starting", what the start is doing)
// until the server serves.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "db/sqlite.h"
#include "sales_fixtures.h"
#include "test_server.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// The kept totals of every account, hour and staff member, as text to compare.
std::string HourTotals(db::Database& d) {
  return d.QueryText("SELECT group_concat(r, ';') FROM (SELECT license_id || '|' || hour || '|' || staff_id || '|' || "
                     "order_count || '|' || gross || '|' || net || '|' || tax || '|' || grand AS r "
                     "FROM order_hour_totals ORDER BY license_id, hour, staff_id)")
      .value_or("");
}

// Copies the account's orders `copies` times over, with new keys and one hour later each copy.
void CopyOrders(db::Database& d, int copies) {
  std::string columns, values;
  d.Query("SELECT name FROM pragma_table_info('orders') ORDER BY cid", {}, [&](const db::Row& r) {
    const std::string c = r.Text(0);
    columns += (columns.empty() ? "" : ", ") + c;
    std::string v = "t." + c;
    if (c == "id") v = "'copy-' || n.i || '-' || t.id";
    else if (c == "order_number") v = "t.order_number + 1000 * n.i";
    else if (c == "token_number") v = "t.token_number + 1000 * n.i";
    else if (c == "created_at")
      v = "strftime('%Y-%m-%d %H:%M:%S', substr(t.created_at, 1, 19), '+' || n.i || ' hours') || "
          "substr(t.created_at, 20)";
    else if (c == "creation_idempotency_key" || c == "financial_commit_id") v = "NULL";
    values += (values.empty() ? "" : ", ") + v;
  });
  d.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(copies) +
         ") INSERT INTO orders (" + columns + ") SELECT " + values + " FROM orders t, n WHERE t.id NOT LIKE 'copy-%'");
}

bool Starting(const Reply& r) { return r.status == 503 && r.body.find(R"("status":"starting")") != std::string::npos; }

TEST(StartupProgressTest, ARecountLogsHowFarItGotAndHealthAnswersMeanwhile) {
  SalesShop s;
  s.NoTax();
  const std::string coffee = s.Product("Coffee", 300);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.Post("/v1/orders", SalesShop::OrderBody(shift, {{coffee, 1 + i}})).status, 201);

  const fs::path folder = s.shop.dir.path();
  s.shop.server.reset();
  std::string kept;
  {
    // 3,003 orders, kept by the triggers; then a trigger goes missing (removed by hand, or a
    // file an older program wrote), so the next start recounts them all.
    CopyOrders(*s.db, 1000);
    kept = HourTotals(*s.db);
    ASSERT_NE(kept, "");
    s.db->Exec("DROP TRIGGER trg_orders_hour_totals_insert");
    s.db->Exec("UPDATE order_hour_totals SET gross = 0");
    s.db.reset();
  }

  // The start stops at the beginning of each step while the gate file is there.
  const fs::path gate = folder / "startup-gate";
  std::ofstream(gate).put('\n');
  TestServer server({.env = {{"RAVELTO_TEST_STARTUP_GATE", gate.string()}}, .workDir = folder, .waitHealthy = false});
  Reply health;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!(Starting(health = server.Get("/health")) &&
           health.body.find("Recounting the order totals of the reports") != std::string::npos) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Starting(health)) << health.status << " " << health.body;
  const Json answer = health.json();
  EXPECT_EQ(answer["success"], false);
  EXPECT_EQ(answer["data"]["service"], "ravelto-pos");
  EXPECT_EQ(answer["data"]["activity"], "Recounting the order totals of the reports");
  EXPECT_EQ(answer["error"]["message"], "The server is starting: Recounting the order totals of the reports");
  // Everything else is refused in the same words until the server serves.
  auto early = server.Get("/v1/products");
  EXPECT_EQ(early.status, 503) << early.body;

  fs::remove(gate);
  ASSERT_TRUE(server.WaitHealthy()) << server.Stderr();
  const std::string log = server.Stderr();
  for (const std::string line : {"Recounting the order totals of the reports...",
                                 "Recounting the order totals of the reports: 33% (1000 of 3003 orders)",
                                 "Recounting the order totals of the reports: 100% (3003 of 3003 orders)",
                                 "Recounting the order totals of the reports: done in ",
                                 "Recounted the order totals of the reports"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  // Counted slice by slice, the totals are what the triggers had kept, and the triggers are back.
  server.Stop();
  auto d = db::Database::Open((folder / "data" / "pos.db").string());
  EXPECT_EQ(HourTotals(*d), kept);
  EXPECT_EQ(d->QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                        "'trg_orders_hour_totals_insert'"),
            1);
}

// Every row of a table, as text to compare (in an order of their own).
std::vector<std::string> TableRows(db::Database& d, const std::string& table) {
  std::vector<std::string> rows;
  d.Query("SELECT * FROM " + table, {}, [&](const db::Row& r) {
    std::string row;
    for (int i = 0; i < r.Count(); ++i) row += (r.IsNull(i) ? std::string("NULL") : r.Text(i)) + "|";
    rows.push_back(row);
  });
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A kept table goes missing and the recount that makes it again is cut short by a kill: the
// next start counts it again, whole, instead of taking what the cut left for counted figures.
TEST(StartupProgressTest, ARecountCutShortIsDoneAgainAtTheNextStart) {
  const struct {
    const char* table;
    const char* recount;  // what /health says while it runs
    std::vector<std::string> kept;  // the tables compared afterwards
  } cases[] = {
      {"order_product_shares", "Recounting the product shares of the reports",
       {"order_product_shares", "order_product_share_days"}},
      {"order_hour_totals", "Recounting the order totals of the reports", {"order_hour_totals"}},
      {"payment_hour_totals", "Recounting the payment totals of the reports", {"payment_hour_totals"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    SalesShop s;
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string cake = s.Product("Cake", 450);
    const std::string shift = s.Shift(s.owner, "staff-owner");
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(s.Post("/v1/orders", SalesShop::OrderBody(shift, {{coffee, 1 + i}, {cake, 2}},
                                                          Json::array({{{"amount", 300 * (1 + i) + 900},
                                                                        {"paymentMethod", "cash"}}})))
                    .status,
                201);

    const fs::path folder = s.shop.dir.path();
    s.shop.server.reset();
    std::map<std::string, std::vector<std::string>> before;
    {
      // More than one slice of orders, so that the kill falls between two of them.
      CopyOrders(*s.db, 400);
      for (const auto& t : c.kept) before[t] = TableRows(*s.db, t);
      ASSERT_FALSE(before[c.table].empty());
      s.db->Exec(std::string("DROP TABLE ") + c.table);
      s.db.reset();
    }

    // The walk stops after its first slice while the gate file is there; the process is
    // killed right then, in the middle of the recount.
    const fs::path gate = folder / "recount-gate";
    std::ofstream(gate).put('\n');
    {
      TestServer cut({.env = {{"RAVELTO_TEST_RECOUNT_GATE", gate.string()}}, .workDir = folder, .waitHealthy = false});
      Reply health;
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!(Starting(health = cut.Get("/health")) &&
               health.body.find(std::string(c.recount) + ": ") != std::string::npos) &&
             std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(Starting(health)) << health.status << " " << health.body << cut.Stderr();
      ASSERT_NE(health.body.find("% ("), std::string::npos) << health.body;
      cut.Kill(SIGKILL);
      cut.WaitExit();
    }
    fs::remove(gate);

    TestServer again({.workDir = folder});
    EXPECT_NE(again.Stderr().find(std::string(c.recount) + ": done in "), std::string::npos) << again.Stderr();
    again.Stop();
    auto d = db::Database::Open((folder / "data" / "pos.db").string());
    for (const auto& t : c.kept) EXPECT_EQ(TableRows(*d, t), before[t]) << t;
  }
}

}  // namespace
}  // namespace pos::test
