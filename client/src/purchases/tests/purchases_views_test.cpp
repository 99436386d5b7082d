// The purchase screens as staff use them: the month's table with its filter,
// refresh, month button and "Receive"; the editor opened from a row and from
// "New Stock Purchase", its vendor box, the vendor dialog and sidebar, the
// product picker and the line cells; each pressed or typed into by name.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>

#include "db/main_db.h"
#include "fake_transport.h"
#include "models/purchasing.h"
#include "products/add_product_opener.h"
#include "qml_scene.h"
#include "secondary_look.h"
#include "seen.h"
#include "test_support.h"
#include "theme/theme.h"

using namespace rv;
using namespace rv::test;

// A named namespace: the test programs build in unity batches, where helpers of
// the same name in other test files would collide.
namespace purchases_views_tests {

QJsonObject purchaseJson(const QString& id, const QString& status, const QString& createdAt, qint64 unitPrice,
                         int quantity = 2) {
  const PurchaseItem line = PurchaseItem::create("p1", "Beans", unitPrice, quantity, 0);
  return {{"id", id},         {"purchaseNo", "PO-" + id},  {"vendorId", "v1"},   {"vendorName", "Fresh Farms Trading"},
          {"items", QJsonArray{line.toMap()}}, {"subtotal", line.total}, {"taxRate", 0},
          {"taxAmount", 0},   {"totalAmount", line.total}, {"notes", ""},        {"status", status},
          {"createdAt", createdAt}, {"receivedAt", QJsonValue::Null}, {"createdBy", QJsonValue::Null}};
}

QJsonObject vendorJson(const QString& id, const QString& name, const QString& phone) {
  return {{"id", id}, {"name", name}, {"phone", phone}, {"createdAt", "2025-06-01T10:00:00.000"}, {"isActive", true}};
}

QJsonArray products() {
  auto p = [](const QString& id, const QString& name, qint64 cost, const QString& barcode, int stock) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"inventoryMode", "track"},
                       {"metadata", QJsonObject{{"barcode", barcode}, {"stock", stock}}},
                       {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Regular"}, {"isDefault", true},
                                                                   {"sellingPrice", cost * 2}, {"costPrice", cost}}}}};
  };
  return {p("p1", "Beans", 1250, "6291041500213", 12), p("p2", "Oat Milk", 800, "6291041500999", 0)};
}

// Reads an item's place once it has stopped moving (three readings 100 ms apart agree).
void settle(QQuickItem* item) {
  ASSERT_TRUE(item);
  QElapsedTimer waited;
  waited.start();
  QPointF last = item->mapToScene(QPointF(0, 0));
  for (int still = 0; still < 3 && waited.elapsed() < 60000;) {
    spinFor(100);
    const QPointF now = item->mapToScene(QPointF(0, 0));
    still = now == last ? still + 1 : 0;
    last = now;
  }
}

struct Screen {
  TempAppData data;
  FakeAppServices app;
  Screen() {
    app.clock.set(QDateTime(QDate(2026, 1, 20), QTime(9, 30)));
    app.transport.on("GET", "purchases",
                     FakeReply::ok(QJsonArray{purchaseJson("20260118-001", "pending", "2026-01-18T10:00:00.000", 1250),
                                              purchaseJson("20260110-001", "received", "2026-01-10T08:00:00.000", 40000, 3),
                                              purchaseJson("20260104-001", "cancelled", "2026-01-04T08:00:00.000", 500)}));
    app.transport.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Fresh Farms Trading", "0501234567"),
                                                                vendorJson("v2", "Acme Supplies", "0509999999")}));
    app.transport.on("GET", "products", FakeReply::ok(products()));
  }
};

