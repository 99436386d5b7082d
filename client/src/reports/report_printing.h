#pragma once
// Where a printable report goes to be printed as a slip on the receipt
// printer. Screens hold a ReportSlipPrinter; until slip printing is part of
// the client, the one given is `UnavailableReportPrinter`, which says so.
#include "reports/printable_report.h"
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

class UnavailableReportPrinter final : public ReportSlipPrinter {
 public:
  bool available() const override { return false; }
  Task<void> print(PrintableReportData) override {
    throw ClientError(QStringLiteral("Printing is not available on this till yet."));
  }
};

}  // namespace rv
