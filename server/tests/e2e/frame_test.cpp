// The server process and its HTTP frame, seen from outside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <thread>

#include "db/migrate.h"
#include "sales_fixtures.h"
#include "test_server.h"

namespace pos::test {
namespace {

TEST(HealthTest, AnswersEveryFieldWithoutAccount) {
  TestServer s;
  auto r = s.Get("/health");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  auto j = r.json();
  EXPECT_EQ(j["success"], true);
  const auto& d = j["data"];
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "service", "discoveryVersion", "licenseId", "serverVersion",
                                            "schemaVersion", "database"}));
  EXPECT_EQ(d["status"], "ok");
  EXPECT_EQ(d["service"], "ravelto-pos");
  EXPECT_EQ(d["discoveryVersion"], 1);
  EXPECT_TRUE(d["licenseId"].is_null());
  EXPECT_TRUE(std::regex_match(d["serverVersion"].get<std::string>(), std::regex("pos-[0-9a-f]{40}-[0-9.]+")));
  EXPECT_EQ(d["schemaVersion"], db::kSchemaVersion);
  EXPECT_EQ(d["database"], "connected");
}

TEST(StartupTest, CreatesOwnerOnlyDataFolderAndWalDatabase) {
  TestServer s;
  struct stat st {};
  ASSERT_EQ(::stat((s.dir() / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((s.dir() / "data" / "local_secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::filesystem::exists(s.dir() / "data" / "pos.db-wal"));
  EXPECT_NE(s.Stderr().find("Database migrated successfully to version " + std::to_string(db::kSchemaVersion)),
            std::string::npos);
}

TEST(StartupTest, SecondStartFindsSchemaUpToDate) {
  TempDir dir;
  {
    TestServer first(TestServer::Options{.workDir = dir.path()});
  }
  TestServer second(TestServer::Options{.workDir = dir.path()});
  std::string err = second.Stderr();
  EXPECT_NE(err.find("Database is up to date (version " + std::to_string(db::kSchemaVersion) + ")"), std::string::npos)
      << err;
}

TEST(StartupTest, MalformedSecretKeyEndsStartupWithoutReplacingIt) {
  TempDir dir;
  { TestServer first(TestServer::Options{.workDir = dir.path()}); }
  { std::ofstream(dir.path() / "data" / "local_secret.key") << "not a key\n"; }
  TestServer s(TestServer::Options{.workDir = dir.path(), .waitHealthy = false});
  EXPECT_EQ(s.WaitExit(), 1);
  EXPECT_NE(s.Stderr().find("local secret key"), std::string::npos) << s.Stderr();
  std::ifstream in(dir.path() / "data" / "local_secret.key");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "not a key\n");
}

// Asked for help or its version the program answers and ends; any other argument is refused.
// Either way nothing starts: no data folder is made and no port is taken.
TEST(StartupTest, CommandLineIsAnsweredWithoutStarting) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, "usage: ravelto-pos-server", ""},
      {{"-h"}, 0, "usage: ravelto-pos-server", ""},
      {{"--version"}, 0, "ravelto-pos-server pos-", ""},
      {{"--port=80"}, 2, "", "unknown argument \"--port=80\""},
      {{"serve"}, 2, "", "unknown argument \"serve\""},
      {{"--help", "--version"}, 2, "", "give --help or --version alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    TestServer s(TestServer::Options{.waitHealthy = false, .args = c.args});
    EXPECT_EQ(s.WaitExit(), c.status);
    if (!c.out.empty()) EXPECT_NE(s.Stdout().find(c.out), std::string::npos) << s.Stdout();
    if (!c.err.empty()) {
      EXPECT_NE(s.Stderr().find(c.err), std::string::npos) << s.Stderr();
      EXPECT_NE(s.Stderr().find("usage: ravelto-pos-server"), std::string::npos) << s.Stderr();
    }
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "data"));
    EXPECT_EQ(s.Get("/health").status, -1);
  }
}

