// Throughput of GET /health through our HTTP frame against bare servers
// answering the same JSON, in one run, with keep-alive on loopback: a bare
// Boost.Beast server (the library under our frame, answering on its network
// thread) and, for reference, a bare cpp-httplib server tuned the way the
// server used to be.
// Goal: the frame keeps at least 80% of the bare Beast server's throughput.
// Run it pinned, so that every server gets the same cores: `taskset -c 4-7 bench_health 10`
// (the argument is the number of one-second turns each server gets).
#include <httplib.h>

// Asio's awaitable uses std::exchange without including <utility> itself.
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <memory>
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

  ServerProcess ours;
  auto url = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/health"; };
  std::printf("warming up...\n");
  for (int port : {beastPort, barePort, ours.port()}) RunWrk(url(port), 2, 8, 1);

  // One-second turns, taken in rotation, so that the load of whatever else runs on the
  // machine falls on the three servers alike.
  LoadResult b, h, o;
  for (int turn = 0; turn < seconds; ++turn) {
    for (auto [port, sum] : {std::pair{beastPort, &b}, std::pair{barePort, &h}, std::pair{ours.port(), &o}}) {
      auto r = RunWrk(url(port), 2, 8, 1);
      if (r.requestsPerSecond <= 0) {
        std::fprintf(stderr, "load generator failed against %s:\n%s\n", url(port).c_str(), r.raw.c_str());
        return 1;
      }
      sum->requestsPerSecond += r.requestsPerSecond / seconds;
    }
  }
  std::printf("bare Boost.Beast /health  : %10.0f requests/s\n", b.requestsPerSecond);
  std::printf("bare cpp-httplib /health  : %10.0f requests/s\n", h.requestsPerSecond);
  std::printf("ravelto-pos-server /health: %10.0f requests/s\n", o.requestsPerSecond);
  std::printf("ratio (ours / bare Beast) : %10.2f  (goal >= 0.80)\n", o.requestsPerSecond / b.requestsPerSecond);
  std::printf("ratio (ours / cpp-httplib): %10.2f\n", o.requestsPerSecond / h.requestsPerSecond);
  return 0;
}
