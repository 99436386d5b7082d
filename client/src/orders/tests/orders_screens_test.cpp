// The orders page, one order's details and the dialogs that change money on
// an order, against the fake transport: what is asked of the server, in
// which order the checks refuse, which answers are kept, and that a retry of
// the same intent carries the same idempotency key.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "orders/order_action_dialogs.h"
#include "orders/order_details_controller.h"
#include "orders/orders_page_controller.h"
#include "services/auth_repository.h"
#include "services/shift_service.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace orders_screens_test {

// Spelled out by hand instead of built with pagePath, so the first view's request is pinned
// independently of the helper. It equals pagePath(1).
const QString kFirstPage = "orders/page?page=1&pageSize=50&status=open&type=all&when=today&counts=true";

// The defaults are the filters of the first view, so a test names just what it changes.
QString pagePath(int page, const QString& status = "open", const QString& type = "all", const QString& when = "today") {
  // The page fills %1 first. The three filters then go in through one call, which replaces its
  // markers in a single pass, so a percent sign inside a filter value could not be taken for a
  // later marker.
  return QString("orders/page?page=%1&pageSize=50&status=%2&type=%3&when=%4&counts=true")
      .arg(page)
      .arg(status, type, when);
}

// An order on which nothing has been paid: the balance equals the total. Amounts are minor units,
// so the default 1000 reads AED 10.00. Passing another status leaves the payment fields as they
// are, and a test that needs a settled order has to overwrite those itself.
QJsonObject orderJson(const QString& id, qint64 total = 1000, const QString& status = "open") {
  return {{"id", id},           {"billNo", "B-" + id}, {"status", status},      {"grandTotal", total},
          {"netTotalAmount", total}, {"balanceAmount", total}, {"paidAmount", 0}, {"paymentStatus", "unpaid"},
          {"createdAt", "2026-03-05T10:15:00Z"}};
}

// The total and the number of rows are independent, which lets a test describe a page that is
// empty although orders exist elsewhere. Counts are part of the answer even when the given object
// is empty.
QJsonObject pageJson(int page, qint64 total, int rows, QJsonObject counts = {{"status.open", 3}, {"type.all", 7}},
                     std::optional<QJsonObject> earlier = std::nullopt) {
  QJsonArray items;
  // Ids combine page and row, such as o2-0, so rows of different pages do not share an id.
  for (int i = 0; i < rows; ++i) items.append(orderJson(QString("o%1-%2").arg(page).arg(i)));
  QJsonObject data{{"items", items}, {"total", total}, {"page", page}, {"pageSize", 50}, {"counts", counts}};
  // Without an earlier summary the key is left out altogether, not sent as null or as a count of
  // 0.
  if (earlier) data["summaries"] = QJsonObject{{"earlierOpen", *earlier}};
  return data;
}

// Loads shift sh1 through the service itself, so controllers using the same app find an open
// shift. It needs to run before the action that checks for one. The ASSERT ends this helper alone;
// the calling test carries on after a failure here.
void openShift(FakeAppServices& app) {
  app.transport.on("GET", "shifts/sh1",
                   FakeReply::ok(QJsonObject{{"id", "sh1"}, {"staffId", "s1"}, {"status", "open"}, {"openingCash", 0},
                                             {"openedAt", "2026-03-05T08:00:00Z"}}));
  await(app.services.api<ShiftService>().refreshShiftById("sh1"));
  ASSERT_TRUE(app.services.api<ShiftService>().hasShift());
}

// A settled order without refunds: the lines of 3000 and 2000 make up the 5000 that one cash
// payment covered. The 3000 is for both Lattes together, so one of them is worth 1500.
OrderModel paidOrder() {
  return OrderModel::fromMap(QJsonObject{
      {"id", "o1"},
      {"status", "completed"},
      {"paymentStatus", "paid"},
      {"grandTotal", 5000},
      {"netTotalAmount", 5000},
      {"paidAmount", 5000},
      {"balanceAmount", 0},
      {"items", QJsonArray{QJsonObject{{"id", "i1"}, {"name", "Latte"}, {"quantity", 2}, {"totalAmount", 3000}},
                           QJsonObject{{"id", "i2"}, {"name", "Cake"}, {"quantity", 1}, {"totalAmount", 2000}}}},
      {"payments", QJsonArray{QJsonObject{{"id", "p1"}, {"amount", 5000}, {"paymentMethod", "cash"},
                                          {"kind", "payment"}, {"status", "completed"}}}}});
}

// The server's preview of a refund: what the order can still give back, what this refund
// gives back, and the payments it goes back to as (method, amount).
QJsonObject refundPreviewJson(qint64 refundable, qint64 total, QList<QPair<QString, qint64>> allocations = {}) {
  // Payment ids are made from the method, so cash becomes p-cash. The subtotal repeats the total
  // with no tax or discount, and the allocations need not add up to the total unless the test
  // makes them.
  QJsonArray a;
  for (const auto& [method, amount] : allocations)
    a.append(QJsonObject{{"paymentId", "p-" + method}, {"paymentMethod", method}, {"amount", amount}});
  return {{"refundableAmount", refundable}, {"mode", "item_return"}, {"totalAmount", total},
          {"subtotalAmount", total},        {"taxAmount", 0},          {"discountAmount", 0},
          {"lines", QJsonArray{}},          {"allocations", a}};
}

// Without a query this is what a refund dialog asks while nothing is selected. A selection or an
// amount adds the mode and the items or the amount as a query, and that counts as a different
// request.
const QString kPreviewPath = "orders/o1/refunds/preview";


// ---- orders page ----

class OrdersPageTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the page goes first, while the
  // services it points to still exist.
  TempAppData data;
  FakeAppServices app;
  OrdersPageController page;
  // Hands over the services without loading anything; the first request waits for start(), which
  // leaves each test time to set up its replies.
  void SetUp() override { page.setServices(&app.services); }
  // Replies must be registered before this call. It returns once the page has stopped loading,
  // whether the load succeeded or was refused.
  void startAndSettle() {
    page.start();
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 5000));
  }
};

