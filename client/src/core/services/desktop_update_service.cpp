/*
 * Finds, verifies and stores a newer release of the client, then hands its installer to the system
 * on request. checkForUpdates drives the work: it checks the configuration, restores an earlier
 * download once, reads the feed and fetches the installer if the signed entry is newer.
 * DesktopRelease holds the rules for an entry's shape, signature and version order, and they apply
 * alike to the feed and to the ready.json marker on disk. The flags keep a check from starting
 * beside another check or an opening, and end the work after dispose.
 */
#include "services/desktop_update_service.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "configs/client_settings.h"
#include "utils/client_version.h"
#include "utils/debug_log.h"
#include "utils/file_write.h"

namespace rv {

namespace {

const QRegularExpression& versionShape() {
  static const QRegularExpression r(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
  return r;
}

QString capitalised(const QString& platform) {
  return platform == u"windows" ? QStringLiteral("Windows") : platform.left(1).toUpper() + platform.mid(1);
}

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

}  // namespace

// Builds a release only if every field has the expected type and shape; one bad field gives none.
// The signature is only decoded here, so callers must still call signatureValid.
std::optional<DesktopRelease> DesktopRelease::fromEntry(const QJsonObject& e, const QString& platform) {
  static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
  const QJsonValue version = e.value(u"version"), build = e.value(u"buildNumber"), file = e.value(u"file"),
                   sha = e.value(u"sha256"), signature = e.value(u"signature");
  if (!version.isString() || !versionShape().match(version.toString()).hasMatch()) return std::nullopt;
  // JSON numbers arrive as doubles, so a whole number is recognised by surviving the trip through
  // qint64: 42 passes, 42.5 turns into 42 and is refused. Zero, negative and missing values are
  // refused too.
  const double b = build.toDouble(-1);
  if (!build.isDouble() || b != double(qint64(b)) || b <= 0) return std::nullopt;
  if (!sha.isString() || !digest.match(sha.toString()).hasMatch()) return std::nullopt;
  DesktopRelease r;
  r.version = version.toString();
  r.buildNumber = qint64(b);
  r.sha256 = sha.toString();
  // Each platform's entry names its own installer: the Windows setup program, or the Linux single-file app.
  const QString extension = platform == u"windows" ? QStringLiteral("exe") : QStringLiteral("AppImage");
  // The name is rebuilt from the checked parts, and the entry must match it exactly. Linux,
  // version 1.4.2 and build 37 give a name ending in Linux-1.4.2.37.AppImage. As the name is later
  // joined to the updates folder, an entry cannot bring in a path of its own.
  r.file = QStringLiteral("Ravelto-%1-%2.%3.%4").arg(capitalised(platform), r.version).arg(r.buildNumber).arg(extension);
  if (!file.isString() || file.toString() != r.file) return std::nullopt;
  if (!signature.isString()) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(signature.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 64) return std::nullopt;
  r.signature = decoded.decoded;
  return r;
}

// Uses the same member names as a feed entry, so fromEntry can read the marker back. The platform
// is added because the marker has no enclosing key to tell it.
QJsonObject DesktopRelease::toReadyMarker(const QString& platform) const {
  return {{QStringLiteral("platform"), platform},     {QStringLiteral("version"), version},
          {QStringLiteral("buildNumber"), buildNumber}, {QStringLiteral("file"), file},
          {QStringLiteral("sha256"), sha256},          {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
}

// These bytes must equal what the release was signed over, including the line breaks and the
// missing one at the end. Changing the order, the text or the number format makes every existing
// signature fail. Platform, version, build, file name and digest are all covered, so none can be
// swapped alone.
QByteArray DesktopRelease::signedMessage(const QString& platform) const {
  return QStringLiteral("ravelto-desktop-release\n%1\n%2\n%3\n%4\n%5")
      .arg(platform, version)
      .arg(buildNumber)
      .arg(file, sha256)
      .toUtf8();
}

// Checks an Ed25519 signature, whose raw public key is 32 bytes and whose signature is 64. Any
// other size returns false before OpenSSL is called.
bool DesktopRelease::signatureValid(const QByteArray& publicKey, const QString& platform) const {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
  if (!key) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyGuard(key, &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const QByteArray message = signedMessage(platform);
  // No digest is named because Ed25519 does its own hashing and takes the message in one call. The
  // results are compared with 1 because OpenSSL reports failures as 0 or as negative numbers.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size())) == 1;
}

// Compares the three parts as numbers from left to right, so 1.10.0 is newer than 1.9.5, which a
// text comparison would reverse. With equal versions the higher build number wins, and an
// identical release is not newer. An unreadable version on either side throws, which the callers
// log.
bool DesktopRelease::isNewerThan(const InstalledDesktopVersion& installed) const {
  const QStringList mine = version.split(u'.');
  const QStringList theirs = installed.version.split(u'.');
  if (theirs.size() != 3) throw failure(QStringLiteral("Invalid installed version"));
  for (int i = 0; i < 3; ++i) {
    bool okMine = false, okTheirs = false;
    const qint64 a = mine.value(i).toLongLong(&okMine), b = theirs[i].toLongLong(&okTheirs);
    if (!okTheirs) throw failure(QStringLiteral("Invalid installed version"));
    if (!okMine) throw failure(QStringLiteral("Invalid desktop release"));
    if (a != b) return a > b;
  }
  return installed.buildNumber < buildNumber;
}

DesktopUpdateService::Config DesktopUpdateService::productConfig() {
  Config c;
#ifndef Q_OS_WIN
  // This build runs on Linux: it reads the feed's Linux entry, never the Windows installer's.
  c.platform = QStringLiteral("linux");
#endif
  c.feedBaseUrl = ClientSettings::updateFeedUrl();
  c.publicKeyBase64 = ClientSettings::updatePublicKey();
  c.updatesDir = QDir(ClientSettings::appDataDir()).filePath(QStringLiteral("updates"));
  // The running client is the build's own version: nothing at run time can leave it unset.
  c.installed = [] { return InstalledDesktopVersion{QString::fromLatin1(clientVersion()), clientBuildNumber()}; };
  c.launch = [](const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
  return c;
}

DesktopUpdateService::DesktopUpdateService(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this)) {}

DesktopUpdateService::~DesktopUpdateService() = default;

void DesktopUpdateService::notify() {
  if (!disposed_) emit changed();
}

void DesktopUpdateService::start() {
  if (disposed_ || started_) return;
  started_ = true;
  // Runs on its own with nobody waiting; a failure shows in checkError_ instead of reaching the
  // caller.
  checkForUpdates().detach();
}

void DesktopUpdateService::dispose() {
  // Set before the replies are aborted, because an abort can resume a waiting coroutine at once,
  // and that coroutine must already see the flag.
  disposed_ = true;
  network_->clearAccessCache();
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) reply->abort();
}

// Gives an empty array for malformed Base64 or a length other than 32 bytes. configurationProblem
// reports that, and signatureValid refuses it by size.
QByteArray DesktopUpdateService::publicKey() const {
  auto decoded = QByteArray::fromBase64Encoding(config_.publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == 32 ? decoded.decoded : QByteArray();
}

std::optional<QString> DesktopUpdateService::configurationProblem() const {
  if (config_.feedBaseUrl.trimmed().isEmpty() || config_.publicKeyBase64.trimmed().isEmpty())
    return QString::fromUtf8(kNotConfigured);
  const QUrl base(config_.feedBaseUrl);
  // QHostAddress parses numeric addresses and resolves no names, so plain http is accepted only
  // for a numeric loopback address, and only when the configuration allows it.
  const bool loopback = QHostAddress(base.host()).isLoopback();
  const bool https = base.scheme() == u"https" && !base.host().isEmpty();
  if (!https && !(config_.allowPlainLoopback && base.scheme() == u"http" && loopback)) {
    DebugLog::write(QStringLiteral("Update feed address refused: only https is accepted"));
    return QString::fromUtf8(kNotConfigured);
  }
  if (publicKey().isEmpty()) {
    DebugLog::write(QStringLiteral("Update public key refused: it must be 32 bytes of Base64"));
    return QString::fromUtf8(kNotConfigured);
  }
  return std::nullopt;
}

QString DesktopUpdateService::folder(const QString& name) const { return QDir(config_.updatesDir).filePath(name); }

// Hashes the file as a stream, so a large installer is not loaded into memory. A missing or
// unreadable file gives false just like wrong content. The comparison expects lower-case hex,
// which fromEntry has already required.
bool DesktopUpdateService::fileMatches(const QString& path, const QString& sha256) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return false;
  return QString::fromLatin1(hash.result().toHex()) == sha256;
}

Task<QByteArray> DesktopUpdateService::fetch(QString path, int totalTimeoutMs) {
  QNetworkRequest request(QUrl(config_.feedBaseUrl + path));
  request.setRawHeader("Cache-Control", "no-cache");
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(totalTimeoutMs);
  QPointer<QNetworkReply> reply = network_->get(request);
  co_await untilSignal(reply.data(), &QNetworkReply::finished, reply->isFinished());
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means no HTTP response came at all, so the network error says more. With a response,
  // its status is reported instead.
  if (reply->error() != QNetworkReply::NoError && status == 0) throw failure(reply->errorString());
  if (status != 200) throw failure(QStringLiteral("Update feed returned %1").arg(status));
  co_return reply->readAll();
}

// Writes into a .part file beside the target and renames it only after the checksum matches, so
// the target's name is not given to a half-finished download. The failure branches after the
// transfer remove the partial file before throwing.
Task<void> DesktopUpdateService::download(DesktopRelease release, QString target) {
  const QString partial = target + QStringLiteral(".part");
  QFile out(partial);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw failure(QStringLiteral("cannot write ") + partial);
  QNetworkRequest request(QUrl(config_.feedBaseUrl + QStringLiteral("/releases/") + release.file));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network_->get(request);
  QString timedOut;
  bool writeFailed = false;
  // The handlers below capture locals by reference. They are tied to this object, so destroying it
  // disconnects them all at once when the transfer is over.
  auto scope = std::make_unique<QObject>();
  QTimer stall, total;
  stall.setSingleShot(true);
  total.setSingleShot(true);
  QObject::connect(&stall, &QTimer::timeout, scope.get(), [&] {
    timedOut = QStringLiteral("Update download stalled");
    if (reply) reply->abort();
  });
  QObject::connect(&total, &QTimer::timeout, scope.get(), [&] {
    timedOut = QStringLiteral("Update download timed out");
    if (reply) reply->abort();
  });
  QObject::connect(reply.data(), &QNetworkReply::readyRead, scope.get(), [&] {
    // Each arrival of data restarts the stall timer, while the total timer keeps running. A slow
    // but steady download is therefore ended only by the total limit.
    stall.start(config_.stallTimeoutMs);
    if (out.write(reply->readAll()) < 0) {
      writeFailed = true;
      reply->abort();
    }
  });
  // The first wait also covers connecting and the response headers, so it gets the longer of the
  // two limits.
  stall.start(std::max(config_.headTimeoutMs, config_.stallTimeoutMs));
  total.start(config_.totalTimeoutMs);
  co_await untilSignal(reply.data(), &QNetworkReply::finished, reply->isFinished());
  stall.stop();
  total.stop();
  scope.reset();
  if (reply && reply->bytesAvailable() > 0) out.write(reply->readAll());
  const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
  const QString error = reply ? reply->errorString() : QStringLiteral("aborted");
  const bool failedTransfer = !reply || reply->error() != QNetworkReply::NoError;
  if (reply) reply->deleteLater();
  // Closed before the hash and the rename: buffered bytes must be on disk to be hashed, and
  // Windows may refuse to rename or remove an open file.
  out.flush();
  out.close();
  auto cleanUp = [&] { QFile::remove(partial); };
  // Timeouts and write failures come first because both abort the reply, and the general network
  // error would hide the real cause.
  if (!timedOut.isEmpty()) {
    cleanUp();
    throw failure(timedOut);
  }
  if (writeFailed) {
    cleanUp();
    throw failure(QStringLiteral("cannot write ") + partial);
  }
  if (status != 200) {
    cleanUp();
    if (status == 0) throw failure(error);
    throw failure(QStringLiteral("Update download returned %1").arg(status));
  }
  if (failedTransfer) {
    cleanUp();
    throw failure(error);
  }
  if (disposed_) {
    cleanUp();
    co_return;
  }
  if (!fileMatches(partial, release.sha256)) {
    cleanUp();
    throw failure(QStringLiteral("Update checksum mismatch"));
  }
  try {
    renameReplacing(partial, target);
  } catch (...) {
    cleanUp();
    throw;
  }
}

// Offers an installer downloaded in an earlier run without asking the feed. The marker gets the
// same shape and signature checks as a feed entry, and the file is hashed again. A marker for
// another platform is ignored, and errors are only logged, so the feed check still follows.
void DesktopUpdateService::restorePreviousDownload(const InstalledDesktopVersion& installed) {
  const QString marker = folder(QStringLiteral("ready.json"));
  if (!QFileInfo::exists(marker)) return;
  try {
    QFile f(marker);
    if (!f.open(QIODevice::ReadOnly)) throw failure(QStringLiteral("unreadable ready.json"));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    if (o.value(u"platform").toString() != config_.platform) return;
    const auto release = DesktopRelease::fromEntry(o, config_.platform);
    if (!release) throw failure(QStringLiteral("Invalid desktop release"));
    if (!release->signatureValid(publicKey(), config_.platform)) throw failure(QStringLiteral("Invalid release signature"));
    const QString file = folder(release->file);
    if (release->isNewerThan(installed) && fileMatches(file, release->sha256)) {
      availableRelease_ = release;
      downloadedFile_ = file;
      notify();
    }
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Unable to restore downloaded update: ") + QString::fromUtf8(e.what()));
  }
}

void DesktopUpdateService::removeOldDownloads(const QString& keep) {
  static const QRegularExpression ours(QStringLiteral("^Ravelto-(Windows|MacOS)-\\d+\\.\\d+\\.\\d+\\.\\d+\\.(exe|zip)(\\.part)?$"));
  const QDir dir(config_.updatesDir);
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
    if (f.fileName() == keep || !ours.match(f.fileName()).hasMatch()) continue;
    if (!QFile::remove(f.absoluteFilePath())) throw failure(QStringLiteral("cannot remove ") + f.fileName());
  }
}

void DesktopUpdateService::loadInstalledInfo() {
  // Once the version is known, later calls do nothing; after a failure it stays unset and the next
  // call tries again.
  if (disposed_ || installed_ || !config_.installed) return;
  try {
    installed_ = config_.installed();
    notify();
  } catch (const std::exception& e) {
    DebugLog::write(QStringLiteral("Unable to read installed version: ") + QString::fromUtf8(e.what()));
  }
}

Task<void> DesktopUpdateService::checkForUpdates() {
  if (disposed_ || checking_ || opening_) co_return;
  checking_ = true;
  checkError_.clear();
  notify();
  QString error;
  try {
    if (const auto problem = configurationProblem()) {
      // Stored directly and not through the local error text, so the general failure message below
      // does not replace it.
      checkError_ = *problem;
    } else {
      if (!config_.installed) throw failure(QStringLiteral("no installed version"));
      installed_ = config_.installed();
      if (!QDir().mkpath(config_.updatesDir)) throw failure(QStringLiteral("cannot create the updates folder"));
      // Done once, before the feed is read, so an update already on disk is offered even if the
      // feed cannot be reached.
      if (!restored_) {
        restorePreviousDownload(*installed_);
        restored_ = true;
      }
      if (!disposed_) {
        const QByteArray body = co_await fetch(QStringLiteral("/api/desktop-updates"), config_.headTimeoutMs);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonValue entry = doc.object().value(config_.platform);
        std::optional<DesktopRelease> release;
        if (entry.isObject()) release = DesktopRelease::fromEntry(entry.toObject(), config_.platform);
        if (!release) throw failure(QStringLiteral("Invalid desktop release"));
        if (!release->signatureValid(publicKey(), config_.platform))
          throw failure(QStringLiteral("Invalid release signature"));
        // Set only after the entry has passed its checks, so a failed check leaves the earlier
        // time in place.
        lastCheckedAt_ = QDateTime::currentDateTime();
        if (!disposed_) {
          if (release->isNewerThan(*installed_)) {
            const QString target = folder(release->file);
            // A file with the right digest, such as one from an earlier run, is used as it is and
            // not downloaded again.
            if (!fileMatches(target, release->sha256)) {
              downloading_ = true;
              notify();
              co_await download(*release, target);
            }
            if (!disposed_) {
              // The update is offered before the marker is written, so a failure to write it does
              // not withdraw the offer in this run.
              availableRelease_ = release;
              downloadedFile_ = target;
              openError_.clear();
              notify();
              writeFileAtomically(folder(QStringLiteral("ready.json")),
                                  QJsonDocument(release->toReadyMarker(config_.platform)).toJson(QJsonDocument::Compact),
                                  FileAccess::OwnerOnly);
              removeOldDownloads(release->file);
            }
          } else {
            // The installed client has caught up, or the feed has gone back. The offer is dropped,
            // and the marker is removed so the next start does not restore it.
            availableRelease_.reset();
            downloadedFile_.reset();
            notify();
            QFile::remove(folder(QStringLiteral("ready.json")));
            removeOldDownloads(QString());
          }
        }
      }
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!error.isEmpty()) {
    // downloading_ is still set if the failure came after a download began, which selects the
    // message. It must therefore be read before it is cleared below.
    checkError_ = QString::fromUtf8(downloading_ ? kDownloadFailed : kCheckFailed);
    DebugLog::write(QStringLiteral("Background update check failed: ") + error);
  }
  checking_ = false;
  downloading_ = false;
  hasChecked_ = true;
  notify();
}

Task<bool> DesktopUpdateService::openDownloadedUpdate() {
  if (!downloadedFile_ || !availableRelease_ || opening_ || disposed_) co_return false;
  opening_ = true;
  openError_.clear();
  notify();
  QString error;
  // Checked again right before it is opened: the file may have changed since it was verified.
  if (!fileMatches(*downloadedFile_, availableRelease_->sha256)) {
    // Forgetting the file blocks another attempt to open it. The next check finds that the digest
    // does not match and downloads it again.
    downloadedFile_.reset();
    error = QStringLiteral("Downloaded update failed verification");
  } else if (!config_.launch || !config_.launch(*downloadedFile_)) {
    // A missing or refusing launcher counts as a failure, but the file stays known, so opening can
    // be tried again.
    error = QStringLiteral("Could not open downloaded update");
  }
  if (!error.isEmpty()) {
    openError_ = QString::fromUtf8(kOpenFailed);
    DebugLog::write(QStringLiteral("Opening downloaded update failed: ") + error);
  }
  opening_ = false;
  notify();
  co_return error.isEmpty();
}

}  // namespace rv
