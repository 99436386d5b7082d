/*
 * Sends the backup requests and passes each answer through one shared parser, so a refused or
 * malformed answer comes back as a value while transport errors are raised.
 */
#include "services/pos_backup_service.h"

#include <QJsonObject>

#include "utils/json.h"

namespace rv {

BackupAnswer PosBackupService::read(const QJsonValue& answer) {
  if (!answer.isObject()) return {false, {}, QString::fromUtf8("Unexpected POS server response")};
  const QJsonObject o = answer.toObject();
  BackupAnswer a;
  // Strictly the JSON boolean: a missing field, 1 or "true" all count as failure.
  a.success = o.value(u"success") == QJsonValue(true);
  a.data = o.value(u"data");
  const QJsonValue err = o.value(u"error");
  const QJsonValue errMsg = err.isObject() ? err.toObject().value(u"message") : QJsonValue();
  // The nested error text wins over the top-level one. The fallback also fills a successful answer
  // that has no message, so success alone tells the outcome.
  if (errMsg.isString()) a.message = errMsg.toString();
  else if (o.value(u"message").isString()) a.message = o.value(u"message").toString();
  else a.message = QString::fromUtf8("Request failed");
  return a;
}

Task<BackupAnswer> PosBackupService::latestCloudBackup() {
  RequestOptions o;
  o.rethrowOnError = true;
  const Answer a = co_await transport_.get(QString::fromUtf8("backups/latest"), o);
  // No value becomes JSON null, which read reports as an unexpected response.
  co_return read(a.value_or(QJsonValue()));
}

Task<BackupAnswer> PosBackupService::listCloudBackups() {
  RequestOptions o;
  o.rethrowOnError = true;
  const Answer a = co_await transport_.get(QString::fromUtf8("backups"), o);
  co_return read(a.value_or(QJsonValue()));
}

Task<BackupAnswer> PosBackupService::runCloudBackup() {
  RequestOptions o;
  o.rethrowOnError = true;
  o.timeoutMs = 300000;
  const Answer a = co_await transport_.post(QString::fromUtf8("backups/run"), QJsonObject(), o);
  co_return read(a.value_or(QJsonValue()));
}

}  // namespace rv
