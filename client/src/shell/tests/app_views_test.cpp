// The start screen, the sign-in page and the main window under the offscreen
// platform, with the server the client starts itself (the real one, holding
// the demo shop, or none yet in the product's empty folder) or with none at all.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "app/qml_types.h"
#include "app_window.h"
#include "fake_http_server.h"
#include "posapi/app_user_db.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/app_services.h"
#include "services/auth_repository.h"
#include "services/main_controller.h"
#include "services/navigator.h"
#include "services/pos_server_manager.h"
#include "services/session_controller.h"
#include "test_support.h"
#include "utils/debug_log.h"

using namespace rv;
using namespace rv::test;

namespace {

SupervisorConfig demoShopConfig(int port, const QString& appData, const QString& assets) {
  SupervisorConfig c = testSupervisorConfig(port, appData, assets);
  c.importDemoShop = true;
  return c;
}

enum class Shop { Demo, None };

class App : public AppWindow {
 public:
  // `assets` empty: there is no server to put in place. Shop::None: the product's
  // start, whose server folder gets no demo shop.
  App(int supervisorPort, const QString& appData, const QString& assets = {}, Shop shop = Shop::Demo)
      : AppWindow(shop == Shop::Demo ? demoShopConfig(supervisorPort, appData, assets)
                                     : testSupervisorConfig(supervisorPort, appData, assets)) {}
  QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
  bool visible(const QString& name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  bool waitVisible(const QString& name, int ms = 60000) const {
    return spinUntil([&] { return visible(name); }, ms);
  }
  void click(const QString& name) const {
    QQuickItem* i = item(name);
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(450);  // past the double-click interval, so the next click is a click of its own
  }
  void type(const QString& text) const {
    for (QChar ch : text) QTest::keyClick(window, ch.toLatin1());
  }
};

// Waits for the sign-in page to list the demo shop's staff.
void waitForStaff(const App& app) {
  ASSERT_TRUE(app.window);
  ASSERT_TRUE(app.waitVisible("loginPage"));
  ASSERT_TRUE(spinUntil([&] { return app.item("login-staff-staff-owner") != nullptr; }));
}

// Signs the demo shop's owner in with the PIN pad, up to the main window.
void signInAsOwner(const App& app) {
  ASSERT_NO_FATAL_FAILURE(waitForStaff(app));
  app.click("login-staff-staff-owner");
  for (const char* k : {"pinKey-1", "pinKey-1", "pinKey-1", "pinKey-1"}) app.click(k);
  app.click("signInButton");
  ASSERT_TRUE(app.waitVisible("indexPage"));
}

// Opens a shift with 100 in the drawer through the prompt the main window shows after sign-in.
void openShiftFromPrompt(const App& app) {
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  app.click("openingCashField");
  app.type("100");
  app.click("openShiftButton");
  ASSERT_TRUE(spinUntil([&] { return app.item("shiftPillText")->property("text").toString() == "Shift open"; }, 20000));
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The main window's frame of the page `pageName`: filling the page area beside
// the side menu, or in a card with a margin round it.
enum class Frame { Fills, Card };
void expectFrame(const App& app, const char* pageName, Frame frame) {
  QQuickItem* area = app.item("pageArea");
  QQuickItem* page = app.item(pageName);
  ASSERT_TRUE(area && page) << pageName;
  const QRectF a = sceneRect(area), p = sceneRect(page);
  // The page area takes what the side menu leaves, down to the window's foot.
  const QRectF menu = sceneRect(app.item("sideMenu"));
  EXPECT_NEAR(a.left(), menu.right() + 8, 1.5) << pageName;  // the menu's inner margin
  EXPECT_NEAR(a.right(), app.window->width(), 0.5) << pageName;
  EXPECT_NEAR(a.bottom(), app.window->height(), 0.5) << pageName;
  if (frame == Frame::Fills) {
    EXPECT_EQ(p, a) << pageName;
  } else {
    EXPECT_GE(p.left() - a.left(), 12) << pageName;
    EXPECT_GE(a.right() - p.right(), 12) << pageName;
    EXPECT_GE(a.bottom() - p.bottom(), 12) << pageName;
  }
}

}  // namespace

TEST(AppViews, SignInWithAWrongThenARightPinAndSignOut) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_TRUE(app.window);

