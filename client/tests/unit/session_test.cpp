// The session controller's bootstrap, sign-in and sign-out.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "controllers/login_page_controller.h"
#include "controllers/session_controller.h"
#include "db/app_user_db.h"
#include "db/main_db.h"
#include "fake_pos_server.h"
#include "services/auth_repository.h"
#include "services/pos_server_manager.h"
#include "services/ui_service.h"
#include "test_support.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

using namespace rv;
using namespace rv::test;

namespace {

// Runs a real supervisor and session controller against a fake POS server. `pos` is declared
// before `server`, whose handler uses it, so it is destroyed after the server. A test calls
// start(), then settled(), and checks the phase itself.
class Session : public ::testing::Test {
 protected:
  TempAppData app;
  FakePos pos;
  FakeHttpServer server{[this](const FakeRequest& r) { return pos.handle(r); }};
  std::unique_ptr<PosServerManager> supervisor;
  std::unique_ptr<SessionController> session;
  QStringList statuses;

  void SetUp() override {
    AppUserDB::clear();
    // Points the client's requests at the fake server. The supervisor gets its port separately in
    // start(), so a test can let the two see different servers.
    useServerPort(server.port());
  }
  // The session was built on *supervisor, so it has to go first.
  void TearDown() override {
    session.reset();
    supervisor.reset();
  }
  // A supervisorPort of 0 stands for the fake server's own port. The bootstrap is still running
  // when this returns.
  SessionController& start(int supervisorPort = 0, SessionController::Timing timing = {50000, 3, 20, 0}) {
    SupervisorConfig c;
    c.port = supervisorPort ? supervisorPort : server.port();
    c.appSupportDir = app.path();
    c.assetsDir = app.file("no-assets");
    // Ten minutes, far beyond the 15 seconds settled() waits, which keeps the monitor's first
    // round out of the tests.
    c.monitorFirstMs = 600000;
    supervisor = std::make_unique<PosServerManager>(c);
    // Detached, so the supervisor starts up alongside the session's bootstrap instead of finishing
    // before it.
    supervisor->initializeAndStart("v1").detach();
    session = std::make_unique<SessionController>(*supervisor, "v1", timing);
    // Connected before session->start(), or the first status text would be missed.
    QObject::connect(session.get(), &SessionController::statusTextChanged,
                     [this] { statuses << session->statusText(); });
    session->start();
    return *session;
  }
  // Either end of the bootstrap counts, so true does not mean success. False means that neither
  // came within 15 seconds.
  bool settled() {
    return spinUntil([this] {
      return session->phase() == BootstrapPhase::ready || session->phase() == BootstrapPhase::error;
    }, 15000);
  }
};

}  // namespace

TEST_F(Session, FreshStartEndsReadyWithoutAStaffMember) {
  SessionController& s = start();
  EXPECT_EQ(s.phase(), BootstrapPhase::loading);
  ASSERT_TRUE(settled());
  EXPECT_EQ(s.phase(), BootstrapPhase::ready);
  // Every change of the text is appended, so this checks the order of the steps and also that none
  // is announced twice.
  EXPECT_EQ(statuses, (QStringList{"Starting POS Server...", "Checking server health...", "Syncing device data...",
                                   "Restoring local session..."}));
  EXPECT_FALSE(s.isLoggedIn());
  EXPECT_FALSE(s.errorText());
  // The failed cloud pull still gave the server's current snapshot.
  EXPECT_EQ(MainDB::storeName(), "Harbour Cafe");
  ASSERT_TRUE(s.syncStatus());
  EXPECT_EQ(s.syncStatusLabel(), "Sync status unavailable");
  // A second bootstrap without force does nothing.
  await(s.bootstrap());
  EXPECT_EQ(statuses.size(), 4);
}

TEST_F(Session, ServerReadyButHealthNeverAnswers) {
  // The supervisor sees a healthy server elsewhere; the transport's port answers nothing healthy.
  FakeHttpServer elsewhere([this](const FakeRequest& r) { return pos.handle(r); });
  pos.healthy = true;
  start(elsewhere.port());
  // Reaches the transport's requests and not the supervisor's, which go to `elsewhere`.
  server.setHandler([](const FakeRequest&) { return FakeResponse::json(503, "{}"); });
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_EQ(session->errorText(), "Exception: Local POS server is unavailable.");
  // The bootstrap gives up after three tries. The supervisor's own checks are not in this count,
  // as they go to the other port.
  EXPECT_EQ(server.count("/health"), 3);
}

TEST_F(Session, StartFailureIsShownAndRetryStartsAgain) {
  // Nothing answers on the supervisor's port and there is no executable to start.
  start(freePort());
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_TRUE(session->errorTextOrEmpty().startsWith("Unable to install the POS server")) << session->errorTextOrEmpty().toStdString();
  // Emptied so that the message looked for at the end can come from the retry alone, not from the
  // first failure.
  DebugLog::clear();
  session->retryBootstrap();
  // Back to loading before retryBootstrap() returns; otherwise settled() would accept the old
  // error at once.
  EXPECT_EQ(session->phase(), BootstrapPhase::loading);
  ASSERT_TRUE(settled());
  EXPECT_EQ(session->phase(), BootstrapPhase::error);
  EXPECT_TRUE(DebugLog::contains("Unable to install the POS server"));  // a new start attempt ran
}

