#pragma once
// Shared pieces of the benchmarks: a server process in a scratch folder and a
// load generator run against a URL.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace pos::bench {

int FreePort();

// The server binary in a scratch folder, stdout discarded.
class ServerProcess {
 public:
  explicit ServerProcess(std::map<std::string, std::string> env = {});
  ~ServerProcess();
  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct LoadResult {
  double requestsPerSecond = 0;
  std::string raw;
};

// Runs Debian's wrk (threads, connections, seconds) against url.
LoadResult RunWrk(const std::string& url, int threads, int connections, int seconds);

}  // namespace pos::bench
