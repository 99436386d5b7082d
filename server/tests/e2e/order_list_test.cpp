// Reading orders over HTTP: one order, the paged list with its filters, counts and summaries,
// the fixed lists, the plain list and one customer's history. The orders are written straight
// into the demo shop's database.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "db/sqlite.h"
#include "order_fixtures.h"
#include "repository/sales/order_repository.h"
#include "service/sales/order_list.h"
#include "test_server.h"

namespace pos::test {
namespace {

constexpr int64_t kListShop = 1001;

std::string ListEncode(const std::string& v) { return httplib::detail::encode_query_param(v); }

struct ListSpec {
  int dayOffset;  // business date relative to today
  const char* status;
  const char* type;
  const char* channel;
  const char* payment;
  int64_t balance;
  bool customer;
};

// Ten orders of the demo shop, oldest created first.
const ListSpec kListSpecs[] = {
    {0, "open", "in_shop", "pos", "unpaid", 100, true},               // 0
    {0, "in_progress", "delivery", "online", "partially_paid", 0, false},  // 1
    {0, "completed", "delivery", "pos", "paid", 0, false},             // 2
    {0, "completed", "delivery", "online", "paid", 0, false},          // 3
    {0, "open", "pickup", "third_party", "unpaid", 0, false},          // 4
    {-1, "open", "in_shop", "pos", "unpaid", 300, true},               // 5
    {-1, "voided", "delivery", "pos", "voided", 0, false},             // 6
    {-6, "cancelled", "in_shop", "pos", "unpaid", 0, false},           // 7
    {-7, "open", "pickup", "pos", "unpaid", 500, true},                // 8
    {-10, "completed", "in_shop", "pos", "refunded", 0, false},        // 9
};

class OrderListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shop = std::make_unique<DemoShop>();
    db = db::Database::Open((shop->dir.path() / "data" / "pos.db").string());
    InsertProduct(*db, kListShop, "p-tea", "Tea", 300);
    InsertProduct(*db, kListShop, "p-cake", "Cake", 500);
    model::Customer cust;
    cust.ID = "cust-1";
    cust.LicenseID = kListShop;
    cust.Name = "Dana";
    db->Exec(model::kCustomerInsert, model::CustomerParams(cust, Now()));
    InsertStaff(*db, 2002, "staff-x");

    repository::OrderRepository repo(db);
    const std::string today = LocalDate(Now());
    base = Now() - std::chrono::hours(1);
    for (size_t i = 0; i < std::size(kListSpecs); ++i) {
      const auto& s = kListSpecs[i];
      auto o = NewTestOrder(kListShop, "staff-owner", static_cast<int64_t>(i + 1));
      o.BusinessDate = service::AddCalendarDays(today, s.dayOffset);
      o.Status = s.status;
      o.OrderType = s.type;
      o.OrderChannel = s.channel;
      o.PaymentStatus = s.payment;
      o.BalanceAmount = s.balance;
      if (s.customer) o.CustomerID = "cust-1";
      if (i == 3) o.OpenedByUserID = "staff-x";
      o.CreatedAt = base + std::chrono::minutes(i);
      o.Items = std::vector<model::OrderItem>{NewTestItem(kListShop, i % 2 ? "p-cake" : "p-tea", i % 2 ? "Cake" : "Tea", 300,
                                                          static_cast<int64_t>(i + 1))};
      repo.Create(o);
      ids.push_back(o.ID);
    }
    // Never listed: another account's order and a deleted one.
    auto foreign = NewTestOrder(2002, "staff-x", 1);
    foreign.BusinessDate = today;
    repo.Create(foreign);
    foreignID = foreign.ID;
    auto deleted = NewTestOrder(kListShop, "staff-owner", 99);
    deleted.BusinessDate = today;
    deleted.DeletedAt = Now();
    repo.Create(deleted);
    deletedID = deleted.ID;
    token = SignIn(**shop, "staff-owner", "1111");
  }
  static void TearDownTestSuite() {
    db.reset();
    shop.reset();
    ids.clear();
  }

