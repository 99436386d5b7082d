/*
 * Hands the printer check, the report slip and the drawer pulse on to the shared printing helpers,
 * keeping no printer state between calls.
 */
#include "services/till_printing.h"

#include "services/report_receipt.h"
#include "services/app_services.h"

namespace rv {

bool ReportPrinting::printerConfigured() const { return DefaultPrinterReportSlips().available(); }

Task<void> ReportPrinting::printReport(PrintableReportData report) {
  DefaultPrinterReportSlips slips;
  co_await slips.print(std::move(report));
}

Task<void> ReportPrinting::openDrawer() { co_await rv::openDrawer(services_.ui()); }

}  // namespace rv
