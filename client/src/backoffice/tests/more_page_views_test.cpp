// The More page as staff use it: its module tabs pressed, a module's page
// built on its first visit and kept while other tabs are shown.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

#include "backoffice/more_page_controller.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/navigator.h"
#include "shell/pages.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

TEST(MorePageViews, TabsOpenTheirModulesAndKeepThem) {
  TempAppData data;
  DB::configs().put("shop_type", "retail");
  FakeAppServices app;
  signIn(app, staffWith({"reports.vat.read", "purchases.read", "expenses.read"}));
  QmlScene scene(app, "MorePage { anchors.fill: parent }", nullptr, {1280, 720});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("moreTab-addon-purchase"));
  for (const char* tab : {"moreTab-expenses", "moreTab-addon-vat-report", "moreTab-addon-credits", "moreTab-addon-export",
                          "moreTab-addon-barcode-generator"})
    EXPECT_TRUE(scene.item(tab)) << tab;
  for (const char* hidden : {"moreTab-addon-kot", "moreTab-addon-kds", "moreTab-addon-caller-id", "moreTab-addon-tables"})
    EXPECT_FALSE(scene.item(hidden)) << hidden;
  // Stock Purchase, the first tab, is selected and built; nothing else is.
  EXPECT_TRUE(scene.waitItem("purchasesPage"));
  EXPECT_FALSE(scene.item("dataExportPage"));

  scene.click("moreTab-addon-export");
  ASSERT_TRUE(scene.waitItem("dataExportPage"));
  QPointer<QQuickItem> exportPage = scene.item("dataExportPage");
  EXPECT_TRUE(scene.item("moreTab-addon-export")->property("selected").toBool());
  EXPECT_FALSE(scene.item("purchasesPage")->isVisible());
  scene.screenshot("more_page.png");

  scene.click("moreTab-expenses");
  EXPECT_TRUE(scene.waitItem("expensesPage"));
  EXPECT_FALSE(exportPage->isVisible());
  // Back to Export: the same page, kept.
  scene.click("moreTab-addon-export");
  ASSERT_TRUE(scene.waitItem("dataExportPage"));
  EXPECT_EQ(scene.item("dataExportPage"), exportPage.data());
  EXPECT_FALSE(scene.item("walletPage"));  // never opened, never built

  // Wallet opens the wallet page as a module.
  scene.click("moreTab-addon-credits");
  ASSERT_TRUE(scene.waitItem("walletPage"));
  EXPECT_TRUE(scene.item("walletPage")->isVisible());
  EXPECT_FALSE(scene.item("moduleNotBuilt-addon-credits"));
}

// The label a tab button of the More page shows (its name after the icon).
QString tabName(QQuickItem* tab) {
  QQuickItem* row = tab ? qvariant_cast<QQuickItem*>(tab->property("contentItem")) : nullptr;
  const QList<QQuickItem*> labels = row ? row->childItems() : QList<QQuickItem*>();
  return labels.size() == 2 ? labels[1]->property("text").toString() : QString();
}

// A kitchen screen tells the cook where to pair it on the till, "go to A → B
// and tap C": A is an entry of the side menu, B a tab of that page, and C
// the button that tab shows. (It named a "Settings → Kitchen" that does not exist.)
TEST(MorePageViews, TheKitchenScreensPairingDirectionsLeadToThePairButton) {
  QFile html(QStringLiteral(RAVELTO_KDS_PAGE));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  static const QRegularExpression kDirections(QStringLiteral("go to (.+?) and tap <strong>(.+?)</strong>"));
  const QRegularExpressionMatch directions = kDirections.match(QString::fromUtf8(html.readAll()));
  ASSERT_TRUE(directions.hasMatch());
  const QStringList path = directions.captured(1).split(QString::fromUtf8(" \u2192 "));
  ASSERT_EQ(path.size(), 2) << directions.captured(1).toStdString();

  Navigator navigator([] { return std::optional<AppUser>(); });
  registerPages(navigator);
  const PageEntry* menuPage = nullptr;
  for (const PageEntry& page : navigator.pages())
    if (page.inMenu() && page.title == path[0]) menuPage = &page;
  ASSERT_TRUE(menuPage) << path[0].toStdString() << " is no entry of the side menu";
  ASSERT_EQ(menuPage->component, "MorePage");

  TempAppData data;
  DB::configs().put("shop_type", "cafe");
  FakeAppServices app;
  signIn(app, staffWith({"kds.read", "kds.manage"}));
  QmlScene scene(app, "MorePage { anchors.fill: parent }", nullptr, {1280, 720});
  ASSERT_TRUE(scene.waitItem("moreTabs"));
  QString tab;
  std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
    if (item->objectName().startsWith(u"moreTab-") && tabName(item) == path[1]) tab = item->objectName();
    for (QQuickItem* child : item->childItems()) look(child);
  };
  look(scene.item("moreTabs"));
  ASSERT_FALSE(tab.isEmpty()) << path[1].toStdString() << " is no tab of the More page";
  scene.click(tab);
  ASSERT_TRUE(scene.waitItem("pairKitchenScreen", 60000));
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("pairKitchenScreen")));
  EXPECT_TRUE(scene.text("pairKitchenScreen").contains(directions.captured(2))) << scene.text("pairKitchenScreen").toStdString();
}

