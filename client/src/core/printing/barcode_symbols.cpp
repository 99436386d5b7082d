/*
 * Turns text into a grid of dark and light modules, using libzint for the linear codes and
 * libqrencode for QR codes, and paints such a grid with a QPainter. Encoding checks the characters
 * first and only then calls the library, since the linear path converts to Latin-1 and relies on
 * that check. Failures travel as a matrix holding an error text, not as exceptions, and painting
 * refuses such a matrix. Encoding and painting share no state, so one matrix can be painted at
 * several sizes.
 */
#include "printing/barcode_symbols.h"

#include <qrencode.h>
#include <zint.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace rv {
namespace {

QString symbologyName(Symbology symbology) {
  switch (symbology) {
    case Symbology::Code128: return QStringLiteral("Code 128");
    case Symbology::Code39: return QStringLiteral("Code 39");
    case Symbology::QrCode: return QStringLiteral("a QR code");
  }
  return {};
}

// A character as a person can read it in a message: itself, or its code point
// when it would not show.
QString shown(char32_t character) {
  // Control characters are written as at least four hex digits: a tab becomes U+0009.
  if (character < 0x20 || character == 0x7F)
    return QStringLiteral("U+%1").arg(static_cast<uint>(character), 4, 16, QLatin1Char('0')).toUpper();
  return QStringLiteral("\u201C%1\u201D").arg(QString::fromUcs4(&character, 1));
}

// The 43 characters of plain Code 39: 10 digits, 26 capitals and 7 signs. The asterisk is left out
// because the symbology uses it as its start and stop mark.
bool code39Carries(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '-' || c == '.' || c == '$' ||
         c == '/' || c == '+' || c == '%';
}

struct ZintDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
struct QrDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

SymbolMatrix refused(QString error) {
  SymbolMatrix matrix;
  matrix.error = std::move(error);
  return matrix;
}

SymbolMatrix encodeLinear(Symbology symbology, const QString& text) {
  const std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
  if (!symbol) return refused(QStringLiteral("The barcode could not be made: out of memory."));
  symbol->symbology = symbology == Symbology::Code128 ? BARCODE_CODE128 : BARCODE_CODE39;
  symbol->input_mode = DATA_MODE;
  const QByteArray bytes = text.toLatin1();  // ASCII only, checked by symbolError
  const int result =
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
  // Tested before the general case to give a clearer message. Results below ZINT_ERROR are
  // warnings, and the symbol is still used.
  if (result == ZINT_ERROR_TOO_LONG)
    return refused(QStringLiteral("The text is too long for %1.").arg(symbologyName(symbology)));
  if (result >= ZINT_ERROR)
    return refused(QStringLiteral("%1 could not be made: %2")
                       .arg(symbologyName(symbology), QString::fromLatin1(symbol->errtxt)));
  SymbolMatrix matrix;
  matrix.columns = symbol->width;
  // A single row is also what tells paintSymbol to draw full-height bars.
  matrix.rows = 1;
  // One entry per module. Column 10, for example, is read from byte 10 >> 3 = 1, bit 10 & 7 = 2.
  matrix.dark.resize(static_cast<size_t>(matrix.columns));
  // libzint keeps each row's modules as bits, lowest bit first.
  for (int column = 0; column < matrix.columns; ++column)
    matrix.dark[static_cast<size_t>(column)] = (symbol->encoded_data[0][column >> 3] >> (column & 7)) & 1;
  return matrix;
}

QRecLevel qrLevel(QrErrorCorrection correction) {
  switch (correction) {
    case QrErrorCorrection::Low: return QR_ECLEVEL_L;
    case QrErrorCorrection::Medium: return QR_ECLEVEL_M;
    case QrErrorCorrection::Quartile: return QR_ECLEVEL_Q;
    case QrErrorCorrection::High: return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

SymbolMatrix encodeQr(const QString& text, QrErrorCorrection correction) {
  const QByteArray bytes = text.toUtf8();
  // Cleared first, so an ERANGE left by an earlier call is not mistaken for text that is too long.
  errno = 0;
  // The 0 lets the library pick the smallest version that holds the data.
  const std::unique_ptr<QRcode, QrDeleter> code(QRcode_encodeData(
      int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, qrLevel(correction)));
  if (!code) {
    if (errno == ERANGE) return refused(QStringLiteral("The text is too long for a QR code."));
    return refused(QStringLiteral("The QR code could not be made."));
  }
  SymbolMatrix matrix;
  matrix.columns = code->width;
  matrix.rows = code->width;
  matrix.dark.resize(static_cast<size_t>(code->width) * code->width);
  // libqrencode marks a dark module with the lowest bit of its byte.
  for (size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = code->data[i] & 1;
  return matrix;
}

}  // namespace

// Measured in modules, not pixels, and applied on each side.
int standardQuietZone(Symbology symbology) { return symbology == Symbology::QrCode ? 4 : 10; }

// An empty result means that the characters can be encoded. Length is not judged here; the
// encoders report it.
QString symbolError(Symbology symbology, const QString& text) {
  if (text.isEmpty()) return QStringLiteral("There is nothing to encode.");
  if (symbology == Symbology::QrCode) return {};
  // Going by code points keeps a character outside the basic plane whole in the message.
  for (char32_t c : text.toUcs4()) {
    if (symbology == Symbology::Code128 && c > 0x7F)
      return QStringLiteral("Code 128 cannot carry %1: it takes letters, digits and signs without accents.").arg(shown(c));
    if (symbology == Symbology::Code39 && !code39Carries(c))
      return QStringLiteral("Code 39 cannot carry %1: it takes digits, capital letters, space and - . $ / + %.")
          .arg(shown(c));
  }
  return {};
}

SymbolMatrix encodeSymbol(Symbology symbology, const QString& text, QrErrorCorrection correction) {
  if (QString error = symbolError(symbology, text); !error.isEmpty()) return refused(std::move(error));
  return symbology == Symbology::QrCode ? encodeQr(text, correction) : encodeLinear(symbology, text);
}

// Returns false without painting when the matrix holds an error or the area is too small for one
// pixel per module.
bool paintSymbol(QPainter& painter, const QRectF& area, const SymbolMatrix& matrix, int quietZone,
                 const QColor& dark) {
  if (!matrix.ok()) return false;
  const bool square = matrix.rows > 1;
  const int across = matrix.columns + 2 * quietZone;
  // Modules are whole pixels, so all have equal width. A QR code of 21 columns with a quiet zone
  // of 4 spans 29 modules; in a width of 100 each gets 100 / 29 = 3 pixels.
  int module = int(area.width()) / across;
  if (square) module = std::min(module, int(area.height()) / (matrix.rows + 2 * quietZone));
  if (module < 1 || area.height() < 1) return false;
  // Centres the symbol, so the pixels left over by the rounding widen the margins: (100 - 63) / 2
  // gives 18 from an x of 0.
  const int left = int(area.x() + (area.width() - matrix.columns * module) / 2);
  const int height = square ? module : int(area.height());
  const int top = square ? int(area.y() + (area.height() - matrix.rows * module) / 2) : int(area.y());
  painter.save();
  // Smoothing would blur the edges between dark and light; save and restore keep this change from
  // the caller's painter.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < matrix.rows; ++row) {
    // One rectangle a run of dark modules: no seams between neighbouring bars.
    for (int column = 0; column < matrix.columns;) {
      if (!matrix.isDark(column, row)) {
        ++column;
        continue;
      }
      int end = column;
      while (end < matrix.columns && matrix.isDark(end, row)) ++end;
      painter.fillRect(QRect(left + column * module, top + row * height, (end - column) * module, height), dark);
      column = end;
    }
  }
  painter.restore();
  return true;
}

}  // namespace rv
