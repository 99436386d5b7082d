#pragma once
// Two small jobs for the receipt printer: a printable report laid out as a
// slip, and the cash-drawer pulse.
#include <QByteArray>
#include <QDateTime>

#include "printing/printable_report.h"
#include "printing/report_printing.h"
#include "printing/printer_service.h"
#include "utils/task.h"

namespace rv {

class UiService;

class ReportReceiptController {
 public:
  // The slip for the receipt paper setting. `printedAt` is the local time the
  // slip says it was printed.
  static QByteArray generateReport(const PrintableReportData& report,
                                   const QDateTime& printedAt = QDateTime::currentDateTime());
};

// Printable reports as slips on the default receipt printer.
class DefaultPrinterReportSlips final : public ReportSlipPrinter {
 public:
  bool available() const override;
  // Raises ClientError "No printer configured" without a default printer, else
  // the transport's failure.
  Task<void> print(PrintableReportData report) override;
};

// Sends the drawer pulse (ESC p, pin 2) alone to the default printer and tells
// the cashier through a notice; never fails.
Task<void> openDrawer(UiService& ui);

}  // namespace rv
