// The bulk actions dialog and the product import dialog against the fake
// transport: what each action sends, what each refusal shows, that an in-place
// edit sends only the field that changed (never a stock count it loaded), and
// that an import with failed rows stays open with each row's reason.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "products/bulk_actions_controller.h"
#include "products/product_import_controller.h"
#include "service/catalog/product_refusals.h"
#include "services/file_picker.h"
#include "fake_transport.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace bulk_import_controllers_test {

// Builds a product the way the server answers it. `extra` may set stock, alert, categoryId, mode
// and barcode; left out, they are 10, 2, "c1", "track" and empty. The metadata stock is fixed at
// 99, unlike the size's own count, so a test can tell which of the two was read.
QJsonObject product(const QString& id, const QString& name, QJsonObject extra = {}) {
  QJsonObject size{{"id", "v-" + id}, {"licenseId", 1001},   {"productId", id}, {"name", "Default"},
                   {"sellingPrice", 500}, {"costPrice", 200}, {"isActive", true}, {"isDefault", true},
                   {"unit", "pc"},         {"inventory", QJsonObject{{"stock", extra.value("stock").toInt(10)},
                                                                     {"minStockAlert", extra.value("alert").toInt(2)}}}};
  QJsonObject p{{"id", id},
                {"licenseId", 1001},
                {"name", name},
                {"categoryId", extra.value("categoryId").toString("c1")},
                {"inventoryMode", extra.value("mode").toString("track")},
                {"isActive", true},
                {"metadata", QJsonObject{{"stock", 99}, {"barcode", extra.value("barcode").toString()}}},
                {"productVariants", QJsonArray{size}},
                {"productAddons", QJsonArray{}}};
  return p;
}

// Gives an empty object when no such request was sent, so a comparison with an expected body fails
// instead of reading a missing value.
QJsonObject lastBody(FakeAppServices& app, const QString& method, const QString& path) {
  const auto body = app.transport.lastBody(method, path);
  return body ? body->toObject() : QJsonObject();
}

// Waits until the topmost dialog is `component`, then closes it with `result`, which the waiting
// task receives. A failed ASSERT leaves this helper but not the test that called it.
void answerDialog(FakeAppServices& app, const QString& component, const QVariant& result) {
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogComponents().value(app.ui.dialogCount() - 1) == component; }))
      << component.toStdString() << " did not open";
  app.ui.closeTopDialog(result);
}

// ---- bulk actions ----

class BulkActionsTest : public ::testing::Test {
 protected:
  // The order of these members matters: they are destroyed from the last to the first, so the
  // controller goes before the services it was built with, and those before the data folder.
  TempAppData data;
  FakeAppServices app;
  std::unique_ptr<BulkActionsController> bulk;
  void SetUp() override {
    app.transport.on("GET", "categories",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Coffee"}},
                                              QJsonObject{{"id", "c2"}, {"name", "Cakes"}}}));
  }
  // Registers the product list before start(), which asks for it, and returns once the load has
  // ended. The products are an argument because tests need different lists, while the categories
  // come from SetUp.
  void openWith(QJsonArray products) {
    app.transport.on("GET", "products", FakeReply::ok(products));
    bulk = std::make_unique<BulkActionsController>(app.services);
    bulk->start();
    ASSERT_TRUE(spinUntil([&] { return !bulk->loading(); }));
  }
  QStringList names() const {
    QStringList out;
    for (const auto& r : bulk->rowModel().records()) out << r.name;
    return out;
  }
  const BulkProductRow* row(const QString& id) const { return bulk->rowModel().findById(id); }
  // Counts the notices shown since `serial` was read, so a test can tell one notice from none or
  // from two.
  int toastSince(int serial) const { return app.ui.toastSerial() - serial; }
  // Holds a product for each stock state: p1 and p5 are in stock with 10, p2 is low with 1 against
  // an alert at 2, p3 is out, and p4 keeps no stock. p2 and p3 have no barcode, and p4 has one
  // with a non-ASCII letter.
  QJsonArray catalogue() {
    return {product("p1", "Latte", {{"barcode", "111"}}),
            product("p2", "Mocha", {{"stock", 1}, {"alert", 2}}),
            product("p3", "Cheesecake", {{"categoryId", "c2"}, {"stock", 0}}),
            product("p4", "Crois\u00E9", {{"barcode", "4\u00E9"}, {"mode", "ignore"}}),
            product("p5", "Brownie", {{"categoryId", "c2"}, {"barcode", "555"}})};
  }
};

