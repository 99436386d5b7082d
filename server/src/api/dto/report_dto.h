#pragma once
// Answer records of the report endpoints, filled by the report service. Money is in
// minor units, counts and quantities are integers; keys are written in record order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/dto/shift_dto.h"
#include "util/json.h"

namespace pos::api::dto {

struct PaymentBreakdownEntry {
  std::string PaymentMethod;
  int64_t PaymentsTotal = 0;
  int64_t RefundsTotal = 0;
  int64_t NetTotal = 0;
};

struct ReportStaffSummary {
  std::string ID;
  std::string Name;
  std::string Role;  // omitted when empty
};

struct ReportAmountBucket {
  std::string Key;
  std::string Label;
  int64_t Amount = 0;
  int64_t Count = 0;  // omitted when 0
};

// The order figures most sales reports share.
struct ReportOrderSummary {
  int64_t OrderCount = 0;
  int64_t GrossSales = 0;
  int64_t NetSales = 0;
  int64_t TaxAmount = 0;
  int64_t DiscountAmount = 0;
  int64_t RoundingAmount = 0;
  int64_t RefundAmount = 0;
};

struct DailySalesReportResponse {
  std::string BusinessDate;
  std::optional<std::string> StaffID;
  ReportOrderSummary Orders;
  std::vector<PaymentBreakdownEntry> PaymentBreakdown;
};

struct WeeklySalesBucket {
  std::string Label;
  std::string StartDate;
  std::string EndDate;
  int64_t OrderCount = 0;
  int64_t SalesTotal = 0;
};

struct MonthlySalesReportResponse {
  std::string Month;
  std::optional<std::string> StaffID;
  ReportOrderSummary Orders;
  std::vector<WeeklySalesBucket> WeeklySales;
  std::vector<PaymentBreakdownEntry> PaymentBreakdown;
};

// A month's completed orders in four weeks (the last one running to the month's end).
struct MonthlyWeeksResponse {
  std::string Month;
  std::optional<std::string> StaffID;
  std::vector<WeeklySalesBucket> Weeks;
};

// The completed orders of one business day: how many, and their net after refunds.
struct CompletedDay {
  std::string Date;
  int64_t OrderCount = 0;
  int64_t SalesTotal = 0;
};

// Every business day of a span, in order, days without sales included.
struct CompletedDaysResponse {
  std::string From;
  std::string To;
  std::optional<std::string> StaffID;
  std::vector<CompletedDay> Days;
};

struct ShiftExpenseSummary {
  bool Available = false;
  int64_t TotalCount = 0;
  int64_t TotalAmount = 0;
  int64_t CashAmount = 0;
  int64_t CreditAmount = 0;
  std::vector<ReportAmountBucket> ByCategory;
};

struct ShiftSalesReportResponse {
  std::string BusinessDate;
  std::vector<ReportStaffSummary> Staff;
  int64_t ShiftCount = 0;
  int64_t OpeningCash = 0;
  int64_t ExpectedCash = 0;
  ReportOrderSummary Orders;
  std::vector<PaymentBreakdownEntry> PaymentBreakdown;
  ShiftCashMovementSummary CashMovements;
  ShiftExpenseSummary ExpenseSummary;
};

struct ShiftExpenseReportItem {
  std::string ID;
  std::optional<std::string> ShiftID;  // omitted when absent
  std::string Category;
  std::string Description;
  int64_t Amount = 0;
  std::string PaymentSource;
  std::string ExpenseDate;
  std::optional<std::string> InvoiceRef;  // omitted when absent
  std::string PaidByName;                 // omitted when empty
  std::string ShiftStaff;                 // omitted when empty
};

struct ShiftExpenseReportResponse {
  std::string BusinessDate;
  std::vector<ReportStaffSummary> Staff;
  int64_t ShiftCount = 0;
  int64_t TotalCount = 0;
  int64_t TotalAmount = 0;
  int64_t CashAmount = 0;
  int64_t CreditAmount = 0;
  std::vector<ReportAmountBucket> ByCategory;
  std::vector<ShiftExpenseReportItem> Items;
};

struct WeeklySalesDay {
  std::string Label;  // "Fri 14"
  std::string Date;
  int64_t OrderCount = 0;
  int64_t SalesTotal = 0;
};

struct WeeklyCurrentUserReportResponse {
  std::string StartDate;
  std::string EndDate;
  ReportStaffSummary Staff;
  ReportOrderSummary Orders;
  std::vector<PaymentBreakdownEntry> PaymentBreakdown;
  std::vector<ReportAmountBucket> OrderTypeBreakdown;
  std::vector<WeeklySalesDay> DailySales;
};

struct VATReportResponse {
  int64_t SalesAmount = 0;
  int64_t SalesVAT = 0;
  int64_t SalesTotal = 0;
  int64_t PurchasesAmount = 0;
  int64_t PurchasesVAT = 0;
  int64_t PurchasesTotal = 0;
  int64_t NetSalesAmount = 0;
  int64_t NetVAT = 0;
  int64_t NetTotal = 0;
};

struct ProductReportItem {
  std::string ProductID;
  std::string ProductName;
  std::string VariantName;  // omitted when empty
  int64_t TotalQuantity = 0;
  int64_t SalesTotal = 0;
  int64_t OpeningStock = 0;
  int64_t ClosingStock = 0;
  bool LowStock = false;  // omitted when false
};

struct ProductSalesReportResponse {
  std::string Month;
  int64_t TotalProducts = 0;
  int64_t TotalQuantity = 0;
  int64_t TotalSales = 0;
  std::vector<ProductReportItem> Items;
};

struct ProductStatsTotals {
  int64_t UnitsSold = 0;
  int64_t ReturnedUnits = 0;
  int64_t NetUnits = 0;
  int64_t OrderCount = 0;
  int64_t NetSales = 0;
  std::optional<int64_t> CostOfGoods;    // null when no cost is known
  std::optional<int64_t> GrossProfit;    // null when no cost is known
  std::optional<double> ProfitMargin;    // null when not computable
  int64_t EstimatedCostUnits = 0;
  int64_t MissingCostUnits = 0;
};

// Flat: the variant's keys beside every key of the totals.
struct ProductVariantStats {
  std::string VariantID;
  std::string VariantName;
  ProductStatsTotals Totals;
};

// Flat: the date beside every key of the totals.
struct ProductStatsPoint {
  std::string Date;
  ProductStatsTotals Totals;
};

struct ProductStatsResponse {
  std::string ProductID;
  std::string ProductName;
  std::string StartDate;
  std::string EndDate;
  std::string TrendInterval;
  ProductStatsTotals Totals;
  std::vector<ProductVariantStats> Variants;
  std::vector<ProductStatsPoint> Trend;
};

struct ReconciliationReportResponse {
  std::string StartDate;
  std::string EndDate;
  int64_t OrderCount = 0;
  int64_t GrossSales = 0;
  int64_t NetSales = 0;
  int64_t RefundAmount = 0;
  int64_t ExpensesTotal = 0;
  int64_t PurchasesTotal = 0;
  int64_t CashSales = 0;
  int64_t CashRefunds = 0;
  int64_t CashExpenses = 0;
  int64_t CashIn = 0;
  int64_t CashOut = 0;
  int64_t ExpectedCash = 0;
  std::vector<PaymentBreakdownEntry> PaymentBreakdown;
};

// The sales dashboard. Instants are written as RFC 3339 in local time.
struct DashboardSummary {
  int64_t Orders = 0;
  int64_t GrossSales = 0;
  int64_t Discounts = 0;
  int64_t Refunds = 0;
  int64_t NetSales = 0;
  int64_t Tax = 0;
  int64_t AverageSale = 0;
};

struct DashboardPoint {
  Time Start;
  int64_t NetSales = 0;
  int64_t Orders = 0;
};

struct DashboardBucket {
  std::string Key;
  std::string Label;
  int64_t Amount = 0;
  int64_t Count = 0;
  int64_t Quantity = 0;  // omitted when 0
};

struct DashboardStaff {
  std::string StaffID;
  std::string Name;
  int64_t Orders = 0;
  int64_t NetSales = 0;
  int64_t Discounts = 0;
  int64_t Refunds = 0;
};

// Lists written as null when their query found no rows.
struct SalesDashboard {
  Time From;
  Time To;
  bool Hourly = false;
  DashboardSummary Current;
  DashboardSummary Previous;
  std::vector<DashboardPoint> Series;
  std::vector<DashboardBucket> ByPayment;
  std::vector<DashboardBucket> TopProducts;
  std::vector<DashboardBucket> TopCategories;
  std::vector<DashboardStaff> ByStaff;
};

struct ProfitLossExpense {
  std::string Category;
  int64_t Amount = 0;
};

struct ProfitLoss {
  Time From;
  Time To;
  int64_t Revenue = 0;
  int64_t CostOfGoods = 0;
  int64_t GrossProfit = 0;
  double GrossMargin = 0;  // percent, a display figure derived from the integer amounts
  int64_t Expenses = 0;
  std::vector<ProfitLossExpense> ExpensesByCategory;  // null when empty
  int64_t NetProfit = 0;
  int64_t EstimatedCostLines = 0;
  int64_t MissingCostLines = 0;
};

struct StockReportSummary {
  int64_t Tracked = 0;
  int64_t OutOfStock = 0;
  int64_t LowStock = 0;
  int64_t NeedsReorder = 0;
  int64_t StockValue = 0;
};

struct StockReportItem {
  std::string ProductID;
  std::string VariantID;
  std::string Name;
  std::string VariantName;  // omitted when empty
  std::string Category;
  std::string Barcode;  // omitted when empty
  int64_t Stock = 0;
  int64_t MinStockAlert = 0;
  int64_t CostPrice = 0;
  int64_t SoldInPeriod = 0;
  double DailyAverage = 0;
  std::optional<double> DaysLeft;
  int64_t OnOrder = 0;
  int64_t SuggestedReorder = 0;
  std::string Status;
  std::optional<int64_t> LastPurchaseCost;
  std::string LastVendor;
  std::optional<Time> LastPurchasedAt;
};

struct StockReport {
  int64_t Days = 0;
  int64_t CoverDays = 0;
  StockReportSummary Summary;
  std::vector<StockReportItem> Items;
};

Json ToJson(const DashboardSummary& s);
Json ToJson(const DashboardPoint& p);
Json ToJson(const DashboardBucket& b);
Json ToJson(const DashboardStaff& s);
Json ToJson(const SalesDashboard& d);
Json ToJson(const ProfitLossExpense& e);
Json ToJson(const ProfitLoss& p);
Json ToJson(const StockReportItem& i);
Json ToJson(const StockReport& r);

Json ToJson(const PaymentBreakdownEntry& e);
Json ToJson(const ReportStaffSummary& s);
Json ToJson(const ReportAmountBucket& b);
Json ToJson(const DailySalesReportResponse& r);
Json ToJson(const WeeklySalesBucket& b);
Json ToJson(const MonthlySalesReportResponse& r);
Json ToJson(const MonthlyWeeksResponse& r);
Json ToJson(const CompletedDay& d);
Json ToJson(const CompletedDaysResponse& r);
Json ToJson(const ShiftExpenseSummary& s);
Json ToJson(const ShiftSalesReportResponse& r);
Json ToJson(const ShiftExpenseReportItem& i);
Json ToJson(const ShiftExpenseReportResponse& r);
Json ToJson(const WeeklySalesDay& d);
Json ToJson(const WeeklyCurrentUserReportResponse& r);
Json ToJson(const VATReportResponse& r);
Json ToJson(const ProductReportItem& i);
Json ToJson(const ProductSalesReportResponse& r);
Json ToJson(const ProductStatsTotals& t);
Json ToJson(const ProductVariantStats& v);
Json ToJson(const ProductStatsPoint& p);
Json ToJson(const ProductStatsResponse& r);
Json ToJson(const ReconciliationReportResponse& r);

}  // namespace pos::api::dto
