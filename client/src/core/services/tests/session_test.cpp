// The session controller's bootstrap, sign-in and sign-out, against the real
// server holding a shop imported by the setup tool (the demo shop unless a
// case needs other staff). A fake stands in only where a real server cannot
// be made to misbehave as the case needs.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "shell/login_page_controller.h"
#include "services/session_controller.h"
#include "posapi/app_user_db.h"
#include "db/main_db.h"
#include "fake_http_server.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/pos_server_manager.h"
#include "services/ui_service.h"
#include "test_support.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

using namespace rv;
using namespace rv::test;

namespace {

class Session : public ::testing::Test {
 protected:
  TempAppData app;
  std::unique_ptr<ServerProcess> shop;
  std::unique_ptr<PosServerManager> supervisor;
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  std::unique_ptr<SessionController> session;
  QStringList statuses;
  // The server the supervisor may adopt: the shop server the test starts.
  QString ownExecutable = QStringLiteral(RAVELTO_SERVER_BIN);

  void SetUp() override { AppUserDB::clear(); }
  void TearDown() override {
    session.reset();
    supervisor.reset();
  }
  // The controller over a running shop server, which the supervisor adopts.
  SessionController& start(const QJsonObject& account = demoAccount()) {
    shop = std::make_unique<ServerProcess>(account);
    return startOn(shop->port(), shop->port());
  }
  // The supervisor looks at one port, the transport talks to another (or the same).
  SessionController& startOn(int supervisorPort, int transportPort) {
    useServerPort(transportPort);
    SupervisorConfig c;
    c.port = supervisorPort;
    c.appSupportDir = app.path();
    c.assetsDir = app.file("no-assets");
    c.ownExecutable = ownExecutable;
    c.monitorFirstMs = 600000;
    supervisor = std::make_unique<PosServerManager>(c);
    supervisor->initializeAndStart("v1").detach();
    session = std::make_unique<SessionController>(*supervisor, *services, "v1", SessionController::Timing{50000, 3, 20, 0});
    QObject::connect(session.get(), &SessionController::statusTextChanged,
                     [this] { statuses << session->statusText(); });
    session->start();
    return *session;
  }
  bool settled() {
    return spinUntil([this] {
      return session->phase() == BootstrapPhase::ready || session->phase() == BootstrapPhase::error;
    });
  }
};

FakeResponse healthyOurs(const FakeRequest&) {
  return FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"ravelto-pos"}})");
}

}  // namespace

TEST_F(Session, FreshStartEndsReadyWithoutAStaffMember) {
  DebugLog::clear();
  SessionController& s = start();
  EXPECT_EQ(s.phase(), BootstrapPhase::loading);
  ASSERT_TRUE(settled());
  EXPECT_EQ(s.phase(), BootstrapPhase::ready);
  EXPECT_EQ(statuses, (QStringList{"Starting POS Server...", "Checking server health...", "Syncing device data...",
                                   "Restoring local session..."}));
  EXPECT_FALSE(s.isLoggedIn());
  EXPECT_FALSE(s.errorText());
  // The cloud pull fails (no cloud account address); the server's current snapshot still arrives.
  EXPECT_EQ(MainDB::storeName(), "Demo Cafe - Main Street");
  ASSERT_TRUE(s.syncStatus());
  EXPECT_EQ(s.syncStatusLabel(), "Sync needs attention");
  EXPECT_EQ(s.syncStatusDetail(), "cloud sync is disabled: cloud account address is not configured");
  // The server has no cloud to refresh from, so neither refresh is asked for and no server error is logged.
  EXPECT_FALSE(DebugLog::contains("POS Server Error")) << DebugLog::recent().join('\n').toStdString();
  EXPECT_EQ(s.startupProblem(), SessionController::StartupProblem::None);
  // A second bootstrap without force does nothing.
  await(s.bootstrap());
  EXPECT_EQ(statuses.size(), 4);
}

