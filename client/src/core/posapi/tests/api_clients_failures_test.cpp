// API clients over a stand-in server: how each kind of answer reaches the
// caller (the server's message, no answer, the one renewal after a 401), and
// the clients whose server routes are being built (customers, reports) against
// the answers their routes give.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include "fake_http_server.h"
#include "posapi/app_cache.h"
#include "posapi/local_reports.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_customers.h"
#include "posapi/pos_kitchen_callerid.h"
#include "posapi/pos_online_orders.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "services/server_connection.h"
#include "service/customers/customer_refusals.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// Both expiries lie well ahead, so neither token runs out by the clock during a test. The tests
// that look at the authorization header know this session by its token "a1".
AuthSession signedIn(const QString& access = "a1") {
  AuthSession s;
  s.accessToken = access;
  s.refreshToken = "r1";
  s.accessExpiry = QDateTime::currentDateTime().addSecs(900);
  s.refreshExpiry = QDateTime::currentDateTime().addDays(1);
  s.staff.id = "s1";
  s.staff.name = "Ann";
  return s;
}

// The body of a successful renewal. The caller picks the new access token so that its handler can
// recognise it in the next request. The access expiry is taken from the current time in UTC, which
// makes ISODate end in "Z"; a fixed one would lapse some day.
QByteArray refreshedTokens(const QByteArray& access) {
  const QByteArray at = QDateTime::currentDateTimeUtc().addSecs(900).toString(Qt::ISODate).toLatin1();
  return R"({"success":true,"data":{"accessToken":")" + access + R"(","refreshToken":"r2","accessExpiresAt":")" + at +
         R"(","refreshExpiresAt":"2099-01-01T00:00:00Z","staff":{"id":"s1","name":"Ann","role":"owner"}}})";
}

// A fresh fixture is built for each test, with its own server and signed-in connection. `handler`
// is declared before `server` because the server's callback calls it: members are destroyed in
// reverse order, so the server goes first. A test must set `handler`, directly or through
// answer(), before its first request, since calling an empty std::function throws.
class StandIn : public ::testing::Test {
 protected:
  TempAppData app;
  std::function<FakeResponse(const FakeRequest&)> handler;
  FakeHttpServer server{[this](const FakeRequest& r) { return handler(r); }};
  ServerConnection connection;
  ApiTransport& transport = connection.transport;
  void SetUp() override {
    useServerPort(server.port());
    connection.auth.persistSession(signedIn());
  }
  // Gives this answer to every path until the handler is replaced. Status and body are captured by
  // value because the handler runs later, when the caller's temporaries are gone.
  void answer(int status, const QByteArray& body) {
    handler = [status, body](const FakeRequest&) { return FakeResponse::json(status, body); };
  }
  // The last request's path and query, or empty if none came. It reflects the final request only,
  // so a call that sends several hides the earlier ones.
  QByteArray lastTarget() const { return server.requests().isEmpty() ? QByteArray() : server.requests().last().target; }
};

// Returns a copy of the exception so that a test can look at its message, code and status. An
// exception of another type is not caught here and fails the test. If nothing is raised, the
// failure is recorded and an E with an empty message is returned, so the test goes on; E must be
// constructible from a QString.
template <class E, class F>
E thrown(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing was raised";
  return E(QString());
}

}  // namespace

