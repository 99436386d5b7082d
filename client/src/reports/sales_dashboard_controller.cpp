/*
 * Holds one date range and turns the sales and profit-and-loss answers for it into lists, labels
 * and states that QML can bind to. Every range change passes through rangeChanged() to follow(),
 * which gets the load of each watched kind from a per-range cache and copies its outcome into the
 * shown value or error once it ends. The view getters read only that shown state, so they start no
 * request and return empty or default results while nothing is shown. Services must be set before
 * loads can start, and a kind is followed only after its watch method has been called.
 */
#include "reports/sales_dashboard_controller.h"

#include "configs/store_configs.h"
#include "posapi/pos_reports.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace rv {

using reports::RangePreset;

SalesDashboardController::SalesDashboardController(QObject* parent) : QObject(parent) {
  // Both default loaders dereference services_ when they run, not when they are created here, so
  // services must be set before the first load. follow() returns early without them.
  dashboardLoader_ = [this](QDate from, QDate to) -> Task<SalesDashboard> {
    return services_->api<PosReports>().getSalesDashboard(from, to);
  };
  profitLossLoader_ = [this](QDate from, QDate to) -> Task<ProfitLoss> {
    return services_->api<PosReports>().getProfitLoss(from, to);
  };
}

void SalesDashboardController::setServices(AppServices* s) {
  if (services_ == s) return;
  services_ = s;
  // Only a range that was never set gets today as its default, so swapping services later keeps
  // the range already picked. The clock comes from the services, which is why this cannot happen
  // in the constructor.
  if (services_ && !range_.start.isValid()) {
    const QDate today = this->today();
    range_ = reports::rangeFor(RangePreset::today, today, {today, today});
  }
  emit servicesChanged();
  emit changed();
}

// Loads already cached are kept, so new loaders serve only ranges not yet asked for, or those
// asked for again after refresh().
void SalesDashboardController::setLoaders(DashboardLoader dashboard, ProfitLossLoader profitLoss) {
  dashboardLoader_ = std::move(dashboard);
  profitLossLoader_ = std::move(profitLoss);
}

QVariantList SalesDashboardController::presets() const {
  QVariantList out;
  for (int i = 0; i < reports::kRangePresetCount; ++i) {
    // The loop index doubles as the enum value, and "value" is what selectPreset() takes back.
    // Enumerators must therefore stay contiguous from 0 up to kRangePresetCount.
    const auto p = RangePreset(i);
    out.append(QVariantMap{{"value", i}, {"label", reports::presetLabel(p)}, {"name", reports::presetName(p)}});
  }
  return out;
}

void SalesDashboardController::selectPreset(int preset) {
  // The number comes from QML, so it is checked before being used as an enum. Custom is refused
  // because it has no dates of its own; it is entered through selectCustom(), which brings them.
  if (preset < 0 || preset >= reports::kRangePresetCount || RangePreset(preset) == RangePreset::custom) return;
  if (!services_) return;
  preset_ = RangePreset(preset);
  range_ = reports::rangeFor(preset_, today(), range_);
  rangeChanged();
}

void SalesDashboardController::selectCustom(const DateRange& range) {
  // An invalid date leaves both the preset and the range as they were.
  if (!range.start.isValid() || !range.end.isValid()) return;
  preset_ = RangePreset::custom;
  // Dates given backwards are swapped, so start is never after end: 10 May to 3 May becomes 3 May
  // to 10 May. The cache key and the loaders both rely on this range.
  range_ = range.start <= range.end ? range : DateRange{range.end, range.start};
  rangeChanged();
}

// Dereferences services_ unchecked, so each caller tests it first.
QDate SalesDashboardController::today() const { return StoreConfigs::businessDateOf(services_->clock().now()); }

Task<void> SalesDashboardController::pickCustomTask() {
  if (!services_) co_return;
  const QDate today = this->today();
  const DateRange initial = range_;
  const std::optional<DateRange> picked =
      co_await showDateRangeDialog(services_->ui(), QDate(2020, 1, 1), initial, today);
  // No picked range means the dialog gave no answer, and the preset and range then stay untouched.
  if (picked) selectCustom(*picked);
}

