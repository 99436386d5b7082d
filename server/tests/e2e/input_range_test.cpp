// What the server can hold: a date outside the years it reads is refused wherever a date is
// read, never wrapped into another century, and a report over stored amounts that add up past
// 64 bits refuses in words rather than failing.
#include <gtest/gtest.h>

#include <functional>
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

// Every field that takes a date refuses one that does not exist (30 February, 31 April, 29
// February of a common year, 24:00) with words naming the field, instead of rolling it over
// into the next day or month; a text that is no date at all is refused in the field's own words
// (or ignored, by the list filters and a purchase's creation time, which drop what they cannot
// read); the real days at the edge of a month and of a leap year are taken as they are.
TEST(DateRangeTest, DatesThatDoNotExistAreRefusedInEveryFieldThatTakesOne) {
  SalesShop s;
  ASSERT_EQ(s.Post("/v1/vendors", {{"id", "VEN"}, {"name", "Fresh Farms"}}).status, 201);
  const std::string beans = s.Product("Beans", 900, {{"inventoryMode", "track"}});
  int purchases = 0;
  const auto purchaseBody = [&](const char* key, const std::string& text) {
    Json b{{"purchaseNo", "PO-" + std::to_string(++purchases)},
           {"vendorId", "VEN"},
           {"status", "pending"},
           {"items", {{{"productId", beans}, {"quantity", 1}, {"unitPrice", 100}}}}};
    if (key) b[key] = text;
    return b;
  };
  const auto pending = [&] {
    auto r = s.Post("/v1/purchases", purchaseBody(nullptr, ""));
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  };
  const auto expense = [&](const char* key, const std::string& text) {
    return s.Post("/v1/expenses", {{"category", "Supplies"}, {"description", "Milk"}, {"amount", 500}, {key, text}});
  };
  const auto query = [&](const std::string& path, const std::string& text, const std::string& rest = "") {
    return s.Get(path + httplib::detail::encode_query_param(text) + rest);
  };
  // The other bound of a span: the same time for a real date (a span of one moment), any real
  // date for the others, which are refused before it is read.
  const auto same = [](const std::string& text) {
    const bool real = text.rfind("2024-02-29", 0) == 0 || text.rfind("2026-12-31", 0) == 0;
    return httplib::detail::encode_query_param(real ? text : "2026-01-01T00:00:00Z");
  };
  s.Customer("C1", 0);
  struct Field {
    const char* name;
    std::function<Reply(const std::string&)> send;
    const char* unreadable;  // the field's words for a text that is no time; nullptr: taken as absent
  };
  const Field fields[] = {
      {"expenseDate", [&](const std::string& t) { return expense("expenseDate", t); },
       "expenseDate must be a date and time such as 2025-03-14T09:05:00+03:00"},
      {"paidAt", [&](const std::string& t) { return expense("paidAt", t); },
       "paidAt must be a date and time such as 2025-03-14T09:05:00+03:00"},
      {"receivedAt", [&](const std::string& t) { return s.Post("/v1/purchases", purchaseBody("receivedAt", t)); },
       "receivedAt is not a valid time"},
      {"createdAt", [&](const std::string& t) { return s.Post("/v1/purchases", purchaseBody("createdAt", t)); },
       nullptr},
      {"receivedAt",
       [&](const std::string& t) { return s.Put("/v1/purchases/" + pending(), purchaseBody("receivedAt", t)); },
       "receivedAt is not a valid time"},
      {"receivedAt",
       [&](const std::string& t) {
         return s.Patch("/v1/purchases/" + pending() + "/status", {{"status", "received"}, {"receivedAt", t}});
       },
       "receivedAt is not a valid time"},
      {"startDate", [&](const std::string& t) { return query("/v1/orders?startDate=", t); }, nullptr},
      {"endDate", [&](const std::string& t) { return query("/v1/orders?endDate=", t); }, nullptr},
      {"from", [&](const std::string& t) { return query("/v1/orders/customer/C1/page?from=", t); },
       "Invalid from date"},
      {"to", [&](const std::string& t) { return query("/v1/orders/customer/C1/page?to=", t); }, "Invalid to date"},
      {"startDate", [&](const std::string& t) { return query("/v1/expenses?startDate=", t); }, nullptr},
      {"endDate", [&](const std::string& t) { return query("/v1/expenses/report?endDate=", t); }, nullptr},
      {"from",
       [&](const std::string& t) { return query("/v1/customers/credit-summary?from=", t, "&to=2199-01-01T00:00:00Z"); },
       "Invalid from time"},
      {"to",
       [&](const std::string& t) { return query("/v1/customers/credit-summary?to=", t, "&from=2000-01-01T00:00:00Z"); },
       "Invalid to time"},
      {"startDate", [&](const std::string& t) { return query("/v1/reports/vat?startDate=", t, "&endDate=" + same(t)); },
       "invalid startDate"},
      {"endDate", [&](const std::string& t) { return query("/v1/reports/vat?endDate=", t, "&startDate=" + same(t)); },
       "invalid endDate"},
      {"startDate",
       [&](const std::string& t) { return query("/v1/reports/reconciliation?startDate=", t, "&endDate=" + same(t)); },
       "startDate must be a date and time with a zone offset (RFC 3339)"},
      {"endDate",
       [&](const std::string& t) { return query("/v1/reports/reconciliation?endDate=", t, "&startDate=" + same(t)); },
       "endDate must be a date and time with a zone offset (RFC 3339)"},
  };
  const char* noSuchTimes[] = {"2026-02-30T00:00:00Z", "2026-04-31T10:00:00+04:00", "2025-02-29T00:00:00Z",
                               "2026-06-30T24:00:00Z"};
  const char* unreadable[] = {"garbage", "2026-02-3T00:00:00Z"};
  const char* real[] = {"2024-02-29T00:00:00Z", "2026-12-31T23:59:59+04:00"};
  for (const auto& f : fields) {
    for (const char* text : noSuchTimes) {
      SCOPED_TRACE(std::string(f.name) + " = " + text);
      auto r = f.send(text);
      EXPECT_EQ(r.status, 400) << r.body;
      EXPECT_EQ(ErrorText(r), std::string(f.name) + " names a date or time that does not exist");
    }
    for (const char* text : unreadable) {
      SCOPED_TRACE(std::string(f.name) + " = " + text);
      auto r = f.send(text);
      if (f.unreadable) {
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(ErrorText(r), f.unreadable);
      } else {
        EXPECT_TRUE(r.status == 200 || r.status == 201) << r.body;
      }
    }
    for (const char* text : real) {
      SCOPED_TRACE(std::string(f.name) + " = " + text);
      auto r = f.send(text);
      EXPECT_TRUE(r.status == 200 || r.status == 201) << r.body;
    }
  }
  // The dates a report takes by the day say so in their own words.
  const std::pair<const char*, const char*> days[] = {
      {"/v1/reports/daily?date=2026-02-30", "invalid date"},
      {"/v1/reports/daily?date=2025-02-29", "invalid date"},
      {"/v1/reports/dashboard?from=2026-04-31&to=2026-05-01", "from must be a date (YYYY-MM-DD)"},
      {"/v1/reports/dashboard?from=2026-04-01&to=2026-04-31", "to must be a date (YYYY-MM-DD)"},
  };
  for (const auto& [path, words] : days) {
    SCOPED_TRACE(path);
    auto r = s.Get(path);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(ErrorText(r), words);
  }
  EXPECT_EQ(s.Get("/v1/reports/daily?date=2024-02-29").status, 200);

  // What was taken is stored as given: the leap day is the leap day.
  auto leap = expense("expenseDate", "2024-02-29T12:00:00Z");
  ASSERT_EQ(leap.status, 201) << leap.body;
  EXPECT_EQ(*ParseTime(leap.json()["data"]["expenseDate"].get<std::string>()), *ParseTime("2024-02-29T12:00:00Z"));
  auto received = s.Post("/v1/purchases", purchaseBody("receivedAt", "2024-02-29T12:00:00Z"));
  ASSERT_EQ(received.status, 201) << received.body;
  EXPECT_EQ(*ParseTime(received.json()["data"]["receivedAt"].get<std::string>()), *ParseTime("2024-02-29T12:00:00Z"));
  // Nothing refused was stored: one expense per real date of the two expense fields, and the
  // leap day above.
  EXPECT_EQ(s.Count("SELECT COUNT(*) FROM expenses"), 2 * 2 + 1);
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
