// The API clients against the real server: one flow per resource (list,
// create, refusal) over the real transport and a signed-in staff session.
#include <gtest/gtest.h>

#include "posapi/dining_store.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_customers.h"
#include "posapi/pos_expenses.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "posapi/purchasing_store.h"
#include "services/auth_repository.h"
#include "services/pos_server_service.h"
#include "services/server_connection.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// One server, one signed-in session and one open shift serve the whole suite, so records written
// by one test stay for the next. Checks therefore look for their own ids, compare counts before
// and after, or accept any total above a minimum, and should not assume an empty shop.
class ApiAgainstServer : public ::testing::Test {
 protected:
  static inline std::unique_ptr<ServerProcess> shop;
  static inline std::unique_ptr<TempAppData> app;
  static inline QString shiftId;
  static inline QString staffId;
  static inline std::unique_ptr<ServerConnection> connection;

  // The order matters: the port is known only once the server object exists, and it is set before
  // the connection is built. The login comes before the shift is opened, because that request is
  // sent with authorisation by default and names the staff id.
  static void SetUpTestSuite() {
    app = std::make_unique<TempAppData>();
    shop = std::make_unique<ServerProcess>(demoAccount());
    useServerPort(shop->port());
    connection = std::make_unique<ServerConnection>();
    const AuthSession session = await(connection->auth.login("staff-owner", "1111"));
    staffId = session.staff.id;
    const Answer opened =
        await(connection->transport.post("shifts/open", QJsonObject{{"staffId", staffId}, {"openingCash", 0}}));
    // The id sits inside the envelope's data object. Orders, payments and voids in the tests send
    // it as their shiftId.
    shiftId = opened->toObject().value("data").toObject().value("id").toString();
  }
  // Explicit resets fix the order: the connection goes before the server it talks to, and the
  // temporary application data goes last, after the server.
  static void TearDownTestSuite() {
    connection.reset();
    shop.reset();
    app.reset();
  }
  // The API clients work through this reference, so they must not outlive the connection. Clients
  // made inside a test meet that, since the connection is reset only after the last test of the
  // suite.
  ApiTransport& transport() { return connection->transport; }
};

// Counts how often a client asks for each cache to be dropped. It is handed over as a plain
// pointer, so it has to live as long as the client using it. A client built without one reports
// nothing here.
struct CountingCaches : CacheInvalidation {
  int products = 0, categories = 0, customers = 0, orderStats = 0;
  void invalidateProducts() override { ++products; }
  void invalidateCategories() override { ++categories; }
  void invalidateCustomers() override { ++customers; }
  void invalidateOrderStats() override { ++orderStats; }
};

}  // namespace

// Follows a category and a product from creation to the list read back from the server, checking
// after each write that the matching cache was invalidated once.
TEST_F(ApiAgainstServer, CatalogueListCreateRefuse) {
  CountingCaches caches;
  PosCategories categories(transport(), &caches);
  PosProducts products(transport(), &caches);
  POSCategory drinks;
  drinks.name = "Cold drinks";
  const auto added = await(categories.addCategory(drinks));
  // Stops the test here, because the lines below dereference the returned category and its
  // optional id.
  ASSERT_TRUE(added);
  EXPECT_EQ(caches.categories, 1);
  const auto listed = await(categories.getAllCategories());
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const POSCategory& c) { return c.id == added->id; }));

  const Answer created =
      await(products.addProduct(QJsonObject{{"name", "Lemonade"}, {"price", 1250}, {"categoryId", *added->id}}));
  // An HTTP error status does not raise on this path, so the envelope's success flag has to be
  // read to tell a saved product from a refused one.
  ASSERT_TRUE(ApiReply::from(created).success);
  EXPECT_EQ(caches.products, 1);
  const auto all = await(products.getAllProducts());
  const auto it = std::find_if(all.begin(), all.end(), [](const POSProduct& p) { return p.name == "Lemonade"; });
  ASSERT_NE(it, all.end());
  // The price was sent on the product itself but is read back from its default variant: 1250 in,
  // sellingPrice 1250 out.
  EXPECT_EQ(it->defaultVariant()->sellingPrice, 1250);
  // The request named no licenseId, so this value was filled in on the way and is not an echo of
  // the input.
  EXPECT_EQ(it->licenseId, 1001);

  // Refusals: an unknown product reads as none; a bulk action on nothing raises the server's message.
  EXPECT_FALSE(await(products.getProduct("no-such-product")));
  EXPECT_THROW(await(products.deleteProducts({})), CatalogueApiException);
  // Any size passes; what this line tests is that the list loads without raising.
  EXPECT_GE(await(PosTaxes(transport()).listTaxGroups()).size(), 0);
}