// Drops only the current range; answers for other ranges stay cached. If the dropped load is still
// running, its result is ignored later, because follow() by then tracks the state of the new load.
// Only watched kinds are asked for again at once.
void SalesDashboardController::refresh() {
  const QString key = reports::rangeKey(range_);
  dashboards_.remove(key);
  profits_.remove(key);
  rangeChanged();
}

void SalesDashboardController::watchDashboard() {
  // Further calls do nothing, so reopening a tab neither starts a load nor emits a signal.
  if (watchDashboard_) return;
  watchDashboard_ = true;
  follow();
}

void SalesDashboardController::watchProfitLoss() {
  if (watchProfit_) return;
  watchProfit_ = true;
  follow();
}

// The range signal goes out before follow(), so the range texts update even when the load takes
// time or no kind is watched yet.
void SalesDashboardController::rangeChanged() {
  emit changed();
  follow();
}

Task<SalesDashboard> SalesDashboardController::dashboard() {
  const QString key = reports::rangeKey(range_);
  auto it = dashboards_.find(key);
  if (it == dashboards_.end()) {
    Task<SalesDashboard> load = dashboardLoader_(range_.start, range_.end);
    load.detach();  // a load the tabs moved away from still ends quietly
    // The task is stored as soon as it starts, not when it ends, so a second caller for the same
    // range shares the running request. A failed task stays stored too, and is returned until
    // refresh() removes it.
    it = dashboards_.insert(key, load);
  }
  return *it;
}

// Works like dashboard(), with a cache of its own, so the two kinds load and fail independently
// for the same range.
Task<ProfitLoss> SalesDashboardController::profitLoss() {
  const QString key = reports::rangeKey(range_);
  auto it = profits_.find(key);
  if (it == profits_.end()) {
    Task<ProfitLoss> load = profitLossLoader_(range_.start, range_.end);
    load.detach();
    it = profits_.insert(key, load);
  }
  return *it;
}

QString SalesDashboardController::failureMessage(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const ApiException& api) {
    // ApiException is caught first so that its own message is shown as it stands; any other
    // exception falls through to failureText() below.
    return QString::fromUtf8(api.what());
  } catch (...) {
  }
  QString text = failureText(e);
  // The prefix is 11 characters long including its space, so "Exception: No route" becomes "No
  // route".
  if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
  return text;
}

namespace {
// Applies an ended load to what a tab shows: its value, or its failure's sentence.
template <class T>
void takeLoadOutcome(const Task<T>& load, std::optional<T>& shown, std::optional<QString>& error) {
  try {
    // Call this only for a load that is done: await_resume() then gives the value or rethrows the
    // failure. Each branch sets one of the two optionals and clears the other, so a value and an
    // error are never held together.
    T value = load.await_resume();
    shown = std::move(value);
    error.reset();
  } catch (...) {
    error = SalesDashboardController::failureMessage(std::current_exception());
    shown.reset();
  }
}
}  // namespace

void SalesDashboardController::follow() {
  if (!services_) return;
  if (watchDashboard_) {
    const Task<SalesDashboard> load = dashboard();
    // Remembers which load the tabs are waiting for. Holding the shared state also keeps it alive,
    // so a later load cannot reuse its address and be mistaken for it.
    followedDashboard_ = load.state();
    if (load.isDone()) {
      takeLoadOutcome(load, shownDashboard_, dashboardError_);
    } else {
      // The load can outlive this controller, so the callback holds a guarded pointer instead of a
      // bare this.
      QPointer<SalesDashboardController> self(this);
      load.onDone([self, load] {
        // Drops late answers. If the user picks week and then month, and week ends last, its state
        // no longer matches the followed one and month's figures stay on screen.
        if (!self || self->followedDashboard_ != load.state()) return;
        takeLoadOutcome(load, self->shownDashboard_, self->dashboardError_);
        emit self->dashboardChanged();
      });
    }
    // Emitted for a running load as well: on the first watch the state moves from "idle" to
    // "loading". The previous value or error is not cleared, so it stays visible until the new
    // load ends.
    emit dashboardChanged();
  }
  // Same steps as for the dashboard, with separate followed state, so a stale answer of one kind
  // never affects the other.
  if (watchProfit_) {
    const Task<ProfitLoss> load = profitLoss();
    followedProfit_ = load.state();
    if (load.isDone()) {
      takeLoadOutcome(load, shownProfit_, profitError_);
    } else {
      QPointer<SalesDashboardController> self(this);
      load.onDone([self, load] {
        if (!self || self->followedProfit_ != load.state()) return;
        takeLoadOutcome(load, self->shownProfit_, self->profitError_);
        emit self->profitChanged();
      });
    }
    emit profitChanged();
  }
}

