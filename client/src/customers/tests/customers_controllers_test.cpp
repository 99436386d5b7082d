// The customer and wallet screens' controllers over scripted server answers:
// the customers page (search delay, filters on the wire, paging past the end,
// every refusal shown, only the newest answer applied), the customer forms
// (what is sent and what is never sent), the customer details' order history,
// the import dialog, the wallet page and the wallet balance dialog.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>
#include <QUrlQuery>

#include "customers/customer_details_controller.h"
#include "customers/customer_form_controller.h"
#include "customers/customer_import_controller.h"
#include "customers/customer_presentation.h"
#include "customers/customers_page_controller.h"
#include "customers/wallet_balance_controller.h"
#include "customers/wallet_page_controller.h"
#include "fake_transport.h"
#include "services/file_picker.h"
#include "service/customers/customer_refusals.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace customers_controllers {

// The one name fills both name and fullName. The balance is a whole number of the smallest money
// unit: above 0 the shop holds the customer's money, below 0 the customer owes, so -1250 is a debt
// of 12.50.
QJsonObject customerJson(const QString& id, const QString& name, qint64 balance = 0, const QString& phone = {},
                         const QString& type = "individual") {
  return {{"id", id},      {"name", name},         {"fullName", name},   {"phone", phone},
          {"email", ""},   {"customerType", type}, {"creditBalance", balance}, {"customerId", ""}};
}

// The total, page and page size are whatever the caller states; nothing is worked out from the
// items. A test can therefore script an answer that contradicts its rows, such as an empty page 3
// of a list of 12.
QJsonObject pageJson(const QJsonArray& items, qint64 total, int page, int pageSize = 25) {
  return {{"items", items}, {"total", total}, {"page", page}, {"pageSize", pageSize}};
}

// The offset keeps ids and names distinct between pages: someCustomers(5, 25) gives c25 to c29,
// the rows a second page of 25 would hold.
QJsonArray someCustomers(int n, int from = 0) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) out.append(customerJson(QString("c%1").arg(from + i), QString("Customer %1").arg(from + i)));
  return out;
}

// The query of each customers-page request, in order.
QList<QUrlQuery> pageQueries(const FakeTransport& t) {
  // The filter on method and path leaves out the other calls a test makes, so positions in the
  // result count page loads alone. section('?', 1) takes what follows the first question mark.
  QList<QUrlQuery> out;
  for (const auto& r : t.requests())
    if (r.method == "GET" && r.path.startsWith("customers/page")) out << QUrlQuery(r.path.section('?', 1));
  return out;
}

// True at once when nothing is in flight, so it shows that the transport is idle, not that a
// request was ever sent. Where the request starts on a later turn, use answeredAfter.
bool settled(FakeAppServices& app) { return spinUntil([&] { return app.transport.pending() == 0; }); }

// Waits until a request beyond the first `before` has been sent and answered.
bool answeredAfter(FakeAppServices& app, qsizetype before) {
  return spinUntil([&] { return app.transport.requests().size() > before && app.transport.pending() == 0; });
}

// A page's load ends a few event-loop turns after the transport answers (each
// awaiting layer resumes on a later turn), so a page rig waits for the page too.
template <class Rig>
  requires requires(Rig& r) { r.page.loading(); }
// Chosen for rigs whose page has loading(). A test that passes its FakeAppServices directly gets
// the plain overload above, which watches the transport alone.
bool settled(Rig& rig) {
  return spinUntil([&] { return rig.app.transport.pending() == 0 && !rig.page.loading(); });
}
template <class Rig>
  requires requires(Rig& r) { r.page.loading(); }
// The caller must read the request count before the action that triggers the load. Right after a
// dialog closes the transport is still idle, and waiting for idleness alone would return before
// the reload had begun.
bool answeredAfter(Rig& rig, qsizetype before) {
  return spinUntil([&] {
    return rig.app.transport.requests().size() > before && rig.app.transport.pending() == 0 && !rig.page.loading();
  });
}

// ---- words and figures ----

TEST(CustomerPresentation, PagerFiguresAndLedgerLabels) {
  // Page 2 of 30 rows at 25 a page runs from (2 - 1) * 25 + 1 = 26 to 30, because the last figure
  // stops at the total and not at 50. An empty list reads 0 to 0 but still counts as one page.
  struct Pager { qint64 total; int page, size; qint64 first, last; int pages; };
  for (const Pager& c : {Pager{30, 2, 25, 26, 30, 2}, Pager{0, 1, 25, 0, 0, 1}, Pager{31, 3, 15, 31, 31, 3},
                         Pager{45, 1, 30, 1, 30, 2}, Pager{45, 2, 30, 31, 45, 2}, Pager{23, 3, 10, 21, 23, 3}}) {
    const auto f = customers::pagerFigures(c.total, c.page, c.size);
    EXPECT_EQ(f.first, c.first) << c.total << "/" << c.page;
    EXPECT_EQ(f.last, c.last) << c.total << "/" << c.page;
    EXPECT_EQ(f.pageCount, c.pages) << c.total << "/" << c.page;
  }
  struct Entry { const char* id; const char* kind; qint64 amount, after; const char* label; };
  // The same credit of 500 gets its label from the balance it met: ending at 300 it started from
  // -200, a debt, so it is a payment received; ending at 700 it started from 200, so funds were
  // added. An id that begins with "order-payment:" outweighs this on both sides of zero. A payment
  // is a credit sale when it ends below zero, and ending at exactly 0 is still wallet use. Kinds
  // without a label of their own become "Adjustment".
  for (const Entry& e : {Entry{"e1", "credit", 500, 300, "Payment received"}, Entry{"e2", "credit", 500, 700, "Funds added"},
                         Entry{"order-payment:o1", "credit", 500, -100, "Wallet / credit reversed"},
                         Entry{"order-payment:o2", "credit", 500, 900, "Wallet / credit reversed"},
                         Entry{"e3", "payment", -800, -300, "Credit sale"}, Entry{"e4", "payment", -800, 0, "Wallet used"},
                         Entry{"e5", "opening", 1000, 1000, "Opening balance"}, Entry{"e6", "", 0, 0, "Adjustment"},
                         Entry{"e7", "refund", 10, 10, "Adjustment"}}) {
    CustomerBalanceEntry entry;
    entry.id = e.id;
    entry.kind = e.kind;
    entry.amount = e.amount;
    entry.balanceAfter = e.after;
    EXPECT_EQ(customers::ledgerTypeLabel(entry), e.label) << e.id;
  }
  // Blanks around the name are skipped before the letter is taken and raised to upper case; a name
  // of nothing but blanks has no letter and gets the question mark.
  EXPECT_EQ(customers::badgeLetter("  amal "), "A");
  EXPECT_EQ(customers::badgeLetter("   "), "?");
  EXPECT_EQ(customers::orDash("  "), "\u2014");
  struct Width { int window, dialog; };
  // The width does not simply grow with the window: 600 gives 552 but 700 gives 250, and 1000
  // gives 340. A narrow window therefore follows a different rule from a wide one, and both sides
  // of the change are checked.
  for (const Width& w : {Width{1000, 340}, Width{3000, 840}, Width{600, 552}, Width{700, 250}})
    EXPECT_EQ(CustomerFormController::editDialogWidth(w.window), w.dialog) << w.window;
}

