#include "shell/pages.h"

#include "services/navigator.h"

namespace rv {

const QStringList& reportPermissions() {
  static const QStringList keys = {QStringLiteral("reports.daily.read"), QStringLiteral("reports.monthly.read"),
                                   QStringLiteral("reports.dashboard.read"), QStringLiteral("reports.profit.read"),
                                   QStringLiteral("purchases.read")};
  return keys;
}

void registerPages(Navigator& navigator) {
  // Every page view takes `mainWindow`, the main window's controller, for the hand-over of orders.
  const QList<PageEntry> pages = {
      // id, view, permission keys (any one), title, icon, menu position (0: a sub-page), frame
      // (Fill: the page fills the page area as it is; otherwise it sits in a framed card;
      // Billing's frame follows its layout, see IndexPage.qml)
      {"billing", "BillingPage", {}, "Billing", QStringLiteral("\u25A6"), 1},
      {"tables", "TablesPage", {}, "Tables", QStringLiteral("\u2637"), 2, PageFrame::Fill},
      {"orders", "OrdersPage", {}, "Orders", QStringLiteral("\u2630"), 3, PageFrame::Fill},
      {"products", "ProductsPage", {}, "Products", QStringLiteral("\u25C8"), 4, PageFrame::Fill},
      {"customers", "CustomersPage", {}, "Customers", QStringLiteral("\u263A"), 5, PageFrame::Fill},
      {"wallet", "WalletPage", {}, "Wallet", QStringLiteral("\u25A4"), 6, PageFrame::Fill},
      {"reports", "ReportsPage", reportPermissions(), "Reports", QStringLiteral("\u2581\u2583\u2585"), 7,
       PageFrame::Fill},
      {"more", "MorePage", {}, "More", QStringLiteral("\u2637"), 8, PageFrame::Fill},
      {"settings", "SettingsPage", {}, "Settings", QStringLiteral("\u2699"), 9, PageFrame::Fill},
      // A product's and a customer's details open as dialogs over their pages.
  };
  for (const PageEntry& page : pages) navigator.addPage(page);
}

}  // namespace rv
