// A control's tooltip and what the control opens, as a person meets them: the
// pointer rests on the control and presses it at once; the dialog or menu it
// opens is seen with no tooltip left over it, neither the one that was
// showing nor one whose delay ran out after the press.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include "fake_transport.h"
#include "models/order.h"
#include "orders/order_details_controller.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

namespace tooltips_views {

constexpr QSize kSmallWindow{1200, 700};

void everyItem(QQuickItem* item, QList<QQuickItem*>& out) {
  out << item;
  for (QQuickItem* c : item->childItems()) everyItem(c, out);
}

// The tooltips drawn in the window now.
QStringList shownToolTips(QmlScene& scene) {
  QQuickItem* root = scene.window->contentItem();
  while (root->parentItem()) root = root->parentItem();
  QList<QQuickItem*> all;
  everyItem(root, all);
  QStringList out;
  for (QQuickItem* item : all)
    if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickToolTip") &&
        item->isVisible() && seen::shownOpacity(item) > 0.01)
      out << item->parent()->property("text").toString();
  return out;
}

// Rests the pointer on the control for `rest` ms (its tooltip starts, or shows once
// the rest passes its delay), then presses it.
void hoverAndPress(QmlScene& scene, const QString& name, int rest) {
  QQuickItem* control = scene.item(name);
  ASSERT_TRUE(control) << name.toStdString();
  QmlScene::waitDialogOpened(control);
  // The desktop's pointer hovers; a platform without hover effects (offscreen) has
  // Material's controls ignore it.
  control->setProperty("hoverEnabled", true);
  const QPoint centre = seen::sceneRect(control).center().toPoint();
  QTest::mouseMove(scene.window, QPoint(2, 2));  // from elsewhere, so the pointer comes to rest anew
  ASSERT_TRUE(spinUntil([&] { return !control->property("hovered").toBool(); })) << name.toStdString();
  QTest::mouseMove(scene.window, centre);
  ASSERT_TRUE(spinUntil([&] { return control->property("hovered").toBool(); })) << name.toStdString();
  if (rest > 0) {
    spinFor(rest);
    ASSERT_FALSE(shownToolTips(scene).isEmpty()) << "the tooltip shows before the press";
  }
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, centre);
}

// The tooltips drawn at any moment from now until `ms` have passed (past a
// tooltip's delay and its fade).
QStringList toolTipsWithin(QmlScene& scene, int ms) {
  QStringList seenTips;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    for (const QString& tip : shownToolTips(scene))
      if (!seenTips.contains(tip)) seenTips << tip;
    spinFor(40);
  }
  return seenTips;
}

// Pressed at once (the tooltip's delay still running) and after a rest (the tooltip showing).
constexpr int kRests[] = {0, Theme::toolTipDelayMs() + 600};

QJsonObject orderJson() {
  const QJsonObject item{{"id", "i1"}, {"productId", "p1"}, {"name", "Butter Croissant"}, {"quantity", 2},
                         {"price", 900}, {"totalAmount", 1800}};
  return {{"id", "o1"},         {"orderNumber", 1207},       {"status", "completed"}, {"paymentStatus", "paid"},
          {"orderType", "pickup"}, {"items", QJsonArray{item}}, {"paidAmount", 1800},   {"grandTotal", 1800},
          {"netTotalAmount", 1800}, {"balanceAmount", 0},      {"createdAt", "2026-12-15T09:00:00Z"}};
}

}  // namespace tooltips_views

using namespace tooltips_views;

// A category's edit control (a tooltip after a short rest) opens the category form.
TEST(ToolTips, NoneIsLeftOverTheDialogAControlOpens) {
  TempAppData data;
  FakeAppServices app;
  app.transport.on("GET", "categories",
                   FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 0}}}));
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{}));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("editCategory-Coffee", 60000));
  for (int rest : kRests) {
    SCOPED_TRACE(rest);
    ASSERT_NO_FATAL_FAILURE(hoverAndPress(scene, "editCategory-Coffee", rest));
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("categoryName"); }));
    const QStringList tips = toolTipsWithin(scene, Theme::toolTipDelayMs() + 700);
    EXPECT_TRUE(tips.isEmpty()) << "a tooltip over it: " << tips.join(", ").toStdString();
    EXPECT_TRUE(seen::isSeen(scene.item("categoryName")));
    if (rest > 0) scene.screenshot("tooltip_after_dialog.png");
    scene.click("categoryCancel");
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
  }
}

// The order details' "More actions" (a tooltip after a short rest) opens its menu.
TEST(ToolTips, NoneIsLeftOverTheMenuAControlOpens) {
  TempAppData data;
  FakeAppServices app;
  signIn(app, staffWith({"orders.refund", "orders.write"}));
  app.transport.on("GET", "orders/o1", FakeReply::ok(orderJson()));
  QmlScene scene(app.services, {}, nullptr, kSmallWindow);
  ASSERT_TRUE(scene.window);
  auto* details = new OrderDetailsController(app.services, OrderModel::fromMap(orderJson()), scene.window);
  details->start();
  app.ui.openDialog("OrderDetailsDialog", {{"controller", QVariant::fromValue<QObject*>(details)}});
  ASSERT_TRUE(scene.waitItem("moreActions", 60000));
  ASSERT_TRUE(spinUntil([&] { return !details->loading(); }, 60000));
  for (int rest : kRests) {
    SCOPED_TRACE(rest);
    ASSERT_NO_FATAL_FAILURE(hoverAndPress(scene, "moreActions", rest));
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("menuRefresh"); }));
    const QStringList tips = toolTipsWithin(scene, Theme::toolTipDelayMs() + 700);
    EXPECT_TRUE(tips.isEmpty()) << "a tooltip over it: " << tips.join(", ").toStdString();
    EXPECT_TRUE(seen::isSeen(scene.item("menuRefresh")));
    if (rest == 0) {
      QTest::keyClick(scene.window, Qt::Key_Escape);  // the menu closes; the details stay
      ASSERT_TRUE(spinUntil([&] { return !scene.item("menuRefresh") || !scene.item("menuRefresh")->isVisible(); }));
      continue;
    }
    scene.screenshot("tooltip_after_menu.png");
  }
}