// Period bounds are whole local calendar days, in any zone and across a change of the clocks.
TEST(CustomerPresentation, PeriodBoundsAreCalendarDays) {
  struct Case { QDate today; CustomerOrderPeriod period; QDate from, to; };
  // The upper bound is exclusive, the first day after the period. Weeks start on Monday, so Sunday
  // the 20th still belongs to the week of the 14th. Last month seen from January reaches into the
  // year before. On 29 March 2026 Berlin's clocks go forward and the day has 23 hours, so adding
  // 24 hours to its midnight would give 01:00 on the 30th.
  const Case cases[] = {
      {{2026, 12, 16}, CustomerOrderPeriod::thisWeek, {2026, 12, 14}, {2026, 12, 21}},   // a Wednesday
      {{2026, 12, 20}, CustomerOrderPeriod::thisWeek, {2026, 12, 14}, {2026, 12, 21}},   // a Sunday
      {{2026, 12, 14}, CustomerOrderPeriod::thisWeek, {2026, 12, 14}, {2026, 12, 21}},   // a Monday
      {{2026, 1, 20}, CustomerOrderPeriod::lastMonth, {2025, 12, 1}, {2026, 1, 1}},       // January
      {{2026, 12, 31}, CustomerOrderPeriod::thisMonth, {2026, 12, 1}, {2027, 1, 1}},
      {{2026, 3, 29}, CustomerOrderPeriod::today, {2026, 3, 29}, {2026, 3, 30}},
  };
  // Kept so that the zone can be put back at the end; the environment belongs to the whole
  // process, and later tests would otherwise run in the last zone of the loop.
  const QByteArray zone = qgetenv("TZ");
  for (const char* tz : {"UTC", "Europe/Berlin", "Asia/Dubai"}) {
    qputenv("TZ", tz);
    // The C library holds on to the zone it has read, so changing TZ takes effect reliably once
    // tzset() has been called.
    tzset();
    for (const Case& c : cases) {
      // A time in the middle of the afternoon makes sure the bounds come from the calendar day and
      // do not carry the clock time along.
      const auto [from, to] = customers::periodBounds(c.period, QDateTime(c.today, QTime(15, 30)));
      // Both values are dereferenced next, so a missing bound has to end the test here.
      ASSERT_TRUE(from && to);
      EXPECT_EQ(*from, c.from.startOfDay()) << tz << " " << c.today.toString().toStdString();
      EXPECT_EQ(*to, c.to.startOfDay()) << tz << " " << c.today.toString().toStdString();
      EXPECT_EQ(from->time(), QTime(0, 0)) << tz;
      EXPECT_EQ(to->time(), QTime(0, 0)) << tz;
    }
    // The "all" period has neither bound, which is different from a very wide range.
    const auto [none, nothing] = customers::periodBounds(CustomerOrderPeriod::all, QDateTime::currentDateTime());
    EXPECT_FALSE(none || nothing);
  }
  // qgetenv gives an empty array for a variable that is not set, and then TZ is removed again
  // instead of being set to an empty value.
  if (zone.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", zone);
  tzset();
}

// ---- the customers page ----

struct PageRig {
  // The order of the members matters: they are built from top to bottom and destroyed in reverse.
  // The page holds a pointer to app.services, so it comes last and is gone before the services
  // are.
  TempAppData data;
  FakeAppServices app;
  CustomersPageController page;
  PageRig() { page.setServices(&app.services); }
};

TEST(CustomersPage, SearchWaitsForTheLastKeystrokeAndSendsTheFiltersTheServerReads) {
  PageRig rig;
  // This one reply serves every page request of the test, whatever the filters. The rows therefore
  // say nothing about filtering, and the checks read the queries that were sent.
  rig.app.transport.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(3), 3, 1)));
  rig.page.start();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.rows().size(), 3);
  EXPECT_EQ(rig.page.rangeText(), "Showing 1\u20133 of 3 customers");

  // Typing 050 and more digits before the pause sends one request with the final text.
  rig.page.setSearchText("050");
  rig.page.setSearchText("0501234");
  // During the typing pause nothing is in flight, so an idle transport alone would end the wait
  // too early. searchPending() covers the pause, and pending() the request that follows it.
  ASSERT_TRUE(spinUntil([&] { return !rig.page.searchPending() && rig.app.transport.pending() == 0; }));
  auto queries = pageQueries(rig.app.transport);
  // The first query is the load made by start(). One more for two quick edits shows that the "050"
  // in between was never sent.
  ASSERT_EQ(queries.size(), 2);
  EXPECT_EQ(queries[1].queryItemValue("search"), "0501234");
  EXPECT_EQ(queries[1].queryItemValue("page"), "1");
  // A trailing blank after the pause asks nothing new; a search of blanks sends no search key.
  rig.page.setSearchText("0501234 ");
  // No request is expected, so this waits just for the pause to run out. The text without its
  // trailing blank equals the search last sent.
  ASSERT_TRUE(spinUntil([&] { return !rig.page.searchPending(); }));
  EXPECT_EQ(pageQueries(rig.app.transport).size(), 2);
  // Without its blanks this is an empty search, which differs from "0501234", so a request does go
  // out, without the search key.
  rig.page.setSearchText("   ");
  ASSERT_TRUE(spinUntil([&] { return !rig.page.searchPending() && rig.app.transport.pending() == 0; }));
  queries = pageQueries(rig.app.transport);
  ASSERT_EQ(queries.size(), 3);
  EXPECT_FALSE(queries[2].hasQueryItem("search"));

  // The selectors' entries as the server reads them: "credit" holds money, "outstanding" owes.
  struct Filter { int type, balance; const char* typeWire; const char* balanceWire; };
  // Entry 0 of either selector means no filter, and a null here demands that the key be missing
  // from the query, not present with an empty value.
  for (const Filter& f : {Filter{1, 1, "individual", "credit"}, Filter{2, 2, "business", "clear"},
                          Filter{0, 3, nullptr, "outstanding"}, Filter{0, 0, nullptr, nullptr}}) {
    rig.page.setTypeFilter(f.type);
    rig.page.setBalanceFilter(f.balance);
    ASSERT_TRUE(settled(rig));
    // Setting the two filters one after the other can send two requests, and the first may still
    // carry the old balance filter. The last query is the one that has both new values.
    const QUrlQuery q = pageQueries(rig.app.transport).last();
    EXPECT_EQ(q.hasQueryItem("type"), f.typeWire != nullptr);
    if (f.typeWire) EXPECT_EQ(q.queryItemValue("type"), f.typeWire);
    EXPECT_EQ(q.hasQueryItem("balance"), f.balanceWire != nullptr);
    if (f.balanceWire) EXPECT_EQ(q.queryItemValue("balance"), f.balanceWire);
  }
}

