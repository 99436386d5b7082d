/*
 * Supplies the fixed figures and names of each label paper and turns a stored map into a layout.
 * Reading starts from the paper's defaults and overwrites one field at a time, so a damaged value
 * costs only that field. The width limit depends on the paper and, for custom, on the page width
 * read just before it. The written map leaves the paper out, so the caller has to know which paper
 * a map belongs to.
 */
#include "models/barcode_label.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>

namespace rv {

namespace barcode_label {

constexpr double kA4MaxLabelWidth = 186;

// The number a stored value stands for: numbers as they are, texts that read
// as a decimal number; anything else (and NaN or infinity) is none.
std::optional<double> numberOf(const QVariant& value) {
  bool ok = false;
  double number = 0;
  // Choosing by stored type keeps out booleans, which QVariant would otherwise convert to 0 or 1.
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      number = value.toDouble(&ok);
      break;
    case QMetaType::QString:
      number = value.toString().trimmed().toDouble(&ok);
      break;
    default:
      return std::nullopt;
  }
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

// `target` takes the value under `key` when it is a number within [low, high].
void takeInRange(const QVariantMap& json, const QString& key, double low, double high, double& target) {
  const auto it = json.constFind(key);
  if (it == json.constEnd()) return;
  const std::optional<double> number = numberOf(*it);
  // A value outside the range is dropped, not clamped: a stored height of 150 leaves a roll at its
  // default 30.
  if (number && *number >= low && *number <= high) target = *number;
}

}  // namespace barcode_label

const QList<BarcodePaperSize>& barcodePaperSizes() {
  static const QList<BarcodePaperSize> sizes{BarcodePaperSize::a4, BarcodePaperSize::roll58, BarcodePaperSize::roll80,
                                             BarcodePaperSize::custom};
  return sizes;
}

QString barcodePaperLabel(BarcodePaperSize paper) {
  switch (paper) {
    case BarcodePaperSize::a4:
      return QStringLiteral("A4");
    case BarcodePaperSize::roll58:
      return QStringLiteral("58 mm");
    case BarcodePaperSize::roll80:
      return QStringLiteral("80 mm");
    case BarcodePaperSize::custom:
      return QStringLiteral("Custom");
  }
  return {};
}

QString barcodePaperStorageKey(BarcodePaperSize paper) {
  switch (paper) {
    case BarcodePaperSize::a4:
      return QStringLiteral("a4");
    case BarcodePaperSize::roll58:
      return QStringLiteral("58mm");
    case BarcodePaperSize::roll80:
      return QStringLiteral("80mm");
    case BarcodePaperSize::custom:
      return QStringLiteral("custom");
  }
  return {};
}

std::optional<double> barcodePaperFixedWidth(BarcodePaperSize paper) {
  switch (paper) {
    case BarcodePaperSize::roll58:
      return 58.0;
    case BarcodePaperSize::roll80:
      return 80.0;
    case BarcodePaperSize::a4:
    case BarcodePaperSize::custom:
      break;
  }
  return std::nullopt;
}

BarcodeSheetLayout BarcodeSheetLayout::defaultsFor(BarcodePaperSize paper) {
  if (paper == BarcodePaperSize::a4) return {paper, 50, 60, 33, 2};
  // a4 has already returned, so the 50 applies to custom alone.
  const double width = barcodePaperFixedWidth(paper).value_or(50);
  return {paper, width, width, 30, 3};
}

BarcodeSheetLayout BarcodeSheetLayout::fromJson(BarcodePaperSize paper, const QVariantMap& json) {
  BarcodeSheetLayout layout = defaultsFor(paper);
  // The page first: on a paper without a fixed width it bounds the label width.
  barcode_label::takeInRange(json, QStringLiteral("page"), 40, 120, layout.page);
  // With a stored custom page of 100, a width of 90 is accepted; read before the page, it would
  // meet the default limit of 50 and be refused.
  barcode_label::takeInRange(json, QStringLiteral("width"), 40, layout.maxLabelWidth(), layout.width);
  barcode_label::takeInRange(json, QStringLiteral("height"), 20, 100, layout.height);
  barcode_label::takeInRange(json, QStringLiteral("gap"), 0, 20, layout.gap);
  return layout;
}

QVariantMap BarcodeSheetLayout::toJson() const {
  return {{QStringLiteral("page"), page},
          {QStringLiteral("width"), width},
          {QStringLiteral("height"), height},
          {QStringLiteral("gap"), gap}};
}

double BarcodeSheetLayout::maxLabelWidth() const {
  if (paper == BarcodePaperSize::a4) return barcode_label::kA4MaxLabelWidth;
  // On a roll the page value plays no part: roll58 stays at 58 even when a stored page of 100 was
  // taken.
  return barcodePaperFixedWidth(paper).value_or(page);
}

}  // namespace rv
