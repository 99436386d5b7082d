#pragma once
// The one neutral document every report becomes before it is printed as a
// slip, previewed or exported: titled sections of label/value rows. The
// builders here are pure: they read a loaded report record and format text.
//
// A money row carries `amount` (minor units) and shows it as text; a count
// row carries `count`; a text row (percentages, "Unavailable") has neither.
// Inventory rows carry both and their stock figures.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/reports.h"
#include "models/shift.h"
#include "posapi/report_snapshots.h"
#include "models/vat_report.h"

namespace rv {

struct PrintableReportRow {
  QString label;
  QString value;
  bool emphasize = false;
  std::optional<qint64> amount;
  std::optional<qint64> count;
  std::optional<qint64> openingStock;
  std::optional<qint64> closingStock;
  bool lowStock = false;
};

struct PrintableReportSection {
  QString title;
  QList<PrintableReportRow> rows;
  std::optional<QString> note;
  // Selects the inventory table layout in every consumer.
  bool isInventory() const;
  // The note when it holds more than blanks.
  bool hasNote() const { return note && !note->trimmed().isEmpty(); }
};

struct PrintableReportData {
  QString title;
  QString subtitle;
  QStringList headerLines;
  QList<PrintableReportSection> sections;
};

// What the builders need besides the record: the shop's currency and minor
// units, the time the report is generated at, and the locale of the dates.
struct ReportFormat {
  QString currency = QStringLiteral("AED");
  qint64 multiplier = 100;
  QDateTime generatedAt;
  QLocale locale;

  // "12.5 AED"
  QString money(qint64 amount) const;
  // "Generated 05 Mar 2025 • 02:07 PM"
  QString generatedLine() const;
};

// A row of an amount written in the report's money format, and a row of a count.
PrintableReportRow moneyRow(const QString& label, qint64 amount, const ReportFormat& f, bool emphasize = false);
PrintableReportRow countRow(const QString& label, qint64 count);

PrintableReportData buildShiftReport(const ShiftModel& shift, const ReportFormat& format);
PrintableReportData buildProductStatsReport(const ProductStatsReport& report, const ReportFormat& format);
QString productStatsCostNote(const ProductStatsTotals& totals);
PrintableReportData buildProductInventoryReport(const ProductSalesReportSnapshot& snapshot, const ReportFormat& format);
// A VAT rate in percent as the VAT page and its exports write it: a whole rate
// without decimals (5), any other with two (7.50).
QString vatRateText(double rate);
PrintableReportData buildVatReport(const VATReportData& data, const QDate& month, const QString& taxNumber,
                                   const ReportFormat& format);

}  // namespace rv

Q_DECLARE_METATYPE(rv::PrintableReportData)
