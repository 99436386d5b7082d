// The screen foundation's logic: the application services, the fake transport
// that controller tests stand on, the dialog stack as rows, and the navigator.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>

#include "services/navigator.h"
#include "fake_transport.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/ui_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// A stand-in API client built from the services on first use.
struct CountingApi {
  static inline int built = 0;
  explicit CountingApi(AppServices& s) : services(&s) { ++built; }
  AppServices* services;
  int value = 1;
};
// One built from the transport alone.
struct TransportApi {
  explicit TransportApi(Transport& t) : transport(&t) {}
  Transport* transport;
};

TEST(AppServicesTest, ApiSlotsBuildOnceAndCanBeReplaced) {
  FakeAppServices t;
  CountingApi::built = 0;
  CountingApi& a = t.services.api<CountingApi>();
  EXPECT_EQ(&t.services.api<CountingApi>(), &a);
  EXPECT_EQ(CountingApi::built, 1);
  EXPECT_EQ(a.services, &t.services);
  EXPECT_EQ(t.services.api<TransportApi>().transport, &t.transport);

  auto replacement = std::make_unique<CountingApi>(t.services);
  replacement->value = 7;
  t.services.setApi(std::move(replacement));
  EXPECT_EQ(t.services.api<CountingApi>().value, 7);
}

TEST(FakeTransportTest, ScriptsRepliesRecordsRequestsAndMirrorsTheTransportContract) {
  FakeTransport t;
  t.on("GET", "shifts/sh1", FakeReply::error(500, "boom"));
  t.on("GET", "shifts/sh1", FakeReply::ok(QJsonObject{{"id", "sh1"}}));
  t.on("GET", "staff", FakeReply::ok(QJsonArray{}));
  t.on("POST", "shifts/open", FakeReply::noAnswer());
  t.on("DELETE", "x", FakeReply::timeOut());

  // Replies queue, the last one stays; error statuses come back as the body.
  EXPECT_EQ(await(t.get("shifts/sh1"))->toObject()["success"], false);
  EXPECT_EQ(await(t.get("shifts/sh1"))->toObject()["data"].toObject()["id"], "sh1");
  EXPECT_EQ(await(t.get("shifts/sh1"))->toObject()["data"].toObject()["id"], "sh1");
  // A script without a query matches the path with any query.
  EXPECT_TRUE(await(t.get("staff?page=2"))->toObject()["data"].isArray());
  // Unscripted: a 404 envelope, and the request is still recorded.
  EXPECT_EQ(await(t.get("nowhere"))->toObject()["success"], false);
  EXPECT_EQ(t.count("GET", "nowhere"), 1);

  // No answer is none, or TransportError when the caller asks for it.
  EXPECT_FALSE(await(t.post("shifts/open", QJsonObject{{"openingCash", 1250}})).has_value());
  RequestOptions rethrow;
  rethrow.rethrowOnError = true;
  EXPECT_THROW(await(t.post("shifts/open", QJsonObject{}, rethrow)), TransportError);
  EXPECT_FALSE(await(t.del("x")).has_value());
  EXPECT_EQ(t.lastBody("POST", "shifts/open")->toObject(), QJsonObject());
  EXPECT_EQ(t.requestsTo("POST", "shifts/open").first().body->toObject()["openingCash"], 1250);
  EXPECT_EQ(t.requests().size(), 8);
}

TEST(FakeTransportTest, AnswersArriveThroughTheEventLoopAfterTheirDelay) {
  FakeTransport t;
  t.on("GET", "slow", FakeReply::ok(1).after(50));
  Task<Answer> a = t.get("slow");
  EXPECT_FALSE(a.isDone());
  EXPECT_EQ(t.pending(), 1);
  EXPECT_EQ(await(a)->toObject()["data"], 1);
  EXPECT_EQ(t.pending(), 0);
}

