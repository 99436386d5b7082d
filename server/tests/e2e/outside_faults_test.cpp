// Faults that come from outside the server: a data folder damaged or from a newer program,
// a key file gone, the database file deleted, replaced or made read-only while the server
// runs, and a log output nobody reads.
#include <cstdlib>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "db/sqlite.h"
#include "sales_fixtures.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A demo shop folder, set up and never started.
struct Folder {
  TempDir dir;
  fs::path data() const { return dir.path() / "data"; }
  fs::path db() const { return data() / "pos.db"; }
  fs::path key() const { return data() / "local_secret.key"; }
  explicit Folder(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"--import", DemoAccountFile().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string out;
    if (RunSetup(dir.path(), args, &out) != 0) throw std::runtime_error(out);
  }
  void Sql(const std::string& sql) const { db::Database::Open(db().string())->Exec(sql); }
};

// Each damaged folder stops start-up with words for the operator and is left as it was.
TEST(OutsideFaultsTest, DamagedFoldersStopStartUpUntouched) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::function<void(const Folder&)> damage;
    std::string message;
  } cases[] = {
      {"empty database beside its key", {},
       [](const Folder& f) { fs::resize_file(f.db(), 0); }, "is empty while its key file"},
      {"missing database beside its key", {},
       [](const Folder& f) { fs::remove(f.db()); },
       "is missing while the shop's key file ./data/local_secret.key exists: restore the database from a "
       "backup, or move the key file away to start a new shop"},
      {"newer schema", {},
       [](const Folder& f) { f.Sql("UPDATE configs SET value = '99' WHERE key = 'db_version'"); },
       "the database has schema version 99, newer than this program's"},
      {"missing key file", {"--cloud-api-key", "cloud-secret"},
       [](const Folder& f) { fs::remove(f.key()); }, "holds encrypted settings but the key file"},
      {"empty key file", {"--cloud-api-key", "cloud-secret"},
       [](const Folder& f) { fs::resize_file(f.key(), 0); }, "holds encrypted settings but the key file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f(c.setup);
    c.damage(f);
    const bool dbExisted = fs::exists(f.db());
    const std::string dbBefore = FileBytes(f.db());
    const bool keyExisted = fs::exists(f.key());
    const std::string keyBefore = keyExisted ? FileBytes(f.key()) : "";

    TestServer server({.workDir = f.dir.path(), .waitHealthy = false});
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_NE(server.Stderr().find(c.message), std::string::npos) << server.Stderr();
    EXPECT_EQ(fs::exists(f.db()), dbExisted);
    EXPECT_EQ(FileBytes(f.db()), dbBefore);
    EXPECT_EQ(fs::exists(f.key()), keyExisted);
    if (keyExisted) EXPECT_EQ(FileBytes(f.key()), keyBefore);
  }
}

