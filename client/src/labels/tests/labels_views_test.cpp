// The label screens as staff use them: the Bar Code Generator module of the
// More page (search, a product's barcode dialog, its PNG read back with a
// barcode scanner, its label printed on a receipt printer of our own on
// loopback and read back off the paper), and the "Generate barcodes" layout
// dialog the label sheet starts from. Screenshots go to build/client/screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtMath>

#include "configs/barcode_layout_db.h"
#include "configs/print_configs.h"
#include "db/main_db.h"
#include "fake_printer.h"
#include "fake_transport.h"
#include "labels/label_layout_form.h"
#include "qml_scene.h"
#include "save_picker.h"
#include "secondary_look.h"
#include "services/file_picker.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace labels_views {

// Every Code 128 symbol zbarimg reads in the picture; a failure naming the
// package when zbarimg is missing (scripts/deps.sh --tests installs it).
QStringList scan(const QString& file) {
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (zbar.isEmpty()) {
    ADD_FAILURE() << "zbarimg is not installed: scripts/deps.sh --tests installs zbar-tools";
    return {};
  }
  QProcess p;
  p.start(zbar, {"--quiet", "--raw", "-Sdisable", "-Scode128.enable", file});
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Waits for the next notice after `before` and answers its text.
QString nextToast(FakeAppServices& app, int before) {
  EXPECT_TRUE(spinUntil([&] { return app.ui.toastSerial() > before; }, 60000));
  return app.ui.toastMessage();
}

QJsonObject product(const char* id, const QString& name, const QJsonValue& barcode) {
  QJsonObject metadata;
  if (!barcode.isNull()) metadata["barcode"] = barcode;
  return {{"id", id}, {"name", name}, {"categoryId", "c1"}, {"metadata", metadata},
          {"productVariants", QJsonArray{QJsonObject{{"id", QString(id) + "v"}, {"name", "Regular"}, {"sellingPrice", 500},
                                                     {"isDefault", true}}}}};
}

TEST(LabelViews, TheGeneratorPageSearchesSavesAndPrintsABarcode) {
  TempAppData data;
  DB::configs().put("shop_type", "retail");
  FakeAppServices app;
  signIn(app, staffWith({}));
  auto picker = std::make_unique<SavePicker>();
  SavePicker& files = *picker;
  app.services.setApi<FilePicker>(std::move(picker));
  app.transport.on("GET", "products",
                   FakeReply::ok(QJsonArray{product("p1", "abc cola", "5449000000996"), product("p2", "Green tea", "x-abc-1"),
                                            product("p3", "Loose dates", "   "), product("p4", "Bread", QJsonValue()),
                                            product("p5", "Café Latte (L)", "6291041500213"),
                                            product("p6", "Denim Jacket", "DNM-12345-XY")}));
  QmlScene scene(app.services, "MorePage { anchors.fill: parent }", nullptr, {1280, 800});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("moreTab-addon-barcode-generator"));
  scene.click("moreTab-addon-barcode-generator");
  ASSERT_TRUE(scene.waitItem("barcodeGeneratorPage"));
  ASSERT_TRUE(scene.waitItem("barcodeRow-2", 60000));
  // Products without a barcode, or with only blanks, are not listed.
  EXPECT_EQ(scene.item("barcodeProductList")->property("count").toInt(), 4);
  scene.screenshot("barcode_generator_page.png");

  // By name or by barcode, whatever the letter case.
  scene.typeInto("barcodeSearch", "ABC");
  ASSERT_TRUE(spinUntil([&] { return scene.item("barcodeProductList")->property("count").toInt() == 2; }));
  scene.typeInto("barcodeSearch", "zzz");
  ASSERT_TRUE(scene.waitItem("barcodeProductsEmpty"));
  EXPECT_EQ(scene.text("barcodeProductsEmpty"), "No matching products found.");
  scene.typeInto("barcodeSearch", "latte");
  ASSERT_TRUE(spinUntil([&] { return scene.item("barcodeProductList")->property("count").toInt() == 1; }));

  scene.click("barcodeRow-0");
  ASSERT_TRUE(scene.waitItem("productBarcodeDialog"));
  EXPECT_EQ(scene.text("productBarcodeName"), "Café Latte (L)");
  scene.screenshot("product_barcode_dialog.png");

  // Download PNG: the proposed name, ".png" added, the file scans back to the code.
  QTemporaryDir out;
  files.path = out.filePath("latte-label");
  int before = app.ui.toastSerial();
  scene.click("productBarcodeDownload");
  EXPECT_EQ(nextToast(app, before), "Barcode PNG saved");
  ASSERT_EQ(files.asked.size(), 1);
  EXPECT_EQ(files.asked[0].title, "Save barcode PNG");
  EXPECT_EQ(files.asked[0].suggestedName, "Caf_Latte_L.png");
  const QString png = out.filePath("latte-label.png");
  ASSERT_TRUE(QFileInfo::exists(png));
  EXPECT_EQ(scan(png), QStringList{"6291041500213"});
  const QImage saved(png);
  EXPECT_EQ(saved.width(), 4 * qCeil(scene.item("productBarcodeImage")->width()));

  // Print with no default printer: a notice, nothing sent.
  before = app.ui.toastSerial();
  scene.click("productBarcodePrint");
  EXPECT_EQ(nextToast(app, before), "Set a default printer in Print Settings first");
  EXPECT_FALSE(app.ui.toastIsError());

  // A network printer at host:port on 58 mm paper: one job, the label on its paper scans back.
  FakePrinter printer;
  PrintDB::savePaperSize("58mm");
  PrintDB::saveDefaultPrinter("Labels", "NETWORK", QStringLiteral("127.0.0.1:%1").arg(printer.port()), std::nullopt,
                              std::nullopt);
  app.clock.advanceMs(5000);  // a later press, not the second of a double press
  before = app.ui.toastSerial();
  scene.click("productBarcodePrint");
  EXPECT_EQ(nextToast(app, before), "Barcode sent to printer");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 1; }, 60000));
  const EscPosReading paper = readEscPos(printer.jobs().first(), 384);
  EXPECT_EQ(paper.pictures, 1);
  EXPECT_EQ(paper.cuts, 1);
  EXPECT_TRUE(paper.unknownCommands.isEmpty());
  ASSERT_TRUE(paper.paper.save(out.filePath("printed.png")));
  EXPECT_EQ(scan(out.filePath("printed.png")), QStringList{"6291041500213"});

  // An address whose port is no number: the print fails with its reason.
  PrintDB::saveDefaultPrinter("Labels", "NETWORK", "127.0.0.1:abc", std::nullopt, std::nullopt);
  app.clock.advanceMs(5000);
  before = app.ui.toastSerial();
  scene.click("productBarcodePrint");
  EXPECT_EQ(nextToast(app, before), "Unable to print barcode: The network printer address is invalid");
  EXPECT_TRUE(app.ui.toastIsError());
  EXPECT_EQ(printer.jobs().size(), 1);

  spinUntil([&] { return !app.ui.toastVisible(); }, 60000);
  scene.click("productBarcodeClose");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // A longer code on 58 mm paper: the printed label scans too.
  PrintDB::saveDefaultPrinter("Labels", "NETWORK", QStringLiteral("127.0.0.1:%1").arg(printer.port()), std::nullopt,
                              std::nullopt);
  scene.typeInto("barcodeSearch", "denim");
  ASSERT_TRUE(spinUntil([&] { return scene.item("barcodeProductList")->property("count").toInt() == 1; }));
  scene.click("barcodeRow-0");
  ASSERT_TRUE(scene.waitItem("productBarcodeDialog"));
  before = app.ui.toastSerial();
  scene.click("productBarcodePrint");
  EXPECT_EQ(nextToast(app, before), "Barcode sent to printer");
  ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == 2; }, 60000));
  ASSERT_TRUE(readEscPos(printer.jobs().last(), 384).paper.save(out.filePath("printed-long.png")));
  EXPECT_EQ(scan(out.filePath("printed-long.png")), QStringList{"DNM-12345-XY"});
  spinUntil([&] { return !app.ui.toastVisible(); }, 60000);
  scene.click("productBarcodeClose");
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));
}

