#pragma once
// The shift summary shown after a shift is closed: its rows, the wording of
// the difference, and printing the shift report.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "models/shift.h"
#include "printing/printable_report.h"
#include "services/app_services.h"
#include "services/till_printing.h"
#include "utils/task.h"

namespace rv {

class ShiftSummaryController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QVariant shift READ shiftVariant WRITE setShift NOTIFY changed)
  Q_PROPERTY(QVariantList metaRows READ metaRows NOTIFY changed)
  Q_PROPERTY(QVariantList cashRows READ cashRows NOTIFY changed)
  Q_PROPERTY(QVariantList salesRows READ salesRows NOTIFY changed)
  Q_PROPERTY(QString closingNotes READ closingNotes NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
  // The shift report as the download buttons export it.
  Q_PROPERTY(QVariant reportData READ reportData NOTIFY changed)
  // Mirrors the download buttons' busy state: no print while an export runs.
  Q_PROPERTY(bool exporting READ exporting WRITE setExporting NOTIFY changed)
 public:
  explicit ShiftSummaryController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  QVariant shiftVariant() const { return QVariant::fromValue(shift_); }
  void setShift(const QVariant& v);
  void setShiftModel(ShiftModel s) {
    shift_ = std::move(s);
    emit changed();
  }

  QVariantList metaRows() const;
  QVariantList cashRows() const;
  QVariantList salesRows() const;
  QString closingNotes() const { return shift_.closingNotes.trimmed(); }
  bool printing() const { return printing_; }
  // The shift report as printed.
  PrintableReportData report() const;
  QVariant reportData() const { return QVariant::fromValue(report()); }
  bool exporting() const { return exporting_; }
  void setExporting(bool on) {
    if (exporting_ == on) return;
    exporting_ = on;
    emit changed();
  }

  // "Balanced" (green), "Over" (blue) or "Short" (red).
  static QString differenceWord(qint64 difference);
  static QColor differenceColor(qint64 difference);

  Q_INVOKABLE void print() { printTask().detach(); }
  Task<void> printTask();

 signals:
  void changed();

 private:
  qint64 multiplier() const;
  QString money(qint64 amount) const;
  QPointer<AppServices> services_;
  ShiftModel shift_;
  bool printing_ = false;
  bool exporting_ = false;
};

}  // namespace rv
