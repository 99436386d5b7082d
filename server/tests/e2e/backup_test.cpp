// Backups end to end: the real server against the fake sync server, through the
// backup endpoints and the background loop. The archive the fake received is read
// back and checked against the shop's own files.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "db/sqlite.h"
#include "fake_cloud.h"
#include "small_disk.h"
#include "test_ca.h"
#include "test_server.h"

namespace pos::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDeviceSecret = "till-device-secret-3e1";

std::string Sha256Hex(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::ostringstream out;
  for (unsigned char c : d) out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
  return out.str();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct ZipEntry {
  std::string name;
  std::string bytes;
  uint16_t method = 0;
  uint16_t dosTime = 0xffff, dosDate = 0xffff;  // from the local header
};

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The archive's entries in their order, with the raw date and time of each local header.
std::vector<ZipEntry> ReadZip(const std::string& archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) {
    zip_source_free(src);
    ADD_FAILURE() << "not a zip archive: " << zip_error_strerror(&error);
    return {};
  }
  std::vector<ZipEntry> out;
  size_t headerAt = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, i, 0, &st);
    ZipEntry e;
    e.name = st.name;
    e.method = st.comp_method;
    e.bytes.resize(st.size);
    zip_file_t* f = zip_fopen_index(zip, i, 0);
    zip_fread(f, e.bytes.data(), st.size);
    zip_fclose(f);
    // Local headers follow each other: signature, version, flags, method, time, date.
    headerAt = archive.find(std::string("PK\x03\x04", 4), headerAt);
    if (headerAt != std::string::npos) {
      e.dosTime = U16(archive, headerAt + 10);
      e.dosDate = U16(archive, headerAt + 12);
      headerAt += 4;
    }
    out.push_back(std::move(e));
  }
  zip_close(zip);
  return out;
}

// A sync server without catalogue sync: the loop's catalogue pass stops at the probe, so
// the backup's own requests are the only ones (and the fake's ids are predictable).
void WithoutCatalogue(FakeCloud& sync) {
  sync.SetSyncCapabilities(Json{{"service", "ravelto-backup-system"},
                                {"protocolVersion", 1},
                                {"features", {{"archiveBackup", true}, {"catalogSync", false}}}});
}

// A shop activated for account 1001 whose cloud account provisions the fake sync
// server (legacy sign-in) and, when asked, scheduled backups.
struct BackupShop {
  std::unique_ptr<FakeCloud> cloud;
  std::unique_ptr<FakeCloud> ownSync;  // a sync server apart from the cloud (over HTTPS)
  FakeCloud* sync;
  TempDir dir;
  TempDir tmp;  // the server's TMPDIR: a run must leave nothing behind
  std::unique_ptr<TestServer> server;
  std::map<std::string, std::string> env;

