/*
 * Decides which billing layout applies and names the components that draw it. The configured path
 * reads two settings, passes them to resolve(), which gets an id from resolveId() and fills in the
 * definition for that id.
 */
#include "till/billing_layout_resolver.h"

#include "db/main_db.h"

namespace rv {

BillingLayoutId BillingLayoutResolver::resolveId(const QString& layoutType, const QString& shopType) {
  // An explicit layout wins over the shop type: "classic" in a cafe stays classic, while "default"
  // matches none of these lines and lets the shop type decide.
  if (layoutType == u"cafeteria" || layoutType == u"cafeteria_drawer") return BillingLayoutId::cafeteriaDrawer;
  if (layoutType == u"retail") return BillingLayoutId::retail;
  if (layoutType == u"classic") return BillingLayoutId::classic;
  // An eatery by the shop's own words (the business terms' test, without reading the boxes).
  if (shopType == u"cafe" || shopType == u"restaurant") return BillingLayoutId::cafeteriaDrawer;
  if (shopType == u"retail" || shopType == u"grocery") return BillingLayoutId::retail;
  return BillingLayoutId::classic;
}

BillingLayoutDefinition BillingLayoutResolver::resolve(const QString& layoutType, const QString& shopType) {
  BillingLayoutDefinition d;
  d.id = resolveId(layoutType, shopType);
  switch (d.id) {
    case BillingLayoutId::classic:
      d.layoutComponent = QStringLiteral("DefaultLayout");
      break;
    case BillingLayoutId::cafeteriaDrawer:
      // hasDrawer and drawerComponent are set together; the other layouts leave both at their
      // defaults.
      d.hasDrawer = true;
      d.layoutComponent = QStringLiteral("CafeteriaLayout");
      d.drawerComponent = QStringLiteral("CafeteriaCartDrawer");
      break;
    case BillingLayoutId::retail:
      d.layoutComponent = QStringLiteral("RetailLayout");
      break;
  }
  return d;
}

BillingLayoutDefinition BillingLayoutResolver::resolveConfigured() {
  // With both defaults, "default" matches no layout and "grocery" then gives retail, so a closed
  // database and unset values end in the same layout.
  if (!DB::isOpen()) return resolve(QStringLiteral("default"), QStringLiteral("grocery"));
  return resolve(MainDB::configText(QStringLiteral("layout_type")).value_or(QStringLiteral("default")),
                 MainDB::configText(QStringLiteral("shop_type")).value_or(QStringLiteral("grocery")));
}

}  // namespace rv
