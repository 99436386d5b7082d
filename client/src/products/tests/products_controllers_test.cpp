// The products page, the product editor, the add form and the category form
// against the fake transport: what is asked of the server, what each refusal
// shows, that only the newest list load lands, and that a routine save of
// the editor never sends a stock count back (a sale booked meanwhile stands).
#include <gtest/gtest.h>

#include <QJsonArray>

#include "products/add_product_controller.h"
#include "products/category_form_controller.h"
#include "products/product_editor_controller.h"
#include "products/products_page_controller.h"
#include "fake_transport.h"
#include "service/catalog/product_refusals.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace products_controllers_test {

// Builds one size as the server's JSON. Amounts are whole numbers in hundredths: 1250 is what the
// page and the editor show as 12.50. The stock is optional, and without it the size has no
// "inventory" key, which is not the same as a stock of zero.
QJsonObject sizeJson(const QString& id, const QString& name, qint64 price, qint64 cost, bool isDefault,
                     std::optional<qint64> stock = std::nullopt) {
  // The productId is fixed at "p1", also for sizes placed inside other products such as p2 or a.
  QJsonObject v{{"id", id},      {"licenseId", 1001}, {"productId", "p1"},    {"name", name},
                {"sellingPrice", price}, {"costPrice", cost}, {"wholesalePrice", 0}, {"isActive", true},
                {"isDefault", isDefault}, {"unit", "pc"}};
  if (stock) v["inventory"] = QJsonObject{{"stock", *stock}, {"minStockAlert", 2}};
  return v;
}

// Builds a product with tracked stock, active and without add-ons; a test overrides what it needs
// through extra.
QJsonObject productJson(const QString& id, const QString& name, QJsonArray sizes, QJsonObject extra = {}) {
  // The metadata stock stays at 10 whatever stock the size carries. latte(7) therefore says 10
  // here and 7 in its size's inventory, so a test that expects 7 also shows which of the two
  // figures is read.
  QJsonObject p{{"id", id},
                {"licenseId", 1001},
                {"name", name},
                {"inventoryMode", "track"},
                {"isActive", true},
                {"metadata", QJsonObject{{"stock", 10}, {"minStockAlert", 2}}},
                {"productVariants", sizes},
                {"productAddons", QJsonArray{}},
                {"createdAt", "2026-03-01T10:00:00Z"}};
  // Keys in extra replace the defaults above, as {"isActive", false} turns off the true set there.
  // A nested object is replaced whole, not merged: passing "metadata" would drop both of its
  // default values.
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return p;
}

// The one-size product most tests start from: size v1, price 12.50, cost 4.00. The stock given
// here goes into the size's inventory.
QJsonObject latte(qint64 stock = 10) {
  return productJson("p1", "Latte", {sizeJson("v1", "Default", 1250, 400, true, stock)});
}

// Answers the dialog on top once it is `component`.
void answerDialog(FakeAppServices& app, const QString& component, const QVariant& result) {
  // With no dialog open the index is -1, for which value() gives an empty string, so the wait
  // simply goes on. A timeout leaves this helper but not the test that called it; the message then
  // names the dialogs that are open.
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents().value(app.ui.dialogCount() - 1) == component; }))
      << component.toStdString() << " did not open; open: " << app.ui.dialogComponents().join(",").toStdString();
  app.ui.closeTopDialog(result);
}

// The body of the latest such request as an object. If none was sent the result is an empty
// object, so comparing it with a whole expected body fails the test instead of reading from
// nothing.
QJsonObject lastBody(FakeAppServices& app, const QString& method, const QString& path) {
  const auto body = app.transport.lastBody(method, path);
  return body ? body->toObject() : QJsonObject();
}

// ---- products page ----