TEST(CustomersPage, PagingStepsBackPastTheEndAndPageSizeRestartsAtPageOne) {
  PageRig rig;
  FakeTransport& t = rig.app.transport;
  // 30 customers at 25 a page make two pages, the second with 5 rows.
  t.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(25), 30, 1)));
  rig.page.start();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.pageText(), "Page 1 of 2");
  EXPECT_FALSE(rig.page.canPrevious());
  EXPECT_TRUE(rig.page.canNext());
  // only() replaces the replies scripted earlier for this route, while on() adds one behind them.
  // Without the replacement the second page would get the first page's rows again.
  t.only("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(5, 25), 30, 2)));
  rig.page.nextPage();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.rangeText(), "Showing 26\u201330 of 30 customers");
  EXPECT_EQ(rig.page.pageText(), "Page 2 of 2");
  EXPECT_FALSE(rig.page.canNext());

  // Rows per page: page 1 of the new size.
  t.only("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(10), 30, 1, 10)));
  // The page is on 2 at this point, so the 1 in the next query proves the reset. At 10 a page the
  // 30 customers now fill three pages.
  rig.page.setPageSize(10);
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(pageQueries(t).last().queryItemValue("pageSize"), "10");
  EXPECT_EQ(pageQueries(t).last().queryItemValue("page"), "1");

  // Page 3 of 10 comes back empty (deleted meanwhile): one page back per request until rows come.
  t.only("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(10, 10), 30, 2, 10)));
  rig.page.nextPage();
  ASSERT_TRUE(settled(rig));
  // Two replies in order: page 3 is empty and the total has dropped to 12, then page 2 has the two
  // rows left. The page has to send the second request by itself, since nextPage() is called once.
  t.only("GET", "customers/page", FakeReply::ok(pageJson({}, 12, 3, 10)));
  t.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(2, 10), 12, 2, 10)));
  rig.page.nextPage();
  ASSERT_TRUE(settled(rig));
  const auto queries = pageQueries(t);
  // The last two queries show the path: 3 was asked first, then 2. The rows then run from (2 - 1)
  // * 10 + 1 = 11 to the new total of 12.
  EXPECT_EQ(queries[queries.size() - 2].queryItemValue("page"), "3");
  EXPECT_EQ(queries.last().queryItemValue("page"), "2");
  EXPECT_EQ(rig.page.page(), 2);
  EXPECT_EQ(rig.page.rows().size(), 2);
  EXPECT_EQ(rig.page.rangeText(), "Showing 11\u201312 of 12 customers");
}

TEST(CustomersPage, EveryRefusalIsShownInPlaceOfTheRows) {
  struct Case { const char* name; FakeReply reply; const char* shown; };
  // The server's own words are shown when it sent some. Without an answer, with a 500 that has no
  // message, or with a successful answer that lacks "items", the page falls back on its own
  // sentence.
  const Case cases[] = {
      {"permission", FakeReply::error(403, "Missing permission customers.read"), "Missing permission customers.read"},
      {"no answer", FakeReply::noAnswer(), "Unable to load customers. Try again."},
      {"odd shape", FakeReply::ok(QJsonObject{{"rows", QJsonArray{}}}), "Unable to load customers. Try again."},
      {"server error without words", FakeReply::raw(500, QJsonObject{{"success", false}}), "Unable to load customers. Try again."},
  };
  for (const Case& c : cases) {
    // A fresh rig per case, so no rows, error text or scripted reply is left over from the case
    // before.
    PageRig rig;
    rig.app.transport.on("GET", "customers/page", c.reply);
    rig.page.start();
    ASSERT_TRUE(settled(rig)) << c.name;
    EXPECT_EQ(rig.page.errorText(), c.shown) << c.name;
    EXPECT_TRUE(rig.page.rows().isEmpty()) << c.name;
    EXPECT_EQ(rig.page.rangeText(), "Showing 0\u20130 of 0 customers") << c.name;
    EXPECT_FALSE(rig.page.loading()) << c.name;
  }
}

// Only the newest request's answer lands: a slow answer to an older filter is dropped.
TEST(CustomersPage, AnOlderAnswerNeverOverwritesANewerOne) {
  PageRig rig;
  FakeTransport& t = rig.app.transport;
  // The replies are used in the order of the requests, but the first is held back. The older
  // answer, 25 customers, therefore arrives after the newer one with a single row.
  t.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(25), 25, 1)).after(400));
  t.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(1, 90), 1, 1)));
  rig.page.start();
  // Called without waiting, so that the first load is still in flight when the second is sent.
  rig.page.setTypeFilter(2);
  EXPECT_TRUE(rig.page.loading());
  EXPECT_FALSE(rig.page.canNext());
  // This waits for both answers, including the late one. Stopping at the newer answer would leave
  // the older one no chance to overwrite it, and the test would prove nothing.
  ASSERT_TRUE(settled(rig));
  ASSERT_EQ(rig.page.rows().size(), 1);
  EXPECT_EQ(rig.page.rows()[0].toMap()["name"], "Customer 90");
  EXPECT_EQ(rig.page.total(), 1);
}

