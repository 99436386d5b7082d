/*
 * Turns the JSON objects of the server's report answers into report records. A report's fromMap
 * reads its keys through the snap helpers, which settle what a missing or odd value becomes, and
 * hands nested objects and list items to the fromMap of their own type. A read that raises inside
 * a nested item therefore ends the reading of the whole report. No state is kept between calls,
 * and figures are copied as sent, never added up or compared here.
 */
#include "posapi/report_snapshots.h"

#include <QJsonArray>

#include "models/record_json.h"

namespace rv {

namespace {

QString snapText(const QJsonObject& o, const char* key) { return rec::text(o.value(QLatin1String(key))); }
// Turns "no value" into 0, so a record read this way cannot tell a null from a real zero. Fields
// where that difference matters call rec::strictIntCut themselves and stay optional.
qint64 snapInt(const QJsonObject& o, const char* key) {
  return rec::strictIntCut(o.value(QLatin1String(key)), key).value_or(0);
}
template <class T>
QList<T> snapList(const QJsonObject& o, const char* key) {
  // Strict about the list, lenient about its entries: one that is not an object is skipped without
  // a word. [{...}, 7] gives one record, so the result can be shorter than what was sent.
  QList<T> out;
  for (const auto& e : rec::strictList(o.value(QLatin1String(key)), key))
    if (e.isObject()) out.append(T::fromMap(e.toObject()));
  return out;
}
template <class T>
QList<T> snapLooseList(const QJsonObject& o, const char* key) {
  QList<T> out;
  const QJsonValue v = o.value(QLatin1String(key));
  // A missing key ends here too and gives an empty list. Objects inside a real list still go
  // through T::fromMap, so a bad number in one of them raises as it does in a strict list.
  if (!v.isArray()) return out;
  for (const auto& e : v.toArray())
    if (e.isObject()) out.append(T::fromMap(e.toObject()));
  return out;
}
template <class T>
T snapObject(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  // Anything but an object gives a default T, with zero counts and empty texts, instead of failing
  // the report.
  return v.isObject() ? T::fromMap(v.toObject()) : T();
}

// The sales figures the shift, weekly and monthly reports share, by name.
template <class Report>
void snapSalesFigures(Report& r, const QJsonObject& o) {
  // The reports have no common base; the template finds the fields by member name. A report
  // lacking one of these seven, or renaming it, stops compiling where it is passed in.
  r.orderCount = snapInt(o, "orderCount");
  r.grossSales = snapInt(o, "grossSales");
  r.netSales = snapInt(o, "netSales");
  r.taxAmount = snapInt(o, "taxAmount");
  r.discountAmount = snapInt(o, "discountAmount");
  r.roundingAmount = snapInt(o, "roundingAmount");
  r.refundAmount = snapInt(o, "refundAmount");
}

}  // namespace

ReportStaffSummary ReportStaffSummary::fromMap(const QJsonObject& o) {
  return {snapText(o, "id"), snapText(o, "name"), snapText(o, "role")};
}

ReportAmountBucketSnapshot ReportAmountBucketSnapshot::fromMap(const QJsonObject& o) {
  return {snapText(o, "key"), snapText(o, "label"), snapInt(o, "amount"), snapInt(o, "count")};
}

PaymentBreakdownSnapshot PaymentBreakdownSnapshot::fromMap(const QJsonObject& o) {
  // Called only because it can raise: a paymentsTotal holding text still rejects the entry, and
  // the report with it.
  snapInt(o, "paymentsTotal");  // checked, not kept
  return {snapText(o, "paymentMethod"), snapInt(o, "refundsTotal"), snapInt(o, "netTotal")};
}

ProductReportItemSnapshot ProductReportItemSnapshot::fromMap(const QJsonObject& o) {
  // Stock figures bypass snapInt so that "not given" stays apart from 0. lowStock is set by a JSON
  // true alone; 1, "true" or a missing key read as false.
  return {snapText(o, "productId"),
          snapText(o, "productName"),
          snapText(o, "variantName"),
          snapInt(o, "totalQuantity"),
          snapInt(o, "salesTotal"),
          rec::strictIntCut(o.value(u"openingStock"), "openingStock"),
          rec::strictIntCut(o.value(u"closingStock"), "closingStock"),
          o.value(u"lowStock") == QJsonValue(true)};
}

ProductSalesReportSnapshot ProductSalesReportSnapshot::fromMap(const QJsonObject& o) {
  return {snapText(o, "month"), snapInt(o, "totalProducts"), snapInt(o, "totalQuantity"), snapInt(o, "totalSales"),
          snapList<ProductReportItemSnapshot>(o, "items")};
}

WeeklySalesBucketSnapshot WeeklySalesBucketSnapshot::fromMap(const QJsonObject& o) {
  return {snapText(o, "label"), snapText(o, "startDate"), snapText(o, "endDate"), snapInt(o, "orderCount"),
          snapInt(o, "salesTotal")};
}

MonthlySalesReportSnapshot MonthlySalesReportSnapshot::fromMap(const QJsonObject& o) {
  MonthlySalesReportSnapshot r;
  r.month = snapText(o, "month");
  snapSalesFigures(r, o);
  // Weeks are strict and payments loose: an answer whose weeklySales is not a list fails, while
  // one without paymentBreakdown still gives a report with no payment rows.
  r.weeklySales = snapList<WeeklySalesBucketSnapshot>(o, "weeklySales");
  r.paymentBreakdown = snapLooseList<PaymentBreakdownSnapshot>(o, "paymentBreakdown");
  return r;
}

WeeklySalesDaySnapshot WeeklySalesDaySnapshot::fromMap(const QJsonObject& o) {
  return {snapText(o, "label"), snapText(o, "date"), snapInt(o, "orderCount"), snapInt(o, "salesTotal")};
}

WeeklyCurrentUserReportSnapshot WeeklyCurrentUserReportSnapshot::fromMap(const QJsonObject& o) {
  WeeklyCurrentUserReportSnapshot r;
  r.startDate = snapText(o, "startDate");
  r.endDate = snapText(o, "endDate");
  // One person here, whereas the shift reports read `staff` as a list.
  r.staff = snapObject<ReportStaffSummary>(o, "staff");
  snapSalesFigures(r, o);
  r.paymentBreakdown = snapLooseList<PaymentBreakdownSnapshot>(o, "paymentBreakdown");
  r.orderTypeBreakdown = snapLooseList<ReportAmountBucketSnapshot>(o, "orderTypeBreakdown");
  r.dailySales = snapList<WeeklySalesDaySnapshot>(o, "dailySales");
  return r;
}

ShiftExpenseReportItemSnapshot ShiftExpenseReportItemSnapshot::fromMap(const QJsonObject& o) {
  return {snapText(o, "category"),    snapText(o, "description"), snapInt(o, "amount"),
          snapText(o, "paymentSource"), snapText(o, "expenseDate"), rec::optText(o.value(u"invoiceRef")),
          snapText(o, "paidByName"),  snapText(o, "shiftStaff")};
}

ShiftExpenseReportSnapshot ShiftExpenseReportSnapshot::fromMap(const QJsonObject& o) {
  ShiftExpenseReportSnapshot r;
  r.businessDate = snapText(o, "businessDate");
  r.staff = snapLooseList<ReportStaffSummary>(o, "staff");
  r.shiftCount = snapInt(o, "shiftCount");
  r.totalCount = snapInt(o, "totalCount");
  r.totalAmount = snapInt(o, "totalAmount");
  r.cashAmount = snapInt(o, "cashAmount");
  r.creditAmount = snapInt(o, "creditAmount");
  r.byCategory = snapLooseList<ReportAmountBucketSnapshot>(o, "byCategory");
  r.items = snapList<ShiftExpenseReportItemSnapshot>(o, "items");
  return r;
}

ShiftCashMovementSummarySnapshot ShiftCashMovementSummarySnapshot::fromMap(const QJsonObject& o) {
  // Seven numbers of one type, matched to the members by position alone: swapping two of them
  // compiles and puts the sums under the wrong names.
  return {snapInt(o, "cashIn"),   snapInt(o, "cashOut"),     snapInt(o, "sales"),         snapInt(o, "refunds"),
          snapInt(o, "expenses"), snapInt(o, "changeGiven"), snapInt(o, "changeReturned")};
}

ShiftExpenseSummarySnapshot ShiftExpenseSummarySnapshot::fromMap(const QJsonObject& o) {
  return {o.value(u"available") == QJsonValue(true), snapInt(o, "totalCount"), snapInt(o, "totalAmount"),
          snapInt(o, "cashAmount"), snapInt(o, "creditAmount"), snapLooseList<ReportAmountBucketSnapshot>(o, "byCategory")};
}

ShiftSalesReportSnapshot ShiftSalesReportSnapshot::fromMap(const QJsonObject& o) {
  ShiftSalesReportSnapshot r;
  r.businessDate = snapText(o, "businessDate");
  r.staff = snapLooseList<ReportStaffSummary>(o, "staff");
  r.shiftCount = snapInt(o, "shiftCount");
  r.openingCash = snapInt(o, "openingCash");
  r.expectedCash = snapInt(o, "expectedCash");
  snapSalesFigures(r, o);
  r.paymentBreakdown = snapLooseList<PaymentBreakdownSnapshot>(o, "paymentBreakdown");
  r.cashMovements = snapObject<ShiftCashMovementSummarySnapshot>(o, "cashMovements");
  // Without this object the default summary has available = false, which keeps "no expense
  // figures" apart from "no expenses".
  r.expenseSummary = snapObject<ShiftExpenseSummarySnapshot>(o, "expenseSummary");
  return r;
}

}  // namespace rv
