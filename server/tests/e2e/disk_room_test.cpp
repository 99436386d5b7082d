// The write-ahead log beside a reader of another program, on a data folder with little room
// (a real small file system). Such a reader (an sqlite3 shell left in a transaction, a copy
// made by hand) keeps every sale since its snapshot in the log, and nothing the server does can
// make it let go. The log may grow only while the disk keeps the room that moving it into the
// file needs: past that, sales are refused with 503 naming the reader, and they go on by
// themselves once it lets go; a server killed meanwhile starts again on that disk and moves
// the log into the file. No acknowledged sale is lost on the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/sqlite.h"
#include "sales_fixtures.h"
#include "small_disk.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// The room the data folder has to spare beside the shop's files.
constexpr int64_t kSpare = 70 << 20;

int64_t BytesOnDisk(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// A reader of another program: its own connection to the file, in a read transaction that
// holds its snapshot until it lets go. It never moves the log into the file as it closes.
class OutsideReader {
 public:
  explicit OutsideReader(const fs::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN; SELECT COUNT(*) FROM orders", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  ~OutsideReader() { LetGo(); }
  void LetGo() {
    if (!db_) return;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The shop with its data folder moved onto a small disk of its own, and four tills that sell
// the same sale again and again until told to stop.
struct ShopOnASmallDisk {
  SalesShop s;
  std::unique_ptr<SmallDisk> disk;
  Json sale;
  fs::path data, file, log;

  ShopOnASmallDisk() {
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string tea = s.Product("Tea", 250);
    const std::string cake = s.Product("Cake", 450);
    sale = SalesShop::OrderBody(s.Shift(s.owner, "staff-owner"), {{coffee, 1}, {tea, 2}, {cake, 1}},
                                Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}}));
    data = s.shop.dir.path() / "data";
    file = data / "pos.db";
    log = file.string() + "-wal";
    s.db.reset();
    s.shop.server->Stop();
    disk = SmallDisk::UnderFolder(data, kSpare);
    if (disk->mounted()) Restart();
  }
  ~ShopOnASmallDisk() {
    s.shop.server.reset();
    disk.reset();
  }
  void Restart(bool waitHealthy = true) {
    s.shop.server = std::make_unique<TestServer>(
        TestServer::Options{.workDir = s.shop.dir.path(), .waitHealthy = waitHealthy, .waitStartupSync = waitHealthy});
  }
  void Kill() {
    s.shop.server->Kill(SIGKILL);
    s.shop.server->WaitExit();
  }
};

// Four tills selling at once. Each keeps what it was answered: the orders acknowledged, the
// refusals, and when it last sold.
class Tills {
 public:
  explicit Tills(const ShopOnASmallDisk& shop) {
    for (size_t i = 0; i < threads_.size(); ++i)
      threads_[i] = std::thread([this, &shop, i] {
        while (!stop_) {
          const Reply r = shop.s.Post("/v1/orders", shop.sale);
          std::lock_guard lock(mu_);
          if (r.status == 201) {
            sold_.push_back(r.json()["data"]["id"].get<std::string>());
            lastSold_[i] = Steady::now();
          } else {
            ++refused_[i];
            if (answers_.size() < 50) answers_.push_back(std::to_string(r.status) + " " + r.body);
          }
          if (r.status != 201) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
  }
  ~Tills() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  bool EachRefused() {
    std::lock_guard lock(mu_);
    return std::all_of(refused_.begin(), refused_.end(), [](int n) { return n > 0; });
  }
  // Whether each till has sold since `since`, and the latest of their first sales after it.
  bool EachSoldSince(Steady::time_point since) {
    std::lock_guard lock(mu_);
    return std::all_of(lastSold_.begin(), lastSold_.end(), [&](Steady::time_point t) { return t > since; });
  }
  std::vector<std::string> Sold() {
    std::lock_guard lock(mu_);
    return sold_;
  }
  std::vector<std::string> Refusals() {
    std::lock_guard lock(mu_);
    return answers_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> sold_, answers_;
  std::array<int, 4> refused_{};
  std::array<Steady::time_point, 4> lastSold_{};
  std::array<std::thread, 4> threads_;
};

// Waits for a condition with a limit that only catches a hang; the least free room seen meanwhile.
template <class Condition>
bool Within(std::chrono::seconds limit, Condition condition, const fs::path& watched = {},
            int64_t* leastFree = nullptr) {
  const auto end = Steady::now() + limit;
  for (;;) {
    if (leastFree) *leastFree = std::min(*leastFree, SmallDisk::Free(watched));
    if (condition()) return true;
    if (Steady::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Every acknowledged sale is in the file after a crash, and nothing else was sold.
void EverySaleKept(ShopOnASmallDisk& shop, const std::vector<std::string>& sold) {
  auto db = db::Database::OpenReadOnly(shop.file.string());
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1), static_cast<int64_t>(sold.size()));
  int64_t missing = 0;
  for (const auto& id : sold)
    missing += db->QueryInt("SELECT COUNT(*) FROM orders WHERE id = ?", {id}).value_or(0) == 1 ? 0 : 1;
  EXPECT_EQ(missing, 0) << "acknowledged sales missing after the crash";
}

constexpr const char* kNamedCause = "another program holds the database open";

TEST(DiskRoomTest, TillsBesideAReaderOfAnotherProgramAreRefusedByNameAndSellAgainOnceItLetsGo) {
  ShopOnASmallDisk shop;
  if (!shop.disk->mounted()) GTEST_SKIP() << shop.disk->why();
  auto reader = std::make_unique<OutsideReader>(shop.file);
  int64_t leastFree = SmallDisk::Free(shop.data);
  Tills tills(shop);
  // The log fills the room it has (a limit that only catches a hang).
  ASSERT_TRUE(Within(
      std::chrono::minutes(3), [&] { return tills.EachRefused(); }, shop.data, &leastFree))
      << "the tills were never refused; the log holds " << BytesOnDisk(shop.log) << " bytes";
  // Refused while the reader stays, each time naming it; the disk never fills.
  Within(
      std::chrono::seconds(2), [] { return false; }, shop.data, &leastFree);
  const auto refusals = tills.Refusals();
  const auto unnamed = std::find_if(refusals.begin(), refusals.end(), [](const std::string& answer) {
    return answer.rfind("503 ", 0) != 0 || answer.find(kNamedCause) == std::string::npos;
  });
  EXPECT_EQ(unnamed, refusals.end()) << *unnamed;
  EXPECT_GE(leastFree, 1 << 20) << "the disk was filled";
  const auto health = shop.s.server().Get("/health");
  EXPECT_EQ(health.status, 503) << health.body;
  EXPECT_NE(health.body.find(kNamedCause), std::string::npos) << health.body;

  reader->LetGo();
  const auto letGo = Steady::now();
  ASSERT_TRUE(Within(std::chrono::minutes(2), [&] { return tills.EachSoldSince(letGo); }))
      << "the tills were still refused: " << tills.Refusals().back();
  const auto resumed = Steady::now() - letGo;
  EXPECT_LE(resumed, std::chrono::seconds(15))
      << std::chrono::duration_cast<std::chrono::milliseconds>(resumed).count() << " ms";
  tills.Stop();
  EXPECT_LE(BytesOnDisk(shop.log), db::Database::kLogHardLimit);

  shop.Kill();
  EverySaleKept(shop, tills.Sold());
}

TEST(DiskRoomTest, AServerKilledBesideSuchAReaderStartsAgainOnTheSameDiskAndMovesTheLogIn) {
  ShopOnASmallDisk shop;
  if (!shop.disk->mounted()) GTEST_SKIP() << shop.disk->why();
  auto reader = std::make_unique<OutsideReader>(shop.file);
  Tills tills(shop);
  ASSERT_TRUE(Within(std::chrono::minutes(3), [&] { return tills.EachRefused(); }))
      << "the tills were never refused; the log holds " << BytesOnDisk(shop.log) << " bytes";
  tills.Stop();
  shop.Kill();
  reader->LetGo();
  const int64_t logLeft = BytesOnDisk(shop.log);
  ASSERT_GT(logLeft, db::Database::kLogSizeLimit) << "the log the killed server left is small";

  shop.Restart(false);
  ASSERT_TRUE(Within(std::chrono::minutes(1), [&] { return shop.s.server().Get("/health").status == 200; }))
      << shop.s.server().Get("/health").body;
  EXPECT_LT(BytesOnDisk(shop.log), logLeft / 4) << "the log was not moved into the file";
  const Reply sold = shop.s.Post("/v1/orders", shop.sale);
  ASSERT_EQ(sold.status, 201) << sold.body;
  std::vector<std::string> acknowledged = tills.Sold();
  acknowledged.push_back(sold.json()["data"]["id"].get<std::string>());
  shop.Kill();
  EverySaleKept(shop, acknowledged);
}

}  // namespace
}  // namespace pos::test