// Walks one order through quote, creation, listing, payment, a repeated payment and a refused
// void. The number of cache invalidations is added up at the end.
TEST_F(ApiAgainstServer, OrdersCreatePayOnceAndRefuse) {
  CountingCaches caches;
  PosOrders orders(transport(), &caches);
  // Built without the counter, so creating the product adds nothing to the counts checked below.
  PosProducts products(transport());
  const Answer created = await(products.addProduct(QJsonObject{{"name", "Espresso"}, {"price", 900}}));
  const QString productId = ApiReply::from(created).data.toObject().value("id").toString();
  ASSERT_FALSE(productId.isEmpty());

  // The same body is quoted and then ordered, which is what makes the two grand totals comparable.
  const QJsonObject body{{"orderType", "in_shop"},
                         {"orderChannel", "pos"},
                         {"orderContext", "counter"},
                         {"shiftId", shiftId},
                         {"items", QJsonArray{QJsonObject{{"productId", productId}, {"quantity", 2}}}}};
  // A quote is not a write: orderStats is still 1 after both the quote and the creation.
  const OrderModel quoted = await(orders.quoteOrder(body));
  const OrderModel order = await(orders.createOrder(body));
  EXPECT_EQ(caches.orderStats, 1);
  EXPECT_EQ(order.grandTotal(), quoted.grandTotal());
  // Nothing has been paid yet, and this balance becomes the amount of the payment below.
  EXPECT_GT(order.balanceDue(), 0);
  // Two pieces of one product make one line with quantity 2, not two lines.
  EXPECT_EQ(order.items.size(), 1);

  const auto listed = await(orders.getAllOrders());
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const OrderModel& o) { return o.id == order.id; }));
  EXPECT_EQ(await(orders.getOrder(order.id))->id, order.id);
  EXPECT_FALSE(await(orders.getOrder("no-such-order")));
  const auto page = await(orders.getOrdersPage({}, 1, 10));
  EXPECT_GE(page.total, 1);

  // The same intent retried after a lost answer is taken once.
  IdempotencyKey intent;
  // Pays the whole balance, so a single accepted payment must bring balanceDue to 0.
  const QJsonObject payment{{"amount", order.balanceDue()}, {"paymentMethod", "cash"}, {"shiftId", shiftId}};
  const QString key = intent.forInput(payment);
  const OrderModel paid = await(orders.addPayment(order.id, payment, key));
  // The key is asked for again with equal input, and the same IdempotencyKey object gives the same
  // key. The server then answers with the order as already paid, so the number of payments does
  // not grow.
  const OrderModel again = await(orders.addPayment(order.id, payment, intent.forInput(payment)));
  EXPECT_EQ(paid.balanceDue(), 0);
  EXPECT_EQ(again.payments.size(), paid.payments.size());

  // A refusal carries the server's own message.
  try {
    // The void needs a key like other writes; a fresh object is enough because this request is not
    // repeated.
    await(orders.voidOrder("no-such-order", QJsonObject{{"reason", "test"}, {"shiftId", shiftId}},
                           IdempotencyKey().current()));
    FAIL() << "voiding an unknown order succeeded";
  } catch (const PosApiException& e) {
    // True means that the server replied and refused, as opposed to no answer arriving. In that
    // second case the message would be the client's own sentence, which the last check rules out.
    EXPECT_TRUE(e.answered());
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_NE(e.message(), "Voiding order failed");
  }
  // One for the creation, two for the two addPayment calls and one for the refused void make 4.
  // The quote and the reads add none.
  EXPECT_EQ(caches.orderStats, 4);  // every write, refused ones included
}

// A refund of many lines is previewed as the refund takes it: more order item ids than a
// request line holds still get the server's figures, the same as for a few.
TEST_F(ApiAgainstServer, ARefundOfManyLinesIsPreviewed) {
  PosOrders orders(transport());
  PosProducts products(transport());
  const Answer created = await(products.addProduct(QJsonObject{{"name", "Macaron"}, {"price", 100}}));
  const QString productId = ApiReply::from(created).data.toObject().value("id").toString();
  ASSERT_FALSE(productId.isEmpty());
  QJsonArray lines;
  // The same product is sent 400 times as separate lines, because the preview is addressed by
  // order item id and needs 400 different ones. The size check after payment confirms that the
  // lines were not merged.
  for (int i = 0; i < 400; ++i) lines.append(QJsonObject{{"productId", productId}, {"quantity", 1}});
  const OrderModel order = await(orders.createOrder(QJsonObject{{"orderType", "in_shop"},
                                                                {"orderChannel", "pos"},
                                                                {"orderContext", "counter"},
                                                                {"shiftId", shiftId},
                                                                {"items", lines}}));
  // The order is paid in full first, so that the refundable amount can be compared with the whole
  // grand total.
  const QJsonObject payment{{"amount", order.balanceDue()}, {"paymentMethod", "card"}, {"shiftId", shiftId}};
  const OrderModel paid = await(orders.addPayment(order.id, payment, IdempotencyKey().forInput(payment)));
  ASSERT_EQ(paid.balanceDue(), 0);
  ASSERT_EQ(paid.items.size(), 400);

  // A short list and the full one run through the same checks, so a difference caused by the
  // request's size would show in the second round.
  for (const int count : {2, 400}) {
    SCOPED_TRACE(count);
    QJsonArray items;
    for (int i = 0; i < count; ++i) items.append(QJsonObject{{"orderItemId", paid.items[i].id}, {"quantity", 1}});
    const RefundPreview preview =
        await(orders.previewRefund(order.id, QJsonObject{{"mode", "item_return"}, {"items", items}}));
    // All lines cost the same, so the share is proportional. With a grand total of 40000, two
    // lines give 40000 * 2 / 400 = 200, and 400 lines give 40000. Multiplying first keeps
    // whole-number division from losing the remainder too early.
    EXPECT_EQ(preview.totalAmount, paid.grandTotal() * count / 400);
    // The refundable amount does not depend on the lines chosen, and a preview takes nothing, so
    // both rounds expect the full total.
    EXPECT_EQ(preview.refundableAmount, paid.grandTotal());
  }
}

