/*
 * Renders a printable report to bytes, as a workbook or a PDF, and writes them where the person
 * chooses. The workbook is built row by row in a temporary folder and read back once it is closed.
 * The PDF is laid out twice by the same code: first without a painter to count the pages, then
 * with one to draw them with the known total. The download step ties this together: it settles the
 * shop header, renders, asks for a path and only then writes.
 */
#include "services/report_export.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>

#include <xlsxwriter.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "configs/client_settings.h"
#include "configs/store_configs.h"
#include "db/main_db.h"
#include "theme/theme.h"
#include "utils/file_write.h"
#include "utils/money.h"

namespace rv {

QString displayName(ReportExportFormat f) { return f == ReportExportFormat::pdf ? QStringLiteral("PDF") : QStringLiteral("Excel"); }
QString extension(ReportExportFormat f) { return f == ReportExportFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("xlsx"); }

ReportExportInfo ReportExportInfo::fromConfigs() {
  ReportExportInfo info;
  info.storeName = StoreConfigs::storeName();
  QStringList lines;
  // Blank lines are left out before joining, so a shop with a single address line gets no stray
  // comma.
  for (const QString& line : {StoreConfigs::storeAddress(), StoreConfigs::address2()})
    if (!line.trimmed().isEmpty()) lines << line;
  info.address = lines.join(QStringLiteral(", "));
  info.currency = MainDB::currency();
  info.priceMultiplier = MainDB::priceMultiplier();
  return info;
}

ReportFonts ReportFonts::defaults() {
  const QDir assets(ClientSettings::assetsDir());
  const QString system = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
  // Each font falls back by itself, so a missing bold file does not discard the other two. The
  // fallback's own existence is not checked here; a missing file shows up when the PDF loads it.
  auto pick = [&](const QString& asset, const QString& fallback) {
    const QString path = assets.filePath(QStringLiteral("fonts/") + asset);
    return QFileInfo::exists(path) ? path : system + fallback;
  };
  return {pick(QStringLiteral("Manrope-Regular.ttf"), QStringLiteral("DejaVuSans.ttf")),
          pick(QStringLiteral("Manrope-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf")),
          pick(QStringLiteral("Zain-Regular.ttf"), QStringLiteral("DejaVuSans.ttf"))};
}

QString reportExportFilename(const PrintableReportData& report, ReportExportFormat format) {
  static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
  QString base = (report.title + u'-' + report.subtitle).toLower();
  // "Sales Report" with "May 2024" becomes "sales-report-may-2024". A title and subtitle wholly in
  // Arabic collapse to a single "-", which the trimming removes, and the name "report" takes over.
  base.replace(others, QStringLiteral("-"));
  while (base.startsWith(u'-')) base.remove(0, 1);
  while (base.endsWith(u'-')) base.chop(1);
  if (base.isEmpty()) base = QStringLiteral("report");
  return base + u'.' + extension(format);
}

QString spreadsheetMoneyFormat(qint64 multiplier, const QString& currency) {
  // The number of decimals is read off a formatted zero, so the cell format follows the same rule
  // as the amounts: "0.00" has its point at index 1 and size 4, giving 4 - 1 - 1 = 2 digits.
  // Without a point there are no decimals.
  const QString zero = amountFieldText(0, multiplier);
  const int point = zero.indexOf(u'.');
  const int digits = point < 0 ? 0 : int(zero.size()) - point - 1;
  QString code = digits == 0 ? QStringLiteral("#,##0") : QStringLiteral("#,##0.") + QString(digits, u'0');
  QString cleanCurrency = currency;
  // The currency stands between double quotes as literal text in the format code; a quote inside
  // it would end that literal early.
  cleanCurrency.remove(u'"');
  return code + QStringLiteral(" \"") + cleanCurrency + u'"';
}

// ---- spreadsheet ----

namespace {

// Owns one workbook with one worksheet and fills it from top to bottom. Rows can only be appended,
// and close() must be called for the file to count as written.
class Sheet {
 public:
  Sheet(const QString& path, const ReportExportInfo& info, bool inventory) : info_(info) {
    workbook_ = workbook_new(QFile::encodeName(path).constData());
    if (!workbook_) throw std::runtime_error("cannot create the workbook");
    sheet_ = workbook_add_worksheet(workbook_, "Report");
    // The number of widths also sets the number of columns in every row, six for the inventory
    // layout and four otherwise.
    const std::vector<double> widths = inventory ? std::vector<double>{45, 18, 18, 16, 22, 22} : std::vector<double>{50, 24, 14, 60};
    columns_ = int(widths.size());
    for (int c = 0; c < columns_; ++c) worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);
    moneyCode_ = spreadsheetMoneyFormat(info.priceMultiplier, info.currency).toStdString();
  }
  ~Sheet() {
    // Reached with an open workbook only when something threw before close(); it frees the
    // library's memory, and the result is ignored because an exception is already on its way.
    if (workbook_) workbook_close(workbook_);
  }
  // The library writes the file at this point, so this is where a full disk or a bad path shows
  // up. The pointer is cleared before throwing because the library has freed the workbook even on
  // failure, and the destructor must not close it again.
  void close() {
    const lxw_error e = workbook_close(workbook_);
    workbook_ = nullptr;
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(e));
  }

