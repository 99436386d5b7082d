/*
 * Opens the month, day and date range dialogs and keeps the selection state for a month grid and a
 * day calendar. Each show function packs its dates as ISO text into a property map, awaits the
 * dialog through `UiService` and has a reader function turn the answer into a value or none. An
 * invalid `QDate` means "not set" throughout: an unset bound does not limit, and an unset end
 * marks a range still being picked. The state setters parse the same ISO text and emit
 * `changed()`.
 */
#include "ui/date_pickers.h"

#include <QLocale>
#include <QVariantMap>

#include <algorithm>

#include "services/ui_service.h"

namespace rv {
namespace {

QDate isoDate(const QString& text) { return QDate::fromString(text, Qt::ISODate); }
// Fixed to US English, so month and day names do not follow the system's language.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// A picker's properties: its bounds and its own initial values. Made outside
// the coroutine (GCC 12 cannot keep string literals' arrays in a coroutine frame).
QVariantMap pickerProperties(QDate firstDate, QDate lastDate, std::initializer_list<std::pair<const char*, QString>> own) {
  QVariantMap properties = {{QStringLiteral("firstDate"), firstDate.toString(Qt::ISODate)},
                            {QStringLiteral("lastDate"), lastDate.toString(Qt::ISODate)}};
  // An invalid date formats as empty text, so an unset initial value is left out of the map; the
  // two bounds are put in even when empty.
  for (const auto& [name, value] : own)
    if (!value.isEmpty()) properties.insert(QString::fromLatin1(name), value);
  return properties;
}

// Expects the answer itself to be ISO text. An empty answer parses to an invalid date and so gives
// none.
std::optional<QDate> monthFrom(const QVariant& answer) {
  const QDate month = isoDate(answer.toString());
  if (!month.isValid()) return std::nullopt;
  return month;
}

// The day picker shares the range dialog, whose answer is a map; reading one end is enough because
// a single-day tap sets start and end alike.
std::optional<QDate> dayFrom(const QVariant& answer) {
  const QDate day = isoDate(answer.toMap().value(QStringLiteral("end")).toString());
  if (!day.isValid()) return std::nullopt;
  return day;
}

std::optional<DateRange> rangeFrom(const QVariant& answer) {
  const QVariantMap map = answer.toMap();
  const DateRange range{isoDate(map.value(QStringLiteral("start")).toString()),
                        isoDate(map.value(QStringLiteral("end")).toString())};
  // Equal dates pass, as a range of one day.
  if (!range.start.isValid() || !range.end.isValid() || range.end < range.start) return std::nullopt;
  return range;
}

// Opens a picker and reads what it closed with; a cancelled picker, or an
// answer that does not read, gives none.
template <typename Answer>
Task<std::optional<Answer>> openPicker(UiService& ui, QString component, QVariantMap properties,
                                       std::optional<Answer> (*read)(const QVariant&)) {
  // The name and the map are taken by value so they live in the coroutine while the dialog is
  // open; `ui` is only a reference and must outlive the task.
  co_return read(co_await ui.showDialog(std::move(component), std::move(properties)));
}

}  // namespace

Task<std::optional<QDate>> showMonthPicker(UiService& ui, QDate firstDate, QDate initialDate, QDate lastDate) {
  return openPicker(ui, QStringLiteral("MonthPickerDialog"),
                    pickerProperties(firstDate, lastDate, {{"initialDate", initialDate.toString(Qt::ISODate)}}),
                    &monthFrom);
}

Task<std::optional<DateRange>> showDateRangeDialog(UiService& ui, QDate firstDate, DateRange initialRange,
                                                   QDate lastDate, QString helpText) {
  return openPicker(ui, QStringLiteral("DateRangeDialog"),
                    pickerProperties(firstDate, lastDate,
                                     {{"initialStart", initialRange.start.toString(Qt::ISODate)},
                                      {"initialEnd", initialRange.end.toString(Qt::ISODate)},
                                      {"helpText", helpText}}),
                    &rangeFrom);
}

Task<std::optional<QDate>> showDayPicker(UiService& ui, QDate firstDate, QDate initialDay, QDate lastDate,
                                         QString helpText) {
  QVariantMap properties = pickerProperties(firstDate, lastDate,
                                            {{"initialStart", initialDay.toString(Qt::ISODate)},
                                             {"initialEnd", initialDay.toString(Qt::ISODate)},
                                             {"helpText", helpText}});
  // Added separately because `pickerProperties` takes text values only and this one is a bool.
  properties.insert(QStringLiteral("singleDay"), true);
  return openPicker(ui, QStringLiteral("DateRangeDialog"), std::move(properties), &dayFrom);
}

// ---- month picker ----

void MonthPickerState::setFirstDate(const QString& iso) {
  first_ = isoDate(iso);
  emit changed();
}

void MonthPickerState::setLastDate(const QString& iso) {
  last_ = isoDate(iso);
  emit changed();
}

void MonthPickerState::setInitialDate(const QString& iso) {
  initial_ = isoDate(iso);
  // An invalid date leaves the shown year as it was.
  if (initial_.isValid()) shownYear_ = initial_.year();
  emit changed();
}

// Clamps to the years of the bounds: with a last date in 2024, a step forward from 2024 gives
// 2025, is cut back to 2024 and returns without a signal.
void MonthPickerState::changeYear(int delta) {
  int year = shownYear_ + delta;
  if (first_.isValid()) year = std::max(year, first_.year());
  if (last_.isValid()) year = std::min(year, last_.year());
  if (year == shownYear_) return;
  shownYear_ = year;
  emit changed();
}

// Selected is tested first, so it wins over Disabled. Months are compared only within a bound's
// own year: a last date in March 2024 disables April to December 2024.
int MonthPickerState::cellState(int month) const {
  if (initial_.isValid() && shownYear_ == initial_.year() && month == initial_.month()) return Selected;
  if ((last_.isValid() && shownYear_ == last_.year() && month > last_.month()) ||
      (first_.isValid() && shownYear_ == first_.year() && month < first_.month()))
    return Disabled;
  return Plain;
}

QString MonthPickerState::monthName(int month) const { return english().monthName(month, QLocale::ShortFormat); }

// The first of the month in ISO form, such as "2024-03-01", which `monthFrom` can read.
QString MonthPickerState::chosen(int month) const { return QDate(shownYear_, month, 1).toString(Qt::ISODate); }

// ---- date range ----

void DateRangeState::setFirstDate(const QString& iso) {
  first_ = isoDate(iso);
  emit changed();
}

void DateRangeState::setLastDate(const QString& iso) {
  last_ = isoDate(iso);
  emit changed();
}

void DateRangeState::setStart(const QString& iso) {
  start_ = isoDate(iso);
  // `shown_` is kept on the 1st of its month, which `days()` relies on to find the first cell.
  if (start_.isValid()) shown_ = QDate(start_.year(), start_.month(), 1);
  emit changed();
}

void DateRangeState::setEnd(const QString& iso) {
  end_ = isoDate(iso);
  emit changed();
}

QString DateRangeState::monthTitle() const { return english().toString(shown_, QStringLiteral("MMMM yyyy")); }

void DateRangeState::setSingleDay(bool single) {
  if (singleDay_ == single) return;
  singleDay_ = single;
  emit changed();
}

QString DateRangeState::rangeText() const {
  const QString pattern = QStringLiteral("d MMM yyyy");
  // Both dates are equal in this mode, so the start alone decides the text.
  if (singleDay_) return start_.isValid() ? english().toString(start_, QStringLiteral("dddd, d MMM yyyy")) : QStringLiteral("Pick a day");
  if (!start_.isValid()) return QStringLiteral("Start date \u2013 End date");
  const QString start = english().toString(start_, pattern);
  return start + QStringLiteral(" \u2013 ") + (end_.isValid() ? english().toString(end_, pattern) : QStringLiteral("End date"));
}

// Six full weeks hold any month, as at most 6 leading days and 31 days make 37. March 2025 starts
// on a Saturday (6), so the cells run from Sunday 23 February to 5 April.
QVariantList DateRangeState::days() const {
  // Back from the 1st to the Sunday that starts its week (Qt counts Monday 1 .. Sunday 7).
  const QDate first = shown_.addDays(-(shown_.dayOfWeek() % 7));
  QVariantList out;
  for (int i = 0; i < 42; ++i) {
    const QDate d = first.addDays(i);
    out.append(QVariantMap{{QStringLiteral("year"), d.year()},
                           {QStringLiteral("month"), d.month()},
                           {QStringLiteral("day"), d.day()},
                           {QStringLiteral("inMonth"), d.month() == shown_.month()}});
  }
  return out;
}

QStringList DateRangeState::weekdays() const {
  QStringList names;
  // Sunday first, to match the columns of `days()`.
  for (int d : {7, 1, 2, 3, 4, 5, 6}) names << english().dayName(d, QLocale::ShortFormat);
  return names;
}

void DateRangeState::changeMonth(int delta) {
  if ((delta < 0 && !canGoBack()) || (delta > 0 && !canGoForward())) return;
  shown_ = shown_.addMonths(delta);
  emit changed();
}

// Disabled comes first, so a chosen day outside the bounds does not show as an endpoint. Both
// comparisons for InRange are strict, leaving the ends to Endpoint.
int DateRangeState::dayState(int year, int month, int day) const {
  const QDate d(year, month, day);
  if (!d.isValid() || (first_.isValid() && d < first_) || (last_.isValid() && d > last_)) return Disabled;
  if (d == start_ || d == end_) return Endpoint;
  if (start_.isValid() && end_.isValid() && start_ < d && d < end_) return InRange;
  return Plain;
}

// Tapping 10 then 14 gives 10 to 14; a further tap on 12 starts over with 12 and no end. While the
// end is open, a tap on 8 moves the start there, so taps cannot put the end before the start, and
// tapping 10 twice gives a one-day range.
void DateRangeState::tap(int year, int month, int day) {
  if (dayState(year, month, day) == Disabled) return;
  const QDate d(year, month, day);
  if (singleDay_) {
    start_ = end_ = d;
  } else if (!start_.isValid() || end_.isValid() || d < start_) {
    start_ = d;
    end_ = QDate();
  } else {
    end_ = d;
  }
  emit changed();
}

}  // namespace rv
