/*
 * Turns business days or given instants into inclusive bounds, runs the shared report queries over
 * them and assembles the responses. Except for Calendar and Today, each service method works
 * through Read, which finds the active license, leases a reader, opens one read transaction and
 * hands the callback a ReportScope, so the figures of one report come from one state of the
 * database. The calendar is read from the configs inside that transaction, so day bounds follow
 * the opening hours stored at that state. Spans are checked before Read, so a refused one takes no
 * connection.
 */
#include "service/reports/report_service.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <tuple>

#include "config/store.h"
#include "service/reports/report_queries.h"

namespace pos::service {

using namespace api::dto;
using report::Bounds;
using report::ReportScope;

// ---- shared steps ---------------------------------------------------------------------------------------

namespace report_service {

// Builds the calendar from the stored opening and closing times. A missing or empty value keeps
// its default: with only a closing time of 23:00 stored, the day is reckoned from 09:00 to 23:00.
BusinessCalendar CalendarOf(db::Database& db) {
  std::string opening = "09:00", closing = "21:00";
  db.Query("SELECT key, value FROM configs WHERE key IN ('branch_opening_time', 'branch_closing_time')", {},
           [&](const db::Row& r) {
             std::string v = r.Text(1);
             if (v.empty()) return;
             (r.Text(0) == "branch_opening_time" ? opening : closing) = v;
           });
  return BusinessCalendar::FromOpeningHours(opening, closing);
}

// The completed orders of the business days first … last and their stored net, in one pass over
// that share of the report index, which holds the status, the opener and the net beside the
// creation time: no order row is read.
std::pair<int64_t, int64_t> CompletedTotals(ReportScope& s, const CivilDate& first, const CivilDate& last,
                                            const std::optional<std::string>& staffID) {
  const auto figures =
      report::completedOrderTotals(s, {s.calendar.DayStart(first), s.calendar.DayEnd(last)}, staffID);
  return {figures.OrderCount, figures.SalesTotal};
}

// The dereference relies on Invalid not returning when no license is set.
int64_t ActiveLicenseID() {
  auto id = config::GetLicenseID();
  if (!id) Invalid(config::kNoLicenseError);
  return *id;
}

// Ends the read transaction whatever happens inside it.
class ReadTransaction {
 public:
  // The lock is taken before BEGIN and, being a member, is released only after the destructor body
  // has run COMMIT, so no other thread taking this lock can slip a statement into the transaction.
  explicit ReadTransaction(db::Database& db) : db_(db), lock_(db.Lock()) { db_.Exec("BEGIN"); }
  ~ReadTransaction() {
    try {
      // A destructor must not let an exception out, least of all while another one is unwinding
      // from a failed report; that would terminate the process. The report's own error is the one
      // that reaches the caller.
      db_.Exec("COMMIT");
    } catch (...) {
    }
  }