  // A default cell is blank, which is how rows leave a column empty while still styling it.
  struct Cell {
    enum Kind { blank, text, number } kind = blank;
    QString string;
    double value = 0;
    bool money = false;
  };
  static Cell text(const QString& s) { return {Cell::text, s, 0, false}; }
  static Cell number(double v, bool money = false) { return {Cell::number, {}, v, money}; }

  // One row at the next free row; every layout column styled.
  void row(const QList<Cell>& cells, bool bold, bool heading) {
    for (int c = 0; c < columns_; ++c) {
      // Short rows are padded with blank cells, so an empty list gives a styled spacer row.
      const Cell cell = c < cells.size() ? cells[c] : Cell{};
      lxw_format* f = format(bold || heading, heading, cell.money);
      const auto r = lxw_row_t(next_);
      const auto col = lxw_col_t(c);
      if (cell.kind == Cell::text) worksheet_write_string(sheet_, r, col, cell.string.toUtf8().constData(), f);
      else if (cell.kind == Cell::number) worksheet_write_number(sheet_, r, col, cell.value, f);
      else worksheet_write_blank(sheet_, r, col, f);
    }
    ++next_;
  }
  void textRow(const QString& s, bool heading = false) {
    // The row number is taken first because row() advances it. The merge then spans that same row
    // across all columns and writes the text again into its first cell.
    const auto r = lxw_row_t(next_);
    row({text(s)}, false, heading);
    worksheet_merge_range(sheet_, r, 0, r, lxw_col_t(columns_ - 1), s.toUtf8().constData(), format(heading, heading, false));
  }

 private:
  lxw_format* format(bool bold, bool heading, bool money) {
    // The three flags form a key from 0 to 7, for example 3 for a bold heading and 5 for bold
    // money. Each combination is created once and reused, so a long report does not add a format
    // for every cell.
    const int key = (bold ? 1 : 0) | (heading ? 2 : 0) | (money ? 4 : 0);
    auto found = formats_.find(key);
    if (found != formats_.end()) return found->second;
    lxw_format* f = workbook_add_format(workbook_);
    format_set_font_name(f, "Calibri");
    format_set_font_size(f, 11);
    if (bold) format_set_bold(f);
    if (heading) format_set_bg_color(f, 0xE8F5E9);
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    // Wrapping lets long names and details stay readable inside the fixed column widths.
    format_set_text_wrap(f);
    if (money) {
      format_set_num_format(f, moneyCode_.c_str());
      format_set_align(f, LXW_ALIGN_RIGHT);
    }
    formats_[key] = f;
    return f;
  }

  // Held by reference, so the shop header must outlive the sheet.
  const ReportExportInfo& info_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  int columns_ = 4;
  // Zero-based index of the next free row, moved on only by row().
  int next_ = 0;
  std::string moneyCode_;
  // The formats belong to the workbook and are freed with it; the map only remembers them.
  std::map<int, lxw_format*> formats_;
};

