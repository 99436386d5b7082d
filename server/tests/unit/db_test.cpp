#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "config/store.h"
#include "db/migrate.h"
#include "db/schema.h"
#include "test_server.h"
#include "util/log.h"

namespace pos::db {
namespace {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override { db = Database::Open((dir.path() / "pos.db").string()); }
  test::TempDir dir;
  std::shared_ptr<Database> db;
};

TEST_F(DbTest, OpensInWalModeWithForeignKeys) {
  EXPECT_EQ(db->QueryText("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db->QueryInt("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(db->QueryInt("PRAGMA busy_timeout"), 5000);
}

TEST_F(DbTest, BookkeepingWritesKeepTheConnectionsDurabilityAndJoinAnOpenTransaction) {
  EXPECT_EQ(db->QueryInt("PRAGMA cache_size"), -65536);
  const auto usual = db->QueryInt("PRAGMA synchronous");
  ASSERT_GE(usual.value_or(0), 2);  // full: a sale is on disk when it is acknowledged
  db->Exec("CREATE TABLE t (v INTEGER UNIQUE)");
  EXPECT_EQ(db->ExecBookkeeping("INSERT INTO t VALUES (1)"), 1);
  EXPECT_EQ(db->QueryInt("PRAGMA synchronous"), usual);
  // A failing statement restores the level too.
  EXPECT_THROW(db->ExecBookkeeping("INSERT INTO t VALUES (1)"), SqliteError);
  EXPECT_EQ(db->QueryInt("PRAGMA synchronous"), usual);
  // Inside a transaction it is part of it and goes with a rollback.
  EXPECT_THROW(db->WithTx([&] {
    db->ExecBookkeeping("INSERT INTO t VALUES (2)");
    throw Error("rolled back");
  }),
               Error);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(db->QueryInt("PRAGMA synchronous"), usual);
  // Another connection sees the row at once.
  auto other = Database::Open((dir.path() / "pos.db").string());
  EXPECT_EQ(other->QueryInt("SELECT COUNT(*) FROM t"), 1);
}

// Rows queued for bookkeeping (a request's audit row) go into the next write transaction's own
// commit: a rollback leaves them waiting, a refused one never fails the transaction that carries
// it, and a keyed row (a session's last-seen time) waits in memory for its time or a flush.
TEST_F(DbTest, QueuedBookkeepingRidesInTheNextWriteCommit) {
  db->ExecScript(
      "CREATE TABLE sale (v INTEGER); CREATE TABLE trail (v INTEGER); "
      "CREATE TABLE seen (id INTEGER PRIMARY KEY, at INTEGER); INSERT INTO seen VALUES (1, 0);");
  db->QueueBookkeeping("INSERT INTO trail VALUES (1)", {});
  db->QueueBookkeeping("INSERT INTO no_such_table VALUES (1)", {});
  db->QueueBookkeeping("UPDATE seen SET at = ? WHERE id = 1", {int64_t{5}}, "seen 1");
  EXPECT_THROW(db->WithTx([&] {
    db->Exec("INSERT INTO sale VALUES (1)");
    throw Error("rolled back");
  }),
               Error);
  db->WithTx([&] { db->Exec("INSERT INTO sale VALUES (2)"); });
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM sale"), 1);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM trail"), 1);
  EXPECT_EQ(db->QueryInt("SELECT at FROM seen"), 0);
  db->QueueBookkeeping("UPDATE seen SET at = ? WHERE id = 1", {int64_t{7}}, "seen 1");
  db->FlushBookkeeping();
  EXPECT_EQ(db->QueryInt("SELECT at FROM seen"), 7);
}

TEST_F(DbTest, TheLogIsMovedIntoTheFileInTheBackground) {
  // Requests never checkpoint themselves; without the background thread these few hundred
  // pages would stay in the log far below the automatic threshold.
  EXPECT_EQ(db->QueryInt("PRAGMA wal_autocheckpoint"), 0);
  db->Exec("CREATE TABLE t (v BLOB)");
  const auto file = dir.path() / "pos.db";
  const auto before = std::filesystem::file_size(file);
  for (int i = 0; i < 100; ++i) db->Exec("INSERT INTO t VALUES (zeroblob(8000))");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::filesystem::file_size(file) < before + 700'000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(std::filesystem::file_size(file), before + 700'000);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM t"), 100);
}

