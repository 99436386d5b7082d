/*
 * Runs the real server binary as a child process in a folder of its own and talks to it over HTTP
 * or HTTPS. Start picks a port, Launch forks and executes the binary, and WaitHealthy polls until
 * that very process answers; requests then go through Send, and Stop ends the child. The process
 * id ties these together: it is positive while a child is unreaped, and Running resets it once the
 * exit status has been collected. DemoShop puts a setup run in front of this, so that the server
 * starts on a folder that already holds an account.
 */
#include "test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace pos::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("ravelto-test-" + std::to_string(rd()) + std::to_string(::getpid()));
    std::error_code ec;
    // create_directory returns false for a name that already exists, so a folder of another test
    // is never shared; the next random name is tried instead.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create temp dir");
}

TempDir::~TempDir() {
  // The variable only has to exist, whatever its value, for the folders to stay for inspection.
  if (std::getenv("KEEP_TEST_DIRS")) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Parsing throws when the body is not JSON, as with the plain error text Send returns for a failed
// connection.
Json Reply::json() const { return Json::parse(body); }

// A missing header and an empty one both give "".
std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

httplib::Headers Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options o) { Start(o); }

TestServer::~TestServer() { Stop(); }

// The folder is chosen once and kept across attempts, while the port is chosen anew for each. A
// caller's workDir is used as it is and not removed here; otherwise a TempDir owned by this object
// is made.
void TestServer::Start(const Options& o) {
  if (o.workDir) {
    dir_ = *o.workDir;
  } else {
    ownDir_.emplace();
    dir_ = ownDir_->path();
  }
  tls_ = o.tls;
  // The port is found free and released for the server to bind, so another process can take it
  // first. A server that cannot bind it ends at once, and another test's server answering there
  // is not ours: either way the start is tried again on a fresh port.
  constexpr int kAttempts = 5;
  for (int attempt = 1;; ++attempt) {
    port_ = o.port ? o.port : FreePort();
    Launch(o);
    // Without the health wait the caller gets control right after the fork, when the server may
    // not listen yet; the start-up refresh is not waited for either.
    if (!o.waitHealthy) return;
    if (WaitHealthy()) break;
    // Another attempt makes sense only when the child has ended and the port was ours to choose. A
    // fixed port would be the same next time, and a child still running but not healthy has some
    // other trouble.
    if (o.port || Running() || attempt == kAttempts)
      throw std::runtime_error("server did not become healthy; stderr:\n" + Stderr());
  }
  // A server whose output goes elsewhere says nothing this can read: it is taken as started.
  if (o.waitStartupSync && o.outputFd < 0 && !WaitStartupSync())
    throw std::runtime_error("the start-up refresh did not end; stderr:\n" + Stderr());
}

