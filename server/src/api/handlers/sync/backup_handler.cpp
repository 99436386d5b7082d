#include "api/handlers/sync/backup_handler.h"

#include "api/response/envelope.h"

namespace pos::api::handlers {
namespace backup_answers {

// BackupArtifactInfo: createdAt left out when the sync server sent none.
Json BackupArtifactInfo(const service::BackupArtifact& a) {
  Json j = service::BackupArtifactToJson(a);
  if (a.CreatedAt.empty()) j.erase("createdAt");
  return j;
}

}  // namespace backup_answers

// Every failure of the sync server or of the run is answered 400 with its text: the
// person at the till sees why the backup did not happen.

void BackupHandler::ListBackups(http::Ctx& c) {
  auto list = RefusalsAs(ErrorKind::kInvalidInput, [&] { return backups_->ListBackups(Context::Background()); });
  Json items = Json::array();
  for (const auto& a : list) items.push_back(backup_answers::BackupArtifactInfo(a));
  response::JSON(c, 200, Json{{"items", items}});
}

void BackupHandler::GetLatestBackup(http::Ctx& c) {
  auto latest = RefusalsAs(ErrorKind::kInvalidInput, [&] { return backups_->GetLatestBackup(Context::Background()); });
  if (!latest) return response::JSON(c, 200, Json{{"item", nullptr}});
  response::JSON(c, 200, backup_answers::BackupArtifactInfo(*latest));
}

void BackupHandler::RunManualBackup(http::Ctx& c) {
  auto r = RefusalsAs(ErrorKind::kInvalidInput, [&] { return backups_->RunManualBackup(Context::Background()); });
  response::JSON(c, 200,
                 Json{{"backupId", r.BackupID},
                      {"sessionId", r.SessionID},
                      {"objectKey", r.ObjectKey},
                      {"archiveSize", r.ArchiveSize},
                      {"archiveChecksum", r.ArchiveChecksum},
                      {"status", r.Status}});
}

}  // namespace pos::api::handlers