TEST_F(BulkActionsTest, FiltersNarrowTheGridAndInvalidBarcodesCannotBeSelected) {
  openWith(catalogue());
  EXPECT_EQ(names(), (QStringList{"Latte", "Mocha", "Cheesecake", "Crois\u00E9", "Brownie"}));
  // Only p4 is left out of the selectable ones: a missing barcode, as on p2 and p3, does not stop
  // a product from being selected, but an invalid one does.
  EXPECT_EQ(bulk->summaryText(), "5 products \u00B7 4 selectable");
  EXPECT_EQ(row("p4")->barcodeText, "Invalid barcode");
  EXPECT_FALSE(row("p4")->selectable);
  EXPECT_EQ(row("p2")->barcodeText, "No barcode");
  EXPECT_EQ(row("p1")->barcodeText, "111");
  // The live stock record is what the grid shows, not the metadata copy (99).
  EXPECT_EQ(row("p1")->quantity, 10);
  // Selecting a row that is not selectable is ignored, so the count stays at 0.
  bulk->toggle("p4", true);
  EXPECT_EQ(bulk->selectionCount(), 0);

  struct Case {
    int stock;
    QStringList shown;
  };
  // The filter is set by its number. The four cases together show each of the five products
  // exactly once; 0, set after the loop, shows the whole list again.
  const Case cases[] = {{1, {"Latte", "Brownie"}},  // in stock
                        {2, {"Mocha"}},             // low: 1 left, alert at 2
                        {3, {"Cheesecake"}},        // out
                        {4, {"Crois\u00E9"}}};      // untracked
  for (const Case& c : cases) {
    bulk->setStockFilter(c.stock);
    EXPECT_EQ(names(), c.shown) << c.stock;
  }
  bulk->setStockFilter(0);
  EXPECT_EQ(row("p3")->stockLabel, "Out of stock");
  EXPECT_EQ(row("p2")->stockLabel, "Low stock");
  EXPECT_EQ(row("p4")->stockLabel, "Untracked");

  bulk->setCategoryFilter("c2");
  EXPECT_EQ(names(), (QStringList{"Cheesecake", "Brownie"}));
  bulk->setCategoryFilter("");
  // The search waits for the typing to pause, then matches names and barcodes.
  bulk->setSearchText("55");
  // Right after the text is set the grid still holds its five rows, which proves the delay. Then
  // "55" leaves one row, since 555 contains it and 111 does not.
  EXPECT_EQ(names().size(), 5);
  ASSERT_TRUE(spinUntil([&] { return names().size() == 1; }));
  EXPECT_EQ(names(), QStringList{"Brownie"});
}

TEST_F(BulkActionsTest, HeaderBoxActsOnTheVisibleRowsOnlyAndSelectionOutlivesFilters) {
  openWith(catalogue());
  bulk->toggle("p1", true);
  bulk->setCategoryFilter("c2");
  // The state looks at the visible rows alone: Latte is selected but filtered out, so Cheesecake
  // and Brownie give 0. The values are 0 for none, 1 for some and 2 for all.
  EXPECT_EQ(bulk->headerCheckState(), 0);
  bulk->toggle("p3", true);
  EXPECT_EQ(bulk->headerCheckState(), 1);
  // From a partly selected grid the header box selects the rest: Brownie joins Cheesecake, and
  // with the hidden Latte that makes 3.
  bulk->toggleAllVisible();
  EXPECT_EQ(bulk->headerCheckState(), 2);
  EXPECT_EQ(bulk->selectionCount(), 3);  // Latte, hidden by the filter, stays selected
  // With every visible row selected the same call clears them, and just those: 3 becomes 1, the
  // hidden Latte.
  bulk->toggleAllVisible();
  EXPECT_EQ(bulk->selectionCount(), 1);
  bulk->setCategoryFilter("");
  EXPECT_TRUE(row("p1")->selected);
}

