#pragma once
// A product's barcode printed on the receipt printer as a label. The picture is
// drawn straight at the printer's dots, every bar a whole number of dots and
// at least two dots a module: a picture of the screen scaled down to the paper
// gave modules of one or two dots at random, which scanners cannot read on 58 mm
// paper. The quiet zone and the text under the bars give way before the bars
// do; a code whose bars cannot fit at two dots a module is refused rather
// than printed unreadable. It is sent as an ESC/POS raster picture, a feed and
// a cut.
#include <QByteArray>
#include <QImage>
#include <QString>

#include "printing/barcode_symbols.h"
#include "printing/escpos.h"
#include "utils/errors.h"

namespace rv {

// The barcode cannot be printed readably on the paper.
class BarcodeLabelError : public ClientError {
 public:
  using ClientError::ClientError;
};

// The label picture's width in dots: the paper's printable dots less 32
// (352, 480 and 544 on 58, 72 and 80 mm paper).
int barcodeLabelDots(PaperSize paper);

// How the label's symbol is laid out across its width.
struct BarcodeLabelFit {
  int moduleDots = 0;   // dots a module takes; 0 when the code does not fit
  int quietModules = 0;  // light modules beside the bars on each side
};
// The largest whole module with the standard quiet zone; when that is below
// two dots, two dots with as much quiet zone as is left. (The 16 dots beside
// the picture and the paper's unprintable edge stay blank as well.)
BarcodeLabelFit fitBarcodeLabel(int symbolModules, int labelDots, int standardQuiet);

// The label for `barcode` on `paper`: black bars on white, `barcodeLabelDots`
// wide, the code's text under the bars in the largest size that fits its
// width (left out when even a small one does not). Raises BarcodeLabelError
// when the symbology refuses the text or its bars do not fit.
QImage barcodeLabelPicture(const QString& barcode, PaperSize paper, Symbology symbology = Symbology::Code128);

// The bytes for the printer: the picture centred (ESC a 1 when the builder is
// not centred already), line spacing 0, 24-dot bands of ESC * 33, the default
// spacing again; a feed of 2 lines; five line feeds and the full cut GS V 0.
QByteArray buildBarcodePrintBytes(const QImage& label, EscPosBuilder& builder);

// A network printer's address "host" or "host:port" (`defaultPort` when no
// port is given: the port the printer was set up with, else 9100). Raises ClientError "The network printer address is invalid" for an
// empty host or a port that is not a whole number from 1 to 65535.
struct NetworkPrinterAddress {
  QString host;
  int port = 9100;
};
NetworkPrinterAddress parseNetworkPrinterAddress(const QString& address, int defaultPort = 9100);

}  // namespace rv
