#pragma once
// A report as printed on a receipt printer and saved as a PDF or a
// spreadsheet: a title, header lines and sections of label and value rows.
// Each row keeps its amount in minor units beside the display text, so a
// spreadsheet gets the number and a printout the text.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/shift.h"

namespace rv {

struct PrintableReportRow {
  QString label;
  QString value;
  bool emphasis = false;
  std::optional<qint64> amount;
  std::optional<QString> openingStock;
  std::optional<QString> closingStock;
  bool lowStock = false;
};

struct PrintableReportSection {
  QString title;
  QList<PrintableReportRow> rows;
  std::optional<QString> note;
};

struct PrintableReportData {
  QString title;
  QString subtitle;
  QStringList headerLines;
  QList<PrintableReportSection> sections;
};

enum class ReportExportFormat { pdf, excel };
QString reportFormatLabel(ReportExportFormat f);
QString reportFormatExtension(ReportExportFormat f);

// "05 Mar 2026, 09:05 PM": two-digit day, short month, year, 12-hour time.
QString reportDateTime(const QDateTime& t);
// "09:05 PM".
QString clockTime(const QDateTime& t);

// The shift report: cash and sales figures of a shift, amounts through the
// shop's currency multiplier.
PrintableReportData buildShiftReport(const ShiftModel& shift, qint64 multiplier);

}  // namespace rv