// Loading is already true before start(), so an empty table cannot flash up before the first
// answer. Counts are kept by key, and a missing key differs from a 0: type.all is known to be 0,
// while type.delivery was not told at all.
TEST_F(OrdersPageTest, FirstViewAsksForTodaysOpenOrdersWithCounts) {
  app.transport.on("GET", kFirstPage, FakeReply::ok(pageJson(1, 2, 2, {{"status.open", 2}, {"type.all", 0}})));
  EXPECT_TRUE(page.loading());  // the first frame shows the spinner
  startAndSettle();
  EXPECT_EQ(app.transport.count("GET", kFirstPage), 1);
  EXPECT_EQ(page.rowModel().count(), 2);
  EXPECT_EQ(page.counts().value("status.open").toLongLong(), 2);
  EXPECT_EQ(page.counts().value("type.all").toLongLong(), 0);  // a count of 0 is still a count
  EXPECT_FALSE(page.counts().contains("type.delivery"));
  EXPECT_EQ(page.rangeText(), QString("1\u20132 of 2"));
  EXPECT_FALSE(page.canNext());
  EXPECT_FALSE(page.canPrevious());
  EXPECT_EQ(page.emptyTitle(), "No open orders");
}

// At 50 orders a page, 120 orders make 3 pages. The last one begins at 2 × 50 + 1 = 101 and holds
// the remaining 20.
TEST_F(OrdersPageTest, PagingAndAPagePastTheEnd) {
  app.transport.on("GET", kFirstPage, FakeReply::ok(pageJson(1, 120, 50)));
  app.transport.on("GET", pagePath(2), FakeReply::ok(pageJson(2, 120, 50)));
  app.transport.on("GET", pagePath(3), FakeReply::ok(pageJson(3, 120, 20)));
  startAndSettle();
  page.nextPage();
  ASSERT_TRUE(spinUntil([&] { return !page.loading() && page.page() == 2; }, 5000));
  page.nextPage();
  ASSERT_TRUE(spinUntil([&] { return !page.loading() && page.page() == 3; }, 5000));
  EXPECT_EQ(page.rangeText(), QString("101\u2013120 of 120"));
  EXPECT_EQ(page.pageCount(), 3);
  EXPECT_FALSE(page.canNext());

  // The orders of page 3 were voided meanwhile: the server answers it empty
  // with a smaller total, and the table takes the new last page, once.
  app.transport.only("GET", pagePath(3), FakeReply::ok(pageJson(3, 100, 0)));
  // Page 2 now has to report the smaller total as well. With 100 orders the last page is 100 / 50
  // = 2, which is where the table should land, showing 51 to 100.
  app.transport.only("GET", pagePath(2), FakeReply::ok(pageJson(2, 100, 50)));
  // Forgets the requests of the walk through the pages, so the counts below cover the reload
  // alone.
  app.transport.clearRequests();
  Task<void> reload = page.loadOrders(3);
  await(reload);
  EXPECT_EQ(app.transport.count("GET", pagePath(3)), 1);
  EXPECT_EQ(app.transport.count("GET", pagePath(2)), 1);
  EXPECT_EQ(page.page(), 2);
  EXPECT_EQ(page.rowModel().count(), 50);
  EXPECT_EQ(page.rangeText(), QString("51\u2013100 of 100"));

  // Still empty after the retry: no second retry, the empty page shows.
  app.transport.only("GET", pagePath(3), FakeReply::ok(pageJson(3, 100, 0)));
  // Page 2 answers empty with a total of 40, which would point on to page 1. Following that would
  // be a third request, so the limit of one retry shows in the request count.
  app.transport.only("GET", pagePath(2), FakeReply::ok(pageJson(2, 40, 0)));
  app.transport.clearRequests();
  await(page.loadOrders(3));
  EXPECT_EQ(app.transport.requests().size(), 2);
  EXPECT_EQ(page.rowModel().count(), 0);
}

// The first view's answer takes 400 ms and the delivery filter's just 10, so the answers arrive in
// the opposite order to the requests. The page has to tell them apart by which request is the
// latest, not by arrival.
TEST_F(OrdersPageTest, AnOlderAnswerNeverOverwritesANewerFilter) {
  app.transport.on("GET", kFirstPage, FakeReply::ok(pageJson(1, 9, 9)).after(400));
  app.transport.on("GET", pagePath(1, "open", "delivery"), FakeReply::ok(pageJson(1, 1, 1)).after(10));
  page.start();
  // Lets the first request go out before the filter changes, so that there really is an older
  // answer on its way.
  spinFor(50);
  page.setTypeFilter(int(OrdersTypeFilter::delivery));
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 5000));
  // Waits well past the 400 ms. Had the late answer been applied, the table would show 9 rows and
  // a total of 9.
  spinFor(600);  // the slow answer for the old filter arrives and is dropped
  EXPECT_EQ(app.transport.count("GET", kFirstPage), 1);
  EXPECT_EQ(page.rowModel().count(), 1);
  EXPECT_EQ(page.total(), 1);
  EXPECT_FALSE(page.loading());
}

TEST_F(OrdersPageTest, AFilterChangeStartsAgainAtPageOne) {
  app.transport.on("GET", kFirstPage, FakeReply::ok(pageJson(1, 120, 50)));
  app.transport.on("GET", pagePath(2), FakeReply::ok(pageJson(2, 120, 50)));
  // The rows sent for this view still have the status open, so the canEdit checks further down do
  // not get their result from the orders' own status.
  app.transport.on("GET", pagePath(1, "completed"), FakeReply::ok(pageJson(1, 5, 5)));
  startAndSettle();
  page.nextPage();
  ASSERT_TRUE(spinUntil([&] { return !page.loading() && page.page() == 2; }, 5000));
  // The page number belongs to the old filter, so the request has to go back to page 1; page 2 of
  // 5 completed orders would not exist.
  page.setStatusFilter(int(OrdersStatusFilter::completed));
  // Checked before the event loop runs again, which shows that the reset happens inside the setter
  // and not when the new answer arrives.
  EXPECT_FALSE(page.hasTotal());  // the old table is forgotten at once
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }, 5000));
  EXPECT_EQ(page.page(), 1);
  EXPECT_EQ(page.total(), 5);
  EXPECT_EQ(page.emptyTitle(), "No completed orders");
  // Completed and voided views offer no Edit.
  for (const OrderRow& r : page.rowModel().records()) EXPECT_FALSE(r.canEdit);
  // The same value again is the same filter: nothing is sent.
  app.transport.clearRequests();
  page.setStatusFilter(int(OrdersStatusFilter::completed));
  // A request sent by mistake might go out a little later, so the test gives it time before
  // looking.
  spinFor(50);
  EXPECT_TRUE(app.transport.requests().isEmpty());
}

