/*
 * Lays product labels out as a PDF, either as a grid on A4 with a footer or as one sticker a page.
 * The request needs its fonts, and for the grid its logo, before rendering; fillBarcodeSheetAssets
 * supplies them. barcodeSheetGeometry then turns the chosen layout into limited measures in
 * millimetres, and Sheet converts these to dots and paints the pages. buildBarcodeSheetPdf does
 * the rendering on a worker thread with its own copy of the request. Failures are exceptions
 * throughout.
 */
#include "printing/label_sheet_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "configs/client_settings.h"
#include "db/main_db.h"
#include "printing/barcode_symbols.h"
#include "theme/theme.h"
#include "utils/background_parse.h"

namespace rv {

namespace label_sheet_pdf {

constexpr double kA4Width = 210;
constexpr double kA4Height = 297;
constexpr double kA4Margin = 12;
// The page less both margins: 210 - 2 * 12.
constexpr double kA4UsableWidth = 186;
// The usable height (273 mm) less the strip kept for the footer.
constexpr double kA4GridHeight = 261;
constexpr double kInnerMargin = 1.5;
constexpr double kCornerRadius = 2;
constexpr double kLogoBoxWidth = 27;
// The footer's strip less the 2 mm under the rule: the logo's height at most.
constexpr double kLogoBoxHeight = 9;
// The writer is set to this resolution and mm() and pt() convert with it, so they must agree. One
// dot is about 0.02 mm, so rounding bar modules down to whole dots costs little width.
constexpr int kDotsPerInch = 1200;

// Unlike std::clamp this is defined when low exceeds high: it gives high.
double clamp(double value, double low, double high) { return std::min(std::max(value, low), high); }

// The family a TrueType file registers, each file registered once per process
// (the font database is shared by every thread and keeps what it is given).
QString fontFamily(const QByteArray& bytes, const char* which) {
  static QMutex mutex;
  static QHash<QByteArray, QString> known;
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  // Held through the registration, so two threads rendering at once cannot both register the same
  // file. A font that fails is not remembered and is tried again next time.
  QMutexLocker lock(&mutex);
  if (const auto it = known.constFind(digest); it != known.constEnd()) return *it;
  const int id = bytes.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(bytes);
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw std::runtime_error(std::string("the ") + which + " font could not be read");
  known.insert(digest, families.first());
  return families.first();
}

// Keeps references only, so the writer, request and geometry must outlive it. The constructor
// loads the fonts and logo, so unreadable ones raise before a page is painted.
class Sheet {
 public:
  Sheet(QPdfWriter& writer, const BarcodeSheetRequest& request, const BarcodeSheetGeometry& geometry)
      : writer_(writer), request_(request), geometry_(geometry) {
    // Qt takes glyphs from the first family and turns to the second for those it lacks.
    families_ = {fontFamily(request.fontRegular, "regular"), fontFamily(request.fontFallback, "fallback")};
    // Single stickers have no footer, so their request may come without a logo.
    if (geometry.grid) {
      logo_ = QImage::fromData(request.logoPng);
      if (logo_.isNull()) throw std::runtime_error("the logo could not be read");
    }
  }

  void draw() {
    QPainter painter;
    if (!painter.begin(&writer_)) throw std::runtime_error("the PDF could not be started");
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(request_.items.size());
    const int pages = geometry_.pagesFor(count);
    for (int page = 0; page < pages; ++page) {
      // The writer already has its first page when painting begins; a call before it would leave a
      // blank page in front.
      if (page > 0) writer_.newPage();
      if (geometry_.grid) {
        drawGridPage(painter, page * geometry_.perPage, std::min(count, (page + 1) * geometry_.perPage));
      } else {
        // One label a page makes the page number the item's index. The label starts at the top
        // edge, which leaves the gap free at the bottom of the page.
        drawSticker(painter, QRectF(mm(geometry_.left), 0, mm(geometry_.labelWidth), mm(geometry_.labelHeight)),
                    request_.items[page], false);
      }
    }
    painter.end();
  }

 private:
  static double mm(double millimetres) { return millimetres * kDotsPerInch / 25.4; }
  static double pt(double points) { return points * kDotsPerInch / 72.0; }

  QFont font(double points, bool bold) const {
    QFont f;
    f.setFamilies(families_);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
  }

  // Draws the items from first up to, but not including, end, filling row by row.
  void drawGridPage(QPainter& painter, int first, int end) {
    const BarcodeSheetGeometry& g = geometry_;
    for (int index = first; index < end; ++index) {
      const int cell = index - first;
      const int row = cell / g.columns;
      const int column = cell % g.columns;
      // With labels of 40 x 20 mm, a gap of 2 and 4 columns, cell 5 is row 1, column 1: its corner
      // lies at 12 + 42 = 54 mm across and 12 + 22 = 34 mm down.
      const QRectF box(mm(kA4Margin + column * (g.labelWidth + g.gap)), mm(kA4Margin + row * (g.labelHeight + g.gap)),
                       mm(g.labelWidth), mm(g.labelHeight));
      drawSticker(painter, box, request_.items[index], true);
    }
    drawFooter(painter);
  }

