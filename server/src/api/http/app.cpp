#include "api/http/app.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "api/http/request_log.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::http {
namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return status >= 500 ? "Internal Server Error" : "Bad Request";
  }
}

// Bytes of the request line and headers as they came over the wire.
size_t HeadSize(const httplib::Request& req) {
  size_t n = req.method.size() + 1 + req.target.size() + 1 + req.version.size() + 2;
  for (const auto& [k, v] : req.headers) n += k.size() + 2 + v.size() + 2;
  return n + 2;
}

}  // namespace

void App::Handle(const httplib::Request& req, httplib::Response& res) {
  auto start = std::chrono::steady_clock::now();
  Ctx c(router_, req, res);
  std::string chainError;
  try {
    router_.Dispatch(c);
  } catch (const FrameError& e) {
    chainError = e.what();
    c.Send(e.status(), e.what(), kTextType);
  } catch (const std::exception& e) {
    // Fault recovery: a fault that no layer answered becomes a plain-text 500.
    chainError = e.what();
    c.Send(500, e.what(), kTextType);
  } catch (...) {
    chainError = "unknown fault";
    c.Send(500, chainError, kTextType);
  }
  if (!c.Answered() && res.status < 0) res.status = 200;
  if (settings_.requestLog) {
    auto latency = std::chrono::steady_clock::now() - start;
    WriteRequestLog(FormatRequestLog(c.StatusCode(), std::chrono::duration_cast<std::chrono::nanoseconds>(latency),
                                     req.remote_addr, req.method, req.path, chainError));
  }
}

void App::Install(httplib::Server& svr) {
  const int threads = settings_.workerThreads;
  svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100000);
  svr.set_keep_alive_timeout(30);
  svr.set_read_timeout(30, 0);
  svr.set_write_timeout(30, 0);
  svr.set_payload_max_length(settings_.bodyLimit);

  const size_t headLimit = settings_.readBufferSize;
  svr.set_pre_routing_handler([headLimit](const httplib::Request& req, httplib::Response& res) {
    if (HeadSize(req) > headLimit) {
      res.status = 431;
      res.set_content(StatusText(431), kTextType);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library's own refusals (oversized body, malformed request) as plain text.
  httplib::Server::HandlerWithResponse onError = [](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(StatusText(res.status), kTextType);
    return httplib::Server::HandlerResponse::Handled;
  };
  svr.set_error_handler(std::move(onError));
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string text = "Internal Server Error";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    res.status = 500;
    res.set_content(text, kTextType);
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  svr.Get(".*", handler);
  svr.Post(".*", handler);
  svr.Put(".*", handler);
  svr.Patch(".*", handler);
  svr.Delete(".*", handler);
  svr.Options(".*", handler);
}

Listener::Listener(App& app, const std::string& certFile, const std::string& keyFile) {
  if (certFile.empty()) {
    svr_ = std::make_unique<httplib::Server>();
  } else {
    tls_ = true;
    std::string loadError;
    auto svr = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
      SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
      SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
      if (SSL_CTX_use_certificate_chain_file(&ctx, certFile.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(&ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
          SSL_CTX_check_private_key(&ctx) != 1) {
        char buf[256];
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        loadError = buf;
        return false;
      }
      return true;
    });
    if (!svr->is_valid())
      throw Error("tls: cannot load TLS key pair from certFile=" + Quote(certFile) + " and keyFile=" + Quote(keyFile) +
                  ": " + (loadError.empty() ? "invalid key pair" : loadError));
    svr_ = std::move(svr);
  }
  app.Install(*svr_);
}

int Listener::Bind(const std::string& host, int port) {
  if (port == 0) {
    int p = svr_->bind_to_any_port(host);
    if (p < 0) throw Error("listen tcp " + host + ":0: bind failed");
    return p;
  }
  if (!svr_->bind_to_port(host, port))
    throw Error("listen tcp " + host + ":" + std::to_string(port) + ": bind: address already in use or not available");
  return port;
}

bool Listener::Serve() { return svr_->listen_after_bind(); }

void Listener::Stop() { svr_->stop(); }

}  // namespace pos::api::http