// The product before its setup: a server without a shop account. The start
// ends saying the till is not activated (not the server's refusal of the
// staff list), and how to activate it names this till's own folder.
TEST_F(Session, AServerWithoutAShopAccountEndsTheStartAsNotActivated) {
  DebugLog::clear();
  shop = std::make_unique<ServerProcess>();
  startOn(shop->port(), shop->port());
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_EQ(session->startupProblem(), SessionController::StartupProblem::NotActivated);
  EXPECT_EQ(session->errorText(), SessionController::kNotActivated);
  EXPECT_FALSE(DebugLog::contains("POS Server Error")) << DebugLog::recent().join('\n').toStdString();
  EXPECT_TRUE(
      session->activationCommand().startsWith(app.path() + "/ravelto-pos-setup --dir " + app.path() + " --license-id"))
      << session->activationCommand().toStdString();

  // Activated meanwhile (the setup tool on the server's folder): "Check again" starts the till.
  ASSERT_EQ(runSetup(shop->dir(), {"--import", QStringLiteral(RAVELTO_DEMO_ACCOUNT)}, nullptr), 0);
  // The running server reads its configuration again within a second.
  ASSERT_TRUE(spinUntil([&] {
    return httpGet(shop->port(), "/health").body.value("data").toObject().value("licenseId").toInt() == 1001;
  }));
  session->retryBootstrap();
  ASSERT_TRUE(spinUntil([&] { return session->phase() == BootstrapPhase::ready; }));
  EXPECT_EQ(session->startupProblem(), SessionController::StartupProblem::None);
}

TEST_F(Session, ServerReadyButHealthNeverAnswers) {
  // The supervisor sees a healthy server elsewhere; the transport's port answers nothing healthy.
  FakeHttpServer elsewhere(healthyOurs);
  FakeHttpServer unhealthy([](const FakeRequest&) { return FakeResponse::json(503, "{}"); });
  ownExecutable = QCoreApplication::applicationFilePath();  // the stand-in runs in this process
  startOn(elsewhere.port(), unhealthy.port());
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_EQ(session->errorText(), "Exception: Local POS server is unavailable.");
  EXPECT_EQ(unhealthy.count("/health"), 3);
}

TEST_F(Session, StartFailureIsShownAndRetryStartsAgain) {
  // Nothing answers on the supervisor's port and there is no executable to start.
  startOn(freePort(), freePort());
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_TRUE(session->errorTextOrEmpty().startsWith("Unable to install the POS server")) << session->errorTextOrEmpty().toStdString();
  DebugLog::clear();
  session->retryBootstrap();
  EXPECT_EQ(session->phase(), BootstrapPhase::loading);
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_TRUE(DebugLog::contains("Unable to install the POS server"));  // a new start attempt ran
}

TEST_F(Session, SignInAndOut) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  UiService& ui = services->ui();

  // Wrong PIN: a sentence for the sign-in page to show, no toast, flags reset.
  try {
    await(s.login("staff-cashier", "9999"));
    ADD_FAILURE();
  } catch (const AuthRequestException& e) {
    EXPECT_EQ(e.message(), "Incorrect PIN. Try again.");
  }
  EXPECT_EQ(ui.toastMessage(), "");
  EXPECT_FALSE(s.loginInProgress());
  EXPECT_FALSE(s.isLoggedIn());

  // The cashier's role allows reading orders, not refunding them.
  await(s.login("staff-cashier", "3333"));
  EXPECT_TRUE(s.isLoggedIn());
  EXPECT_EQ(s.currentUser()->id, "staff-cashier");
  EXPECT_EQ(s.currentUser()->name, "Chloe Cashier");
  EXPECT_TRUE(s.currentUser()->hasPermission("orders.read"));
  EXPECT_FALSE(s.currentUser()->hasPermission("orders.refund"));
  EXPECT_EQ(MainDB::currentUserId(), "staff-cashier");
  const QString token = services->auth().currentSession()->accessToken;
  EXPECT_EQ(httpGet(shop->port(), "/v1/auth/me", token).status, 200);

  await(s.logout());
  EXPECT_FALSE(s.isLoggedIn());
  EXPECT_EQ(s.phase(), BootstrapPhase::ready);
  EXPECT_EQ(MainDB::currentUserId(), std::nullopt);
  EXPECT_EQ(httpGet(shop->port(), "/v1/auth/me", token).status, 401);  // the server ended the session
  EXPECT_EQ(LoginPreferences::lastStaffId(), "staff-cashier");

  // Server gone: the generic sign-in failure.
  useServerPort(freePort());
  try {
    await(s.login("staff-cashier", "3333"));
    ADD_FAILURE();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), "Unable to sign in. Check that the local server is reachable.");
  }
  EXPECT_EQ(ui.toastMessage(), "");
}

TEST_F(Session, ExpiredSessionSignsOutWithANotice) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  await(s.login("staff-owner", "1111"));
  await(services->auth().handleExpiredSession());
  EXPECT_FALSE(s.isLoggedIn());
  EXPECT_TRUE(s.sessionExpired());
  EXPECT_EQ(services->ui().toastMessage(), "Session expired. Please sign in again.");
  EXPECT_EQ(MainDB::currentUserId(), std::nullopt);
}

