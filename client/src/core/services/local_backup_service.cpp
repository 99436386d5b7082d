/*
 * Saves the POS server's database files into one JSON file and puts such a file back in place of
 * the live data. Both flows first refuse a server this app did not start, then put their questions
 * to the person while the server still runs, and only then stop it. Export reads the files and
 * encodes them on a worker thread. Restore decodes and checks the file before the stop, then swaps
 * the file sets by renaming and keeps the old set until the new one has proved itself. A path that
 * has stopped the server starts it again before returning its sentence.
 */
#include "services/local_backup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>

#include "services/pos_server_manager.h"
#include "services/pos_server_service.h"
#include "utils/background_parse.h"
#include "services/ui_service.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/passphrase_seal.h"

namespace rv {

namespace {

// Also thrown from decode() when the passphrase prompt is dismissed, so a cancel there reaches the
// person without the kRestoreFailed prefix.
const QString kCancelled = QStringLiteral("Cancelled by user");
const QString kForeignServer = QStringLiteral(
    "The POS server running now was not started by this app, so its files cannot be copied or replaced. Close it "
    "and try again.");
const QString kRestoreFailed = QStringLiteral("Failed to restore backup: ");

constexpr const char* kDatabase = "pos.db";
constexpr const char* kWal = "pos.db-wal";
constexpr const char* kShm = "pos.db-shm";
constexpr const char* kKey = "local_secret.key";
// Both suffixes are added to the live file's own name in the same folder, so each step of the swap
// is a rename and not a copy.
constexpr const char* kNewSuffix = ".restore-new";
constexpr const char* kOldSuffix = ".before-restore";

// A restore that stops before anything was touched, with the sentence to show.
class RestoreRefused : public ClientError {
 public:
  using ClientError::ClientError;
};

// Looks only at the header and the length. The 512-byte minimum also keeps the fixed offsets read
// below inside the array.
bool isSqliteDatabase(const QByteArray& b) {
  static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  if (b.size() < 512 || std::memcmp(b.constData(), kMagic, sizeof kMagic) != 0) return false;
  // The page size is a big-endian 16-bit number: bytes 0x10 0x00 give 4096. 65536 does not fit in
  // 16 bits, so the format stores it as 1.
  quint32 pageSize = (quint32(quint8(b[16])) << 8) | quint8(b[17]);
  if (pageSize == 1) pageSize = 65536;
  // A power of two has a single bit set, so 4096 & 4095 is 0 and passes, while 5000 & 4999 is not
  // 0 and is refused.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  // The payload fractions are fixed by the file format.
  if (quint8(b[21]) != 64 || quint8(b[22]) != 32 || quint8(b[23]) != 32) return false;
  // A database is a whole number of pages, which catches a truncated file: 10000 bytes with
  // 4096-byte pages leave 1808 over and are refused.
  return b.size() % pageSize == 0;
}

bool isWriteAheadLog(const QByteArray& b) {
  if (b.isEmpty()) return true;  // a log emptied by a checkpoint
  if (b.size() < 32) return false;
  // The log's magic number is stored big-endian. Its two valid forms differ in the last bit, which
  // tells the byte order of the checksums.
  const quint32 magic = (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8) |
                        quint8(b[3]);
  return magic == 0x377f0682u || magic == 0x377f0683u;
}

// The server reads its key file as 43 characters of Base64 for 32 bytes.
bool isSecretKeyText(const QByteArray& key) {
  // 32 bytes make 44 Base64 characters with one trailing "=", so the unpadded form is 43 long. A
  // key with padding or a line break at its end is refused here.
  if (key.size() != 43) return false;
  const auto raw = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors |
                                                           QByteArray::OmitTrailingEquals);
  return raw && raw.decoded.size() == 32;
}

// Absent, not a string and empty all give none, and the caller decides whether that is an error.
// Text that is present but not Base64 throws. An empty log, which encode() writes as "", therefore
// comes back as none.
std::optional<QByteArray> member(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw RestoreRefused(kRestoreFailed + QString::fromLatin1(name) + QStringLiteral(" is not valid Base64"));
  return *decoded;
}

QByteArray readWhole(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("read " + path.toStdString() + ": " + f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  // readAll() returns what it got even when reading breaks off, so the error state is the only
  // sign of a short read.
  if (f.error() != QFileDevice::NoError)
    throw std::runtime_error("read " + path.toStdString() + ": " + f.errorString().toStdString());
  return bytes;
}

// Only a missing file gives none. One that exists but cannot be read throws, so a backup is not
// written without it unnoticed.
std::optional<QByteArray> readIfPresent(const QString& path) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  return readWhole(path);
}

QString jsonString(const QString& s) {
  // QJsonDocument holds an array or an object, not a bare string, so the text is wrapped in an
  // array for escaping and the two brackets are cut off: ["a"] becomes "a" with its quotes.
  const QByteArray wrapped = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The bytes a worker made, or its failure's text.
struct Outcome {
  QByteArray bytes;
  // Empty means success; callers test this before they use the bytes.
  QString failure;
};
// Runs inside the worker and turns an exception into text, so the future carries a plain value and
// the awaiting coroutine picks the sentence to show.
template <class F>
Outcome offThread(F&& work) {
  try {
    return {work(), QString()};
  } catch (const std::exception& e) {
    return {QByteArray(), QString::fromUtf8(e.what())};
  }
}

// (Requests are built outside the coroutines: GCC 12 mishandles braced lists of literals inside them.)
SaveFileRequest saveRequest(const QDateTime& now) {
  return {QStringLiteral("Save POS backup"), LocalBackupService::defaultFileName(now), QStringLiteral("json")};
}
OpenFileRequest openRequest() { return {QStringLiteral("Select POS backup"), {QStringLiteral("json")}}; }

}  // namespace

LocalBackupService::LocalBackupService(PosServerManager& server, FilePicker& files, BackupPrompts& prompts,
                                       Clock& clock, Config config, QObject* parent)
    : QObject(parent), server_(server), files_(files), prompts_(prompts), clock_(clock), config_(std::move(config)) {}

QString LocalBackupService::defaultFileName(const QDateTime& now) {
  return QStringLiteral("ravelto_pos_backup_") + QString::number(now.toMSecsSinceEpoch()) + QStringLiteral(".json");
}

// Creates the folder when it is missing, so callers can read or write in it at once.
QString LocalBackupService::dataFolder() const {
  const QString folder = QDir(server_.config().appSupportDir).filePath(QStringLiteral("data"));
  QDir().mkpath(folder);
  return folder;
}

// Refuses in two cases: the manager already knows it uses an external server, or the process on
// the port is marked as ours but has another process id than the one the manager started. A free
// port gives no refusal.
std::optional<QString> LocalBackupService::refusalForForeignServer() const {
  if (server_.usingExternalServer()) return kForeignServer;
  const PosServerManager::PortHolder holder = server_.portHolder();
  if (holder.pid && holder.ours && *holder.pid != server_.processId()) return kForeignServer;
  return std::nullopt;
}

// Shared by the success and failure paths. It reports nothing about the server's state, which is
// why writeRestoredFiles() asks serverAnswersHealth() afterwards.
Task<void> LocalBackupService::restartServer() {
  co_await server_.initializeAndStart(config_.serverVersion);
  co_await server_.waitUntilReady(config_.readyWaitMs);
}

// An answer alone is not enough: it must also pass isOurs(), so another program answering on the
// port does not count as a restored server.
Task<bool> LocalBackupService::serverAnswersHealth() {
  const HealthInfo h = co_await server_.probeHealth(config_.healthTimeoutMs);
  co_return h.isOurs();
}

// Static and free of shared state, because exportBackup() runs it on a worker thread. Only the
// date goes through jsonString(); Base64 text has no character that needs escaping.
QByteArray LocalBackupService::encode(const BackupContents& contents, const QDateTime& createdAtUtc,
                                      const QString& passphrase, int iterations) {
  // Written by hand: the members keep the order of the file format.
  QString text = QStringLiteral("{\"version\":1,\"createdAt\":") +
                 jsonString(createdAtUtc.toUTC().toString(Qt::ISODateWithMs)) +
                 QStringLiteral(",\"databaseBase64\":\"") + QString::fromLatin1(contents.database.toBase64()) +
                 u'"';
  // The log and shared-memory members are left out when the file was absent, and a restore then
  // takes the current one away.
  if (contents.wal) text += QStringLiteral(",\"walBase64\":\"") + QString::fromLatin1(contents.wal->toBase64()) + u'"';
  if (contents.shm) text += QStringLiteral(",\"shmBase64\":\"") + QString::fromLatin1(contents.shm->toBase64()) + u'"';
  if (contents.secretKey) {
    // Stops a key from leaving without protection. exportBackup() keeps to this by not reading the
    // key when the passphrase is empty.
    if (passphrase.isEmpty()) throw std::invalid_argument("a key is only written sealed under a passphrase");
    const QJsonObject sealed = PassphraseSeal::seal(*contents.secretKey, passphrase, iterations);
    text += QStringLiteral(",\"localSecretKeySealed\":") +
            QString::fromUtf8(QJsonDocument(sealed).toJson(QJsonDocument::Compact));
  }
  text += u'}';
  return text.toUtf8();
}

int LocalBackupService::schemaVersionOf(const QByteArray& database, const std::optional<QByteArray>& wal) {
  // A copy in a folder of its own: SQLite reads the log beside it, and the
  // file chosen by the person is never opened for writing.
  QTemporaryDir folder;
  if (!folder.isValid()) throw RestoreRefused(kRestoreFailed + QStringLiteral("no temporary folder to check the file in"));
  const QString path = folder.filePath(QStringLiteral("check.db"));
  writeFileSynced(path, database, FileAccess::OwnerOnly);
  // SQLite finds the log by the database's name plus "-wal". With it in place, a schema version
  // committed to the log but not yet moved into the database is the one read.
  if (wal) writeFileSynced(path + QStringLiteral("-wal"), *wal, FileAccess::OwnerOnly);
  // Qt's connection names are shared by the whole program, so a fresh UUID keeps this check apart
  // from other connections.
  const QString connection = QStringLiteral("backup-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::optional<int> version;
  QString problem;
  {
    // The database and query objects live in this inner block so that both are gone before
    // removeDatabase(), which needs a connection that nobody uses.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
      problem = db.lastError().text();
    } else {
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("SELECT value FROM configs WHERE key = 'db_version'"))) {
        problem = q.lastError().text();
      } else if (q.next()) {
        bool ok = false;
        // Read through text, so a version stored as a number or as a string such as " 12 " both
        // give 12.
        const int v = q.value(0).toString().trimmed().toInt(&ok);
        if (ok) version = v;
        else problem = QStringLiteral("its schema version is not a number");
      } else {
        problem = QStringLiteral("it records no schema version");
      }
      q.finish();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(connection);
  if (!version) {
    // SQLite's own message goes to the log, while the person gets one general sentence.
    DebugLog::write(QStringLiteral("Backup database refused: ") + problem);
    throw RestoreRefused(kRestoreFailed + QStringLiteral("databaseBase64 does not hold a POS database"));
  }
  return *version;
}

// Checks run from the file's outer form inwards, and the passphrase comes after the database
// checks, so nobody types one for a file whose database is refused anyway. Refusals are thrown as
// RestoreRefused with the full sentence, and nothing on disk besides the temporary check copy is
// touched.
Task<BackupContents> LocalBackupService::decode(QByteArray text, BackupPrompts& prompts, int serverSchemaVersion) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    throw RestoreRefused(kRestoreFailed + QStringLiteral("FormatException: ") + parseError.errorString());
  if (!doc.isObject()) throw RestoreRefused(QStringLiteral("Invalid backup file"));
  const QJsonObject o = doc.object();
  const QJsonValue version = o.value(u"version");
  // Must be the JSON number 1; the string "1" is refused.
  if (!version.isDouble() || version.toDouble() != 1.0) throw RestoreRefused(QStringLiteral("Unsupported backup version"));

