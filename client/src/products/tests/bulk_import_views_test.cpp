// The bulk actions dialog and the import dialog as a person uses them, from
// the products page's buttons, over the fake transport: filters, the
// selection, delete and stock tracking, the in-place editors (Enter saves,
// Escape puts back, a refused barcode puts back), the stock count through its
// dialog; the import's supported fields, sample, file and result with its
// failed rows. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJSValue>
#include <QQmlComponent>
#include <QStandardPaths>
#include <QJsonArray>
#include <QTemporaryDir>

#include "products/product_import_controller.h"
#include "service/catalog/product_refusals.h"
#include "services/file_picker.h"
#include "fake_transport.h"
#include "qml_scene.h"
#include "seen.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace bulk_import_views {

constexpr int kWidth = 1366 - 92;
constexpr int kHeight = 768 - 64;

QJsonObject product(const QString& id, const QString& name, const QString& category, qint64 stock,
                    const QString& barcode = {}, const QString& mode = "track") {
  QJsonObject size{{"id", "v-" + id}, {"licenseId", 1001},   {"productId", id}, {"name", "Default"},
                   {"sellingPrice", 500}, {"costPrice", 200}, {"isActive", true}, {"isDefault", true},
                   {"unit", "pc"},         {"inventory", QJsonObject{{"stock", stock}, {"minStockAlert", 2}}}};
  return {{"id", id},
          {"licenseId", 1001},
          {"name", name},
          {"categoryId", category},
          {"inventoryMode", mode},
          {"isActive", true},
          {"metadata", QJsonObject{{"barcode", barcode}}},
          {"productVariants", QJsonArray{size}},
          {"productAddons", QJsonArray{}}};
}

class Picker : public FilePicker {
 public:
  QString open;
  QString save;
  Task<std::optional<QString>> saveFile(SaveFileRequest) override { co_return save; }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { co_return open; }
};

class BulkAndImportScreens : public ::testing::Test {
 protected:
  TempAppData data;
  FakeAppServices app;
  QTemporaryDir dir;
  Picker* picker = nullptr;
  void SetUp() override {
    auto owned = std::make_unique<Picker>();
    picker = owned.get();
    app.services.setApi<FilePicker>(std::move(owned));
    app.transport.on("GET", "categories",
                     FakeReply::ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Coffee"}, {"productsCount", 3}},
                                              QJsonObject{{"id", "c2"}, {"name", "Cakes"}, {"productsCount", 2}}}));
  }
  static QJsonArray catalogue() {
    return {product("p1", "Latte", "c1", 10, "111"), product("p2", "Mocha", "c1", 8),
            product("p3", "Cheesecake", "c2", 0), product("p4", "Crois\u00E9", "c1", 3, "4\u00E9", "ignore"),
            product("p5", "Brownie", "c2", 6, "555")};
  }
  bool newToastIs(int since, const QString& text) {
    return spinUntil([&] { return app.ui.toastSerial() > since && app.ui.toastMessage() == text; });
  }
  QJsonObject lastBody(const QString& method, const QString& path) {
    const auto body = app.transport.lastBody(method, path);
    return body ? body->toObject() : QJsonObject();
  }
  // A dialog that was closed has left the stack before the next press.
  bool dialogsAre(const QStringList& names) {
    return spinUntil([&] { return app.ui.dialogComponents() == names; });
  }
};

// The import dialog's content scrolls: a person scrolls a control into sight
// before pressing it.
void reveal(QmlScene& scene, const QString& name) {
  QQuickItem* item = scene.item(name);
  if (!item) return;
  // A row that has just appeared is placed by its layouts at the next frame: place it now.
  QList<QQuickItem*> chain;
  for (QQuickItem* p = item; p; p = p->parentItem()) chain.prepend(p);
  for (QQuickItem* p : chain) p->ensurePolished();
  for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->inherits("QQuickFlickable")) continue;
    auto* content = p->property("contentItem").value<QQuickItem*>();
    if (!content) continue;
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    qreal y = p->property("contentY").toReal();
    if (r.top() < y) y = r.top() - 8;
    else if (r.bottom() > y + p->height()) y = r.bottom() - p->height() + 8;
    p->setProperty("contentY", std::max(p->property("originY").toReal(), y));
  }
  spinFor(50);
}