TEST(PurchasesViews, TheMonthsTableFilterAndReceive) {
  Screen s;
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("purchaseRow-PO-20260118-001"));
  EXPECT_EQ(scene.text("purchasesFooter"), "3 stock purchases");
  EXPECT_EQ(scene.text("statPurchases"), "3");
  EXPECT_TRUE(scene.item("purchaseReceive-PO-20260118-001")->isVisible());
  EXPECT_FALSE(scene.item("purchaseReceive-PO-20260110-001")->isVisible());
  EXPECT_FALSE(scene.item("purchasesScroll")->property("interactive").toBool());  // tall: only the table scrolls
  scene.screenshot("purchases_page.png");

  const struct {
    const char* chip;
    const char* footer;
  } filters[] = {{"purchaseFilter-pending", "1 stock purchase"}, {"purchaseFilter-received", "1 stock purchase"},
                 {"purchaseFilter-cancelled", "1 stock purchase"}, {"purchaseFilter-all", "3 stock purchases"}};
  for (const auto& f : filters) {
    scene.click(f.chip);
    EXPECT_EQ(scene.text("purchasesFooter"), f.footer) << f.chip;
  }

  // Refresh goes to the server again; a failed load offers "Try again".
  const int loads = s.app.transport.count("GET", "purchases");
  s.app.transport.only("GET", "purchases", FakeReply::error(403, "You are not allowed to read purchases"));
  scene.click("purchasesRefresh");
  ASSERT_TRUE(scene.waitItem("purchasesError"));
  EXPECT_EQ(scene.text("purchasesError"), "You are not allowed to read purchases");
  EXPECT_EQ(s.app.transport.count("GET", "purchases"), loads + 1);
  QJsonArray received{purchaseJson("20260118-001", "received", "2026-01-18T10:00:00.000", 1250),
                      purchaseJson("20260110-001", "received", "2026-01-10T08:00:00.000", 40000, 3)};
  s.app.transport.only("GET", "purchases",
                       FakeReply::ok(QJsonArray{purchaseJson("20260118-001", "pending", "2026-01-18T10:00:00.000", 1250),
                                                received[1]}));
  scene.click("purchasesRetry");
  ASSERT_TRUE(scene.waitItem("purchaseReceive-PO-20260118-001"));

  // "Receive" asks, then sends only the status and the time.
  scene.click("purchaseReceive-PO-20260118-001");
  ASSERT_TRUE(scene.waitItem("confirmYes"));
  settle(scene.item("confirmYes"));
  scene.screenshot("purchases_receive_confirm.png");
  s.app.transport.on("PATCH", "purchases/20260118-001/status", FakeReply::ok(received[0]));
  s.app.transport.only("GET", "purchases", FakeReply::ok(received));
  scene.click("confirmYes");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("purchaseReceive-PO-20260118-001")->isVisible(); }));
  const auto body = s.app.transport.lastBody("PATCH", "purchases/20260118-001/status");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->toObject().size(), 2);
  // The notice follows the reload that hides the button.
  EXPECT_TRUE(spinUntil([&] { return s.app.ui.toastMessage() == "Stock purchase received. Stock updated."; }))
      << s.app.ui.toastMessage().toStdString();

  // The month button opens the month picker.
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  scene.click("purchaseMonth");
  EXPECT_TRUE(scene.waitItem("monthPickerPrevious"));
  s.app.ui.closeTopDialog();
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));

  // A row's edit button and the row itself open the editor on that purchase.
  scene.click("purchaseEdit-PO-20260110-001");
  ASSERT_TRUE(scene.waitItem("updatePurchase"));
  EXPECT_FALSE(scene.item("savePending")->isVisible());
  settle(scene.item("purchaseEditorCancel"));
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("purchaseEditorCancel"), "Cancel"));
  scene.click("purchaseEditorCancel");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  scene.click("purchaseRow-PO-20260110-001");
  ASSERT_TRUE(scene.waitItem("updatePurchase"));
  ASSERT_TRUE(spinUntil([&] { return scene.text("vendorBoxName") == "Fresh Farms Trading"; }));
  settle(scene.item("updatePurchase"));
  s.app.transport.on("PUT", "purchases/20260110-001", FakeReply::ok(received[1]));
  scene.click("updatePurchase");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
  const QJsonObject put = s.app.transport.lastBody("PUT", "purchases/20260110-001")->toObject();
  EXPECT_EQ(put["status"], "received");
  EXPECT_EQ(put["totalAmount"], 120000);
}

