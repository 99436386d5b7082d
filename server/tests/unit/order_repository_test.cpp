// The order, payment and refund repositories over a real SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "db/migrate.h"
#include "db/order_product_shares.h"
#include "db/product_share_days.h"
#include "order_fixtures.h"
#include "repository/relation_loading.h"
#include "repository/sales/order_repository.h"
#include "repository/sales/payment_repository.h"
#include "service/sales/order_list.h"
#include "test_server.h"

namespace pos::repository {
namespace {

// Runs the order, payment and refund repositories against a freshly migrated SQLite file for each
// test. The fixtures build on one another: the first opens the database, seeds staff and a product
// and stores orders, the second adds payments and refunds, and the third records the statements a
// call runs and asks SQLite for their plans. Tests write through the repositories and read back
// through them, turning to plain SQL where stored state has to be seen directly. Rows of a second
// account are mixed in to show that reads stay within one account. Besides results, some tests
// bound cost, by prepared statements, by machine steps or by the indexes used.
constexpr int64_t kShop = 1;
constexpr int64_t kOtherShop = 2;

// Each test gets its own directory and database, so no rows carry over between tests. Members are
// destroyed in reverse order: the repository and the database handle go before the directory.
class OrderRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    test::InsertStaff(*db, kShop, "staff-1", "Ann");
    test::InsertStaff(*db, kShop, "staff-2", "Ben");
    test::InsertStaff(*db, kOtherShop, "staff-x", "Xavier");
    test::InsertProduct(*db, kShop, "p-tea", "Tea", 300);
    repo = std::make_shared<OrderRepository>(db);
  }

  // A stored order of the account, created at base + seconds.
  model::Order Store(int64_t license, int64_t seconds, const std::string& status = model::kOrderStatusOpen,
                     std::vector<model::OrderItem> items = {}) {
    // The opener has to belong to the order's account, so it is chosen by license. The number
    // counts up across both accounts, so two stored orders do not share one.
    auto o = test::NewTestOrder(license, license == kShop ? "staff-1" : "staff-x", ++number);
    o.Status = status;
    o.CreatedAt = base + std::chrono::seconds(seconds);
    o.Items = std::move(items);
    repo->Create(o);
    // Callers take the order's and its items' ids from this returned copy.
    return o;
  }

  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  std::shared_ptr<OrderRepository> repo;
  int64_t number = 0;
  // A fixed instant keeps creation times, and so the expected order of results, independent of the
  // clock.
  Time base = *ParseTime("2026-03-01T08:00:00Z");
};

// Pages run from 1 to 1,000,000 and sizes from 1 to 100, both ends included. The last accepted
// page lies far beyond the empty table, so a page past the end is no error.
TEST_F(OrderRepositoryTest, PageBoundsAreCheckedBeforeAnyRead) {
  struct Case {
    int64_t page, size;
    bool ok;
  } cases[] = {{0, 10, false},       {1'000'001, 10, false}, {1, 0, false},  {1, 101, false},
               {-5, 10, false},      {1'000'000, 100, true}, {1, 1, true},   {1, 100, true}};
  for (const auto& c : cases) {
    OrderPageQuery q;
    q.Page = c.page;
    q.PageSize = c.size;
    if (c.ok) {
      EXPECT_NO_THROW(repo->ListOrdersPage(kShop, q)) << c.page << "/" << c.size;
    } else {
      try {
        repo->ListOrdersPage(kShop, q);
        ADD_FAILURE() << "accepted " << c.page << "/" << c.size;
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "invalid order pagination");
      }
    }
  }
}

TEST_F(OrderRepositoryTest, PagesRunNewestFirstWithIdTieBreakAndNamedCounts) {
  std::vector<std::string> ids;
  // Orders 0, 2 and 4 are open, 1 and 3 completed, each one second newer than the one before.
  for (int i = 0; i < 5; ++i) ids.push_back(Store(kShop, i, i % 2 ? model::kOrderStatusCompleted : "open").ID);
  auto twin = Store(kShop, 4);  // same instant as the newest: the larger id comes first
  Store(kOtherShop, 100);       // another account's order is never counted
  // Which of the two ids is larger is not known beforehand, so the expected order is worked out
  // from the ids themselves.
  std::string first = std::max(twin.ID, ids[4]), second = std::min(twin.ID, ids[4]);

  OrderPageQuery q;
  q.PageSize = 2;
  q.Filter.Status = {"open"};
  // An empty filter selects every order of the account; the page's status filter narrows only the
  // items and the total.
  q.CountFilters["all"] = {};
  q.CountFilters["completed"].Status = {"completed"};
  q.SummaryFilters["nothing"].Status = {"voided"};
  auto page = repo->ListOrdersPage(kShop, q);
  EXPECT_EQ(page.Total, 4);  // three open of the first five, plus the twin
  ASSERT_EQ(page.Items.size(), 2u);
  EXPECT_EQ(page.Items[0].ID, first);
  EXPECT_EQ(page.Items[1].ID, second);
  // Five orders plus the twin; the other account's order is left out.
  EXPECT_EQ(page.Counts["all"], 6);  // counted without the page's own filter
  EXPECT_EQ(page.Counts["completed"], 2);
  EXPECT_EQ(page.Summaries["nothing"].Count, 0);
  EXPECT_EQ(page.Summaries["nothing"].BalanceAmount, 0);

  OrderPageQuery past;
  // Page 50 is valid but past the end: the items are an empty array rather than missing, and the
  // total still tells how many orders there are.
  past.Page = 50;
  auto empty = repo->ListOrdersPage(kShop, past);
  auto j = ToJson(empty);
  EXPECT_EQ(j["items"], Json::array());
  EXPECT_EQ(j["total"], 6);
  // The counts and summaries are left out of the JSON when the query asked for none, instead of
  // appearing as empty objects.
  EXPECT_FALSE(j.contains("counts"));
  EXPECT_FALSE(j.contains("summaries"));
}