class ProductsPageTest : public ::testing::Test {
 protected:
  // The order of these members matters: the page uses the services in app, so it is declared after
  // app and destroyed before it.
  TempAppData data;
  FakeAppServices app;
  ProductsPageController page;
  void SetUp() override {
    // The page is built without services, so they are set here, before a test calls start().
    page.setServices(&app.services);
    app.transport.on("GET", "categories",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 2}},
                                              QJsonObject{{"id", "c2"}, {"name", "Cakes"}, {"productsCount", 1}}}));
  }
  // Loads the page with these products and returns once it is at rest. The load serial alone is
  // not enough: the categories or another reply could still be out and arrive in the middle of the
  // test.
  void startWith(QJsonArray products) {
    app.transport.on("GET", "products", FakeReply::ok(products));
    page.start();
    ASSERT_TRUE(spinUntil([&] { return page.loadSerial() > 0 && app.transport.pending() == 0; }));
  }
  // Row names in the order the model holds them, so comparing the list checks both content and
  // order.
  QStringList names() const {
    QStringList out;
    for (const auto& r : page.rowModel().records()) out << r.name;
    return out;
  }
};

TEST_F(ProductsPageTest, OnlyTheNewestCategoryLoadReplacesTheList) {
  startWith({latte()});
  // Coffee answers slowly, Cakes at once; the person chose Cakes last.
  app.transport.on("GET", "products/category/c1",
                   FakeReply::ok(QJsonArray{productJson("p2", "Mocha", {sizeJson("v2", "Default", 900, 1, true)})})
                       .after(300));
  // Cakes answers without a delay, so its list lands while the Coffee reply is still held for its
  // 300.
  app.transport.on("GET", "products/category/c2",
                   FakeReply::ok(QJsonArray{productJson("p3", "Cheesecake", {sizeJson("v3", "Default", 700, 1, true)})}));
  page.selectCategory("c1");
  // Coffee's list is on its way (the page asks for a category's first screenful before it).
  ASSERT_TRUE(spinUntil([&] { return app.transport.count("GET", "products/category/c1") == 1; }));
  page.selectCategory("c2");
  // Waits for the transport to have nothing pending as well as for loading to end. Cakes alone
  // would end the loading, and the check below would then run before the late Coffee reply had its
  // chance to replace the list.
  ASSERT_TRUE(spinUntil([&] { return app.transport.pending() == 0 && !page.loading(); }));
  EXPECT_EQ(names(), QStringList{"Cheesecake"});
  EXPECT_EQ(page.title(), "Cakes");
  // Still one request for Coffee: it was really overtaken, and it was not asked for a second time.
  EXPECT_EQ(app.transport.count("GET", "products/category/c1"), 1);
}

TEST_F(ProductsPageTest, AFailedLoadShowsTryAgainInsteadOfAnEmptyCatalogue) {
  app.transport.on("GET", "products", FakeReply::error(500, "database locked"));
  page.start();
  // The load serial moves on when a load fails too, so it can be used to wait for the failure
  // itself.
  ASSERT_TRUE(spinUntil([&] { return page.loadSerial() > 0; }));
  EXPECT_FALSE(page.errorText().isEmpty());
  app.transport.only("GET", "products", FakeReply::ok(QJsonArray{latte()}));
  page.retry();
  // The failed load has already taken the serial above 0, so this waits for it to pass 1;
  // otherwise the check could run on the old state.
  ASSERT_TRUE(spinUntil([&] { return page.loadSerial() > 1 && !page.loading(); }));
  EXPECT_TRUE(page.errorText().isEmpty());
  EXPECT_EQ(names(), QStringList{"Latte"});
}