TEST_F(StandIn, RefusalsCarryTheServerMessageAndStatus) {
  struct Case {
    int status;
    const char* body;
    const char* message;
    const char* code;
  };
  // Where the message comes from: the server's own text if there is one, else the client's
  // sentence for the operation ("Voiding order failed" for a bare success:false). A code the
  // server did not send reads as empty.
  const Case cases[] = {
      {403, R"({"success":false,"error":{"message":"Permission denied","code":"forbidden"}})", "Permission denied",
       "forbidden"},
      {404, R"({"success":false,"error":{"message":"Order not found"}})", "Order not found", ""},
      {409, R"({"success":false,"error":{"message":"Order changed; reload it","code":"revision_conflict"}})",
       "Order changed; reload it", "revision_conflict"},
      {409, R"({"success":false})", "Voiding order failed", ""},
      {502, "Bad gateway", "Bad gateway", ""},  // not JSON: the transport's failure map
  };
  PosOrders orders(transport);
  for (const auto& c : cases) {
    answer(c.status, c.body);
    const auto e = thrown<PosApiException>([&] { await(orders.voidOrder("o1", {}, "k1")); });
    EXPECT_EQ(e.message(), c.message) << c.status;
    EXPECT_EQ(e.code(), c.code) << c.status;
    // A refusal is still an answer, which is what sets it apart from a dead connection.
    EXPECT_TRUE(e.answered());
  }
  // The status must survive even when the body could not be read as JSON.
  answer(502, "Bad gateway");
  EXPECT_EQ(thrown<PosApiException>([&] { await(orders.voidOrder("o1", {}, "k1")); }).status(), 502);
}

TEST_F(StandIn, NoAnswerIsNotAnEmptyList) {
  useServerPort(freePort());  // nobody listens there
  PosOrders orders(transport);
  PosProducts products(transport);
  PosCategories categories(transport);
  PosCustomers customers(transport);
  // The orders list degrades to empty as the screens expect, but catalogue and
  // customer lists raise so that no cache stores "no answer" as "no data".
  EXPECT_TRUE(await(orders.getAllOrders()).isEmpty());
  EXPECT_FALSE(thrown<CatalogueApiException>([&] { await(products.getAllProducts()); }).answered());
  EXPECT_FALSE(thrown<CatalogueApiException>([&] { await(categories.getAllCategories()); }).answered());
  EXPECT_FALSE(thrown<CustomerApiException>([&] { await(customers.getAllCustomers()); }).answered());
  // With no server text to show, the exception carries the client's own sentence for each call.
  // The paged orders call raises, unlike getAllOrders above.
  EXPECT_EQ(thrown<PosApiException>([&] { await(orders.createOrder({})); }).message(), "Order creation failed");
  EXPECT_EQ(thrown<PosApiException>([&] { await(orders.getOrdersPage({}, 1, 20)); }).message(),
            "Unable to load orders. Please try again.");

  int loads = 0;
  bool fail = false;
  // The loader counts its calls and fails on demand. It is a coroutine, so the throw reaches
  // whoever awaits the load. `fail` is captured by reference and read when the load runs, so
  // flipping it between two calls changes the outcome.
  AppCacheService cache({.products = [&](std::optional<QString>) -> Task<QList<POSProduct>> {
                          ++loads;
                          if (fail) throw CatalogueApiException(QStringLiteral("down"), ApiReply{});
                          POSProduct p;
                          p.name = "Tea";
                          co_return QList<POSProduct>{p};
                        }},
                        [] { return qint64(0); });
  fail = true;
  EXPECT_THROW(await(cache.getProducts()), CatalogueApiException);
  fail = false;
  EXPECT_EQ(await(cache.getProducts()).size(), 1);  // the failure was not stored
  // Two loads for two calls: the second one went back to the loader instead of replaying the
  // failure.
  EXPECT_EQ(loads, 2);
}

TEST_F(StandIn, OneRenewalAfterUnauthorised) {
  // Only the renewed token opens the customer list. The expected path is: list with "a1" gets 401,
  // the refresh hands out "a2", and the list is asked for again with "a2". /v1/auth/me answers 401
  // as well, so a look at the session there also finds "a1" refused.
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/auth/me") return FakeResponse::json(401, R"({"success":false})");
    if (r.path() == "/v1/auth/refresh") return FakeResponse::json(200, refreshedTokens("a2"));
    if (r.headers.value("authorization") == "Bearer a2")
      return FakeResponse::json(200, R"({"success":true,"data":[{"id":"c1","name":"Ann","balance":-500}]})");
    return FakeResponse::json(401, R"({"success":false,"error":{"message":"Invalid token"}})");
  };
  PosCustomers customers(transport);
  const auto list = await(customers.getAllCustomers());
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].creditBalance, -500);
  // The first try and one repeat. A third request, or a second refresh below, would mean that the
  // client keeps renewing.
  EXPECT_EQ(server.count("/v1/customers"), 2);
  EXPECT_EQ(server.count("/v1/auth/refresh"), 1);
}

