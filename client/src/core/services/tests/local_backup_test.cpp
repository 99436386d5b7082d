// The local backup file against the real server binary under the supervisor:
// a round trip into another folder, damaged files refused with nothing
// replaced, restored data the server will not open put back, and the refusals.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

#include "save_picker.h"
#include "services/local_backup_service.h"
#include "services/pos_server_manager.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/debug_log.h"

using namespace rv;
using namespace rv::test;

namespace {

class ScriptedPrompts : public BackupPrompts {
 public:
  std::optional<QString> chosen = QStringLiteral("correct horse battery staple");
  std::optional<QString> entered = QStringLiteral("correct horse battery staple");
  int enterAsked = 0;
  bool confirm = true;
  QStringList confirmed;  // the file names the person was asked about
  Task<std::optional<QString>> choosePassphrase() override { return Task<std::optional<QString>>::Ready(chosen); }
  Task<bool> confirmRestore(QString fileName) override {
    confirmed << fileName;
    return Task<bool>::Ready(confirm);
  }
  Task<std::optional<QString>> enterPassphrase() override {
    ++enterAsked;
    return Task<std::optional<QString>>::Ready(entered);
  }
};

QByteArray readBytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The file's inode number, 0 when it cannot be read: a file renamed into place has another.
ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A SQLite file made by SQLite itself with these statements run in it.
QByteArray sqliteFile(const QString& path, const QStringList& statements) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made-" + path);
    db.setDatabaseName(path);
    if (!db.open()) return {};
    QSqlQuery q(db);
    for (const QString& st : statements)
      if (!q.exec(st)) return {};
    db.close();
  }
  QSqlDatabase::removeDatabase("made-" + path);
  return readBytes(path);
}

QByteArray sha256Of(const QString& path) { return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex(); }

// A shop's folder under its own supervisor on its own port.
struct BackupShop {
  QTemporaryDir folder;
  int port = freePort();
  std::unique_ptr<PosServerManager> manager;
  SavePicker picker;
  ScriptedPrompts prompts;
  ManualClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC)};
  std::unique_ptr<LocalBackupService> backup;

  explicit BackupShop(bool demo, int serverSchemaVersion = bundledServerSchemaVersion()) {
    SupervisorConfig c;
    c.port = port;
    c.appSupportDir = folder.path();
    c.assetsDir = QStringLiteral(RAVELTO_CLIENT_ASSETS);
    // Bounds that only catch a hang: a test machine running many servers at once
    // can take many seconds over a start.
    c.probeTimeoutMs = 10000;
    c.healthWaitMs = 120000;
    c.monitorFirstMs = 600000;
    c.terminateGraceMs = 3000;
    c.restartPauseMs = 200;
    c.importDemoShop = demo;
    manager = std::make_unique<PosServerManager>(c);
    LocalBackupService::Config b;
    b.serverVersion = QStringLiteral("test");
    b.readyWaitMs = 120000;
    b.healthTimeoutMs = 60000;
    b.serverSchemaVersion = serverSchemaVersion;
    backup = std::make_unique<LocalBackupService>(*manager, picker, prompts, clock, b);
  }
  ~BackupShop() {
    if (manager) await(manager->shutdown());
  }
  void start() {
    await(manager->initializeAndStart(QStringLiteral("test")));
    await(manager->waitUntilReady(120000), 130000);
  }
  QString data(const QString& name) const { return QDir(folder.path()).filePath(QStringLiteral("data/") + name); }
  // A machine running many servers at once can keep one answer waiting past a single
  // request's bound: each is asked again until it answers, within a bound for a hang.
  QStringList staffNames() const {
    HttpAnswer answer;
    spinUntil([&] { return (answer = httpGet(port, "/v1/staff")).status == 200; });
    QStringList names;
    for (const QJsonValue& v : answer.body.value("data").toObject().value("staff").toArray())
      names << v.toObject().value("name").toString();
    names.sort();
    return names;
  }
  bool healthy() const {
    return spinUntil([&] { return healthAnswers(port); });
  }
};

class LocalBackup : public ::testing::Test {
 protected:
  void SetUp() override { DebugLog::clear(); }
  QTemporaryDir files;
};

}  // namespace

