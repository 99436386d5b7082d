// The 1,001st line of an order, in each billing layout against the demo shop's
// real server: an open order of 1,000 lines comes to the till for editing and
// the cashier taps one more product. The server refuses the cart's quote; the
// layout says so in a sentence and offers no "Retry", which could only be
// refused again. At 1200x700; screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>

#include "till/billing.h"
#include "db/main_db.h"
#include "posapi/pos_orders.h"
#include "qml_scene.h"
#include "seen.h"
#include "services/auth_repository.h"
#include "services/billing_stores.h"
#include "services/shift_service.h"
#include "services/ui_service.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace order_line_limit_views {

struct LayoutCase {
  const char* layoutType;
  const char* layoutItem;
};

// Finds the product by name in the layout's own way and taps it.
void tapProduct(QmlScene& scene, AppServices& services, const QString& layout, const QString& name, const QString& id) {
  if (layout == "classic") {
    scene.click("classicSearch");
    ASSERT_TRUE(spinUntil([&] { return services.ui().dialogComponents().contains("ProductPickerDialog"); }, 20000));
    ASSERT_TRUE(scene.waitItem("productSearch", 20000));
    scene.typeIntoByHand("productSearch", name);
    ASSERT_TRUE(scene.waitItem("pick-product-" + id, 20000));
    scene.click("pick-product-" + id);
    return;
  }
  const QString search = layout == "retail" ? "retailSearch" : "cafeteriaSearch";
  const QString card = (layout == "retail" ? "retail-product-" : "cafeteria-product-") + id;
  scene.typeInto(search, name);
  ASSERT_TRUE(scene.waitItem(card, 20000));
  scene.click(card);
}

// Whether a visible "Retry" is drawn anywhere under `item`.
bool retryShown(QQuickItem* item) {
  if (!item->isVisible()) return false;
  if (item->inherits("QQuickAbstractButton") && item->property("text").toString().compare("Retry", Qt::CaseInsensitive) == 0)
    return true;
  for (QQuickItem* child : item->childItems())
    if (retryShown(child)) return true;
  return false;
}

TEST(OrderLineLimitViews, TheThousandAndFirstLineIsRefusedInASentenceWithoutARetryInEveryLayout) {
  TempAppData appData;
  ServerProcess shop(demoAccount());
  useServerPort(shop.port());
  std::unique_ptr<AppServices> services = AppServices::forProduction();
  const AuthSession session = await(services->auth().login("staff-cashier", "3333"));
  MainDB::setCurrentUserId(session.staff.id);
  DB::configs().put("shop_type", "cafe");
  const ShiftModel shift = await(services->api<ShiftService>().openShift(10000, "float", session.staff.id));

  // An open order at the most lines an order holds: a thousand lines of one pastry.
  PosOrders& orders = services->api<BillingStores>().orders();
  QJsonArray lines;
  for (int i = 0; i < 1000; ++i) lines.append(QJsonObject{{"productId", "prod-pain-choc"}, {"quantity", 1}});
  const OrderModel full = await(orders.createOrder(QJsonObject{{"orderType", "in_shop"},
                                                               {"orderChannel", "pos"},
                                                               {"orderContext", "counter"},
                                                               {"openedByUserId", session.staff.id},
                                                               {"shiftId", shift.id},
                                                               {"items", lines}}));
  ASSERT_EQ(await(orders.getOrder(full.id))->items.size(), 1000);

  const LayoutCase cases[] = {{"classic", "classicLayout"}, {"cafeteria", "cafeteriaLayout"}, {"retail", "retailLayout"}};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.layoutType);
    DB::configs().put("layout_type", c.layoutType);
    QmlScene scene(*services, "BillingPage { objectName: \"page\"; anchors.fill: parent }", nullptr, QSize(1200, 700));
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(scene.waitItem(c.layoutItem, 20000));
    auto* billing = qobject_cast<Billing*>(qvariant_cast<QObject*>(scene.item("page")->property("billing")));
    ASSERT_TRUE(billing);
    ASSERT_TRUE(spinUntil([&] { return !billing->data().products.isEmpty(); }, 20000));

    // The order comes to the till as the orders page hands it, and one more product is tapped.
    billing->setOrderToEdit(*await(orders.getOrder(full.id)));
    ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 1000; }, 20000));
    ASSERT_NO_FATAL_FAILURE(tapProduct(scene, *services, c.layoutType, "Still Water", "prod-water"));
    ASSERT_TRUE(spinUntil([&] { return billing->data().items.size() == 1001; }, 20000));

    // The layout says it in a sentence, seen, with no "Retry" beside it.
    ASSERT_TRUE(spinUntil(
        [&] { return scene.text("quoteStatusText") == QString::fromLatin1(PosOrders::kTooManyLines); }, 20000))
        << scene.text("quoteStatusText").toStdString();
    EXPECT_EQ(scene.text("quoteStatusText"), "An order can have at most 1,000 lines.");
    EXPECT_TRUE(seen::isSeen(scene.item("quoteStatusText")));
    EXPECT_FALSE(retryShown(scene.item("orderQuoteStatus")));
    scene.screenshot(QStringLiteral("billing_%1_order_line_limit.png").arg(c.layoutType));

    // The new line taken off again: the totals come back.
    auto* actions = qvariant_cast<QObject*>(billing->scope()->property("actions"));
    QMetaObject::invokeMethod(actions, "onRemoveItem", Q_ARG(QString, billing->data().items.last().id));
    EXPECT_TRUE(spinUntil([&] { return billing->data().items.size() == 1000 && scene.text("quoteStatusText").isEmpty(); },
                          20000))
        << scene.text("quoteStatusText").toStdString();
  }
}

}  // namespace order_line_limit_views