  // The client starts its server, which holds the demo shop, and lists its staff.
  EXPECT_TRUE(app.visible("splash"));
  ASSERT_NO_FATAL_FAILURE(waitForStaff(app));
  EXPECT_TRUE(app.item("login-staff-staff-manager"));
  EXPECT_TRUE(app.item("login-staff-staff-cashier"));
  // The window fits the screen's available area; staff tiles keep their text off the border.
  const QRect screen = app.window->screen()->availableGeometry();
  EXPECT_LE(app.window->height(), screen.height());
  EXPECT_LE(app.window->width(), screen.width());
  QQuickItem* tile = app.item("login-staff-staff-owner");
  EXPECT_GE(tile->property("contentItem").value<QQuickItem*>()->x(), 12);
  spinFor(300);
  saveScreenshot(app.window, "login_page.png");
  EXPECT_EQ(app.item("pinTitle")->property("text").toString(), "Chloe Cashier");  // first by name
  EXPECT_EQ(app.item("shopLine")->property("text").toString(), "DEMO CAFE - MAIN STREET");

  // The PIN field has the focus: type a wrong PIN and press Enter. The refusal
  // is one sentence under the PIN (no toast repeats it), and "Forgot PIN?"
  // stays where the finger found it.
  ASSERT_TRUE(spinUntil([&] { return app.item("login-pin")->hasActiveFocus(); }));
  ASSERT_TRUE(app.item("forgotPin"));
  const qreal forgotY = app.item("forgotPin")->mapToScene(QPointF(0, 0)).y();
  app.type("9999");
  QTest::keyClick(app.window, Qt::Key_Return);
  ASSERT_TRUE(app.waitVisible("pinMessage"));
  EXPECT_EQ(app.item("pinMessage")->property("message").toString(), "Incorrect PIN. Try again.");
  EXPECT_FALSE(app.services->ui().toastVisible()) << app.services->ui().toastMessage().toStdString();
  spinFor(300);
  EXPECT_EQ(app.item("forgotPin")->mapToScene(QPointF(0, 0)).y(), forgotY);
  EXPECT_EQ(app.item("login-pin")->property("text").toString(), "");
  EXPECT_TRUE(spinUntil([&] { return app.item("login-pin")->hasActiveFocus(); }));
  EXPECT_FALSE(app.session->isLoggedIn());

  // Choose the owner's card, enter the PIN on the keypad and sign in.
  app.click("login-staff-staff-owner");
  EXPECT_EQ(app.item("pinTitle")->property("text").toString(), "Olivia Owner");
  for (const char* k : {"pinKey-1", "pinKey-1", "pinKey-1", "pinKey-1"}) {
    QQuickItem* key = app.item(k);
    // Every key lies inside the window and is touch-sized.
    const QRectF r = key->mapRectToScene(QRectF(0, 0, key->width(), key->height()));
    EXPECT_TRUE(QRectF(0, 0, app.window->width(), app.window->height()).contains(r)) << k;
    EXPECT_GE(r.height(), 48) << k;
    // What a finger sees is the key's face, not its frame.
    auto* face = key->property("background").value<QQuickItem*>();
    ASSERT_TRUE(face);
    EXPECT_GE(face->height(), 44) << k;
    app.click(k);
  }
  EXPECT_EQ(app.item("login-pin")->property("text").toString(), "1111");
  app.click("signInButton");
  ASSERT_TRUE(app.waitVisible("indexPage"));
  ASSERT_TRUE(app.services->auth().currentSession());
  const QString token = app.services->auth().currentSession()->accessToken;
  EXPECT_EQ(httpGet(port, "/v1/auth/me", token).status, 200);
  // The main window asks for a shift; putting it off leaves the window usable.
  // (Dialogs are popups: their items are found, the popup itself is not an item.)
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  app.click("cancelButton");
  ASSERT_TRUE(spinUntil([&] { return !app.visible("openingCashField"); }, 5000));