  static Reply Get(const std::string& path) { return (*shop)->GetJ(path, token); }
  static Json Data(const std::string& path) {
    auto r = Get(path);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json()["data"];
  }
  // The fixture indexes of a list of orders, in the order given.
  static std::vector<int> Indexes(const Json& orders) {
    std::vector<int> out;
    for (const auto& o : orders) {
      auto it = std::find(ids.begin(), ids.end(), o["id"].get<std::string>());
      out.push_back(it == ids.end() ? -1 : static_cast<int>(it - ids.begin()));
    }
    return out;
  }
  static std::set<int> IndexSet(const Json& orders) {
    auto v = Indexes(orders);
    return {v.begin(), v.end()};
  }

  static std::unique_ptr<DemoShop> shop;
  static std::shared_ptr<db::Database> db;
  static std::string token;
  static std::vector<std::string> ids;
  static std::string deletedID;
  static std::string foreignID;
  static Time base;
};
std::unique_ptr<DemoShop> OrderListTest::shop;
std::shared_ptr<db::Database> OrderListTest::db;
std::string OrderListTest::token;
std::vector<std::string> OrderListTest::ids;
std::string OrderListTest::deletedID;
std::string OrderListTest::foreignID;
Time OrderListTest::base;

TEST_F(OrderListTest, PageWithoutQueryIsTheNewestFiftyWithoutCounts) {
  auto page = Data("/v1/orders/page");
  EXPECT_EQ(page["total"], 10);
  EXPECT_EQ(page["page"], 1);
  EXPECT_EQ(page["pageSize"], 50);
  EXPECT_EQ(Indexes(page["items"]), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_FALSE(page.contains("counts"));
  EXPECT_FALSE(page.contains("summaries"));
  EXPECT_FALSE(Data("/v1/orders/page?section=all&counts=true").contains("counts"));  // sections never count

  auto second = Data("/v1/orders/page?page=2&pageSize=3");
  EXPECT_EQ(Indexes(second["items"]), (std::vector<int>{6, 5, 4}));
  EXPECT_EQ(second["total"], 10);
  auto past = Data("/v1/orders/page?page=1000000&pageSize=100");
  EXPECT_EQ(past["items"], Json::array());
  EXPECT_EQ(past["total"], 10);
}

TEST_F(OrderListTest, PagingBoundsAndFilterRefusals) {
  struct Case {
    const char* query;
    const char* message;
  } cases[] = {
      {"page=0", "Page must be positive and pageSize must be between 1 and 100"},
      {"page=1000001", "Page must be positive and pageSize must be between 1 and 100"},
      {"pageSize=0", "Page must be positive and pageSize must be between 1 and 100"},
      {"pageSize=101", "Page must be positive and pageSize must be between 1 and 100"},
      {"page=two", "Page must be positive and pageSize must be between 1 and 100"},
      {"pageSize=1.5", "Page must be positive and pageSize must be between 1 and 100"},
      {"status=open&section=active", "Use either section or status/type/when filters"},
      {"status=OPEN", "Invalid order filter"},
      {"type=dinein", "Invalid order filter"},
      {"when=tomorrow", "Invalid order filter"},
      {"section=kitchen", "Invalid order section"},
  };
  for (const auto& c : cases) {
    auto r = Get(std::string("/v1/orders/page?") + c.query);
    EXPECT_EQ(r.status, 400) << c.query;
    EXPECT_EQ(r.json()["error"]["message"], c.message) << c.query;
  }
  EXPECT_EQ(Get("/v1/orders/page?status=open&section=all").status, 200);
}

TEST_F(OrderListTest, FiltersWithCountsAndTheEarlierOpenSummary) {
  auto page = Data("/v1/orders/page?status=open&type=delivery&when=today&counts=true");
  EXPECT_EQ(Indexes(page["items"]), (std::vector<int>{1}));
  const auto& counts = page["counts"];
  EXPECT_EQ(counts.size(), 9u);
  EXPECT_EQ(counts["status.all"], 3);        // today's delivery orders
  EXPECT_EQ(counts["status.open"], 1);
  EXPECT_EQ(counts["status.completed"], 2);  // today's completed delivery orders
  EXPECT_EQ(counts["status.voided"], 0);     // the voided one is yesterday's
  EXPECT_EQ(counts["type.all"], 3);          // today's open or in-progress orders
  EXPECT_EQ(counts["type.dine_in"], 1);
  EXPECT_EQ(counts["type.takeaway"], 1);
  EXPECT_EQ(counts["type.delivery"], 1);
  EXPECT_EQ(counts["type.online"], 2);  // online and third-party channels
  EXPECT_EQ(page["summaries"]["earlierOpen"], (Json{{"count", 2}, {"balanceAmount", 800}}));

  struct Case {
    const char* query;
    std::set<int> want;
  } cases[] = {
      {"when=today", {0, 1, 2, 3, 4}},
      {"when=yesterday", {5, 6}},
      {"when=week", {0, 1, 2, 3, 4, 5, 6, 7}},  // today and the six days before
      {"when=earlier", {5, 6, 7, 8, 9}},        // never today
      {"status=voided", {6, 7}},                // voided and cancelled
      {"status=completed&when=any", {2, 3, 9}},
      {"type=online", {1, 3, 4}},
      {"type=dine_in&status=open", {0, 5}},
      {"type=takeaway&when=earlier", {8}},
      {"section=sales", {2, 3, 6, 9}},
      {"section=table", {0, 5, 7, 9}},
      {"section=active", {0, 1, 4, 5, 8}},
      {"section=delivery", {1, 2, 3, 6}},
      {"section=takeaway", {4, 8}},
  };
  for (const auto& c : cases) {
    auto p = Data(std::string("/v1/orders/page?") + c.query);
    EXPECT_EQ(IndexSet(p["items"]), c.want) << c.query;
    EXPECT_EQ(p["total"], c.want.size()) << c.query;
  }
}

TEST_F(OrderListTest, FixedAndPlainLists) {
  struct Case {
    const char* path;
    std::set<int> want;
  } cases[] = {
      {"/v1/orders/active", {0, 1, 4, 5, 8}},
      {"/v1/orders/delivery", {1, 2, 3, 6}},
      {"/v1/orders/takeaway", {4, 8}},
      {"/v1/orders/table", {0, 5, 7, 9}},
      {"/v1/orders/sales", {2, 3, 6, 9}},
      {"/v1/orders", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"/v1/orders?status=open", {0, 4, 5, 8}},
      {"/v1/orders?startDate=yesterday", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // unreadable: ignored
  };
  for (const auto& c : cases) EXPECT_EQ(IndexSet(Data(c.path)), c.want) << c.path;

  auto from = ListEncode(FormatRFC3339(base + std::chrono::minutes(5)));
  auto to = ListEncode(FormatRFC3339(base + std::chrono::minutes(7)));
  auto ranged = Data("/v1/orders?startDate=" + from + "&endDate=" + to);
  EXPECT_EQ(Indexes(ranged), (std::vector<int>{7, 6, 5}));  // both ends included, newest first
  auto all = Data("/v1/orders");
  EXPECT_EQ(Indexes(all).front(), 9);
  EXPECT_TRUE(all[0]["items"].is_array());
  EXPECT_TRUE(all[0]["payments"].is_array());

  // summary=true: the same orders, each with its opener, time, state and totals as the whole
  // order gives them, and nothing else; with neither a status nor dates it is the plain list.
  auto whole = Data("/v1/orders?startDate=" + ListEncode(FormatRFC3339(base)) + "&endDate=" + to);
  auto summaries = Data("/v1/orders?startDate=" + ListEncode(FormatRFC3339(base)) + "&endDate=" + to + "&summary=true");
  ASSERT_EQ(Indexes(summaries), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
  ASSERT_EQ(Indexes(summaries), Indexes(whole));
  for (size_t i = 0; i < whole.size(); ++i) {
    Json want = Json::object();
    for (const char* key : {"id", "orderNumber", "status", "paymentStatus", "grandTotal", "refundedAmount",
                            "netTotalAmount", "openedByUserId", "createdAt"})
      want[key] = whole[i][key];
    EXPECT_EQ(summaries[i], want) << i;
  }
  EXPECT_EQ(IndexSet(Data("/v1/orders?status=completed&summary=true")), (std::set<int>{2, 3, 9}));
  // summary=true on its own: every order, as its figures.
  auto every = Data("/v1/orders?summary=true");
  EXPECT_EQ(Indexes(every), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_FALSE(every[0].contains("items"));
  EXPECT_EQ(every[0].size(), 9u);
}

// A page of the plain list: limit orders at most, from the order after `before`, offset of
// them skipped; the opener narrows it like any filter. Every page is the same list of whole
// orders (or of figures), in the list's order.
TEST_F(OrderListTest, PagesOfThePlainList) {
  struct Case {
    std::string query;
    std::vector<int> want;
  } cases[] = {
      {"limit=3", {9, 8, 7}},
      {"limit=3&offset=2", {7, 6, 5}},
      {"limit=3&before=" + ids[7], {6, 5, 4}},
      {"limit=2&offset=1&before=" + ids[7], {5, 4}},
      {"limit=500&before=" + ids[1], {0}},
      {"limit=5&before=" + ids[0], {}},
      {"offset=8", {1, 0}},
      {"before=" + ids[2], {1, 0}},
      {"limit=2&status=open", {8, 5}},
      {"limit=2&status=open&before=" + ids[5], {4, 0}},
      {"limit=10&staffId=staff-x", {3}},
      {"limit=1&summary=true&before=" + ids[4], {3}},
      // With dates, the page ends where the span ends or before the order named, whichever is first.
      {"limit=2&before=" + ids[9] + "&endDate=" + ListEncode(FormatRFC3339(base + std::chrono::minutes(8))), {8, 7}},
      {"limit=2&before=" + ids[6] + "&endDate=" + ListEncode(FormatRFC3339(base + std::chrono::minutes(8))), {5, 4}},
      {"before=" + ids[6] + "&startDate=" + ListEncode(FormatRFC3339(base + std::chrono::minutes(4))), {5, 4}},
      // A deleted order keeps its place: the next page goes on after it.
      {"limit=2&before=" + deletedID, {9, 8}},
  };
  for (const auto& c : cases) {
    auto page = Data("/v1/orders?" + c.query);
    EXPECT_EQ(Indexes(page), c.want) << c.query;
    for (const auto& o : page) EXPECT_EQ(o.contains("items"), c.query.find("summary") == std::string::npos) << c.query;
  }

  struct Refusal {
    std::string query;
    const char* message;
  } refusals[] = {
      {"limit=0", "Limit must be between 1 and 500"},
      {"limit=501", "Limit must be between 1 and 500"},
      {"limit=ten", "Limit must be between 1 and 500"},
      {"limit=", "Limit must be between 1 and 500"},
      {"offset=-1", "Offset must be a whole number of 0 or more"},
      {"offset=1.5", "Offset must be a whole number of 0 or more"},
      {"before=no-such-order", "Unknown order in before"},
      {"before=" + foreignID, "Unknown order in before"},  // another account's order
  };
  for (const auto& r : refusals) {
    auto reply = Get("/v1/orders?" + r.query);
    EXPECT_EQ(reply.status, 400) << r.query;
    EXPECT_EQ(reply.json()["error"]["message"], r.message) << r.query;
  }
}

TEST_F(OrderListTest, OneOrderAndTheMostOrdered) {
  auto one = Data("/v1/orders/" + ids[0]);
  EXPECT_EQ(one["id"], ids[0]);
  EXPECT_EQ(one["customer"]["name"], "Dana");
  EXPECT_EQ(one["openedByUser"]["id"], "staff-owner");
  EXPECT_EQ(one["items"][0]["product"]["name"], "Tea");
  for (const std::string& id : {std::string("no-such-order"), deletedID}) {
    auto r = Get("/v1/orders/" + id);
    EXPECT_EQ(r.status, 404) << id;
    EXPECT_EQ(r.json()["error"]["message"], "Order not found");
  }

  // Tea: 1 + 3 + 5 + 7 + 9 = 25, Cake: 2 + 4 + 6 + 8 + 10 = 30.
  auto most = Data("/v1/orders/most-ordered?limit=abc");
  ASSERT_EQ(most.size(), 2u);
  EXPECT_EQ(most[0], (Json{{"productId", "p-cake"}, {"productName", "Cake"}, {"totalQuantity", 30}}));
  EXPECT_EQ(Data("/v1/orders/most-ordered?limit=1").size(), 1u);
  EXPECT_EQ(Data("/v1/orders/most-ordered?limit=-3").size(), 2u);
}

TEST_F(OrderListTest, CustomerHistory) {
  auto page = Data("/v1/orders/customer/cust-1/page");
  EXPECT_EQ(page["pageSize"], 10);
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(Indexes(page["items"]), (std::vector<int>{8, 5, 0}));
  EXPECT_EQ(page["items"][0].size(), 6u);

  auto from = FormatRFC3339(base + std::chrono::minutes(5));
  auto to = FormatRFC3339(base + std::chrono::minutes(8));  // exclusive: order 8 is left out
  auto ranged = Data("/v1/orders/customer/cust-1/page?from=" + ListEncode(from) + "&to=" + ListEncode(to));
  EXPECT_EQ(Indexes(ranged["items"]), (std::vector<int>{5}));

  struct Case {
    std::string query;
    const char* message;
  } cases[] = {
      {"from=yesterday", "Invalid from date"},
      {"to=2026-03-01", "Invalid to date"},
      {"from=2026-03-01T10:00:00Z&to=2026-03-01T10:00:00Z", "To date must be after from date"},
      {"from=2026-03-02T10:00:00Z&to=2026-03-01T10:00:00Z", "To date must be after from date"},
      {"pageSize=101", "Page must be positive and pageSize must be between 1 and 100"},
  };
  for (const auto& c : cases) {
    auto r = Get("/v1/orders/customer/cust-1/page?" + c.query);
    EXPECT_EQ(r.status, 400) << c.query;
    EXPECT_EQ(r.json()["error"]["message"], c.message) << c.query;
  }
  EXPECT_EQ(Data("/v1/orders/customer/cust-1/page?from=2026-03-01T10:00:00.123456Z")["total"], 3);
}

// A list longer than one answer is sent as it is read, a batch of orders at a time, so that
// the server never holds the whole of it: the answer is chunked, and still the one envelope
// with every order once, newest first (orders created at the same instant by id), the same
// list a reader gets page by page.
TEST(OrderListStreamTest, ALongListIsSentAsItIsReadWithEveryOrderOnceInOrder) {
  DemoShop shop;
  auto db = db::Database::Open((shop.dir.path() / "data" / "pos.db").string());
  repository::OrderRepository repo(db);
  // 451 orders (some 700 kB of answer), seven at a time created at the same instant, so that
  // batches of 200 end inside a run of equal times; every fourth is a takeaway.
  struct Made {
    Time created;
    std::string id;
  };
  std::vector<Made> made;
  const Time start = Now() - std::chrono::hours(48);
  for (int p = 0; p < 9; ++p) InsertProduct(*db, kListShop, "p-" + std::to_string(p), "Tea", 300);
  db->WithTx([&] {
    for (int i = 0; i < 451; ++i) {
      auto o = NewTestOrder(kListShop, "staff-owner", i + 1);
      o.CreatedAt = start + std::chrono::seconds(i / 7);
      if (i % 4 == 0) o.OrderType = model::kOrderTypePickup;
      o.Items = std::vector<model::OrderItem>{NewTestItem(kListShop, "p-" + std::to_string(i % 9), "Tea", 300)};
      repo.Create(o);
      made.push_back({o.CreatedAt, o.ID});
    }
  });
  std::vector<std::string> newestFirst;
  std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
    return a.created != b.created ? a.created > b.created : a.id > b.id;
  });
  for (const auto& m : made) newestFirst.push_back(m.id);
  const std::string token = SignIn(*shop, "staff-owner", "1111");
  auto ids = [](const Json& list) {
    std::vector<std::string> out;
    for (const auto& o : list) out.push_back(o["id"].get<std::string>());
    return out;
  };

  auto whole = shop->GetJ("/v1/orders", token);
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(whole.header("Content-Type"), "application/json");
  const Json answer = whole.json();
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer.size(), 2u);
  EXPECT_EQ(ids(answer["data"]), newestFirst);
  EXPECT_TRUE(answer["data"][400]["items"].is_array());

  // Page by page with the last order of each page as the next one's start.
  std::vector<std::string> paged;
  std::string before;
  for (int pages = 0; pages < 10; ++pages) {
    auto page = shop->GetJ("/v1/orders?limit=150" + (before.empty() ? "" : "&before=" + before), token);
    ASSERT_EQ(page.status, 200) << page.body;
    const auto got = ids(page.json()["data"]);
    paged.insert(paged.end(), got.begin(), got.end());
    if (got.size() < 150) break;
    before = got.back();
  }
  EXPECT_EQ(paged, newestFirst);

  // The fixed lists and the figures alike.
  for (const auto& [path, type] : {std::pair{"/v1/orders/takeaway", "pickup"}, {"/v1/orders/table", "in_shop"}}) {
    auto list = shop->GetJ(path, token);
    ASSERT_EQ(list.status, 200);
    std::vector<std::string> want;
    for (const auto& o : answer["data"])
      if (o["orderType"] == type) want.push_back(o["id"]);
    EXPECT_EQ(ids(list.json()["data"]), want) << path;
  }
  EXPECT_EQ(ids(shop->GetJ("/v1/orders?summary=true", token).json()["data"]), newestFirst);
}

// A shop whose database lacks the order page's walk index (its creation failed at start-up)
// still gets its order page, with the same orders, instead of a refused statement.
TEST(OrderPageIndexTest, ThePageIsServedWithoutItsWalkIndex) {
  DemoShop shop;
  auto db = db::Database::Open((shop.dir.path() / "data" / "pos.db").string());
  repository::OrderRepository repo(db);
  for (int64_t i = 1; i <= 3; ++i) {
    auto o = NewTestOrder(kListShop, "staff-owner", i);
    o.BusinessDate = LocalDate(Now());
    o.CreatedAt = Now() - std::chrono::minutes(10 - i);
    repo.Create(o);
  }
  const std::string token = SignIn(*shop, "staff-owner", "1111");
  const std::string path = "/v1/orders/page?status=open&when=today&counts=true&pageSize=2";
  auto before = shop->GetJ(path, token);
  ASSERT_EQ(before.status, 200) << before.body;
  ASSERT_EQ(before.json()["data"]["items"].size(), 2u);

  db->Exec("DROP INDEX idx_orders_page_walk");
  auto after = shop->GetJ(path, token);
  ASSERT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(after.json()["data"], before.json()["data"]);
}

TEST(OrderFilterTest, WeekOfAWednesdayStartsOnTheThursdayBefore) {
  // Noon local time on Wednesday 2026-03-04.
  auto noonUTC = *ParseTime("2026-03-04T12:00:00Z");
  auto wednesday = noonUTC - std::chrono::seconds(LocalOffsetSeconds(noonUTC));
  ASSERT_EQ(LocalDate(wednesday), "2026-03-04");
  auto week = service::CombinedOrderFilter("all", "all", "week", wednesday);
  EXPECT_EQ(week.FromBusinessDate, "2026-02-26");
  EXPECT_EQ(week.ToBusinessDate, "2026-03-04");
  auto earlier = service::CombinedOrderFilter("open", "online", "earlier", wednesday);
  EXPECT_EQ(earlier.FromBusinessDate, "");
  EXPECT_EQ(earlier.ToBusinessDate, "2026-03-03");
  EXPECT_EQ(earlier.Status, (std::vector<std::string>{"open", "in_progress"}));
  EXPECT_EQ(earlier.Channel, (std::vector<std::string>{"online", "third_party"}));
  EXPECT_TRUE(earlier.OrderType.empty());
  EXPECT_EQ(service::AddCalendarDays("2026-03-01", -1), "2026-02-28");
  EXPECT_EQ(service::AddCalendarDays("2024-03-01", -1), "2024-02-29");
  EXPECT_EQ(service::AddCalendarDays("2026-01-01", -1), "2025-12-31");
}

}  // namespace
}  // namespace pos::test
