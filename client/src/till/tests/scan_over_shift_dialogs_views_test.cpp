// A barcode scanner used while the shift's dialogs are open over the till, in
// the whole program's window against the real demo shop's server: a manager
// without a shift signs in and the Open Shift prompt comes up by itself with
// its opening cash field focused; a scan there once opened the shift with the
// code as its float. Nothing a scanner sends reaches these dialogs; a person's
// typing does.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app_window.h"
#include "posapi/app_user_db.h"
#include "posapi/pos_shifts.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/app_services.h"
#include "services/ui_service.h"
#include "test_support.h"
#include "wedge_scanner.h"

using namespace rv;
using namespace rv::test;

namespace {

constexpr const char* kNotTaken = "Scan not taken: close this dialog, then scan again";

// The program's window over the test's own shop server, which it adopts.
class ShopApp : public AppWindow {
 public:
  ShopApp(int port, const QString& appData) : AppWindow(testSupervisorConfig(port, appData)) {}
  QQuickItem* item(const QString& name) const {
    QQuickItem* root = window->contentItem();
    while (root->parentItem()) root = root->parentItem();  // dialogs live in the overlay
    return findItem(root, name);
  }
  bool visible(const QString& name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
  }
  bool waitVisible(const QString& name) const {
    return spinUntil([&] { return visible(name); });
  }
  void click(const QString& name) const {
    QQuickItem* i = item(name);
    ASSERT_TRUE(i) << name.toStdString();
    QmlScene::waitDialogOpened(i);
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    spinFor(450);  // past the double-click interval
  }
  QString text(const QString& name) const {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  QString toast() const { return services->ui().toastMessage(); }
};

// The manager's open shift as the server keeps it, or none.
std::optional<ShiftModel> managersShift(ShopApp& app) {
  return await(app.services->api<PosShifts>().getActiveShift("staff-manager"));
}

}  // namespace

// The manager signs in without a shift; over the Open Shift prompt a scanner
// sends 4006381 and Return: no shift opens, the field keeps its "0" and a
// notice says the scan was not taken. The manager then types the float by
// hand and the shift opens with it. Over the till, Cash In's amount takes no
// scan either, and takes the manager's typing.
TEST(ScanOverShiftDialogs, AScanOverTheOpenShiftPromptOpensNoShiftAndTypedCashDoes) {
  TempAppData data;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  AppUserDB::clear();
  ShopApp app(shop.port(), data.path());
  ASSERT_TRUE(app.window);
  app.window->resize(1200, 700);

  ASSERT_TRUE(app.waitVisible("loginPage"));
  ASSERT_TRUE(spinUntil([&] { return app.item("login-staff-staff-manager") != nullptr; }));
  spinFor(300);  // the page takes the window's new size
  app.click("login-staff-staff-manager");
  ASSERT_TRUE(spinUntil([&] { return app.text("pinTitle") == "Marcus Manager"; })) << app.text("pinTitle").toStdString();
  for (int i = 0; i < 4; ++i) app.click("pinKey-2");
  ASSERT_EQ(app.text("login-pin"), "2222");
  app.click("signInButton");
  ASSERT_TRUE(app.waitVisible("billingPage")) << app.toast().toStdString();
  // The prompt comes up by itself, its opening cash focused.
  ASSERT_TRUE(app.waitVisible("openingCashField"));
  QmlScene::waitDialogOpened(app.item("openingCashField"));
  ASSERT_TRUE(spinUntil([&] { return app.item("openingCashField")->hasActiveFocus(); }));
  const QString before = app.text("openingCashField");

  WedgeScanner scanner(app.window);
  scanner.scan({"4006381"});
  ASSERT_TRUE(spinUntil([&] { return app.toast() == kNotTaken || !app.visible("openingCashField"); }));
  spinFor(500);  // what the scan's Enter would have started has had its time
  const std::optional<ShiftModel> scanned = managersShift(app);
  ASSERT_FALSE(scanned) << "the scan opened a shift with a float of " << (scanned ? scanned->openingCash : 0);
  EXPECT_EQ(app.toast(), kNotTaken);
  EXPECT_TRUE(seen::becomesSeen([&] { return app.item("toastText"); }));
  EXPECT_TRUE(app.visible("openingCashField"));
  EXPECT_EQ(app.text("openingCashField"), before);
  EXPECT_EQ(app.services->ui().dialogComponents(), QStringList{"OpenShiftDialog"});
  saveScreenshot(app.window, "scan_over_open_shift_prompt.png");

  // The manager's own typing: the float, then Enter.
  app.click("openingCashField");
  QTest::keyClick(app.window, Qt::Key_A, Qt::ControlModifier);
  spinFor(kKeyByHandGapMs);
  typeByHand(app.window, "250");
  EXPECT_EQ(app.text("openingCashField"), "250");
  spinFor(kKeyByHandGapMs);
  QTest::keyClick(app.window, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return app.text("shiftPillText") == "Shift open"; })) << app.toast().toStdString();
  const std::optional<ShiftModel> opened = managersShift(app);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->openingCash, 25000);

  // Cash In over the till: the scan leaves the amount as it was; typing fills it.
  app.click("shiftPill");
  ASSERT_TRUE(app.waitVisible("cashInButton"));
  app.click("cashInButton");
  ASSERT_TRUE(app.waitVisible("movementAmount"));
  app.click("movementAmount");
  const QString amountBefore = app.text("movementAmount");
  app.services->ui().notify(NoticeKind::Info, "ready");
  scanner.pause();
  scanner.scan({"4006381"});
  ASSERT_TRUE(spinUntil([&] { return app.toast() == kNotTaken; })) << app.toast().toStdString();
  spinFor(500);
  EXPECT_EQ(app.text("movementAmount"), amountBefore);
  EXPECT_TRUE(app.services->ui().dialogComponents().contains("CashMovementDialog"));
  typeByHand(app.window, "12.5");
  EXPECT_EQ(app.text("movementAmount"), amountBefore + "12.5");
  app.click("saveMovementButton");
  ASSERT_TRUE(spinUntil([&] { return app.toast() == "Cash In recorded successfully."; })) << app.toast().toStdString();
  const std::optional<ShiftModel> after = managersShift(app);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->expectedCash, 25000 + 1250);
}