// A person's double press of Print: the label is out before the second press
// lands (a printer on loopback takes a few milliseconds), so the button is
// enabled again under it. The two presses 60 to 300 ms apart print one label;
// a press a few seconds later prints the next.
TEST(LabelViews, PrintPressedTwiceInQuickSuccessionSendsOneLabel) {
  TempAppData data;
  DB::configs().put("shop_type", "retail");
  FakeAppServices app;
  signIn(app, staffWith({}));
  FakePrinter printer;
  PrintDB::savePaperSize("58mm");
  PrintDB::saveDefaultPrinter("Labels", "NETWORK", QStringLiteral("127.0.0.1:%1").arg(printer.port()), std::nullopt,
                              std::nullopt);
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{product("p5", "Café Latte (L)", "6291041500213")}));
  QmlScene scene(app.services, "BarcodeGeneratorPage { anchors.fill: parent }", nullptr, {1200, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("barcodeRow-0", 60000));
  scene.click("barcodeRow-0");
  ASSERT_TRUE(scene.waitItem("productBarcodePrint"));
  QmlScene::waitDialogOpened(scene.item("productBarcodePrint"));
  QQuickItem* print = scene.item("productBarcodePrint");
  const auto idle = [&] { return print->isEnabled() && print->property("label").toString() == "Print"; };

  for (const int apartMs : {60, 300}) {
    app.clock.advanceMs(5000);
    const qsizetype jobs = printer.jobs().size();
    scene.click("productBarcodePrint");
    ASSERT_TRUE(spinUntil([&] { return printer.jobs().size() == jobs + 1 && idle(); }, 60000));
    // The second press of the pair, on a button enabled again.
    app.clock.advanceMs(apartMs);
    ASSERT_TRUE(print->isEnabled());
    const int notices = app.ui.toastSerial();
    scene.click("productBarcodePrint");
    // (A press taken sets the printing state at once; it ends with its notice.)
    ASSERT_TRUE(spinUntil(idle, 60000));
    EXPECT_EQ(app.ui.toastSerial(), notices) << "presses " << apartMs << " ms apart printed twice";
    spinFor(300);
    EXPECT_EQ(printer.jobs().size(), jobs + 1) << "presses " << apartMs << " ms apart sent two labels";
  }
  // The next deliberate press prints again.
  app.clock.advanceMs(3000);
  const qsizetype jobs = printer.jobs().size();
  scene.click("productBarcodePrint");
  EXPECT_TRUE(spinUntil([&] { return printer.jobs().size() == jobs + 1 && idle(); }, 60000));
}

