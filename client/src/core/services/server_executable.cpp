/*
 * Installs the carried server, its setup tool and the demo record into the application-support
 * folder, and skips the work when what is there already matches. extractServerExecutable decides
 * this from the marker text and from which files exist. The copies and the marker all go through
 * replaceDurably, which fills a temporary, syncs it to disk and renames it into place. Failures
 * leave as std::runtime_error, and one raised part-way leaves the old marker text, so a version
 * change is still seen as pending on the next call.
 */
#include "services/server_executable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <stdexcept>

#include "utils/debug_log.h"

namespace rv {
namespace {

// Writes beside `path` and renames over it, so a copy that is running keeps its
// own file and a cut-short write never stands in for the real one.
template <class Fill>
void replaceDurably(const QString& path, QFileDevice::Permissions perms, Fill fill) {
  // The temporary sits in the target's own folder because rename works only within one file
  // system.
  const QString tmp = path + QStringLiteral(".part");
  QFile f(tmp);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error(("cannot write " + tmp + ": " + f.errorString()).toStdString());
  // A fill that fails for a reason of its own, such as an unreadable source, puts it here;
  // otherwise the output file's error is reported.
  QString err;
  // flush hands Qt's buffer to the system and fsync forces it to disk. Both come before the
  // rename, so a power cut can't leave the final name on half-written data.
  if (!fill(f, err) || !f.flush() || ::fsync(f.handle()) != 0) {
    if (err.isEmpty()) err = f.errorString();
    f.close();
    QFile::remove(tmp);
    throw std::runtime_error(("cannot write " + tmp + ": " + err).toStdString());
  }
  f.close();
  // Set before the rename, so the final name never shows a program that can't be run yet.
  f.setPermissions(perms);
  // The POSIX call replaces an existing target in one step, whereas QFile::rename refuses when the
  // target exists.
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(tmp);
    throw std::runtime_error(("cannot replace " + path).toStdString());
  }
}

void writeDurably(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms) {
  replaceDurably(path, perms, [&](QFile& f, QString&) { return f.write(bytes) == bytes.size(); });
}

}  // namespace

void copyFileDurably(const QString& from, const QString& to, QFileDevice::Permissions perms) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    throw std::runtime_error(("cannot read " + from + ": " + source.errorString()).toStdString());
  // In pieces: the carried programs are tens of megabytes, and the first start
  // must not hold them in memory whole.
  replaceDurably(to, perms, [&](QFile& out, QString& err) {
    // With 1 MiB pieces, a 2.5 MiB file is read as 1, 1 and 0.5 MiB, and the next read gives 0 and
    // ends the loop. Only the n bytes just read are written, so the buffer needs no initial
    // content.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
      const qint64 n = source.read(chunk.data(), chunk.size());
      if (n < 0) {
        err = source.errorString();
        return false;
      }
      if (n == 0) return true;
      if (out.write(chunk.constData(), n) != n) return false;
    }
  });
}

ServerExecutableLayout ServerExecutableLayout::at(const QString& assetsDir, const QString& appSupportDir) {
  const QDir support(appSupportDir);
  const QDir assets(assetsDir);
  // Filled by position: all the fields are QString, so a changed order here or in the struct would
  // still compile and mix up the paths.
  return {assets.filePath(QStringLiteral("bin/ravelto-pos-server")),
          support.filePath(QStringLiteral("ravelto-pos-server")),
          support.filePath(QStringLiteral("ravelto-pos-server.version")),
          assets.filePath(QStringLiteral("bin/ravelto-pos-setup")),
          support.filePath(QStringLiteral("ravelto-pos-setup")),
          assets.filePath(QStringLiteral("bin/demo-account.json")),
          support.filePath(QStringLiteral("demo-account.json"))};
}

QString extractServerExecutable(const ServerExecutableLayout& layout, const QString& bundledVersion) {
  // Stays empty when the marker can't be opened, which differs from any non-empty version and so
  // leads to an extraction.
  QString markerText;
  QFile marker(layout.marker);
  if (marker.open(QIODevice::ReadOnly)) markerText = QString::fromUtf8(marker.readAll()).trimmed();
  marker.close();
  const QFileDevice::Permissions executablePerms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
  const struct {
    const QString& asset;
    const QString& installed;
    QFileDevice::Permissions perms;
  } companions[] = {{layout.setupAsset, layout.setupTool, executablePerms},
                    {layout.demoAsset, layout.demoAccount, QFileDevice::ReadOwner | QFileDevice::WriteOwner}};
  bool companionsInPlace = true;
  // Only a companion the assets hold can count as missing; one they lack doesn't force a new
  // extraction at every start.
  for (const auto& c : companions)
    if (QFileInfo::exists(c.asset) && !QFileInfo::exists(c.installed)) companionsInPlace = false;
  if (QFileInfo::exists(layout.executable) && markerText == bundledVersion && companionsInPlace) {
    DebugLog::write(QStringLiteral("POS server executable is up to date at %1").arg(layout.executable));
    return layout.executable;
  }
  DebugLog::write(QStringLiteral("Extracting POS server executable to %1").arg(layout.executable));
  // Checked before anything in the support folder is touched, so an installed server stays as it
  // was.
  if (!QFileInfo::exists(layout.asset))
    throw std::runtime_error(("the bundled server is missing (" + layout.asset + ")").toStdString());
  QDir().mkpath(QFileInfo(layout.executable).absolutePath());
  copyFileDurably(layout.asset, layout.executable, executablePerms);
  for (const auto& c : companions) {
    if (!QFileInfo::exists(c.asset)) {
      QFile::remove(c.installed);  // never leave one from another build beside this server
      continue;
    }
    copyFileDurably(c.asset, c.installed, c.perms);
  }
  writeDurably(layout.marker, bundledVersion.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return layout.executable;
}

QString preparePosServerExecutable(const std::function<QString()>& extract) { return extract(); }

}  // namespace rv