TEST_F(ApiAgainstServer, ExpensesCreateReportRefuse) {
  PosExpenses expenses(transport());
  // One moment is used for the expense, in UTC, and for the report's range, in local time. A day
  // on either side keeps the expense inside the range whatever the time zone.
  const QDateTime now = QDateTime::currentDateTime();
  const ExpenseModel e = await(expenses.createExpense(QJsonObject{{"category", "rent"},
                                                                  {"amount", 50000},
                                                                  {"description", "March"},
                                                                  {"expenseDate", now.toUTC().toString(Qt::ISODate)},
                                                                  {"paidBy", staffId},
                                                                  {"paymentSource", "credit"},
                                                                  {"attachments", QJsonArray()}}));
  EXPECT_EQ(e.amount, 50000);
  EXPECT_EQ(e.paymentSource, "credit");
  const ExpenseReport report =
      await(expenses.getExpenseReport(QStringLiteral("rent"), std::nullopt, now.addDays(-1), now.addDays(1)));
  EXPECT_TRUE(
      std::any_of(report.items.begin(), report.items.end(), [&](const ExpenseModel& x) { return x.id == e.id; }));
  // A refused creation raises the client's exception; it does not hand back an empty model.
  EXPECT_THROW(await(expenses.createExpense(QJsonObject{{"category", "rent"},
                                                        {"amount", 0},
                                                        {"paymentSource", "credit"},
                                                        {"expenseDate", now.toUTC().toString(Qt::ISODate)}})),
               PosExpensesException);
}

// Drives the table, vendor and purchase stores over the real API, checking that each store's own
// list reflects a write without the test calling refresh again.
TEST_F(ApiAgainstServer, TablesAndPurchasingStores) {
  PosOrders orders(transport());
  PosTables tablesApi(transport());
  TableOrderDB openOrders(orders);
  TableDB tables(tablesApi, openOrders);
  await(tables.refresh());
  // Taken after the refresh, so sections that already exist are counted and only the increase is
  // checked.
  const auto sectionsBefore = tables.getAllSections().size();
  // The empty id marks a section not saved yet. The 99 is its display order, which puts it at the
  // end of the list; the table below relies on that when it takes the last section.
  await(tables.saveSection(Section{QString(), "Rooftop test area", "#00FF00", std::nullopt, 99, true}));
  ASSERT_EQ(tables.getAllSections().size(), sectionsBefore + 1);
  RestaurantTable t;
  t.tableNumber = "T-test-7";
  t.capacity = 4;
  t.sectionId = tables.getAllSections().last().id;  // the highest display order
  await(tables.saveTable(t));
  ASSERT_EQ(tables.getTablesBySection(t.sectionId).size(), 1);
  EXPECT_EQ(tables.getTablesBySection(t.sectionId).first().tableNumber, "T-test-7");
  // Goes to the API client directly, not through the store, so the store's lists play no part in
  // this refusal.
  EXPECT_THROW(await(tablesApi.updateTable("no-such-table", t.toMap())), PosTablesException);

  PosVendors vendorsApi(transport());
  VendorDB vendors(vendorsApi);
  await(vendors.addVendor(Vendor::create("", "Ann", "", "Zyxw Test Foods", "", "+971500000001", "")));
  // Search and the name check both ignore case: the vendor was saved as "Zyxw Test Foods".
  EXPECT_EQ(vendors.searchVendors("ZYXW").size(), 1);
  EXPECT_TRUE(vendors.vendorNameExists("zyxw test foods"));
  PosPurchases purchasesApi(transport());
  PurchaseDB purchases(purchasesApi);
  await(purchases.refresh());
  const Vendor acme = vendors.searchVendors("zyxw").first();
  const auto purchasesBefore = purchases.getAllPurchases().size();
  const Answer stocked = await(
      PosProducts(transport()).addProduct(QJsonObject{{"name", "Beans"}, {"price", 900}, {"inventoryMode", "track"}}));
  const QString beans = ApiReply::from(stocked).data.toObject().value("id").toString();
  ASSERT_FALSE(beans.isEmpty());
  // Carries the id of the product just created and a number generated by the store after its
  // refresh.
  const Purchase p = Purchase::create({PurchaseItem::create(beans, "Beans", 250, 4, 5)}, "",
                                      purchases.generatePurchaseNo(), acme.id, acme.name);
  await(purchases.addPurchase(p));
  ASSERT_TRUE(purchases.getPurchase(p.id));
  // 250 times 4 is 1000, and the 5 per cent on top adds 50, giving 1050.
  EXPECT_EQ(purchases.getPurchase(p.id)->totalAmount, 1050);
  await(purchases.markAsReceived(p.id));
  EXPECT_EQ(purchases.getPurchase(p.id)->status, PurchaseStatus::received);
  // The same number again is refused by the server, and the store keeps its list.
  Purchase duplicate = p;
  // Takes a fresh id from a throwaway purchase, so that the copy clashes on its purchase number
  // and not on its id.
  duplicate.id = Purchase::create({}, "", "", "", "").id;
  EXPECT_THROW(await(purchases.addPurchase(duplicate)), PosApiException);
  EXPECT_EQ(purchases.getAllPurchases().size(), purchasesBefore + 1);
}

