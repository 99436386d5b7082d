// The database's write-ahead log on disk under steady selling. While a reader holds an old
// snapshot (a long report), nothing written after it can be moved into the file and the log
// grows; once the reader has ended, the log is moved into the file and emptied, so the disk
// holds the database and a small log, and nothing sold is lost by it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

}  // namespace
}  // namespace pos::test