// A 404 means a server without the paged route and gets its own advice, while a 400 shows the
// server's sentence. The third reply succeeds but has no counts, which is taken as a server that
// cannot filter. Without an answer there is a general sentence.
TEST_F(OrdersPageTest, RefusalsShowTheirSentenceAndRetryRepeatsTheLastPage) {
  struct Case {
    FakeReply reply;
    QString message;
  };
  const Case cases[] = {
      {FakeReply::error(404, "Cannot GET /v1/orders/page"), "Update the POS server to load orders in pages."},
      {FakeReply::error(400, "Invalid order filter"), "Invalid order filter"},
      {FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"total", 0}, {"page", 1}, {"pageSize", 50}}),
       "Update the POS server to filter orders."},
      {FakeReply::noAnswer(), "Unable to load orders. Please try again."},
  };
  for (const Case& c : cases) {
    // Each row gets its own services, because replies and request counts would otherwise carry
    // over from the row before. They are declared ahead of the page so that they outlive it.
    FakeAppServices fresh;
    OrdersPageController p;
    p.setServices(&fresh.services);
    fresh.transport.on("GET", kFirstPage, c.reply);
    p.start();
    ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
    EXPECT_EQ(p.errorText(), c.message);
    // The server recovers, so retry() has to clear the error and fill the table by itself. The
    // final count of 2 is the refused request plus the same one repeated.
    fresh.transport.only("GET", kFirstPage, FakeReply::ok(pageJson(1, 1, 1)));
    p.retry();
    ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
    EXPECT_EQ(p.errorText(), "");
    EXPECT_EQ(p.rowModel().count(), 1);
    EXPECT_EQ(fresh.transport.count("GET", kFirstPage), 2);
  }
}

// The summary's count decides between singular and plural and whether the banner shows at all: a
// count of 0 hides it even though the balance is 1250.
TEST_F(OrdersPageTest, EarlierOpenBannerWording) {
  struct Case {
    qint64 count;
    bool visible;
    QString title;
    QString button;
  };
  const Case cases[] = {
      {1, true, "1 order from earlier days is still open \u00B7 AED 12.50", "Show it"},
      {3, true, "3 orders from earlier days are still open \u00B7 AED 12.50", "Show them"},
      {0, false, "", ""},
  };
  for (const Case& c : cases) {
    FakeAppServices fresh;
    OrdersPageController p;
    p.setServices(&fresh.services);
    fresh.transport.on("GET", kFirstPage,
                       FakeReply::ok(pageJson(1, 1, 1, {{"status.open", 1}},
                                              QJsonObject{{"count", c.count}, {"balanceAmount", 1250}})));
    p.start();
    ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
    EXPECT_EQ(p.bannerVisible(), c.visible) << c.count;
    // A hidden banner has no wording or button to check.
    if (!c.visible) continue;
    EXPECT_EQ(p.bannerTitle(), c.title);
    EXPECT_EQ(p.bannerButton(), c.button);
    EXPECT_EQ(p.bannerMessage(), QString("Collect, close or void %1 so today\u2019s numbers stay right.")
                                     .arg(c.count == 1 ? "it" : "them"));
    // The reply for the earlier view carries the same summary again, so the banner's absence there
    // is due to the view and not to missing data.
    fresh.transport.on("GET", pagePath(1, "open", "all", "earlier"),
                       FakeReply::ok(pageJson(1, 1, 1, {}, QJsonObject{{"count", c.count}, {"balanceAmount", 1250}})));
    // Changes just the period: the request keeps open and all and swaps today for earlier.
    p.showEarlier();
    ASSERT_TRUE(spinUntil([&] { return !p.loading(); }, 5000));
    EXPECT_EQ(fresh.transport.count("GET", pagePath(1, "open", "all", "earlier")), 1);
    EXPECT_FALSE(p.bannerVisible());  // its own target view hides it
  }
}

// Rows are built straight from orders, without a server, to show what stands in for missing
// fields.
TEST(OrdersTableRows, WordingOfTheCells) {
  TempAppData data;
  const OrderModel delivery = OrderModel::fromMap(QJsonObject{
      {"id", "o9"}, {"orderNumber", 42}, {"orderType", "delivery"}, {"customerName", "  "}, {"status", "open"},
      {"grandTotal", 1000}, {"paidAmount", 400}});
  // The name is made of blanks and counts as missing. With no bill number the label falls back to
  // the order number, and with no payment status the 400 paid of 1000 gives Partly paid.
  const OrderRow r = OrderRow::of(delivery, true, "AED", 100);
  EXPECT_EQ(r.label, "#42");
  EXPECT_EQ(r.customer, "Walk-in customer");
  EXPECT_EQ(r.staff, "Unassigned driver");
  EXPECT_EQ(r.typeLabel, "Delivery");
  EXPECT_EQ(r.paymentLine, "Partly paid");
  EXPECT_EQ(r.totalText, "AED 10.00");
  EXPECT_TRUE(r.canEdit);
  const OrderModel inShop = OrderModel::fromMap(QJsonObject{
      {"id", "o8"}, {"billNo", "B-8"}, {"status", "open"}, {"refundStatus", "partial"}, {"tableId", "t1"}});
  // The same true as above allows editing, yet the order's own refund withholds it. The table id
  // matches no known table, so the words for a deleted table take the place of its name.
  const OrderRow s = OrderRow::of(inShop, true, "AED", 100);
  EXPECT_EQ(s.label, "#B-8");
  EXPECT_EQ(s.staff, "No cashier");
  EXPECT_EQ(s.tableText, "Table Deleted table");
  EXPECT_FALSE(s.canEdit);  // any refund finalizes the order

  // Money as the app writes it; a partly refunded paid order says so.
  const OrderModel refunded = OrderModel::fromMap(QJsonObject{
      {"id", "o7"}, {"status", "completed"}, {"paymentStatus", "paid"}, {"refundStatus", "partial"},
      {"grandTotal", 69004530}, {"paidAmount", 69004530}, {"refundedAmount", 1710}});
  // The total stays what was charged: 69004530 / 100 gives 690,045.30, and the 17.10 refunded is
  // not taken off it.
  const OrderRow t = OrderRow::of(refunded, false, "AED", 100);
  EXPECT_EQ(t.totalText, "AED 690,045.30");
  EXPECT_EQ(t.statusLine, "Completed");
  EXPECT_EQ(t.paymentLine, "Partially refunded");
}

// ---- collect payment ----

class OrderDialogsTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  // The customer has an id but a blank name, so whatever depends on there being a customer has to
  // go by the id.
  OrderModel dueOrder(qint64 due = 1250, bool customer = false) {
    QJsonObject o = orderJson("o1", due);
    if (customer) {
      o["customerId"] = "c1";
      o["customerName"] = " ";
    }
    return OrderModel::fromMap(o);
  }
};

