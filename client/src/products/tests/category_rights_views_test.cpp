// The products page's categories column as each role of the demo shop sees it,
// against the real server: a role the server lets change categories adds one
// from the column; a cashier, whose saves the server answers 403, is offered
// neither "Add New Category" nor a category's edit control. Screenshots go to
// build/client/screenshots.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>

#include "db/main_db.h"
#include "posapi/api_reply.h"
#include "posapi/pos_catalogue.h"
#include "services/auth_repository.h"
#include "services/ui_service.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace category_rights_views {

struct Shop {
  TempAppData data;
  ServerProcess server{demoAccount()};
  std::unique_ptr<AppServices> services;
  Shop() {
    useServerPort(server.port());
    DB::configs().put("license_id", "1001");
    services = AppServices::forProduction();
  }
  AuthSession signIn(const QString& id, const QString& pin) {
    AuthSession session = await(services->auth().login(id, pin));
    MainDB::setCurrentUserId(session.staff.id);
    return session;
  }
  bool hasCategory(const QString& name) {
    PosCategories api(services->transport());
    for (const POSCategory& c : await(api.getAllCategories()))
      if (c.name == name) return true;
    return false;
  }
};

void press(QmlScene& scene, const QString& name) {
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item(name); })) << name.toStdString();
  scene.click(name);
}

TEST(CategoryRightsViews, OnlyARoleTheServerLetsChangeCategoriesIsOfferedToAddOrEditOne) {
  Shop shop;

  // The manager: the column offers both, and a category added there is on the server.
  const AuthSession manager = shop.signIn("staff-manager", "2222");
  ASSERT_TRUE(manager.staff.hasPermission("categories.write"));
  {
    QmlScene scene(*shop.services, "ProductsPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(spinUntil([&] { return scene.item("category-Coffee") != nullptr; }, 60000));
    EXPECT_TRUE(seen::isSeen(scene.item("editCategory-Coffee")));
    press(scene, "addCategoryButton");
    ASSERT_TRUE(scene.waitItem("categoryName"));
    scene.typeInto("categoryName", "Seasonal");
    press(scene, "categorySubmit");
    ASSERT_TRUE(spinUntil([&] { return scene.item("category-Seasonal") != nullptr; }, 60000));
    EXPECT_TRUE(shop.hasCategory("Seasonal"));
  }

  // The cashier: the same column without either; the categories are still listed and chosen.
  const AuthSession cashier = shop.signIn("staff-cashier", "3333");
  ASSERT_FALSE(cashier.staff.hasPermission("categories.write"));
  QmlScene scene(*shop.services, "ProductsPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(spinUntil([&] { return scene.item("category-Seasonal") != nullptr; }, 60000));
  EXPECT_TRUE(seen::isSeen(scene.item("category-Coffee")));
  for (const char* offered : {"addCategoryButton", "editCategory-Coffee", "editCategory-Seasonal"}) {
    QQuickItem* item = scene.item(offered);
    EXPECT_TRUE(!item || !seen::isSeen(item)) << offered << " is offered to a cashier";
  }
  scene.click("category-Coffee");
  EXPECT_TRUE(spinUntil([&] { return scene.item("category-Coffee")->property("selected").toBool(); }));
  scene.screenshot("products_categories_cashier.png");
}

// A name of only no-break or zero-width spaces passes the form's own check (it
// is not empty); the server refuses it, and the form says the server's reason
// under the name, where "Could not add the category" said nothing of why.
TEST(CategoryRightsViews, ANameOfOnlyInvisibleSpacesIsRefusedWithTheServersReason) {
  Shop shop;
  shop.signIn("staff-manager", "2222");
  const QString names[] = {QString::fromUtf8("\u00A0\u00A0\u00A0"), QString::fromUtf8("\u200B\u200B"),
                           QString::fromUtf8("\u00A0\u200B\u00A0")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toUcs4().size());
    // The server's reason, as it gives it to any caller.
    const ApiReply direct = ApiReply::from(
        await(shop.services->transport().post("categories", QJsonObject{{"name", name}, {"isActive", true}})));
    ASSERT_TRUE(direct.answered && !direct.success);
    const QString reason = direct.serverMessage.value_or(QString());
    ASSERT_FALSE(reason.isEmpty());

    QmlScene scene(*shop.services, "ProductsPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.window);
    ASSERT_TRUE(spinUntil([&] { return scene.item("category-Coffee") != nullptr; }, 60000));
    press(scene, "addCategoryButton");
    ASSERT_TRUE(scene.waitItem("categoryName"));
    scene.click("categoryName");
    for (QChar ch : name) {
      QTest::sendKeyEvent(QTest::Press, scene.window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, scene.window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    ASSERT_EQ(scene.text("categoryName"), name);
    press(scene, "categorySubmit");
    ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("categoryFormError"); }));
    EXPECT_EQ(scene.text("categoryFormError").toStdString(), reason.toStdString());
    EXPECT_TRUE(scene.item("categorySubmit") && scene.item("categorySubmit")->isVisible());  // the form stays
    scene.screenshot("category_blank_name_refused.png");
    press(scene, "categoryCancel");
    ASSERT_TRUE(spinUntil([&] { return shop.services->ui().dialogCount() == 0; }, 60000));
  }
}

}  // namespace category_rights_views
