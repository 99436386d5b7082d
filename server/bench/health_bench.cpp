// Throughput of GET /health through our HTTP frame against bare servers
// answering the same JSON, in one run, with keep-alive on loopback: a bare
// Boost.Beast server (the library under our frame, answering on its network
// thread) and, for reference, a bare cpp-httplib server tuned the way the
// server used to be.
// Goal: the frame keeps at least 80% of the bare Beast server's throughput, on a fresh server
// and after a burst of slow requests (sales held behind a write lock on the file) has made
// threads join its event loop: those threads leave once the burst is over, and the server is
// measured again once its threads are back to their count before the burst (waited for 20 s at
// most; a server that keeps them is measured with them).
// Run it pinned, so that every server gets the same cores: `taskset -c 4-7 bench_health 10`
// (the argument is the number of one-second turns each server gets).
#include <httplib.h>

// Asio's awaitable uses std::exchange without including <utility> itself.
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_support.h"

using namespace pos::bench;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

const std::string kBody =
    R"({"success":true,"data":{"status":"ok","service":"ravelto-pos","discoveryVersion":1,"licenseId":null,)"
    R"("serverVersion":"pos-bench","schemaVersion":44,"database":"connected"}})";

// The smallest keep-alive Beast server: read, answer, read again.
class BareSession : public std::enable_shared_from_this<BareSession> {
 public:
  explicit BareSession(tcp::socket s) : stream_(std::move(s)) {}
  void Read() {
    req_ = {};
    bhttp::async_read(stream_, buffer_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->res_ = {};
      self->res_.result(bhttp::status::ok);
      self->res_.version(11);
      self->res_.set(bhttp::field::content_type, "application/json");
      self->res_.body() = kBody;
      self->res_.keep_alive(self->req_.keep_alive());
      self->res_.prepare_payload();
      bhttp::async_write(self->stream_, self->res_, [self](beast::error_code ec, size_t) {
        if (!ec) self->Read();
      });
    });
  }

 private:
  tcp::socket stream_;
  beast::flat_buffer buffer_;
  bhttp::request<bhttp::string_body> req_;
  bhttp::response<bhttp::string_body> res_;
};

struct BareBeast {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc, {asio::ip::make_address("127.0.0.1"), 0}};
  std::vector<std::thread> threads;
  void Accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket s) {
      if (ec) return;
      s.set_option(tcp::no_delay(true));
      std::make_shared<BareSession>(std::move(s))->Read();
      Accept();
    });
  }
  int Start() {
    Accept();
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { ioc.run(); });
    return acceptor.local_endpoint().port();
  }
  ~BareBeast() {
    ioc.stop();
    for (auto& t : threads) t.join();
  }
};

size_t ThreadsOf(pid_t pid) {
  size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  return n;
}

