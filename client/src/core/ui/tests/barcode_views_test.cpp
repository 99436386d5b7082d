// Barcodes and QR codes as a person makes them: text typed into a field, the
// pictures the items draw read back bar by bar (Code 128 and Code 39 decoded
// from a scan line of the window, the QR code's modules compared with
// libqrencode's own grid), and text a symbology cannot carry shown as a
// refusal naming the character instead of a blank.
#include <gtest/gtest.h>

#include <qrencode.h>

#include <QImage>
#include <QMap>

#include "fake_transport.h"
#include "qml_scene.h"
#include "test_support.h"
#include "ui/barcode_image.h"

using namespace rv;
using namespace rv::test;

namespace {

// ---- reading bars back ----

// The widths of Code 128's 107 symbols (bar, space, bar, space, bar, space) by
// value; the stop symbol has a seventh, closing bar.
const char* const kCode128Patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kCode128Stop = "2331112";

// Code 39: which of a character's nine elements (bar, space, ... bar) are wide.
const QMap<QString, QChar>& code39Table() {
  static const QMap<QString, QChar> table = [] {
    const struct {
      char character;
      const char* pattern;
    } rows[] = {{'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
                {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
                {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
                {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
                {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
                {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
                {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
                {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
                {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"}};
    QMap<QString, QChar> map;
    for (const auto& row : rows) map.insert(QString::fromLatin1(row.pattern), QChar::fromLatin1(row.character));
    return map;
  }();
  return table;
}

QRect sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

bool isDark(QRgb pixel) { return qGray(pixel) < 128; }

// The runs of one row of the picture across `item`, from its first dark pixel
// to its last, in pixels (dark first, then alternating).
QList<int> runsAcross(const QImage& picture, const QQuickItem* item, int y) {
  const QRect rect = sceneRect(item);
  int first = -1, last = -1;
  for (int x = rect.left(); x <= rect.right(); ++x)
    if (isDark(picture.pixel(x, y))) {
      if (first < 0) first = x;
      last = x;
    }
  QList<int> runs;
  if (first < 0) return runs;
  bool dark = true;
  int length = 0;
  for (int x = first; x <= last; ++x) {
    if (isDark(picture.pixel(x, y)) == dark) {
      ++length;
    } else {
      runs.append(length);
      dark = !dark;
      length = 1;
    }
  }
  runs.append(length);
  return runs;
}

// The runs turned into whole modules; empty when a run is not a whole number of them.
QList<int> inModules(const QList<int>& runs, int module) {
  QList<int> modules;
  for (int run : runs) {
    if (module <= 0 || run % module != 0) return {};
    modules.append(run / module);
  }
  return modules;
}

QString widthsText(const QList<int>& widths, qsizetype from, qsizetype count) {
  QString text;
  for (qsizetype i = from; i < from + count && i < widths.size(); ++i) text += QString::number(widths[i]);
  return text;
}

// Decodes Code 128 from its widths in modules: the values, the check symbol,
// then the text through code sets A, B and C. Answers why it could not.
QString decodeCode128(const QList<int>& widths) {
  if (widths.size() < 6 + 6 + 7 || (widths.size() - 7) % 6 != 0) return "?length";
  if (widthsText(widths, widths.size() - 7, 7) != kCode128Stop) return "?stop";
  QList<int> values;
  for (qsizetype at = 0; at + 7 < widths.size(); at += 6) {
    const QString pattern = widthsText(widths, at, 6);
    const auto found = std::find(std::begin(kCode128Patterns), std::end(kCode128Patterns), pattern);
    if (found == std::end(kCode128Patterns)) return "?pattern " + pattern;
    values.append(int(found - std::begin(kCode128Patterns)));
  }
  int sum = values[0];
  for (qsizetype i = 1; i + 1 < values.size(); ++i) sum += int(i) * values[i];
  if (sum % 103 != values.last()) return "?check";
  enum Set { A, B, C } set;
  switch (values[0]) {
    case 103: set = A; break;
    case 104: set = B; break;
    case 105: set = C; break;
    default: return "?start";
  }
  QString text;
  for (qsizetype i = 1; i + 1 < values.size(); ++i) {
    const int v = values[i];
    if (set == C) {
      if (v < 100) text += QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
      else if (v == 100) set = B;
      else if (v == 101) set = A;
      else return "?C" + QString::number(v);
      continue;
    }
    if (v == 99) set = C;
    else if (v == 100 && set == A) set = B;
    else if (v == 101 && set == B) set = A;
    else if (v < 96) text += QChar(set == B ? v + 32 : (v < 64 ? v + 32 : v - 64));
    else return "?AB" + QString::number(v);
  }
  return text;
}

// Decodes Code 39 from its widths in modules: nine elements a character (wide
// ones wider than the narrowest), a narrow gap between characters, "*" at both ends.
QString decodeCode39(const QList<int>& widths) {
  if ((widths.size() + 1) % 10 != 0) return "?length";
  const int narrow = *std::min_element(widths.begin(), widths.end());
  QString text;
  for (qsizetype at = 0; at < widths.size(); at += 10) {
    QString pattern;
    for (qsizetype i = at; i < at + 9; ++i) pattern += widths[i] > narrow ? QLatin1Char('w') : QLatin1Char('n');
    if (!code39Table().contains(pattern)) return "?pattern " + pattern;
    text += code39Table().value(pattern);
    if (at + 9 < widths.size() && widths[at + 9] != narrow) return "?gap";
  }
  if (!text.startsWith('*') || !text.endsWith('*') || text.size() < 2) return "?stars";
  return text.mid(1, text.size() - 2);
}

// What a scanner would read from the barcode `item` draws, through the middle of its bars.
QString readBars(const QmlScene& scene, const QString& name) {
  QQuickItem* item = scene.item(name);
  if (!item) return "?item";
  const int module = item->property("moduleSize").toInt();
  const QImage picture = scene.window->grabWindow();
  const QRect rect = sceneRect(item);
  const QList<int> widths = inModules(runsAcross(picture, item, rect.top() + rect.height() / 3), module);
  if (widths.isEmpty()) return "?modules";
  return item->property("symbology").toInt() == BarcodeImage::Code39 ? decodeCode39(widths) : decodeCode128(widths);
}

// Compares the QR code `item` draws with libqrencode's grid for the same text,
// module by module, and checks the quiet zone around it. Empty when they agree.
QString compareQr(const QmlScene& scene, const QString& name, const QByteArray& text, QRecLevel level) {
  QQuickItem* item = scene.item(name);
  if (!item) return "no item";
  QRcode* code = QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0, level);
  if (!code) return "libqrencode refused";
  const int size = code->width;
  const QImage picture = scene.window->grabWindow();
  const QRect rect = sceneRect(item);
  // The symbol's bounds from its dark pixels: the finder patterns sit in three corners.
  QRect bounds;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (isDark(picture.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
  QString fault;
  const int module = bounds.width() / size;
  if (bounds.width() != bounds.height() || module < 1 || bounds.width() % size != 0)
    fault = QStringLiteral("symbol bounds %1x%2 for %3 modules").arg(bounds.width()).arg(bounds.height()).arg(size);
  else if (bounds.left() - rect.left() < 4 * module || rect.right() - bounds.right() < 4 * module ||
           bounds.top() - rect.top() < 4 * module || rect.bottom() - bounds.bottom() < 4 * module)
    fault = "quiet zone under 4 modules";
  for (int row = 0; fault.isEmpty() && row < size; ++row)
    for (int column = 0; fault.isEmpty() && column < size; ++column) {
      const bool expected = code->data[row * size + column] & 1;
      const QRgb pixel =
          picture.pixel(bounds.left() + column * module + module / 2, bounds.top() + row * module + module / 2);
      if (isDark(pixel) != expected) fault = QStringLiteral("module %1,%2 differs").arg(column).arg(row);
    }
  QRcode_free(code);
  return fault;
}

// Three pictures of whatever is typed into one field.
const QByteArray kScene = R"(
    Column {
        x: 24; y: 24; spacing: 16
        TextField { id: input; objectName: "barcodeInput"; width: 420 }
        Row {
            spacing: 24
            BarcodeImage {
                objectName: "code128"; symbology: BarcodeImage.Code128
                text: input.text; width: 460; height: 140
            }
            BarcodeImage {
                objectName: "code39"; symbology: BarcodeImage.Code39
                text: input.text; width: 460; height: 140
            }
        }
        BarcodeImage {
            objectName: "qr"; symbology: BarcodeImage.QrCode
            text: input.text; width: 240; height: 240
        }
        BarcodeImage { objectName: "fixed"; width: 460; height: 120 }
    })";

}  // namespace

TEST(Barcodes, TypedTextIsDrawnAsBarsAndModulesThatReadBackTheSame) {
  FakeAppServices app;
  QmlScene scene(app, kScene, nullptr, {1000, 700});
  ASSERT_TRUE(scene.window);
  ASSERT_TRUE(scene.waitItem("barcodeInput"));

  // Nothing typed yet: every picture says so instead of staying blank.
  for (const char* name : {"code128", "code39", "qr"})
    EXPECT_EQ(scene.item(name)->property("error").toString(), "There is nothing to encode.") << name;

  scene.typeInto("barcodeInput", "ABC-1234");
  for (const char* name : {"code128", "code39", "qr"})
    ASSERT_TRUE(scene.item(name)->property("valid").toBool()) << name;
  scene.screenshot("barcodes.png");
  EXPECT_EQ(readBars(scene, "code128"), "ABC-1234");
  EXPECT_EQ(readBars(scene, "code39"), "ABC-1234");
  EXPECT_EQ(compareQr(scene, "qr", "ABC-1234", QR_ECLEVEL_M), "");

  // Lower case: Code 128 carries it, Code 39 refuses and names the letter.
  scene.typeInto("barcodeInput", "Tea 42");
  EXPECT_EQ(readBars(scene, "code128"), "Tea 42");
  EXPECT_FALSE(scene.item("code39")->property("valid").toBool());
  EXPECT_TRUE(scene.item("code39")->property("error").toString().startsWith("Code 39 cannot carry \u201Ce\u201D"))
      << scene.item("code39")->property("error").toString().toStdString();
  EXPECT_EQ(compareQr(scene, "qr", "Tea 42", QR_ECLEVEL_M), "");
  scene.screenshot("barcodes_refused.png");
}

TEST(Barcodes, EachSymbologyReadsBackWhatItWasGivenAndRefusesWhatItCannotCarry) {
  FakeAppServices app;
  QmlScene scene(app, kScene, nullptr, {1000, 700});
  ASSERT_TRUE(scene.window);
  QQuickItem* fixed = scene.item("fixed");
  ASSERT_TRUE(fixed);

  struct Case {
    BarcodeImage::Kind kind;
    QString text;
    QString error;  // empty: reads back as the text
  };
  const Case cases[] = {
      // Code sets: B for mixed text, C for runs of digits, A for control characters.
      {BarcodeImage::Code128, "0123456789", ""},
      {BarcodeImage::Code128, "Hello, world! {~}", ""},
      {BarcodeImage::Code128, "A\tB", ""},
      {BarcodeImage::Code128, "SKU-000017-x", ""},
      {BarcodeImage::Code39, "HELLO WORLD", ""},
      {BarcodeImage::Code39, "$/+%.-09", ""},
      {BarcodeImage::Code128, "caf\u00E9", "Code 128 cannot carry \u201C\u00E9\u201D"},
      {BarcodeImage::Code128, "", "There is nothing to encode."},
      {BarcodeImage::Code39, "AB*C", "Code 39 cannot carry \u201C*\u201D"},
      {BarcodeImage::Code39, "A\nB", "Code 39 cannot carry U+000A"},
      {BarcodeImage::Code128, QString(300, 'x'), "The text is too long for Code 128."},
      // Fits the symbology but not 460 pixels at one pixel a module.
      {BarcodeImage::Code128, QString(40, 'x'), "Too little room for this code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    fixed->setProperty("symbology", int(c.kind));
    fixed->setProperty("text", c.text);
    spinFor(50);
    if (c.error.isEmpty()) {
      ASSERT_TRUE(fixed->property("valid").toBool()) << fixed->property("error").toString().toStdString();
      EXPECT_EQ(readBars(scene, "fixed"), c.text);
    } else {
      EXPECT_FALSE(fixed->property("valid").toBool());
      EXPECT_TRUE(fixed->property("error").toString().startsWith(c.error))
          << fixed->property("error").toString().toStdString();
      // The refusal is drawn: the picture is not left blank.
      const QImage picture = scene.window->grabWindow();
      const QRect rect = sceneRect(fixed);
      bool marked = false;
      for (int y = rect.top(); y <= rect.bottom() && !marked; ++y)
        for (int x = rect.left(); x <= rect.right() && !marked; ++x)
          marked = picture.pixelColor(x, y) != QColor(Qt::white);
      EXPECT_TRUE(marked);
    }
  }
  fixed->setProperty("symbology", int(BarcodeImage::Code128));
  fixed->setProperty("text", QString(40, 'x'));
  spinFor(50);
  scene.screenshot("barcode_too_little_room.png");

  // The QR code keeps every text a link needs, at each error-correction level,
  // and refuses one longer than the largest symbol holds.
  QQuickItem* qr = scene.item("qr");
  qr->setProperty("text", "https://192.168.1.20:3172/pair?code=ABCD-EFGH-JKMN-PQRS-TVWX&fp=0123456789AB");
  for (auto [correction, level] : {std::pair{BarcodeImage::Low, QR_ECLEVEL_L}, {BarcodeImage::High, QR_ECLEVEL_H}}) {
    qr->setProperty("errorCorrection", int(correction));
    spinFor(50);
    EXPECT_EQ(compareQr(scene, "qr", qr->property("text").toString().toUtf8(), level), "") << int(correction);
  }
  qr->setProperty("text", QString(3000, 'x'));
  spinFor(50);
  EXPECT_EQ(qr->property("error").toString(), "The text is too long for a QR code.");
}
