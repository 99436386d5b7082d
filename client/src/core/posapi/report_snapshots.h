/*
 * Value records for the sales, product, expense and shift reports: larger ones hold lists of
 * smaller ones, and a static fromMap builds each from one JSON object. Number fields start at 0
 * because a nested record missing from the answer is left default-built. Several fromMap bodies
 * fill their record with a positional brace list, so the order of members is part of the contract:
 * reordering them, or adding one in the middle, means changing the matching list too.
 */
#pragma once
// The printable reports' records, read from the server's report answers.
// Number keys holding anything but a number (or null) fail the read; strict
// lists must be lists; loose lists that are not lists read as empty.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

struct ReportStaffSummary {
  QString id, name, role;
  static ReportStaffSummary fromMap(const QJsonObject& o);
};

// One shape for several breakdowns: order types in the weekly report, categories in the expense
// ones.
struct ReportAmountBucketSnapshot {
  QString key, label;
  qint64 amount = 0, count = 0;
  static ReportAmountBucketSnapshot fromMap(const QJsonObject& o);
};

struct PaymentBreakdownSnapshot {
  QString paymentMethod;
  qint64 refundsTotal = 0, netTotal = 0;
  static PaymentBreakdownSnapshot fromMap(const QJsonObject& o);
};

struct ProductReportItemSnapshot {
  QString productId, productName, variantName;
  qint64 totalQuantity = 0, salesTotal = 0;
  // Empty when the answer gives no figure, which is not the same as a stock of 0.
  std::optional<qint64> openingStock, closingStock;
  bool lowStock = false;
  static ProductReportItemSnapshot fromMap(const QJsonObject& o);
};

struct ProductSalesReportSnapshot {
  QString month;
  // Read from their own keys, not summed from `items`, so the two need not agree.
  qint64 totalProducts = 0, totalQuantity = 0, totalSales = 0;
  QList<ProductReportItemSnapshot> items;
  static ProductSalesReportSnapshot fromMap(const QJsonObject& o);
};

struct WeeklySalesBucketSnapshot {
  // Dates stay the server's text; nothing here parses or checks them.
  QString label, startDate, endDate;
  qint64 orderCount = 0, salesTotal = 0;
  static WeeklySalesBucketSnapshot fromMap(const QJsonObject& o);
};

struct MonthlySalesReportSnapshot {
  QString month;
  // These names are shared with the weekly and shift reports, and one template fills them in all
  // three; rename them together.
  qint64 orderCount = 0, grossSales = 0, netSales = 0, taxAmount = 0, discountAmount = 0, roundingAmount = 0,
         refundAmount = 0;
  QList<WeeklySalesBucketSnapshot> weeklySales;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  static MonthlySalesReportSnapshot fromMap(const QJsonObject& o);
};

struct WeeklySalesDaySnapshot {
  QString label, date;
  qint64 orderCount = 0, salesTotal = 0;
  static WeeklySalesDaySnapshot fromMap(const QJsonObject& o);
};

struct WeeklyCurrentUserReportSnapshot {
  QString startDate, endDate;
  ReportStaffSummary staff;
  qint64 orderCount = 0, grossSales = 0, netSales = 0, taxAmount = 0, discountAmount = 0, roundingAmount = 0,
         refundAmount = 0;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  QList<ReportAmountBucketSnapshot> orderTypeBreakdown;
  QList<WeeklySalesDaySnapshot> dailySales;
  static WeeklyCurrentUserReportSnapshot fromMap(const QJsonObject& o);
};

struct ShiftExpenseReportItemSnapshot {
  QString category, description;
  qint64 amount = 0;
  QString paymentSource, expenseDate;
  // The only text here that can be absent; the others hold a string, possibly an empty one.
  std::optional<QString> invoiceRef;
  QString paidByName, shiftStaff;
  static ShiftExpenseReportItemSnapshot fromMap(const QJsonObject& o);
};

struct ShiftExpenseReportSnapshot {
  QString businessDate;
  QList<ReportStaffSummary> staff;
  qint64 shiftCount = 0, totalCount = 0, totalAmount = 0, cashAmount = 0, creditAmount = 0;
  QList<ReportAmountBucketSnapshot> byCategory;
  QList<ShiftExpenseReportItemSnapshot> items;
  static ShiftExpenseReportSnapshot fromMap(const QJsonObject& o);
};

// Sums by movement type. A cash sale books the cash tendered, and the change
// handed back is a cash-out (a change made smaller, a cash-in): `changeGiven`
// and `changeReturned` are those parts of `cashOut` and `cashIn`.
struct ShiftCashMovementSummarySnapshot {
  qint64 cashIn = 0, cashOut = 0, sales = 0, refunds = 0, expenses = 0;
  // Already inside the sums above, so adding them again counts them twice. A 700 sale paid with
  // 1000 adds 1000 to cashIn, and 300 to both cashOut and changeGiven; the drawer gains 1000 - 300
  // = 700.
  qint64 changeGiven = 0, changeReturned = 0;
  static ShiftCashMovementSummarySnapshot fromMap(const QJsonObject& o);
};

struct ShiftExpenseSummarySnapshot {
  // Check this before using the sums: while it is false, zeros do not mean that nothing was spent.
  bool available = false;
  qint64 totalCount = 0, totalAmount = 0, cashAmount = 0, creditAmount = 0;
  QList<ReportAmountBucketSnapshot> byCategory;
  static ShiftExpenseSummarySnapshot fromMap(const QJsonObject& o);
};

struct ShiftSalesReportSnapshot {
  QString businessDate;
  QList<ReportStaffSummary> staff;
  qint64 shiftCount = 0, openingCash = 0, expectedCash = 0, orderCount = 0, grossSales = 0, netSales = 0,
         taxAmount = 0, discountAmount = 0, roundingAmount = 0, refundAmount = 0;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  ShiftCashMovementSummarySnapshot cashMovements;
  ShiftExpenseSummarySnapshot expenseSummary;
  static ShiftSalesReportSnapshot fromMap(const QJsonObject& o);
};

}  // namespace rv
