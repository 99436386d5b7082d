#pragma once
// The HTTP/1.1 server under the application: event-driven (Boost.Beast on
// Asio), so an idle or slow connection costs a little memory and never a
// thread. A complete request's handler runs on the network thread that read it,
// one at a time per connection, so pipelined requests are answered in order;
// handlers may block, so whenever one takes the last thread outside a handler
// another thread joins (up to a cap); the threads that joined leave again once
// the threads have not all been busy for a few seconds. Streamed
// answers are pumped on threads of their own. Framing is strict: a request
// whose length is ambiguous or malformed is refused and its connection closed.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pos::api::http {

struct ServerOptions {
  size_t headLimit = 8192;             // request line + headers; past it 431
  size_t bodyLimit = 4 * 1024 * 1024;  // after any Content-Encoding is undone; past it 413
  // A request (head and body) must arrive within this time after the previous
  // answer or the connection's start; an answer must leave within writeTimeout.
  std::chrono::milliseconds readTimeout = std::chrono::seconds(30);
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
  // Threads beyond the network threads: those that joined stay once started up to
  // minWorkers, and at most maxWorkers run handlers beside the network threads (and as
  // many pump streamed answers). None stay by default: every thread more on the event loop
  // is another thread each request may be handed to, which slows every short answer after a
  // burst has ended.
  size_t minWorkers = 0;
  size_t maxWorkers = 256;
  // The threads that joined leave once the threads have not all been inside handlers for this
  // long: the burst of slow requests (reports, requests waiting on the database) is over. Kept
  // on, they would share out the short requests that follow it, each hand-off between threads
  // costing more than such a request; and short requests keep every thread busy in turn, so a
  // thread's own idle time would never say that it is not needed.
  std::chrono::milliseconds joinedIdleExit = std::chrono::seconds(5);
  int networkThreads = 2;
  // Open connections at most; 0: no cap. At the cap a new connection is taken in by closing
  // the one that has waited longest for its next request; while every connection is inside
  // an exchange, new ones wait in the listen queue until one ends.
  size_t maxConnections = 0;
};

// Raises the process's soft limit of open files to its hard limit, and answers the soft limit
// now in force (the old one when it cannot be raised).
size_t RaiseOpenFileLimit();
// The connections a listener may hold under a limit of open files, keeping room for what
// else the process opens (the database and its log, log files, the helper listener and its
// connections, outgoing calls, connections being closed).
size_t ConnectionCapFor(size_t openFileLimit);

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // certFile empty: plain HTTP. Otherwise HTTPS (TLS 1.2 or later) with the PEM
  // certificate chain and key; throws with the reason when they cannot be loaded.
  HttpServer(Handler handler, ServerOptions options, const std::string& certFile = {},
             const std::string& keyFile = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;

  // Serves HTTPS (TLS 1.2 or later) with a certificate and key given as PEM text
  // instead; only before Serve(). Throws with the reason when they do not match.
  void UseTlsIdentity(const std::string& certificatePem, const std::string& privateKeyPem);

  // Binds host:port (port 0 picks one) and returns the bound port; throws with
  // the reason when the address cannot be bound.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); returns false when the listener failed.
  bool Serve();
  void Stop();
  bool tls() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pos::api::http