TEST_F(ProductsPageTest, PriceInPlaceIsParsedExactlyAndRefusalsAreShown) {
  startWith({latte()});
  // The typed text is compared as an amount in hundredths: "12.50" is 1250 and counts as
  // unchanged, while "12.51" is 1251 and does not.
  EXPECT_TRUE(page.priceUnchanged("12.50", 1250));
  EXPECT_FALSE(page.priceUnchanged("12.51", 1250));
  // Text that is not an amount is refused, never sent as 0.
  for (const QString bad : {QString("abc"), QString("0"), QString("1.2.3")}) {
    EXPECT_FALSE(await(page.savePriceTask("p1", bad))) << bad.toStdString();
    EXPECT_EQ(app.ui.toastMessage(), "Enter a price above zero");
  }
  // No request went out for the three bad texts. "0" is a readable number but is turned down like
  // the others, because a price has to be above zero.
  EXPECT_EQ(app.transport.count("PUT", "products/variants/v1"), 0);

  app.transport.on("PUT", "products/variants/v1", FakeReply::error(409, "price locked by promotion"));
  EXPECT_FALSE(await(page.savePriceTask("p1", "13")));
  EXPECT_EQ(app.ui.toastMessage(), "price locked by promotion");
  // After the refusal the row still has its old price; the new one is not put in ahead of the
  // server's answer.
  EXPECT_EQ(page.rowModel().records().first().price, 1250);

  app.transport.only("PUT", "products/variants/v1", FakeReply::ok(sizeJson("v1", "Default", 1375, 400, true)));
  EXPECT_TRUE(await(page.savePriceTask("p1", "13.75")));
  // The whole body is compared, so a save in place that also sent the name, cost or stock would
  // fail here. "13.75" goes out as 1375.
  EXPECT_EQ(lastBody(app, "PUT", "products/variants/v1"), (QJsonObject{{"sellingPrice", 1375}}));
  EXPECT_EQ(page.rowModel().records().first().price, 1375);
}

TEST_F(ProductsPageTest, OnBillingSwitchShowsAtOnceAndGoesBackWhenRefused) {
  startWith({latte()});
  app.transport.on("PUT", "products/p1", FakeReply::error(403, "not allowed").after(100));
  // The task is held, not awaited, so the next line looks at the row before the event loop has run
  // and before the delayed refusal can arrive.
  Task<bool> hide = page.setOnBillingTask("p1", false, true);
  EXPECT_TRUE(page.rowModel().records().first().hidden);  // shown at once
  EXPECT_FALSE(await(hide));
  // The 403 has come by now and the row is back to being shown on billing, as the server still has
  // it.
  EXPECT_FALSE(page.rowModel().records().first().hidden);
  EXPECT_EQ(app.ui.toastMessage(), "Could not update Latte");
  EXPECT_EQ(lastBody(app, "PUT", "products/p1"), (QJsonObject{{"isActive", false}}));
}

TEST_F(ProductsPageTest, BulkShowSendsOnlyForChangedProductsAndMoveSkipsTheSameCategory) {
  // Americano and Brownie start hidden; Cortado starts shown and already belongs to c1. That mix
  // gives the bulk switch one product to leave alone, and gives the move a product that is already
  // where it should go.
  QJsonObject a = productJson("a", "Americano", {sizeJson("va", "Default", 500, 1, true)}, {{"isActive", false}});
  QJsonObject b = productJson("b", "Brownie", {sizeJson("vb", "Default", 500, 1, true)}, {{"isActive", false}});
  QJsonObject c = productJson("c", "Cortado", {sizeJson("vc", "Default", 500, 1, true)}, {{"categoryId", "c1"}});
  startWith({a, b, c});
  page.toggleAll(true);
  EXPECT_EQ(page.selectionCount(), 3);
  // Both are true at once because the selection is mixed: two hidden products and one shown.
  EXPECT_TRUE(page.someHidden());
  EXPECT_TRUE(page.someShown());
  // Replies are set up for a and b alone, since no request is expected for c, which is already on
  // billing.
  for (const char* id : {"a", "b"}) app.transport.on("PUT", QString("products/") + id, FakeReply::ok(QJsonObject{}));
  await(page.bulkSetOnBillingTask(true));
  EXPECT_EQ(app.transport.count("PUT", "products/a"), 1);
  EXPECT_EQ(app.transport.count("PUT", "products/b"), 1);
  EXPECT_EQ(app.transport.count("PUT", "products/c"), 0);
  EXPECT_EQ(app.ui.toastMessage(), "Showing 2 products on billing");
  EXPECT_EQ(page.selectionCount(), 3);  // the selection stays

  page.clearSelection();
  page.toggle("c", true);
  // The message below names the category, so the loaded categories must be there to turn c1 into
  // "Coffee".
  ASSERT_TRUE(spinUntil([&] { return !page.loadedCategories().isEmpty(); }));
  // Forgets the loading and the bulk switch above, so that the empty list checked at the end
  // speaks for the move alone.
  app.transport.clearRequests();
  await(page.bulkMoveTask("c1"));
  EXPECT_EQ(app.ui.toastMessage(), "Already in Coffee");
  EXPECT_TRUE(app.transport.requests().isEmpty());
}

