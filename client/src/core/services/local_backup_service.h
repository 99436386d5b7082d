#pragma once
// The local backup file: the server's database files saved into one JSON file
// the person chooses, and a machine restored from such a file.
//
// The server is stopped while its files are read or replaced and started again
// afterwards through the supervisor. Both refuse while the server on the port
// is one this client did not start (its files are open in another process).
//
// The file ({"version":1, "createdAt", "databaseBase64", "walBase64",
// "shmBase64", and the key}) is written owner-only. The server's local secret
// key never travels in the clear: the person chooses a passphrase and the key
// goes inside "localSecretKeySealed" (PBKDF2-SHA256 and AES-256-GCM, see
// utils/passphrase_seal.h), or the person leaves the key out (the prompt
// warns that saved secrets then need the key of this machine). Older files
// that carry "localSecretKeyBase64" are still read.
//
// A restore first decodes and checks every member (Base64, the SQLite header,
// the database opened by SQLite with a schema version this server can run,
// the write-ahead log's header, the key's form, the passphrase), so a damaged
// file, or one written by a newer server, changes nothing; the person then
// confirms the replacement, naming the file. Only then is the server stopped:
// the new files are written beside the old ones, the old set is moved aside,
// the new set renamed into place and the server started. Once the server
// answers /health the old set is kept as a rollback copy in a folder of its
// own under the data folder ("rollback-<UTC time>"); when it does not, the old
// set is put back. A file without a key keeps this machine's key:
// the server refuses to start a database with encrypted settings and no key,
// and the key of this machine is the only one that may still open them.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

#include "utils/bundled_server_version.h"
#include "services/file_picker.h"
#include "utils/task.h"

namespace rv {

class Clock;
class PosServerManager;

// What the backup asks the person besides the file.
class BackupPrompts {
 public:
  virtual ~BackupPrompts() = default;
  // Saving: the passphrase that protects the key; an empty text leaves the key
  // out (the prompt has warned); none cancels.
  virtual Task<std::optional<QString>> choosePassphrase() = 0;
  // Restoring a file whose key is sealed: the passphrase; none cancels.
  virtual Task<std::optional<QString>> enterPassphrase() = 0;
  // Restoring a checked file: the person confirms that the data on this device
  // is replaced by the file's (named by `fileName`); false cancels.
  virtual Task<bool> confirmRestore(QString fileName) = 0;
};

// The members of a backup file after every check passed.
struct BackupContents {
  QByteArray database;
  std::optional<QByteArray> wal;
  std::optional<QByteArray> shm;
  std::optional<QByteArray> secretKey;  // opened already when it was sealed
};

class LocalBackupService : public QObject {
  Q_OBJECT
 public:
  struct Config {
    QString serverVersion;      // the label the server is restarted with
    int readyWaitMs = 60000;    // bound on the restarted server's first healthy answer
    int healthTimeoutMs = 5000;
    int passphraseIterations = 600000;
    // The newest database schema the carried server runs (it refuses newer ones).
    int serverSchemaVersion = bundledServerSchemaVersion();
  };
  LocalBackupService(PosServerManager& server, FilePicker& files, BackupPrompts& prompts, Clock& clock, Config config,
                     QObject* parent = nullptr);

  // None on success, else the sentence to show ("Cancelled by user" when a dialog was cancelled).
  Task<std::optional<QString>> exportBackup();
  Task<std::optional<QString>> restoreBackup();

  // "ravelto_pos_backup_<ms since 1970>.json"
  static QString defaultFileName(const QDateTime& now);
  // The folder the server keeps its files in.
  QString dataFolder() const;

  // The file's text as checked contents; raises ClientError with the sentence
  // to show. `passphrase` is asked only when the key is sealed.
  static Task<BackupContents> decode(QByteArray text, BackupPrompts& prompts,
                                      int serverSchemaVersion = bundledServerSchemaVersion());
  // The schema version recorded in a database's configs (db_version), read by
  // SQLite itself; raises ClientError when the bytes do not open as a POS database.
  static int schemaVersionOf(const QByteArray& database, const std::optional<QByteArray>& wal);
  // The file's text for these contents; a key is sealed under `passphrase` (must not be empty).
  static QByteArray encode(const BackupContents& contents, const QDateTime& createdAtUtc, const QString& passphrase,
                           int iterations);

 private:
  std::optional<QString> refusalForForeignServer() const;
  Task<void> restartServer();
  Task<bool> serverAnswersHealth();
  Task<std::optional<QString>> writeRestoredFiles(const BackupContents& contents);

  PosServerManager& server_;
  FilePicker& files_;
  BackupPrompts& prompts_;
  Clock& clock_;
  Config config_;
};

}  // namespace rv

namespace rv {

class UiService;

// The program's prompts: "BackupPassphraseDialog" on the dialog stack.
class DialogBackupPrompts final : public BackupPrompts {
 public:
  explicit DialogBackupPrompts(UiService& ui) : ui_(ui) {}
  Task<std::optional<QString>> choosePassphrase() override;
  Task<std::optional<QString>> enterPassphrase() override;
  Task<bool> confirmRestore(QString fileName) override;

 private:
  UiService& ui_;
};

}  // namespace rv