// Falls back to 100 without services, the same value as currencyMultiplier() in the header; keep
// the two alike, since axes and texts must scale equally.
qint64 SalesDashboardController::multiplier() const {
  return services_ ? services_->settings().currencyMultiplier() : 100;
}

QString SalesDashboardController::currency() const {
  return services_ ? services_->settings().currency() : QStringLiteral("AED");
}

// ---- dashboard views ----

QString SalesDashboardController::dashboardState() const {
  if (!watchDashboard_) return QStringLiteral("idle");
  // The order of the tests matters little between error and value, as only one is ever set.
  // "loading" is reached only before the first outcome; during a later range change the state
  // remains "ready" or "error".
  if (dashboardError_) return QStringLiteral("error");
  if (shownDashboard_) return QStringLiteral("ready");
  return QStringLiteral("loading");
}

QVariantList SalesDashboardController::kpiCards() const {
  if (!shownDashboard_) return {};
  const DashboardSummary& c = shownDashboard_->current;
  const DashboardSummary& p = shownDashboard_->previous;
  struct Card {
    const char* title;
    const char* icon;
    const char* accent;
    qint64 current, previous;
    bool money, riseGood, neutral;
  };
  // The three flags are money, riseGood and neutral, in that order. Discounts and refunds have
  // riseGood false, since growth there is unwelcome, and tax is marked neutral. Amounts are in
  // minor units, while orders is a plain count.
  const Card cards[] = {
      {"Net sales", "\u25A3", "brand", c.netSales, p.netSales, true, true, false},
      {"Orders", "\u2630", "info", c.orders, p.orders, false, true, false},
      {"Average sale", "\u25CE", "chart2", c.averageSale, p.averageSale, true, true, false},
      {"Discounts", "\u25C8", "warning", c.discounts, p.discounts, true, false, false},
      {"Refunds", "\u21BA", "danger", c.refunds, p.refunds, true, false, false},
      {"Tax", "\u25A4", "chart4", c.tax, p.tax, true, true, true},
  };
  QVariantList out;
  for (const Card& card : cards) {
    const reports::KpiChange change = reports::kpiChange(card.current, card.previous, card.riseGood, card.neutral);
    const char* tone = change.tone == reports::ChangeTone::good ? "good"
                       : change.tone == reports::ChangeTone::bad ? "bad"
                                                                 : "neutral";
    out.append(QVariantMap{{"title", QString::fromUtf8(card.title)},
                           {"icon", QString::fromUtf8(card.icon)},
                           {"accent", QString::fromUtf8(card.accent)},
                           {"money", card.money},
                           {"value", card.current},
                           {"countText", reports::countText(card.current)},
                           {"change", change.text},
                           {"tone", QString::fromLatin1(tone)}});
  }
  return out;
}

QString SalesDashboardController::chartTitle() const {
  return shownDashboard_ && shownDashboard_->hourly ? QStringLiteral("Sales by hour") : QStringLiteral("Sales by day");
}

QString SalesDashboardController::chartSummary() const {
  if (!shownDashboard_) return {};
  return reports::chartSummary(*shownDashboard_, currency(), multiplier()).value_or(QString());
}

// One value per series point, in series order. chartLabels() and chartTooltips() walk the same
// series, so index i means the same point in all three.
QVariantList SalesDashboardController::chartValues() const {
  QVariantList out;
  if (!shownDashboard_) return out;
  for (const DashboardPoint& p : shownDashboard_->series) out.append(double(p.netSales));
  return out;
}