  // Signing out (the staff menu in the header) ends the session on the server too.
  app.click("avatarButton");
  ASSERT_TRUE(app.waitVisible("logoutItem", 5000));
  EXPECT_EQ(app.item("menuStaffName")->property("text").toString(), "Olivia Owner");
  app.click("logoutItem");
  ASSERT_TRUE(app.waitVisible("loginPage"));
  EXPECT_FALSE(app.session->isLoggedIn());
  EXPECT_EQ(httpGet(port, "/v1/auth/me", token).status, 401);
  // The next staff member types the PIN straight away.
  EXPECT_TRUE(spinUntil([&] { return app.item("login-pin") && app.item("login-pin")->hasActiveFocus(); }));
}

TEST(AppViews, StartupFailureOffersARetry) {
  TempAppData data;
  useServerPort(freePort());
  QElapsedTimer t;
  t.start();  // before the start-up begins, so a slow machine cannot shorten what is measured
  App app(freePort(), data.path());  // nothing there and nothing to start
  ASSERT_TRUE(app.window);
  ASSERT_TRUE(app.waitVisible("bootstrapError"));
  // The splash stays up for its 2 s minimum (a coarse timer may fire up to 5 % early).
  EXPECT_GE(t.elapsed(), 1900);
  EXPECT_TRUE(app.item("bootstrapErrorMessage")->property("text").toString().startsWith("Unable to install the POS server"));
  EXPECT_EQ(app.item("bootstrapErrorTitle")->property("text").toString(), "Startup Failed");
  EXPECT_EQ(app.item("bootstrapErrorGlyph")->property("text").toString(), QString::fromUtf8("\u2601"));
  app.click("retryButton");
  EXPECT_TRUE(app.waitVisible("splash"));
  EXPECT_TRUE(app.waitVisible("bootstrapError"));
}

// A server that starts but never answers: the start-up's own failure card
// comes once the server has had the health check's ten seconds (twenty probes
// half a second apart), with the words of that check, and nothing about
// reconnecting lies over it while the supervisor keeps restarting the server.
TEST(AppViews, AStartedServerThatNeverAnswersEndsTheStartInTenSecondsWithoutAReconnectNotice) {
  TempAppData data;
  QTemporaryDir assets;
  QDir().mkpath(assets.filePath("bin"));
  QFile script(assets.filePath("bin/ravelto-pos-server"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\ntrap '' TERM\nexec sleep 600\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const int port = freePort();
  useServerPort(port);
  SupervisorConfig config = testSupervisorConfig(port, data.path(), assets.path());
  // The health monitor looks soon and restarts the silent server, as it would ten seconds in.
  config.monitorFirstMs = 500;
  config.monitorEveryMs = 2000;
  config.terminateGraceMs = 200;
  config.restartPauseMs = 200;
  DebugLog::clear();
  QElapsedTimer sinceStart;
  sinceStart.start();  // before the server's process starts, which the ten seconds count from
  // The product's start-up timing.
  auto app = std::make_unique<AppWindow>(config, SessionController::Timing{});
  ASSERT_TRUE(app->window);
  auto item = [&](const char* name) { return findItem(app->window->contentItem(), name); };
  ASSERT_TRUE(spinUntil([&] { return item("bootstrapError") && item("bootstrapError")->isVisible(); }, 120000));
  // Ten seconds from the server's start, not the thirty the start waited before (the
  // upper limit only catches that wait: a loaded machine adds little to a timer).
  EXPECT_GE(sinceStart.elapsed(), 9500);
  EXPECT_LT(sinceStart.elapsed(), 25000);
  EXPECT_EQ(item("bootstrapErrorTitle")->property("text").toString(), "Startup Failed");
  EXPECT_EQ(item("bootstrapErrorMessage")->property("text").toString(), "Exception: Local POS server is unavailable.");

  // The monitor has restarted the silent server at least once by now; the card stays alone.
  ASSERT_TRUE(spinUntil([&] { return DebugLog::contains("Restarting POS Server..."); }, 60000));
  app->window->resize(1200, 700);
  spinFor(300);
  for (const char* seenItem : {"bootstrapErrorTitle", "bootstrapErrorMessage", "retryButton"})
    EXPECT_TRUE(seen::isSeen(item(seenItem))) << seenItem;
  EXPECT_FALSE(app->session->serverReconnecting());
  EXPECT_FALSE(item("serverReconnecting")->isVisible());
  saveScreenshot(app->window, "startup_server_silent.png");
}

// The start screen says what stopped the start: another program on the
// server's port is a warning, not a lost cloud; the product's first start,
// whose server holds no shop account, says how to activate the till (with this
// till's own folder) and checks again, instead of "license ID is not configured".
TEST(AppViews, TheStartScreenSaysWhatStoppedTheStart) {
  {
    TempAppData data;
    FakeHttpServer foreign([](const FakeRequest&) {
      return FakeResponse::json(200, R"({"success":true,"data":{"status":"ok","service":"something-else"}})");
    });
    useServerPort(foreign.port());
    App app(foreign.port(), data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
    ASSERT_TRUE(app.window);
    ASSERT_TRUE(app.waitVisible("bootstrapError"));
    app.window->resize(1200, 700);
    EXPECT_EQ(app.item("bootstrapErrorTitle")->property("text").toString(), "Port in use");
    EXPECT_EQ(app.item("bootstrapErrorGlyph")->property("text").toString(), QString::fromUtf8("\u26A0"));
    EXPECT_TRUE(app.item("bootstrapErrorMessage")->property("text").toString().contains("in use by another program"));
    for (const char* seenItem : {"bootstrapErrorTitle", "bootstrapErrorMessage", "retryButton"})
      EXPECT_TRUE(seen::isSeen(app.item(seenItem))) << seenItem;
    spinFor(300);
    saveScreenshot(app.window, "startup_port_in_use.png");
  }
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS), Shop::None);
  ASSERT_TRUE(app.window);
  ASSERT_TRUE(app.waitVisible("bootstrapError"));
  app.window->resize(1200, 700);
  EXPECT_EQ(app.item("bootstrapErrorTitle")->property("text").toString(), "Till not activated");
  EXPECT_EQ(app.item("bootstrapErrorGlyph")->property("text").toString(), QString::fromUtf8("\u2699"));
  EXPECT_FALSE(app.item("bootstrapErrorMessage")->property("text").toString().contains("license ID"));
  EXPECT_TRUE(app.item("activationCommand")->property("text").toString().contains(" --dir " + data.path()));
  EXPECT_EQ(app.item("retryButton")->property("label").toString(), "Check again");
  for (const char* seenItem : {"bootstrapErrorTitle", "bootstrapErrorMessage", "activationCommand", "retryButton"})
    EXPECT_TRUE(seen::isSeen(app.item(seenItem))) << seenItem;
  spinFor(300);
  saveScreenshot(app.window, "startup_not_activated.png");
}

// Every page of the side menu, pressed as staff press it, and a sub-page opened over one with its way back.
TEST(AppViews, TheSideMenuOpensEveryRegisteredPageAndASubPageGoesBack) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_NO_FATAL_FAILURE(signInAsOwner(app));
  // A shift is opened first, so that its prompt does not lie over the menu.
  ASSERT_NO_FATAL_FAILURE(openShiftFromPrompt(app));
  ASSERT_TRUE(app.waitVisible("billingPage", 20000));

  // At the window's least size a person sees every entry of the side menu, Settings at its foot included.
  app.window->resize(1200, 700);
  spinFor(300);
  for (const char* id :
       {"billing", "tables", "orders", "products", "customers", "wallet", "reports", "more", "settings"})
    EXPECT_TRUE(seen::isSeen(app.item(QStringLiteral("menu-") + id))) << id;
  saveScreenshot(app.window, "main_window_1200x700.png");

  // Billing takes the page area edge to edge in a layout with a drawer, and sits in a card otherwise.
  QObject* mainWindow = app.item("indexPage")->property("mainWindow").value<QObject*>();
  ASSERT_TRUE(mainWindow);
  const Frame billingFrame = mainWindow->property("billingHasDrawer").toBool() ? Frame::Fills : Frame::Card;
  struct Entry {
    const char* menu;
    const char* page;
    Frame frame;
  };
  const Entry entries[] = {
      {"menu-tables", "tablesPage", Frame::Fills},
      {"menu-orders", "ordersPage", Frame::Fills},
      {"menu-products", "productsPage", Frame::Fills},
      {"menu-customers", "customersPage", Frame::Fills},
      {"menu-wallet", "walletPage", Frame::Fills},
      {"menu-reports", "reportsPage", Frame::Fills},
      {"menu-more", "morePage", Frame::Fills},
      {"menu-settings", "settingsPage", Frame::Fills},
      {"menu-billing", "billingPage", billingFrame},
  };
  QQuickItem* stack = app.item("pageStack");
  ASSERT_TRUE(stack);
  // At the till's usual size and on a large screen, every page takes its frame
  // beside the side menu; the pages that fill it are pictured at both sizes.
  for (const QSize size : {QSize(1280, 768), QSize(1920, 1080)}) {
    app.window->resize(size);
    ASSERT_TRUE(spinUntil([&] { return app.window->width() == size.width() && app.window->height() == size.height(); }));
    for (const Entry& e : entries) {
      SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(e.menu).arg(size.width()).arg(size.height()).toStdString());
      ASSERT_TRUE(spinUntil([&] { return app.visible(e.menu); }));
      app.click(e.menu);
      EXPECT_TRUE(app.item(e.menu)->property("selected").toBool());
      // The chosen entry's label, drawn heavier, is seen whole ("Customers" was cut to "Custom…").
      EXPECT_TRUE(seen::isSeen(app.item(e.menu)));
      EXPECT_TRUE(app.waitVisible(e.page, 20000));
      EXPECT_EQ(stack->property("depth").toInt(), 1);  // the page left was discarded
      EXPECT_FALSE(app.visible("pageBackBar"));
      ASSERT_NO_FATAL_FAILURE(expectFrame(app, e.page, e.frame));
      if (e.frame == Frame::Fills && e.page != QLatin1String("billingPage")) {
        spinFor(300);
        saveScreenshot(app.window, QStringLiteral("main_window_%1_%2x%3.png")
                                       .arg(QString::fromLatin1(e.page).remove("Page"))
                                       .arg(size.width())
                                       .arg(size.height()));
      }
    }
  }
  EXPECT_FALSE(app.item("ordersPage"));
  app.window->resize(1280, 768);

