/*
 * Turns the JSON of the server's reports into the plain structs the reports page shows. A report's
 * fromMap reads its own keys and passes nested objects and lists on to the fromMap of their types,
 * through the helpers at the top. Those helpers settle what a missing key means: 0, an empty
 * object or a fallback text. Figures are taken as sent; no total is recomputed from its parts
 * here.
 */
#include "models/reports.h"

#include <QJsonArray>

#include "models/product.h"
#include "models/record_json.h"
#include "utils/json.h"

namespace rv {

namespace {

QString text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  return rec::text(o.value(QLatin1String(key)), fallback);
}
// An empty optional becomes 0 here and in the two helpers below, so the caller cannot tell a
// missing figure from a real 0. Fields that must keep the two apart call the rec:: reader
// directly.
qint64 cut(const QJsonObject& o, const char* key) {
  return rec::strictIntCut(o.value(QLatin1String(key)), key).value_or(0);
}
qint64 nearest(const QJsonObject& o, const char* key) {
  return rec::strictIntNearest(o.value(QLatin1String(key)), key).value_or(0);
}
double real(const QJsonObject& o, const char* key) {
  return rec::strictReal(o.value(QLatin1String(key)), key).value_or(0);
}
// An absent object comes back empty, so the nested fromMap still runs and yields its defaults.
// Another kind of value throws with the key's name: "totals": 5 gives "totals must be an object".
QJsonObject object(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!rec::present(v)) return {};
  if (!v.isObject()) throw RecordFormatError(QStringLiteral("%1 must be an object").arg(QLatin1String(key)));
  return v.toObject();
}
// T needs a static fromMap taking a QJsonObject. Elements that are not objects are dropped without
// an error, so [{...}, null, 3] gives one entry; a throw from an element's own fromMap ends the
// whole read.
template <class T>
QList<T> list(const QJsonObject& o, const char* key) {
  QList<T> out;
  for (const auto& e : rec::strictList(o.value(QLatin1String(key)), key))
    if (e.isObject()) out.append(T::fromMap(e.toObject()));
  return out;
}
// Keys a record does not keep are still checked for their kind.
void checkNumber(const QJsonObject& o, const char* key) { rec::strictReal(o.value(QLatin1String(key)), key); }

}  // namespace

ProductStatsTotals ProductStatsTotals::fromMap(const QJsonObject& o) {
  ProductStatsTotals t;
  t.unitsSold = cut(o, "unitsSold");
  t.returnedUnits = cut(o, "returnedUnits");
  t.netUnits = cut(o, "netUnits");
  t.orderCount = cut(o, "orderCount");
  t.netSales = cut(o, "netSales");
  // These three stay optional, so an unknown cost is not shown as a cost, profit or margin of 0.
  t.costOfGoods = rec::strictIntCut(o.value(u"costOfGoods"), "costOfGoods");
  t.grossProfit = rec::strictIntCut(o.value(u"grossProfit"), "grossProfit");
  t.profitMargin = rec::strictReal(o.value(u"profitMargin"), "profitMargin");
  t.estimatedCostUnits = cut(o, "estimatedCostUnits");
  t.missingCostUnits = cut(o, "missingCostUnits");
  return t;
}

// One estimated unit is enough to change the label; missingCostUnits has no say in it.
QString ProductStatsTotals::profitLabel() const {
  return estimatedCostUnits > 0 ? QStringLiteral("Estimated gross profit") : QStringLiteral("Gross profit");
}

// The totals lie beside "date" in the same object, not under a "totals" key as in the full report,
// so `o` itself is passed on.
ProductStatsPoint ProductStatsPoint::fromMap(const QJsonObject& o) {
  return {text(o, "date"), ProductStatsTotals::fromMap(o)};
}

ProductVariantStats ProductVariantStats::fromMap(const QJsonObject& o) {
  return {text(o, "variantName", QStringLiteral("Default")), ProductStatsTotals::fromMap(o)};
}

ProductStatsReport ProductStatsReport::fromMap(const QJsonObject& o) {
  ProductStatsReport r;
  r.productName = text(o, "productName");
  r.startDate = text(o, "startDate");
  r.endDate = text(o, "endDate");
  r.trendInterval = text(o, "trendInterval", QStringLiteral("daily"));
  r.totals = ProductStatsTotals::fromMap(object(o, "totals"));
  r.variants = list<ProductVariantStats>(o, "variants");
  r.trend = list<ProductStatsPoint>(o, "trend");
  return r;
}