// Cash sends what was handed over as tenderAmount and the smaller of that and the balance as the
// amount: 20.00 against 12.50 pays 1250 with 2000 tendered, while 5.00 pays 500 and leaves 7.50.
// Card and online ignore the received text, take the full balance and send no tender. Online goes
// out under the method name bank.
TEST_F(OrderDialogsTest, CollectPaymentAmountsAndBody) {
  signIn(app, staffWith({"orders.write"}));
  openShift(app);
  struct Case {
    int method;
    QString received;
    QString label;
    QJsonObject body;
  };
  const Case cases[] = {
      {0, "12.50", "Confirm cash \u00B7 AED 12.50",
       {{"amount", 1250}, {"paymentMethod", "cash"}, {"shiftId", "sh1"}, {"takenByUserId", "s1"}, {"tenderAmount", 1250}}},
      {0, "20", "Confirm cash \u00B7 AED 12.50",
       {{"amount", 1250}, {"paymentMethod", "cash"}, {"shiftId", "sh1"}, {"takenByUserId", "s1"}, {"tenderAmount", 2000}}},
      {0, "5", "Take AED 5.00 cash \u00B7 AED 7.50 left",
       {{"amount", 500}, {"paymentMethod", "cash"}, {"shiftId", "sh1"}, {"takenByUserId", "s1"}, {"tenderAmount", 500}}},
      {1, "5", "Confirm card \u00B7 AED 12.50",
       {{"amount", 1250}, {"paymentMethod", "card"}, {"shiftId", "sh1"}, {"takenByUserId", "s1"}}},
      {2, "", "Confirm online \u00B7 AED 12.50",
       {{"amount", 1250}, {"paymentMethod", "bank"}, {"shiftId", "sh1"}, {"takenByUserId", "s1"}}},
  };
  for (const Case& c : cases) {
    // Every row starts from a new dialog and a new order, so the part payment of one row does not
    // lower the balance of the next.
    CollectPaymentController dialog(app.services, dueOrder());
    EXPECT_EQ(dialog.receivedText(), "12.50");  // pre-filled with the balance, every decimal
    dialog.setMethod(c.method);
    dialog.setReceivedText(c.received);
    EXPECT_EQ(dialog.confirmLabel(), c.label);
    app.transport.only("POST", "orders/o1/payments", FakeReply::ok(orderJson("o1", 1250, "completed")));
    // Fatal on purpose: without a sent request there would be no body to read below.
    ASSERT_TRUE(await(dialog.submitTask())) << c.label.toStdString();
    QJsonObject sent = app.transport.lastBody("POST", "orders/o1/payments")->toObject();
    // The key differs from run to run, so it is checked for being there and taken out. The rest is
    // compared as a whole, which makes an unexpected extra field fail too.
    EXPECT_FALSE(sent.take("idempotencyKey").toString().isEmpty());
    EXPECT_EQ(sent, c.body) << c.label.toStdString();
    ASSERT_TRUE(dialog.result().has_value());
  }
}

// The dialog's keypad as a cashier taps it: the first key replaces the amount due shown,
// as do keys after "Exact"; keys after typing extend what was typed; no amount takes more
// decimals than the currency has.
TEST_F(OrderDialogsTest, CollectPaymentKeypadStartsANewAmountAndKeepsTheCurrencysDecimals) {
  struct Case {
    qint64 multiplier;
    const char* steps;  // keys; "<" backspace, "=" Exact, "t" typed "7" on the keyboard
    const char* text;
    qint64 pay;
  };
  // Keys beyond the allowed decimals are dropped: 5.257 stays 5.25 and pays 525. After a typed 7,
  // the key 5 gives 75, capped at the 1250 due. Backspace edits the shown amount instead of
  // replacing it, and five of them use up the five characters of 12.50 and leave 0. Without
  // decimals the point itself is ignored, so 3.5 becomes 35.
  const Case cases[] = {
      {100, "20", "20", 1250},         {100, "5", "5", 500},    {100, "5.257", "5.25", 525}, {100, "5=", "12.50", 1250},
      {100, "5=3", "3", 300},          {100, "t5", "75", 1250}, {100, "<", "12.5", 1250},    {100, "<<<<<", "0", 0},
      {1000, "1.2345", "1.234", 1234}, {1, "3.5", "35", 35},
  };
  for (const Case& c : cases) {
    // Has to be set before the dialog is built, since the pre-filled amount is written with the
    // currency's decimals.
    app.settings.multiplier = c.multiplier;
    // 12.50 due in the shop's usual currency, 1,250 of the others.
    CollectPaymentController dialog(app.services, dueOrder(c.multiplier == 100 ? 1250 : 1250 * c.multiplier));
    // Each character is one tap, so the dialog sees the same sequence of calls as from a real
    // keypad. Digits and the point are passed on as they are.
    for (const char* k = c.steps; *k; ++k) {
      if (*k == '=') dialog.exact();
      else if (*k == 't') dialog.setReceivedText("7");
      else dialog.keypad(*k == '<' ? QStringLiteral("backspace") : QString(QChar(*k)));
    }
    EXPECT_EQ(dialog.receivedText().toStdString(), c.text) << c.steps << " at " << c.multiplier;
    EXPECT_EQ(dialog.payAmount(), c.pay) << c.steps << " at " << c.multiplier;
  }
}

// The user is signed in but no shift is open. An unreadable amount counts as 0 and disables the
// button; after that a valid 12.5 is entered, so the refusal that follows is about the shift and
// not about the amount.
TEST_F(OrderDialogsTest, CollectPaymentRefusesBeforeSending) {
  signIn(app, staffWith({"orders.write"}));
  CollectPaymentController dialog(app.services, dueOrder(1250, true));
  EXPECT_TRUE(dialog.walletOffered());
  dialog.setMethod(4);
  EXPECT_EQ(dialog.methodNote(), QString("The full amount is charged to the customer\u2019s wallet."));
  dialog.setMethod(0);
  dialog.setReceivedText("abc");
  EXPECT_EQ(dialog.payAmount(), 0);
  EXPECT_FALSE(dialog.confirmEnabled());
  dialog.setReceivedText("12.5");
  EXPECT_FALSE(await(dialog.submitTask()));
  EXPECT_EQ(dialog.errorText(), "Open a shift before taking a payment.");
  EXPECT_EQ(app.transport.count("POST", "orders/o1/payments"), 0);
  // No wallet without a customer.
  CollectPaymentController walkIn(app.services, dueOrder());
  // Choosing the wallet without a customer is ignored and cash stays selected, so the dialog
  // cannot reach a method it does not offer.
  walkIn.setMethod(4);
  EXPECT_EQ(walkIn.method(), 0);
}