// Writers that follow one another on the connection, as tills selling at once do, leave
// SQLite's write lock no gap between them: the log must still start over among them, or it
// grows by every page they write. A backup copying the file beside them holds no snapshot that
// would keep it from starting over. A reader that holds its snapshot (a report's read on a
// loaded machine) keeps the log from starting over for as long as it reads; the log still
// stays within its bound meanwhile, as it does when the checkpointer falls behind.
TEST_F(DbTest, TheLogStartsOverAmongWritersThatFollowOneAnotherWithoutAGap) {
  db->Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
  constexpr int kRows = 4000;
  db->WithTx([&] {
    for (int k = 0; k < kRows; ++k) db->Exec("INSERT INTO t VALUES (?, randomblob(3000))", {int64_t{k}});
  });
  const std::string log = (dir.path() / "pos.db-wal").string();
  enum class Beside { kNothing, kBackup, kHeldReads };
  for (const Beside beside : {Beside::kNothing, Beside::kBackup, Beside::kHeldReads}) {
    SCOPED_TRACE(beside == Beside::kNothing  ? "writers alone"
                 : beside == Beside::kBackup ? "beside a backup copying the file again and again"
                                             : "beside reads that each hold their snapshot a while");
    std::atomic<int64_t> largest{0};
    auto sample = [&] {
      std::error_code ec;
      const auto now = static_cast<int64_t>(std::filesystem::file_size(log, ec));
      int64_t seen = largest.load();
      while (!ec && now > seen && !largest.compare_exchange_weak(seen, now)) {
      }
    };
    std::atomic<bool> writing{true};
    std::atomic<int> commits{0};
    std::atomic<int> copies{0};
    std::atomic<int> heldReads{0};
    const std::string copy = (dir.path() / "copy.db").string();
    std::thread beside_([&] {
      if (beside == Beside::kBackup) {
        while (writing) {
          std::filesystem::remove(copy);
          db->CopyTo(copy);
          ++copies;
        }
      } else if (beside == Beside::kHeldReads) {
        // Each read holds its snapshot while the writers commit 200 transactions (far more
        // than the log's bound), unless they stop committing: then they wait for this read.
        const auto reader = db->OpenReader();
        while (writing && heldReads < 3) {
          reader->AwaitLongReadTurn();
          reader->WithTx([&] {
            reader->QueryInt("SELECT COUNT(*) FROM t WHERE k < 10");
            const int from = commits;
            int last = from;
            auto still = std::chrono::steady_clock::now();
            while (writing && commits - from < 200) {
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
              sample();
              if (commits != last) {
                last = commits;
                still = std::chrono::steady_clock::now();
              } else if (std::chrono::steady_clock::now() - still > std::chrono::milliseconds(500)) {
                break;
              }
            }
          });
          ++heldReads;
        }
      }
    });
    // Each transaction rewrites a hundred rows spread over the table: some hundred pages of
    // log, as a sale on a year's file writes. 1,200 of them write the log's bound several
    // times over.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
      writers.emplace_back([&, w] {
        std::mt19937 pick(w);
        for (int i = 0; i < 300; ++i) {
          db->WithTx([&] {
            for (int r = 0; r < 100; ++r)
              db->Exec("UPDATE t SET v = randomblob(3000) WHERE k = ?", {static_cast<int64_t>(pick() % kRows)});
          });
          ++commits;
          sample();
        }
      });
    for (auto& t : writers) t.join();
    writing = false;
    beside_.join();
    EXPECT_LE(largest.load(), Database::kLogHardLimit) << "the log reached " << largest.load() << " bytes";
    if (beside == Beside::kBackup) {
      EXPECT_GT(copies.load(), 0);
      EXPECT_EQ(Database::OpenReadOnly(copy)->QueryInt("SELECT COUNT(*) FROM t"), kRows);
    }
    if (beside == Beside::kHeldReads) EXPECT_GT(heldReads.load(), 0);
  }
}

std::mutex gLogMutex;
std::vector<std::string> gLogLines;
void CaptureLog(std::string_view line) {
  std::lock_guard lock(gLogMutex);
  gLogLines.emplace_back(line);
}