TEST_F(BulkActionsTest, StockTrackingSendsOnlyProductsThatChangeAndKeepsModesOnRefusal) {
  openWith(catalogue());
  bulk->toggle("p1", true);
  bulk->toggle("p2", true);
  int serial = app.ui.toastSerial();
  // Both products are in "track" mode already, so the request would change nothing: the task shows
  // one notice and sends no request.
  await(bulk->setStockTrackingTask("track"));
  EXPECT_EQ(app.ui.toastMessage(), "Selected products already use this setting");
  EXPECT_EQ(toastSince(serial), 1);
  EXPECT_EQ(app.transport.count("POST", "products/bulk/inventory-mode"), 0);

  app.transport.on("POST", "products/bulk/inventory-mode",
                   FakeReply::error(400, "select between 1 and 10000 products"));
  await(bulk->setStockTrackingTask("ignore"));
  EXPECT_EQ(app.ui.toastMessage(), "Stock tracking was not changed: select between 1 and 10000 products");
  // The new mode reaches the rows only after the server accepts it, so the refused change leaves
  // the label as it was.
  EXPECT_EQ(row("p1")->stockLabel, "In stock");
  EXPECT_FALSE(bulk->busy());

  bulk->setStockFilter(1);  // in stock: Latte and Brownie
  // The selection is now p1, p2 and p5. Mocha is low on stock and so hidden by this filter, yet it
  // must still be part of the request below.
  bulk->toggle("p5", true);
  // Takes the place of the refusal registered above, so the next attempt succeeds.
  app.transport.only("POST", "products/bulk/inventory-mode", FakeReply::ok(QJsonObject{{"updated", 3}}));
  await(bulk->setStockTrackingTask("ignore"));
  // The array comparison depends on order, so the ids must be sent as p1, p2, p5 and not in
  // whatever order a set would give them.
  EXPECT_EQ(lastBody(app, "POST", "products/bulk/inventory-mode"),
            (QJsonObject{{"productIds", QJsonArray{"p1", "p2", "p5"}}, {"inventoryMode", "ignore"}}));
  EXPECT_EQ(app.ui.toastMessage(), "Stock tracking updated for 3 products");
  // Rows stay where they are until the filters run again.
  EXPECT_EQ(names(), (QStringList{"Latte", "Brownie"}));
  EXPECT_EQ(row("p1")->stockLabel, "Untracked");
  EXPECT_EQ(bulk->selectionCount(), 3);
}

TEST_F(BulkActionsTest, DeleteAsksFirstAndRemovesOnlyWhatTheServerDeleted) {
  openWith(catalogue());
  bulk->toggle("p1", true);
  bulk->toggle("p3", true);
  // Cancelled: nothing sent.
  Task<void> cancelled = bulk->deleteSelectedTask();
  // An invalid QVariant is what a dismissed dialog answers. The task is started first and awaited
  // after the answer: awaiting it at once would hang, because it waits for a dialog that nothing
  // would close.
  answerDialog(app, "ConfirmDialog", QVariant());
  await(std::move(cancelled));
  EXPECT_EQ(app.transport.count("POST", "products/bulk/delete"), 0);

  app.transport.on("POST", "products/bulk/delete", FakeReply::error(400, "select between 1 and 10000 products"));
  Task<void> refused = bulk->deleteSelectedTask();
  answerDialog(app, "ConfirmDialog", true);
  await(std::move(refused));
  EXPECT_EQ(app.ui.toastMessage(), "Products were not deleted: select between 1 and 10000 products");
  // The refusal keeps all five rows; they leave the grid only on a successful answer.
  EXPECT_EQ(names().size(), 5);

  app.transport.only("POST", "products/bulk/delete", FakeReply::ok(QJsonObject{{"deleted", 2}}));
  Task<void> deleted = bulk->deleteSelectedTask();
  // The dialog must be open before its properties can be read. It is the sole one on the stack,
  // hence index 0.
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  const QVariantMap asked = app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap();
  EXPECT_EQ(asked.value("title").toString(), "Delete 2 products?");
  answerDialog(app, "ConfirmDialog", true);
  await(std::move(deleted));
  // The body names the two selected products and nothing else, and an accepted delete empties the
  // selection as well.
  EXPECT_EQ(lastBody(app, "POST", "products/bulk/delete"), (QJsonObject{{"productIds", QJsonArray{"p1", "p3"}}}));
  EXPECT_EQ(app.ui.toastMessage(), "2 products deleted");
  EXPECT_EQ(names(), (QStringList{"Mocha", "Crois\u00E9", "Brownie"}));
  EXPECT_EQ(bulk->selectionCount(), 0);
  EXPECT_EQ(bulk->summaryText(), "3 products \u00B7 2 selectable");
}