TEST_F(ProductsPageTest, BulkDeleteAsksAndKeepsTheSelectionWhenRefused) {
  startWith({latte()});
  page.toggle("p1", true);
  app.transport.on("POST", "products/bulk/delete", FakeReply::error(409, "product has open orders"));
  // The task stops at its confirmation dialog. It has to be started, answered and only then
  // awaited; awaiting it first would wait for an answer nobody gives.
  Task<void> del = page.bulkDeleteTask();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  answerDialog(app, "ConfirmDialog", true);
  await(del);
  EXPECT_EQ(app.ui.toastMessage(), "product has open orders");
  // The selection is kept after the refusal, so the same delete can be tried again without ticking
  // the products anew.
  EXPECT_EQ(page.selectionCount(), 1);
  EXPECT_EQ(lastBody(app, "POST", "products/bulk/delete"), (QJsonObject{{"productIds", QJsonArray{"p1"}}}));
}

// ---- product editor ----

class ProductEditorTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  // Created by open() or by the test itself, because the editor takes its product when it is
  // built. Declared after app, it is destroyed before the services it uses.
  std::unique_ptr<ProductEditorController> editor;
  QJsonArray catalogue;  // every product, for the add-on suggestions and "Copy from…"
  // The page's copy still says 10 in stock; the server, after a sale, says 7.
  void open(QJsonObject onServer = latte(7), QJsonObject listCopy = latte(10)) {
    app.transport.on("GET", "products/p1", FakeReply::ok(onServer));
    app.transport.on("GET", "tax-groups", FakeReply::ok(QJsonArray{}));
    // A test that needs add-on sources fills catalogue before it calls open(); otherwise the
    // editor gets an empty list.
    app.transport.on("GET", "products", FakeReply::ok(catalogue));
    editor = std::make_unique<ProductEditorController>(app.services, QList<POSCategory>{},
                                                       POSProduct::fromJson(listCopy));
    await(editor->startTask());
    // The tests that use open() can take it that the product was reloaded. A failure to load is
    // tested without this helper.
    ASSERT_TRUE(editor->ready());
  }
  void okForWrites() {
    // The reply is the same latte(7) whatever was sent, so what a save did has to be read from the
    // recorded request.
    app.transport.on("PUT", "products/p1", FakeReply::ok(latte(7)));
  }
};

TEST_F(ProductEditorTest, ARenameSendsNoStockSoASaleMeanwhileStands) {
  open();
  EXPECT_EQ(editor->stockText(), "7");  // read from the server as it opens, not the list's copy
  okForWrites();
  editor->setName("Latte Grande");
  EXPECT_TRUE(editor->dirty());
  EXPECT_TRUE(await(editor->saveTask()));
  EXPECT_EQ(app.ui.dialogCount(), 0);  // no stock question
  const QJsonObject body = lastBody(app, "PUT", "products/p1");
  EXPECT_EQ(body.value("name").toString(), "Latte Grande");
  // These checks are for the key being absent, not for its value: a stock of 7 sent back would
  // look harmless here but would undo a sale booked since the editor opened.
  EXPECT_FALSE(body.contains("stock")) << "a routine save must not set the stock count";
  EXPECT_FALSE(body.contains("minStockAlert"));
  EXPECT_FALSE(body.contains("stockReason"));
  // The price does go along on a plain rename. This product has a single price, so it travels with
  // the product and needs no call for the size.
  EXPECT_EQ(body.value("price").toInteger(), 1250);
  EXPECT_EQ(body.value("imageUrl").toString(), "");
  EXPECT_EQ(body.value("taxGroupId").toString(), "");
  EXPECT_EQ(app.transport.count("PUT", "products/variants/v1"), 0);  // one price: no size call
}

