// The recent-calls popover's "Add customer" for an unknown caller: the add
// form opens with the caller's number, and the customer saved there is linked
// to the call and starts the order. Pressed as a cashier would, over scripted answers.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/box_store.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "layout_faults.h"
#include "qml_scene.h"
#include "shell/caller_id_views.h"
#include "shell/main_window_controller.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace caller_add_customer {

// Builds one row of the recent-calls answer. The id ends the name of the row's button, so id 9 is
// pressed as addCallerCustomer-9. The same helper makes the withheld caller ("unavailable") and,
// after the save, the linked call ("matched"); only the match status differs.
QJsonObject unknownCall(qint64 id, const QDateTime& at, const QString& phone, const QString& match = "unknown") {
  return {{"id", id}, {"occurredAt", at.toUTC().toString(Qt::ISODate)}, {"phone", phone},
          {"status", "answered"}, {"answered", true}, {"matchStatus", match}};
}

TEST(CallerAddCustomer, AnUnknownCallerBecomesACustomerAndStartsTheOrder) {
  TempAppData data;
  FakeAppServices app;
  DB::configs().put("license_id", "1001");
  MainDB::resetHeldValues();
  signIn(app, staffWith({"customers.read", "customers.write", "orders.write"}));
  MainWindowController window;
  window.setServices(&app.services);
  window.selectPage("billing");
  QStringList selected;
  // The order page is played by these two hooks: it reports itself idle, and takes a customer by
  // noting the id and answering true. The test learns from `selected` that the order was started.
  window.billingTarget().isIdle = [] { return true; };
  window.billingTarget().selectIfIdle = [&](const POSCustomer& c) {
    selected << c.id.value_or("");
    return true;
  };
  const QDateTime now = app.clock.now();
  // The cursor ties the first two answers together: latest gives 5, so the next request asks for
  // calls after 5 and finds none. Change one and the other must change too. The rows themselves
  // come from the third address.
  app.transport.on("GET", "caller-id/calls?cursor=latest", FakeReply::ok(QJsonObject{{"cursor", 5}, {"lastCallId", 0}}));
  app.transport.on("GET", "caller-id/calls?after=5&limit=50", FakeReply::ok(QJsonObject{{"cursor", 5}, {"calls", QJsonArray{}}}));
  app.transport.on("GET", "caller-id/calls?limit=50",
                   FakeReply::ok(QJsonObject{{"cursor", 5},
                                             {"calls", QJsonArray{unknownCall(9, now.addSecs(-30), "+971501239999"),
                                                                  unknownCall(8, now.addSecs(-90), "unavailable", "unavailable")}}}));
  QmlScene scene(app.services, {}, nullptr, QSize(layout::kWindowWidth, layout::kWindowHeight));
  ASSERT_TRUE(scene.window);
  CallerIdButtonController button;
  button.setServices(&app.services);
  button.setMainWindow(&window);
  button.openHistory(1000, 10, 44, 44, layout::kWindowWidth, layout::kWindowHeight);
  // Waiting for row 9 first proves the list is drawn, so the missing button on row 8 below is not
  // just a list that has yet to load.
  ASSERT_TRUE(scene.waitItem("addCallerCustomer-9"));
  // A caller without a usable number is offered no "Add customer".
  QQuickItem* other = scene.item("addCallerCustomer-8");
  // Either way of offering nothing passes: no such item, or one that is hidden.
  EXPECT_TRUE(!other || !other->isVisible());
  spinFor(200);
  scene.screenshot("recent_calls_add_customer.png");

  scene.click("addCallerCustomer-9");
  ASSERT_TRUE(scene.waitItem("customerName"));
  // Read before anything is typed, so the number can only have come from the call.
  EXPECT_EQ(scene.text("customerPhone"), "+971501239999");
  scene.typeInto("customerName", "Caller Nine");
  QJsonObject made{{"id", "cu9"}, {"name", "Caller Nine"}, {"phone", "+971501239999"}, {"licenseId", 1001}};
  app.transport.on("POST", "customers", FakeReply::ok(made));
  // The same call 9 as the server would give it back, now matched and carrying the id of the
  // customer just made. It is scripted before the press, because saving leads straight on to
  // linking.
  QJsonObject linked = unknownCall(9, now.addSecs(-30), "+971501239999", "matched");
  linked["customerId"] = "cu9";
  linked["customerName"] = "Caller Nine";
  app.transport.on("POST", "caller-id/calls/9/customer", FakeReply::ok(QJsonObject{{"call", linked}, {"customer", made}}));
  scene.click("submitCustomer");
  // Saving, linking and selecting run through the event loop, so the request bodies are read only
  // after the customer has been selected.
  ASSERT_TRUE(spinUntil([&] { return selected.size() == 1; }));
  EXPECT_EQ(selected.first(), "cu9");
  EXPECT_EQ(app.transport.lastBody("POST", "customers")->toObject()["phone"], "+971501239999");
  EXPECT_EQ(app.transport.lastBody("POST", "caller-id/calls/9/customer")->toObject()["customerId"], "cu9");
  // Nothing is pressed to close the add form; it has to be gone by itself once the order has its
  // customer.
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

}  // namespace caller_add_customer
