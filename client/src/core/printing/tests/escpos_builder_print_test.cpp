// The bytes of every builder operation, as a table: they reach the printer,
// so they are checked byte for byte.
#include <gtest/gtest.h>

#include <QImage>

#include "fake_printer.h"
#include "printing/escpos.h"
#include "printing/receipt_layout.h"

namespace rv {
namespace {

// The blanks only separate the bytes for the reader and are removed before decoding.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// One row of the table: the operation gets a builder new to this case, so the expected bytes
// include whatever a first call sends.
struct BuilderCase {
  const char* name;
  PaperSize paper;
  std::function<QByteArray(EscPosBuilder&)> operation;
  QByteArray expected;
};

// The operations run against builders of the stated paper, and the whole output must match, so an
// extra or reordered command fails as surely as a wrong one.
TEST(EscPosBuilder, OperationsProduceTheirExactBytes) {
  // The characters one line holds on 58, 72 and 80 mm paper, which a rule fills exactly.
  const QByteArray dashes32(32, '-'), dashes42(42, '-'), dashes48(48, '-');
  const std::vector<BuilderCase> cases = {
      {"plain text after a fresh builder", PaperSize::mm80, [](EscPosBuilder& b) { return b.text("Hi"); },
       hex("1B 24 00 00 1C 2E") + "Hi\n"},
      {"bold centred double size", PaperSize::mm80,
       [](EscPosBuilder& b) {
         return b.text("A", TextStyle{.bold = true, .align = TextAlign::center, .height = 2, .width = 2});
       },
       hex("1B 24 00 00 1B 61 31 1B 45 01 1D 21 11 1C 2E") + "A\n"},
      {"two bold lines switch bold on once", PaperSize::mm80,
       [](EscPosBuilder& b) {
         // The first call is stored before the second is made: C++ does not fix the order in which
         // the operands of + are evaluated, and the builder's output depends on the style it sent
         // last.
         QByteArray out = b.text("A", {.bold = true});
         return out + b.text("B", {.bold = true});
       },
       hex("1B 24 00 00 1B 45 01 1C 2E") + "A\n" + hex("1B 24 00 00 1C 2E") + "B\n"},
      {"bold then plain turns bold off", PaperSize::mm80,
       [](EscPosBuilder& b) {
         // Stored first for the same reason: the plain line carries 1B 45 00 only because the bold
         // one came before it.
         QByteArray out = b.text("A", {.bold = true});
         return out + b.text("B");
       },
       hex("1B 24 00 00 1B 45 01 1C 2E") + "A\n" + hex("1B 24 00 00 1B 45 00 1C 2E") + "B\n"},
      {"underline and right", PaperSize::mm58,
       [](EscPosBuilder& b) { return b.text("U", {.underline = true, .align = TextAlign::right}); },
       hex("1B 24 00 00 1B 61 32 1B 2D 01 1C 2E") + "U\n"},
      {"double height only", PaperSize::mm58, [](EscPosBuilder& b) { return b.text("H", {.height = 2}); },
       hex("1B 24 00 00 1D 21 01 1C 2E") + "H\n"},
      {"empty lines", PaperSize::mm80, [](EscPosBuilder& b) { return b.emptyLines(3); }, hex("0A 0A 0A")},
      {"no empty lines below one", PaperSize::mm80, [](EscPosBuilder& b) { return b.emptyLines(0); }, QByteArray()},
      {"rule on 58 mm", PaperSize::mm58, [](EscPosBuilder& b) { return b.rule(); },
       hex("1B 24 00 00 1C 2E") + dashes32 + "\n"},
      {"rule on 72 mm", PaperSize::mm72, [](EscPosBuilder& b) { return b.rule(); },
       hex("1B 24 00 00 1C 2E") + dashes42 + "\n"},
      {"rule on 80 mm", PaperSize::mm80, [](EscPosBuilder& b) { return b.rule(); },
       hex("1B 24 00 00 1C 2E") + dashes48 + "\n"},
      {"feed", PaperSize::mm80, [](EscPosBuilder& b) { return b.feed(3); }, hex("1B 64 03")},
      {"feed out of range", PaperSize::mm80, [](EscPosBuilder& b) { return b.feed(256) + b.feed(-1); }, QByteArray()},
      {"cut", PaperSize::mm80, [](EscPosBuilder& b) { return b.cut(); }, hex("0A 0A 0A 0A 0A 1D 56 30")},
      {"drawer pulse", PaperSize::mm58, [](EscPosBuilder& b) { return b.drawerPulse(); }, hex("1B 70 30 33 30")},
      {"barcode", PaperSize::mm80, [](EscPosBuilder& b) { return b.barcode39("INV-12/3"); },
       hex("1B 61 31 1C 2E 1D 48 02 1D 6B 04") + "INV-12/3" + hex("00")},
      // Columns 6 and 6 on 80 mm: the right column ends at 575, minus the gap, minus 3 x 12 dots.
      {"two columns, the second right-aligned", PaperSize::mm80,
       [](EscPosBuilder& b) {
         // The second position is 575 - 5 - 36 = 534, hex 0216, and goes out low byte first as 16
         // 02.
         return b.row({{6, "ab", {}}, {6, "xyz", TextStyle{.align = TextAlign::right}}});
       },
       hex("1B 24 00 00 1C 2E") + "ab" + hex("1B 24 16 02 1B 61 32 1C 2E") + "xyz\n"},
      // Centred over eleven twelfths from 47: 47 + (575 - 5 - 47) / 2 - 2 x 6 = 296.5, printed at 297.
      {"centred column", PaperSize::mm80,
       [](EscPosBuilder& b) {
         // 297 is hex 0129, sent as 29 01. The empty first column still sends its own position and
         // style.
         return b.row({{1, "", {}}, {11, "ab", TextStyle::centered()}});
       },
       hex("1B 24 00 00 1C 2E 1B 24 29 01 1B 61 31 1C 2E") + "ab\n"},
      {"empty column keeps its position and style", PaperSize::mm58,
       [](EscPosBuilder& b) {
         // The second column starts at BF 00, which is 191, just under half of the 384 dots.
         return b.row({{6, "", {.bold = true}}, {6, "", {}}});
       },
       hex("1B 24 00 00 1B 45 01 1C 2E 1B 24 BF 00 1B 45 00 1C 2E 0A")},
  };
  for (const auto& c : cases) {
    EscPosBuilder builder(c.paper);
    // Both sides are compared as spaced hex, so a failure prints readable bytes.
    EXPECT_EQ(c.operation(builder).toHex(' '), c.expected.toHex(' ')) << c.name;
  }
}

// Of the 26 letters, 18 share the first line with the price; the other 8 go to a second line,
// where the price column has nothing left to print.
TEST(EscPosBuilder, LongColumnTextContinuesUnderItsColumn) {
  // 58 mm, widths 7/5: the first column holds 18 characters.
  EscPosBuilder b(PaperSize::mm58);
  const QByteArray bytes =
      b.row({{7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}}, {5, "9.5", TextStyle{.align = TextAlign::right}}});
  // The reader is given 384, the dot width of 58 mm paper, and gives back lines of text, so the
  // checks need no command bytes.
  const auto reading = test::readEscPos(bytes, 384);
  ASSERT_EQ(reading.lines.size(), 2);
  EXPECT_TRUE(reading.lines[0].text.startsWith("ABCDEFGHIJKLMNOPQR")) << reading.lines[0].text.toStdString();
  EXPECT_TRUE(reading.lines[0].text.endsWith("9.5"));
  EXPECT_EQ(reading.lines[1].text.trimmed(), "STUVWXYZ");
}

// Text wraps at the last blank that fits, in plain and in double size (the
// shop's name on a slip); only a word longer than the column is cut where the
// column ends.
TEST(EscPosBuilder, LongColumnTextWrapsAtWordBoundaries) {
  // The plain texts go into a column of 18 characters: "Butter Croissant" takes 16 and " with"
  // would make 21, so the break falls before "with". The long word is cut after its 18th letter,
  // and its rest shares a line with the next word.
  struct Case {
    const char* text;
    bool doubleSize;
    QStringList lines;
  };
  const Case cases[] = {
      {"Butter Croissant with almonds", false, {"Butter Croissant", "with almonds"}},
      {"Supercalifragilistic espresso", false, {"Supercalifragilist", "ic espresso"}},
      {"Al Noor Family Bakery and Sweets", true, {"Al Noor Family", "Bakery and", "Sweets"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EscPosBuilder b(PaperSize::mm58);
    // Double size goes through centerText, the helper receipts use; the plain case adds an empty
    // column of 5 to reach the total of twelve.
    const QByteArray bytes = c.doubleSize ? centerText(b, c.text, true, 2, 2) : b.row({{7, c.text, {}}, {5, "", {}}});
    QStringList lines;
    for (const auto& line : test::readEscPos(bytes, 384).lines) lines << line.text.trimmed();
    EXPECT_EQ(lines, c.lines);
  }
}

// How many characters each column of an item row holds on its first line, for each paper.
TEST(EscPosBuilder, ItemRowCapacitiesFollowThePaper) {
  struct Case {
    PaperSize paper;
    QList<int> capacities;
  };
  for (const Case& c : {Case{PaperSize::mm80, {27, 7, 3, 7}}, Case{PaperSize::mm72, {24, 6, 3, 6}},
                        Case{PaperSize::mm58, {18, 4, 2, 4}}}) {
    // The same widths as in singleRowItem; if those change, this list and the capacities have to
    // follow.
    const QList<int> widths{7, 2, 1, 2};
    for (int column = 0; column < 4; ++column) {
      QList<PrintColumn> row;
      // Only the column under test has text, 40 characters and so more than any capacity here,
      // which means that each x counted belongs to it.
      for (int i = 0; i < 4; ++i) row.append({widths[i], i == column ? QString(40, u'x') : QString(), {}});
      EscPosBuilder b(c.paper);
      const QByteArray bytes = b.row(row);
      // Text that does not fit continues on further lines, so counting stops at the first line
      // end.
      const QByteArray firstLine = bytes.left(bytes.indexOf('\n'));
      EXPECT_EQ(firstLine.count('x'), c.capacities[column]) << "paper " << int(c.paper) << " column " << column;
    }
  }
}

// Each bad call must throw an EscPosError with its exact message.
TEST(EscPosBuilder, RefusesBadColumnsAndBarcodes) {
  EscPosBuilder b(PaperSize::mm80);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[&] {
         b.row({{6, "a", {}}, {5, "b", {}}});
       },
       "Total columns width must be equal to 12"},
      {[&] {
         // 13 and -1 add up to 12, so the check of the total passes and only the check of each
         // column can refuse this row.
         b.row({{13, "a", {}}, {-1, "b", {}}});
       },
       "Column width must be between 1..12"},
      {[&] { b.barcode39(""); }, "Barcode: Wrong data range"},
      {[&] { b.barcode39("INV#1"); }, "Barcode: Data is not valid"},
      {[&] { b.barcode39("inv1"); }, "Barcode: Data is not valid"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only if the call did not throw; without it a missing check would pass unnoticed.
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const EscPosError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
  }
}

// Control characters are dropped, line breaks and tabs become blanks, and characters the encoding
// lacks become a question mark or a plain look-alike.
TEST(EscPosBuilder, OutsideTextNeverBecomesACommand) {
  struct Case {
    QString text;
    QByteArray encoded;
  };
  // The literal with "control" is split in two because its c is a hex digit and would otherwise be
  // read as part of the escape before it. The emoji takes two UTF-16 units but must give a single
  // question mark.
  const std::vector<Case> cases = {
      {QStringLiteral("no onions\x1Bp0\x33\x30"), "no onionsp030"},  // ESC p would open the drawer
      {QStringLiteral("cut\x1DV0 here"), "cutV0 here"},
      {QString::fromUtf8("C1 \xC2\x9B"
                         "control"),
       "C1 control"},
      {QStringLiteral("two\nlines\tand tab"), "two lines and tab"},
      {QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x99quoted\xC2\xB4 \xC2\xBB \xE2\x80\xA2"), "caf\xE9 'quoted' \" ."},
      {QString::fromUtf8("\xD8\xB4\xD8\xA7\xD9\x8A tea \xF0\x9F\x8D\xB5"), "??? tea ?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscPosBuilder::encode(c.text).toHex(' '), c.encoded.toHex(' ')) << c.text.toStdString();
    EscPosBuilder b(PaperSize::mm80);
    // The same text goes through text() and row(), since both bring outside text to the printer.
    const auto reading = test::readEscPos(b.text(c.text) + b.row({{6, c.text, {}}, {6, c.text, {}}}));
    EXPECT_TRUE(reading.unknownCommands.isEmpty()) << c.text.toStdString();
    EXPECT_EQ(reading.drawerPulses, 0);
    EXPECT_EQ(reading.cuts, 0);
  }
}

TEST(EscPosBuilder, PicturesPrintInBandsOf24Dots) {
  // 600 x 48, black on the top-left pixel only: three bands, the last one blank.
  QImage picture(600, 48, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // The three pixels lie in columns 0, 1 and 2 of the first band, so the first nine data bytes
  // cover all of them.
  picture.setPixel(0, 0, qRgb(0, 0, 0));
  picture.setPixel(1, 23, qRgb(100, 100, 100));  // darker than mid grey: printed
  picture.setPixel(2, 1, qRgb(200, 200, 200));   // lighter: not printed
  EscPosBuilder b(PaperSize::mm80);
  const QByteArray bytes = b.image(picture);
  // Five bytes of band header, three bytes for each of the 600 columns and one line end: 1806
  // bytes.
  const int band = 5 + 3 * 600 + 1;
  ASSERT_EQ(bytes.size(), 5 + 3 + 3 * band + 2);
  EXPECT_EQ(bytes.left(8).toHex(' '), hex("1B 61 31 1C 2E 1B 33 00").toHex(' '));
  // The width goes out low byte first: 600 is hex 0258, so 58 02.
  EXPECT_EQ(bytes.mid(8, 5).toHex(' '), hex("1B 2A 21 58 02").toHex(' '));
  // Three bytes per column, top row in the highest bit: row 0 gives 80 00 00, row 23 gives 00 00
  // 01, and the light pixel leaves its column at zero.
  EXPECT_EQ(bytes.mid(13, 9).toHex(' '), hex("80 00 00 00 00 01 00 00 00").toHex(' '));
  EXPECT_EQ(bytes.right(2).toHex(' '), hex("1B 32").toHex(' '));
  // Skips the opening 8 bytes, two whole bands and the header of the third, leaving only picture
  // data.
  const QByteArray lastBand = bytes.mid(8 + 2 * band + 5, 3 * 600);
  EXPECT_EQ(lastBand.count('\0'), 3 * 600);

  // Scaled to the paper, nothing is wider than the printer's dots.
  for (PaperSize paper : {PaperSize::mm58, PaperSize::mm72, PaperSize::mm80}) {
    EscPosBuilder sized(paper);
    const QByteArray scaled = sized.imageForPaper(picture);
    // Bytes 11 and 12 are the width in the first band's header. The casts matter where char is
    // signed: 384 has the low byte 80, which would otherwise turn negative.
    const int width = static_cast<unsigned char>(scaled[11]) | (static_cast<unsigned char>(scaled[12]) << 8);
    EXPECT_EQ(width, paperDots(paper));
  }
}

}  // namespace
}  // namespace rv
