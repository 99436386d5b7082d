// The More page as staff use it: its module tabs pressed, a module's page
// built on its first visit and kept while other tabs are shown.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQuickItem>

#include "db/main_db.h"
#include "fake_transport.h"
#include "qml_scene.h"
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

}  // namespace
