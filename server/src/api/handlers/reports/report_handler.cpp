/*
 * Serves the report routes by turning query text into dates, ranges and a staff scope, then asking
 * the report service for the figures. Each handler passes a lambda to Answer, which runs it and
 * converts the result to JSON. The helpers in report_handler throw on bad input, so a lambda reads
 * straight through and reaches the service only with parsed values. Calendar defaults come from
 * the service's business date and not from the request.
 */
#include "api/handlers/reports/report_handler.h"

#include "api/dto/expense_dto.h"
#include "api/dto/report_dto.h"
#include "api/handlers/time_field.h"
#include "api/response/envelope.h"
#include "model/staff.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::handlers {

using service::CivilDate;

namespace report_handler {

// Runs one report and answers it with 200 and its JSON; a refusal or a fault goes to the
// one error mapping through the route binding.
template <class F>
void Answer(http::Ctx& c, F&& report) {
  // The report is run and converted before JSON is called, so an exception from either leaves no
  // answer begun. The type the lambda returns picks the ToJson overload.
  response::JSON(c, 200, dto::ToJson(report()));
}

// The query's calendar date (YYYY-MM-DD), or today's business date when absent.
CivilDate DateQuery(http::Ctx& c, service::ReportService& reports, const std::string& key = "date") {
  const std::string text = c.Query(key);
  if (text.empty()) return reports.Today();
  auto d = service::ParseCivilDate(text);
  // Invalid has to leave by throwing, because the next line dereferences d without another test.
  // The other helpers here rely on the same thing.
  if (!d) Invalid("invalid date");
  return *d;
}

// A month travels as a CivilDate. With no month in the query it is the first day of the current
// business month: on 2025-03-14 that is 2025-03-01.
CivilDate MonthQuery(http::Ctx& c, service::ReportService& reports) {
  const std::string text = c.Query("month");
  if (text.empty()) return service::FirstOfMonth(reports.Today());
  auto d = service::ParseCivilMonth(text);
  if (!d) Invalid("invalid month");
  return *d;
}

// Whose figures a report shows: owners and managers choose (staffId, or everyone), every
// other role only ever sees their own.
std::optional<std::string> ScopedStaff(http::Ctx& c) {
  auto staff = c.GetAuthenticatedStaff();
  if (!staff) Invalid("missing authenticated staff");
  if (staff->Role == "owner" || staff->Role == "manager") {
    std::string chosen = c.Query("staffId");
    // nullopt stands for everyone and is returned only inside this branch, so no other role can
    // get an unfiltered scope.
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }
  // The staffId query is not read on this path, so naming a colleague is ignored and not refused.
  return staff->ID;
}

// There is no default range here: each end must parse, with its own message, before the span
// between them is checked. Equal dates are a range of one day.
std::pair<CivilDate, CivilDate> Dates(http::Ctx& c) {
  auto from = service::ParseCivilDate(c.Query("from"));
  if (!from) Invalid("from must be a date (YYYY-MM-DD)");
  auto to = service::ParseCivilDate(c.Query("to"));
  if (!to) Invalid("to must be a date (YYYY-MM-DD)");
  service::CheckReportSpan(*from, *to, "to must be on or after from");
  return {*from, *to};
}

// An integer query; missing or not a number gives def.
int64_t IntQuery(http::Ctx& c, const std::string& key, int64_t def) {
  auto v = ParseInt64(c.Query(key));
  return v ? *v : def;
}

}  // namespace report_handler

// Takes either year and month or an explicit pair of instants, and a valid year and month win when
// both are sent.
void ReportHandler::GetVATReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const int64_t year = report_handler::IntQuery(c, "year", 0), month = report_handler::IntQuery(c, "month", 0);
    // Missing values read as 0 and so fail this test. year=2025&month=3 becomes {2025, 3, 1},
    // while month=13 falls through to startDate and endDate. Testing the 64-bit values first keeps
    // the casts to int from cutting anything off.
    if (year > 0 && year <= 9999 && month >= 1 && month <= 12) {
      CheckDateYear(static_cast<int>(year));
      return reports_->GetVATReportForMonth({static_cast<int>(year), static_cast<int>(month), 1});
    }
    const std::string startText = c.Query("startDate"), endText = c.Query("endDate");
    if (startText.empty() || endText.empty()) Invalid("year/month or startDate/endDate is required");
    // The emptiness check above must stay ahead of this, since an empty text yields no time and
    // both results are dereferenced below.
    auto start = ReadTimeField(startText, "startDate", dto::ParseRFC3339, "invalid startDate");
    auto end = ReadTimeField(endText, "endDate", dto::ParseRFC3339, "invalid endDate");
    return reports_->GetVATReport(*start, *end);
  });
}

void ReportHandler::GetDailySalesReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    // A separate statement fixes the order: a bad date is reported before the staff scope is
    // looked up. As two arguments of one call the order would be unspecified.
    const CivilDate day = report_handler::DateQuery(c, *reports_);
    return reports_->GetDailySalesReport(day, report_handler::ScopedStaff(c));
  });
}