// Column widths hold for the whole sheet, so a single inventory section switches the report to six
// columns. Ordinary sections in it then leave the last two blank.
bool anyInventory(const PrintableReportData& report) {
  for (const auto& s : report.sections)
    if (s.isInventory()) return true;
  return false;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the rendered file");
  return f.readAll();
}

}  // namespace

// The library writes to a path, not to memory, hence the temporary folder, which is removed on
// return or when an exception leaves the function.
QByteArray renderSpreadsheet(const PrintableReportData& report, const ReportExportInfo& info) {
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the workbook");
  const QString path = folder.filePath(QStringLiteral("report.xlsx"));
  {
    Sheet sheet(path, info, anyInventory(report));
    sheet.textRow(report.title, true);
    sheet.textRow(report.subtitle);
    if (!info.storeName.isEmpty()) sheet.textRow(info.storeName);
    if (!info.address.isEmpty()) sheet.textRow(info.address);
    sheet.textRow(QStringLiteral("Currency: ") + info.currency);
    for (const QString& line : report.headerLines)
      if (!line.trimmed().isEmpty()) sheet.textRow(line);

    for (const PrintableReportSection& section : report.sections) {
      const bool inventory = section.isInventory();
      // An empty row separates each section from what stands above it.
      sheet.row({}, false, false);
      sheet.textRow(section.title, true);
      QList<Sheet::Cell> titles;
      const QStringList names = inventory ? QStringList{"Product", "Opening stock", "Closing stock", "Units sold", "Sales", "Low-stock alert"}
                                          : QStringList{"Description", "Value", "Count", "Details"};
      for (const QString& n : names) titles << Sheet::text(n);
      sheet.row(titles, true, true);

      for (const PrintableReportRow& r : section.rows) {
        // The sheet's cell holds the amount as a number in the sheet's money format; a row
        // whose text says more than its amount keeps that text beside it.
        const std::optional<QString> money =
            r.amount ? std::optional<QString>(amountFieldText(*r.amount, info.priceMultiplier)) : std::nullopt;
        // An amount comes first, then a count, then the text as it stands. With a multiplier of
        // 100, an amount of 1250 becomes the number 12.5, which the money format shows with its
        // decimals and currency.
        Sheet::Cell value = money   ? Sheet::number(money->toDouble(), true)
                            : r.count ? Sheet::number(double(*r.count))
                                      : Sheet::text(r.value);
        // The text counts as plain when it equals the bare figure or the figure with its currency.
        // Anything else, such as a figure followed by a remark, is kept for the Details column.
        const bool plain = !money || r.value == moneyFigure(*r.amount, info.priceMultiplier) ||
                           r.value == moneyWithCurrency(*r.amount, info.currency, info.priceMultiplier);
        const QString details = plain ? QString() : r.value;
        QList<Sheet::Cell> cells;
        if (inventory) {
          // An unknown stock level is written as a word, so it cannot be mistaken for a stock of
          // zero.
          auto stock = [](const std::optional<qint64>& s) { return s ? Sheet::number(double(*s)) : Sheet::text(QStringLiteral("Unavailable")); };
          cells << Sheet::text(r.label) << stock(r.openingStock) << stock(r.closingStock)
                << Sheet::number(double(r.count.value_or(0))) << value
                << (r.lowStock ? Sheet::text(QStringLiteral("Low stock alert")) : Sheet::Cell{});
        } else {
          // The Count column is filled only when an amount has taken the Value column. A row with
          // just a count already shows it as its value, and repeating it would look like a second
          // figure.
          cells << Sheet::text(r.label) << value
                << (money && r.count ? Sheet::number(double(*r.count)) : Sheet::Cell{})
                << (details.isEmpty() ? Sheet::Cell{} : Sheet::text(details));
        }
        sheet.row(cells, r.emphasize, false);
      }
      // A note takes the place of the "No data available" line, since it can explain the empty
      // section itself.
      if (section.hasNote()) sheet.textRow(*section.note);
      else if (section.rows.isEmpty()) sheet.textRow(QStringLiteral("No data available"));
    }
    // Closed explicitly, because the destructor would swallow a write error, and before the file
    // is read, because until then it has not been written.
    sheet.close();
  }
  return readAll(path);
}

