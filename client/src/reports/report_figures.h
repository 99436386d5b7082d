#pragma once
// The reports screens' arithmetic and wording, apart from any view: date
// ranges and their presets, who may see which report, the key-figure changes,
// the chart summaries and scales, and the stock table's filter. Every amount
// is an integer of minor units; texts use English dates.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "models/app_user.h"
#include "models/reports.h"
#include "ui/date_pickers.h"

namespace rv::reports {

// English dates whatever the machine's locale.
const QLocale& dateLocale();

// ---- ranges ----

enum class RangePreset { today, yesterday, thisWeek, thisMonth, lastMonth, custom };
inline constexpr int kRangePresetCount = 6;
QString presetLabel(RangePreset preset);  // "This week"
QString presetName(RangePreset preset);   // "thisWeek"

// The days a preset stands for on `today` (calendar days, both included);
// `custom` keeps `current`.
DateRange rangeFor(RangePreset preset, const QDate& today, const DateRange& current);
// Equal pairs of days give equal keys.
QString rangeKey(const DateRange& range);
// "Tuesday, 4 March 2025" for one day, else "3 Mar 2025 – 9 Mar 2025".
QString rangeText(const DateRange& range);

// ---- who sees what ----

// A permission counts only for a signed-in staff member.
bool holds(const std::optional<AppUser>& staff, const QString& key);
bool isManagerOrOwner(const std::optional<AppUser>& staff);

struct ReportTab {
  QString key;    // overview, sales, profit, stock, printable
  QString title;  // "Overview"
  QString icon;
  // For "overview": the dashboard version, or the local charts of the printable page.
  bool dashboard = false;
};
// The Reports page's tabs for the staff member, in their order; empty means
// the printable page is shown whole, without tabs.
QList<ReportTab> reportTabs(const std::optional<AppUser>& staff);

// What the printable reports page offers the staff member.
struct PrintableAccess {
  bool daily = false, monthly = false, expenses = false, overall = false, product = false;
  bool anyReport() const { return daily || monthly || expenses || product; }
};
PrintableAccess printableAccess(const std::optional<AppUser>& staff);
// None for managers and owners (the whole shop); else the staff member's id.
std::optional<QString> staffFilter(const std::optional<AppUser>& staff);
// "Overall sales", or "<name> only" ("Staff only" without a name).
QString scopeLabel(const std::optional<AppUser>& staff);

// ---- dashboard ----

enum class ChangeTone { neutral, good, bad };
struct KpiChange {
  QString text;  // "▲ 12% vs previous"; empty when there is nothing to compare with
  ChangeTone tone = ChangeTone::neutral;
};
KpiChange kpiChange(qint64 current, qint64 previous, bool riseIsGood, bool neutral);

// "Total 1,234.5 · Busiest 3 PM"; none when every point is 0 (or there is none).
std::optional<QString> chartSummary(const SalesDashboard& dashboard, const QString& currency, qint64 multiplier);
// Every bucket's share of the total as round(amount × 100 / total), one by one.
int sharePercent(qint64 amount, qint64 total);
// A label on every this many points of the dashboard's sales curve.
int dashboardLabelStep(bool hourly, int points);
// "3 PM" for an hour, "4 Mar" for a day.
QString dashboardPointLabel(const QDateTime& start, bool hourly);

// ---- local charts ----

// A label on every this many days: at most 8 labels.
int dailyLabelStep(int days);
// The weekly comparison's axis: the top and the step between labels.
double monthlyMaxY(const std::array<qint64, 4>& thisMonth, const std::array<qint64, 4>& lastMonth);
double monthlyInterval(const std::array<qint64, 4>& thisMonth, const std::array<qint64, 4>& lastMonth);

// ---- stock ----

enum class StockFilter { reorder, low, out, all };
QString stockFilterCaption(StockFilter filter);
QString stockFilterName(StockFilter filter);
// The items the filter and the search keep, in the server's order.
QList<StockReportItem> visibleStockItems(const QList<StockReportItem>& items, StockFilter filter,
                                         const QString& search);
QString daysLeftText(const std::optional<double>& daysLeft);
QString dailyAverageText(double average);

// An expense category as shown: "inventory" reads "Raw Materials", other keys
// become capitalised words ("office_supplies" -> "Office Supplies"). The
// same wording as the expense screens; kept here so this folder's sources do
// not meet the shift banner's own copy of it in one unity batch.
QString categoryLabel(const QString& key);

// "third_party" -> "Third Party", "cashIn" -> "Cash In", "" -> "Unknown".
QString humanizeKey(const QString& key);

// A count grouped by thousands as money is: "296,826".
QString countText(qint64 count);
// "1 order", "0 orders", "296,826 orders".
QString orderCountText(qint64 count);

}  // namespace rv::reports
