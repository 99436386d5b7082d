#pragma once
// Shared pieces of the benchmarks: a server process in a scratch folder and a
// load generator run against a URL.
#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace pos::bench {

// Whether the benchmark runs its short form (RAVELTO_BENCH_SHORT=1): the test run's check
// that it still runs to its figures, on a catalogue and history too small to measure anything.
bool ShortRun();

// A client of the server on this machine. It waits up to two minutes for an answer, a limit
// that only catches a hang: on a loaded machine a sign-in right after a start, beside the
// start's own work, can take longer than the library's five seconds.
inline httplib::Client LocalClient(int port) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(120, 0);
  cli.set_write_timeout(120, 0);
  return cli;
}

// The server binary the benchmarks run: the one built with them, or the one named by
// RAVELTO_BENCH_SERVER_BIN (another version's, to compare the two on the same generated data).
const char* ServerBinary();

// The server binary in a scratch folder, stdout discarded. prepare runs on the folder before
// the first start (for instance to activate it with the setup tool).
class ServerProcess {
 public:
  explicit ServerProcess(std::map<std::string, std::string> env = {},
                         const std::function<void(const std::filesystem::path&)>& prepare = {});
  ~ServerProcess();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& dir() const { return dir_; }
  // Stops the server cleanly (SIGTERM, then waits), leaving its folder in place.
  void Stop();
  // Starts it again on the same folder, on a new port; waits until it answers /health.
  void Start();
  // One variable of the environment the next Start gives the server ("" removes it).
  void SetEnv(const std::string& name, const std::string& value);
  // Waits until the server has used almost no processor time for a second (after a start it
  // checks its file's integrity beside the serving: a large file keeps it busy for minutes,
  // which a measurement would count as its own). Returns the seconds waited.
  double WaitUntilIdle();

 private:
  // One start on a fresh port: false when the server ended before answering there.
  bool Launch();
  std::map<std::string, std::string> env_;
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Activates a scratch server folder with the demo shop's account record (setup tool).
void ImportDemoShop(const std::filesystem::path& dir);

struct LoadResult {
  double requestsPerSecond = 0;
  std::string raw;
};

// Runs Debian's wrk (threads, connections, seconds) against url.
LoadResult RunWrk(const std::string& url, int threads, int connections, int seconds);

}  // namespace pos::bench
