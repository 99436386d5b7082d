/*
 * Runs the page's backups and exports as coroutines, one at a time. Each task returns if working_
 * is set, otherwise sets it, opens a progress dialog and awaits the work, turning errors into
 * text. The outcome goes through finish, which closes the dialog and frees working_; the cloud
 * list does this itself, since it ends in a sheet. A successful restore also ends the staff
 * session.
 */
#include "backoffice/service_views.h"

#include "utils/bundled_server_version.h"

#include <QColor>
#include <QJsonObject>

#include "backoffice/data_export.h"
#include "services/auth_repository.h"
#include "services/pos_backup_service.h"
#include "services/pos_server_manager.h"
#include "services/ui_service.h"
#include "utils/errors.h"

namespace rv {

// Members are destroyed in reverse order of declaration, so backups_ goes before prompts_ and
// picker_, which it was built with. Keep that order in the class.
DataExportPageController::~DataExportPageController() = default;

int DataExportPageController::openProgress(const QString& text) {
  return services_->ui().openDialog(QStringLiteral("ProgressDialog"), {{QStringLiteral("text"), text}});
}

// An unset failure means success. The cancelled text closes the dialog without a notice; an empty
// failure text still counts as a failure.
void DataExportPageController::finish(int progressId, const std::optional<QString>& failure, const QString& success) {
  services_->ui().dismissDialog(progressId);
  if (!failure) services_->ui().notify(NoticeKind::Success, success);
  else if (*failure != QLatin1String(kCancelled)) services_->ui().notify(NoticeKind::Error, *failure);
  working_ = false;
  emit changed();
}

FilePicker& DataExportPageController::files() {
  return picker_.in(*services_);
}

namespace data_export_page {

// A cloud backup as its card shows it.
QVariantMap backupCard(const QJsonObject& b) {
  const QString id = b.value(u"id").toVariant().toString();
  const QString created = b.value(u"createdAt").toVariant().toString();
  // Only a JSON number is shown: 1536 gives "Size: 1536 bytes", while the text "1536" gives "Size:
  // - bytes". The cast to qint64 below keeps large sizes out of exponent form.
  const QJsonValue size = b.value(u"archiveSize");
  const QString object = b.value(u"torvaneObjectKey").toVariant().toString();
  return {{"id", id.isEmpty() ? QStringLiteral("Unknown backup") : id},
          {"created", QStringLiteral("Created: ") + (created.isEmpty() ? QStringLiteral("-") : created)},
          {"size", QStringLiteral("Size: ") +
                       (size.isDouble() ? QString::number(qint64(size.toDouble())) : QStringLiteral("-")) +
                       QStringLiteral(" bytes")},
          {"object", QStringLiteral("Object: ") + (object.isEmpty() ? QStringLiteral("-") : object)}};
}

BackupAnswer failedAnswer(const QString& message) { return {false, {}, message}; }

}  // namespace data_export_page

using data_export_page::backupCard;
using data_export_page::failedAnswer;

LocalBackupService& DataExportPageController::backups() {
  // A test puts its own among the services (its server, picker and prompts).
  if (LocalBackupService* given = services_->find<LocalBackupService>()) return *given;
  if (!backups_) {
    prompts_ = std::make_unique<DialogBackupPrompts>(services_->ui());
    LocalBackupService::Config config;
    config.serverVersion = QString::fromLatin1(bundledServerVersion());
    PosServerManager* supervisor = services_->supervisor();
    // localTask calls this inside its try, so the throw ends as an error notice. backups_ stays
    // null, and the next attempt asks for the supervisor again.
    if (!supervisor) throw GeneralError(QStringLiteral("The local POS server is not supervised here."));
    backups_ = std::make_unique<LocalBackupService>(*supervisor, picker_.dialog(services_->ui()), *prompts_, services_->clock(), config);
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
    // Has to come before the catch-all, which would otherwise turn the abandonment into a failure
    // text and carry on to finish.
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  finish(progress, failure, QStringLiteral("Operation completed successfully"));
  // Any failure text, a cancellation included, leaves the staff member signed in.
  if (restore && !failure) {
    // The database behind the session changed: staff sign in again against the restored data.
    services_->auth().clearSession();
    if (session_) session_->bootstrap(true).detach();
  }
}

void DataExportPageController::setServices(AppServices* s) {
  if (sessionWatch_) disconnect(sessionWatch_);
  services_ = s;
  // What the role may do depends on who is signed in, so a session change is passed on as changed
  // and the view reads the cloud permissions again.
  if (s) sessionWatch_ = connect(&s->auth(), &AuthRepository::sessionChanged, this, &DataExportPageController::changed);
  emit changed();
}

// True with nobody signed in, the opposite of the check of the same name in visibleModules.
bool DataExportPageController::holds(const QString& key) const {
  const std::optional<AppUser> staff = services_ ? services_->currentStaff() : std::nullopt;
  return !staff || staff->hasPermission(key);
}

Task<void> DataExportPageController::cloudTask() {
  if (!services_ || working_ || !canRunCloudBackup()) co_return;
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
      // A refusal without a message still needs a text here, because finish would take an unset
      // failure for success.
      failure = answer.message.isEmpty() ? QStringLiteral("Cloud backup failed") : answer.message;
    }
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  finish(progress, failure, success);
}

// The two requests run one after the other, each in its own try, so a failure of the first does
// not stop the second and either result can be shown alone.
Task<void> DataExportPageController::cloudListTask() {
  if (!services_ || working_ || !canViewCloudBackups()) co_return;
  working_ = true;
  emit changed();
  const int progress = openProgress(QStringLiteral("Loading cloud backups..."));
  BackupAnswer latest, list;
  try {
    latest = co_await services_->api<PosBackupService>().latestCloudBackup();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    latest = failedAnswer(failureText(std::current_exception()));
  }
  try {
    list = co_await services_->api<PosBackupService>().listCloudBackups();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    list = failedAnswer(failureText(std::current_exception()));
  }
  services_->ui().dismissDialog(progress);
  working_ = false;
  emit changed();
  if (!latest.success && !list.success) {
    // Reached only when both failed. The latest backup's message wins: an empty one there and
    // "Timeout" from the list shows "Timeout".
    QString message = !latest.message.isEmpty() ? latest.message : list.message;
    if (message.isEmpty()) message = QStringLiteral("Failed to load backups");
    services_->ui().notify(NoticeKind::Error, message);
    co_return;
  }
  // Stays an invalid QVariant when the latest backup failed or is not an object; the sheet opens
  // all the same with whatever the list gave.
  QVariant latestCard;
  if (latest.success && latest.data.isObject()) latestCard = backupCard(latest.data.toObject());
  QVariantList recent;
  if (list.success && list.data.isObject())
    for (const QJsonValue& v : list.data.toObject().value(u"items").toArray())
      if (v.isObject()) recent.append(backupCard(v.toObject()));
  services_->ui().openDialog(QStringLiteral("CloudBackupsSheet"), {{"latest", latestCard}, {"recent", recent}});
}

// The kind is taken by value because the task is detached: a reference to the caller's string
// could dangle once the coroutine suspends.
Task<void> DataExportPageController::exportTask(QString kind) {
  if (!services_ || working_) co_return;
  working_ = true;
  emit changed();
  const int progress = openProgress(QStringLiteral("Exporting..."));
  std::optional<QString> failure;
  try {
    ExportLogic logic(*services_, files());
    if (kind == u"products") failure = co_await logic.exportProducts();
    else if (kind == u"categories") failure = co_await logic.exportCategories();
    else failure = co_await logic.exportSales();
  } catch (const TaskAbandoned&) {
    throw;
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  finish(progress, failure, QStringLiteral("Export successful!"));
}

}  // namespace rv