// The page's dialogs: a new customer shows page 1 of the whole list; deleting
// the only row of the last page lands on the page before.
TEST(CustomersPage, AddingResetsTheFiltersAndDeletingTheLastRowStepsBack) {
  PageRig rig;
  FakeTransport& t = rig.app.transport;
  t.on("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(1, 50), 51, 3)));
  rig.page.start();
  ASSERT_TRUE(settled(rig));
  rig.page.setBalanceFilter(3);
  rig.page.setSearchText("amal");
  ASSERT_TRUE(spinUntil([&] { return !rig.page.searchPending() && t.pending() == 0; }));
  rig.page.addCustomer();
  ASSERT_EQ(rig.app.ui.dialogComponents(), QStringList{"CustomerFormDialog"});
  // Counted before the dialog closes, as the reload starts after that; see answeredAfter.
  qsizetype sent = t.requests().size();
  // The dialog's result is the saved customer as a map. The page reacts to this value, so closing
  // the fake dialog with it stands for a successful save.
  rig.app.ui.closeTopDialog(customers::customerMap(POSCustomer::fromJson(customerJson("c9", "New One"))));
  ASSERT_TRUE(answeredAfter(rig, sent));
  EXPECT_FALSE(rig.page.hasFilters());
  EXPECT_EQ(rig.page.searchText(), "");
  QUrlQuery q = pageQueries(t).last();
  EXPECT_FALSE(q.hasQueryItem("balance") || q.hasQueryItem("search"));
  EXPECT_EQ(q.queryItemValue("page"), "1");

  // On page 3 with one row, the row's customer is deleted.
  t.only("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(1, 50), 51, 3)));
  // Each step has to settle before the next one. 51 customers at 25 a page make three pages, and
  // the third has one row.
  rig.page.nextPage();
  ASSERT_TRUE(settled(rig));
  rig.page.nextPage();
  ASSERT_TRUE(settled(rig));
  ASSERT_EQ(rig.page.page(), 3);
  // This reply has rows, so it would satisfy a request for page 3 as well. That the last query
  // asks for page 2 shows the page moved back before it asked, not after an empty answer.
  t.only("GET", "customers/page", FakeReply::ok(pageJson(someCustomers(25, 25), 50, 2)));
  rig.page.editCustomer(0);
  ASSERT_EQ(rig.app.ui.dialogComponents(), QStringList{"CustomerFormDialog"});
  sent = t.requests().size();
  // The same form dialog reports a deletion with this flag, where a save would give a customer
  // map.
  rig.app.ui.closeTopDialog(QVariantMap{{"deleted", true}});
  ASSERT_TRUE(answeredAfter(rig, sent));
  EXPECT_EQ(pageQueries(t).last().queryItemValue("page"), "2");
  EXPECT_EQ(rig.page.page(), 2);
  // A dismissed edit form asks nothing again.
  const int asked = int(pageQueries(t).size());
  rig.page.editCustomer(0);
  rig.app.ui.closeTopDialog();
  // A request that must not happen cannot be waited for, so the event loop runs for a moment to
  // let a wrong one show itself.
  spinFor(50);
  EXPECT_EQ(pageQueries(t).size(), asked);
}

// ---- the customer forms ----

struct FormRig {
  TempAppData data;
  FakeAppServices app;
  CustomerFormController form;
  FormRig() { form.setServices(&app.services); }
};

TEST(CustomerForms, AddSendsTheTypedFieldsButNeverABalance) {
  FormRig rig;
  rig.form.setInitialPhone("+971501112222");
  EXPECT_EQ(rig.form.property("phone").toString(), "+971501112222");
  // An empty name stops the form before it sends anything, and the message belongs to the name
  // field instead of a toast.
  await(rig.form.submitTask());
  EXPECT_EQ(rig.form.nameError(), "Please enter customer name");
  EXPECT_TRUE(rig.app.transport.requests().isEmpty());

  // A successful status with a name of nothing but blanks. The form has to judge the content of
  // the answer as well, and treats this one as a failed save.
  rig.app.transport.on("POST", "customers", FakeReply::ok(customerJson("c1", "   ")));
  // Different treatment per field: the name and the e-mail go out exactly as typed, blanks
  // included, while the customer id loses its outer blanks. A name of blanks is not an empty name
  // and passes the form's check.
  rig.form.setProperty("name", "   ");
  rig.form.setProperty("customerId", "  CUST-7  ");
  rig.form.setProperty("email", " a@b.c ");
  rig.form.setProperty("typeIndex", 1);
  QVariantMap saved;
  // The map stays empty until the signal fires, so an empty map later on means that no save was
  // reported.
  QObject::connect(&rig.form, &CustomerFormController::saved, [&](const QVariantMap& m) { saved = m; });
  await(rig.form.submitTask());
  const QJsonObject body = rig.app.transport.lastBody("POST", "customers")->toObject();
  EXPECT_EQ(body["name"], "   ");
  EXPECT_EQ(body["fullName"], "   ");
  EXPECT_EQ(body["customerId"], "CUST-7");
  EXPECT_EQ(body["email"], " a@b.c ");
  EXPECT_EQ(body["phone"], "+971501112222");
  EXPECT_EQ(body["customerType"], "business");
  EXPECT_EQ(body["status"], "active");
  // A customer's balance is moved by the wallet balance dialog through its own route. The form
  // leaves the figure out of the body altogether, which is not the same as sending 0.
  EXPECT_FALSE(body.contains("creditBalance") || body.contains("balance") || body.contains("usageCount"));
  // An answer without a usable name is a failure with the add fallback.
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_EQ(rig.app.ui.toastMessage(), "Unable to add customer. Try again.");
  EXPECT_TRUE(rig.app.ui.toastIsError());
  EXPECT_FALSE(rig.form.saving());

  struct Refusal { FakeReply reply; const char* toast; };
  // A repeated phone or e-mail, known by the server's code, as a person reads it.
  for (const Refusal& r : {Refusal{FakeReply::error(400, pos::service::customer_refusals::kPhoneTaken,
                                                    pos::service::customer_refusals::kPhoneTakenCode),
                                   "This phone number is already used by another customer."},
                           Refusal{FakeReply::error(400, pos::service::customer_refusals::kEmailTaken,
                                                    pos::service::customer_refusals::kEmailTakenCode),
                                   "This email is already used by another customer."},
                           Refusal{FakeReply::error(403, "Missing permission customers.write"), "Missing permission customers.write"},
                           Refusal{FakeReply::noAnswer(), "Unable to add customer. Try again."}}) {
    rig.app.transport.only("POST", "customers", r.reply);
    // The same form is submitted in every round, so a failure must leave it ready for another try
    // with its input unchanged, outer blanks included.
    await(rig.form.submitTask());
    EXPECT_EQ(rig.app.ui.toastMessage(), r.toast);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(rig.form.property("customerId").toString(), "  CUST-7  ");  // the input stays
  }
  rig.app.transport.only("POST", "customers", FakeReply::ok(customerJson("c1", "Noor")));
  await(rig.form.submitTask());
  EXPECT_EQ(saved["id"], "c1");
  EXPECT_EQ(rig.app.ui.toastMessage(), "Customer added successfully");
}

TEST(CustomerForms, EditKeepsTheRecordAndDeleteAsksFirst) {
  FormRig rig;
  QJsonObject loaded = customerJson("c5", "Blue Harbour", 4200, "+97145550101", "business");
  // Added so that the update has something to carry through: the form has no input for it, yet the
  // value must come back in the body.
  loaded["createdAt"] = "2026-03-01T08:00:00Z";
  rig.form.setCustomer(customers::customerMap(POSCustomer::fromJson(loaded)));
  EXPECT_TRUE(rig.form.editing());
  // Type index 1 is business and 0 is individual. Moving from 1 to 0 makes the sent type differ
  // from the loaded one.
  EXPECT_EQ(rig.form.property("typeIndex").toInt(), 1);
  rig.form.setProperty("typeIndex", 0);
  rig.app.transport.on("PUT", "customers/c5", FakeReply::ok(customerJson("c5", "Blue Harbour", 4200)));
  QVariantMap updated;
  QObject::connect(&rig.form, &CustomerFormController::updated, [&](const QVariantMap& m) { updated = m; });
  await(rig.form.submitTask());
  const QJsonObject body = rig.app.transport.lastBody("PUT", "customers/c5")->toObject();
  EXPECT_EQ(body["id"], "c5");
  EXPECT_EQ(body["customerType"], "individual");
  EXPECT_EQ(body["name"], "Blue Harbour");
  EXPECT_EQ(body["phone"], "+97145550101");
  // The record was loaded with a balance of 4200, and an edit still does not send it back.
  EXPECT_FALSE(body.contains("creditBalance") || body.contains("usageCount"));
  EXPECT_TRUE(body["createdAt"].toString().startsWith("2026-03-01"));
  EXPECT_EQ(updated["id"], "c5");
  EXPECT_EQ(rig.app.ui.toastMessage(), "Customer updated successfully");

  // Cancel the question: nothing is sent.
  bool deleted = false;
  QObject::connect(&rig.form, &CustomerFormController::deleted, [&] { deleted = true; });
  // The task runs up to its question as soon as it is created, so the dialog is already open here.
  // It must be closed before the await below, as the task cannot finish while the question stands.
  Task<void> asking = rig.form.deleteTask();
  ASSERT_EQ(rig.app.ui.dialogComponents(), QStringList{"ConfirmDialog"});
  // Closing without a value counts as a no; the confirmed case further down passes true.
  rig.app.ui.closeTopDialog();
  await(std::move(asking));
  EXPECT_EQ(rig.app.transport.count("DELETE", "customers/c5"), 0);
  // A refused delete keeps the form; a confirmed one reports it.
  for (bool succeeds : {false, true}) {
    rig.app.transport.only("DELETE", "customers/c5",
                           succeeds ? FakeReply::ok(QJsonValue()) : FakeReply::error(409, "Customer has orders"));
    Task<void> removal = rig.form.deleteTask();
    rig.app.ui.closeTopDialog(true);
    await(std::move(removal));
    EXPECT_EQ(deleted, succeeds);
    // Unlike a failed save, a failed delete shows a fixed sentence: the server's "Customer has
    // orders" does not reach the toast.
    EXPECT_EQ(rig.app.ui.toastMessage(), succeeds ? "Customer deleted successfully" : "Failed to delete customer");
    EXPECT_FALSE(rig.form.deleting());
  }
}

// ---- customer details ----

TEST(CustomerDetails, OrdersLoadOnceAndFollowThePeriod) {
  TempAppData data;
  FakeAppServices app;
  // Fixes what "this week" means for the period check below: Monday the 14th up to, but not
  // including, Monday the 21st.
  app.clock.set(QDateTime(QDate(2026, 12, 16), QTime(15, 0)));  // a Wednesday
  const POSCustomer customer = POSCustomer::fromJson(customerJson("c1", "Amal", -1500));
  QJsonArray orders;
  for (int i = 0; i < 10; ++i)
    orders.append(QJsonObject{{"id", QString("o%1").arg(i)}, {"orderNumber", 100 + i},
                              {"createdAt", "2026-12-15T10:00:00Z"}, {"status", "paid"}, {"grandTotal", 1250}});
  // The same 10 orders answer every page. With a total of 23 that makes three pages.
  app.transport.on("GET", "orders/customer/c1/page", FakeReply::ok(QJsonObject{{"items", orders}, {"total", 23}}));
  auto* details = new CustomerDetailsController(app.services, customer);
  // The sign of -1500 becomes the label, and the amount is shown without it.
  EXPECT_EQ(details->balanceLabel(), "Credit owed");
  EXPECT_EQ(details->customer()["balanceMagnitude"].toLongLong(), 1500);
  details->ordersTabShown();
  // Showing the tab a second time, while the first load is still running, must not send a second
  // request.
  details->ordersTabShown();
  ASSERT_TRUE(settled(app));
  EXPECT_EQ(details->requestCount(), 1);
  EXPECT_EQ(details->totalText(), "23 orders");
  EXPECT_EQ(details->pageText(), "1 / 3");
  details->nextPage();
  details->nextPage();  // refused while loading
  ASSERT_TRUE(settled(app));
  // Two calls but one step. Had the second been accepted, or queued until the load ended, the page
  // would be 3.
  EXPECT_EQ(details->page(), 2);
  // A new period starts again at page 1, since page 2 of the old list means nothing in the new
  // one.
  details->setPeriod(int(CustomerOrderPeriod::thisWeek));
  ASSERT_TRUE(settled(app));
  const QUrlQuery q(app.transport.requests().last().path.section('?', 1));
  EXPECT_EQ(q.queryItemValue("page"), "1");
  // The times are percent-encoded in the query and have to be fully decoded before they can be
  // parsed. The comparison is between moments, so the zone in which they were written does not
  // matter.
  EXPECT_EQ(QDateTime::fromString(q.queryItemValue("from", QUrl::FullyDecoded), Qt::ISODate),
            QDate(2026, 12, 14).startOfDay());
  EXPECT_EQ(QDateTime::fromString(q.queryItemValue("to", QUrl::FullyDecoded), Qt::ISODate), QDate(2026, 12, 21).startOfDay());
  const int asked = details->requestCount();
  // Choosing the period already in force sends nothing.
  details->setPeriod(int(CustomerOrderPeriod::thisWeek));
  EXPECT_EQ(details->requestCount(), asked);

  app.transport.only("GET", "orders/customer/c1/page", FakeReply::error(403, "Missing permission orders.read"));
  details->retry();
  ASSERT_TRUE(settled(app));
  EXPECT_EQ(details->errorText(), "Missing permission orders.read");
  EXPECT_EQ(details->totalText(), "23 orders");  // the last good total stays
  details->close();

  // Without an id there is no route to ask, so the message is there as soon as the tab is shown,
  // with no wait for the transport.
  CustomerDetailsController nameless(app.services, POSCustomer::fromJson(QJsonObject{{"name", "No Id"}}));
  nameless.ordersTabShown();
  EXPECT_EQ(nameless.errorText(), "Customer ID is unavailable.");
}

// ---- import ----

class ScriptedPicker : public FilePicker {
 public:
  // An empty optional is what the picker returns when the user cancels.
  std::optional<QString> open, save;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return save; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return open; }
};

TEST(CustomerImport, ResultsColouredByOutcomeWithEveryRefusedRow) {
  TempAppData data;
  FakeAppServices app;
  auto picker = std::make_unique<ScriptedPicker>();
  // The services take over the picker, and this plain pointer is kept to change its answers
  // between steps. It stays valid as long as the services hold the picker.
  ScriptedPicker* pick = picker.get();
  app.services.setApi<FilePicker>(std::move(picker));
  auto errors = [](int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(QJsonObject{{"row", i + 2}, {"message", QString("phone is taken (%1)").arg(i)}});
    return out;
  };
  // "listed" is the number of errors the answer contains, which may be below the number of failed
  // rows: 60 failed with 50 listed brings up the note about the first 50. The reload runs as soon
  // as one row got in, so a partial result triggers it and a complete failure does not.
  struct Case { int success, failed, listed; const char* outcome; bool afterImport; const char* more; };
  for (const Case& c : {Case{8, 2, 2, "partial", true, ""}, Case{0, 3, 3, "failure", false, ""},
                        Case{12, 0, 0, "success", true, ""}, Case{5, 60, 50, "partial", true, "Showing the first 50 errors."}}) {
    CustomerImportController dialog(app.services);
    int reloads = 0;
    dialog.setAfterImport([&reloads]() -> Task<void> { ++reloads; co_return; });
    // No file has been chosen yet, so this ends with a message instead of an upload.
    await(dialog.importFileTask());
    EXPECT_EQ(dialog.message(), "Choose an Excel or CSV file first.");
    pick->open = data.file("customers.csv");
    await(dialog.pickFileTask());
    EXPECT_EQ(dialog.fileName(), "customers.csv");
    EXPECT_TRUE(dialog.canImport());
    app.transport.only("POST(multipart)", "customers/import",
                       FakeReply::ok(QJsonObject{{"success", c.success}, {"failed", c.failed}, {"errors", errors(c.listed)}}));
    await(dialog.importFileTask());
    EXPECT_EQ(dialog.resultText(), QString("%1 imported, %2 failed.").arg(c.success).arg(c.failed));
    EXPECT_EQ(dialog.outcome(), c.outcome);
    EXPECT_EQ(dialog.errorLines().size(), c.listed);
    if (c.listed > 0) {
      EXPECT_EQ(dialog.errorLines()[0], "Row 2: phone is taken (0)");
    }
    EXPECT_EQ(dialog.moreErrorsText(), c.more);
    EXPECT_EQ(reloads, c.afterImport ? 1 : 0);
    // Choosing a file again, even the same one, allows another import and clears the old result.
    EXPECT_FALSE(dialog.canImport());  // one import per choice of file
    await(dialog.pickFileTask());
    EXPECT_TRUE(dialog.canImport());
    EXPECT_FALSE(dialog.hasResult());
  }
  EXPECT_NE(CustomerImportController(app.services).outcomeColor(), QColor());

  // A refusal of the whole file shows the server's words and no result; a failed reload adds a notice.
  CustomerImportController dialog(app.services);
  // The co_return is never reached, but it makes the lambda a coroutine. The exception then
  // travels inside the task and surfaces when the reload is awaited, instead of escaping from the
  // call itself.
  dialog.setAfterImport([]() -> Task<void> { throw CustomerApiException("offline"); co_return; });
  await(dialog.pickFileTask());
  app.transport.only("POST(multipart)", "customers/import", FakeReply::error(400, "The file is not a workbook"));
  await(dialog.importFileTask());
  EXPECT_EQ(dialog.message(), "The file is not a workbook");
  EXPECT_FALSE(dialog.hasResult());
  app.transport.only("POST(multipart)", "customers/import",
                     FakeReply::ok(QJsonObject{{"success", 1}, {"failed", 0}, {"errors", QJsonArray{}}}));
  // No new choice of file is needed here: after a refused upload the file is still selected and
  // can be sent again. The import counts as done even though the reload throws.
  await(dialog.importFileTask());
  EXPECT_TRUE(dialog.hasResult());
  EXPECT_EQ(dialog.message(), "Customers imported. Refresh the list to see them.");

  // The sample: a typed name gets its extension; a cancelled save changes nothing.
  pick->save = data.file("sample");
  // The picker returns a path without an extension, and the file is written with .xlsx added. A
  // successful save also clears the notice left by the import.
  await(dialog.downloadSampleTask());
  EXPECT_TRUE(QFile::exists(data.file("sample.xlsx")));
  EXPECT_EQ(dialog.message(), "");
  pick->save.reset();
  await(dialog.downloadSampleTask());
  EXPECT_FALSE(dialog.savingSample());
}

// ---- the wallet ----

struct WalletRig {
  TempAppData data;
  FakeAppServices app;
  WalletPageController page;
  WalletRig() { page.setServices(&app.services); }
  // Replaces the replies of both loads together, so a refresh never mixes a new list with an old
  // summary. The server's "collectedToday" is what the page shows as used today.
  void script(const QJsonArray& customers, qint64 added = 0, qint64 used = 0) {
    app.transport.only("GET", "customers", FakeReply::ok(customers));
    app.transport.only("GET", "customers/credit-summary",
                       FakeReply::ok(QJsonObject{{"addedToday", added}, {"collectedToday", used}}));
  }
};

TEST(WalletPage, FiguresBalancesSearchAndPaging) {
  WalletRig rig;
  QJsonArray list{customerJson("z", "Zero Zed", 0, "0500000000"), customerJson("d", "Dana Debt", -1250, "0509990001"),
                  customerJson("h", "Hana Held", 4000, "0501112233")};
  rig.script(list, 700, 300);
  rig.page.start();
  ASSERT_TRUE(settled(rig));
  // Money held and money owed are added up separately and never set off against each other: 4000
  // and 1250, not 2750.
  EXPECT_EQ(rig.page.walletTotal(), 4000);
  EXPECT_EQ(rig.page.creditOwed(), 1250);
  EXPECT_EQ(rig.page.addedToday(), 700);
  EXPECT_EQ(rig.page.usedToday(), 300);
  ASSERT_EQ(rig.page.balanceRows().size(), 2);  // the customer at 0 is not listed
  // Hana is listed before Dana although the answer has them the other way round, so the page puts
  // the rows in its own order.
  EXPECT_EQ(rig.page.balanceRows()[0].toMap()["name"], "Hana Held");
  EXPECT_TRUE(rig.page.balanceRows()[1].toMap()["owes"].toBool());
  EXPECT_EQ(rig.page.balanceRows()[1].toMap()["balanceMagnitude"].toLongLong(), 1250);
  // Search by part of a phone; the figures do not follow the search.
  rig.page.setSearch("9990");
  ASSERT_EQ(rig.page.balanceRows().size(), 1);
  EXPECT_EQ(rig.page.walletTotal(), 4000);
  rig.page.setSearch("   ");
  EXPECT_EQ(rig.page.balanceRows().size(), 2);
  rig.page.setSearch("nobody");
  EXPECT_EQ(rig.page.balancesEmptyText(), "No customers match your search");

  // 31 customers with a balance: three pages of 15.
  QJsonArray many;
  // Balances start at 100 so that none is zero; a customer at 0 would be left out and change the
  // count.
  for (int i = 0; i < 31; ++i) many.append(customerJson(QString("m%1").arg(i), QString("M %1").arg(i), 100 + i));
  rig.script(many);
  // The search for "nobody" is still set from above and would hide all the new rows.
  rig.page.setSearch("");
  rig.page.refresh();
  ASSERT_TRUE(settled(rig));
  // Balances are paged within the loaded list, so two steps in a row work without a wait, unlike
  // on the customers page.
  rig.page.nextPage();
  rig.page.nextPage();
  EXPECT_EQ(rig.page.rangeText(), "Showing 31\u201331 of 31");
  EXPECT_EQ(rig.page.pageText(), "Page 3 of 3");
  EXPECT_FALSE(rig.page.canNext());
  // A refresh that shrinks the list shows its last page.
  QJsonArray few;
  // The page stands on 3, and 16 customers fill only two pages. It moves to the last page that
  // exists rather than to the first.
  for (int i = 0; i < 16; ++i) few.append(customerJson(QString("f%1").arg(i), QString("F %1").arg(i), 50));
  rig.script(few);
  rig.page.refresh();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.pageText(), "Page 2 of 2");
  rig.script({});
  rig.page.refresh();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.rangeText(), "Showing 0\u20130 of 0");
  EXPECT_EQ(rig.page.pageText(), "Page 1 of 1");
  EXPECT_FALSE(rig.page.canPrevious() || rig.page.canNext());
  // An empty list has its own sentence, different from the one for a search that finds nothing.
  EXPECT_EQ(rig.page.balancesEmptyText(), "No wallet balances or credit owed");
}