// Refusals a person would read on the window: a text that says a request was
// forbidden or lacks a permission, or a "Try again" offered for one.
QStringList refusalsShown(QQuickItem* item) {
  static const QRegularExpression kRefused(QStringLiteral("forbidden|permission|not allowed|denied|unauthori"),
                                           QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  if (!item->isVisible() || seen::shownOpacity(item) <= 0.01) return out;
  const QString text = item->property("text").toString();
  if ((item->inherits("QQuickText") && kRefused.match(text).hasMatch()) ||
      (item->inherits("QQuickAbstractButton") && text.compare("Try again", Qt::CaseInsensitive) == 0))
    out << seen::nameOf(item);
  for (QQuickItem* child : item->childItems()) out << refusalsShown(child);
  return out;
}

bool busyShown(QQuickItem* item) {
  if (!item->isVisible()) return false;
  if (item->inherits("QQuickBusyIndicator") && item->property("running").toBool()) return true;
  for (QQuickItem* child : item->childItems())
    if (busyShown(child)) return true;
  return false;
}

// The demo shop's cashier, signed in on the real server, opens More: a tab for
// every module a cashier may use and none other (Expenses, which a cashier's
// role may neither read nor record, opened with the server's refusal and an
// "Add Expense" that could only be refused), and none of them shows a refusal.
TEST(MorePageViews, ACashierIsOfferedOnlyWhatACashierMayUse) {
  TempAppData data;
  ServerProcess shop{demoAccount()};
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-cashier", "3333"));
  MainDB::setCurrentUserId(session.staff.id);
  ASSERT_FALSE(session.staff.hasPermission("expenses.read") || session.staff.hasPermission("expenses.manage"));
  QmlScene scene(*services, "MorePage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("moreTabs"));
  EXPECT_FALSE(scene.item("moreTab-expenses"));
  EXPECT_FALSE(scene.item("expensesPage"));
  QStringList tabs;
  for (const ModuleEntry& m : moduleCatalogue())
    if (scene.item("moreTab-" + m.id)) tabs << m.id;
  EXPECT_FALSE(tabs.isEmpty());
  QQuickItem* root = scene.window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  for (const QString& id : tabs) {
    SCOPED_TRACE(id.toStdString());
    scene.click("moreTab-" + id);
    ASSERT_TRUE(spinUntil([&] { return scene.item("moreTab-" + id)->property("selected").toBool(); }));
    spinFor(200);
    ASSERT_TRUE(spinUntil([&] { return !busyShown(root); }));
    EXPECT_EQ(refusalsShown(root), QStringList());
    scene.screenshot(QStringLiteral("more_cashier_%1.png").arg(id));
  }
  // Export: the spreadsheets and the local file, not the cloud backups the server keeps from a cashier.
  ASSERT_TRUE(tabs.contains("addon-export"));
  scene.click("moreTab-addon-export");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("tileExportProducts"); }));
  EXPECT_FALSE(scene.item("tileRunCloudBackup")->isVisible());
  EXPECT_FALSE(scene.item("tileViewCloudBackups")->isVisible());
}

// The Expenses module for a role that may do one of its two things: one that
// only records expenses has "Add Expense" and a line saying why no list is
// shown, and asks the server for no list; one that only reads them has the
// list and no "Add Expense".
TEST(MorePageViews, TheExpensesModuleOffersWhatTheRoleMayDo) {
  TempAppData data;
  DB::configs().put("shop_type", "cafe");
  {
    FakeAppServices app;
    signIn(app, staffWith({"expenses.manage"}, {"expenses.read"}));
    QmlScene scene(app, "ExpensesPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("expensesNotListed"); }));
    EXPECT_EQ(scene.text("expensesNotListed"), "Your role can record expenses but not view the ones recorded.");
    EXPECT_TRUE(seen::isSeen(scene.item("expensesAdd")));
    for (const char* hidden : {"expensesLedger", "expensesRefresh", "expensesBreakdown", "expensesTotal", "expensesCount",
                               "expensesTryAgain"})
      EXPECT_FALSE(scene.item(hidden) && scene.item(hidden)->isVisible()) << hidden;
    EXPECT_EQ(app.transport.count("GET", "expenses/report"), 0);
    scene.screenshot("expenses_record_only.png");
    scene.click("expensesAdd");
    EXPECT_TRUE(scene.waitItem("expenseDescription"));
  }
  {
    FakeAppServices app;
    signIn(app, staffWith({"expenses.read"}, {"expenses.manage"}));
    app.transport.on("GET", "expenses/report",
                     FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"summary", QJsonObject{}}}));
    QmlScene scene(app, "ExpensesPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(spinUntil([&] { return scene.text("expensesCount") == "0 entries" && scene.item("expensesCount")->isVisible(); }));
    EXPECT_FALSE(scene.item("expensesAdd")->isVisible());
    EXPECT_FALSE(scene.item("expensesNotListed")->isVisible());
    EXPECT_TRUE(seen::isSeen(scene.item("expensesLedger")));
  }
}

}  // namespace
