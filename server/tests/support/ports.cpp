#include "ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::test {

namespace {

constexpr const char* kLeaseFolder = "/tmp/ravelto-test-ports";

int BindablePort(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int EphemeralRangeStart() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  in >> low;
  return low;
}

// The socket inodes listening on a local port, from the kernel's tables of the process's own
// network namespace (a test may start its server inside one of its own).
std::vector<std::string> ListeningInodes(pid_t pid, int port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/net/tcp", "/net/tcp6"}) {
    std::ifstream in("/proc/" + std::to_string(pid) + table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back(inode);
    }
  }
  return inodes;
}

}  // namespace

bool LeasePort(int port) {
  static const bool folderReady = [] {
    ::mkdir(kLeaseFolder, 0777);
    ::chmod(kLeaseFolder, 01777);  // a folder every user's test runs can share, as /tmp is
    return true;
  }();
  (void)folderReady;
  const std::string path = std::string(kLeaseFolder) + "/" + std::to_string(port);
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // nowhere to keep leases: the probe alone has to do
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open, and the lease held, until the process ends
}

bool ListensOn(pid_t pid, int port) {
  const auto inodes = ListeningInodes(pid, port);
  if (inodes.empty()) return false;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
    for (const auto& inode : inodes)
      if (target == "socket:[" + inode + "]") return true;
  }
  return false;
}

int FreePort() {
  // A port below the kernel's ephemeral range: the kernel never hands one of those to an
  // outgoing connection or to a bind to port 0 elsewhere on the machine, so it stays free for
  // the server a test starts next; the lease keeps other test programs off it.
  static const int ephemeralLow = EphemeralRangeStart();
  constexpr int kLowest = 10000;
  if (ephemeralLow > kLowest + 1000) {
    thread_local std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> range(kLowest, ephemeralLow - 1);
    for (int attempt = 0; attempt < 200; ++attempt)
      if (int port = BindablePort(range(pick)); port && LeasePort(port)) return port;
  }
  for (int attempt = 0; attempt < 200; ++attempt)
    if (int port = BindablePort(0); port && LeasePort(port)) return port;
  throw std::runtime_error("bind failed");
}

}  // namespace pos::test
