/*
 * Runs report exports for the download buttons and flattens a report into lines for the on-screen
 * preview. A download goes from the format number through downloadTask to the export service, and
 * ends in a notice unless no path came back or the task was abandoned. The preview controller
 * hands its report to ReportPreviewLines, whose lines hold only section and row indexes into that
 * model's own copy.
 */
#include "ui/report_views.h"

#include <QColor>

#include "services/ui_service.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/errors.h"

namespace rv {

// ---- download buttons ----

void ReportDownloadController::setReport(const QVariant& v) {
  // A value of another type is ignored and the previous report stays.
  if (v.canConvert<PrintableReportData>()) setReportData(v.value<PrintableReportData>());
}

QVariantList ReportDownloadController::formats() const {
  QVariantList out;
  for (ReportExportFormat f : {ReportExportFormat::pdf, ReportExportFormat::excel})
    out.append(QVariantMap{{QStringLiteral("label"), displayName(f)}, {QStringLiteral("format"), int(f)}});
  return out;
}

FilePicker& ReportDownloadController::picker() {
  // Dereferences services_, so callers must check it first, as downloadTask does.
  return dialogPicker_.in(*services_);
}

void ReportDownloadController::download(int format) {
  // The number arrives as a plain int, so it is checked before the cast to the enum.
  if (format != int(ReportExportFormat::pdf) && format != int(ReportExportFormat::excel)) return;
  downloadTask(ReportExportFormat(format)).detach();
}

Task<void> ReportDownloadController::downloadTask(ReportExportFormat format) {
  if (!services_ || busy_ || exporting_) co_return;
  // Set before the first co_await, so a second click during the export is turned away by the check
  // above.
  exporting_ = format;
  emit changed();
  emit exportBusyChanged(true);
  const QString label = displayName(format);
  try {
    ReportExportService exporter(picker());
    const std::optional<QString> path = co_await exporter.download(report_, format);
    // No path means nothing was saved, and the run ends without a notice.
    if (path) services_->ui().notify(NoticeKind::Success, label + QStringLiteral(" report saved to ") + *path);
  } catch (const TaskAbandoned&) {
    // Caught ahead of the catch-all, which would otherwise log an abandoned task and show it as a
    // failed export.
    throw;
  } catch (...) {
    DebugLog::write(QStringLiteral("Report export failed: ") + failureText(std::current_exception()));
    services_->ui().notify(NoticeKind::Error,
                           QStringLiteral("Unable to save ") + label + QStringLiteral(" report. Try again."));
  }
  // Cleared before the signals, so a listener that reads exportingFormat gets -1. Success, failure
  // and a missing path all come through here.
  exporting_.reset();
  emit changed();
  emit exportBusyChanged(false);
}

// ---- preview ----

void ReportPreviewLines::setReport(const PrintableReportData& report) {
  // The report and its lines change inside one reset, since data() uses the indexes in lines_ to
  // look into report_.
  beginResetModel();
  report_ = report;
  lines_.clear();
  for (int s = 0; s < report_.sections.size(); ++s) {
    const PrintableReportSection& section = report_.sections.at(s);
    lines_.append({QStringLiteral("title"), s});
    if (section.hasNote()) lines_.append({QStringLiteral("note"), s});
    if (section.rows.isEmpty()) lines_.append({QStringLiteral("empty"), s});
    for (int r = 0; r < section.rows.size(); ++r) {
      const PrintableReportRow& row = section.rows.at(r);
      // Tests whether a stock figure is present, not its size: a stock of 0 still makes an
      // inventory line, and one figure of the two is enough. A section with a note and two rows
      // gives title, note, two row lines and end, five in all.
      lines_.append({row.openingStock || row.closingStock ? QStringLiteral("inventory") : QStringLiteral("row"), s, r});
    }
    lines_.append({QStringLiteral("end"), s});
  }
  endResetModel();
}

QHash<int, QByteArray> ReportPreviewLines::roleNames() const {
  return {{Kind, "kind"},         {Label, "label"},       {Value, "value"},     {Emphasis, "emphasis"},
          {Opening, "opening"},   {Closing, "closing"},   {LowStock, "lowStock"}, {Section, "section"},
          {Row, "row"},           {LastSection, "lastSection"}};
}

QVariant ReportPreviewLines::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Line& line = lines_.at(index.row());
  const PrintableReportSection& section = report_.sections.at(line.section);
  // Title, note, empty and end lines keep row at -1, so this is null and the row roles fall back
  // to an empty string or false.
  const PrintableReportRow* row = line.row >= 0 ? &section.rows.at(line.row) : nullptr;
  auto stock = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("Unavailable"); };
  switch (role) {
    case Kind: return line.kind;
    case Label:
      if (row) return row->label;
      if (line.kind == u"title") return section.title;
      if (line.kind == u"note") return section.hasNote() ? *section.note : QString();
      return QString();
    case Value: return row ? row->value : QString();
    case Emphasis: return row && row->emphasize;
    case Opening: return row ? stock(row->openingStock) : QString();
    case Closing: return row ? stock(row->closingStock) : QString();
    case LowStock: return row && row->lowStock;
    case Section: return line.section;
    case Row: return line.row;
    // True for every line of the last section, not just its end line.
    case LastSection: return line.section == report_.sections.size() - 1;
    default: return {};
  }
}

void ReportPreviewController::setReport(const QVariant& v) {
  if (!v.canConvert<PrintableReportData>()) return;
  report_ = v.value<PrintableReportData>();
  // The lines are rebuilt before changed() goes out, so whoever reacts to it finds view and lines
  // showing the same report.
  lines_.setReport(report_);
  emit changed();
}

QVariantMap ReportPreviewController::view() const {
  QStringList lines;
  // Trimming only decides whether a line is kept; the kept text retains its own spaces.
  for (const QString& line : report_.headerLines)
    if (!line.trimmed().isEmpty()) lines << line;
  return {{QStringLiteral("title"), report_.title},
          {QStringLiteral("subtitle"), report_.subtitle},
          {QStringLiteral("headerLines"), lines}};
}

}  // namespace rv