// Both loads keep only their newest answer (the figures after a change are never overwritten by an older load).
TEST(WalletPage, OnlyTheNewestLoadLandsAndRefusalsAreShown) {
  WalletRig rig;
  FakeTransport& t = rig.app.transport;
  // Each of the two loads gets a slow old answer and a quick new one. The values differ, so the
  // figure shown tells which answer was applied.
  t.on("GET", "customers", FakeReply::ok(QJsonArray{customerJson("a", "Old", 100)}).after(400));
  t.on("GET", "customers", FakeReply::ok(QJsonArray{customerJson("a", "New", 900)}));
  t.on("GET", "customers/credit-summary", FakeReply::ok(QJsonObject{{"addedToday", 1}, {"collectedToday", 1}}).after(400));
  t.on("GET", "customers/credit-summary", FakeReply::ok(QJsonObject{{"addedToday", 800}, {"collectedToday", 0}}));
  rig.page.start();
  rig.page.refresh();
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.walletTotal(), 900);
  EXPECT_EQ(rig.page.addedToday(), 800);

  // The ledger: two quick page turns, the older answer is dropped.
  QJsonArray entries;
  // An entry of -100 that leaves 900 never takes the balance below zero, so its label is "Wallet
  // used" and not "Credit sale".
  for (int i = 0; i < 30; ++i)
    entries.append(QJsonObject{{"id", QString("e%1").arg(i)}, {"customerId", "a"}, {"customerName", "New"}, {"amount", -100},
                               {"kind", "payment"}, {"balanceAfter", 900}, {"createdAt", "2026-12-16T09:00:00Z"}});
  auto ledger = [](const QJsonArray& items, int page) {
    return FakeReply::ok(QJsonObject{{"items", items}, {"total", 45}, {"page", page}, {"pageSize", 30}});
  };
  t.on("GET", "customers/balance-entries", ledger(entries, 1));
  rig.page.selectTab(true);
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.rangeText(), "Showing 1\u201330 of 45");
  EXPECT_EQ(rig.page.pageText(), "Page 1 of 2");
  // The sign is the typographic minus, U+2212, and not the hyphen on the keyboard; a comparison
  // with "-" would fail.
  EXPECT_EQ(rig.page.entryRows()[0].toMap()["sign"], "\u2212");
  EXPECT_EQ(rig.page.entryRows()[0].toMap()["typeLabel"], "Wallet used");
  t.only("GET", "customers/balance-entries", ledger(entries, 2).after(400));
  QJsonArray half;
  // Both answers are for page 2, so the page number cannot tell them apart. The number of rows
  // does: 30 in the held-back answer, 15 in the newer one.
  for (int i = 0; i < 15; ++i) half.append(entries[i]);
  t.on("GET", "customers/balance-entries", ledger(half, 2));
  rig.page.nextPage();
  // A second load of the same page while the one from nextPage() is still in flight. After it is
  // awaited, settled() also waits for the late answer before the rows are checked.
  Task<void> newer = rig.page.loadTransactions();
  await(std::move(newer));
  ASSERT_TRUE(settled(rig));
  EXPECT_EQ(rig.page.entryRows().size(), 15);
  EXPECT_EQ(rig.page.rangeText(), "Showing 31\u201345 of 45");

  // The history of one customer keeps the kind filter; the chip clears the customer.
  rig.page.selectTab(false);
  rig.page.setKindFilter(2);
  ASSERT_TRUE(settled(rig));
  // Takes the customer of the first balance row and switches to the transactions. The ledger was
  // left on page 2, so the 1 in the query shows that it starts again.
  rig.page.showHistory(0);
  ASSERT_TRUE(settled(rig));
  QUrlQuery q(t.requests().last().path.section('?', 1));
  EXPECT_EQ(q.queryItemValue("customerId"), "a");
  EXPECT_EQ(q.queryItemValue("kind"), "payment");
  EXPECT_EQ(q.queryItemValue("page"), "1");
  EXPECT_TRUE(rig.page.showTransactions());
  EXPECT_EQ(rig.page.historyCustomerName(), "New");
  rig.page.clearHistoryCustomer();
  ASSERT_TRUE(settled(rig));
  q = QUrlQuery(t.requests().last().path.section('?', 1));
  EXPECT_FALSE(q.hasQueryItem("customerId"));

  struct Refusal { FakeReply reply; const char* shown; };
  // The ledger and the balances keep separate error texts, each with its own retry and its own
  // sentence for a missing answer.
  for (const Refusal& r : {Refusal{FakeReply::error(403, "Missing permission customers.read"), "Missing permission customers.read"},
                           Refusal{FakeReply::noAnswer(), "Unable to load wallet transactions."}}) {
    t.only("GET", "customers/balance-entries", r.reply);
    rig.page.retryTransactions();
    ASSERT_TRUE(settled(rig));
    EXPECT_EQ(rig.page.entriesError(), r.shown);
  }
  for (const Refusal& r : {Refusal{FakeReply::error(403, "Missing permission customers.read"), "Missing permission customers.read"},
                           Refusal{FakeReply::noAnswer(), "Unable to load customers. Try again."}}) {
    t.only("GET", "customers", r.reply);
    rig.page.retryBalances();
    ASSERT_TRUE(settled(rig));
    EXPECT_EQ(rig.page.loadError(), r.shown);
    EXPECT_EQ(rig.page.walletTotal(), 900);  // the figures keep their values
  }
}

