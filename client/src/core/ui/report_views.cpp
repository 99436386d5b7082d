#include "ui/report_views.h"

#include <QColor>

#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

QVariantMap reportForView(const PrintableReportData& report) {
  QStringList lines;
  for (const QString& line : report.headerLines)
    if (!line.trimmed().isEmpty()) lines << line;
  auto stock = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("Unavailable"); };
  QVariantList sections;
  for (const PrintableReportSection& section : report.sections) {
    QVariantList rows;
    for (const PrintableReportRow& row : section.rows) {
      const bool inventory = row.openingStock || row.closingStock;
      rows.append(QVariantMap{{QStringLiteral("label"), row.label},
                              {QStringLiteral("value"), row.value},
                              {QStringLiteral("emphasis"), row.emphasize},
                              {QStringLiteral("inventory"), inventory},
                              {QStringLiteral("opening"), stock(row.openingStock)},
                              {QStringLiteral("closing"), stock(row.closingStock)},
                              {QStringLiteral("lowStock"), row.lowStock}});
    }
    sections.append(QVariantMap{{QStringLiteral("title"), section.title},
                                {QStringLiteral("note"), section.hasNote() ? *section.note : QString()},
                                {QStringLiteral("rows"), rows}});
  }
  return {{QStringLiteral("title"), report.title},
          {QStringLiteral("subtitle"), report.subtitle},
          {QStringLiteral("headerLines"), lines},
          {QStringLiteral("sections"), sections}};
}

// ---- download buttons ----

void ReportDownloadController::setReport(const QVariant& v) {
  if (v.canConvert<PrintableReportData>()) setReportData(v.value<PrintableReportData>());
}

QVariantList ReportDownloadController::formats() const {
  QVariantList out;
  for (ReportExportFormat f : {ReportExportFormat::pdf, ReportExportFormat::excel})
    out.append(QVariantMap{{QStringLiteral("label"), displayName(f)}, {QStringLiteral("format"), int(f)}});
  return out;
}

FilePicker& ReportDownloadController::picker() {
  return dialogPicker_.in(*services_);
}

void ReportDownloadController::download(int format) {
  if (format != int(ReportExportFormat::pdf) && format != int(ReportExportFormat::excel)) return;
  downloadTask(ReportExportFormat(format)).detach();
}

Task<void> ReportDownloadController::downloadTask(ReportExportFormat format) {
  if (!services_ || busy_ || exporting_) co_return;
  exporting_ = format;
  emit changed();
  emit exportBusyChanged(true);
  const QString label = displayName(format);
  try {
    ReportExportService exporter(picker());
    const std::optional<QString> path = co_await exporter.download(report_, format);
    if (path) services_->ui().snack(label + QStringLiteral(" report saved to ") + *path, Theme::success());
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Report export failed: ") + failureText(std::current_exception()));
    services_->ui().snackError(QStringLiteral("Unable to save ") + label + QStringLiteral(" report. Try again."));
  }
  exporting_.reset();
  emit changed();
  emit exportBusyChanged(false);
}

// ---- preview ----

void ReportPreviewController::setReport(const QVariant& v) {
  if (!v.canConvert<PrintableReportData>()) return;
  report_ = v.value<PrintableReportData>();
  emit changed();
}

}  // namespace rv