  BackupContents c;
  auto database = member(o, "databaseBase64");
  if (!database)
    throw RestoreRefused(kRestoreFailed + QStringLiteral("Bad state: Backup file is missing databaseBase64"));
  if (!isSqliteDatabase(*database))
    throw RestoreRefused(kRestoreFailed + QStringLiteral("databaseBase64 does not hold a SQLite database"));
  c.database = std::move(*database);
  c.wal = member(o, "walBase64");
  if (c.wal && !isWriteAheadLog(*c.wal))
    throw RestoreRefused(kRestoreFailed + QStringLiteral("walBase64 does not hold a SQLite write-ahead log"));
  c.shm = member(o, "shmBase64");
  // The server refuses a database newer than it knows: such a file is refused
  // here, while the current data is still in place and running.
  const int schema = schemaVersionOf(c.database, c.wal);
  // Equal and older schemas pass: for a server at 12, a backup at 11 or 12 goes on and one at 13
  // is refused.
  if (schema > serverSchemaVersion)
    throw RestoreRefused(kRestoreFailed + QStringLiteral("the backup was written by a newer version of the POS (schema ") +
                         QString::number(schema) + QStringLiteral(", this one runs ") +
                         QString::number(serverSchemaVersion) + QStringLiteral("); update the app first"));