TEST_F(StandIn, CustomersPagesWalletAndImport) {
  // Counts customer invalidations only. The count runs through the whole test: 0 after a refused
  // write, 1 after the balance change, 2 after the import.
  struct Counting : CacheInvalidation {
    int customers = 0;
    void invalidateProducts() override {}
    void invalidateCategories() override {}
    void invalidateCustomers() override { ++customers; }
    void invalidateOrderStats() override {}
  } caches;
  QList<POSCustomer> all;
  for (int i = 1; i <= 45; ++i) {
    POSCustomer c;
    c.id = QString::number(i);
    c.fullName = QStringLiteral("Customer %1").arg(i);
    // Splits the 45 customers evenly: multiples of 3 owe 100, remainder 1 has a zero balance,
    // remainder 2 has 100 in credit. That makes 15 of each.
    c.creditBalance = i % 3 == 0 ? -100 : (i % 3 == 1 ? 0 : 100);
    all.append(c);
  }
  // The last argument supplies the full list from which a page is cut when the server has no paged
  // route. It holds `all` by reference, so `all` must outlive the client.
  PosCustomers customers(transport, &caches, [&]() -> Task<QList<POSCustomer>> { co_return all; });

  // A server without the paged route answers "Customer not found": the page is made locally.
  answer(404, R"({"success":false,"error":{"message":"Customer not found"}})");
  // "outstanding" keeps the negative balances, 45 / 3 = 15, and `total` counts all the matches
  // although the page holds at most 10. The search text is only blanks, so no search parameter may
  // be sent.
  const auto owing = await(customers.getCustomerPage(1, 10, "  ", std::nullopt, QStringLiteral("outstanding")));
  EXPECT_EQ(owing.total, 15);
  for (const auto& c : owing.items) EXPECT_LT(c.creditBalance, 0);
  EXPECT_FALSE(lastTarget().contains("search"));
  // Pages count from 1: page 2 of 20 skips 20 customers and starts at number 21, while the total
  // stays 45.
  const auto second = await(customers.getCustomerPage(2, 20, QString(), std::nullopt, std::nullopt));
  EXPECT_EQ(second.total, 45);
  ASSERT_EQ(second.items.size(), 20);
  EXPECT_EQ(second.items.first().fullName, "Customer 21");

  // Once the route answers, the server's total is taken as it stands: 31, though only one item
  // came along.
  answer(200, R"({"success":true,"data":{"items":[{"id":"c1","name":"Ann"}],"total":31,"page":2,"pageSize":30}})");
  const auto served =
      await(customers.getCustomerPage(2, 30, "ann", QStringLiteral("business"), QStringLiteral("credit")));
  EXPECT_EQ(served.total, 31);
  EXPECT_EQ(lastTarget(), "/v1/customers/page?page=2&pageSize=30&search=ann&type=business&balance=credit");

  // The refusal is built from the service's own constants while the expected sentence is spelled
  // out, so changing a constant in a way that alters what the user reads fails here.
  answer(400, QJsonDocument(QJsonObject{{"success", false},
                                        {"error", QJsonObject{{"message", pos::service::customer_refusals::kPhoneTaken},
                                                              {"code", pos::service::customer_refusals::kPhoneTakenCode}}}})
                  .toJson());
  EXPECT_EQ(thrown<CustomerApiException>([&] { await(customers.addCustomer({})); }).message(),
            "This phone number is already used by another customer.");
  EXPECT_EQ(caches.customers, 0);

  // An amount of 0 is refused in the client. The unchanged request count proves it, since the
  // handler would still have answered with the phone refusal.
  const int before = server.requests().size();
  EXPECT_EQ(thrown<CustomerApiException>([&] { await(customers.adjustBalance("c1", 0, true, "k")); }).message(),
            "Enter a positive amount.");
  EXPECT_EQ(server.requests().size(), before);  // nothing sent
  answer(200, R"({"success":true,"data":{"id":"c1","name":"Ann","balance":700}})");
  EXPECT_EQ(await(customers.adjustBalance("c1", 700, false, "intent-1")).creditBalance, 700);
  // The caller's key goes out unchanged in the body, and the `false` argument becomes the type
  // "credit".
  EXPECT_TRUE(server.requests().last().body.contains("\"idempotencyKey\":\"intent-1\""));
  EXPECT_TRUE(server.requests().last().body.contains("\"type\":\"credit\""));
  EXPECT_EQ(caches.customers, 1);

  // Two errors are listed, but the second has no row number and is dropped, so one remains
  // although `failed` says 2.
  answer(
      200,
      R"({"success":true,"data":{"success":2,"failed":2,"errors":[{"row":3,"message":"bad phone"},{"message":"x"}]}})");
  QTemporaryFile sheet;
  ASSERT_TRUE(sheet.open());
  sheet.write("x");
  // The import opens the file by its name, so the bytes must have left QTemporaryFile's buffer by
  // then. `sheet` must also stay in scope until the import is done, because its destructor removes
  // the file.
  sheet.flush();
  const auto imported = await(customers.importCustomers(sheet.fileName()));
  EXPECT_EQ(imported.success, 2);
  ASSERT_EQ(imported.errors.size(), 1);
  EXPECT_EQ(imported.errors[0].row, 3);
  EXPECT_EQ(caches.customers, 2);
}

