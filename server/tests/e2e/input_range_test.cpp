// What the server can hold: a date outside the years it reads is refused wherever a date is
// read, never wrapped into another century, and a report over stored amounts that add up past
// 64 bits refuses in words rather than failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales_fixtures.h"
#include "util/timeutil.h"

namespace pos::test {
namespace {

constexpr const char* kOutOfRange = "dates must lie between 1700-01-01 and 2199-12-31";

// A received stock purchase of one line, through the purchase endpoints.
void Purchase(const SalesShop& s, const std::string& no, const std::string& product, const std::string& status) {
  auto r = s.Post("/v1/purchases", {{"purchaseNo", no}, {"vendorId", "VEN"}, {"status", status},
                                    {"items", {{{"productId", product}, {"quantity", 1}, {"unitPrice", 100}}}}});
  ASSERT_EQ(r.status, 201) << r.body;
}

TEST(DateRangeTest, DatesOutsideTheYearsHeldAreRefusedWhereverTheyAreRead) {
  SalesShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string beans = s.Product("Beans", 900, {{"inventoryMode", "track"}});
  Purchase(s, "PO-1", beans, "pending");
  const std::string pending = s.Get("/v1/purchases").json()["data"][0]["id"];
  auto expense = [](const char* date) {
    return Json{{"category", "Supplies"}, {"description", "Milk"}, {"amount", 500}, {"expenseDate", date}};
  };
  const Json line{{"productId", beans}, {"quantity", 1}, {"unitPrice", 100}};
  struct Case {
    const char* method;
    std::string path;
    Json body;
  } cases[] = {
      {"POST", "/v1/expenses", expense("2300-01-01T00:00:00Z")},
      {"POST", "/v1/expenses", expense("0001-01-01T00:00:00Z")},
      {"POST", "/v1/expenses", expense("2199-12-31T23:00:00-05:00")},  // 2200 in UTC, 2199 where it was written
      {"PATCH", "/v1/purchases/" + pending + "/status", {{"status", "received"}, {"receivedAt", "2300-01-01T00:00:00Z"}}},
      {"POST", "/v1/purchases",
       {{"purchaseNo", "PO-2"}, {"vendorId", "VEN"}, {"status", "received"}, {"receivedAt", "0001-01-01T00:00:00Z"},
        {"items", {line}}}},
      {"GET", "/v1/orders?startDate=2300-01-01T00:00:00Z", {}},
      {"GET", "/v1/orders/customer/C1/page?from=0001-01-01T00:00:00Z", {}},
      {"GET", "/v1/expenses?startDate=2300-01-01T00:00:00Z", {}},
      {"GET", "/v1/expenses/report?endDate=9999-12-31T00:00:00Z", {}},
      {"GET", "/v1/customers/credit-summary?from=0001-01-01T00:00:00Z&to=2026-01-01T00:00:00Z", {}},
      {"GET", "/v1/reports/daily?date=2300-01-01", {}},
      {"GET", "/v1/reports/shift?date=1600-01-01", {}},
      {"GET", "/v1/reports/monthly?month=2300-01", {}},
      {"GET", "/v1/reports/products?month=0001-01", {}},
      {"GET", "/v1/reports/dashboard?from=0001-01-01&to=0001-01-31", {}},
      {"GET", "/v1/reports/profit-loss?from=2300-01-01&to=2300-01-02", {}},
      {"GET", "/v1/reports/vat?year=9999&month=1", {}},
      {"GET", "/v1/reports/vat?startDate=2300-01-01T00:00:00Z&endDate=2300-02-01T00:00:00Z", {}},
      {"GET", "/v1/reports/reconciliation?startDate=0001-01-01T00:00:00Z&endDate=0001-02-01T00:00:00Z", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + (c.body.is_null() ? "" : c.body.dump()));
    auto r = s.server().Send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), Bearer(s.owner));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), kOutOfRange);
  }
  // Nothing was stored or received.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM expenses"), 0);
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM purchases WHERE status = 'received'"), 0);

  // The first and last dates held are taken as they are, and echoed as they were given.
  auto first = s.Post("/v1/expenses", expense("1700-01-01T00:00:00Z"));
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(*ParseTime(first.json()["data"]["expenseDate"].get<std::string>()), *ParseTime("1700-01-01T00:00:00Z"));
  auto last = s.Post("/v1/expenses", expense("2199-12-31T12:00:00Z"));
  ASSERT_EQ(last.status, 201) << last.body;
  EXPECT_EQ(*ParseTime(last.json()["data"]["expenseDate"].get<std::string>()), *ParseTime("2199-12-31T12:00:00Z"));
  auto dashboard = s.Get("/v1/reports/dashboard?from=2199-01-01&to=2199-12-31");
  ASSERT_EQ(dashboard.status, 200) << dashboard.body;
  EXPECT_EQ(dashboard.json()["data"]["from"].get<std::string>().substr(0, 10), "2199-01-01") << dashboard.body;
  EXPECT_EQ(s.Get("/v1/reports/dashboard?from=1700-01-01&to=1700-12-31").status, 200);
  auto received = s.server().PatchJ("/v1/purchases/" + pending + "/status",
                                    {{"status", "received"}, {"receivedAt", "2199-12-31T00:00:00Z"}}, s.owner);
  ASSERT_EQ(received.status, 200) << received.body;
}

