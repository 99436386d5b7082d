// The read-only connections that reports, quotes and lists run on: a bounded pool, in which
// a read beyond the bound waits its turn (first come, first served) instead of opening one
// more connection with a page cache of its own, and the reads that run there never wait for
// the connection that sales write through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "config/store.h"
#include "db/migrate.h"
#include "db/read_connections.h"
#include "order_fixtures.h"
#include "service/reports/report_service.h"
#include "service/sales/order_service.h"
#include "repository/sales/payment_repository.h"
#include "service/sales/order_settlement.h"
#include "service/sales/payment_service.h"
#include "test_server.h"

namespace pos::db {
namespace {

constexpr int64_t kShop = 1001;
// Only a hang runs into it.
constexpr auto kHang = std::chrono::seconds(30);

// Waits until cond holds; false when it never did within kHang.
bool Eventually(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + kHang;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One migrated shop file for the suite.
class ReadConnectionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("POS_LOCAL_SECRET_KEY", "read-connections-test", 1);
    dir = std::make_unique<test::TempDir>();
    db = Database::Open((dir->path() / "pos.db").string());
    CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", std::to_string(kShop));
  }
  static void TearDownTestSuite() {
    db.reset();
    dir.reset();
  }
  static std::unique_ptr<test::TempDir> dir;
  static std::shared_ptr<Database> db;
};
std::unique_ptr<test::TempDir> ReadConnectionsTest::dir;
std::shared_ptr<Database> ReadConnectionsTest::db;

TEST_F(ReadConnectionsTest, BeyondTheBoundAReadWaitsItsTurnFirstComeFirstServed) {
  ReadConnections pool(db, {2, 1024});
  std::optional<ReadConnections::Lease> a(pool.Take()), b(pool.Take());
  EXPECT_EQ(pool.Leased(), 2u);
  EXPECT_EQ((*a)->QueryInt("PRAGMA cache_size"), -1024);  // the pool's own cache size

  // Two more readers, one after the other: both wait, and get their turn in that order.
  std::mutex mu;
  std::vector<int> served;
  std::atomic<size_t> peak{0};
  auto reader = [&](int who) {
    return std::thread([&, who] {
      auto lease = pool.Take();
      peak = std::max(peak.load(), pool.Leased());
      {
        std::lock_guard lock(mu);
        served.push_back(who);
      }
      lease->QueryInt("SELECT COUNT(*) FROM orders");
    });
  };
  std::thread first = reader(1);
  ASSERT_TRUE(Eventually([&] { return pool.Waiting() == 1; }));
  std::thread second = reader(2);
  ASSERT_TRUE(Eventually([&] { return pool.Waiting() == 2; }));
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(served.empty());
  }
  a.reset();
  first.join();
  b.reset();
  second.join();
  EXPECT_EQ(served, (std::vector<int>{1, 2}));
  EXPECT_LE(peak.load(), 2u);
  EXPECT_EQ(pool.Leased(), 0u);
  EXPECT_EQ(pool.Waiting(), 0u);
}

TEST_F(ReadConnectionsTest, AThreadThatHoldsALeaseNeverWaitsForItself) {
  ReadConnections pool(db, {1, 1024});
  auto outer = pool.Take();
  auto inner = pool.Take();  // would wait for ever if the bound counted the thread's own lease
  EXPECT_EQ(pool.Leased(), 2u);
  EXPECT_EQ(inner->QueryInt("SELECT 1"), 1);
}

// Idle readers keep their page caches, so that the next read finds the pages the last one read
// (a day's reports read much the same pages), and never more of them than the pool's budget of
// kept cache: a reader whose cache does not fit beside the others' lets it go when given back.
TEST_F(ReadConnectionsTest, IdleReadersKeepTheirPagesWithinThePoolsBudget) {
  // About 4 MiB of pages to read.
  db->Exec("CREATE TABLE IF NOT EXISTS cache_filler (x BLOB)");
  db->Exec("DELETE FROM cache_filler");
  db->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
           "INSERT INTO cache_filler SELECT randomblob(3500) FROM n");
  auto cached = [](Database& d) {
    int used = 0, highest = 0;
    sqlite3_db_status(d.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return static_cast<int64_t>(used);
  };
  auto fill = [](Database& d) { return d.WithTx([&] { return d.QueryInt("SELECT SUM(length(x)) FROM cache_filler"); }); };
  constexpr int64_t kMiB = 1 << 20;

  ReadConnections pool(db, {2, 8192, 6144});
  {
    auto lease = pool.Take();
    fill(*lease);
    EXPECT_GT(cached(*lease), 3 * kMiB);
  }
  EXPECT_GT(pool.KeptCacheBytes(), 3 * kMiB);
  {
    // The same reader, its pages still there: the read finds them all in its cache.
    auto lease = pool.Take();
    EXPECT_EQ(pool.KeptCacheBytes(), 0);
    const int64_t before = cached(*lease);
    EXPECT_GT(before, 3 * kMiB);
    fill(*lease);
    EXPECT_EQ(cached(*lease), before);
  }
  {
    // Two readers filled at once: only one cache fits the budget once both are back.
    auto a = pool.Take(), b = pool.Take();
    fill(*a);
    fill(*b);
  }
  EXPECT_GT(pool.KeptCacheBytes(), 3 * kMiB);
  EXPECT_LE(pool.KeptCacheBytes(), 6144 * 1024);
  auto a = pool.Take(), b = pool.Take();
  EXPECT_LE(cached(*a) + cached(*b), 6144 * 1024);
  db->Exec("DROP TABLE cache_filler");
}

