#pragma once
// Label sheets for printed barcodes: the papers a label sheet is laid out on
// and the layout of one sheet (page width, label size and the gap between
// labels, in millimetres), as the label generator remembers them per paper.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace rv {

// In this order everywhere they are listed or searched.
enum class BarcodePaperSize { a4, roll58, roll80, custom };

const QList<BarcodePaperSize>& barcodePaperSizes();
QString barcodePaperLabel(BarcodePaperSize paper);
// The key its layout is stored under: "a4", "58mm", "80mm", "custom".
QString barcodePaperStorageKey(BarcodePaperSize paper);
// The width of a roll in millimetres; none for a4 and custom.
std::optional<double> barcodePaperFixedWidth(BarcodePaperSize paper);

struct BarcodeSheetLayout {
  BarcodePaperSize paper = BarcodePaperSize::a4;
  double page = 50;
  double width = 60;
  double height = 33;
  double gap = 2;

  // a4: page 50, width 60, height 33, gap 2. A roll: page and width the roll's
  // width, height 30, gap 3. custom: page and width 50, height 30, gap 3.
  static BarcodeSheetLayout defaultsFor(BarcodePaperSize paper);
  // Starts from the paper's defaults and takes each value that reads as a
  // number within its range (page 40-120, width 40 up to maxLabelWidth, height
  // 20-100, gap 0-20); anything else keeps the default. Never fails.
  static BarcodeSheetLayout fromJson(BarcodePaperSize paper, const QVariantMap& json);
  // {page, width, height, gap}; the paper is the key the map is stored under.
  QVariantMap toJson() const;
  // The widest label: 186 on a4, a roll's width, otherwise the page width.
  double maxLabelWidth() const;

  bool operator==(const BarcodeSheetLayout&) const = default;
};

}  // namespace rv
