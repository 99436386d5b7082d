/*
 * Stands in for receipt-printer work: a report request throws the unavailable sentence, while a
 * drawer request shows it as a toast.
 */
#include "services/pending_services.h"

#include "services/app_services.h"

namespace rv {

Task<void> ReportPrinting::printReport(PrintableReportData) {
  throw ClientError(QString::fromUtf8(kUnavailable));
  co_return;
}

Task<void> ReportPrinting::openDrawer() {
  services_.ui().snack(QString::fromUtf8(kUnavailable), QColor(QStringLiteral("#FB8C00")));
  co_return;
}

}  // namespace rv