TEST_F(Session, SignInAndOut) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  UiService& ui = UiService::instance();

  // Wrong PIN: one error notice with the server's message, flags reset.
  EXPECT_THROW(await(s.login("st-alice", "9999")), AuthRequestException);
  EXPECT_EQ(ui.toastMessage(), "invalid credentials");
  EXPECT_TRUE(ui.toastIsError());
  EXPECT_FALSE(s.loginInProgress());
  EXPECT_FALSE(s.isLoggedIn());

  await(s.login("st-alice", "1234"));
  EXPECT_TRUE(s.isLoggedIn());
  EXPECT_EQ(s.currentUser()->id, "st-alice");
  EXPECT_TRUE(s.currentUser()->hasPermission("orders.read"));
  EXPECT_FALSE(s.currentUser()->hasPermission("orders.refund"));
  EXPECT_EQ(MainDB::currentUserId(), "st-alice");

  await(s.logout());
  EXPECT_FALSE(s.isLoggedIn());
  // Signing out keeps the bootstrap's result, so the next sign-in needs no new start.
  EXPECT_EQ(s.phase(), BootstrapPhase::ready);
  EXPECT_EQ(MainDB::currentUserId(), std::nullopt);
  EXPECT_EQ(server.count("/v1/auth/logout"), 1);
  // Outlives the sign-out, unlike the current user's id in MainDB.
  EXPECT_EQ(LoginPreferences::lastStaffId(), "st-alice");

  // Server gone: the generic sign-in failure.
  useServerPort(freePort());
  // Caught by hand because the message is checked too; ADD_FAILURE covers a login that returns
  // normally.
  try {
    await(s.login("st-alice", "1234"));
    ADD_FAILURE();
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), "Unable to sign in. Check that the local server is reachable.");
  }
  EXPECT_EQ(ui.toastMessage(), "Unable to sign in. Check that the local server is reachable.");
}

TEST_F(Session, ExpiredSessionSignsOutWithANotice) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  await(s.login("st-alice", "1234"));
  // The expiry is raised on the repository, not on the controller, so this shows that the
  // controller follows a sign-out it did not begin.
  await(AuthRepository::instance().handleExpiredSession());
  EXPECT_FALSE(s.isLoggedIn());
  EXPECT_TRUE(s.sessionExpired());
  EXPECT_EQ(UiService::instance().toastMessage(), "Session expired. Please sign in again.");
  EXPECT_EQ(MainDB::currentUserId(), std::nullopt);
}

TEST_F(Session, Labels) {
  SessionController& s = start();
  ASSERT_TRUE(settled());
  PosSyncStatus st;
  // The prefix and the capitals must not keep this error from being recognised.
  st.lastError = QStringLiteral("refresh: INVALID or expired POS device token");
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Device session expired");
  st.lastError = QStringLiteral("boom");
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Sync needs attention");
  EXPECT_EQ(s.syncStatusDetail(), "boom");
  // With the error gone, the label has the time of the last success to go by: 14:05 is shown as
  // 02:05 PM.
  st.lastError.reset();
  st.lastSuccessAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5));
  s.setSyncStatusForTest(st);
  EXPECT_EQ(s.syncStatusLabel(), "Last sync 02:05 PM");
  EXPECT_EQ(s.backupStatusLabel(), "Backup disabled");
  // The setting is text, and capitals count as enabled. The label moves on to the missing backup.
  MainDB::setLicenseData({{"backup_enabled", "TRUE"}});
  EXPECT_EQ(s.backupStatusLabel(), "No backup yet");
  EXPECT_FALSE(s.canRunBackup());  // nobody signed in
}

TEST_F(Session, SignInPageController) {
  start();
  ASSERT_TRUE(settled());
  LoginPageController page;
  page.setSession(session.get());
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  // Active, not delivery staff, sorted without regard to case.
  QStringList names;
  for (const auto& u : page.staff()) names << u.name;
  // Plain character order would put "Bob" first, as capitals come before small letters.
  EXPECT_EQ(names, (QStringList{"alice", "Bob", "carol"}));
  EXPECT_EQ(page.selectedId(), "st-alice");
  EXPECT_EQ(page.shopLine(), QString::fromUtf8("Harbour Cafe \u00b7 Harbour Group"));

  // Three digits are one short of the minimum, so the PIN is refused with the page's own message.
  for (const char* k : {"1", "2", "3"}) page.keypadPress(k);
  await(page.submitTask());
  EXPECT_EQ(page.pinMessage(), QString::fromUtf8("Enter your 4\u20136 digit PIN."));
  // The refused digits are still there: 123 takes 4, 5 and 6 and is then full, so 7 is dropped.
  for (const char* k : {"4", "5", "6", "7"}) page.keypadPress(k);
  EXPECT_EQ(page.pin(), "123456");  // a seventh digit is ignored
  // Needed because a full PIN would ignore the nines that follow.
  page.keypadPress("clear");
  for (const char* k : {"9", "9", "9", "9"}) page.keypadPress(k);
  await(page.submitTask());
  EXPECT_EQ(page.pinMessage(), "invalid credentials");
  // A PIN the server rejects is emptied, whereas the one that was too short was kept.
  EXPECT_EQ(page.pin(), "");

  page.selectUser("st-bob");
  EXPECT_EQ(page.selectedId(), "st-bob");
  page.setPin("1234");
  await(page.submitTask());
  EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(Session, OnlyTheNewestStaffLoadChangesThePage) {
  start();
  ASSERT_TRUE(settled());
  // Held by pointer so that the test can destroy the page while a load is pending.
  auto page = std::make_unique<LoginPageController>();
  page->setSession(session.get());
  auto first = page->loadUsersTask(true);
  auto second = page->loadUsersTask(false);
  // The newer load is awaited first and the overtaken one after it; neither may leave a busy flag
  // set.
  await(second);
  await(first);
  EXPECT_FALSE(page->loading());
  EXPECT_FALSE(page->refreshing());
  // A page that goes away while its load waits is left alone.
  auto late = page->loadUsersTask(true);
  page.reset();
  // Awaiting the load of a destroyed page ends in TaskAbandoned.
  EXPECT_THROW(await(late), TaskAbandoned);
}