// Rows stored before amounts were bounded can add up past 64 bits: every report over them
// answers, with its figures or with a refusal in words, never 500.
TEST(StoredTotalsTest, NoReportFailsOverTotalsPastSixtyFourBits) {
  SalesShop s;
  s.NoTax();
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string beans = s.Product("Beans", 300, {{"inventoryMode", "track"}});
  const std::string tea = s.Product("Tea", 300);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  for (int i = 0; i < 2; ++i) {
    s.Create(SalesShop::OrderBody(shift, {{tea, 1}}, Json::array({{{"amount", 300}, {"paymentMethod", "cash"}}})));
    Purchase(s, "PO-" + std::to_string(i), beans, "received");
    ASSERT_EQ(s.Post("/v1/expenses", {{"shiftId", shift}, {"category", "Supplies"}, {"description", "Milk"}, {"amount", 5}})
                  .status,
              201);
  }
  const std::string today = s.Get("/v1/reports/daily").json()["data"]["businessDate"];
  const int64_t half = int64_t{1} << 62;  // two of them pass int64
  for (const char* sql : {
           "UPDATE purchases SET subtotal = ?1, tax_amount = 0, total_amount = ?1",
           "UPDATE purchase_items SET unit_price = ?1, total = ?1",
           "UPDATE orders SET grand_total = ?1, subtotal_amount = ?1, net_total_amount = ?1, paid_amount = ?1",
           "UPDATE order_items SET price = ?1, sale_price = ?1, total = ?1",
           "UPDATE payments SET amount = ?1",
           "UPDATE expenses SET amount = ?1",
           "UPDATE cash_movements SET amount = ?1",
       })
    s.db->Exec(sql, {half});
  const std::string month = today.substr(0, 7);
  const std::string from = today, to = today;
  const std::string start = httplib::detail::encode_query_param(today + "T00:00:00Z");
  const std::string end = httplib::detail::encode_query_param(today + "T23:59:59Z");
  const std::string startWide = httplib::detail::encode_query_param(month + "-01T00:00:00Z");
  const std::vector<std::string> reports = {
      "/v1/reports/reconciliation?startDate=" + startWide + "&endDate=" + end,
      "/v1/reports/vat?startDate=" + start + "&endDate=" + end,
      "/v1/reports/vat?year=" + today.substr(0, 4) + "&month=" + std::to_string(std::stoi(today.substr(5, 2))),
      "/v1/reports/dashboard?from=" + from + "&to=" + to,
      "/v1/reports/profit-loss?from=" + from + "&to=" + to,
      "/v1/reports/daily?date=" + today,
      "/v1/reports/shift?date=" + today,
      "/v1/reports/shift-expenses?date=" + today,
      "/v1/reports/weekly/current-user",
      "/v1/reports/monthly?month=" + month,
      "/v1/reports/monthly/weeks?month=" + month,
      "/v1/reports/products?month=" + month,
      "/v1/reports/products/" + tea + "/stats",
      "/v1/reports/stock",
      "/v1/expenses/report",
      "/v1/shifts/" + shift,
      "/v1/shifts",
  };
  for (const auto& path : reports) {
    auto r = s.Get(path);
    EXPECT_NE(r.status, 500) << path << ": " << r.body;
    if (r.status != 200) {
      EXPECT_EQ(r.status, 400) << path << ": " << r.body;
      EXPECT_FALSE(ErrorText(r).empty()) << path;
    }
  }
  EXPECT_EQ(s.server().Stderr().find("internal error"), std::string::npos) << s.server().Stderr();
}

}  // namespace
}  // namespace pos::test