// Arguments and environment are built completely before the fork, so the child only makes system
// calls before it becomes the server. The environment is layered: the inherited one, then the
// defaults here, then the test's own entries, which win even over PORT.
void TestServer::Launch(const Options& o) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["PORT"] = std::to_string(port_);
  if (!env.count("RAVELTO_HELPER_PORT")) env["RAVELTO_HELPER_PORT"] = "0";
  // No network adverts from test servers, unless a test asks for them inside a namespace of
  // its own.
  if (!env.count("RAVELTO_LAN_ADVERTS")) env["RAVELTO_LAN_ADVERTS"] = "off";
  // Values from the developer's shell must not reach the server; a test that wants these two sets
  // them in its options.
  env.erase("CLOUD_API_URL");
  env.erase("POS_LOCAL_SECRET_KEY");
  for (const auto& [k, v] : o.env) {
    // The marker "<unset>" removes a variable, which an empty value would not do.
    if (v == "<unset>") env.erase(k);
    else env[k] = v;
  }
  std::vector<std::string> envStore;
  for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
  // The pointers refer to the strings in envStore, so that vector must be complete first: growing
  // it would move the strings. The argument list below follows the same rule.
  std::vector<char*> envp;
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string out = (dir_ / "server.stdout").string();
  std::string err = (dir_ / "server.stderr").string();
  std::string bin = RAVELTO_SERVER_BIN;
  std::vector<std::string> argStore{bin};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // If the fork fails, pid_ is -1, which WaitHealthy and Running both treat as no server.
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child leaves with _exit, so exit handlers and buffered output copied from the test
    // program do not run or appear twice. Status 127 means the folder or the binary could not be
    // used, 126 that the file limit could not be set.
    if (::chdir(dir_.c_str()) != 0) _exit(127);
    // Appending keeps the output of earlier attempts in the same folder, so a failure message
    // shows them too.
    int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(o.outputFd >= 0 ? o.outputFd : fo, 1);
    ::dup2(o.outputFd >= 0 ? o.outputFd : fe, 2);
    if (o.openFiles) {
      // The pair is the soft limit, then the hard one. It is set in the child, so the test program
      // keeps its own limits.
      rlimit limit{static_cast<rlim_t>(o.openFiles->first), static_cast<rlim_t>(o.openFiles->second)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    ::execve(bin.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

bool TestServer::WaitStartupSync(std::chrono::milliseconds timeout) const {
  // One deadline covers both waits below, so time spent on the log lines is taken from the
  // refresh.
  auto end = std::chrono::steady_clock::now() + timeout;
  // The server announces the refresh as it starts its background work, whose last line is the
  // report publisher's; the log has a writer of its own, so on a busy machine those lines come
  // after the server already answers: read before them, no refresh seemed to be running.
  while (Stderr().find("salesReportPublisher: started") == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Without this line in the log there is no refresh to wait for.
  if (Stderr().find("License detected") == std::string::npos) return true;
  while (std::chrono::steady_clock::now() < end) {
    auto r = Get("/v1/configs");
    if (r.status == 200) {
      auto sync = r.json()["data"]["sync"];
      // Both conditions are needed: before the first attempt no refresh is in flight either. A
      // missing refreshInFlight compares unequal to false, so polling goes on.
      if (sync.contains("lastAttemptAt") && sync["refreshInFlight"] == false) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Checks without blocking and also reaps: a child's status can be collected only once, so it is
// stored in exitStatus_ and pid_ is cleared. Later calls then return false at once.
bool TestServer::Running() {
  if (pid_ <= 0) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    // A death by signal is reported as shells do it: SIGKILL, number 9, gives 137.
    exitStatus_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    pid_ = -1;
    return false;
  }
  return true;
}

// Returns the stored status at once when the server has already ended, and -1 when it is still
// running at the deadline.
int TestServer::WaitExit(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (!Running()) return exitStatus_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void TestServer::Kill(int sig) {
  // The guard matters: once the child is reaped pid_ is -1, and kill with -1 would signal every
  // process the user may signal.
  if (pid_ > 0) ::kill(pid_, sig);
}

void TestServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The server gets a minute to shut down in order before it is killed; the second wait reaps it
  // so that no zombie stays behind. A repeated Stop returns at the top.
  if (WaitExit(std::chrono::seconds(60)) == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(5));
  }
}

// A file that does not exist yet reads as "", so the logs can be polled before the server has
// written anything.
static std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TestServer::Stdout() const { return ReadFile(dir_ / "server.stdout"); }
std::string TestServer::Stderr() const { return ReadFile(dir_ / "server.stderr"); }

Reply TestServer::Send(const std::string& method, const std::string& path, const std::string& body,
                       const httplib::Headers& h) const {
  // Each call makes its own client, so no connection or setting carries over from one request to
  // the next.
  std::unique_ptr<httplib::Client> cli;
  if (tls_) {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a server that closes the connection
    // (one still starting, or refusing an old protocol) must fail the call, not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    cli = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(port_));
    cli->enable_server_certificate_verification(false);
  } else {
    cli = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  // Limits that only catch a hang: a sanitized server on a loaded machine is slow.
  cli->set_connection_timeout(60, 0);
  cli->set_read_timeout(120, 0);
  const char* ct = "application/json";
  auto call = [&]() -> httplib::Result {
    if (method == "GET") return cli->Get(path, h);
    if (method == "DELETE") return body.empty() ? cli->Delete(path, h) : cli->Delete(path, h, body, ct);
    if (method == "POST") return cli->Post(path, h, body, ct);
    if (method == "PUT") return cli->Put(path, h, body, ct);
    if (method == "PATCH") return cli->Patch(path, h, body, ct);
    // An unknown method is a mistake in the test itself, so it throws instead of coming back as a
    // failed reply.
    throw std::runtime_error("unsupported method " + method);
  };
  httplib::Result r = call();
  Reply rep;
  if (!r) {
    // A request without an answer gives status -1 and the library's error text instead of
    // throwing, which lets WaitHealthy poll a server that is not up yet.
    rep.status = -1;
    rep.body = httplib::to_string(r.error());
    return rep;
  }
  rep.status = r->status;
  rep.body = r->body;
  rep.headers = r->headers;
  return rep;
}

Reply TestServer::Get(const std::string& p, const httplib::Headers& h) const { return Send("GET", p, "", h); }
Reply TestServer::Post(const std::string& p, const std::string& b, const httplib::Headers& h) const {
  return Send("POST", p, b, h);
}
Reply TestServer::Put(const std::string& p, const std::string& b, const httplib::Headers& h) const {
  return Send("PUT", p, b, h);
}
Reply TestServer::Patch(const std::string& p, const std::string& b, const httplib::Headers& h) const {
  return Send("PATCH", p, b, h);
}
Reply TestServer::Delete(const std::string& p, const httplib::Headers& h) const { return Send("DELETE", p, "", h); }

// An empty token sends no Authorization header at all, so the J methods serve requests without
// sign-in too.
static httplib::Headers Auth(const std::string& token) {
  return token.empty() ? httplib::Headers{} : Bearer(token);
}
Reply TestServer::GetJ(const std::string& p, const std::string& t) const { return Get(p, Auth(t)); }
Reply TestServer::PostJ(const std::string& p, const Json& b, const std::string& t) const {
  return Post(p, b.dump(), Auth(t));
}
Reply TestServer::PutJ(const std::string& p, const Json& b, const std::string& t) const {
  return Put(p, b.dump(), Auth(t));
}
Reply TestServer::PatchJ(const std::string& p, const Json& b, const std::string& t) const {
  return Patch(p, b.dump(), Auth(t));
}
Reply TestServer::DeleteJ(const std::string& p, const std::string& t) const { return Delete(p, Auth(t)); }

int RunSetup(const std::filesystem::path& dir, const std::vector<std::string>& args, std::string* out,
             const std::map<std::string, std::string>& env) {
  std::string cmd;
  for (const auto& [k, v] : env) cmd += k + "='" + v + "' ";
  cmd += std::string("'") + RAVELTO_SETUP_BIN + "' --dir '" + dir.string() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  // popen captures only standard output, so error output is merged into it for the caller's text.
  cmd += " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string text;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) text += buf;
  int rc = p ? ::pclose(p) : -1;
  if (out) *out = text;
  // pclose gives a wait status, not an exit code. If the shell could not be started or was ended
  // by a signal, the result is -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::filesystem::path DemoAccountFile() {
  return std::filesystem::path(RAVELTO_SOURCE_DIR) / "server" / "demo" / "demo-account.json";
}

Json DemoAccount() {
  std::ifstream in(DemoAccountFile());
  std::stringstream ss;
  ss << in.rdbuf();
  return Json::parse(ss.str());
}

std::string SignIn(const TestServer& s, const std::string& staffId, const std::string& pin) {
  auto r = s.PostJ("/v1/auth/login", {{"staffId", staffId}, {"pin", pin}});
  // Throwing here keeps a test from going on with an empty token and failing later for a less
  // clear reason.
  if (r.status != 200) throw std::runtime_error("sign-in of " + staffId + " failed: " + r.body);
  return r.json()["data"]["accessToken"].get<std::string>();
}

// Setup has to finish before the server starts, since both work on the same folder. The env
// entries go to the server only, not to the setup run.
DemoShop::DemoShop(std::map<std::string, std::string> env, DemoMenu menu) {
  std::string out;
  std::filesystem::path record = DemoAccountFile();
  if (menu == DemoMenu::kLeftOut) {
    Json account = DemoAccount();
    account.erase("catalog");
    record = dir.path() / "demo-account-without-menu.json";
    // The temporary stream closes at the end of this statement, so the copy is complete on disk
    // before setup reads it.
    std::ofstream(record) << account.dump();
  }
  if (RunSetup(dir.path(), {"--import", record.string()}, &out) != 0)
    throw std::runtime_error("setup failed: " + out);
  TestServer::Options o;
  o.env = std::move(env);
  o.workDir = dir.path();
  server = std::make_unique<TestServer>(o);
}

bool TestServer::WaitHealthy(std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Healthy means this process answers: a server that lost its port ends, while another one
    // answers there.
    if (pid_ <= 0) return false;
    // The answer alone could come from a stranger on the port, and listening alone does not show
    // that requests are served, so both are required.
    auto r = Get("/health");
    if (r.status == 200 && ListensOn(pid_, port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace pos::test
