/*
 * Browses one folder at a time and turns what stands in the name field into a path to open or
 * save. openFolder() is the way into a folder: typed paths, picks, up() and the start folder pass
 * through it, and it refreshes the entries and then the proposed name. accept() resolves the field
 * against that folder and gives either a path or an empty text. The extensions drawn from the name
 * filters decide both which files are listed and which names are accepted.
 */
#include "ui/file_chooser.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace rv {

namespace {

QString homeExpanded(const QString& path) {
  if (path == u"~") return QDir::homePath();
  if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

}  // namespace

FileChooserController::FileChooserController(QObject* parent) : QObject(parent) {}

void FileChooserController::setSaving(bool saving) {
  if (saving_ == saving) return;
  saving_ = saving;
  emit changed();
}

void FileChooserController::setNameFilters(const QStringList& filters) {
  if (nameFilters_ == filters) return;
  nameFilters_ = filters;
  static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9_]+))"));
  extensions_.clear();
  for (const QString& filter : filters)
    for (auto it = pattern.globalMatch(filter); it.hasNext();) {
      const QString extension = it.next().captured(1).toLower();
      if (!extensions_.contains(extension)) extensions_ << extension;
    }
  emit changed();
  if (!folder_.isEmpty()) list();
}

void FileChooserController::setDefaultSuffix(const QString& suffix) {
  QString clean = suffix;
  while (clean.startsWith(u'.')) clean.remove(0, 1);
  if (defaultSuffix_ == clean) return;
  defaultSuffix_ = clean;
  emit changed();
}

void FileChooserController::setFolder(const QVariant& folder) {
  QString path = folder.toString();
  // A plain path such as "/home" makes a URL without the file scheme, so isLocalFile() is false
  // and the text is used as it came.
  const QUrl url = folder.toUrl();
  if (url.isLocalFile()) path = url.toLocalFile();
  // A start folder that is not there yet (no Documents folder): the home folder.
  if (path.isEmpty() || !QFileInfo(homeExpanded(path)).isDir()) path = QDir::homePath();
  openFolder(path);
}

void FileChooserController::setFileName(const QString& name) {
  if (fileName_ == name) return;
  fileName_ = name;
  emit fileNameChanged();
  setError({});
}

void FileChooserController::setSuggestedName(const QString& name) {
  if (suggested_ == name) return;
  suggested_ = name;
  emit changed();
  // Forgetting the last proposal makes propose() fill the field even when it holds a typed name: a
  // new suggestion wins over the old text.
  proposed_.clear();
  propose();
}

void FileChooserController::propose() {
  if (!saving_ || suggested_.isEmpty() || folder_.isEmpty()) return;
  // A name the person typed stays; only a proposal of ours is renewed.
  if (!proposed_.isEmpty() && fileName_ != proposed_) return;
  // Exports name files by the day or the month: a second one of the same day
  // must not be offered the first one's name.
  QString name = suggested_;
  // Names are tested as savedPath() would write them, so a suggestion without an extension is
  // compared with the file it would become. With "report.csv" and "report (2).csv" present, n = 2
  // is taken and n = 3 gives "report (3).csv". When every number up to 9999 is taken, the plain
  // suggestion stays.
  if (QFileInfo::exists(savedPath(name))) {
    const QFileInfo given(suggested_);
    const QString base = given.completeBaseName();
    const QString suffix = given.suffix().isEmpty() ? QString() : QStringLiteral(".") + given.suffix();
    for (int n = 2; n < 10000; ++n) {
      const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
      if (!QFileInfo::exists(savedPath(candidate))) {
        name = candidate;
        break;
      }
    }
  }
  proposed_ = name;
  setFileName(name);
}

void FileChooserController::setError(const QString& error) {
  if (error_ == error) return;
  error_ = error;
  emit errorChanged();
}

bool FileChooserController::allowed(const QString& fileName) const {
  if (extensions_.isEmpty()) return true;
  return extensions_.contains(QFileInfo(fileName).suffix().toLower());
}

