// Throughput of GET /health through our HTTP frame against a bare cpp-httplib
// server answering the same JSON, in one run, with keep-alive on loopback.
// Goal: the frame keeps at least 80% of the bare server's throughput.
#include <httplib.h>

#include <cstdio>
#include <thread>

#include "bench_support.h"

using namespace pos::bench;

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string body =
      R"({"success":true,"data":{"status":"ok","service":"ravelto-pos","discoveryVersion":1,"licenseId":null,)"
      R"("serverVersion":"pos-bench","schemaVersion":44,"database":"connected"}})";

  // The bare server, tuned the same way as ours (no Nagle, long keep-alive).
  httplib::Server bare;
  bare.new_task_queue = [] { return new httplib::ThreadPool(64); };
  bare.set_tcp_nodelay(true);
  bare.set_keep_alive_max_count(100000);
  bare.set_keep_alive_timeout(30);
  bare.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  int barePort = FreePort();
  bare.bind_to_port("127.0.0.1", barePort);
  std::thread t([&] { bare.listen_after_bind(); });

  ServerProcess ours;
  std::printf("warming up...\n");
  RunWrk("http://127.0.0.1:" + std::to_string(barePort) + "/health", 2, 8, 1);
  RunWrk("http://127.0.0.1:" + std::to_string(ours.port()) + "/health", 2, 8, 1);

  auto b = RunWrk("http://127.0.0.1:" + std::to_string(barePort) + "/health", 2, 8, seconds);
  auto o = RunWrk("http://127.0.0.1:" + std::to_string(ours.port()) + "/health", 2, 8, seconds);
  bare.stop();
  t.join();
  if (b.requestsPerSecond <= 0 || o.requestsPerSecond <= 0) {
    std::fprintf(stderr, "load generator failed:\n%s\n%s\n", b.raw.c_str(), o.raw.c_str());
    return 1;
  }
  std::printf("bare cpp-httplib /health : %10.0f requests/s\n", b.requestsPerSecond);
  std::printf("ravelto-pos-server /health: %10.0f requests/s\n", o.requestsPerSecond);
  std::printf("ratio (ours / bare)       : %10.2f  (goal >= 0.80)\n", o.requestsPerSecond / b.requestsPerSecond);
  return 0;
}