// Below 520 units of height the page scrolls as a whole, its table 420 high:
// on a small window the rows sit below the fold until the page is dragged up.
TEST(PurchasesViews, ALowPageScrollsAsAWhole) {
  Screen s;
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {520, 480});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("purchaseRow-PO-20260118-001"));
  QQuickItem* pageScroll = scene.item("purchasesScroll");
  ASSERT_TRUE(pageScroll);
  EXPECT_TRUE(pageScroll->property("interactive").toBool());
  EXPECT_EQ(scene.item("purchasesTable")->height(), 420);
  QQuickItem* edit = scene.item("purchaseEdit-PO-20260110-001");
  ASSERT_TRUE(edit);
  const auto editY = [&] { return edit->mapToScene(QPointF(0, edit->height())).y(); };
  EXPECT_GT(editY(), 480);  // below the fold
  scene.screenshot("purchases_low_page.png");

  // Dragged up by the figures (not a button), until the row's edit button shows.
  QQuickItem* figures = scene.item("statPurchases");
  ASSERT_TRUE(figures);
  for (int drag = 0; drag < 6 && editY() > 470; ++drag) {
    const QPoint from = figures->mapToScene(QPointF(figures->width() / 2, 0)).toPoint() + QPoint(0, 10);
    const QPoint at(from.x(), std::clamp(from.y(), 60, 440));
    const double before = pageScroll->property("contentY").toDouble();
    QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(scene.window, at - QPoint(0, 20 * i), 10);
    QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 200));
    ASSERT_TRUE(spinUntil([&] { return pageScroll->property("contentY").toDouble() > before; }, 60000));
    ASSERT_TRUE(spinUntil([&] { return !pageScroll->property("moving").toBool(); }, 60000));
  }
  ASSERT_LE(editY(), 470);
  // The table is wider than the window: its row dragged sideways until the edit button shows.
  QQuickItem* row = scene.item("purchaseRow-PO-20260110-001");
  ASSERT_TRUE(row);
  const auto editRight = [&] { return edit->mapToScene(QPointF(edit->width(), 0)).x(); };
  for (int drag = 0; drag < 6 && editRight() > 500; ++drag) {
    const double before = editRight();
    const QPoint at(400, row->mapToScene(QPointF(0, row->height() / 2)).toPoint().y());
    QTest::mousePress(scene.window, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(scene.window, at - QPoint(30 * i, 0), 10);
    QTest::mouseRelease(scene.window, Qt::LeftButton, Qt::NoModifier, at - QPoint(300, 0));
    ASSERT_TRUE(spinUntil([&] { return editRight() < before; }, 60000));
    settle(edit);
  }
  ASSERT_LE(editRight(), 500);
  EXPECT_EQ(s.app.ui.dialogCount(), 0) << "a drag is not a tap on the row";
  scene.screenshot("purchases_low_page_scrolled.png");
  scene.click("purchaseEdit-PO-20260110-001");
  EXPECT_TRUE(scene.waitItem("updatePurchase"));
}

