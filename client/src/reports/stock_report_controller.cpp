/*
 * Fetches a stock report through the app services, keeps it, and shapes it into the strings and
 * maps a QML view shows. A load that ends replaces the report or the failure, then refilter picks
 * the visible items out of it; the filter and the search repeat just that last step, with no
 * request. rowAt formats those items when asked. Services must be set before start or a load can
 * do anything.
 */
#include "reports/stock_report_controller.h"

#include "posapi/pos_reports.h"
#include "reports/sales_dashboard_controller.h"

namespace rv {

void StockReportController::setServices(AppServices* s) {
  services_ = s;
  emit changed();
}

void StockReportController::start() {
  // Without services the flag stays false, so a start call made too early can be repeated once
  // they are set.
  if (started_ || !services_) return;
  started_ = true;
  reload();
}

void StockReportController::chooseWindow(int days) {
  if (days == days_ || (days != 7 && days != 30 && days != 90)) return;
  days_ = days;
  emit changed();
  reload();
}

void StockReportController::setFilter(int f) {
  // The bounds are checked before the cast below, so filter_ holds no value outside the enum. This
  // relies on all being the last enumerator, as does the loop in filters.
  if (f < 0 || f > int(reports::StockFilter::all) || f == int(filter_)) return;
  filter_ = reports::StockFilter(f);
  emit changed();
  refilter();
}

void StockReportController::setSearch(const QString& s) {
  if (s == search_) return;
  search_ = s;
  emit changed();
  refilter();
}

void StockReportController::refilter() {
  visible_ = report_ ? reports::visibleStockItems(report_->items, filter_, search_) : QList<StockReportItem>{};
  emit rowsChanged();
}

QVariantList StockReportController::filters() const {
  QVariantList out;
  for (int i = 0; i <= int(reports::StockFilter::all); ++i) {
    const auto f = reports::StockFilter(i);
    out.append(QVariantMap{
        {"value", i}, {"caption", reports::stockFilterCaption(f)}, {"name", reports::stockFilterName(f)}});
  }
  return out;
}

Task<void> StockReportController::loadTask() {
  if (!services_) co_return;
  // Numbers this load. If 7 days is chosen while load 1 is still waiting, load 2 starts, and the
  // answer to load 1 then finds 1 != 2 and is dropped.
  const int generation = ++generation_;
  emit changed();
  try {
    StockReport loaded = co_await services_->api<PosReports>().getStockReport(days_, kCoverDays);
    if (generation != generation_) co_return;
    report_ = std::move(loaded);
    error_.reset();
  } catch (const TaskAbandoned&) {
    // Passed on before the general handler, which would turn an abandoned task into an error text
    // and drop the report.
    throw;
  } catch (...) {
    // A superseded load may fail late; its failure must not replace what the newer one shows.
    if (generation != generation_) co_return;
    error_ = SalesDashboardController::failureMessage(std::current_exception());
    report_.reset();
  }
  // Counts loads that ended as the newest, whether they succeeded or failed.
  ++serial_;
  emit changed();
  refilter();
}

QString StockReportController::state() const {
  // At most one of the two is set once a load has ended, since success clears the error and
  // failure clears the report.
  if (error_) return QStringLiteral("error");
  if (report_) return QStringLiteral("ready");
  return QStringLiteral("loading");
}

QVariantList StockReportController::tiles() const {
  if (!report_) return {};
  const StockReportSummary& s = report_->summary;
  using reports::countText;
  // The money tile carries the bare amount and an empty valueText; the counts come already
  // formatted.
  return {QVariantMap{{"label", "Products tracked"}, {"value", s.tracked}, {"valueText", countText(s.tracked)}, {"money", false}, {"colour", "neutral"}},
          QVariantMap{{"label", "Needs reorder"}, {"value", s.needsReorder}, {"valueText", countText(s.needsReorder)}, {"money", false}, {"colour", "brand"}},
          QVariantMap{{"label", "Low stock"}, {"value", s.lowStock}, {"valueText", countText(s.lowStock)}, {"money", false}, {"colour", "warning"}},
          QVariantMap{{"label", "Out of stock"}, {"value", s.outOfStock}, {"valueText", countText(s.outOfStock)}, {"money", false}, {"colour", "danger"}},
          QVariantMap{{"label", "Stock value at cost"}, {"value", s.stockValue}, {"valueText", QString()}, {"money", true}, {"colour", "chart2"}}};
}

QString StockReportController::soldHeader() const {
  // Takes the days from the loaded report, so the header matches the figures on screen: with 30
  // days loaded and 7 just chosen, it reads "Sold (30 d)" until the new report arrives.
  return QStringLiteral("Sold (") + QString::number(report_ ? report_->days : days_) + QStringLiteral(" d)");
}

QVariantMap StockReportController::rowAt(int row) const {
  // A row past the end (a table item about to go while the rows shrink) reads as a blank one.
  static const StockReportItem blank = [] {
    StockReportItem b;
    b.status.clear();
    return b;
  }();
  const StockReportItem& item = row >= 0 && row < visible_.size() ? visible_.at(row) : blank;
  QStringList purchase;
  if (!item.lastVendor.isEmpty()) purchase << item.lastVendor;
  if (item.lastPurchasedAt) purchase << reports::dateLocale().toString(*item.lastPurchasedAt, QStringLiteral("d MMM"));
  // hasPurchase tells a missing cost from a cost of zero, as purchaseCost is 0 for both. An
  // unknown daysLeft does not count as short.
  return QVariantMap{
      {"variantId", item.variantId},
      {"name", item.displayName()},
      {"category", item.category},
      {"stock", item.stock},
      {"stockText", reports::countText(item.stock)},
      {"status", item.status},
      {"alert", item.minStockAlert > 0 ? QStringLiteral("alert ") + reports::countText(item.minStockAlert) : QString()},
      {"sold", item.soldInPeriod},
      {"soldText", reports::countText(item.soldInPeriod)},
      {"perDay", reports::dailyAverageText(item.dailyAverage)},
      {"daysLeft", reports::daysLeftText(item.daysLeft)},
      {"daysLeftShort", item.daysLeft.has_value() && *item.daysLeft < 7},
      {"reorder", item.suggestedReorder},
      {"reorderText", reports::countText(item.suggestedReorder)},
      {"onOrder", item.onOrder > 0 ? reports::countText(item.onOrder) + QStringLiteral(" on order") : QString()},
      {"hasPurchase", item.lastPurchaseCost.has_value()},
      {"purchaseCost", item.lastPurchaseCost.value_or(0)},
      {"purchaseNote", purchase.join(QStringLiteral(" \u00B7 "))}};
}

QVariantList StockReportController::rows() const {
  QVariantList out;
  for (int i = 0; i < visible_.size(); ++i) out.append(rowAt(i));
  return out;
}

QString StockReportController::emptyText() const {
  return filter_ == reports::StockFilter::reorder ? QStringLiteral("Nothing needs reordering right now")
                                                  : QStringLiteral("No products match");
}

}  // namespace rv
