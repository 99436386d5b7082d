// Report export opened back: the workbook through the server's own .xlsx
// reader (and its raw sheet XML for cell types), the PDF through poppler's
// pdftotext and pdftoppm, whose PNG is kept for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include "services/report_export.h"
#include "test_support.h"
#include "util/xlsx.h"

using namespace rv;
using namespace rv::test;

namespace {

PrintableReportData sampleReport() {
  PrintableReportData d;
  d.title = "Product Report";
  d.subtitle = "March 2025";
  d.headerLines = {"Scope: Manager / Owner", "   ", "Generated 05 Mar 2025 • 02:07 PM"};
  PrintableReportSection summary{"Product Summary", {}, std::nullopt};
  summary.rows << PrintableReportRow{"Products", "3", false, std::nullopt, 3};
  summary.rows << PrintableReportRow{"Sales from Products", "AED 112.50", true, 11250};
  summary.rows << PrintableReportRow{"Margin", "23.4%", false};
  summary.rows << PrintableReportRow{"Cash sales", "5 sold • AED 12.50", false, 1250, 5};
  PrintableReportSection inventory{"Product Inventory", {}, QStringLiteral("Stock balances for the selected month.")};
  inventory.rows << PrintableReportRow{"=HYPERLINK(\"http://x\",\"y\")", "9 sold • AED 112.50", false, 11250, 9, 20, std::nullopt, true};
  inventory.rows << PrintableReportRow{"قهوة عربية", "2 sold • AED 30.00", false, 3000, 2, 4, 2};
  inventory.rows << PrintableReportRow{"Latte قهوة حليب large", "1 sold • AED 17.00", true, 1700, 1, std::nullopt, 6};
  PrintableReportSection empty{"Refunds", {}, std::nullopt};
  d.sections << summary << inventory << empty;
  return d;
}

ReportExportInfo info() {
  ReportExportInfo i;
  i.storeName = "  ";
  i.address = "1 Market St, Dubai";
  i.currency = "AED";
  i.priceMultiplier = 100;
  return i;
}

// The raw XML of one part of the workbook.
std::string zipPart(const QByteArray& bytes, const char* name) {
  zip_error_t error;
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(archive, name, 0)) {
    char buffer[8192];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    zip_fclose(f);
  }
  zip_close(archive);
  return out;
}

class FixedPicker : public FilePicker {
 public:
  std::optional<QString> answer;
  SaveFileRequest last;
  Task<std::optional<QString>> saveFile(SaveFileRequest r) override {
    last = r;
    return Task<std::optional<QString>>::Ready(answer);
  }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { return Task<std::optional<QString>>::Ready(answer); }
};

// The program's standard output, or none when it failed.
std::optional<QString> run(const QString& program, const QStringList& args) {
  if (program.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(ReportExport, WorkbookReadsBackWithLabelsAsTextAndMoneyAsNumbers) {
  const QByteArray bytes = renderSpreadsheet(sampleReport(), info());
  pos::xlsx::Workbook book = pos::xlsx::Workbook::Open(bytes.toStdString());
  ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"Report"});
  const pos::xlsx::Rows rows = book.ReadRows("Report");
  // A row as its texts up to the last one that is not empty (styled blanks end it).
  auto row = [&](size_t i) {
    std::vector<std::string> r = i < rows.size() ? rows[i] : std::vector<std::string>{};
    while (!r.empty() && r.back().empty()) r.pop_back();
    return r;
  };
  auto cell = [&](size_t r, size_t c) { return c < row(r).size() ? row(r)[c] : std::string(); };

  // Header block: title, subtitle, the blank store name as a row, address, currency, non-blank lines.
  EXPECT_EQ(cell(0, 0), "Product Report");
  EXPECT_EQ(cell(1, 0), "March 2025");
  EXPECT_EQ(cell(2, 0), "  ");
  EXPECT_EQ(cell(3, 0), "1 Market St, Dubai");
  EXPECT_EQ(cell(4, 0), "Currency: AED");
  EXPECT_EQ(cell(5, 0), "Scope: Manager / Owner");
  EXPECT_EQ(cell(6, 0), "Generated 05 Mar 2025 • 02:07 PM");
  // Summary section: four column titles even in the inventory sheet.
  EXPECT_EQ(cell(8, 0), "Product Summary");
  EXPECT_EQ(row(9), (std::vector<std::string>{"Description", "Value", "Count", "Details"}));
  EXPECT_EQ(row(10), (std::vector<std::string>{"Products", "3"}));         // a count in Value, Count empty
  EXPECT_EQ(row(11), (std::vector<std::string>{"Sales from Products", "112.5"}));  // no Details: plain money
  EXPECT_EQ(row(12), (std::vector<std::string>{"Margin", "23.4%"}));
  EXPECT_EQ(row(13), (std::vector<std::string>{"Cash sales", "12.5", "5", "5 sold • AED 12.50"}));
  // Inventory section.
  EXPECT_EQ(row(16), (std::vector<std::string>{"Product", "Opening stock", "Closing stock", "Units sold", "Sales", "Low-stock alert"}));
  EXPECT_EQ(row(17), (std::vector<std::string>{"=HYPERLINK(\"http://x\",\"y\")", "20", "Unavailable", "9", "112.5", "Low stock alert"}));
  EXPECT_EQ(row(18), (std::vector<std::string>{"قهوة عربية", "4", "2", "2", "30"}));
  EXPECT_EQ(cell(20, 0), "Stock balances for the selected month.");
  EXPECT_EQ(cell(22, 0), "Refunds");
  EXPECT_EQ(cell(24, 0), "No data available");

  // No cell of the sheet is a formula; the money cells carry the money format.
  const std::string sheet = zipPart(bytes, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(sheet.empty());
  EXPECT_EQ(sheet.find("<f>"), std::string::npos);
  EXPECT_EQ(sheet.find("<f "), std::string::npos);
  const std::string styles = zipPart(bytes, "xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"#,##0.00 &quot;AED&quot;\""), std::string::npos);
  EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"45.7109375\""), std::string::npos) << "inventory widths";
}