TEST_F(ProductEditorTest, AChangedCountGoesWithItsReasonAndCancelSendsNothing) {
  open();
  // The server's count is 7, so 15 is a change and the save has to ask for a reason first.
  editor->setStockText("15");
  Task<bool> cancelled = editor->saveTask();
  // An invalid QVariant stands for a dialog closed without an answer. The save then ends with
  // false before any request is made.
  answerDialog(app, "StockAdjustDialog", QVariant());
  EXPECT_FALSE(await(cancelled));
  EXPECT_EQ(app.transport.count("PUT", "products/p1"), 0);

  // The draft still holds 15 after the cancel, so saving again opens the same question.
  okForWrites();
  Task<bool> saved = editor->saveTask();
  answerDialog(app, "StockAdjustDialog",
               QVariantMap{{"stock", 15}, {"reason", "received"}, {"note", "  delivery 42 "}});
  EXPECT_TRUE(await(saved));
  const QJsonObject body = lastBody(app, "PUT", "products/p1");
  EXPECT_EQ(body.value("stock").toInteger(), 15);
  EXPECT_EQ(body.value("stockReason").toString(), "received");
  // The spaces around the typed note are trimmed off before it is sent.
  EXPECT_EQ(body.value("stockNote").toString(), "delivery 42");
  // The alert level was not touched, so it stays out even though the stock count is sent.
  EXPECT_FALSE(body.contains("minStockAlert"));
}

TEST_F(ProductEditorTest, APresetAndAnAddOnBecomeSizeAndAddOnCallsInOrder) {
  open();
  okForWrites();
  // "Half" takes over the existing size v1 and "Full" becomes a new row without a price. That is
  // why the first save is refused and, later, one size is changed and one is created.
  editor->applyPreset({"Half", "Full"});
  ASSERT_TRUE(editor->sizesMode());
  // The cast is unchecked, so the row type named here must be the one the model really holds. The
  // list is a copy: later edits do not show in it, but the row ids can still be used.
  const auto rows = static_cast<RecordListModel<SizeDraftRow>*>(editor->sizes())->records();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].price, "12.50");  // the base row keeps the one price, as its field starts
  // Saving before "Full" has a price is refused on the row itself.
  EXPECT_FALSE(await(editor->saveTask()));
  EXPECT_EQ(app.ui.toastMessage(), "Check the highlighted fields");
  EXPECT_EQ(app.transport.count("PUT", "products/p1"), 0);

  editor->setSizeField(rows[1].id, "price", "16");
  editor->addAddon("Extra shot", 150);
  app.transport.on("PUT", "products/variants/v1", FakeReply::ok(QJsonObject{}));
  app.transport.on("POST", "products/p1/variants", FakeReply::ok(sizeJson("v9", "Full", 1600, 0, false)));
  app.transport.on("POST", "products/p1/addons", FakeReply::ok(QJsonObject{{"id", "a1"}}));
  EXPECT_TRUE(await(editor->saveTask()));
  // The refused save sent no writes, so the writes recorded here all come from the second save.
  // Reads are left out because the editor makes its own while opening.
  QStringList calls;
  for (const auto& r : app.transport.requests())
    if (r.method != "GET") calls << r.method + " " + r.path;
  EXPECT_EQ(calls, (QStringList{"PUT products/p1", "PUT products/variants/v1", "POST products/p1/variants",
                                "POST products/p1/addons"}));
  // The base row's price is still 12.50, so only its new name is sent.
  EXPECT_EQ(lastBody(app, "PUT", "products/variants/v1"), (QJsonObject{{"name", "Half"}}));
  const QJsonObject added = lastBody(app, "POST", "products/p1/variants");
  EXPECT_EQ(added.value("name").toString(), "Full");
  EXPECT_EQ(added.value("sellingPrice").toInteger(), 1600);
  EXPECT_FALSE(added.value("isDefault").toBool());
  EXPECT_EQ(lastBody(app, "POST", "products/p1/addons"),
            (QJsonObject{{"name", "Extra shot"}, {"price", 150}, {"isActive", true}, {"displayOrder", 0}}));
  EXPECT_EQ(app.ui.toastMessage(), "Saved Latte");
}