void press(QmlScene& scene, const QString& name) {
  reveal(scene, name);
  scene.click(name);
}

// The drop-down list or menu holding `item`, if any.
QObject* listOf(QQuickItem* item) {
  for (QQuickItem* p = item; p; p = p->parentItem())
    if (p->inherits("QQuickPopupItem")) return p->parent();
  return nullptr;
}

// A drop-down's option is pressed once its list has opened and made it; the
// next press waits until the list has gone (a press while it fades out only
// closes it).
void choose(QmlScene& scene, const QString& opener, const QString& option) {
  if (QQuickItem* o = scene.item(opener))
    if (auto* list = o->property("popup").value<QObject*>())
      ASSERT_TRUE(spinUntil([&] { return !list->property("visible").toBool(); }, 60000));
  scene.click(opener);
  ASSERT_TRUE(scene.waitItem(option, 60000)) << option.toStdString() << " did not show";
  QObject* list = listOf(scene.item(option));
  scene.click(option);
  if (list) ASSERT_TRUE(spinUntil([&] { return !list->property("visible").toBool(); }, 60000)) << option.toStdString();
}

bool rowsAre(QmlScene& scene, int count) {
  return spinUntil([&] {
    QQuickItem* list = scene.item("bulkList");
    return list && list->property("count").toInt() == count;
  });
}