TEST(WalletBalanceDialog, AmountsAreExactAndPositiveAndTheCreditRuleHolds) {
  TempAppData data;
  FakeAppServices app;
  const POSCustomer held = POSCustomer::fromJson(customerJson("c1", "Hana", 1000));
  app.transport.on("POST", "customers/c1/balance", FakeReply::ok(customerJson("c1", "Hana", 0)));
  // "0.001" is finer than the smallest unit and is refused, not rounded. "1e3" would be 1000 to a
  // general number parser, but exponent notation is not accepted as an amount.
  for (const char* text : {"", "0", "-5", "abc", "0.001", "1e3"}) {
    WalletBalanceController dialog(app.services, held);
    dialog.setAmountText(text);
    await(dialog.submitTask());
    EXPECT_EQ(app.ui.toastMessage(), "Enter a positive amount") << text;
    EXPECT_EQ(app.transport.count("POST", "customers/c1/balance"), 0) << text;
  }
  struct Sent { const char* text; bool add; qint64 amount; const char* type; };
  // Amounts go out in the smallest unit: "12.50" becomes 1250, and the comma in "1,000" separates
  // thousands, giving 100000. The amount is positive in both directions, and the type says which
  // way the money moves. Using 10.00 takes exactly the 1000 held, which is still allowed.
  for (const Sent& s : {Sent{"12.50", true, 1250, "credit"}, Sent{"1,000", true, 100000, "credit"},
                        Sent{"10", false, 1000, "payment"}}) {
    WalletBalanceController dialog(app.services, held);
    EXPECT_EQ(dialog.primaryLabel(), "Add funds");
    dialog.setAddMode(s.add);
    EXPECT_EQ(dialog.primaryLabel(), s.add ? "Add funds" : "Use wallet");
    dialog.setAmountText(s.text);
    await(dialog.submitTask());
    const QJsonObject body = app.transport.lastBody("POST", "customers/c1/balance")->toObject();
    EXPECT_EQ(body["amount"].toInteger(), s.amount) << s.text;
    EXPECT_EQ(body["type"], s.type) << s.text;
    EXPECT_FALSE(body["idempotencyKey"].toString().isEmpty());
    EXPECT_EQ(app.ui.toastMessage(), "Balance updated");
  }
  // More than the balance: refused here unless the shop sells on credit.
  const int sent = app.transport.count("POST", "customers/c1/balance");
  WalletBalanceController dialog(app.services, held);
  dialog.setAddMode(false);
  // 15.00 is 1500, above the 1000 held, so using the wallet would leave a debt of 500.
  dialog.setAmountText("15.00");
  dialog.setCreditSalesAllowed(false);
  await(dialog.submitTask());
  EXPECT_EQ(app.ui.toastMessage(), "Insufficient wallet balance. Enable Allow Credit Sales to use credit.");
  EXPECT_EQ(app.transport.count("POST", "customers/c1/balance"), sent);
  // The server refuses (its rule changed meanwhile): its words, the dialog keeps its input.
  dialog.setCreditSalesAllowed(true);
  app.transport.only("POST", "customers/c1/balance", FakeReply::error(409, "Insufficient wallet balance"));
  await(dialog.submitTask());
  EXPECT_EQ(app.ui.toastMessage(), "Insufficient wallet balance");
  EXPECT_EQ(dialog.amountText(), "15.00");
  EXPECT_FALSE(dialog.addMode());
  EXPECT_FALSE(dialog.submitting());
  // A retry of the same input reuses the intent's key; a lost answer cannot move the money twice.
  const QString firstKey = app.transport.lastBody("POST", "customers/c1/balance")->toObject()["idempotencyKey"].toString();
  app.transport.only("POST", "customers/c1/balance", FakeReply::noAnswer());
  await(dialog.submitTask());
  EXPECT_EQ(app.ui.toastMessage(), "Unable to update balance. Try again.");
  EXPECT_EQ(app.transport.lastBody("POST", "customers/c1/balance")->toObject()["idempotencyKey"].toString(), firstKey);

  // A customer who owes: "Receive payment" and the credit-owed box.
  WalletBalanceController owes(app.services, POSCustomer::fromJson(customerJson("c2", "Dana", -500)));
  EXPECT_EQ(owes.balanceLabel(), "Credit owed");
  EXPECT_EQ(owes.balanceMagnitude(), 500);
  EXPECT_EQ(owes.addLabel(), "Receive payment");
  EXPECT_EQ(owes.primaryLabel(), "Receive payment");
  EXPECT_FALSE(owes.drawerNote().isEmpty());
}

}  // namespace customers_controllers