  explicit BackupShop(bool scheduled = false, std::unique_ptr<FakeCloud> syncServer = nullptr)
      : cloud(std::make_unique<FakeCloud>()),
        ownSync(std::move(syncServer)),
        sync(ownSync ? ownSync.get() : cloud.get()) {
    Json account = DemoAccount();
    account["license"]["licenseConfigs"]["backup"] = scheduled;
    account["backupAccess"] = {{"authMode", "legacy"},
                               {"enabled", true},
                               {"baseUrl", sync->SyncBaseURL() + "/"},
                               {"deviceSecret", kDeviceSecret}};
    // A cashier who may see the backups but not start one.
    account["defaultRolePolicies"]["cashier"]["settings.device.read"] = "allow";
    cloud->SetAccount(1001, account);
    sync->SetSyncDevice(1001, "demo-terminal-1", kDeviceSecret);
    std::string out;
    if (RunSetup(dir.path(),
                 {"--license-id", "1001", "--device-id", "demo-terminal-1", "--device-token", "device-token-0",
                  "--cloud-api-key", "cloud-key"},
                 &out) != 0)
      throw std::runtime_error(out);
    env = {{"CLOUD_API_URL", cloud->BaseURL()}, {"TMPDIR", tmp.path().string()}};
  }
  ~BackupShop() {
    server.reset();
    EXPECT_TRUE(sync->SignatureFaults().empty()) << sync->SignatureFaults().front();
  }
  void Start() {
    TestServer::Options o;
    o.workDir = dir.path();
    o.env = env;
    server = std::make_unique<TestServer>(o);
  }
  const TestServer& s() const { return *server; }
  std::string Row(const std::string& key) const {
    auto db = db::Database::OpenReadOnly((dir.path() / "data" / "pos.db").string());
    return db->QueryText("SELECT value FROM configs WHERE key = ?", {key}).value_or("(none)");
  }
  std::vector<std::string> LeftInTmp() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST(BackupTest, ManualRunUploadsTheDatabaseAndKeyAndCompletes) {
  BackupShop shop;
  shop.Start();
  std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  // A sale first, so the snapshot carries the shop's own writes.
  ASSERT_EQ(shop.s().PostJ("/v1/customers", Json{{"name", "Backup Check"}, {"phone", "+971501234567"}}, owner).status,
            201);

  Reply run = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
  ASSERT_EQ(run.status, 200) << run.body;
  Json result = run.json()["data"];
  EXPECT_EQ(result["status"], "completed");
  ASSERT_EQ(shop.sync->SyncBackups().size(), 1u);
  Json stored = shop.sync->SyncBackups()[0];
  EXPECT_EQ(result["backupId"], stored["id"]);
  EXPECT_EQ(result["sessionId"], stored["backupSessionId"]);
  EXPECT_EQ(result["objectKey"], stored["torvaneObjectKey"]);

  std::string archive = shop.sync->UploadedArchive(result["sessionId"]);
  EXPECT_EQ(result["archiveChecksum"], Sha256Hex(archive));
  EXPECT_EQ(result["archiveSize"], static_cast<int64_t>(archive.size()));

  // The archive: pos.db then local_secret.key, both deflated, with no modification time.
  auto entries = ReadZip(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "pos.db");
  EXPECT_EQ(entries[1].name, "local_secret.key");
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.dosTime, 0) << e.name;
    EXPECT_EQ(e.dosDate, 0) << e.name;
  }
  EXPECT_EQ(entries[1].bytes, ReadAll(shop.dir.path() / "data" / "local_secret.key"));
  // The snapshot is a whole database holding the shop's rows.
  fs::path snapshot = shop.tmp.path() / "restored.db";
  std::ofstream(snapshot, std::ios::binary) << entries[0].bytes;
  {
    auto restored = db::Database::OpenReadOnly(snapshot.string());
    EXPECT_EQ(restored->QueryText("SELECT name FROM customers WHERE phone LIKE '%501234567'"), "Backup Check");
    EXPECT_EQ(restored->QueryText("PRAGMA integrity_check"), "ok");
  }
  fs::remove(snapshot);

  // What was registered: the manifest names both files with the unpacked entries' digests.
  auto requests = shop.sync->Requests();
  auto create = std::find_if(requests.begin(), requests.end(), [](const FakeCloud::Recorded& r) {
    return r.method == "POST" && r.path == "/v1/licenses/1001/backups";
  });
  ASSERT_NE(create, requests.end());
  Json body = Json::parse(create->body);
  EXPECT_EQ(body["triggerType"], "manual");
  EXPECT_EQ(body["backupKind"], "sqlite_zip");
  EXPECT_TRUE(std::regex_match(body["archiveFileName"].get<std::string>(), std::regex(R"(backup_\d{8}T\d{6}Z\.zip)")));
  EXPECT_EQ(body["archiveChecksum"], Sha256Hex(archive));
  Json manifest = body["manifest"];
  EXPECT_EQ(manifest["archiveFormat"], "zip");
  EXPECT_EQ(manifest["schemaVersion"], 1);
  EXPECT_EQ(manifest["deviceId"], "demo-terminal-1");
  EXPECT_EQ(manifest["licenseId"], 1001);
  ASSERT_EQ(manifest["files"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(manifest["files"][i]["logicalName"], entries[i].name);
    EXPECT_EQ(manifest["files"][i]["fileName"], entries[i].name);
    EXPECT_EQ(manifest["files"][i]["checksum"], Sha256Hex(entries[i].bytes));
    EXPECT_EQ(manifest["files"][i]["sizeBytes"], static_cast<int64_t>(entries[i].bytes.size()));
  }
  // The upload carries the archive and none of our credentials (the fake refuses them).
  auto upload =
      std::find_if(requests.begin(), requests.end(), [](const FakeCloud::Recorded& r) { return r.method == "PUT"; });
  ASSERT_NE(upload, requests.end());
  EXPECT_EQ(upload->header("Content-Length"), std::to_string(archive.size()));
  EXPECT_EQ(upload->header("Authorization"), "");

  // The job rows, and nothing left in the temporary folder.
  EXPECT_NE(shop.Row("backup_last_run_at"), "");
  EXPECT_EQ(shop.Row("backup_last_run_at"), shop.Row("backup_last_success_at"));
  EXPECT_EQ(shop.Row("backup_last_error"), "");
  EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{});
  // A catalogue pass followed the completed backup (or the loop's own ran meanwhile).
  EXPECT_NE(shop.Row("entity_sync_last_run_at"), "(none)");

  // The list and the latest backup.
  shop.sync->AddSyncBackup(Json{{"id", "older"},
                                {"backupSessionId", "bs-old"},
                                {"licenseId", 1001},
                                {"deviceId", "demo-terminal-1"},
                                {"torvaneObjectKey", "k"},
                                {"archiveChecksum", "c"},
                                {"archiveSize", 1},
                                {"createdAt", "2025-02-28T21:00:00Z"}});
  Json items = shop.s().GetJ("/v1/backups", owner).json()["data"]["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["id"], stored["id"]);
  EXPECT_EQ(items[1]["id"], "older");
  Json latest = shop.s().GetJ("/v1/backups/latest", owner).json()["data"];
  EXPECT_EQ(latest["id"], stored["id"]);
  EXPECT_EQ(latest["archiveSize"], static_cast<int64_t>(archive.size()));
}

