#pragma once
// Turns a printable report into a file the person keeps: a PDF document or an
// .xlsx workbook. The bytes are rendered first; only then is the person asked
// where to save them, so a rendering failure never leaves half a file.
//
// Spreadsheet cells that hold labels and texts are always written as strings:
// a product named "=HYPERLINK(...)" stays a name, never a formula. Money cells
// are numbers recomputed from the row's minor units, never parsed from the
// display text.
//
// PDF text goes through one writer that handles Arabic script: a text that
// starts (by its first letter) with Arabic is laid out right-to-left in the
// Arabic-script font; Arabic runs inside a left-to-right text are set in that
// font and shaped in place by the bidirectional layout.
#include <QByteArray>
#include <QString>

#include <optional>

#include "printing/printable_report.h"
#include "services/file_picker.h"
#include "utils/task.h"

namespace rv {

enum class ReportExportFormat { pdf, excel };
QString displayName(ReportExportFormat f);  // "PDF", "Excel"
QString extension(ReportExportFormat f);    // "pdf", "xlsx"

// The shop header written into every export.
struct ReportExportInfo {
  QString storeName;
  QString address;  // address lines that hold more than blanks, joined with ", "
  QString currency = QStringLiteral("AED");
  qint64 priceMultiplier = 100;
  // From the configuration box.
  static ReportExportInfo fromConfigs();
};

// The three font files of the PDF: the base font, the bold font and the
// Arabic-script font.
struct ReportFonts {
  QString regular;
  QString bold;
  QString arabic;
  // The assets' fonts ("fonts/Manrope-Regular.ttf", "fonts/Manrope-Bold.ttf",
  // "fonts/Zain-Regular.ttf" under the assets folder) where present, else the
  // system's DejaVu Sans, which carries Arabic script.
  static ReportFonts defaults();
};

// "<title>-<subtitle>" lower-cased, runs outside a-z0-9 made one "-", trimmed of "-", "report" when empty, + extension.
QString reportExportFilename(const PrintableReportData& report, ReportExportFormat format);
// The money number format of the spreadsheet: #,##0.00 "AED".
QString spreadsheetMoneyFormat(qint64 multiplier, const QString& currency);

// Raise std::runtime_error when a font cannot be loaded or the file cannot be written.
QByteArray renderSpreadsheet(const PrintableReportData& report, const ReportExportInfo& info);
QByteArray renderPdf(const PrintableReportData& report, const ReportExportInfo& info, const ReportFonts& fonts);

class ReportExportService {
 public:
  ReportExportService(FilePicker& files, ReportFonts fonts = ReportFonts::defaults()) : files_(files), fonts_(std::move(fonts)) {}
  // The written file's path, or none when the person cancelled. Failures raise.
  Task<std::optional<QString>> download(PrintableReportData report, ReportExportFormat format,
                                        std::optional<ReportExportInfo> info = std::nullopt);

 private:
  FilePicker& files_;
  ReportFonts fonts_;
};

}  // namespace rv
