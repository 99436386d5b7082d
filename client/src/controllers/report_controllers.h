#pragma once
// Controllers of the report controls: the download buttons (one export at a
// time, a notice for the saved file or the failure), the shift summary shown
// after a shift is closed (its rows, the wording of the difference, printing
// the shift report) and the image upload field of record forms.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "models/printable_report.h"
#include "models/shift.h"
#include "services/app_services.h"
#include "services/pending_services.h"
#include "utils/task.h"

namespace rv {

class ReportDownloadController : public QObject {
  Q_OBJECT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QVariantMap report READ reportView NOTIFY changed)
  // "pdf", "excel", or empty while nothing is exported.
  Q_PROPERTY(QString exporting READ exporting NOTIFY changed)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
 public:
  explicit ReportDownloadController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  void setReport(PrintableReportData report) {
    report_ = std::move(report);
    emit changed();
  }
  const PrintableReportData& report() const { return report_; }
  // The report as the preview draws it.
  QVariantMap reportView() const;
  QString exporting() const;
  bool busy() const { return busy_; }
  // Set by the owner: a print runs, so no export may start.
  void setBusy(bool b) {
    if (busy_ == b) return;
    busy_ = b;
    emit changed();
  }

  Q_INVOKABLE void download(const QString& format) {
    downloadTask(format == QLatin1String("excel") ? ReportExportFormat::excel : ReportExportFormat::pdf).detach();
  }
  Task<void> downloadTask(ReportExportFormat format);

 signals:
  void changed();
  // An export started (true) or ended (false).
  void busyChanged(bool busy);

 private:
  QPointer<AppServices> services_;
  PrintableReportData report_;
  std::optional<ReportExportFormat> exporting_;
  bool busy_ = false;
};

class ShiftSummaryController : public QObject {
  Q_OBJECT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QVariant shift READ shiftVariant WRITE setShift NOTIFY changed)
  Q_PROPERTY(QVariantList metaRows READ metaRows NOTIFY changed)
  Q_PROPERTY(QVariantList cashRows READ cashRows NOTIFY changed)
  Q_PROPERTY(QVariantList salesRows READ salesRows NOTIFY changed)
  Q_PROPERTY(QString closingNotes READ closingNotes NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
  Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
  Q_PROPERTY(rv::ReportDownloadController* downloads READ downloads CONSTANT)
 public:
  explicit ShiftSummaryController(QObject* parent = nullptr);
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  QVariant shiftVariant() const { return QVariant::fromValue(shift_); }
  void setShift(const QVariant& v);
  void setShiftModel(ShiftModel s);

  QVariantList metaRows() const;
  QVariantList cashRows() const;
  QVariantList salesRows() const;
  QString closingNotes() const { return shift_.closingNotes.trimmed(); }
  bool printing() const { return printing_; }
  bool exporting() const { return exporting_; }
  ReportDownloadController* downloads() { return &downloads_; }

  // "Balanced" (green), "Over" (blue) or "Short" (red).
  static QString differenceWord(qint64 difference);
  static QColor differenceColor(qint64 difference);

  Q_INVOKABLE void print() { printTask().detach(); }
  Task<void> printTask();

 signals:
  void changed();

 private:
  qint64 multiplier() const;
  QPointer<AppServices> services_;
  ShiftModel shift_;
  bool printing_ = false;
  bool exporting_ = false;
  ReportDownloadController downloads_;
};

class ImageUploadFieldController : public QObject {
  Q_OBJECT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE editAddress NOTIFY addressChanged)
  Q_PROPERTY(QString previewAddress READ previewAddress NOTIFY addressChanged)
  Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
  Q_PROPERTY(bool uploaded READ uploaded NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(bool category READ isCategory WRITE setCategory NOTIFY changed)
 public:
  explicit ImageUploadFieldController(QObject* parent = nullptr) : QObject(parent) {}
  AppServices* services() const { return services_; }
  void setServices(AppServices* s) {
    services_ = s;
    emit changed();
  }
  const QString& address() const { return address_; }
  // A manual edit: forgets the upload state and the last image.
  void editAddress(const QString& text);
  // The form sets the address (a reset, a loaded record) without it counting as an edit.
  void setAddressFromForm(const QString& text);
  // The preview's address: only an https address with a host (images are never loaded over plain http).
  QString previewAddress() const;
  bool uploading() const { return uploading_; }
  bool uploaded() const { return uploaded_; }
  QString errorMessage() const { return error_.value_or(QString()); }
  bool canRetry() const { return error_.has_value() && lastImage_.has_value(); }
  QString statusText() const;
  bool isCategory() const { return target_ == ImageUploadTarget::category; }
  void setCategory(bool c) {
    target_ = c ? ImageUploadTarget::category : ImageUploadTarget::product;
    emit changed();
  }

  Q_INVOKABLE void upload(bool retry = false) { uploadTask(retry).detach(); }
  Task<void> uploadTask(bool retry);

 signals:
  void changed();
  void addressChanged();
  void uploadingChanged(bool uploading);

 private:
  QPointer<AppServices> services_;
  QString address_;
  bool uploading_ = false;
  bool uploaded_ = false;
  std::optional<QString> error_;
  std::optional<UploadImage> lastImage_;
  ImageUploadTarget target_ = ImageUploadTarget::category;
};

// Whether an image address may be loaded: https with a host.
bool isLoadableImageAddress(const QString& address);

}  // namespace rv
