#pragma once
// The server's cloud backups: the latest one and a manual run.
#include <QJsonValue>
#include <QString>

#include "posapi/transport.h"
#include "utils/task.h"

namespace rv {

struct BackupAnswer {
  bool success = false;
  QJsonValue data;
  QString message;
};

class PosBackupService {
 public:
  explicit PosBackupService(Transport& transport) : transport_(transport) {}

  // GET backups/latest; raises the transport's error when no answer came.
  Task<BackupAnswer> latestCloudBackup();
  // GET backups: `data`.`items` lists the completed backups; raises the transport's error when no answer came.
  Task<BackupAnswer> listCloudBackups();
  // POST backups/run (300 s); raises the transport's error when no answer came.
  Task<BackupAnswer> runCloudBackup();
  static BackupAnswer read(const QJsonValue& answer);

 private:
  Transport& transport_;
};

}  // namespace rv
