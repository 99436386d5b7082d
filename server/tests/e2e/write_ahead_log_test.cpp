// The database's write-ahead log on disk under steady selling. While a reader holds an old
// snapshot (a long report), nothing written after it can be moved into the file and the log
// grows; once the reader has ended, the log is moved into the file and emptied, so the disk
// holds the database and a small log, and nothing sold is lost by it. The server's own long
// reads (reports back to back, a long list, the integrity check) never let it grow past its
// bound while tills sell beside them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

int64_t BytesOnDisk(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// Whether the condition holds within two minutes (a limit that only catches a hang).
template <class Condition>
bool LogWithinTwoMinutes(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(WriteAheadLogTest, TheLogShrinksUnderItsLimitOnceAHeldReaderEnds) {
  SalesShop s;
  s.NoTax();
  const std::string coffee = s.Product("Coffee", 300);
  const std::string tea = s.Product("Tea", 250);
  const Json sale = SalesShop::OrderBody(s.Shift(s.owner, "staff-owner"), {{coffee, 1}, {tea, 2}},
                                         Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}}));
  // Without the test's own writing connection: only the server's may move or empty the log.
  const fs::path file = s.shop->dir() / "data" / "pos.db";
  const fs::path log = file.string() + "-wal";
  s.db.reset();

  int sold = 0;
  auto sell = [&] {
    const auto r = s.Post("/v1/orders", sale);
    EXPECT_EQ(r.status, 201) << r.body;
    if (r.status == 201) ++sold;
  };
  auto reader = db::Database::OpenReadOnly(file.string());
  reader->WithTx([&] {
    ASSERT_EQ(reader->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1), 0);  // the snapshot begins
    // Sales go on beside the reader until the log is past its limit (a bound only against a
    // log that never grows).
    for (int i = 0; i < 5000 && BytesOnDisk(log) <= db::Database::kLogSizeLimit; ++i) sell();
  });
  ASSERT_GT(BytesOnDisk(log), db::Database::kLogSizeLimit) << "the log never passed its limit";
  reader.reset();

  for (int i = 0; i < 5; ++i) sell();
  EXPECT_TRUE(LogWithinTwoMinutes([&] { return BytesOnDisk(log) <= db::Database::kLogSizeLimit; }))
      << "the log stayed at " << BytesOnDisk(log) << " bytes";

  // What the log held is in the file: a crash now loses no sale.
  s.shop.server->Kill(SIGKILL);
  s.shop.server->WaitExit();
  s.shop.server = std::make_unique<TestServer>(TestServer::Options{.workDir = s.shop.dir.path()});
  EXPECT_EQ(db::Database::OpenReadOnly(file.string())->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1), sold);
}

// The date `days` before today (UTC), as the reports take it.
std::string DateBefore(int days) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Four tills sell `sales` sales in all while `readers` threads run `read` again and again until
// the selling ends; the log's size is read after every sale and between them. Returns the
// largest size seen.
int64_t LargestLogBesideReads(SalesShop& s, int sales, int readers, const std::function<void()>& read) {
  s.NoTax();
  const std::string coffee = s.Product("Coffee", 300);
  const std::string tea = s.Product("Tea", 250);
  const Json sale = SalesShop::OrderBody(s.Shift(s.owner, "staff-owner"), {{coffee, 1}, {tea, 2}},
                                         Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}}));
  const fs::path log = (s.shop->dir() / "data" / "pos.db").string() + "-wal";
  // Without the test's own writing connection: only the server's may move or empty the log.
  s.db.reset();

  std::atomic<int64_t> largest{0};
  auto sample = [&] {
    const int64_t now = BytesOnDisk(log);
    int64_t seen = largest.load();
    while (now > seen && !largest.compare_exchange_weak(seen, now)) {
    }
  };
  std::atomic<bool> selling{true};
  std::atomic<int> left{sales}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < readers; ++i)
    threads.emplace_back([&] {
      while (selling) read();
    });
  std::thread sampler([&] {
    while (selling) {
      sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> tills;
  for (int i = 0; i < 4; ++i)
    tills.emplace_back([&] {
      while (left.fetch_sub(1) > 0) {
        if (s.Post("/v1/orders", sale).status != 201) ++refused;
        sample();
      }
    });
  for (auto& t : tills) t.join();
  selling = false;
  sampler.join();
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  return largest.load();
}

// Enough sales to write the log several times over its bound: each sale writes some hundred
// kilobytes of it, so a log that never started over beside the reads would pass the bound.
constexpr int kSalesBesideReads = 800;

TEST(WriteAheadLogTest, TheLogStaysWithinItsBoundBesideReportsAndListsBackToBack) {
  // Each report's read lasts until another report's read has begun, as year reports asked back
  // to back from several threads overlap on a large file: the reads never leave a gap by
  // themselves.
  SalesShop s(std::map<std::string, std::string>{{"RAVELTO_TEST_REPORT_RELAY", "1"}});
  const std::string year = "from=" + DateBefore(364) + "&to=" + DateBefore(0);
  const std::vector<std::string> reads = {
      "/v1/reports/dashboard?" + year,
      "/v1/reports/profit-loss?" + year,
      "/v1/reports/reconciliation?startDate=" + DateBefore(364) + "T00:00:00Z&endDate=" + DateBefore(0) +
          "T23:59:59Z",
      "/v1/orders?startDate=" + DateBefore(60) + "T00:00:00Z&endDate=" + DateBefore(0) + "T23:59:59Z",
  };
  std::atomic<size_t> turn{0};
  std::atomic<int> failed{0};
  const int64_t largest = LargestLogBesideReads(s, kSalesBesideReads, 3, [&] {
    const auto r = s.Get(reads[turn++ % reads.size()]);
    if (r.status != 200) ++failed;
  });
  EXPECT_EQ(failed.load(), 0);
  EXPECT_LE(largest, db::Database::kLogHardLimit) << "the log reached " << largest << " bytes";
}

TEST(WriteAheadLogTest, TheLogStaysWithinItsBoundBesideTheIntegrityCheckOfALargeTable) {
  // Each table's check holds its snapshot while the gate file exists, as the check of a table
  // of millions of rows does for minutes.
  TempDir gates;
  const fs::path gate = gates.path() / "check-gate";
  std::ofstream(gate) << "held";
  SalesShop s(std::map<std::string, std::string>{{"RAVELTO_TEST_CHECK_GATE", gate.string()}});
  const int64_t largest = LargestLogBesideReads(s, kSalesBesideReads, 0, [] {});
  EXPECT_LE(largest, db::Database::kLogHardLimit) << "the log reached " << largest << " bytes";

  // The check goes on once the table is no longer held, and finds nothing wrong.
  fs::remove(gate);
  const auto health = s.Get("/health");
  EXPECT_EQ(health.status, 200) << health.body;
}

}  // namespace
}  // namespace pos::test
