// The More page as staff use it: its module tabs pressed, a module's page
// built on its first visit and kept while other tabs are shown.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

#include "db/main_db.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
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
  signIn(app, staffWith({"reports.vat.read", "purchases.read"}));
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

}  // namespace
