// The purchase screens' controllers against the fake transport: the month's
// list and figures, receiving (asked first, only the status sent), the editor's
// checks and what it sends, and the vendors sidebar.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "db/main_db.h"
#include "fake_transport.h"
#include "purchases/purchase_editor.h"
#include "purchases/purchases_page_controller.h"
#include "purchases/purchasing_stores.h"
#include "purchases/vendor_controllers.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

// A named namespace: the test programs build in unity batches, where helpers of
// the same name in other test files would collide.
namespace purchasing_controllers_tests {

// Builds the line through the model's own create, so its tax and total are the sums the
// controllers work with. For example 3 at 1000 with rate 0 gives a total of 3000. The name comes
// from the id, "p1 name".
QJsonObject lineJson(const QString& productId, double quantity, qint64 unitPrice, double rate = 0) {
  const PurchaseItem i = PurchaseItem::create(productId, productId + QStringLiteral(" name"), unitPrice, quantity, rate);
  return i.toMap();
}

// The total goes into both subtotal and totalAmount, with a purchase rate and tax of 0. A caller
// that passes its own items must therefore pass the total they add up to.
QJsonObject purchaseJson(const QString& id, const QString& status, const QString& createdAt, qint64 total,
                         QJsonArray items = {}) {
  // A purchase without given lines gets one: a single p1 priced at the whole total and untaxed, so
  // its lines and its total agree.
  if (items.isEmpty()) items.append(lineJson(QStringLiteral("p1"), 1, total));
  return {{"id", id},         {"purchaseNo", "PO-" + id}, {"vendorId", "v1"},   {"vendorName", "Fresh Farms"},
          {"items", items},   {"subtotal", total},        {"taxRate", 0},       {"taxAmount", 0},
          {"totalAmount", total}, {"notes", ""},          {"status", status},   {"createdAt", createdAt},
          {"receivedAt", QJsonValue::Null}, {"createdBy", QJsonValue::Null}};
}

// The notes hold "keep" so that a test can look for it in what an edit sends back. An inactive
// vendor stands for a deleted one.
QJsonObject vendorJson(const QString& id, const QString& name, const QString& phone = {}, bool active = true,
                       const QString& email = {}) {
  return {{"id", id},       {"name", name},   {"phone", phone},  {"email", email}, {"contactPerson", ""},
          {"address", ""},  {"taxNumber", ""}, {"notes", "keep"}, {"createdAt", "2025-06-01T10:00:00.000"},
          {"isActive", active}};
}

// The shop of these tests: January 2026 on the manual clock.
struct Shop {
  // Declared before the app because members are built in order and destroyed in reverse: the data
  // is there before the services start and until they are gone.
  TempAppData data;
  FakeAppServices app;
  // Set before a test builds its controllers. This time decides which month the page opens on, the
  // day inside a new purchase number, and the created and received times the tests compare.
  Shop() { app.clock.set(QDateTime(QDate(2026, 1, 20), QTime(9, 30))); }
  UiService& ui() { return app.ui; }
  // Answers the question on top of the dialog stack once it is there.
  void answer(const QString& component, const QVariant& value) {
    // With no dialog open the index is -1, for which value() gives an empty entry instead of
    // failing, so the wait goes on. On a timeout the assertion leaves this helper alone, with the
    // dialog unanswered; the calling test carries on.
    ASSERT_TRUE(spinUntil([&] { return ui().dialogComponents().value(ui().dialogCount() - 1) == component; }));
    // The value is what the waiting task gets back: true accepts a confirmation, an empty QVariant
    // declines it, and the vendor dialog takes a vendor's id.
    ui().closeTopDialog(value);
  }
};

// A sits in January's last millisecond, D in February's first and E in December's last second, so
// a boundary that is off by one moves a row. January keeps A, B and C: 1000 + 2500 + 400 = 3900,
// of which 1000 is pending.
QJsonArray month() {
  return {purchaseJson("A", "pending", "2026-01-31T23:59:59.999", 1000),
          purchaseJson("B", "received", "2026-01-10T08:00:00.000", 2500),
          purchaseJson("C", "cancelled", "2026-01-02T08:00:00.000", 400),
          purchaseJson("D", "pending", "2026-02-01T00:00:00.000", 9999),
          purchaseJson("E", "received", "2025-12-31T23:59:59.000", 7777)};
}

TEST(PurchasesPage, AMonthsFiguresListAndFilter) {
  Shop shop;
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()));
  PurchasesPageController page;
  page.setServices(&shop.app.services);
  // Setting the services is enough to start the first load, so the test waits for it rather than
  // calling load().
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  EXPECT_EQ(page.monthLabel(), "January 2026");
  ASSERT_EQ(page.shown().size(), 3);
  EXPECT_EQ(page.shown()[0].purchaseNo, "PO-A");  // newest first; the last millisecond of the month belongs to it
  EXPECT_EQ(page.shown()[0].dateText, "31 Jan 2026");
  EXPECT_EQ(page.shown()[2].statusLabel, "Cancelled");
  EXPECT_EQ(page.totalPurchases(), 3);
  EXPECT_EQ(page.pendingCount(), 1);
  EXPECT_EQ(page.totalAmount(), 3900);  // every status counts in "Spent"
  EXPECT_EQ(page.pendingAmount(), 1000);
  EXPECT_EQ(page.footerText(), "3 stock purchases");

  page.setStatusFilter(1);
  ASSERT_EQ(page.shown().size(), 1);
  EXPECT_EQ(page.footerText(), "1 stock purchase");
  EXPECT_EQ(page.totalPurchases(), 3);  // the cards ignore the filter
  shop.app.transport.only("GET", "purchases", FakeReply::ok(QJsonArray{purchaseJson("A", "pending", "2026-01-05T08:00:00.000", 1000)}));
  // The reloaded month holds one pending purchase, which filter 2 does not match. The list and
  // footer drop to 0 while the card still counts 1, and the filter outlives the reload.
  page.setStatusFilter(2);
  await(page.load());
  EXPECT_TRUE(page.shown().isEmpty());
  EXPECT_EQ(page.footerText(), "0 stock purchases");
  EXPECT_EQ(page.totalPurchases(), 1);
}

