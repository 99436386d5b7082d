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

Json ToJson(const PaymentBreakdownEntry& e);
Json ToJson(const ReportStaffSummary& s);
Json ToJson(const ReportAmountBucket& b);
Json ToJson(const DailySalesReportResponse& r);
Json ToJson(const WeeklySalesBucket& b);
Json ToJson(const MonthlySalesReportResponse& r);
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
