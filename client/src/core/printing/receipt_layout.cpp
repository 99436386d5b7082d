/*
 * Turns receipt content into printer bytes along two paths. Item rows and centred lines go
 * straight to an EscPosBuilder as columns that add up to twelve, while a ReceiptSection is painted
 * to a bitmap and then converted to raster bytes. sectionBytes runs the second path: it asks
 * PrintImageCache first and calls the painter only on a miss. paintReceiptSection measures and
 * draws with the same line-height helpers, which keeps the bitmap's height and its content in
 * step.
 */
#include "printing/receipt_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "db/main_db.h"
#include "utils/money.h"

#ifndef RAVELTO_RECEIPT_WEB_ADDRESS
// A build may define this beforehand; the fallback keeps webAddress() compiling, because
// QStringLiteral needs a literal.
#define RAVELTO_RECEIPT_WEB_ADDRESS ""
#endif

namespace rv {

namespace receipt_layout {

// Paddings, gaps and font sizes are all in these logical units; only the bitmap's size and the
// painter's scale use the pixel ratio.
constexpr int kLogicalWidth = 300;
constexpr qreal kPixelRatio = 2.0;

QFont fontFor(const SectionText& t, qreal size) {
  QFont f;
  if (!t.family.isEmpty()) f.setFamily(t.family);
  // Qt refuses pixel sizes of zero or less, so the rounded size is held at 1 or above; 7.5 becomes
  // 8.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setBold(t.bold);
  return f;
}

// The text's font, made smaller until the text fits the width (never wrapped).
QFont fittedFont(const SectionText& t, qreal width) {
  QFont f = fontFor(t, t.size);
  const qreal natural = QFontMetricsF(f).horizontalAdvance(t.text);
  // One proportional step, no loop: size 20 measuring 400 for a width of 200 gives 10. The floor
  // of 6 wins over the fit. The check for natural > 0 avoids dividing by zero when an empty text
  // meets a negative width.
  if (natural > width && natural > 0) f = fontFor(t, std::max<qreal>(6, t.size * width / natural));
  return f;
}

// Measured at the nominal size, not the fitted one, so a shrunken text still takes its full row
// and the measured heights stay valid.
qreal lineHeight(const SectionText& t) { return QFontMetricsF(fontFor(t, t.size)).height(); }

qreal groupHeight(const QList<SectionText>& texts) {
  qreal h = 0;
  for (const auto& t : texts) h += lineHeight(t);
  return h;
}

QString quantityText(double quantity) {
  // Whole quantities print without decimals, 2.0 as "2". The bound lies just under 2^53, where
  // doubles still hold every integer, and it keeps infinity, which equals its own rounding, away
  // from the cast.
  if (quantity == std::nearbyint(quantity) && std::abs(quantity) < 9.0e15) return QString::number(qint64(quantity));
  const auto hundredths = scaleExactly(100, quantity, 1);
  // Without a scaled value the number prints in Qt's default form, with up to six significant
  // digits.
  if (!hundredths) return QString::number(quantity);
  return toDisplayPrice(*hundredths, 100);
}

QString lineName(const OrderItemModel& item) {
  // A sized line names its size ("Latte (Large)"), as the till showed it; the
  // stand-in name of a product without sizes is left out.
  const QString size = lineSizeName(item.variantName);
  // A case-sensitive substring test: "Latte Large" with size "Large" stays as it is and does not
  // become "Latte Large (Large)".
  if (size.isEmpty() || item.name.contains(size))
    return item.name;
  return item.name + QStringLiteral(" (") + size + u')';
}


}  // namespace receipt_layout


PaperSize ReceiptConfigs::getPaperSize() {
  const QString size = PrintDB::getPaperSize();
  if (size == u"58mm") return PaperSize::mm58;
  if (size == u"80mm") return PaperSize::mm80;
  return PaperSize::mm72;
}

std::optional<PrinterDevice> ReceiptConfigs::getDefaultPrinterDevice() {
  const auto stored = PrintDB::getDefaultPrinter();
  // The type is checked first because toMap() would turn a plain string into an empty map.
  if (!stored || stored->typeId() != QMetaType::QVariantMap) return std::nullopt;
  return PrintConfigs::printerDeviceFromMap(stored->toMap());
}

QString ReceiptConfigs::webAddress() { return QStringLiteral(RAVELTO_RECEIPT_WEB_ADDRESS); }

QByteArray centerText(EscPosBuilder& builder, const QString& text, bool bold, int height, int width, bool underline) {
  TextStyle style{.bold = bold, .underline = underline, .align = TextAlign::center, .height = height, .width = width};
  // row() throws unless the widths add up to 12, so changing one column means changing the other.
  return builder.row({PrintColumn{1, QString(), TextStyle()}, PrintColumn{11, text, style}});
}

// The widths 7, 2, 1 and 2 make the required twelve. Add-ons follow as separate text lines,
// outside the columns.
QByteArray singleRowItem(EscPosBuilder& builder, const OrderItemModel& item, qint64 multiplier) {
  QByteArray out = builder.row({
      PrintColumn{7, receipt_layout::lineName(item), TextStyle()},
      PrintColumn{2, toDisplayPrice(item.receiptUnitPrice(), multiplier), TextStyle()},
      PrintColumn{1, receipt_layout::quantityText(item.quantity), TextStyle()},
      PrintColumn{2, toDisplayPrice(item.receiptLineAmount(), multiplier), TextStyle{.align = TextAlign::right}},
  });
  for (auto it = item.kotOptions.cbegin(); it != item.kotOptions.cend(); ++it) {
    const QString name = item.kotOptionNames.value(it.key()).trimmed();
    // An option without a usable name prints its key, so the line is never blank.
    QString line = QStringLiteral("  (") + (name.isEmpty() ? it.key() : name);
    // Only a positive price is shown; a free add-on prints just its name in brackets.
    if (it.value() > 0) line += QStringLiteral(" +") + toDisplayPrice(it.value(), multiplier);
    line += u')';
    out += builder.text(line);
  }
  return out;
}

// The hash is built on the first call and returned by reference, so get, set and clear work on the
// same entries.
QHash<QString, QByteArray>& PrintImageCache::entries() {
  static QHash<QString, QByteArray> cache;
  return cache;
}
std::optional<QByteArray> PrintImageCache::get(const QString& key) {
  const auto it = entries().constFind(key);
  if (it == entries().cend()) return std::nullopt;
  return *it;
}
// The first bytes stored under a key stay: a later set with that key changes nothing, so changed
// content needs a new key.
void PrintImageCache::set(const QString& key, const QByteArray& bytes) {
  if (!entries().contains(key)) entries().insert(key, bytes);
}
void PrintImageCache::clear() { entries().clear(); }

QImage paintReceiptSection(const ReceiptSection& section) {
  const qreal inner = receipt_layout::kLogicalWidth - 2.0 * section.padding;
  QImage logo;
  if (!section.logoPath.isEmpty()) logo.load(section.logoPath);
  // Scaled to the inner width, then capped at 80. With padding 12 the inner width is 276: a 552 x
  // 100 logo becomes 50 high, a 552 x 400 one would be 200 and is cut to 80. A file that fails to
  // load takes no space.
  const qreal logoHeight = logo.isNull() ? 0 : std::min<qreal>(80, logo.height() * inner / std::max(1, logo.width()));

  // Heights first, so the bitmap is as high as its content.
  qreal height = 0;
  // Adds up the same steps by which the drawing switch below moves down; change both together, or
  // content is cut off or blank paper follows.
  switch (section.kind) {
    case ReceiptSection::Kind::stacked:
      height = logoHeight + (logo.isNull() ? 0 : 6);
      for (int i = 0; i < section.stacked.size(); ++i)
        height += receipt_layout::lineHeight(section.stacked[i]) + section.gapsAfter.value(i, 0);
      break;
    case ReceiptSection::Kind::headings:
      // Headings stand side by side, so the tallest group sets the height.
      for (const auto& h : section.headings) height = std::max(height, receipt_layout::groupHeight(h.texts));
      break;
    case ReceiptSection::Kind::totals:
      for (const auto& l : section.lines) height += std::max(receipt_layout::groupHeight(l.label), receipt_layout::lineHeight(l.value)) + 4;
      break;
  }
  // Four units above, where y starts, and four below. Even an empty section therefore gives a
  // valid bitmap.
  height += 8;

  QImage image(int(receipt_layout::kLogicalWidth * receipt_layout::kPixelRatio), int(std::ceil(height * receipt_layout::kPixelRatio)), QImage::Format_RGB32);
  // A new QImage has uninitialised pixels, which could otherwise print as ink.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(receipt_layout::kPixelRatio, receipt_layout::kPixelRatio);
  p.setPen(Qt::black);
  // With a fixed direction Qt does not mirror AlignLeft and AlignRight for right-to-left texts.
  p.setLayoutDirection(Qt::LeftToRight);
  const qreal left = section.padding;
  qreal y = 4;

  switch (section.kind) {
    case ReceiptSection::Kind::stacked: {
      if (!logo.isNull()) {
        // The width follows from the capped height, which keeps the proportions: 552 x 400 at 80
        // high is 110.4 wide.
        const qreal w = logoHeight * logo.width() / std::max(1, logo.height());
        p.drawImage(QRectF(left + (inner - w) / 2, y, w, logoHeight), logo);
        y += logoHeight + 6;
      }
      for (int i = 0; i < section.stacked.size(); ++i) {
        const SectionText& t = section.stacked[i];
        const qreal h = receipt_layout::lineHeight(t);
        p.setFont(receipt_layout::fittedFont(t, inner));
        p.drawText(QRectF(left, y, inner, h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, t.text);
        y += h + section.gapsAfter.value(i, 0);
      }
      break;
    }
    case ReceiptSection::Kind::headings: {
      int shares = 0;
      for (const auto& h : section.headings) shares += h.share;
      qreal x = left;
      for (const auto& h : section.headings) {
        // Shares 2 and 1 of 276 give 184 and 92; the minimum of 1 guards against a zero sum.
        const qreal w = inner * h.share / std::max(1, shares);
        qreal ty = y;
        for (const auto& t : h.texts) {
          const qreal lh = receipt_layout::lineHeight(t);
          p.setFont(receipt_layout::fittedFont(t, w - h.indent));
          p.drawText(QRectF(x + h.indent, ty, w - h.indent, lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     t.text);
          ty += lh;
        }
        x += w;
      }
      break;
    }
    case ReceiptSection::Kind::totals: {
      for (const auto& l : section.lines) {
        const qreal rowHeight = std::max(receipt_layout::groupHeight(l.label), receipt_layout::lineHeight(l.value));
        // The value keeps its full size, and the label gets what is left after a gap of 8.
        p.setFont(receipt_layout::fontFor(l.value, l.value.size));
        const qreal valueWidth = QFontMetricsF(p.font()).horizontalAdvance(l.value.text);
        p.drawText(QRectF(left, y, inner, receipt_layout::lineHeight(l.value)), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   l.value.text);
        qreal ty = y;
        for (const auto& t : l.label) {
          const qreal lh = receipt_layout::lineHeight(t);
          // The font is sized for at least 40 units, even when a wide value leaves the label less.
          p.setFont(receipt_layout::fittedFont(t, std::max<qreal>(40, inner - valueWidth - 8)));
          p.drawText(QRectF(left, ty, inner - valueWidth - 8, lh),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t.text);
          ty += lh;
        }
        y += rowHeight + 4;
      }
      break;
    }
  }
  p.end();
  return image;
}

QByteArray sectionBytes(PaperSize paper, const ReceiptSection& section, const std::optional<QString>& cacheKey,
                        const SectionPainter& painter) {
  // The paper is part of the key: the picture is scaled to its width.
  const std::optional<QString> key =
      cacheKey ? std::optional<QString>(*cacheKey + u'@' + QString::number(paperDots(paper))) : std::nullopt;
  // A hit skips the painter, so the caller's key must change with anything that alters the
  // picture.
  if (key)
    if (auto hit = PrintImageCache::get(*key)) return *hit;
  // A builder remembers the styles it has sent; a new one keeps the cached bytes independent of
  // whatever was printed before.
  EscPosBuilder fresh(paper);
  const QByteArray bytes = fresh.imageForPaper(painter(section));
  if (key) PrintImageCache::set(*key, bytes);
  return bytes;
}

std::optional<QString> secondaryCaption(const QString& key) {
  if (!MainDB::showSecondaryLangInReceipt()) return std::nullopt;
  // Captions exist for Arabic only; another secondary language shows none.
  if (MainDB::systemSecondaryLanguage() != u"ar") return std::nullopt;
  // Built once, on the first call that gets past both settings; a key without an entry here gives
  // no caption.
  static const QHash<QString, QString> kArabic{
      {QStringLiteral("taxInvoice"), QStringLiteral("فاتورة ضريبية")},
      {QStringLiteral("item"), QStringLiteral("الصنف")},
      {QStringLiteral("price"), QStringLiteral("السعر")},
      {QStringLiteral("qty"), QStringLiteral("الكمية")},
      {QStringLiteral("amount"), QStringLiteral("المبلغ")},
      {QStringLiteral("subTotal"), QStringLiteral("المجموع")},
      {QStringLiteral("discount"), QStringLiteral("الخصم")},
      {QStringLiteral("tax"), QStringLiteral("ضريبة")},
      {QStringLiteral("netTotal"), QStringLiteral("المجموع الكلي")},
  };
  const auto it = kArabic.constFind(key);
  if (it == kArabic.cend()) return std::nullopt;
  return *it;
}

}  // namespace rv