// Filled by position: the order must follow the struct's declaration. The fields share one type,
// so a swap would compile and show figures under the wrong names.
StockReportSummary StockReportSummary::fromMap(const QJsonObject& o) {
  return {nearest(o, "tracked"), nearest(o, "outOfStock"), nearest(o, "lowStock"), nearest(o, "needsReorder"),
          nearest(o, "stockValue")};
}

StockReportItem StockReportItem::fromMap(const QJsonObject& o) {
  StockReportItem i;
  i.variantId = text(o, "variantId");
  i.name = text(o, "name");
  i.variantName = text(o, "variantName");
  i.category = text(o, "category");
  i.barcode = text(o, "barcode");
  i.stock = nearest(o, "stock");
  i.minStockAlert = nearest(o, "minStockAlert");
  i.soldInPeriod = nearest(o, "soldInPeriod");
  i.dailyAverage = real(o, "dailyAverage");
  i.daysLeft = rec::strictReal(o.value(u"daysLeft"), "daysLeft");
  i.onOrder = nearest(o, "onOrder");
  i.suggestedReorder = nearest(o, "suggestedReorder");
  i.status = text(o, "status", QStringLiteral("ok"));
  i.lastPurchaseCost = rec::strictIntNearest(o.value(u"lastPurchaseCost"), "lastPurchaseCost");
  i.lastVendor = text(o, "lastVendor");
  i.lastPurchasedAt = rec::date(o.value(u"lastPurchasedAt"));
  checkNumber(o, "costPrice");
  return i;
}

// The separator appears only when there is a variant name, so a product without one shows its bare
// name.
QString StockReportItem::displayName() const {
  return variantName.isEmpty() ? name : name + QStringLiteral(" \u00B7 ") + shownSizeName(variantName);
}

StockReport StockReport::fromMap(const QJsonObject& o) {
  StockReport r;
  r.days = nearest(o, "days");
  checkNumber(o, "coverDays");
  r.summary = StockReportSummary::fromMap(object(o, "summary"));
  r.items = list<StockReportItem>(o, "items");
  return r;
}

ProfitLossExpense ProfitLossExpense::fromMap(const QJsonObject& o) {
  return {text(o, "category"), nearest(o, "amount")};
}

ProfitLoss ProfitLoss::fromMap(const QJsonObject& o) {
  ProfitLoss p;
  p.revenue = nearest(o, "revenue");
  p.costOfGoods = nearest(o, "costOfGoods");
  p.grossProfit = nearest(o, "grossProfit");
  p.grossMargin = real(o, "grossMargin");
  p.expenses = nearest(o, "expenses");
  p.expensesByCategory = list<ProfitLossExpense>(o, "expensesByCategory");
  p.netProfit = nearest(o, "netProfit");
  p.estimatedCostLines = nearest(o, "estimatedCostLines");
  p.missingCostLines = nearest(o, "missingCostLines");
  return p;
}

DashboardSummary DashboardSummary::fromMap(const QJsonObject& o) {
  return {nearest(o, "orders"),   nearest(o, "grossSales"), nearest(o, "discounts"),  nearest(o, "refunds"),
          nearest(o, "netSales"), nearest(o, "tax"),        nearest(o, "averageSale")};
}

DashboardStaff DashboardStaff::fromMap(const QJsonObject& o) {
  return {text(o, "name"), nearest(o, "orders"), nearest(o, "netSales"), nearest(o, "discounts"),
          nearest(o, "refunds")};
}

DashboardBucket DashboardBucket::fromMap(const QJsonObject& o) {
  checkNumber(o, "count");
  return {text(o, "label"), nearest(o, "amount"), nearest(o, "quantity")};
}

// A point for which rec::date gives nothing is kept and placed at the epoch in local time, so its
// sales stay in the series.
DashboardPoint DashboardPoint::fromMap(const QJsonObject& o) {
  return {rec::date(o.value(u"start")).value_or(QDateTime::fromMSecsSinceEpoch(0).toLocalTime()),
          nearest(o, "netSales"), nearest(o, "orders")};
}

SalesDashboard SalesDashboard::fromMap(const QJsonObject& o) {
  SalesDashboard d;
  // Only a JSON true counts; 1, "true" or an absent key reads as false and does not throw.
  d.hourly = o.value(u"hourly") == QJsonValue(true);
  d.current = DashboardSummary::fromMap(object(o, "current"));
  d.previous = DashboardSummary::fromMap(object(o, "previous"));
  d.series = list<DashboardPoint>(o, "series");
  d.byPayment = list<DashboardBucket>(o, "byPayment");
  d.topProducts = list<DashboardBucket>(o, "topProducts");
  d.topCategories = list<DashboardBucket>(o, "topCategories");
  d.byStaff = list<DashboardStaff>(o, "byStaff");
  return d;
}

}  // namespace rv