TEST_F(StandIn, CustomerOrdersFallBackToTheFullList) {
  // Refuses the paged route and serves the full list of orders, which mixes two customers; the
  // client has to filter, sort and cut the page itself.
  handler = [](const FakeRequest& r) {
    if (r.path().endsWith("/page"))
      return FakeResponse::json(404, R"({"success":false,"error":{"message":"Cannot GET"}})");
    return FakeResponse::json(200, R"({"success":true,"data":[
        {"id":"a","customerId":"c1","createdAt":"2025-03-01T10:00:00Z","grandTotal":100},
        {"id":"b","customerId":"c1","createdAt":"2025-03-01T10:00:00Z","grandTotal":200},
        {"id":"c","customerId":"c2","createdAt":"2025-03-02T10:00:00Z","grandTotal":300},
        {"id":"d","customerId":"c1","createdAt":"2025-03-05T10:00:00Z","grandTotal":400}]})");
  };
  CustomerOrdersApi api(transport);
  const auto first = await(api.loadPage("c1", 1, 2));
  // a, b and d belong to c1, and c is filtered out. Newest first gives d, b, a, of which a page of
  // 2 shows d and b.
  EXPECT_EQ(first.total, 3);
  ASSERT_EQ(first.items.size(), 2);
  EXPECT_EQ(first.items[0].id, "d");
  EXPECT_EQ(first.items[1].id, "b");  // equal times: the greater id first
  const int requests = server.requests().size();
  // The range starts at midnight on 1 March and ends at the very moment of order d, so d falls out
  // and a and b remain. The same `api` object must serve both calls, since the list it loaded for
  // the first answers the second.
  const auto march1 = await(api.loadPage("c1", 1, 10, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC),
                                         QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC)));
  EXPECT_EQ(march1.total, 2);                     // `to` is excluded
  EXPECT_EQ(server.requests().size(), requests);  // answered from the loaded list
}