// Only the first order is paid, and it is a delivery. Asking for paid and in_shop together must
// therefore find nothing, where joining the conditions with OR would return at least that order.
TEST_F(OrderRepositoryTest, FiltersJoinWithAndAndRangesIncludeBothEnds) {
  auto a = test::NewTestOrder(kShop, "staff-1", 1);
  a.BusinessDate = "2026-03-01";
  a.OrderType = model::kOrderTypeDelivery;
  a.OrderChannel = model::kOrderChannelOnline;
  a.PaymentStatus = model::kOrderPaymentStatusPaid;
  a.CreatedAt = base;
  repo->Create(a);
  auto b = test::NewTestOrder(kShop, "staff-1", 2);
  b.BusinessDate = "2026-03-03";
  b.CreatedAt = base + std::chrono::hours(48);
  repo->Create(b);

  struct Case {
    const char* name;
    OrderFilter f;
    // Ids are listed newest first, the order in which GetFilteredOrders returns them.
    std::vector<std::string> want;
  } cases[] = {
      {"none", {}, {b.ID, a.ID}},
      {"business date range is inclusive", {.FromBusinessDate = "2026-03-01", .ToBusinessDate = "2026-03-01"}, {a.ID}},
      {"created range is inclusive", {.StartDate = b.CreatedAt, .EndDate = b.CreatedAt}, {b.ID}},
      {"type and channel", {.OrderType = {"delivery"}, .Channel = {"online", "third_party"}}, {a.ID}},
      {"excluded payment status", {.NotPaymentStatus = "paid"}, {b.ID}},
      {"conditions join with AND", {.PaymentStatus = {"paid"}, .OrderType = {"in_shop"}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& o : repo->GetFilteredOrders(kShop, c.f)) got.push_back(o.ID);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(OrderRepositoryTest, CountersRunPerAccountAndBusinessDateInsideTheCallersTransaction) {
  EXPECT_EQ(repo->GetNextOrderNumber(kShop), 1);
  // The row holds the next number to hand out, so it reads 2 once number 1 has been taken. Order
  // numbers do not restart by day and are kept under the fixed date GLOBAL.
  EXPECT_EQ(db->QueryInt("SELECT next_number FROM order_counters WHERE license_id = 1 AND business_date = 'GLOBAL'"), 2);
  EXPECT_EQ(repo->GetNextOrderNumber(kShop), 2);
  EXPECT_EQ(repo->GetNextOrderNumber(kOtherShop), 1);
  EXPECT_EQ(repo->GetNextTokenNumber(kShop, "2026-03-01"), 1);
  EXPECT_EQ(repo->GetNextTokenNumber(kShop, "2026-03-01"), 2);
  EXPECT_EQ(repo->GetNextTokenNumber(kShop, "2026-03-02"), 1);  // a new day starts again at 1
  EXPECT_EQ(repo->GetNextOrderNumber(kShop), 3);                // order numbers run on

  // A save that fails after taking its number gives the number back.
  EXPECT_THROW(db->WithTx([&] {
    // Both counters are advanced inside the transaction, so the exception rolls their rows back
    // together with the save.
    EXPECT_EQ(repo->GetNextOrderNumber(kShop), 4);
    EXPECT_EQ(repo->GetNextTokenNumber(kShop, "2026-03-05"), 1);
    throw Error("save failed");
  }),
               Error);
  // Number 4 comes out a second time: the failed save left no gap.
  EXPECT_EQ(repo->GetNextOrderNumber(kShop), 4);
  EXPECT_EQ(repo->GetNextTokenNumber(kShop, "2026-03-05"), 1);
}

// Eight threads take 25 pairs each. Sorted, each list must be exactly 1 to 200, which rules out
// both a number given twice and a number skipped.
TEST_F(OrderRepositoryTest, ConcurrentTransactionsNeverShareANumber) {
  constexpr int kThreads = 8, kEach = 25;
  std::mutex mu;
  std::vector<int64_t> orderNumbers, tokens;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < kEach; ++k) {
        // Each pair is read and advanced within one WithTx, so another thread's transaction must
        // not slip in between reading a counter and storing its next value.
        auto pair = db->WithTx([&] {
          int64_t n = repo->GetNextOrderNumber(kShop);
          std::this_thread::yield();  // let the others try to get in between
          int64_t tok = repo->GetNextTokenNumber(kShop, "2026-03-01");
          return std::make_pair(n, tok);
        });
        // The lock is taken after the transaction has ended and guards only the two vectors. Held
        // any earlier, it would line the threads up itself and hide a race in the counters.
        std::lock_guard lock(mu);
        orderNumbers.push_back(pair.first);
        tokens.push_back(pair.second);
      }
    });
  for (auto& t : threads) t.join();
  for (auto* v : {&orderNumbers, &tokens}) {
    std::sort(v->begin(), v->end());
    ASSERT_EQ(v->size(), size_t(kThreads * kEach));
    for (size_t i = 0; i < v->size(); ++i) EXPECT_EQ((*v)[i], int64_t(i + 1));
  }
}

// Stores one order with every kind of related record, loads it back through GetByID, then hides
// some of the related records and loads it again.
TEST_F(OrderRepositoryTest, LoadsAnOrderWithEveryRelation) {
  model::Customer cust;
  cust.ID = "cust-1";
  cust.LicenseID = kShop;
  cust.Name = "Dana";
  db->Exec(model::kCustomerInsert, model::CustomerParams(cust, Now()));
  model::Table table;
  table.ID = "table-1";
  table.LicenseID = kShop;
  table.TableNumber = "T1";
  table.Capacity = 4;
  table.Status = "available";
  table.Name = "Window";
  db->Exec(model::kTableInsert, model::TableParams(table, Now()));
  test::InsertVariant(*db, kShop, "p-tea", "v-large", "Large", 400, true);
  test::InsertAddon(*db, kShop, "p-tea", "a-milk", "Milk", 50);

  auto item = test::NewTestItem(kShop, "p-tea", "Tea", 400, 2);
  item.VariantID = "v-large";
  item.VariantName = "Large";
  model::OrderItemAddon addon;
  addon.AddonID = "a-milk";
  addon.AddonName = "Milk";
  addon.Price = 50;
  addon.Total = 50;
  addon.LicenseID = kShop;
  item.Addons.push_back(addon);
  // The second tax is stored first, so the order checked below can come only from SortOrder and
  // not from the order of insertion.
  for (int sort : {1, 0}) {
    model::OrderItemTax t;
    t.TaxName = sort ? "Second" : "First";
    t.Rate = 5;
    t.Amount = 21;
    t.SortOrder = sort;
    t.LicenseID = kShop;
    item.TaxLines.push_back(t);
  }
  auto order = test::NewTestOrder(kShop, "staff-1", 1);
  order.CustomerID = "cust-1";
  order.TableID = "table-1";
  order.ClosedByUserID = "staff-2";
  order.DeliveryPersonID = "staff-2";
  order.Items = std::vector<model::OrderItem>{item};
  repo->Create(order);

  PaymentRepository payments(db);
  model::Payment pay;
  pay.OrderID = order.ID;
  pay.Amount = 850;
  pay.PaymentMethod = "cash";
  pay.Status = "completed";
  pay.Kind = "payment";
  pay.PaidAt = base;
  pay.LicenseID = kShop;
  pay.ShiftID = "shift-1";
  payments.Create(pay);
  OrderRefundRepository refunds(db);
  for (int i : {1, 0}) {  // stored out of order: loaded by creation time
    model::OrderRefund r;
    r.OrderID = order.ID;
    r.LicenseID = kShop;
    r.ShiftID = "shift-1";
    r.CreatedByUserID = "staff-1";
    r.Mode = "amount_only";
    r.Reason = "refund " + std::to_string(i);
    r.IdempotencyKey = "key-" + std::to_string(i);
    r.TotalAmount = 10;
    r.CreatedAt = base + std::chrono::minutes(i);
    model::OrderRefundLine line;
    line.LicenseID = kShop;
    line.TotalAmount = 10;
    r.Lines.push_back(line);
    refunds.Create(r);
  }

  auto got = repo->GetByID(kShop, order.ID);
  // A missing relation stops the test here, before the checks below dereference it.
  ASSERT_TRUE(got.Customer && got.Table && got.OpenedByUser && got.ClosedByUser && got.DeliveryPerson);
  EXPECT_EQ(got.Customer->Name, "Dana");
  EXPECT_EQ(got.Table->Name, "Window");
  EXPECT_EQ(got.OpenedByUser->Name, "Ann");
  EXPECT_EQ(got.DeliveryPerson->Name, "Ben");
  ASSERT_TRUE(got.Items);
  ASSERT_EQ(got.Items->size(), 1u);
  const auto& line = got.Items->front();
  // The item was given no order id and the addon no item id above, so these links were made when
  // the order was saved.
  EXPECT_EQ(line.OrderID, order.ID);
  ASSERT_TRUE(line.Product && line.Variant);
  EXPECT_EQ(line.Variant->Name, "Large");
  ASSERT_EQ(line.Addons.size(), 1u);
  EXPECT_EQ(line.Addons[0].OrderItemID, line.ID);
  ASSERT_TRUE(line.Addons[0].Addon);
  EXPECT_EQ(line.Addons[0].Addon->Name, "Milk");
  ASSERT_EQ(line.TaxLines.size(), 2u);
  EXPECT_EQ(line.TaxLines[0].TaxName, "First");  // by sort order
  ASSERT_TRUE(got.Payments);
  ASSERT_EQ(got.Payments->size(), 1u);
  ASSERT_EQ(got.Refunds.size(), 2u);
  EXPECT_EQ(got.Refunds[0].Reason, "refund 0");
  // Each refund comes back with its own line, which shows that the lines are matched to their
  // refund and not pooled over the order.
  EXPECT_EQ(got.Refunds[0].Lines.size(), 1u);

  // Soft-deleted master records are not loaded; the order still is.
  db->Exec("UPDATE customers SET deleted_at = ? WHERE id = 'cust-1'", {Now()});
  db->Exec("UPDATE product_variants SET deleted_at = ? WHERE id = 'v-large'", {Now()});
  got = repo->GetByID(kShop, order.ID);
  // Each relation disappears on its own: the product of the line is still there although its
  // variant is not.
  EXPECT_FALSE(got.Customer);
  EXPECT_FALSE(got.Items->front().Variant);
  EXPECT_TRUE(got.Items->front().Product);

  // Another account never sees it.
  EXPECT_THROW(repo->GetByID(kOtherShop, order.ID), NotFoundError);
}

