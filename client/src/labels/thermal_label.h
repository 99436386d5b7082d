#pragma once
// A product's barcode printed on the receipt printer as a label: the barcode
// picture the barcode dialog shows, scaled to the paper with nearest-neighbour
// sampling (a smoothed bar edge turns into a grey the printer drops or keeps at
// random) and sent as an ESC/POS raster picture, a feed and a cut.
#include <QByteArray>
#include <QString>

#include "printing/escpos.h"
#include "utils/errors.h"

namespace rv {

// The picture given is not a readable PNG.
class BarcodeImageError : public ClientError {
 public:
  using ClientError::ClientError;
};

// The label picture's width in dots: the paper's printable dots less 32
// (352, 480 and 544 on 58, 72 and 80 mm paper).
int barcodeLabelDots(PaperSize paper);

// The bytes for the printer: the picture centred (ESC a 1 when the builder is
// not centred already), line spacing 0, 24-dot bands of ESC * 33, the default
// spacing again; a feed of 2 lines; five line feeds and the full cut GS V 0.
// Raises BarcodeImageError "Barcode image could not be decoded".
QByteArray buildBarcodePrintBytes(const QByteArray& png, EscPosBuilder& builder, PaperSize paper);

// A network printer's address "host" or "host:port" (`defaultPort` when no
// port is given: the port the printer was set up with, else 9100). Raises ClientError "The network printer address is invalid" for an
// empty host or a port that is not a whole number from 1 to 65535.
struct NetworkPrinterAddress {
  QString host;
  int port = 9100;
};
NetworkPrinterAddress parseNetworkPrinterAddress(const QString& address, int defaultPort = 9100);

}  // namespace rv