TEST(BackupTest, EndpointsAnswerByPermission) {
  BackupShop shop;
  shop.Start();
  std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  std::string cashier = SignIn(shop.s(), "staff-cashier", "3333");

  Reply none = shop.s().GetJ("/v1/backups/latest", owner);
  ASSERT_EQ(none.status, 200) << none.body;
  EXPECT_EQ(none.json()["data"], (Json{{"item", nullptr}}));
  EXPECT_EQ(shop.s().GetJ("/v1/backups", owner).json()["data"], (Json{{"items", Json::array()}}));

  // Two backups; the latest by creation time, whatever order the server lists them in.
  for (auto [id, at] : {std::pair{"b-new", "2025-03-01T02:15:00Z"}, std::pair{"b-old", "2025-02-28T21:00:00Z"}})
    shop.sync->AddSyncBackup(Json{{"id", id},
                                  {"backupSessionId", "s"},
                                  {"licenseId", 1001},
                                  {"deviceId", "d"},
                                  {"torvaneObjectKey", "k"},
                                  {"archiveChecksum", "c"},
                                  {"archiveSize", 7},
                                  {"createdAt", at}});
  shop.sync->AddSyncBackup(Json{{"id", "b-undated"}, {"licenseId", 1001}});
  EXPECT_EQ(shop.s().GetJ("/v1/backups/latest", cashier).json()["data"]["id"], "b-new");
  Json items = shop.s().GetJ("/v1/backups", cashier).json()["data"]["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[2].contains("createdAt")) << "an undated backup is listed without createdAt";

  Reply refused = shop.s().PostJ("/v1/backups/run", Json::object(), cashier);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json()["error"]["message"], "Forbidden");
  EXPECT_EQ(shop.s().Get("/v1/backups").status, 401);
  EXPECT_EQ(shop.sync->Count("POST", "/v1/licenses/1001/backups"), 0);
}

TEST(BackupTest, FailedRunsAreAnsweredStoredAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string method, path;
    FakeCloud::Answer answer;
    std::string error;
    bool uploaded;
  } cases[] = {
      {"upload refused",
       "PUT",
       "/upload/bs-2",
       {403, "signature expired for this upload", {}, "text/plain"},
       "backup upload failed with status 403: signature expired for this upload",
       true},
      {"no upload address",
       "POST",
       "/v1/licenses/1001/backups",
       {200, R"({"success":true,"data":{"id":"bs-9","uploadUrl":""}})"},
       "backup session response is incomplete",
       false},
      {"login refused",
       "POST",
       "/v1/device/auth/login",
       {401, R"({"success":false})"},
       R"(backup request POST /v1/device/auth/login failed with status 401: {"success":false})",
       false},
  };
  for (const auto& c : cases) {
    BackupShop shop;
    WithoutCatalogue(*shop.sync);
    shop.sync->Script(c.method, c.path, {c.answer});
    shop.Start();
    std::string owner = SignIn(shop.s(), "staff-owner", "1111");
    Reply run = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
    EXPECT_EQ(run.status, 400) << c.name << ": " << run.body;
    EXPECT_EQ(run.json()["error"]["message"], c.error) << c.name;
    EXPECT_EQ(shop.Row("backup_last_error"), c.error) << c.name;
    EXPECT_NE(shop.Row("backup_last_attempt_at"), "(none)") << c.name;
    EXPECT_EQ(shop.Row("backup_last_run_at"), "(none)") << c.name;
    EXPECT_EQ(shop.sync->Count("PUT", "/upload/bs-2") > 0, c.uploaded) << c.name;
    EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{}) << c.name;
  }
}

