// The main window's controllers against the fake transport: the page list and
// the hand-over of orders, the header's online-order count, the shift banner's
// cash movements and close, the shift summary and report, the update banner,
// the report downloads and the image upload field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>

#include <algorithm>

#include "shell/main_window_controller.h"
#include "shell/pages.h"
#include "shell/report_controllers.h"
#include "shell/shift_banner_controller.h"
#include "shell/top_header_controller.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "services/auth_repository.h"
#include "services/navigator.h"
#include "services/till_printing.h"
#include "services/shift_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

QStringList pageIds(const MainWindowController& w) {
  QStringList ids;
  for (const auto& p : w.pageList()) ids << p.id;
  return ids;
}

QJsonObject bannerShiftJson(const QString& id, const QString& status = "open") {
  return {{"id", id},          {"staffId", "s1"},        {"status", status},       {"openingCash", 5000},
          {"totalSales", 12000}, {"expectedCash", 15000}, {"openedAt", "2026-03-05T21:05:00"}};
}

QJsonObject expenseJson() {
  return {{"id", "e1"},       {"shiftId", "sh1"},   {"category", "rent"},
          {"amount", 500},    {"description", "x"}, {"expenseDate", "2026-01-05T09:00:00"},
          {"paidBy", "s1"},   {"createdAt", "2026-01-05T09:00:00"}};
}

}  // namespace

// ---- main window ----

TEST(MainWindow, ReportsEntryFollowsThePermissions) {
  TempAppData data;
  struct Case {
    const char* name;
    std::optional<AppUser> user;
    bool reports;
  };
  const QList<Case> cases = {
      // The navigator fails closed: a page that needs a permission needs a signed-in staff member.
      {"nobody signed in", std::nullopt, false},
      {"no permission entries at all (the client grants nothing unlisted)", staffWith({}), false},
      {"only purchases.read", staffWith({"purchases.read", "orders.write"}), true},
      {"none of the five", staffWith({"orders.write", "customers.read"}), false},
      {"the five denied", staffWith({}, reportPermissions()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAppServices app;
    if (c.user) signIn(app, *c.user);
    MainWindowController w;
    w.setServices(&app.services);
    const QStringList ids = pageIds(w);
    EXPECT_EQ(ids.contains("reports"), c.reports);
    EXPECT_EQ(ids.indexOf("more"), c.reports ? 7 : 6);
    EXPECT_EQ(ids.last(), "settings");
    EXPECT_EQ(ids.first(), "billing");
  }
}

TEST(MainWindow, StartScreenPicksTheFirstPageOnly) {
  TempAppData data;
  const QList<std::pair<QString, QString>> cases = {
      {"tables", "tables"}, {"orders", "orders"}, {"billing", "billing"}, {"reports", "billing"}, {"", "billing"}};
  for (const auto& [setting, page] : cases) {
    SCOPED_TRACE(setting.toStdString());
    MainDB::setStartScreen(setting);
    FakeAppServices app;
    MainWindowController w;
    w.setServices(&app.services);
    EXPECT_EQ(w.selectedPageId(), page);
  }
}

TEST(MainWindow, SelectionIsAPositionAndStaysInRange) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"reports.daily.read", "customers.read"}));
  MainWindowController w;
  w.setServices(&app.services);
  // Settings selected at position 9; losing the reports permissions keeps the last page selected.
  w.selectPage("settings");
  ASSERT_EQ(w.selectedIndex(), 8);
  signIn(app, staffWith({"customers.read"}));
  EXPECT_EQ(w.selectedIndex(), 7);
  EXPECT_EQ(w.selectedPageId(), "settings");
  // More at position 8 selected: after losing Reports that position holds Settings.
  signIn(app, staffWith({"reports.daily.read"}));
  w.selectPage("more");
  ASSERT_EQ(w.selectedIndex(), 7);
  signIn(app, staffWith({"customers.read"}));
  EXPECT_EQ(w.selectedIndex(), 7);
  EXPECT_EQ(w.selectedPageId(), "settings");
}