TEST_F(ProductEditorTest, RefusalsOfTheProductAndOfASizeAreReported) {
  open();
  editor->setName("Flat white");
  // The server's refusal gives its reason (in the server's own words); no answer gives none.
  struct Refusal {
    FakeReply reply;
    QString said;
  };
  // Three answers and what the person reads for each: a refusal with a known code shows the
  // server's words alone, one without a code gets "Could not save the product: " in front, and no
  // answer at all leaves just the plain sentence.
  const Refusal refusals[] = {
      // A code another product holds: the server's words alone, known by the refusal's code.
      {FakeReply::error(409, QString::fromStdString(pos::service::product_refusals::BarcodeTaken("555", "Brownie")),
                        pos::service::product_refusals::kBarcodeTakenCode),
       QString::fromStdString(pos::service::product_refusals::BarcodeTaken("555", "Brownie"))},
      {FakeReply::error(409, pos::service::product_refusals::kNameTakenInCategory),
       QStringLiteral("Could not save the product: ") + pos::service::product_refusals::kNameTakenInCategory},
      {FakeReply::noAnswer(), "Could not save the product"},
  };
  for (const Refusal& r : refusals) {
    app.transport.only("PUT", "products/p1", r.reply);
    EXPECT_FALSE(await(editor->saveTask()));
    EXPECT_EQ(app.ui.toastMessage(), r.said);
    EXPECT_TRUE(app.ui.toastIsError());
    EXPECT_TRUE(editor->dirty());  // the edits stay
    // Saving must be over after each refusal, since the next turn of the loop saves the same draft
    // again.
    EXPECT_FALSE(editor->saving());
  }

  app.transport.only("PUT", "products/p1", FakeReply::ok(latte(7)));
  editor->addOwnSizes();
  const auto rows = static_cast<RecordListModel<SizeDraftRow>*>(editor->sizes())->records();
  editor->setSizeField(rows[1].id, "name", "Large");
  editor->setSizeField(rows[1].id, "price", "15");
  // The product itself is accepted this time and the new size is refused. The save is therefore
  // half done: it returns false, and the message counts the one call that failed.
  app.transport.on("POST", "products/p1/variants", FakeReply::error(422, "barcode taken"));
  EXPECT_FALSE(await(editor->saveTask()));
  EXPECT_EQ(app.ui.toastMessage(), "Saved, but 1 change did not go through");
}

TEST_F(ProductEditorTest, AProductThatCannotBeReloadedIsNotEditable) {
  app.transport.on("GET", "products/p1", FakeReply::noAnswer());
  // Built by hand because open() insists on a ready editor. The list's copy is passed in as usual,
  // yet it is not used in place of the product that could not be read.
  editor = std::make_unique<ProductEditorController>(app.services, QList<POSCategory>{}, POSProduct::fromJson(latte()));
  await(editor->startTask());
  EXPECT_FALSE(editor->ready());
  EXPECT_FALSE(editor->loadError().isEmpty());
  EXPECT_FALSE(editor->canSave());
}

TEST_F(ProductEditorTest, TypingAChangeBackShowsNoChangesAndDiscardAsks) {
  open();
  editor->setName("Latte!");
  EXPECT_TRUE(editor->dirty());
  editor->setName("Latte");
  // Dirty is judged by comparing the draft with what was loaded, not by whether a field was ever
  // touched.
  EXPECT_FALSE(editor->dirty());
  editor->setName("Latte!");
  Task<bool> ask = editor->confirmDiscard();
  answerDialog(app, "ConfirmDialog", QVariant());  // "Keep editing"
  EXPECT_FALSE(await(ask));
  EXPECT_EQ(editor->name(), "Latte!");  // the draft stays
}