// A reader of another program (a database browser left open on the shop's file) may hold the
// log for as long as it likes: the writes wait for it once, then go on while it holds the log,
// and once it has let go and the log has started over they are kept within its bound again.
TEST_F(DbTest, AReaderOfAnotherProgramHoldsTheWritesUpOnceAndTheBoundComesBackAfterIt) {
  gLogLines.clear();
  logx::SetSink(&CaptureLog);
  struct Restore {
    ~Restore() { logx::SetSink(nullptr); }
  } restore;
  db->Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)");
  constexpr int kRows = 4000;
  db->WithTx([&] {
    for (int k = 0; k < kRows; ++k) db->Exec("INSERT INTO t VALUES (?, randomblob(3000))", {int64_t{k}});
  });
  const std::string log = (dir.path() / "pos.db-wal").string();
  auto logSize = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log, ec);
    return ec ? int64_t{0} : static_cast<int64_t>(size);
  };
  std::mt19937 pick(7);
  auto write = [&] {
    db->WithTx([&] {
      for (int r = 0; r < 100; ++r)
        db->Exec("UPDATE t SET v = randomblob(3000) WHERE k = ?", {static_cast<int64_t>(pick() % kRows)});
    });
  };
  const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  {
    // Not opened beside the server's handle: no gate holds it back, and nothing tells it to end.
    const auto other = Database::OpenReadOnly((dir.path() / "pos.db").string());
    other->Exec("BEGIN");
    other->QueryInt("SELECT COUNT(*) FROM t");
    // The writes go on past the bound while it holds the log: they are not stuck behind it.
    while (logSize() <= 2 * Database::kLogHardLimit && std::chrono::steady_clock::now() < hang) write();
    ASSERT_GT(logSize(), 2 * Database::kLogHardLimit);
    other->Exec("COMMIT");
  }
  // Let go of, the log starts over.
  while (logSize() > Database::kLogSizeLimit && std::chrono::steady_clock::now() < hang) write();
  ASSERT_LE(logSize(), Database::kLogSizeLimit);
  // And the bound holds again (writes back to back: the checkpointer alone may fall behind).
  int64_t largest = 0;
  for (int i = 0; i < 400; ++i) {
    write();
    largest = std::max(largest, logSize());
  }
  EXPECT_LE(largest, Database::kLogHardLimit);
  std::lock_guard lock(gLogMutex);
  EXPECT_EQ(std::count_if(gLogLines.begin(), gLogLines.end(),
                          [](const std::string& l) { return l.find("could not start over (a reader still uses it)") !=
                                                            std::string::npos; }),
            1);
}

TEST_F(DbTest, NestedTransactionsRollBackToTheirSavepoint) {
  db->Exec("CREATE TABLE t (v INTEGER)");
  db->WithTx([&] {
    db->Exec("INSERT INTO t VALUES (1)");
    EXPECT_THROW(db->WithTx([&] {
      db->Exec("INSERT INTO t VALUES (2)");
      throw Error("inner fails");
    }),
                 Error);
    db->Exec("INSERT INTO t VALUES (3)");
  });
  std::vector<int64_t> vs;
  db->Query("SELECT v FROM t ORDER BY v", {}, [&](const Row& r) { vs.push_back(r.Int(0)); });
  EXPECT_EQ(vs, (std::vector<int64_t>{1, 3}));
  EXPECT_THROW(db->WithTx([&] {
    db->Exec("INSERT INTO t VALUES (4)");
    throw Error("outer fails");
  }),
               Error);
  EXPECT_EQ(db->QueryInt("SELECT COUNT(*) FROM t"), 2);
  EXPECT_FALSE(db->InTx());
}

// Read-modify-write inside transactions from many threads: the connection lock
// keeps whole transactions apart, so no increment is lost.
TEST_F(DbTest, ConcurrentTransactionsDoNotInterleave) {
  db->Exec("CREATE TABLE c (n INTEGER)");
  db->Exec("INSERT INTO c VALUES (0)");
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 50; ++k)
        db->WithTx([&] {
          int64_t n = *db->QueryInt("SELECT n FROM c");
          std::this_thread::yield();
          db->Exec("UPDATE c SET n = ?", {n + 1});
        });
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(db->QueryInt("SELECT n FROM c"), 400);
}

TEST_F(DbTest, StatementErrorsCarryTheSqliteCode) {
  db->Exec("CREATE TABLE u (k TEXT PRIMARY KEY)");
  db->Exec("INSERT INTO u VALUES ('a')");
  try {
    db->Exec("INSERT INTO u VALUES ('a')");
    FAIL();
  } catch (const SqliteError& e) {
    EXPECT_TRUE(e.IsUniqueViolation());
  }
  EXPECT_THROW(db->Exec("SELECT * FROM missing"), SqliteError);
  EXPECT_THROW(db->Exec("INSERT INTO u VALUES (?)", {}), Error);  // wrong parameter count
}