TEST(MainWindow, EveryMenuPageIsRegisteredOnceAndOpensOnTheNavigatorsStack) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"reports.daily.read"}));
  MainWindowController w;
  w.setServices(&app.services);
  Navigator& nav = *app.services.navigator();
  QSignalSpy requested(&nav, &Navigator::pageRequested);

  // The menu is the registry's menu pages in their positions, each with its view, title and icon.
  QStringList ids;
  for (const PageEntry& p : nav.pages()) {
    EXPECT_FALSE(ids.contains(p.id)) << p.id.toStdString();
    ids << p.id;
    EXPECT_FALSE(p.component.isEmpty() || p.title.isEmpty()) << p.id.toStdString();
    if (p.inMenu()) EXPECT_FALSE(p.icon.isEmpty()) << p.id.toStdString();
  }
  EXPECT_EQ(pageIds(w), (QStringList{"billing", "tables", "orders", "products", "customers", "wallet", "reports", "more",
                                     "settings"}));
  EXPECT_EQ(w.selectedTitle(), "Billing");

  // Nothing is opened before the window is shown; then the selected page is.
  EXPECT_TRUE(nav.stack().isEmpty());
  w.firstAppearance();
  EXPECT_EQ(nav.stack(), QStringList{"billing"});
  EXPECT_EQ(requested.last()[1].toString(), "BillingPage");
  EXPECT_TRUE(requested.last()[3].toBool());

  // A menu entry replaces the stack; a sub-page goes on top, and its page's entry brings the page back.
  // (No page of the program is a sub-page now: record details open as dialogs.)
  EXPECT_TRUE(std::none_of(nav.pages().begin(), nav.pages().end(), [](const PageEntry& p) { return !p.inMenu(); }));
  nav.addPage({"supplierDetails", "MorePage", {}, "Supplier details", {}, 0});
  w.selectPage("products");
  EXPECT_EQ(nav.stack(), QStringList{"products"});
  ASSERT_TRUE(nav.open("supplierDetails", {{"supplierId", "s1"}}));
  EXPECT_EQ(nav.stack(), (QStringList{"products", "supplierDetails"}));
  EXPECT_EQ(nav.currentTitle(), "Supplier details");
  EXPECT_EQ(w.selectedPageId(), "products");  // the menu keeps its entry
  w.selectPage("products");
  EXPECT_EQ(nav.stack(), QStringList{"products"});

  // Opening the caller-ID settings builds a new More page each time.
  const qsizetype before = requested.size();
  w.openCallerIdSettings();
  w.openCallerIdSettings();
  EXPECT_EQ(requested.size(), before + 2);
  EXPECT_EQ(nav.stack(), QStringList{"more"});
  EXPECT_EQ(w.morePageGeneration(), 2);

  // Reports selected, then the permission goes: the same position (More) is shown.
  w.selectPage("reports");
  ASSERT_EQ(nav.stack(), QStringList{"reports"});
  signIn(app, staffWith({"orders.write"}));
  EXPECT_EQ(w.selectedPageId(), "more");
  EXPECT_EQ(nav.stack(), QStringList{"more"});
}

TEST(MainWindow, HandOverHoldsOneOrderAndSelectsBilling) {
  TempAppData data;
  FakeAppServices app;
  app.clock.set(QDateTime::fromMSecsSinceEpoch(1767600000123));
  MainWindowController w;
  w.setServices(&app.services);
  w.selectPage("orders");

  TableOrder table;
  table.id = "draft-1";
  table.tableId = "t1";
  w.openTableOrder(table);
  EXPECT_EQ(w.selectedPageId(), "billing");
  EXPECT_TRUE(w.hasHeldTableOrder());

  // Billing an order while a table order is held drops the table order.
  w.selectPage("orders");
  OrderModel order;
  order.id = "o-7";
  w.billOrder(order);
  EXPECT_EQ(w.selectedPageId(), "billing");
  EXPECT_FALSE(w.hasHeldTableOrder());
  ASSERT_TRUE(w.hasHeldOrder());
  EXPECT_EQ(w.heldOrder()->id, "o-7");
  w.orderConsumed();
  EXPECT_FALSE(w.hasHeldOrder());

  // A new delivery order: an empty local draft whose id is the time in microseconds.
  w.startNewOrder(int(OrderType::delivery));
  ASSERT_TRUE(w.hasHeldTableOrder());
  const TableOrder& draft = *w.heldTableOrder();
  EXPECT_EQ(draft.id, "1767600000123000");
  EXPECT_EQ(draft.id.size(), 16);
  EXPECT_EQ(draft.createdAt, 1767600000123);
  EXPECT_EQ(draft.orderType, OrderType::delivery);
  EXPECT_TRUE(draft.items.isEmpty());
  EXPECT_FALSE(draft.tableId.has_value());
  EXPECT_EQ(draft.status, TableOrderStatus::active);
  w.tableOrderConsumed();
  EXPECT_FALSE(w.hasHeldTableOrder());
}

