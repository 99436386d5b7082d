/*
 * Builds sales and VAT figures from orders fetched for a time window, leaving the arithmetic to
 * shared helper functions. The sales reports turn a failure into an empty result and a log line,
 * while the VAT report tries the server's own figures before computing locally. An abandoned task
 * is rethrown throughout, so it is not mistaken for a failed request.
 */
#include "posapi/local_reports.h"

#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

Task<QList<OrderModel>> ReportsDB::getOrdersForRange(QDateTime from, QDateTime to, std::optional<QString> staffId) {
  try {
    // Read inside the try, so unreadable business hours also end in an empty list.
    const BusinessHours hours = hours_();
    const FetchWindow window = businessDaysWindow(from, to, hours);
    const QList<OrderModel> fetched = co_await orders_.getOrdersByDateRange(window.start, window.end);
    // The request carries just the window; the staff filter and the exact business days are
    // applied here.
    co_return ordersForBusinessDays(fetched, from, to, staffId, hours);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Error in getOrdersForRange: ") + failureText(std::current_exception()));
  }
  co_return QList<OrderModel>();
}

Task<MonthlyWeeklySales> ReportsDB::getMonthlyWeeklySales(QDateTime date, std::optional<QString> staffId) {
  try {
    const BusinessHours hours = hours_();
    const FetchWindow window = monthlyWindow(date, hours);
    const QList<OrderModel> fetched = co_await orders_.getOrdersByDateRange(window.start, window.end);
    co_return monthlyWeeklySales(fetched, date, staffId, hours);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Error in getMonthlyWeeklySales: ") + failureText(std::current_exception()));
  }
  co_return MonthlyWeeklySales();
}

Task<VATReportData> VATCalculations::getMonthlyVATReport(int year, int month) {
  // Set only once the snapshot has arrived; the local path runs after the handler because it needs
  // co_await.
  bool fromServer = false;
  VATReportSnapshot snapshot;
  try {
    snapshot = co_await reports_.getMonthlyVATReport(year, month);
    fromServer = true;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("VAT report from the server unavailable, computing locally: ") +
                    failureText(std::current_exception()));
  }
  if (fromServer) co_return VATReportData::fromSnapshot(snapshot);
  const MonthWindow window = vatMonthWindow(year, month);
  const QList<OrderModel> orders = co_await orders_.getOrdersByDateRange(window.start, window.end);
  QList<Purchase> purchases;
  // Without a loader the VAT is computed with no purchases.
  if (purchases_) purchases = co_await purchases_();
  co_return computeMonthlyVAT(orders, purchases, window);
}

}  // namespace rv