TEST_F(BulkActionsTest, DeleteWithoutPermissionIsRefusedBeforeAsking) {
  // Signs in before the controller is made, with a role that may update products but not delete
  // them.
  signIn(app, staffWith({"products.update"}, {"products.delete"}));
  openWith(catalogue());
  EXPECT_FALSE(bulk->canDelete());
  bulk->toggle("p1", true);
  // Awaited directly, with no dialog answered: if the task asked for confirmation first, this
  // would not come back.
  await(bulk->deleteSelectedTask());
  EXPECT_EQ(app.ui.toastMessage(), "You do not have permission to delete products");
  EXPECT_EQ(app.ui.toastKind(), NoticeKind::Error);
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST_F(BulkActionsTest, AnInPlaceEditSendsOnlyTheFieldThatChanged) {
  openWith(catalogue());
  // The replies carry the name "ignored" on purpose. The checks at the end expect "Flat White", so
  // the row must take the edit that was sent and not the product in the answer.
  app.transport.on("PUT", "products/p1", FakeReply::ok(product("p1", "ignored")));
  app.transport.on("PUT", "products/p2", FakeReply::ok(product("p2", "ignored")));
  struct Case {
    const char* what;
    QString id;
    BulkActionsController::Edit edit;
    QJsonObject body;
    QString notice;
  };
  // Each edit fills one optional field and leaves the others unset, which means unchanged. An
  // empty barcode is set, so it counts as a change that removes the code.
  BulkActionsController::Edit name, category, barcode, cleared;
  name.name = "Flat White";
  category.categoryId = "c2";
  barcode.barcode = "777";
  cleared.barcode = "";
  const Case cases[] = {
      {"name", "p1", name, {{"name", "Flat White"}}, "Name updated \u00B7 Flat White"},
      {"category", "p1", category, {{"categoryId", "c2"}}, "Category updated \u00B7 Flat White"},
      // The metadata goes as the product reads it (its copy of the default size's figures, which
      // the server stores as text and never books as stock): no top-level stock travels.
      {"barcode", "p2", barcode,
       {{"barcode", "777"}, {"metadata", QJsonObject{{"stock", 1}, {"minStockAlert", 2}, {"barcode", "777"}}}},
       "Barcode updated \u00B7 Mocha"},
      {"cleared barcode", "p2", cleared,
       {{"barcode", ""}, {"metadata", QJsonObject{{"stock", 1}, {"minStockAlert", 2}, {"barcode", ""}}}},
       "Barcode updated \u00B7 Mocha"},
  };
  // The cases build on each other: the category notice says "Flat White" because the first case
  // renamed p1, and the last case removes the barcode that the one before it gave p2.
  for (const Case& c : cases) {
    EXPECT_TRUE(await(bulk->saveProduct(c.id, c.edit))) << c.what;
    const QJsonObject sent = lastBody(app, "PUT", "products/" + c.id);
    EXPECT_EQ(sent, c.body) << c.what << ": " << QJsonDocument(sent).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(app.ui.toastMessage(), c.notice) << c.what;
  }
  EXPECT_EQ(row("p1")->name, "Flat White");
  EXPECT_EQ(row("p1")->categoryName, "Cakes");
  // With its barcode removed, p2 is back to "No barcode" and can still be selected.
  EXPECT_EQ(row("p2")->barcodeText, "No barcode");
  EXPECT_TRUE(row("p2")->selectable);
}

TEST_F(BulkActionsTest, EditsThatCannotBeSavedAreRefusedBeforeSending) {
  openWith(catalogue());
  struct Case {
    const char* what;
    QString id;
    std::optional<QString> name;
    std::optional<QString> barcode;
    QString refusal;
  };
  const Case cases[] = {
      {"blank name", "p1", QString(""), std::nullopt, "Product name cannot be empty"},
      {"non-ASCII barcode", "p1", std::nullopt, QString("12\u00E9"), "Barcode contains unsupported characters"},
      {"too long a barcode", "p1", std::nullopt, QString(1001, '7'), "Barcode contains unsupported characters"},
  };
  // An unset optional is copied as unset, so each case tries one bad field and its refusal can
  // come from that field alone.
  for (const Case& c : cases) {
    BulkActionsController::Edit e;
    e.name = c.name;
    e.barcode = c.barcode;
    EXPECT_FALSE(await(bulk->saveProduct(c.id, e))) << c.what;
    EXPECT_EQ(app.ui.toastMessage(), c.refusal) << c.what;
    EXPECT_TRUE(app.ui.toastIsError()) << c.what;
  }
  // The refusals come from the controller itself: no PUT left for either product.
  EXPECT_EQ(app.transport.count("PUT", "products/p1") + app.transport.count("PUT", "products/p2"), 0);

  // A refusal of the server leaves the local product as it was.
  app.transport.on("PUT", "products/p1", FakeReply::error(400, "name is too long"));
  BulkActionsController::Edit rename;
  rename.name = "Latte Grande";
  EXPECT_FALSE(await(bulk->saveProduct("p1", rename)));
  // An ordinary refusal is told in the controller's own words with the name the product still has;
  // neither the server's text nor the rejected name appears.
  EXPECT_EQ(app.ui.toastMessage(), "Could not save Latte");
  EXPECT_EQ(row("p1")->name, "Latte");

  // Another product's code is the server's to refuse: its words, which name the holder, are
  // the notice, and the local product keeps its code.
  const QString taken = QString::fromStdString(pos::service::product_refusals::BarcodeTaken("555", "Brownie"));
  // The text and the code come from the service's own header, so this test follows a change of
  // wording there. The code sets this refusal apart from the ordinary one above, whose words are
  // not shown.
  app.transport.only("PUT", "products/p2",
                     FakeReply::error(409, taken, pos::service::product_refusals::kBarcodeTakenCode));
  BulkActionsController::Edit recoded;
  recoded.barcode = "555";
  EXPECT_FALSE(await(bulk->saveProduct("p2", recoded)));
  EXPECT_EQ(app.ui.toastMessage(), taken);
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(row("p2")->barcodeText, "No barcode");

  // A valid barcode for the product whose barcode was invalid makes it selectable, not selected.
  app.transport.on("PUT", "products/p4", FakeReply::ok(product("p4", "x")));
  // The row must be judged again after the save: "4444" is plain ASCII, unlike the code p4 was
  // loaded with.
  BulkActionsController::Edit fixed;
  fixed.barcode = "4444";
  EXPECT_TRUE(await(bulk->saveProduct("p4", fixed)));
  EXPECT_TRUE(row("p4")->selectable);
  EXPECT_FALSE(row("p4")->selected);
}

TEST_F(BulkActionsTest, AStockCountGoesThroughTheAdjustDialogWithItsReason) {
  openWith(catalogue());
  // The grid is put into edit mode first, and the ASSERT stops the test here if that did not work.
  bulk->setBulkEdit(true);
  ASSERT_TRUE(bulk->editing());
  // Cancelled: nothing sent.
  Task<void> cancelled = bulk->adjustStockTask("p1");
  answerDialog(app, "StockAdjustDialog", QVariant());
  await(std::move(cancelled));
  EXPECT_EQ(app.transport.count("PUT", "products/p1"), 0);

  app.transport.on("PUT", "products/p1", FakeReply::ok(product("p1", "Latte")));
  struct Case {
    QString note;
    QJsonObject body;
  };
  // A note of spaces alone is left out of the request entirely; any other is sent with the spaces
  // around it cut off.
  const Case cases[] = {
      {"  ", {{"stock", 4}, {"stockReason", "damaged"}}},
      {" dropped a tray ", {{"stock", 4}, {"stockReason", "damaged"}, {"stockNote", "dropped a tray"}}},
  };
  for (const Case& c : cases) {
    Task<void> adjusted = bulk->adjustStockTask("p1");
    ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
    const QVariantMap asked =
        app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap();
    // The dialog must start from the count the grid shows now: 10 in the first round and 4 in the
    // second, after the first save.
    EXPECT_EQ(asked.value("currentStock").toLongLong(), row("p1")->quantity);
    answerDialog(app, "StockAdjustDialog", QVariantMap{{"stock", 4}, {"reason", "damaged"}, {"note", c.note}});
    await(std::move(adjusted));
    EXPECT_EQ(lastBody(app, "PUT", "products/p1"), c.body) << c.note.toStdString();
    EXPECT_EQ(app.ui.toastMessage(), "Quantity updated \u00B7 Latte");
  }
  // The reply to the PUT carries product()'s default stock of 10, so a 4 here shows that the row
  // took the count that was sent.
  EXPECT_EQ(row("p1")->quantity, 4);
  // A product that keeps no stock offers no count.
  await(bulk->adjustStockTask("p4"));
  // p4 is in "ignore" mode, so the task ends by itself; an open dialog would have kept it waiting.
  EXPECT_EQ(app.ui.dialogCount(), 0);
}

TEST_F(BulkActionsTest, AFailedLoadOffersTryAgain) {
  // The two replies are used in the order they are registered: the first load gets no answer, the
  // second gets the list.
  app.transport.on("GET", "products", FakeReply::noAnswer());
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{product("p1", "Latte")}));
  bulk = std::make_unique<BulkActionsController>(app.services);
  bulk->start();
  ASSERT_TRUE(spinUntil([&] { return !bulk->loading(); }));
  EXPECT_EQ(bulk->loadError(), "Products could not be loaded.");
  EXPECT_EQ(bulk->rowModel().count(), 0);
  // Loading again on the same controller must clear the earlier error and fill the empty grid.
  await(bulk->load());
  EXPECT_EQ(bulk->loadError(), "");
  EXPECT_EQ(names(), QStringList{"Latte"});
}