// Both answers carry the same rows, so what tells the loads apart is the month each was asked for:
// December leaves E, January would leave A, B and C.
TEST(PurchasesPage, OnlyTheNewestLoadChangesThePage) {
  Shop shop;
  // The first month's answer comes late; the month chosen after it answers first.
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()).after(400));
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()));
  PurchasesPageController page;
  page.setServices(&shop.app.services);
  // Any day names its month. This starts a second load while the first is still waiting for its
  // answer.
  page.setMonth(QDate(2025, 12, 3));
  // Loading may already be over when the newer answer is in. Waiting for pending() to reach 0 as
  // well holds the checks back until the late answer has had its chance to overwrite the page.
  ASSERT_TRUE(spinUntil([&] { return shop.app.transport.pending() == 0 && !page.loading(); }));
  EXPECT_EQ(page.monthLabel(), "December 2025");
  ASSERT_EQ(page.shown().size(), 1);
  EXPECT_EQ(page.shown()[0].purchaseNo, "PO-E");
}

// After a good load, a failing one empties the list and sets the error text, but the cards keep
// the last known count of 3.
TEST(PurchasesPage, AFailedLoadShowsItsMessageAndKeepsTheFigures) {
  Shop shop;
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()));
  PurchasesPageController page;
  page.setServices(&shop.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  // The server's own message is shown when there is one. A 500 without a message and a request
  // with no answer both fall back to the same fixed text.
  const struct {
    FakeReply reply;
    QString message;
  } failures[] = {{FakeReply::error(403, "You do not have permission"), "You do not have permission"},
                  {FakeReply::raw(500, QJsonObject{{"success", false}}), "Fetching purchases failed"},
                  {FakeReply::noAnswer(), "Fetching purchases failed"}};
  for (const auto& f : failures) {
    // Replaces the route's reply, so each pass meets its own failure and not the one before.
    shop.app.transport.only("GET", "purchases", f.reply);
    await(page.load());
    EXPECT_EQ(page.errorText(), f.message);
    EXPECT_TRUE(page.shown().isEmpty());
    EXPECT_EQ(page.totalPurchases(), 3);
  }
}

