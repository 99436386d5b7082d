#pragma once
// The data-export page: the spreadsheet exports of products, categories and
// sales, a cloud backup run on the server and the list of cloud backups, and
// the local backup file with the restore from it.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <memory>

#include "services/session_controller.h"
#include "services/app_services.h"
#include "services/file_picker.h"
#include "services/local_backup_service.h"
#include "utils/task.h"

namespace rv {

class DataExportPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(rv::AppServices* services READ services WRITE setServices NOTIFY changed)
  Q_PROPERTY(rv::SessionController* session READ session WRITE setSession NOTIFY changed)
  Q_PROPERTY(bool working READ working NOTIFY changed)
  // The cloud backups are the server's to refuse by role: running one takes
  // settings.device.manage, seeing them settings.device.read. The page offers
  // only what the signed-in role may do (with nobody signed in, the server decides).
  Q_PROPERTY(bool canRunCloudBackup READ canRunCloudBackup NOTIFY changed)
  Q_PROPERTY(bool canViewCloudBackups READ canViewCloudBackups NOTIFY changed)
 public:
  static constexpr const char* kCancelled = "Cancelled by user";
  explicit DataExportPageController(QObject* parent = nullptr) : QObject(parent) {}
  ~DataExportPageController() override;
  AppServices* services() const { return services_; }
  void setServices(AppServices* s);
  SessionController* session() const { return session_; }
  void setSession(SessionController* s) {
    session_ = s;
    emit changed();
  }
  bool working() const { return working_; }
  bool canRunCloudBackup() const { return holds(QStringLiteral("settings.device.manage")); }
  bool canViewCloudBackups() const { return holds(QStringLiteral("settings.device.read")); }

  Q_INVOKABLE void exportLocalBackup() { localTask(false).detach(); }
  Q_INVOKABLE void restoreLocalBackup() { localTask(true).detach(); }
  Q_INVOKABLE void runCloudBackup() { cloudTask().detach(); }
  Q_INVOKABLE void viewCloudBackups() { cloudListTask().detach(); }
  // "products", "categories" or "sales".
  Q_INVOKABLE void exportSpreadsheet(const QString& kind) { exportTask(kind).detach(); }
  Task<void> localTask(bool restore);
  Task<void> cloudTask();
  Task<void> cloudListTask();
  Task<void> exportTask(QString kind);

 signals:
  void changed();

 private:
  // Opens the progress dialog that cannot be dismissed; closes it and shows the outcome.
  int openProgress(const QString& text);
  void finish(int progressId, const std::optional<QString>& failure, const QString& success);
  LocalBackupService& backups();
  // The save dialog of the spreadsheet exports (a test puts its own among the services).
  FilePicker& files();
  bool holds(const QString& key) const;
  QPointer<AppServices> services_;
  QMetaObject::Connection sessionWatch_;
  QPointer<SessionController> session_;
  bool working_ = false;
  ScreenFilePicker picker_;
  std::unique_ptr<DialogBackupPrompts> prompts_;
  std::unique_ptr<LocalBackupService> backups_;
};

}  // namespace rv