TEST_F(OrderRepositoryTest, SoftDeletedOrdersAreInvisibleAndUpdatesStayInTheirAccount) {
  auto gone = Store(kShop, 1);
  auto kept = Store(kShop, 2);
  // The deletion is a plain SQL update. From here the order is gone for single reads, walks, page
  // totals and updates alike.
  db->Exec("UPDATE orders SET deleted_at = ? WHERE id = ?", {Now(), gone.ID});
  EXPECT_THROW(repo->GetByID(kShop, gone.ID), NotFoundError);
  EXPECT_EQ(repo->WalkOrders(kShop, {}, nullptr).size(), 1u);
  EXPECT_EQ(repo->ListOrdersPage(kShop, {}).Total, 1);
  EXPECT_THROW(repo->Update(kShop, gone), NotFoundError);

  // Another account's id is not found and nothing changes.
  kept.GrandTotal = 999;
  EXPECT_THROW(repo->Update(kOtherShop, kept), NotFoundError);
  // The value in memory already has 999; the stored 0 shows that the refused update wrote nothing.
  EXPECT_EQ(repo->GetByID(kShop, kept.ID).GrandTotal, 0);

  // A value that carries no account (or another one) never moves the row out of its account.
  kept.LicenseID = 0;
  kept.TableID = "  ";  // blank references are stored as NULL
  kept.CustomerID = "";
  kept.DeliveryPersonID = "";
  repo->Update(kShop, kept);
  auto again = repo->GetByID(kShop, kept.ID);
  EXPECT_EQ(again.GrandTotal, 999);
  EXPECT_EQ(again.LicenseID.Value, kShop);
  // Asked in SQL, so that a stored empty or blank text cannot pass for NULL. All three references
  // were blank, one of them made of spaces.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM orders WHERE id = ? AND table_id IS NULL AND customer_id IS NULL "
                         "AND delivery_person_id IS NULL",
                         {kept.ID}),
            1);

  repo->UpdateStatus(kShop, kept.ID, "in_progress");
  EXPECT_EQ(repo->GetByID(kShop, kept.ID).Status, "in_progress");
  // An unknown id is ignored here, whereas Update throws NotFoundError for one.
  EXPECT_NO_THROW(repo->UpdateStatus(kShop, "missing", "open"));
}

// AddItems keeps the lines already stored, so 1 + 1 gives 2, while ReplaceItems puts the given
// list in place of whatever was there.
TEST_F(OrderRepositoryTest, ItemsAreAddedAndReplacedWholly) {
  auto o = Store(kShop, 1, "open", {test::NewTestItem(kShop, "p-tea", "Tea", 300)});
  std::vector<model::OrderItem> more{test::NewTestItem(kShop, "p-tea", "Tea", 300, 2)};
  model::OrderItemTax tax;
  tax.TaxName = "VAT";
  tax.Amount = 30;
  tax.LicenseID = kShop;
  more[0].TaxLines.push_back(tax);
  repo->AddItems(kShop, o.ID, more);
  EXPECT_EQ(repo->GetByID(kShop, o.ID).Items->size(), 2u);

  // A failing line rolls the whole replacement back: the old lines stay.
  std::vector<model::OrderItem> bad{test::NewTestItem(kShop, "p-tea", "Tea", 300),
                                    test::NewTestItem(kShop, "no-such-product", "Ghost", 1)};
  // The first line is valid and only the second names a product that does not exist. The failure
  // therefore comes partway through, and what was done for the first line has to be undone with
  // it.
  EXPECT_THROW(repo->ReplaceItems(kShop, o.ID, bad), db::SqliteError);
  EXPECT_EQ(repo->GetByID(kShop, o.ID).Items->size(), 2u);

  // An empty list is a valid replacement and removes every line.
  std::vector<model::OrderItem> none;
  repo->ReplaceItems(kShop, o.ID, none);
  auto emptied = repo->GetByID(kShop, o.ID);
  // The items are present and empty, not absent, which is why the JSON below holds an empty array.
  ASSERT_TRUE(emptied.Items);
  EXPECT_TRUE(emptied.Items->empty());
  // The tax line added above belonged to a removed item; an empty table shows that tax rows go
  // with their items.
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_item_taxes"), 0);
  EXPECT_EQ(model::ToJson(emptied)["items"], Json::array());
}

// The statements a connection has prepared and keeps.
int KeptStatements(db::Database& db) {
  int n = 0;
  // A null statement asks for the connection's first one, and each statement leads to the next
  // until null. Only the connection behind db.raw() is looked at.
  for (sqlite3_stmt* st = sqlite3_next_stmt(db.raw(), nullptr); st; st = sqlite3_next_stmt(db.raw(), st)) ++n;
  return n;
}