TEST(PurchasesViews, ANewPurchaseFromVendorToLines) {
  Screen s;
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("purchaseRow-PO-20260118-001"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("addProductRow"));
  settle(scene.item("saveReceived"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("addProductRow")->isEnabled(); }));
  scene.click("saveReceived");
  EXPECT_EQ(s.app.ui.toastMessage(), "Please select a vendor");

  // The vendor: the dialog, and the vendors sidebar above it.
  scene.click("vendorBox");
  ASSERT_TRUE(scene.waitItem("vendorOption-Acme Supplies"));
  settle(scene.item("vendorSearch"));
  scene.typeInto("vendorSearch", "r");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("vendorOption-Acme Supplies"); }));
  scene.click("openVendors");
  ASSERT_TRUE(scene.waitItem("vendorTile-Acme Supplies"));
  settle(scene.item("vendorsAdd"));
  scene.typeInto("vendorsSearch", "acme");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("vendorTile-Fresh Farms Trading"); }));
  scene.click("vendorTile-Acme Supplies");
  ASSERT_TRUE(scene.waitItem("vendorFormBack"));
  EXPECT_EQ(scene.text("vendorName"), "Acme Supplies");
  scene.click("vendorFormBack");
  scene.click("vendorDelete-Acme Supplies");
  ASSERT_TRUE(scene.waitItem("confirmNo"));
  settle(scene.item("confirmNo"));
  // Deleting is destructive: its button is the theme's red.
  EXPECT_EQ(scene.item("confirmYes")->property("backgroundColor").value<QColor>(), Theme::danger());
  scene.screenshot("purchases_vendor_delete.png");
  scene.click("confirmNo");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogComponents().last() == "VendorsSidebar"; }));
  EXPECT_EQ(s.app.transport.count("PUT", "vendors/v2"), 0);
  scene.click("vendorsAdd");
  ASSERT_TRUE(scene.waitItem("vendorSave"));
  scene.typeInto("vendorName", "Gulf Roasters");
  scene.typeInto("vendorPhone", "12345");
  scene.typeInto("vendorContact", "Omar");
  scene.typeInto("vendorEmail", "omar@roasters.test");
  scene.typeInto("vendorAddress", "Al Quoz 3");
  scene.typeInto("vendorTaxNumber", "100200300");
  scene.click("vendorSave");
  EXPECT_TRUE(scene.waitItem("vendorPhone"));
  EXPECT_EQ(s.app.transport.count("POST", "vendors"), 0);  // the phone is too short
  scene.screenshot("purchases_vendor_form.png");
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("vendorFormCancel"), "Cancel"));
  scene.click("vendorFormCancel");
  scene.click("vendorsAdd");
  scene.typeInto("vendorName", "Gulf Roasters");
  scene.typeInto("vendorPhone", "0507654321");
  s.app.transport.on("POST", "vendors", FakeReply::ok(vendorJson("v3", "Gulf Roasters", "0507654321")));
  s.app.transport.only("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Fresh Farms Trading", "0501234567"),
                                                                   vendorJson("v2", "Acme Supplies", "0509999999"),
                                                                   vendorJson("v3", "Gulf Roasters", "0507654321")}));
  scene.click("vendorSave");
  ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("POST", "vendors") == 1; }));
  const QJsonObject vendor = s.app.transport.lastBody("POST", "vendors")->toObject();
  EXPECT_EQ(vendor["email"], "");  // the failed form's entries went with Cancel
  scene.typeInto("vendorsSearch", "");  // the query stays after a save
  ASSERT_TRUE(scene.waitItem("vendorTile-Gulf Roasters"));
  scene.screenshot("purchases_vendors_sidebar.png");
  scene.click("vendorsClose");
  ASSERT_TRUE(scene.waitItem("vendorOption-Gulf Roasters"));  // the dialog took the fresh list; the query stays
  EXPECT_FALSE(scene.item("vendorOption-Acme Supplies"));
  settle(scene.item("vendorOption-Gulf Roasters"));
  scene.screenshot("purchases_vendor_selection.png");
  scene.click("vendorOption-Gulf Roasters");
  ASSERT_TRUE(spinUntil([&] { return scene.text("vendorBoxName") == "Gulf Roasters"; }));

  // Lines: picked by search and by a scanned barcode, then edited in their cells.
  scene.click("addProductRow");
  ASSERT_TRUE(scene.waitItem("pickerProduct-Beans"));
  settle(scene.item("pickerSearch"));
  scene.typeInto("pickerSearch", "bea");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("pickerProduct-Oat Milk"); }));
  scene.screenshot("purchases_product_picker.png");
  scene.click("pickerProduct-Beans");
  ASSERT_TRUE(scene.waitItem("lineQuantity-0"));
  scene.click("addProductRow");
  ASSERT_TRUE(scene.waitItem("pickerSearch"));
  settle(scene.item("pickerSearch"));
  scene.typeInto("pickerSearch", "6291041500999");
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(scene.waitItem("lineQuantity-1"));
  // The default tax field holds a bare number: its label says what it is.
  EXPECT_EQ(scene.text("defaultTaxField"), "0");
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("defaultTaxLabel")));
  EXPECT_EQ(scene.text("defaultTaxLabel"), "Default tax (%)");
  EXPECT_TRUE(seen::isSeen(scene.item("defaultTaxField")));
  EXPECT_LE(seen::sceneRect(scene.item("defaultTaxLabel")).bottom(), seen::sceneRect(scene.item("defaultTaxField")).top());
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("purchaseNotesLabel")));
  EXPECT_EQ(scene.text("purchaseNotesLabel"), "Notes");
  scene.typeInto("defaultTaxField", "5");
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("lineQuantity-0")));
  EXPECT_EQ(scene.text("lineTax-0"), "0");  // the default is for lines added after it
  scene.typeInto("lineTax-0", "5");
  scene.typeInto("lineQuantity-0", "3");
  scene.typeInto("lineCost-0", "12.5.");
  EXPECT_EQ(scene.text("lineCost-0"), "12.5");
  scene.typeInto("lineTax-1", "100.5");  // 100 is taken on the way; 100.5 is refused and reverts when the cell is left
  scene.typeInto("purchaseNotes", "Weekly order");
  EXPECT_EQ(scene.text("lineTax-1"), "100");
  EXPECT_EQ(scene.item("lineTotal-0")->property("amount").toLongLong(), 3938);  // 3750 + 187.5 rounded
  scene.screenshot("purchases_editor.png");
  scene.click("lineRemove-1");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("lineQuantity-1"); }));

  s.app.transport.on("POST", "purchases", FakeReply::ok(purchaseJson("new", "pending", "2026-01-20T09:30:00.000", 1250)));
  scene.click("savePending");
  ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("POST", "purchases") == 1; }));
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.toastMessage() == "Stock purchase saved"; }));
  const QJsonObject sent = s.app.transport.lastBody("POST", "purchases")->toObject();
  EXPECT_EQ(sent["vendorId"], "v3");
  EXPECT_EQ(sent["status"], "pending");
  EXPECT_EQ(sent["notes"], "Weekly order");
  EXPECT_EQ(sent["purchaseNo"], "PO-20260120-001");
  EXPECT_EQ(sent["items"].toArray().size(), 1);
  EXPECT_EQ(sent["totalAmount"], 3938);
}