TEST_F(StandIn, ReportsQueriesAndRefusals) {
  PosReports reports(transport);
  answer(200, R"({"success":true,"data":{"totals":{"netSales":10}}})");
  // An end date without a start date does not make a range: the query falls back to range=all and
  // 5 March is dropped. The space in the id has to be escaped, as it is part of the path.
  await(reports.getProductStats("p 1", std::nullopt, QDate(2025, 3, 5)));
  EXPECT_EQ(lastTarget(), "/v1/reports/products/p%201/stats?range=all");
  await(reports.getProductStats("p1", QDate(2025, 3, 5), QDate(2025, 3, 9)));
  EXPECT_EQ(lastTarget(), "/v1/reports/products/p1/stats?from=2025-03-05&to=2025-03-09");
  answer(200, R"({"success":true,"data":{"salesAmount":1000,"salesVAT":50,"netSalesAmount":900}})");
  const auto vat = await(reports.getMonthlyVATReport(2025, 3));
  EXPECT_EQ(lastTarget(), "/v1/reports/vat?year=2025&month=3");
  EXPECT_EQ(vat.salesVAT, 50);

  struct Case {
    int status;
    const char* body;
    const char* message;
  };
  // The message is looked for under `error` and then at the top level. A 200 is not enough for
  // success: null or a list in place of the data object raises with the report's own sentence.
  const Case cases[] = {
      {403, R"({"success":false,"error":{"message":"forbidden"}})", "forbidden"},
      {400, R"({"success":false,"message":"days out of range"})", "days out of range"},
      {200, R"({"success":true,"data":null})", "Unable to load the stock report. Try again."},
      {200, R"({"success":true,"data":[1]})", "Unable to load the stock report. Try again."},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    EXPECT_EQ(thrown<PosReportsException>([&] { await(reports.getStockReport(5, 1)); }).message(), c.message) << c.body;
  }
  // A number sent as text is not converted. It raises the format error, a different type from a
  // refusal, so a caller that handles only PosReportsException will not catch it.
  answer(200, R"({"success":true,"data":{"coverDays":"14"}})");
  EXPECT_THROW(await(reports.getStockReport()), RecordFormatError);
  useServerPort(freePort());
  const auto e =
      thrown<PosReportsException>([&] { await(reports.getSalesDashboard(QDate(2025, 3, 1), QDate(2025, 3, 31))); });
  EXPECT_EQ(e.message(), "Unable to load the sales dashboard. Try again.");
  EXPECT_FALSE(e.answered());
}

TEST_F(StandIn, VatFallsBackToLocalFigures) {
  // Only the VAT route is missing, so the figures must come from the orders. The first order gives
  // 1 x 1000 in sales and 50 in tax; counting the voided one would double both. The times have no
  // offset but lie mid-month, so no time zone can move them out of March.
  handler = [](const FakeRequest& r) {
    if (r.path() == "/v1/reports/vat")
      return FakeResponse::json(404, R"({"success":false,"error":{"message":"Not found"}})");
    return FakeResponse::json(200, R"({"success":true,"data":[
        {"createdAt":"2025-03-10T12:00:00","items":[{"quantity":1,"price":1000,"unitTax":50,
          "taxLines":[{"taxName":"VAT","rate":5,"amount":50}]}]},
        {"createdAt":"2025-03-11T12:00:00","status":"voided","items":[{"quantity":1,"price":1000,"unitTax":50}]}]})");
  };
  PosReports reports(transport);
  PosOrders orders(transport);
  // No purchases are supplied, so only the sales side has figures.
  VATCalculations vat(reports, orders, []() -> Task<QList<Purchase>> { co_return QList<Purchase>(); });
  const auto d = await(vat.getMonthlyVATReport(2025, 3));
  EXPECT_TRUE(d.computedLocally);
  EXPECT_EQ(d.salesVAT, 50);
  EXPECT_EQ(d.salesAmount, 1000);
  // The orders of the half-open month were asked for, in UTC with its "Z" (the server
  // ignores a time without an offset and would answer with every order).
  const auto at = [](QDate day) {
    return QDateTime(day, QTime(0, 0)).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz").replace(":", "%3A") + "Z";
  };
  EXPECT_TRUE(lastTarget().startsWith(
      ("/v1/orders?startDate=" + at(QDate(2025, 3, 1)) + "&endDate=" + at(QDate(2025, 4, 1))).toUtf8()))
      << lastTarget().toStdString();
}

