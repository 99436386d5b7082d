#pragma once
// Barcodes and QR codes as grids of dark and light modules: Code 128 and
// Code 39 through libzint, QR codes through libqrencode. The labels, the
// barcode dialog and the helper pairing screen draw these grids; the printed
// documents scale the same grid, so what is shown is what is printed.
//
// Input that a symbology cannot carry is refused with a sentence for the
// person (which character, or that the text is too long), never turned into a
// blank or a different code: a label whose bars say something else than its
// text is worse than no label.
#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

namespace rv {

enum class Symbology { Code128, Code39, QrCode };

// QR error correction: the share of the symbol that may be lost and still read
// (about 7, 15, 25 and 30 percent).
enum class QrErrorCorrection { Low, Medium, Quartile, High };

struct SymbolMatrix {
  int columns = 0;
  int rows = 0;               // 1 for the linear barcodes: one row of bars drawn to any height
  std::vector<bool> dark;     // row by row, columns x rows
  QString error;              // empty when the text was encoded

  bool ok() const { return error.isEmpty() && columns > 0 && rows > 0; }
  bool isDark(int column, int row) const { return dark[static_cast<size_t>(row) * columns + column]; }
};

// The standard quiet zone around a symbol, in modules: 10 for the linear
// barcodes, 4 for QR codes.
int standardQuietZone(Symbology symbology);

// Encodes `text` (UTF-8 for QR codes). Code 128 takes ASCII (the code sets are
// chosen by libzint); Code 39 takes 0-9, A-Z, space and - . $ / + % (lower-case
// letters are refused rather than silently upper-cased).
SymbolMatrix encodeSymbol(Symbology symbology, const QString& text,
                          QrErrorCorrection correction = QrErrorCorrection::Medium);

// The refusal for `text`, or empty when it can be encoded.
QString symbolError(Symbology symbology, const QString& text);

// Draws `matrix` dark on light inside `area`, each module a whole number of
// pixels (a barcode scaled by a fraction of a pixel reads wrongly), centred,
// with at least `quietZone` light modules on every side. Linear symbols fill
// the area's height. Answers false, drawing nothing, when the area is too small
// for one pixel a module.
bool paintSymbol(QPainter& painter, const QRectF& area, const SymbolMatrix& matrix, int quietZone, const QColor& dark);

}  // namespace rv
