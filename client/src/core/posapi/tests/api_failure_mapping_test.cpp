// Every API client's answer to each kind of reply, over the scripted fake
// transport: refusals (403, 404, 409) carry the server's message and code, a
// missing answer or a time-out is told apart from a refusal, and a failed list
// is never taken for an empty one.
#include <gtest/gtest.h>

#include "fake_transport.h"
#include "posapi/dining_store.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_customers.h"
#include "posapi/pos_expenses.h"
#include "posapi/pos_kitchen_callerid.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "posapi/purchasing_store.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// What a call ended in, flattened so that one set of checks fits every client. The defaults
// describe a call that returned normally.
struct Outcome {
  bool raised = false;
  QString message;
  QString code;
  bool answered = true;
};

// Runs the call and turns its exception into an Outcome. A ClientError brings only a message, so
// its code is left empty and answered is set to true. Other exceptions pass through and fail the
// test.
template <class F>
Outcome outcomeOf(F&& call) {
  try {
    call();
  } catch (const ApiException& e) {
    return {true, e.message(), e.code(), e.answered()};
  } catch (const ClientError& e) {
    return {true, e.message(), QString(), true};
  }
  return {};
}

// A scripted reply with what the caller must see for it. A null serverMessage means that no server
// text exists, so the operation's own sentence is expected.
struct ReplyCase {
  const char* name;
  FakeReply reply;
  bool answered;
  const char* serverMessage;  // nullptr: the client's own sentence
  const char* code;
};

// The 404 row is scripted without a code and expects an empty one, so a client may not invent a
// code. The last two rows differ from the refusals in having answered false.
const ReplyCase kReplies[] = {
    {"403", FakeReply::error(403, "Permission denied", "forbidden"), true, "Permission denied", "forbidden"},
    {"404", FakeReply::error(404, "Not found here"), true, "Not found here", ""},
    {"409", FakeReply::error(409, "Changed meanwhile", "conflict"), true, "Changed meanwhile", "conflict"},
    {"no answer", FakeReply::noAnswer(), false, nullptr, ""},
    {"time-out", FakeReply::timeOut(), false, nullptr, ""},
};

// One client operation: its method and path, the call, and its own sentence.
struct Operation {
  // Method and path must match what the client really sends, since the fake finds its scripted
  // reply by them.
  const char* method;
  const char* path;
  // Takes the transport as an argument so that each combination can run on a fake of its own.
  std::function<void(FakeTransport&)> call;
  const char* ownMessage;
};

}  // namespace

// Crosses 12 operations with 5 replies, 60 combinations in all. A new client call is covered by
// adding one row to the table.
TEST(ApiFailureMapping, EveryClientEveryReply) {
  TempAppData app;
  const Operation operations[] = {
      {"POST", "orders", [](FakeTransport& t) { await(PosOrders(t).createOrder({})); }, "Order creation failed"},
      {"POST", "orders/o1/refunds", [](FakeTransport& t) { await(PosOrders(t).refundOrder("o1", {}, "k")); },
       "Refund failed"},
      {"POST", "orders/o1/payments", [](FakeTransport& t) { await(PosOrders(t).addPayment("o1", {}, "k")); },
       "Adding payment failed"},
      {"POST", "customers", [](FakeTransport& t) { await(PosCustomers(t).addCustomer({})); },
       "Unable to add customer. Try again."},
      {"GET", "customers", [](FakeTransport& t) { await(PosCustomers(t).getAllCustomers()); },
       "Unable to load customers. Try again."},
      {"GET", "categories", [](FakeTransport& t) { await(PosCategories(t).getAllCategories()); },
       "Unable to load categories. Try again."},
      {"POST", "products/bulk/delete", [](FakeTransport& t) { await(PosProducts(t).deleteProducts({"p"})); },
       "Could not delete products"},
      {"POST", "expenses", [](FakeTransport& t) { await(PosExpenses(t).createExpense({})); }, "Creating expense failed"},
      {"GET", "reports/stock", [](FakeTransport& t) { await(PosReports(t).getStockReport()); },
       "Unable to load the stock report. Try again."},
      {"POST", "tables", [](FakeTransport& t) { await(PosTables(t).addTable({})); }, "Table creation failed"},
      {"GET", "vendors", [](FakeTransport& t) { await(PosVendors(t).getAllVendors()); }, "Fetching vendors failed"},
      {"GET", "kot/config", [](FakeTransport& t) { await(KitchenApi(t).get("kot/config")); },
       "Unable to reach the POS server. Try again."},
  };
  for (const auto& op : operations) {
    for (const auto& r : kReplies) {
      SCOPED_TRACE(std::string(op.method) + " " + op.path + ", " + r.name);
      // A new fake for each combination keeps scripted replies and recorded requests from leaking
      // into the next one; the request count of 1 below depends on that.
      FakeTransport t;
      t.on(op.method, op.path, r.reply);
      const Outcome o = outcomeOf([&] { op.call(t); });
      ASSERT_TRUE(o.raised);
      EXPECT_EQ(o.answered, r.answered);
      // For creating an order, the 403 must give "Permission denied", while a time-out must give
      // "Order creation failed".
      EXPECT_EQ(o.message, r.serverMessage ? QString::fromUtf8(r.serverMessage) : QString::fromUtf8(op.ownMessage));
      EXPECT_EQ(o.code, r.code);
      EXPECT_EQ(t.requests().size(), 1);  // refusals are never retried by the clients
    }
  }
}

