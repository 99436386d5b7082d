/*
 * Takes one HTTP request from context to answer and sets up the server that feeds it. Listener
 * copies the application's limits into the server options and installs a callback to App::Handle,
 * which dispatches through the router, turns whatever is thrown into a plain-text answer and then
 * writes the log line if logging is on. That callback holds a plain reference, so the App must
 * outlive the Listener.
 */
#include "api/http/app.h"

#include "api/http/request_log.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::http {
namespace app_detail {
constexpr const char* kTextType = "text/plain; charset=utf-8";
// A line that held a long path or error gives its room back.
constexpr size_t kKeptLineCapacity = 4096;
}  // namespace app_detail

void App::Handle(const httplib::Request& req, httplib::Response& res) {
  auto start = std::chrono::steady_clock::now();
  Ctx c(router_, req, res);
  std::string chainError;
  try {
    router_.Dispatch(c);
  } catch (const FrameError& e) {
    // FrameError derives from std::exception, so this clause must stay ahead of the next one, or
    // its status would be lost to a 500.
    chainError = e.what();
    c.Send(e.status(), e.what(), app_detail::kTextType);
  } catch (const std::exception& e) {
    // Fault recovery: a fault that no layer answered becomes a plain-text 500.
    chainError = e.what();
    c.Send(500, e.what(), app_detail::kTextType);
  } catch (...) {
    chainError = "unknown fault";
    c.Send(500, chainError, app_detail::kTextType);
  }
  // A negative status means that none was set; a chain that ended without an answer or a status
  // becomes a 200.
  if (!c.Answered() && res.status < 0) res.status = 200;
  if (settings_.requestLog) {
    auto latency = std::chrono::steady_clock::now() - start;
    // Each thread formats its lines into one buffer that keeps its room.
    thread_local std::string line;
    line.clear();
    AppendRequestLog(line, c.StatusCode(), std::chrono::duration_cast<std::chrono::nanoseconds>(latency),
                     req.remote_addr, req.method, req.path, chainError);
    WriteRequestLog(line);
    if (line.capacity() > app_detail::kKeptLineCapacity) {
      // Emptied first so that shrink_to_fit can release the whole buffer. A capacity of 5000 is
      // given back, one of exactly 4096 is kept.
      line.clear();
      line.shrink_to_fit();
    }
  }
}

Listener::Listener(App& app, const std::string& certFile, const std::string& keyFile, ListenerLimits limits)
    : tls_(!certFile.empty()) {
  ServerOptions o;
  o.maxConnections = limits.maxConnections;
  o.readTimeout = limits.readTimeout;
  o.headLimit = app.settings().readBufferSize;
  o.bodyLimit = app.settings().bodyLimit;
  o.minWorkers = app.settings().minWorkers;
  o.maxWorkers = app.settings().maxWorkers;
  svr_ = std::make_unique<HttpServer>([&app](const httplib::Request& req, httplib::Response& res) { app.Handle(req, res); },
                                      o, certFile, keyFile);
}

int Listener::Bind(const std::string& host, int port) { return svr_->Bind(host, port); }

bool Listener::Serve() { return svr_->Serve(); }

void Listener::Stop() { svr_->Stop(); }

}  // namespace pos::api::http
