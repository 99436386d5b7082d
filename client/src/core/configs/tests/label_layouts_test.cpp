// The label-sheet layouts remembered per paper in the main box: the defaults,
// the range each stored value must lie in, and what a save keeps and replaces.
#include <gtest/gtest.h>

#include <QJsonObject>

#include <limits>

#include "configs/barcode_layout_db.h"
#include "db/main_db.h"
#include "models/barcode_label.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

TEST(LabelLayoutRecords, DefaultsPerPaper) {
  struct Case {
    BarcodePaperSize paper;
    const char* key;
    const char* label;
    BarcodeSheetLayout expected;
    double maxWidth;
  };
  const Case cases[] = {
      {BarcodePaperSize::a4, "a4", "A4", {BarcodePaperSize::a4, 50, 60, 33, 2}, 186},
      {BarcodePaperSize::roll58, "58mm", "58 mm", {BarcodePaperSize::roll58, 58, 58, 30, 3}, 58},
      {BarcodePaperSize::roll80, "80mm", "80 mm", {BarcodePaperSize::roll80, 80, 80, 30, 3}, 80},
      {BarcodePaperSize::custom, "custom", "Custom", {BarcodePaperSize::custom, 50, 50, 30, 3}, 50},
  };
  ASSERT_EQ(barcodePaperSizes().size(), 4);
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    EXPECT_EQ(barcodePaperSizes()[i], c.paper);  // the order lastPaper searches in
    EXPECT_EQ(barcodePaperStorageKey(c.paper), c.key);
    EXPECT_EQ(barcodePaperLabel(c.paper), c.label);
    const BarcodeSheetLayout layout = BarcodeSheetLayout::defaultsFor(c.paper);
    EXPECT_EQ(layout, c.expected);
    EXPECT_EQ(layout.maxLabelWidth(), c.maxWidth);
    // Nothing stored, or nothing usable, gives the defaults.
    EXPECT_EQ(BarcodeSheetLayout::fromJson(c.paper, {}), c.expected);
  }
}

TEST(LabelLayoutRecords, StoredValuesAreTakenOnlyWithinTheirRange) {
  using P = BarcodePaperSize;
  struct Case {
    const char* name;
    P paper;
    QVariantMap json;
    BarcodeSheetLayout expected;
  };
  const Case cases[] = {
      {"all in range", P::a4, {{"page", 100}, {"width", 186}, {"height", 20}, {"gap", 0}}, {P::a4, 100, 186, 20, 0}},
      {"numbers as text", P::a4, {{"page", " 75.5 "}, {"width", "41"}, {"height", "99.9"}, {"gap", "20"}},
       {P::a4, 75.5, 41, 99.9, 20}},
      {"bounds are inclusive", P::roll80, {{"page", 40}, {"width", 80}, {"height", 100}, {"gap", 20}},
       {P::roll80, 40, 80, 100, 20}},
      {"each out-of-range value keeps its default", P::a4,
       {{"page", 39.9}, {"width", 186.1}, {"height", 100.5}, {"gap", -1}}, {P::a4, 50, 60, 33, 2}},
      {"a label wider than the roll", P::roll58, {{"width", 59}}, {P::roll58, 58, 58, 30, 3}},
      {"not numbers", P::a4,
       {{"page", "wide"}, {"width", true}, {"height", QVariantList{30}}, {"gap", "nan"}}, {P::a4, 50, 60, 33, 2}},
      {"infinity is no number", P::a4, {{"page", "inf"}, {"gap", std::numeric_limits<double>::infinity()}},
       {P::a4, 50, 60, 33, 2}},
      // On a custom paper the label may be as wide as the page that was read.
      {"custom width bounded by its page", P::custom, {{"page", 110}, {"width", 105}}, {P::custom, 110, 105, 30, 3}},
      {"custom width over its page", P::custom, {{"page", 45}, {"width", 48}}, {P::custom, 45, 50, 30, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BarcodeSheetLayout::fromJson(c.paper, c.json), c.expected);
  }
  // What toJson writes reads back as the same layout.
  const BarcodeSheetLayout layout{P::roll80, 72.5, 70, 25.5, 1.5};
  EXPECT_EQ(BarcodeSheetLayout::fromJson(P::roll80, layout.toJson()), layout);
  EXPECT_EQ(layout.toJson().keys(), (QStringList{"gap", "height", "page", "width"}));
}

TEST(LabelLayoutStore, SavesPerPaperAndRemembersTheLastPaper) {
  TempAppData app;
  BarcodeLayoutDB layouts(DB::main());
  // Nothing saved yet: a4, and every paper's defaults.
  EXPECT_EQ(layouts.lastPaper(), BarcodePaperSize::a4);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll80), BarcodeSheetLayout::defaultsFor(BarcodePaperSize::roll80));

  const BarcodeSheetLayout roll{BarcodePaperSize::roll80, 76, 72, 40, 4};
  layouts.save(roll);
  EXPECT_EQ(layouts.lastPaper(), BarcodePaperSize::roll80);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll80), roll);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::a4), BarcodeSheetLayout::defaultsFor(BarcodePaperSize::a4));

  // Another paper's save keeps the first and becomes the last paper.
  const BarcodeSheetLayout sheet{BarcodePaperSize::a4, 100, 90, 50, 5};
  layouts.save(sheet);
  EXPECT_EQ(layouts.lastPaper(), BarcodePaperSize::a4);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll80), roll);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::a4), sheet);

  // The stored shape: the last paper's key and one entry per paper.
  const QVariantMap stored = DB::main().get(BarcodeLayoutDB::kKey).toMap();
  EXPECT_EQ(stored.value("paper").toString(), "a4");
  EXPECT_EQ(stored.value("layouts").toMap().keys(), (QStringList{"80mm", "a4"}));

  // The layouts outlive the process: the box is read back from its file.
  const QString folder = app.file("boxes");
  DB::close();
  DB::open(folder);
  BarcodeLayoutDB reopened(DB::main());
  EXPECT_EQ(reopened.lastPaper(), BarcodePaperSize::a4);
  EXPECT_EQ(reopened.layoutFor(BarcodePaperSize::roll80), roll);
  EXPECT_EQ(reopened.layoutFor(BarcodePaperSize::a4), sheet);
}

