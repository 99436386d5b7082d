#pragma once
// An HTTP application: the router plus the frame around it (request log, fault
// recovery, plain-text refusals) and the settings of the server under it.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

#include "api/http/router.h"
#include "api/http/server.h"

namespace pos::api::http {

struct AppSettings {
  size_t readBufferSize = 8192;       // request line + headers must fit, else 431
  size_t bodyLimit = 4 * 1024 * 1024;  // else 413
  bool requestLog = true;             // access log line per request on standard output
  // Threads that run handlers: the pool grows up to the cap while every thread
  // is busy (waiting on the cloud, holding an order stream), and shrinks back to the
  // network threads and minWorkers once the threads have not all been busy for a while.
  size_t minWorkers = 0;
  size_t maxWorkers = 256;
};

class App {
 public:
  explicit App(AppSettings settings) : settings_(settings) {}
  Router& router() { return router_; }
  Group Root() { return Group(router_, ""); }
  const AppSettings& settings() const { return settings_; }

  // Runs one request through the frame.
  void Handle(const httplib::Request& req, httplib::Response& res);

 private:
  AppSettings settings_;
  Router router_;
};

struct ListenerLimits {
  size_t maxConnections = 0;  // open connections at most (0: no cap), past it the longest-idle ends
  std::chrono::milliseconds readTimeout = std::chrono::seconds(30);  // for each request
};

// Serves app on a listener bound to host:port (port 0 picks one). Throws with
// the reason when the address cannot be bound. tls* empty means plain HTTP.
class Listener {
 public:
  Listener(App& app, const std::string& certFile, const std::string& keyFile, ListenerLimits limits = {});
  bool tls() const { return tls_; }
  // Binds; returns the bound port.
  int Bind(const std::string& host, int port);
  // Blocks while serving; returns false when the listener failed.
  bool Serve();
  void Stop();

 private:
  std::unique_ptr<HttpServer> svr_;
  bool tls_ = false;
};

}  // namespace pos::api::http