// A connection keeps every statement it ran; the loads of an order's relations read lists of
// every length, and a connection that had walked a long history of orders kept one statement
// per length and relation (hundreds of megabytes over the pooled readers).
TEST_F(OrderRepositoryTest, WalksOfEveryLengthKeepAFewStatementsPerRelation) {
  // Each order has one item with one tax line, so a walk over n orders loads its relations with
  // lists of n ids.
  for (int i = 0; i < 40; ++i) {
    model::OrderItem tea = test::NewTestItem(kShop, "p-tea", "Tea", 300);
    model::OrderItemTax tax;
    tax.TaxName = "VAT";
    tax.Amount = 30;
    tax.LicenseID = kShop;
    tea.TaxLines.push_back(tax);
    Store(kShop, i, model::kOrderStatusOpen, {tea});
  }
  auto walk = [&](int64_t limit) {
    OrderWalkStep step;
    step.Limit = limit;
    const auto orders = repo->WalkOrders(kShop, step, nullptr);
    // There are 40 orders and no limit is above that, so each walk must return exactly as many as
    // it asked for.
    EXPECT_EQ(orders.size(), static_cast<size_t>(limit));
    for (const auto& o : orders) {
      ASSERT_TRUE(o.Items);
      ASSERT_EQ(o.Items->size(), 1u) << o.ID;
      EXPECT_EQ(o.Items->front().TaxLines.size(), 1u) << o.ID;
    }
  };
  // Each length up to 33 is walked before the count is taken, so the statements for the shorter
  // padded lengths are already kept. A list of 33 ids is padded to 64.
  for (int64_t limit = 1; limit <= 33; ++limit) walk(limit);
  const int kept = KeptStatements(*db);
  // Lengths 34 to 40 read lists of the same padded length as 33.
  for (int64_t limit = 34; limit <= 40; ++limit) walk(limit);
  EXPECT_EQ(KeptStatements(*db), kept);
}

// Lengths grow as 1, 2, 4, 8 and so on, but stop at 500: 257 ids become 500 and not 512. Longer
// lists are cut into full chunks of 500 and the rest is padded by itself, so 1003 ids give 500,
// 500 and 3 padded to 4.
TEST(ChunkedIdsTest, ChunksArePaddedWithTheirLastIdToAFewLengths) {
  struct Case {
    size_t ids;
    std::vector<size_t> lengths;  // of the chunks, padded
  } cases[] = {{1, {1}},           {2, {2}},         {3, {4}},           {5, {8}},
               {33, {64}},         {257, {500}},     {500, {500}},       {501, {500, 1}},
               {1003, {500, 500, 4}}};
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < c.ids; ++i) ids.push_back("id-" + std::to_string(i));
    std::vector<size_t> lengths;
    std::vector<std::string> seen;
    ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
      lengths.push_back(chunk.size());
      EXPECT_EQ(in, Placeholders(chunk.size()));
      // The chunk's own ids in order, then its last one repeated.
      size_t own = std::min<size_t>(kIdChunk, c.ids - seen.size());
      // For 1003 ids the last chunk has 3 of its own, and its fourth place repeats id-1002. An id
      // repeated in an IN list matches no extra rows, so padding does not change the result.
      for (size_t i = 0; i < chunk.size(); ++i)
        EXPECT_EQ(std::get<std::string>(chunk[i].get()), ids[seen.size() + std::min(i, own - 1)]) << c.ids << " at " << i;
      // Only the chunk's own ids are added, without the padding, so the final comparison shows
      // that each id was passed on once and in order.
      seen.insert(seen.end(), ids.begin() + seen.size(), ids.begin() + seen.size() + own);
    });
    EXPECT_EQ(lengths, c.lengths) << c.ids;
    EXPECT_EQ(seen, ids) << c.ids;
  }
}

TEST_F(OrderRepositoryTest, MostOrderedItemsCountEveryOrderWhateverItsStatus) {
  test::InsertProduct(*db, kShop, "p-cake", "Cake", 500);
  Store(kShop, 1, model::kOrderStatusCancelled, {test::NewTestItem(kShop, "p-cake", "Cake", 500, 5)});
  Store(kShop, 2, model::kOrderStatusVoided, {test::NewTestItem(kShop, "p-tea", "Tea", 300, 2)});
  // The same product sold under two names is counted as two entries, so the renamed line does not
  // add to Tea.
  Store(kShop, 3, "open", {test::NewTestItem(kShop, "p-tea", "Tea", 300, 2), test::NewTestItem(kShop, "p-tea", "Green tea", 300)});
  auto top = repo->GetMostOrderedItems(kShop, 10);
  // Cake leads with 5 although its only order was cancelled. Tea has 2 from the voided order and 2
  // from the open one, which makes 4.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].ProductName, "Cake");
  EXPECT_EQ(top[0].Quantity, 5);
  EXPECT_EQ(top[1].ProductName, "Tea");
  EXPECT_EQ(top[1].Quantity, 4);
  EXPECT_EQ(repo->GetMostOrderedItems(kShop, 1).size(), 1u);
  EXPECT_EQ(model::ToJson(top[0]), (Json{{"productId", "p-cake"}, {"productName", "Cake"}, {"totalQuantity", 5}}));
}

// Unlike the created range of an order filter, which includes both ends, From is included here and
// To is not.
TEST_F(OrderRepositoryTest, CustomerPagesHaveAnExclusiveUpperBound) {
  model::Customer cust;
  cust.ID = "cust-1";
  cust.LicenseID = kShop;
  cust.Name = "Dana";
  db->Exec(model::kCustomerInsert, model::CustomerParams(cust, Now()));
  std::vector<model::Order> mine;
  for (int i = 0; i < 3; ++i) {
    auto o = test::NewTestOrder(kShop, "staff-1", 10 + i);
    o.CustomerID = "cust-1";
    o.CreatedAt = base + std::chrono::hours(i);
    o.GrandTotal = 100 * (i + 1);
    repo->Create(o);
    mine.push_back(o);
  }
  Store(kShop, 5);  // no customer
  CustomerOrderPageQuery q;
  q.PageSize = 2;
  q.From = base;
  q.To = base + std::chrono::hours(2);  // the third order is exactly at To: left out
  auto page = repo->ListCustomerOrdersPage(kShop, "cust-1", q);
  EXPECT_EQ(page.Total, 2);
  ASSERT_EQ(page.Items.size(), 2u);
  // Newest first: of the two orders in range the later one is the second stored, with a total of
  // 200.
  EXPECT_EQ(page.Items[0].ID, mine[1].ID);
  EXPECT_EQ(page.Items[0].GrandTotal, 200);
  auto j = ToJson(page);
  // A customer's order is sent as exactly six fields, so adding one to that JSON breaks this
  // check.
  EXPECT_EQ(j["items"][0].size(), 6u);
  EXPECT_EQ(j["pageSize"], 2);
}