TEST(LabelLayoutStore, DamagedEntriesGiveDefaults) {
  TempAppData app;
  BarcodeLayoutDB layouts(DB::main());
  const auto defaults = [](BarcodePaperSize p) { return BarcodeSheetLayout::defaultsFor(p); };
  struct Case {
    const char* name;
    QVariant stored;
    BarcodePaperSize lastPaper;
  };
  const Case cases[] = {
      {"not a map", QStringLiteral("80mm"), BarcodePaperSize::a4},
      {"layouts not a map", QVariantMap{{"paper", "58mm"}, {"layouts", "58mm"}}, BarcodePaperSize::roll58},
      {"an entry not a map", QVariantMap{{"paper", "custom"}, {"layouts", QVariantMap{{"80mm", 80}}}},
       BarcodePaperSize::custom},
      {"unknown paper", QVariantMap{{"paper", "letter"}}, BarcodePaperSize::a4},
      {"paper in other letters", QVariantMap{{"paper", "80MM"}}, BarcodePaperSize::a4},
      {"a stored null", QVariant(), BarcodePaperSize::a4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB::main().put(BarcodeLayoutDB::kKey, c.stored);
    EXPECT_EQ(layouts.lastPaper(), c.lastPaper);
    EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll80), defaults(BarcodePaperSize::roll80));
  }
  // A save over a damaged value starts the layouts afresh.
  DB::main().put(BarcodeLayoutDB::kKey, QVariantMap{{"layouts", "broken"}});
  const BarcodeSheetLayout roll{BarcodePaperSize::roll58, 58, 50, 25, 2};
  layouts.save(roll);
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll58), roll);
  EXPECT_EQ(layouts.lastPaper(), BarcodePaperSize::roll58);
  // Out-of-range values saved by hand read back as the paper's defaults, field by field.
  DB::main().put(BarcodeLayoutDB::kKey,
                 QVariantMap{{"layouts", QVariantMap{{"58mm", QVariantMap{{"page", 500}, {"height", 22}}}}}});
  EXPECT_EQ(layouts.layoutFor(BarcodePaperSize::roll58), (BarcodeSheetLayout{BarcodePaperSize::roll58, 58, 58, 22, 3}));
}

TEST(LabelLayoutStore, EarlierRollKeysAreMovedOnce) {
  TempAppData app;
  using P = BarcodePaperSize;
  // As earlier versions stored them: the rolls under "roll58" and "roll80".
  DB::main().put(BarcodeLayoutDB::kKey,
                 QVariantMap{{"paper", "roll80"},
                             {"layouts", QVariantMap{{"roll58", QVariantMap{{"page", 58}, {"width", 50}, {"height", 25}, {"gap", 1}}},
                                                     {"roll80", QVariantMap{{"page", 80}, {"width", 70}, {"height", 40}, {"gap", 4}}},
                                                     {"a4", QVariantMap{{"page", 50}, {"width", 90}, {"height", 50}, {"gap", 5}}}}}});
  BarcodeLayoutDB layouts(DB::main());
  EXPECT_EQ(layouts.lastPaper(), P::roll80);
  EXPECT_EQ(layouts.layoutFor(P::roll58), (BarcodeSheetLayout{P::roll58, 58, 50, 25, 1}));
  EXPECT_EQ(layouts.layoutFor(P::roll80), (BarcodeSheetLayout{P::roll80, 80, 70, 40, 4}));
  EXPECT_EQ(layouts.layoutFor(P::a4), (BarcodeSheetLayout{P::a4, 50, 90, 50, 5}));
  // The box now holds the present keys only.
  QVariantMap stored = DB::main().get(BarcodeLayoutDB::kKey).toMap();
  EXPECT_EQ(stored.value("paper").toString(), "80mm");
  EXPECT_EQ(stored.value("layouts").toMap().keys(), (QStringList{"58mm", "80mm", "a4"}));

  // A layout already under the present key wins over an earlier one left beside it.
  DB::main().put(BarcodeLayoutDB::kKey,
                 QVariantMap{{"paper", "a4"},
                             {"layouts", QVariantMap{{"roll58", QVariantMap{{"height", 99}}},
                                                     {"58mm", QVariantMap{{"height", 21}}}}}});
  EXPECT_EQ(layouts.layoutFor(P::roll58).height, 21);
  stored = DB::main().get(BarcodeLayoutDB::kKey).toMap();
  EXPECT_EQ(stored.value("layouts").toMap().keys(), (QStringList{"58mm"}));
  EXPECT_EQ(layouts.lastPaper(), P::a4);

  // A save after the move keeps the moved layouts.
  layouts.save({P::custom, 100, 95, 30, 3});
  stored = DB::main().get(BarcodeLayoutDB::kKey).toMap();
  EXPECT_EQ(stored.value("layouts").toMap().keys(), (QStringList{"58mm", "custom"}));
  EXPECT_EQ(layouts.layoutFor(P::roll58).height, 21);
}
