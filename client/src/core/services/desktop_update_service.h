#pragma once
// Finds, downloads and verifies new desktop builds; never installs anything
// itself. The person opens a verified installer from the update banner.
//
// Updates come only from the configured feed address, which must be https,
// and a release is believed only when its entry carries a valid Ed25519
// signature by the publisher's key, which is a setting as well. With no
// address or no key configured (the default) a check says updates are not
// configured and contacts nothing. The signed message binds platform,
// version, build number, file name and SHA-256 digest (see `signedMessage`),
// so the digest checked after the download, and again right before the
// installer is opened, is the publisher's.
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "utils/task.h"

class QNetworkAccessManager;

namespace rv {

struct InstalledDesktopVersion {
  QString version;
  qint64 buildNumber = 0;
};

struct DesktopRelease {
  QString version;
  qint64 buildNumber = 0;
  QString file;
  QString sha256;
  QByteArray signature;  // Ed25519 over signedMessage("windows")

  // The release described by a feed entry, or none when a rule of the entry fails.
  static std::optional<DesktopRelease> fromEntry(const QJsonObject& entry, const QString& platform);
  QJsonObject toReadyMarker(const QString& platform) const;
  // "ravelto-desktop-release\n<platform>\n<version>\n<build>\n<file>\n<sha256>"
  QByteArray signedMessage(const QString& platform) const;
  // True when `publicKey` (32 raw bytes) signed this release.
  bool signatureValid(const QByteArray& publicKey, const QString& platform) const;
  // Raises std::runtime_error("Invalid installed version") when the installed version is not three numbers.
  bool isNewerThan(const InstalledDesktopVersion& installed) const;
};

class DesktopUpdateService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("app-wide")
  Q_PROPERTY(bool checking READ checking NOTIFY changed)
  Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
  Q_PROPERTY(bool opening READ opening NOTIFY changed)
  Q_PROPERTY(bool hasChecked READ hasChecked NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString checkError READ checkError NOTIFY changed)
  Q_PROPERTY(QString openError READ openError NOTIFY changed)
 public:
  static constexpr const char* kNotConfigured = "Updates are not configured.";
  static constexpr const char* kCheckFailed = "Unable to check for updates. Check your connection and try again.";
  static constexpr const char* kDownloadFailed = "Unable to download the update. Check your connection and try again.";
  static constexpr const char* kOpenFailed = "Unable to open the update. Please try again.";

  struct Config {
    QString platform = QStringLiteral("windows");
    QString feedBaseUrl;      // https only; empty: updates are not configured
    QString publicKeyBase64;  // Ed25519 public key (32 bytes); empty: updates are not configured
    QString updatesDir;
    std::function<InstalledDesktopVersion()> installed;
    std::function<bool(const QString&)> launch;  // opens a file with the system's handler
    int headTimeoutMs = 30000;
    int stallTimeoutMs = 30000;
    int totalTimeoutMs = 1200000;
    // Tests serve the feed from a plain loopback server; the product never sets this.
    bool allowPlainLoopback = false;
  };
  explicit DesktopUpdateService(Config config, QObject* parent = nullptr);
  // The product's configuration: the feed and key from ClientSettings, the
  // "updates" folder of the application-support folder, the client's version
  // as the build gives it, and the system's handler for opening the installer.
  static Config productConfig();
  ~DesktopUpdateService() override;

  void start();
  // Reads the running client's version once (the updates tab shows it before any check).
  void loadInstalledInfo();
  Task<void> checkForUpdates();
  Task<bool> openDownloadedUpdate();
  void dispose();

  bool checking() const { return checking_; }
  bool downloading() const { return downloading_; }
  bool opening() const { return opening_; }
  bool hasChecked() const { return hasChecked_; }
  bool ready() const { return availableRelease_ && downloadedFile_; }
  const QString& checkError() const { return checkError_; }
  const QString& openError() const { return openError_; }
  const std::optional<DesktopRelease>& availableRelease() const { return availableRelease_; }
  const std::optional<QString>& downloadedFile() const { return downloadedFile_; }
  const std::optional<QDateTime>& lastCheckedAt() const { return lastCheckedAt_; }
  const std::optional<InstalledDesktopVersion>& installed() const { return installed_; }

  static bool fileMatches(const QString& path, const QString& sha256);

 signals:
  void changed();

 private:
  void notify();
  std::optional<QString> configurationProblem() const;
  QByteArray publicKey() const;
  Task<QByteArray> fetch(QString path, int totalTimeoutMs);
  Task<void> download(DesktopRelease release, QString target);
  void restorePreviousDownload(const InstalledDesktopVersion& installed);
  void removeOldDownloads(const QString& keep);
  QString folder(const QString& name) const;

  Config config_;
  QNetworkAccessManager* network_ = nullptr;
  bool started_ = false, checking_ = false, downloading_ = false, opening_ = false, hasChecked_ = false,
       disposed_ = false, restored_ = false;
  std::optional<DesktopRelease> availableRelease_;
  std::optional<QString> downloadedFile_;
  std::optional<InstalledDesktopVersion> installed_;
  std::optional<QDateTime> lastCheckedAt_;
  QString checkError_, openError_;
};

}  // namespace rv