// The default tax is for the lines added after it, as its hint says: a line already added
// keeps its rate. A rate outside 0 to 100 (50009 %) is refused with its reason under the
// field, and no line takes it.
TEST(PurchasesViews, TheDefaultTaxIsAPercentageForTheLinesAddedAfterIt) {
  Screen s;
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("newPurchase"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("addProductRow"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("addProductRow")->isEnabled(); }));
  const auto pick = [&](const QString& product, const QString& line) {
    EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("addProductRow")));
    scene.click("addProductRow");
    ASSERT_TRUE(scene.waitItem("pickerProduct-" + product));
    settle(scene.item("pickerProduct-" + product));
    scene.click("pickerProduct-" + product);
    ASSERT_TRUE(scene.waitItem(line));
  };
  pick("Beans", "lineTax-0");
  ASSERT_FALSE(HasFailure());

  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("defaultTaxField")));
  scene.typeInto("defaultTaxField", "50009");
  EXPECT_EQ(scene.text("defaultTaxField"), "50009");
  EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("defaultTaxError"); }));
  EXPECT_EQ(scene.text("defaultTaxError"), "Tax rate must be between 0 and 100.");
  scene.screenshot("purchases_default_tax_refused.png");
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("lineTax-0")));
  EXPECT_EQ(scene.text("lineTax-0"), "0");
  EXPECT_EQ(scene.item("lineTotal-0")->property("amount").toLongLong(), 1250);

  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("defaultTaxField")));
  scene.typeInto("defaultTaxField", "8");
  ASSERT_TRUE(spinUntil([&] { return !scene.item("defaultTaxError")->isVisible(); }));
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("lineTax-0")));
  EXPECT_EQ(scene.text("lineTax-0"), "0");  // added before: keeps its rate

  pick("Oat Milk", "lineTax-1");
  EXPECT_TRUE(seen::scrollIntoViewByWheel(scene.item("lineTax-1")));
  EXPECT_EQ(scene.text("lineTax-1"), "8");
  EXPECT_EQ(scene.text("lineTax-0"), "0");
  EXPECT_EQ(scene.item("lineTotal-1")->property("amount").toLongLong(), 864);  // 800 and 8 %
}