 private:
  db::Database& db_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// Indexed by Weekday(), where Sunday is 0.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace report_service

// Runs fn inside one read transaction and returns its answer by value. The return type is deduced,
// so this definition has to stand above the methods that call it. An exception from fn passes
// through, and the transaction and the lease are still given up.
template <class F>
auto ReportService::Read(F&& fn) {
  const int64_t license = report_service::ActiveLicenseID();
  auto lease = reads_.Take();
  // One report is one read transaction, and reports come back to back: each waits its turn
  // while the write-ahead log starts over, or the log would never find a gap to start over in.
  lease->AwaitLongReadTurn();
  // Declared after the lease, so it is destroyed first: the transaction ends before the connection
  // goes back. The wait for a turn comes before it because an open read is what keeps the log from
  // starting over.
  report_service::ReadTransaction tx(*lease);
  // A plain BEGIN in SQLite takes no snapshot until the first read, which is the calendar's query
  // here; the queries of fn then see that same snapshot.
  ReportScope scope{*lease, license, report_service::CalendarOf(*lease)};
  auto answer = fn(scope);
  // Called before the transaction closes, so a hold here keeps the read open with the answer
  // already made.
  lease->HoldLongReadForTests();
  return answer;
}

// The parameter is empty once moved into db_, so reads_ is built from the member; db_ must
// therefore be declared ahead of reads_ in the class.
ReportService::ReportService(std::shared_ptr<db::Database> db, const TimeSource& clock,
                             std::shared_ptr<db::Database> readConnection)
    : db_(std::move(db)), clock_(clock), reads_(db_, kReportReaders, std::move(readConnection)) {}

// One statement needs no transaction, only the connection's lock, and no license is asked for. A
// report reads the calendar again for itself, so hours changed in between show up there.
BusinessCalendar ReportService::Calendar() {
  auto lease = reads_.Take();
  auto lock = lease->Lock();
  return report_service::CalendarOf(*lease);
}

CivilDate ReportService::Today() { return Calendar().DateOf(clock_.Now()); }

// Makes a label from a stored key: "petty_cash-OUT" becomes "Petty Cash Out". Runs of separators
// count as one space, and a key that is empty or holds only separators becomes "Unknown".
std::string humanizeKey(const std::string& key) {
  std::string text;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII text can be.
  for (char ch : key) text += (ch == '_' || ch == '-') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::istringstream words(text);
  std::string word, out;
  // Extraction skips white space and never yields an empty word, so word[0] exists.
  while (words >> word) {
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out.empty() ? "Unknown" : out;
}

// Refuses a reversed span with the caller's own wording, then one that is too long. Equal days
// pass as a span of one day.
void CheckReportSpan(const CivilDate& first, const CivilDate& last, const char* toBeforeFrom) {
  if (last < first) Invalid(toBeforeFrom);
  // A span from the 1st of a month to the same day a year later is 366 days apart (a
  // leap year holds 366 days of its own); more is refused.
  if (DaysBetween(first, last) > kMaxReportDays) Invalid(kReportSpanTooLong);
}

// ---- sales by day, week and month -----------------------------------------------------------------------

DailySalesReportResponse ReportService::GetDailySalesReport(const CivilDate& day,
                                                            const std::optional<std::string>& staffID) {
  return Read([&](ReportScope& s) {
    Bounds b{s.calendar.DayStart(day), s.calendar.DayEnd(day)};
    DailySalesReportResponse r;
    r.BusinessDate = FormatCivilDate(day);
    r.StaffID = staffID;
    r.Orders = report::loadOrderSummary(s, b, staffID);
    r.PaymentBreakdown = report::loadPaymentBreakdown(s, b, staffID);
    return r;
  });
}

// Month figures plus a row for each seven days counted from the 1st, not for calendar weeks. A
// month of 31 days gives five rows, the last being 29 to 31; a February of 28 days gives four.
MonthlySalesReportResponse ReportService::GetMonthlySalesReport(const CivilDate& month,
                                                                const std::optional<std::string>& staffID) {
  return Read([&](ReportScope& s) {
    const CivilDate first = FirstOfMonth(month);
    const CivilDate last{first.year, first.month, DaysInMonth(first.year, first.month)};
    Bounds whole{s.calendar.DayStart(first), s.calendar.DayEnd(last)};
    MonthlySalesReportResponse r;
    r.Month = FormatCivilMonth(first);
    r.StaffID = staffID;
    r.Orders = report::loadOrderSummary(s, whole, staffID);
    r.PaymentBreakdown = report::loadPaymentBreakdown(s, whole, staffID);
    int n = 1;
    for (CivilDate cursor = first; cursor <= last; ++n) {
      // Six days on makes seven with both ends. From the 29th this would run into the next month,
      // so it is cut to the last day; the cursor then lands on the next 1st and ends the loop.
      CivilDate end = AddDays(cursor, 6);
      if (end > last) end = last;
      auto week = report::loadOrderSummary(s, {s.calendar.DayStart(cursor), s.calendar.DayEnd(end)}, staffID);
      r.WeeklySales.push_back({"Week " + std::to_string(n), FormatCivilDate(cursor), FormatCivilDate(end),
                               week.OrderCount, week.NetSales});
      cursor = AddDays(end, 1);
    }
    return r;
  });
}

// Unlike the monthly report's rows, these are four whatever the month's length, and they sum
// completed orders only.
MonthlyWeeksResponse ReportService::GetMonthlyCompletedWeeks(const CivilDate& month,
                                                              const std::optional<std::string>& staffID) {
  return Read([&](ReportScope& s) {
    const CivilDate first = FirstOfMonth(month);
    const CivilDate last{first.year, first.month, DaysInMonth(first.year, first.month)};
    MonthlyWeeksResponse r;
    r.Month = FormatCivilMonth(first);
    r.StaffID = staffID;
    for (int week = 0; week < 4; ++week) {
      const CivilDate from{first.year, first.month, 1 + 7 * week};
      // The fourth week takes the rest of the month: 22 to 30 in a month of 30 days, nine days in
      // all.
      const CivilDate to = week == 3 ? last : CivilDate{first.year, first.month, 7 + 7 * week};
      WeeklySalesBucket bucket{"Week " + std::to_string(week + 1), FormatCivilDate(from), FormatCivilDate(to), 0, 0};
      // Both halves of the pair are int64_t, so swapping count and total would still compile; the
      // order must match CompletedTotals.
      std::tie(bucket.OrderCount, bucket.SalesTotal) = report_service::CompletedTotals(s, from, to, staffID);
      r.Weeks.push_back(std::move(bucket));
    }
    return r;
  });
}

WeeklyCurrentUserReportResponse ReportService::GetWeeklyCurrentUserReport(const CivilDate& day,
                                                                          const std::string& staffID) {
  // An empty ID is refused up front, since this report is about one person and has no form for the
  // whole shop.
  if (staffID.empty()) Invalid("staff ID is required");
  return Read([&](ReportScope& s) {
    // Steps back to the Monday of the day's week. Wednesday is 3, so (3 + 6) % 7 = 2 days back;
    // Sunday is 0 and goes 6 back, which makes it the last day of its week.
    const CivilDate monday = AddDays(day, -((Weekday(day) + 6) % 7));
    const CivilDate sunday = AddDays(monday, 6);
    Bounds week{s.calendar.DayStart(monday), s.calendar.DayEnd(sunday)};
    const std::optional<std::string> staff = staffID;
    WeeklyCurrentUserReportResponse r;
    r.Orders = report::loadOrderSummary(s, week, staff);
    r.PaymentBreakdown = report::loadPaymentBreakdown(s, week, staff);
    r.OrderTypeBreakdown = report::loadOrderTypeBreakdown(s, week, staff);
    auto people = report::loadReportStaff(s, week, staff);
    // Guards the front() below. Throwing here still ends the read transaction on the way out.
    if (people.empty()) Invalid("staff not found");
    r.Staff = people.front();
    // Always seven rows, Monday to Sunday, whether or not a day has orders or has come yet.
    for (int i = 0; i < 7; ++i) {
      CivilDate d = AddDays(monday, i);
      auto sum = report::loadOrderSummary(s, {s.calendar.DayStart(d), s.calendar.DayEnd(d)}, staff);
      char label[16];
      std::snprintf(label, sizeof label, "%s %02d", report_service::kWeekdays[Weekday(d)], d.day);
      r.DailySales.push_back({label, FormatCivilDate(d), sum.OrderCount, sum.NetSales});
    }
    r.StartDate = FormatCivilDate(monday);
    r.EndDate = FormatCivilDate(sunday);
    return r;
  });
}

// ---- shift, expense and reconciliation ------------------------------------------------------------------

ShiftSalesReportResponse ReportService::GetShiftSalesReport(const CivilDate& day,
                                                            const std::optional<std::string>& staffID,
                                                            bool includeExpenses) {
  return Read([&](ReportScope& s) {
    Bounds b{s.calendar.DayStart(day), s.calendar.DayEnd(day)};
    ShiftSalesReportResponse r;
    r.BusinessDate = FormatCivilDate(day);
    r.Orders = report::loadOrderSummary(s, b, staffID);
    r.PaymentBreakdown = report::loadPaymentBreakdown(s, b, staffID);
    r.Staff = report::loadReportStaff(s, b, staffID);
    auto snapshot = report::loadShiftSnapshot(s, b, staffID);
    r.ShiftCount = snapshot.ShiftCount;
    r.OpeningCash = snapshot.OpeningCash;
    r.ExpectedCash = snapshot.ExpectedCash;
    r.CashMovements = report::loadShiftCashMovementSummary(s, b, staffID);
    // Without expenses the summary stays as the response was constructed, and its query is not
    // run.
    if (includeExpenses) r.ExpenseSummary = report::loadShiftExpenseSummary(s, b, staffID);
    return r;
  });
}

ShiftExpenseReportResponse ReportService::GetShiftExpenseReport(const CivilDate& day,
                                                                const std::optional<std::string>& staffID) {
  return Read([&](ReportScope& s) {
    Bounds b{s.calendar.DayStart(day), s.calendar.DayEnd(day)};
    ShiftExpenseReportResponse r;
    r.BusinessDate = FormatCivilDate(day);
    r.Staff = report::loadReportStaff(s, b, staffID);
    r.ShiftCount = report::loadShiftSnapshot(s, b, staffID).ShiftCount;
    r.Items = report::loadShiftExpenseItems(s, b, staffID);
    // Category to position in ByCategory. Positions are kept rather than pointers because
    // push_back may move the buckets. Categories appear in the order their first item does.
    std::map<std::string, size_t> index;
    for (const auto& item : r.Items) {
      ++r.TotalCount;
      r.TotalAmount = report::Add(r.TotalAmount, item.Amount);
      // Whatever is not "credit" counts as cash, an empty source included, so the cash and credit
      // amounts always add up to the total.
      if (item.PaymentSource == "credit") r.CreditAmount = report::Add(r.CreditAmount, item.Amount);
      else r.CashAmount = report::Add(r.CashAmount, item.Amount);
      // The size before the push is the position a new bucket will get; for a known category
      // emplace changes nothing and returns the old position. Items rent, fuel, rent give
      // positions 0, 1 and 0.
      auto [it, fresh] = index.emplace(item.Category, r.ByCategory.size());
      // The bucket keeps the empty category as its key and only its label reads "Other";
      // humanizeKey alone would say "Unknown". A category stored as "other" gets a bucket of its
      // own.
      if (fresh) r.ByCategory.push_back({item.Category, humanizeKey(item.Category.empty() ? "other" : item.Category), 0, 0});
      auto& bucket = r.ByCategory[it->second];
      bucket.Amount = report::Add(bucket.Amount, item.Amount);
      ++bucket.Count;
    }
    return r;
  });
}

// Works on exact instants rather than business days, so the length limit is measured in hours.
// Covers the whole shop, with no staff filter.
ReconciliationReportResponse ReportService::GetReconciliationReport(Time start, Time end) {
  if (end < start) Invalid("endDate must not be before startDate");
  if (end - start > std::chrono::hours(24 * kMaxReportDays)) Invalid(kReportSpanTooLong);
  return Read([&](ReportScope& s) {
    Bounds b{start, end};
    ReconciliationReportResponse r;
    r.StartDate = FormatRFC3339(start);
    r.EndDate = FormatRFC3339(end);
    auto orders = report::loadOrderSummary(s, b, std::nullopt);
    r.OrderCount = orders.OrderCount;
    r.GrossSales = orders.GrossSales;
    r.NetSales = orders.NetSales;
    r.RefundAmount = orders.RefundAmount;
    r.PaymentBreakdown = report::loadPaymentBreakdown(s, b, std::nullopt);
    r.ExpensesTotal = report::loadExpensesTotal(s, b);
    r.PurchasesTotal = report::loadReceivedPurchases(s, b).Total;
    auto movements = report::loadCashMovementTotals(s, b, std::nullopt, report::MovementJoin::kAllMovements);
    for (const auto& e : r.PaymentBreakdown)
      if (e.PaymentMethod == "cash") {
        // Assigned, not added up, which relies on the breakdown holding one entry per method.
        // Without a cash entry both fields keep their initial values.
        r.CashSales = e.PaymentsTotal;
        r.CashRefunds = e.RefundsTotal;
      }
    // Cash sales are the payments' amounts, which leave out the change handed back from the
    // tender, and cash refunds hold the voided payments too. The drawer's movements carry both
    // once more: a sale books the whole tender in and its change out, a voided payment its
    // tender out and its change in. Those parts leave cash out and cash in, or they would come
    // off the drawer twice. The change of the sales is what their movements took in above the
    // payments (a sale booked net, as an imported one is, has none), and never more than the
    // change the drawers booked out; the voids' parts go by their purpose. Every other
    // movement stays, cash handed back after an edit lowered a paid total among them: no
    // payment's amount leaves that out.
    const int64_t saleChange =
        std::clamp<int64_t>(report::Sub(report::loadCashSalesTaken(s, b), r.CashSales), 0, movements.ChangeGiven);
    r.CashIn = report::Sub(movements.CashIn, movements.VoidTakenBack);
    r.CashOut = report::Sub(report::Sub(movements.CashOut, movements.VoidGivenBack), saleChange);
    r.CashExpenses = movements.Expenses;
    // A sale of 80 paid with 100 has a payment of 80, a taking of 100 and 20 booked out as change.
    // The sale change is then 100 - 80 = 20, cash out falls from 20 to 0, and the sale adds 80
    // here. No opening cash is added, and the result may be negative.
    r.ExpectedCash = report::Sub(report::Add(r.CashSales, r.CashIn),
                                 report::Add(report::Add(r.CashRefunds, r.CashExpenses), r.CashOut));
    return r;
  });
}

// ---- VAT and product sales ------------------------------------------------------------------------------

VATReportResponse ReportService::GetVATReport(Time start, Time end) {
  if (end < start) Invalid("endDate must not be before startDate");
  if (end - start > std::chrono::hours(24 * kMaxReportDays)) Invalid(kReportSpanTooLong);
  return Read([&](ReportScope& s) { return report::vatOver(s, {start, end}); });
}

VATReportResponse ReportService::GetVATReportForMonth(const CivilDate& month) {
  return Read([&](ReportScope& s) {
    const CivilDate first = FirstOfMonth(month);
    // Bounds are inclusive, so the month ends one nanosecond before the first business day of the
    // next month starts.
    return report::vatOver(s, {s.calendar.DayStart(first), s.calendar.DayStart(AddMonths(first, 1)) -
                                                             std::chrono::nanoseconds(1)});
  });
}

ProductSalesReportResponse ReportService::GetProductSalesReport(const CivilDate& month) {
  return Read([&](ReportScope& s) {
    const CivilDate first = FirstOfMonth(month);
    // Passes the next month's first instant itself, with no nanosecond taken off as the VAT report
    // does for its inclusive bound.
    return report::productSales(s, first, s.calendar.DayStart(first), s.calendar.DayStart(AddMonths(first, 1)));
  });
}

// ---- dashboard, profit and loss, stock, product statistics ----------------------------------------------

SalesDashboard ReportService::GetSalesDashboard(const CivilDate& first, const CivilDate& last) {
  CheckReportSpan(first, last, "to must be on or after from");
  return Read([&](ReportScope& s) { return report::salesDashboard(s, first, last); });
}

ProfitLoss ReportService::GetProfitLoss(const CivilDate& first, const CivilDate& last) {
  CheckReportSpan(first, last, "to must be on or after from");
  return Read([&](ReportScope& s) { return report::profitLoss(s, first, last); });
}

StockReport ReportService::GetStockReport(int days, int coverDays) {
  // Read before waiting for a connection and a turn, so a long wait does not move the moment the
  // stock is reckoned from.
  const Time now = clock_.Now();
  return Read([&](ReportScope& s) { return report::stockReport(s, days, coverDays, now); });
}

// Makes the three reports in a single transaction, so sales, profit and stock agree with each
// other even while orders are being written.
ReportService::AnalyticsReports ReportService::GetAnalyticsReports(
    const CivilDate& first, const CivilDate& last, int stockDays, int coverDays,
    const std::function<void(const std::string&, const std::string&)>& checkSettings) {
  CheckReportSpan(first, last, "to must be on or after from");
  const Time now = clock_.Now();
  return Read([&](ReportScope& s) {
    std::string currency, multiplier;
    s.db.Query("SELECT key, value FROM configs WHERE key IN ('branch_currency', 'currency_multiplier')", {},
               [&](const db::Row& r) { (r.Text(0) == "branch_currency" ? currency : multiplier) = r.Text(1); });
    // Runs before the costly reports, so a check that throws saves their work. A setting that is
    // not stored arrives as an empty string. The read transaction is open meanwhile, so the check
    // should be brief.
    checkSettings(currency, multiplier);
    AnalyticsReports out;
    out.sales = report::salesDashboard(s, first, last);
    out.profitLoss = report::profitLoss(s, first, last);
    out.stock = report::stockReport(s, stockDays, coverDays, now);
    return out;
  });
}

ProductStatsResponse ReportService::GetProductStats(const std::string& productID, const std::optional<CivilDate>& first,
                                                    const CivilDate& last) {
  // Without a first day there is no span to measure, so neither the order nor the length is
  // checked.
  if (first) CheckReportSpan(*first, last, "invalid to date");
  return Read([&](ReportScope& s) { return report::productStats(s, productID, first, last); });
}

CompletedDaysResponse ReportService::GetCompletedDays(const CivilDate& first, const CivilDate& last,
                                                     const std::optional<std::string>& staffID) {
  CheckReportSpan(first, last, "to must be on or after from");
  return Read([&](ReportScope& s) {
    CompletedDaysResponse r;
    r.From = FormatCivilDate(first);
    r.To = FormatCivilDate(last);
    r.StaffID = staffID;
    CivilDate day = first;
    // The totals come one per day, in order and with empty days included, so the date is simply
    // counted along; a skipped day would put later figures under wrong dates.
    for (const auto& figures : report::completedDayTotals(s, first, last, staffID)) {
      r.Days.push_back({FormatCivilDate(day), figures.OrderCount, figures.SalesTotal});
      day = AddDays(day, 1);
    }
    return r;
  });
}

}  // namespace pos::service