TEST(DialogStackTest, OpeningAndClosingMoveSingleRowsAndResolveTheAwaitedResult) {
  UiService ui;
  QAbstractItemModelTester tester(ui.dialogModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(ui.dialogModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(ui.dialogModel(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(ui.dialogModel(), &QAbstractItemModel::modelReset);

  Task<QVariant> form = ui.showDialog("OpenShiftDialog", {{"staffName", "Olivia"}});
  const int confirm = ui.openDialog("MessageBox");
  EXPECT_EQ(ui.dialogComponents(), (QStringList{"OpenShiftDialog", "MessageBox"}));
  ui.closeDialog(confirm, true);
  EXPECT_EQ(ui.dialogComponents(), QStringList{"OpenShiftDialog"});
  EXPECT_FALSE(form.isDone());
  ui.closeTopDialog(QVariantMap{{"openingCash", 1250}});
  EXPECT_EQ(await(form).toMap()["openingCash"], 1250);

  EXPECT_EQ(inserted.size(), 2);
  EXPECT_EQ(removed.size(), 2);
  EXPECT_EQ(removed[0][1].toInt(), 1);  // the confirmation's row, not the form's
  EXPECT_EQ(reset.size(), 0);
}

// A dialog handed an object (a page's controller) leaves the stack when that
// object is destroyed, unanswered: a view made later over the stack (another
// window, the next screen) would otherwise read an object that is gone.
TEST(DialogStackTest, ADialogLeavesTheStackWhenAnObjectItWasHandedIsDestroyed) {
  UiService ui;
  QAbstractItemModelTester tester(ui.dialogModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto* controller = new QObject;
  QObject kept;
  Task<QVariant> sheet = ui.showDialog("ShiftSheetDialog", {{"controller", QVariant::fromValue(controller)}});
  const int other = ui.openDialog("MessageBox", {{"owner", QVariant::fromValue(&kept)}, {"title", "Kept"}});
  const int plain = ui.openDialog("MessageBox", {{"title", "No objects"}});
  delete controller;
  EXPECT_EQ(ui.dialogComponents(), (QStringList{"MessageBox", "MessageBox"}));
  EXPECT_FALSE(await(sheet).isValid());

  // A dialog closed the usual way stops watching its objects: a controller
  // that opens its sheet all day gathers no watches.
  ui.closeDialog(other, true);
  struct Watched : QObject {
    int watchers() const { return receivers(SIGNAL(destroyed(QObject*))); }
  } owner;
  const int before = owner.watchers();
  for (int i = 0; i < 3; ++i) ui.closeDialog(ui.openDialog("MessageBox", {{"owner", QVariant::fromValue<QObject*>(&owner)}}));
  EXPECT_EQ(owner.watchers(), before);
  EXPECT_EQ(ui.dialogComponents(), QStringList{"MessageBox"});
  ui.closeDialog(plain);
  EXPECT_EQ(ui.dialogCount(), 0);
}

AppUser staffHolding(QList<UserPermission> permissions) {
  AppUser u;
  u.id = "s1";
  u.name = "Olivia";
  u.permissions = std::move(permissions);
  return u;
}

TEST(NavigatorTest, MenuAndOpeningFailClosed) {
  std::optional<AppUser> staff;
  Navigator nav([&] { return staff; });
  QAbstractItemModelTester tester(nav.menu(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  nav.addPage({"reports", "ReportsPage", {"reports.view", "reports.daily"}, "Reports", "R", 3});
  nav.addPage({"home", "HomePage", {}, "Home", "H", 1});
  nav.addPage({"orders", "OrdersPage", {"orders.view"}, "Orders", "O", 2});
  nav.addPage({"detail", "OrderDetailPage", {"orders.view"}, "Order", {}, 0});

  struct Case {
    const char* name;
    std::optional<AppUser> staff;
    QStringList menu;
    bool canOpenOrders;
  };
  const QList<Case> cases = {
      {"nobody signed in: only pages without a key", std::nullopt, {"home"}, false},
      {"no permissions: only pages without a key", staffHolding({}), {"home"}, false},
      {"allowed key, menu in position order", staffHolding({{"orders.view", "allow"}, {"reports.daily", "allow"}}),
       {"home", "orders", "reports"}, true},
      {"any one of a page's keys", staffHolding({{"orders.view", "deny"}, {"reports.view", "deny"}, {"reports.daily", "allow"}}),
       {"home", "reports"}, false},
      {"unknown effect", staffHolding({{"orders.view", "Allow"}}), {"home"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    staff = c.staff;
    nav.refreshPermissions();
    QStringList menu;
    for (const auto& p : nav.menuModel().rows()) menu << p.id;
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(nav.canOpen("orders"), c.canOpenOrders);
    EXPECT_EQ(nav.canOpen("detail"), c.canOpenOrders);  // a sub-page is not in the menu, yet opens
    EXPECT_EQ(nav.open("orders"), c.canOpenOrders);
    EXPECT_FALSE(nav.canOpen("missing"));
    nav.reset();
  }
}

TEST(NavigatorTest, StackFollowsOpenBackAndLosingAPermission) {
  std::optional<AppUser> staff = staffHolding({{"orders.view", "allow"}});
  Navigator nav([&] { return staff; });
  nav.addPage({"home", "HomePage", {}, "Home", "H", 1});
  nav.addPage({"orders", "OrdersPage", {"orders.view"}, "Orders", "O", 2});
  QSignalSpy requested(&nav, &Navigator::pageRequested);
  QSignalSpy cleared(&nav, &Navigator::clearRequested);

  ASSERT_TRUE(nav.open("home", {}, true));
  ASSERT_TRUE(nav.open("orders", {{"orderId", "o1"}}));
  EXPECT_EQ(nav.stack(), (QStringList{"home", "orders"}));
  EXPECT_EQ(nav.currentTitle(), "Orders");
  EXPECT_EQ(requested.last()[1].toString(), "OrdersPage");
  EXPECT_EQ(requested.last()[2].toMap()["orderId"], "o1");
  EXPECT_TRUE(nav.back());
  EXPECT_FALSE(nav.back());  // the first page stays
  ASSERT_TRUE(nav.open("orders"));

  // The permission goes (another staff member signed in): the page does not stay on screen.
  staff = staffHolding({});
  nav.refreshPermissions();
  EXPECT_TRUE(nav.stack().isEmpty());
  EXPECT_EQ(cleared.size(), 1);
  // A page without a key stays open for anyone.
  ASSERT_TRUE(nav.open("home", {}, true));
  staff.reset();
  nav.refreshPermissions();
  EXPECT_EQ(nav.stack(), QStringList{"home"});
}

}  // namespace

#include "shell/login_page_controller.h"

namespace {

TEST(LoginPageRefreshTest, ARefreshThatFailsSaysSoInANotice) {
  FakeAppServices app;
  app.transport.setHealthy(false);
  LoginPageController page;
  page.setServices(&app.services);
  await(page.loadUsersTask(true));
  EXPECT_FALSE(page.refreshing());
  EXPECT_TRUE(app.ui.toastVisible());
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(app.ui.toastMessage(), "Local POS server is unavailable. Start it and try again.");
}

}  // namespace