// ---- label sheet ----

class LabelSavePicker : public FilePicker {
 public:
  // Unset means that the person closed the file window without choosing; `asked` records the
  // requests, so a test can tell whether that window was reached.
  std::optional<QString> save;
  QList<SaveFileRequest> asked;
  Task<std::optional<QString>> saveFile(SaveFileRequest r) override {
    asked << r;
    co_return save;
  }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return std::nullopt; }
};

// Has the shape of the answer the options dialog gives: whether missing barcodes are to be
// generated, and the sheet's layout. The paper's name comes back in the proposed file name.
QVariantMap labelOptions(bool generateMissing) {
  return {{"generateMissing", generateMissing}, {"paper", "a4"}, {"page", 50}, {"width", 60}, {"height", 33}, {"gap", 2}};
}

TEST_F(BulkActionsTest, TheLabelSheetAsksForItsLayoutAndFileAndSaysWhatWentWrong) {
  auto owned = std::make_unique<LabelSavePicker>();
  // The services take ownership of the picker in the next line, so a reference is kept here to set
  // its answers and read its requests.
  LabelSavePicker& picker = *owned;
  app.services.setApi<FilePicker>(std::move(owned));
  QTemporaryDir dir;
  QJsonArray listed = catalogue();
  // This product has no id, so the grid keys it by its place: it is the sixth, counted from 0,
  // which gives the "#row-5" used below.
  listed.append(QJsonObject{{"name", "Loose tea"}, {"inventoryMode", "ignore"}, {"metadata", QJsonObject{}}});
  openWith(listed);

  // Nothing selected: no dialog at all.
  await(bulk->exportLabelsTask());
  EXPECT_EQ(app.ui.dialogCount(), 0);

  // The options count the products to print and those that have a barcode.
  bulk->toggle("p1", true);
  bulk->toggle("p2", true);
  Task<void> cancelled = bulk->exportLabelsTask();
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 1; }));
  const QVariantMap asked =
      app.ui.dialogModel()->data(app.ui.dialogModel()->index(0), DialogStackModel::PropertiesRole).toMap();
  EXPECT_EQ(asked.value("total").toInt(), 2);
  // Two products are selected and just Latte has a code, so the dialog is told 2 in total and 1
  // with a barcode.
  EXPECT_EQ(asked.value("withBarcode").toInt(), 1);
  answerDialog(app, "BarcodeGenerateDialog", QVariant());
  await(std::move(cancelled));
  // Closing the options ends the export before a file is asked for.
  EXPECT_TRUE(picker.asked.isEmpty());

  // The file name proposed; no file chosen: nothing sent, nothing said.
  int serial = app.ui.toastSerial();
  picker.save.reset();
  Task<void> unsaved = bulk->exportLabelsTask();
  answerDialog(app, "BarcodeGenerateDialog", labelOptions(true));
  await(std::move(unsaved));
  ASSERT_EQ(picker.asked.size(), 1);
  EXPECT_EQ(picker.asked[0].title, "Save barcode labels");
  EXPECT_EQ(picker.asked[0].suggestedName, "barcodes_a4_" + QDate::currentDate().toString("yyyy-MM-dd") + ".pdf");
  EXPECT_EQ(picker.asked[0].extension, "pdf");
  // Mocha has no barcode and generating was asked for, yet no request was made: the file is chosen
  // before the server is asked for new codes, so giving up here changes no product.
  EXPECT_EQ(app.transport.count("POST", "products/barcodes/generate"), 0);
  EXPECT_EQ(toastSince(serial), 0);
  EXPECT_FALSE(bulk->exporting());

  struct Failure {
    const char* name;
    QStringList select;
    bool generateMissing;
    std::optional<FakeReply> generated;
    QString path;
    QString notice;
  };
  // Each failure has a path of its own, so the checks for a leftover file cannot be misled by
  // another case. `generated` is set only where the server is expected to be asked.
  const Failure failures[] = {
      {"only products without a barcode, none generated", {"p2"}, false, std::nullopt, dir.filePath("a.pdf"),
       "Could not save barcode PDF: Bad state: No printable barcodes are available."},
      {"a product without an id cannot be given one", {"p2", "#row-5"}, true, std::nullopt, dir.filePath("b.pdf"),
       "Could not save barcode PDF: Bad state: A selected product has no ID. Reload and try again."},
      {"the server refuses to generate", {"p1", "p2"}, true, FakeReply::error(500, "Barcode generation failed"),
       dir.filePath("c.pdf"), "Could not save barcode PDF: Exception: Barcode generation failed"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    bulk->clearSelection();
    for (const QString& key : f.select) bulk->toggle(key, true);
    // Makes sure the keys, "#row-5" among them, were found and could be selected; otherwise a case
    // could fail for a reason other than the one it names.
    ASSERT_EQ(bulk->selectionCount(), f.select.size());
    if (f.generated) app.transport.only("POST", "products/barcodes/generate", *f.generated);
    picker.save = f.path;
    serial = app.ui.toastSerial();
    Task<void> failing = bulk->exportLabelsTask();
    answerDialog(app, "BarcodeGenerateDialog", labelOptions(f.generateMissing));
    await(std::move(failing));
    ASSERT_EQ(toastSince(serial), 1);
    EXPECT_TRUE(app.ui.toastMessage().startsWith(f.notice)) << app.ui.toastMessage().toStdString();
    EXPECT_FALSE(bulk->exporting());
    // A failed export leaves no file behind, under the chosen name or with the extension added a
    // second time.
    EXPECT_FALSE(QFile::exists(f.path));
    EXPECT_FALSE(QFile::exists(f.path + ".pdf"));
    EXPECT_EQ(bulk->selectionCount(), f.select.size());  // lists unchanged
  }

  // The sheet itself is drawn with fonts, which needs the GUI application: the view
  // test saves one and reads it back, and sees a write that fails.
}