  // Three cases: an object is a sealed key, an absent or null member falls back to the older
  // unsealed one, and anything else is refused, so a damaged seal is not mistaken for a file
  // without a key.
  const QJsonValue sealed = o.value(u"localSecretKeySealed");
  if (sealed.isObject()) {
    const std::optional<QString> passphrase = co_await prompts.enterPassphrase();
    if (!passphrase) throw RestoreRefused(kCancelled);
    const QJsonObject sealedObject = sealed.toObject();
    const QString pass = *passphrase;
    // Stretching the passphrase takes a moment: off the UI thread. (Failures come
    // back as text: the worker's exceptions would arrive without their type.)
    QFuture<Outcome> opened = QtConcurrent::run([sealedObject, pass] {
      return offThread([&] { return PassphraseSeal::open(sealedObject, pass); });
    });
    const Outcome key = co_await detail::awaitFuture(opened);
    // The case is told by the exact text that PassphraseSeal::open fails with. If that text
    // changes, a mistyped passphrase falls through to the general message below.
    if (key.failure == u"wrong passphrase")
      throw RestoreRefused(kRestoreFailed + QStringLiteral("the passphrase does not open the key in this file"));
    if (!key.failure.isEmpty()) throw RestoreRefused(kRestoreFailed + key.failure);
    c.secretKey = key.bytes;
  } else if (!sealed.isUndefined() && !sealed.isNull()) {
    throw RestoreRefused(kRestoreFailed + QStringLiteral("localSecretKeySealed is malformed"));
  } else {
    c.secretKey = member(o, "localSecretKeyBase64");
  }
  // Covers the sealed and the unsealed key alike; a file without a key passes.
  if (c.secretKey && !isSecretKeyText(*c.secretKey))
    throw RestoreRefused(kRestoreFailed + QStringLiteral("the key in this file is not a POS secret key"));
  co_return c;
}

