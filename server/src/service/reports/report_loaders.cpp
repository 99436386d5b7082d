#include <algorithm>
#include <map>
#include <regex>
#include <unordered_map>

#include "db/cash_sale_hours.h"
#include "db/stock_change_days.h"
#include "db/upgrade_steps.h"
#include "model/shift.h"
#include "service/catalog/inventory_service.h"
#include "service/reports/report_queries.h"
#include "service/reports/report_service.h"
#include "util/strings.h"

namespace pos::service::report {

using namespace api::dto;

const std::string& SetAsideOrdersOfO() {
  static const std::string text =
      std::regex_replace(db::kVATAsideOrders, std::regex("\\b(deleted_at|status|payment_status)\\b"), "o.$1");
  return text;
}

namespace report_loaders {

db::Params SpanParams(const ReportScope& s, const Bounds& b) { return {s.license, b.from, b.to}; }

// Takings of a method as the payment breakdown sums them.
struct Takings {
  int64_t paid = 0, givenBack = 0;
};
// Method keys in the order of a grouping by method: no method first, then by the bytes.
using TakingsByMethod = std::map<std::pair<bool, std::string>, Takings>;

// The takings by method of the payments paid in a span whose order the staff member opened,
// as the breakdown's statement over the payments and their orders gives them. Nearly every
// payment of a span is of an order made in it: those orders' openers come from one range of
// the orders' report index, and only the payments of other orders (made before the span,
// removed, or gone) look their order up one by one, instead of every payment looking up its
// order among all the shop's orders. False when a value is not as the server writes it (a
// method, kind or status that is not text, an amount that is not a whole number, a sum past
// 64 bits): the statement then sums the payments.
bool StaffTakings(ReportScope& s, const Bounds& b, const std::string& staff, TakingsByMethod& out) {
  try {
    std::unordered_map<std::string, bool> ofStaff;  // order id -> opened by the staff member
    bool exact = true;
    s.db.Query(
        "SELECT o.id, o.opened_by_user_id FROM orders o INDEXED BY idx_orders_report_cover WHERE o.license_id = ? "
        "AND o.created_at >= ? AND o.created_at <= ? AND o.deleted_at IS NULL",
        SpanParams(s, b), [&](const db::Row& r) {
          if (r.Type(0) != SQLITE_TEXT || (r.Type(1) != SQLITE_TEXT && r.Type(1) != SQLITE_NULL)) exact = false;
          else ofStaff.emplace(r.Text(0), r.Type(1) == SQLITE_TEXT && r.TextView(1) == staff);
        });
    if (!exact) return false;
    std::string order;
    s.db.Query(
        "SELECT p.order_id, p.payment_method, p.kind, p.status, p.amount FROM payments p INDEXED BY idx_payments_report "
        "WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ?",
        SpanParams(s, b), [&](const db::Row& r) {
          if (!exact || r.Type(0) == SQLITE_NULL) return;
          for (int i = 0; i < 4; ++i)
            if (r.Type(i) != SQLITE_TEXT && r.Type(i) != SQLITE_NULL) exact = false;
          if (r.Type(4) != SQLITE_INTEGER && r.Type(4) != SQLITE_NULL) exact = false;
          if (!exact) return;
          order.assign(r.TextView(0));
          auto it = ofStaff.find(order);
          if (it == ofStaff.end()) {
            bool mine = false;
            s.db.QueryRow("SELECT opened_by_user_id FROM orders WHERE id = ?", {order}, [&](const db::Row& o) {
              if (o.Type(0) != SQLITE_TEXT && o.Type(0) != SQLITE_NULL) exact = false;
              mine = o.Type(0) == SQLITE_TEXT && o.TextView(0) == staff;
            });
            it = ofStaff.emplace(order, mine).first;
          }
          if (!exact || !it->second) return;
          Takings& t = out[{r.Type(1) == SQLITE_TEXT, r.Text(1)}];
          const bool kindNull = r.Type(2) == SQLITE_NULL, statusNull = r.Type(3) == SQLITE_NULL;
          const std::string_view kind = r.TextView(2), status = r.TextView(3);
          const int64_t amount = r.Int(4);
          if (!kindNull && !statusNull && kind == "payment" && status == "completed" &&
              __builtin_add_overflow(t.paid, amount, &t.paid))
            exact = false;
          const bool back = (!kindNull && (kind == "refund" || kind == "void")) ||
                            (!statusNull && (status == "refunded" || status == "voided"));
          if (back && __builtin_add_overflow(t.givenBack, amount, &t.givenBack)) exact = false;
        });
    return exact;
  } catch (const std::exception&) {
    return false;  // a file without the report indexes: the statement reads the payments its own way
  }
}

}  // namespace report_loaders

ReportOrderSummary loadOrderSummary(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff) {
  if (auto t = countedTotals(s, b, staff && !staff->empty() ? staff : std::nullopt)) {
    return {t->Orders, t->Grand, t->Net, t->Tax, t->Discounts, t->Rounding, t->Refunds};
  }
  std::string sql = std::string(
                        "SELECT COUNT(*), SUM(o.grand_total), SUM(") +
                    kOrderNet +
                    "), SUM(o.tax_amount), SUM(o.discount_amount), SUM(o.rounding_amount), SUM(o.refunded_amount) "
                    "FROM orders o WHERE " +
                    kCountedOrders;
  auto params = report_loaders::SpanParams(s, b);
  if (staff && !staff->empty()) {
    sql += " AND o.opened_by_user_id = ?";
    params.emplace_back(*staff);
  }
  ReportOrderSummary r;
  s.db.QueryRow(sql, params, [&](const db::Row& row) {
    r.OrderCount = row.Int(0);
    r.GrossSales = row.Int(1);
    r.NetSales = row.Int(2);
    r.TaxAmount = row.Int(3);
    r.DiscountAmount = row.Int(4);
    r.RoundingAmount = row.Int(5);
    r.RefundAmount = row.Int(6);
  });
  return r;
}

std::vector<PaymentBreakdownEntry> loadPaymentBreakdown(ReportScope& s, const Bounds& b,
                                                        const std::optional<std::string>& staff) {
  const bool filtered = staff && !staff->empty();
  std::vector<PaymentBreakdownEntry> out;
  // The shop's takings by method from the hourly payment totals, else from the payments.
  if (!filtered) {
    if (auto methods = paymentTotalsByMethod(s, b)) {
      for (const auto& [method, t] : *methods) out.push_back({method, t.Paid, t.GivenBack, Sub(t.Paid, t.GivenBack)});
      return out;
    }
  }
  if (filtered) {
    report_loaders::TakingsByMethod takings;
    if (report_loaders::StaffTakings(s, b, *staff, takings)) {
      for (const auto& [method, t] : takings) out.push_back({method.second, t.paid, t.givenBack, Sub(t.paid, t.givenBack)});
      return out;
    }
  }
  std::string sql =
      "SELECT p.payment_method, "
      "SUM(CASE WHEN p.kind = 'payment' AND p.status = 'completed' THEN p.amount ELSE 0 END), "
      "SUM(CASE WHEN p.kind IN ('refund', 'void') OR p.status IN ('refunded', 'voided') THEN p.amount ELSE 0 END) "
      "FROM payments p ";
  if (filtered) sql += "JOIN orders o ON o.id = p.order_id ";
  sql += "WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ? ";
  auto params = report_loaders::SpanParams(s, b);
  if (filtered) {
    sql += "AND o.opened_by_user_id = ? ";
    params.emplace_back(*staff);
  }
  sql += "GROUP BY p.payment_method";
  s.db.Query(sql, params, [&](const db::Row& r) {
    PaymentBreakdownEntry e{r.Text(0), r.Int(1), r.Int(2), 0};
    e.NetTotal = Sub(e.PaymentsTotal, e.RefundsTotal);
    out.push_back(std::move(e));
  });
  return out;
}

std::vector<ReportAmountBucket> loadOrderTypeBreakdown(ReportScope& s, const Bounds& b,
                                                       const std::optional<std::string>& staff) {
  std::string sql = std::string("SELECT o.order_type, SUM(") + kOrderNet + "), COUNT(*) FROM orders o WHERE " +
                    kCountedOrders;
  auto params = report_loaders::SpanParams(s, b);
  if (staff && !staff->empty()) {
    sql += " AND o.opened_by_user_id = ?";
    params.emplace_back(*staff);
  }
  sql += " GROUP BY o.order_type ORDER BY 2 DESC";
  std::vector<ReportAmountBucket> out;
  s.db.Query(sql, params, [&](const db::Row& r) {
    std::string type = r.Text(0);
    std::string label = type == "pickup"    ? "Pickup"
                        : type == "in_shop" ? "In Shop"
                        : type == "delivery" ? "Delivery"
                                             : humanizeKey(type);
    out.push_back({type, label, r.Int(1), r.Int(2)});
  });
  return out;
}

std::vector<ReportStaffSummary> loadReportStaff(ReportScope& s, const Bounds& b,
                                                const std::optional<std::string>& staff) {
  const bool filtered = staff && !staff->empty();
  std::string sql =
      "SELECT DISTINCT st.id, st.name, st.role FROM shifts sh "
      "JOIN staffs st ON st.id = sh.staff_id AND st.license_id = sh.license_id "
      "WHERE sh.license_id = ? AND sh.opened_at >= ? AND sh.opened_at <= ?";
  auto params = report_loaders::SpanParams(s, b);
  if (filtered) {
    sql += " AND sh.staff_id = ?";
    params.emplace_back(*staff);
  }
  sql += " ORDER BY st.name";
  std::vector<ReportStaffSummary> out;
  s.db.Query(sql, params, [&](const db::Row& r) { out.push_back({r.Text(0), r.Text(1), r.Text(2)}); });
  if (out.empty() && filtered) {
    s.db.QueryRow("SELECT id, name, role FROM staffs WHERE license_id = ? AND id = ? AND deleted_at IS NULL",
                  {s.license, *staff}, [&](const db::Row& r) { out.push_back({r.Text(0), r.Text(1), r.Text(2)}); });
  }
  return out;
}

ShiftSnapshot loadShiftSnapshot(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff) {
  std::string sql =
      "SELECT COUNT(*), SUM(opening_cash), SUM(expected_cash) FROM shifts "
      "WHERE license_id = ? AND opened_at >= ? AND opened_at <= ?";
  auto params = report_loaders::SpanParams(s, b);
  if (staff && !staff->empty()) {
    sql += " AND staff_id = ?";
    params.emplace_back(*staff);
  }
  ShiftSnapshot r;
  s.db.QueryRow(sql, params, [&](const db::Row& row) {
    r.ShiftCount = row.Int(0);
    r.OpeningCash = row.Int(1);
    r.ExpectedCash = row.Int(2);
  });
  return r;
}

ShiftCashMovementSummary loadCashMovementTotals(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff,
                                                MovementJoin join) {
  // Each type is one range of the movements' report index, which holds the amount, the
  // purpose and the shift beside the time: the drawer's own movements are a handful a day
  // beside the cash sales, so a year of them is read without passing over the sales. The rows
  // are summed here, not grouped, so nothing is sorted.
  const bool everyType = join == MovementJoin::kOfStaffShifts;
  std::string sql =
      "SELECT cm.type, COALESCE(cm.purpose, ''), cm.amount FROM cash_movements cm INDEXED BY idx_cash_movements_report ";
  // The span's movements first, each finding its shift by key: a staff member's shifts of all
  // time, each with its movements, grow with every day the shop trades.
  if (join == MovementJoin::kOfStaffShifts) sql += "CROSS JOIN shifts sh ON sh.id = cm.shift_id ";
  sql += everyType ? "WHERE cm.license_id = ? AND cm.type IN ('cash_in', 'cash_out', 'sale', 'refund', 'expense') "
                   : "WHERE cm.license_id = ? AND cm.type IN ('cash_in', 'cash_out', 'expense') ";
  sql += "AND cm.created_at >= ? AND cm.created_at <= ?";
  auto params = report_loaders::SpanParams(s, b);
  if (join == MovementJoin::kOfStaffShifts && staff && !staff->empty()) {
    sql += " AND sh.staff_id = ?";
    params.emplace_back(*staff);
  }
  ShiftCashMovementSummary r;
  s.db.Query(sql, params, [&](const db::Row& row) {
    const std::string_view type = row.TextView(0);
    const std::string_view purpose = row.TextView(1);
    const bool change = purpose == model::kCashPurposeOrderChange;
    const bool voided = purpose == model::kCashPurposePaymentVoid;
    const int64_t amount = row.Int(2);
    if (type == "cash_in") {
      r.CashIn = SaturatingAdd(r.CashIn, amount);
      if (change) r.ChangeReturned = SaturatingAdd(r.ChangeReturned, amount);
      if (voided) r.VoidTakenBack = SaturatingAdd(r.VoidTakenBack, amount);
    } else if (type == "cash_out") {
      r.CashOut = SaturatingAdd(r.CashOut, amount);
      if (change) r.ChangeGiven = SaturatingAdd(r.ChangeGiven, amount);
      if (voided) r.VoidGivenBack = SaturatingAdd(r.VoidGivenBack, amount);
    } else if (type == "sale") {
      r.Sales = SaturatingAdd(r.Sales, amount);
    } else if (type == "refund") {
      r.Refunds = SaturatingAdd(r.Refunds, amount);
    } else if (type == "expense") {
      r.Expenses = SaturatingAdd(r.Expenses, amount);
    }
  });
  return r;
}

ShiftExpenseSummary loadShiftExpenseSummary(ReportScope& s, const Bounds& b, const std::optional<std::string>& staff) {
  std::string where = "WHERE license_id = ? AND expense_date >= ? AND expense_date <= ?";
  auto params = report_loaders::SpanParams(s, b);
  if (staff && !staff->empty()) {
    where += " AND paid_by = ?";
    params.emplace_back(*staff);
  }
  ShiftExpenseSummary r;
  r.Available = true;
  s.db.QueryRow("SELECT COUNT(*), SUM(amount), SUM(CASE WHEN payment_source = 'cash' THEN amount ELSE 0 END), "
                "SUM(CASE WHEN payment_source = 'credit' THEN amount ELSE 0 END) FROM expenses " +
                    where,
                params, [&](const db::Row& row) {
                  r.TotalCount = row.Int(0);
                  r.TotalAmount = row.Int(1);
                  r.CashAmount = row.Int(2);
                  r.CreditAmount = row.Int(3);
                });
  s.db.Query("SELECT category, SUM(amount), COUNT(*) FROM expenses " + where + " GROUP BY category ORDER BY 2 DESC",
             params, [&](const db::Row& row) { r.ByCategory.push_back({row.Text(0), row.Text(0), row.Int(1), row.Int(2)}); });
  return r;
}

std::vector<ShiftExpenseReportItem> loadShiftExpenseItems(ReportScope& s, const Bounds& b,
                                                          const std::optional<std::string>& staff) {
  std::string sql =
      "SELECT e.id, e.shift_id, e.category, e.description, e.amount, e.payment_source, e.expense_date, "
      "e.invoice_ref, COALESCE(payer.name, ''), COALESCE(owner.name, '') FROM expenses e "
      "JOIN shifts sh ON sh.id = e.shift_id AND sh.license_id = e.license_id "
      "LEFT JOIN staffs payer ON payer.id = e.paid_by AND payer.license_id = e.license_id "
      "LEFT JOIN staffs owner ON owner.id = sh.staff_id AND owner.license_id = e.license_id "
      "WHERE e.license_id = ? AND e.expense_date >= ? AND e.expense_date <= ?";
  auto params = report_loaders::SpanParams(s, b);
  if (staff && !staff->empty()) {
    sql += " AND sh.staff_id = ?";
    params.emplace_back(*staff);
  }
  sql += " ORDER BY e.expense_date, e.created_at";
  std::vector<ShiftExpenseReportItem> out;
  s.db.Query(sql, params, [&](const db::Row& r) {
    ShiftExpenseReportItem i;
    i.ID = r.Text(0);
    i.ShiftID = r.OptText(1);
    i.Category = r.Text(2);
    i.Description = r.Text(3);
    i.Amount = r.Int(4);
    i.PaymentSource = r.Text(5);
    // Whole seconds in the local offset, as every other time of the reports.
    i.ExpenseDate = FormatRFC3339(std::chrono::floor<std::chrono::seconds>(r.TimeAt(6)));
    i.InvoiceRef = r.OptText(7);
    i.PaidByName = r.Text(8);
    i.ShiftStaff = r.Text(9);
    out.push_back(std::move(i));
  });
  return out;
}

int64_t loadExpensesTotal(ReportScope& s, const Bounds& b) {
  return s.db
      .QueryInt(
          "SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE license_id = ? AND expense_date >= ? "
          "AND expense_date <= ?",
          report_loaders::SpanParams(s, b))
      .value_or(0);
}

namespace report_loaders {

// What the sales' movements of [from, to] took in, from one range of the movements' report
// index, when every amount there is a whole number.
std::optional<int64_t> CashSalesTakenFromRows(ReportScope& s, Time from, Time to) {
  std::optional<int64_t> out;
  s.db.QueryRow(
      "SELECT COALESCE(SUM(amount), 0), COALESCE(SUM(typeof(amount) NOT IN ('integer', 'null')), 0) FROM "
      "cash_movements INDEXED BY idx_cash_movements_report WHERE license_id = ? AND type = 'sale' AND created_at >= "
      "? AND created_at <= ?",
      {s.license, from, to}, [&](const db::Row& r) {
        if (r.Type(0) == SQLITE_INTEGER && r.Int(1) == 0) out = r.Int(0);
      });
  return out;
}

// The same over a span from the hourly sums the triggers keep (db/cash_sale_hours.h): the whole
// UTC hours inside the span from their sums, the part-hours at its edges from their movements.
// Nothing when the sums cannot give the movements' own answer (a trigger missing, a movement's
// time in another form, an amount that is not a whole number, a sum past 64 bits).
std::optional<int64_t> CashSalesTakenFromHours(ReportScope& s, const Bounds& b) {
  using namespace std::chrono;
  if (b.to < b.from) return std::nullopt;
  try {
    std::string names;
    for (const auto& t : db::CashSaleHourTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
    if (s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                          ")) = ? AND NOT EXISTS (SELECT 1 FROM cash_sale_hours WHERE license_id = ? AND hour = "
                          "'~' AND movements <> 0)",
                      {static_cast<int64_t>(db::CashSaleHourTriggers().size()), s.license})
            .value_or(0) != 1)
      return std::nullopt;
    const auto oneNs = nanoseconds(1);
    const Time first = ceil<hours>(b.from);       // the first whole hour
    const Time end = floor<hours>(b.to + oneNs);  // after the last whole hour
    if (first >= end) return CashSalesTakenFromRows(s, b.from, b.to);
    int64_t taken = 0;
    bool exact = true;
    auto add = [&](const std::optional<int64_t>& more) {
      if (!more || __builtin_add_overflow(taken, *more, &taken)) exact = false;
    };
    if (b.from < first) add(CashSalesTakenFromRows(s, b.from, first - oneNs));
    auto hourOf = [](Time t) { return FormatDbTime(t).substr(0, 13); };
    s.db.Query("SELECT taken, odd FROM cash_sale_hours WHERE license_id = ? AND hour >= ? AND hour <= ?",
               {s.license, hourOf(first), hourOf(end - hours(1))}, [&](const db::Row& r) {
                 if (r.Type(0) != SQLITE_INTEGER || r.Type(1) != SQLITE_INTEGER || r.Int(1) != 0) exact = false;
                 else add(r.Int(0));
               });
    if (exact && end <= b.to) add(CashSalesTakenFromRows(s, end, b.to));
    if (!exact) return std::nullopt;
    return taken;
  } catch (const std::exception&) {
    return std::nullopt;  // a file without the sums or the index: the movements are summed as ever
  }
}

}  // namespace report_loaders

int64_t loadCashSalesTaken(ReportScope& s, const Bounds& b) {
  if (auto kept = report_loaders::CashSalesTakenFromHours(s, b)) return *kept;
  // One range of the movements' report index, summed inside it.
  return s.db
      .QueryInt(
          "SELECT COALESCE(SUM(amount), 0) FROM cash_movements INDEXED BY idx_cash_movements_report "
          "WHERE license_id = ? AND type = 'sale' AND created_at >= ? AND created_at <= ?",
          report_loaders::SpanParams(s, b))
      .value_or(0);
}

PurchaseTotals loadReceivedPurchases(ReportScope& s, const Bounds& b) {
  PurchaseTotals t;
  s.db.QueryRow(
      "SELECT SUM(subtotal), SUM(tax_amount), SUM(total_amount) FROM purchases WHERE license_id = ? "
      "AND deleted_at IS NULL AND created_at >= ? AND created_at <= ? AND status = 'received'",
      report_loaders::SpanParams(s, b), [&](const db::Row& r) {
        t.Subtotal = r.Int(0);
        t.Tax = r.Int(1);
        t.Total = r.Int(2);
      });
  return t;
}

// ---- VAT ------------------------------------------------------------------------------------------------

namespace report_loaders {

// The payment states whose orders the VAT report counts: an unpaid order is left out, a voided
// one is in (its void record takes it out again).
constexpr const char* kVATPaymentStates = "('paid', 'partially_paid', 'refunded', 'voided')";

// The VAT report's sales from the hourly order totals: the counted orders of the span, less
// those among them whose payment state the VAT report leaves out, plus the voided orders it
// takes in. Those two sets are the few orders of the partial index beside the totals (open
// and unpaid orders, voided ones), read as one range of the span. False when the totals
// cannot give the orders' own answer.
bool VATSalesFromTotals(ReportScope& s, const Bounds& b, int64_t& base, int64_t& vat, int64_t& total) {
  const auto counted = countedTotals(s, b);
  if (!counted) return false;
  int64_t sumBase = counted->SalesBase, sumVat = counted->Tax, sumTotal = counted->Grand;
  bool exact = true;
  s.db.Query(std::string("SELECT o.status, o.payment_status IN ") + kVATPaymentStates +
                 ", o.grand_total, o.tax_amount FROM orders o INDEXED BY idx_orders_set_aside WHERE o.license_id = ? "
                 "AND o.created_at >= ? AND o.created_at <= ? AND " + db::kVATAsideOrders,
             SpanParams(s, b), [&](const db::Row& r) {
               if (!exact) return;
               const std::string status = r.Text(0);
               const bool paid = r.Int(1) == 1;
               int sign = 0;
               if (status == "voided" && paid) sign = 1;                                  // in the report, not counted
               else if (status != "voided" && status != "cancelled" && !paid) sign = -1;  // counted, not in the report
               if (sign == 0) return;
               for (int i = 2; i <= 3; ++i)
                 if (!r.IsNull(i) && r.Type(i) != SQLITE_INTEGER) exact = false;
               if (!exact) return;
               const int64_t grand = r.Int(2), tax = r.Int(3);
               int64_t orderBase = 0;
               const bool withBase = !r.IsNull(2) && !r.IsNull(3);
               if (withBase && __builtin_sub_overflow(grand, tax, &orderBase)) exact = false;
               auto apply = [&](int64_t& into, int64_t v) {
                 if (exact && (sign > 0 ? __builtin_add_overflow(into, v, &into) : __builtin_sub_overflow(into, v, &into)))
                   exact = false;
               };
               apply(sumBase, orderBase);
               apply(sumVat, tax);
               apply(sumTotal, grand);
             });
  if (!exact) return false;
  base = sumBase;
  vat = sumVat;
  total = sumTotal;
  return true;
}

// Units and sales of a product in the products report.
struct Sold {
  int64_t quantity = 0, amount = 0;
};

// The month's completed orders through the report index and each order's lines through the
// lines' covering index, summed here by product: a grouping would sort every line of the month.
void SoldFromLines(ReportScope& s, Time start, Time nextStart, std::unordered_map<std::string, Sold>& sold) {
  s.db.Query(
      "SELECT i.product_id, i.quantity, i.total - COALESCE(i.discount_amount, 0) FROM orders o INDEXED BY "
      "idx_orders_report_cover CROSS JOIN order_items i INDEXED BY idx_order_items_report_figures ON i.order_id = o.id "
      "WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND o.created_at < ? "
      "AND o.status = 'completed' AND +i.license_id = o.license_id",
      {s.license, start, nextStart}, [&](const db::Row& row) {
        Sold& into = sold[row.Text(0)];
        if (!row.IsNull(1)) into.quantity = Add(into.quantity, row.Int(1));
        if (!row.IsNull(2)) into.amount = Add(into.amount, row.Int(2));
      });
}

// The same from the daily line totals, which hold every counted order's lines: less the lines
// of the month's counted orders that are not completed (a few open or refunded ones, found in
// one pass over the report index), when every line of the file is of the account (the totals
// keep a line under its order's account, the report only a line of the account itself; a
// line of another account is found at once through the lines' account index). False when the
// totals cannot say.
bool SoldFromTotals(ReportScope& s, Time start, Time nextStart, std::unordered_map<std::string, Sold>& sold) {
  const bool foreign =
      s.db.QueryInt("SELECT EXISTS (SELECT 1 FROM order_items INDEXED BY idx_order_items_license_id WHERE license_id < "
                    "?1) OR EXISTS (SELECT 1 FROM order_items INDEXED BY idx_order_items_license_id WHERE license_id > "
                    "?1)",
                    {s.license})
          .value_or(1) != 0;
  if (foreign) return false;
  const auto totals = countedLineTotals(s, start, nextStart - std::chrono::nanoseconds(1), false, nullptr);
  if (!totals) return false;
  bool exact = true;
  auto add = [&](const std::string& product, int64_t quantity, int64_t amount) {
    Sold& into = sold[product];
    if (__builtin_add_overflow(into.quantity, quantity, &into.quantity) ||
        __builtin_add_overflow(into.amount, amount, &into.amount))
      exact = false;
  };
  for (const auto& [key, f] : totals->ByVariant) add(key.first, f.Quantity, f.Amount);
  s.db.Query("SELECT i.product_id, COALESCE(i.quantity, 0), COALESCE(i.total - COALESCE(i.discount_amount, 0), 0) "
             "FROM orders o INDEXED BY idx_orders_report_cover CROSS JOIN order_items i INDEXED BY "
             "idx_order_items_report_figures ON i.order_id = o.id WHERE o.license_id = ? AND o.deleted_at IS NULL "
             "AND o.created_at >= ? AND o.created_at < ? AND o.status NOT IN ('completed', 'cancelled', 'voided')",
             {s.license, start, nextStart}, [&](const db::Row& row) {
               if (row.Type(1) != SQLITE_INTEGER || row.Type(2) != SQLITE_INTEGER) exact = false;
               else add(row.Text(0), -row.Int(1), -row.Int(2));
             });
  return exact;
}

// The stock movements of the account from `since` on, summed by stock record: the whole UTC
// months and days after it from their kept sums (db/stock_change_days.h) and the part of its
// first day from the movements themselves. Nothing when the kept sums cannot give the
// movements' own answer (a trigger missing, a movement's time in another form, a quantity
// that is not a whole number, a sum past 64 bits); the caller then sums the movements.
std::optional<std::unordered_map<std::string, int64_t>> StockChangesFromDays(ReportScope& s, Time since) {
  using namespace std::chrono;
  try {
    std::string names;
    for (const auto& t : db::StockChangeDayTriggers()) names += std::string(names.empty() ? "'" : ", '") + t + "'";
    if (s.db.QueryInt("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + names +
                          ")) = ? AND NOT EXISTS (SELECT 1 FROM stock_change_days WHERE license_id = ? AND day = '~' "
                          "AND movements <> 0)",
                      {static_cast<int64_t>(db::StockChangeDayTriggers().size()), s.license})
            .value_or(0) != 1)
      return std::nullopt;
    std::unordered_map<std::string, int64_t> out;
    bool exact = true;
    auto add = [&](const std::string& record, int64_t quantity) {
      int64_t& into = out[record];
      if (__builtin_add_overflow(into, quantity, &into)) exact = false;
    };
    const sys_days firstWholeDay = ceil<days>(since);
    const year_month_day date{firstWholeDay};
    const sys_days firstWholeMonth =
        date.day() == day{1} ? firstWholeDay : sys_days{(date.year() / date.month() + months{1}) / 1};
    s.db.Query("SELECT inventory_id, quantity FROM inventory_movements INDEXED BY "
               "idx_inventory_movements_license_created WHERE license_id = ? AND created_at >= ? AND created_at < ?",
               {s.license, since, Time(firstWholeDay)}, [&](const db::Row& row) {
                 if (!row.IsNull(1)) add(row.Text(0), row.Int(1));
               });
    auto kept = [&](const std::string& from, const std::string& to) {
      s.db.Query("SELECT inventory_id, quantity, odd FROM stock_change_days WHERE license_id = ? AND day >= ? AND "
                 "day < ?",
                 {s.license, from, to}, [&](const db::Row& row) {
                   if (row.Type(1) != SQLITE_INTEGER || row.Type(2) != SQLITE_INTEGER || row.Int(2) != 0) exact = false;
                   else add(row.Text(0), row.Int(1));
                 });
    };
    auto dayOf = [](sys_days d) { return FormatDbTime(Time(d)).substr(0, 10); };
    // The days before the first whole month (a range of days never meets a month's "m" key),
    // then every month from it on, the one in progress and any later included.
    if (firstWholeDay < firstWholeMonth) kept(dayOf(firstWholeDay), dayOf(firstWholeMonth));
    kept("m" + dayOf(firstWholeMonth).substr(0, 7), "m~");
    if (!exact) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace report_loaders

VATReportResponse vatOver(ReportScope& s, const Bounds& b) {
  int64_t base = 0, vat = 0, total = 0;
  if (!report_loaders::VATSalesFromTotals(s, b, base, vat, total))
    s.db.QueryRow(std::string("SELECT SUM(o.grand_total - o.tax_amount), SUM(o.tax_amount), SUM(o.grand_total) FROM "
                              "orders o WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND "
                              "o.created_at <= ? AND o.status <> 'cancelled' AND o.payment_status IN ") +
                      report_loaders::kVATPaymentStates,
                  report_loaders::SpanParams(s, b), [&](const db::Row& r) {
                    base = r.Int(0);
                    vat = r.Int(1);
                    total = r.Int(2);
                  });
  // A refund's base is what it paid back less its tax, as an order's base is its grand
  // total less its tax: a refund's subtotal is already without tax on a tax-exclusive
  // order, so taking the tax off it again would count the tax twice. A void's record
  // carries the order's grand total and tax, so a voided order nets to zero.
  s.db.QueryRow(
      "SELECT SUM(total_amount - tax_amount), SUM(tax_amount), SUM(total_amount) FROM order_refunds "
      "WHERE license_id = ? AND created_at >= ? AND created_at <= ? AND status = 'completed'",
      report_loaders::SpanParams(s, b), [&](const db::Row& r) {
        base = Sub(base, r.Int(0));
        vat = Sub(vat, r.Int(1));
        total = Sub(total, r.Int(2));
      });
  // A refund is taken off only where its order is on the sales side (on whatever day it was
  // made): the refunds of an order whose payments all went back, so that it stands unpaid or
  // was cancelled since, give back sales this report never counted. Those orders are among the
  // few set aside in their own index, each made before its refunds.
  s.db.QueryRow(std::string("SELECT SUM(r.total_amount - r.tax_amount), SUM(r.tax_amount), SUM(r.total_amount) "
                            "FROM orders o INDEXED BY idx_orders_set_aside CROSS JOIN order_refunds r INDEXED BY "
                            "idx_order_refund_order ON r.order_id = o.id WHERE o.license_id = ?1 AND o.created_at <= ?3 "
                            "AND ") +
                    SetAsideOrdersOfO() + " AND (o.status = 'cancelled' OR o.payment_status IS NULL OR " +
                    "o.payment_status NOT IN " + report_loaders::kVATPaymentStates +
                    ") AND +r.license_id = ?1 AND +r.created_at >= ?2 AND +r.created_at <= ?3 AND +r.status = "
                    "'completed'",
                report_loaders::SpanParams(s, b), [&](const db::Row& r) {
                  base = Add(base, r.Int(0));
                  vat = Add(vat, r.Int(1));
                  total = Add(total, r.Int(2));
                });
  auto purchases = loadReceivedPurchases(s, b);
  VATReportResponse v;
  v.SalesAmount = base;
  v.SalesVAT = vat;
  v.SalesTotal = total;
  v.PurchasesAmount = purchases.Subtotal;
  v.PurchasesVAT = purchases.Tax;
  v.PurchasesTotal = purchases.Total;
  v.NetSalesAmount = Sub(base, purchases.Subtotal);
  v.NetVAT = Sub(vat, purchases.Tax);
  v.NetTotal = Sub(total, purchases.Total);
  return v;
}

// ---- product sales of a month ---------------------------------------------------------------------------

bool tracksStock(const std::string& mode, bool ownFlag, bool shopDefault) {
  if (mode == "track") return true;
  if (mode == "ignore") return false;
  if (mode == "inherit") return shopDefault;
  return ownFlag;
}

bool shopTracksByDefault(ReportScope& s) { return configBool(s.db, "inventory_enabled_by_default", false); }

ProductSalesReportResponse productSales(ReportScope& s, const CivilDate& month, Time start, Time nextStart) {
  ProductSalesReportResponse r;
  r.Month = FormatCivilMonth(month);
  struct Product {
    ProductReportItem item;
    bool tracks = false;
  };
  std::vector<Product> products;
  std::unordered_map<std::string, size_t> byID;
  const bool shopDefault = shopTracksByDefault(s);
  s.db.Query("SELECT id, name, COALESCE(inventory_mode, ''), COALESCE(track_inventory, 0) FROM products "
             "WHERE license_id = ? AND deleted_at IS NULL ORDER BY rowid",
             {s.license}, [&](const db::Row& row) {
               Product p;
               p.item.ProductID = row.Text(0);
               p.item.ProductName = row.Text(1);
               p.tracks = tracksStock(row.Text(2), row.Bool(3), shopDefault);
               byID.emplace(p.item.ProductID, products.size());
               products.push_back(std::move(p));
             });
  if (products.empty()) return r;

  std::unordered_map<std::string, report_loaders::Sold> sold;
  if (!report_loaders::SoldFromTotals(s, start, nextStart, sold)) {
    sold.clear();
    report_loaders::SoldFromLines(s, start, nextStart, sold);
  }
  for (const auto& [product, figures] : sold) {
    auto it = byID.find(product);
    if (it == byID.end()) continue;
    products[it->second].item.TotalQuantity = figures.quantity;
    products[it->second].item.SalesTotal = figures.amount;
  }


  // The stock moved since the month began and since the next began, by stock record: from the
  // kept daily sums and the movements of the part-days; else every movement since the month
  // began through the movements' covering index, summed here rather than sorted into groups.
  struct Changes {
    int64_t sinceStart = 0, sinceEnd = 0;
  };
  std::unordered_map<std::string, Changes> changes;
  auto fromStart = report_loaders::StockChangesFromDays(s, start);
  auto fromEnd = fromStart ? report_loaders::StockChangesFromDays(s, nextStart) : std::nullopt;
  if (fromStart && fromEnd) {
    for (const auto& [record, quantity] : *fromStart) changes[record].sinceStart = quantity;
    for (const auto& [record, quantity] : *fromEnd) changes[record].sinceEnd = quantity;
  } else {
    s.db.Query(
        "SELECT inventory_id, quantity, created_at >= ? FROM inventory_movements INDEXED BY "
        "idx_inventory_movements_license_created WHERE license_id = ? AND created_at >= ?",
        {nextStart, s.license, start}, [&](const db::Row& row) {
          if (row.IsNull(1)) return;
          Changes& c = changes[row.Text(0)];
          c.sinceStart = Add(c.sinceStart, row.Int(1));
          if (row.Int(2) == 1) c.sinceEnd = Add(c.sinceEnd, row.Int(1));
        });
  }

  const std::string startText = FormatDbTime(start), nextText = FormatDbTime(nextStart);
  s.db.Query(
      "SELECT v.product_id, inv.id, inv.stock, COALESCE(inv.min_stock_alert, 0), inv.created_at "
      "FROM product_variants v JOIN inventories inv ON inv.variant_id = v.id AND inv.license_id = v.license_id "
      "AND inv.deleted_at IS NULL WHERE v.license_id = ? AND v.deleted_at IS NULL ORDER BY v.rowid",
      {s.license}, [&](const db::Row& row) {
        auto it = byID.find(row.Text(0));
        if (it == byID.end()) return;
        Product& p = products[it->second];
        const Changes c = changes.count(row.Text(1)) ? changes[row.Text(1)] : Changes{};
        const int64_t stock = row.Int(2), minAlert = row.Int(3);
        const std::string created = row.Text(4);
        if (created < startText) p.item.OpeningStock = Add(p.item.OpeningStock, Sub(stock, c.sinceStart));
        if (created < nextText) {
          const int64_t closing = Sub(stock, c.sinceEnd);
          p.item.ClosingStock = Add(p.item.ClosingStock, closing);
          if (p.tracks && minAlert > 0 && minAlert >= closing) p.item.LowStock = true;
        }
      });

  for (auto& p : products) {
    r.TotalQuantity = Add(r.TotalQuantity, p.item.TotalQuantity);
    r.TotalSales = Add(r.TotalSales, p.item.SalesTotal);
    r.Items.push_back(std::move(p.item));
  }
  r.TotalProducts = static_cast<int64_t>(r.Items.size());
  std::stable_sort(r.Items.begin(), r.Items.end(), [](const ProductReportItem& a, const ProductReportItem& b) {
    if (a.TotalQuantity != b.TotalQuantity) return a.TotalQuantity > b.TotalQuantity;
    std::string la = ToLower(a.ProductName), lb = ToLower(b.ProductName);
    if (la != lb) return la < lb;
    return a.ProductID < b.ProductID;
  });
  return r;
}

}  // namespace pos::service::report