TEST_F(DbTest, MigratesEmptyFileAndSecondRunChangesNothing) {
  CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key = 'db_version'"), "50");
  auto before = db->QueryText("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)");
  auto updated = db->QueryText("SELECT updated_at FROM configs WHERE key = 'db_version'");
  CheckVersionAndMigrate(*db, SystemTime());
  EXPECT_EQ(db->QueryText("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)"), before);
  EXPECT_EQ(db->QueryText("SELECT updated_at FROM configs WHERE key = 'db_version'"), updated);
  EXPECT_EQ(db->QueryText("PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(db->QueryRow("PRAGMA foreign_key_check", {}, [](const Row&) {}));
}

std::vector<std::string>* g_lines = nullptr;
void Capture(std::string_view line) {
  if (g_lines) g_lines->emplace_back(line);
}

TEST_F(DbTest, VersionDecisionTable) {
  struct Case {
    const char* stored;
    const char* expectLine;
  } cases[] = {
      {"abc", "Invalid db_version value 'abc', forcing migration"},
      {"12", "DB version match failed (current: 12, expected: 50). Migrating..."},
      {"50", "Database is up to date (version 50)"},
      {"57", "the database has schema version 57, newer than this program's 50"},
  };
  AutoMigrate(*db, SchemaCreationList().front());
  for (const auto& c : cases) {
    db->Exec("INSERT INTO configs (key, value) VALUES ('db_version', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {c.stored});
    std::vector<std::string> lines;
    g_lines = &lines;
    logx::SetSink(Capture);
    // A newer database is refused before anything is written; its refusal is the line.
    try {
      CheckVersionAndMigrate(*db, SystemTime());
    } catch (const std::exception& e) {
      lines.emplace_back(e.what());
    }
    logx::SetSink(nullptr);
    g_lines = nullptr;
    bool found = false;
    for (const auto& l : lines) found = found || l.find(c.expectLine) != std::string::npos;
    EXPECT_TRUE(found) << c.stored;
    std::string want = std::string(c.stored) == "57" ? "57" : "50";
    EXPECT_EQ(db->QueryText("SELECT value FROM configs WHERE key='db_version'"), want);
  }
}

TEST_F(DbTest, ForeignKeyViolationsFailTheMigrationBody) {
  db->Exec("CREATE TABLE parents (id TEXT PRIMARY KEY)");
  db->Exec("CREATE TABLE kids (id TEXT, parent_id TEXT REFERENCES parents(id))");
  try {
    withForeignKeysDisabled(*db, [&] { db->Exec("INSERT INTO kids VALUES ('k', 'missing')"); });
    FAIL() << "violation not reported";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("foreign key integrity violations after migration: [{Table:kids"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(db->QueryInt("PRAGMA foreign_keys"), 1);
}

TEST_F(DbTest, PartialUniqueIndexRebuiltSoDeletedNumbersCanBeReused) {
  db->Exec("CREATE TABLE tables (id TEXT PRIMARY KEY, license_id INTEGER, table_number TEXT, deleted_at datetime)");
  db->Exec("CREATE UNIQUE INDEX idx_license_table_number ON tables(license_id, table_number)");
  ensurePartialTableUniqueIndexes(*db);
  db->Exec("INSERT INTO tables VALUES ('a', 1, 'T1', '2026-01-01 00:00:00.000000000+00:00')");
  EXPECT_NO_THROW(db->Exec("INSERT INTO tables VALUES ('b', 1, 'T1', NULL)"));
  EXPECT_THROW(db->Exec("INSERT INTO tables VALUES ('c', 1, 'T1', NULL)"), SqliteError);
}

TEST_F(DbTest, AutoMigrateAddsColumnsRebuildsForConstraintsAndKeepsRows) {
  db->Exec("CREATE TABLE things (id TEXT PRIMARY KEY, name TEXT, legacy TEXT)");
  db->Exec("CREATE INDEX custom_idx ON things(name)");
  db->Exec("INSERT INTO things VALUES ('1', 'a', 'old')");
  TableDef def = Table("things")
                     .Col("id", "text").Pk()
                     .Col("name", "text").Index()
                     .Col("qty", "integer").NotNull().Default("0").Check("qty >= 0");
  AutoMigrate(*db, def);
  EXPECT_TRUE(HasConstraint(*db, "things", "chk_things_qty"));
  EXPECT_TRUE(IndexExists(*db, "idx_things_name"));
  EXPECT_TRUE(IndexExists(*db, "custom_idx"));
  EXPECT_EQ(db->QueryText("SELECT legacy FROM things WHERE id='1'"), "old");  // never dropped
  EXPECT_EQ(db->QueryInt("SELECT qty FROM things WHERE id='1'"), 0);
  EXPECT_THROW(db->Exec("INSERT INTO things (id, name, qty) VALUES ('2', 'b', -1)"), SqliteError);
}

}  // namespace
}  // namespace pos::db
