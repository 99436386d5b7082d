// The app-wide notice over the dialogs and sidebars that raise it, judged as a
// person sees it: the dialog's own button raises its notice, the notice is seen
// above the dialog (nothing over it, inside the window, its text whole), it
// wears its kind's glyph, and it takes neither a press meant for the dialog nor
// the keyboard from the field being typed in. Notices used to sit under every
// dialog: Save seemed to do nothing.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "service/customers/customer_refusals.h"
#include "services/ui_service.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

namespace notices_views {

// The till's usual screen. (At the least window, 1200x700, the vendor forms cut
// their Save buttons at the dialog's edge, and Add Customer keeps its Submit seen
// beside the notice; their screens' own tests hold that.)
constexpr QSize kTill{1366, 768};

QQuickItem* toast(const QmlScene& scene) { return scene.item("toast"); }

QJsonObject vendorJson(const QString& id, const QString& name, const QString& phone) {
  return {{"id", id}, {"name", name}, {"phone", phone}, {"createdAt", "2025-06-01T10:00:00.000"}, {"isActive", true}};
}

// The dialog's popup item around one of its controls.
QQuickItem* popupOf(QQuickItem* item) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (p->inherits("QQuickPopupItem")) return p;
  return nullptr;
}

QRectF sceneRectOf(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The notice says `text` under `glyph`, seen (nothing drawn over it) while the
// dialog around `inDialog` is still open under it.
void expectNoticeSeen(const QmlScene& scene, const QString& text, const QString& glyph, const QString& inDialog) {
  ASSERT_TRUE(seen::becomesSeen([&] { return toast(scene); }));
  EXPECT_EQ(scene.text("toastText"), text);
  EXPECT_EQ(scene.text("toastIcon"), glyph);  // a glyph, never the name of an icon
  QQuickItem* dialogItem = scene.item(inDialog);
  EXPECT_TRUE(dialogItem && dialogItem->isVisible()) << inDialog.toStdString();
}

}  // namespace notices_views

using namespace notices_views;

// Add Customer refuses a phone number another customer has: the refusal is
// seen over the form's shade, the form keeps its entries and its keyboard,
// Submit beside the notice still takes presses, and a press on the notice goes
// through it to what lies under it.
TEST(NoticeViews, AddCustomersRefusalIsSeenOverTheFormWhichKeepsItsPressesAndKeys) {
  TempAppData data;
  FakeAppServices app;
  app.ui.setToastDuration(600000);  // judged on a machine of any speed: it stays until judged
  FakeTransport& t = app.transport;
  t.on("GET", "customers/page",
       FakeReply::ok(QJsonObject{{"items", QJsonArray{}}, {"total", 0}, {"page", 1}, {"pageSize", 25}}));
  t.on("POST", "customers", FakeReply::error(400, pos::service::customer_refusals::kPhoneTaken,
                                                 pos::service::customer_refusals::kPhoneTakenCode));
  QmlScene scene(app.services, "CustomersPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("addCustomer"));
  scene.click("addCustomer");
  ASSERT_TRUE(scene.waitItem("customerName"));
  QmlScene::waitDialogOpened(scene.item("customerName"));
  scene.typeInto("customerName", "Noor Haddad");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("customerPhone")));
  scene.typeInto("customerPhone", "+971501112222");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("submitCustomer")));
  scene.click("submitCustomer");
  ASSERT_TRUE(spinUntil([&] { return t.count("POST", "customers") == 1; }));
  ASSERT_NO_FATAL_FAILURE(expectNoticeSeen(scene, "This phone number is already used by another customer.",
                                           QString::fromUtf8("\u2716"), "customerName"));
  EXPECT_EQ(app.ui.toastKind(), NoticeKind::Error);
  scene.screenshot("notice_over_add_customer.png");

  // Typing goes on in the form's field while the notice shows.
  scene.click("customerPhone");
  QTest::keyClick(scene.window, Qt::Key_End);
  QTest::keyClick(scene.window, Qt::Key_3);
  spinFor(100);
  EXPECT_EQ(scene.text("customerPhone"), "+9715011122223");
  QQuickItem* focused = scene.window->activeFocusItem();
  EXPECT_TRUE(focused && !seen::isInside(focused, toast(scene)));
  EXPECT_TRUE(seen::isSeen(toast(scene)));

  // The notice stands in its band at the window's foot, clear of the form: Submit is
  // seen whole beside it and takes a press; a press on the notice reaches what lies
  // under it (the shade round the form, which closes the form), not the notice.
  QQuickItem* save = scene.item("submitCustomer");
  EXPECT_TRUE(seen::isSeen(save));
  EXPECT_TRUE((seen::sceneRect(save) & sceneRectOf(toast(scene))).isEmpty()) << "the notice lies over Submit";
  EXPECT_TRUE(seen::pressReaches(save, seen::sceneRect(save).center()));
  ASSERT_TRUE(spinUntil([&] { return t.count("POST", "customers") == 2; }));
  EXPECT_TRUE(seen::isSeen(toast(scene)));  // the refusal, said again
  const QPointF onNotice = sceneRectOf(toast(scene)).center();
  ASSERT_FALSE(seen::sceneRect(popupOf(save)).contains(onNotice));
  QTest::mouseClick(scene.window, Qt::LeftButton, Qt::NoModifier, onNotice.toPoint());
  EXPECT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }));
}

