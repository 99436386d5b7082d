#pragma once
// The label layout dialog's form ("Generate barcodes"): the paper, the four
// sizes in millimetres as the person types them, and whether products without
// a barcode get one. It fills the sizes from the layout stored for the chosen
// paper, checks each against its range, and on Generate stores the layout and
// answers what the label sheet is made with.
//
// The dialog closes with {generateMissing, paper (its storage key), page,
// width, height, gap}; the layout it names is also what the layout store now
// holds for that paper (and its last paper).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "models/barcode_label.h"
#include "services/barcode_label_dialogs.h"

namespace rv {

// Numbers as the form writes them: 60, 62.5.
QString millimetreText(double value);
// The leading part of `text` a millimetre field keeps: up to three digits,
// then a point and at most one digit ("1234" -> "123", "12.34" -> "12.3").
QString millimetreInput(const QString& text);

class LabelLayoutForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int total READ total WRITE setTotal NOTIFY changed)
  Q_PROPERTY(int withBarcode READ withBarcode WRITE setWithBarcode NOTIFY changed)
  Q_PROPERTY(bool generateMissing READ generateMissing WRITE setGenerateMissing NOTIFY changed)
  Q_PROPERTY(QStringList paperLabels READ paperLabels CONSTANT)
  Q_PROPERTY(int paperIndex READ paperIndex NOTIFY changed)
  Q_PROPERTY(bool custom READ custom NOTIFY changed)
  Q_PROPERTY(QString paperHint READ paperHint NOTIFY changed)
  Q_PROPERTY(QString pageText READ pageText WRITE setPageText NOTIFY changed)
  Q_PROPERTY(QString widthText READ widthText WRITE setWidthText NOTIFY changed)
  Q_PROPERTY(QString heightText READ heightText WRITE setHeightText NOTIFY changed)
  Q_PROPERTY(QString gapText READ gapText WRITE setGapText NOTIFY changed)
  // "min–max" while the field's text is not a number in its range, else empty.
  Q_PROPERTY(QString pageError READ pageError NOTIFY changed)
  Q_PROPERTY(QString widthError READ widthError NOTIFY changed)
  Q_PROPERTY(QString heightError READ heightError NOTIFY changed)
  Q_PROPERTY(QString gapError READ gapError NOTIFY changed)
  Q_PROPERTY(int included READ included NOTIFY changed)
  Q_PROPERTY(QString includedText READ includedText NOTIFY changed)
  Q_PROPERTY(bool showMissingSwitch READ showMissingSwitch NOTIFY changed)
  Q_PROPERTY(QString missingText READ missingText NOTIFY changed)
  Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY changed)
 public:
  explicit LabelLayoutForm(QObject* parent = nullptr);

  int total() const { return total_; }
  void setTotal(int n);
  int withBarcode() const { return withBarcode_; }
  void setWithBarcode(int n);
  bool generateMissing() const { return generateMissing_; }
  void setGenerateMissing(bool on);
  QStringList paperLabels() const;
  int paperIndex() const;
  BarcodePaperSize paper() const { return paper_; }
  bool custom() const { return paper_ == BarcodePaperSize::custom; }
  QString paperHint() const;
  QString pageText() const { return page_; }
  void setPageText(const QString& t);
  QString widthText() const { return width_; }
  void setWidthText(const QString& t);
  QString heightText() const { return height_; }
  void setHeightText(const QString& t);
  QString gapText() const { return gap_; }
  void setGapText(const QString& t);
  QString pageError() const;
  QString widthError() const;
  QString heightError() const;
  QString gapError() const;
  int included() const { return generateMissing_ ? total_ : withBarcode_; }
  QString includedText() const;
  bool showMissingSwitch() const { return total_ > withBarcode_; }
  QString missingText() const;
  bool canGenerate() const;

  // Another paper: the sizes are filled from its stored layout.
  Q_INVOKABLE void choosePaper(int index);
  // What a millimetre field keeps of the typed text.
  Q_INVOKABLE QString filterInput(const QString& text) const { return millimetreInput(text); }
  // Stores the layout and answers the dialog's result (see the file's head);
  // an empty map when Generate is not allowed.
  Q_INVOKABLE QVariantMap generate();

 signals:
  void changed();

 private:
  double widestLabel() const;
  void fillFrom(BarcodePaperSize paper);
  int total_ = 0;
  int withBarcode_ = 0;
  bool generateMissing_ = false;
  BarcodePaperSize paper_ = BarcodePaperSize::a4;
  QString page_, width_, height_, gap_;
};

}  // namespace rv