void ReportHandler::GetMonthlySalesReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate month = report_handler::MonthQuery(c, *reports_);
    return reports_->GetMonthlySalesReport(month, report_handler::ScopedStaff(c));
  });
}

void ReportHandler::GetMonthlyWeeks(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate month = report_handler::MonthQuery(c, *reports_);
    return reports_->GetMonthlyCompletedWeeks(month, report_handler::ScopedStaff(c));
  });
}

void ReportHandler::GetCompletedDays(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const auto [from, to] = report_handler::Dates(c);
    return reports_->GetCompletedDays(from, to, report_handler::ScopedStaff(c));
  });
}

void ReportHandler::GetShiftSalesReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate day = report_handler::DateQuery(c, *reports_);
    auto scope = report_handler::ScopedStaff(c);
    // Starts false, so a request without a license still gets its report, only without the expense
    // figures.
    bool includeExpenses = false;
    auto license = c.GetLicenseID();
    auto staff = c.GetAuthenticatedStaff();
    if (license && staff) {
      try {
        // The permission asked about is the caller's own, not that of the staff member chosen
        // through staffId.
        includeExpenses = perms_->HasPermission(*license, staff->ID, "expenses.read");
      } catch (const std::exception&) {
        includeExpenses = false;  // a check that fails leaves the expense figures out
      }
    }
    return reports_->GetShiftSalesReport(day, scope, includeExpenses);
  });
}

void ReportHandler::GetShiftExpenseReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate day = report_handler::DateQuery(c, *reports_);
    return reports_->GetShiftExpenseReport(day, report_handler::ScopedStaff(c));
  });
}

void ReportHandler::GetWeeklyCurrentUserReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate day = report_handler::DateQuery(c, *reports_);
    // Uses the caller's id whatever their role, so staffId has no effect here even for an owner.
    auto staff = c.GetAuthenticatedStaff();
    if (!staff) Refuse(ErrorKind::kUnauthenticated, "missing authenticated staff");
    return reports_->GetWeeklyCurrentUserReport(day, staff->ID);
  });
}

void ReportHandler::GetProductSalesReport(http::Ctx& c) {
  report_handler::Answer(c, [&] { return reports_->GetProductSalesReport(report_handler::MonthQuery(c, *reports_)); });
}

void ReportHandler::GetProductStats(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const CivilDate today = reports_->Today();
    // Going back 29 days makes a window of 30 that includes today: for 30 March it starts on 1
    // March.
    std::optional<CivilDate> first = service::AddDays(today, -29);
    CivilDate last = today;
    if (c.Query("range") == "all") {
      // An empty first means no lower bound, and last stays today. range=all is tested first, so
      // it overrides from and to.
      first.reset();
    } else if (c.HasQuery("from") || c.HasQuery("to")) {
      first = service::ParseCivilDate(c.Query("from"));
      if (!first) Invalid("invalid from date");
      auto to = service::ParseCivilDate(c.Query("to"));
      // Requires from <= to <= today. The same day for both is accepted, and a day in the future
      // is refused.
      if (!to || *to < *first || *to > today) Invalid("invalid to date");
      last = *to;
    }
    return reports_->GetProductStats(c.Param("productID"), first, last);
  });
}

void ReportHandler::GetReconciliationReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    const std::string startText = c.Query("startDate"), endText = c.Query("endDate");
    if (startText.empty() || endText.empty()) Invalid("startDate and endDate are required");
    auto start = ReadTimeField(startText, "startDate", dto::ParseRFC3339,
                               "startDate must be a date and time with a zone offset (RFC 3339)");
    auto end = ReadTimeField(endText, "endDate", dto::ParseRFC3339,
                             "endDate must be a date and time with a zone offset (RFC 3339)");
    return reports_->GetReconciliationReport(*start, *end);
  });
}

void ReportHandler::GetSalesDashboard(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    auto [from, to] = report_handler::Dates(c);
    return reports_->GetSalesDashboard(from, to);
  });
}

void ReportHandler::GetProfitLoss(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    auto [from, to] = report_handler::Dates(c);
    return reports_->GetProfitLoss(from, to);
  });
}

void ReportHandler::GetStockReport(http::Ctx& c) {
  report_handler::Answer(c, [&] {
    // Text that is not a number falls back to the default, but a number out of range is refused:
    // days=abc gives 30, days=5 is an error.
    const int64_t days = report_handler::IntQuery(c, "days", 30), cover = report_handler::IntQuery(c, "cover", 14);
    if (days < 7 || days > 365) Invalid("days must be between 7 and 365");
    if (cover < 1 || cover > 180) Invalid("cover must be between 1 and 180");
    return reports_->GetStockReport(static_cast<int>(days), static_cast<int>(cover));
  });
}

}  // namespace pos::api::handlers
