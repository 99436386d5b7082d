/*
 * Turns the results of the sales, shift, stock, VAT, profit and dashboard reports into JSON. There
 * is one ToJson overload per record type, and larger reports call those of their parts, mostly
 * through the List helpers. No figure is calculated here; values are copied, and times are
 * formatted as RFC 3339 text. Absent data takes one of three forms, chosen field by field: [] from
 * List, null from ListOrNull or Optional, or no key at all. Clients see the difference, so
 * swapping one form for another changes the answer.
 */
#include "api/dto/report_dto.h"

namespace pos::api::dto {
namespace report_dto {

// ToJson is picked by the element type, so a new kind of row needs its own overload before it can
// be listed. An empty vector gives [].
template <class T>
Json List(const std::vector<T>& v) {
  Json a = Json::array();
  for (const auto& x : v) a.push_back(ToJson(x));
  return a;
}

// Writes into the caller's object, so the order figures sit beside keys such as businessDate
// instead of in a nested object. The daily, monthly, shift and weekly staff reports share it, and
// a key added here appears in all four.
void OrderFigures(Json& j, const ReportOrderSummary& o) {
  j["orderCount"] = o.OrderCount;
  j["grossSales"] = o.GrossSales;
  j["netSales"] = o.NetSales;
  j["taxAmount"] = o.TaxAmount;
  j["discountAmount"] = o.DiscountAmount;
  j["roundingAmount"] = o.RoundingAmount;
  j["refundAmount"] = o.RefundAmount;
}

// A list filled straight from a grouped query: null when the query found no rows.
template <class T>
Json ListOrNull(const std::vector<T>& v) {
  // Emptiness alone decides: no rows give null, one row gives an array of one.
  return v.empty() ? Json(nullptr) : List(v);
}

// For plain values that Json can hold directly; it does not go through ToJson. A set value of 0
// stays 0, and only an unset one becomes null.
template <class T>
Json Optional(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Shared by the totals, each variant and each trend point, so all three carry the same keys. Cost,
// profit and margin are null when unset, while the two unit counts about cost are always written.
void StatsFigures(Json& j, const ProductStatsTotals& t) {
  j["unitsSold"] = t.UnitsSold;
  j["returnedUnits"] = t.ReturnedUnits;
  j["netUnits"] = t.NetUnits;
  j["orderCount"] = t.OrderCount;
  j["netSales"] = t.NetSales;
  j["costOfGoods"] = Optional(t.CostOfGoods);
  j["grossProfit"] = Optional(t.GrossProfit);
  j["profitMargin"] = Optional(t.ProfitMargin);
  j["estimatedCostUnits"] = t.EstimatedCostUnits;
  j["missingCostUnits"] = t.MissingCostUnits;
}

}  // namespace report_dto

Json ToJson(const PaymentBreakdownEntry& e) {
  return Json{{"paymentMethod", e.PaymentMethod},
              {"paymentsTotal", e.PaymentsTotal},
              {"refundsTotal", e.RefundsTotal},
              {"netTotal", e.NetTotal}};
}

Json ToJson(const ReportStaffSummary& s) {
  Json j{{"id", s.ID}, {"name", s.Name}};
  // An empty role drops the key rather than sending "".
  if (!s.Role.empty()) j["role"] = s.Role;
  return j;
}

Json ToJson(const ReportAmountBucket& b) {
  Json j{{"key", b.Key}, {"label", b.Label}, {"amount", b.Amount}};
  // A count of 0 is left out, so a reader must take a missing count as 0. The amount is written
  // even when it is 0.
  if (b.Count != 0) j["count"] = b.Count;
  return j;
}

Json ToJson(const DailySalesReportResponse& r) {
  Json j{{"businessDate", r.BusinessDate}};
  // The key is present only when the report has a staff id.
  if (r.StaffID) j["staffId"] = *r.StaffID;
  report_dto::OrderFigures(j, r.Orders);
  j["paymentBreakdown"] = report_dto::List(r.PaymentBreakdown);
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
  report_dto::OrderFigures(j, r.Orders);
  j["weeklySales"] = report_dto::List(r.WeeklySales);
  j["paymentBreakdown"] = report_dto::List(r.PaymentBreakdown);
  return j;
}

// Carries only the month, the optional staff id and the weeks, without the order figures that the
// monthly sales report adds.
Json ToJson(const MonthlyWeeksResponse& r) {
  Json j{{"month", r.Month}};
  if (r.StaffID) j["staffId"] = *r.StaffID;
  j["weeks"] = report_dto::List(r.Weeks);
  return j;
}

Json ToJson(const CompletedDay& d) {
  return Json{{"date", d.Date}, {"orderCount", d.OrderCount}, {"salesTotal", d.SalesTotal}};
}

Json ToJson(const CompletedDaysResponse& r) {
  Json j{{"from", r.From}, {"to", r.To}};
  if (r.StaffID) j["staffId"] = *r.StaffID;
  j["days"] = report_dto::List(r.Days);
  return j;
}

// Every key is written whatever Available says, so a reader has to look at that flag before using
// the amounts.
Json ToJson(const ShiftExpenseSummary& s) {
  return Json{{"available", s.Available},       {"totalCount", s.TotalCount},
              {"totalAmount", s.TotalAmount},   {"cashAmount", s.CashAmount},
              {"creditAmount", s.CreditAmount}, {"byCategory", report_dto::ListOrNull(s.ByCategory)}};
}

// Here staff is a list, null when empty; in the weekly report of the current user the same key
// holds a single object.
Json ToJson(const ShiftSalesReportResponse& r) {
  Json j{{"businessDate", r.BusinessDate},
         {"staff", report_dto::ListOrNull(r.Staff)},
         {"shiftCount", r.ShiftCount},
         {"openingCash", r.OpeningCash},
         {"expectedCash", r.ExpectedCash}};
  report_dto::OrderFigures(j, r.Orders);
  j["paymentBreakdown"] = report_dto::List(r.PaymentBreakdown);
  j["cashMovements"] = ToJson(r.CashMovements);
  j["expenseSummary"] = ToJson(r.ExpenseSummary);
  return j;
}

// Built key by key because several fields are conditional. An unset shift or invoice and an empty
// name lose their key, while category and description are written even when empty.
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

// An empty byCategory is [] here but null in ShiftExpenseSummary.
Json ToJson(const ShiftExpenseReportResponse& r) {
  return Json{{"businessDate", r.BusinessDate},
              {"staff", report_dto::ListOrNull(r.Staff)},
              {"shiftCount", r.ShiftCount},
              {"totalCount", r.TotalCount},
              {"totalAmount", r.TotalAmount},
              {"cashAmount", r.CashAmount},
              {"creditAmount", r.CreditAmount},
              {"byCategory", report_dto::List(r.ByCategory)},
              {"items", report_dto::List(r.Items)}};
}

Json ToJson(const WeeklySalesDay& d) {
  return Json{{"label", d.Label}, {"date", d.Date}, {"orderCount", d.OrderCount}, {"salesTotal", d.SalesTotal}};
}

Json ToJson(const WeeklyCurrentUserReportResponse& r) {
  Json j{{"startDate", r.StartDate}, {"endDate", r.EndDate}, {"staff", ToJson(r.Staff)}};
  report_dto::OrderFigures(j, r.Orders);
  j["paymentBreakdown"] = report_dto::List(r.PaymentBreakdown);
  // The only list in this report that becomes null when empty; the other two stay [].
  j["orderTypeBreakdown"] = report_dto::ListOrNull(r.OrderTypeBreakdown);
  j["dailySales"] = report_dto::List(r.DailySales);
  return j;
}

// The net figures are copied like the rest; no subtraction of purchases from sales happens here.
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
  // Written only when true, so a missing lowStock means false.
  if (i.LowStock) j["lowStock"] = true;
  return j;
}

Json ToJson(const ProductSalesReportResponse& r) {
  return Json{{"month", r.Month},
              {"totalProducts", r.TotalProducts},
              {"totalQuantity", r.TotalQuantity},
              {"totalSales", r.TotalSales},
              {"items", report_dto::List(r.Items)}};
}

// Gives the shared figures alone, for use as a nested object. Variants and trend points call
// StatsFigures directly instead, which puts the figures on the same level as their id or date.
Json ToJson(const ProductStatsTotals& t) {
  Json j = Json::object();
  report_dto::StatsFigures(j, t);
  return j;
}

Json ToJson(const ProductVariantStats& v) {
  Json j{{"variantId", v.VariantID}, {"variantName", v.VariantName}};
  report_dto::StatsFigures(j, v.Totals);
  return j;
}

Json ToJson(const ProductStatsPoint& p) {
  Json j{{"date", p.Date}};
  report_dto::StatsFigures(j, p.Totals);
  return j;
}

// The product's figures are nested under "totals", while each entry of variants and trend holds
// its own figures flat.
Json ToJson(const ProductStatsResponse& r) {
  return Json{{"productId", r.ProductID},
              {"productName", r.ProductName},
              {"startDate", r.StartDate},
              {"endDate", r.EndDate},
              {"trendInterval", r.TrendInterval},
              {"totals", ToJson(r.Totals)},
              {"variants", report_dto::List(r.Variants)},
              {"trend", report_dto::List(r.Trend)}};
}

Json ToJson(const ReconciliationReportResponse& r) {
  Json j{{"startDate", r.StartDate}, {"endDate", r.EndDate}, {"orderCount", r.OrderCount},
         {"grossSales", r.GrossSales}, {"netSales", r.NetSales}, {"refundAmount", r.RefundAmount},
         {"expensesTotal", r.ExpensesTotal}, {"purchasesTotal", r.PurchasesTotal}, {"cashSales", r.CashSales},
         {"cashRefunds", r.CashRefunds}, {"cashExpenses", r.CashExpenses}, {"cashIn", r.CashIn},
         {"cashOut", r.CashOut}, {"expectedCash", r.ExpectedCash}};
  // An empty breakdown stays [] here.
  j["paymentBreakdown"] = report_dto::List(r.PaymentBreakdown);
  return j;
}

// Used for both the current and the previous period, so the two objects have the same keys and can
// be compared one by one.
Json ToJson(const DashboardSummary& s) {
  return Json{{"orders", s.Orders}, {"grossSales", s.GrossSales}, {"discounts", s.Discounts}, {"refunds", s.Refunds},
              {"netSales", s.NetSales}, {"tax", s.Tax}, {"averageSale", s.AverageSale}};
}

Json ToJson(const DashboardPoint& p) {
  return Json{{"start", FormatRFC3339(p.Start)}, {"netSales", p.NetSales}, {"orders", p.Orders}};
}

Json ToJson(const DashboardBucket& b) {
  Json j{{"key", b.Key}, {"label", b.Label}, {"amount", b.Amount}, {"count", b.Count}};
  // Only the quantity disappears at 0. The count is always written, unlike in ReportAmountBucket.
  if (b.Quantity != 0) j["quantity"] = b.Quantity;
  return j;
}

Json ToJson(const DashboardStaff& s) {
  return Json{{"staffId", s.StaffID}, {"name", s.Name},         {"orders", s.Orders},
              {"netSales", s.NetSales}, {"discounts", s.Discounts}, {"refunds", s.Refunds}};
}

// With no sales rows, series is [] while the four breakdowns are null.
Json ToJson(const SalesDashboard& d) {
  return Json{{"from", FormatRFC3339(d.From)},
              {"to", FormatRFC3339(d.To)},
              {"hourly", d.Hourly},
              {"current", ToJson(d.Current)},
              {"previous", ToJson(d.Previous)},
              {"series", report_dto::List(d.Series)},
              {"byPayment", report_dto::ListOrNull(d.ByPayment)},
              {"topProducts", report_dto::ListOrNull(d.TopProducts)},
              {"topCategories", report_dto::ListOrNull(d.TopCategories)},
              {"byStaff", report_dto::ListOrNull(d.ByStaff)}};
}

// ListOrNull needs this overload to write expensesByCategory below.
Json ToJson(const ProfitLossExpense& e) { return Json{{"category", e.Category}, {"amount", e.Amount}}; }

Json ToJson(const ProfitLoss& p) {
  return Json{{"from", FormatRFC3339(p.From)},
              {"to", FormatRFC3339(p.To)},
              {"revenue", p.Revenue},
              {"costOfGoods", p.CostOfGoods},
              {"grossProfit", p.GrossProfit},
              {"grossMargin", p.GrossMargin},
              {"expenses", p.Expenses},
              {"expensesByCategory", report_dto::ListOrNull(p.ExpensesByCategory)},
              {"netProfit", p.NetProfit},
              {"estimatedCostLines", p.EstimatedCostLines},
              {"missingCostLines", p.MissingCostLines}};
}

// Conditional fields follow two rules: texts are dropped when empty, optional values when unset.
// The category is the exception and is written even when empty.
Json ToJson(const StockReportItem& i) {
  Json j{{"productId", i.ProductID}, {"variantId", i.VariantID}, {"name", i.Name}};
  if (!i.VariantName.empty()) j["variantName"] = i.VariantName;
  j["category"] = i.Category;
  if (!i.Barcode.empty()) j["barcode"] = i.Barcode;
  j["stock"] = i.Stock;
  j["minStockAlert"] = i.MinStockAlert;
  j["costPrice"] = i.CostPrice;
  j["soldInPeriod"] = i.SoldInPeriod;
  j["dailyAverage"] = i.DailyAverage;
  // Tests whether a value is set, not whether it is zero: 0 days left is sent as 0, and only an
  // unknown figure drops the key.
  if (i.DaysLeft) j["daysLeft"] = *i.DaysLeft;
  j["onOrder"] = i.OnOrder;
  j["suggestedReorder"] = i.SuggestedReorder;
  j["status"] = i.Status;
  if (i.LastPurchaseCost) j["lastPurchaseCost"] = *i.LastPurchaseCost;
  if (!i.LastVendor.empty()) j["lastVendor"] = i.LastVendor;
  if (i.LastPurchasedAt) j["lastPurchasedAt"] = FormatRFC3339(*i.LastPurchasedAt);
  return j;
}

// The summary has no overload of its own and is written in place. The JSON library reads a braced
// list as an object only while each entry is a pair that starts with a string; any other entry
// would turn it into an array.
Json ToJson(const StockReport& r) {
  return Json{{"days", r.Days},
              {"coverDays", r.CoverDays},
              {"summary",
               {{"tracked", r.Summary.Tracked},
                {"outOfStock", r.Summary.OutOfStock},
                {"lowStock", r.Summary.LowStock},
                {"needsReorder", r.Summary.NeedsReorder},
                {"stockValue", r.Summary.StockValue}}},
              {"items", report_dto::List(r.Items)}};
}

}  // namespace pos::api::dto