TEST(MainWindow, CallerIdActionsAnswerFalseUnlessBillingCanTakeTheCall) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"customers.read", "orders.write"}));
  MainWindowController w;
  w.setServices(&app.services);
  int taken = 0;
  w.billingTarget().isIdle = [] { return true; };
  w.billingTarget().selectIfIdle = [&](const POSCustomer&) { return ++taken > 0; };
  w.billingTarget().preparePhoneOrder = [] { return true; };
  POSCustomer caller;
  caller.fullName = "Caller";

  // An automatic pick while another page is shown switches nothing and is not applied.
  w.selectPage("orders");
  EXPECT_FALSE(await(w.selectCallerCustomer(caller, false)));
  EXPECT_EQ(w.selectedPageId(), "orders");
  EXPECT_FALSE(w.billingIdle());
  // A manual pick switches to Billing and hands the customer over.
  EXPECT_TRUE(await(w.selectCallerCustomer(caller, true)));
  EXPECT_EQ(w.selectedPageId(), "billing");
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(w.billingIdle());
  // Not ready (a dialog over the window, the app in the background): false.
  w.setReadyCheck([] { return false; });
  EXPECT_FALSE(await(w.preparePhoneOrder()));
  w.setReadyCheck([] { return true; });
  EXPECT_TRUE(await(w.preparePhoneOrder()));
  // Without orders.write the window takes no call.
  signIn(app, staffWith({"customers.read"}, {"orders.write"}));
  EXPECT_FALSE(await(w.preparePhoneOrder()));

  // Opening the caller-ID settings twice builds the More page twice.
  w.openCallerIdSettings();
  EXPECT_EQ(w.selectedPageId(), "more");
  EXPECT_EQ(w.morePageGeneration(), 1);
  w.openCallerIdSettings();
  EXPECT_EQ(w.morePageGeneration(), 2);
}

// ---- header ----

TEST(TopHeader, OnlineOrderCountReadsOnceAfterABurstAndKeepsTheLastGoodCount) {
  TempAppData data;
  FakeAppServices app;
  // Replies are given in turn (the last one stays): one order, then two.
  app.transport.on("GET", "online-orders?status=inbox", FakeReply::ok(QJsonArray{QJsonObject{{"id", "a"}}}));
  app.transport.on("GET", "online-orders?status=inbox",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "b"}}}));
  TopHeaderController header;
  header.setServices(&app.services);
  header.setCountEnabled(true);  // arming reads at once
  ASSERT_TRUE(spinUntil([&] { return header.pickupCount() == 1; }, 5000));
  EXPECT_EQ(app.transport.count("GET", "online-orders?status=inbox"), 1);

  // A burst of changes (each handled before the next, with no time between them for the
  // quiet 300 ms to pass, however slow the machine) ends in one read.
  for (int i = 0; i < 5; ++i) {
    header.onlineOrdersChanged();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(spinUntil([&] { return header.pickupCount() == 2; }, 5000));
  spinFor(600);  // twice the quiet time: a second read for the burst would have come
  EXPECT_EQ(app.transport.count("GET", "online-orders?status=inbox"), 2);

  // A failed read keeps the count; a disarmed header reads nothing.
  app.transport.on("GET", "online-orders?status=inbox", FakeReply::error(500, "Internal server error"));
  header.onlineOrdersChanged();  // still two
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "online-orders?status=inbox") == 3; }, 5000));
  header.onlineOrdersChanged();  // the refusal
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "online-orders?status=inbox") == 4; }, 5000));
  spinFor(100);
  EXPECT_EQ(header.pickupCount(), 2);
  header.setCountEnabled(false);
  const int before = app.transport.count("GET", "online-orders?status=inbox");
  header.onlineOrdersChanged();
  spinFor(450);
  EXPECT_EQ(app.transport.count("GET", "online-orders?status=inbox"), before);
}

// ---- shift banner ----

class ShiftBannerTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  ShiftBannerController banner;
  void SetUp() override {
    app.settings.userId = "s1";
    banner.setServices(&app.services);
    app.transport.on("GET", "shifts/active?staffId=s1", FakeReply::ok(bannerShiftJson("sh1")));
  }
  QString lastToast() const { return app.ui.toastMessage(); }
};