// After a lost answer the client cannot know whether the server took the money. Repeating the same
// key lets the server recognise the second attempt; a new key would look like a second payment.
// Payment, void and refund are each taken through this.
TEST_F(OrderDialogsTest, ARetryOfTheSameIntentReusesItsKey) {
  signIn(app, staffWith({"orders.write", "orders.refund", "orders.void"}));
  openShift(app);
  CollectPaymentController collect(app.services, dueOrder());
  app.transport.on("POST", "orders/o1/payments", FakeReply::noAnswer());
  EXPECT_FALSE(await(collect.submitTask()));
  // With no answer there is no server sentence to show, so the dialog uses its own. It also has to
  // stop being busy, or the cashier could not retry.
  EXPECT_EQ(collect.errorText(), "Adding payment failed");
  EXPECT_FALSE(collect.busy());
  // An error answer does not end the intent either: the second request goes out with the key of
  // the first.
  app.transport.only("POST", "orders/o1/payments", FakeReply::error(409, "Payment is being processed"));
  EXPECT_FALSE(await(collect.submitTask()));
  EXPECT_EQ(collect.errorText(), "Payment is being processed");  // the server's own sentence
  const auto sent = app.transport.requestsTo("POST", "orders/o1/payments");
  ASSERT_EQ(sent.size(), 2);
  const QString key = sent[0].body->toObject().value("idempotencyKey").toString();
  EXPECT_EQ(key.size(), 26);
  EXPECT_EQ(sent[1].body->toObject().value("idempotencyKey").toString(), key);
  // A different amount is a different intent.
  collect.setReceivedText("5");
  app.transport.only("POST", "orders/o1/payments", FakeReply::ok(orderJson("o1")));
  EXPECT_TRUE(await(collect.submitTask()));
  // The 5.00 is a new payment. Under the old key a server could take it for a repeat of the 12.50
  // and not record it.
  EXPECT_NE(app.transport.lastBody("POST", "orders/o1/payments")->toObject().value("idempotencyKey").toString(), key);

  // Without a payment the dialog voids the whole order, through the order's own void route.
  VoidDialogController voider(app.services, dueOrder(), std::nullopt);
  voider.setReasonText("wrong table");
  // A timeout is treated like a lost answer: the void may have gone through, so the key is kept.
  app.transport.on("POST", "orders/o1/void", FakeReply::timeOut());
  EXPECT_FALSE(await(voider.submitTask()));
  app.transport.only("POST", "orders/o1/void", FakeReply::ok(orderJson("o1", 1250, "voided")));
  EXPECT_TRUE(await(voider.submitTask()));
  const auto voids = app.transport.requestsTo("POST", "orders/o1/void");
  ASSERT_EQ(voids.size(), 2);
  EXPECT_EQ(voids[0].body->toObject().value("idempotencyKey"), voids[1].body->toObject().value("idempotencyKey"));

  app.transport.on("GET", kPreviewPath, FakeReply::ok(refundPreviewJson(5000, 1500)));
  RefundDialogController refund(app.services, paidOrder());
  refund.setReasonText("returned");
  // One Latte is the first intent. The two attempts that follow leave the selection alone and so
  // share a key.
  refund.increase("i1");
  app.transport.on("POST", "orders/o1/refunds", FakeReply::noAnswer());
  EXPECT_FALSE(await(refund.submitTask()));
  EXPECT_EQ(refund.errorText(), "Refund failed");
  EXPECT_FALSE(await(refund.submitTask()));
  // Now two Lattes are returned, which is a different refund and needs a key of its own.
  refund.increase("i1");
  EXPECT_FALSE(await(refund.submitTask()));
  const auto refunds = app.transport.requestsTo("POST", "orders/o1/refunds");
  ASSERT_EQ(refunds.size(), 3);
  EXPECT_EQ(refunds[0].body->toObject().value("idempotencyKey"), refunds[1].body->toObject().value("idempotencyKey"));
  EXPECT_NE(refunds[1].body->toObject().value("idempotencyKey"), refunds[2].body->toObject().value("idempotencyKey"));
}

// The checks run in the order shift, user, reason. The first row fails all three and names the
// shift; the third has a reason but no user. A reason of blanks counts as none.
TEST_F(OrderDialogsTest, VoidChecksInOrderAndSendsTheRecord) {
  struct Case {
    bool shift;
    bool user;
    QString reason;
    QString message;
  };
  const Case cases[] = {
      {false, false, "", "No open shift found."},
      {false, true, "x", "No open shift found."},
      {true, false, "x", "Current user not found."},
      {true, true, "   ", "Reason is required."},
  };
  for (const Case& c : cases) {
    FakeAppServices fresh;
    if (c.shift) openShift(fresh);
    // The user id is put into the settings directly, which is enough for these checks and avoids a
    // full sign-in.
    if (c.user) fresh.settings.userId = "s1";
    VoidDialogController dialog(fresh.services, dueOrder(), std::nullopt);
    dialog.setReasonText(c.reason);
    EXPECT_FALSE(await(dialog.submitTask()));
    EXPECT_EQ(dialog.errorText(), c.message);
    // A failed check must stop the dialog before it sends, not merely show a message.
    EXPECT_EQ(fresh.transport.count("POST", "orders/o1/void"), 0);
  }

  openShift(app);
  app.settings.userId = "s1";
  const OrderModel order = paidOrder();
  // With a payment the dialog changes its title, starts with a reason already filled in and posts
  // to that payment's route instead of the order's.
  VoidDialogController payment(app.services, order, order.payments.first());
  EXPECT_EQ(payment.reasonText(), "mistaken entry, no money actually moved");
  EXPECT_EQ(payment.title(), "Void Payment");
  // A note of blanks goes out as null, not as spaces or an empty text.
  payment.setNoteText("   ");
  app.transport.on("POST", "orders/o1/payments/p1/void", FakeReply::error(400, "payment already reversed"));
  EXPECT_FALSE(await(payment.submitTask()));
  EXPECT_EQ(payment.errorText(), "payment already reversed");
  QJsonObject sent = app.transport.lastBody("POST", "orders/o1/payments/p1/void")->toObject();
  sent.remove("idempotencyKey");
  EXPECT_EQ(sent, (QJsonObject{{"shiftId", "sh1"},
                               {"voidedByUserId", "s1"},
                               {"reason", "mistaken entry, no money actually moved"},
                               {"note", QJsonValue::Null}}));
}

