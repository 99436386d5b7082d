/*
 * Draws a barcode or QR code as a Qt Quick item. A change to what is encoded goes through
 * encode(), which rebuilds matrix_ and ends in settle(); a change to the look, or a resize, goes
 * to settle() directly. From the matrix and the item's size settle() derives the two values
 * paint() depends on, error_ and moduleSize_, and asks for the redraw. paint() then shows either
 * the error text or the symbol.
 */
#include "ui/barcode_image.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "theme/theme.h"

namespace rv {

BarcodeImage::BarcodeImage(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      textPixelSize_(Theme::fontSmall()),
      textGap_(Theme::spacingXs()),
      dark_(Theme::ink()),
      light_(Theme::paper()) {
  setImplicitSize(240, 120);
  encode();
}

void BarcodeImage::setSymbology(Kind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  encode();
  emit symbolChanged();
}

void BarcodeImage::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  encode();
  emit symbolChanged();
}

void BarcodeImage::setErrorCorrection(Correction correction) {
  if (correction_ == correction) return;
  correction_ = correction;
  encode();
  emit symbolChanged();
}

// The look's setters share one shape: set, settle the module size, redraw.
#define RV_BARCODE_LOOK_SETTER(setter, member, type) \
  void BarcodeImage::setter(type value) {            \
    if (member == value) return;                     \
    member = value;                                  \
    settle();                                        \
    emit lookChanged();                              \
  }
// None of these rebuilds the matrix. The quiet zone, text visibility, text size and gap change the
// room left for modules, so the module size is worked out again; for the colours settle() amounts
// to a redraw.
RV_BARCODE_LOOK_SETTER(setQuietZone, quietZone_, int)
RV_BARCODE_LOOK_SETTER(setShowText, showText_, bool)
RV_BARCODE_LOOK_SETTER(setTextPixelSize, textPixelSize_, int)
RV_BARCODE_LOOK_SETTER(setTextGap, textGap_, int)
RV_BARCODE_LOOK_SETTER(setDarkColor, dark_, const QColor&)
RV_BARCODE_LOOK_SETTER(setLightColor, light_, const QColor&)
#undef RV_BARCODE_LOOK_SETTER

int BarcodeImage::effectiveQuietZone() const {
  // Any negative value selects the standard zone, while 0 is kept as a real request for no margin.
  return quietZone_ >= 0 ? quietZone_ : standardQuietZone(Symbology(kind_));
}

// Where the modules go: the whole item, less the text band under the bars.
QRectF BarcodeImage::symbolArea() const {
  QRectF area(0, 0, width(), height());
  if (textShown()) {
    QFont font(Theme::fontFamily());
    font.setPixelSize(textPixelSize_);
    // Clamped at 0, so an item shorter than its text band gives an empty area, which settle()
    // reports as too little room.
    area.setHeight(std::max<qreal>(0, area.height() - QFontMetrics(font).height() - textGap_));
  }
  return area;
}

void BarcodeImage::encode() {
  matrix_ = encodeSymbol(Symbology(kind_), text_, QrErrorCorrection(correction_));
  // Room for the symbol at two pixels a module, the size a scanner reads from a screen.
  if (matrix_.ok()) {
    // A QR code of 21 columns with a zone of 4 asks for (21 + 8) * 2 = 58 pixels each way.
    const int across = (matrix_.columns + 2 * effectiveQuietZone()) * 2;
    setImplicitSize(across, linear() ? 120 : across);
  }
  settle();
}

void BarcodeImage::settle() {
  QString error = matrix_.error;
  int module = 0;
  if (error.isEmpty()) {
    const QRectF area = symbolArea();
    const int zone = effectiveQuietZone();
    // Integer division keeps modules at whole pixels: 100 pixels over 29 modules give 3, with 13
    // pixels to spare. A linear code is limited by its width alone, a QR code by the tighter side.
    module = int(area.width()) / (matrix_.columns + 2 * zone);
    if (!linear()) module = std::min(module, int(area.height()) / (matrix_.rows + 2 * zone));
    if (module < 1 || area.height() < 1) {
      module = 0;
      // Before the item has a size there is nothing to say yet.
      if (width() > 0 && height() > 0)
        error = QStringLiteral("Too little room for this code: it needs %1 pixels across.")
                    .arg(matrix_.columns + 2 * zone);
    }
  }
  // The signal is sent only for a real change, but the redraw is unconditional because a new
  // colour alters neither value.
  const bool changed = error != error_ || module != moduleSize_;
  error_ = error;
  moduleSize_ = module;
  if (changed) emit stateChanged();
  update();
}

void BarcodeImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) settle();
}

void BarcodeImage::paint(QPainter* painter) {
  const QRectF whole(0, 0, width(), height());
  painter->fillRect(whole, light_);
  QFont font(Theme::fontFamily());
  if (!error_.isEmpty()) {
    font.setPixelSize(Theme::fontSmall());
    painter->setFont(font);
    painter->setPen(Theme::danger());
    painter->drawText(whole.adjusted(Theme::spacingSm(), Theme::spacingSm(), -Theme::spacingSm(), -Theme::spacingSm()),
                      Qt::AlignCenter | Qt::TextWordWrap, error_);
    return;
  }
  // With no error set, this is an item that has no size yet.
  if (moduleSize_ < 1) return;
  const QRectF area = symbolArea();
  paintSymbol(*painter, area, matrix_, effectiveQuietZone(), dark_);
  if (textShown()) {
    font.setPixelSize(textPixelSize_);
    painter->setFont(font);
    painter->setPen(dark_);
    painter->drawText(QRectF(0, area.bottom() + textGap_, width(), height() - area.bottom() - textGap_),
                      Qt::AlignHCenter | Qt::AlignTop, text_);
  }
}

}  // namespace rv