TEST_F(LocalBackup, RoundTripCarriesTheShopAndASealedKeyIntoAnotherFolder) {
  BackupShop source(true);
  source.start();
  const QStringList demoStaff = source.staffNames();
  ASSERT_FALSE(demoStaff.isEmpty());
  const QByteArray sourceKey = readBytes(source.data("local_secret.key"));
  ASSERT_EQ(sourceKey.size(), 43);

  // A name typed in capitals still gets the extension the file needs.
  source.picker.path = files.filePath("shop.JSON");
  ASSERT_EQ(await(source.backup->exportBackup(), 300000), std::nullopt) << DebugLog::recent().join('\n').toStdString();
  EXPECT_EQ(source.picker.asked.value(0).suggestedName, "ravelto_pos_backup_1772719620000.json");
  EXPECT_EQ(source.picker.asked.value(0).extension, "json");
  const QString written = files.filePath("shop.JSON.json");
  ASSERT_TRUE(QFileInfo::exists(written));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the backup holds the shop's data: owner-only";
  EXPECT_TRUE(source.healthy()) << "the server runs again after the export";

  const QByteArray text = readBytes(written);
  EXPECT_TRUE(text.startsWith("{\"version\":1,\"createdAt\":\"2026-03-05T14:07:00.000Z\",\"databaseBase64\":\""));
  EXPECT_FALSE(text.contains(sourceKey)) << "the key never travels in the clear";
  EXPECT_FALSE(text.contains(sourceKey.toBase64()));
  EXPECT_FALSE(text.contains("localSecretKeyBase64"));
  const QJsonObject sealed = QJsonDocument::fromJson(text).object().value("localSecretKeySealed").toObject();
  EXPECT_GE(sealed.value("iterations").toInt(), 600000);
  EXPECT_EQ(sealed.value("cipher").toString(), "aes-256-gcm");

  BackupShop target(false);
  target.start();
  ASSERT_NE(target.staffNames(), demoStaff);
  target.picker.path = written;
  ASSERT_EQ(await(target.backup->restoreBackup(), 300000), std::nullopt) << DebugLog::recent().join('\n').toStdString();
  EXPECT_EQ(target.prompts.enterAsked, 1);
  EXPECT_EQ(target.prompts.confirmed, QStringList{"shop.JSON.json"});
  EXPECT_TRUE(target.healthy());
  EXPECT_EQ(target.staffNames(), demoStaff);
  EXPECT_EQ(readBytes(target.data("local_secret.key")), sourceKey);
  // The replaced set is kept as a rollback copy of its own; nothing else is left.
  const QStringList left = QDir(target.data("")).entryList({"*.before-restore", "*.restore-new"}, QDir::Files);
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
  const QStringList rollbacks = QDir(target.data("")).entryList({"rollback-*"}, QDir::Dirs);
  ASSERT_EQ(rollbacks, QStringList{"rollback-20260305-140700"});
  const QDir rollback(target.data(rollbacks.first()));
  EXPECT_TRUE(rollback.exists("pos.db"));
  EXPECT_TRUE(rollback.exists("local_secret.key"));
  EXPECT_NE(readBytes(rollback.filePath("local_secret.key")), sourceKey) << "the copy is the replaced data";
}