// Shift, user and reason are checked before the input of the chosen tab, so an empty selection is
// reported last. On the amount tab 50.01 is 5001 minor units, one more than the 5000 that can be
// given back.
TEST_F(OrderDialogsTest, RefundChecksInOrder) {
  struct Case {
    bool shift;
    bool user;
    QString reason;
    int tab;
    QString amount;
    QString message;
  };
  const Case cases[] = {
      {false, true, "x", 0, "", "No open shift found."},
      {true, false, "x", 0, "", "Current user not found."},
      {true, true, "", 0, "", "Reason is required."},
      {true, true, "x", 0, "", "Select at least one item to refund."},
      {true, true, "x", 1, "", "Enter a refund amount greater than zero."},
      {true, true, "x", 1, "50.01", "Refund amount exceeds the remaining refundable balance."},
  };
  for (const Case& c : cases) {
    FakeAppServices fresh;
    if (c.shift) openShift(fresh);
    if (c.user) fresh.settings.userId = "s1";
    fresh.transport.on("GET", kPreviewPath, FakeReply::ok(refundPreviewJson(5000, 0)));
    RefundDialogController dialog(fresh.services, paidOrder());
    dialog.setReasonText(c.reason);
    dialog.setTab(c.tab);
    dialog.setAmountText(c.amount);
    // Submits once the preview is in, so the row that goes over the limit runs with the server's
    // 5000 already known.
    ASSERT_TRUE(spinUntil([&] { return dialog.previewReady(); }, 5000));
    EXPECT_FALSE(await(dialog.submitTask()));
    EXPECT_EQ(dialog.errorText(), c.message);
    EXPECT_EQ(fresh.transport.count("POST", "orders/o1/refunds"), 0);
    // 1 - tab switches between the two tabs, 0 to 1 and 1 to 0.
    dialog.setTab(1 - c.tab);  // editing clears the message
    EXPECT_EQ(dialog.errorText(), "");
  }
}

// The preview asks the server with exactly the input the refund would send and shows its
// answer: nothing is worked out here. Until the answer for the current input is in, the
// figures that depend on it read a dash; a refusal is shown as the server words it.
TEST_F(OrderDialogsTest, RefundPreviewIsTheServersAnswer) {
  openShift(app);
  app.settings.userId = "s1";
  const QString nothing = kPreviewPath;
  // In the query %3A is a colon and %2C a comma, so the items read i1:1,i2:1. Such strings must
  // not go through QString::arg, which would take %3 and %2 for its own markers.
  const QString both = kPreviewPath + "?mode=item_return&items=i1%3A1%2Ci2%3A1";
  const QString tooMuch = kPreviewPath + "?mode=amount_only&amount=6000";
  app.transport.on("GET", nothing, FakeReply::ok(refundPreviewJson(4500, 0)));
  // The order discount spread over the returned lines: 1710, not the lines' list price.
  app.transport.on("GET", both, FakeReply::ok(refundPreviewJson(4500, 3210, {{"cash", 3000}, {"card", 210}})).after(50));
  app.transport.on("GET", tooMuch, FakeReply::error(400, "refund amount exceeds refundable balance"));

  RefundDialogController dialog(app.services, paidOrder());
  EXPECT_EQ(dialog.refundableText(), QString("\u2014"));  // nothing heard yet
  ASSERT_TRUE(spinUntil([&] { return dialog.previewReady(); }, 5000));
  EXPECT_EQ(dialog.refundableText(), "AED 45.00");
  EXPECT_EQ(dialog.refundAmountText(), "AED 0.00");
  EXPECT_EQ(dialog.amountHint(), "Up to AED 45.00");  // the same figure as beside it

  dialog.increase("i1");
  dialog.increase("i2");
  // The quantity stops at what was ordered. This press changes nothing, and the request count
  // below shows that it asks nothing new either.
  dialog.increase("i2");  // only one Cake was ordered
  EXPECT_EQ(dialog.selectedQuantity("i2"), 1);
  // The old answer is out of date as soon as the selection changes, so the figure goes back to a
  // dash instead of showing an amount for another selection.
  EXPECT_FALSE(dialog.previewReady());
  EXPECT_EQ(dialog.refundAmountText(), QString("\u2014"));
  EXPECT_EQ(dialog.refundableText(), "AED 45.00");  // that does not depend on the selection
  ASSERT_TRUE(spinUntil([&] { return dialog.previewReady(); }, 5000));
  EXPECT_EQ(dialog.refundAmountText(), "AED 32.10");
  // Both results start from 5000 and lose the refund: 5000 - 3210 = 1790. They agree here because
  // the order was fully paid.
  EXPECT_EQ(dialog.resultingNetText(), "AED 17.90");
  EXPECT_EQ(dialog.resultingPaidText(), "AED 17.90");
  const QVariantList allocations = dialog.allocations();
  ASSERT_EQ(allocations.size(), 2);
  EXPECT_EQ(allocations[0].toMap().value("label").toString(), "Cash");
  EXPECT_EQ(allocations[0].toMap().value("amountText").toString(), "AED 30.00");
  EXPECT_EQ(allocations[1].toMap().value("label").toString(), "Card");
  // Each change asks at once: the answer about the first press alone came back after the
  // second press and was dropped; the selection both left was asked about once.
  EXPECT_EQ(app.transport.count("GET", nothing), 1);
  EXPECT_EQ(app.transport.count("GET", both), 1);

  dialog.setTab(RefundDialogController::amountOnly);
  // 60 is 6000 minor units, more than the order was worth. The refusal leaves no total and no
  // allocations, so nothing from the earlier selection may remain on screen.
  dialog.setAmountText("60");
  ASSERT_TRUE(spinUntil([&] { return dialog.previewReady(); }, 5000));
  EXPECT_EQ(dialog.refundAmountText(), QString("\u2014"));
  EXPECT_TRUE(dialog.allocations().isEmpty());
  EXPECT_EQ(dialog.previewRefusal(), "refund amount exceeds refundable balance");
  dialog.setTab(RefundDialogController::returnedItems);  // the other tab keeps its input
  ASSERT_TRUE(spinUntil([&] { return dialog.previewReady(); }, 5000));
  EXPECT_EQ(dialog.refundAmountText(), "AED 32.10");
  EXPECT_EQ(dialog.previewRefusal(), "");
  // Coming back to the tab asks the server again although the selection is the same, because the
  // balance may have changed in the meantime.
  EXPECT_EQ(app.transport.count("GET", both), 2);

  // No answer at all: the figures stay unknown and the refusal says so.
  RefundDialogController silent(app.services, paidOrder());
  app.transport.only("GET", kPreviewPath, FakeReply::noAnswer());
  silent.increase("i1");
  // The preview counts as ready even though nothing came back: ready means the question is
  // settled, not that there are figures.
  ASSERT_TRUE(spinUntil([&] { return silent.previewReady(); }, 5000));
  EXPECT_EQ(silent.refundAmountText(), QString("\u2014"));
  EXPECT_EQ(silent.previewRefusal(), "Unable to preview the refund");
}

