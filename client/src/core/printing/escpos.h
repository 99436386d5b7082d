#pragma once
// The ESC/POS command builder every printed document is made with: receipts,
// report slips, kitchen tickets and the drawer pulse.
//
// The bytes each operation produces are fixed (printers in the field are set
// up for them): no initialise command and no code-page command is ever sent,
// text is ISO-8859-1, and style bytes are emitted only where the style differs
// from the one the builder emitted last.
//
// Outside text never reaches the printer as commands: every text is stripped
// of C0 and C1 control characters before encoding (a note holding ESC p must
// not open the drawer), and a character ISO-8859-1 cannot hold prints as "?"
// instead of failing the whole document.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "utils/errors.h"

namespace rv {

enum class PaperSize { mm58, mm72, mm80 };

// Dots per line: 384, 512, 576.
int paperDots(PaperSize paper);
// Characters per line in the normal font: 32, 42, 48.
int paperCharacters(PaperSize paper);

enum class TextAlign { left, center, right };

struct TextStyle {
  bool bold = false;
  bool underline = false;
  TextAlign align = TextAlign::left;
  int height = 1;  // 1..8
  int width = 1;   // 1..8
  bool operator==(const TextStyle&) const = default;

  static TextStyle centered() { return TextStyle{.align = TextAlign::center}; }
};

struct PrintColumn {
  int width = 12;  // twelfths of the line
  QString text;
  TextStyle style;
};

// A document the builder cannot produce (column widths, barcode data).
class EscPosError : public ClientError {
 public:
  using ClientError::ClientError;
};

class EscPosBuilder {
 public:
  static constexpr int kColumnGap = 5;

  explicit EscPosBuilder(PaperSize paper) : paper_(paper) {}
  PaperSize paper() const { return paper_; }
  int dots() const { return paperDots(paper_); }

  QByteArray text(const QString& text, const TextStyle& style = {});
  QByteArray emptyLines(int count) const;
  QByteArray rule();
  QByteArray feed(int lines) const;
  QByteArray cut() const;
  QByteArray drawerPulse() const;
  // Columns whose widths add up to 12; text longer than its column continues
  // in rows below under the same column. Raises EscPosError.
  QByteArray row(const QList<PrintColumn>& columns);
  // The bitmap as it is, in 24-dot bands (dark pixels print).
  QByteArray image(const QImage& picture);
  // The bitmap scaled to the paper's width, so nothing is cut on narrow paper.
  QByteArray imageForPaper(const QImage& picture);
  // CODE39 with its text below the bars. Raises EscPosError.
  QByteArray barcode39(const QString& data);

  // The printable bytes of an outside text: control characters removed (line
  // breaks and tabs become a blank), typographic quotes and bullets replaced,
  // anything outside ISO-8859-1 printed as "?".
  static QByteArray encode(const QString& text);

  // Bytes made by another builder (a cached picture) left the printer in this
  // style; the next operation emits what differs from it.
  void assumeStyle(const TextStyle& style) { current_ = style; }

 private:
  QByteArray styleChanges(const TextStyle& style);
  double characterWidth(const TextStyle& style) const;
  double nominalStart(int twelfths) const;
  static QByteArray positionCommand(double dots);

  PaperSize paper_;
  TextStyle current_;
};

}  // namespace rv