QStringList SalesDashboardController::chartLabels() const {
  QStringList out;
  if (!shownDashboard_) return out;
  for (const DashboardPoint& p : shownDashboard_->series)
    out.append(reports::dashboardPointLabel(p.start, shownDashboard_->hourly));
  return out;
}

QStringList SalesDashboardController::chartTooltips() const {
  QStringList out;
  if (!shownDashboard_) return out;
  for (const DashboardPoint& p : shownDashboard_->series) {
    const QString when = reports::dateLocale().toString(
        p.start, shownDashboard_->hourly ? QStringLiteral("h AP") : QStringLiteral("ddd, d MMM"));
    // The first line is the hour or day, the second the money and order count.
    out.append(when + QLatin1Char('\n') + moneyWithCurrency(p.netSales, currency(), multiplier()) +
               QStringLiteral(" \u00B7 ") + reports::orderCountText(p.orders));
  }
  return out;
}

int SalesDashboardController::chartLabelStep() const {
  if (!shownDashboard_) return 1;
  return reports::dashboardLabelStep(shownDashboard_->hourly, int(shownDashboard_->series.size()));
}

QVariantList SalesDashboardController::topProductValues() const {
  QVariantList out;
  if (!shownDashboard_) return out;
  for (const DashboardBucket& b : shownDashboard_->topProducts) out.append(double(b.amount));
  return out;
}

QStringList SalesDashboardController::topProductLabels() const {
  QStringList out;
  if (!shownDashboard_) return out;
  for (const DashboardBucket& b : shownDashboard_->topProducts)
    out.append(b.label + QLatin1Char('\n') + reports::countText(b.quantity) + QStringLiteral(" sold"));
  // Must keep the order and length of topProductValues(), as bars and labels are matched by index.
  return out;
}

QVariantList SalesDashboardController::payments() const {
  QVariantList out;
  if (!shownDashboard_) return out;
  qint64 total = 0;
  // Methods at or below zero are left out of the total as well as the rows, so the shares describe
  // only what is listed. With 300, 100 and -50 the total is 400 and the fractions are 0.75 and
  // 0.25. Any row that passes the filter makes the total positive, so the division is never by
  // zero.
  for (const DashboardBucket& b : shownDashboard_->byPayment)
    if (b.amount > 0) total += b.amount;
  int index = 0;
  for (const DashboardBucket& b : shownDashboard_->byPayment) {
    if (b.amount <= 0) continue;
    out.append(QVariantMap{{"label", b.label},
                           {"amount", b.amount},
                           {"share", reports::sharePercent(b.amount, total)},
                           {"fraction", double(b.amount) / double(total)},
                           {"colourIndex", index % 6}});
    // Counts only listed rows, so skipped methods use up no colour; the seventh row starts again
    // at colour 0.
    ++index;
  }
  return out;
}

QVariantList SalesDashboardController::categories() const {
  QVariantList out;
  if (!shownDashboard_) return out;
  qint64 largest = 0;
  for (const DashboardBucket& b : shownDashboard_->topCategories) largest = std::max(largest, b.amount);
  for (const DashboardBucket& b : shownDashboard_->topCategories) {
    // Bars are relative to the largest category, not to the sum: 200 and 50 give 1.0 and 0.25.
    // Negative amounts clamp to 0, and if no category is above zero every bar is empty.
    const double fraction = largest > 0 ? std::clamp(double(b.amount) / double(largest), 0.0, 1.0) : 0.0;
    out.append(QVariantMap{{"label", b.label},
                           {"amount", b.amount},
                           {"fraction", fraction},
                           {"note", reports::countText(b.quantity) + QStringLiteral(" sold")}});
  }
  return out;
}

