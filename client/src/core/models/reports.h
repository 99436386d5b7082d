/*
 * Plain value structs, one family for each report: product statistics, stock, profit and loss, and
 * the sales dashboard. The top struct of a family holds its summary and lists by value, and its
 * static fromMap fills the whole tree in one call. Defaults stand for keys the server leaves out,
 * and std::optional marks figures where "unknown" must stay distinct from 0.
 */
#pragma once
// The server's analytical reports as the reports page shows them. A number key
// holding anything but a number (or null), a list key anything but a list, an
// object key anything but an object fails the whole read (RecordFormatError).
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace rv {

// Shared by the whole report, each trend point and each variant, so the three carry the same
// figures.
struct ProductStatsTotals {
  qint64 unitsSold = 0, returnedUnits = 0, netUnits = 0, orderCount = 0, netSales = 0;
  // Empty when the server gives no figure; check before use.
  std::optional<qint64> costOfGoods;
  std::optional<qint64> grossProfit;
  std::optional<double> profitMargin;
  qint64 estimatedCostUnits = 0, missingCostUnits = 0;
  static ProductStatsTotals fromMap(const QJsonObject& o);
  QString profitLabel() const;
};

struct ProductStatsPoint {
  QString date;
  ProductStatsTotals totals;
  static ProductStatsPoint fromMap(const QJsonObject& o);
};

struct ProductVariantStats {
  QString variantName = QStringLiteral("Default");
  ProductStatsTotals totals;
  static ProductVariantStats fromMap(const QJsonObject& o);
};

struct ProductStatsReport {
  QString productName, startDate, endDate;
  // Same default as the reader's fallback; change both together.
  QString trendInterval = QStringLiteral("daily");
  ProductStatsTotals totals;
  QList<ProductVariantStats> variants;
  QList<ProductStatsPoint> trend;
  static ProductStatsReport fromMap(const QJsonObject& o);
};

// Field order matters: fromMap fills this struct by position.
struct StockReportSummary {
  qint64 tracked = 0, outOfStock = 0, lowStock = 0, needsReorder = 0, stockValue = 0;
  static StockReportSummary fromMap(const QJsonObject& o);
};

struct StockReportItem {
  QString variantId, name, variantName, category, barcode;
  qint64 stock = 0, minStockAlert = 0, soldInPeriod = 0;
  double dailyAverage = 0;
  // Empty means no estimate was given, which differs from 0 days left.
  std::optional<double> daysLeft;
  qint64 onOrder = 0, suggestedReorder = 0;
  QString status = QStringLiteral("ok");
  // Empty when no purchase cost was given, so it is not mistaken for a cost of 0.
  std::optional<qint64> lastPurchaseCost;
  QString lastVendor;
  std::optional<QDateTime> lastPurchasedAt;
  static StockReportItem fromMap(const QJsonObject& o);
  QString displayName() const;
};

struct StockReport {
  qint64 days = 0;
  StockReportSummary summary;
  QList<StockReportItem> items;
  static StockReport fromMap(const QJsonObject& o);
};

struct ProfitLossExpense {
  QString category;
  qint64 amount = 0;
  static ProfitLossExpense fromMap(const QJsonObject& o);
};

struct ProfitLoss {
  qint64 revenue = 0, costOfGoods = 0, grossProfit = 0;
  double grossMargin = 0;
  qint64 expenses = 0;
  QList<ProfitLossExpense> expensesByCategory;
  qint64 netProfit = 0, estimatedCostLines = 0, missingCostLines = 0;
  static ProfitLoss fromMap(const QJsonObject& o);
};

// Filled by position in fromMap; a field added in the middle shifts those after it.
struct DashboardSummary {
  qint64 orders = 0, grossSales = 0, discounts = 0, refunds = 0, netSales = 0, tax = 0, averageSale = 0;
  static DashboardSummary fromMap(const QJsonObject& o);
};

struct DashboardStaff {
  QString name;
  qint64 orders = 0, netSales = 0, discounts = 0, refunds = 0;
  static DashboardStaff fromMap(const QJsonObject& o);
};

// One shape serves payment methods, products and categories; the list holding it tells which.
struct DashboardBucket {
  QString label;
  qint64 amount = 0, quantity = 0;
  static DashboardBucket fromMap(const QJsonObject& o);
};

struct DashboardPoint {
  QDateTime start;
  qint64 netSales = 0, orders = 0;
  static DashboardPoint fromMap(const QJsonObject& o);
};

// `current` and `previous` have the same shape, so they can be compared field by field.
struct SalesDashboard {
  bool hourly = false;
  DashboardSummary current, previous;
  QList<DashboardPoint> series;
  QList<DashboardBucket> byPayment, topProducts, topCategories;
  QList<DashboardStaff> byStaff;
  static SalesDashboard fromMap(const QJsonObject& o);
};

}  // namespace rv