TEST(BackupTest, ASecondRunWhileOneIsInProgressIsRefusedAtOnce) {
  BackupShop shop;
  WithoutCatalogue(*shop.sync);
  // The first run's upload is held open until the second call has been answered.
  FakeCloud::Answer held{200, ""};
  held.feed = std::make_shared<EventFeed>();
  shop.sync->Script("PUT", "/upload/bs-2", {held});
  shop.Start();
  std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  auto first = std::async(std::launch::async, [&] { return shop.s().PostJ("/v1/backups/run", Json::object(), owner); });
  ASSERT_TRUE(held.feed->WaitOpened(std::chrono::minutes(2))) << "the first run never began its upload";
  std::string attemptBefore = shop.Row("backup_last_attempt_at");
  Reply second = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.json()["error"]["message"], "backup is already running");
  EXPECT_EQ(shop.Row("backup_last_attempt_at"), attemptBefore) << "the refused call writes no job row";
  EXPECT_NE(shop.Row("backup_last_error"), "backup is already running");
  held.feed->End();
  first.get();  // the scripted upload stored nothing, so the first run fails at completion
}

TEST(BackupTest, OverHttpsTrustingOnlyTheTestAuthority) {
  TempDir certFolder;
  auto certs = MakeTestCertificates(certFolder.path());
  {
    BackupShop shop(false, std::make_unique<FakeCloud>(FakeCloud::Tls{certs.certFile, certs.keyFile}));
    shop.env["RAVELTO_TEST_CA_FILE"] = certs.caFile;
    shop.Start();
    std::string owner = SignIn(shop.s(), "staff-owner", "1111");
    Reply run = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
    ASSERT_EQ(run.status, 200) << run.body;
    EXPECT_EQ(shop.sync->SyncBackups().size(), 1u);
  }
  {
    // The same sync server without the test authority: its certificate is not trusted.
    BackupShop shop(false, std::make_unique<FakeCloud>(FakeCloud::Tls{certs.certFile, certs.keyFile}));
    shop.Start();
    std::string owner = SignIn(shop.s(), "staff-owner", "1111");
    Reply run = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
    EXPECT_EQ(run.status, 400);
    EXPECT_NE(run.json()["error"]["message"].get<std::string>().find("certificate"), std::string::npos) << run.body;
    EXPECT_EQ(shop.sync->Count("POST", "/v1/device/auth/login"), 0);
    EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{});
  }
}