// ---- PDF ----

namespace {

// Digits and punctuation of the Arabic block are not letters, so they neither set a text's
// direction nor begin a run.
bool isArabicLetter(QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF && c.isLetter(); }
bool isLatinLetter(QChar c) { return c.unicode() < 0x250 && c.isLetter(); }

// Whether the first letter (Latin or Arabic; everything else ignored) is Arabic.
bool startsArabic(const QString& text) {
  for (QChar c : text) {
    if (isArabicLetter(c)) return true;
    if (isLatinLetter(c)) return false;
  }
  return false;
}

// The runs of Arabic letters, further letters separated only by white space joining the run.
QList<QPair<int, int>> arabicRuns(const QString& text) {
  // Each pair is a start index and a length. A three-letter Arabic word at index 2, a space and
  // another three-letter word give one run (2, 7).
  QList<QPair<int, int>> runs;
  int i = 0;
  const int n = int(text.size());
  while (i < n) {
    if (!isArabicLetter(text[i])) {
      ++i;
      continue;
    }
    const int start = i;
    int end = i + 1;
    // j looks ahead while end marks the last Arabic character accepted. White space moves only j,
    // so spaces between words join the run once more Arabic follows, and trailing spaces stay
    // outside it.
    int j = end;
    while (j < n) {
      // Once a letter has begun the run, the block's digits, vowel marks and punctuation extend it
      // too.
      if (isArabicLetter(text[j]) || (text[j].unicode() >= 0x0600 && text[j].unicode() <= 0x06FF)) {
        end = ++j;
      } else if (text[j].isSpace()) {
        ++j;
      } else {
        break;
      }
    }
    runs << qMakePair(start, end - start);
    i = end;
  }
  return runs;
}

// Look of one piece of text, with the size in points.
struct PageTextStyle {
  qreal size = 12;
  bool bold = false;
  QColor color = Theme::ink();
};

// Lays out and draws the document with a cursor, y_, that moves down the page. Every drawing step
// moves the cursor whether or not there is a painter, so both passes break pages at the same
// places.
class PdfReport {
 public:
  PdfReport(QPdfWriter& writer, const PrintableReportData& report, const ReportExportInfo& info, const ReportFonts& fonts)
      : writer_(writer), report_(report), info_(info) {
    regular_ = family(fonts.regular);
    bold_ = family(fonts.bold);
    arabic_ = family(fonts.arabic);
  }

  // Lays the report out; with a painter it also draws. Returns the pages used.
  int run(QPainter* painter, int pageCount) {
    // All state of the previous pass is reset here or in startPage(), which lets one object be run
    // twice.
    painter_ = painter;
    pageCount_ = pageCount;
    page_ = 1;
    width_ = writer_.width();
    // Room for the footer line and a gap of 12 points is kept below the content; finishPage()
    // draws the footer in it.
    bottom_ = writer_.height() - (footerHeight() + 12);
    startPage();
    body();
    finishPage();
    return page_;
  }

 private:
  static QString family(const QString& path) {
    // Fonts are registered once per path for the life of the program. This also serves the
    // fallback case, where the base and Arabic fonts can be the same file.
    static QHash<QString, QString> loaded;
    if (auto f = loaded.find(path); f != loaded.end()) return *f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing font " + path.toStdString());
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    // Registration returns -1 for data it cannot read as a font; that and a font without families
    // both end in the exception below.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) throw std::runtime_error("unreadable font " + path.toStdString());
    loaded.insert(path, families.first());
    return families.first();
  }