TEST(LabelViews, TheGeneratorPageSaysWhyItListsNothing) {
  TempAppData data;
  DB::configs().put("shop_type", "grocery");
  FakeAppServices app;
  signIn(app, staffWith({}));
  app.transport.on("GET", "products", FakeReply::ok(QJsonArray{product("p4", "Bread", QJsonValue())}));
  {
    QmlScene scene(app.services, "BarcodeGeneratorPage { anchors.fill: parent }");
    ASSERT_TRUE(scene.waitItem("barcodeProductsEmpty", 60000));
    EXPECT_EQ(scene.text("barcodeProductsEmpty"), "No products have a barcode yet.");
  }
  FakeAppServices failing;
  signIn(failing, staffWith({}));
  failing.transport.on("GET", "products", FakeReply::error(500, "Internal server error"));
  QmlScene scene(failing.services, "BarcodeGeneratorPage { anchors.fill: parent }");
  ASSERT_TRUE(scene.waitItem("barcodeProductsFailed", 60000));
  EXPECT_EQ(scene.text("barcodeProductsFailed"), "Unable to load products");
  scene.typeInto("barcodeSearch", "x");  // a search over nothing still says so
  EXPECT_TRUE(scene.item("barcodeProductsFailed")->isVisible());
}

TEST(LabelViews, TheLayoutDialogChoosesPaperAndSizesAndStoresThem) {
  TempAppData data;
  FakeAppServices app;
  QmlScene scene(app.services, {}, nullptr, {1024, 800});
  ASSERT_TRUE(scene.window);

  Task<std::optional<BarcodeGenerateOptions>> asked = showBarcodeGenerateDialog(app.ui, 10, 7);
  ASSERT_TRUE(scene.waitItem("barcodeGenerateDialog"));
  EXPECT_EQ(scene.text("labelIncluded"), "7 of 10 products included");
  EXPECT_EQ(scene.text("labelMissing"), "3 without a barcode");
  EXPECT_EQ(scene.text("labelPaperHint"), "Stickers in rows, with cut guides");
  scene.click("labelGenerateMissing");
  ASSERT_TRUE(spinUntil([&] { return scene.text("labelIncluded") == "10 of 10 products included"; }));

  // 58 mm: its defaults in the fields, one sticker a page.
  scene.click("labelPaper-1");
  ASSERT_TRUE(spinUntil([&] { return scene.text("labelPaperHint") == "One sticker per page"; }));
  scene.click("labelStickerSize");
  ASSERT_TRUE(scene.waitItem("labelWidth"));
  EXPECT_EQ(scene.text("labelWidth"), "58");
  EXPECT_EQ(scene.text("labelHeight"), "30");
  EXPECT_EQ(scene.text("labelGap"), "3");
  // Wider than the roll: the range shows and Generate waits.
  scene.typeInto("labelWidth", "70");
  ASSERT_TRUE(scene.waitItem("labelWidthError"));
  EXPECT_EQ(scene.text("labelWidthError"), "40–58");
  EXPECT_FALSE(scene.item("labelGenerate")->isEnabled());
  scene.typeInto("labelWidth", "50.25");  // the field keeps one decimal
  EXPECT_EQ(scene.text("labelWidth"), "50.2");
  scene.typeInto("labelHeight", "2500");
  EXPECT_EQ(scene.text("labelHeight"), "250");
  ASSERT_TRUE(scene.waitItem("labelHeightError"));
  scene.typeInto("labelHeight", "28");
  scene.typeInto("labelGap", "0");
  ASSERT_TRUE(spinUntil([&] { return scene.item("labelGenerate")->isEnabled(); }));
  scene.screenshot("barcode_generate_dialog.png");

  scene.click("labelGenerate");
  const std::optional<BarcodeGenerateOptions> options = await(std::move(asked), 60000);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->generateMissing);
  EXPECT_EQ(options->layout, (BarcodeSheetLayout{BarcodePaperSize::roll58, 58, 50.2, 28, 0}));
  BarcodeLayoutDB store(DB::main());
  EXPECT_EQ(store.lastPaper(), BarcodePaperSize::roll58);
  EXPECT_EQ(store.layoutFor(BarcodePaperSize::roll58), options->layout);
  ASSERT_TRUE(spinUntil([&] { return app.ui.dialogCount() == 0; }, 60000));

  // Opened again: the 58 mm roll and its stored sizes. Custom paper with a
  // 70 mm page bounds the width; a cleared page width stops Generate; Cancel stores nothing.
  Task<std::optional<BarcodeGenerateOptions>> again = showBarcodeGenerateDialog(app.ui, 5, 0);
  ASSERT_TRUE(scene.waitItem("barcodeGenerateDialog"));
  EXPECT_EQ(scene.text("labelIncluded"), "0 of 5 products included");
  EXPECT_FALSE(scene.item("labelGenerate")->isEnabled());
  scene.click("labelGenerateMissing");
  ASSERT_TRUE(spinUntil([&] { return scene.item("labelGenerate")->isEnabled(); }));
  scene.click("labelPaper-3");
  ASSERT_TRUE(scene.waitItem("labelPageWidth"));
  scene.typeInto("labelPageWidth", "70");
  scene.click("labelStickerSize");
  ASSERT_TRUE(scene.waitItem("labelWidth"));
  scene.typeInto("labelWidth", "75");
  ASSERT_TRUE(scene.waitItem("labelWidthError"));
  EXPECT_EQ(scene.text("labelWidthError"), "40–70");
  scene.typeInto("labelWidth", "65");
  ASSERT_TRUE(spinUntil([&] { return scene.item("labelGenerate")->isEnabled(); }));
  scene.typeInto("labelPageWidth", "");
  ASSERT_TRUE(scene.waitItem("labelPageWidthError"));
  EXPECT_FALSE(scene.item("labelGenerate")->isEnabled());
  scene.screenshot("barcode_generate_dialog_custom.png");
  EXPECT_TRUE(looksLikeTheSecondaryButton(scene.item("labelCancel"), "Cancel"));
  scene.click("labelCancel");
  EXPECT_FALSE(await(std::move(again), 60000));
  EXPECT_EQ(store.lastPaper(), BarcodePaperSize::roll58);
  EXPECT_EQ(store.layoutFor(BarcodePaperSize::custom), BarcodeSheetLayout::defaultsFor(BarcodePaperSize::custom));
}

}  // namespace labels_views