  // A sub-page goes over its page with a way back; the menu keeps the page's entry.
  // (The program registers none now; a test one stands in.)
  app.services->navigator()->addPage({"modulesForTest", "MorePage", {}, "Modules", {}, 0});
  app.click("menu-products");
  ASSERT_TRUE(app.waitVisible("productsPage"));
  ASSERT_TRUE(app.services->navigator()->open("modulesForTest"));
  ASSERT_TRUE(app.waitVisible("morePage"));
  EXPECT_EQ(stack->property("depth").toInt(), 2);
  EXPECT_TRUE(app.visible("pageBackBar"));
  EXPECT_FALSE(app.visible("productsPage"));
  EXPECT_TRUE(app.item("menu-products")->property("selected").toBool());
  spinFor(300);
  saveScreenshot(app.window, "main_window_sub_page.png");
  app.click("pageBackButton");
  EXPECT_TRUE(app.waitVisible("productsPage"));
  EXPECT_FALSE(app.item("morePage"));
  EXPECT_EQ(stack->property("depth").toInt(), 1);
  EXPECT_FALSE(app.visible("pageBackBar"));
}

TEST(AppViews, MainWindowWithHeaderAndShiftFromOpenToSummary) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_NO_FATAL_FAILURE(signInAsOwner(app));

  // The side menu lists the owner's pages; Billing is selected first.
  // (The menu makes its entries in its next layout pass.)
  for (const char* entry : {"menu-billing", "menu-tables", "menu-orders", "menu-reports", "menu-settings"})
    EXPECT_TRUE(spinUntil([&] { return app.item(entry) != nullptr; })) << entry;
  EXPECT_TRUE(app.item("menu-billing")->property("selected").toBool());
  EXPECT_EQ(app.item("shiftPillText")->property("text").toString(), "No open shift");

  // Open a shift through the prompt the window shows after sign-in.
  ASSERT_NO_FATAL_FAILURE(openShiftFromPrompt(app));
  spinFor(400);
  saveScreenshot(app.window, "main_window.png");

  // Another page replaces Billing; the menu follows.
  app.click("menu-orders");
  EXPECT_TRUE(app.item("menu-orders")->property("selected").toBool());
  EXPECT_TRUE(app.waitVisible("ordersPage"));
  EXPECT_FALSE(app.item("billingPage"));

  // The pill opens the sheet; a cash in is recorded and the figures follow.
  app.click("shiftPill");
  ASSERT_TRUE(app.waitVisible("openShiftView", 20000));
  app.click("cashInButton");
  ASSERT_TRUE(app.waitVisible("movementAmount", 5000));
  app.click("movementAmount");
  app.type("25.5");
  app.click("saveMovementButton");
  ASSERT_TRUE(spinUntil([&] { return app.services->ui().toastMessage() == "Cash In recorded successfully."; }, 20000))
      << app.services->ui().toastMessage().toStdString();
  spinFor(400);
  saveScreenshot(app.window, "shift_sheet.png");

  // Close the shift with the expected cash counted: the summary shows it balanced.
  app.click("closeShiftButton");
  ASSERT_TRUE(app.waitVisible("countedCash", 5000));
  EXPECT_EQ(app.item("countedCash")->property("text").toString(), "125.50");
  app.click("confirmCloseShift");
  ASSERT_TRUE(app.waitVisible("summaryDone", 20000));
  ASSERT_TRUE(app.waitVisible("noShiftView", 5000));
  spinFor(400);
  saveScreenshot(app.window, "shift_summary.png");
  QQuickItem* difference = app.item("summary-Difference");
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->property("row").toMap()["value"].toString(), QString::fromUtf8("AED 0.00 \u00B7 Balanced"));
  app.click("summaryDone");
  ASSERT_TRUE(spinUntil([&] { return !app.visible("summaryDone"); }, 5000));
  EXPECT_EQ(app.item("shiftPillText")->property("text").toString(), "No open shift");
}