TEST_F(StandIn, CallerIdFeedAndAssignment) {
  PosCallerId callerId(transport);
  // This answer has no `success` key and is still accepted; the feed is judged by its data.
  answer(200, R"({"data":{"cursor":12,"calls":[{"id":3,"occurredAt":"2025-03-01T10:00:00Z","phone":"+97150"}]}})");
  const auto changes = await(callerId.changes(9));
  EXPECT_EQ(changes.cursor, 12);
  EXPECT_EQ(changes.calls.size(), 1);
  EXPECT_EQ(lastTarget(), "/v1/caller-id/calls?after=9&limit=50");
  // History uses the same route as the changes but sends no `after`.
  await(callerId.history());
  EXPECT_EQ(lastTarget(), "/v1/caller-id/calls?limit=50");
  // A cursor must be a number: "12" as text raises instead of being converted. A 404 on the feed
  // below ends in the same format error, not in PosCallerIdException.
  answer(200, R"({"success":true,"data":{"cursor":"12","lastCallId":3}})");
  EXPECT_THROW(await(callerId.baseline()), RecordFormatError);
  answer(404, R"({"success":false,"error":{"message":"Not found"}})");
  EXPECT_THROW(await(callerId.changes(1)), RecordFormatError);

  struct Case {
    const char* body;
    const char* message;  // nullptr: linked
  };
  // An assignment counts only if the answer names the customer that was asked for. The second case
  // says success but returns c2 for c1, so it is treated as not saved. The third gets its own
  // sentence, chosen from the server's message.
  const Case cases[] = {
      {R"({"success":true,"data":{"call":{"id":3,"occurredAt":"2025-03-01T10:00:00Z","matchStatus":"matched","customerId":"c1"},
          "customer":{"id":"c1","name":"Ann"}}})",
       nullptr},
      {R"({"success":true,"data":{"call":{"id":3,"occurredAt":"2025-03-01T10:00:00Z","matchStatus":"matched","customerId":"c1"},
          "customer":{"id":"c2","name":"Bo"}}})",
       "Could not save this number. Check the POS connection and try again."},
      {R"({"success":false,"error":{"message":"phone already linked to another customer"}})",
       "This number is already linked to another customer."},
  };
  for (const auto& c : cases) {
    // The status is 200 for the refusal too, so the client must go by the body.
    answer(200, c.body);
    if (!c.message) {
      EXPECT_EQ(await(callerId.assignCustomer(3, "c1")).customer.fullName, "Ann");
    } else {
      EXPECT_EQ(thrown<PosCallerIdException>([&] { await(callerId.assignCustomer(3, "c1")); }).message(), c.message);
    }
  }
}

TEST_F(StandIn, KitchenJobsOfAttention) {
  // "attention" covers two server states, unknown and failed, whose answers are merged here. Any
  // other query gets an empty list and adds nothing to the result.
  handler = [](const FakeRequest& r) {
    if (r.target.contains("status=unknown"))
      return FakeResponse::json(200, R"({"success":true,"data":[{"id":"u","createdAt":"2025-03-01T10:00:00Z"}]})");
    if (r.target.contains("status=failed"))
      return FakeResponse::json(200, R"({"success":true,"data":[{"id":"f","createdAt":"2025-03-02T10:00:00Z"},7]})");
    return FakeResponse::json(200, R"({"success":true,"data":[]})");
  };
  KitchenApi kitchen(transport);
  const auto jobs = await(kitchen.jobs("attention"));
  // The stray 7 is not an object and is dropped, which leaves two jobs. They are sorted newest
  // first across both answers: f of 2 March before u of 1 March.
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].value("id"), "f");
  await(kitchen.jobs("all"));
  EXPECT_EQ(lastTarget(), "/v1/kot/jobs?limit=500");
}