// A backup device secret an older version stored in the clear is encrypted at start-up.
TEST(OutsideFaultsTest, PlainBackupSecretIsEncryptedAtStart) {
  Folder f;
  f.Sql("INSERT INTO configs (key, value) VALUES ('backup_device_secret', 'plain-backup-secret') "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  { TestServer server({.workDir = f.dir.path()}); }
  auto stored = db::Database::Open(f.db().string())
                    ->QueryText("SELECT value FROM configs WHERE key = 'backup_device_secret'")
                    .value_or("");
  EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
}

// While the server runs, its database file is deleted, replaced by another file or made
// read-only: /health says so and a sale is refused instead of being written where nobody
// will ever read it.
TEST(OutsideFaultsTest, ALostDatabaseFileRefusesWrites) {
  enum Fault { kDeleted, kReplaced, kReadOnly };
  for (Fault fault : {kDeleted, kReplaced, kReadOnly}) {
    SCOPED_TRACE(static_cast<int>(fault));
    SalesShop s;
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string shift = s.Shift(s.owner, "staff-owner");
    const Json sale = SalesShop::OrderBody(shift, {{coffee, 1}});
    ASSERT_EQ(s.Post("/v1/orders", sale).status, 201);
    ASSERT_EQ(s.server().Get("/health").status, 200);

    const fs::path file = s.server().dir() / "data" / "pos.db";
    if (fault == kDeleted) {
      fs::rename(file, file.string() + ".gone");
    } else if (fault == kReplaced) {
      fs::copy_file(file, file.string() + ".copy");
      fs::rename(file.string() + ".copy", file);
    } else {
      fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    auto health = s.server().Get("/health");
    EXPECT_EQ(health.status, 503) << health.body;
    auto refused = s.Post("/v1/orders", sale);
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), 1);
    if (fault == kReadOnly) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Whether the condition holds within two minutes (a limit that only catches a hang).
template <class Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits (up to two minutes, only to catch a hang) until /health answers the status asked for.
Reply HealthWhen(const TestServer& server, int status) {
  Reply r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The answers of a server still opening its database (503, status "starting") are not yet
  // what the test waits for.
  auto starting = [](const Reply& reply) { return reply.body.find(R"("status":"starting")") != std::string::npos; };
  while (((r = server.Get("/health")).status != status || starting(r)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return r;
}

// The database file is deleted or replaced while the server runs, after every kind of request
// has read from it (so that connections of the pool hold it open): every route answers 503,
// reads and sign-ins as well as writes, rather than answering from a file nobody will open
// again while every write is refused. Once the file is back, the same session goes on.
TEST(OutsideFaultsTest, EveryRouteAnswersUnavailableWhileTheFileIsGone) {
  enum Fault { kDeleted, kReplaced };
  for (Fault fault : {kDeleted, kReplaced}) {
    SCOPED_TRACE(fault == kDeleted ? "deleted" : "replaced");
    SalesShop s;
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string shift = s.Shift(s.owner, "staff-owner");
    const Json sale = SalesShop::OrderBody(shift, {{coffee, 1}});
    const std::string order = s.Create(sale)["id"];
    const Json login = {{"staffId", "staff-cashier"}, {"pin", "3333"}};
    const struct {
      const char* method;
      std::string path;
      Json body;
      bool signedIn;
    } routes[] = {
        {"GET", "/health", nullptr, false},
        {"POST", "/v1/auth/login", login, false},
        {"POST", "/v1/staff/validate-pin", {{"staffId", "staff-cashier"}, {"pin", "3333"}}, false},
        {"GET", "/v1/staff", nullptr, false},
        {"GET", "/v1/configs", nullptr, false},
        {"GET", "/kds", nullptr, false},
        {"GET", "/v1/auth/me", nullptr, true},
        {"GET", "/v1/orders?limit=5", nullptr, true},
        {"GET", "/v1/orders/" + order, nullptr, true},
        {"GET", "/v1/products/page", nullptr, true},
        {"GET", "/v1/products", nullptr, true},
        {"GET", "/v1/customers/page", nullptr, true},
        {"GET", "/v1/shifts/" + shift, nullptr, true},
        {"GET", "/v1/reports/daily", nullptr, true},
        {"POST", "/v1/orders", sale, true},
        {"POST", "/v1/customers", {{"name", "Noor"}}, true},
    };
    auto send = [&](const auto& r) {
      return s.server().Send(r.method, r.path, r.body.is_null() ? "" : r.body.dump(),
                             r.signedIn ? Bearer(s.owner) : httplib::Headers{});
    };
    // Every route answers from the file first, so that the pool's connections have it open.
    for (const auto& r : routes) {
      SCOPED_TRACE(std::string(r.method) + " " + r.path);
      const auto answer = send(r);
      ASSERT_LT(answer.status, 300) << answer.body;
    }

    const fs::path file = s.server().dir() / "data" / "pos.db";
    const std::string aside = file.string() + ".aside";
    if (fault == kDeleted) {
      fs::rename(file, aside);
    } else {
      fs::copy_file(file, file.string() + ".copy");
      fs::rename(file, aside);
      fs::rename(file.string() + ".copy", file);
    }
    const std::string why = fault == kDeleted ? "the database file is missing" : "the database file was replaced";
    for (const auto& r : routes) {
      SCOPED_TRACE(std::string(r.method) + " " + r.path);
      const auto answer = send(r);
      EXPECT_EQ(answer.status, 503) << answer.body;
      EXPECT_NE(ErrorText(answer).find(why), std::string::npos) << answer.body;
    }

    fs::rename(aside, file);
    EXPECT_EQ(HealthWhen(s.server(), 200).status, 200);
    for (const auto& r : routes) {
      SCOPED_TRACE(std::string(r.method) + " " + r.path);
      const auto answer = send(r);
      EXPECT_LT(answer.status, 300) << answer.body;
    }
  }
}

// A page of the orders table is overwritten while the server is stopped. After the next start,
// which the damage does not hold up, /health says the database is damaged (the check runs
// beside the serving), writes are refused with the same words, a list that meets the damaged
// page answers 503 rather than 500, and the cause is logged; tables that are whole still read.
TEST(OutsideFaultsTest, ADamagedPageIsSeenAndRefusesWrites) {
  SalesShop s;
  s.NoTax();
  const std::string coffee = s.Product("Coffee", 300);
  const std::string shift = s.Shift(s.owner, "staff-owner");
  const Json sale = SalesShop::OrderBody(shift, {{coffee, 1}});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.Post("/v1/orders", sale).status, 201);

  const fs::path folder = s.shop.dir.path();
  s.shop.server.reset();
  s.db.reset();
  int64_t page = 0, pageSize = 0;
  {
    auto db = db::Database::Open((folder / "data" / "pos.db").string());
    db->QueryText("PRAGMA wal_checkpoint(TRUNCATE)");
    page = db->QueryInt("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'orders'").value_or(0);
    pageSize = db->QueryInt("PRAGMA page_size").value_or(0);
  }
  ASSERT_GT(page, 1);
  ASSERT_GT(pageSize, 0);
  {
    std::fstream file(folder / "data" / "pos.db", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<size_t>(pageSize), '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }

  // The check beside the serving may find the damage before /health has first answered, so the
  // start waits for the damaged answer instead of a healthy one it may never give.
  TestServer server({.workDir = folder, .waitHealthy = false});
  auto health = HealthWhen(server, 503);
  ASSERT_EQ(health.status, 503) << health.body;
  EXPECT_EQ(ErrorText(health), "Database damaged: restore the shop's data from a backup");
  auto write = server.PostJ("/v1/orders", sale, s.owner);
  EXPECT_EQ(write.status, 503) << write.body;
  EXPECT_EQ(ErrorText(write), "Database damaged: restore the shop's data from a backup");
  auto product = server.PostJ("/v1/products", {{"name", "Tea"}, {"price", 200}, {"basePrice", 200}}, s.owner);
  EXPECT_EQ(product.status, 503) << product.body;
  auto list = server.GetJ("/v1/orders", s.owner);
  EXPECT_EQ(list.status, 503) << list.body;
  EXPECT_EQ(server.GetJ("/v1/products", s.owner).status, 200);
  const std::string log = server.Stderr();
  EXPECT_NE(log.find("Database damaged (./data/pos.db): "), std::string::npos) << log;
  EXPECT_EQ(log.find("internal error"), std::string::npos) << log;
}

// A shop selling coffee on an open shift, without the test's own connection to its file (that
// connection would keep the write-ahead log's contents alive for the restart).
struct CoffeeShop {
  SalesShop s;
  std::string coffee = (s.NoTax(), s.Product("Coffee", 300));  // made in a shop without tax
  std::string shift = s.Shift(s.owner, "staff-owner");
  Json sale = SalesShop::OrderBody(shift, {{coffee, 1}});
  fs::path folder = s.shop.dir.path();
  CoffeeShop() { s.db.reset(); }

  void LoseLog() const { fs::remove(folder / "data" / "pos.db-wal"); }
  // Kills the server at once, starts it again on the same folder and counts the orders in
  // the file; what the first server wrote to its log before the kill comes with a failure.
  void CrashAndCountOrders(int expected) {
    s.shop.server->Kill(SIGKILL);
    s.shop.server->WaitExit();
    const std::string before = s.server().Stderr();
    s.shop.server = std::make_unique<TestServer>(TestServer::Options{.workDir = folder});
    auto orders = db::Database::Open((folder / "data" / "pos.db").string())->QueryInt("SELECT COUNT(*) FROM orders");
    EXPECT_EQ(orders.value_or(-1), expected) << before;
    EXPECT_EQ(s.Post("/v1/orders", sale).status, 201);
  }
};

// The database's write-ahead log is deleted while the server runs. /health names it and sales
// are refused until the server has been started again; a crash right then loses no sale that was
// acknowledged, and after the restart the till sells again.
TEST(OutsideFaultsTest, ALostWriteAheadLogRefusesWritesUntilRestart) {
  CoffeeShop shop;
  SalesShop& s = shop.s;
  int sold = 0;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(s.Post("/v1/orders", shop.sale).status, 201);
    ++sold;
  }
  shop.LoseLog();

  auto health = s.server().Get("/health");
  EXPECT_EQ(health.status, 503) << health.body;
  EXPECT_NE(ErrorText(health).find("pos.db-wal"), std::string::npos) << health.body;
  for (int i = 0; i < 3; ++i) {
    auto refused = s.Post("/v1/orders", shop.sale);
    EXPECT_EQ(refused.status, 503) << refused.body;
    if (refused.status == 201) ++sold;
  }
  EXPECT_NE(s.server().Stderr().find("pos.db-wal was deleted or replaced"), std::string::npos);
  shop.CrashAndCountOrders(sold);
}

// The log is lost while a reader still holds a snapshot older than the last sales (a long
// report, or the start's integrity check on a busy machine): no checkpoint can move those
// sales into the file until the reader ends. The server keeps moving them once it has, so a
// crash after that loses none of them.
TEST(OutsideFaultsTest, ALostWriteAheadLogIsSavedOnceAnOlderReaderEnds) {
  CoffeeShop shop;
  SalesShop& s = shop.s;
  auto logSays = [&](const std::string& text) {
    return Eventually([&] { return s.server().Stderr().find(text) != std::string::npos; });
  };
  auto reader = db::Database::OpenReadOnly((shop.folder / "data" / "pos.db").string());
  reader->WithTx([&] {
    EXPECT_EQ(reader->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1), 0);  // the snapshot begins
    for (int i = 0; i < 8; ++i) ASSERT_EQ(s.Post("/v1/orders", shop.sale).status, 201);
    shop.LoseLog();
    EXPECT_EQ(s.server().Get("/health").status, 503);
    EXPECT_TRUE(logSays("the lost write-ahead log is not yet all in the database file")) << s.server().Stderr();
  });
  EXPECT_TRUE(logSays("The lost write-ahead log is now all in the database file")) << s.server().Stderr();
  reader.reset();
  shop.CrashAndCountOrders(8);
}

// A write-ahead log is replayed only over the file it was written for. The database file is
// deleted while the server runs and the server stopped; a backup copied into its place by hand
// finds the deleted file's log beside it: the log is set aside (kept under a name of its own)
// and the copy starts as it was backed up. The log of the same file after a crash, and a log
// restored together with its file, are replayed: no acknowledged sale is lost.
TEST(OutsideFaultsTest, ALogIsReplayedOnlyOverTheFileItWasWrittenFor) {
  enum Case { kCopiedInAfterRemoval, kCrash, kRestoredWithItsLog };
  for (Case c : {kCopiedInAfterRemoval, kCrash, kRestoredWithItsLog}) {
    SCOPED_TRACE(c == kCopiedInAfterRemoval ? "copied in after removal" : c == kCrash ? "crash" : "restored with its log");
    CoffeeShop shop;
    SalesShop& s = shop.s;
    const fs::path data = shop.folder / "data";
    const fs::path file = data / "pos.db";
    const fs::path log = data / "pos.db-wal";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.Post("/v1/orders", shop.sale).status, 201);
    const fs::path backup = shop.folder / "backup.db";
    db::Database::OpenReadOnly(file.string())->Exec("VACUUM INTO ?", {backup.string()});
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s.Post("/v1/orders", shop.sale).status, 201);

    int expected = 23;
    if (c == kCopiedInAfterRemoval) {
      fs::rename(file, data / "pos.db.gone");
      s.shop.server->Stop();
      fs::copy_file(backup, file);
      expected = 3;
    } else {
      s.shop.server->Kill(SIGKILL);
      s.shop.server->WaitExit();
      if (c == kRestoredWithItsLog) {
        // Saved and written back as new files, the way a restore writes them.
        for (const char* name : {"pos.db", "pos.db-wal"}) {
          fs::copy_file(data / name, shop.folder / name);
          fs::remove(data / name);
        }
        fs::remove(data / "pos.db-shm");
        for (const char* name : {"pos.db", "pos.db-wal"}) fs::copy_file(shop.folder / name, data / name);
      }
    }
    ASSERT_TRUE(fs::exists(log));
    ASSERT_GT(fs::file_size(log), 0u);
    const std::string logBytes = FileBytes(log);

    TestServer server({.workDir = shop.folder, .waitHealthy = false});
    ASSERT_TRUE(server.WaitHealthy()) << server.Stderr();
    const std::string said = server.Stderr();
    server.Stop();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(data))
      if (entry.path().filename().string().rfind("pos.db-wal.stale-", 0) == 0) aside.push_back(entry.path());
    EXPECT_EQ(db::Database::Open(file.string())->QueryInt("SELECT COUNT(*) FROM orders").value_or(-1), expected);
    if (c == kCopiedInAfterRemoval) {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(FileBytes(aside[0]), logBytes);
      EXPECT_NE(said.find("The write-ahead log ./data/pos.db-wal was written for another database file than the one "
                          "now there"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("set aside as ./data/pos.db-wal.stale-"), std::string::npos) << said;
    } else {
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
    }
  }
}

// The data folder and the database's files are their owner's alone, as the key file is: made
// so by setup and by the server, and made so again at the start when a folder an older version
// (or a copy by hand) left readable by others is found.
TEST(OutsideFaultsTest, TheDataFolderAndTheDatabaseFilesAreOwnerOnly) {
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const auto readable = fs::perms::group_read | fs::perms::others_read;
  for (bool leftReadable : {false, true}) {
    SCOPED_TRACE(leftReadable ? "left readable by others" : "as setup made it");
    Folder f;
    EXPECT_EQ(mode(f.db()), ownerOnly);
    if (leftReadable) {
      fs::permissions(f.data(), fs::perms::owner_all | readable | fs::perms::group_exec | fs::perms::others_exec);
      fs::permissions(f.db(), ownerOnly | readable);
    }
    TestServer server({.workDir = f.dir.path()});
    const std::string owner = SignIn(server, "staff-owner", "1111");
    ASSERT_EQ(server.PostJ("/v1/products", {{"name", "Tea"}, {"price", 200}, {"basePrice", 200}}, owner).status, 201);
    EXPECT_EQ(mode(f.data()), fs::perms::owner_all);
    for (const char* name : {"pos.db", "pos.db-wal", "pos.db-shm", "pos.db.log-owner", "local_secret.key"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(f.data() / name));
      EXPECT_EQ(mode(f.data() / name), ownerOnly);
    }
    const std::string said = server.Stderr();
    EXPECT_EQ(said.find("./data could be read by others (mode 0755); made owner-only") != std::string::npos,
              leftReadable)
        << said;
    EXPECT_EQ(said.find("./data/pos.db could be read by others (mode 0644); made owner-only") != std::string::npos,
              leftReadable)
        << said;
  }
}

// The key file is deleted while the server runs: it is written back at once from the key the
// server holds, owner-only, and the server says so in its log. While it cannot be written back
// (a folder stands in its place), /health names it; once the way is clear it is back.
TEST(OutsideFaultsTest, ADeletedKeyFileIsWrittenBack) {
  Folder f;
  const std::string key = FileBytes(f.key());
  TestServer server({.workDir = f.dir.path()});
  auto restored = [&] { return Eventually([&] { return fs::is_regular_file(f.key()) && FileBytes(f.key()) == key; }); };

  fs::remove(f.key());
  ASSERT_TRUE(restored());
  EXPECT_EQ(fs::status(f.key()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Eventually([&] {
    return server.Stderr().find("The key file ./data/local_secret.key was missing or empty; written back") !=
           std::string::npos;
  })) << server.Stderr();
  EXPECT_EQ(server.Get("/health").status, 200);

  // A folder takes the key file's place in one step (the file goes aside), so nothing can be
  // written back until the folder is gone.
  const fs::path aside = f.data() / "key-aside";
  fs::create_directory(aside);
  ASSERT_EQ(::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, f.key().c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
  auto health = server.Get("/health");
  EXPECT_EQ(health.status, 503) << health.body;
  EXPECT_NE(ErrorText(health).find("./data/local_secret.key"), std::string::npos) << health.body;
  fs::remove(f.key());
  ASSERT_TRUE(restored());
  EXPECT_EQ(HealthWhen(server, 200).status, 200);

  // The next start finds its key.
  server.Stop();
  TestServer again({.workDir = f.dir.path()});
  EXPECT_EQ(again.Get("/health").status, 200);
}

// The key file emptied or written over in place while the server runs (the way to it stays as
// it was): each is noticed as a deleted file is, and the key written back; what was written
// over it is kept beside it. The next start reads the shop's own key.
TEST(OutsideFaultsTest, AKeyFileEmptiedOrWrittenOverIsWrittenBack) {
  Folder f;
  const std::string key = FileBytes(f.key());
  TestServer server({.workDir = f.dir.path()});
  auto restored = [&] { return Eventually([&] { return FileBytes(f.key()) == key; }); };

  ASSERT_EQ(::truncate(f.key().c_str(), 0), 0);
  ASSERT_TRUE(restored());
  EXPECT_TRUE(Eventually([&] {
    return server.Stderr().find("The key file ./data/local_secret.key was missing or empty; written back") !=
           std::string::npos;
  })) << server.Stderr();

  const std::string other(key.size(), 'A');
  const int fd = ::open(f.key().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  ::close(fd);
  ASSERT_TRUE(restored());
  EXPECT_TRUE(Eventually([&] { return FileBytes(f.data() / "local_secret.key.changed") == other; }));
  EXPECT_EQ(fs::status(f.key()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Eventually([&] {
    return server.Stderr().find("The key file ./data/local_secret.key was changed while the server ran") !=
           std::string::npos;
  })) << server.Stderr();
  EXPECT_EQ(server.Get("/health").status, 200);

  server.Stop();
  TestServer again({.workDir = f.dir.path()});
  EXPECT_EQ(again.Get("/health").status, 200);
  EXPECT_EQ(FileBytes(f.key()), key);
}

// The key file made readable by others while the server runs is made owner-only again, its
// key untouched. Written over twice, each text written over it is kept beside it under a name
// of its own: the second never takes the first one's place.
TEST(OutsideFaultsTest, AKeyFileKeepsItsModeAndEveryTextWrittenOverIt) {
  Folder f;
  const std::string key = FileBytes(f.key());
  TestServer server({.workDir = f.dir.path()});
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const auto mode = [&] { return fs::status(f.key()).permissions() & fs::perms::all; };

  fs::permissions(f.key(), ownerOnly | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(Eventually([&] { return mode() == ownerOnly; })) << static_cast<int>(mode());
  EXPECT_EQ(FileBytes(f.key()), key);
  EXPECT_TRUE(Eventually([&] {
    return server.Stderr().find("The key file ./data/local_secret.key could be read by others") != std::string::npos;
  })) << server.Stderr();

  const std::vector<std::string> written{std::string(key.size(), 'A'), std::string(key.size(), 'B'),
                                         std::string(key.size(), 'C')};
  for (const auto& text : written) {
    const int fd = ::open(f.key().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ASSERT_TRUE(Eventually([&] { return FileBytes(f.key()) == key; }));
  }
  const std::vector<fs::path> kept{f.data() / "local_secret.key.changed", f.data() / "local_secret.key.changed.2",
                                   f.data() / "local_secret.key.changed.3"};
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(kept[i].string());
    EXPECT_TRUE(Eventually([&] { return FileBytes(kept[i]) == written[i]; })) << FileBytes(kept[i]);
  }
  EXPECT_EQ(mode(), ownerOnly);
  EXPECT_EQ(server.Get("/health").status, 200);
}

// The database file goes away right after a start, before any request has read from it: the
// first signed-in requests answer 503 in the words of a refused write, never 401 (which would
// sign the till out) or 403, and once the file is back the same session goes on.
TEST(OutsideFaultsTest, AMissingDatabaseIsUnavailableNotASignOut) {
  SalesShop s;
  const fs::path file = s.server().dir() / "data" / "pos.db";
  fs::rename(file, file.string() + ".gone");
  const struct {
    const char* method;
    const char* path;
    Json body;
  } requests[] = {
      {"GET", "/v1/auth/me", nullptr},
      {"GET", "/v1/customers/page", nullptr},
      {"GET", "/v1/orders?limit=5", nullptr},
      {"POST", "/v1/customers", {{"name", "Noor"}}},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(std::string(r.method) + " " + r.path);
    auto answer = s.server().Send(r.method, r.path, r.body.is_null() ? "" : r.body.dump(), Bearer(s.owner));
    EXPECT_EQ(answer.status, 503) << answer.body;
    EXPECT_NE(ErrorText(answer).find("the database file is missing"), std::string::npos) << answer.body;
  }
  fs::rename(file.string() + ".gone", file);
  auto back = s.Get("/v1/customers/page");
  EXPECT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(s.Get("/v1/auth/me").status, 200);
}

// The rows of every table, for "nothing was written".
std::map<std::string, int64_t> RowCounts(db::Database& db) {
  std::vector<std::string> tables;
  db.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", {},
           [&](const db::Row& r) { tables.push_back(r.Text(0)); });
  std::map<std::string, int64_t> counts;
  for (const auto& t : tables) counts[t] = db.QueryInt("SELECT COUNT(*) FROM \"" + t + "\"").value_or(-1);
  return counts;
}

// The disk under the data folder fills while the server runs, either where the server can
// see it coming (no free space reported) or behind its back (space reported, the write
// itself fails half-way). Every write, in a transaction or a single statement, is refused
// with 503 and leaves nothing behind, /health says so as soon as it is known, reads and the
// PIN check still answer, and once there is room again writes go through and /health
// recovers without a restart.
TEST(OutsideFaultsTest, AFullDiskRefusesWritesUntilThereIsRoom) {
  struct Case {
    const char* name;
    const char* freeBytes;  // what the full disk reports as free
  } cases[] = {
      {"seen before the write", "0"},
      {"met by the write", "1073741824"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir control;
    const fs::path flag = control.path() / "full";
    // Under AddressSanitizer the runtime insists on coming first among the loaded
    // libraries; the shim only wraps writes, so it may stand before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    SalesShop s({{"LD_PRELOAD", RAVELTO_DISK_FULL_SHIM},
                 {"ASAN_OPTIONS", asanOptions},
                 {"RAVELTO_TEST_FULL_DIR", "data"},
                 {"RAVELTO_TEST_FULL_FLAG", flag.string()}});
    s.NoTax();
    const std::string coffee = s.Product("Coffee", 300);
    const std::string shift = s.Shift(s.owner, "staff-owner");
    const Json sale = SalesShop::OrderBody(shift, {{coffee, 2}}, Json::array({{{"amount", 600}, {"paymentMethod", "cash"}}}));
    const std::string paid = s.Create(sale)["id"];
    const std::string open = s.Create(SalesShop::OrderBody(shift, {{coffee, 1}}))["id"];
    struct Write {
      const char* what;
      std::string path;
      Json body;
    } writes[] = {
        {"sale", "/v1/orders", sale},
        {"payment", "/v1/orders/" + open + "/payments", {{"amount", 300}, {"paymentMethod", "cash"}, {"shiftId", shift}}},
        {"cash movement", "/v1/shifts/" + shift + "/cash-movements", {{"type", "cash_in"}, {"amount", 100}}},
        {"product", "/v1/products", {{"name", "Tea"}, {"price", 200}, {"basePrice", 200}}},
        {"shift close", "/v1/shifts/" + shift + "/close", {{"closingCash", 600}}},
        {"vendor", "/v1/vendors", {{"name", "Acme Foods"}}},
        {"category", "/v1/categories", {{"name", "Drinks"}}},
        {"section", "/v1/tables/sections", {{"name", "Patio"}}},
        {"customer", "/v1/customers", {{"name", "Ann"}, {"phone", "+971501234567"}}},
    };
    const std::string leaving = SignIn(s.server(), "staff-manager", "2222");
    const auto before = RowCounts(*s.db);

    std::ofstream(flag) << c.freeBytes;
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      auto refused = s.Post(w.path, w.body);
      EXPECT_EQ(refused.status, 503) << refused.body;
      EXPECT_NE(ErrorText(refused).find("disk is full"), std::string::npos) << refused.body;
    }
    auto logout = s.server().Post("/v1/auth/logout", "", Bearer(leaving));
    EXPECT_EQ(logout.status, 503) << logout.body;
    EXPECT_EQ(RowCounts(*s.db), before);
    EXPECT_EQ(s.Order(open)["payments"].size(), 0u);
    EXPECT_EQ(s.ShiftState(shift)["status"], "open");
    auto health = s.server().Get("/health");
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_NE(ErrorText(health).find("disk is full"), std::string::npos) << health.body;
    // Reads answer from what is stored.
    EXPECT_EQ(s.Order(paid)["id"], paid);
    EXPECT_EQ(s.Get("/v1/products").status, 200);
    // A sign-in cannot store its session: refused as unavailable, never counted as a wrong PIN.
    for (int attempt = 0; attempt < 12; ++attempt) {
      auto login = s.server().PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}});
      ASSERT_EQ(login.status, 503) << login.body;
    }

    fs::remove(flag);
    // Room again: /health sees it by itself, before any write comes.
    Reply healthy;
    for (int i = 0; i < 600 && (healthy = s.server().Get("/health")).status != 200; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(healthy.status, 200) << healthy.body;
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      auto done = s.Post(w.path, w.body);
      EXPECT_EQ(done.status / 100, 2) << done.body;
    }
    EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), before.at("orders") + 1);
    EXPECT_EQ(s.server().Get("/health").status, 200);
    EXPECT_EQ(s.server().Post("/v1/auth/logout", "", Bearer(leaving)).status, 200);
    EXPECT_NO_THROW(SignIn(s.server(), "staff-cashier", "3333"));
    EXPECT_EQ(s.server().Stderr().find("internal error"), std::string::npos) << s.server().Stderr();
  }
}

