// The label screens' rules without a window: the layout dialog's form (sizes
// from the stored layouts, each field's range, what Generate stores and
// answers), the barcode PNG's file name, and what the barcode dialog's opener
// refuses before any dialog opens.
#include <gtest/gtest.h>

#include "configs/barcode_layout_db.h"
#include "db/main_db.h"
#include "fake_transport.h"
#include "labels/label_layout_form.h"
#include "labels/product_barcode_dialog.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The form is built after both saves and shows the stored sizes with no load call in between. Each
// layout lists paper, page width, sticker width, height and gap, so the custom one reads back as
// 62.5, 60, 25 and 1.5.
TEST(LabelLayoutForm, FillsFromTheStoredLayoutOfTheChosenPaper) {
  TempAppData data;
  BarcodeLayoutDB store(DB::main());
  store.save({BarcodePaperSize::custom, 62.5, 60, 25, 1.5});
  // Saved second on purpose: the form opens on the paper of the latest save, index 2, not on the
  // custom paper saved before it.
  store.save({BarcodePaperSize::roll80, 80, 72, 40, 0});
  LabelLayoutForm form;
  // The last paper saved, with its layout; numbers without a needless decimal part.
  EXPECT_EQ(form.paperIndex(), 2);
  EXPECT_EQ(form.paperLabels(), (QStringList{"A4", "58 mm", "80 mm", "Custom"}));
  EXPECT_EQ(form.paperHint(), "One sticker per page");
  EXPECT_EQ(form.widthText(), "72");
  EXPECT_EQ(form.heightText(), "40");
  EXPECT_EQ(form.gapText(), "0");
  // Nothing is stored for A4 either, so these are its defaults. Choosing a paper replaces all four
  // texts.
  form.choosePaper(0);
  EXPECT_EQ(form.paperHint(), "Stickers in rows, with cut guides");
  EXPECT_EQ((QStringList{form.pageText(), form.widthText(), form.heightText(), form.gapText()}),
            (QStringList{"50", "60", "33", "2"}));
  form.choosePaper(1);  // nothing stored for 58 mm: its defaults
  EXPECT_EQ((QStringList{form.pageText(), form.widthText(), form.heightText(), form.gapText()}),
            (QStringList{"58", "58", "30", "3"}));
  // The custom sizes come back from the store, untouched by the three papers shown in between.
  form.choosePaper(3);
  EXPECT_TRUE(form.custom());
  EXPECT_EQ((QStringList{form.pageText(), form.widthText(), form.heightText(), form.gapText()}),
            (QStringList{"62.5", "60", "25", "1.5"}));
}

