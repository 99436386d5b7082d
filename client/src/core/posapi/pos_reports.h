#pragma once
// The server's reports, each read into its record. A call that brings back no
// report raises PosReportsException with the server's message, else the
// operation's own sentence; a report that does not read raises the reader's
// RecordFormatError. Nothing is cached.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

#include "models/reports.h"
#include "posapi/api_reply.h"
#include "posapi/report_snapshots.h"
#include "utils/task.h"
#include "models/vat_report.h"

namespace rv {

class PosReports {
 public:
  explicit PosReports(ApiTransport& transport) : transport_(transport) {}

  Task<ProductStatsReport> getProductStats(QString productId, std::optional<QDate> from = std::nullopt,
                                           std::optional<QDate> to = std::nullopt);
  Task<StockReport> getStockReport(int days = 30, int coverDays = 14);
  Task<VATReportSnapshot> getMonthlyVATReport(int year, int month);
  Task<ProfitLoss> getProfitLoss(QDate from, QDate to);
  Task<SalesDashboard> getSalesDashboard(QDate from, QDate to);
  Task<ProductSalesReportSnapshot> getProductSalesReport(QDate month);
  Task<MonthlySalesReportSnapshot> getMonthlySalesReport(QDate month, std::optional<QString> staffId = std::nullopt);
  Task<WeeklyCurrentUserReportSnapshot> getWeeklyCurrentUserReport(QDate date);
  Task<ShiftExpenseReportSnapshot> getShiftExpenseReport(QDate date, std::optional<QString> staffId = std::nullopt);
  Task<ShiftSalesReportSnapshot> getShiftReport(QDate date, std::optional<QString> staffId = std::nullopt);

  // "2025-03-05".
  static QString dateParam(const QDate& d);
  static VATReportSnapshot vatSnapshotFromMap(const QJsonObject& o);

 private:
  Task<QJsonObject> report(QString path, QString message);
  ApiTransport& transport_;
};

}  // namespace rv