  QFont font(const PageTextStyle& s, bool arabic = false) const {
    QFont f(arabic ? arabic_ : (s.bold ? bold_ : regular_));
    // The Arabic family comes second in the list, so a character the main font lacks can still be
    // found there.
    f.setFamilies({arabic ? arabic_ : (s.bold ? bold_ : regular_), arabic_});
    f.setPointSizeF(s.size);
    if (s.bold) f.setBold(true);
    return f;
  }

  // The one text writer of the document (see the header).
  std::unique_ptr<QTextLayout> layout(const QString& text, const PageTextStyle& style, qreal width, Qt::Alignment align) const {
    // The first letter decides the direction of the whole text: a product name starting in Latin
    // stays left-to-right even with Arabic further on.
    const bool rtl = startsArabic(text);
    // The writer is passed as the paint device so that text is measured at its resolution, not the
    // screen's. Otherwise heights and line breaks would not match the page.
    auto l = std::make_unique<QTextLayout>(text, font(style, rtl), &writer_);
    // Without the absolute flag, Qt mirrors left and right for right-to-left text, and an Arabic
    // label would leave its column's side.
    QTextOption option(align | Qt::AlignAbsolute);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Breaking inside a word is the last resort that keeps a long unbroken name within its cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l->setTextOption(option);
    // A right-to-left text already has the Arabic font as its base, so only left-to-right text
    // needs the font set on single runs.
    if (!rtl) {
      QList<QTextLayout::FormatRange> ranges;
      for (const auto& [start, length] : arabicRuns(text)) {
        QTextCharFormat f;
        f.setFont(font(style, true));
        ranges << QTextLayout::FormatRange{start, length, f};
      }
      l->setFormats(ranges);
    }
    l->beginLayout();
    qreal y = 0;
    // Each line gets the full width and is placed under the one before, until no text is left and
    // the next line comes back invalid.
    for (;;) {
      QTextLine line = l->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    l->endLayout();
    return l;
  }
  // Alignment moves lines sideways but does not change the height, so left serves for every
  // measurement.
  qreal measure(const QString& text, const PageTextStyle& style, qreal width) const {
    return layout(text, style, width, Qt::AlignLeft)->boundingRect().height();
  }
  // Only the width and top left corner of the box are used, so its height does not clip, and
  // callers pass generous values. The height is returned in both passes because the cursor depends
  // on it.
  qreal draw(const QString& text, const PageTextStyle& style, const QRectF& box, Qt::Alignment align) {
    auto l = layout(text, style, box.width(), align);
    if (painter_) {
      painter_->setPen(style.color);
      l->draw(painter_, box.topLeft());
    }
    return l->boundingRect().height();
  }

  qreal footerHeight() const { return measure(QStringLiteral("Page"), {9}, 100); }

  void startPage() {
    y_ = 0;
    const PageTextStyle header{9, false, Theme::documentMuted()};
    // The running header can wrap when the title is long, so the content starts below its measured
    // height rather than at a fixed position.
    y_ += draw(report_.title + QStringLiteral(" | ") + report_.subtitle, header, {0, y_, width_, 1000}, Qt::AlignLeft);
    y_ += 12;
  }
  void finishPage() {
    const PageTextStyle footer{9, false, Theme::ink()};
    const qreal top = bottom_ + 12;
    draw(info_.currency, footer, {0, top, width_ / 2, 100}, Qt::AlignLeft);
    // In the counting pass the total is only a placeholder, but nothing is drawn then.
    draw(QStringLiteral("Page %1 of %2").arg(page_).arg(pageCount_), footer, {width_ / 2, top, width_ / 2, 100},
         Qt::AlignRight);
  }
  // The order matters: the footer must go on the old page before the writer moves on, and the
  // number must rise before the next footer is written.
  void breakPage() {
    finishPage();
    if (painter_) writer_.newPage();
    ++page_;
    startPage();
  }
  void ensure(qreal height) {
    // Near the top the page counts as empty. Without the limit of 40 points, a block taller than a
    // page would leave a page behind with nothing but its header.
    if (y_ + height > bottom_ && y_ > 40) breakPage();
  }
  void paragraph(const QString& text, const PageTextStyle& style) {
    ensure(measure(text, style, width_));
    y_ += draw(text, style, {0, y_, width_, 100000}, Qt::AlignLeft);
  }
  void space(qreal points) { y_ += points; }

  // A column's share of the table width, weighed against the sum of all shares, and the side its
  // text keeps to.
  struct Column {
    qreal flex;
    Qt::Alignment align;
  };
  struct TableCell {
    QString text;
    bool bold = false;
  };

  // The tallest cell sets the row. Text has 10 points free on each side, hence the width less 20,
  // and 8 above and below, hence 16 more in height. tableRow() uses the same insets, and the two
  // must change together.
  qreal rowHeight(const QList<TableCell>& cells, const QList<qreal>& widths) const {
    qreal h = 0;
    for (int i = 0; i < cells.size(); ++i)
      h = std::max(h, measure(cells[i].text, {10, cells[i].bold}, widths[i] - 20) + 16);
    return h;
  }
  // Draws at the cursor without checking for room, so the caller breaks the page beforehand. The
  // background goes first, or it would cover the rule and the text.
  void tableRow(const QList<TableCell>& cells, const QList<qreal>& widths, const QList<Column>& columns,
                std::optional<QColor> background) {
    const qreal h = rowHeight(cells, widths);
    if (painter_) {
      if (background) painter_->fillRect(QRectF(0, y_, width_, h), *background);
      painter_->setPen(QPen(Theme::documentRule(), 1));
      painter_->drawLine(QPointF(0, y_ + h), QPointF(width_, y_ + h));
    }
    qreal x = 0;
    for (int i = 0; i < cells.size(); ++i) {
      draw(cells[i].text, {10, cells[i].bold}, {x + 10, y_ + 8, widths[i] - 20, h}, columns[i].align);
      x += widths[i];
    }
    y_ += h;
  }
  void table(const PrintableReportSection& section) {
    const bool inventory = section.isInventory();
    const QList<Column> columns =
        inventory ? QList<Column>{{2.7, Qt::AlignLeft}, {1.1, Qt::AlignRight}, {1.1, Qt::AlignRight},
                                  {1.0, Qt::AlignRight}, {1.4, Qt::AlignRight}, {1.4, Qt::AlignLeft}}
                  : QList<Column>{{3, Qt::AlignLeft}, {2, Qt::AlignRight}};
    qreal total = 0;
    for (const Column& c : columns) total += c.flex;
    QList<qreal> widths;
    // On A4 with these margins the width is 523 points, so the shares 3 and 2 give about 314 and
    // 209.
    for (const Column& c : columns) widths << width_ * c.flex / total;

    QList<TableCell> head;
    for (const QString& t : inventory ? QStringList{"Product", "Opening stock", "Closing stock", "Units sold", "Sales", "Low-stock alert"}
                                      : QStringList{"Description", "Value"})
      head << TableCell{t, true};
    const QColor headBackground(0xF5, 0xF5, 0xF5);
    // Twice the header's height is asked for, so the titles are not left alone at the foot of a
    // page without space for a row of similar height.
    ensure(rowHeight(head, widths) * 2);
    tableRow(head, widths, columns, headBackground);

    for (const PrintableReportRow& r : section.rows) {
      QList<TableCell> cells;
      if (inventory) {
        auto stock = [](const std::optional<qint64>& s) { return s ? QString::number(*s) : QStringLiteral("Unavailable"); };
        cells << TableCell{r.label, r.emphasize} << TableCell{stock(r.openingStock)} << TableCell{stock(r.closingStock)}
              << TableCell{QString::number(r.count.value_or(0))}
              << TableCell{moneyWithCurrency(r.amount.value_or(0), info_.currency, info_.priceMultiplier)}
              << TableCell{r.lowStock ? QStringLiteral("Low stock alert") : QString()};
      } else {
        cells << TableCell{r.label, r.emphasize} << TableCell{r.value, r.emphasize};
      }
      const qreal h = rowHeight(cells, widths);
      // Checked here rather than through ensure(), because the break must be followed by the
      // column titles.
      if (y_ + h > bottom_) {
        breakPage();
        tableRow(head, widths, columns, headBackground);  // the column titles again on every page
      }
      std::optional<QColor> background;
      // The low-stock colour wins when a row is also emphasized.
      if (r.lowStock) background = Theme::documentLowStock();
      else if (r.emphasize) background = Theme::documentEmphasis();
      tableRow(cells, widths, columns, background);
    }
  }

  void body() {
    const QColor accent(0x10, 0x68, 0x4D);
    if (!info_.storeName.trimmed().isEmpty()) paragraph(info_.storeName, {12, true});
    if (!info_.address.trimmed().isEmpty()) paragraph(info_.address, {10});
    space(14);
    paragraph(report_.title, {24, true, accent});
    space(6);
    paragraph(report_.subtitle, {12});
    for (const QString& line : report_.headerLines) {
      if (line.trimmed().isEmpty()) continue;
      space(4);
      paragraph(line, {10});
    }
    space(12);
    for (const PrintableReportSection& section : report_.sections) {
      paragraph(section.title, {14, true, accent});
      space(4);
      if (!section.rows.isEmpty()) table(section);
      // The same choice as in the spreadsheet: a note is printed with or without rows, and the
      // fixed line appears only when both are absent.
      if (section.hasNote()) {
        space(6);
        paragraph(*section.note, {10, false, Theme::documentNote()});
      } else if (section.rows.isEmpty()) {
        paragraph(QStringLiteral("No data available"), {10});
      }
      space(12);
    }
  }

  QPdfWriter& writer_;
  const PrintableReportData& report_;
  const ReportExportInfo& info_;
  QString regular_, bold_, arabic_;
  // Null during the counting pass; everything that touches the page tests it first.
  QPainter* painter_ = nullptr;
  int page_ = 1;
  int pageCount_ = 1;
  qreal width_ = 0;
  qreal bottom_ = 0;
  // Distance from the top of the printable area to the next free position.
  qreal y_ = 0;
};

}  // namespace

QByteArray renderPdf(const PrintableReportData& report, const ReportExportInfo& info, const ReportFonts& fonts) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter's and then the writer's life before the bytes are checked,
    // so the document is complete by then.
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                     QPageLayout::Point));
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Ravelto POS"));
    PdfReport layout(writer, report, info, fonts);
    // The total is known only after a full layout, and "Page 1 of N" already needs it on the first
    // page.
    const int pages = layout.run(nullptr, 1);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("cannot start the PDF");
    layout.run(&painter, pages);
    if (!painter.end()) throw std::runtime_error("cannot finish the PDF");
  }
  if (bytes.isEmpty()) throw std::runtime_error("the PDF came out empty");
  return bytes;
}