// Both dialogs come before the shutdown, so cancelling either leaves the server running
// undisturbed.
Task<std::optional<QString>> LocalBackupService::exportBackup() {
  if (auto refusal = refusalForForeignServer()) co_return refusal;
  const std::optional<QString> chosen = co_await files_.saveFile(saveRequest(clock_.now()));
  if (!chosen || chosen->isEmpty()) co_return kCancelled;
  const std::optional<QString> passphrase = co_await prompts_.choosePassphrase();
  if (!passphrase) co_return kCancelled;

  // The database, its log and the shared-memory file only fit together when nobody writes between
  // the reads, so the server is down before the first one.
  co_await server_.shutdown();
  std::optional<QString> outcome;
  try {
    const QDir data(dataFolder());
    if (!QFileInfo::exists(data.filePath(kDatabase))) {
      outcome = QStringLiteral("Local POS database not found");
    } else {
      BackupContents c;
      c.database = readWhole(data.filePath(kDatabase));
      c.wal = readIfPresent(data.filePath(kWal));
      c.shm = readIfPresent(data.filePath(kShm));
      // An empty passphrase means the person left the key out. A missing key file also gives a
      // backup without a key, not a failure.
      if (!passphrase->isEmpty()) c.secretKey = readIfPresent(data.filePath(kKey));
      const QDateTime created = clock_.now().toUTC();
      const QString pass = *passphrase;
      const int iterations = config_.passphraseIterations;
      // The contents move into the worker and the other values are copied, so it refers to nothing
      // in this coroutine.
      QFuture<Outcome> encoded = QtConcurrent::run([c = std::move(c), created, pass, iterations] {
        return offThread([&] { return encode(c, created, pass, iterations); });
      });
      const Outcome file = co_await detail::awaitFuture(encoded);
      // Thrown again here so that the handler below gives worker failures the same prefix as read
      // and write failures.
      if (!file.failure.isEmpty()) throw std::runtime_error(file.failure.toStdString());
      const QByteArray& bytes = file.bytes;
      QString target = *chosen;
      // A name typed as "shop" becomes "shop.json".
      if (!target.endsWith(QStringLiteral(".json"))) target += QStringLiteral(".json");
      writeFileAtomically(target, bytes, FileAccess::OwnerOnly);
      DebugLog::write(QStringLiteral("Local backup written (%1 bytes)").arg(bytes.size()));
    }
  } catch (const std::exception& e) {
    outcome = QStringLiteral("Failed to create backup: ") + QString::fromUtf8(e.what());
  }
  // Reached after success and failure alike. C++ does not allow co_await inside a catch handler,
  // so the result waits in `outcome` until the server has been started.
  co_await restartServer();
  co_return outcome;
}

