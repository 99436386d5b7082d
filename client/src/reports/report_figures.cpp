/*
 * Holds the rules behind the reports screens as plain functions: which days a preset covers, which
 * tabs and reports a staff member gets, how changes and shares are worked out, how chart axes are
 * scaled and how keys and counts are worded. Results depend on the arguments alone; today's date,
 * for instance, is passed in and not read from the clock. What persists between calls is a locale
 * and a few compiled patterns, which do not change once built. Access flows one way: single
 * permissions are gathered by printableAccess, and reportTabs builds on its answer. Dates and
 * counts are formatted through one shared locale, so that screens and printed reports agree.
 */
#include "reports/report_figures.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "utils/money.h"

namespace rv::reports {

const QLocale& dateLocale() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The territory is fixed as well as the language, because it decides the grouping of
  // digits too.
  static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
  return locale;
}

// ---- ranges ----

QString presetLabel(RangePreset preset) {
  switch (preset) {
    case RangePreset::today: return QStringLiteral("Today");
    case RangePreset::yesterday: return QStringLiteral("Yesterday");
    case RangePreset::thisWeek: return QStringLiteral("This week");
    case RangePreset::thisMonth: return QStringLiteral("This month");
    case RangePreset::lastMonth: return QStringLiteral("Last month");
    case RangePreset::custom: return QStringLiteral("Custom");
  }
  // Reached only by a value outside the enum. Without a default case, compilers that check
  // switches can warn when a new preset is not handled here.
  return {};
}

// Spells the enumerators themselves, so the wording of presetLabel can change without touching
// these names.
QString presetName(RangePreset preset) {
  switch (preset) {
    case RangePreset::today: return QStringLiteral("today");
    case RangePreset::yesterday: return QStringLiteral("yesterday");
    case RangePreset::thisWeek: return QStringLiteral("thisWeek");
    case RangePreset::thisMonth: return QStringLiteral("thisMonth");
    case RangePreset::lastMonth: return QStringLiteral("lastMonth");
    case RangePreset::custom: return QStringLiteral("custom");
  }
  return {};
}

// Calendar-day arithmetic throughout: a day of 23 or 25 hours (a clock change)
// moves no range by a day, as counting in 24-hour steps would.
DateRange rangeFor(RangePreset preset, const QDate& today, const DateRange& current) {
  switch (preset) {
    case RangePreset::today: return {today, today};
    case RangePreset::yesterday: return {today.addDays(-1), today.addDays(-1)};
    // QDate counts Monday as 1 and Sunday as 7. On a Wednesday, 1 - 3 goes back two days to
    // Monday; on a Monday it moves nothing. The range ends today and not on the coming Sunday.
    case RangePreset::thisWeek: return {today.addDays(1 - today.dayOfWeek()), today};
    case RangePreset::thisMonth: return {QDate(today.year(), today.month(), 1), today};
    case RangePreset::lastMonth: {
      // Going to the 1st before stepping back keeps the day valid in a month of any length, and
      // January leads to December of the year before. For 15 March 2024 the start is 1 February,
      // and adding 29 - 1 days ends on 29 February.
      const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
      return {first, first.addDays(first.daysInMonth() - 1)};
    }
    case RangePreset::custom: return current;
  }
  return current;
}

QString rangeKey(const DateRange& range) {
  return range.start.toString(Qt::ISODate) + QLatin1Char('|') + range.end.toString(Qt::ISODate);
}

QString rangeText(const DateRange& range) {
  // A single day has room for its weekday; a longer range uses short month names for both ends.
  if (range.start == range.end) return dateLocale().toString(range.start, QStringLiteral("dddd, d MMMM yyyy"));
  return dateLocale().toString(range.start, QStringLiteral("d MMM yyyy")) + QStringLiteral(" \u2013 ") +
         dateLocale().toString(range.end, QStringLiteral("d MMM yyyy"));
}

// ---- who sees what ----

bool holds(const std::optional<AppUser>& staff, const QString& key) { return staff && staff->hasPermission(key); }

