// The sync-server session against the fake sync server: both ways of signing in, the
// request signature (checked by the fake), device-token renewal, redirects, the
// capability probe, and the HTTPS variant with a test certificate authority.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "service/sync/backup_service.h"
#include "test_ca.h"
#include "test_server.h"

namespace pos::service {
namespace {

using test::FakeCloud;

// SetUp registers this secret with the fake and Provision hands the same one to the service by
// default, so signatures match unless a test passes or sets another.
constexpr const char* kSecret = "device-secret-1";

// Each test gets its own fake server, temporary folder and migrated database. A test first calls
// Provision to store the access rows, then builds a service on that database, then takes a session
// from it. Rows provisioned after a session was built take effect through a newly built session,
// which is why the tests build a fresh one after changing them.
class SyncSessionTest : public ::testing::Test {
 protected:
  // The fake can be passed in so that a derived fixture can run the same helpers against a
  // differently built server, as the HTTPS fixture below does.
  explicit SyncSessionTest(std::unique_ptr<FakeCloud> fake = std::make_unique<FakeCloud>()) : cloud(std::move(fake)) {}
  void SetUp() override {
    // Both variables belong to the whole process, so TearDown removes them again. The address can
    // be set here because the constructor has already built the fake.
    setenv("POS_LOCAL_SECRET_KEY", "sync-session-test", 1);
    setenv("CLOUD_API_URL", cloud->BaseURL().c_str(), 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
    config::UpdateConfig(*db, "license_id", "1001");
    // The blanks around the device id are deliberate: the fake knows the device as "till-1", and
    // the legacy test expects authScope to give exactly that.
    config::UpdateConfig(*db, "license_device_id", " till-1 ");
    config::UpdateConfig(*db, "cloud_api_key", "cloud-key");
    cloud->SetSyncDevice(1001, "till-1", kSecret);
  }
  void TearDown() override {
    // A refused signature fails the test even where its own checks pass, unless the test announced
    // it. The message after << is evaluated only when the check fails for a non-empty list, so
    // front() has an element to read.
    EXPECT_TRUE(faultsExpected || cloud->SignatureFaults().empty())
        << "the fake refused a signature: " << cloud->SignatureFaults().front();
    unsetenv("CLOUD_API_URL");
    unsetenv("POS_LOCAL_SECRET_KEY");
  }
  // Stores what a sign-in would have left behind. It may be called again within a test to replace
  // the access, for instance with a wrong secret.
  void Provision(const std::string& mode, const std::string& deviceToken = "device-token-0",
                 const std::string& secret = kSecret, std::string base = {}) {
    // Only an empty base selects the fake; a base of two blanks goes through as it is and must be
    // reported as missing. The added slash lets a test check that the session cuts it off, since
    // request URLs are formed by appending "/v1/...".
    if (base.empty()) base = cloud->SyncBaseURL() + "/";
    config::StoreCloudSession(*db, std::nullopt, deviceToken, "2030-01-01T00:00:00Z",
                              config::BackupAccess{base, secret, mode});
    // Blanks the row directly too, so a token from an earlier Provision in the same test cannot
    // remain and hide the missing-token error.
    if (deviceToken.empty()) config::UpdateConfig(*db, "pos_device_token", "");
  }
  // Builds a new service on the shared database. The third argument of NewBackupService is the
  // address override; left empty, the session uses the provisioned address, which the device-token
  // mode insists on.
  std::shared_ptr<backupService> Service(const TimeSource* clock = nullptr,
                                         std::shared_ptr<httpclient::OutboundClient> client = nullptr) {
    return NewBackupService(db, nullptr, "", "", dir.path().string(), client, clock);
  }
  // The URL starts from the session's own base, so the request goes wherever that session was
  // provisioned to go. Whether it is signed is decided by the doJSON call, not here.
  SyncRequest Create(const backupSession& s, const std::string& body = R"({"triggerType":"manual"})") {
    return {"POST", s.baseURL + "/v1/licenses/1001/backups", body, {{"Content-Type", "application/json"}}};
  }
  SyncRequest List(const backupSession& s) { return {"GET", s.baseURL + "/v1/licenses/1001/backups", "", {}}; }
  // Turns success and failure into one comparable string: an unexpected success shows up as "(no
  // error)" in the failed comparison instead of passing unnoticed.
  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }

