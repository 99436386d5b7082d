// Two things a person read wrong on the customer screens: the orders footer of a
// customer's details counting "1 orders", and, in the 1200x700 window, Add
// Customer's refusal notice lying over its Submit. Over scripted answers.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "service/customers/customer_refusals.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace customers_look_views {

FakeReply pageReply(const QJsonArray& items, qint64 total) {
  return FakeReply::ok(QJsonObject{{"items", items}, {"total", total}, {"page", 1}, {"pageSize", 25}});
}

QJsonObject customerJson(const QString& id, const QString& name) {
  return {{"id", id}, {"name", name}, {"fullName", name}, {"phone", "+971501234567"}, {"customerType", "individual"},
          {"creditBalance", 0}, {"customerId", ""}};
}

}  // namespace customers_look_views

using namespace customers_look_views;

// The footer counts the customer's orders in words that agree with the count.
TEST(CustomersLook, TheOrdersFooterSaysOneOrderAndTwoOrders) {
  struct Case {
    qint64 total;
    const char* footer;
  };
  for (const Case c : {Case{1, "1 order"}, Case{2, "2 orders"}, Case{0, "0 orders"}}) {
    SCOPED_TRACE(c.footer);
    TempAppData data;
    FakeAppServices app;
    app.transport.on("GET", "customers/page", pageReply(QJsonArray{customerJson("c1", "Amal Haddad")}, 1));
    QJsonArray orders;
    for (qint64 i = 0; i < c.total; ++i)
      orders.append(QJsonObject{{"id", QString("o%1").arg(i)}, {"orderNumber", 120 - i},
                                {"createdAt", "2026-01-05T08:30:00Z"}, {"status", "paid"}, {"grandTotal", 1250}});
    app.transport.on("GET", "orders/customer/c1/page", FakeReply::ok(QJsonObject{{"items", orders}, {"total", c.total}}));
    QmlScene scene(app.services, "CustomersPage { anchors.fill: parent }", nullptr, {1200, 700});
    ASSERT_TRUE(scene.waitItem("customerRow-0"));
    scene.click("customerRow-0");
    ASSERT_TRUE(scene.waitItem("customerOrdersTab"));
    QmlScene::waitDialogOpened(scene.item("customerOrdersTab"));
    scene.click("customerOrdersTab");
    ASSERT_TRUE(spinUntil([&] { return scene.text("customerOrdersTotal") == c.footer; }))
        << scene.text("customerOrdersTotal").toStdString();
    EXPECT_TRUE(seen::isSeen(scene.item("customerOrdersTotal")));
    if (c.total == 1) scene.screenshot("customer_orders_one.png");
  }
}

// In the least window, Add Customer's refusal is seen and so is Submit, whole and
// clear of it: the notice shows in its band at the window's foot, the form's
// buttons above it; Submit still takes a press.
TEST(CustomersLook, AddCustomersRefusalLeavesSubmitSeenInTheLeastWindow) {
  TempAppData data;
  FakeAppServices app;
  app.ui.setToastDuration(600000);  // it stays until judged, on a machine of any speed
  FakeTransport& t = app.transport;
  t.on("GET", "customers/page", pageReply(QJsonArray{}, 0));
  t.on("POST", "customers", FakeReply::error(400, pos::service::customer_refusals::kPhoneTaken,
                                                 pos::service::customer_refusals::kPhoneTakenCode));
  QmlScene scene(app.services, "CustomersPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.waitItem("addCustomer"));
  scene.click("addCustomer");
  ASSERT_TRUE(scene.waitItem("customerName"));
  QmlScene::waitDialogOpened(scene.item("customerName"));
  scene.typeInto("customerName", "Noor Haddad");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("customerPhone")));
  scene.typeInto("customerPhone", "+971501112222");
  QQuickItem* submit = scene.item("submitCustomer");
  ASSERT_TRUE(seen::isSeen(submit));
  scene.click("submitCustomer");
  ASSERT_TRUE(spinUntil([&] { return t.count("POST", "customers") == 1; }));
  ASSERT_TRUE(seen::becomesSeen([&] { return scene.item("toast"); }));
  EXPECT_EQ(scene.text("toastText"), "This phone number is already used by another customer.");
  EXPECT_TRUE(seen::isSeen(submit));
  const QRectF under = seen::sceneRect(submit) & seen::sceneRect(scene.item("toast"));
  EXPECT_TRUE(under.isEmpty()) << "the notice lies over Submit: " << under.width() << "x" << under.height();
  scene.screenshot("notice_beside_add_customer_1200x700.png");
  EXPECT_TRUE(seen::pressReaches(submit, seen::sceneRect(submit).center()));
  EXPECT_TRUE(spinUntil([&] { return t.count("POST", "customers") == 2; }));
}