TEST(BackupTest, TheLoopRunsADueBackupAtStartAndStopsOnceAtShutdown) {
  BackupShop shop(true);
  shop.Start();
  for (int i = 0; i < 500 && shop.sync->SyncBackups().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(shop.sync->SyncBackups().size(), 1u) << shop.s().Stderr();
  auto requests = shop.sync->Requests();
  auto create = std::find_if(requests.begin(), requests.end(), [](const FakeCloud::Recorded& r) {
    return r.method == "POST" && r.path == "/v1/licenses/1001/backups";
  });
  ASSERT_NE(create, requests.end());
  EXPECT_EQ(Json::parse(create->body)["triggerType"], "scheduled");
  // The next pass (a minute later) finds nothing due; stop before it.
  shop.server->Kill(SIGTERM);
  EXPECT_EQ(shop.server->WaitExit(), 0);
  std::string log = shop.s().Stderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n') > 0, true);
  auto occurrences = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(occurrences("backupLoop: started"), 1u) << log;
  EXPECT_EQ(occurrences("backupLoop: stopped"), 1u) << log;
}

TEST(BackupTest, ShutdownEndsAPassInFlight) {
  BackupShop shop(true);
  FakeCloud::Answer stuck{200, ""};
  stuck.delay = std::chrono::minutes(10);
  shop.sync->Script("PUT", "/upload/bs-2", {stuck});
  shop.Start();
  for (int i = 0; i < 500 && shop.sync->Count("PUT", "/upload/bs-2") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(shop.sync->Count("PUT", "/upload/bs-2"), 1);
  auto asked = std::chrono::steady_clock::now();
  shop.server->Kill(SIGTERM);
  EXPECT_EQ(shop.server->WaitExit(), 0);
  // The upload would have held the pass for ten minutes; the limit only catches that wait.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
  EXPECT_EQ(shop.Row("backup_last_error").find("context canceled") != std::string::npos, true)
      << shop.Row("backup_last_error");
  EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{});
}

// A run first checks that the temporary folder has the room the copy of the database and its
// archive take, and on the disk of the database also the room the tills' sales need beside it:
// without it the run is refused before anything is copied, saying how much it needs, and the
// disk keeps its room. Each disk is a real small file system.
TEST(BackupTest, ARunChecksTheRoomItNeedsBeforeItCopies) {
  struct Case {
    const char* name;
    bool onTheDataDisk;  // the temporary folder lies on the disk of the data folder
    int64_t spare;       // what that disk has free beyond the database's size twice over
    bool refused;
  } cases[] = {
      {"a temporary disk with less room than the database", false, -(3 << 20), true},
      {"the data folder's disk with room for the copy only", true, 8 << 20, true},
      {"the data folder's disk with room for the copy and the sales", true, 100 << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackupShop shop;
    WithoutCatalogue(*shop.sync);
    const fs::path data = shop.dir.path() / "data";
    const int64_t database = static_cast<int64_t>(fs::file_size(data / "pos.db"));
    std::unique_ptr<SmallDisk> disk;
    fs::path temporary;
    if (c.onTheDataDisk) {
      disk = SmallDisk::UnderFolder(data, 2 * database + c.spare);
      temporary = data / "tmp";
    } else {
      temporary = shop.tmp.path() / "small";
      disk = std::make_unique<SmallDisk>(temporary, std::max<int64_t>(database + c.spare, 1 << 20));
    }
    if (!disk->mounted()) GTEST_SKIP() << disk->why();
    fs::create_directories(temporary);
    shop.env["TMPDIR"] = temporary.string();
    shop.Start();
    const std::string owner = SignIn(shop.s(), "staff-owner", "1111");
    const int64_t freeBefore = SmallDisk::Free(temporary);

    const Reply run = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
    if (c.refused) {
      EXPECT_EQ(run.status, 400) << run.body;
      const std::string message = run.json()["error"]["message"];
      EXPECT_TRUE(
          std::regex_search(message, std::regex(R"(^not enough disk room for a backup: it needs \d+ MiB free in )")))
          << message;
      EXPECT_EQ(message.find("kept for the tills") != std::string::npos, c.onTheDataDisk) << message;
      EXPECT_EQ(shop.Row("backup_last_error"), message);
      EXPECT_EQ(shop.sync->Count("POST", "/v1/licenses/1001/backups"), 0) << "a session was registered";
      EXPECT_GE(SmallDisk::Free(temporary), freeBefore - (1 << 20)) << "the refused run took room";
    } else {
      EXPECT_EQ(run.status, 200) << run.body;
      EXPECT_EQ(shop.Row("backup_last_error"), "");
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(temporary)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    shop.server.reset();
  }
}

// A run cut short (the process killed during its upload) leaves its copy and archive in the
// temporary folder; the next start removes them.
TEST(BackupTest, TheFilesOfARunCutShortAreRemovedAtTheNextStart) {
  BackupShop shop;
  WithoutCatalogue(*shop.sync);
  FakeCloud::Answer held{200, ""};
  held.feed = std::make_shared<EventFeed>();
  shop.sync->Script("PUT", "/upload/bs-2", {held});
  shop.Start();
  const std::string owner = SignIn(shop.s(), "staff-owner", "1111");
  auto run = std::async(std::launch::async, [&] { return shop.s().PostJ("/v1/backups/run", Json::object(), owner); });
  ASSERT_TRUE(held.feed->WaitOpened(std::chrono::minutes(2))) << "the run never began its upload";
  EXPECT_EQ(shop.LeftInTmp().size(), 2u) << "the copy's folder and the archive";
  shop.server->Kill(SIGKILL);
  shop.server->WaitExit();
  held.feed->End();
  run.get();

  shop.Start();
  EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{});
  EXPECT_NE(shop.s().Stderr().find("left by a backup that was cut short"), std::string::npos) << shop.s().Stderr();
  // The shop's own files stay, and a backup runs again as before.
  EXPECT_TRUE(fs::exists(shop.dir.path() / "data" / "local_secret.key"));
  const Reply again = shop.s().PostJ("/v1/backups/run", Json::object(), owner);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(shop.LeftInTmp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pos::test