Task<std::optional<QString>> LocalBackupService::restoreBackup() {
  if (auto refusal = refusalForForeignServer()) co_return refusal;
  const std::optional<QString> chosen = co_await files_.openFile(openRequest());
  if (!chosen || chosen->isEmpty()) co_return kCancelled;

  // Everything is read and checked while the server still runs: a damaged
  // file, or a wrong passphrase, stops here with nothing touched.
  BackupContents contents;
  try {
    contents = co_await decode(readWhole(*chosen), prompts_, config_.serverSchemaVersion);
  } catch (const RestoreRefused& e) {
    // A refusal already holds its whole sentence; other exceptions get the prefix below.
    co_return e.message();
  } catch (const std::exception& e) {
    co_return kRestoreFailed + QString::fromUtf8(e.what());
  }
  const bool confirmed = co_await prompts_.confirmRestore(QFileInfo(*chosen).fileName());
  if (!confirmed) co_return kCancelled;

  co_await server_.shutdown();
  // Asked a second time because the dialogs may have stayed open for long, and another server may
  // have taken the port since the first check.
  if (auto refusal = refusalForForeignServer()) {
    co_await restartServer();
    co_return refusal;
  }
  // Awaited here and not handed on, because writeRestoredFiles() takes `contents` by reference and
  // this coroutine's frame owns it.
  co_return co_await writeRestoredFiles(contents);
}

