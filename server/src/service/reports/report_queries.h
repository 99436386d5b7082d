#pragma once
// The report service's queries, shared by its report files. Each runs inside the report's
// read transaction on a read-only connection (ReportScope). Bounds are inclusive: a day is
// its first instant to one nanosecond before the next day begins.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/dto/report_dto.h"
#include "db/sqlite.h"
#include "service/reports/report_calendar.h"
#include "util/checked.h"

namespace pos::service::report {

struct ReportScope {
  db::Database& db;
  int64_t license;
  BusinessCalendar calendar;
  std::optional<bool> hourTotals = std::nullopt;  // whether the hourly order totals answer (asked once)
  std::optional<bool> lineDays = std::nullopt;    // whether the daily line totals answer (asked once)
  std::optional<bool> paymentHours = std::nullopt;  // whether the hourly payment totals answer (asked once)
  std::optional<bool> productShares = std::nullopt;  // whether the lines' shares of their orders answer (asked once)
  std::optional<bool> lineReturns = std::nullopt;   // whether the refunded lines' table answers (asked once)
};

struct Bounds {
  Time from;
  Time to;  // inclusive
};

inline int64_t Add(int64_t a, int64_t b) { return CheckedAdd(a, b, "report total is too large"); }
inline int64_t Sub(int64_t a, int64_t b) { return CheckedSub(a, b, "report total is too large"); }
inline int64_t Mul(int64_t a, int64_t b) { return CheckedMul(a, b, "report total is too large"); }

// Orders counted by the sales reports: the account's live orders created in the span that
// are neither cancelled nor voided (open orders count). Alias o; binds license, from, to.
inline constexpr const char* kCountedOrders =
    "o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND o.created_at <= ? "
    "AND o.status NOT IN ('cancelled', 'voided')";
// An order's net amount: its stored net when above 0, otherwise grand total less refunds.
inline constexpr const char* kOrderNet =
    "(CASE WHEN COALESCE(o.net_total_amount, 0) > 0 THEN o.net_total_amount "
    "ELSE o.grand_total - COALESCE(o.refunded_amount, 0) END)";

// The orders set aside in their own index (db::kVATAsideOrders) as a condition on the orders
// aliased o, for a statement that joins them to another table.
const std::string& SetAsideOrdersOfO();

// The counted orders' figures, each summed as the reports sum it over kCountedOrders.
struct OrderTotals {
  int64_t Orders = 0;
  int64_t Gross = 0;      // grand total + discount
  int64_t Discounts = 0;
  int64_t Refunds = 0;    // refunded amount
  int64_t Net = 0;        // kOrderNet
  int64_t Tax = 0;
  int64_t Grand = 0;      // grand total
  int64_t Rounding = 0;
  int64_t SalesBase = 0;  // grand total - tax
};
// From the hourly totals and the orders of the span's part-hours, per staff member who opened
// them (only those with counted orders), optionally of one staff member. Nothing when the
// totals cannot give the orders' own answer; the caller then sums the orders.
std::optional<std::map<std::string, OrderTotals>> countedTotalsByStaff(ReportScope& s, const Bounds& b,
                                                                       const std::optional<std::string>& staff);
std::optional<OrderTotals> countedTotals(ReportScope& s, const Bounds& b,
                                         const std::optional<std::string>& staff = std::nullopt);

// The completed orders of a span (live, status 'completed', optionally opened by one staff
// member): how many, and the sum of their stored net after refunds.
struct CompletedFigures {
  int64_t OrderCount = 0;
  int64_t SalesTotal = 0;
};
CompletedFigures completedOrderTotals(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff);
// The same for each business day of [first, last], in order, days without any included: from
// the kept hourly sums (db/completed_order_hours.h) and the orders of the hours a day's bound
// cuts, or from the orders day by day where the sums cannot give the orders' own answer.
std::vector<CompletedFigures> completedDayTotals(ReportScope& s, const CivilDate& first, const CivilDate& last,
                                                 const std::optional<std::string>& staff);

// The payments paid in a span (all of them, whatever their order), per method, summed as the
// reports sum them: how many, the completed payments' amount and count, and the amount given
// back by refund and void entries and by payments refunded or voided.
struct PaymentMethodTotals {
  int64_t Payments = 0;
  int64_t PaidCount = 0;
  int64_t Paid = 0;
  int64_t GivenBack = 0;
};
// From the hourly payment totals and the payments of the span's part-hours, per method with
// payments in the span. Nothing when the totals cannot give the payments' own answer; the
// caller then sums the payments.
std::optional<std::map<std::string, PaymentMethodTotals>> paymentTotalsByMethod(ReportScope& s, const Bounds& b);

// The lines of the counted orders, summed as the line reports sum them: per product and size
// (variant key "" for a line without a size, "v" + the size's id otherwise), with the distinct
// orders per product and per category.
struct LineFigures {
  int64_t Lines = 0;
  int64_t Quantity = 0;
  int64_t Sold = 0;              // units, a negative quantity counting none
  int64_t Amount = 0;            // total less discount
  int64_t UnitCostTotal = 0;     // stored unit cost x quantity of the lines that carry one
  int64_t UncostedQuantity = 0;  // units of the lines without a stored cost
  int64_t UncostedLines = 0;
};
struct LineTotals {
  std::map<std::pair<std::string, std::string>, LineFigures> ByVariant;  // (product, variant key)
  std::map<std::string, int64_t> ProductOrders, CategoryOrders;
};
// The counted orders' lines created from `from` to `to` (inclusive; with openEnd, from `from`
// on, `to` being now), from the daily line totals and the lines of the part-days. The distinct
// order counts (per product and per category) only when categoryOf (product -> category, ""
// none) is given; a span of only a few days from the rows of the UTC days nearest its bounds
// and the lines between them and its bounds, or from its lines when those are fewer. Nothing
// when the totals cannot give the lines' own answer; the caller then reads the lines.
std::optional<LineTotals> countedLineTotals(ReportScope& s, Time from, Time to, bool openEnd,
                                            const std::unordered_map<std::string, std::string>* categoryOf);

// The greatest name each of `products` was sold under on the counted orders' lines of [from,
// to] (only those with a named line there), from the daily name counts of the whole days and
// the lines of the part-days. Nothing when the totals cannot say, or the span holds only a few
// whole UTC days; the caller then reads the lines.
std::optional<std::map<std::string, std::string>> greatestLineNames(ReportScope& s, Time from, Time to,
                                                                    const std::vector<std::string>& products);

// The counted orders with a line of a product over the UTC days from the day of `from` to the
// day of `to`, from the daily line totals: per whole UTC month among those days (key "m" and
// the month, "m2026-03") and per other day (key "2026-03-09"); periods without any are left
// out. Nothing when the totals cannot say.
struct ProductOrderCounts {
  std::string firstDay, lastDay;      // "YYYY-MM-DD"
  std::string firstMonth, lastMonth;  // "YYYY-MM" of the whole months; empty when none
  std::map<std::string, int64_t> counts;
  // The key a UTC day's orders are counted under; empty for a day outside the days.
  std::string KeyOf(const std::string& day) const;
};
std::optional<ProductOrderCounts> productOrderCounts(ReportScope& s, const std::string& productID, Time from, Time to);
// Whether the lines' shares of their orders' takings (order_product_shares) are kept, so that a
// product's statistics may read them; they step aside with the daily line totals.
bool productSharesUsable(ReportScope& s);

// Whether order_line_returns (db/order_day_lines.h) may stand for the refunds and lines it is
// counted from: its triggers are in place and the daily line totals answer too. Its rows
// still say when a refund's units or time ask for the refunds themselves.
bool lineReturnsUsable(ReportScope& s);

api::dto::ReportOrderSummary loadOrderSummary(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff);
std::vector<api::dto::PaymentBreakdownEntry> loadPaymentBreakdown(ReportScope& s, const Bounds& b,
                                                                  const std::optional<std::string>& staff);
std::vector<api::dto::ReportAmountBucket> loadOrderTypeBreakdown(ReportScope& s, const Bounds& b,
                                                                 const std::optional<std::string>& staff);
std::vector<api::dto::ReportStaffSummary> loadReportStaff(ReportScope& s, const Bounds& b,
                                                          const std::optional<std::string>& staff);

struct ShiftSnapshot {
  int64_t ShiftCount = 0, OpeningCash = 0, ExpectedCash = 0;
};
ShiftSnapshot loadShiftSnapshot(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff);

// The cash movements of a span by type: of the shifts of a staff member (or of every shift),
// every type; or, for the reconciliation, the drawer's own movements of any shift (cash in,
// cash out and expenses; its sales and refunds come from the payments).
enum class MovementJoin { kOfStaffShifts, kAllMovements };
api::dto::ShiftCashMovementSummary loadCashMovementTotals(ReportScope& s, const Bounds& b,
                                                          const std::optional<std::string>& staff, MovementJoin join);
inline api::dto::ShiftCashMovementSummary loadShiftCashMovementSummary(ReportScope& s, const Bounds& b,
                                                                       const std::optional<std::string>& staff) {
  return loadCashMovementTotals(s, b, staff, MovementJoin::kOfStaffShifts);
}
api::dto::ShiftExpenseSummary loadShiftExpenseSummary(ReportScope& s, const Bounds& b,
                                                      const std::optional<std::string>& staff);
std::vector<api::dto::ShiftExpenseReportItem> loadShiftExpenseItems(ReportScope& s, const Bounds& b,
                                                                    const std::optional<std::string>& staff);
int64_t loadExpensesTotal(ReportScope& s, const Bounds& b);
// What the cash sales of a span took into the drawers, by their movements: the tender where
// one was handed over, the change given from it included.
int64_t loadCashSalesTaken(ReportScope& s, const Bounds& b);

struct PurchaseTotals {
  int64_t Subtotal = 0, Tax = 0, Total = 0;
};
// Received, live purchases created in the span.
PurchaseTotals loadReceivedPurchases(ReportScope& s, const Bounds& b);

api::dto::VATReportResponse vatOver(ReportScope& s, const Bounds& b);
api::dto::ProductSalesReportResponse productSales(ReportScope& s, const CivilDate& month, Time start, Time nextStart);
api::dto::SalesDashboard salesDashboard(ReportScope& s, const CivilDate& first, const CivilDate& last);
api::dto::ProfitLoss profitLoss(ReportScope& s, const CivilDate& first, const CivilDate& last);
api::dto::StockReport stockReport(ReportScope& s, int days, int coverDays, Time now);
api::dto::ProductStatsResponse productStats(ReportScope& s, const std::string& productID,
                                            const std::optional<CivilDate>& first, const CivilDate& last);

// Whether a product keeps stock, from its stored mode and flag and the shop's default.
bool tracksStock(const std::string& mode, bool ownFlag, bool shopDefault);
bool shopTracksByDefault(ReportScope& s);

}  // namespace pos::service::report
