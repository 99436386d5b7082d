#include "labels/thermal_label.h"

#include <QImage>

#include <algorithm>

namespace rv {

int barcodeLabelDots(PaperSize paper) { return paperDots(paper) - 32; }

QByteArray buildBarcodePrintBytes(const QByteArray& png, EscPosBuilder& builder, PaperSize paper) {
  QImage picture;
  if (png.isEmpty() || !picture.loadFromData(png, "PNG") || picture.isNull())
    throw BarcodeImageError(QStringLiteral("Barcode image could not be decoded"));
  const int width = barcodeLabelDots(paper);
  const int height = std::max(1, int(qint64(picture.height()) * width / picture.width()));
  const QImage scaled = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QByteArray out = builder.image(scaled);
  out += builder.feed(2);
  out += builder.cut();
  return out;
}

NetworkPrinterAddress parseNetworkPrinterAddress(const QString& address, int defaultPort) {
  const ClientError invalid(QStringLiteral("The network printer address is invalid"));
  const QStringList parts = address.split(u':');
  NetworkPrinterAddress result;
  result.host = parts.first().trimmed();
  result.port = defaultPort;
  if (parts.size() > 1) {
    bool ok = false;
    const int port = parts.last().trimmed().toInt(&ok);
    // A port outside the TCP range is no port either: the connect would fail
    // later with a less helpful message, or reach another port.
    if (!ok || port < 1 || port > 65535) throw invalid;
    result.port = port;
  }
  if (result.host.isEmpty()) throw invalid;
  return result;
}

}  // namespace rv
