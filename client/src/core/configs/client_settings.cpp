/*
 * Resolves the client's addresses and folders from environment variables, with built-in defaults.
 * Nothing is cached: each call reads the environment again, and the API root, health address and
 * box folder are built from the port and data folder of that moment.
 */
#include "configs/client_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace rv {

int ClientSettings::serverPort() {
  bool ok = false;
  const int p = qEnvironmentVariable("RAVELTO_SERVER_PORT").trimmed().toInt(&ok);
  // Text that is no number, 0 and values above 65535 give the default: "70000" yields 3171, "8080"
  // yields 8080.
  return ok && p > 0 && p < 65536 ? p : kDefaultPort;
}

QString ClientSettings::apiRoot() { return QStringLiteral("http://%1:%2/v1").arg(serverHost()).arg(serverPort()); }
QString ClientSettings::healthUrl() { return QStringLiteral("http://%1:%2/health").arg(serverHost()).arg(serverPort()); }

QString ClientSettings::appDataDir() {
  const QString over = qEnvironmentVariable("RAVELTO_APPDATA_DIR");
  // A relative override is resolved against the working directory, so the same value can name
  // different folders in differently started processes.
  if (!over.isEmpty()) return QDir(over).absolutePath();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ClientSettings::boxFolder() { return QDir(appDataDir()).filePath(QStringLiteral("boxes")); }

QString ClientSettings::assetsDir() {
  const QString over = qEnvironmentVariable("RAVELTO_ASSETS_DIR");
  if (!over.isEmpty()) return QDir(over).absolutePath();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

QString ClientSettings::crashReportUrl() { return qEnvironmentVariable("RAVELTO_CRASH_REPORT_URL").trimmed(); }
QString ClientSettings::fileStoreBaseUrl() { return qEnvironmentVariable("RAVELTO_FILE_STORE_URL").trimmed(); }
QString ClientSettings::updateFeedUrl() { return qEnvironmentVariable("RAVELTO_UPDATE_URL").trimmed(); }
QString ClientSettings::updatePublicKey() { return qEnvironmentVariable("RAVELTO_UPDATE_PUBLIC_KEY").trimmed(); }
bool ClientSettings::demoShopRequested() { return qEnvironmentVariable("RAVELTO_DEMO_SHOP") == QStringLiteral("1"); }

}  // namespace rv