TEST_F(ShiftBannerTest, CashMovementsSendTheRightRecord) {
  struct Case {
    const char* name;
    ShiftBannerController::Movement movement;
    QString amount;
    QString note;
    bool asExpense;
    QString path;
    QJsonObject expected;  // fields of the body that must match
    QString toast;
  };
  const QList<Case> cases = {
      {"cash in", ShiftBannerController::CashIn, " 12.50 ", "  float  ", false, "shifts/sh1/cash-movements",
       {{"amount", 1250}, {"type", "cash_in"}, {"purpose", "general"}, {"note", "float"}, {"createdById", "s1"}},
       "Cash In recorded successfully."},
      {"cash out as a drawer withdrawal, empty note", ShiftBannerController::CashOut, "3", "", false,
       "shifts/sh1/cash-movements",
       {{"amount", 300}, {"type", "cash_out"}, {"purpose", "drawer_withdrawal"}, {"note", ""}},
       "Cash Out recorded successfully."},
      {"cash out as an expense without a note", ShiftBannerController::CashOut, "0", " ", true, "expenses",
       {{"amount", 0}, {"category", "rent"}, {"description", "Shift expense"}, {"shiftId", "sh1"}, {"paidBy", "s1"}},
       "Cash Out recorded successfully."},
  };
  app.transport.on("POST", "shifts/sh1/cash-movements", FakeReply::ok(QJsonObject{{"id", "m1"}, {"amount", 1}}));
  app.transport.on("POST", "expenses", FakeReply::ok(expenseJson()));
  app.transport.on("GET", "shifts/sh1", FakeReply::ok(bannerShiftJson("sh1")));
  // A manager, who may record expenses; then a cashier, who may not: the
  // cashier's cash out is a drawer withdrawal whatever the switch said.
  signIn(app, staffWith({"expenses.manage"}));
  QList<Case> all = cases;
  all.append({"a cashier's cash out asked as an expense", ShiftBannerController::CashOut, "4", "till float", true,
              "shifts/sh1/cash-movements",
              {{"amount", 400}, {"type", "cash_out"}, {"purpose", "drawer_withdrawal"}, {"note", "till float"}},
              "Cash Out recorded successfully."});
  for (const Case& c : std::as_const(all)) {
    SCOPED_TRACE(c.name);
    if (&c == &std::as_const(all).last()) signIn(app, staffWith({"cash_movement.manage"}));
    app.transport.clearRequests();
    await(banner.saveCashMovementTask(c.movement, c.amount, c.note, c.asExpense, "rent"));
    const std::optional<QJsonValue> body = app.transport.lastBody("POST", c.path);
    ASSERT_TRUE(body);
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
      EXPECT_EQ(body->toObject().value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_FALSE(app.ui.toastIsError());
  }
}

TEST_F(ShiftBannerTest, StoredMovementWhoseShiftCannotBeReReadIsReportedAsRecorded) {
  app.transport.on("POST", "shifts/sh1/cash-movements", FakeReply::ok(QJsonObject{{"id", "m1"}, {"amount", 500}}));
  app.transport.on("POST", "expenses", FakeReply::ok(expenseJson()));
  app.transport.on("GET", "shifts/sh1", FakeReply::noAnswer());
  for (bool asExpense : {false, true}) {
    SCOPED_TRACE(asExpense ? "expense" : "cash movement");
    await(banner.saveCashMovementTask(ShiftBannerController::CashOut, "5", "tip jar", asExpense, "other"));
    EXPECT_FALSE(app.ui.toastIsError());
    EXPECT_TRUE(lastToast().startsWith("Cash Out recorded successfully.")) << lastToast().toStdString();
    EXPECT_TRUE(lastToast().contains("could not be refreshed")) << lastToast().toStdString();
  }
}

TEST_F(ShiftBannerTest, RefusedOrInvalidAmountsAreShownAndNothingIsRecordedTwice) {
  // Text that is not a plain number (a thousands comma too) never reaches the server.
  for (const char* text : {"1,000", "-5", "abc", "", "1e3"}) {
    SCOPED_TRACE(text);
    app.transport.clearRequests();
    await(banner.saveCashMovementTask(ShiftBannerController::CashIn, text, "", false, "other"));
    EXPECT_TRUE(app.ui.toastIsError());
    EXPECT_EQ(lastToast(), "Please enter a valid non-negative amount.");
    EXPECT_EQ(app.transport.requests().size(), 0);
  }
  // The server's refusal is shown as it is.
  app.transport.on("POST", "shifts/sh1/cash-movements", FakeReply::error(400, "amount exceeds the drawer"));
  await(banner.saveCashMovementTask(ShiftBannerController::CashOut, "900", "", false, "other"));
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(lastToast(), "amount exceeds the drawer");
  // Without a signed-in staff member the service refuses before sending.
  app.settings.userId.reset();
  app.transport.clearRequests();
  await(banner.saveCashMovementTask(ShiftBannerController::CashIn, "1", "", false, "other"));
  EXPECT_EQ(lastToast(), "No active shift found");
  EXPECT_EQ(app.transport.count("POST", "shifts/sh1/cash-movements"), 0);
}

TEST_F(ShiftBannerTest, ClosingSendsTheCountAndOpensTheSummaryWhileTheSheetIsOpen) {
  await(banner.tapPillTask());
  ASSERT_EQ(app.ui.dialogComponents(), QStringList{"ShiftSheetDialog"});
  EXPECT_TRUE(banner.sheetOpen());
  EXPECT_TRUE(banner.shiftOpen());
  EXPECT_EQ(banner.expectedCashText(), "150.00");  // the counted-cash field starts at it, every decimal
  EXPECT_EQ(banner.pillText(), "Shift open");

  QJsonObject closed = bannerShiftJson("sh1", "closed");
  closed["closingCash"] = 14950;
  closed["difference"] = -50;
  app.transport.on("POST", "shifts/sh1/close", FakeReply::ok(closed));
  await(banner.closeShiftTask("149.5", "  short by one coin "));
  const QJsonObject body = app.transport.lastBody("POST", "shifts/sh1/close")->toObject();
  EXPECT_EQ(body["closingCash"].toInteger(), 14950);
  EXPECT_EQ(body["closingNotes"].toString(), "short by one coin");
  EXPECT_EQ(lastToast(), "Shift closed successfully.");
  EXPECT_FALSE(banner.shiftOpen());
  EXPECT_EQ(banner.pillText(), "No open shift");
  EXPECT_EQ(app.ui.dialogComponents(), (QStringList{"ShiftSheetDialog", "ShiftSummaryDialog"}));

  // A bad count is refused before anything is sent.
  app.transport.clearRequests();
  app.transport.on("GET", "shifts/active?staffId=s1", FakeReply::ok(bannerShiftJson("sh2")));
  await(banner.tapPillTask());
  await(banner.closeShiftTask("1,000", ""));
  EXPECT_EQ(lastToast(), "Please enter a valid counted cash amount.");
  EXPECT_EQ(app.transport.count("POST", "shifts/sh2/close"), 0);
}

// ---- shift summary and its report ----

TEST(ShiftSummary, DifferenceWordsAndTheShiftReport) {
  struct Case {
    qint64 difference;
    QString word;
    QString color;
  };
  for (const Case& c : QList<Case>{{0, "Balanced", "#388e3c"}, {250, "Over", "#1976d2"}, {-1, "Short", "#d32f2f"}}) {
    SCOPED_TRACE(c.difference);
    EXPECT_EQ(ShiftSummaryController::differenceWord(c.difference), c.word);
    EXPECT_EQ(ShiftSummaryController::differenceColor(c.difference).name(), c.color);
  }

  ShiftModel s = ShiftModel::fromMap(QJsonObject{{"id", "0123456789abcdef"}, {"status", "closed"},
                                                 {"openingCash", 5000}, {"closingCash", 14950},
                                                 {"expectedCash", 15000}, {"difference", -50},
                                                 {"totalSales", 12000}, {"closingNotes", "  "},
                                                 {"openedAt", "2026-03-05T09:05:00"}});
  s.staffName = "Chloe";
  // On screen the difference carries its word.
  FakeAppServices app;
  ShiftSummaryController summary;
  summary.setServices(&app.services);
  summary.setShiftModel(s);
  EXPECT_EQ(summary.cashRows().last().toMap()["value"].toString(), QString::fromUtf8("AED -0.50 \u00B7 Short"));
  EXPECT_EQ(summary.metaRows().first().toMap()["value"].toString(), "Chloe");
  EXPECT_EQ(summary.metaRows().last().toMap()["value"].toString(), "05 Mar 2026, 09:05 AM");
  EXPECT_EQ(summary.closingNotes(), "");
}

TEST(ShiftSummary, PrintingWithoutAPrinterIsReportedAndNeverAsPrinted) {
  TempAppData data;
  FakeAppServices app;
  ShiftSummaryController summary;
  summary.setServices(&app.services);
  await(summary.printTask());
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(app.ui.toastMessage(), "No printer configured");
  EXPECT_FALSE(summary.printing());
}

