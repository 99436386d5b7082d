#pragma once
// Starts the real server binary in a temporary working directory on a free
// loopback port, and speaks HTTP to it.
#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports.h"

namespace pos::test {

using Json = nlohmann::ordered_json;

// A fresh temporary folder, removed by the destructor unless KEEP_TEST_DIRS is set.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Reply {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  Json json() const;  // parsed body (throws on invalid JSON)
  std::string header(const std::string& name) const;
};

class TestServer {
 public:
  struct Options {
    std::map<std::string, std::string> env;  // extra environment
    std::optional<std::filesystem::path> workDir;  // reuse a folder (restart tests)
    bool waitHealthy = true;
    bool tls = false;  // speak HTTPS to it (certificate not verified)
    // Also wait until the start-up refresh from the cloud account has ended
    // (when the folder holds an account), so tests start from a settled shop.
    bool waitStartupSync = true;
    int port = 0;  // 0: a free one
    // When set, the server's standard output and error go to this descriptor instead of the
    // server.stdout and server.stderr files (a pipe the test never reads, for instance).
    int outputFd = -1;
    std::vector<std::string> args;  // command-line arguments after the program's name
    // The server's limit of open files (soft, hard) when set, as a desktop session gives it.
    std::optional<std::pair<uint64_t, uint64_t>> openFiles;
  };
  TestServer();
  explicit TestServer(Options o);
  ~TestServer();
  TestServer(const TestServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  // Waits for the process to end (up to timeout); returns its exit status or -1.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void Kill(int sig);  // sends a signal
  void Stop();         // SIGTERM, then SIGKILL
  bool Running();

  std::string Stdout() const;
  std::string Stderr() const;

  Reply Get(const std::string& path, const httplib::Headers& h = {}) const;
  Reply Post(const std::string& path, const std::string& body, const httplib::Headers& h = {}) const;
  Reply Put(const std::string& path, const std::string& body, const httplib::Headers& h = {}) const;
  Reply Patch(const std::string& path, const std::string& body, const httplib::Headers& h = {}) const;
  Reply Delete(const std::string& path, const httplib::Headers& h = {}) const;
  Reply Send(const std::string& method, const std::string& path, const std::string& body,
             const httplib::Headers& h) const;

  // JSON helpers with a bearer token.
  Reply GetJ(const std::string& path, const std::string& token) const;
  Reply PostJ(const std::string& path, const Json& body, const std::string& token = {}) const;
  Reply PutJ(const std::string& path, const Json& body, const std::string& token = {}) const;
  Reply PatchJ(const std::string& path, const Json& body, const std::string& token = {}) const;
  Reply DeleteJ(const std::string& path, const std::string& token) const;

  bool WaitHealthy(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  bool WaitStartupSync(std::chrono::milliseconds timeout = std::chrono::seconds(120)) const;

 private:
  void Start(const Options& o);
  void Launch(const Options& o);  // forks and runs the binary on port_
  std::optional<TempDir> ownDir_;
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool tls_ = false;
  int exitStatus_ = -1;
};

// Bearer header for a token.
httplib::Headers Bearer(const std::string& token);

// Runs ravelto-pos-setup on a server folder; returns its exit status (output in *out).
int RunSetup(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string* out = nullptr,
             const std::map<std::string, std::string>& env = {});

// The demo shop's account record shipped with the server (owner 1111, manager
// 2222, cashier 3333; account 1001).
std::filesystem::path DemoAccountFile();
Json DemoAccount();

// Signs a staff member in; returns the access token (fails the test otherwise).
std::string SignIn(const TestServer& s, const std::string& staffId, const std::string& pin);

// A server whose data folder holds the demo shop, signed in as nobody yet. Most
// tests make the products they need, so the demo's café menu is left out unless
// asked for.
enum class DemoMenu { kLeftOut, kIncluded };
struct DemoShop {
  TempDir dir;
  std::unique_ptr<TestServer> server;
  explicit DemoShop(std::map<std::string, std::string> env = {}, DemoMenu menu = DemoMenu::kLeftOut);
  const TestServer& operator*() const { return *server; }
  const TestServer* operator->() const { return server.get(); }
};

}  // namespace pos::test