// After a shift's summary is put away with Done, the first tap, made at once,
// goes where it is meant: to the side menu, and after the next close to the
// header's staff button. Neither the summary fading out nor the sheet under
// it takes it.
TEST(AppViews, TheFirstTapAfterTheShiftSummarysDoneReachesWhatItIsMeantFor) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_NO_FATAL_FAILURE(signInAsOwner(app));
  ASSERT_NO_FATAL_FAILURE(openShiftFromPrompt(app));
  struct Case {
    const char* target;  // what the first tap after Done is for
    const char* shows;   // what the tap shows once it got there
  };
  const Case cases[] = {{"menu-orders", "ordersPage"}, {"avatarButton", "menuStaffName"}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (!first) {
      // A shift again, from the sheet.
      app.click("shiftPill");
      ASSERT_TRUE(app.waitVisible("sheetOpenShiftButton", 20000));
      app.click("sheetOpenShiftButton");
      ASSERT_NO_FATAL_FAILURE(openShiftFromPrompt(app));
      ASSERT_TRUE(spinUntil([&] { return app.services->ui().dialogCount() == 0; }, 20000));
    }
    first = false;
    app.click("shiftPill");
    ASSERT_TRUE(app.waitVisible("closeShiftButton", 20000));
    app.click("closeShiftButton");
    ASSERT_TRUE(app.waitVisible("confirmCloseShift", 5000));
    app.click("confirmCloseShift");
    ASSERT_TRUE(app.waitVisible("summaryDone", 20000));
    spinFor(400);
    // Done, and the next tap at once: while the summary and the sheet fade out.
    QQuickItem* done = app.item("summaryDone");
    QTest::mouseClick(app.window, Qt::LeftButton, Qt::NoModifier,
                      done->mapToScene(QPointF(done->width() / 2, done->height() / 2)).toPoint());
    QQuickItem* target = app.item(c.target);
    ASSERT_TRUE(target);
    EXPECT_TRUE(seen::pressReaches(target, target->mapToScene(QPointF(target->width() / 2, target->height() / 2))))
        << app.services->ui().dialogComponents().join(",").toStdString();
    EXPECT_TRUE(app.waitVisible(c.shows, 5000));
    ASSERT_TRUE(spinUntil([&] { return app.services->ui().dialogCount() == 0; }, 5000))
        << app.services->ui().dialogComponents().join(",").toStdString();
    saveScreenshot(app.window, QStringLiteral("after_summary_done_%1.png").arg(c.target));
    if (QString(c.target) == "avatarButton") QTest::keyClick(app.window, Qt::Key_Escape);
  }
}