TEST_F(BulkAndImportScreens, BulkActionsFromThePage) {
  // No catalogue at first: the page says so, and so does the dialog, which offers "Try again".
  app.transport.only("GET", "products", FakeReply::noAnswer());
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("productsRetry"));

  scene.click("bulkActionsButton");
  ASSERT_TRUE(scene.waitItem("bulkRetry"));
  app.transport.only("GET", "products", FakeReply::ok(catalogue()));
  EXPECT_EQ(scene.text("bulkLoadError"), "Products could not be loaded.");
  scene.click("bulkRetry");
  ASSERT_TRUE(rowsAre(scene, 5));
  EXPECT_EQ(scene.text("bulkSummary"), "5 products \u00B7 4 selectable");
  scene.screenshot("bulk_actions_dialog.png");

  // ---- filters ----
  scene.typeInto("bulkSearch", "moch");
  ASSERT_TRUE(rowsAre(scene, 1));
  ASSERT_TRUE(scene.item("bulk-product-row-p2"));
  scene.typeInto("bulkSearch", "");
  ASSERT_TRUE(rowsAre(scene, 5));
  choose(scene, "bulkStockFilter", "bulkStockOption-Out of stock");
  ASSERT_TRUE(rowsAre(scene, 1));
  ASSERT_TRUE(scene.item("bulk-product-row-p3"));
  choose(scene, "bulkStockFilter", "bulkStockOption-All stock");
  choose(scene, "bulkCategoryFilter", "bulkCategoryOption-Cakes");
  ASSERT_TRUE(rowsAre(scene, 2));
  choose(scene, "bulkCategoryFilter", "bulkCategoryOption-All categories");
  ASSERT_TRUE(rowsAre(scene, 5));

  // ---- selection ----
  scene.click("bulkHeaderCheck");
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulkSelectionCount") == "4 selected"; }));
  scene.click("bulkClearSelection");
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulkSelectionCount") == "0 selected"; }));
  scene.click("bulk-check-p4");  // its barcode is no Code 128 value: it cannot be chosen
  EXPECT_EQ(scene.text("bulkSelectionCount"), "0 selected");
  scene.click("bulk-check-p1");
  scene.click("bulk-check-p3");
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulkSelectionCount") == "2 selected"; }));

  // ---- delete, confirmed ----
  app.transport.on("POST", "products/bulk/delete", FakeReply::ok(QJsonObject{{"deleted", 2}}));
  int serial = app.ui.toastSerial();
  scene.click("bulk-delete");
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog", "ConfirmDialog"}));
  scene.click("confirmYes");
  ASSERT_TRUE(newToastIs(serial, "2 products deleted"));
  EXPECT_EQ(lastBody("POST", "products/bulk/delete"), (QJsonObject{{"productIds", QJsonArray{"p1", "p3"}}}));
  ASSERT_TRUE(rowsAre(scene, 3));
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog"}));

  // ---- bulk edit ----
  scene.click("bulk-edit-toggle");
  ASSERT_TRUE(scene.waitItem("bulk-name-p2"));
  scene.screenshot("bulk_actions_edit.png");
  app.transport.on("PUT", "products/p2", FakeReply::ok(product("p2", "x", "c1", 8)));
  serial = app.ui.toastSerial();
  scene.typeInto("bulk-name-p2", "Mocha Grande");
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(newToastIs(serial, "Name updated \u00B7 Mocha Grande"));
  EXPECT_EQ(lastBody("PUT", "products/p2"), (QJsonObject{{"name", "Mocha Grande"}}));

  // Escape puts the old text back and sends nothing.
  const int puts = app.transport.count("PUT", "products/p2");
  scene.typeInto("bulk-barcode-p2", "999");
  QTest::keyClick(scene.window, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulk-barcode-p2") == ""; }));
  EXPECT_EQ(app.transport.count("PUT", "products/p2"), puts);
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog"}));  // Escape in a cell does not close the dialog

  // Another product's barcode is refused by the server, in its words, and put back.
  serial = app.ui.toastSerial();
  const QString taken = QString::fromStdString(pos::service::product_refusals::BarcodeTaken("555", "Brownie"));
  app.transport.only("PUT", "products/p2",
                     FakeReply::error(409, taken, pos::service::product_refusals::kBarcodeTakenCode));
  scene.typeInto("bulk-barcode-p2", "555");
  QTest::keyClick(scene.window, Qt::Key_Return);
  ASSERT_TRUE(newToastIs(serial, taken));
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulk-barcode-p2") == ""; }));
  EXPECT_EQ(app.transport.count("PUT", "products/p2"), puts + 1);
  app.transport.only("PUT", "products/p2", FakeReply::ok(product("p2", "x", "c1", 8)));

  // The category from the row's drop-down.
  serial = app.ui.toastSerial();
  choose(scene, "bulk-category-p2", "bulk-category-p2-Cakes");
  ASSERT_TRUE(newToastIs(serial, "Category updated \u00B7 Mocha Grande"));
  EXPECT_EQ(lastBody("PUT", "products/p2"), (QJsonObject{{"categoryId", "c2"}}));

  // The count through the stock dialog, with its reason.
  serial = app.ui.toastSerial();
  scene.click("bulk-qty-p2");
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog", "StockAdjustDialog"}));
  EXPECT_EQ(scene.text("stockAdjustCurrent"), "Current stock: 8");
  // A count past what the server takes is shown as such and cannot be saved.
  const int sent = app.transport.count("PUT", "products/p2");
  choose(scene, "stock-adjust-reason", "stockAdjustReason-1");  // Damaged
  scene.typeInto("stock-adjust-count", "99999999999999");
  ASSERT_TRUE(spinUntil([&] { return scene.text("stockAdjustLimit") == "A stock count can be at most 100000"; }));
  EXPECT_TRUE(seen::isSeen(scene.item("stockAdjustLimit")));
  EXPECT_FALSE(scene.item("stockAdjustSave")->isEnabled());
  scene.click("stockAdjustSave");
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog", "StockAdjustDialog"}));
  EXPECT_EQ(app.transport.count("PUT", "products/p2"), sent);
  scene.typeInto("stock-adjust-count", "7");
  EXPECT_FALSE(scene.item("stockAdjustLimit")->isVisible());
  scene.click("stockAdjustSave");
  ASSERT_TRUE(newToastIs(serial, "Quantity updated \u00B7 Mocha Grande"));
  EXPECT_EQ(lastBody("PUT", "products/p2"), (QJsonObject{{"stock", 7}, {"stockReason", "damaged"}}));
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog"}));
  // An untracked product keeps its dash and has no count button.
  EXPECT_EQ(scene.text("bulk-qty-text-p4"), "\u2014");
  EXPECT_FALSE(scene.item("bulk-qty-p4")->isVisible());

  // ---- stock tracking ----
  app.transport.on("POST", "products/bulk/inventory-mode", FakeReply::ok(QJsonObject{{"updated", 1}}));
  scene.click("bulk-check-p2");
  for (const QString mode : {"inherit", "ignore", "track"}) {
    serial = app.ui.toastSerial();
    choose(scene, "bulk-stock-tracking", "bulkTracking-" + mode);
    ASSERT_TRUE(newToastIs(serial, "Stock tracking updated for 1 product")) << mode.toStdString();
    EXPECT_EQ(lastBody("POST", "products/bulk/inventory-mode"),
              (QJsonObject{{"productIds", QJsonArray{"p2"}}, {"inventoryMode", mode}}));
    if (mode == "ignore") EXPECT_EQ(scene.text("bulk-stock-p2"), "Untracked");
  }

  scene.click("bulkClose");
  ASSERT_TRUE(dialogsAre({}));
}