TEST_F(StandIn, OnlineOrderAcceptWithChangedPrice) {
  QList<QByteArray> seen;
  // Records the order of the calls, which is the point of this test. The till prices the order at
  // 2100 while the customer was shown 2000, so accepting it has to fail after the till's order
  // already exists.
  handler = [&](const FakeRequest& r) {
    seen.append(r.method + " " + r.path());
    if (r.path() == "/v1/orders")
      return FakeResponse::json(201, R"({"success":true,"data":{"id":"pos1","grandTotal":2100,"items":[]}})");
    if (r.path() == "/v1/orders/pos1/void")
      return FakeResponse::json(200, R"({"success":true,"data":{"id":"pos1","status":"voided"}})");
    return FakeResponse::json(200, R"({"success":true,"data":{"id":"w1","status":"x"}})");
  };
  PosOrders orders(transport);
  PosOnlineOrders online(transport, orders);
  const auto order = OnlineOrder::fromJson(QJsonObject{{"id", "w1"}, {"status", "pending"}, {"totalMinor", 2000}});
  // An empty second argument is refused before anything is sent, so the online order stays
  // untouched.
  EXPECT_EQ(thrown<PosApiException>([&] { await(online.accept(order, "", "sh")); }).message(),
            "Open a shift before accepting online orders");
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(thrown<PosApiException>([&] { await(online.accept(order, "s1", "sh")); }).message(),
            "Price changed. Ask the customer to place a new order.");
  // The online order is patched before the till's order is created. On the price difference that
  // order is voided first, and only then is the online order patched twice more.
  EXPECT_EQ(seen, (QList<QByteArray>{"PATCH /v1/online-orders/w1", "POST /v1/orders", "POST /v1/orders/pos1/void",
                                     "PATCH /v1/online-orders/w1", "PATCH /v1/online-orders/w1"}));
  // Request 2 is the void. Its key is derived from the online order's id, so voiding again for the
  // same order would send the same key.
  EXPECT_TRUE(server.requests()[2].body.contains("\"idempotencyKey\":\"online-price-w1\""));
}

TEST_F(StandIn, OnlineOrderStreamEvents) {
  // The token is checked here because the stream is handed its address and token directly instead
  // of going through the transport. The body mixes CRLF and LF line ends, and its second event is
  // cut off before the blank line that would complete it.
  handler = [](const FakeRequest& r) {
    if (r.headers.value("authorization") != "Bearer a1") return FakeResponse::json(401, "{}");
    return FakeResponse{200,
                        "event: order.updated\r\ndata: {\"orderId\":\"w1\",\"status\":\"ready\"}\r\n\r\ndata: {}\n",
                        "text/event-stream", 0};
  };
  OnlineOrderStream stream;
  QList<OnlineOrderStreamEvent> events;
  // Optional, so that "not finished yet" differs from "finished without an error", which arrives
  // as an empty text.
  std::optional<QString> ended;
  QObject::connect(&stream, &OnlineOrderStream::eventReceived,
                   [&](const OnlineOrderStreamEvent& e) { events.append(e); });
  QObject::connect(&stream, &OnlineOrderStream::finished, [&](const QString& error) { ended = error; });
  stream.start(server.base() + "/v1/online-orders/stream", "a1");
  ASSERT_TRUE(spinUntil([&] { return ended.has_value(); }, 20000));
  EXPECT_EQ(*ended, "");
  ASSERT_EQ(events.size(), 1);  // the last event lacks its blank line
  EXPECT_EQ(events[0].event, "order.updated");
  EXPECT_EQ(events[0].status, "ready");

  // A 200 alone does not open the stream: the content type must fit as well, or it finishes with
  // an error.
  answer(200, R"({"success":true})");  // JSON, not an event stream
  OnlineOrderStream refused;
  std::optional<QString> why;
  QObject::connect(&refused, &OnlineOrderStream::finished, [&](const QString& error) { why = error; });
  refused.start(server.base() + "/v1/online-orders/stream", "a1");
  ASSERT_TRUE(spinUntil([&] { return why.has_value(); }, 20000));
  EXPECT_EQ(*why, "Order updates are unavailable");
  OnlineOrderStream noSession;
  std::optional<QString> none;
  QObject::connect(&noSession, &OnlineOrderStream::finished, [&](const QString& error) { none = error; });
  // With no token the stream finishes inside start(): the result is checked without waiting for
  // events. A listener must therefore be connected before start() is called, or it misses the
  // signal.
  noSession.start(server.base() + "/v1/online-orders/stream", "");
  EXPECT_EQ(none, "POS session unavailable");
}