// The purchase editor (a sidebar over the whole window) refuses to save
// without a vendor, and the vendors sidebar over the vendor dialog says a
// vendor was added: each notice is seen over its sidebar.
TEST(NoticeViews, ThePurchaseSidebarsNoticesAreSeenOverThem) {
  TempAppData data;
  FakeAppServices app;
  app.ui.setToastDuration(600000);
  FakeTransport& t = app.transport;
  app.clock.set(QDateTime(QDate(2026, 1, 20), QTime(9, 30)));
  t.on("GET", "purchases", FakeReply::ok(QJsonArray{}));
  t.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Fresh Farms Trading", "0501234567")}));
  t.on("GET", "products", FakeReply::ok(QJsonArray{}));
  QmlScene scene(app.services, "PurchasesPage { anchors.fill: parent }", nullptr, kTill);
  ASSERT_TRUE(scene.waitItem("newPurchase"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("saveReceived"));
  QmlScene::waitDialogOpened(scene.item("saveReceived"));
  scene.click("saveReceived");
  ASSERT_NO_FATAL_FAILURE(
      expectNoticeSeen(scene, "Please select a vendor", QString::fromUtf8("\u2716"), "saveReceived"));
  scene.screenshot("notice_over_purchase_editor.png");
  app.ui.setToastDuration(0);
  ASSERT_TRUE(spinUntil([&] { return !toast(scene)->isVisible(); }));
  app.ui.setToastDuration(600000);

  // The vendor dialog, the vendors sidebar over it, and a new vendor saved there.
  scene.click("vendorBox");
  ASSERT_TRUE(scene.waitItem("openVendors"));
  scene.click("openVendors");
  ASSERT_TRUE(scene.waitItem("vendorsAdd"));
  QmlScene::waitDialogOpened(scene.item("vendorsAdd"));
  scene.click("vendorsAdd");
  ASSERT_TRUE(scene.waitItem("vendorSave"));
  scene.typeInto("vendorName", "Gulf Roasters");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("vendorPhone")));
  scene.typeInto("vendorPhone", "0507654321");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("vendorSave")));
  t.on("POST", "vendors", FakeReply::ok(vendorJson("v3", "Gulf Roasters", "0507654321")));
  scene.click("vendorSave");
  ASSERT_TRUE(spinUntil([&] { return t.count("POST", "vendors") == 1; }));
  ASSERT_NO_FATAL_FAILURE(expectNoticeSeen(scene, "Vendor added", QString::fromUtf8("\u2714"), "vendorsAdd"));
  EXPECT_EQ(app.ui.toastKind(), NoticeKind::Success);
  scene.screenshot("notice_over_vendors_sidebar.png");
}

// One notice call with a kind: each kind is drawn in its own colour with its
// glyph (success is green, not black), and no icon's name ever shows as a word.
TEST(NoticeViews, EachKindIsDrawnInItsColourWithItsGlyph) {
  FakeAppServices app;
  app.ui.setToastDuration(600000);
  QmlScene scene(app.services, {}, nullptr, kTill);
  ASSERT_TRUE(scene.window);
  const struct {
    NoticeKind kind;
    const char* text;
    const char* glyph;
    QColor colour;
  } kinds[] = {
      {NoticeKind::Success, "Balance updated", "\u2714", Theme::successStrong()},
      {NoticeKind::Warning, "No printer configured", "\u26A0", Theme::warningStrong()},
      {NoticeKind::Error, "Enter a positive amount", "\u2716", Theme::error()},
      {NoticeKind::Info, "Selected products already use this setting", "\u2139", Theme::infoStrong()},
  };
  for (const auto& k : kinds) {
    app.ui.notify(k.kind, QString::fromUtf8(k.text));
    EXPECT_TRUE(seen::becomesSeen([&] { return toast(scene); })) << k.text;
    EXPECT_EQ(scene.text("toastText"), QString::fromUtf8(k.text));
    EXPECT_EQ(scene.text("toastIcon"), QString::fromUtf8(k.glyph)) << k.text;
    EXPECT_EQ(toast(scene)->property("color").value<QColor>(), k.colour) << k.text;
  }
  scene.screenshot("notice_kinds_info.png");
}