QJsonObject madeProduct(const QString& id, const QString& name, const QString& inventoryMode, qint64 cost) {
  return {{"id", id},
          {"name", name},
          {"inventoryMode", inventoryMode},
          {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Default"}, {"isDefault", true},
                                                     {"sellingPrice", cost * 2}, {"costPrice", cost}}}}};
}

// "Add product" in the picker opens the add-product form with stock tracked; the
// product saved there closes the picker as its pick. One the server keeps without
// stock tracking is refused with the warning and adds no line.
TEST(PurchasesViews, AddProductFromThePicker) {
  Screen s;
  s.app.services.setApi<ProductCreator>(std::make_unique<AddProductOpener>(s.app.services));
  s.app.transport.on("GET", "categories", FakeReply::ok(QJsonArray{}));
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("purchaseRow-PO-20260118-001"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("addProductRow"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("addProductRow")->isEnabled(); }));
  settle(scene.item("addProductRow"));

  const struct {
    const char* name;
    const char* mode;     // as the server keeps it
    const char* toast;    // the last notice
    bool becomesLine;
  } cases[] = {
      {"Cardamom Pods", "track", "Product Added", true},
      {"Gift Wrap", "none", "Gift Wrap does not track stock. Turn on stock tracking to purchase it.", false},
  };
  int made = 0;
  for (const auto& c : cases) {
    scene.click("addProductRow");
    ASSERT_TRUE(scene.waitItem("pickerAddProduct")) << c.name;
    settle(scene.item("pickerAddProduct"));
    scene.click("pickerAddProduct");
    ASSERT_TRUE(scene.waitItem("addProductSubmit")) << c.name;
    settle(scene.item("addProductSubmit"));
    scene.typeInto("productName", c.name);
    scene.typeInto("newSellingPrice", "36");
    scene.typeInto("newCostPrice", "18");
    if (made == 0) scene.screenshot("purchases_add_product.png");
    s.app.transport.only("POST", "products", FakeReply::ok(madeProduct("p9" + QString::number(made), c.name, c.mode, 1800)));
    scene.click("addProductSubmit");
    ASSERT_TRUE(spinUntil([&] { return s.app.transport.count("POST", "products") == made + 1; })) << c.name;
    ++made;
    // The form and the picker close; the editor stays.
    ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogComponents().last() == "PurchaseEditorSidebar"; })) << c.name;
    EXPECT_TRUE(spinUntil([&] { return s.app.ui.toastMessage() == c.toast; })) << s.app.ui.toastMessage().toStdString();
    // The form opened tracking stock.
    EXPECT_EQ(s.app.transport.lastBody("POST", "products")->toObject()["inventoryMode"], "track") << c.name;
  }
  // Only the stock product became a line, at its cost.
  ASSERT_TRUE(scene.waitItem("lineQuantity-0"));
  EXPECT_EQ(scene.text("lineCost-0"), "18.00");
  EXPECT_FALSE(scene.item("lineQuantity-1"));
  scene.screenshot("purchases_added_product_line.png");
}

// A member who may not create products gets no "Add product".
TEST(PurchasesViews, NoAddProductWithoutThePermission) {
  Screen s;
  signIn(s.app, staffWith({"purchases.manage"}, {"products.create"}));
  s.app.services.setApi<ProductCreator>(std::make_unique<AddProductOpener>(s.app.services));
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("newPurchase"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("addProductRow"));
  ASSERT_TRUE(spinUntil([&] { return scene.item("addProductRow")->isEnabled(); }));
  settle(scene.item("addProductRow"));
  scene.click("addProductRow");
  ASSERT_TRUE(scene.waitItem("pickerSearch"));
  ASSERT_TRUE(scene.item("pickerAddProduct"));
  EXPECT_FALSE(scene.item("pickerAddProduct")->isVisible());
}

