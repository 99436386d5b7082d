#pragma once
// Puts the server executable that the client carries into the
// application-support folder, beside a marker file with its build version.
#include <QString>

#include <functional>

namespace rv {

struct ServerExecutableLayout {
  QString asset;       // <assets>/bin/ravelto-pos-server
  QString executable;  // <appdata>/ravelto-pos-server
  QString marker;      // <appdata>/ravelto-pos-server.version
  static ServerExecutableLayout at(const QString& assetsDir, const QString& appSupportDir);
};

// Copies the asset over the executable and writes the marker unless the
// executable exists and the trimmed marker equals `bundledVersion` exactly.
// The new files replace the old ones by rename, so a copy that is still
// running keeps its own file. Throws std::runtime_error on failure.
QString extractServerExecutable(const ServerExecutableLayout& layout, const QString& bundledVersion);

// The one place where the executable could be taken from elsewhere; it runs the extraction.
QString preparePosServerExecutable(const std::function<QString()>& extract);

}  // namespace rv
