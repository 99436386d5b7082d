#pragma once
// Where a printable report goes to be printed as a slip on the receipt
// printer (`DefaultPrinterReportSlips` in services/report_receipt.h).
#include "printing/printable_report.h"
#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class ReportSlipPrinter {
 public:
  virtual ~ReportSlipPrinter() = default;
  virtual bool available() const = 0;
  // Raises ClientError with the sentence to show when the slip cannot be printed.
  virtual Task<void> print(PrintableReportData report) = 0;
};

}  // namespace rv
