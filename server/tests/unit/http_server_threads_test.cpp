// The listener's threads: handlers run on the thread that read their request, so handlers
// that block must never leave the listener without a thread to read the next request, and
// the threads that join for them stay within the cap.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/http/server.h"

namespace pos::api::http {
namespace {

using namespace std::chrono_literals;

// A listener whose "/block" handler waits until released; every other path answers at once.
struct BlockingServer {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> entered{0};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::unique_ptr<HttpServer> server;
  std::thread serving;
  int port = 0;

  explicit BlockingServer(ServerOptions options) {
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
    Release();
    server->Stop();
    serving.join();
  }
  void Release() {
    std::lock_guard l(mu);
    released = true;
    cv.notify_all();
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
  ServerOptions options;
  options.networkThreads = 1;
  options.minWorkers = 0;
  options.maxWorkers = 64;
  BlockingServer s(options);
  constexpr int kBlocked = 40;
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < kBlocked; ++i)
    clients.emplace_back([&] {
      if (s.Get("/block", 30s) == 200) ++answered;
    });
  ASSERT_TRUE(s.WaitEntered(kBlocked, 10s)) << s.entered.load();
  // Every thread so far sits in a handler, yet a new request is read and answered.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Get("/fast", 2s), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  s.Release();
  for (auto& c : clients) c.join();
  EXPECT_EQ(answered.load(), kBlocked);
  EXPECT_EQ(s.Get("/fast"), 200);
}

TEST(HttpServerThreadsTest, HandlersRunAtMostOnTheNetworkThreadsAndTheWorkerCap) {
  ServerOptions options;
  options.networkThreads = 1;
  options.minWorkers = 0;
  options.maxWorkers = 3;
  BlockingServer s(options);
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&] {
      if (s.Get("/block", 30s) == 200) ++answered;
    });
  ASSERT_TRUE(s.WaitEntered(4, 10s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(s.inside.load(), 4);  // one network thread and three that joined
  // Released, the waiting requests are read and answered in turn.
  s.Release();
  for (auto& c : clients) c.join();
  EXPECT_EQ(answered.load(), 8);
  EXPECT_EQ(s.mostInside.load(), 4);
}

}  // namespace
}  // namespace pos::api::http
