#pragma once
// The printable reports of the reports page, shaped from the server's answers:
// the shift, shift expense, weekly, monthly and product reports. They only
// format: every figure is the server's, in minor units. The monthly and
// product reports are none for a period without content.
#include <optional>

#include "posapi/report_snapshots.h"
#include "printing/printable_report.h"

namespace rv::reports {

PrintableReportData buildShiftSalesReport(const ShiftSalesReportSnapshot& report, const QString& scope,
                                          const ReportFormat& format);
PrintableReportData buildShiftExpenseReport(const ShiftExpenseReportSnapshot& report, const QString& scope,
                                            const ReportFormat& format);
PrintableReportData buildWeeklyReport(const WeeklyCurrentUserReportSnapshot& report, const ReportFormat& format);
std::optional<PrintableReportData> buildMonthlyReport(const MonthlySalesReportSnapshot& report, const QString& scope,
                                                      const ReportFormat& format);
std::optional<PrintableReportData> buildProductReport(const ProductSalesReportSnapshot& report,
                                                      const ReportFormat& format);

// "All staff", or each member once as "Name (Role)" joined by ", ".
QString staffSummaryLabel(const QList<ReportStaffSummary>& staff);
// "05 Mar 2024" from an ISO date or date-time; the text itself when it does not read.
QString dateLabel(const QString& text);
bool hasMonthlyContent(const MonthlySalesReportSnapshot& report);
bool hasProductContent(const ProductSalesReportSnapshot& report);

}  // namespace rv::reports
