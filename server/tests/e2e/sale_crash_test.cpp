// A server killed outright while clients stream sales at it: after a restart on the same data
// folder every sale it acknowledged is stored whole, no sale is stored in part, the numbering
// has no holes, the database file passes SQLite's own integrity check, and the running sums kept
// beside the rows (the shift's figures, the daily stock changes, the products' daily shares) are
// those counted afresh from the rows the file holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "db/product_share_days.h"
#include "db/shift_figures.h"
#include "db/stock_change_days.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

struct Acked {
  std::string id;
  int64_t lines, total, tender;
};

TEST(SaleCrashTest, AcknowledgedSalesSurviveAKill) {
  SalesShop s;
  s.NoTax();
  const std::vector<std::pair<std::string, int64_t>> menu{
      {s.Product("Tea", 150, {{"inventoryMode", "track"}, {"stock", 100000}}), 150},
      {s.Product("Cake", 420, {{"inventoryMode", "track"}, {"stock", 100000}}), 420},
      {s.Product("Soup", 975), 975}};
  const std::string shift = s.Shift(s.owner, "staff-owner");
  // The server must be the file's only user when it dies, as in a shop.
  const std::filesystem::path file = s.shop.dir.path() / "data" / "pos.db";
  s.db.reset();

  std::mutex mu;
  std::vector<Acked> acked;
  std::atomic<int> ackedCount{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      for (int n = 0; !stop; ++n) {
        // One to three lines with varying quantities, paid in cash from a rounded-up note.
        const int64_t lines = 1 + (n + c) % 3;
        std::vector<std::pair<std::string, int64_t>> items;
        int64_t total = 0;
        for (int64_t l = 0; l < lines; ++l) {
          const auto& [product, price] = menu[(n + l) % menu.size()];
          const int64_t qty = 1 + (n * 7 + l + c) % 4;
          items.emplace_back(product, qty);
          total += price * qty;
        }
        const int64_t tender = (total / 1000 + 1) * 1000;
        Json body = SalesShop::OrderBody(shift, items,
                                         Json::array({{{"amount", total}, {"paymentMethod", "cash"}, {"tenderAmount", tender}}}));
        auto r = s.Post("/v1/orders", body);
        if (r.status == 201) {
          std::lock_guard lock(mu);
          acked.push_back({r.json()["data"]["id"].get<std::string>(), lines, total, tender});
          ++ackedCount;
        } else if (r.status < 0) {
          return;  // the server is gone
        } else {
          ADD_FAILURE() << "sale refused while the server was up: " << r.status << " " << r.body;
          return;
        }
      }
    });
  }
  // Let a good number of sales through, then kill the server in the middle of the stream.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ackedCount < 60 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.shop.server->Kill(SIGKILL);
  ASSERT_NE(s.shop.server->WaitExit(), -1);
  stop = true;
  for (auto& t : clients) t.join();
  ASSERT_GE(acked.size(), 60u);

  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.workDir = s.shop.dir.path()});
  const std::string token = SignIn(*s.shop, "staff-owner", "1111");

  for (const auto& a : acked) {
    SCOPED_TRACE(a.id);
    auto r = s.shop->GetJ("/v1/orders/" + a.id, token);
    ASSERT_EQ(r.status, 200) << r.body;
    auto o = r.json()["data"];
    EXPECT_EQ(o["status"], "completed");
    EXPECT_EQ(o["paymentStatus"], "paid");
    EXPECT_EQ(o["grandTotal"], a.total);
    EXPECT_EQ(o["paidAmount"], a.total);
    EXPECT_EQ(o["balanceAmount"], 0);
    EXPECT_EQ(o["changeAmount"], a.tender - a.total);
    EXPECT_EQ(o["items"].size(), static_cast<size_t>(a.lines));
    ASSERT_EQ(o["payments"].size(), 1u);
    EXPECT_EQ(o["payments"][0]["amount"], a.total);
    EXPECT_EQ(o["payments"][0]["tenderAmount"], a.tender);
  }

  auto db = db::Database::Open(file.string());
  EXPECT_EQ(db->QueryText("PRAGMA integrity_check").value_or(""), "ok");
  const int64_t stored = db->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1);
  EXPECT_GE(stored, static_cast<int64_t>(acked.size()));
  // Every stored sale is whole, the ones whose answer the kill swallowed included.
  const char* broken =
      "SELECT COUNT(*) FROM orders o WHERE o.status <> 'completed' OR o.paid_amount <> o.grand_total "
      "OR o.subtotal_amount <> (SELECT COALESCE(SUM(i.total), 0) FROM order_items i WHERE i.order_id = o.id) "
      "OR NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id) "
      "OR o.grand_total <> (SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.order_id = o.id) "
      "OR (SELECT COUNT(*) FROM payments p JOIN cash_movements m ON m.reference_id = p.id AND m.type = 'sale' "
      "    WHERE p.order_id = o.id) <> 1 "
      "OR (SELECT COALESCE(SUM(m.amount), 0) FROM cash_movements m WHERE m.reference_id = o.id AND m.type = 'cash_out') "
      "   <> o.change_amount";
  EXPECT_EQ(db->QueryInt(broken).value_or(-1), 0);
  // No number was taken by a sale that did not commit.
  EXPECT_EQ(db->QueryInt("SELECT MAX(order_number) FROM orders").value_or(-1), stored);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM payments").value_or(-1), stored);

  // The kept sums hold exactly what the committed rows give: none of them counted a sale the
  // kill undid, or missed one it kept.
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    db->Query(sql, {}, [&](const db::Row& r) {
      std::string text;
      for (int i = 0; i < r.Count(); ++i) text += r.Text(i) + "|";
      out.push_back(text);
    });
    return out;
  };
  const std::string shiftSums =
      "SELECT shift_id, source, license_id, status, kind, method, amount, odd FROM shift_figures WHERE amount <> 0 "
      "ORDER BY 1, 2, 3, 4, 5, 6";
  const std::string stockDays =
      "SELECT license_id, day, inventory_id, quantity, movements FROM stock_change_days WHERE movements <> 0 "
      "ORDER BY 1, 2, 3";
  const std::string shareDays = "SELECT license_id, product_id, period, variant_key, orders, " +
                                db::ShareDayFigureColumns() +
                                " FROM order_product_share_days WHERE orders <> 0 OR lines <> 0 ORDER BY 1, 2, 3, 4";
  const auto keptShift = rows(shiftSums), keptStock = rows(stockDays), keptShares = rows(shareDays);
  EXPECT_FALSE(keptShift.empty());
  EXPECT_FALSE(keptStock.empty());
  EXPECT_FALSE(keptShares.empty());
  db::rebuildShiftFigures(*db);
  db::rebuildStockChangeDays(*db);
  db::rebuildProductShareDays(*db);
  EXPECT_EQ(keptShift, rows(shiftSums));
  EXPECT_EQ(keptStock, rows(stockDays));
  EXPECT_EQ(keptShares, rows(shareDays));
  // The shift's cash figures are its cash sales, also over HTTP.
  const int64_t cashIn =
      db->QueryInt("SELECT COALESCE(SUM(amount), 0) FROM cash_movements WHERE shift_id = ? AND type = 'sale'", {shift})
          .value_or(-1);
  auto shiftNow = s.shop->GetJ("/v1/shifts/" + shift, token);
  ASSERT_EQ(shiftNow.status, 200) << shiftNow.body;
  EXPECT_EQ(shiftNow.json()["data"]["totalCashIn"], cashIn);

  // The restarted server goes on selling on the same shift.
  auto next = s.shop->PostJ("/v1/orders", SalesShop::OrderBody(shift, {{menu[0].first, 1}}), token);
  ASSERT_EQ(next.status, 201) << next.body;
  EXPECT_EQ(next.json()["data"]["orderNumber"], stored + 1);
}

}  // namespace
}  // namespace pos::test