TEST(PurchasesPage, ReceivingAsksThenSendsOnlyTheStatus) {
  Shop shop;
  // The cached copy holds 1 unit; the server's purchase is whatever it is.
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()));
  PurchasesPageController page;
  page.setServices(&shop.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));

  // Declined: nothing sent, the row usable again.
  Task<void> declined = page.receiveTask("A");
  // The task is already running and waits at its question. The answer must come between starting
  // and awaiting it: awaited first, it would wait for a dialog nobody closes.
  shop.answer("ConfirmDialog", QVariant());
  await(std::move(declined));
  EXPECT_EQ(shop.app.transport.count("PATCH", "purchases/A/status"), 0);
  EXPECT_FALSE(page.shown()[0].receiving);

  QJsonArray after = month();
  after[0] = purchaseJson("A", "received", "2026-01-31T23:59:59.999", 1000);
  shop.app.transport.on("PATCH", "purchases/A/status", FakeReply::ok(after[0]));
  // Put in place before the question is answered, because accepting goes on to reload the month;
  // the old list would show A as pending again.
  shop.app.transport.only("GET", "purchases", FakeReply::ok(after));
  Task<void> accepted = page.receiveTask("A");
  // The row is marked as soon as the task starts, while the question is still open.
  EXPECT_TRUE(page.shown()[0].receiving);
  shop.answer("ConfirmDialog", true);
  await(std::move(accepted));
  const auto body = shop.app.transport.lastBody("PATCH", "purchases/A/status");
  ASSERT_TRUE(body);
  // keys() comes back sorted, so the expected list is alphabetical whatever order the body was
  // built in.
  EXPECT_EQ(body->toObject().keys(), (QStringList{"receivedAt", "status"}));
  EXPECT_EQ(body->toObject().value("status"), "received");
  // The time is the manual clock's, written as local time with milliseconds and no zone.
  EXPECT_EQ(body->toObject().value("receivedAt"), "2026-01-20T09:30:00.000");
  EXPECT_EQ(shop.ui().toastMessage(), "Stock purchase received. Stock updated.");
  EXPECT_EQ(page.shown()[0].status, "received");
  EXPECT_FALSE(page.shown()[0].receiving);
  EXPECT_EQ(shop.app.transport.count("PUT", "purchases/A"), 0);  // never the whole cached purchase

  // Already received in the cache: nothing is sent, nothing asked.
  shop.app.transport.clearRequests();
  // No answer is lined up here, so a question would leave this await hanging. The request log was
  // emptied first, otherwise the PATCH of the accepted receive would still be counted.
  await(page.receiveTask("A"));
  EXPECT_EQ(shop.app.transport.count("PATCH", "purchases/A/status"), 0);
  EXPECT_EQ(shop.ui().toastMessage(), "Stock purchase received. Stock updated.");
}

// A cancelled purchase and an unknown id are refused before the question, which is why those two
// awaits need no answer. The server's refusals come after it.
TEST(PurchasesPage, ReceivingRefusals) {
  Shop shop;
  shop.app.transport.on("GET", "purchases", FakeReply::ok(month()));
  PurchasesPageController page;
  page.setServices(&shop.app.services);
  ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
  await(page.receiveTask("C"));
  EXPECT_EQ(shop.ui().toastMessage(), "Only pending stock purchases can be received");
  EXPECT_TRUE(shop.ui().toastIsError());
  await(page.receiveTask("nope"));
  EXPECT_EQ(shop.ui().toastMessage(), "Stock purchase not found");
  const struct {
    FakeReply reply;
    QString message;
  } failures[] = {{FakeReply::error(403, "Permission denied"), "Permission denied"},
                  {FakeReply::raw(500, QJsonObject{{"success", false}}), "Updating purchase failed"},
                  {FakeReply::noAnswer(), "Updating purchase failed"}};
  for (const auto& f : failures) {
    shop.app.transport.only("PATCH", "purchases/A/status", f.reply);
    Task<void> t = page.receiveTask("A");
    shop.answer("ConfirmDialog", true);
    await(std::move(t));
    EXPECT_EQ(shop.ui().toastMessage(), f.message);
    // A failure clears the mark and leaves the row pending. The loop relies on this, since each
    // pass receives the same A again.
    EXPECT_FALSE(page.shown()[0].receiving);
    EXPECT_EQ(page.shown()[0].status, "pending");
  }
}