// The role must match exactly, including lower case. With nobody signed in the answer is no.
bool isManagerOrOwner(const std::optional<AppUser>& staff) {
  return staff && (staff->role == QLatin1String("manager") || staff->role == QLatin1String("owner"));
}

// Starts with everything refused and returns that when nobody is signed in. The product report
// needs the role and both permissions together. The overall flag opens no report by itself: a
// manager without any of the permissions still gets false from anyReport().
PrintableAccess printableAccess(const std::optional<AppUser>& staff) {
  PrintableAccess a;
  if (!staff) return a;
  a.daily = holds(staff, QStringLiteral("reports.daily.read"));
  a.monthly = holds(staff, QStringLiteral("reports.monthly.read"));
  a.expenses = holds(staff, QStringLiteral("expenses.read"));
  a.overall = isManagerOrOwner(staff);
  a.product =
      a.overall && holds(staff, QStringLiteral("reports.audit.read")) && holds(staff, QStringLiteral("products.read"));
  return a;
}

QList<ReportTab> reportTabs(const std::optional<AppUser>& staff) {
  const bool dashboard = holds(staff, QStringLiteral("reports.dashboard.read"));
  const bool profit = holds(staff, QStringLiteral("reports.profit.read"));
  const bool stock = holds(staff, QStringLiteral("purchases.read"));
  const PrintableAccess access = printableAccess(staff);
  QList<ReportTab> tabs;
  // At most one overview tab is added: the dashboard version wins, and the local charts stand in
  // for staff who may read daily or monthly figures only. The order of these tests is the order of
  // the tabs.
  if (dashboard) tabs.append({QStringLiteral("overview"), QStringLiteral("Overview"), QStringLiteral("\u2197"), true});
  else if (access.daily || access.monthly)
    tabs.append({QStringLiteral("overview"), QStringLiteral("Overview"), QStringLiteral("\u2197"), false});
  if (dashboard) tabs.append({QStringLiteral("sales"), QStringLiteral("Sales"), QStringLiteral("\u2587"), true});
  if (profit)
    tabs.append({QStringLiteral("profit"), QStringLiteral("Profit & Loss"), QStringLiteral("\u25A4"), true});
  if (stock) tabs.append({QStringLiteral("stock"), QStringLiteral("Stock"), QStringLiteral("\u25A3"), false});
  if (access.anyReport())
    tabs.append({QStringLiteral("printable"), QStringLiteral("Printable"), QStringLiteral("\u25A4"), false});
  return tabs;
}

// Also none when nobody is signed in, so none by itself does not show that the user is a manager
// or an owner.
std::optional<QString> staffFilter(const std::optional<AppUser>& staff) {
  if (!staff || isManagerOrOwner(staff)) return std::nullopt;
  return staff->id;
}

QString scopeLabel(const std::optional<AppUser>& staff) {
  if (isManagerOrOwner(staff)) return QStringLiteral("Overall sales");
  const QString name = staff ? staff->name.trimmed() : QString();
  return (name.isEmpty() ? QStringLiteral("Staff") : name) + QStringLiteral(" only");
}

// ---- dashboard ----