namespace {
SaveFileRequest exportRequest(const PrintableReportData& report, ReportExportFormat format) {
  return {QStringLiteral("Save ") + report.title + QStringLiteral(" as ") + displayName(format),
          reportExportFilename(report, format), extension(format)};
}
}  // namespace

Task<std::optional<QString>> ReportExportService::download(PrintableReportData report, ReportExportFormat format,
                                                           std::optional<ReportExportInfo> info) {
  // A caller can supply the shop header; otherwise it is read from the configuration at the time
  // of the export.
  ReportExportInfo header;
  if (info) header = *info;
  else header = ReportExportInfo::fromConfigs();
  QByteArray bytes;
  if (format == ReportExportFormat::pdf) bytes = renderPdf(report, header, fonts_);
  else bytes = renderSpreadsheet(report, header);
  const std::optional<QString> chosen = co_await files_.saveFile(exportRequest(report, format));
  // Cancelling is a normal outcome and writes nothing.
  if (!chosen || chosen->isEmpty()) co_return std::nullopt;
  QString path = *chosen;
  // The test ignores case: "Sales" becomes "Sales.pdf", while "SALES.PDF" is kept as typed.
  if (!path.toLower().endsWith(u'.' + extension(format))) path += u'.' + extension(format);
  writeFileAtomically(path, bytes, FileAccess::OwnerWriteOthersRead);
  co_return path;
}

}  // namespace rv
