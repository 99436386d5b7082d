#pragma once
// The backups the sync server holds for this shop, and a backup run on request.
#include <memory>

#include "api/http/router.h"
#include "service/sync/backup_service.h"

namespace pos::api::handlers {

class BackupHandler {
 public:
  explicit BackupHandler(std::shared_ptr<service::BackupService> backups) : backups_(std::move(backups)) {}
  void ListBackups(http::Ctx& c);      // GET /v1/backups
  void GetLatestBackup(http::Ctx& c);  // GET /v1/backups/latest
  void RunManualBackup(http::Ctx& c);  // POST /v1/backups/run: holds the request until the run ends

 private:
  std::shared_ptr<service::BackupService> backups_;
};

}  // namespace pos::api::handlers