void FileChooserController::openFolder(const QString& path) {
  const QFileInfo info(homeExpanded(path.trimmed()));
  if (!info.isDir()) {
    setError(QStringLiteral("There is no folder %1").arg(path.trimmed()));
    return;
  }
  if (!info.isReadable()) {
    setError(QStringLiteral("The folder %1 cannot be opened").arg(path.trimmed()));
    return;
  }
  // The canonical path has links and ".." resolved, so the same folder reached by two routes
  // compares equal and folderChanged is not sent for it.
  const QString canonical = info.canonicalFilePath();
  setError({});
  if (folder_ != canonical) {
    folder_ = canonical;
    emit folderChanged();
  }
  // Runs for an unchanged folder too, so opening it again refreshes the listing. Both calls read
  // folder_, which must be set by now.
  list();
  propose();
}

void FileChooserController::up() {
  QDir dir(folder_);
  // cdUp() fails at the root, and the listing then stays as it is.
  if (dir.cdUp()) openFolder(dir.absolutePath());
}

void FileChooserController::list() {
  const QDir dir(folder_);
  QList<FileChooserEntry> folders, files;
  const QLocale locale;
  // Hidden entries are left out, since QDir gives them only when asked for with QDir::Hidden.
  for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    if (info.isDir()) {
      folders << FileChooserEntry{info.absoluteFilePath(), info.fileName(), true, QStringLiteral("Folder")};
    } else if (allowed(info.fileName())) {
      files << FileChooserEntry{info.absoluteFilePath(), info.fileName(), false,
                                locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat)};
    }
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits compare as numbers, which puts "report (2)" before "report (10)".
  collator.setNumericMode(true);
  const auto byName = [&](const FileChooserEntry& a, const FileChooserEntry& b) { return collator.compare(a.name, b.name) < 0; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.setRecords(folders + files);
}

void FileChooserController::pick(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    openFolder(path);
    return;
  }
  setFileName(info.fileName());
}

// An absolute path or one under "~" stands on its own; anything else is taken from the listed
// folder. With /home/docs listed, "../a.csv" becomes /home/a.csv.
QString FileChooserController::resolved(const QString& typed) const {
  const QString path = homeExpanded(typed);
  if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
  return QDir::cleanPath(QDir(folder_).filePath(path));
}

QString FileChooserController::savedPath(const QString& typed) const {
  const QString path = resolved(typed.trimmed());
  if (allowed(path)) return path;
  // first() has an entry here, because allowed() accepts everything when the list is empty. With
  // xlsx and csv allowed and no default suffix, "march" becomes "march.xlsx" and "march.txt"
  // becomes "march.txt.xlsx", while "march.CSV" is kept.
  return path + QStringLiteral(".") + (defaultSuffix_.isEmpty() ? extensions_.first() : defaultSuffix_);
}

QVariantMap FileChooserController::replaceQuestion(const QString& path) const {
  const QFileInfo target(path);
  if (!saving_ || !target.exists() || target.isDir()) return {};
  return {{QStringLiteral("title"), QStringLiteral("Replace \u201C%1\u201D?").arg(target.fileName())},
          {QStringLiteral("text"), QStringLiteral("A file with this name is already in %1. Replacing it overwrites "
                                                  "what it holds.")
                                       .arg(QDir::toNativeSeparators(target.absolutePath()))}};
}

QString FileChooserController::accept() {
  const QString typed = fileName_.trimmed();
  if (typed.isEmpty()) {
    setError(saving_ ? QStringLiteral("Enter a file name") : QStringLiteral("Choose a file"));
    return {};
  }
  // The folder test needs the name without an added extension, so savedPath() is applied only
  // after it.
  QString path = resolved(typed);
  // A folder typed or picked is opened, not answered.
  if (QFileInfo(path).isDir()) {
    openFolder(path);
    setFileName({});
    return {};
  }
  if (saving_) {
    path = savedPath(typed);
    const QFileInfo target(path);
    if (!target.dir().exists()) {
      setError(QStringLiteral("There is no folder %1").arg(QDir::toNativeSeparators(target.absolutePath())));
      return {};
    }
    // A file already at this path does not stop the answer; the caller asks replaceQuestion()
    // before writing.
    return path;
  }
  const QFileInfo target(path);
  if (!target.isFile()) {
    setError(QStringLiteral("There is no file %1").arg(QDir::toNativeSeparators(path)));
    return {};
  }
  // The listing leaves such files out, but a name can still be typed by hand.
  if (!allowed(path)) {
    setError(QStringLiteral("Choose a file ending in .%1").arg(extensions_.join(QStringLiteral(" or ."))));
    return {};
  }
  return path;
}

}  // namespace rv
