/*
 * Keeps images from http and https addresses as files on disk and answers later requests from
 * them. Lookup and download both name the file through localName, so an address string leads to
 * the same path each time. The files in folder() are the cache's whole state; there is no index
 * and no expiry. A download checks the address, then the disk, then fetches, and writes only after
 * the status and length have passed. Refusals are logged there and come back as none.
 */
#include "printing/download_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "configs/client_settings.h"
#include "db/main_db.h"
#include "utils/debug_log.h"

namespace rv {

namespace download_service {

const QStringList kAllowedExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};

// Made on first use and never deleted, so no destructor runs at process exit after the application
// object has gone. The manager belongs to the thread that first calls this, and requests must come
// from that thread.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

}  // namespace download_service


QString DownloadService::folder() { return QDir(ClientSettings::appDataDir()).filePath(QStringLiteral("downloads")); }

std::optional<QString> DownloadService::localName(const QString& url) {
  // Only the path part counts, so "a.PNG?v=2" gives "png".
  const QString extension = QFileInfo(QUrl(url).path()).suffix().toLower();
  if (!download_service::kAllowedExtensions.contains(extension)) return std::nullopt;
  // The hash covers the whole address, query included: "?v=2" and "?v=3" are stored as two files.
  // 32 hex digits keep 128 bits of the hash.
  const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QString::fromLatin1(hash) + u'.' + extension;
}

std::optional<QString> DownloadService::logoAddress() {
  const QString logo = MainDB::storeLogo().value_or(QString());
  const QString base = ClientSettings::fileStoreBaseUrl();
  if (logo.size() < 6 || base.isEmpty()) return std::nullopt;
  QString root = base;
  while (root.endsWith(u'/')) root.chop(1);
  // Slashes stay as path separators and the rest is escaped: "a b/c.png" becomes "a%20b/c.png".
  return root + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(logo, "/"));
}

std::optional<QString> DownloadService::cachedFile(const QString& url) {
  if (url.size() < 5) return std::nullopt;
  const auto name = localName(url);
  if (!name) return std::nullopt;
  const QString path = QDir(folder()).filePath(*name);
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

// Looks on disk only and never starts a download; a miss is logged with the path that was tried.
Task<std::optional<QString>> DownloadService::getDownloadedFile(QString url) {
  try {
    if (url.size() < 5) co_return std::nullopt;
    if (auto path = cachedFile(url)) co_return path;
    DebugLog::write(QStringLiteral("File not found: ") +
                    QDir(folder()).filePath(localName(url).value_or(QStringLiteral("(not an image address)"))));
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Error getting downloaded image: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

Task<std::optional<QString>> DownloadService::downloadFile(QString url) {
  const QUrl address(url, QUrl::StrictMode);
  const auto name = localName(url);
  if (!address.isValid() || (address.scheme() != u"https" && address.scheme() != u"http") || !name) {
    DebugLog::write(QStringLiteral("Error downloading image: not an image address"));
    co_return std::nullopt;
  }
  QDir().mkpath(folder());
  const QString path = QDir(folder()).filePath(*name);
  if (QFileInfo(path).isFile()) co_return path;

  QNetworkRequest request(address);
  // This limit restarts whenever bytes move, so a slow trickle could go on for ever; the deadline
  // timer below caps the whole transfer at 60 seconds.
  request.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = download_service::network().get(request);
  QTimer deadline;
  deadline.setSingleShot(true);
  // Aborting makes the reply emit finished, which ends the wait below. With the reply as context,
  // the connection goes when the reply does.
  QObject::connect(&deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
  deadline.start(kTimeoutMs * 2);
  co_await untilSignal(reply, &QNetworkReply::finished, reply->isFinished());
  deadline.stop();
  // Deletion waits for the event loop, so the reply can still be read below as long as no co_await
  // is added after this point.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means no HTTP answer came at all. A 404 also sets error(), but is logged below with
  // its status.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    DebugLog::write(QStringLiteral("Error downloading image: ") + reply->errorString());
    co_return std::nullopt;
  }
  if (status != 200) {
    DebugLog::write(QStringLiteral("Failed to download image: %1").arg(status));
    co_return std::nullopt;
  }
  const QByteArray body = reply->readAll();
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  // A connection lost after the headers still shows status 200, so the error is tested again here.
  // A chunked reply announces no length and skips the comparison.
  if (reply->error() != QNetworkReply::NoError || (announced.isValid() && announced.toLongLong() != body.size())) {
    DebugLog::write(QStringLiteral("Error downloading image: the transfer ended early (%1 bytes)").arg(body.size()));
    co_return std::nullopt;
  }
  QSaveFile file(path);  // a temporary file, renamed on commit
  if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
    DebugLog::write(QStringLiteral("Error downloading image: cannot write ") + path);
    co_return std::nullopt;
  }
  co_return path;
}

}  // namespace rv