// ---- the editor ----

QJsonArray stockProducts() {
  // The default variant carries the cost that a picked line starts with; the selling price is
  // simply twice that.
  auto p = [](const QString& id, const QString& name, const QString& mode, qint64 cost) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"inventoryMode", mode},
                       {"productVariants", QJsonArray{QJsonObject{{"id", id + "-v"}, {"name", "Regular"}, {"isDefault", true},
                                                                   {"sellingPrice", cost * 2}, {"costPrice", cost}}}}};
  };
  // One product for each way of tracking: Beans tracks by itself, Tea does not, and Milk follows
  // the shop's setting, which a later test turns on.
  return {p("p1", "Beans", "track", 1250), p("p2", "Tea", "ignore", 100), p("p3", "Milk", "inherit", 300)};
}

// The Shop part is built first, so the clock already stands at 20 January when these replies are
// set. Tests that need another answer replace the route before starting the editor.
struct EditorShop : Shop {
  EditorShop() {
    app.transport.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Fresh Farms", "5551234")}));
    app.transport.on("GET", "products", FakeReply::ok(stockProducts()));
    app.transport.on("GET", "purchases", FakeReply::ok(QJsonArray{
                                              purchaseJson("X", "pending", "2026-01-20T08:00:00.000", 10)}));
  }
};