// The server starts itself once more, as the same process in the same folder, with a larger
// cache of small blocks for each thread, unless the environment already sets that cache: the
// operator's own number stays.
TEST(StartupTest, RunsWithALargerSmallBlockCacheUnlessOneIsSet) {
  const struct {
    std::map<std::string, std::string> env;
    std::string tunables;
  } cases[] = {
      {{}, "glibc.malloc.tcache_count=128"},
      {{{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=10"}}, "glibc.malloc.tcache_count=10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tunables);
    TestServer s(TestServer::Options{.env = c.env});
    EXPECT_EQ(s.Get("/health").status, 200);
    std::ifstream in("/proc/" + std::to_string(s.pid()) + "/environ");
    std::string environ((std::istreambuf_iterator<char>(in)), {});
    std::string tunables;
    for (size_t at = 0; at < environ.size();) {
      const size_t end = std::min(environ.find('\0', at), environ.size());
      const std::string entry = environ.substr(at, end - at);
      if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) tunables = entry.substr(15);
      at = end + 1;
    }
    EXPECT_EQ(tunables, c.tunables);
  }
}

struct BadEnv {
  std::map<std::string, std::string> env;
  std::string message;
};

TEST(StartupTest, InvalidListenerSettingsEndTheProcess) {
  const BadEnv cases[] = {
      {{{"PORT", "0"}}, "PORT must be between 1 and 65535"},
      {{{"PORT", "65536"}}, "PORT must be between 1 and 65535"},
      {{{"PORT", "web"}}, "PORT must be between 1 and 65535"},
      {{{"PORT", " 3171"}}, "PORT must be between 1 and 65535"},
      {{{"TLS_CERT_FILE", "cert.pem"}, {"TLS_KEY_FILE", "  "}}, "TLS_CERT_FILE and TLS_KEY_FILE must be configured together"},
      // The TLS pair is checked before the port.
      {{{"TLS_KEY_FILE", "key.pem"}, {"PORT", "0"}}, "TLS_CERT_FILE and TLS_KEY_FILE must be configured together"},
      {{{"TLS_CERT_FILE", "missing.pem"}, {"TLS_KEY_FILE", "missing.key"}},
       "Server failed: tls: cannot load TLS key pair from certFile=\"missing.pem\" and keyFile=\"missing.key\""},
  };
  std::vector<std::unique_ptr<TestServer>> servers;
  for (const auto& c : cases) {
    TestServer::Options o;
    o.env = c.env;
    o.waitHealthy = false;
    servers.push_back(std::make_unique<TestServer>(o));
  }
  for (size_t i = 0; i < servers.size(); ++i) {
    auto& s = *servers[i];
    EXPECT_EQ(s.WaitExit(), 1) << cases[i].message;
    EXPECT_NE(s.Stderr().find(cases[i].message), std::string::npos) << s.Stderr();
  }
}

TEST(StartupTest, ServesHttpsWithTls12OrLater) {
  TempDir certs;
  std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost "
                    "-keyout " + (certs.path() / "key.pem").string() + " -out " + (certs.path() / "cert.pem").string() +
                    " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TestServer::Options o;
  o.env = {{"TLS_CERT_FILE", (certs.path() / "cert.pem").string()}, {"TLS_KEY_FILE", (certs.path() / "key.pem").string()}};
  o.tls = true;
  TestServer s(o);
  EXPECT_EQ(s.Get("/health").status, 200);
  std::string err = s.Stderr();
  EXPECT_NE(err.find("Health check: https://localhost:"), std::string::npos);
  EXPECT_EQ(err.find("TLS is disabled"), std::string::npos);
  // TLS 1.1 is refused.
  std::string probe = "echo | openssl s_client -connect 127.0.0.1:" + std::to_string(s.port()) +
                      " -tls1_1 >/dev/null 2>&1";
  EXPECT_NE(std::system(probe.c_str()), 0);
}

TEST(AuthGateTest, EveryNonPublicV1PathNeedsABearerToken) {
  TestServer s;
  const char* paths[] = {"/v1/orders", "/v1/products/123", "/v1/nothing/here", "/v1", "/V1/ORDERS/"};
  for (const char* p : paths) {
    for (const char* m : {"GET", "POST", "DELETE"}) {
      auto r = s.Send(m, p, m == std::string("POST") ? "{}" : "", {});
      EXPECT_EQ(r.status, 401) << m << " " << p;
      EXPECT_EQ(r.json()["error"]["message"], "Missing bearer token") << m << " " << p;
      EXPECT_EQ(r.json()["success"], false);
    }
  }
  // Other schemes and a bare token are the same as none; the scheme word's case is free.
  EXPECT_EQ(s.Get("/v1/orders", {{"Authorization", "Basic abc"}}).json()["error"]["message"], "Missing bearer token");
  EXPECT_EQ(s.Get("/v1/orders", {{"Authorization", "abc"}}).json()["error"]["message"], "Missing bearer token");
  auto lower = s.Get("/v1/orders", {{"Authorization", "bearer at_unknown"}});
  EXPECT_EQ(lower.status, 401);
  EXPECT_NE(lower.json()["error"]["message"], "Missing bearer token");
}

TEST(FrameTest, FrameworkRefusalsArePlainText) {
  TestServer s;
  auto nf = s.Get("/nothing/<b>");
  EXPECT_EQ(nf.status, 404);
  EXPECT_EQ(nf.body, "Cannot GET /nothing/&lt;b&gt;");
  EXPECT_EQ(nf.header("Content-Type"), "text/plain; charset=utf-8");

  auto big = s.Post("/v1/orders", std::string(5 * 1024 * 1024, 'x'));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.header("Content-Type"), "text/plain; charset=utf-8");

  httplib::Headers many;
  for (int i = 0; i < 4; ++i) many.emplace("X-Filler-" + std::to_string(i), std::string(2500, 'a'));
  auto hdr = s.Get("/health", many);
  EXPECT_EQ(hdr.status, 431);
  EXPECT_EQ(hdr.header("Content-Type"), "text/plain; charset=utf-8");
  // Just under the limit still passes.
  httplib::Headers some;
  some.emplace("X-Filler", std::string(7000, 'a'));
  EXPECT_EQ(s.Get("/health", some).status, 200);
}

