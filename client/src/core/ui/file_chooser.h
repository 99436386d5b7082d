#pragma once
// The program's own file chooser behind `FileChooserDialog`: one folder at a
// time with its folders and the files the filters let through, a path bar
// that always names the folder listed, and a name field that takes a file
// name, a folder to go to, or a whole path. The platform dialog it replaces
// listed the program's data folder under a path bar saying Documents, put a
// typed full path inside Documents, listed every file whatever the filter and
// called its save button "Open". Saving, it proposes a name no file in the
// listed folder has, and a name that is taken is answered only once the
// person has agreed to replace that file.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "ui/record_list_model.h"

namespace rv {

struct FileChooserEntry {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)  // the entry's absolute path
  Q_PROPERTY(QString path MEMBER id)  // the same, for views (QML keeps "id" for itself)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool folder MEMBER folder)
  Q_PROPERTY(QString detail MEMBER detail)  // a file's size, or "Folder"
 public:
  QString id, name;
  bool folder = false;
  QString detail;
  bool operator==(const FileChooserEntry&) const = default;
};

class FileChooserController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool saving READ saving WRITE setSaving NOTIFY changed)
  // Name filters as the pickers give them ("Spreadsheets (*.xlsx *.csv)" or
  // "*.xlsx *.csv"); only their "*.ext" patterns count. None: every file.
  Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY changed)
  // The extension a saved name gets when it has none of the allowed ones.
  Q_PROPERTY(QString defaultSuffix READ defaultSuffix WRITE setDefaultSuffix NOTIFY changed)
  // The folder listed, as a path (a file URL is taken too).
  Q_PROPERTY(QVariant folder READ folderValue WRITE setFolder NOTIFY folderChanged)
  Q_PROPERTY(QString folderPath READ folderPath NOTIFY folderChanged)
  Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
  // The name the screen proposes when saving. The name field gets it, or when
  // a file of that name is in the listed folder the first free "name (2).ext",
  // "name (3).ext", ...; until the person types a name of their own, opening
  // another folder proposes afresh for that folder.
  Q_PROPERTY(QString suggestedName READ suggestedName WRITE setSuggestedName NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(QAbstractListModel* entries READ entries CONSTANT)
 public:
  explicit FileChooserController(QObject* parent = nullptr);

  bool saving() const { return saving_; }
  void setSaving(bool saving);
  QStringList nameFilters() const { return nameFilters_; }
  void setNameFilters(const QStringList& filters);
  QString defaultSuffix() const { return defaultSuffix_; }
  void setDefaultSuffix(const QString& suffix);
  QVariant folderValue() const { return folder_; }
  void setFolder(const QVariant& folder);
  QString folderPath() const { return folder_; }
  QString fileName() const { return fileName_; }
  void setFileName(const QString& name);
  QString suggestedName() const { return suggested_; }
  void setSuggestedName(const QString& name);
  QString error() const { return error_; }
  QAbstractListModel* entries() { return &entries_; }
  const QList<FileChooserEntry>& shown() const { return entries_.records(); }
  // The allowed extensions, lower case, without the dot; empty: all.
  QStringList extensions() const { return extensions_; }

  // Lists `path` (a folder; "~" is the home folder). A folder that cannot be
  // read is refused with a message and the listing stays.
  Q_INVOKABLE void openFolder(const QString& path);
  Q_INVOKABLE void up();
  // A folder opens; a file's name goes into the name field.
  Q_INVOKABLE void pick(const QString& path);
  // The path to answer with, or empty while there is none (a folder typed was
  // opened instead, or `error` says what is wrong).
  Q_INVOKABLE QString accept();
  // For a path `accept` answered while saving: the question to put before a
  // file there is replaced ({title, text}), or an empty map when no file is there.
  Q_INVOKABLE QVariantMap replaceQuestion(const QString& path) const;

 signals:
  void changed();
  void folderChanged();
  void fileNameChanged();
  void errorChanged();

 private:
  void list();
  void setError(const QString& error);
  bool allowed(const QString& fileName) const;
  QString resolved(const QString& typed) const;
  // Where a name typed while saving is written: resolved, with the extension added when it has none allowed.
  QString savedPath(const QString& typed) const;
  void propose();

  bool saving_ = false;
  QStringList nameFilters_;
  QStringList extensions_;
  QString defaultSuffix_;
  QString folder_;
  QString fileName_;
  QString suggested_;
  QString proposed_;  // the name last proposed, while the field still holds it
  QString error_;
  RecordListModel<FileChooserEntry> entries_{this};
};

}  // namespace rv