TEST_F(LocalBackup, DamagedFilesAreRefusedBeforeAnythingIsTouched) {
  BackupShop shop(true);
  shop.start();
  shop.picker.path = files.filePath("good.json");
  ASSERT_EQ(await(shop.backup->exportBackup(), 300000), std::nullopt);
  const QJsonObject good = QJsonDocument::fromJson(readBytes(files.filePath("good.json"))).object();

  auto withIn = [](QJsonObject o, const char* key, const QJsonValue& v) {
    if (v.isUndefined()) o.remove(QLatin1String(key));
    else o.insert(QLatin1String(key), v);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  };
  auto with = [&](const char* key, const QJsonValue& v) { return withIn(good, key, v); };
  // Another database in place of the good one goes without the good one's log and
  // index: a log's frames carry no mark of their database, so SQLite would lay them
  // over the other file, and whether the export caught frames in the log depends on
  // what the server was writing at that moment.
  QJsonObject goodWithoutLog = good;
  goodWithoutLog.remove("walBase64");
  goodWithoutLog.remove("shmBase64");
  auto inPlaceOfTheDatabase = [&](const QByteArray& bytes) {
    return withIn(goodWithoutLog, "databaseBase64", QString::fromLatin1(bytes.toBase64()));
  };
  QJsonObject badTag = good.value("localSecretKeySealed").toObject();
  badTag.insert("tag", QString::fromLatin1(QByteArray(16, 'x').toBase64()));
  QJsonObject weakRounds = good.value("localSecretKeySealed").toObject();
  weakRounds.insert("iterations", 1000);

  struct Case {
    const char* name;
    QByteArray file;
    QString expected;
    std::optional<QString> passphrase = QStringLiteral("correct horse battery staple");
  };
  const QString failed = QStringLiteral("Failed to restore backup: ");
  const int runs = bundledServerSchemaVersion();
  const QByteArray newer =
      sqliteFile(files.filePath("newer.db"), {"CREATE TABLE configs (key TEXT PRIMARY KEY, value TEXT)",
                                              QString("INSERT INTO configs VALUES ('db_version', '%1')").arg(runs + 1)});
  const QByteArray foreign = sqliteFile(files.filePath("foreign.db"), {"CREATE TABLE notes (body TEXT)"});
  ASSERT_FALSE(newer.isEmpty());
  ASSERT_FALSE(foreign.isEmpty());
  const std::vector<Case> cases = {
      {"a list", "[1,2]", "Invalid backup file"},
      {"a database of a newer schema", inPlaceOfTheDatabase(newer),
       failed + QString("the backup was written by a newer version of the POS (schema %1, this one runs %2); update the app first")
                    .arg(runs + 1)
                    .arg(runs)},
      {"a SQLite file that is no POS database", inPlaceOfTheDatabase(foreign),
       failed + "databaseBase64 does not hold a POS database"},
      {"version 2", with("version", 2), "Unsupported backup version"},
      {"version as text", with("version", "1"), "Unsupported backup version"},
      {"no database", with("databaseBase64", QJsonValue::Undefined),
       failed + "Bad state: Backup file is missing databaseBase64"},
      {"database not Base64", with("databaseBase64", "@@@@"), failed + "databaseBase64 is not valid Base64"},
      {"database not SQLite", with("databaseBase64", QString::fromLatin1(QByteArray(4096, 'A').toBase64())),
       failed + "databaseBase64 does not hold a SQLite database"},
      {"truncated database",
       with("databaseBase64",
            QString::fromLatin1(QByteArray::fromBase64(good.value("databaseBase64").toString().toLatin1()).left(1000).toBase64())),
       failed + "databaseBase64 does not hold a SQLite database"},
      {"log not a log", with("walBase64", QString::fromLatin1(QByteArray(64, 'w').toBase64())),
       failed + "walBase64 does not hold a SQLite write-ahead log"},
      {"index not Base64", with("shmBase64", "%%%"), failed + "shmBase64 is not valid Base64"},
      {"wrong passphrase", readBytes(files.filePath("good.json")), failed + "the passphrase does not open the key in this file",
       QStringLiteral("wrong")},
      {"passphrase cancelled", readBytes(files.filePath("good.json")), "Cancelled by user", std::nullopt},
      {"altered sealed key", with("localSecretKeySealed", badTag), failed + "the passphrase does not open the key in this file"},
      {"weak sealed key", with("localSecretKeySealed", weakRounds), failed + "sealed key has an unacceptable iteration count"},
      {"plain key of the wrong form", with("localSecretKeySealed", QJsonValue::Undefined).replace("}", ",\"localSecretKeyBase64\":\"c2hvcnQ=\"}"),
       failed + "the key in this file is not a POS secret key"},
  };

  const qint64 pid = shop.manager->processId();
  // The running server writes rows of its own at any moment (its start, its
  // background jobs), so its database is checked as the same file, never
  // replaced (a restore renames a new one into place), still holding the shop.
  const QStringList staff = shop.staffNames();
  const ino_t database = inodeOf(shop.data("pos.db"));
  ASSERT_NE(database, ino_t(0));
  const QByteArray key = sha256Of(shop.data("local_secret.key"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(files.filePath("damaged.json"), c.file);
    shop.picker.path = files.filePath("damaged.json");
    shop.prompts.entered = c.passphrase;
    EXPECT_EQ(await(shop.backup->restoreBackup(), 60000), std::optional<QString>(c.expected));
    EXPECT_EQ(shop.manager->processId(), pid) << "the server was not even stopped";
    EXPECT_EQ(inodeOf(shop.data("pos.db")), database);
    EXPECT_EQ(sha256Of(shop.data("local_secret.key")), key);
  }
  EXPECT_TRUE(shop.prompts.confirmed.isEmpty()) << "a refused file is never offered for confirmation";

  // A good file whose replacement the person declines: nothing stops, nothing moves.
  shop.picker.path = files.filePath("good.json");
  shop.prompts.entered = QStringLiteral("correct horse battery staple");
  shop.prompts.confirm = false;
  EXPECT_EQ(await(shop.backup->restoreBackup(), 60000), std::optional<QString>("Cancelled by user"));
  EXPECT_EQ(shop.prompts.confirmed, QStringList{"good.json"});
  EXPECT_EQ(shop.manager->processId(), pid);
  EXPECT_EQ(inodeOf(shop.data("pos.db")), database);

  EXPECT_TRUE(shop.healthy());
  EXPECT_EQ(shop.staffNames(), staff);
  const QStringList left = QDir(shop.data("")).entryList({"*.before-restore", "*.restore-new", "rollback-*"},
                                                         QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

TEST_F(LocalBackup, RestoredDataTheServerRefusesIsReplacedByThePreviousSet) {
  // A client that takes the server to run schema 999 lets the newer file through its own
  // check, so the server's refusal and the put-back behind it are what is tested here.
  BackupShop shop(true, 999);
  shop.start();
  const QStringList staff = shop.staffNames();

  // A real SQLite file from a newer schema: it passes every check of the file,
  // and the server refuses to open it.
  const QString newer = files.filePath("newer.db");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
    db.setDatabaseName(newer);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE configs (key TEXT PRIMARY KEY, value TEXT)"));
    ASSERT_TRUE(q.exec("INSERT INTO configs VALUES ('db_version', '999')"));
    db.close();
  }
  QSqlDatabase::removeDatabase("newer");
  const QByteArray file = "{\"version\":1,\"createdAt\":\"2026-01-01T00:00:00.000Z\",\"databaseBase64\":\"" +
                          readBytes(newer).toBase64() + "\"}";
  writeBytes(files.filePath("newer.json"), file);
  shop.picker.path = files.filePath("newer.json");

  const auto outcome = await(shop.backup->restoreBackup(), 180000);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->startsWith("Failed to restore backup: the POS server did not start on the restored data"))
      << outcome->toStdString();
  EXPECT_TRUE(outcome->endsWith("the previous data was put back")) << outcome->toStdString();
  // The server back on the previous set records its own start (its background jobs write
  // their rows), so the file is compared by what it holds, not byte for byte.
  EXPECT_NE(sha256Of(shop.data("pos.db")), sha256Of(newer));
  EXPECT_TRUE(shop.healthy());
  EXPECT_EQ(shop.staffNames(), staff);
}

TEST_F(LocalBackup, KeyLeftOutCancellingAndAServerNotStartedHere) {
  BackupShop shop(true);
  shop.start();
  const qint64 pid = shop.manager->processId();

  // Cancelling either question leaves the server as it was.
  shop.picker.path = std::nullopt;
  EXPECT_EQ(await(shop.backup->exportBackup()), std::optional<QString>("Cancelled by user"));
  EXPECT_EQ(await(shop.backup->restoreBackup()), std::optional<QString>("Cancelled by user"));
  shop.picker.path = files.filePath("x.json");
  shop.prompts.chosen = std::nullopt;
  EXPECT_EQ(await(shop.backup->exportBackup()), std::optional<QString>("Cancelled by user"));
  EXPECT_EQ(shop.manager->processId(), pid);
  EXPECT_FALSE(QFileInfo::exists(files.filePath("x.json")));

  // An empty passphrase leaves the key out; restoring such a file keeps this machine's key.
  shop.prompts.chosen = QString();
  ASSERT_EQ(await(shop.backup->exportBackup(), 300000), std::nullopt);
  const QJsonObject keyless = QJsonDocument::fromJson(readBytes(files.filePath("x.json"))).object();
  EXPECT_FALSE(keyless.contains("localSecretKeySealed"));
  EXPECT_FALSE(keyless.contains("localSecretKeyBase64"));
  const QByteArray key = readBytes(shop.data("local_secret.key"));
  ASSERT_EQ(await(shop.backup->restoreBackup(), 300000), std::nullopt) << DebugLog::recent().join('\n').toStdString();
  EXPECT_EQ(readBytes(shop.data("local_secret.key")), key);
  EXPECT_TRUE(shop.healthy());

  // A second supervisor finds the first one's server on the port and adopts it:
  // that server's files are open in a process this one did not start.
  SupervisorConfig c = shop.manager->config();
  PosServerManager other(c);
  await(other.initializeAndStart(QStringLiteral("test")));
  ASSERT_TRUE(other.usingExternalServer());
  SavePicker picker;
  picker.path = files.filePath("y.json");
  ScriptedPrompts prompts;
  LocalBackupService otherBackup(other, picker, prompts, shop.clock, {});
  const auto refused = await(otherBackup.exportBackup());
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->contains("was not started by this app"));
  picker.path = files.filePath("x.json");
  EXPECT_EQ(await(otherBackup.restoreBackup()), refused);
  EXPECT_FALSE(QFileInfo::exists(files.filePath("y.json")));
  EXPECT_TRUE(shop.healthy());
}