// ---- import ----

class ImportAnswersPicker : public FilePicker {
 public:
  // An empty path stands for a file window closed without a choice; the functions below then
  // answer with no value.
  QString open;
  QString save;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override {
    if (save.isEmpty()) co_return std::nullopt;
    co_return save;
  }
  Task<std::optional<QString>> openFile(OpenFileRequest) override {
    if (open.isEmpty()) co_return std::nullopt;
    co_return open;
  }
};

class ProductImportTest : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  QTemporaryDir dir;
  ImportAnswersPicker* picker = nullptr;
  void SetUp() override {
    auto owned = std::make_unique<ImportAnswersPicker>();
    // The raw pointer owns nothing: the services hold the picker from the next line on, and the
    // tests use the pointer to set its answers.
    picker = owned.get();
    app.services.setApi<FilePicker>(std::move(owned));
  }
  // Writes a file of exactly `bytes` letters, which is no real workbook: these tests need a size
  // and a path, and the answer comes from the fake transport. The name is the same each time, so a
  // later call replaces the earlier file. It is closed on return, before the path is used.
  QString workbook(qint64 bytes) {
    const QString path = dir.filePath(QStringLiteral("catalogue.xlsx"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    return path;
  }
};

TEST_F(ProductImportTest, TheResultIsColouredByOutcomeAndFailedRowsKeepTheDialogOpen) {
  struct Case {
    const char* what;
    FakeReply reply;
    QString stage;
    QString detail;
    QString message;
    QString outcome;
    QStringList errors;
    bool closes;
    bool reloads;
  };
  // The server's text may repeat the row number. "row 4: " is dropped because it matches the row
  // and would be said twice, while "row 8 repeats" stays, as it speaks of another row than 7.
  const QJsonArray rowErrors{QJsonObject{{"row", 4}, {"message", "row 4: invalid price \"-1\""}},
                             QJsonObject{{"row", 7}, {"message", "row 8 repeats variant \"a\""}}};
  // Whether the page reloads depends on the server having given counts, not on how many rows went
  // in: the case with 0 imported still reloads, while a refusal or no answer does not.
  const Case cases[] = {
      {"clean", FakeReply::ok(QJsonObject{{"success", 12}, {"failed", 0}, {"errors", QJsonArray{}}}), "Import complete",
       "12 products imported successfully.", "Imported 12 products successfully.", "success", {}, true, true},
      {"some rows failed", FakeReply::ok(QJsonObject{{"success", 10}, {"failed", 3}, {"errors", rowErrors}}),
       "Import complete", "10 products imported, 3 rows need attention.",
       "Imported 10 products. 3 rows could not be imported.", "partial",
       {"Row 4: invalid price \"-1\"", "Row 7: row 8 repeats variant \"a\""}, false, true},
      // Nothing imported is red, though its words hold neither "fail" nor "error".
      {"every row failed", FakeReply::ok(QJsonObject{{"success", 0}, {"failed", 1}, {"errors", QJsonArray{rowErrors[0]}}}),
       "Import complete", "0 products imported, 1 rows need attention.",
       "Imported 0 products. 1 rows could not be imported.", "failure", {"Row 4: invalid price \"-1\""}, false,
       true},
      {"refused", FakeReply::error(400, "mandatory 'Name' column missing"), "Import failed",
       "The workbook was uploaded, but the import did not complete.", "mandatory 'Name' column missing", "failure", {},
       false, false},
      {"no answer", FakeReply::noAnswer(), "Import failed", "The workbook was uploaded, but the import did not complete.",
       "Import failed. Please try again.", "failure", {}, false, false},
  };
  for (const Case& c : cases) {
    app.transport.only("POST(multipart)", "products/import", c.reply);
    ProductImportController dialog(app.services);
    dialog.setPaced(false);
    int reloads = 0;
    dialog.setAfterImport([&reloads]() -> Task<void> {
      ++reloads;
      co_return;
    });
    // The spy has to be connected before the import runs, because a clean import emits finished()
    // while it is being awaited.
    QSignalSpy finished(&dialog, &ProductImportController::finished);
    // Without a chosen file there is nothing to import.
    EXPECT_FALSE(dialog.canImport());
    // 2621440 bytes are 2.5 times 1048576, hence the "2.50 MB" expected below.
    picker->open = workbook(2621440);
    await(dialog.pickFileTask());
    EXPECT_EQ(dialog.fileDetail(), "2.50 MB workbook ready for import.");
    ASSERT_TRUE(dialog.canImport());
    await(dialog.importFileTask());
    EXPECT_EQ(dialog.stageTitle(), c.stage) << c.what;
    EXPECT_EQ(dialog.stageDetail(), c.detail) << c.what;
    EXPECT_EQ(dialog.resultMessage(), c.message) << c.what;
    EXPECT_EQ(dialog.outcome(), c.outcome) << c.what;
    EXPECT_EQ(dialog.errorLines(), c.errors) << c.what;
    // The callback must run exactly once for an answer with counts, and not at all otherwise.
    EXPECT_EQ(reloads, c.reloads ? 1 : 0) << c.what;
    EXPECT_FALSE(dialog.importing()) << c.what;
    EXPECT_EQ(app.transport.requestsTo("POST(multipart)", "products/import").last().filePath, picker->open);
    // The import's task ends after the close of a clean import: nothing can follow it.
    EXPECT_EQ(finished.count(), c.closes ? 1 : 0) << c.what;
  }
}

TEST_F(ProductImportTest, UploadProgressMovesTheBarAndPickingAgainClearsTheResult) {
  // The reply is delayed, so the upload stage lasts long enough to be seen. It has no "errors"
  // list, which must be read as no failed rows.
  app.transport.only("POST(multipart)", "products/import",
                     FakeReply::ok(QJsonObject{{"success", 1}, {"failed", 0}}).after(50));
  ProductImportController dialog(app.services);
  picker->open = workbook(10);
  await(dialog.pickFileTask());
  QList<double> seen;  // the bar's values in turn, each once
  QObject::connect(&dialog, &ProductImportController::changed, [&] {
    // changed() is emitted for other properties too, so a value equal to the last one is dropped;
    // a value that returns later, like -1, is kept.
    if (seen.isEmpty() || seen.last() != dialog.progress()) seen << dialog.progress();
  });
  await(dialog.importFileTask());
  // A moving bar while preparing, the share of the file sent while uploading
  // (what its line says), a moving bar while the catalogue is refreshed, full when done.
  EXPECT_EQ(seen, (QList<double>{-1, 0, 1, -1, 1}));
  EXPECT_TRUE(dialog.completed());
  EXPECT_FALSE(dialog.canImport()) << "the same file offered for import once more";
  // The picker still answers with the same path: choosing that file again is enough to clear the
  // old result and allow another import.
  await(dialog.pickFileTask());
  EXPECT_EQ(dialog.stageTitle(), "");
  EXPECT_EQ(dialog.resultMessage(), "");
  EXPECT_FALSE(dialog.completed());
  EXPECT_TRUE(dialog.canImport());
}

TEST(ProductImportSizes, AWorkbookSizeIsToldInAUnitThatShowsIt) {
  // The cases sit on the edges between units. 1048063 bytes are just under 1023.5 KB and round to
  // 1023 KB; 1048100 would round to 1024 KB, so it is told as 1.00 MB instead.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0 bytes"},      {1, "1 byte"},      {1023, "1023 bytes"}, {1024, "1 KB"},
      {5432, "5 KB"},      {1048063, "1023 KB"}, {1048100, "1.00 MB"}, {2621440, "2.50 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(workbookSizeText(bytes), text) << bytes;
}

TEST_F(ProductImportTest, TheSampleIsSavedWithItsExtensionAndAFailureIsShown) {
  ProductImportController dialog(app.services);
  // The count and the two end columns pin the sample's header row, so a column added, lost or
  // moved to either end shows up here.
  EXPECT_EQ(ProductImportController::sampleHeaders().size(), 14);
  EXPECT_EQ(ProductImportController::sampleHeaders().first(), "Name");
  EXPECT_EQ(ProductImportController::sampleHeaders().last(), "Base Price");
  // The chosen name has no extension, and the file is looked for below as sample.xlsx: the
  // controller adds it.
  picker->save = dir.filePath("sample");
  await(dialog.downloadSampleTask());
  EXPECT_EQ(app.ui.toastMessage(), "Sample Excel file saved");
  QFile saved(dir.filePath("sample.xlsx"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.read(2) == "PK");  // a zip container, as every .xlsx is

  // The folder does not exist, so the write must fail. The extension is in capitals, which has to
  // count as already there.
  picker->save = dir.filePath("missing-folder/sample.XLSX");
  await(dialog.downloadSampleTask());
  EXPECT_TRUE(app.ui.toastMessage().startsWith("Could not save sample file: ")) << app.ui.toastMessage().toStdString();
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_FALSE(QFile::exists(dir.filePath("missing-folder/sample.XLSX.xlsx")));
}

}  // namespace bulk_import_controllers_test