TEST(FrameTest, RequestLogLineShape) {
  TestServer s;
  s.Get("/health");
  s.Get("/missing");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string out = s.Stdout();
  // time | status | latency(13) | ip | method | path | error
  std::regex ok(R"(\d\d:\d\d:\d\d \| \x1b\[32m200\x1b\[0m \|  *[0-9.]+(?:ns|µs|ms|s) \| 127\.0\.0\.1 \| \x1b\[36mGET\x1b\[0m \| /health \| -)");
  std::regex missing(R"(\| \x1b\[33m404\x1b\[0m \| .* \| /missing \| \x1b\[31mCannot GET /missing\x1b\[0m)");
  EXPECT_TRUE(std::regex_search(out, ok)) << out;
  EXPECT_TRUE(std::regex_search(out, missing)) << out;
  // Nothing but access lines on standard output; dated lines on standard error.
  EXPECT_EQ(out.find("Starting server"), std::string::npos);
  EXPECT_TRUE(std::regex_search(s.Stderr(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Starting server on http://0\.0\.0\.0:)")));
}

TEST(FrameTest, ApiDescriptionIsServed) {
  TestServer s;
  auto page = s.Get("/v1/swagger/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("doc.json"), std::string::npos);
  EXPECT_EQ(page.body.find("<script src="), std::string::npos);  // nothing downloaded
  auto doc = s.Get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  auto j = doc.json();
  EXPECT_EQ(j["swagger"], "2.0");
  EXPECT_EQ(j["info"]["title"], "Ravelto POS API");
  EXPECT_EQ(j["basePath"], "/v1");
  EXPECT_EQ(j["securityDefinitions"]["BearerAuth"]["in"], "header");
  // A route whose guard asks for more than its own key documents all it asks for.
  EXPECT_EQ(j["paths"]["/caller-id/calls/{id}/customer"]["post"]["x-permission"], "customers.read and customers.write");
  EXPECT_EQ(j["paths"]["/shifts/{id}/close"]["post"]["x-permission"], "shifts.close.any or shifts.close.self");
  EXPECT_EQ(j["paths"]["/customers/{id}"]["put"]["x-permission"], "customers.write");
  EXPECT_EQ(s.Get("/v1/swagger/").status, 301);
}

TEST(FrameTest, ManyConcurrentRequestsAllSucceed) {
  TestServer s;
  std::vector<std::future<int>> results;
  for (int i = 0; i < 32; ++i)
    results.push_back(std::async(std::launch::async, [&s, i] {
      int failures = 0;
      for (int k = 0; k < 25; ++k) {
        auto r = (k % 2) ? s.Get("/health") : s.Get("/v1/orders");
        int want = (k % 2) ? 200 : 401;
        if (r.status != want) ++failures;
      }
      return failures;
    }));
  int failures = 0;
  for (auto& f : results) failures += f.get();
  EXPECT_EQ(failures, 0);
}

// The threads of a process, but for the log's writer: it starts, once and for good, the first
// time the log's reader falls behind, which on a loaded machine a burst's lines can bring about.
size_t ThreadsOfProcess(pid_t pid) {
  size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "log-writer") ++n;
  }
  return n;
}

// The names of a process's threads, for a failure's message.
std::string ThreadNames(pid_t pid) {
  std::string names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

// Whether the condition holds within two minutes (a limit that only catches a hang).
template <class Condition>
bool HoldsWithinTwoMinutes(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A burst of requests that wait (sales held behind a write lock another program holds on the
// file) makes threads join the event loop, so that requests are still read meanwhile; once the
// burst is over they leave again, and the server goes on with the threads it had before.
TEST(FrameTest, ThreadsThatJoinedForABurstLeaveOnceItIsOver) {
  SalesShop s;
  s.NoTax();
  const Json sale =
      SalesShop::OrderBody(s.Shift(s.owner, "staff-owner"), {{s.Product("Coffee", 300), 1}},
                           Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}}));
  ASSERT_EQ(s.Post("/v1/orders", sale).status, 201);  // what a first sale starts is part of the base
  const pid_t pid = s.server().pid();
  const size_t base = ThreadsOfProcess(pid);

  constexpr int kBurst = 12;
  s.db->Exec("BEGIN IMMEDIATE");
  std::vector<std::future<int>> burst;
  for (int i = 0; i < kBurst; ++i)
    burst.push_back(std::async(std::launch::async, [&] { return s.Post("/v1/orders", sale).status; }));
  const bool joined = HoldsWithinTwoMinutes([&] { return ThreadsOfProcess(pid) >= base + kBurst / 2; });
  const size_t during = ThreadsOfProcess(pid);
  s.db->Exec("ROLLBACK");
  for (auto& f : burst) f.get();
  ASSERT_TRUE(joined) << "no threads joined: " << base << " before the burst, " << during << " during it";

  // A joined thread leaves when it next comes out of the event loop: a request or a timer it
  // happens to run. The till's client asks for /health every few seconds; so does this wait,
  // or on a loaded machine the last joined thread could sit out the whole wait unwoken.
  auto lastProbe = std::chrono::steady_clock::now();
  EXPECT_TRUE(HoldsWithinTwoMinutes([&] {
    if (std::chrono::steady_clock::now() - lastProbe >= std::chrono::seconds(1)) {
      s.server().Get("/health");
      lastProbe = std::chrono::steady_clock::now();
    }
    return ThreadsOfProcess(pid) <= base;
  }))
      << base << " threads before the burst, " << during << " during it, " << ThreadsOfProcess(pid) << " after it ("
      << ThreadNames(pid) << ")";
  EXPECT_EQ(s.Post("/v1/orders", sale).status, 201);
}

}  // namespace
}  // namespace pos::test