// With its output going to a pipe nobody reads, the server still takes every sale: logging
// never waits for the output, and order bodies are never written to the log.
TEST(OutsideFaultsTest, AnUnreadLogOutputNeverStopsSales) {
  Folder f;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TestServer server({.workDir = f.dir.path(), .outputFd = fds[1]});
  const std::string owner = SignIn(server, "staff-owner", "1111");
  auto product = server.PostJ("/v1/products", {{"name", "Tea"}, {"price", 200}, {"basePrice", 200}}, owner);
  ASSERT_EQ(product.status, 201);
  auto shift = server.PostJ("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}}, owner);
  ASSERT_EQ(shift.status, 201);
  // Fill the pipe with access-log lines first.
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(server.Get("/health").status, 200) << i;
  Json body = SalesShop::OrderBody(shift.json()["data"]["id"], {{product.json()["data"]["id"], 1}});
  body["orderNotes"] = std::string(500, 'n');
  for (int i = 0; i < 150; ++i) ASSERT_EQ(server.PostJ("/v1/orders", body, owner).status, 201) << i;
  server.Stop();
  ::close(fds[1]);
  std::string logged;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) logged.append(buf, n);
  ::close(fds[0]);
  EXPECT_EQ(logged.find(std::string(500, 'n')), std::string::npos);
}

}  // namespace
}  // namespace pos::test
