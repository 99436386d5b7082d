#pragma once
// The till's own prints on the default receipt printer besides receipts: a
// printable report as a slip (the shift report) and the cash-drawer pulse
// (the header's Drawer button). A test double takes the slot with
// `AppServices::setApi<ReportPrinting>(...)`.
#include "printing/printable_report.h"
#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ReportPrinting {
 public:
  explicit ReportPrinting(AppServices& services) : services_(services) {}
  virtual ~ReportPrinting() = default;
  // Whether a default receipt printer is set.
  virtual bool printerConfigured() const;
  // Prints a report on the default receipt printer; raises ClientError with a
  // sentence for the cashier ("No printer configured", a transport failure).
  virtual Task<void> printReport(PrintableReportData report);
  // Kicks the cash drawer; reports its own outcome as a notice and never raises.
  virtual Task<void> openDrawer();

 protected:
  AppServices& services_;
};

}  // namespace rv
