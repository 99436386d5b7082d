// Faults that come from outside the server: a data folder damaged or from a newer program,
// a key file gone, the database file deleted, replaced or made read-only while the server
// runs, and a log output nobody reads.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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
    const std::string dbBefore = FileBytes(f.db());
    const bool keyExisted = fs::exists(f.key());
    const std::string keyBefore = keyExisted ? FileBytes(f.key()) : "";

    TestServer server({.workDir = f.dir.path(), .waitHealthy = false});
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_NE(server.Stderr().find(c.message), std::string::npos) << server.Stderr();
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
// itself fails half-way). Every write is refused with 503 and leaves nothing behind, reads
// and the PIN check still answer, and once there is room again writes go through without a
// restart.
TEST(OutsideFaultsTest, AFullDiskRefusesWritesUntilThereIsRoom) {
  struct Case {
    const char* name;
    const char* freeBytes;  // what the full disk reports as free
    int health;             // /health while full
  } cases[] = {
      {"seen before the write", "0", 503},
      {"met by the write", "1073741824", 200},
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
    };
    const auto before = RowCounts(*s.db);

    std::ofstream(flag) << c.freeBytes;
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      auto refused = s.Post(w.path, w.body);
      EXPECT_EQ(refused.status, 503) << refused.body;
      EXPECT_NE(ErrorText(refused).find("disk is full"), std::string::npos) << refused.body;
    }
    EXPECT_EQ(RowCounts(*s.db), before);
    EXPECT_EQ(s.Order(open)["payments"].size(), 0u);
    EXPECT_EQ(s.ShiftState(shift)["status"], "open");
    EXPECT_EQ(s.server().Get("/health").status, c.health);
    // Reads answer from what is stored.
    EXPECT_EQ(s.Order(paid)["id"], paid);
    EXPECT_EQ(s.Get("/v1/products").status, 200);
    // A sign-in cannot store its session: refused as unavailable, never counted as a wrong PIN.
    for (int attempt = 0; attempt < 12; ++attempt) {
      auto login = s.server().PostJ("/v1/auth/login", {{"staffId", "staff-cashier"}, {"pin", "3333"}});
      ASSERT_EQ(login.status, 503) << login.body;
    }

    fs::remove(flag);
    for (const auto& w : writes) {
      SCOPED_TRACE(w.what);
      auto done = s.Post(w.path, w.body);
      EXPECT_EQ(done.status / 100, 2) << done.body;
    }
    EXPECT_EQ(s.Count("SELECT COUNT(*) FROM orders"), before.at("orders") + 1);
    EXPECT_EQ(s.server().Get("/health").status, 200);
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
