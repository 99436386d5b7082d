// The More page's modules: which tabs a shop and a staff member see, in what
// order, which is selected, and which module pages are kept.
#include <gtest/gtest.h>

#include "backoffice/more_page_controller.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

QStringList ids(const QList<ModuleEntry>& modules) {
  QStringList out;
  for (const ModuleEntry& m : modules) out << m.id;
  return out;
}

const QStringList kEverything = {"settings.device.manage", "kot.read", "kds.read", "reports.vat.read", "purchases.read",
                                 "expenses.read"};

TEST(MorePage, TheTabsFollowTheShopTypeAndThePermissions) {
  struct Case {
    const char* name;
    QString shopType;
    std::optional<AppUser> staff;
    QStringList tabs;
  };
  const QList<Case> cases = {
      {"a restaurant with every permission", "restaurant", staffWith(kEverything),
       {"addon-purchase", "expenses", "addon-caller-id", "addon-vat-report", "addon-credits", "addon-export", "addon-kot",
        "addon-kds"}},
      {"a retail shop never shows the kitchen", "retail", staffWith(kEverything),
       {"addon-purchase", "expenses", "addon-caller-id", "addon-vat-report", "addon-credits", "addon-export",
        "addon-barcode-generator"}},
      {"a supermarket draws barcodes", "supermarket", staffWith({"purchases.manage", "expenses.manage"}),
       {"addon-purchase", "expenses", "addon-credits", "addon-export", "addon-barcode-generator"}},
      {"stock purchases need a key to read or to record them", "cafe",
       staffWith({"kot.read", "expenses.read"}, {"purchases.read", "purchases.manage"}),
       {"expenses", "addon-credits", "addon-export", "addon-kot"}},
      {"expenses need a key to read or to record them (a cashier's)", "cafe",
       staffWith({"kot.read", "purchases.read"}, {"expenses.read", "expenses.manage"}),
       {"addon-purchase", "addon-credits", "addon-export", "addon-kot"}},
      {"a shop of neither kind shows neither", "salon", staffWith(kEverything),
       {"addon-purchase", "expenses", "addon-caller-id", "addon-vat-report", "addon-credits", "addon-export"}},
      {"nobody signed in", "cafe", std::nullopt, {"addon-purchase", "expenses", "addon-credits", "addon-export"}},
      {"the kitchen modules each need their own key", "cafe",
       staffWith({"kds.read", "purchases.read", "expenses.read"}, {"kot.read"}),
       {"addon-purchase", "expenses", "addon-credits", "addon-export", "addon-kds"}},
      {"VAT and caller ID refused", "cafe",
       staffWith({"kot.read", "purchases.read", "expenses.read"}, {"reports.vat.read", "settings.device.manage"}),
       {"addon-purchase", "expenses", "addon-credits", "addon-export", "addon-kot"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ModuleEntry> shown = visibleModules(c.shopType, c.staff);
    EXPECT_EQ(ids(shown), c.tabs);
    // Tables, Delivery and Digital Menu never show; each shown module says what it is.
    for (const ModuleEntry& m : shown) {
      EXPECT_FALSE(m.name.isEmpty() || m.description.isEmpty() || m.icon.isEmpty());
      EXPECT_TRUE(m.showInMore);
    }
  }
  EXPECT_EQ(moduleCatalogue().size(), 11);
  EXPECT_EQ(expensesModule().name, "Expenses");
  EXPECT_EQ(moduleComponent("addon-export"), "DataExportPage");
  EXPECT_EQ(moduleComponent("addon-purchase"), "PurchasesPage");
  EXPECT_EQ(moduleComponent("addon-credits"), "WalletPage");
  EXPECT_EQ(moduleComponent("addon-kot"), "KitchenTicketsPage");
  EXPECT_EQ(moduleComponent("addon-kds"), "KitchenDisplayPage");
  EXPECT_EQ(moduleComponent("addon-nothing"), "");
}

TEST(MorePage, SelectionFallsBackToTheFirstTabAndPagesAreKeptWhileShown) {
  TempAppData data;
  DB::configs().put("shop_type", "cafe");
  FakeAppServices app;
  signIn(app, staffWith({"kot.read", "purchases.read", "expenses.read"}));

  // The caller-ID set-up asks for a module this staff member may not see: the first tab is selected.
  MorePageController page;
  page.setInitialModule("addon-caller-id");
  page.setServices(&app.services);
  EXPECT_EQ(page.selectedId(), "addon-purchase");
  EXPECT_EQ(page.selectedIndex(), 0);
  EXPECT_EQ(page.visited(), QStringList{"addon-purchase"});
  EXPECT_EQ(page.modulesKey(), "addon-purchase|expenses|addon-credits|addon-export|addon-kot");

  // Visited pages are kept; a module never opened has no page.
  page.select("expenses");
  page.select("addon-export");
  page.select("expenses");
  EXPECT_EQ(page.selectedIndex(), 1);
  EXPECT_EQ(page.visited(), (QStringList{"addon-purchase", "expenses", "addon-export"}));
  page.select("addon-unknown");  // not a tab: nothing changes
  EXPECT_EQ(page.selectedId(), "expenses");

  // The kitchen module is selected, then its permission goes: the first tab takes over and its page is dropped.
  page.select("addon-kot");
  signIn(app, staffWith({"purchases.read", "expenses.read"}));
  EXPECT_EQ(page.selectedId(), "addon-purchase");
  EXPECT_FALSE(page.visited().contains("addon-kot"));
  EXPECT_EQ(page.modulesKey(), "addon-purchase|expenses|addon-credits|addon-export");

  // An initial module that is shown is selected, whatever order the view sets its properties in.
  signIn(app, staffWith({"settings.device.manage"}));
  MorePageController callerId;
  callerId.setServices(&app.services);
  callerId.setInitialModule("addon-caller-id");
  EXPECT_EQ(callerId.selectedId(), "addon-caller-id");
  EXPECT_EQ(callerId.visited(), (QStringList{"addon-caller-id"}));
}

}  // namespace
