#include "labels/thermal_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "theme/theme.h"

namespace rv {

int barcodeLabelDots(PaperSize paper) { return paperDots(paper) - 32; }

namespace {

constexpr int kMinimumModuleDots = 2;  // one-dot bars blur into their neighbours on thermal paper
constexpr int kBarDots = 96;           // 12 mm at 8 dots a millimetre
constexpr int kTextDots = 24;          // the text under the bars at its largest
constexpr int kSmallestTextDots = 14;  // below this the text is left out
constexpr int kTextGapDots = 6;

QString paperName(PaperSize paper) {
  switch (paper) {
    case PaperSize::mm58: return QStringLiteral("58 mm");
    case PaperSize::mm72: return QStringLiteral("72 mm");
    case PaperSize::mm80: break;
  }
  return QStringLiteral("80 mm");
}

}  // namespace

BarcodeLabelFit fitBarcodeLabel(int symbolModules, int labelDots, int standardQuiet) {
  if (symbolModules <= 0) return {};
  const int roomy = labelDots / (symbolModules + 2 * standardQuiet);
  if (roomy >= kMinimumModuleDots) return {roomy, standardQuiet};
  const int spare = labelDots / kMinimumModuleDots - symbolModules;
  if (spare < 0) return {};
  return {kMinimumModuleDots, std::min(standardQuiet, spare / 2)};
}

QImage barcodeLabelPicture(const QString& barcode, PaperSize paper, Symbology symbology) {
  const SymbolMatrix matrix = encodeSymbol(symbology, barcode);
  if (!matrix.ok()) throw BarcodeLabelError(matrix.error.isEmpty() ? QStringLiteral("Barcode could not be encoded") : matrix.error);
  const int width = barcodeLabelDots(paper);
  const BarcodeLabelFit fit = fitBarcodeLabel(matrix.columns, width, standardQuietZone(symbology));
  if (fit.moduleDots == 0)
    throw BarcodeLabelError(QStringLiteral("This barcode is too long to print on %1 paper").arg(paperName(paper)));

  // The text in the largest size that fits the width; none when even the smallest does not.
  QFont font(Theme::fontFamily());
  font.setStyleStrategy(QFont::NoAntialias);  // grey edges print or drop at random
  int textDots = 0;
  for (int size = kTextDots; size >= kSmallestTextDots && textDots == 0; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(barcode) <= width) textDots = size;
  }
  const int textHeight = textDots > 0 ? QFontMetrics(font).height() : 0;
  const int height = kBarDots + (textDots > 0 ? kTextGapDots + textHeight : 0);

  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  const int across = (matrix.columns + 2 * fit.quietModules) * fit.moduleDots;
  const QRectF bars((width - across) / 2, 0, across, kBarDots);
  if (!paintSymbol(painter, bars, matrix, fit.quietModules, Qt::black))
    throw BarcodeLabelError(QStringLiteral("This barcode is too long to print on %1 paper").arg(paperName(paper)));
  if (textDots > 0) {
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, kBarDots + kTextGapDots, width, textHeight), Qt::AlignHCenter | Qt::AlignTop, barcode);
  }
  painter.end();
  return picture;
}

QByteArray buildBarcodePrintBytes(const QImage& label, EscPosBuilder& builder) {
  QByteArray out = builder.image(label);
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