// The figures depend on which tests ran before, so the checks use relations that hold for any
// data, such as sales total = sales amount + sales VAT.
TEST_F(ApiAgainstServer, ReportsReadAndRefuse) {
  PosReports reports(transport());
  const QDate today = QDate::currentDate();
  const SalesDashboard dashboard = await(reports.getSalesDashboard(today.addDays(-6), today));
  EXPECT_GE(dashboard.current.orders, 0);
  const StockReport stock = await(reports.getStockReport(30, 14));
  EXPECT_EQ(stock.days, 30);
  const VATReportSnapshot vat = await(reports.getMonthlyVATReport(today.year(), today.month()));
  EXPECT_EQ(vat.salesTotal, vat.salesAmount + vat.salesVAT);
  const ProfitLoss profit = await(reports.getProfitLoss(today.addDays(-30), today));
  EXPECT_EQ(profit.grossProfit, profit.revenue - profit.costOfGoods);
  // Out of the server's range: its own message, not the client's sentence.
  try {
    // The 30-day report above was accepted with the same second argument, so it is the 5 days that
    // the server turns down.
    await(reports.getStockReport(5, 14));
    FAIL() << "a 5-day stock report was accepted";
  } catch (const PosReportsException& e) {
    EXPECT_TRUE(e.answered());
    EXPECT_NE(e.message(), "Unable to load the stock report. Try again.");
  }
}

TEST_F(ApiAgainstServer, CustomersCreateWalletAndRefuse) {
  PosCustomers customers(transport());
  POSCustomer ann;
  ann.fullName = "Ann Wallet";
  ann.phone = "+971501234567";
  const POSCustomer saved = await(customers.addCustomer(ann.toJson()));
  ASSERT_TRUE(saved.id);
  const auto all = await(customers.getAllCustomers());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const POSCustomer& c) { return c.id == saved.id; }));

  // Funds added: the customer holds credit (above zero), not an outstanding balance.
  const POSCustomer credited = await(customers.adjustBalance(*saved.id, 700, false, IdempotencyKey().current()));
  EXPECT_EQ(credited.creditBalance, 700);
  // The same name is searched under both filters. One match under credit and none under
  // outstanding shows that the sign of the balance is read the right way round.
  const auto withCredit = await(customers.getCustomerPage(1, 50, "Ann Wallet", std::nullopt, QStringLiteral("credit")));
  const auto owing = await(customers.getCustomerPage(1, 50, "Ann Wallet", std::nullopt, QStringLiteral("outstanding")));
  EXPECT_EQ(withCredit.total, 1);
  EXPECT_EQ(owing.total, 0);

  POSCustomer twin;
  twin.fullName = "Ann Twin";
  // Only the phone number is shared; the name differs, so the refusal must come from the phone.
  twin.phone = ann.phone;
  try {
    await(customers.addCustomer(twin.toJson()));
    FAIL() << "a second customer with the same phone was saved";
  } catch (const CustomerApiException& e) {
    EXPECT_TRUE(e.answered());
    EXPECT_NE(e.message(), "Unable to add customer. Try again.");
  }
}
