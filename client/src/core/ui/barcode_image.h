#pragma once
// A barcode or QR code as a view item: `BarcodeImage { symbology:
// BarcodeImage.Code128; text: product.barcode }`. It draws the symbol dark on
// light, every module a whole number of pixels with the standard quiet zone
// around it, and for the linear barcodes the text under the bars, so the item
// grabbed as a picture is the label itself.
//
// Text the symbology cannot carry shows its refusal in the danger colour inside
// the item and in `error` (for the screen's own message), never a blank or a
// code that reads differently; so does a space too small for one pixel a module.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

#include "printing/barcode_symbols.h"

namespace rv {

class BarcodeImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind symbology READ symbology WRITE setSymbology NOTIFY symbolChanged)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY symbolChanged)
  Q_PROPERTY(Correction errorCorrection READ errorCorrection WRITE setErrorCorrection NOTIFY symbolChanged)
  // Light modules around the symbol; -1: the standard zone (10 for barcodes, 4 for QR codes).
  Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY lookChanged)
  // The human-readable text under the bars of a linear barcode (QR codes show none).
  Q_PROPERTY(bool showText READ showText WRITE setShowText NOTIFY lookChanged)
  Q_PROPERTY(int textPixelSize READ textPixelSize WRITE setTextPixelSize NOTIFY lookChanged)
  Q_PROPERTY(int textGap READ textGap WRITE setTextGap NOTIFY lookChanged)
  Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY lookChanged)
  Q_PROPERTY(QColor lightColor READ lightColor WRITE setLightColor NOTIFY lookChanged)
  // Why nothing readable is drawn (refused text, or too little room); empty when the symbol shows.
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  Q_PROPERTY(bool valid READ valid NOTIFY stateChanged)
  // Modules across the symbol without its quiet zone, and the pixels one module takes as drawn.
  Q_PROPERTY(int moduleColumns READ moduleColumns NOTIFY stateChanged)
  Q_PROPERTY(int moduleSize READ moduleSize NOTIFY stateChanged)
 public:
  enum Kind { Code128 = int(Symbology::Code128), Code39 = int(Symbology::Code39), QrCode = int(Symbology::QrCode) };
  Q_ENUM(Kind)
  enum Correction {
    Low = int(QrErrorCorrection::Low),
    Medium = int(QrErrorCorrection::Medium),
    Quartile = int(QrErrorCorrection::Quartile),
    High = int(QrErrorCorrection::High)
  };
  Q_ENUM(Correction)

  explicit BarcodeImage(QQuickItem* parent = nullptr);

  Kind symbology() const { return kind_; }
  void setSymbology(Kind kind);
  QString text() const { return text_; }
  void setText(const QString& text);
  Correction errorCorrection() const { return correction_; }
  void setErrorCorrection(Correction correction);
  int quietZone() const { return quietZone_; }
  void setQuietZone(int modules);
  bool showText() const { return showText_; }
  void setShowText(bool show);
  int textPixelSize() const { return textPixelSize_; }
  void setTextPixelSize(int pixels);
  int textGap() const { return textGap_; }
  void setTextGap(int pixels);
  QColor darkColor() const { return dark_; }
  void setDarkColor(const QColor& colour);
  QColor lightColor() const { return light_; }
  void setLightColor(const QColor& colour);

  QString error() const { return error_; }
  bool valid() const { return error_.isEmpty(); }
  int moduleColumns() const { return matrix_.ok() ? matrix_.columns : 0; }
  int moduleSize() const { return moduleSize_; }

  void paint(QPainter* painter) override;

 signals:
  void symbolChanged();
  void lookChanged();
  void stateChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  bool linear() const { return kind_ != QrCode; }
  bool textShown() const { return linear() && showText_; }
  int effectiveQuietZone() const;
  QRectF symbolArea() const;
  void encode();
  void settle();  // the error and module size for the current symbol and size

  Kind kind_ = Code128;
  QString text_;
  Correction correction_ = Medium;
  int quietZone_ = -1;
  bool showText_ = true;
  int textPixelSize_;
  int textGap_;
  QColor dark_;
  QColor light_;
  SymbolMatrix matrix_;
  QString error_;
  int moduleSize_ = 0;
};

}  // namespace rv
