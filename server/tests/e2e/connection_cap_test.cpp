// The API's connections under a desktop session's limit of open files (1,024): a crowd of idle
// connections (a device that opens and forgets them, or someone who means harm) never keeps the
// till's health checks and sales waiting. The server raises its soft limit to the hard one, caps
// its connections below it and, at the cap, closes the connection that has waited longest for a
// request. Every wait here is for a condition, with a limit that only catches a hang.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sales_fixtures.h"

namespace pos::test {
namespace {

// The demo shop's folder and a server on it with the given limit of open files.
struct LimitedShop {
  TempDir dir;
  std::unique_ptr<TestServer> server;
  LimitedShop(uint64_t soft, uint64_t hard) {
    Json account = DemoAccount();
    account.erase("catalog");
    const auto record = dir.path() / "demo-account.json";
    std::ofstream(record) << account.dump();
    std::string out;
    if (RunSetup(dir.path(), {"--import", record.string()}, &out) != 0) throw std::runtime_error(out);
    TestServer::Options o;
    o.workDir = dir.path();
    o.openFiles = std::make_pair(soft, hard);
    // No idle connection of the test ends by its own deadline while the test looks at them.
    o.env = {{"RAVELTO_TEST_READ_TIMEOUT_SECONDS", "3600"}};
    server = std::make_unique<TestServer>(o);
  }
};

// A request on a client of its own that waits as long as it takes (two minutes only catch a hang).
Reply Patient(const TestServer& s, const std::string& method, const std::string& path, const Json& body,
              const std::string& token) {
  httplib::Client cli("127.0.0.1", s.port());
  cli.set_connection_timeout(120, 0);
  cli.set_read_timeout(120, 0);
  cli.set_write_timeout(120, 0);
  httplib::Headers h;
  if (!token.empty()) h = Bearer(token);
  auto r = method == "GET" ? cli.Get(path, h) : cli.Post(path, h, body.dump(), "application/json");
  Reply reply;
  if (!r) {
    reply.status = -1;
    reply.body = httplib::to_string(r.error());
    return reply;
  }
  reply.status = r->status;
  reply.body = r->body;
  return reply;
}

// An idle connection: connected, nothing sent.
int IdleConnection(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server has closed the connection (the end of its stream has arrived).
bool ClosedByServer(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

// The soft and hard limits of open files of a process, from /proc.
std::pair<std::string, std::string> OpenFileLimits(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream f(line.substr(14));
    std::string soft, hard;
    f >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

// The test itself holds more than a thousand connections.
bool RaiseOwnLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(ConnectionCapTest, TheSoftLimitOfOpenFilesIsRaisedToTheHardOne) {
  LimitedShop shop(1024, 4096);
  EXPECT_EQ(OpenFileLimits(shop.server->pid()), std::make_pair(std::string("4096"), std::string("4096")));
  EXPECT_NE(shop.server->Stderr().find("Open files: up to 4096; API connections: up to "), std::string::npos)
      << shop.server->Stderr();
}

// 1,100 idle connections against a server held to 1,024 open files: the health check and a sale
// are answered while the idle connections stay open, but for the longest-waiting ones, which
// were closed to make room; the newest are all still open.
TEST(ConnectionCapTest, IdleConnectionsNeverStallTheTill) {
  constexpr int kIdle = 1100, kNewest = 300;
  if (!RaiseOwnLimit(kIdle + 200)) GTEST_SKIP() << "the test needs more than 1,300 open files";
  LimitedShop shop(1024, 1024);
  const TestServer& server = *shop.server;
  const std::string owner = SignIn(server, "staff-owner", "1111");
  auto product = server.PostJ("/v1/products", {{"name", "Tea"}, {"price", 200}, {"basePrice", 200}}, owner);
  ASSERT_EQ(product.status, 201) << product.body;
  auto shift = server.PostJ("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}}, owner);
  ASSERT_EQ(shift.status, 201) << shift.body;
  const Json sale = SalesShop::OrderBody(shift.json()["data"]["id"], {{product.json()["data"]["id"], 1}});

  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    const int fd = IdleConnection(server.port());
    ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
    idle.push_back(fd);
  }

  auto health = Patient(server, "GET", "/health", {}, "");
  EXPECT_EQ(health.status, 200) << health.body;
  auto sold = Patient(server, "POST", "/v1/orders", sale, owner);
  EXPECT_EQ(sold.status, 201) << sold.body;

  // The first connection, which has waited longest, was closed to make room.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!ClosedByServer(idle.front()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ClosedByServer(idle.front()));
  int newestClosed = 0, closed = 0;
  for (int i = 0; i < kIdle; ++i) {
    if (!ClosedByServer(idle[i])) continue;
    ++closed;
    if (i >= kIdle - kNewest) ++newestClosed;
  }
  EXPECT_EQ(newestClosed, 0);
  EXPECT_LT(closed, kIdle - kNewest);
  for (int fd : idle) ::close(fd);

  EXPECT_EQ(Patient(server, "GET", "/health", {}, "").status, 200);
  EXPECT_EQ(Patient(server, "POST", "/v1/orders", sale, owner).status, 201);
  EXPECT_EQ(server.Stderr().find("internal error"), std::string::npos) << server.Stderr();
}

}  // namespace
}  // namespace pos::test
