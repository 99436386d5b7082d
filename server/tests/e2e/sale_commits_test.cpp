// What one sale costs the file: its rows, the audit row of its request and its session's
// last-seen time go to disk in one commit, so a till waits for the disk once a sale. The
// request's bookkeeping rides in a commit that comes anyway (the next sale's), or is written
// without a disk wait of its own once no sale follows; a stop writes whatever still waits, and
// a crash loses at most what no commit had carried yet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "db/sqlite.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

// Whether the condition holds within two minutes (a limit that only catches a hang).
template <class Condition>
bool WithinTwoMinutes(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The write-ahead log seen from beside the server: a snapshot held on one connection keeps the
// log from starting over, so every commit made meanwhile stays in it as frames, the last frame
// of each commit marked with the file's size.
class LogWatch {
 public:
  explicit LogWatch(const fs::path& file) : file_(file) {
    for (sqlite3** c : {&reader_, &probe_}) {
      EXPECT_EQ(sqlite3_open_v2(file.c_str(), c, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      sqlite3_busy_timeout(*c, 5000);
    }
    EXPECT_EQ(sqlite3_exec(reader_, "BEGIN; SELECT COUNT(*) FROM orders;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The probe reads once, so that it has opened the log it counts.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(probe_, "SELECT (SELECT COUNT(*) FROM sqlite_master), page_size FROM pragma_page_size", -1, &st,
                       nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) pageSize_ = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
  }
  ~LogWatch() {
    sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(reader_);
    sqlite3_close_v2(probe_);
  }
  // Frames in the log now.
  int Frames() {
    int frames = 0, moved = 0;
    sqlite3_wal_checkpoint_v2(probe_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &moved);
    return frames;
  }
  // Commits among the frames [from, to).
  int Commits(int from, int to) const {
    std::FILE* wal = std::fopen((file_.string() + "-wal").c_str(), "rb");
    int commits = 0;
    for (int frame = from; wal && frame < to; ++frame) {
      unsigned char head[8];
      if (std::fseek(wal, 32 + frame * (pageSize_ + 24), SEEK_SET) != 0 || std::fread(head, 1, 8, wal) != 8) break;
      if (head[4] | head[5] | head[6] | head[7]) ++commits;
    }
    if (wal) std::fclose(wal);
    return commits;
  }

 private:
  fs::path file_;
  sqlite3* reader_ = nullptr;
  sqlite3* probe_ = nullptr;
  int64_t pageSize_ = 4096;
};

struct SaleShop {
  SalesShop s;
  fs::path file = s.shop->dir() / "data" / "pos.db";
  Json sale;
  SaleShop() {
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string tea = s.Product("Tea", 250);
    sale = SalesShop::OrderBody(s.Shift(s.owner, "staff-owner"), {{coffee, 1}, {tea, 2}},
                                Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}}));
    // Without the test's own writing connection: only the server's commits are counted.
    s.db.reset();
  }
  void Sell() const {
    const auto r = s.Post("/v1/orders", sale);
    ASSERT_EQ(r.status, 201) << r.body;
  }
  int64_t Count(const std::string& sql) const {
    return db::Database::OpenReadOnly(file.string())->QueryInt(sql).value_or(-1);
  }
  int64_t SaleAuditRows() const {
    return Count("SELECT COUNT(*) FROM audit_logs WHERE route = '/v1/orders' AND method = 'POST' AND success = 1");
  }
};

TEST(SaleCommitsTest, OneSaleIsOneCommit) {
  SaleShop shop;
  LogWatch log(shop.file);
  // The first commit after the snapshot began may still start the log over.
  shop.Sell();
  const int before = log.Frames();
  constexpr int kSales = 12;
  for (int i = 0; i < kSales; ++i) shop.Sell();
  const int commits = log.Commits(before, log.Frames());
  // Each sale carries the audit row of the one before it; the session's last-seen time waits
  // in memory. A pause past the linger between two sales (a machine busy elsewhere) lets the
  // writer commit a waiting row alone, without a disk wait: a little slack for that, while
  // three commits a sale (its rows, the session page, the audit row) are far past it.
  EXPECT_GE(commits, kSales);
  EXPECT_LE(commits, kSales + 2) << commits << " commits for " << kSales << " sales";
}

TEST(SaleCommitsTest, AuditRowsAndLastSeenSurviveAKillAndAStop) {
  SaleShop shop;
  // The last sale's row, with no sale after it to carry it, is written alone soon after.
  for (int i = 0; i < 3; ++i) shop.Sell();
  EXPECT_TRUE(WithinTwoMinutes([&] { return shop.SaleAuditRows() == 3; })) << shop.SaleAuditRows();

  // A kill right after a run of sales: each row a later sale carried is in the file; only the
  // last sale's may still have waited in memory.
  for (int i = 0; i < 4; ++i) shop.Sell();
  auto& server = shop.s.shop.server;
  server->Kill(SIGKILL);
  server->WaitExit();
  server = std::make_unique<TestServer>(TestServer::Options{.workDir = shop.s.shop.dir.path()});
  const int64_t kept = shop.SaleAuditRows();
  EXPECT_GE(kept, 6);
  EXPECT_LE(kept, 7);

  // A stop writes what waits: every row, and the last-seen time of the last sale's session.
  for (int i = 0; i < 2; ++i) shop.Sell();
  const std::string lastSale = FormatDbTime(Now());
  shop.Sell();
  server->Kill(SIGTERM);
  EXPECT_EQ(server->WaitExit(), 0);
  EXPECT_EQ(shop.SaleAuditRows(), kept + 3);
  const std::string seen = db::Database::OpenReadOnly(shop.file.string())
                               ->QueryText("SELECT MAX(last_seen_at) FROM sessions WHERE staff_id = 'staff-owner'")
                               .value_or("");
  EXPECT_GE(seen, lastSale);
}

}  // namespace
}  // namespace pos::test