TEST(PurchaseEditor, ANewPurchaseIsCheckedThenSentWhole) {
  EditorShop shop;
  // "PO-X" does not look like a day's number. Renamed to the first number of 20 January, the
  // stored purchase makes the new one 002.
  QJsonObject renamed = purchaseJson("X", "pending", "2026-01-20T08:00:00.000", 10);
  renamed["purchaseNo"] = "PO-20260120-001";
  shop.app.transport.only("GET", "purchases", FakeReply::ok(QJsonArray{renamed}));
  // No purchase given means a new one, saved with POST; an existing one is saved with PUT to its
  // id.
  PurchaseEditorController editor(shop.app.services, std::nullopt);
  editor.start();
  ASSERT_TRUE(spinUntil([&] { return !editor.productsLoading(); }));
  ASSERT_EQ(editor.stockProducts().size(), 1);  // Tea ignores stock; Milk inherits while the shop does not track
  int saved = 0;
  QObject::connect(&editor, &PurchaseEditorController::saved, [&] { ++saved; });

  // The vendor is checked before the lines, so with both missing the vendor's message comes first.
  // Neither refusal reaches the server.
  await(editor.saveTask(false));
  EXPECT_EQ(shop.ui().toastMessage(), "Please select a vendor");
  Task<void> choose = editor.chooseVendorTask();
  shop.answer("VendorSelectionDialog", "v1");
  await(std::move(choose));
  EXPECT_EQ(editor.vendorName(), "Fresh Farms");
  await(editor.saveTask(false));
  EXPECT_EQ(shop.ui().toastMessage(), "Add at least one stock product");
  EXPECT_EQ(shop.app.transport.count("POST", "purchases"), 0);

  editor.setDefaultRateText("5");  // for the lines added from now on
  // Picking the same product twice raises the quantity of its line to 2 instead of adding a second
  // line.
  editor.pickProduct(editor.stockProducts()[0]);
  editor.pickProduct(editor.stockProducts()[0]);
  // Typed prices are in whole units and kept in hundredths: "12.5" becomes 1250.
  editor.setCostText(0, "12.5");
  editor.setQuantityText(0, "0");  // refused
  ASSERT_EQ(editor.items().size(), 1);
  EXPECT_EQ(editor.items()[0].quantity, 2);
  EXPECT_EQ(editor.items()[0].unitPrice, 1250);
  // 2 at 1250 make 2500; 5 % of that is 125, so the total is 2625.
  EXPECT_EQ(editor.subtotal(), 2500);
  EXPECT_EQ(editor.taxAmount(), 125);
  EXPECT_EQ(editor.totalAmount(), 2625);

  shop.app.transport.on("POST", "purchases", FakeReply::error(400, "vendor not found"));
  // True saves the purchase as received, which also stamps receivedAt from the clock.
  await(editor.saveTask(true));
  EXPECT_EQ(shop.ui().toastMessage(), "vendor not found");
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(editor.saving());
  EXPECT_EQ(editor.items().size(), 1);  // everything kept for another try

  shop.app.transport.only("POST", "purchases", FakeReply::ok(purchaseJson("Y", "received", "2026-01-20T09:30:00.000", 2625)));
  await(editor.saveTask(true));
  EXPECT_EQ(saved, 1);
  const QJsonObject body = shop.app.transport.lastBody("POST", "purchases")->toObject();
  EXPECT_EQ(body["purchaseNo"], "PO-20260120-002");
  EXPECT_EQ(body["vendorId"], "v1");
  EXPECT_EQ(body["status"], "received");
  EXPECT_EQ(body["receivedAt"], "2026-01-20T09:30:00.000");
  EXPECT_EQ(body["createdAt"], "2026-01-20T09:30:00.000");
  EXPECT_EQ(body["totalAmount"], 2625);
  // The purchase's own rate is sent as 0 because each line carries its rate; the 5 is found on the
  // line below.
  EXPECT_EQ(body["taxRate"], 0);
  EXPECT_EQ(body["id"].toString().size(), 26);
  const QJsonObject sentLine = body["items"].toArray()[0].toObject();
  EXPECT_EQ(sentLine["quantity"], 2);
  EXPECT_EQ(sentLine["unitPrice"], 1250);
  EXPECT_EQ(sentLine["taxRate"], 5);
  EXPECT_EQ(sentLine["taxAmount"], 125);
}

TEST(PurchaseEditor, AnExistingPurchaseKeepsItsStatusAndMovesItsRateToTheLines) {
  EditorShop shop;
  Purchase stored = Purchase::fromMap(purchaseJson("R", "received", "2026-01-03T08:00:00.000", 3000,
                                                   QJsonArray{lineJson("p1", 3, 1000)}));
  // The stored purchase has its rate on the purchase and 0 on its line. Opening it copies the 5 to
  // the line, so 3 at 1000 becomes 3000 + 150 = 3150.
  stored.taxRate = 5;
  stored.receivedAt = QDateTime(QDate(2026, 1, 4), QTime(10, 0));
  PurchaseEditorController editor(shop.app.services, stored);
  EXPECT_EQ(editor.defaultRateText(), "5");
  EXPECT_EQ(editor.items()[0].total, 3150);
  EXPECT_FALSE(editor.hasVendor());  // the vendor cache is not loaded yet
  editor.start();
  ASSERT_TRUE(spinUntil([&] { return editor.hasVendor(); }));
  shop.app.transport.on("PUT", "purchases/R", FakeReply::ok(stored.toMap()));
  // False does not turn a received purchase back to pending. Its status and its receipt time of 4
  // January stay, rather than today's clock time.
  await(editor.saveTask(false));
  const QJsonObject body = shop.app.transport.lastBody("PUT", "purchases/R")->toObject();
  EXPECT_EQ(body["status"], "received");
  EXPECT_EQ(body["receivedAt"], "2026-01-04T10:00:00.000");
  EXPECT_EQ(body["purchaseNo"], "PO-R");
  EXPECT_EQ(body["taxRate"], 0);
  EXPECT_EQ(body["taxAmount"], 150);
  EXPECT_EQ(body["items"].toArray()[0].toObject()["taxRate"], 5);
}