// The page counts every filter that shares its dates in one read, and walks its own index: each
// count, summary and page must still be what the filter alone selects, whatever the mix of dates.
TEST_F(OrderRepositoryTest, PageCountsAndItemsMatchEachFilterOnItsOwn) {
  // The lists are stepped through at different rates (i % 5, i % 3, i / 3 and i / 2), so statuses,
  // types, channels and dates meet in many combinations instead of moving together.
  const char* statuses[] = {"open", "in_progress", "completed", "voided", "cancelled"};
  const char* types[] = {model::kOrderTypeInShop, model::kOrderTypePickup, model::kOrderTypeDelivery};
  const char* channels[] = {model::kOrderChannelPOS, model::kOrderChannelOnline, model::kOrderChannelThirdParty};
  const char* dates[] = {"2026-02-27", "2026-02-28", "2026-03-01", "2026-03-02"};
  for (int i = 0; i < 60; ++i) {
    // Every seventh order, nine in all, goes to the other account and must stay out of every
    // result.
    auto o = test::NewTestOrder(i % 7 == 0 ? kOtherShop : kShop, i % 7 == 0 ? "staff-x" : "staff-1", ++number);
    o.Status = statuses[i % 5];
    o.OrderType = types[i % 3];
    o.OrderChannel = channels[(i / 3) % 3];
    o.PaymentStatus = i % 4 == 0 ? model::kOrderPaymentStatusPaid : model::kOrderPaymentStatusUnpaid;
    // Each order has a different balance, so a summary that picks the wrong orders is likely to
    // miss the sum even when its count happens to agree.
    o.BalanceAmount = 100 * i;
    o.BusinessDate = dates[(i / 2) % 4];
    o.CreatedAt = base + std::chrono::minutes(i % 11);  // ties broken by id
    repo->Create(o);
    // Orders 5, 18, 31, 44 and 57 are deleted, which leaves 46 visible orders in the account under
    // test.
    if (i % 13 == 5) db->Exec("UPDATE orders SET deleted_at = ? WHERE id = ?", {Now(), o.ID});
  }

  const Time now = *ParseTime("2026-03-02T12:00:00Z");
  for (const char* status : service::kOrderStatusFilters)
    for (const char* type : service::kOrderTypeFilters)
      for (const char* when : service::kOrderTimeFilters) {
        SCOPED_TRACE(std::string(status) + "/" + type + "/" + when);
        auto q = service::OrderPageQueryOf({status, type, when, "", "true"}, 1, 4, now);
        // A count over other dates than the page's is read on its own.
        q.CountFilters["other dates"] = service::CombinedOrderFilter("all", "all", "yesterday", now);
        // A payment status condition on top of the other dates checks that a count read separately
        // still applies its whole filter.
        q.CountFilters["other dates"].NotPaymentStatus = model::kOrderPaymentStatusPaid;
        const auto page = repo->ListOrdersPage(kShop, q);

        // GetFilteredOrders reads one filter at a time and serves as the reference for the total,
        // the items, the counts and the summaries.
        const auto all = repo->GetFilteredOrders(kShop, q.Filter);
        EXPECT_EQ(page.Total, static_cast<int64_t>(all.size()));
        std::vector<std::string> want, got;
        // The expected page is the first four of the full list, or fewer when the filter selects
        // fewer.
        for (size_t k = 0; k < all.size() && k < 4; ++k) want.push_back(all[k].ID);
        for (const auto& o : page.Items) got.push_back(o.ID);
        EXPECT_EQ(got, want);
        for (const auto& [name, filter] : q.CountFilters)
          EXPECT_EQ(page.Counts.at(name), static_cast<int64_t>(repo->GetFilteredOrders(kShop, filter).size())) << name;
        for (const auto& [name, filter] : q.SummaryFilters) {
          int64_t balance = 0;
          const auto selected = repo->GetFilteredOrders(kShop, filter);
          for (const auto& o : selected) balance += o.BalanceAmount;
          EXPECT_EQ(page.Summaries.at(name).Count, static_cast<int64_t>(selected.size())) << name;
          EXPECT_EQ(page.Summaries.at(name).BalanceAmount, balance) << name;
        }
      }
  // The second page carries on where the first stopped.
  auto q = service::OrderPageQueryOf({"all", "all", "any", "", ""}, 2, 4, now);
  const auto all = repo->GetFilteredOrders(kShop, q.Filter);
  const auto second = repo->ListOrdersPage(kShop, q);
  ASSERT_EQ(second.Items.size(), 4u);
  // With pages of four the second one starts at index 4. Many orders share a creation minute, so
  // this holds only if both reads break ties by id in the same way.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(second.Items[k].ID, all[4 + k].ID);
}

// A database without the page's walk index (its creation failed at start-up) still serves every
// page, with the same orders in the same order as through the index.
TEST_F(OrderRepositoryTest, PagesAreServedWithoutTheirWalkIndex) {
  // Twelve orders fall on only five instants, so the order within a page depends on the id as well
  // as on the time.
  for (int i = 0; i < 12; ++i) Store(kShop, i % 5, i % 3 ? "open" : "completed");
  Store(kOtherShop, 1);
  const Time now = *ParseTime("2026-03-01T12:00:00Z");
  std::vector<OrderPageQuery> queries;
  for (const char* status : {"all", "open", "completed"})
    for (const char* when : {"any", "today", "yesterday"})
      for (int64_t page : {1, 2})
        queries.push_back(service::OrderPageQueryOf({status, "all", when, "", "true"}, page, 4, now));
  auto ids = [](const OrderPage& p) {
    std::vector<std::string> out;
    for (const auto& o : p.Items) out.push_back(o.ID);
    return out;
  };
  std::vector<OrderPage> indexed;
  for (const auto& q : queries) indexed.push_back(repo->ListOrdersPage(kShop, q));
  // The first query asks for everything; a full page out of 12 orders shows that the comparison
  // below is not made between empty pages.
  ASSERT_EQ(indexed.front().Items.size(), 4u);
  ASSERT_EQ(indexed.front().Total, 12);

  // The index is dropped only after the expected pages were read, so both passes see the same rows
  // and differ in the index alone.
  db->Exec("DROP INDEX idx_orders_page_walk");
  for (size_t k = 0; k < queries.size(); ++k) {
    SCOPED_TRACE(k);
    OrderPage page;
    ASSERT_NO_THROW(page = repo->ListOrdersPage(kShop, queries[k]));
    EXPECT_EQ(page.Total, indexed[k].Total);
    EXPECT_EQ(ids(page), ids(indexed[k]));
    EXPECT_EQ(page.Counts, indexed[k].Counts);
  }
}

// ---- payments and refunds ---------------------------------------------------------------------------

class PaymentRepositoryTest : public OrderRepositoryTest {
 protected:
  void SetUp() override {
    // The parent opens the database that both repositories are built on, so it has to run first.
    OrderRepositoryTest::SetUp();
    paymentRepo = std::make_unique<PaymentRepository>(db);
    refundRepo = std::make_unique<OrderRefundRepository>(db);
  }
  model::Payment Pay(const std::string& orderID, int64_t amount, const std::string& method, int64_t license = kShop,
                     const std::string& kind = "payment") {
    model::Payment p;
    p.OrderID = orderID;
    p.Amount = amount;
    p.PaymentMethod = method;
    p.Status = "completed";
    p.Kind = kind;
    // Each payment is one second later than the one before, which gives ListByOrder a known order.
    p.PaidAt = base + std::chrono::seconds(++paid);
    p.LicenseID = license;
    p.ShiftID = "shift-1";
    paymentRepo->Create(p);
    return p;
  }
  std::unique_ptr<PaymentRepository> paymentRepo;
  std::unique_ptr<OrderRefundRepository> refundRepo;
  int paid = 0;
};