TEST(ReportExport, MoneyFormatsAndFileNames) {
  struct Case {
    qint64 multiplier;
    QString currency;
    QString expected;
  };
  for (const Case& c : std::vector<Case>{{100, "AED", "#,##0.00 \"AED\""},
                                         {1, "JPY", "#,##0 \"JPY\""},
                                         {1000, "KWD", "#,##0.000 \"KWD\""},
                                         {100, "A\"B", "#,##0.00 \"AB\""}})
    EXPECT_EQ(spreadsheetMoneyFormat(c.multiplier, c.currency), c.expected) << c.multiplier;

  PrintableReportData d;
  d.title = "SHIFT REPORT";
  d.subtitle = "Closed 05 Mar 2025, 02:07 PM";
  EXPECT_EQ(reportExportFilename(d, ReportExportFormat::pdf), "shift-report-closed-05-mar-2025-02-07-pm.pdf");
  d.title = "تقرير";
  d.subtitle = "—";
  EXPECT_EQ(reportExportFilename(d, ReportExportFormat::excel), "report.xlsx");
}

TEST(ReportExport, DownloadAddsTheExtensionAndCancelWritesNothing) {
  QTemporaryDir dir;
  FixedPicker picker;
  ReportExportService service(picker);
  const PrintableReportData report = sampleReport();

  picker.answer = std::nullopt;
  EXPECT_EQ(await(service.download(report, ReportExportFormat::excel, info())), std::nullopt);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(picker.last.title, "Save Product Report as Excel");
  EXPECT_EQ(picker.last.suggestedName, "product-report-march-2025.xlsx");

  picker.answer = dir.filePath("march");
  EXPECT_EQ(await(service.download(report, ReportExportFormat::excel, info())), dir.filePath("march.xlsx"));
  picker.answer = dir.filePath("March.PDF");
  EXPECT_EQ(await(service.download(report, ReportExportFormat::pdf, info())), dir.filePath("March.PDF"));
  EXPECT_TRUE(QFile(dir.filePath("March.PDF")).size() > 1000);

  // A folder that cannot be written is an error, not a silent cancel.
  picker.answer = dir.filePath("missing/folder/x.pdf");
  EXPECT_ANY_THROW(await(service.download(report, ReportExportFormat::pdf, info())));
}

TEST(ReportExport, PdfRendersTextArabicAndPagesThatPopplerReads) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftotext.isEmpty() || pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed (scripts/deps.sh adds it)";

  PrintableReportData report = sampleReport();
  // Enough rows for a second page, so the column titles repeat and the footer counts pages.
  for (int i = 0; i < 40; ++i)
    report.sections[1].rows << PrintableReportRow{QStringLiteral("Item %1").arg(i), "1 sold", false, 100, 1, 1, 0};
  QTemporaryDir dir;
  const QString pdf = dir.filePath("report.pdf");
  {
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(renderPdf(report, info(), ReportFonts::defaults()));
  }
  const QString text = run(pdftotext, {"-layout", pdf, "-"}).value_or(QString());
  ASSERT_FALSE(text.isEmpty());
  EXPECT_TRUE(text.contains("Product Report | March 2025"));
  // Every page counts itself out of the same total, and the table's column titles repeat on each.
  QRegularExpression pageLine("Page (\\d+) of (\\d+)");
  QList<int> pages;
  int total = 0;
  for (auto it = pageLine.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    pages << m.captured(1).toInt();
    total = m.captured(2).toInt();
  }
  ASSERT_GE(total, 2);
  QList<int> expected;
  for (int i = 1; i <= total; ++i) expected << i;
  EXPECT_EQ(pages, expected);
  EXPECT_EQ(text.count("Low-stock"), total) << "the column titles repeat on every page the table spans";
  EXPECT_TRUE(text.contains("=HYPERLINK"));
  EXPECT_TRUE(text.contains("No data available"));
  EXPECT_TRUE(text.contains("AED 112.50"));
  // The Arabic names come out shaped: poppler reads back the joined contextual
  // forms (initial, medial, final), which only a shaping layout produces.
  EXPECT_TRUE(text.contains(QString::fromUtf8("ﻗﻬﻮة ﻋﺮﺑﻴﺔ"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("ﻗﻬﻮة ﺣﻠﻴﺐ")));
  const QString fonts = run(QStandardPaths::findExecutable("pdffonts"), {pdf}).value_or(QString());
  for (const QString& line : fonts.split('\n').mid(2)) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 7) << line.toStdString();
    EXPECT_EQ(columns[columns.size() - 5], "yes") << "every font is embedded: " << line.toStdString();
  }

  const QString shots = QDir(QStringLiteral(RAVELTO_CLIENT_ASSETS) + "/../screenshots").absolutePath();
  QDir().mkpath(shots);
  const QString prefix = shots + "/report-export";
  ASSERT_TRUE(run(pdftoppm, {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, prefix}).has_value());
  QImage page(prefix + ".png");
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(double(page.width()) / page.height(), 595.28 / 841.89, 0.01) << "A4 portrait";
  // Something is drawn: the accent-coloured title leaves dark green pixels.
  int green = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 20) ++green;
    }
  EXPECT_GT(green, 50);
}