  // Members are destroyed in reverse order, so the fixture lets go of the database before the
  // folder holding its file, and of both before the fake.
  std::unique_ptr<FakeCloud> cloud;
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  // Set by a test that provokes signature refusals on purpose; without it TearDown would report
  // them as failures.
  bool faultsExpected = false;
};

TEST(BackupSignatureTest, CanonicalTextSignedWithTheDeviceSecret) {
  // Digests computed independently (Python's hashlib and hmac) over the canonical text
  // "POST\n/v1/licenses/7/backups\n1740795300\npos-1740795300123456789\n<body hash>".
  Time at = Time(std::chrono::nanoseconds(1740795300123456789LL));
  // The same instant supplies both values: its whole seconds, 1740795300, become the timestamp and
  // its full nanosecond count goes into the nonce. The query "?x=1" is absent from the canonical
  // text, so it does not affect the signature.
  auto s = signBackupRequest("POST", "https://sync.example/v1/licenses/7/backups?x=1", R"({"a":1})", "secret-'x", at);
  EXPECT_EQ(s.Timestamp, "1740795300");
  EXPECT_EQ(s.Nonce, "pos-1740795300123456789");
  EXPECT_EQ(s.BodySHA256, "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862");
  EXPECT_EQ(s.Signature, "b8d9d7a7026ed76dcd007f912ce402435799d1d60e7e42ff9f93b6260c4c8fd3");
  // An empty body hashes as no bytes; two signatures in one second differ in the nonce.
  auto empty = signBackupRequest("POST", "https://h/p", "", "k", at);
  EXPECT_EQ(empty.BodySHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_NE(signBackupRequest("POST", "https://h/p", "", "k", at + std::chrono::nanoseconds(1)).Nonce, empty.Nonce);
}

TEST_F(SyncSessionTest, BuildingASessionChecksTheProvisionedAccess) {
  // The cases show that the mode is compared with its case ("Quillon" is not "quillon"), that a
  // blank address counts as missing, and that a device secret is required in legacy mode while a
  // device token is required in the quillon mode.
  struct Case {
    std::string mode, token, secret, base, error;
  } cases[] = {
      {"Quillon", "t", kSecret, "", "unsupported backup authentication mode \"Quillon\""},
      {"", "t", kSecret, "  ", "backup server URL is missing"},
      {"legacy", "t", "", "", "backup device credential is missing"},
      {"quillon", "", kSecret, "", "Sign in again: device token is missing"},
  };
  for (const auto& c : cases) {
    Provision(c.mode, c.token, c.secret, c.base);
    EXPECT_EQ(ErrorOf([&] { Service()->backupSession(); }), c.error) << c.mode;
  }
  // An empty mode behaves like the legacy one: the session is not a quillon session and has no
  // token until authenticate has logged in.
  Provision("");
  auto session = Service()->backupSession();
  EXPECT_EQ(session.baseURL, cloud->SyncBaseURL());  // trailing "/" gone
  EXPECT_FALSE(session.quillon);
  EXPECT_TRUE(session.token.empty());
  // An override of the address is refused in the device-token mode.
  Provision("quillon");
  auto overridden =
      NewBackupService(db, nullptr, "https://elsewhere.example", "", dir.path().string(), nullptr, nullptr);
  EXPECT_EQ(ErrorOf([&] { overridden->backupSession(); }), "Quillon backup URL must match the provisioned endpoint");
}

TEST_F(SyncSessionTest, LegacyModeLogsInAndSignsOnlyTheWrites) {
  Provision("legacy");
  auto service = Service();
  auto scope = service->authScope();
  EXPECT_EQ(scope.LicenseID, 1001);
  EXPECT_EQ(scope.DeviceID, "till-1");
  auto session = service->backupSession();
  session.authenticate(Context::Background(), scope.DeviceID, scope.LicenseID);
  EXPECT_EQ(session.token, "sync-access-1");
  // The token obtained by authenticate stays in the session, so the three calls that follow send
  // it without another login; the request count below confirms this.
  Json created;
  session.doJSON(Context::Background(), Create(session), BodySigning::kSigned, &created);
  EXPECT_EQ(created["data"]["id"], "bs-2");
  session.doJSON(Context::Background(), Create(session), BodySigning::kSigned, nullptr);
  session.doJSON(Context::Background(), List(session), BodySigning::kUnsigned, nullptr);

  auto requests = cloud->Requests();
  // One login, two creates and one list, in this order; the checks below rely on these positions.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/v1/device/auth/login");
  // Both sides are compared as parsed JSON, so the order of the keys does not matter, but
  // licenseId has to be a number and not a string.
  EXPECT_EQ(Json::parse(requests[0].body), (Json{{"deviceId", "till-1"}, {"secret", kSecret}, {"licenseId", 1001}}));
  for (const char* h : {"Authorization", "X-Signature", "X-Timestamp", "X-Nonce", "X-Body-SHA256"})
    EXPECT_EQ(requests[0].header(h), "") << "the login is neither authorised nor signed: " << h;
  for (int i : {1, 2}) {
    EXPECT_EQ(requests[i].header("Authorization"), "Bearer sync-access-1");
    // A SHA-256 HMAC has 32 bytes, written as 64 hex digits. The fake checks the value itself, and
    // a mismatch would surface in TearDown.
    EXPECT_EQ(requests[i].header("X-Signature").size(), 64u);
  }
  // The two creates have the same body and may fall into the same second, so the nonce is what
  // tells them apart.
  EXPECT_NE(requests[1].header("X-Nonce"), requests[2].header("X-Nonce"));
  EXPECT_EQ(requests[3].header("Authorization"), "Bearer sync-access-1");
  EXPECT_EQ(requests[3].header("X-Signature"), "");
  EXPECT_EQ(requests[3].header("X-Body-SHA256"), "");
}

TEST_F(SyncSessionTest, AWrongSignatureOrTokenIsRefused) {
  faultsExpected = true;
  Provision("legacy");
  auto service = Service();
  auto session = service->backupSession();
  session.authenticate(Context::Background(), "till-1", 1001);

  // Works on a copy, so the authenticated session stays intact for the later variants. The token
  // is still valid here, which leaves the signature as the only reason for the 401.
  auto forged = session;
  forged.deviceSecret = "not-the-secret";
  EXPECT_EQ(ErrorOf([&] { forged.doJSON(Context::Background(), Create(forged), BodySigning::kSigned, nullptr); }),
            "backup request POST /v1/licenses/1001/backups failed with status 401: "
            R"({"success":false,"error":{"message":"signature does not match"}})");
  auto unsignedWrite = session;
  EXPECT_NE(ErrorOf([&] {
              unsignedWrite.doJSON(Context::Background(), Create(unsignedWrite), BodySigning::kUnsigned, nullptr);
            }).find("status 401"),
            std::string::npos);
  // The forged signature and the unsigned write count as one fault each; a write without a
  // signature is refused even with a valid token.
  EXPECT_EQ(cloud->SignatureFaults().size(), 2u);

  // A list request is not signed, so the token alone decides this refusal.
  auto stranger = session;
  stranger.token = "guessed-token";
  EXPECT_NE(ErrorOf([&] {
              stranger.doJSON(Context::Background(), List(stranger), BodySigning::kUnsigned, nullptr);
            }).find("failed with status 401"),
            std::string::npos);
  // A refused login surfaces as the exchange failure of the login path.
  Provision("legacy", "t", "wrong-secret");
  // The fake still holds the original secret, so the login with the newly provisioned one must
  // fail with the server's own message passed on.
  auto refused = service->backupSession();
  EXPECT_EQ(ErrorOf([&] { refused.authenticate(Context::Background(), "till-1", 1001); }),
            "backup request POST /v1/device/auth/login failed with status 401: "
            R"({"success":false,"error":{"message":"invalid device credentials"}})");
}

TEST_F(SyncSessionTest, DeviceTokenModeRenewsAnExpiredTokenOnceAndReplays) {
  Provision("quillon", "expired-token");
  // The two settings are separate: the first is what the renewal hands out, the second what the
  // sync endpoints accept. With only the first, the replay would be refused as well, which the
  // test on refusal after renewal uses.
  cloud->SetNextDeviceToken("renewed-token");
  cloud->AcceptSyncToken("renewed-token");
  // The service pointer is dropped at the end of this statement, yet the session still renews its
  // token later, so a session has to work without the caller holding the service.
  auto session = Service()->backupSession();
  session.authenticate(Context::Background(), "till-1", 1001);  // nothing to do
  Json created;
  session.doJSON(Context::Background(), Create(session), BodySigning::kSigned, &created);
  EXPECT_EQ(created["data"]["id"], "bs-1");
  EXPECT_EQ(session.token, "renewed-token");
  EXPECT_EQ(cloud->Count("POST", "/v1/pos/auth/refresh"), 1);
  auto requests = cloud->Requests();
  // The refused create, the renewal, and the create sent again with the new token.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer expired-token");
  EXPECT_EQ(requests[2].header("Authorization"), "Bearer renewed-token");
  // The body has to be kept across the renewal, since the replay sends the same text a second
  // time.
  EXPECT_EQ(requests[2].body, requests[0].body);
  EXPECT_EQ(requests[2].header("X-Signature"), "");  // the device token is not combined with a signature
  // The new token is written back to the configuration as well, so a session built later starts
  // with it instead of renewing again.
  EXPECT_EQ(config::GetPOSDeviceToken(), "renewed-token");
}

TEST_F(SyncSessionTest, JobsFindingTheSameTokenExpiredRenewItOnce) {
  Provision("quillon", "expired-token");
  cloud->SetNextDeviceToken("renewed-token");
  cloud->AcceptSyncToken("renewed-token");
  // The renewal is slow; one job gives up while it runs, the others wait for it.
  cloud->Script("POST", "/v1/pos/auth/refresh",
                {{200, R"({"success":true,"data":{"deviceToken":"renewed-token"}})", std::chrono::milliseconds(600)}});
  // The jobs share one service but each builds its own session, so the single renewal has to be
  // coordinated outside the individual session.
  auto service = Service();
  std::vector<std::thread> jobs;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 3; ++i)
    jobs.emplace_back([&, i] {
      auto session = service->backupSession();
      // The first job allows 200 ms while the renewal takes 600 ms, so it can give up in the
      // middle. Its giving up must neither cancel the renewal for the others nor start a second
      // one.
      Context ctx = i == 0 ? Context::Background().WithTimeout(std::chrono::milliseconds(200)) : Context::Background();
      try {
        session.doJSON(ctx, List(session), BodySigning::kUnsigned, nullptr);
        ++succeeded;
      } catch (const std::exception&) {
      }
    });
  // The jobs use the local variables by reference, so they must have ended before the results are
  // read and the locals go away.
  for (auto& j : jobs) j.join();
  EXPECT_EQ(cloud->Count("POST", "/v1/pos/auth/refresh"), 1);
  // At least two, not exactly two: if the first job is scheduled so late that the token is already
  // renewed, it succeeds too.
  EXPECT_GE(succeeded, 2);
  EXPECT_EQ(config::GetPOSDeviceToken(), "renewed-token");
}

TEST_F(SyncSessionTest, DeviceTokenRefusedAfterRenewalEndsTheSession) {
  Provision("quillon", "expired-token");
  // The renewed token is deliberately not registered as accepted, so the replay after the renewal
  // gets a 401 as well.
  cloud->SetNextDeviceToken("also-refused");
  auto session = Service()->backupSession();
  std::string first =
      ErrorOf([&] { session.doJSON(Context::Background(), List(session), BodySigning::kUnsigned, nullptr); });
  // Finding the text at position 0 makes this a prefix check; the server's message after the
  // status is left open.
  EXPECT_EQ(first.rfind("Sign in again: backup request GET /v1/licenses/1001/backups failed with status 401: ", 0), 0u)
      << first;
  // The 401 on the replay must not start another renewal, or a refused device would go round in a
  // loop.
  EXPECT_EQ(cloud->Count("POST", "/v1/pos/auth/refresh"), 1);
  // Counted before the second attempt: the session remembers its failure and throws the same text
  // without contacting the server.
  size_t sent = cloud->Requests().size();
  EXPECT_EQ(ErrorOf([&] { session.doJSON(Context::Background(), List(session), BodySigning::kUnsigned, nullptr); }),
            first);
  EXPECT_EQ(cloud->Requests().size(), sent) << "a session that must sign in again sends nothing more";
}

TEST_F(SyncSessionTest, RedirectsAreFollowedOnlyWithinTheSameOrigin) {
  Provision("quillon", "device-token-0");
  cloud->AcceptSyncToken("device-token-0");
  const std::string base = cloud->SyncBaseURL();
  // Reaches the same machine and port, but under another host name, so it is a different origin
  // although the fake would answer there.
  const std::string otherHost = "http://localhost:" + std::to_string(cloud->port());
  auto redirect = [](int status, const std::string& to) {
    FakeCloud::Answer a;
    a.status = status;
    a.headers = {{"Location", to}};
    return a;
  };
  // A redirect that is not followed comes back as the final answer and is reported as a failure
  // with its own status. For the long chain, the first request and ten followed redirects make 11
  // GETs; the eleventh redirect is answered with the error.
  struct Case {
    const char* name;
    std::vector<FakeCloud::Answer> script;
    std::string error;  // empty: succeeds
    int listRequests;   // GETs of the list path that reached the fake
  } cases[] = {
      {"same host, relative", {redirect(302, "/v1/licenses/1001/backups")}, "", 2},
      {"same host, absolute", {redirect(307, base + "/v1/licenses/1001/backups")}, "", 2},
      {"another host",
       {redirect(302, otherHost + "/v1/licenses/1001/backups")},
       "backup request GET /v1/licenses/1001/backups failed with status 302: ",
       1},
      {"another scheme",
       {redirect(301, "https://127.0.0.1:" + std::to_string(cloud->port()) + "/v1/licenses/1001/backups")},
       "backup request GET /v1/licenses/1001/backups failed with status 301: ",
       1},
      {"eleven in a row", std::vector<FakeCloud::Answer>(11, redirect(302, "/v1/licenses/1001/backups")),
       "Get \"" + base + "/v1/licenses/1001/backups\": stopped after 10 redirects", 11},
  };
  for (const auto& c : cases) {
    // Counts are checked per case, so the requests of the previous case must not be included.
    cloud->ClearRequests();
    cloud->Script("GET", "/v1/licenses/1001/backups", c.script);
    auto session = Service()->backupSession();
    std::string error =
        ErrorOf([&] { session.doJSON(Context::Background(), List(session), BodySigning::kUnsigned, nullptr); });
    if (c.error.empty()) EXPECT_EQ(error, "(no error)") << c.name;
    else EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(cloud->Count("GET", "/v1/licenses/1001/backups"), c.listRequests) << c.name;
    // Had the redirect to the other host been followed, the request would have arrived with
    // "localhost" in its Host header.
    for (const auto& r : cloud->Requests())
      EXPECT_EQ(r.header("Host").rfind("127.0.0.1", 0), 0u) << c.name << ": a request reached " << r.header("Host");
    cloud->Script("GET", "/v1/licenses/1001/backups", {});
  }
}

TEST_F(SyncSessionTest, RedirectOfAWriteKeepsOrDropsItsBodyByStatus) {
  Provision("quillon", "device-token-0");
  cloud->AcceptSyncToken("device-token-0");
  // Status 308 requires the method and the body to be kept, so the second request must again be a
  // POST with the same JSON. The token goes along because the target lies in the same origin.
  FakeCloud::Answer moved;
  moved.status = 308;
  moved.headers = {{"Location", "/v1/licenses/1001/backups"}};
  cloud->Script("POST", "/v1/licenses/1001/moved", {moved});
  auto session = Service()->backupSession();
  SyncRequest r = Create(session, R"({"triggerType":"scheduled"})");
  r.url = session.baseURL + "/v1/licenses/1001/moved";
  Json created;
  session.doJSON(Context::Background(), r, BodySigning::kSigned, &created);
  auto requests = cloud->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, R"({"triggerType":"scheduled"})");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer device-token-0");
}

TEST_F(SyncSessionTest, OnlyHttpsOrThisMachineIsReached) {
  Provision("legacy", "t", kSecret, "http://sync.example.com");
  // Building the session accepts the plain http address; the refusal comes with the first request,
  // before the token or secret could leave the machine.
  auto session = Service()->backupSession();
  EXPECT_EQ(ErrorOf([&] { session.authenticate(Context::Background(), "till-1", 1001); }),
            "Post \"http://sync.example.com/v1/device/auth/login\": refusing an address that is neither https nor this "
            "machine");
}

TEST_F(SyncSessionTest, CapabilityProbeIsCachedAndRecorded) {
  Provision("legacy");
  // A clock set by hand lets the cache age without waiting. It is declared before the service,
  // which holds a pointer to it, and so outlives it.
  ManualTimeSource clock(Clock::now());
  auto service = Service(&clock);
  const std::string base = cloud->SyncBaseURL();
  auto row = [&](const char* key) { return config::GetConfigValue(*db, key).value; };

  // A server that states no capabilities: every feature, cached for 5 minutes.
  cloud->Script("GET", "/v1/capabilities", {{404, "not here"}});
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), base, "catalog sync"));
  EXPECT_EQ(row("backup_capability_mode"), "legacy");
  // Four minutes after the probe the entry still holds, and it answers for a different feature
  // too: the cache covers the server's whole answer, not one feature.
  clock.Advance(std::chrono::minutes(4));
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), base, "financial commit v1"));
  EXPECT_EQ(cloud->Count("GET", "/v1/capabilities"), 1);

  // After 5 minutes it asks again: catalogue sync off, v1 rows written.
  clock.Advance(std::chrono::minutes(1));
  // 4 + 1 minutes bring the entry to exactly five, which already counts as expired. The two
  // features differ in value so that a mixed-up lookup would show.
  Json caps{{"service", "ravelto-backup-system"},
            {"protocolVersion", 2},
            {"schemaVersion", 7},
            {"features", {{"catalogSync", false}, {"financialCommitV1", true}}},
            {"schema", {{"ready", false}}}};
  cloud->SetSyncCapabilities(caps);
  EXPECT_FALSE(service->backupFeatureAvailable(Context::Background(), base, "catalog sync"));
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), base, "financial commit v1"));
  // Once a server states its capabilities, a feature it does not name is unavailable, in contrast
  // to the server without such a statement, where it counts as available.
  EXPECT_FALSE(service->backupFeatureAvailable(Context::Background(), base, "something else"));
  EXPECT_EQ(cloud->Count("GET", "/v1/capabilities"), 2);
  EXPECT_EQ(row("backup_capability_mode"), "v1");
  EXPECT_EQ(row("backup_capability_protocol_version"), "2");
  EXPECT_EQ(row("backup_capability_schema_version"), "7");
  EXPECT_EQ(row("backup_capability_schema_ready"), "false");
  EXPECT_EQ(row("backup_capability_last_checked_at"), FormatRFC3339UTCSeconds(clock.Now()));

  // The clock set back: the entry lies in the future and is not used.
  clock.Advance(-std::chrono::minutes(10));
  // The last probe now lies ten minutes ahead of the clock. Judged by age alone it would look
  // fresh until the clock caught up, so it is probed again.
  EXPECT_FALSE(service->backupFeatureAvailable(Context::Background(), base, "catalog sync"));
  EXPECT_EQ(cloud->Count("GET", "/v1/capabilities"), 3);

  // Another service, or a failing answer: treated as available, failures not cached.
  clock.Advance(std::chrono::minutes(20));
  cloud->SetSyncCapabilities(Json{{"service", "someone-else"}, {"protocolVersion", 1}});
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), base, "catalog sync"));
  EXPECT_EQ(row("backup_capability_mode"), "probe_failed_legacy_fallback");
  EXPECT_EQ(row("backup_capability_last_error"), "backup capability response is incomplete");
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), base, "catalog sync"));
  // Three probes before and one for each of the two calls since: a failed probe leaves nothing in
  // the cache that would spare the next one.
  EXPECT_EQ(cloud->Count("GET", "/v1/capabilities"), 5);
  // Unreachable.
  int closedPort = test::FreePort();
  EXPECT_TRUE(service->backupFeatureAvailable(Context::Background(), "http://127.0.0.1:" + std::to_string(closedPort),
                                              "catalog sync"));
  EXPECT_EQ(row("backup_capability_mode"), "probe_failed_legacy_fallback");
  EXPECT_NE(row("backup_capability_last_error").find("Get \"http://127.0.0.1:"), std::string::npos);
}

