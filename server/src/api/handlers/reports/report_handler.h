#pragma once
// The report routes: reads dates, months and ranges from the query, decides whose figures
// a report shows, and calls the report service.
//
// Scope: an owner or a manager may name a staff member (staffId) or see everyone; every
// other role sees only their own figures, whatever the query says. The role is the signed-in
// staff member's, as the server knows it.
#include <memory>

#include "api/http/router.h"
#include "service/reports/report_service.h"
#include "service/staff/permission_service.h"

namespace pos::api::handlers {

class ReportHandler {
 public:
  ReportHandler(std::shared_ptr<service::ReportService> reports, std::shared_ptr<service::PermissionService> perms)
      : reports_(std::move(reports)), perms_(std::move(perms)) {}

  void GetVATReport(http::Ctx& c);
  void GetDailySalesReport(http::Ctx& c);
  void GetMonthlySalesReport(http::Ctx& c);
  void GetMonthlyWeeks(http::Ctx& c);
  void GetCompletedDays(http::Ctx& c);
  void GetShiftSalesReport(http::Ctx& c);
  void GetShiftExpenseReport(http::Ctx& c);
  void GetWeeklyCurrentUserReport(http::Ctx& c);
  void GetProductSalesReport(http::Ctx& c);
  void GetProductStats(http::Ctx& c);
  void GetReconciliationReport(http::Ctx& c);
  void GetSalesDashboard(http::Ctx& c);
  void GetProfitLoss(http::Ctx& c);
  void GetStockReport(http::Ctx& c);

 private:
  std::shared_ptr<service::ReportService> reports_;
  std::shared_ptr<service::PermissionService> perms_;
};

}  // namespace pos::api::handlers
