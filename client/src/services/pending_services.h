#pragma once
// The till's receipt-printer work that is not built into this version yet:
// printing a report slip and kicking the cash drawer. The implementation here
// answers plainly that it is not available, and never pretends that something
// was printed. A real implementation, or a test double, takes its slot with
// `AppServices::setApi<ReportPrinting>(...)`.
#include "reports/printable_report.h"
#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ReportPrinting {
 public:
  static constexpr const char* kUnavailable = "Printing is not available in this version yet.";
  explicit ReportPrinting(AppServices& services) : services_(services) {}
  virtual ~ReportPrinting() = default;
  // Prints a report on the default receipt printer; raises with a sentence for the cashier.
  virtual Task<void> printReport(PrintableReportData report);
  // Kicks the cash drawer; reports its own outcome as a notice.
  virtual Task<void> openDrawer();

 protected:
  AppServices& services_;
};

}  // namespace rv