// The same exchange over HTTPS, trusting only the test's own authority.
class SyncSessionTlsTest : public SyncSessionTest {
 protected:
  // Made before the fixture's members exist, so the folder outlives the test.
  static const test::TestCertificates& Certificates() {
    // Created once, on first use, and shared by the tests of this fixture. The folder comes first
    // because the certificates are written into it, and it is therefore destroyed last.
    static test::TempDir folder;
    static test::TestCertificates made = test::MakeTestCertificates(folder.path());
    return made;
  }
  SyncSessionTlsTest()
      : SyncSessionTest(std::make_unique<FakeCloud>(FakeCloud::Tls{Certificates().certFile, Certificates().keyFile})) {}
  const test::TestCertificates& certs = Certificates();
};

TEST_F(SyncSessionTlsTest, TrustsTheGivenAuthorityAndNothingElse) {
  Provision("legacy");
  // Makes sure the fake really speaks HTTPS; over plain http the trust checks below would prove
  // nothing.
  ASSERT_EQ(cloud->SyncBaseURL().rfind("https://", 0), 0u);
  auto trusting = std::make_shared<httpclient::OutboundClient>();
  // The test authority is handed to this one client only, so nothing in the machine's own trust
  // settings has to change.
  trusting->CAFile = certs.caFile;
  auto session = Service(nullptr, trusting)->backupSession();
  session.authenticate(Context::Background(), "till-1", 1001);
  session.doJSON(Context::Background(), Create(session), BodySigning::kSigned, nullptr);
  EXPECT_EQ(cloud->Count("POST", "/v1/licenses/1001/backups"), 1);

  // Another authority's trust does not cover this server's certificate.
  test::TempDir otherFolder;
  // A second authority made in the same way but in its own folder, so the refusal is due to the
  // trust and not to a broken certificate file.
  auto other = test::MakeTestCertificates(otherFolder.path());
  auto stranger = std::make_shared<httpclient::OutboundClient>();
  stranger->CAFile = other.caFile;
  auto refused = Service(nullptr, stranger)->backupSession();
  std::string error = ErrorOf([&] { refused.authenticate(Context::Background(), "till-1", 1001); });
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
  // Still the single login of the trusting session: the refused client failed on the certificate
  // before its device secret was sent.
  EXPECT_EQ(cloud->Count("POST", "/v1/device/auth/login"), 1);
}

}  // namespace
}  // namespace pos::service
