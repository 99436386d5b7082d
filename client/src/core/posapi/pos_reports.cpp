/*
 * Turns each report request into a GET path and the data object of the answer into a typed record.
 * The public calls differ in path, fallback sentence and record type; they all go through
 * report(), which awaits the transport, refuses an answer without a data object and hands that
 * object back for the record's own reader. Days and months are written as plain calendar text,
 * with no time or zone. The only state is the transport reference, so the calls need no order
 * among themselves, but the transport must outlive them.
 */
#include "posapi/pos_reports.h"

#include <QUrl>

#include "models/record_json.h"

namespace rv {

// Pads the parts with zeros to four, two and two digits, so the text does not depend on the
// locale.
QString PosReports::dateParam(const QDate& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The amounts are passed by position: their order must match VATReportSnapshot, and swapping two
// of them would still compile.
VATReportSnapshot PosReports::vatSnapshotFromMap(const QJsonObject& o) {
  // A key for which the reader returns no value counts as 0.
  auto n = [&](const char* key) { return rec::strictIntNearest(o.value(QLatin1String(key)), key).value_or(0); };
  return {n("salesAmount"),    n("salesVAT"),       n("salesTotal"), n("purchasesAmount"), n("purchasesVAT"),
          n("purchasesTotal"), n("netSalesAmount"), n("netVAT"),     n("netTotal")};
}

Task<QJsonObject> PosReports::report(QString path, QString message) {
  const ApiReply reply = ApiReply::from(co_await transport_.get(path));
  // Two failures meet here. When the reply is no object the caller's sentence is used as it
  // stands; when only its data is no object, the server's message comes first and the sentence is
  // the fallback.
  if (!reply.isObject() || !reply.data.isObject())
    throw PosReportsException(reply.isObject() ? reply.messageOr(message) : message, reply);
  co_return reply.data.toObject();
}

Task<ProductStatsReport> PosReports::getProductStats(QString productId, std::optional<QDate> from,
                                                     std::optional<QDate> to) {
  QList<QPair<QString, QString>> query;
  // Without a start, `to` is ignored and range=all is sent. With a start but no end, the range
  // closes today by this machine's clock: a start of 2025-03-05 asked on 2025-03-09 gives
  // from=2025-03-05&to=2025-03-09.
  if (!from) {
    query.append({QStringLiteral("range"), QStringLiteral("all")});
  } else {
    query.append({QStringLiteral("from"), dateParam(*from)});
    query.append({QStringLiteral("to"), dateParam(to.value_or(QDate::currentDate()))});
  }
  const QString path = withQuery(
      apiPath({QStringLiteral("reports"), QStringLiteral("products"), productId, QStringLiteral("stats")}), query);
  const QJsonObject data =
      co_await report(path, QStringLiteral("Unable to load product statistics. Check the POS server and try again."));
  co_return ProductStatsReport::fromMap(data);
}

Task<StockReport> PosReports::getStockReport(int days, int coverDays) {
  const QString path = QStringLiteral("reports/stock?days=%1&cover=%2").arg(days).arg(coverDays);
  co_return StockReport::fromMap(co_await report(path, QStringLiteral("Unable to load the stock report. Try again.")));
}

// The month goes out as a bare number: March 2025 is year=2025&month=3, not the 2025-03 that
// monthText writes.
Task<VATReportSnapshot> PosReports::getMonthlyVATReport(int year, int month) {
  const QString path = QStringLiteral("reports/vat?year=%1&month=%2").arg(year).arg(month);
  co_return vatSnapshotFromMap(co_await report(path, QStringLiteral("Loading VAT report failed")));
}

Task<ProfitLoss> PosReports::getProfitLoss(QDate from, QDate to) {
  const QString path = QStringLiteral("reports/profit-loss?from=%1&to=%2").arg(dateParam(from), dateParam(to));
  co_return ProfitLoss::fromMap(co_await report(path, QStringLiteral("Unable to load profit and loss. Try again.")));
}

Task<SalesDashboard> PosReports::getSalesDashboard(QDate from, QDate to) {
  const QString path = QStringLiteral("reports/dashboard?from=%1&to=%2").arg(dateParam(from), dateParam(to));
  co_return SalesDashboard::fromMap(
      co_await report(path, QStringLiteral("Unable to load the sales dashboard. Try again.")));
}

namespace {
// The day is dropped, so any date in March 2025 gives "2025-03".
QString monthText(const QDate& d) {
  return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}
// Begins with "&", so it can only follow a path that already has a query parameter. No id and an
// empty id both leave the parameter out. The encoding keeps a reserved character inside the value:
// "a&b" becomes &staffId=a%26b.
QString staffPart(const std::optional<QString>& staffId) {
  if (!staffId || staffId->isEmpty()) return {};
  return QStringLiteral("&staffId=") + QString::fromLatin1(QUrl::toPercentEncoding(*staffId));
}
}  // namespace

Task<ProductSalesReportSnapshot> PosReports::getProductSalesReport(QDate month) {
  const QString path = QStringLiteral("reports/products?month=") + monthText(month);
  co_return ProductSalesReportSnapshot::fromMap(co_await report(path, QStringLiteral("Loading product report failed")));
}

Task<MonthlySalesReportSnapshot> PosReports::getMonthlySalesReport(QDate month, std::optional<QString> staffId) {
  const QString path = QStringLiteral("reports/monthly?month=") + monthText(month) + staffPart(staffId);
  co_return MonthlySalesReportSnapshot::fromMap(co_await report(path, QStringLiteral("Loading monthly report failed")));
}

Task<WeeklyCurrentUserReportSnapshot> PosReports::getWeeklyCurrentUserReport(QDate date) {
  const QString path = QStringLiteral("reports/weekly/current-user?date=") + dateParam(date);
  co_return WeeklyCurrentUserReportSnapshot::fromMap(
      co_await report(path, QStringLiteral("Loading weekly report failed")));
}

Task<ShiftExpenseReportSnapshot> PosReports::getShiftExpenseReport(QDate date, std::optional<QString> staffId) {
  const QString path = QStringLiteral("reports/shift-expenses?date=") + dateParam(date) + staffPart(staffId);
  co_return ShiftExpenseReportSnapshot::fromMap(
      co_await report(path, QStringLiteral("Loading shift expense report failed")));
}

Task<ShiftSalesReportSnapshot> PosReports::getShiftReport(QDate date, std::optional<QString> staffId) {
  const QString path = QStringLiteral("reports/shift?date=") + dateParam(date) + staffPart(staffId);
  co_return ShiftSalesReportSnapshot::fromMap(co_await report(path, QStringLiteral("Loading shift report failed")));
}

}  // namespace rv
