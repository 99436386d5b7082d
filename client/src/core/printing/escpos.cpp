/*
 * Turns text, columns, pictures and barcodes into ESC/POS bytes, which the caller joins and sends.
 * The printing operations first emit what differs between the wanted style and current_, the
 * builder's record of the printer's state, and then their content. Pieces must therefore be sent
 * in the order they were made: one left out or moved makes later ones print in the wrong style.
 * Feeding, cutting and the drawer pulse leave that record alone.
 */
#include "printing/escpos.h"

#include <QPainter>

#include <cmath>

namespace rv {

namespace escpos_detail {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kFs = 0x1C;
constexpr char kLineFeed = 0x0A;

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  out.reserve(int(values.size()));
  for (int v : values) out.append(char(v));
  return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool isBreakingControl(char32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C; }

// A column's text after encoding: one byte is one printed character, so size() and the cuts in
// row() count characters.
struct EncodedColumn {
  int width;
  QByteArray text;
  TextStyle style;
};

}  // namespace escpos_detail


int paperDots(PaperSize paper) {
  switch (paper) {
    case PaperSize::mm58: return 384;
    case PaperSize::mm72: return 512;
    case PaperSize::mm80: return 576;
  }
  return 576;
}

int paperCharacters(PaperSize paper) {
  switch (paper) {
    case PaperSize::mm58: return 32;
    case PaperSize::mm72: return 42;
    case PaperSize::mm80: return 48;
  }
  return 48;
}

QByteArray EscPosBuilder::encode(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  // Going by code points makes a character outside the 16-bit range, such as an emoji, one "?"
  // rather than two.
  for (char32_t c : text.toUcs4()) {
    if (c == U'\u2019' || c == U'\u00B4') c = '\'';
    else if (c == U'\u00BB') c = '"';
    else if (c == U'\u2022') c = '.';
    // Tested before isControl, which is also true for these characters and would drop them,
    // joining the words on either side.
    if (escpos_detail::isBreakingControl(c)) {
      out.append(' ');
    } else if (escpos_detail::isControl(c)) {
      continue;
    } else if (c <= 0xFF) {
      out.append(char(c));
    } else {
      out.append('?');
    }
  }
  return out;
}

// The position goes out low byte first: 300 dots become 0x2C 0x01.
QByteArray EscPosBuilder::positionCommand(double dots) {
  const long n = std::lround(dots);  // half away from zero
  return escpos_detail::bytes({escpos_detail::kEsc, 0x24, int(n & 0xFF), int((n >> 8) & 0xFF)});
}

// Emits the differences and records the new style, so the returned bytes must reach the printer.
QByteArray EscPosBuilder::styleChanges(const TextStyle& style) {
  QByteArray out;
  if (style.align != current_.align)
    out += escpos_detail::bytes({escpos_detail::kEsc, 0x61, style.align == TextAlign::left ? 0x30 : style.align == TextAlign::center ? 0x31 : 0x32});
  if (style.bold != current_.bold) out += escpos_detail::bytes({escpos_detail::kEsc, 0x45, style.bold ? 1 : 0});
  if (style.underline != current_.underline) out += escpos_detail::bytes({escpos_detail::kEsc, 0x2D, style.underline ? 1 : 0});
  // One byte carries both sizes: double height and double width give 1 + 16 = 17.
  if (style.height != current_.height || style.width != current_.width)
    out += escpos_detail::bytes({escpos_detail::kGs, 0x21, (style.height - 1) + 16 * (style.width - 1)});
  // Sent on each call, whatever the style: it leaves Kanji mode, in which bytes above 0x7F would
  // be read as parts of two-byte characters.
  out += escpos_detail::bytes({escpos_detail::kFs, 0x2E});
  current_ = style;
  return out;
}

// In dots: 576 / 48 = 12 on 80 mm paper and 512 / 42, about 12.19, on 72 mm, hence the
// floating-point result.
double EscPosBuilder::characterWidth(const TextStyle& style) const {
  return double(dots()) / paperCharacters(paper_) * style.width;
}

// Where a column starts after that many twelfths: on 80 mm paper 6 gives 6 * 576 / 12 - 1 = 287.
double EscPosBuilder::nominalStart(int twelfths) const {
  return twelfths == 0 ? 0.0 : double(twelfths) * dots() / 12.0 - 1.0;
}

QByteArray EscPosBuilder::text(const QString& text, const TextStyle& style) {
  QByteArray out = positionCommand(0);
  out += styleChanges(style);
  out += encode(text);
  out += escpos_detail::kLineFeed;
  return out;
}

QByteArray EscPosBuilder::emptyLines(int count) const {
  return count < 1 ? QByteArray() : QByteArray(count, escpos_detail::kLineFeed);
}

// Printed in the default style, so bold or centring left by the piece before is switched off
// first.
QByteArray EscPosBuilder::rule() { return text(QString(paperCharacters(paper_), u'-')); }

QByteArray EscPosBuilder::feed(int lines) const {
  // The command holds the count in one byte; a number outside 0 to 255 gives no bytes rather than
  // a wrapped count.
  if (lines < 0 || lines > 255) return {};
  return escpos_detail::bytes({escpos_detail::kEsc, 0x64, lines});
}

// The cutter sits beyond the print head, so the five line feeds carry the last printed lines past
// it.
QByteArray EscPosBuilder::cut() const { return QByteArray(5, escpos_detail::kLineFeed) + escpos_detail::bytes({escpos_detail::kGs, 0x56, 0x30}); }

// The on time counts in units of 2 ms: 0x33 is 51, or 102 ms.
QByteArray EscPosBuilder::drawerPulse() const { return escpos_detail::bytes({escpos_detail::kEsc, 0x70, 0x30, 0x33, 0x30}); }

// Widths are checked before anything is emitted, so a refused row leaves current_ untouched. Each
// pass of the loop below prints one line, and what did not fit goes into continuation under the
// same widths, so a further pass starts its columns at the same dots.
QByteArray EscPosBuilder::row(const QList<PrintColumn>& columns) {
  int total = 0;
  for (const auto& c : columns) {
    if (c.width < 1 || c.width > 12) throw EscPosError(QStringLiteral("Column width must be between 1..12"));
    total += c.width;
  }
  if (total != 12) throw EscPosError(QStringLiteral("Total columns width must be equal to 12"));

  QList<escpos_detail::EncodedColumn> pending;
  for (const auto& c : columns) pending.append({c.width, encode(c.text), c.style});

  QByteArray out;
  for (;;) {
    QList<escpos_detail::EncodedColumn> continuation;
    bool overflow = false;
    int before = 0;
    for (const auto& c : pending) {
      const double start = nominalStart(before);
      const double end = nominalStart(before + c.width);
      // On 80 mm paper a first column of 6 twelfths runs from 0 to 287. Less the gap of 5 that
      // leaves 282 dots: 23 characters of 12 dots, or 11 in double width.
      const double cw = characterWidth(c.style);
      // A column always holds at least one character, so a long text ends.
      const int capacity = std::max(1, int(std::floor((end - kColumnGap - start) / cw)));
      QByteArray shown = c.text;
      QByteArray rest;
      if (shown.size() > capacity) {
        // Wrap at the last blank that fits, so a word is never cut in two (a
        // shop name in double size broke mid-word); a word longer than the
        // whole column is cut where the column ends.
        int cut = capacity;
        // The search begins one place past the last character that fits, so a word ending exactly
        // at the edge stays whole: with capacity 5, "green tea" gives "green" and "tea". A blank
        // at index 0 is not used, as it would leave this line empty.
        const qsizetype blank = shown.lastIndexOf(' ', capacity);
        if (blank > 0) cut = int(blank);
        rest = shown.mid(cut);
        while (rest.startsWith(' ')) rest.remove(0, 1);
        shown.truncate(cut);
        while (shown.endsWith(' ')) shown.chop(1);
        overflow = !rest.isEmpty();
      }
      continuation.append({c.width, rest, c.style});
      double at = start;
      // The gap stays free on the right: "12.50" in the last 4 twelfths of 80 mm paper starts at
      // 575 - 5 - 60 = 510.
      if (c.style.align == TextAlign::right) at = end - kColumnGap - shown.size() * cw;
      else if (c.style.align == TextAlign::center) at = start + (end - kColumnGap - start) / 2 - shown.size() * cw / 2;
      // A single character can be wider than its column, which puts the start below zero; the
      // position command would send that as a huge offset.
      if (at < 0) at = 0;
      out += positionCommand(at);
      out += styleChanges(c.style);
      out += shown;
      before += c.width;
    }
    out += escpos_detail::kLineFeed;
    if (!overflow) break;
    pending = continuation;
  }
  return out;
}

QByteArray EscPosBuilder::image(const QImage& picture) {
  QImage grey(picture.size(), QImage::Format_ARGB32_Premultiplied);
  grey.fill(Qt::white);
  {
    // Transparent parts count as paper.
    QPainter p(&grey);
    p.drawImage(0, 0, picture);
  }
  grey = grey.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width();
  const int height = grey.height();

  QByteArray out = styleChanges(TextStyle::centered());
  // Zero line spacing makes the bands touch; otherwise white stripes would cross the picture.
  out += escpos_detail::bytes({escpos_detail::kEsc, 0x33, 0x00});
  // The extra band holds the remainder: 50 rows need 3 bands. 48 rows also give 3, the last one
  // blank because y < height fails there.
  const int bands = height / 24 + 1;
  for (int band = 0; band < bands; ++band) {
    // Announces the number of dot columns, low byte first; the printer then takes three bytes for
    // each as data, so the loop below must send exactly width * 3 bytes.
    out += escpos_detail::bytes({escpos_detail::kEsc, 0x2A, 0x21, width & 0xFF, (width >> 8) & 0xFF});
    for (int x = 0; x < width; ++x) {
      // Three bytes make one column of 24 dots from top to bottom, the highest bit being the
      // topmost dot.
      for (int part = 0; part < 3; ++part) {
        int byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int y = band * 24 + part * 8 + bit;
          // Inverted grey above 127: the source pixel is darker than mid grey.
          const bool dot = y < height && 255 - int(grey.constScanLine(y)[x]) > 127;
          if (dot) byte |= 0x80 >> bit;
        }
        out += char(byte);
      }
    }
    out += escpos_detail::kLineFeed;
  }
  // Restores the default line spacing, which text printed after the picture relies on.
  out += escpos_detail::bytes({escpos_detail::kEsc, 0x32});
  return out;
}

QByteArray EscPosBuilder::imageForPaper(const QImage& picture) {
  if (picture.isNull() || picture.width() == dots()) return image(picture);
  // The height follows in proportion. Narrow pictures are enlarged too.
  return image(picture.scaledToWidth(dots(), Qt::SmoothTransformation));
}

QByteArray EscPosBuilder::barcode39(const QString& data) {
  if (data.isEmpty()) throw EscPosError(QStringLiteral("Barcode: Wrong data range"));
  static const QString kAllowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./");
  for (QChar c : data)
    if (!kAllowed.contains(c)) throw EscPosError(QStringLiteral("Barcode: Data is not valid"));
  QByteArray out = styleChanges(TextStyle::centered());
  out += escpos_detail::bytes({escpos_detail::kGs, 0x48, 0x02});
  // This form of the command carries no length: the data ends at the zero byte appended below,
  // which the allowed characters cannot contain.
  out += escpos_detail::bytes({escpos_detail::kGs, 0x6B, 0x04});
  out += data.toLatin1();
  out += char(0x00);
  return out;
}

}  // namespace rv
