#include "services/pending_services.h"

#include "services/app_services.h"

namespace rv {

Task<std::optional<UploadImage>> ImageUploadService::pick() {
  throw ImageUploadException(QString::fromUtf8(kUnavailable));
  co_return std::nullopt;
}

Task<QString> ImageUploadService::upload(UploadImage, ImageUploadTarget) {
  throw ImageUploadException(QString::fromUtf8(kUnavailable));
  co_return QString();
}

Task<std::optional<QString>> ReportExportService::download(PrintableReportData, ReportExportFormat) {
  throw ClientError(QString::fromUtf8(kUnavailable));
  co_return std::nullopt;
}

Task<void> ReportPrinting::printReport(PrintableReportData) {
  throw ClientError(QString::fromUtf8(kUnavailable));
  co_return;
}

Task<void> ReportPrinting::openDrawer() {
  services_.ui().snack(QString::fromUtf8(kUnavailable), QColor(QStringLiteral("#FB8C00")));
  co_return;
}

Task<bool> DesktopUpdateService::openDownloadedUpdate() { co_return false; }

}  // namespace rv
