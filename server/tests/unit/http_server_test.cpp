// The listener in-process. Its threads: handlers run on the thread that read their request,
// so handlers that block must never leave the listener without a thread to read the next
// request, and the threads that join for them stay within the cap. Its deadlines: a request
// that does not arrive in time ends its connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "api/http/server.h"

namespace pos::api::http {
namespace {

using namespace std::chrono_literals;

// A listener whose "/block" handler waits until released; every other path answers at once.
// One network thread, no threads kept beyond it, up to maxWorkers joining.
struct BlockingServer {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> entered{0};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  std::unique_ptr<HttpServer> server;
  std::thread serving;
  int port = 0;

  explicit BlockingServer(size_t maxWorkers, std::chrono::milliseconds readTimeout = 30s,
                          std::chrono::milliseconds joinedIdleExit = 5s) {
    ServerOptions options;
    options.networkThreads = 1;
    options.minWorkers = 0;
    options.maxWorkers = maxWorkers;
    options.readTimeout = readTimeout;
    options.joinedIdleExit = joinedIdleExit;
    server = std::make_unique<HttpServer>(
        [this](const httplib::Request& req, httplib::Response& res) {
          if (req.path == "/block") {
            int now = ++inside;
            for (int most = mostInside.load(); now > most && !mostInside.compare_exchange_weak(most, now);) {
            }
            ++entered;
            std::unique_lock l(mu);
            cv.wait(l, [&] { return released; });
            --inside;
          }
          res.set_content("ok", "text/plain");
        },
        options);
    port = server->Bind("127.0.0.1", 0);
    serving = std::thread([this] { server->Serve(); });
  }
  ~BlockingServer() {
    AnsweredAfterRelease();
    server->Stop();
    serving.join();
  }
  // n clients each asking for "/block".
  void SendBlocked(int n) {
    for (int i = 0; i < n; ++i)
      clients.emplace_back([this] {
        if (Get("/block", 30s) == 200) ++answered;
      });
  }
  int AnsweredAfterRelease() {
    {
      std::lock_guard l(mu);
      released = true;
      cv.notify_all();
    }
    for (auto& c : clients) c.join();
    clients.clear();
    return answered.load();
  }
  bool WaitEntered(int n, std::chrono::milliseconds timeout) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (entered.load() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return entered.load() >= n;
  }
  int Get(const std::string& path, std::chrono::seconds timeout = 10s) const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(timeout);
    auto r = client.Get(path);
    return r ? r->status : -1;
  }
};

TEST(HttpServerThreadsTest, BlockedHandlersNeverStopTheNextRequest) {
  BlockingServer s(64);
  constexpr int kBlocked = 40;
  s.SendBlocked(kBlocked);
  ASSERT_TRUE(s.WaitEntered(kBlocked, 120s)) << s.entered.load();
  // Every thread so far sits in a handler, yet a new request is read and answered: the
  // blocked handlers are released only below, so an answer here cannot have waited for them.
  EXPECT_EQ(s.Get("/fast", 60s), 200);
  EXPECT_EQ(s.AnsweredAfterRelease(), kBlocked);
  EXPECT_EQ(s.Get("/fast"), 200);
}

TEST(HttpServerThreadsTest, HandlersRunAtMostOnTheNetworkThreadsAndTheWorkerCap) {
  BlockingServer s(3);
  s.SendBlocked(8);
  ASSERT_TRUE(s.WaitEntered(4, 120s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(s.inside.load(), 4);  // one network thread and three that joined
  // Released, the waiting requests are read and answered in turn.
  EXPECT_EQ(s.AnsweredAfterRelease(), 8);
  EXPECT_EQ(s.mostInside.load(), 4);
}

size_t ThreadsOfThisProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Handlers that block long past the time after which joined threads leave: the threads are no
// longer all busy (one stays outside the handlers to read), yet none of them leaves while all
// the others are inside handlers, so requests are still read and answered all along. Once the
// handlers are let go, every thread that joined leaves.
TEST(HttpServerThreadsTest, JoinedThreadsLeaveOnlyWhenNoLongerNeeded) {
  const size_t before = ThreadsOfThisProcess();
  BlockingServer s(64, 30s, 20ms);
  ASSERT_EQ(s.Get("/fast"), 200);  // the server runs all its own threads once it answers
  const size_t serving = ThreadsOfThisProcess();
  constexpr int kBlocked = 8;
  s.SendBlocked(kBlocked);
  ASSERT_TRUE(s.WaitEntered(kBlocked, 120s)) << s.entered.load();
  // Requests for as long as many leave intervals past the idle time; each is answered (the
  // limit on the answer only catches a server left with no thread to read it).
  for (const auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;)
    ASSERT_EQ(s.Get("/fast", 60s), 200);
  EXPECT_EQ(s.AnsweredAfterRelease(), kBlocked);
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (ThreadsOfThisProcess() > serving && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  // At most as many as served the first request: that count may also hold a thread that was
  // only passing (a joined one not yet gone), so fewer is as good.
  EXPECT_LE(ThreadsOfThisProcess(), serving) << before << " threads before the server, " << serving << " serving";
  EXPECT_EQ(s.Get("/fast"), 200);
}

// A raw connection to the listener; Closed() waits until the server has ended it.
struct RawClient {
  int fd = -1;
  explicit RawClient(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "connect";
  }
  ~RawClient() { ::close(fd); }
  void Send(const std::string& bytes) const { (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Reads what comes until the server closes the connection or the timeout passes.
  bool Closed(std::chrono::milliseconds timeout, std::string* received = nullptr) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
      if (received) received->append(buf, static_cast<size_t>(n));
    }
    return false;
  }
};

// The read deadline covers a whole request from the previous answer (or the connection's
// start): an idle connection, a kept-alive one after its answer, and one that trickles its
// headers byte by byte are all ended once it passes.
TEST(HttpServerDeadlineTest, ConnectionsEndWhenTheirRequestIsLate) {
  BlockingServer s(4, 300ms);
  RawClient idle(s.port), kept(s.port), trickling(s.port);
  kept.Send("GET /fast HTTP/1.1\r\nHost: x\r\n\r\n");
  std::atomic<bool> trickleSent{false};
  std::thread trickle([&] {
    // Over 2 s in all, each byte well within the deadline of the one before.
    for (char c : std::string("GET /fast HTTP/1.1\r\nHost: x\r\nX-Slow: abcdefghijklmnopqrstuvwxyz")) {
      trickling.Send(std::string(1, c));
      std::this_thread::sleep_for(50ms);
    }
    trickleSent = true;
  });
  std::string keptAnswer;
  EXPECT_TRUE(kept.Closed(3s, &keptAnswer));
  EXPECT_NE(keptAnswer.find("200 OK"), std::string::npos) << keptAnswer;
  EXPECT_TRUE(idle.Closed(3s));
  EXPECT_TRUE(trickling.Closed(3s));
  EXPECT_FALSE(trickleSent.load());  // ended while its headers were still coming
  trickle.join();
  // A request in time is still answered.
  EXPECT_EQ(s.Get("/fast"), 200);
}

}  // namespace
}  // namespace pos::api::http