// The reports' pool is bounded: with its readers all leased, a report waits for one (sales
// go on meanwhile) and runs once one is given back.
TEST_F(ReadConnectionsTest, AReportWaitsWhileEveryReportReaderIsTaken) {
  service::ReportService reports(db);
  auto& pool = reports.readers();
  EXPECT_EQ(pool.limits().maxOpen, service::kReportReaders.maxOpen);
  EXPECT_LE(pool.limits().maxOpen * pool.limits().cacheKiB, 128 * 1024);  // their caches together
  std::vector<ReadConnections::Lease> held;
  for (size_t i = 0; i < pool.limits().maxOpen; ++i) held.push_back(pool.Take());

  auto report = std::async(std::launch::async, [&] {
    return reports.GetDailySalesReport({2026, 3, 1}, std::nullopt).Orders.OrderCount;
  });
  ASSERT_TRUE(Eventually([&] { return pool.Waiting() == 1; }));
  EXPECT_EQ(report.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // A sale's write goes through meanwhile.
  db->Exec("INSERT INTO configs (key, value) VALUES ('read_pool_probe', '1')");
  held.pop_back();
  ASSERT_EQ(report.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(report.get(), 0);
}

// The lists of orders read on connections of their own: a list is answered while the
// connection that sales write through is held (by a long sale, say).
TEST_F(ReadConnectionsTest, OrderListsNeverWaitForTheWritingConnection) {
  model::Customer customer;
  customer.ID = "cust-1";
  customer.LicenseID = kShop;
  customer.Name = "Dana";
  db->Exec(model::kCustomerInsert, model::CustomerParams(customer, Now()));
  test::InsertStaff(*db, kShop, "staff-owner");
  repository::OrderRepository repo(db);
  for (int64_t i = 1; i <= 3; ++i) {
    auto o = test::NewTestOrder(kShop, "staff-owner", i);
    o.CustomerID = "cust-1";
    repo.Create(o);
  }
  service::OrderService orders(service::SalesDeps::Over(db));
  auto writer = db->Lock();
  auto lists = std::async(std::launch::async, [&] {
    size_t n = orders.WalkOrders(kShop, {}, nullptr).size();
    n += orders.WalkOrderFigures(kShop, {}, nullptr).size();
    n += orders.ListOrdersPage(kShop, {}).Items.size();
    n += orders.ListCustomerOrdersPage(kShop, "cust-1", {}).Items.size();
    n += orders.GetMostOrderedItems(kShop, 10).size();
    return n;
  });
  ASSERT_EQ(lists.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(lists.get(), 12u);
}

// A refund preview only reads: it is answered while the connection that sales write through is
// held, from a read-only connection of its own.
TEST_F(ReadConnectionsTest, ARefundPreviewNeverWaitsForTheWritingConnection) {
  test::InsertStaff(*db, kShop, "staff-preview");
  test::InsertProduct(*db, kShop, "p-preview", "Tea", 300);
  auto order = test::NewTestOrder(kShop, "staff-preview", 101);
  order.Items = std::vector<model::OrderItem>{test::NewTestItem(kShop, "p-preview", "Tea", 300, 2)};
  order.Status = model::kOrderStatusCompleted;
  order.PaymentStatus = model::kOrderPaymentStatusPaid;
  order.GrandTotal = order.NetTotalAmount = order.PaidAmount = 600;
  repository::OrderRepository(db).Create(order);
  model::Payment paid;
  paid.OrderID = order.ID;
  paid.LicenseID = kShop;
  paid.Amount = 600;
  paid.PaymentMethod = model::kPaymentMethodCard;
  paid.Status = model::kPaymentStatusCompleted;
  paid.Kind = model::kPaymentKindPayment;
  paid.PaidAt = Now();
  paid.ShiftID = "shift-1";
  repository::PaymentRepository(db).Create(paid);
  const std::string line = repository::OrderRepository(db).GetByID(kShop, order.ID).Items->front().ID;

  service::PaymentService payments(service::SalesDeps::Over(db));
  service::RefundOrderInput in;
  in.Mode = model::kOrderRefundModeItemReturn;
  in.Items = {{line, 1}};
  auto writer = db->Lock();
  auto preview = std::async(std::launch::async, [&] { return payments.PreviewRefund(kShop, order.ID, in); });
  const bool answered = preview.wait_for(kHang) == std::future_status::ready;
  writer.unlock();
  ASSERT_TRUE(answered);
  const service::RefundPreview p = preview.get();
  EXPECT_EQ(p.Refundable, 600);
  EXPECT_EQ(p.Refund.TotalAmount, 300);
  ASSERT_EQ(p.Allocations.size(), 1u);
  EXPECT_EQ(p.Allocations[0].original.ID, paid.ID);
}

}  // namespace
}  // namespace pos::db
