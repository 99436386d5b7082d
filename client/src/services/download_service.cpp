/*
 * Fetches a file by GET and answers with its local path, or with nothing after a failure, which is
 * logged. The last segment of the URL's path is the file name, and a file already present under it
 * saves the request.
 */
#include "services/download_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "configs/client_settings.h"
#include "services/pos_server_service.h"
#include "utils/debug_log.h"

namespace rv {

Task<std::optional<QString>> DownloadService::downloadFile(QString url) {
  try {
    const QString name = QFileInfo(QUrl(url).path()).fileName();
    const QDir dir(QDir(ClientSettings::appDataDir()).filePath(QString::fromUtf8("downloads")));
    QDir().mkpath(dir.path());
    const QString path = dir.filePath(name);
    if (QFileInfo::exists(path)) co_return path;
    const RawReply r = co_await PosServerService::instance().sendRaw(QString::fromUtf8("GET"), url, {}, {}, 30000);
    if (r.status != 200) {
      DebugLog::write(QString::fromUtf8("Failed to download image: %1").arg(r.status));
      co_return std::nullopt;
    }
    QFile f(path);
    // A short write counts as a failure too; the exception is caught below, logged and turned into
    // an empty result.
    if (!f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size()) throw std::runtime_error("cannot write file");
    co_return path;
  } catch (const std::exception& e) {
    DebugLog::write(QString::fromUtf8("Error downloading image: %1").arg(QString::fromUtf8(e.what())));
  }
  co_return std::nullopt;
}

}  // namespace rv
