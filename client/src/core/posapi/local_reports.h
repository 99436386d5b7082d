#pragma once
// The sales figures the client sums itself from the orders the server lists,
// and the monthly VAT report with its local fallback.
//
// Windows are asked of the server by business day: up to the end of the last
// business day, so a shop that closes after midnight has its late sales in.
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "models/order.h"
#include "models/purchasing.h"
#include "posapi/pos_orders.h"
#include "posapi/pos_reports.h"
#include "utils/business_day.h"
#include "models/report_aggregation.h"
#include "utils/task.h"
#include "models/vat_report.h"

namespace rv {

class ReportsDB {
 public:
  // `hours` gives the shop's business hours (raises when they do not read).
  ReportsDB(PosOrders& orders, std::function<BusinessHours()> hours) : orders_(orders), hours_(std::move(hours)) {}

  // The orders of the business days of `from` to `to`, newest first; empty on any failure.
  Task<QList<OrderModel>> getOrdersForRange(QDateTime from, QDateTime to, std::optional<QString> staffId = {});
  // Weekly sums of this and last business month; zeros on any failure.
  Task<MonthlyWeeklySales> getMonthlyWeeklySales(QDateTime date, std::optional<QString> staffId = {});

 private:
  PosOrders& orders_;
  std::function<BusinessHours()> hours_;
};

class VATCalculations {
 public:
  using PurchasesLoader = std::function<Task<QList<Purchase>>()>;
  VATCalculations(PosReports& reports, PosOrders& orders, PurchasesLoader purchases)
      : reports_(reports), orders_(orders), purchases_(std::move(purchases)) {}
  // The server's report; when it cannot be had, the local figures (marked so).
  // A failure of the local computation itself reaches the caller.
  Task<VATReportData> getMonthlyVATReport(int year, int month);

 private:
  PosReports& reports_;
  PosOrders& orders_;
  PurchasesLoader purchases_;
};

}  // namespace rv
