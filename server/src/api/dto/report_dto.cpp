#include "api/dto/report_dto.h"

namespace pos::api::dto {
namespace {

template <class T>
Json ReportList(const std::vector<T>& v) {
  Json a = Json::array();
  for (const auto& x : v) a.push_back(ToJson(x));
  return a;
}

void ReportOrderFigures(Json& j, const ReportOrderSummary& o) {
  j["orderCount"] = o.OrderCount;
  j["grossSales"] = o.GrossSales;
  j["netSales"] = o.NetSales;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  j["roundingAmount"] = o.RoundingAmount;
  j["refundAmount"] = o.RefundAmount;
}

template <class T>
Json ReportOptional(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

void ReportStatsFigures(Json& j, const ProductStatsTotals& t) {
  j["unitsSold"] = t.UnitsSold;
  j["returnedUnits"] = t.ReturnedUnits;
  j["netUnits"] = t.NetUnits;
  j["orderCount"] = t.OrderCount;
  j["netSales"] = t.NetSales;
  j["costOfGoods"] = ReportOptional(t.CostOfGoods);
  j["grossProfit"] = ReportOptional(t.GrossProfit);
  j["profitMargin"] = ReportOptional(t.ProfitMargin);
  j["estimatedCostUnits"] = t.EstimatedCostUnits;
  j["missingCostUnits"] = t.MissingCostUnits;
}

}  // namespace

Json ToJson(const PaymentBreakdownEntry& e) {
  return Json{{"paymentMethod", e.PaymentMethod},
              {"paymentsTotal", e.PaymentsTotal},
              {"refundsTotal", e.RefundsTotal},
              {"netTotal", e.NetTotal}};
}

Json ToJson(const ReportStaffSummary& s) {
  Json j{{"id", s.ID}, {"name", s.Name}};
  if (!s.Role.empty()) j["role"] = s.Role;
  return j;
}

Json ToJson(const ReportAmountBucket& b) {
  Json j{{"key", b.Key}, {"label", b.Label}, {"amount", b.Amount}};
  if (b.Count != 0) j["count"] = b.Count;
  return j;
}

Json ToJson(const DailySalesReportResponse& r) {
  Json j{{"businessDate", r.BusinessDate}};
  if (r.StaffID) j["staffId"] = *r.StaffID;
  ReportOrderFigures(j, r.Orders);
  j["paymentBreakdown"] = ReportList(r.PaymentBreakdown);
  return j;
}

Json ToJson(const WeeklySalesBucket& b) {
  return Json{{"label", b.Label},
              {"startDate", b.StartDate},
              {"endDate", b.EndDate},
              {"orderCount", b.OrderCount},
              {"salesTotal", b.SalesTotal}};
}

Json ToJson(const MonthlySalesReportResponse& r) {
  Json j{{"month", r.Month}};
  if (r.StaffID) j["staffId"] = *r.StaffID;
  ReportOrderFigures(j, r.Orders);
  j["weeklySales"] = ReportList(r.WeeklySales);
  j["paymentBreakdown"] = ReportList(r.PaymentBreakdown);
  return j;
}

Json ToJson(const ShiftExpenseSummary& s) {
  return Json{{"available", s.Available},       {"totalCount", s.TotalCount},
              {"totalAmount", s.TotalAmount},   {"cashAmount", s.CashAmount},
              {"creditAmount", s.CreditAmount}, {"byCategory", ReportList(s.ByCategory)}};
}

Json ToJson(const ShiftSalesReportResponse& r) {
  Json j{{"businessDate", r.BusinessDate},
         {"staff", ReportList(r.Staff)},
         {"shiftCount", r.ShiftCount},
         {"openingCash", r.OpeningCash},
         {"expectedCash", r.ExpectedCash}};
  ReportOrderFigures(j, r.Orders);
  j["paymentBreakdown"] = ReportList(r.PaymentBreakdown);
  j["cashMovements"] = ToJson(r.CashMovements);
  j["expenseSummary"] = ToJson(r.ExpenseSummary);
  return j;
}

Json ToJson(const ShiftExpenseReportItem& i) {
  Json j{{"id", i.ID}};
  if (i.ShiftID) j["shiftId"] = *i.ShiftID;
  j["category"] = i.Category;
  j["description"] = i.Description;
  j["amount"] = i.Amount;
  j["paymentSource"] = i.PaymentSource;
  j["expenseDate"] = i.ExpenseDate;
  if (i.InvoiceRef) j["invoiceRef"] = *i.InvoiceRef;
  if (!i.PaidByName.empty()) j["paidByName"] = i.PaidByName;
  if (!i.ShiftStaff.empty()) j["shiftStaff"] = i.ShiftStaff;
  return j;
}

Json ToJson(const ShiftExpenseReportResponse& r) {
  return Json{{"businessDate", r.BusinessDate},
              {"staff", ReportList(r.Staff)},
              {"shiftCount", r.ShiftCount},
              {"totalCount", r.TotalCount},
              {"totalAmount", r.TotalAmount},
              {"cashAmount", r.CashAmount},
              {"creditAmount", r.CreditAmount},
              {"byCategory", ReportList(r.ByCategory)},
              {"items", ReportList(r.Items)}};
}

Json ToJson(const WeeklySalesDay& d) {
  return Json{{"label", d.Label}, {"date", d.Date}, {"orderCount", d.OrderCount}, {"salesTotal", d.SalesTotal}};
}

Json ToJson(const WeeklyCurrentUserReportResponse& r) {
  Json j{{"startDate", r.StartDate}, {"endDate", r.EndDate}, {"staff", ToJson(r.Staff)}};
  ReportOrderFigures(j, r.Orders);
  j["paymentBreakdown"] = ReportList(r.PaymentBreakdown);
  j["orderTypeBreakdown"] = ReportList(r.OrderTypeBreakdown);
  j["dailySales"] = ReportList(r.DailySales);
  return j;
}

Json ToJson(const VATReportResponse& r) {
  return Json{{"salesAmount", r.SalesAmount},       {"salesVAT", r.SalesVAT},
              {"salesTotal", r.SalesTotal},         {"purchasesAmount", r.PurchasesAmount},
              {"purchasesVAT", r.PurchasesVAT},     {"purchasesTotal", r.PurchasesTotal},
              {"netSalesAmount", r.NetSalesAmount}, {"netVAT", r.NetVAT},
              {"netTotal", r.NetTotal}};
}

Json ToJson(const ProductReportItem& i) {
  Json j{{"productId", i.ProductID}, {"productName", i.ProductName}};
  if (!i.VariantName.empty()) j["variantName"] = i.VariantName;
  j["totalQuantity"] = i.TotalQuantity;
  j["salesTotal"] = i.SalesTotal;
  j["openingStock"] = i.OpeningStock;
  j["closingStock"] = i.ClosingStock;
  if (i.LowStock) j["lowStock"] = true;
  return j;
}

Json ToJson(const ProductSalesReportResponse& r) {
  return Json{{"month", r.Month},
              {"totalProducts", r.TotalProducts},
              {"totalQuantity", r.TotalQuantity},
              {"totalSales", r.TotalSales},
              {"items", ReportList(r.Items)}};
}

Json ToJson(const ProductStatsTotals& t) {
  Json j = Json::object();
  ReportStatsFigures(j, t);
  return j;
}

Json ToJson(const ProductVariantStats& v) {
  Json j{{"variantId", v.VariantID}, {"variantName", v.VariantName}};
  ReportStatsFigures(j, v.Totals);
  return j;
}

Json ToJson(const ProductStatsPoint& p) {
  Json j{{"date", p.Date}};
  ReportStatsFigures(j, p.Totals);
  return j;
}

Json ToJson(const ProductStatsResponse& r) {
  return Json{{"productId", r.ProductID},
              {"productName", r.ProductName},
              {"startDate", r.StartDate},
              {"endDate", r.EndDate},
              {"trendInterval", r.TrendInterval},
              {"totals", ToJson(r.Totals)},
              {"variants", ReportList(r.Variants)},
              {"trend", ReportList(r.Trend)}};
}

Json ToJson(const ReconciliationReportResponse& r) {
  Json j{{"startDate", r.StartDate}, {"endDate", r.EndDate}, {"orderCount", r.OrderCount},
         {"grossSales", r.GrossSales}, {"netSales", r.NetSales}, {"refundAmount", r.RefundAmount},
         {"expensesTotal", r.ExpensesTotal}, {"purchasesTotal", r.PurchasesTotal}, {"cashSales", r.CashSales},
         {"cashRefunds", r.CashRefunds}, {"cashExpenses", r.CashExpenses}, {"cashIn", r.CashIn},
         {"cashOut", r.CashOut}, {"expectedCash", r.ExpectedCash}};
  j["paymentBreakdown"] = ReportList(r.PaymentBreakdown);
  return j;
}

}  // namespace pos::api::dto