// Single-record reads and the customer deletion report every kind of failure as none or false, so
// their callers cannot tell a refusal from a missing answer.
TEST(ApiFailureMapping, ReadsThatDegradeInsteadOfRaising) {
  for (const auto& r : kReplies) {
    SCOPED_TRACE(r.name);
    FakeTransport t;
    t.on("GET", "orders/o1", r.reply);
    t.on("GET", "customers/c1", r.reply);
    t.on("GET", "tables/t1", r.reply);
    t.on("GET", "tax-groups", r.reply);
    t.on("DELETE", "customers/c1", r.reply);
    EXPECT_FALSE(await(PosOrders(t).getOrder("o1")));
    EXPECT_FALSE(await(PosCustomers(t).getCustomer("c1")));
    EXPECT_FALSE(await(PosTables(t).getTable("t1")));
    EXPECT_FALSE(await(PosCustomers(t).deleteCustomer("c1")));
  }
  // The order lists keep the screens' empty-on-no-answer reading; a refusal still raises.
  FakeTransport t;
  t.on("GET", "orders", FakeReply::noAnswer());
  EXPECT_TRUE(await(PosOrders(t).getAllOrders()).isEmpty());
  // A separate fake, so the missing answer scripted above cannot be served to this request.
  FakeTransport refusing;
  refusing.on("GET", "orders", FakeReply::error(403, "Permission denied"));
  EXPECT_THROW(await(PosOrders(refusing).getAllOrders()), PosApiException);
}

// A failed load must raise and still leave the list that was there before, so a screen does not go
// blank on a lost connection.
TEST(ApiFailureMapping, StoresKeepTheirListsWhenALoadFails) {
  FakeTransport t;
  PosPurchases api(t);
  PurchaseDB purchases(api);
  Purchase kept = Purchase::create({}, "", "PO-1", "v", "V");
  // Fills the store directly, without a request, so the one purchase can only disappear through a
  // failed refresh.
  purchases.setPurchases({kept});
  for (const auto& r : kReplies) {
    t.on("GET", "purchases", r.reply);
    EXPECT_THROW(await(purchases.refresh()), PosApiException) << r.name;
    EXPECT_EQ(purchases.getAllPurchases().size(), 1) << r.name;
  }
  PosOrders orders(t);
  PosTables tablesApi(t);
  TableOrderDB open(orders);
  TableDB tables(tablesApi, open);
  RestaurantTable table;
  table.id = "t1";
  tables.setLists({table}, {});
  t.on("GET", "tables", FakeReply::timeOut());
  EXPECT_THROW(await(tables.refresh()), PosTablesException);
  EXPECT_EQ(tables.getAllTables().size(), 1);
  // A refused move is shown at once, then put back from the server before the error reaches the caller.
  FakeTransport moving;
  PosTables movingApi(moving);
  TableDB floor(movingApi, open);
  floor.setLists({table}, {});
  moving.on("PUT", "tables/t1", FakeReply::error(409, "Table moved elsewhere"));
  // The server's copy has posX 1, which differs from the 50 asked for below. Ending at 1 therefore
  // proves that the list was read again after the refusal and that the move was not just left in
  // place.
  RestaurantTable stored = table;
  stored.posX = 1;
  moving.on("GET", "tables", FakeReply::ok(QJsonArray{stored.toMap()}));
  // The reload reads the sections as well as the tables, so both need an answer.
  moving.on("GET", "tables/sections", FakeReply::ok(QJsonArray()));
  bool seenMoved = false;
  // Listens during the call, because the moved position exists only until the reload replaces it;
  // looking afterwards would show only the final state.
  QObject::connect(&floor, &TableDB::tablesChanged, [&] {
    if (floor.getTable("t1") && floor.getTable("t1")->posX == 50) seenMoved = true;
  });
  EXPECT_THROW(await(floor.updateTablePosition("t1", 50, 60)), PosTablesException);
  EXPECT_TRUE(seenMoved);
  EXPECT_EQ(floor.getTable("t1")->posX, 1);
}

TEST(ApiFailureMapping, RetriedIntentsKeepTheirKey) {
  FakeTransport t;
  // Replies scripted for the same method and path are served in order: the first attempt times out
  // and the second succeeds.
  t.on("POST", "orders/o1/refunds", FakeReply::timeOut());
  t.on("POST", "orders/o1/refunds", FakeReply::ok(QJsonObject{{"id", "o1"}}));
  PosOrders orders(t);
  IdempotencyKey intent;
  const QJsonObject input{{"mode", "amount_only"}, {"amount", 500}};
  EXPECT_THROW(await(orders.refundOrder("o1", input, intent.forInput(input))), PosApiException);
  // Asks for the key again with the same input, as a retry would. The time-out leaves open whether
  // the refund was taken, so the key has to stay the same for the server to recognise the repeat.
  await(orders.refundOrder("o1", input, intent.forInput(input)));
  const auto sent = t.requestsTo("POST", "orders/o1/refunds");
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].body->toObject().value("idempotencyKey"), sent[1].body->toObject().value("idempotencyKey"));
  // Another amount is another intent.
  const QJsonObject other{{"mode", "amount_only"}, {"amount", 600}};
  // Changing the amount from 500 to 600 must give a new key, or the new refund could be taken for
  // a repeat of the old one.
  EXPECT_NE(intent.forInput(other), sent[0].body->toObject().value("idempotencyKey").toString());
}