TEST(PurchaseEditor, AFailedProductLoadOffersRetry) {
  EditorShop shop;
  shop.app.transport.only("GET", "products", FakeReply::noAnswer());
  PurchaseEditorController editor(shop.app.services, std::nullopt);
  editor.start();
  ASSERT_TRUE(spinUntil([&] { return editor.productsFailed(); }));
  // A failed load is kept apart from a shop without stock products, so the screen can offer a
  // retry instead of saying there is nothing to buy.
  EXPECT_FALSE(editor.noStockProducts());
  // The setting is stored as text and must be there before the reload, which decides again which
  // products count as stock.
  DB::configs().put("inventory_enabled_by_default", "true");
  shop.app.transport.only("GET", "products", FakeReply::ok(stockProducts()));
  await(editor.loadProducts());
  EXPECT_FALSE(editor.productsFailed());
  ASSERT_EQ(editor.stockProducts().size(), 2);  // Milk inherits tracking now
  EXPECT_EQ(editor.stockProducts()[1].name, "Milk");
}

// ---- vendors ----

TEST(VendorsSidebar, FieldRules) {
  Shop shop;
  // Gone is inactive, so its name is free to use again, while Acme's is taken.
  shop.app.transport.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Acme", "5551234"),
                                                                    vendorJson("v2", "Gone", "", false)}));
  shop.app.transport.on("POST", "vendors", FakeReply::ok(vendorJson("v9", "x")));
  VendorsSidebarController sidebar(shop.app.services);
  await(sidebar.load());
  // Names are compared trimmed and without case, and a vendor does not clash with itself. The
  // phone may be empty, but if given 6 digits are too few and 7 are enough. An empty error text
  // marks a field that passes.
  const struct {
    const char* name;
    const char* phone;
    bool editAcme;
    const char* nameError;
    const char* phoneError;
  } cases[] = {
      {"  ", "", false, "Please enter vendor name", ""},
      {" acme ", "", false, "Vendor name already exists", ""},
      {"Acme", "", true, "", ""},
      {"gone", " 123456 ", false, "", "Please enter a valid phone number"},
      {"Gone", "1234567", false, "", ""},
  };
  for (const auto& c : cases) {
    if (c.editAcme) sidebar.edit("v1");
    else sidebar.add();
    sidebar.setProperty("name", QString::fromUtf8(c.name));
    sidebar.setProperty("phone", QString::fromUtf8(c.phone));
    // Adding sends POST and editing sends PUT; counting both lets one check serve either kind of
    // case.
    const int before = shop.app.transport.count("POST", "vendors") + shop.app.transport.count("PUT", "vendors/v1");
    shop.app.transport.on("PUT", "vendors/v1", FakeReply::ok(vendorJson("v1", "Acme")));
    await(sidebar.saveTask());
    const int after = shop.app.transport.count("POST", "vendors") + shop.app.transport.count("PUT", "vendors/v1");
    EXPECT_EQ(sidebar.nameError(), QString::fromUtf8(c.nameError)) << c.name;
    EXPECT_EQ(sidebar.phoneError(), QString::fromUtf8(c.phoneError)) << c.name;
    const bool valid = !*c.nameError && !*c.phoneError;
    EXPECT_EQ(after - before, valid ? 1 : 0) << c.name;
    // The form closes on a successful save and stays open on a refused one; the next pass starts
    // it afresh through add() or edit().
    EXPECT_EQ(sidebar.editing(), !valid) << c.name;
  }
  // Texts go as typed; an edit keeps the notes the form does not show.
  const QJsonObject added = shop.app.transport.lastBody("POST", "vendors")->toObject();
  EXPECT_EQ(added["name"], "Gone");
  EXPECT_EQ(added["isActive"], true);
  EXPECT_EQ(shop.app.transport.lastBody("PUT", "vendors/v1")->toObject()["notes"], "keep");
}