// Sixteen sales at once while another connection holds the file's write lock: every thread of
// the server sits in a handler, and threads join until each waiting sale has one. The lock is
// let go once they have joined; the sales then go through.
struct Burst {
  size_t before = 0, during = 0;
};
Burst SlowBurst(const ServerProcess& server) {
  using Json = nlohmann::json;
  httplib::Client cli = LocalClient(server.port());
  auto signIn = cli.Post("/v1/auth/login", Json{{"staffId", "staff-owner"}, {"pin", "1111"}}.dump(), "application/json");
  if (!signIn || signIn->status != 200) throw std::runtime_error("sign-in failed");
  const httplib::Headers auth{{"Authorization", "Bearer " + Json::parse(signIn->body)["data"]["accessToken"].get<std::string>()}};
  auto post = [&](const std::string& path, const Json& body) {
    httplib::Client c = LocalClient(server.port());
    c.set_read_timeout(std::chrono::seconds(60));
    auto r = c.Post(path, auth, body.dump(), "application/json");
    if (!r || r->status >= 300) throw std::runtime_error(path + " failed: " + (r ? r->body : httplib::to_string(r.error())));
    return Json::parse(r->body)["data"];
  };
  const std::string product = post("/v1/products", {{"name", "Burst coffee"}, {"price", 300}, {"basePrice", 300}})["id"];
  const std::string shift = post("/v1/shifts/open", {{"staffId", "staff-owner"}, {"openingCash", 0}})["id"];
  const Json sale{{"orderType", "in_shop"},
                  {"orderChannel", "pos"},
                  {"orderContext", "counter"},
                  {"shiftId", shift},
                  {"items", Json::array({{{"productId", product}, {"quantity", 1}}})},
                  {"payments", Json::array({{{"paymentMethod", "cash"}, {"settleRemaining", true}}})}};
  post("/v1/orders", sale);
  Burst b;
  b.before = ThreadsOf(server.pid());
  sqlite3* lock = nullptr;
  sqlite3_open((server.dir() / "data" / "pos.db").c_str(), &lock);
  sqlite3_busy_timeout(lock, 5000);
  if (sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error("the write lock could not be taken");
  constexpr int kSales = 16;
  std::atomic<int> failed{0};
  std::vector<std::thread> sales;
  for (int i = 0; i < kSales; ++i)
    sales.emplace_back([&] {
      try {
        post("/v1/orders", sale);
      } catch (const std::exception&) {
        ++failed;
      }
    });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (ThreadsOf(server.pid()) < b.before + kSales - 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  b.during = ThreadsOf(server.pid());
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(lock);
  for (auto& t : sales) t.join();
  if (failed > 0) std::printf("(%d of the burst's sales failed)\n", failed.load());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

  BareBeast beastServer;
  int beastPort = beastServer.Start();

  httplib::Server bare;
  bare.new_task_queue = [] { return new httplib::ThreadPool(64); };
  bare.set_tcp_nodelay(true);
  bare.set_keep_alive_max_count(100000);
  bare.set_keep_alive_timeout(30);
  bare.Get("/health", [&](const httplib::Request&, httplib::Response& res) { res.set_content(kBody, "application/json"); });
  // Bound here and held: a port found free and bound later can be taken by then.
  const int barePort = bare.bind_to_any_port("127.0.0.1");
  if (barePort <= 0) {
    std::fprintf(stderr, "the bare cpp-httplib server could not bind a port\n");
    return 1;
  }
  std::thread t([&] { bare.listen_after_bind(); });
  struct StopBare {
    httplib::Server& server;
    std::thread& thread;
    ~StopBare() {
      server.stop();
      thread.join();
    }
  } stopBare{bare, t};

  ServerProcess ours({}, ImportDemoShop);
  auto url = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/health"; };
  std::printf("warming up...\n");
  for (int port : {beastPort, barePort, ours.port()}) RunWrk(url(port), 2, 8, 1);

  // One-second turns, taken in rotation, so that the load of whatever else runs on the
  // machine falls on the three servers alike.
  auto measure = [&](LoadResult& b, LoadResult& h, LoadResult& o) {
    for (int turn = 0; turn < seconds; ++turn) {
      for (auto [port, sum] : {std::pair{beastPort, &b}, std::pair{barePort, &h}, std::pair{ours.port(), &o}}) {
        auto r = RunWrk(url(port), 2, 8, 1);
        if (r.requestsPerSecond <= 0) {
          std::fprintf(stderr, "load generator failed against %s:\n%s\n", url(port).c_str(), r.raw.c_str());
          return false;
        }
        sum->requestsPerSecond += r.requestsPerSecond / seconds;
      }
    }
    return true;
  };
  LoadResult b, h, o;
  if (!measure(b, h, o)) return 1;
  std::printf("bare Boost.Beast /health  : %10.0f requests/s\n", b.requestsPerSecond);
  std::printf("bare cpp-httplib /health  : %10.0f requests/s\n", h.requestsPerSecond);
  std::printf("ravelto-pos-server /health: %10.0f requests/s\n", o.requestsPerSecond);
  std::printf("ratio (ours / bare Beast) : %10.2f  (goal >= 0.80)\n", o.requestsPerSecond / b.requestsPerSecond);
  std::printf("ratio (ours / cpp-httplib): %10.2f\n", o.requestsPerSecond / h.requestsPerSecond);
  std::fflush(stdout);

  try {
    const Burst burst = SlowBurst(ours);
    const auto waitStart = std::chrono::steady_clock::now();
    while (ThreadsOf(ours.pid()) > burst.before &&
           std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
    std::printf("\nafter a burst of 16 slow sales: threads %zu before, %zu during, %zu %.1f s after it\n", burst.before,
                burst.during, ThreadsOf(ours.pid()), waited);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the burst failed: %s\n", e.what());
    return 1;
  }
  LoadResult b2, h2, o2;
  if (!measure(b2, h2, o2)) return 1;
  std::printf("ravelto-pos-server /health: %10.0f requests/s after the burst (bare Beast %.0f), threads %zu\n",
              o2.requestsPerSecond, b2.requestsPerSecond, ThreadsOf(ours.pid()));
  std::printf("ratio after the burst     : %10.2f  (goal >= 0.80)\n", o2.requestsPerSecond / b2.requestsPerSecond);
  return 0;
}