// Every Code 128 symbol on the PDF's first page as a barcode scanner reads it
// off a 300 dpi picture, sorted; the picture is kept beside the screenshots.
QStringList scanPdf(const QString& pdf, const QString& keepAs) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (pdftoppm.isEmpty() || zbar.isEmpty()) {
    ADD_FAILURE() << "pdftoppm or zbarimg is missing: scripts/deps.sh --tests installs poppler-utils and zbar-tools";
    return {};
  }
  const QString prefix = pdf + "-page";
  QProcess render;
  render.start(pdftoppm, {"-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
  if (!render.waitForFinished(120000) || render.exitCode() != 0) {
    ADD_FAILURE() << "pdftoppm failed: " << render.readAllStandardError().toStdString();
    return {};
  }
  const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
  QDir().mkpath(dir);
  QFile::remove(QDir(dir).filePath(keepAs));
  QFile::copy(prefix + ".png", QDir(dir).filePath(keepAs));
  QProcess scan;
  scan.start(zbar, {"--quiet", "--raw", "-Sdisable", "-Scode128.enable", prefix + ".png"});
  if (!scan.waitForFinished(120000)) return {};
  QStringList codes = QString::fromUtf8(scan.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (QString& c : codes) c = c.trimmed();
  codes.sort();
  return codes;
}

TEST_F(BulkAndImportScreens, GenerateBarcodeSavesALabelSheetOfTheSelection) {
  app.transport.on("GET", "products", FakeReply::ok(catalogue()));
  app.transport.only("POST", "products/barcodes/generate",
                     FakeReply::ok(QJsonArray{QJsonObject{{"productId", "p1"}, {"barcode", "111"}},
                                              QJsonObject{{"productId", "p3"}, {"barcode", "2000000000039"}}}));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("bulkActionsButton"));
  scene.click("bulkActionsButton");
  ASSERT_TRUE(rowsAre(scene, 5));
  EXPECT_FALSE(scene.item("bulkGenerateBarcode")->isEnabled());  // nothing selected yet

  // Latte has a barcode, the cheesecake none: the layout dialog counts them.
  scene.click("bulk-check-p1");
  scene.click("bulk-check-p3");
  ASSERT_TRUE(spinUntil([&] { return scene.item("bulkGenerateBarcode")->isEnabled(); }));
  scene.screenshot("bulk_actions_generate_barcode.png");
  // Saved into a folder that is not there: the reason shows, the selection stays.
  picker->save = dir.filePath("gone/labels.pdf");
  int serial = app.ui.toastSerial();
  scene.click("bulkGenerateBarcode");
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog", "BarcodeGenerateDialog"}));
  scene.click("labelGenerate");
  ASSERT_TRUE(spinUntil([&] { return app.ui.toastSerial() > serial; }, 60000));
  EXPECT_TRUE(app.ui.toastMessage().startsWith("Could not save barcode PDF: ")) << app.ui.toastMessage().toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("gone/labels.pdf")));
  EXPECT_EQ(app.transport.count("POST", "products/barcodes/generate"), 0);
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog"}));
  ASSERT_TRUE(spinUntil([&] { return scene.item("bulkGenerateBarcode")->isEnabled(); }));
  EXPECT_EQ(scene.text("bulkSelectionCount"), "2 selected");

  picker->save = dir.filePath("shelf labels");
  serial = app.ui.toastSerial();
  scene.click("bulkGenerateBarcode");
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog", "BarcodeGenerateDialog"}));
  ASSERT_TRUE(scene.waitItem("labelIncluded"));
  EXPECT_EQ(scene.text("labelIncluded"), "1 of 2 products included");
  scene.click("labelGenerateMissing");
  ASSERT_TRUE(spinUntil([&] { return scene.text("labelIncluded") == "2 of 2 products included"; }));
  scene.screenshot("bulk_actions_label_layout.png");
  scene.click("labelGenerate");

  // The missing barcode was generated, the sheet saved under the chosen name with ".pdf", and the grid reloaded.
  ASSERT_TRUE(newToastIs(serial, "Barcode PDF saved \u00B7 1 new barcodes"));
  EXPECT_EQ(lastBody("POST", "products/barcodes/generate"), (QJsonObject{{"productIds", QJsonArray{"p1", "p3"}}}));
  ASSERT_TRUE(spinUntil([&] { return scene.text("bulkSelectionCount") == "0 selected"; }));
  ASSERT_TRUE(dialogsAre({"BulkActionsDialog"}));
  const QString pdf = dir.filePath("shelf labels.pdf");
  ASSERT_TRUE(QFile::exists(pdf));
  // Each sticker scans back to its product.
  EXPECT_EQ(scanPdf(pdf, "bulk_actions_label_sheet.png"), (QStringList{"111", "2000000000039"}));
}

