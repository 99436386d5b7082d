#pragma once
// The month picker and the date-range picker: the dialogs the report, purchase
// and expense screens ask a month or a range of days with, and their state.
//
// Dates cross between C++ and the views as "yyyy-MM-dd" texts, so no time
// zone ever moves a day.
#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "utils/task.h"

namespace rv {

class UiService;

struct DateRange {
  QDate start;
  QDate end;  // the last day, included
  bool operator==(const DateRange&) const = default;
};

// Opens the month picker between two days; completes with the first day of the
// chosen month, or none when cancelled.
Task<std::optional<QDate>> showMonthPicker(UiService& ui, QDate firstDate, QDate initialDate, QDate lastDate);
// Opens the date-range picker between two days; completes with the chosen
// range, or none when cancelled.
Task<std::optional<DateRange>> showDateRangeDialog(UiService& ui, QDate firstDate, DateRange initialRange,
                                                   QDate lastDate, QString helpText = {});
// The same picker asking for one day: a single tap picks it. Completes with the
// day, or none when cancelled.
Task<std::optional<QDate>> showDayPicker(UiService& ui, QDate firstDate, QDate initialDay, QDate lastDate,
                                         QString helpText);

// The month picker's state: the year shown and each month cell's look.
class MonthPickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString firstDate READ firstText WRITE setFirstDate NOTIFY changed)
  Q_PROPERTY(QString lastDate READ lastText WRITE setLastDate NOTIFY changed)
  Q_PROPERTY(QString initialDate READ initialText WRITE setInitialDate NOTIFY changed)
  Q_PROPERTY(int shownYear READ shownYear NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
  Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
 public:
  enum Cell { Plain = 0, Selected = 1, Disabled = 2 };
  Q_ENUM(Cell)
  explicit MonthPickerState(QObject* parent = nullptr) : QObject(parent) {}

  void setFirstDate(const QString& iso);
  void setLastDate(const QString& iso);
  // Also shows its year (the picker opens on the initial date's year).
  void setInitialDate(const QString& iso);
  QString firstText() const { return first_.toString(Qt::ISODate); }
  QString lastText() const { return last_.toString(Qt::ISODate); }
  QString initialText() const { return initial_.toString(Qt::ISODate); }
  int shownYear() const { return shownYear_; }
  bool canGoBack() const { return first_.isValid() && first_.year() < shownYear_; }
  bool canGoForward() const { return last_.isValid() && shownYear_ < last_.year(); }

  // Moves the shown year by `delta`, kept between the first and the last date's years.
  Q_INVOKABLE void changeYear(int delta);
  // Month 1..12 of the shown year.
  Q_INVOKABLE int cellState(int month) const;
  Q_INVOKABLE QString monthName(int month) const;
  // The answer for a tap on `month`: the first day of it in the shown year.
  Q_INVOKABLE QString chosen(int month) const;

 signals:
  void changed();

 private:
  QDate first_, last_, initial_;
  int shownYear_ = QDate::currentDate().year();
};

// The date-range picker's state: the month shown, and a range made by two taps
// (the first picks the start, the second the end; a second tap before the start
// starts again from it); or, asking for one day, the day a single tap picks.
class DateRangeState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString firstDate READ firstText WRITE setFirstDate NOTIFY changed)
  Q_PROPERTY(QString lastDate READ lastText WRITE setLastDate NOTIFY changed)
  Q_PROPERTY(QString start READ startText WRITE setStart NOTIFY changed)
  Q_PROPERTY(QString end READ endText WRITE setEnd NOTIFY changed)
  Q_PROPERTY(int shownYear READ shownYear NOTIFY changed)
  Q_PROPERTY(int shownMonth READ shownMonth NOTIFY changed)  // 1..12
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
  Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
  Q_PROPERTY(bool complete READ complete NOTIFY changed)
  // One day rather than a range: a tap picks the start and the end at once.
  Q_PROPERTY(bool singleDay READ singleDay WRITE setSingleDay NOTIFY changed)
  // The shown month's weeks, Sunday first: six rows of seven { year, month, day, inMonth }.
  Q_PROPERTY(QVariantList days READ days NOTIFY changed)
  Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
 public:
  enum Day { Plain = 0, InRange = 1, Endpoint = 2, Disabled = 3 };
  Q_ENUM(Day)
  explicit DateRangeState(QObject* parent = nullptr) : QObject(parent) {}

  void setFirstDate(const QString& iso);
  void setLastDate(const QString& iso);
  // The initial range's start also picks the month shown.
  void setStart(const QString& iso);
  void setEnd(const QString& iso);
  QString firstText() const { return first_.toString(Qt::ISODate); }
  QString lastText() const { return last_.toString(Qt::ISODate); }
  QString startText() const { return start_.toString(Qt::ISODate); }
  QString endText() const { return end_.toString(Qt::ISODate); }
  int shownYear() const { return shown_.year(); }
  int shownMonth() const { return shown_.month(); }
  QString monthTitle() const;
  QString rangeText() const;
  bool canGoBack() const { return !first_.isValid() || shown_ > QDate(first_.year(), first_.month(), 1); }
  bool canGoForward() const { return !last_.isValid() || shown_ < QDate(last_.year(), last_.month(), 1); }
  bool complete() const { return start_.isValid() && end_.isValid(); }
  bool singleDay() const { return singleDay_; }
  void setSingleDay(bool single);
  QVariantList days() const;
  QStringList weekdays() const;

  Q_INVOKABLE void changeMonth(int delta);
  Q_INVOKABLE int dayState(int year, int month, int day) const;
  Q_INVOKABLE void tap(int year, int month, int day);

 signals:
  void changed();

 private:
  QDate first_, last_, start_, end_;
  bool singleDay_ = false;
  QDate shown_ = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
};

}  // namespace rv
