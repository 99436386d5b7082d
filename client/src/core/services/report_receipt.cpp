/*
 * Prints reports as receipt slips and opens the cash drawer, both through the default receipt
 * printer. A report becomes one run of printer commands: shop header, titles, sections parted by
 * rules, currency, then feed and cut. Both actions look the printer up again on each call, but
 * they fail differently: printing raises to its caller, while the drawer tells the person through
 * a notice.
 */
#include "services/report_receipt.h"

#include <QLocale>

#include "configs/store_configs.h"
#include "db/main_db.h"
#include "printing/receipt_layout.h"
#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/errors.h"

namespace rv {

namespace report_receipt {

void appendRow(QByteArray& out, EscPosBuilder& b, const PrintableReportRow& row) {
  // A row with neither stock level fits on one line, label left and value right, in widths 7 and 5
  // of 12. One known level is enough for the stacked form below.
  if (!row.openingStock && !row.closingStock) {
    out += b.row({PrintColumn{7, row.label, TextStyle{.bold = row.emphasize}},
                  PrintColumn{5, row.value, TextStyle{.bold = row.emphasize, .align = TextAlign::right}}});
    return;
  }
  // Six inventory columns would not fit a slip, so the figures go under the product name, and a
  // missing level is spelled out rather than shown as zero.
  auto stock = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("Unavailable"); };
  out += b.text(row.label, TextStyle{.bold = true});
  out += b.row({PrintColumn{7, QStringLiteral("Opening stock"), {}},
                PrintColumn{5, stock(row.openingStock), TextStyle{.align = TextAlign::right}}});
  out += b.row({PrintColumn{7, QStringLiteral("Closing stock"), {}},
                PrintColumn{5, stock(row.closingStock), TextStyle{.align = TextAlign::right}}});
  out += b.text(row.value);
  if (row.lowStock) out += b.text(QStringLiteral("Low stock alert"), TextStyle{.bold = true});
  out += b.emptyLines(1);
}

}  // namespace report_receipt


QByteArray ReportReceiptController::generateReport(const PrintableReportData& report, const QDateTime& printedAt) {
  EscPosBuilder b = ReceiptConfigs::getGenerator();
  QByteArray out;
  out += centerText(b, StoreConfigs::storeName(), true, 2, 2);
  if (const QString a1 = StoreConfigs::storeAddress(); !a1.isEmpty()) out += centerText(b, a1);
  if (const QString a2 = StoreConfigs::address2(); !a2.isEmpty()) out += centerText(b, a2);
  out += b.emptyLines(1);
  out += centerText(b, report.title.toUpper(), true, 1, 1, true);
  out += centerText(b, report.subtitle, true);
  for (const QString& line : report.headerLines)
    if (!line.trimmed().isEmpty()) out += centerText(b, line);
  // The C locale keeps the month name and AM/PM in English whatever the terminal's language.
  out += centerText(b, QStringLiteral("Printed: ") +
                           QLocale::c().toString(printedAt.toLocalTime(), QStringLiteral("dd MMM yyyy, hh:mm AP")));
  out += b.rule();
  for (const auto& section : report.sections) {
    out += centerText(b, section.title.toUpper(), true);
    const QString note = section.note.value_or(QString());
    // Only a section with a note and no rows takes the other branch, where the note stands as its
    // content. Without rows or note, just the title and the rule are printed.
    if (!section.rows.isEmpty() || !section.note) {
      for (const auto& row : section.rows) report_receipt::appendRow(out, b, row);
      if (!note.trimmed().isEmpty()) out += b.text(note, TextStyle::centered());
    } else {
      out += centerText(b, note);
    }
    out += b.rule();
  }
  // The currency said once for every figure above (the shift report writes them bare).
  out += centerText(b, QStringLiteral("Amounts in ") + MainDB::currency());
  if (!ReceiptConfigs::webAddress().isEmpty()) out += centerText(b, ReceiptConfigs::webAddress());
  // The cutter sits past the print head, so the last lines must be fed beyond it before the cut.
  out += b.feed(3);
  out += b.cut();
  return out;
}

bool DefaultPrinterReportSlips::available() const { return ReceiptConfigs::getDefaultPrinterDevice().has_value(); }

Task<void> DefaultPrinterReportSlips::print(PrintableReportData report) {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  // Checked here as well as in available(), since the printer setting can change between the two
  // calls.
  if (!printer) throw ClientError(QStringLiteral("No printer configured"));
  const QByteArray slip = ReportReceiptController::generateReport(report);
  PrinterService service;
  co_await service.printUSB(slip, *printer);
}

Task<void> openDrawer(UiService& ui) {
  const auto printer = ReceiptConfigs::getDefaultPrinterDevice();
  if (!printer) {
    ui.notify(NoticeKind::Warning, QStringLiteral("No printer configured"));
    co_return;
  }
  try {
    // The drawer is wired to the printer and opens on a pulse command, so nothing is printed.
    const QByteArray pulse = ReceiptConfigs::getGenerator().drawerPulse();
    PrinterService service;
    co_await service.printUSB(pulse, *printer);
  } catch (const std::exception& e) {
    ui.notify(NoticeKind::Error, QStringLiteral("Failed to open drawer: ") + failureText(std::current_exception()));
  }
}

}  // namespace rv
