#pragma once
// The shared report controls: the download buttons (one per export format,
// one export at a time) and the on-screen preview of a printable report.
// The report travels from the screen that built it as a QVariant holding
// `PrintableReportData`; the preview reads it as plain maps and lists.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <optional>

#include "printing/printable_report.h"
#include "services/report_export.h"
#include "services/app_services.h"
#include "services/file_picker.h"
#include "utils/task.h"

namespace rv {

// The report as the preview draws it: title, subtitle, the header lines that
// hold more than blanks, and the sections with their rows (an inventory row
// carries its stock figures, "Unavailable" for a missing one).
QVariantMap reportForView(const PrintableReportData& report);

class ReportDownloadController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QVariant report READ reportVariant WRITE setReport NOTIFY changed)
  // Set by the owner (a print runs): no export starts.
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
  // -1 while idle, else the format being exported (0 PDF, 1 Excel).
  Q_PROPERTY(int exportingFormat READ exportingFormat NOTIFY changed)
  Q_PROPERTY(QVariantList formats READ formats CONSTANT)
 public:
  explicit ReportDownloadController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  QVariant reportVariant() const { return QVariant::fromValue(report_); }
  void setReport(const QVariant& v);
  void setReportData(PrintableReportData r) {
    report_ = std::move(r);
    emit changed();
  }
  bool busy() const { return busy_; }
  void setBusy(bool on) {
    if (busy_ == on) return;
    busy_ = on;
    emit changed();
  }
  int exportingFormat() const { return exporting_ ? int(*exporting_) : -1; }
  // [{label: "PDF", format: 0}, {label: "Excel", format: 1}]
  QVariantList formats() const;

  Q_INVOKABLE void download(int format);
  Task<void> downloadTask(ReportExportFormat format);

 signals:
  void changed();
  // The export's busy state, for the owner that disables its own actions meanwhile.
  void exportBusyChanged(bool busy);

 private:
  FilePicker& picker();
  QPointer<AppServices> services_;
  PrintableReportData report_;
  bool busy_ = false;
  std::optional<ReportExportFormat> exporting_;
  ScreenFilePicker dialogPicker_;
};

class ReportPreviewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant report READ reportVariant WRITE setReport NOTIFY changed)
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
 public:
  explicit ReportPreviewController(QObject* parent = nullptr) : QObject(parent) {}
  QVariant reportVariant() const { return QVariant::fromValue(report_); }
  void setReport(const QVariant& v);
  QVariantMap view() const { return reportForView(report_); }

 signals:
  void changed();

 private:
  PrintableReportData report_;
};

}  // namespace rv
