#pragma once
// The report service: every report of the server, read from the shop's orders, payments,
// refunds, shifts, cash movements, expenses, purchases and catalogue.
//
// Contract:
// - Every report first requires a configured account ("system is not activated") and
//   scopes every query to it.
// - Money is integer minor units, summed in SQL over integer columns; SQLite refuses a
//   sum past 64 bits rather than wrapping it.
// - Days, weeks and months are the shop's business days (BusinessCalendar): when the shop
//   closes after midnight, its day runs from one closing time to the next.
// - Reports read on connections of their own that can only read, each report inside one
//   read transaction: its figures come from one committed state, and a long report never
//   holds the connection or the lock that a sale is waiting for.
// - Spans are bounded: at most 366 business days ("choose a range of a year or less").
// - Refusals are KindError (kInvalidInput, kNotFound); storage errors propagate as they are.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/dto/report_dto.h"
#include "db/read_connections.h"
#include "db/sqlite.h"
#include "service/reports/report_calendar.h"
#include "util/clock.h"

namespace pos::service {

// The longest span a report covers, in business days.
inline constexpr long kMaxReportDays = 366;
inline constexpr const char* kReportSpanTooLong = "choose a range of a year or less";

// The reports read through a pool of read-only connections.
using ReportConnections = db::ReadConnections;
// Reports run at most four at once, each on a reader with a page cache of its own: a year
// report walks index ranges that fill its cache, so every report beside it costs that cache
// in memory (and a share of the same few cores). The rest wait their turn; sales never wait
// for them, as they write through a connection of their own. Idle readers keep 32 MiB of
// cache in all: the reports of a day (a few megabytes each) or one year report, read again
// from memory by the next report.
inline constexpr ReportConnections::Limits kReportReaders{4, 32768, 32768};

class ReportService {
 public:
  explicit ReportService(std::shared_ptr<db::Database> db, const TimeSource& clock = SystemTime(),
                         std::shared_ptr<db::Database> readConnection = nullptr);

  // The shop's business calendar as configured now, and the business day of now.
  BusinessCalendar Calendar();
  CivilDate Today();

  // Sales by day, month and the staff member's Monday-to-Sunday week.
  api::dto::DailySalesReportResponse GetDailySalesReport(const CivilDate& day, const std::optional<std::string>& staffID);
  api::dto::MonthlySalesReportResponse GetMonthlySalesReport(const CivilDate& month,
                                                             const std::optional<std::string>& staffID);
  api::dto::WeeklyCurrentUserReportResponse GetWeeklyCurrentUserReport(const CivilDate& day, const std::string& staffID);
  // The completed orders of one month in its four weeks (days 1-7, 8-14, 15-21 and 22 to the
  // month's end, by business day of creation), each order at its stored net after refunds:
  // what a terminal's local monthly comparison sums, without sending it the orders.
  api::dto::MonthlyWeeksResponse GetMonthlyCompletedWeeks(const CivilDate& month,
                                                          const std::optional<std::string>& staffID);
  // The completed orders of each business day of [first, last] (at most kMaxReportDays), each
  // at its stored net after refunds, scoped to the staff member who opened them when given:
  // what a terminal's daily chart and its order list's length need, without the orders.
  api::dto::CompletedDaysResponse GetCompletedDays(const CivilDate& first, const CivilDate& last,
                                                   const std::optional<std::string>& staffID);

  // Shift, expense and reconciliation reports.
  api::dto::ShiftSalesReportResponse GetShiftSalesReport(const CivilDate& day, const std::optional<std::string>& staffID,
                                                         bool includeExpenses);
  api::dto::ShiftExpenseReportResponse GetShiftExpenseReport(const CivilDate& day,
                                                             const std::optional<std::string>& staffID);
  api::dto::ReconciliationReportResponse GetReconciliationReport(Time start, Time end);

  // VAT over a span of instants, or over one business month.
  api::dto::VATReportResponse GetVATReport(Time start, Time end);
  api::dto::VATReportResponse GetVATReportForMonth(const CivilDate& month);
  api::dto::ProductSalesReportResponse GetProductSalesReport(const CivilDate& month);

  // The dashboard and profit and loss over whole business days [first, last].
  api::dto::SalesDashboard GetSalesDashboard(const CivilDate& first, const CivilDate& last);
  api::dto::ProfitLoss GetProfitLoss(const CivilDate& first, const CivilDate& last);

  // Stock and reorder suggestions; sales over the last `days` days to now.
  api::dto::StockReport GetStockReport(int days, int coverDays);

  // The three reports of an analytics snapshot, with the shop's currency settings, read
  // from one committed state. checkSettings sees the stored branch_currency and
  // currency_multiplier texts (empty when absent) before any report runs, and may refuse.
  struct AnalyticsReports {
    api::dto::SalesDashboard sales;
    api::dto::ProfitLoss profitLoss;
    api::dto::StockReport stock;
  };
  AnalyticsReports GetAnalyticsReports(
      const CivilDate& first, const CivilDate& last, int stockDays, int coverDays,
      const std::function<void(const std::string& currency, const std::string& multiplier)>& checkSettings);

  // One product over business days [first, last] (first absent: from the first sale, at
  // most kMaxReportDays back from last).
  api::dto::ProductStatsResponse GetProductStats(const std::string& productID, const std::optional<CivilDate>& first,
                                                 const CivilDate& last);

  // The readers the reports run on (tests watch their bound).
  ReportConnections& readers() { return reads_; }

 private:
  template <class F>
  auto Read(F&& fn);

  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
  ReportConnections reads_;
};

// Display label of a stored key: third_party -> Third Party, "" -> Unknown.
std::string humanizeKey(const std::string& key);

// Refuses a span of more than kMaxReportDays business days, or one that ends before it
// starts (toBeforeFrom: the message for that case).
void CheckReportSpan(const CivilDate& first, const CivilDate& last, const char* toBeforeFrom);

}  // namespace pos::service
