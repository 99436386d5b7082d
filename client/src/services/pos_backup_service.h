#pragma once
// The server's cloud backups: the latest one and a manual run.
#include <QJsonValue>
#include <QString>

#include "utils/task.h"

namespace rv {

struct BackupAnswer {
  bool success = false;
  QJsonValue data;
  QString message;
};

class PosBackupService {
 public:
  // GET backups/latest; raises the transport's error when no answer came.
  static Task<BackupAnswer> latestCloudBackup();
  // POST backups/run (300 s); raises the transport's error when no answer came.
  static Task<BackupAnswer> runCloudBackup();
  static BackupAnswer read(const QJsonValue& answer);
};

}  // namespace rv
