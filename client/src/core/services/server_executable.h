#pragma once
// Puts the server executable that the client carries into the
// application-support folder, beside a marker file with its build version.
// The setup tool and the demo shop's account record travel with it: they are
// put in place by the same extraction, so all three always come from one build.
#include <QFileDevice>
#include <QString>

#include <functional>

namespace rv {

struct ServerExecutableLayout {
  QString asset;       // <assets>/bin/ravelto-pos-server
  QString executable;  // <appdata>/ravelto-pos-server
  QString marker;      // <appdata>/ravelto-pos-server.version
  QString setupAsset;  // <assets>/bin/ravelto-pos-setup
  QString setupTool;   // <appdata>/ravelto-pos-setup
  QString demoAsset;   // <assets>/bin/demo-account.json
  QString demoAccount; // <appdata>/demo-account.json
  static ServerExecutableLayout at(const QString& assetsDir, const QString& appSupportDir);
};

// Copies the asset over the executable and writes the marker unless the
// executable exists and the trimmed marker equals `bundledVersion` exactly.
// The setup tool and the demo record are copied with it when the assets hold
// them (the server runs without them; one the assets lack is removed), and a
// copy of either that has gone missing while the assets hold it makes the
// extraction run again. The marker is written last, so an extraction cut
// short is repeated on the next start.
// The new files replace the old ones by rename, so a copy that is still
// running keeps its own file. Throws std::runtime_error on failure.
QString extractServerExecutable(const ServerExecutableLayout& layout, const QString& bundledVersion);

// Copies a file in pieces to a temporary beside `to`, syncs it and renames it
// over `to`. Throws std::runtime_error on failure.
void copyFileDurably(const QString& from, const QString& to, QFileDevice::Permissions perms);

// The one place where the executable could be taken from elsewhere; it runs the extraction.
QString preparePosServerExecutable(const std::function<QString()>& extract);

}  // namespace rv