// Each role is offered what it may do, and no refusal from the server: a
// cashier without the purchase keys has no Stock Purchase module, a role that
// reads sees the month without the actions, a role that records has "New Stock
// Purchase" and no list it may not read.
TEST(PurchasesViews, EachRoleIsOfferedWhatItMayDo) {
  {
    Screen s;
    DB::configs().put("shop_type", "cafe");
    AppUser cashier = staffWith({"reports.vat.read", "expenses.read"}, {"purchases.read", "purchases.manage"});
    cashier.role = "cashier";
    signIn(s.app, cashier);
    QmlScene scene(s.app, "MorePage { anchors.fill: parent }", nullptr, {1280, 760});
    ASSERT_TRUE(scene.waitItem("moreTab-expenses"));
    EXPECT_FALSE(scene.item("moreTab-addon-purchase"));
    EXPECT_TRUE(scene.waitItem("expensesPage"));
    EXPECT_FALSE(scene.item("purchasesPage"));
    EXPECT_EQ(s.app.transport.count("GET", "purchases"), 0);
  }
  {
    Screen s;
    signIn(s.app, staffWith({"purchases.read"}, {"purchases.manage"}));
    QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
    ASSERT_TRUE(scene.waitItem("purchaseRow-PO-20260118-001"));
    EXPECT_TRUE(seen::isSeen(scene.item("purchaseRow-PO-20260118-001")));
    EXPECT_FALSE(scene.item("newPurchase")->isVisible());
    EXPECT_FALSE(scene.item("purchaseReceive-PO-20260118-001")->isVisible());
    EXPECT_FALSE(scene.item("purchaseEdit-PO-20260118-001")->isVisible());
    EXPECT_FALSE(scene.item("purchasesNotListed")->isVisible());
    scene.click("purchaseRow-PO-20260118-001");
    spinFor(200);
    EXPECT_EQ(s.app.ui.dialogCount(), 0);
  }
  {
    Screen s;
    s.app.transport.only("GET", "purchases", FakeReply::error(403, "Forbidden"));
    signIn(s.app, staffWith({"purchases.manage"}, {"purchases.read"}));
    QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {1280, 760});
    ASSERT_TRUE(scene.waitItem("newPurchase"));
    EXPECT_TRUE(seen::becomesSeen([&] { return scene.item("purchasesNotListed"); }));
    EXPECT_TRUE(seen::isSeen(scene.item("newPurchase")));
    EXPECT_FALSE(scene.item("purchasesError")->isVisible());
    EXPECT_FALSE(scene.item("purchasesRetry")->isVisible());
    EXPECT_FALSE(scene.item("purchasesEmpty")->isVisible());
    EXPECT_EQ(s.app.transport.count("GET", "purchases"), 0);
    scene.screenshot("purchases_record_only.png");
    scene.click("newPurchase");
    EXPECT_TRUE(scene.waitItem("addProductRow"));
  }
}

TEST(PurchasesViews, ProductsThatFailToLoadCanBeRetried) {
  Screen s;
  s.app.transport.only("GET", "products", FakeReply::noAnswer());
  QmlScene scene(s.app, "PurchasesPage { anchors.fill: parent }", nullptr, {640, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("newPurchase"));
  scene.click("newPurchase");
  ASSERT_TRUE(scene.waitItem("productsRetry"));
  settle(scene.item("productsRetry"));
  scene.screenshot("purchases_editor_narrow_failed.png");
  s.app.transport.only("GET", "products", FakeReply::ok(QJsonArray{}));
  scene.click("productsRetry");
  ASSERT_TRUE(scene.waitItem("noStockProducts"));
  scene.click("purchaseEditorClose");
  ASSERT_TRUE(spinUntil([&] { return s.app.ui.dialogCount() == 0; }));
}

}  // namespace purchases_views_tests
