/*
 * Runs the server under test as a child process in a temporary folder of its own, and measures it
 * with wrk. The constructor creates the folder, lets the caller fill it and calls Start, which
 * repeats Launch until a server answers. Settings in env_ are read at launch, so SetEnv has no
 * effect on a running server. Stop keeps the folder and the destructor deletes it. WaitUntilIdle
 * reads /proc and so needs Linux.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

#include "ports.h"

namespace pos::bench {

const char* ServerBinary() {
  const char* other = std::getenv("RAVELTO_BENCH_SERVER_BIN");
  return other && *other ? other : RAVELTO_SERVER_BIN;
}

bool ShortRun() {
  const char* v = std::getenv("RAVELTO_BENCH_SHORT");
  return v && std::string(v) == "1";
}

ServerProcess::ServerProcess(std::map<std::string, std::string> env,
                             const std::function<void(const std::filesystem::path&)>& prepare)
    : env_(std::move(env)) {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() / ("ravelto-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  // Runs before the start because the server has this folder as its working directory and should
  // find the files there.
  if (prepare) prepare(dir_);
  Start();
}

void ServerProcess::Start() {
  // The port is found free and released for the server to bind, so another process on the
  // machine can take it first: a server that cannot bind it ends, and another one answering
  // there is not this one. Either way the start is tried again on a fresh port.
  constexpr int kAttempts = 5;
  // Ends by returning or throwing. A false from Launch is tried again; the exception it throws on
  // a time-out is passed on.
  for (int attempt = 1;; ++attempt) {
    if (Launch()) return;
    if (attempt == kAttempts)
      throw std::runtime_error("server exited while starting, " + std::to_string(kAttempts) +
                               " times (see server.stderr in its folder)");
  }
}

void ServerProcess::SetEnv(const std::string& name, const std::string& value) {
  if (value.empty()) env_.erase(name);
  else env_[name] = value;
}

// Returns true once this child answers on its port and false if it ended first.
bool ServerProcess::Launch() {
  port_ = test::FreePort();
  env_["PORT"] = std::to_string(port_);
  env_["RAVELTO_HELPER_PORT"] = "0";
  env_["RAVELTO_LAN_ADVERTS"] = "off";
  pid_ = ::fork();
  if (pid_ == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent, which must not run
    // or be flushed twice.
    if (::chdir(dir_.c_str()) != 0) _exit(127);
    int devnull = ::open("/dev/null", O_WRONLY);
    // Relative, so it lands in dir_ after the chdir. Appending keeps the output of earlier
    // attempts.
    int err = ::open("server.stderr", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(devnull, 1);
    ::dup2(err, 2);
    // Laid over the environment inherited from the bench; on a clash these values win.
    for (const auto& [k, v] : env_) setenv(k.c_str(), v.c_str(), 1);
    const char* bin = ServerBinary();
    execl(bin, bin, nullptr);
    // Reached when execl fails. The parent then sees a child that has ended, and Launch returns
    // false.
    _exit(127);
  }
  // A large file may first gain the indexes of a newer version: minutes, not seconds.
  httplib::Client cli = LocalClient(port_);
  // 400 waits of 25 ms make 10 seconds, and 5600 of 100 ms another 560, so about nine and a half
  // minutes plus the requests.
  for (int i = 0; i < 6000; ++i) {
    auto r = cli.Get("/health");
    // A 200 could come from another server on this port, so the listener must also be this child.
    if (r && r->status == 200 && test::ListensOn(pid_, port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped and its number may be reused, so Stop and the destructor must not
      // signal it.
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(i < 400 ? 25 : 100));
  }
  throw std::runtime_error("server did not start");
}

// Returns the seconds waited: until two half-second samples in a row are quiet, or 30 minutes at
// most.
double ServerProcess::WaitUntilIdle() {
  auto cpu = [this] {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from after the last one. The next field is the third, hence i starts at 3.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) user = std::atoll(field.c_str());
      if (i == 15) system = std::atoll(field.c_str());
    }
    return user + system;  // clock ticks
  };
  const auto started = std::chrono::steady_clock::now();
  const long ticks = ::sysconf(_SC_CLK_TCK);
  long long before = cpu();
  int quiet = 0;
  while (quiet < 2 && std::chrono::steady_clock::now() - started < std::chrono::minutes(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long now = cpu();
    // With 100 ticks a second, one tick in the half second gives 50 < 100 and is quiet; two give
    // 100 and start the count again.
    quiet = (now - before) * 50 < ticks ? quiet + 1 : 0;  // under 4 % of a processor
    before = now;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void ServerProcess::Stop() {
  // Also keeps -1 away from kill, which would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Allows 10 seconds for an orderly end before SIGKILL.
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ImportDemoShop(const std::filesystem::path& dir) {
  const std::string account = std::string(RAVELTO_SOURCE_DIR) + "/server/demo/demo-account.json";
  const std::string cmd = std::string("'") + RAVELTO_SETUP_BIN + "' --dir '" + dir.string() + "' --import '" + account +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("setup of the demo shop failed");
}

LoadResult RunWrk(const std::string& url, int threads, int connections, int seconds) {
  std::string cmd = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                    std::to_string(seconds) + "s " + url + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run wrk");
  LoadResult r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), p)) r.raw += buf.data();
  ::pclose(p);
  std::smatch m;
  // Without this line in wrk's output the rate keeps its initial value, and raw, which includes
  // stderr, shows why.
  if (std::regex_search(r.raw, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.requestsPerSecond = std::stod(m[1]);
  return r;
}

}  // namespace pos::bench
