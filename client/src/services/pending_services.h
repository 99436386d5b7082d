#pragma once
// Services the screens call whose own work (printing, report files, image
// upload, desktop updates) is not built into this version yet. Each is a class
// with virtual operations: the one here answers plainly that the work is not
// available, and never pretends that something was printed, saved, uploaded
// or installed. A real implementation, or a test double, takes its slot with
// `AppServices::setApi<Base>(...)`.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "models/printable_report.h"
#include "utils/errors.h"
#include "utils/task.h"

namespace rv {

class AppServices;

class ImageUploadException : public ClientError {
 public:
  using ClientError::ClientError;
};

enum class ImageUploadTarget { product, category };

struct UploadImage {
  QByteArray bytes;
  QString contentType;  // image/jpeg, image/png, image/gif or image/webp
};

class ImageUploadService {
 public:
  static constexpr const char* kUnavailable = "Image upload is not available in this version yet.";
  explicit ImageUploadService(AppServices&) {}
  virtual ~ImageUploadService() = default;
  // The picked image, none when the file dialog was cancelled.
  virtual Task<std::optional<UploadImage>> pick();
  // The public https address of the uploaded image.
  virtual Task<QString> upload(UploadImage image, ImageUploadTarget target);
};

class ReportExportService {
 public:
  static constexpr const char* kUnavailable = "Saving reports to a file is not available in this version yet.";
  explicit ReportExportService(AppServices&) {}
  virtual ~ReportExportService() = default;
  // The path written, none when the save dialog was cancelled.
  virtual Task<std::optional<QString>> download(PrintableReportData report, ReportExportFormat format);
};

class ReportPrinting {
 public:
  static constexpr const char* kUnavailable = "Printing is not available in this version yet.";
  explicit ReportPrinting(AppServices& services) : services_(services) {}
  virtual ~ReportPrinting() = default;
  // Prints a report on the default receipt printer; raises with a sentence for the cashier.
  virtual Task<void> printReport(PrintableReportData report);
  // Kicks the cash drawer; reports its own outcome as a notice.
  virtual Task<void> openDrawer();

 protected:
  AppServices& services_;
};

struct DesktopRelease {
  QString version;
  QString fileName;
};

// A newer desktop installer, downloaded and verified, ready to be opened.
// Without the update check there is never one: the banner stays hidden.
class DesktopUpdateService : public QObject {
  Q_OBJECT
 public:
  explicit DesktopUpdateService(AppServices&) {}
  DesktopUpdateService() = default;
  const std::optional<DesktopRelease>& release() const { return release_; }
  const std::optional<QString>& downloadedFile() const { return file_; }
  bool opening() const { return opening_; }
  const std::optional<QString>& error() const { return error_; }
  // Hands the verified installer to the system; false with `error` set when that fails.
  virtual Task<bool> openDownloadedUpdate();

 signals:
  void changed();

 protected:
  std::optional<DesktopRelease> release_;
  std::optional<QString> file_;
  bool opening_ = false;
  std::optional<QString> error_;
};

}  // namespace rv