// Follows both kinds of refund from the input to the body sent. The reason and the note are
// trimmed, and an empty note goes out as null.
TEST_F(OrderDialogsTest, RefundBodies) {
  openShift(app);
  app.settings.userId = "s1";
  app.transport.on("GET", kPreviewPath, FakeReply::ok(refundPreviewJson(5000, 0)));
  RefundDialogController dialog(app.services, paidOrder());
  dialog.setReasonText(" damaged ");
  dialog.increase("i1");
  dialog.increase("i2");
  app.transport.on("POST", "orders/o1/refunds", FakeReply::ok(orderJson("o1")));
  EXPECT_TRUE(await(dialog.submitTask()));
  QJsonObject sent = app.transport.lastBody("POST", "orders/o1/refunds")->toObject();
  // The key changes from run to run, so it is left out of the whole-body comparison.
  sent.remove("idempotencyKey");
  EXPECT_EQ(sent, (QJsonObject{{"mode", "item_return"},
                               {"shiftId", "sh1"},
                               {"createdByUserId", "s1"},
                               {"reason", "damaged"},
                               {"note", QJsonValue::Null},
                               {"items", QJsonArray{QJsonObject{{"orderItemId", "i1"}, {"quantity", 1}},
                                                    QJsonObject{{"orderItemId", "i2"}, {"quantity", 1}}}}}));

  RefundDialogController amount(app.services, paidOrder());
  amount.setTab(RefundDialogController::amountOnly);
  amount.setAmountText("12.345");  // more decimals than the currency has
  // An amount with too many decimals is refused as a whole and the previous text stays, here an
  // empty one. It is not shortened to 12.34.
  EXPECT_EQ(amount.amountText(), "");
  amount.setAmountText("12.34");
  amount.setReasonText("goodwill");
  amount.setNoteText("  regular ");
  // 12.34 becomes 1234 minor units. The same input feeds both the preview and the refund, so the
  // cashier confirms exactly what was previewed.
  EXPECT_EQ(amount.refundInput(), (QJsonObject{{"mode", "amount_only"}, {"amount", 1234}}));
  EXPECT_TRUE(await(amount.submitTask()));
  sent = app.transport.lastBody("POST", "orders/o1/refunds")->toObject();
  EXPECT_EQ(sent.value("mode"), "amount_only");
  EXPECT_EQ(sent.value("amount"), 1234);
  EXPECT_EQ(sent.value("note"), "regular");
  // An amount refund names no lines, so the key is missing altogether instead of holding an empty
  // list.
  EXPECT_FALSE(sent.contains("items"));
  // The preview was asked about the very same amount.
  EXPECT_EQ(app.transport.count("GET", kPreviewPath + "?mode=amount_only&amount=1234"), 1);

  // A currency of three decimals takes three.
  app.settings.multiplier = 1000;
  RefundDialogController dinar(app.services, paidOrder());
  dinar.setTab(RefundDialogController::amountOnly);
  dinar.setAmountText("1.234");
  EXPECT_EQ(dinar.amountText(), "1.234");
  EXPECT_EQ(dinar.refundInput().value("amount").toInteger(), 1234);
  dinar.setAmountText("1.2345");
  EXPECT_EQ(dinar.amountText(), "1.234");
}

// ---- order details ----

class OrderDetailsTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  // Opens the details as the app would and waits for the first load. The reply is replaced on each
  // call, so one test can open the same id with different contents. The caller owns the
  // controller.
  std::unique_ptr<OrderDetailsController> open(const QJsonObject& order) {
    app.transport.only("GET", "orders/" + order.value("id").toString(), FakeReply::ok(order));
    auto details = std::make_unique<OrderDetailsController>(app.services, OrderModel::fromMap(order));
    details->start();
    // Has to be EXPECT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(spinUntil([&] { return !details->loading(); }, 5000));
    return details;
  }
};