TEST_F(BulkAndImportScreens, ImportFromThePageListsFailedRowsAndClosesAfterACleanImport) {
  app.transport.on("GET", "products", FakeReply::ok(catalogue()));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {kWidth, kHeight});
  ASSERT_TRUE(scene.window);
  scene.click("importProductsButton");
  ASSERT_TRUE(scene.waitItem("importChooseFile"));
  EXPECT_FALSE(scene.item("importSubmit")->isEnabled());

  press(scene, "importFieldsToggle");
  picker->save = dir.filePath("sample");
  int serial = app.ui.toastSerial();
  press(scene, "import-download-sample");
  ASSERT_TRUE(newToastIs(serial, "Sample Excel file saved"));
  EXPECT_TRUE(QFile::exists(dir.filePath("sample.xlsx")));

  picker->open = dir.filePath("sample.xlsx");
  press(scene, "importChooseFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "sample.xlsx"; }));
  EXPECT_EQ(scene.text("importFileDetail"),
            workbookSizeText(QFileInfo(dir.filePath("sample.xlsx")).size()) + " workbook ready for import.");

  app.transport.on("POST(multipart)", "products/import",
                   FakeReply::ok(QJsonObject{{"success", 3},
                                             {"failed", 2},
                                             {"errors", QJsonArray{QJsonObject{{"row", 4}, {"message", "row 4: invalid price \"-1\""}},
                                                                   QJsonObject{{"row", 9}, {"message", "row 9: invalid stock value \"x\""}}}}}));
  const int productLoads = app.transport.count("GET", "products");
  press(scene, "importSubmit");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importResult") != ""; }));
  EXPECT_EQ(scene.text("importResult"), "Imported 3 products. 2 rows could not be imported.");
  EXPECT_EQ(scene.text("importRowError-0"), "Row 4: invalid price \"-1\"");
  EXPECT_EQ(scene.text("importRowError-1"), "Row 9: invalid stock value \"x\"");
  EXPECT_EQ(scene.text("importStageTitle"), "Import complete");
  EXPECT_GT(app.transport.count("GET", "products"), productLoads);  // the page behind reloaded
  reveal(scene, "importRowError-1");  // the person scrolls down to read the failed rows
  scene.screenshot("import_products_failed_rows.png");
  // With failed rows no close is scheduled: the dialog stays open to be read.
  EXPECT_EQ(app.ui.dialogComponents(), QStringList{"ImportProductsDialog"});
  press(scene, "importClose");
  ASSERT_TRUE(dialogsAre({}));

  // A clean import closes by itself.
  app.transport.only("POST(multipart)", "products/import",
                     FakeReply::ok(QJsonObject{{"success", 4}, {"failed", 0}, {"errors", QJsonArray{}}}));
  scene.click("importProductsButton");
  ASSERT_TRUE(scene.waitItem("importChooseFile"));
  press(scene, "importChooseFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "sample.xlsx"; }));
  serial = app.ui.toastSerial();
  press(scene, "importSubmit");
  ASSERT_TRUE(newToastIs(serial, "Import Complete"));
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
}

// An import with many failed rows in the smallest window, 1200x700: the small
// workbook's size reads in a unit that shows it, the bar is full when its line
// says 100% of the file is sent, and once the result is in the import is not
// offered again for the same file while Close and the import button stay in
// sight however far the failed rows are scrolled.
TEST_F(BulkAndImportScreens, AnImportWithManyFailedRowsKeepsItsButtonsInSight) {
  app.transport.on("GET", "products", FakeReply::ok(catalogue()));
  QmlScene scene(app.services, "ProductsPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(ProductImportController::writeSample(dir.filePath("small.xlsx")));
  picker->open = dir.filePath("small.xlsx");
  scene.click("importProductsButton");
  ASSERT_TRUE(scene.waitItem("importChooseFile"));
  press(scene, "importChooseFile");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importFileName") == "small.xlsx"; }));
  const qint64 bytes = QFileInfo(dir.filePath("small.xlsx")).size();
  ASSERT_LT(bytes, 100 * 1024);
  EXPECT_EQ(scene.text("importFileDetail"), QString::number(qRound64(bytes / 1024.0)) + " KB workbook ready for import.");

  QJsonArray errors;
  for (int row = 2; row < 32; ++row)
    errors.append(QJsonObject{{"row", row}, {"message", QString("row %1: invalid price \"-%1\"").arg(row)}});
  app.transport.on("POST(multipart)", "products/import",
                   FakeReply::ok(QJsonObject{{"success", 2}, {"failed", 30}, {"errors", errors}}));
  // What the progress card shows after each step of the import (its views
  // follow the dialog's state before this watcher, made last, hears of it).
  QQuickItem* detail = scene.item("importStageDetail");
  QQuickItem* bar = scene.item("importProgressBar");
  ASSERT_TRUE(detail && bar);
  QObject* dialog = listOf(detail);
  ASSERT_TRUE(dialog);
  QObject* state = dialog->property("controller").value<QObject*>();
  ASSERT_TRUE(state);
  QQmlComponent watching(&scene.engine);
  watching.setData(R"QML(
      import QtQuick
      Item {
          property Item detail
          property Item bar
          property QtObject state
          property var shown: []
          Connections { target: state; function onChanged() { shown.push(detail.text + " | " + bar.position) } }
      })QML", QUrl("qrc:/test/Watcher.qml"));
  std::unique_ptr<QObject> watcher(watching.createWithInitialProperties(
      {{"detail", QVariant::fromValue(detail)}, {"bar", QVariant::fromValue(bar)}, {"state", QVariant::fromValue(state)}}));
  ASSERT_TRUE(watcher) << watching.errorString().toStdString();
  press(scene, "importSubmit");
  ASSERT_TRUE(spinUntil([&] { return scene.text("importResult") != ""; }, 60000));
  EXPECT_EQ(scene.text("importResult"), "Imported 2 products. 30 rows could not be imported.");
  // The line "Uploading 100% of your file." stood over a full bar (it stood over one three quarters full).
  QStringList shown;
  const QVariant held = watcher->property("shown");
  const QVariantList lines = held.canConvert<QJSValue>() ? held.value<QJSValue>().toVariant().toList() : held.toList();
  for (const QVariant& v : lines) shown << v.toString();
  QString last100;
  for (const QString& line : shown)
    if (line.startsWith("Uploading 100% of your file. | ")) last100 = line;
  EXPECT_EQ(last100, "Uploading 100% of your file. | 1") << shown.join("\n").toStdString();

  EXPECT_FALSE(scene.item("importSubmit")->isEnabled()) << "the same file offered for import once more";
  // (The rows that have just come are placed by their layouts at the next frame: placed now.)
  QQuickItem* lastRow = scene.item("importRowError-29");
  ASSERT_TRUE(lastRow);
  QList<QQuickItem*> chain;
  for (QQuickItem* p = lastRow; p; p = p->parentItem()) chain.prepend(p);
  for (QQuickItem* p : chain) p->ensurePolished();
  ASSERT_TRUE(seen::scrollIntoViewByWheel(lastRow));
  EXPECT_TRUE(seen::isSeen(scene.item("importClose")));
  EXPECT_TRUE(seen::isSeen(scene.item("importSubmit")));
  scene.screenshot("import_products_failed_rows_1200x700.png");
  ASSERT_TRUE(seen::scrollIntoViewByWheel(scene.item("importChooseFile")));
  EXPECT_TRUE(seen::isSeen(scene.item("importClose")));
  EXPECT_TRUE(seen::isSeen(scene.item("importSubmit")));
  press(scene, "importClose");
  ASSERT_TRUE(dialogsAre({}));
}

}  // namespace bulk_import_views