// Expects a stopped server and checked contents. Gives none only when the server answers on the
// new files; otherwise it tries to put the old set back and returns the reason.
Task<std::optional<QString>> LocalBackupService::writeRestoredFiles(const BackupContents& contents) {
  const QDir data(dataFolder());
  struct Member {
    QString name;
    std::optional<QByteArray> bytes;  // none: the backup has none, the current file goes
  };
  std::vector<Member> members{{QString::fromLatin1(kDatabase), contents.database},
                              {QString::fromLatin1(kWal), contents.wal},
                              {QString::fromLatin1(kShm), contents.shm}};
  // Without a key in the backup the key file is not a member at all, so this machine's key is
  // neither moved nor replaced. The list must not grow after this line: the vectors below keep
  // pointers into it.
  if (contents.secretKey) members.push_back({QString::fromLatin1(kKey), contents.secretKey});
  auto path = [&](const Member& m, const char* suffix = "") { return data.filePath(m.name + QLatin1String(suffix)); };

  std::vector<const Member*> movedAside;
  std::vector<const Member*> placed;
  // Undoes a swap from whatever point it reached. New files go first, then the old ones return; a
  // new file that had no predecessor is simply removed.
  auto putOldBack = [&] {
    for (const Member* m : placed) QFile::remove(path(*m));
    for (const Member* m : movedAside) renameReplacing(path(*m, kOldSuffix), path(*m));
  };

  // 1. The new set beside the old one; 2. the old set aside; 3. the new set in place.
  std::optional<QString> placingFailed;
  try {
    // The whole new set is on disk before a live file moves, so a full disk is noticed while the
    // old set is still in place.
    for (const Member& m : members)
      if (m.bytes) writeFileSynced(path(m, kNewSuffix), *m.bytes, FileAccess::OwnerOnly);
    // Members the backup lacks are moved aside too: an old log left beside a different database
    // does not belong to it.
    for (const Member& m : members) {
      if (!QFileInfo::exists(path(m))) continue;
      renameReplacing(path(m), path(m, kOldSuffix));
      movedAside.push_back(&m);
    }
    for (const Member& m : members) {
      if (!m.bytes) continue;
      renameReplacing(path(m, kNewSuffix), path(m));
      // Recorded only after the rename succeeded, so putOldBack() handles just the files that
      // really moved. If placing the log fails, only the database is listed.
      placed.push_back(&m);
    }
  } catch (const std::exception& e) {
    placingFailed = QString::fromUtf8(e.what());
    for (const Member& m : members) QFile::remove(path(m, kNewSuffix));
    // A failure here is logged and not passed on, so the restart below still takes place.
    try {
      putOldBack();
    } catch (const std::exception& back) {
      DebugLog::write(QStringLiteral("Restore could not put the previous files back: ") + QString::fromUtf8(back.what()));
    }
  }
  if (placingFailed) {
    co_await restartServer();
    co_return kRestoreFailed + *placingFailed;
  }

  // 4. The old set stays until the server answers on the new one.
  bool healthy = false;
  QString why;
  // A server that fails to start and one that starts but gives no healthy answer both end in the
  // rollback; `why` keeps the reason for the message.
  try {
    co_await restartServer();
    healthy = co_await serverAnswersHealth();
    if (!healthy) why = QStringLiteral("it did not answer its health check");
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  if (healthy) {
    // The replaced set stays as a rollback copy in a folder of its own.
    const QString rollback = QStringLiteral("rollback-") + clock_.now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // On a machine that had no data before, nothing was moved aside and no folder is made.
    if (!movedAside.empty() && QDir(data).mkpath(rollback)) {
      QFile::setPermissions(data.filePath(rollback), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      for (const Member* m : movedAside) {
        // Caught for each file, because the restore itself has succeeded by now. A file that
        // cannot be moved keeps its kOldSuffix name, and the others still go.
        try {
          renameReplacing(path(*m, kOldSuffix), QDir(data.filePath(rollback)).filePath(m->name));
        } catch (const std::exception& e) {
          DebugLog::write(QStringLiteral("Restore could not keep the previous ") + m->name + QStringLiteral(": ") +
                          QString::fromUtf8(e.what()));
        }
      }
    }
    DebugLog::write(QStringLiteral("Local backup restored (%1 bytes of database); the previous data is kept in ")
                        .arg(contents.database.size()) +
                    rollback);
    co_return std::nullopt;
  }

  DebugLog::write(QStringLiteral("Restored data did not start the POS server: ") + why);
  // The server may be running on the new files, so it is stopped before they are removed.
  co_await server_.shutdown();
  std::optional<QString> putBackFailed;
  try {
    putOldBack();
  } catch (const std::exception& e) {
    putBackFailed = QString::fromUtf8(e.what());
  }
  // The server is started even now, and the message says that the previous files did not return.
  if (putBackFailed) {
    co_await restartServer();
    co_return kRestoreFailed + QStringLiteral("the POS server did not start on the restored data, and the previous "
                                              "files could not be put back: ") +
        *putBackFailed;
  }
  co_await restartServer();
  co_return kRestoreFailed + QStringLiteral("the POS server did not start on the restored data (") + why +
      QStringLiteral("); the previous data was put back");
}

}  // namespace rv

namespace rv {

namespace {

// One dialog serves both prompts; this flag tells it whether a passphrase is being chosen or
// entered.
QVariantMap passphraseProperties(bool choosing) { return {{QStringLiteral("choosing"), choosing}}; }

// No result means cancelled. An empty text is an answer of its own, which exportBackup() takes as
// leaving the key out.
std::optional<QString> passphraseOf(const QVariant& result) {
  if (!result.isValid() || result.isNull()) return std::nullopt;
  return result.toString();
}

}  // namespace

Task<std::optional<QString>> DialogBackupPrompts::choosePassphrase() {
  const QVariant result = co_await ui_.showDialog(QStringLiteral("BackupPassphraseDialog"), passphraseProperties(true));
  co_return passphraseOf(result);
}

Task<bool> DialogBackupPrompts::confirmRestore(QString fileName) {
  const QVariantMap properties{
      {QStringLiteral("title"), QStringLiteral("Restore local backup?")},
      {QStringLiteral("text"), QStringLiteral("Restore \"") + fileName +
                                   QStringLiteral("\"? The current data on this device will be replaced by the data in "
                                                  "this file. The replaced data is kept as a rollback copy in the POS "
                                                  "data folder.")}};
  const QVariant result = co_await ui_.showDialog(QStringLiteral("ActionDialog"), properties);
  // A dialog closed without a result gives an invalid QVariant, which reads as false, so only an
  // explicit yes replaces the data.
  co_return result.toBool();
}

Task<std::optional<QString>> DialogBackupPrompts::enterPassphrase() {
  const QVariant result = co_await ui_.showDialog(QStringLiteral("BackupPassphraseDialog"), passphraseProperties(false));
  co_return passphraseOf(result);
}

}  // namespace rv