TEST(LabelLayoutForm, RangesAndTheGenerateButton) {
  TempAppData data;
  // An error text is the allowed range itself, and an empty one means the field is accepted.
  // canGenerate is listed apart from the errors because a page width error does not block A4.
  struct Case {
    const char* name;
    int paper;
    QString page, width, height, gap;
    QString pageError, widthError, heightError, gapError;
    bool canGenerate;
  };
  // The upper width limit follows the paper: 186 for A4 (210 mm less 12 mm on each side), 58 and
  // 80 for the rolls, and the typed page width for custom paper, or 120 while that is blank.
  // Blanks around a number are accepted, as in " 70 ". "nan" and "inf" are tried because Qt's
  // number parsing accepts both, and NaN is neither below nor above a limit.
  const Case cases[] = {
      {"A4 in range", 0, "50", "186", "20", "0", "", "", "", "", true},
      {"A4 width over the usable width", 0, "50", "187", "33", "2", "", "40–186", "", "", false},
      {"58 mm width over the roll", 1, "58", "59", "30", "3", "", "40–58", "", "", false},
      {"80 mm limits", 2, "80", "80", "100", "20", "", "", "", "", true},
      {"height and gap out of range", 2, "80", "60", "19.9", "20.5", "", "", "20–100", "0–20", false},
      {"blank and not numbers", 0, "50", " ", "abc", "", "", "40–186", "20–100", "0–20", false},
      {"no number is in range", 0, "50", "nan", "inf", "60", "", "40–186", "20–100", "0–20", false},
      // A4 ignores a page width outside its range; custom paper needs it.
      {"A4 with a bad page width", 0, "500", "60", "33", "2", "40–120", "", "", "", true},
      {"custom page bounds the width", 3, "70", "71", "30", "3", "", "40–70", "", "", false},
      {"custom page blank: width up to 120", 3, "", "110", "30", "3", "40–120", "", "", "", false},
      {"custom in range", 3, " 70 ", "70", "30", "3", "", "", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabelLayoutForm form;
    // All three products have a barcode, so the Generate button depends on the typed sizes alone.
    form.setTotal(3);
    form.setWithBarcode(3);
    // The paper has to be chosen before the texts are set, since choosing it refills the fields
    // and would overwrite them.
    form.choosePaper(c.paper);
    form.setPageText(c.page);
    form.setWidthText(c.width);
    form.setHeightText(c.height);
    form.setGapText(c.gap);
    EXPECT_EQ(form.pageError(), c.pageError);
    EXPECT_EQ(form.widthError(), c.widthError);
    EXPECT_EQ(form.heightError(), c.heightError);
    EXPECT_EQ(form.gapError(), c.gapError);
    EXPECT_EQ(form.canGenerate(), c.canGenerate);
    // Calling generate() past a disabled button still answers an empty map.
    if (!c.canGenerate) EXPECT_TRUE(form.generate().isEmpty());
  }
}

// The included count is the products with a barcode, plus the missing ones once the switch is on:
// 7 of 10 at first, then 7 + 3 = 10.
TEST(LabelLayoutForm, IncludedProductsAndTheMissingSwitch) {
  TempAppData data;
  LabelLayoutForm form;
  form.setTotal(10);
  form.setWithBarcode(7);
  EXPECT_EQ(form.includedText(), "7 of 10 products included");
  EXPECT_TRUE(form.showMissingSwitch());
  EXPECT_EQ(form.missingText(), "3 without a barcode");
  form.setGenerateMissing(true);
  EXPECT_EQ(form.includedText(), "10 of 10 products included");

  // None has a barcode and none is generated: nothing to print.
  LabelLayoutForm none;
  none.setTotal(5);
  none.setWithBarcode(0);
  EXPECT_EQ(none.includedText(), "0 of 5 products included");
  EXPECT_FALSE(none.canGenerate());
  // The switch alone makes Generate available here: 0 + 5 products are now included.
  none.setGenerateMissing(true);
  EXPECT_TRUE(none.canGenerate());

  // 4 - 4 leaves no product without a barcode, so the switch has nothing to offer and is hidden.
  LabelLayoutForm all;
  all.setTotal(4);
  all.setWithBarcode(4);
  EXPECT_FALSE(all.showMissingSwitch());
}

TEST(LabelLayoutForm, GenerateStoresTheLayoutAndAnswersIt) {
  TempAppData data;
  BarcodeLayoutDB store(DB::main());
  store.save({BarcodePaperSize::roll58, 58, 50, 25, 2});
  // A4 is saved second, so the last paper is A4 until generate() runs; finding the 58 mm roll
  // there afterwards shows that generate() stored it.
  store.save({BarcodePaperSize::a4, 50, 60, 33, 2});
  {
    LabelLayoutForm form;
    form.setTotal(2);
    form.setWithBarcode(1);
    form.setGenerateMissing(true);
    form.choosePaper(1);
    form.setPageText("130");  // out of range: the stored page width is kept
    form.setWidthText("55.5");
    form.setHeightText("28");
    form.setGapText("0");
    // One call both stores the layout and answers it as a map, which fromVariant() turns back into
    // options.
    const QVariantMap answer = form.generate();
    const std::optional<BarcodeGenerateOptions> options = BarcodeGenerateOptions::fromVariant(answer);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->generateMissing);
    // The page width stays 58 although 130 was typed, while 55.5, 28 and 0 replace the stored 50,
    // 25 and 2.
    const BarcodeSheetLayout expected{BarcodePaperSize::roll58, 58, 55.5, 28, 0};
    EXPECT_EQ(options->layout, expected);
    EXPECT_EQ(answer.value("paper").toString(), "58mm");
    EXPECT_EQ(store.lastPaper(), BarcodePaperSize::roll58);
    EXPECT_EQ(store.layoutFor(BarcodePaperSize::roll58), expected);
    EXPECT_EQ(store.layoutFor(BarcodePaperSize::a4), (BarcodeSheetLayout{BarcodePaperSize::a4, 50, 60, 33, 2}));
  }
  // A form left without Generate stores nothing.
  {
    LabelLayoutForm form;
    form.choosePaper(3);
    form.setWidthText("45");
  }
  EXPECT_EQ(store.lastPaper(), BarcodePaperSize::roll58);
  // Neither a null variant nor a map holding just an unknown paper key gives options, so a caller
  // must test the optional before reading a layout.
  EXPECT_FALSE(BarcodeGenerateOptions::fromVariant(QVariant()));
  EXPECT_FALSE(BarcodeGenerateOptions::fromVariant(QVariantMap{{"paper", "a5"}}));
}