TEST_F(PaymentRepositoryTest, ListsAndSumsStayInTheirAccount) {
  auto o = Store(kShop, 1);
  auto other = Store(kOtherShop, 1);
  EXPECT_TRUE(paymentRepo->ListByOrder(kShop, o.ID).empty());
  auto cash = Pay(o.ID, 500, "cash");
  Pay(o.ID, 300, "card");
  Pay(o.ID, 200, "wallet");
  Pay(o.ID, 100, "cash", kShop, "refund");
  // The order id and the shift id match those of the other payments, so only the account keeps
  // these 700 out of the list and the sums.
  Pay(o.ID, 700, "cash", kOtherShop);  // same order id, another account
  Pay(other.ID, 900, "cash", kOtherShop);

  auto list = paymentRepo->ListByOrder(kShop, o.ID);
  // The refund is listed along with the three payments; only the sums look at the kind.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].ID, cash.ID);
  // 500 + 300 + 200: the refund of 100 has another kind and is not subtracted either.
  EXPECT_EQ(paymentRepo->SumByOrder(kShop, o.ID, "payment", "completed"), 1000);
  EXPECT_EQ(paymentRepo->SumByShift(kShop, "shift-1", "payment", "completed"), 1000);
  // With a list of methods only those are summed, here card 300 and wallet 200, while cash is left
  // out.
  EXPECT_EQ(paymentRepo->SumByShift(kShop, "shift-1", "payment", "completed",
                                {"card", "wallet", "bank", "gift_card", "third_party", "credit"}),
            500);
  EXPECT_EQ(paymentRepo->GetByID(kShop, cash.ID).Amount, 500);
  EXPECT_THROW(paymentRepo->GetByID(kOtherShop, cash.ID), NotFoundError);

  model::Payment keyed;
  keyed.OrderID = o.ID;
  keyed.Amount = 100;
  keyed.PaymentMethod = "cash";
  keyed.Status = "completed";
  keyed.Kind = "void";
  keyed.PaidAt = base;
  keyed.LicenseID = kShop;
  keyed.ShiftID = "shift-1";
  keyed.IdempotencyKey = "void-1";
  keyed.ReversedPaymentID = cash.ID;
  paymentRepo->Create(keyed);
  EXPECT_EQ(paymentRepo->FindByIdempotencyKey(kShop, "void-1").ID, keyed.ID);
  EXPECT_THROW(paymentRepo->FindByIdempotencyKey(kShop, "void-2"), NotFoundError);
  EXPECT_EQ(paymentRepo->ListByReversedPayment(kShop, cash.ID).size(), 1u);
  // With the id cleared, the second insert cannot fail for a repeated id, which leaves the
  // idempotency key as the clash.
  keyed.ID.clear();
  EXPECT_THROW(paymentRepo->Create(keyed), db::SqliteError);  // the key is unique
}

// Amounts count completed refunds only, while quantities count every status, so units in a pending
// refund are already taken into account.
TEST_F(PaymentRepositoryTest, RefundSumsCountCompletedRecordsAndReturnedQuantities) {
  auto o = Store(kShop, 1, "open", {test::NewTestItem(kShop, "p-tea", "Tea", 300, 3)});
  const std::string itemID = o.Items->front().ID;
  auto refund = [&](const std::string& key, const std::string& status, int64_t total, Time at, int64_t qty) {
    model::OrderRefund r;
    r.OrderID = o.ID;
    r.LicenseID = kShop;
    r.ShiftID = "shift-1";
    r.CreatedByUserID = "staff-1";
    r.Mode = "item_return";
    r.Status = status;
    r.Reason = "r";
    r.IdempotencyKey = key;
    r.SubtotalAmount = total;
    r.TotalAmount = total;
    r.CreatedAt = at;
    // A quantity of zero makes a refund without lines, one of an amount only.
    if (qty) {
      model::OrderRefundLine line;
      line.OrderItemID = itemID;
      line.LicenseID = kShop;
      line.Quantity = qty;
      line.TotalAmount = total;
      r.Lines.push_back(line);
    }
    refundRepo->Create(r);
    return r;
  };
  refund("k1", "completed", 300, base, 1);
  refund("k2", "pending", 600, base + std::chrono::hours(1), 2);
  auto bare = refund("k3", "completed", 50, base + std::chrono::hours(2), 0);

  // 300 + 50; the pending 600 is left out.
  EXPECT_EQ(refundRepo->SumByOrder(kShop, o.ID).TotalAmount, 350);
  auto range = refundRepo->SumByDateRange(kShop, base, base + std::chrono::hours(2));  // `to` itself counts
  EXPECT_EQ(range.TotalAmount, 350);
  EXPECT_EQ(range.SubtotalAmount, 350);
  // This span holds only the pending refund, so its sum is 0.
  EXPECT_EQ(refundRepo->SumByDateRange(kShop, base + std::chrono::minutes(1), base + std::chrono::hours(1)).TotalAmount, 0);
  EXPECT_EQ(refundRepo->SumRefundedQuantityByOrderItem(kShop, itemID), 3);  // every status
  EXPECT_EQ(refundRepo->SumRefundedQuantityByOrderItem(kShop, "never-refunded"), 0);
  EXPECT_EQ(refundRepo->ListByOrder(kShop, o.ID).size(), 3u);
  EXPECT_EQ(refundRepo->FindByIdempotencyKey(kShop, "k1").Lines.size(), 1u);
  EXPECT_THROW(refundRepo->FindByIdempotencyKey(kOtherShop, "k1"), NotFoundError);
  // A refund without lines has no "lines" key in its JSON, where an order without items still has
  // an empty array.
  EXPECT_FALSE(model::ToJson(refundRepo->FindByID(kShop, bare.ID)).contains("lines"));
  auto dup = bare;
  // The id is cleared so that the refusal cannot come from a repeated id; the key k3 is still the
  // same.
  dup.ID.clear();
  EXPECT_THROW(refundRepo->Create(dup), db::SqliteError);
}