TEST_F(ProductEditorTest, CopyFromOffersOtherProductsWithAddOnsAndSkipsNamesOnTheRows) {
  // A product with the given add-ons, which replace the empty list productJson starts with.
  const auto with = [](const QString& id, const QString& name, QJsonArray addons) {
    return productJson(id, name, {sizeJson(id + "v", "Default", 500, 0, true)}, {{"productAddons", addons}});
  };
  // Latte is the product being edited and Tea has no add-ons, so Mocha is the one source left. Its
  // four add-ons cover a name already on the rows, an unreadable price, a price given as text
  // under a repeated name, and a blank name.
  catalogue = {with("p1", "Latte", {QJsonObject{{"id", "a0"}, {"name", "Vanilla"}, {"price", 100}}}),
               with("p2", "Mocha",
                    {QJsonObject{{"name", "Extra Shot"}, {"price", 150}},
                     QJsonObject{{"name", " Oat milk "}, {"price", "a lot"}},
                     QJsonObject{{"name", "Oat milk"}, {"price", "75"}},
                     QJsonObject{{"name", "  "}, {"price", 50}}}),
               with("p3", "Tea", {})};
  open();
  // The catalogue can arrive after the editor is ready, so the sources are waited for.
  ASSERT_TRUE(spinUntil([&] { return !editor->copySources("").isEmpty(); }));
  // The product being edited and a product without add-ons are not offered.
  const QVariantList all = editor->copySources("");
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].toMap().value("name").toString(), "Mocha");
  // Names are trimmed and the blank one is left out, while the repeated "Oat milk" is listed
  // twice.
  EXPECT_EQ(all[0].toMap().value("addons").toString(), "Extra Shot, Oat milk, Oat milk");
  // The search ignores case and outer spaces: " MOC " finds Mocha.
  EXPECT_EQ(editor->copySources(" MOC ").size(), 1);
  EXPECT_TRUE(editor->copySources("zzz").isEmpty());

  editor->addAddon();
  // Reads the rows afresh at each call, because copying add-ons changes them.
  const auto rows = [&] { return static_cast<RecordListModel<AddonDraftRow>*>(editor->addons())->records(); };
  // Differs from the source's "Extra Shot" in case and in a trailing space, and still counts as
  // the same name, so that add-on is not copied over this row.
  editor->setAddonField(rows()[0].id, "name", "extra shot ");
  editor->copyAddonsFrom(all[0].toMap().value("key").toString());
  QStringList seen;
  for (const auto& r : rows()) seen << r.name + "|" + r.price;
  // One name twice in the source is copied twice; an unreadable price makes a free add-on.
  EXPECT_EQ(seen, (QStringList{"extra shot |", "Oat milk|", "Oat milk|0.75"}));
  EXPECT_TRUE(editor->dirty());
}

// ---- add product form ----

class AddProductTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
};

TEST_F(AddProductTest, ActiveOffIsStoredAsInactive) {
  AddProductController form(app.services, {}, QString("c1"), "inherit");
  // Fields are set by property name, as QML does. QObject::setProperty accepts an unknown name as
  // a new dynamic property, so a misspelt name here would leave the real field unchanged.
  form.setProperty("name", "  Iced tea ");
  form.setProperty("sellingPrice", "8.5");
  form.setProperty("active", false);
  app.transport.on("POST", "products", FakeReply::ok(productJson("n1", "Iced tea", {sizeJson("vn", "Default", 850, 0, true)})));
  // Storing an inactive product takes two calls: the POST creates it, then a PUT to the id from
  // that reply (n1) turns it off.
  app.transport.on("PUT", "products/n1", FakeReply::ok(productJson("n1", "Iced tea", {}, {{"isActive", false}})));
  EXPECT_TRUE(await(form.submitTask()));
  const QJsonObject body = lastBody(app, "POST", "products");
  EXPECT_EQ(body.value("name").toString(), "Iced tea");
  EXPECT_EQ(body.value("categoryId").toString(), "c1");
  // "8.5" is read as 8.50 and sent as 850. The cost and stock fields were left alone and go out as
  // 0.
  EXPECT_EQ(body.value("price").toInteger(), 850);
  EXPECT_EQ(body.value("costPrice").toInteger(), 0);
  EXPECT_EQ(body.value("stock").toInteger(), 0);
  EXPECT_EQ(lastBody(app, "PUT", "products/n1"), (QJsonObject{{"isActive", false}}));
  ASSERT_TRUE(form.created());
  // The create reply says active, so the product handed on must reflect the second call as well.
  EXPECT_FALSE(form.createdProduct()->isActive);
}