TEST_F(Session, Labels) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  PosSyncStatus st;
  st.lastError = QStringLiteral("refresh: INVALID or expired POS device token");
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Device session expired");
  st.lastError = QStringLiteral("boom");
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Sync needs attention");
  EXPECT_EQ(s.syncStatusDetail(), "boom");
  st.lastError.reset();
  st.lastSuccessAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5));
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Last sync 1 Mar 2026, 02:05 PM");  // a day that is not today is named
  EXPECT_EQ(s.backupStatusLabel(), "Backup disabled");
  MainDB::setLicenseData({{"backup_enabled", "TRUE"}});
  EXPECT_EQ(s.backupStatusLabel(), "No backup yet");
  EXPECT_FALSE(s.canRunBackup());  // nobody signed in
}

TEST_F(Session, SignInPageController) {
  // The demo shop with more staff: one whose name starts in lower case, a
  // delivery driver and a member who has left.
  QJsonObject account = demoAccount();
  QJsonArray staff = account["staffs"].toArray();
  auto member = [](const char* id, const char* name, const char* role, const char* status) {
    return QJsonObject{{"id", id},     {"username", name},  {"pin", "5555"},
                       {"role", role}, {"status", status}, {"branchId", "branch-demo"}};
  };
  staff.append(member("staff-ada", "ada", "cashier", "active"));
  staff.append(member("staff-dan", "Dan Driver", "delivery_person", "active"));
  staff.append(member("staff-eve", "Eve", "cashier", "inactive"));
  account["staffs"] = staff;
  start(account);
  ASSERT_TRUE(settled());
  LoginPageController page;
  page.setSession(session.get());
  page.setServices(services.get());
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  // Active, not delivery staff, sorted without regard to case.
  QStringList names;
  for (const auto& u : page.staff()) names << u.name;
  EXPECT_EQ(names, (QStringList{"ada", "Chloe Cashier", "Marcus Manager", "Olivia Owner"}));
  EXPECT_EQ(page.selectedId(), "staff-ada");
  EXPECT_EQ(page.shopLine(), "Demo Cafe - Main Street");  // the shop's name once, though both names hold it

  for (const char* k : {"1", "2", "3"}) page.keypadPress(k);
  await(page.submitTask());
  EXPECT_EQ(page.pinMessage(), QString::fromUtf8("Enter your 4\u20136 digit PIN."));
  for (const char* k : {"4", "5", "6", "7"}) page.keypadPress(k);
  EXPECT_EQ(page.pin(), "123456");  // a seventh digit is ignored
  page.keypadPress("clear");
  for (const char* k : {"9", "9", "9", "9"}) page.keypadPress(k);
  await(page.submitTask());
  EXPECT_EQ(page.pinMessage(), "Incorrect PIN. Try again.");
  EXPECT_EQ(page.pin(), "");

  page.selectUser("staff-manager");
  EXPECT_EQ(page.selectedId(), "staff-manager");
  page.setPin("2222");
  await(page.submitTask());
  EXPECT_TRUE(session->isLoggedIn());
  EXPECT_EQ(session->currentUser()->name, "Marcus Manager");
}

TEST_F(Session, APageShownWhileASignInFinishesLoadsItsStaffAfterwards) {
  // A sign-out during the sign-in's own loading brings the page back while the
  // sign-in still counts as in progress: its first load waits, then runs.
  start();
  ASSERT_TRUE(settled());
  auto signingIn = session->login("staff-owner", "1111");
  ASSERT_TRUE(session->loginInProgress());
  LoginPageController page;
  page.setSession(session.get());
  page.setServices(services.get());
  EXPECT_EQ(page.staffCount(), 0);
  await(signingIn);
  EXPECT_TRUE(spinUntil([&] { return !page.loading() && page.staffCount() == 3; }));
}

TEST_F(Session, OnlyTheNewestStaffLoadChangesThePage) {
  start();
  ASSERT_TRUE(settled());
  auto page = std::make_unique<LoginPageController>();
  page->setSession(session.get());
  page->setServices(services.get());
  auto first = page->loadUsersTask(true);
  auto second = page->loadUsersTask(false);
  await(second);
  await(first);
  EXPECT_FALSE(page->loading());
  EXPECT_FALSE(page->refreshing());
  // A page that goes away while its load waits is left alone.
  auto late = page->loadUsersTask(true);
  page.reset();
  EXPECT_THROW(await(late), TaskAbandoned);
}