// A sale and a refund of an order of many lines do work in proportion to its lines, whether
// each line is a product of its own or many lines are one product (with a size, without, or
// both: they share the product's kept sums of the day): the steps SQLite's machine takes for
// the writes (the file's triggers included) are counted, never timed. The totals the triggers
// keep stay those a recount gives.
TEST_F(PaymentRepositoryTest, ASaleAndARefundOfManyLinesCostInProportionToTheLines) {
  // Every statement of the connection is a cached one: their counters hold all the steps.
  auto stepsOf = [&](const std::function<void()>& fn) {
    // The last argument resets a counter after reading it. This first pass throws away the steps
    // of earlier work, and the pass after fn adds up what fn alone caused, statements it prepared
    // itself included.
    for (sqlite3_stmt* st = sqlite3_next_stmt(db->raw(), nullptr); st; st = sqlite3_next_stmt(db->raw(), st))
      sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    fn();
    int64_t steps = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db->raw(), nullptr); st; st = sqlite3_next_stmt(db->raw(), st))
      steps += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    return steps;
  };
  const int kMost = 400;
  for (int i = 0; i < kMost; ++i) test::InsertProduct(*db, kShop, "p-" + std::to_string(i), "Dish", 100 + i);
  test::InsertVariant(*db, kShop, "p-0", "v-large", "Large", 150);
  // The shapes differ in how many lines share a product and a size, because lines of the same
  // product touch the same kept sums.
  enum class Shape { kProductPerLine, kOneProduct, kOneProductHalfSized, kOneProductSized };
  // The steps of selling a completed order of `count` lines, and of returning every line in one refund.
  auto sellAndReturnAll = [&](int count, Shape shape) {
    std::vector<model::OrderItem> items;
    for (int i = 0; i < count; ++i) {
      const std::string product = shape == Shape::kProductPerLine ? "p-" + std::to_string(i) : "p-0";
      items.push_back(test::NewTestItem(kShop, product, "Dish", 100 + i));
      if (shape == Shape::kOneProductSized || (shape == Shape::kOneProductHalfSized && i % 2 == 1))
        items.back().VariantID = "v-large";
    }
    // Declared outside the measured call, so that the refund below can use the stored order and
    // its item ids.
    model::Order o;
    const int64_t sale = stepsOf([&] { o = Store(kShop, count, model::kOrderStatusCompleted, items); });
    model::OrderRefund r;
    r.OrderID = o.ID;
    r.LicenseID = kShop;
    r.ShiftID = "shift-1";
    r.CreatedByUserID = "staff-1";
    r.Mode = "item_return";
    r.Status = "completed";
    r.Reason = "returned";
    r.IdempotencyKey = "return-" + o.ID;
    for (const auto& it : *o.Items) {
      model::OrderRefundLine line;
      line.OrderItemID = it.ID;
      line.LicenseID = kShop;
      // Each line is returned in full, which is what the checks of returned = quantity below rely
      // on.
      line.Quantity = it.Quantity;
      line.SubtotalAmount = line.TotalAmount = it.Total;
      r.TotalAmount += it.Total;
      r.Lines.push_back(line);
    }
    r.SubtotalAmount = r.TotalAmount;
    const int64_t refund = stepsOf([&] { refundRepo->Create(r); });
    EXPECT_EQ(refundRepo->FindByID(kShop, r.ID).Status, "completed");
    // Both tables that record returns must show every line as fully returned, so a low step count
    // cannot come from work that was left out.
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_product_shares WHERE order_id = ? AND returned = quantity", {o.ID}),
              count);
    EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM order_line_returns WHERE item_id IN (SELECT id FROM order_items WHERE "
                           "order_id = ?) AND returned = quantity",
                           {o.ID}),
              count);
    return std::pair{sale, refund};
  };
  for (const auto& [name, shape] : {std::pair{"a product per line", Shape::kProductPerLine},
                                    {"every line one product", Shape::kOneProduct},
                                    {"one product, every other line with a size", Shape::kOneProductHalfSized},
                                    {"one product, every line with a size", Shape::kOneProductSized}}) {
    SCOPED_TRACE(name);
    // 40 lines against 400. Each call stores a new order and refund in the same database, so the
    // larger run also finds the rows of the smaller one.
    const auto few = sellAndReturnAll(kMost / 10, shape), many = sellAndReturnAll(kMost, shape);
    // A ratio of 1 means refund steps exactly in proportion to the lines, and 10 means they grow
    // with the square.
    RecordProperty(std::string("steps_per_line_ratio, ") + name,
                   std::to_string(static_cast<double>(many.second) / few.second / 10));
    // Ten times the lines: about ten times the steps when the work follows the lines, a
    // hundred times when each line looks through the order's other lines.
    EXPECT_LT(many.first, few.first * 25) << "sale steps for " << kMost / 10 << " lines: " << few.first << ", for "
                                          << kMost << ": " << many.first;
    // The factor 25 lies between the 10 of proportional work and the 100 of quadratic work, which
    // leaves room for costs that grow a little faster than the lines.
    EXPECT_LT(many.second, few.second * 25) << "refund steps for " << kMost / 10 << " lines: " << few.second
                                            << ", for " << kMost << ": " << many.second;
  }

  // Turns each row into one text, so whole tables can be compared as vectors. The result depends
  // on row order, so the queries passed in sort their rows.
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    db->Query(sql, {}, [&](const db::Row& row) {
      std::string text;
      for (int i = 0; i < row.Count(); ++i) text += row.Text(i) + "|";
      out.push_back(text);
    });
    return out;
  };
  const std::string shares =
      "SELECT order_id, line_id, variant_id, quantity, returned, net FROM order_product_shares ORDER BY order_id, "
      "position";
  // Rows with neither lines nor orders are skipped, so a day's row that has been emptied does not
  // count as a difference from the rebuilt table.
  const std::string shareDays = "SELECT license_id, product_id, period, variant_key, orders, " +
                                db::ShareDayFigureColumns() +
                                " FROM order_product_share_days WHERE lines <> 0 OR orders <> 0 ORDER BY 1, 2, 3, 4";
  // The rows the triggers kept are read before the rebuild, which then works the same tables out
  // afresh.
  const auto keptShares = rows(shares), keptDays = rows(shareDays);
  db::rebuildOrderProductShares(*db);
  EXPECT_EQ(rows(shares), keptShares);
  EXPECT_EQ(rows(shareDays), keptDays);
}

// ---- query plans --------------------------------------------------------------------------------

