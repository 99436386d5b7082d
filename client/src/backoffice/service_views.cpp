#include "backoffice/service_views.h"

#include "utils/bundled_server_version.h"

#include <QColor>
#include <QJsonObject>

#include "services/auth_repository.h"
#include "services/pos_backup_service.h"
#include "services/pos_server_manager.h"
#include "services/ui_service.h"
#include "utils/errors.h"

namespace rv {

namespace data_export_page {
const QColor kGreen(0x38, 0x8E, 0x3C);
}  // namespace data_export_page

DataExportPageController::~DataExportPageController() = default;

int DataExportPageController::openProgress(const QString& text) {
  return services_->ui().openDialog(QStringLiteral("ProgressDialog"), {{QStringLiteral("text"), text}});
}

void DataExportPageController::finish(int progressId, const std::optional<QString>& failure, const QString& success) {
  services_->ui().dismissDialog(progressId);
  if (!failure) services_->ui().snack(success, data_export_page::kGreen);
  else if (*failure != QLatin1String(kCancelled)) services_->ui().snackError(*failure);
  working_ = false;
  emit changed();
}

LocalBackupService& DataExportPageController::backups() {
  // A test puts its own among the services (its server, picker and prompts).
  if (LocalBackupService* given = services_->find<LocalBackupService>()) return *given;
  if (!backups_) {
    picker_ = std::make_unique<DialogFilePicker>(services_->ui());
    prompts_ = std::make_unique<DialogBackupPrompts>(services_->ui());
    LocalBackupService::Config config;
    config.serverVersion = QString::fromLatin1(bundledServerVersion());
    PosServerManager* supervisor = services_->supervisor();
    if (!supervisor) throw GeneralError(QStringLiteral("The local POS server is not supervised here."));
    backups_ = std::make_unique<LocalBackupService>(*supervisor, *picker_, *prompts_, services_->clock(), config);
  }
  return *backups_;
}

Task<void> DataExportPageController::localTask(bool restore) {
  if (!services_ || working_) co_return;
  working_ = true;
  emit changed();
  const int progress = openProgress(QStringLiteral("Processing backup..."));
  std::optional<QString> failure;
  try {
    LocalBackupService& service = backups();
    if (restore) failure = co_await service.restoreBackup();
    else failure = co_await service.exportBackup();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  finish(progress, failure, QStringLiteral("Operation completed successfully"));
  if (restore && !failure) {
    // The database behind the session changed: staff sign in again against the restored data.
    services_->auth().clearSession();
    if (session_) session_->bootstrap(true).detach();
  }
}

Task<void> DataExportPageController::cloudTask() {
  if (!services_ || working_) co_return;
  working_ = true;
  emit changed();
  const int progress = openProgress(QStringLiteral("Creating cloud backup..."));
  std::optional<QString> failure;
  QString success;
  try {
    const BackupAnswer answer = co_await services_->api<PosBackupService>().runCloudBackup();
    if (answer.success) {
      const QString id = answer.data.toObject().value(QStringLiteral("backupId")).toVariant().toString();
      success = id.isEmpty() ? QStringLiteral("Cloud backup completed successfully")
                             : QStringLiteral("Cloud backup completed: ") + id;
    } else {
      failure = answer.message.isEmpty() ? QStringLiteral("Cloud backup failed") : answer.message;
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  finish(progress, failure, success);
}

}  // namespace rv