QVariantList SalesDashboardController::staffRows() const {
  QVariantList out;
  if (!shownDashboard_) return out;
  for (const DashboardStaff& s : shownDashboard_->byStaff) {
    // A narrow row wraps the line between its figures and words, never inside a figure
    // ("AED" / "9,080,000.00") nor inside a word too long for what is left of its line.
    const auto whole = [](QString figure) { return figure.replace(QLatin1Char(' '), QChar::Nbsp); };
    // Only the figures get non-breaking spaces; the ordinary space before "off" or "refunded" and
    // those around the dot remain places where the line may wrap.
    QStringList detail{whole(reports::orderCountText(s.orders))};
    if (s.discounts > 0) detail << whole(moneyWithCurrency(s.discounts, currency(), multiplier())) + QStringLiteral(" off");
    if (s.refunds > 0) detail << whole(moneyWithCurrency(s.refunds, currency(), multiplier())) + QStringLiteral(" refunded");
    const QString name = s.name.trimmed();
    // A name that is empty or only spaces gets "?" as its initial, while the name itself is passed
    // on untrimmed.
    out.append(QVariantMap{{"initial", name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper()},
                           {"name", s.name},
                           {"detail", detail.join(QStringLiteral(" \u00B7 "))},
                           {"netSales", s.netSales}});
  }
  return out;
}

// ---- profit and loss ----

QString SalesDashboardController::profitState() const {
  if (!watchProfit_) return QStringLiteral("idle");
  if (profitError_) return QStringLiteral("error");
  if (shownProfit_) return QStringLiteral("ready");
  return QStringLiteral("loading");
}

namespace {
QVariantMap profitStatementRow(const QString& label, qint64 amount, const QString& caption = {}, const QString& note = {},
                         bool emphasised = false, bool muted = false, bool indent = false,
                         const QString& tone = {}) {
  return {{"kind", "row"},         {"label", label},   {"amount", amount}, {"caption", caption},
          {"note", note},          {"emphasised", emphasised}, {"muted", muted}, {"indent", indent},
          {"tone", tone}};
}
}  // namespace

QVariantList SalesDashboardController::statementRows() const {
  QVariantList rows;
  if (!shownProfit_) return rows;
  const ProfitLoss& p = *shownProfit_;
  rows << profitStatementRow(QStringLiteral("Revenue"), p.revenue, QStringLiteral("Net sales after refunds"));
  // Costs and expenses arrive as positive amounts and are negated for display only: a cost of 600
  // shows as -600. Gross and net profit are taken as delivered, not recomputed here.
  rows << profitStatementRow(QStringLiteral("Cost of goods sold"), -p.costOfGoods,
                       QStringLiteral("Cost at the time of sale, returns excluded"));
  rows << QVariantMap{{"kind", "divider"}};
  rows << profitStatementRow(QStringLiteral("Gross profit"), p.grossProfit, {},
                       QString::number(p.grossMargin, 'f', 1) + QStringLiteral("% margin"), true);
  rows << QVariantMap{{"kind", "gap"}};
  rows << profitStatementRow(QStringLiteral("Operating expenses"), -p.expenses);
  // These indented, muted rows break down the operating expenses total above them and are not
  // further deductions.
  for (const ProfitLossExpense& e : p.expensesByCategory)
    rows << profitStatementRow(reports::categoryLabel(e.category), -e.amount, {}, {}, false, true, true);
  rows << QVariantMap{{"kind", "divider"}};
  // Exactly zero counts as a profit, so it reads "Net profit" with the "good" tone.
  const bool loss = p.netProfit < 0;
  rows << profitStatementRow(loss ? QStringLiteral("Net loss") : QStringLiteral("Net profit"), p.netProfit, {}, {}, true,
                       false, false, loss ? QStringLiteral("bad") : QStringLiteral("good"));
  return rows;
}

QString SalesDashboardController::costNotice() const {
  if (!shownProfit_) return {};
  // Each sentence appears only when its count is above zero, and both can appear together. With
  // neither, the result is an empty string.
  QStringList sentences;
  if (shownProfit_->estimatedCostLines > 0)
    sentences << QString::number(shownProfit_->estimatedCostLines) +
                     QStringLiteral(" sale lines use today's cost price because none was saved when they were sold.");
  if (shownProfit_->missingCostLines > 0)
    sentences << QString::number(shownProfit_->missingCostLines) +
                     QStringLiteral(" sale lines have no cost price and count as zero cost. Add cost prices to those "
                                    "products for an accurate profit.");
  return sentences.join(QLatin1Char(' '));
}

}  // namespace rv