// One order is opened under changing conditions: nobody signed in, signed in without a shift, and
// with a shift. Its second payment is already reversed by a completed void, and its first has a
// refund that is still pending.
TEST_F(OrderDetailsTest, WhoMayDoWhat) {
  QJsonObject paid = orderJson("o1", 5000, "completed");
  paid["paymentStatus"] = "paid";
  paid["paidAmount"] = 5000;
  paid["balanceAmount"] = 0;
  paid["payments"] = QJsonArray{
      QJsonObject{{"id", "p1"}, {"amount", 3000}, {"paymentMethod", "cash"}, {"kind", "payment"}, {"status", "completed"}},
      QJsonObject{{"id", "p2"}, {"amount", 2000}, {"paymentMethod", "card"}, {"kind", "payment"}, {"status", "completed"}},
      QJsonObject{{"id", "v1"}, {"amount", 2000}, {"paymentMethod", "card"}, {"kind", "void"}, {"status", "completed"},
                  {"reversedPaymentId", "p2"}},
      QJsonObject{{"id", "r1"}, {"amount", 500}, {"paymentMethod", "cash"}, {"kind", "refund"}, {"status", "pending"},
                  {"reversedPaymentId", "p1"}}};
  paid["refundStatus"] = "none";

  // Nobody signed in: nothing is offered.
  {
    auto d = open(paid);
    EXPECT_FALSE(d->canRefundAction());
    EXPECT_FALSE(d->canVoidOrderAction());
    EXPECT_FALSE(d->canVoidPayment(d->order().payments[0]));
    EXPECT_FALSE(d->view().value("refundPresent").toBool());
  }
  // Here orders.void stands in the second list, and the checks below expect the user not to have
  // it.
  signIn(app, staffWith({"orders.refund", "orders.write"}, {"orders.void"}));
  {
    auto d = open(paid);
    // Without a shift: notice, hints, nothing enabled.
    EXPECT_TRUE(d->view().value("shiftNotice").toBool());
    EXPECT_EQ(d->view().value("refundHint").toString(), "Open a shift first");
    EXPECT_FALSE(d->canVoidPayment(d->order().payments[0]));
  }
  // The shift is what changes the outcome for the first payment. Voiding it works although the
  // user lacks orders.void, which is needed for voiding the whole order.
  openShift(app);
  {
    auto d = open(paid);
    EXPECT_TRUE(d->canRefundAction());
    EXPECT_FALSE(d->canVoidOrderAction());  // no "orders.void"
    EXPECT_FALSE(d->view().value("voidPresent").toBool());
    EXPECT_TRUE(d->canVoidPayment(d->order().payments[0]));   // a pending refund does not block it
    EXPECT_FALSE(d->canVoidPayment(d->order().payments[1]));  // a completed void already points to it
    EXPECT_FALSE(d->canVoidPayment(d->order().payments[2]));  // reversals are not payments
  }
  // The hint's amount is the server's refund preview (the refund dialog's figure), not the
  // order's own payments less its refunds (30 here); a dash until the server has answered.
  const QString preview = kPreviewPath;
  // A missing figure and a figure of 0 differ: 0 is the server saying that nothing is left and
  // disables the refund, while no answer leaves it enabled with a dash, since the amount is
  // unknown.
  struct HintCase {
    const char* name;
    FakeReply answer;
    std::optional<qint64> figure;
    bool enabled;
    const char* hint;
  };
  const HintCase hints[] = {
      {"server's figure", FakeReply::ok(refundPreviewJson(2500, 0)), 2500, true, "Return up to AED 25.00"},
      {"nothing left on the server", FakeReply::ok(refundPreviewJson(0, 0)), 0, false, "Nothing left to refund"},
      {"no answer", FakeReply::noAnswer(), std::nullopt, true, "Return up to \u2014"},
  };
  for (const HintCase& c : hints) {
    SCOPED_TRACE(c.name);
    app.transport.only("GET", preview, c.answer);
    // Requests pile up over the openings of this test, so the wait below looks for one more than
    // before and not for a fixed number.
    const int asked = app.transport.count("GET", preview);
    auto d = open(paid);
    // The figure alone would not do for the unanswered case, because it is missing from the start.
    // One new request and none pending show that the attempt is over.
    ASSERT_TRUE(spinUntil([&] {
      return app.transport.count("GET", preview) == asked + 1 && app.transport.pending() == 0 &&
             d->serverRefundable() == c.figure;
    }, 5000));
    EXPECT_EQ(d->canRefundAction(), c.enabled);
    EXPECT_EQ(d->view().value("refundEnabled").toBool(), c.enabled);
    EXPECT_EQ(d->view().value("refundHint").toString(), QString::fromUtf8(c.hint));
  }
  // Cancelled: not actionable, but a payment may still be voided.
  QJsonObject cancelled = paid;
  cancelled["status"] = "cancelled";
  // The last row above left the preview unanswered, which by itself keeps refunding enabled. So
  // the refusal here comes from the cancelled status.
  auto d = open(cancelled);
  EXPECT_FALSE(d->canRefundAction());
  EXPECT_TRUE(d->canVoidPayment(d->order().payments[0]));
  EXPECT_TRUE(d->view().value("closed").toBool());
}

// Plays a whole payment from the details: open the dialog, submit it, close it, and see the order
// reported as changed.
TEST_F(OrderDetailsTest, CollectOpensTheDialogAndAChangeIsReported) {
  signIn(app, staffWith({"orders.write", "orders.refund", "orders.void"}));
  openShift(app);
  QJsonObject due = orderJson("o1", 1250);
  auto d = open(due);
  EXPECT_EQ(d->view().value("collectLabel").toString(), "Collect AED 12.50");
  EXPECT_TRUE(d->view().value("showStart").toBool());
  // The task is kept and not awaited yet, because it ends after the dialog closes. Waiting for it
  // here would leave nobody to submit the form.
  Task<void> collecting = d->handleCollect();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }, 5000));
  EXPECT_EQ(app.ui.dialogComponents(), QStringList{"CollectPaymentDialog"});
  // Takes the controller from the properties of the top dialog, the one the screen would use. The
  // cast gives null if it is of another type, and the check below stops the test before it is
  // used.
  auto* form = qobject_cast<CollectPaymentController*>(
      app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap()
          .value("controller").value<QObject*>());
  ASSERT_TRUE(form);
  QJsonObject after = orderJson("o1", 1250);
  after["paidAmount"] = 1250;
  after["balanceAmount"] = 0;
  after["paymentStatus"] = "paid";
  app.transport.on("POST", "orders/o1/payments", FakeReply::ok(after));
  // The order's own route must return the paid state as well, or a reload after the payment would
  // bring back the old balance.
  app.transport.only("GET", "orders/o1", FakeReply::ok(after));
  ASSERT_TRUE(await(form->submitTask()));
  // Closing with true tells the waiting task that the payment went through. From there it marks
  // the order as changed and shows the message.
  app.ui.closeTopDialog(true);
  await(collecting);
  EXPECT_TRUE(d->mutated());
  EXPECT_EQ(app.ui.toastMessage(), "Payment recorded.");
  EXPECT_EQ(d->view().value("summaryLabel").toString(), "Paid in full");

  // Nothing left: the dialog is not opened.
  Task<void> again = d->handleCollect();
  await(again);
  EXPECT_EQ(app.ui.dialogCount(), 0);
  EXPECT_EQ(app.ui.toastMessage(), "This order is already paid.");
}

// A refusal shows the server's sentence as an error, leaves the order unreported as changed and
// frees the controller, so the next attempt can run on the same details.
TEST_F(OrderDetailsTest, StatusChangesAndRefusals) {
  signIn(app, staffWith({"orders.write"}));
  openShift(app);
  auto d = open(orderJson("o1", 0));
  app.transport.on("PATCH", "orders/o1/status", FakeReply::error(400, "order is not open"));
  await(d->handleSetStatus("in_progress"));
  EXPECT_EQ(app.ui.toastMessage(), "order is not open");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_FALSE(d->mutated());
  EXPECT_FALSE(d->busy());
  // The successful answer holds just the status and not a whole order, and the change still counts
  // as made.
  app.transport.only("PATCH", "orders/o1/status", FakeReply::ok(QJsonObject{{"status", "completed"}}));
  await(d->handleSetStatus("completed"));
  EXPECT_EQ(app.ui.toastMessage(), "Order completed.");
  EXPECT_TRUE(d->mutated());
  // The body names the new status and nothing else, so no other field of the order can be
  // overwritten by accident.
  EXPECT_EQ(app.transport.lastBody("PATCH", "orders/o1/status")->toObject(), (QJsonObject{{"status", "completed"}}));
}

}  // namespace orders_screens_test