// The server the client started dies under it: while the supervisor brings it
// back, every screen says "Reconnecting…"; once it answers, the notice goes.
TEST(AppViews, AServerTheSupervisorRestartsIsSaidToBeReconnectingUntilItAnswers) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_TRUE(app.window);
  ASSERT_TRUE(app.waitVisible("loginPage"));
  EXPECT_FALSE(app.visible("serverReconnecting"));
  const qint64 first = app.supervisor->processId();
  ASSERT_GT(first, 0);
  ::kill(pid_t(first), SIGKILL);
  ASSERT_TRUE(app.waitVisible("serverReconnecting"));
  EXPECT_EQ(app.item("serverReconnectingText")->property("text").toString(),
            QString::fromUtf8("Reconnecting to the till\u2019s server\u2026"));
  spinFor(200);
  saveScreenshot(app.window, "server_reconnecting.png");
  ASSERT_TRUE(spinUntil([&] { return !app.visible("serverReconnecting"); }, 60000));
  EXPECT_NE(app.supervisor->processId(), first);
  EXPECT_TRUE(app.supervisor->isRunning());
}

// Focus leaving the program and coming back, as a cashier does a dozen times a
// shift: every return starts a refresh of the session and its configuration.
// The returns come faster than the refreshes end, the shift prompt's buttons
// are pressed between them, and the program, its session and its server stay.
TEST(AppViews, ComingBackToTheWindowRefreshesTheSessionWhileEarlierRefreshesAreInFlight) {
  TempAppData data;
  const int port = freePort();
  useServerPort(port);
  AppUserDB::clear();
  App app(port, data.path(), QStringLiteral(RAVELTO_CLIENT_ASSETS));
  ASSERT_NO_FATAL_FAILURE(signInAsOwner(app));
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  const qint64 server = app.supervisor->processId();

  int refreshes = 0;
  QObject::connect(app.session.get(), &SessionController::flagsChanged, app.session.get(), [&] {
    if (app.session->configRefreshInProgress()) ++refreshes;
  });
  // Another window takes the focus and the program goes inactive; then ours is
  // clicked again and the program is active. The focus moves for real; the
  // state change is what a platform reports with it (the test platform keeps
  // no application state of its own, so the test reports it as one would).
  QWindow elsewhere;
  elsewhere.resize(200, 100);
  auto leaveAndComeBack = [&] {
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == &elsewhere; }));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    elsewhere.hide();
    app.window->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == app.window; }));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
  };
  for (int round = 0; round < 8; ++round) ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
  ASSERT_TRUE(spinUntil([&] { return refreshes >= 1; })) << "no return to the window refreshed the session";
  // The first press after coming back: putting the shift off.
  app.click("cancelButton");
  ASSERT_TRUE(spinUntil([&] { return !app.visible("openingCashField"); }, 5000));
  for (int round = 0; round < 4; ++round) ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
  ASSERT_TRUE(spinUntil([&] { return !app.session->configRefreshInProgress(); }));

  EXPECT_TRUE(app.session->isLoggedIn());
  EXPECT_TRUE(app.visible("indexPage"));
  EXPECT_EQ(app.supervisor->processId(), server);
  ASSERT_TRUE(app.services->auth().currentSession());
  EXPECT_EQ(httpGet(port, "/v1/auth/me", app.services->auth().currentSession()->accessToken).status, 200);
}