  void drawFooter(QPainter& painter) {
    // The footer sits on the bottom margin: the logo's row, 2 mm above it the rule.
    const QSizeF logo = QSizeF(logo_.size()).scaled(QSizeF(mm(kLogoBoxWidth), mm(kLogoBoxHeight)), Qt::KeepAspectRatio);
    const QFont nameFont = font(8, false);
    // The taller of logo and text sets the row, and the rule moves up with it. Metrics are taken
    // for the writer, since screen metrics would not match its dots.
    const double rowHeight = std::max(logo.height(), QFontMetricsF(nameFont, &writer_).height());
    const double bottom = mm(kA4Height - kA4Margin);
    const double rowTop = bottom - rowHeight;
    const double ruleY = rowTop - mm(2);
    const double left = mm(kA4Margin);
    const double width = mm(kA4UsableWidth);
    QColor rule = Theme::ink();
    rule.setAlpha(31);  // #E0E0E0 on the white page
    painter.setPen(QPen(rule, pt(1)));
    painter.drawLine(QPointF(left, ruleY), QPointF(left + width, ruleY));

    const QString shop = request_.shopName.trimmed().isEmpty() ? QStringLiteral("Shop") : request_.shopName.trimmed();
    painter.setFont(nameFont);
    painter.setPen(Theme::documentMuted());
    // The name's rectangle ends where the logo's box begins, so the two cannot overlap.
    painter.drawText(QRectF(left, rowTop, width - mm(kLogoBoxWidth), rowHeight), Qt::AlignLeft | Qt::AlignVCenter, shop);

    const QRectF logoBox(left + width - mm(kLogoBoxWidth), rowTop, mm(kLogoBoxWidth), rowHeight);
    const QRectF target(logoBox.center().x() - logo.width() / 2, logoBox.center().y() - logo.height() / 2, logo.width(),
                        logo.height());
    // The same painter goes on to the next page, so without the restore its labels would be drawn
    // faint too.
    painter.save();
    painter.setOpacity(0.28);
    painter.drawImage(target, logo_);
    painter.restore();
  }

  // The name takes the top line and the code's text the bottom one; the bars get the height left
  // between them, less 1 mm on either side.
  void drawSticker(QPainter& painter, const QRectF& box, const BarcodeSheetItem& item, bool bordered) {
    if (bordered) {
      painter.setPen(QPen(Theme::ink(), pt(1)));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box, mm(kCornerRadius), mm(kCornerRadius));
    }
    const QRectF inner = box.adjusted(mm(kInnerMargin), mm(kInnerMargin), -mm(kInnerMargin), -mm(kInnerMargin));
    const QFont nameFont = font(8, true);
    const double nameHeight = QFontMetricsF(nameFont, &writer_).height();
    // One line, cut at the sticker's edge: no ellipsis, no wrap.
    painter.save();
    painter.setClipRect(QRectF(inner.left(), inner.top(), inner.width(), nameHeight));
    painter.setFont(nameFont);
    painter.setPen(Theme::ink());
    // Drawing at a point sets the baseline there, so the ascent is added to keep the letters below
    // the inner edge.
    painter.drawText(QPointF(inner.left(), inner.top() + QFontMetricsF(nameFont, &writer_).ascent()), item.name);
    painter.restore();

    const QFont codeFont = font(7, false);
    const double codeHeight = QFontMetricsF(codeFont, &writer_).height();
    const double barsTop = inner.top() + nameHeight + mm(1);
    const double barsBottom = inner.bottom() - codeHeight - mm(1);
    // A text that Code 128 cannot carry, or too little room, leaves the sticker with its name and
    // code text but no bars, and the sheet goes on.
    const SymbolMatrix matrix = encodeSymbol(Symbology::Code128, item.barcode);
    if (matrix.ok() && barsBottom > barsTop)
      paintSymbol(painter, QRectF(inner.left(), barsTop, inner.width(), barsBottom - barsTop), matrix,
                  standardQuietZone(Symbology::Code128), Theme::ink());
    painter.setFont(codeFont);
    painter.setPen(Theme::ink());
    painter.drawText(QRectF(inner.left(), inner.bottom() - codeHeight, inner.width(), codeHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, item.barcode);
  }

