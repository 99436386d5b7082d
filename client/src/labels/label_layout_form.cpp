/*
 * Keeps the four sizes as typed text and turns them into numbers only to check them or to
 * generate. Choosing a paper refills the texts from the layout store, the error methods test each
 * text against its range, and canGenerate combines those tests with the product counts. generate
 * relies on canGenerate having passed before it parses, stores and returns the layout.
 */
#include "labels/label_layout_form.h"

#include <QRegularExpression>

#include <cmath>

#include "configs/barcode_layout_db.h"
#include "db/main_db.h"

namespace rv {

namespace label_layout_form {

constexpr double kPageMin = 40, kPageMax = 120;
// Width has no fixed maximum here because widestLabel() works it out from the paper.
constexpr double kWidthMin = 40;
constexpr double kHeightMin = 20, kHeightMax = 100;
constexpr double kGapMin = 0, kGapMax = 20;

// The field's number when its text is one within [low, high].
std::optional<double> valueIn(const QString& text, double low, double high) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v) || v < low || v > high) return std::nullopt;
  return v;
}

QString rangeError(const QString& text, double low, double high) {
  if (valueIn(text, low, high)) return {};
  // The character is an en dash, so the page range reads 40–120.
  return millimetreText(low) + QChar(0x2013) + millimetreText(high);
}

}  // namespace label_layout_form

using namespace label_layout_form;

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
QString millimetreText(double value) { return QString::number(value, 'g', 15); }

QString millimetreInput(const QString& text) {
  // Every part of the pattern is optional, so it matches any text: "12a" keeps "12", and "abc" or
  // "-5" keeps nothing.
  static const QRegularExpression leading(QStringLiteral("^\\d{0,3}(\\.\\d?)?"));
  return leading.match(text).captured(0);
}

LabelLayoutForm::LabelLayoutForm(QObject* parent) : QObject(parent) {
  const BarcodeLayoutDB store(DB::main());
  fillFrom(store.lastPaper());
}

// Replaces whatever was typed for the previous paper. All four texts are set before the single
// signal, so listeners never see a mix of two layouts.
void LabelLayoutForm::fillFrom(BarcodePaperSize paper) {
  paper_ = paper;
  const BarcodeSheetLayout layout = BarcodeLayoutDB(DB::main()).layoutFor(paper);
  page_ = millimetreText(layout.page);
  width_ = millimetreText(layout.width);
  height_ = millimetreText(layout.height);
  gap_ = millimetreText(layout.gap);
  emit changed();
}

void LabelLayoutForm::setTotal(int n) {
  if (total_ == n) return;
  total_ = n;
  emit changed();
}

void LabelLayoutForm::setWithBarcode(int n) {
  if (withBarcode_ == n) return;
  withBarcode_ = n;
  emit changed();
}

void LabelLayoutForm::setGenerateMissing(bool on) {
  if (generateMissing_ == on) return;
  generateMissing_ = on;
  emit changed();
}

QStringList LabelLayoutForm::paperLabels() const {
  QStringList labels;
  for (BarcodePaperSize paper : barcodePaperSizes()) labels << barcodePaperLabel(paper);
  return labels;
}

// The result is -1 if the paper is not in the list.
int LabelLayoutForm::paperIndex() const { return int(barcodePaperSizes().indexOf(paper_)); }

QString LabelLayoutForm::paperHint() const {
  return paper_ == BarcodePaperSize::a4 ? QStringLiteral("Stickers in rows, with cut guides")
                                        : QStringLiteral("One sticker per page");
}

void LabelLayoutForm::setPageText(const QString& t) {
  if (page_ == t) return;
  page_ = t;
  emit changed();
}

void LabelLayoutForm::setWidthText(const QString& t) {
  if (width_ == t) return;
  width_ = t;
  emit changed();
}

void LabelLayoutForm::setHeightText(const QString& t) {
  if (height_ == t) return;
  height_ = t;
  emit changed();
}

void LabelLayoutForm::setGapText(const QString& t) {
  if (gap_ == t) return;
  gap_ = t;
  emit changed();
}

double LabelLayoutForm::widestLabel() const {
  // Other papers take the limit from their defaults. On custom paper the page is the limit: page
  // 80 allows widths 40–80, while an unusable page text allows up to 120, so that the width is not
  // blamed for the page's error.
  if (paper_ != BarcodePaperSize::custom) return BarcodeSheetLayout::defaultsFor(paper_).maxLabelWidth();
  return valueIn(page_, kPageMin, kPageMax).value_or(kPageMax);
}

QString LabelLayoutForm::pageError() const { return rangeError(page_, kPageMin, kPageMax); }
QString LabelLayoutForm::widthError() const { return rangeError(width_, kWidthMin, widestLabel()); }
QString LabelLayoutForm::heightError() const { return rangeError(height_, kHeightMin, kHeightMax); }
QString LabelLayoutForm::gapError() const { return rangeError(gap_, kGapMin, kGapMax); }

QString LabelLayoutForm::includedText() const {
  return QStringLiteral("%1 of %2 products included").arg(included()).arg(total_);
}

QString LabelLayoutForm::missingText() const {
  // The two counts arrive through separate setters, so withBarcode_ may briefly exceed total_; 0
  // and 5 give 0, not -5.
  return QStringLiteral("%1 without a barcode").arg(std::max(0, total_ - withBarcode_));
}

bool LabelLayoutForm::canGenerate() const {
  if (included() < 1) return false;
  if (!widthError().isEmpty() || !heightError().isEmpty() || !gapError().isEmpty()) return false;
  // The page text counts only on custom paper.
  return !custom() || pageError().isEmpty();
}

void LabelLayoutForm::choosePaper(int index) {
  if (index < 0 || index >= barcodePaperSizes().size()) return;
  fillFrom(barcodePaperSizes()[index]);
}

QVariantMap LabelLayoutForm::generate() {
  if (!canGenerate()) return {};
  BarcodeLayoutDB store(DB::main());
  // On other papers canGenerate ignores the page text, so one outside 40–120 gives way to the
  // stored page size.
  const double page = valueIn(page_, kPageMin, kPageMax).value_or(store.layoutFor(paper_).page);
  // These three texts passed their range checks in canGenerate, so the conversions cannot fail.
  const BarcodeSheetLayout layout{paper_, page, width_.trimmed().toDouble(), height_.trimmed().toDouble(),
                                  gap_.trimmed().toDouble()};
  store.save(layout);
  QVariantMap answer = layout.toJson();
  answer.insert(QStringLiteral("paper"), barcodePaperStorageKey(paper_));
  answer.insert(QStringLiteral("generateMissing"), generateMissing_);
  return answer;
}

}  // namespace rv