TEST(VendorsSidebar, SearchShowsOnlyTheNewestAnswer) {
  Shop shop;
  const QJsonArray all{vendorJson("v1", "alpha", "111"), vendorJson("v2", "Zeta", "", true, "z@shop.test"),
                       vendorJson("v3", "Beta", "222")};
  shop.app.transport.on("GET", "vendors", FakeReply::ok(all));
  VendorsSidebarController sidebar(shop.app.services);
  await(sidebar.load());
  ASSERT_EQ(sidebar.shown().size(), 3);
  EXPECT_EQ(sidebar.shown()[0].name, "Beta");  // character codes: capitals first
  EXPECT_EQ(sidebar.shown()[1].name, "Zeta");
  // Zeta has no phone, so its contact text is the email.
  EXPECT_EQ(sidebar.shown()[1].contact, "z@shop.test");

  // "z" answers late, "z@" answers at once: the list is the one for "z@".
  shop.app.transport.only("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "zed late", "1")}).after(400));
  sidebar.setQuery("z");
  // The request for "z" has its late reply by now, so this changes only what "z@" gets. The answer
  // holds all three vendors; the controller itself narrows them to Zeta, by email.
  shop.app.transport.only("GET", "vendors", FakeReply::ok(all));
  sidebar.setQuery("z@");
  ASSERT_TRUE(spinUntil([&] { return shop.app.transport.pending() == 0; }));
  // Leaves the late answer time to be handled after it arrives, when a wrongly accepted one would
  // put "zed late" in the list.
  spinFor(50);
  ASSERT_EQ(sidebar.shown().size(), 1);
  EXPECT_EQ(sidebar.shown()[0].name, "Zeta");

  // The selection dialog searches name and phone only.
  VendorSelectionController selection(shop.app.services, {Vendor::fromMap(vendorJson("v2", "Zeta", "", true, "z@shop.test")),
                                                          Vendor::fromMap(vendorJson("v3", "Beta", "222"))},
                                      "v3");
  // "z@" occurs only in Zeta's email, so nothing is found; "22" is part of Beta's phone.
  selection.setQuery("z@");
  EXPECT_TRUE(selection.shown().isEmpty());
  selection.setQuery("22");
  ASSERT_EQ(selection.shown().size(), 1);
  EXPECT_EQ(selection.shown()[0].id, "v3");
}

TEST(VendorsSidebar, DeletingAsksThenMarksInactive) {
  Shop shop;
  shop.app.transport.on("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Acme", "5551234")}));
  VendorsSidebarController sidebar(shop.app.services);
  await(sidebar.load());
  Task<void> no = sidebar.removeTask("v1");
  shop.answer("ConfirmDialog", QVariant());
  await(std::move(no));
  EXPECT_EQ(shop.app.transport.count("PUT", "vendors/v1"), 0);

  // Deleting is a PUT of the whole vendor with isActive false, not a DELETE, so the name is still
  // in the body.
  shop.app.transport.on("PUT", "vendors/v1", FakeReply::ok(vendorJson("v1", "Acme", "5551234", false)));
  shop.app.transport.only("GET", "vendors", FakeReply::ok(QJsonArray{vendorJson("v1", "Acme", "5551234", false)}));
  Task<void> yes = sidebar.removeTask("v1");
  shop.answer("ConfirmDialog", true);
  await(std::move(yes));
  const QJsonObject body = shop.app.transport.lastBody("PUT", "vendors/v1")->toObject();
  EXPECT_EQ(body["isActive"], false);
  EXPECT_EQ(body["name"], "Acme");
  // The reloaded list still contains Acme, now inactive; the controller leaves it out, and with
  // nothing else to show the empty text appears.
  EXPECT_TRUE(sidebar.shown().isEmpty());
  EXPECT_EQ(sidebar.emptyText(), "No vendors yet");
  EXPECT_EQ(shop.ui().toastMessage(), "Vendor deleted");
}

}  // namespace purchasing_controllers_tests
