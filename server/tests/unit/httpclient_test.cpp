/*
 * Runs the cloud client against fake servers in this process and checks both what it hands back
 * and what went over the wire. Each test scripts answers by method and path, makes calls through a
 * client built on the fake's base URL, then reads the recorded requests. Credentials never pass
 * through the client's constructor: the tests store them with config::UpdateConfig and the client
 * picks them up from there. The address and the extra certificate authority come from environment
 * variables, so these must be set before the call that depends on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "config/store.h"
#include "db/migrate.h"
#include "fake_cloud.h"
#include "httpclient/client.h"
#include "test_ca.h"
#include "test_server.h"

namespace pos::httpclient {
namespace {

class CloudClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POS_LOCAL_SECRET_KEY", "cloud-client-test", 1);
    db = db::Database::Open((dir.path() / "pos.db").string());
    db::CheckVersionAndMigrate(*db, SystemTime());
    config::Init(*db, SystemTime());
  }
  // Environment variables belong to the whole process, so an address set by one test would
  // otherwise still be there for the next.
  void TearDown() override {
    unsetenv("POS_LOCAL_SECRET_KEY");
    unsetenv("CLOUD_API_URL");
  }
  test::TempDir dir;
  std::shared_ptr<db::Database> db;
  // googletest builds a new fixture for each test, so the request log starts empty and a test may
  // index it from 0.
  test::FakeCloud cloud;
};

TEST_F(CloudClientTest, AddsCredentialsUnlessTheCallerSetsAuthorization) {
  config::UpdateConfig(*db, "cloud_api_key", "key-123");
  config::UpdateConfig(*db, "pos_device_token", "dev-tok");
  cloud.Handle("GET", "/v1/ping", {200, R"({"ok":true})"});
  Client c(cloud.BaseURL());
  Json answer;
  // The stored key wins over the caller's x-api-key: "caller-value" is replaced by "key-123",
  // while the unrelated X-Extra goes through as given.
  c.Get("/ping", &answer, {{"X-Extra", "1"}, {"x-api-key", "caller-value"}});
  EXPECT_EQ(answer["ok"], true);
  // Authorization works the other way round: the caller's value replaces the stored device token.
  c.Get("/ping", nullptr, {{"Authorization", "Bearer mine"}});
  auto reqs = cloud.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("x-api-key"), "key-123");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer dev-tok");
  EXPECT_EQ(reqs[0].header("X-Extra"), "1");
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer mine");
}

TEST_F(CloudClientTest, NoCredentialHeadersWhenNoneAreStored) {
  // An empty stored key counts as no key. The header must be absent, not sent empty, hence the
  // checks on count instead of on the value.
  config::UpdateConfig(*db, "cloud_api_key", "");
  cloud.Handle("GET", "/v1/ping", {200, "{}"});
  Client(cloud.BaseURL()).Get("/ping", nullptr);
  auto r = cloud.Requests().at(0);
  EXPECT_EQ(r.headers.count("x-api-key"), 0u);
  EXPECT_EQ(r.headers.count("Authorization"), 0u);
}

TEST_F(CloudClientTest, AnswersAndErrors) {
  cloud.Handle("GET", "/v1/missing", {404, "{}"});
  cloud.Handle("GET", "/v1/empty", {204, ""});
  cloud.Handle("GET", "/v1/text", {200, "not json"});
  cloud.Handle("POST", "/v1/rejected", {422, R"({"message":"nope"})"});
  Client c(cloud.BaseURL());
  // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it when the
  // call wrongly succeeds.
  try {
    c.Get("/missing", nullptr);
    FAIL();
  } catch (const ErrorResponse& e) {
    EXPECT_EQ(e.StatusCode, 404);
    EXPECT_EQ(e.Body, "{}");
    EXPECT_STREQ(e.what(), "API error (status 404): Request returned an error");
  }
  // Filled beforehand so that an overwrite would show: neither an empty 204 nor a 200 whose body
  // is not JSON throws or touches the caller's record.
  Json untouched = {{"kept", 1}};
  c.Get("/empty", &untouched);
  EXPECT_EQ(untouched["kept"], 1);
  c.Get("/text", &untouched);
  EXPECT_EQ(untouched["kept"], 1);
  // The body of an error answer still fills the answer record.
  Json body = {{"x", 1}}, answer;
  EXPECT_THROW(c.Post("/rejected", &body, &answer), ErrorResponse);
  EXPECT_EQ(answer["message"], "nope");
  EXPECT_EQ(cloud.Requests().back().body, R"({"x":1})");
}

TEST_F(CloudClientTest, TimesOutAndRefusesPlainHttpToOtherHosts) {
  // The answer is held back for 1500 ms and the client waits 300 ms, so the timeout ends the call
  // well before the answer is due.
  cloud.Handle("GET", "/v1/slow", {200, "{}", std::chrono::milliseconds(1500)});
  Client c(cloud.BaseURL(), std::chrono::milliseconds(300));
  try {
    c.Get("/slow", nullptr);
    FAIL();
  } catch (const std::exception& e) {
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(std::string(e.what()).rfind("request failed:", 0), 0u) << e.what();
  }
  EXPECT_THROW(Client("http://example.com/v1").Get("/x", nullptr), Error);
  EXPECT_TRUE(IsCredentialSafeURL("https://cloud.example/v1"));
  EXPECT_TRUE(IsCredentialSafeURL("http://127.0.0.1:9/v1"));
  EXPECT_TRUE(IsCredentialSafeURL("http://[::1]:9/v1"));
  EXPECT_FALSE(IsCredentialSafeURL("http://10.0.0.5/v1"));
  EXPECT_FALSE(IsCredentialSafeURL("http://127.0.0.1.evil.example/v1"));
  EXPECT_FALSE(IsCredentialSafeURL("ftp://127.0.0.1/v1"));
}

TEST_F(CloudClientTest, CloudIsSkippedWithoutAddressOrKey) {
  unsetenv("CLOUD_API_URL");
  EXPECT_TRUE(CloudUnavailableReason().has_value());  // the build's default address is empty
  setenv("CLOUD_API_URL", "http://cloud.example/v1", 1);
  EXPECT_NE(CloudUnavailableReason()->find("not https"), std::string::npos);
  // The fake speaks plain HTTP but on this machine, so the address passes and only the key is left
  // to complain about.
  setenv("CLOUD_API_URL", cloud.BaseURL().c_str(), 1);
  config::UpdateConfig(*db, "cloud_api_key", "");
  EXPECT_EQ(CloudUnavailableReason(), "cloud API key is not configured");
  config::UpdateConfig(*db, "cloud_api_key", "k");
  EXPECT_FALSE(CloudUnavailableReason().has_value());
}

TEST_F(CloudClientTest, FollowsRedirectsOnlyWithinItsOwnOriginAndKeepsCredentialsThere) {
  config::UpdateConfig(*db, "cloud_api_key", "key-123");
  config::UpdateConfig(*db, "pos_device_token", "dev-tok");
  test::FakeCloud elsewhere;  // another port of this machine: another origin
  test::FakeCloud::Answer moved{307, ""};
  // A Location without scheme or host stays on the client's origin. Its path replaces the whole
  // path, so /v1 is written out here although the client's calls leave it to the base URL.
  moved.headers = {{"Location", "/v1/reports/daily-v2"}};
  cloud.Script("POST", "/v1/reports/daily", {moved});
  cloud.Handle("POST", "/v1/reports/daily-v2", {200, R"({"ok":true})"});
  Client c(cloud.BaseURL());
  Json body = {{"day", 1}}, answer;
  c.Post("/reports/daily", &body, &answer);
  EXPECT_EQ(answer["ok"], true);
  ASSERT_EQ(cloud.Count("POST", "/v1/reports/daily-v2"), 1);
  auto followed = cloud.Requests().back();
  EXPECT_EQ(followed.header("x-api-key"), "key-123");
  EXPECT_EQ(followed.body, R"({"day":1})") << "a 307 within the client's own origin repeats the request";

  test::FakeCloud::Answer away{302, ""};
  // An absolute address with the other fake's port, which is enough to make it a different origin.
  away.headers = {{"Location", elsewhere.BaseURL() + "/reports/daily"}};
  cloud.Script("POST", "/v1/reports/daily", {away});
  try {
    c.Post("/reports/daily", &body, nullptr);
    FAIL() << "a redirect to another origin is handed back";
  } catch (const ErrorResponse& e) {
    EXPECT_EQ(e.StatusCode, 302);
  }
  EXPECT_TRUE(elsewhere.Requests().empty()) << "no request, and so no credential, reached the other origin";
}

// The cloud client over HTTPS: it trusts the test's authority when RAVELTO_TEST_CA_FILE
// names it, as every other outbound client does, and never a certificate it cannot check.
TEST_F(CloudClientTest, OverHttpsTrustsTheTestAuthorityItIsGivenAndNothingElse) {
  test::TempDir folder;
  auto certs = test::MakeTestCertificates(folder.path());
  // A second folder keeps the two authorities' files apart.
  test::TempDir otherFolder;
  auto other = test::MakeTestCertificates(otherFolder.path());
  test::FakeCloud secure(test::FakeCloud::Tls{certs.certFile, certs.keyFile});
  secure.Handle("GET", "/v1/ping", {200, R"({"ok":true})"});
  ASSERT_EQ(secure.BaseURL().rfind("https://", 0), 0u);

  struct Case {
    const char* name;
    std::optional<std::string> caFile;
    bool reaches;
  } cases[] = {{"the test authority", certs.caFile, true},
               {"another authority", other.caFile, false},
               {"the system's authorities", std::nullopt, false}};
  // A new client is made in each pass, after the variable has been set or removed for that case.
  for (const auto& c : cases) {
    if (c.caFile) setenv("RAVELTO_TEST_CA_FILE", c.caFile->c_str(), 1);
    else unsetenv("RAVELTO_TEST_CA_FILE");
    Json answer;
    std::string error;
    try {
      Client(secure.BaseURL()).Get("/ping", &answer);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (c.reaches) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_EQ(answer["ok"], true) << c.name;
    } else {
      EXPECT_EQ(error.rfind("request failed:", 0), 0u) << c.name << ": " << error;
      EXPECT_NE(error.find("certificate"), std::string::npos) << c.name << ": " << error;
    }
  }
  unsetenv("RAVELTO_TEST_CA_FILE");
  // Three attempts but one recorded request: the two refused cases ended before the server was
  // sent a request or its credentials.
  EXPECT_EQ(secure.Count("GET", "/v1/ping"), 1);
}

}  // namespace
}  // namespace pos::httpclient