  QPdfWriter& writer_;
  const BarcodeSheetRequest& request_;
  const BarcodeSheetGeometry& geometry_;
  QStringList families_;
  QImage logo_;
};

}  // namespace label_sheet_pdf

// Overwrites the fonts, shop name and logo in the request; the items and layout are left alone.
// Raises when a chosen file cannot be opened.
void fillBarcodeSheetAssets(BarcodeSheetRequest& request) {
  const QDir assets(ClientSettings::assetsDir());
  const auto read = [](const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
  };
  const auto font = [&](const char* asset) {
    const QString path = assets.filePath(QStringLiteral("fonts/") + QLatin1String(asset));
    // A font missing from the assets is replaced by the system's DejaVu Sans; if that is absent
    // too, read raises.
    return read(QFile::exists(path) ? path : QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  };
  request.fontRegular = font("Manrope-Regular.ttf");
  request.fontFallback = font("Zain-Regular.ttf");
  // With the database closed the name stays empty, and the footer then prints "Shop".
  request.shopName = DB::isOpen() ? MainDB::storeName().value_or(QString()) : QString();
  const QString logo = assets.filePath(QStringLiteral("images/top-logo.png"));
  if (QFile::exists(logo)) {
    request.logoPng = read(logo);
    return;
  }
  // The word mark, as the splash shows it.
  QImage mark(360, 96, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  {
    // The inner block ends the painter before the picture is saved; an image should not be read
    // while it is still being painted on.
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(64);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Theme::brand());
    painter.drawText(mark.rect(), Qt::AlignCenter, QStringLiteral("Ravelto"));
  }
  // The buffer writes straight into the request's logoPng.
  QBuffer buffer(&request.logoPng);
  buffer.open(QIODevice::WriteOnly);
  mark.save(&buffer, "PNG");
}

// Out-of-range wishes are brought to the nearest limit rather than refused, so a layout always
// gives at least one label a page.
BarcodeSheetGeometry barcodeSheetGeometry(const BarcodeSheetLayout& layout) {
  using label_sheet_pdf::clamp;
  BarcodeSheetGeometry g;
  g.grid = layout.paper == BarcodePaperSize::a4;
  g.labelHeight = clamp(layout.height, 20, 100);
  g.gap = clamp(layout.gap, 0, 20);
  // A paper with a fixed width overrides the width in the layout, which counts only for the
  // others.
  const double paperWidth = barcodePaperFixedWidth(layout.paper).value_or(g.grid ? label_sheet_pdf::kA4Width : layout.page);
  const double page = g.grid ? clamp(paperWidth, 40, label_sheet_pdf::kA4Width) : clamp(paperWidth, 40, 120);
  const double widest = g.grid ? label_sheet_pdf::kA4UsableWidth : page;
  // The upper limit is the usable width on A4 and the whole page for a sticker, so a label never
  // exceeds its paper.
  g.labelWidth = clamp(layout.width, 40, widest);
  if (g.grid) {
    g.pageWidth = label_sheet_pdf::kA4Width;
    g.pageHeight = label_sheet_pdf::kA4Height;
    // n labels need only n - 1 gaps, so one gap is added to the space before dividing: with 60 mm
    // labels and a gap of 3, 189 / 63 gives 3, and 3 * 60 + 2 * 3 is exactly 186.
    g.columns = std::clamp(int((label_sheet_pdf::kA4UsableWidth + g.gap) / (g.labelWidth + g.gap)), 1, 100);
    // The same for the height: 30 mm labels with a gap of 3 give 264 / 33 = 8 rows.
    g.rows = std::clamp(int((label_sheet_pdf::kA4GridHeight + g.gap) / (g.labelHeight + g.gap)), 1, 100);
    g.left = label_sheet_pdf::kA4Margin;
  } else {
    g.pageWidth = page;
    // The gap becomes part of the page, so successive stickers keep their distance.
    g.pageHeight = g.labelHeight + g.gap;
    g.columns = g.rows = 1;
    // Centres the label: 60 mm on an 80 mm page leaves 10 on the left.
    g.left = (page - g.labelWidth) / 2;
  }
  g.perPage = g.columns * g.rows;
  return g;
}

QByteArray renderBarcodeSheetPdf(const BarcodeSheetRequest& request) {
  if (request.items.isEmpty()) throw std::invalid_argument("Select at least one product");
  const BarcodeSheetGeometry geometry = barcodeSheetGeometry(request.layout);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer lives in an inner block so that it is finished before the bytes are returned.
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Product barcodes"));
    writer.setCreator(QStringLiteral("Ravelto"));
    writer.setResolution(label_sheet_pdf::kDotsPerInch);
    // An exact match keeps Qt from swapping the measures for a standard size close to them.
    const QPageSize size(QSizeF(geometry.pageWidth, geometry.pageHeight), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    // No page margins here, as the geometry already contains them. Portrait keeps width and height
    // as given, even for a sticker wider than it is tall.
    writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    label_sheet_pdf::Sheet(writer, request, geometry).draw();
  }
  return bytes;
}

Task<QByteArray> buildBarcodeSheetPdf(BarcodeSheetRequest request) {
  // The closure stays out of the awaited expression (the compiler rule in utils/task.h).
  // The failure comes back as it was raised (QtConcurrent would wrap it).
  struct Outcome {
    QByteArray bytes;
    std::exception_ptr failure;
  };
  // Captured by value, so the worker does not depend on this coroutine's own request while it
  // runs.
  QFuture<Outcome> building = QtConcurrent::run([request] {
    try {
      return Outcome{renderBarcodeSheetPdf(request), nullptr};
    } catch (...) {
      return Outcome{{}, std::current_exception()};
    }
  });
  const Outcome outcome = co_await detail::awaitFuture<Outcome>(building);
  // Raised again only after the await, so the caller can catch the original exception type.
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  co_return outcome.bytes;
}

}  // namespace rv
