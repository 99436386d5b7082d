#pragma once
// The shared report controls: the download buttons (one per export format,
// one export at a time) and the on-screen preview of a printable report.
// The report travels from the screen that built it as a QVariant holding
// `PrintableReportData`; the preview reads it as plain maps and lists.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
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

// The report's sections as one list of lines for a list view, which makes
// items only for the lines on screen (a product report holds a row per variant,
// thousands of them). Each section gives, in order: its "title", its "note"
// when it has one, "empty" when it has no rows, one "row" or "inventory" line
// per row (an inventory row carries its stock figures, "Unavailable" for a
// missing one), and its "end" (the bottom of its card).
class ReportPreviewLines : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preview controller")
 public:
  enum Role { Kind = Qt::UserRole + 1, Label, Value, Emphasis, Opening, Closing, LowStock, Section, Row, LastSection };
  explicit ReportPreviewLines(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void setReport(const PrintableReportData& report);
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lines_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Line {
    QString kind;
    int section = 0;
    int row = -1;
  };
  PrintableReportData report_;
  QList<Line> lines_;
};

class ReportPreviewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant report READ reportVariant WRITE setReport NOTIFY changed)
  // The title, the subtitle and the header lines that hold more than blanks
  // (the sections are in `lines`).
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(rv::ReportPreviewLines* lines READ lines CONSTANT)
 public:
  explicit ReportPreviewController(QObject* parent = nullptr) : QObject(parent) {}
  QVariant reportVariant() const { return QVariant::fromValue(report_); }
  void setReport(const QVariant& v);
  QVariantMap view() const;
  ReportPreviewLines* lines() { return &lines_; }

 signals:
  void changed();

 private:
  PrintableReportData report_;
  ReportPreviewLines lines_;
};

}  // namespace rv
