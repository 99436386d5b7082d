#pragma once
// What the receipt layouts share: the paper setting and its builder, the
// default printer, the two row helpers, the sections drawn as pictures (shop
// name and logo, tax invoice block, item headings, totals: texts in other
// scripts print only this way) and the cache of their finished bytes.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "configs/print_configs.h"
#include "models/order.h"
#include "printing/escpos.h"

namespace rv {

class ReceiptConfigs {
 public:
  // "58mm" and "80mm" as named; any other value, or none, is 72 mm.
  static PaperSize getPaperSize();
  static EscPosBuilder getGenerator() { return EscPosBuilder(getPaperSize()); }
  // The stored default printer when it is a printer map; a legacy name gives none.
  static std::optional<PrinterDevice> getDefaultPrinterDevice();
  // The vendor's web address printed at the foot of receipts and slips (a build
  // setting; empty: no line).
  static QString webAddress();
};

// One centred row: an empty twelfth, then the text centred over eleven.
QByteArray centerText(EscPosBuilder& builder, const QString& text, bool bold = false, int height = 1, int width = 1,
                      bool underline = false);
// One receipt item line (name, unit price, quantity, amount) and its add-on lines.
QByteArray singleRowItem(EscPosBuilder& builder, const OrderItemModel& item, qint64 multiplier);

// Finished bytes of rendered sections, kept for the life of the process.
class PrintImageCache {
 public:
  static std::optional<QByteArray> get(const QString& key);
  static void set(const QString& key, const QByteArray& bytes);
  static void clear();  // tests

 private:
  static QHash<QString, QByteArray>& entries();
};

// ---- sections drawn as pictures ----

struct SectionText {
  QString text;
  QString family;  // empty: the renderer's default font
  int size = 12;   // logical pixels
  bool bold = false;
  bool operator==(const SectionText&) const = default;
};

// A label group (a caption under it when the secondary language shows) and its value.
struct SectionLine {
  QList<SectionText> label;
  SectionText value;
  bool operator==(const SectionLine&) const = default;
};

struct SectionHeading {
  int share = 1;  // proportion of the width
  int indent = 0;
  QList<SectionText> texts;
};

struct ReceiptSection {
  enum class Kind { stacked, headings, totals } kind = Kind::stacked;
  int padding = 12;
  QString logoPath;            // stacked: a picture above the texts
  QList<SectionText> stacked;  // stacked: centred, shrunk to fit, never wrapped
  QList<int> gapsAfter;        // stacked: extra space below each text
  QList<SectionHeading> headings;
  QList<SectionLine> lines;
};

// Draws a section 300 logical pixels wide at pixel ratio 2 (a 600-pixel bitmap,
// white paper, black ink).
QImage paintReceiptSection(const ReceiptSection& section);
using SectionPainter = std::function<QImage(const ReceiptSection&)>;

// Raster bytes of a section for the builder's paper, from the cache when `cacheKey` is set.
QByteArray sectionBytes(PaperSize paper, const ReceiptSection& section, const std::optional<QString>& cacheKey,
                        const SectionPainter& painter);

// Caption of `key` in the secondary language, when the receipt shows it and has one.
std::optional<QString> secondaryCaption(const QString& key);

}  // namespace rv