// The hot reads must find their rows through an index that narrows them. In a shop's database
// nearly every row belongs to the one account, so a step that reads a whole table ("SCAN t")
// or only narrows it by the account is a full scan in disguise.
class QueryPlanTest : public PaymentRepositoryTest {
 protected:
  struct Plan {
    std::string sql;
    std::string steps;  // the plan's details, one per line
  };
  static int Trace(unsigned, void* ctx, void* p, void*) {
    // For this kind of event SQLite passes the running statement as p. sqlite3_sql gives its text
    // with the question marks still in place, so runs that differ only in their values fall
    // together in the set.
    static_cast<std::set<std::string>*>(ctx)->insert(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
    return 0;
  }
  // The plan of every statement fn runs.
  std::vector<Plan> Plans(const std::function<void()>& fn) {
    std::set<std::string> statements;
    sqlite3_trace_v2(db->raw(), SQLITE_TRACE_STMT, &QueryPlanTest::Trace, &statements);
    fn();
    // Tracing ends before the plans are prepared: the callback holds a pointer to the local set,
    // and the EXPLAIN statements below must not be recorded.
    sqlite3_trace_v2(db->raw(), 0, nullptr, nullptr);
    std::vector<Plan> plans;
    for (const auto& sql : statements) {
      Plan plan{sql, ""};
      sqlite3_stmt* st = nullptr;
      // The parameters stay unbound, because only the plan is read and the statement itself is not
      // run.
      EXPECT_EQ(sqlite3_prepare_v2(db->raw(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
      // If preparing failed, st is null and the loop is skipped; finalizing null does nothing.
      // Column 3 holds the description of the plan step.
      while (st && sqlite3_step(st) == SQLITE_ROW)
        plan.steps += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
      sqlite3_finalize(st);
      plans.push_back(std::move(plan));
    }
    return plans;
  }
  // Checks that no statement scans a table and that the statement whose text holds `marker`
  // runs with a plan holding every one of `want` and none of `unwanted`.
  void Expect(const char* what, const std::function<void()>& fn, const std::string& marker,
              std::vector<std::string> want, std::vector<std::string> unwanted = {}) {
    // Without this flag a statement whose text no longer holds the marker would let the index
    // checks pass without having run.
    bool found = false;
    for (const auto& p : Plans(fn)) {
      std::istringstream lines(p.steps);
      // This applies to every statement fn ran, not only the marked one. It refuses a scan that
      // goes through an index too, since such a step also begins with SCAN; SCAN CONSTANT ROW
      // reads no table.
      for (std::string step; std::getline(lines, step);)
        EXPECT_FALSE(step.rfind("SCAN ", 0) == 0 && step != "SCAN CONSTANT ROW") << what << ": " << step << "\n" << p.sql;
      if (p.sql.find(marker) == std::string::npos) continue;
      found = true;
      // These are plain substring matches, so a wanted text that names the columns also fixes
      // which conditions narrow the index.
      for (const auto& w : want) EXPECT_NE(p.steps.find(w), std::string::npos) << what << " lacks " << w << ":\n" << p.steps;
      for (const auto& u : unwanted) EXPECT_EQ(p.steps.find(u), std::string::npos) << what << " has " << u << ":\n" << p.steps;
    }
    EXPECT_TRUE(found) << what << ": no statement holds " << marker;
  }
};

TEST_F(QueryPlanTest, HotReadsUseTheirIndexes) {
  auto o = Store(kShop, 1, "open", {test::NewTestItem(kShop, "p-tea", "Tea", 300)});
  Pay(o.ID, 300, "cash");

  // The page walks its index (the pagination order with the filters' columns) in its own
  // order and stops after the page.
  Expect("order page", [&] { repo->ListOrdersPage(kShop, {}); }, "LIMIT ? OFFSET ?",
         {"idx_orders_page_walk"}, {"TEMP B-TREE"});

  // SQLite's plans print < and > for inclusive bounds too, so the expected text does not
  // contradict a range that includes both ends.
  OrderFilter byStatusAndTime;
  byStatusAndTime.Status = {"open", "in_progress"};
  byStatusAndTime.StartDate = base;
  byStatusAndTime.EndDate = base + std::chrono::hours(24);
  Expect("orders by status and date", [&] { repo->GetFilteredOrders(kShop, byStatusAndTime); }, "FROM orders WHERE",
         {"idx_orders_page_walk (license_id=? AND created_at>? AND created_at<?)"});
  // A list that grows with history is walked in steps: each one seeks to where the last one
  // stopped in the walk index and reads no more than its batch, never sorting.
  OrderWalkStep step;
  step.Filter = byStatusAndTime;
  Expect("the first step of a walk", [&] { repo->WalkOrders(kShop, step, nullptr); }, "LIMIT ? OFFSET ?",
         {"idx_orders_page_walk (license_id=? AND created_at>? AND created_at<?)"}, {"TEMP B-TREE"});
  // The walk runs from new to old, so the next rows are those with a smaller (created_at, id).
  // Comparing the pair keeps orders that share the cursor's instant from being skipped or read
  // twice.
  step.After = OrderWalkCursor{FormatDbTime(base), "order-z"};
  Expect("a later step of a walk", [&] { repo->WalkOrderFigures(kShop, step, nullptr); }, "LIMIT ? OFFSET ?",
         {"idx_orders_page_walk (license_id=? AND created_at>? AND (created_at,id)<(?,?))"}, {"TEMP B-TREE"});
  // The cursor lies an hour beyond EndDate. The seek must then use the end of the span, as the
  // smaller of the two upper bounds.
  step.After->CreatedAt = FormatDbTime(base + std::chrono::hours(25));  // past the end: the end bounds it
  Expect("a step that starts past the span's end", [&] { repo->WalkOrders(kShop, step, nullptr); },
         "LIMIT ? OFFSET ?", {"idx_orders_page_walk (license_id=? AND created_at>? AND created_at<?)"}, {"TEMP B-TREE"});
  // The automatic index is the one SQLite makes for a primary key or unique column, so the order
  // is found directly by its id.
  Expect("where a walk resumes", [&] { repo->WalkCursorOf(kShop, o.ID); }, "SELECT created_at, id FROM orders",
         {"sqlite_autoindex_orders_1 (id=?)"});

  Expect("payments of an order", [&] { paymentRepo->ListByOrder(kShop, o.ID); }, "FROM payments WHERE order_id = ?",
         {"idx_order_payment (order_id=?)"});
  // This read is narrowed by time and the next one by order; neither may rest on the account
  // alone.
  Expect("refunds by time", [&] { refundRepo->SumByDateRange(kShop, base, base + std::chrono::hours(1)); },
         "FROM order_refunds WHERE", {"idx_order_refunds_created_at (created_at>? AND created_at<?)"});
  Expect("refunds of an order", [&] { refundRepo->SumByOrder(kShop, o.ID); }, "FROM order_refunds WHERE",
         {"idx_order_refund_order (order_id=?)"});
  Expect("a customer's orders", [&] { repo->ListCustomerOrdersPage(kShop, "cust-1", {}); }, "LIMIT ? OFFSET ?",
         {"idx_orders_customer_id (customer_id=?)"});
}

// The orders page as the till asks for it, with its counts: the page walks its index newest
// first without sorting, the counts of a day span read only that span from their covering
// index, and the earlier-open summary finds the open orders through the status index.
TEST_F(QueryPlanTest, TheOrdersPageAndItsCountsUseTheirIndexes) {
  Store(kShop, 1, "open", {test::NewTestItem(kShop, "p-tea", "Tea", 300)});
  const Time now = *ParseTime("2026-03-01T12:00:00Z");
  // Business dates bound the counts on both sides, while "earlier" has only an upper bound and
  // "any" only the account, as the cases below show.
  const std::string span = "idx_orders_page_counts (license_id=? AND business_date>? AND business_date<?)";
  struct Case {
    const char* status;
    const char* type;
    const char* when;
    std::string counts;  // the plan of the counts' pass
  } cases[] = {
      {"open", "all", "today", span},
      {"all", "all", "today", span},
      {"completed", "delivery", "yesterday", span},
      {"voided", "online", "week", span},
      {"all", "takeaway", "earlier", "idx_orders_page_counts (license_id=? AND business_date<?)"},
      {"all", "all", "any", "idx_orders_page_counts (license_id=?)"},
      {"open", "dine_in", "any", "idx_orders_page_counts (license_id=?)"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.status) + "/" + c.type + "/" + c.when;
    // Page 3 is empty with a single order stored, which does not matter here: the plan belongs to
    // the statement and not to the rows it finds.
    const auto q = service::OrderPageQueryOf({c.status, c.type, c.when, "", "true"}, 3, 50, now);
    const auto page = [&] { repo->ListOrdersPage(kShop, q); };
    // One call to ListOrdersPage runs several statements, so it is traced three times with a
    // different marker each time: for the page, the counts and the earlier open orders.
    Expect((what + " page").c_str(), page, "LIMIT ? OFFSET ?", {"idx_orders_page_walk (license_id=?)"}, {"TEMP B-TREE"});
    // COVERING means that the counts are answered from the index alone, without visiting the order
    // rows. A filter on a column missing from the index would lose this.
    Expect((what + " counts").c_str(), page, "COUNT(*) FILTER", {"COVERING INDEX " + c.counts}, {"TEMP B-TREE"});
    // In SQLite a unary plus keeps a condition from being matched to an index. Written before
    // license_id, it steers the query away from the account indexes, which hardly narrow anything,
    // and towards the status index.
    Expect((what + " earlier open").c_str(), page, "+license_id", {"idx_orders_status (status=?)"});
  }
}

}  // namespace
}  // namespace pos::repository
