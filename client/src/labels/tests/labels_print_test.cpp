// Product labels as they leave the program: the label sheet PDF, rendered back
// to pictures with poppler and read with a barcode scanner (zbarimg), and the
// thermal label's ESC/POS bytes, drawn as the paper would look and read back.
// The readers come with the test packages (scripts/deps.sh --tests); a missing
// one fails the test by name rather than passing it unread.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include "fake_printer.h"
#include "labels/thermal_label.h"
#include "printing/barcode_symbols.h"
#include "db/main_db.h"
#include "printing/label_sheet_pdf.h"
#include "test_support.h"

using namespace rv;
using namespace rv::test;

namespace {

// The program's path, or a failure naming the package that brings it.
QString tool(const char* name) {
  const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
  if (path.isEmpty())
    ADD_FAILURE() << name << " is not installed: scripts/deps.sh --tests installs poppler-utils and zbar-tools";
  return path;
}

// The program's standard output; a failure when it cannot run.
QString run(const QString& program, const QStringList& args, bool allowFailure = false) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return {};
  }
  if (!allowFailure && p.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Every Code 128 symbol zbarimg reads in the picture, sorted.
QStringList readBarcodes(const QString& pictureFile) {
  const QString zbar = tool("zbarimg");
  if (zbar.isEmpty()) return {};
  // zbarimg ends with 4 when it finds no symbol: that is an answer here, not a failure.
  QStringList codes = run(zbar, {"--quiet", "--raw", "-Sdisable", "-Scode128.enable", pictureFile}, true)
                          .split('\n', Qt::SkipEmptyParts);
  for (QString& c : codes) c = c.trimmed();
  codes.sort();
  return codes;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

BarcodeSheetRequest request(const BarcodeSheetLayout& layout, QList<BarcodeSheetItem> items) {
  QImage logo(120, 40, QImage::Format_ARGB32);
  logo.fill(Qt::darkGreen);
  const QByteArray font = fileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_FALSE(font.isEmpty()) << "fonts-dejavu-core is missing";
  return {std::move(items), "Corner Grocery", pngOf(logo), font, font, layout};
}

QList<BarcodeSheetItem> products(int count) {
  QList<BarcodeSheetItem> items;
  for (int i = 0; i < count; ++i)
    items.append({QStringLiteral("Product %1").arg(i + 1), QStringLiteral("62910415%1").arg(i + 1, 5, 10, QChar('0'))});
  return items;
}

struct PdfPage {
  double widthMm = 0;
  double heightMm = 0;
};

struct PdfReading {
  QString title;
  QList<PdfPage> pages;
};

PdfReading readPdf(const QString& file) {
  PdfReading r;
  const QString pdfinfo = tool("pdfinfo");
  if (pdfinfo.isEmpty()) return r;
  const QString info = run(pdfinfo, {"-f", "1", "-l", "9999", file});
  for (const QString& line : info.split('\n')) {
    if (line.startsWith("Title:")) r.title = line.mid(6).trimmed();
    static const QRegularExpression size(R"(^Page\s+\d+\s+size:\s+([\d.]+) x ([\d.]+) pts)");
    const QRegularExpressionMatch m = size.match(line);
    if (m.hasMatch()) r.pages.append({m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72});
  }
  return r;
}

// The page rendered to a PNG at 300 dpi; its path.
QString renderPage(const QString& pdf, int page, const QString& prefix) {
  const QString pdftoppm = tool("pdftoppm");
  if (pdftoppm.isEmpty()) return {};
  run(pdftoppm, {"-png", "-r", "300", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", pdf, prefix});
  return prefix + ".png";
}

// Kept beside the view tests' screenshots for a person to look at.
void keepForPeople(const QString& file, const QString& name) {
  const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("../screenshots");
  QDir().mkpath(dir);
  QFile::remove(QDir(dir).filePath(name));
  QFile::copy(file, QDir(dir).filePath(name));
}

TEST(LabelSheetGeometry, ClampsAndCountsAsLaidOut) {
  using P = BarcodePaperSize;
  struct Case {
    const char* name;
    BarcodeSheetLayout layout;
    double pageWidth, pageHeight, labelWidth, labelHeight, left;
    int columns, rows;
  };
  const Case cases[] = {
      {"A4 60 x 33, gap 2", {P::a4, 50, 60, 33, 2}, 210, 297, 60, 33, 12, 3, 7},
      {"A4 40 x 20, gap 0", {P::a4, 50, 40, 20, 0}, 210, 297, 40, 20, 12, 4, 13},
      {"A4 too wide a sticker", {P::a4, 50, 200, 33, 2}, 210, 297, 186, 33, 12, 1, 7},
      {"58 mm roll", {P::roll58, 58, 58, 30, 3}, 58, 33, 58, 30, 0, 1, 1},
      {"80 mm roll, 60 mm stickers", {P::roll80, 80, 60, 30, 3}, 80, 33, 60, 30, 10, 1, 1},
      {"custom page over 120, sticker under 20", {P::custom, 150, 100, 10, 25}, 120, 40, 100, 20, 10, 1, 1},
      {"custom sticker wider than its page", {P::custom, 70, 90, 30, -4}, 70, 30, 70, 30, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarcodeSheetGeometry g = barcodeSheetGeometry(c.layout);
    EXPECT_EQ(g.grid, c.layout.paper == P::a4);
    EXPECT_DOUBLE_EQ(g.pageWidth, c.pageWidth);
    EXPECT_DOUBLE_EQ(g.pageHeight, c.pageHeight);
    EXPECT_DOUBLE_EQ(g.labelWidth, c.labelWidth);
    EXPECT_DOUBLE_EQ(g.labelHeight, c.labelHeight);
    EXPECT_DOUBLE_EQ(g.left, c.left);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.perPage, c.columns * c.rows);
  }
  const BarcodeSheetGeometry a4 = barcodeSheetGeometry({P::a4, 50, 60, 33, 2});
  EXPECT_EQ(a4.pagesFor(21), 1);
  EXPECT_EQ(a4.pagesFor(22), 2);
}

TEST(LabelSheetPdf, A4StickersScanBackToTheirProducts) {
  QTemporaryDir dir;
  const QList<BarcodeSheetItem> items = products(22);
  const QByteArray pdf = await(buildBarcodeSheetPdf(request({BarcodePaperSize::a4, 50, 60, 33, 2}, items)));
  const QString file = dir.filePath("labels.pdf");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
  }
  const PdfReading reading = readPdf(file);
  EXPECT_EQ(reading.title, "Product barcodes");
  ASSERT_EQ(reading.pages.size(), 2);  // 21 stickers a page
  for (const PdfPage& page : reading.pages) {
    EXPECT_NEAR(page.widthMm, 210, 0.5);
    EXPECT_NEAR(page.heightMm, 297, 0.5);
  }
  QStringList firstPage, secondPage;
  for (int i = 0; i < 21; ++i) firstPage << items[i].barcode;
  secondPage << items[21].barcode;
  firstPage.sort();
  const QString page1 = renderPage(file, 1, dir.filePath("page1"));
  EXPECT_EQ(readBarcodes(page1), firstPage);
  EXPECT_EQ(readBarcodes(renderPage(file, 2, dir.filePath("page2"))), secondPage);
  keepForPeople(page1, "label_sheet_a4.png");
}

TEST(LabelSheetPdf, RollPagesHoldOneStickerEach) {
  QTemporaryDir dir;
  const QList<BarcodeSheetItem> items = {{"Cola 330 ml", "5449000000996"},
                                         {"A long product name that runs past the sticker's edge", "ABC-123-xyz"},
                                         {"\u062D\u0644\u064A\u0628 \u0637\u0627\u0632\u062C", "99"}};
  struct Case {
    BarcodeSheetLayout layout;
    double widthMm, heightMm;
  };
  const Case cases[] = {{{BarcodePaperSize::roll58, 58, 58, 30, 3}, 58, 33},
                        {{BarcodePaperSize::roll80, 80, 60, 40, 0}, 80, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(barcodePaperStorageKey(c.layout.paper).toStdString());
    const QString file = dir.filePath(barcodePaperStorageKey(c.layout.paper) + ".pdf");
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(renderBarcodeSheetPdf(request(c.layout, items)));
    }
    const PdfReading reading = readPdf(file);
    ASSERT_EQ(reading.pages.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_NEAR(reading.pages[i].widthMm, c.widthMm, 0.5);
      EXPECT_NEAR(reading.pages[i].heightMm, c.heightMm, 0.5);
      const QString picture = renderPage(file, i + 1, dir.filePath(QStringLiteral("roll-%1").arg(i)));
      EXPECT_EQ(readBarcodes(picture), QStringList{items[i].barcode}) << "page " << i + 1;
      if (i == 1) keepForPeople(picture, "label_roll_" + barcodePaperStorageKey(c.layout.paper) + ".png");
    }
  }
}

TEST(LabelSheetPdf, RefusesWhatItCannotPrint) {
  BarcodeSheetRequest empty = request({BarcodePaperSize::a4, 50, 60, 33, 2}, {});
  try {
    (void)await(buildBarcodeSheetPdf(empty));
    ADD_FAILURE() << "no items were accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Select at least one product");
  }
  BarcodeSheetRequest badFont = request({BarcodePaperSize::roll58, 58, 58, 30, 3}, products(1));
  badFont.fontRegular = "not a font";
  EXPECT_THROW((void)renderBarcodeSheetPdf(badFont), std::runtime_error);
  BarcodeSheetRequest badLogo = request({BarcodePaperSize::a4, 50, 60, 33, 2}, products(1));
  badLogo.logoPng = "not a picture";
  EXPECT_THROW((void)await(buildBarcodeSheetPdf(badLogo)), std::runtime_error);
}

TEST(LabelSheetPdf, TheProgramsAssetsFillARequest) {
  TempAppData data;
  QTemporaryDir noAssets;  // no fonts and no logo of the program's own: the fallbacks
  qputenv("RAVELTO_ASSETS_DIR", noAssets.path().toUtf8());
  DB::configs().put("branch_name", "Corner Grocery");
  BarcodeSheetRequest request{products(2), {}, {}, {}, {}, {BarcodePaperSize::a4, 50, 60, 33, 2}};
  fillBarcodeSheetAssets(request);
  qunsetenv("RAVELTO_ASSETS_DIR");
  EXPECT_EQ(request.shopName, "Corner Grocery");
  EXPECT_FALSE(QImage::fromData(request.logoPng).isNull());
  EXPECT_FALSE(request.fontRegular.isEmpty());
  EXPECT_FALSE(request.fontFallback.isEmpty());
  EXPECT_TRUE(renderBarcodeSheetPdf(request).startsWith("%PDF"));
}

TEST(ThermalBarcodeLabel, ModulesAreWholeDotsAndTheQuietZoneGivesWayFirst) {
  struct Case {
    int modules, dots;
    BarcodeLabelFit fit;
  };
  const Case cases[] = {
      {123, 544, {3, 10}},  // room for three dots a module with the whole zone
      {123, 352, {2, 10}},  // two dots, the whole zone
      {167, 352, {2, 4}},   // two dots, only what is left of the zone
      {176, 352, {2, 0}},   // the bars alone fill the width
      {177, 352, {0, 0}},   // two dots a module do not fit: refused
      {0, 352, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modules);
    const BarcodeLabelFit fit = fitBarcodeLabel(c.modules, c.dots, 10);
    EXPECT_EQ(fit.moduleDots, c.fit.moduleDots);
    EXPECT_EQ(fit.quietModules, c.fit.quietModules);
  }
}

// Every label that prints scans back, on every paper: a short numeric code,
// an alphanumeric one that leaves 58 mm paper room for only part of its quiet
// zone, and one whose text is wider than its bars.
TEST(ThermalBarcodeLabel, EveryPaperPrintsALabelThatScans) {
  const QStringList codes{"6291041500213", "DNM-12345-XY", "00001234567890123456"};
  const struct {
    PaperSize paper;
    const char* name;
  } papers[] = {{PaperSize::mm58, "58mm"}, {PaperSize::mm72, "72mm"}, {PaperSize::mm80, "80mm"}};
  for (const auto& p : papers) {
    for (const QString& code : codes) {
      SCOPED_TRACE(std::string(p.name) + " " + code.toStdString());
      const QImage label = barcodeLabelPicture(code, p.paper);
      ASSERT_EQ(label.width(), barcodeLabelDots(p.paper));
      EscPosBuilder builder(p.paper);
      const QByteArray bytes = buildBarcodePrintBytes(label, builder);
      // Centred, line spacing 0, then the bands in 24-dot double density, as wide as the label.
      const int width = label.width();
      const QByteArray band = QByteArray("\x1b\x2a\x21", 3) + char(width & 0xFF) + char(width >> 8);
      EXPECT_TRUE(bytes.startsWith(QByteArray("\x1b\x61\x31", 3))) << bytes.left(8).toHex().toStdString();
      EXPECT_TRUE(bytes.contains(QByteArray("\x1b\x33\x00", 3) + band));
      EXPECT_EQ(bytes.count(band), label.height() / 24 + 1);
      // The default spacing again, a feed of two lines, five line feeds and the full cut.
      EXPECT_TRUE(bytes.endsWith(QByteArray("\x1b\x32\x1b\x64\x02\n\n\n\n\n\x1d\x56\x30", 13)))
          << bytes.right(13).toHex().toStdString();

      const EscPosReading paper = readEscPos(bytes, paperDots(p.paper));
      EXPECT_TRUE(paper.unknownCommands.isEmpty());
      EXPECT_EQ(paper.pictures, 1);
      EXPECT_EQ(paper.cuts, 1);
      // Every bar and every space across the middle of the bars is a whole number of modules of at least two dots.
      const int y = 48;
      auto dark = [&](int x) { return qGray(paper.paper.pixel(x, y)) < 128; };
      int firstDark = 0, lastDark = paper.paper.width() - 1;
      while (firstDark < paper.paper.width() && !dark(firstDark)) ++firstDark;
      while (lastDark >= 0 && !dark(lastDark)) --lastDark;
      QList<int> runs{1};
      for (int x = firstDark + 1; x <= lastDark; ++x) {
        if (dark(x) == dark(x - 1)) ++runs.last();
        else runs << 1;
      }
      ASSERT_GE(firstDark, 16);  // the 16 blank dots beside the picture
      ASSERT_LE(lastDark, paperDots(p.paper) - 16 - 1);
      int module = 1 << 20;
      for (int r : runs) module = std::min(module, r);
      EXPECT_GE(module, 2);
      for (int r : runs) EXPECT_EQ(r % module, 0) << "a run of " << r << " dots with modules of " << module;
      // The label as printed scans back to the product's code.
      QTemporaryDir dir;
      const QString file = dir.filePath("label.png");
      ASSERT_TRUE(paper.paper.save(file));
      EXPECT_EQ(readBarcodes(file), QStringList{code});
      if (code == codes[1]) keepForPeople(file, QStringLiteral("label_thermal_%1.png").arg(p.name));
    }
  }
}

TEST(ThermalBarcodeLabel, RefusesWhatWouldNotScan) {
  const struct {
    const char* code;
    PaperSize paper;
    const char* message;
  } cases[] = {
      {"SKU-2024-0042-BLUE-XL", PaperSize::mm58, "This barcode is too long to print on 58 mm paper"},
      {"SKU-2024-0042-BLUE-XL-LONG-ONE", PaperSize::mm80, "This barcode is too long to print on 80 mm paper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      (void)barcodeLabelPicture(c.code, c.paper);
      ADD_FAILURE() << "printed";
    } catch (const BarcodeLabelError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // A code the symbology refuses says why.
  EXPECT_THROW((void)barcodeLabelPicture(QString::fromUtf8("caf\u00e9"), PaperSize::mm80), BarcodeLabelError);
  // The wide one fits on wider paper.
  EXPECT_EQ(barcodeLabelPicture("SKU-2024-0042-BLUE-XL", PaperSize::mm80).width(), 544);
}

TEST(ThermalBarcodeLabel, NetworkPrinterAddresses) {
  struct Case {
    const char* address;
    const char* host;  // null: refused
    int port;
  };
  const Case cases[] = {
      {"192.168.1.50", "192.168.1.50", 9100},
      {"192.168.1.50:9101", "192.168.1.50", 9101},
      {" printer.local : 9102", "printer.local", 9102},
      {"192.168.1.50:abc", nullptr, 0},
      {":9100", nullptr, 0},
      {"", nullptr, 0},
      {"192.168.1.50:", nullptr, 0},
      {"192.168.1.50:70000", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    if (!c.host) {
      try {
        (void)parseNetworkPrinterAddress(c.address);
        ADD_FAILURE() << "accepted";
      } catch (const ClientError& e) {
        EXPECT_EQ(e.message(), "The network printer address is invalid");
      }
      continue;
    }
    const NetworkPrinterAddress a = parseNetworkPrinterAddress(c.address);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
  }
}

}  // namespace
