/*
 * Loads and words what the tabs of the product details show: the overview, the sales summary with
 * its optional full statistics, and the stock history. Each controller holds its own copy of the
 * product, asks the services in a coroutine, keeps the answer in its members and emits changed();
 * the getters then derive their texts and lists from those members. The overview and the sales
 * summary share statsOfTwoWindows to set the last 30 days against the 30 before. Where reports are
 * loaded, a state number tells how far things are: 0 no access, 1 loading, 2 failed, 3 answered.
 */
#include "products/product_details_tabs.h"

#include <QLocale>

#include "models/business_terms.h"
#include "posapi/pos_catalogue.h"
#include "posapi/pos_reports.h"
#include "printing/printable_report.h"
#include "products/product_rules.h"
#include "ui/date_pickers.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

using namespace product_details;

namespace {

struct TwoWindows {
  std::optional<ProductStatsReport> current, previous;
};

// A product's statistics over the 30 days to today and the 30 before them,
// asked at once. Each answer is awaited on its own, so a failure of the second
// is seen even when the first has failed too; a failed window is none.
Task<TwoWindows> statsOfTwoWindows(PosReports& reports, QString productId, QDate today) {
  // Today is one of the 30 days, hence 29 back. On 30 March 2026 the current window is 1 to 30
  // March and the previous one 30 January to 28 February, so the two touch without sharing a day.
  const QDate from = today.addDays(-29);
  Task<ProductStatsReport> current = reports.getProductStats(productId, from, today);
  Task<ProductStatsReport> previous = reports.getProductStats(productId, from.addDays(-30), from.addDays(-1));
  TwoWindows out;
  try {
    out.current = co_await current;
  } catch (const TaskAbandoned&) {
    // Abandonment is passed on, not counted as a failed window; swallowed here, it would let the
    // waiting load go on and write its result.
    throw;
  } catch (...) {
  }
  try {
    out.previous = co_await previous;
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  co_return out;
}

}  // namespace

// The overview's sold figure, the sales summary and the full statistics each ask this before a
// request, and go to state 0 without asking the server when the answer is no.
bool canReadProductReports(AppServices& services) {
  // Nobody signed in, or a member without a permission list, may; otherwise the key must be granted.
  const std::optional<AppUser> staff = services.currentStaff();
  return !staff || staff->permissions.isEmpty() || staff->hasPermission(QStringLiteral("reports.audit.read"));
}

// ---- stock history ----

MovementRow MovementRow::of(const StockMovement& m, int index) {
  MovementRow r;
  // The index keeps ids distinct even when one movement stands in the list twice, which paging by
  // offset can cause if stock moves between two loads. It also gives a movement without an id one
  // of its own.
  r.id = m.id.isEmpty() ? QStringLiteral("row-%1").arg(index) : m.id + QStringLiteral("#%1").arg(index);
  r.quantityText = product_details::quantityText(m.quantity);
  r.negative = m.quantity < 0;
  r.label = m.label();
  // A movement without a valid time is dated at the start of 1970, so the detail line keeps its
  // shape.
  const QDateTime at = m.createdAt.isValid() ? m.createdAt.toLocalTime()
                                             : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
  QStringList parts{QLocale().toString(at, QStringLiteral("dd MMM yyyy, hh:mm AP")),
                    m.staffName && !m.staffName->trimmed().isEmpty() ? m.staffName->trimmed() : QStringLiteral("System")};
  // The default size's name is left out, as it would tell nothing about a product without options.
  if (m.variantName && !m.variantName->trimmed().isEmpty() && !isDefaultSizeName(*m.variantName))
    parts << m.variantName->trimmed();
  r.detail = parts.join(QStringLiteral(" \u00b7 "));
  const bool hasReason = m.reason && !m.reason->trimmed().isEmpty();
  // A note is carried into the row only when the movement has a reason as well; a note alone
  // leaves the field unset.
  if (hasReason && m.note && !m.note->trimmed().isEmpty()) r.note = m.note->trimmed();
  r.stockAfter = m.stockAfter;
  return r;
}

StockHistoryController::StockHistoryController(AppServices& services, POSProduct product, QObject* parent)
    : QObject(parent), services_(services), product_(std::move(product)) {}

// Fetches the next page and appends it. The number of movements already held is the offset, so
// loading_ has to keep a second call out while one is running: both would ask for the same page
// and it would be appended twice.
Task<void> StockHistoryController::loadMoreTask() {
  if (loading_ || !more_ || !product_.id) co_return;
  loading_ = true;
  error_.clear();
  emit changed();
  QList<StockMovement> page;
  QString failure;
  try {
    page = co_await services_.api<PosProducts>().getStockMovements(*product_.id, kPage, int(movements_.size()));
  } catch (const TaskAbandoned&) {
    throw;  // the tab has closed: the page is dropped
  } catch (...) {
    failure = plainFailure(failureText(std::current_exception()));
  }
  // Reached after success and failure alike, so a failed load can be tried again: the movements
  // and more_ are untouched by it, and the next call asks from the same offset.
  loading_ = false;
  ++serial_;
  if (failure.isEmpty()) {
    movements_.append(page);
    // A full page means there may be more. When the total is an exact multiple of kPage, one
    // further load brings an empty page and ends the paging.
    more_ = page.size() == kPage;
    QList<MovementRow> rows;
    rows.reserve(movements_.size());
    // Movements are only ever appended, so rebuilding from the first one gives the earlier rows
    // the same index, and with it the same id, as before.
    for (int i = 0; i < movements_.size(); ++i) rows.append(MovementRow::of(movements_[i], i));
    rows_.setRecords(rows);
  } else {
    error_ = failure.isEmpty() ? QStringLiteral("Could not load stock history") : failure;
  }
  emit changed();
}

// ---- overview ----

ProductOverviewController::ProductOverviewController(AppServices& services, POSProduct product, QString categoryName,
                                                     bool eatery, bool tracks, QObject* parent)
    : QObject(parent), services_(services), product_(std::move(product)), categoryName_(std::move(categoryName)),
      eatery_(eatery), tracks_(tracks), tax_(taxInfoOf(product_)) {}

// Takes a newer version of the product while the sold figure and its state stay as loaded. The tax
// is worked out again because the edit may have changed the tax group.
void ProductOverviewController::setProduct(POSProduct product, bool tracks) {
  product_ = std::move(product);
  tracks_ = tracks;
  tax_ = taxInfoOf(product_);
  emit changed();
}

// Has to run before the sold tile can show a figure. The check on the id also covers loadSold,
// which reads it without a check of its own.
void ProductOverviewController::start() {
  if (!canReadProductReports(services_) || !product_.id) {
    soldState_ = 0;
    emit changed();
    return;
  }
  loadSold().detach();
}

Task<void> ProductOverviewController::loadSold() {
  soldState_ = 1;
  emit changed();
  const QDate today = services_.clock().now().date();
  // The figure needs both windows.
  Task<TwoWindows> asked = statsOfTwoWindows(services_.api<PosReports>(), *product_.id, today);
  const TwoWindows w = co_await asked;
  std::optional<std::pair<qint64, qint64>> pair;
  // One missing window makes the whole figure fail, as a count without its comparison is not
  // shown. State 3 is set only together with a pair, and kpis() relies on that.
  if (w.current && w.previous) pair = std::pair{w.current->totals.netUnits, w.previous->totals.netUnits};
  sold_ = pair;
  soldState_ = pair ? 3 : 2;
  emit changed();
}

QString ProductOverviewController::money(qint64 amount) const {
  return moneyWithCurrency(amount, services_.settings().currency(), services_.settings().currencyMultiplier());
}

// Lists only what the product still lacks, so a complete product gives an empty list. The tab
// numbers are the editor's, not those of this dialog. An eatery is not asked for a barcode.
QVariantList ProductOverviewController::todos() const {
  QVariantList out;
  // `openAt`: the editor's field the action leads to, when it is not at the top of its tab.
  auto add = [&](const QString& key, const QString& title, const QString& hint, const QString& action, int tab,
                 const QString& openAt = QString()) {
    out.append(QVariantMap{
        {"key", key}, {"title", title}, {"hint", hint}, {"action", action}, {"tab", tab}, {"openAt", openAt}});
  };
  if (product_.resolvedImageUrl().isEmpty())
    add("photo", "Add a photo", "Cashiers find items faster with a picture", "Add photo", 0);
  if (products::missingCost(product_)) add("cost", "Add cost price", "Needed to see margin and profit", "Add cost", 1);
  if (!eatery_ && product_.resolvedBarcode().isEmpty())
    add("barcode", "Add a barcode", "Scan to add this item at checkout", "Add barcode", 0, "barcode");
  return out;
}

QVariantList ProductOverviewController::kpis() const {
  const auto d = product_.defaultVariant();
  const qint64 price = d ? d->sellingPrice.value_or(0) : 0;
  const std::optional<qint64> cost = d ? d->costPrice : std::nullopt;
  // A cost of 0 counts as not set, the same rule marginText follows, so the cost and margin tiles
  // agree on when a cost is missing.
  const bool known = cost && *cost > 0;
  QVariantList out;
  out.append(QVariantMap{{"key", "price"}, {"label", "Selling price"}, {"value", money(price)}, {"sub", tax_.shortText()}, {"tone", 0}});
  const QString unit = d ? d->unit.value_or(QString()).trimmed() : QString();
  out.append(QVariantMap{{"key", "cost"},
                         {"label", "Cost"},
                         {"value", known ? money(*cost) : QStringLiteral("Not set")},
                         {"sub", known ? (unit.isEmpty() ? QStringLiteral("per item") : QStringLiteral("per ") + unit)
                                       : QStringLiteral("Add to see margin")},
                         {"tone", 0}});
  out.append(QVariantMap{{"key", "margin"},
                         {"label", "Margin"},
                         {"value", marginText(price, cost)},
                         {"sub", known ? money(price - *cost) + QStringLiteral(" profit") : QStringLiteral("Needs cost price")},
                         {"tone", known ? 1 : 0}});
  QVariantMap sold{{"key", "sold"}, {"label", QStringLiteral("Sold \u00b7 30 days")}, {"tone", 0}};
  switch (soldState_) {
    case 0: sold["value"] = QStringLiteral("\u2014"); sold["sub"] = QStringLiteral("No access to reports"); break;
    case 1: sold["value"] = QStringLiteral("\u2026"); sold["sub"] = QString(); break;
    case 2: sold["value"] = QStringLiteral("\u2014"); sold["sub"] = QString(); break;
    // With 60 sold against 40 before, the value is "60", the line below reads "50% vs last 30"
    // behind an upward arrow, and the tone is 1. A fall gives tone 2, and with nothing before
    // there is no arrow and the tone stays 0.
    default: {
      const Change c = changeAgainst(sold_->first, sold_->second);
      sold["value"] = QString::number(sold_->first);
      sold["sub"] = c.arrow ? (c.up ? QStringLiteral("\u2191 ") : QStringLiteral("\u2193 ")) + c.text : c.text;
      sold["tone"] = c.arrow ? (c.up ? 1 : 2) : 0;
    }
  }
  out.append(sold);
  return out;
}

// Outside an eatery the column is always there, so that missing barcodes are noticed; an eatery
// gets it as soon as one of its sizes has a barcode.
bool ProductOverviewController::barcodeColumn() const {
  if (!eatery_) return true;
  for (const auto& v : product_.productVariants)
    if (v.barcode && !v.barcode->trimmed().isEmpty()) return true;
  return false;
}

QVariantList ProductOverviewController::priceRows() const {
  QVariantList out;
  for (const auto& v : product_.productVariants) {
    // A size without a price goes into marginText as 0, which gives a dash there just as in the
    // price column.
    const qint64 price = v.sellingPrice.value_or(0);
    const bool hasPrice = v.sellingPrice && *v.sellingPrice > 0;
    const bool hasCost = v.costPrice && *v.costPrice > 0;
    out.append(QVariantMap{
        {"option", shownSizeName(v.name)},
        {"inactive", !v.isActive},
        {"price", hasPrice ? money(price) : QStringLiteral("\u2014")},
        {"cost", hasCost ? money(*v.costPrice) : QStringLiteral("\u2014")},
        {"margin", marginText(price, v.costPrice)},
        {"barcode", v.barcode && !v.barcode->isEmpty() ? *v.barcode : QStringLiteral("Not set")},
        {"barcodeSet", v.barcode && !v.barcode->isEmpty()}});
  }
  return out;
}

QString ProductOverviewController::sizesAction() const {
  // A product with a single size counts as having no options yet, so the action offers to add
  // them.
  return product_.productVariants.size() <= 1 ? QStringLiteral("Add sizes or options")
                                               : QStringLiteral("Edit sizes or options");
}

// Stock is read from the default size's stock record, which every sale moves; the
// copy in the product's metadata is only what the last edit wrote.
QString ProductOverviewController::stockKind() const {
  const qint64 stock = products::stockOf(product_);
  if (stock <= 0) return QStringLiteral("out");
  // isLowOrOut covers both cases; since stock of 0 or less has already returned, a yes here can
  // only mean low.
  return products::isLowOrOut(product_, true) ? QStringLiteral("low") : QStringLiteral("ok");
}

QString ProductOverviewController::stockTitle() const {
  if (!tracks_) return QStringLiteral("Stock isn't counted");
  const qint64 stock = products::stockOf(product_);
  if (stock <= 0) return QStringLiteral("Out of stock");
  return QString::number(stock) + QStringLiteral(" in stock") +
         (stockKind() == QStringLiteral("low") ? QStringLiteral(" \u00b7 running low") : QString());
}

QString ProductOverviewController::stockText() const {
  if (!tracks_)
    return QStringLiteral("This item can always be sold. Turn on tracking to count stock and get low-stock warnings on billing.");
  // A threshold below 1 is treated as no warning set.
  const qint64 warning = products::minStockAlertOf(product_);
  if (warning < 1) return QStringLiteral("No low-stock warning set. Stock goes down with each sale.");
  return QStringLiteral("Low-stock warning at %1. Stock goes down with each sale.").arg(warning);
}

QVariantList ProductOverviewController::facts() const {
  QVariantList out;
  out.append(QVariantMap{{"label", "Category"},
                         {"value", categoryName_.isEmpty() ? QStringLiteral("Uncategorized") : categoryName_},
                         {"strong", !categoryName_.isEmpty()}});
  out.append(QVariantMap{{"label", tax_.label},
                         {"value", tax_.rate > 0 ? tax_.rateText() + QStringLiteral(" \u00b7 ") + tax_.source : QStringLiteral("No tax")},
                         {"strong", tax_.rate > 0}});
  QStringList addons;
  const qint64 multiplier = services_.settings().currencyMultiplier();
  for (const auto& a : product_.productAddons) {
    const QString name = a.raw.value(u"name").toString();
    qint64 price = 0;
    const QJsonValue pv = a.raw.value(u"price");
    // The add-on's price is read from its raw JSON and may be a number or a text of digits. A
    // fraction is cut off, and a missing price or a text that is not a whole number counts as 0.
    if (pv.isDouble()) price = qint64(pv.toDouble());
    else if (pv.isString()) price = pv.toString().toLongLong();
    addons << (name.isEmpty() ? QStringLiteral("Add-on") : name) + QStringLiteral(" +") + moneyFigure(price, multiplier);
  }
  out.append(QVariantMap{{"label", "Add-ons"},
                         {"value", addons.isEmpty() ? QStringLiteral("None") : addons.join(QStringLiteral(", "))},
                         {"strong", !addons.isEmpty()}});
  const auto d = product_.defaultVariant();
  out.append(QVariantMap{{"label", "Sold by"}, {"value", unitLabel(d ? d->unit : std::nullopt)}, {"strong", true}});
  return out;
}

// ---- sales summary ----

ProductSalesController::ProductSalesController(AppServices& services, POSProduct product, QObject* parent)
    : QObject(parent), services_(services), product_(std::move(product)) {}

// Loads both windows and fills the summary. Calling it again while a load is running is allowed:
// each run takes a number, and only the newest one may write its answer.
Task<void> ProductSalesController::loadTask() {
  if (!canReadProductReports(services_) || !product_.id) {
    state_ = 0;
    emit changed();
    co_return;
  }
  const quint64 run = ++generation_;
  state_ = 1;
  emit changed();
  const QDate today = services_.clock().now().date();
  Task<TwoWindows> asked = statsOfTwoWindows(services_.api<PosReports>(), *product_.id, today);
  TwoWindows w = co_await asked;
  if (run != generation_) co_return;  // "Try again" pressed meanwhile: the newer load answers
  ++serial_;
  // When either window fails, the figures of an earlier load stay in the members and only the
  // state tells of the failure.
  if (!w.current || !w.previous) {
    state_ = 2;
  } else {
    current_ = std::move(w.current);
    previous_ = std::move(w.previous);
    // Reads the trend from current_, not from `w`, whose report has just been moved out. `today`
    // is the day the request was made for, so a load running past midnight still lines up with its
    // window.
    days_ = lastDays(current_->trend, today);
    state_ = 3;
  }
  emit changed();
}

QString ProductSalesController::revenueText() const {
  return current_ ? moneyWithCurrency(current_->totals.netSales, services_.settings().currency(),
                                      services_.settings().currencyMultiplier())
                  : QString();
}

// The map stays empty until both windows are there, so a reader has to allow for missing keys.
QVariantMap ProductSalesController::revenueChange() const {
  if (!current_ || !previous_) return {};
  const Change c = changeAgainst(current_->totals.netSales, previous_->totals.netSales);
  return {{"text", c.text}, {"arrow", c.arrow}, {"up", c.up}};
}

// Sums the fourteen charted days, not the 30 of the revenue figure beside it.
QString ProductSalesController::unitsText() const {
  qint64 sum = 0;
  for (const auto& d : days_) sum += d.second;
  return QString::number(sum);
}

QString ProductSalesController::unitsSub() const {
  qint64 sum = 0;
  for (const auto& d : days_) sum += d.second;
  // Days without sales count in the average: 21 units over 14 days give "1.5 a day". The empty
  // list before the first answer gives "0 a day" in place of a division by zero.
  return oneDecimal(days_.isEmpty() ? 0.0 : double(sum) / double(days_.size())) + QStringLiteral(" a day");
}

QString ProductSalesController::profitText() const {
  if (!profitKnown()) return QStringLiteral("\u2014");
  // The gross profit is read unchecked, so profitKnown() may be true only when there is a current
  // report that carries one.
  return moneyWithCurrency(*current_->totals.grossProfit, services_.settings().currency(),
                           services_.settings().currencyMultiplier());
}

QString ProductSalesController::profitSub() const {
  if (!current_ || !current_->totals.grossProfit || !current_->totals.profitMargin)
    return QStringLiteral("Add cost price to see profit");
  return QStringLiteral("at %1% margin").arg(roundHalfAway(*current_->totals.profitMargin));
}

QString ProductSalesController::peakText() const {
  qint64 max = 0;
  QDate at;
  for (const auto& d : days_)
    if (d.second >= max && d.second > 0) {
      max = d.second;
      at = d.first;  // the latest day that reaches the peak
    }
  if (max <= 0) return {};
  return QStringLiteral("Peak %1 on %2").arg(max).arg(weekday3(at));
}

// Values, labels and tooltips each walk days_ in the same order, so one index means the same day
// in all three.
QVariantList ProductSalesController::dayUnits() const {
  QVariantList out;
  for (const auto& d : days_) out.append(double(d.second));
  return out;
}

QStringList ProductSalesController::dayLabels() const {
  QStringList out;
  for (int i = 0; i < days_.size(); ++i) {
    // lastDays ends with the day of the request, so the last entry is the one to call Today.
    const QString day = i == days_.size() - 1 ? QStringLiteral("Today") : weekday2(days_[i].first);
    out << day;
  }
  return out;
}

QStringList ProductSalesController::dayTooltips() const {
  QStringList out;
  for (const auto& [day, units] : days_)
    out << QStringLiteral("%1 %2/%3: %4 sold").arg(weekday3(day)).arg(day.day()).arg(day.month()).arg(units);
  return out;
}

// Opens or closes the full statistics. Their controller is made afresh each time, so closing drops
// the report and the chosen period, and opening again starts a new load.
void ProductSalesController::setFullReport(bool on) {
  if (on == fullReport_) return;
  fullReport_ = on;
  // Deletion waits for the event loop, as the view may still be using the object during this call.
  // The pointer is cleared at once, so stats() no longer hands it out when changed() is emitted.
  if (stats_) stats_->deleteLater();
  stats_ = nullptr;
  if (on) {
    auto* s = new ProductStatsController(services_, product_, this);
    stats_ = s;
    s->start();
  }
  emit changed();
}

QObject* ProductSalesController::stats() const { return stats_; }

// ---- full statistics ----

ProductStatsController::ProductStatsController(AppServices& services, POSProduct product, QObject* parent)
    : QObject(parent), services_(services), product_(std::move(product)) {}

// Asks for the report of the current period and rebuilds the rows per size. The run number is
// taken before the wait and compared after it, since a change of period can start another load in
// between.
Task<void> ProductStatsController::loadTask() {
  if (!canReadProductReports(services_)) {
    state_ = 0;
    emit changed();
    co_return;
  }
  const quint64 run = ++generation_;
  const QDate today = services_.clock().now().date();
  asked_ = periodDays(period_, today, custom_);
  state_ = 1;
  emit changed();
  std::optional<ProductStatsReport> answer;
  try {
    const QString id = product_.id.value_or(QString());
    // Both bounds stay unset when periodDays gives none, which asks for the whole history.
    std::optional<QDate> from, to;
    if (asked_) {
      from = asked_->first;
      to = asked_->second;
    }
    answer = co_await services_.api<PosReports>().getProductStats(id, from, to);
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
  }
  // A newer period or refresh was chosen meanwhile: only its answer shows.
  if (run != generation_) co_return;
  ++serial_;
  // A failed load clears the earlier report, so figures of the former period are not left standing
  // under the new one; the rows are emptied with it below.
  report_ = std::move(answer);
  state_ = report_ ? 3 : 2;
  QList<VariantStatsRow> rows;
  if (report_) {
    for (int i = 0; i < report_->variants.size(); ++i) {
      const auto& v = report_->variants[i];
      // The position serves as the row's id, so it holds only within this report.
      rows.append({QString::number(i), shownSizeName(v.variantName), v.totals.unitsSold, v.totals.returnedUnits,
                   money(v.totals.netSales),
                   moneyOr(v.totals.grossProfit), v.totals.estimatedCostUnits > 0,
                   v.totals.profitMargin ? QString::number(*v.totals.profitMargin, 'f', 1) + QLatin1Char('%')
                                         : QStringLiteral("Unavailable")});
    }
  }
  variantRows_.setRecords(rows);
  emit changed();
}

// The number comes from the period list and is checked before it is turned into a Period. Nothing
// changes while busy_ is set. Choosing the current period again loads it anew.
Task<void> ProductStatsController::selectPeriodTask(int period) {
  if (period < 0 || period > int(Period::custom) || busy_) co_return;
  const auto chosen = Period(period);
  if (chosen == Period::custom) {
    // The controller can be destroyed while the date dialog is open, so no member may be touched
    // after the wait until `self` has been checked.
    QPointer<ProductStatsController> self(this);
    DateRange initial;
    if (custom_) initial = DateRange{custom_->first, custom_->second};
    const QDate today = services_.clock().now().date();
    const auto range = co_await showDateRangeDialog(services_.ui(), QDate(2000, 1, 1), initial, today,
                                                    QStringLiteral("Product report dates"));
    if (!self || !range) co_return;  // dismissed: the period stays as it was
    // The dates and the period change only once a range is confirmed. custom_ is kept when another
    // period is chosen later, so the dialog opens with the last range.
    custom_ = std::pair{range->start, range->end};
  }
  period_ = chosen;
  co_await loadTask();
}

QString ProductStatsController::customRangeText() const {
  if (period_ != Period::custom || !custom_) return {};
  const QLocale c(QLocale::English);
  return c.toString(custom_->first, QStringLiteral("dd MMM yyyy")) + QStringLiteral(" \u2013 ") +
         c.toString(custom_->second, QStringLiteral("dd MMM yyyy"));
}

// While this is set, selectPeriodTask refuses a new period, so the report stays the one the
// running work began with unless loadTask is called directly.
void ProductStatsController::setBusy(bool b) {
  if (b == busy_) return;
  busy_ = b;
  emit changed();
}

void ProductStatsController::setDetailsOpen(bool open) {
  if (open == detailsOpen_) return;
  detailsOpen_ = open;
  emit changed();
}

QString ProductStatsController::answeredPeriod() const {
  // These are the dates the server's report states, not those in asked_, so they also name a span
  // when the whole history was asked for.
  return report_ ? report_->startDate + QStringLiteral(" \u2013 ") + report_->endDate : QString();
}

QString ProductStatsController::money(qint64 amount) const {
  return moneyWithCurrency(amount, services_.settings().currency(), services_.settings().currencyMultiplier());
}

// Keeps a figure the report could not give apart from a true 0, which is shown as money.
QString ProductStatsController::moneyOr(std::optional<qint64> amount) const {
  return amount ? money(*amount) : QStringLiteral("Unavailable");
}

QVariantList ProductStatsController::tiles() const {
  if (!report_) return {};
  const ProductStatsTotals& t = report_->totals;
  // One unit with an estimated cost is enough to call both profit and cost estimated, as the
  // totals then rest on it.
  const bool estimated = t.estimatedCostUnits >= 1;
  auto tile = [](const QString& key, const QString& label, const QString& value, const QString& sub = {}) {
    return QVariantMap{{"key", key}, {"label", label}, {"value", value}, {"sub", sub}};
  };
  return {tile("units", "Net units sold", QString::number(t.netUnits),
               QStringLiteral("%1 sold \u2022 %2 returned").arg(t.unitsSold).arg(t.returnedUnits)),
          tile("sales", "Net sales", money(t.netSales)),
          tile("profit", estimated ? "Estimated gross profit" : "Gross profit", moneyOr(t.grossProfit)),
          tile("cost", estimated ? "Estimated cost of goods" : "Cost of goods", moneyOr(t.costOfGoods)),
          tile("margin", "Profit margin",
               t.profitMargin ? QString::number(*t.profitMargin, 'f', 1) + QLatin1Char('%') : QStringLiteral("Unavailable")),
          tile("orders", "Orders", QString::number(t.orderCount))};
}

QString ProductStatsController::costNote() const { return report_ ? productStatsCostNote(report_->totals) : QString(); }

bool ProductStatsController::trendShown() const {
  // A period without orders hides the chart even if the report carries points for its days.
  return report_ && report_->totals.orderCount > 0 && !report_->trend.isEmpty();
}

QVariantList ProductStatsController::trendValues() const {
  QVariantList out;
  if (report_)
    for (const auto& p : report_->trend) out.append(double(p.totals.netSales));
  return out;
}

QStringList ProductStatsController::trendLabels() const {
  QStringList out;
  if (report_)
    for (const auto& p : report_->trend) out << trendLabel(p.date, report_->trendInterval == QStringLiteral("monthly"));
  return out;
}

QStringList ProductStatsController::trendTooltips() const {
  QStringList out;
  if (report_)
    for (const auto& p : report_->trend)
      out << trendLabel(p.date, report_->trendInterval == QStringLiteral("monthly")) + QLatin1Char('\n') + money(p.totals.netSales);
  return out;
}

QString ProductStatsController::trendAccessible() const {
  // Without a report the text falls back to "Daily".
  const bool monthly = report_ && report_->trendInterval == QStringLiteral("monthly");
  return (monthly ? QStringLiteral("Monthly") : QStringLiteral("Daily")) +
         QStringLiteral(" net sales chart. The same figures are available in the downloaded report.");
}

// Builds the printable report from the figures on screen without asking the server again. Currency
// and time are taken at the moment of the call; before an answer the result is an empty QVariant,
// which callers have to check for.
QVariant ProductStatsController::report() const {
  if (!report_) return {};
  ReportFormat f;
  f.currency = services_.settings().currency();
  f.multiplier = services_.settings().currencyMultiplier();
  f.generatedAt = services_.clock().now();
  return QVariant::fromValue(buildProductStatsReport(*report_, f));
}

}  // namespace rv