TEST_F(AddProductTest, BadFieldsSendNothingAndARefusalKeepsTheForm) {
  AddProductController form(app.services, {}, std::nullopt, "inherit");
  form.setProperty("name", "Scone");
  form.setProperty("sellingPrice", "abc");
  form.setProperty("imageUrl", "http://pictures.example/scone.png");
  // Both bad fields are reported from one attempt, so the person does not discover them one by
  // one.
  EXPECT_FALSE(await(form.submitTask()));
  EXPECT_EQ(form.priceError(), "Enter a valid selling price");
  EXPECT_EQ(form.imageError(), "Enter a full link starting with https://");
  EXPECT_EQ(app.transport.count("POST", "products"), 0);

  form.setProperty("sellingPrice", "4");
  form.setProperty("imageUrl", "");
  app.transport.on("POST", "products", FakeReply::error(409, "product already exists in this category"));
  bool finished = false;
  QObject::connect(&form, &AddProductController::finished, [&] { finished = true; });
  EXPECT_FALSE(await(form.submitTask()));
  EXPECT_EQ(app.ui.toastMessage(), "product already exists in this category");
  // The finished signal is not sent on a refusal, and the typed name is still there for another
  // try.
  EXPECT_FALSE(finished);
  EXPECT_FALSE(form.created());
  EXPECT_EQ(form.property("name").toString(), "Scone");
}

// ---- category form ----

TEST(CategoryForm, ClosesOnlyWhenTheServerConfirms) {
  TempAppData data;
  FakeAppServices app;
  // The printer and display order are set here and never edited in the form, to show that a save
  // sends them back unchanged.
  POSCategory cakes = POSCategory::fromJson(
      QJsonObject{{"id", "c2"}, {"name", "Cakes"}, {"printer", "kitchen"}, {"displayOrder", 4}, {"isActive", true}});
  CategoryFormController form(app.services, cakes);
  bool finished = false;
  QObject::connect(&form, &CategoryFormController::finished, [&] { finished = true; });
  form.setProperty("name", "");
  // No reply is set up yet for this category: an empty name is stopped in the form, with the
  // message on the field.
  EXPECT_FALSE(await(form.submitTask()));
  EXPECT_EQ(form.nameError(), "Please enter a name");
  form.setProperty("name", "Coffee");
  form.setProperty("imageUrl", "  https://cdn.example/c.png ");
  app.transport.on("PUT", "categories/c2", FakeReply::error(409, "category name already exists"));
  EXPECT_FALSE(await(form.submitTask()));
  EXPECT_EQ(form.errorText(), "category name already exists");
  EXPECT_FALSE(finished);
  EXPECT_FALSE(form.saved());

  app.transport.only("PUT", "categories/c2", FakeReply::ok(QJsonObject{{"id", "c2"}, {"name", "Coffee"}}));
  EXPECT_TRUE(await(form.submitTask()));
  EXPECT_TRUE(finished);
  // The finished signal has come after the confirmed save. The body has the link without its outer
  // spaces.
  const QJsonObject body = lastBody(app, "PUT", "categories/c2");
  EXPECT_EQ(body.value("name").toString(), "Coffee");
  EXPECT_EQ(body.value("imageUrl").toString(), "https://cdn.example/c.png");
  EXPECT_EQ(body.value("printer").toString(), "kitchen");  // kept as it was
  EXPECT_EQ(body.value("displayOrder").toInteger(), 4);

  // A second form on the same category, so the delete starts without the state left by the save.
  CategoryFormController removing(app.services, cakes);
  app.transport.on("DELETE", "categories/c2", FakeReply::error(500, "database is locked"));
  Task<bool> del = removing.removeTask();
  // The delete asks first and goes to the server once confirmed. The refusal is shown in the form,
  // which does not report the category as deleted.
  answerDialog(app, "ConfirmDialog", true);
  EXPECT_FALSE(await(del));
  EXPECT_EQ(removing.errorText(), "database is locked");
  EXPECT_FALSE(removing.deleted());
}

}  // namespace products_controllers_test