// The filter keeps up to three whole digits and one decimal, cutting rather than rounding, and
// drops what follows. ".5" and "5." stay as typed, so a number can pass through those forms while
// it is being entered. Ranges are not checked here: "123" is kept although it is over the 58 and
// 80 mm rolls' widths.
TEST(LabelLayoutForm, MillimetreFieldsKeepTheirLeadingNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"1234", "123"}, {"12.34", "12.3"}, {"62.5", "62.5"}, {".5", ".5"}, {"5.", "5."},
      {"abc", ""},     {"7a", "7"},       {"-3", ""},       {"", ""},
  };
  for (const auto& [typed, kept] : cases) EXPECT_EQ(millimetreInput(typed), kept) << typed;
  EXPECT_EQ(millimetreText(60), "60");
  EXPECT_EQ(millimetreText(62.5), "62.5");
  EXPECT_EQ(millimetreText(0), "0");
}

// In "Café Latte (L)" the "é" and the space form one run and become one "_", as do the space and
// "(" after "Latte"; the "_" left by the closing bracket is trimmed. The limit of 80 characters
// does not count ".png", so the longest name has 84.
TEST(ProductBarcodeFiles, FileNamesAndExtensions) {
  const std::pair<QString, QString> names[] = {
      {"Café Latte (L)", "Caf_Latte_L.png"},
      {"!!!", "barcode.png"},
      {"", "barcode.png"},
      {"Tea_bags-20", "Tea_bags-20.png"},
      {"  spaced   out  ", "spaced_out.png"},
      {QString(100, 'a'), QString(80, 'a') + ".png"},
      {"\u062D\u0644\u064A\u0628 milk", "milk.png"},
  };
  for (const auto& [name, file] : names) EXPECT_EQ(barcodePngFileName(name), file) << name.toStdString();
  EXPECT_EQ(withPngExtension("/tmp/label.PNG"), "/tmp/label.PNG");
  EXPECT_EQ(withPngExtension("/tmp/label"), "/tmp/label.png");
  // Another extension is kept and ".png" is added after it.
  EXPECT_EQ(withPngExtension("/tmp/label.jpg"), "/tmp/label.jpg.png");
}

// The shop type is decided before the barcode is looked at: a restaurant gets no dialog for the
// valid "12345", and a cafe gets no notice for a blank code that earns one in a retail shop.
TEST(ProductBarcodeOpener, RefusesBeforeAnyDialogOpens) {
  TempAppData data;
  FakeAppServices app;
  struct Case {
    const char* shop;
    QString barcode;
    QString toast;  // empty: no notice
    bool error;
  };
  const Case cases[] = {
      {"retail", "   ", "Enter a product barcode first", false},
      {"grocery", "Caf\u00E9", "This barcode cannot be encoded as Code 128", true},
      {"restaurant", "12345", "", false},
      {"cafe", "  ", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shop);
    DB::configs().put("shop_type", c.shop);
    // The cases share one app, so its notice counter runs on from case to case and is compared
    // with its value just before the call.
    const int before = app.ui.toastSerial();
    await(showProductBarcodeDialog(app.services, c.barcode, "Milk"));
    EXPECT_EQ(app.ui.dialogCount(), 0);
    if (c.toast.isEmpty()) {
      EXPECT_EQ(app.ui.toastSerial(), before);
    } else {
      EXPECT_EQ(app.ui.toastSerial(), before + 1);
      EXPECT_EQ(app.ui.toastMessage(), c.toast);
      // A blank barcode is a plain notice, while one that cannot be encoded is shown as an error.
      EXPECT_EQ(app.ui.toastIsError(), c.error);
    }
  }
}

}  // namespace