KpiChange kpiChange(qint64 current, qint64 previous, bool riseIsGood, bool neutral) {
  // A percentage of nothing has no meaning, and dividing by 0 would give infinity; the empty text
  // tells the view to show no change.
  if (previous == 0) return {};
  // Dividing by the size of the previous value keeps the sign true to the movement. From -200 to
  // -100 is a rise of 50%; dividing by -200 itself would call it a fall.
  const double change = double(current - previous) * 100.0 / std::fabs(double(previous));
  const bool rise = change >= 0;
  KpiChange out;
  out.text = QString(rise ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC")) + QLatin1Char(' ') +
             QString::number(std::llround(std::fabs(change))) + QStringLiteral("% vs previous");
  // The tone follows the unrounded change, so 1003 against 1000 reads 0% yet still counts as a
  // rise. For a figure where a rise is bad, such as costs, a fall compares equal to riseIsGood and
  // comes out good.
  if (neutral || change == 0) out.tone = ChangeTone::neutral;
  else out.tone = rise == riseIsGood ? ChangeTone::good : ChangeTone::bad;
  return out;
}

QString dashboardPointLabel(const QDateTime& start, bool hourly) {
  return dateLocale().toString(start, hourly ? QStringLiteral("h AP") : QStringLiteral("d MMM"));
}

std::optional<QString> chartSummary(const SalesDashboard& dashboard, const QString& currency, qint64 multiplier) {
  const DashboardPoint* busiest = nullptr;
  qint64 total = 0;
  bool anyNonZero = false;
  for (const DashboardPoint& p : dashboard.series) {
    total += p.netSales;
    // Kept apart from the total, because points of 500 and -500 add up to 0 although there is
    // something to report.
    if (p.netSales != 0) anyNonZero = true;
    // The strict comparison keeps the earliest of equally busy points. After the check below the
    // pointer cannot be null, since a non-zero point must have been seen.
    if (!busiest || p.netSales > busiest->netSales) busiest = &p;
  }
  if (!anyNonZero) return std::nullopt;
  const QString when = dashboard.hourly ? dateLocale().toString(busiest->start, QStringLiteral("h AP"))
                                        : dateLocale().toString(busiest->start, QStringLiteral("ddd d MMM"));
  return QStringLiteral("Total ") + moneyWithCurrency(total, currency, multiplier) + QStringLiteral(" \u00B7 Busiest ") + when;
}

int sharePercent(qint64 amount, qint64 total) {
  // Covers an empty total and a negative one, for which a share would mislead. Each share is
  // rounded alone, so three equal parts read 33 each and add up to 99.
  if (total <= 0) return 0;
  return int(std::llround(double(amount) * 100.0 / double(total)));
}

int dashboardLabelStep(bool hourly, int points) {
  if (hourly) return 3;
  if (points < 15) return 1;
  // Rounds points / 7 up, which allows at most seven labels: 30 days give 36 / 7 = 5 and so six
  // labels. Up to 14 points every one is labelled.
  return (points + 6) / 7;
}

// ---- local charts ----

int dailyLabelStep(int days) { return std::max(1, (days + 7) / 8); }

namespace {
// Joins both months so that one scale fits both. The list always holds eight values, so the
// minimum and maximum taken from it exist.
QList<qint64> eight(const std::array<qint64, 4>& a, const std::array<qint64, 4>& b) {
  return {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
}
}  // namespace

double monthlyMaxY(const std::array<qint64, 4>& thisMonth, const std::array<qint64, 4>& lastMonth) {
  const QList<qint64> all = eight(thisMonth, lastMonth);
  const qint64 largest = *std::max_element(all.begin(), all.end());
  // Leaves a tenth of headroom above the largest value. The tiny subtraction absorbs
  // floating-point noise: 100 * 1.1 comes out a hair above 110, and rounding up would otherwise
  // give 111.
  return std::ceil(double(largest) * 1.1 - 1e-9);
}

double monthlyInterval(const std::array<qint64, 4>& thisMonth, const std::array<qint64, 4>& lastMonth) {
  const QList<qint64> all = eight(thisMonth, lastMonth);
  const qint64 largest = *std::max_element(all.begin(), all.end());
  const qint64 smallest = *std::min_element(all.begin(), all.end());
  const double spread = double(largest - smallest);
  // With equal values there is no spread to divide, so half the value is used, 200 for eight times
  // 400, and 1 when all are 0. Otherwise the step is a fifth of the spread: values from 0 to 1000
  // give 200.
  if (spread <= 0) return largest == 0 ? 1 : double(largest) / 2;
  const double step = spread / 5;
  return step == 0 ? 1 : step;
}

// ---- stock ----

QString stockFilterCaption(StockFilter filter) {
  switch (filter) {
    case StockFilter::reorder: return QStringLiteral("Needs reorder");
    case StockFilter::low: return QStringLiteral("Low stock");
    case StockFilter::out: return QStringLiteral("Out of stock");
    case StockFilter::all: return QStringLiteral("All");
  }
  return {};
}

QString stockFilterName(StockFilter filter) {
  switch (filter) {
    case StockFilter::reorder: return QStringLiteral("reorder");
    case StockFilter::low: return QStringLiteral("low");
    case StockFilter::out: return QStringLiteral("out");
    case StockFilter::all: return QStringLiteral("all");
  }
  return {};
}

QList<StockReportItem> visibleStockItems(const QList<StockReportItem>& items, StockFilter filter,
                                         const QString& search) {
  // Trimmed and lowercased once, before the loop. A search of spaces only becomes empty and hides
  // nothing.
  const QString query = search.trimmed().toLower();
  QList<StockReportItem> out;
  for (const StockReportItem& item : items) {
    bool keep = false;
    switch (filter) {
      // Decided by the suggested quantity and not by the status, so an item can need reordering
      // whatever its status says.
      case StockFilter::reorder: keep = item.suggestedReorder >= 1; break;
      case StockFilter::low: keep = item.status == QLatin1String("low"); break;
      case StockFilter::out: keep = item.status == QLatin1String("out"); break;
      case StockFilter::all: keep = true; break;
    }
    if (!keep) continue;
    // One match among name, category, barcode and last vendor is enough to keep the item. The
    // filter has already been applied, so the search only narrows what it left.
    if (!query.isEmpty() && !item.displayName().toLower().contains(query) &&
        !item.category.toLower().contains(query) && !item.barcode.toLower().contains(query) &&
        !item.lastVendor.toLower().contains(query))
      continue;
    out.append(item);
  }
  return out;
}

QString daysLeftText(const std::optional<double>& daysLeft) {
  if (!daysLeft) return QStringLiteral("\u2014");
  // Tested before rounding, otherwise 0.6 would read as a full day. From 1 upward the nearest
  // whole number is shown, with 2.5 becoming 3.
  if (*daysLeft < 1) return QStringLiteral("< 1");
  return countText(std::llround(*daysLeft));
}

QString dailyAverageText(double average) {
  // Only an exact 0 becomes a dash; a small average such as 0.04 still reads 0.0.
  if (average == 0) return QStringLiteral("\u2014");
  return dateLocale().toString(average, 'f', 1);  // grouped by thousands, as counts are
}

QString categoryLabel(const QString& key) {
  // Compared as a whole key, ignoring case and outer spaces; a longer key that merely contains the
  // word is handled like any other.
  if (key.trimmed().toLower() == QLatin1String("inventory")) return QStringLiteral("Raw Materials");
  // Static, so the pattern is compiled once. A run of separators counts as one. Capitals inside a
  // word do not split it: "cashIn" gives "Cashin" here but "Cash In" from humanizeKey.
  static const QRegularExpression separators(QStringLiteral("[_\\s-]+"));
  QStringList words;
  for (const QString& piece : key.split(separators, Qt::SkipEmptyParts))
    words.append(piece.left(1).toUpper() + piece.mid(1).toLower());
  return words.join(QLatin1Char(' '));
}

QString humanizeKey(const QString& key) {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Unknown");
  static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
  QString spaced = trimmed;
  // Must come before the lowercasing below, which would erase the capitals that mark where words
  // begin. A space goes only between a small letter or digit and a capital, so "UPI" stays one
  // word and ends as "Upi".
  spaced.replace(camel, QStringLiteral("\\1 \\2"));
  spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
  QStringList words;
  for (const QString& w : spaced.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    words.append(w.left(1).toUpper() + w.mid(1));
  return words.join(QLatin1Char(' '));
}

QString countText(qint64 count) { return dateLocale().toString(count); }

// Only exactly 1 takes the singular. The report builders add this text behind amounts and leave it
// out below one order.
QString orderCountText(qint64 count) {
  return countText(count) + (count == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
}

}  // namespace rv::reports
