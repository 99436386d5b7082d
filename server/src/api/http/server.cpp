#include "api/http/server.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "api/http/request_body.h"
#include "api/http/worker_pool.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/strings.h"

namespace pos::api::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

constexpr const char* kTextType = "text/plain; charset=utf-8";
// Bytes read ahead of the parser; a chunk-size line longer than this is refused.
constexpr size_t kReadAheadLimit = 64 * 1024;
// After a refusal the connection stays half-open this long, discarding what the
// client still sends, so that it reads the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
// An answer buffer past this size is given back before the connection's next answer.
constexpr size_t kKeptAnswerCapacity = 64 * 1024;
// Room for a status line and the usual headers.
constexpr size_t kHeadRoom = 256;
// Once the threads that joined for a busy moment start to leave (ServerOptions::joinedIdleExit),
// how soon the next of them is asked to leave.
constexpr auto kLeaveInterval = std::chrono::milliseconds(100);
// Whether this thread is one that joined, and may leave.
thread_local bool joinedThread = false;
// Every thread inside a handler for this long, without one of them coming out: another
// thread joins. Handlers that answer at once never make threads join (every thread more
// is a hand-off more for each request).
constexpr auto kSaturationGrace = std::chrono::milliseconds(5);

const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return nullptr;
  }
}

std::string_view Reason(int status) {
  if (const char* t = StatusText(status)) return t;
  auto r = bhttp::obsolete_reason(static_cast<bhttp::status>(status));  // static text
  if (r.empty() || r == "<unknown-status>") return "Unknown";
  return {r.data(), r.size()};
}

void PlainText(httplib::Response& res, int status) {
  res.status = status;
  res.set_content(std::string(Reason(status)), kTextType);
}

std::string_view SV(beast::string_view s) { return {s.data(), s.size()}; }

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

// Appends the status line and headers of an answer to out. contentLength nullopt: chunked.
void AppendHead(std::string& out, const httplib::Response& res, int status, std::optional<size_t> contentLength,
                bool close) {
  char number[24];
  out += "HTTP/1.1 ";
  out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, status).ptr - number));
  out += ' ';
  out += Reason(status);
  out += "\r\n";
  for (const auto& [name, value] : res.headers) {
    if (IEquals(name, "Content-Length") || IEquals(name, "Transfer-Encoding") || IEquals(name, "Connection")) continue;
    // A header value with a line break would split the answer.
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) continue;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (BodyAllowed(status)) {
    if (contentLength) {
      out += "Content-Length: ";
      out.append(number, static_cast<size_t>(std::to_chars(number, number + sizeof number, *contentLength).ptr - number));
      out += "\r\n";
    } else {
      out += "Transfer-Encoding: chunked\r\n";
    }
  }
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
}

std::string SerializeHead(const httplib::Response& res, int status, std::optional<size_t> contentLength, bool close) {
  std::string out;
  AppendHead(out, res, status, contentLength, close);
  return out;
}

bool KnownMethod(std::string_view m) {
  for (const char* k : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
    if (m == k) return true;
  return false;
}

struct ConnectionEntry;

// A connection as its listener's cap sees it. The fields belong to Connections and are only
// touched under its lock.
class ConnectionSlot {
 public:
  virtual ~ConnectionSlot() = default;
  // Asks the connection, on its own strand, to end if it still waits for a request.
  virtual void PostEviction() = 0;

 private:
  friend class Connections;
  std::list<ConnectionEntry>::iterator at;
  bool listed = false;    // in the list of waiting connections
  bool waiting = false;   // waiting for a request (listed, or chosen to be closed)
  bool evicted = false;   // chosen to be closed: counted among those being closed until it ends
  bool released = false;  // ended: its descriptor is closed or about to be
};

struct ConnectionEntry {
  ConnectionSlot* slot;  // alive while listed: an ending connection takes itself off first
  std::weak_ptr<ConnectionSlot> weak;
};

// The open connections of one listener under its cap. Counts every connection from its
// accept until its socket is closed (evicted ones included, until they have ended), and keeps
// those that wait for their next request in the order they began to wait. A connection taken
// in past the cap makes the one that has waited longest end; while none waits (every one is
// inside an exchange), it stays one past the cap and the listener stops accepting (new
// connections wait in the listen queue) until one ends or begins to wait.
class Connections {
 public:
  explicit Connections(size_t cap) : cap_(cap) {}
  // How the listener takes up accepting again after it stopped; set before serving.
  void OnRoom(std::function<void()> resume) { resume_ = std::move(resume); }

  // A connection was accepted. Whether the listener may accept the next one at once; when
  // not, OnRoom's function is called once there is room.
  bool Admit() {
    std::vector<std::shared_ptr<ConnectionSlot>> victims;
    bool more;
    {
      std::lock_guard lock(mu_);
      ++open_;
      ChooseLocked(victims);
      more = RoomLocked();
      if (!more) paused_ = true;
    }
    Evict(victims);
    return more;
  }

  // The connection waits for its next request (first: it is ending anyway, close it first).
  // A listener that stopped for want of a connection to close takes up accepting again.
  void Waiting(ConnectionSlot& slot, std::weak_ptr<ConnectionSlot> weak, bool first = false) {
    bool resume = false;
    {
      std::lock_guard lock(mu_);
      if (slot.released) return;
      Unlist(slot);
      slot.waiting = true;
      if (!slot.evicted) {
        slot.at = first ? waiting_.insert(waiting_.begin(), {&slot, std::move(weak)})
                        : waiting_.insert(waiting_.end(), {&slot, std::move(weak)});
        slot.listed = true;
      }
      resume = ResumeLocked();
    }
    if (resume) resume_();
  }

  // The connection is busy with a request.
  void Busy(ConnectionSlot& slot) {
    std::lock_guard lock(mu_);
    Unlist(slot);
    slot.waiting = false;
  }

  // On the connection's strand, before an evicted connection is closed: true when it still
  // waits. A connection that took up a request meanwhile stays, and another one is chosen.
  bool ConfirmEviction(ConnectionSlot& slot) {
    std::vector<std::shared_ptr<ConnectionSlot>> victims;
    bool resume = false;
    {
      std::lock_guard lock(mu_);
      if (slot.released || !slot.evicted) return false;
      if (slot.waiting) return true;
      slot.evicted = false;
      --evicting_;
      ChooseLocked(victims);
      resume = ResumeLocked();
    }
    Evict(victims);
    if (resume) resume_();
    return false;
  }

  // The connection ended (its socket is closed, or is about to be with the connection).
  void Released(ConnectionSlot& slot) {
    bool resume = false;
    {
      std::lock_guard lock(mu_);
      if (slot.released) return;
      slot.released = true;
      Unlist(slot);
      --open_;
      if (slot.evicted) --evicting_;
      resume = ResumeLocked();
    }
    if (resume) resume_();
  }

 private:
  // Connections being closed at once, at most: the listener waits for them beyond this, so
  // that the descriptors in use never pass the cap by more.
  static constexpr size_t kMaxEvicting = 64;

  void Unlist(ConnectionSlot& slot) {
    if (!slot.listed) return;
    waiting_.erase(slot.at);
    slot.listed = false;
  }
  // Chooses, longest-waiting first, as many connections to close as are open past the cap.
  void ChooseLocked(std::vector<std::shared_ptr<ConnectionSlot>>& victims) {
    while (open_ - evicting_ > cap_ && !waiting_.empty()) {
      ConnectionEntry entry = waiting_.front();
      waiting_.pop_front();
      entry.slot->listed = false;
      entry.slot->evicted = true;
      ++evicting_;
      // A connection already ending has nothing to be told: its end releases the slot.
      if (auto held = entry.weak.lock()) victims.push_back(std::move(held));
    }
  }
  bool RoomLocked() const { return evicting_ < kMaxEvicting && (open_ - evicting_ < cap_ || !waiting_.empty()); }
  bool ResumeLocked() {
    if (!paused_ || !RoomLocked()) return false;
    paused_ = false;
    return true;
  }
  // Outside the lock: the last hold of a connection may end it, which takes the lock.
  static void Evict(std::vector<std::shared_ptr<ConnectionSlot>>& victims) {
    for (auto& v : victims) v->PostEviction();
    victims.clear();
  }

  const size_t cap_;
  std::function<void()> resume_;
  std::mutex mu_;
  size_t open_ = 0;
  size_t evicting_ = 0;
  bool paused_ = false;
  std::list<ConnectionEntry> waiting_;
};

struct Shared {
  HttpServer::Handler handler;
  // The connection cap's bookkeeping; none without a cap.
  std::shared_ptr<Connections> connections;
  ServerOptions options;
  // Pumps streamed answers, which wait on their source for as long as the stream lasts.
  std::shared_ptr<WorkerPool> streams;
  size_t keptThreads = 0;  // never fewer once started
  size_t maxThreads = 0;
  // Threads running the io_context and how many of them are inside a handler; every
  // session changes them, hence mutable in the shared settings.
  mutable std::atomic<size_t> threads{0};
  mutable std::atomic<size_t> busy{0};
  // Every thread inside a handler: the watch is told, and counts the moments it ends.
  mutable std::atomic<bool> saturated{false};
  mutable std::atomic<uint64_t> saturationEnds{0};
  // When every thread was last found inside a handler past the grace time (steady clock).
  mutable std::atomic<std::chrono::steady_clock::rep> lastCrowded{0};
  mutable std::mutex watchMutex;
  mutable std::condition_variable watchWake;

  void NoteSaturated() const {
    if (saturated.exchange(true)) return;
    std::lock_guard lock(watchMutex);
    watchWake.notify_one();
  }
};

// A handler's turn on the thread that read its request. Handlers block (on SQLite, on the
// cloud), so a thread must stay outside them to accept, read and start the next handler:
// when a turn takes the last such thread, the server's watch is told (see Impl::Watch).
class HandlerTurn {
 public:
  explicit HandlerTurn(const Shared& shared) : shared_(shared) {
    if (shared_.busy.fetch_add(1) + 1 >= shared_.threads.load()) shared_.NoteSaturated();
  }
  ~HandlerTurn() {
    if (shared_.busy.fetch_sub(1) >= shared_.threads.load()) shared_.saturationEnds.fetch_add(1);
  }
  HandlerTurn(const HandlerTurn&) = delete;

 private:
  const Shared& shared_;
};

using PlainStream = tcp::socket;
using TlsStream = asio::ssl::stream<tcp::socket>;

tcp::socket& Lowest(tcp::socket& s) { return s; }
tcp::socket& Lowest(TlsStream& s) { return s.next_layer(); }

using Message = bhttp::request<bhttp::string_body>;

// Turns a parsed message into the request the application reads. Returns 0, or
// the status of a refusal.
int Translate(Message& msg, httplib::Request& req, size_t bodyLimit) {
  req.method = std::string(msg.method_string());
  if (!KnownMethod(req.method)) return 400;
  std::string_view target = SV(msg.target());
  req.target = std::string(target);
  req.version = msg.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  // Only escapes change a path; most have none.
  if (path.find('%') == std::string_view::npos) req.path = std::string(path);
  else req.path = httplib::detail::decode_url(std::string(path), false);
  if (q != std::string_view::npos) httplib::detail::parse_query_text(std::string(target.substr(q + 1)), req.params);
  for (const auto& f : msg) req.headers.emplace(std::string(f.name_string()), std::string(f.value()));
  // The first of each, as the request's own lookup finds it, read without copying the names.
  const std::string_view encoding = SV(msg[bhttp::field::content_encoding]);
  const std::string_view contentType = SV(msg[bhttp::field::content_type]);
  req.body = std::move(msg.body());
  if (!encoding.empty()) {
    switch (DecodeContentEncoding(std::string(encoding), req.body, bodyLimit)) {
      case BodyOutcome::Ok: break;
      case BodyOutcome::TooLarge: return 413;
      case BodyOutcome::Malformed: return 400;
      case BodyOutcome::UnsupportedEncoding: return 415;
    }
  }
  if (StartsWith(ToLower(std::string(contentType.substr(0, 19))), "multipart/form-data")) {
    if (!ParseMultipartFormData(std::string(contentType), req.body, req.files)) return 400;
    req.body.clear();
    req.body.shrink_to_fit();
  }
  return 0;
}

template <class Stream>
class Session : public ConnectionSlot, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // Admitted by the listener's connection cap (when it has one) before it is made.
  template <class... Args>
  Session(std::shared_ptr<const Shared> shared, tcp::socket socket, Args&&... args)
      : shared_(std::move(shared)),
        stream_(std::move(socket), std::forward<Args>(args)...),
        timer_(stream_.get_executor()),
        buffer_(kReadAheadLimit) {
    ErrorCode ec;
    auto remote = Lowest(stream_).remote_endpoint(ec);
    if (!ec) {
      remoteAddr_ = remote.address().to_string();
      remotePort_ = remote.port();
    }
    auto local = Lowest(stream_).local_endpoint(ec);
    if (!ec) {
      localAddr_ = local.address().to_string();
      localPort_ = local.port();
    }
  }

  ~Session() override {
    if (shared_->connections) shared_->connections->Released(*this);
  }

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  void PostEviction() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      if (self->closed_) return;
      if (self->shared_->connections->ConfirmEviction(*self)) self->Close();
    });
  }

 private:
  const ServerOptions& opts() const { return shared_->options; }

  // For the connection cap: waiting for a request (a connection that is ending goes first),
  // or busy with one.
  void NoteWaiting(bool ending = false) {
    if (shared_->connections) shared_->connections->Waiting(*this, this->weak_from_this(), ending);
  }
  void NoteBusy() {
    if (shared_->connections) shared_->connections->Busy(*this);
  }

  void Begin() {
    NoteWaiting();
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      Arm(opts().readTimeout);
      stream_.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](ErrorCode ec) {
        if (self->closed_) return;
        if (ec) return self->Close();
        self->ReadHead();
      });
    } else {
      ReadHead();
    }
  }

  // ---- deadlines ----
  // One deadline per connection, moved on every step of every request. The timer is not
  // cancelled and restarted each time (a cancellation is a handler of its own, on any
  // thread): it wakes at the latest deadline it was set for and then looks at the current
  // one, and only a deadline earlier than its wake is set on it at once.
  using Clock = asio::steady_timer::clock_type;
  void Arm(std::chrono::milliseconds d) {
    deadline_ = Clock::now() + d;
    if (timerWaiting_ && timer_.expiry() <= deadline_) return;
    WaitFor(deadline_);
  }
  void Disarm() { deadline_ = Clock::time_point::max(); }
  void WaitFor(Clock::time_point when) {
    timer_.expires_at(when);  // cancels a wait in flight: its handler sees the abort
    timerWaiting_ = true;
    timer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (ec == asio::error::operation_aborted) return;
      self->timerWaiting_ = false;
      if (self->closed_ || self->deadline_ == Clock::time_point::max()) return;
      if (self->deadline_ > Clock::now()) return self->WaitFor(self->deadline_);
      self->Close();
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    ErrorCode ec;
    Lowest(stream_).shutdown(tcp::socket::shutdown_both, ec);
    Lowest(stream_).close(ec);
    if (shared_->connections) shared_->connections->Released(*this);
  }

  // Ends the connection after its last answer: no more bytes from us, and what
  // the client still sends is read and dropped for a short while.
  void Linger() {
    if (closed_) return;
    NoteWaiting(true);
    ErrorCode ec;
    Lowest(stream_).shutdown(tcp::socket::shutdown_send, ec);
    Arm(kLingerTime);
    Drain();
  }
  void Drain() {
    Lowest(stream_).async_read_some(asio::buffer(drain_), [self = this->shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->Close();
      self->Drain();
    });
  }

  // ---- reading ----
  void ReadHead() {
    if (closed_) return;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(opts().headLimit));
    parser_->body_limit(opts().bodyLimit);
    // The same clock covers waiting for the next request on a kept-alive
    // connection and receiving all of it.
    Arm(opts().readTimeout);
    NoteWaiting();
    bhttp::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->OnReadError(ec);
      self->OnHead();
    });
  }

  void OnHead() {
    NoteBusy();
    const auto& msg = parser_->get();
    auto te = msg.equal_range(bhttp::field::transfer_encoding);
    if (te.first != te.second) {
      // A length given twice over is ambiguous; a coding other than chunked alone
      // is one this server does not undo.
      if (msg.count(bhttp::field::content_length) > 0) return Refuse(400);
      if (std::next(te.first) != te.second || !IEquals(TrimView(SV(te.first->value())), "chunked")) return Refuse(501);
    }
    if (!parser_->is_done() && IEquals(TrimView(SV(msg[bhttp::field::expect])), "100-continue")) {
      out_ = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(out_), [self = this->shared_from_this()](ErrorCode ec, size_t) {
        if (self->closed_) return;
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (parser_->is_done()) return Dispatch();
    bhttp::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->OnReadError(ec);
      self->Dispatch();
    });
  }

  void OnReadError(ErrorCode ec) {
    NoteBusy();
    if (ec == bhttp::error::header_limit) return Refuse(431);
    if (ec == bhttp::error::body_limit) return Refuse(413);
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) return Close();
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) return Refuse(400);
    Close();  // the connection broke
  }

  // A request whose framing cannot be trusted: answered, then the connection ends.
  void Refuse(int status) {
    httplib::Response res;
    PlainText(res, status);
    out_ = SerializeHead(res, status, res.body.size(), true) + res.body;
    Arm(opts().writeTimeout);
    asio::async_write(stream_, asio::buffer(out_), [self = this->shared_from_this()](ErrorCode ec, size_t) {
      if (self->closed_) return;
      if (ec) return self->Close();
      self->Linger();
    });
  }

  // ---- handling ----
  // The request and its answer; a streamed answer takes them to the thread that pumps it.
  struct Exchange {
    httplib::Request req;
    httplib::Response res;
  };

  // The handler runs here, on the thread that read the request: a hand-off to another
  // thread and back would cost more than most handlers take.
  void Dispatch() {
    Disarm();
    Message msg = parser_->release();
    parser_.reset();
    HandlerTurn turn(*shared_);
    Work(msg, msg.keep_alive());
  }

  void Work(Message& msg, bool keepAlive) {
    auto exchange = std::make_shared<Exchange>();
    httplib::Request& req = exchange->req;
    httplib::Response& res = exchange->res;
    req.remote_addr = remoteAddr_;
    req.remote_port = remotePort_;
    req.local_addr = localAddr_;
    req.local_port = localPort_;
    const bool head = msg.method() == bhttp::verb::head;
    if (int refusal = Translate(msg, req, opts().bodyLimit)) {
      // Whoever sent it may be sending more of the same: the connection ends.
      PlainText(res, refusal);
      keepAlive = false;
    } else {
      try {
        shared_->handler(req, res);
      } catch (const std::exception& e) {
        res = httplib::Response();
        res.status = 500;
        res.set_content(e.what(), kTextType);
      }
    }
    int status = res.status < 0 ? 200 : res.status;
    bool close = !keepAlive || IEquals(res.get_header_value("Connection"), "close");
    if (res.content_provider_ && !head) {
      // The stream waits on its source for as long as it lasts: off the network threads.
      shared_->streams->Post([self = this->shared_from_this(), exchange, status] {
        self->StreamAnswer(exchange->res, status);
      });
      return;
    }
    // Written into the connection's own buffer, which keeps its room from one answer to the next.
    if (closed_) return;
    const bool withBody = !head && BodyAllowed(status);
    out_.clear();
    if (out_.capacity() > kKeptAnswerCapacity) out_.shrink_to_fit();
    out_.reserve(kHeadRoom + (withBody ? res.body.size() : 0));
    AppendHead(out_, res, status, res.body.size(), close);
    if (withBody) out_ += res.body;
    WriteOut(close);
  }

  // Sends out_, then goes on to the next request (or ends the connection).
  void WriteOut(bool close) {
    size_t sent = 0;
    if constexpr (std::is_same_v<Stream, PlainStream>) {
      // Most answers fit the socket's send buffer: written here at once, the next request
      // is read on without the completion being handed to another thread first.
      ErrorCode ec;
      if (!nonBlocking_) nonBlocking_ = (stream_.non_blocking(true, ec), !ec);
      if (nonBlocking_) sent = stream_.write_some(asio::buffer(out_), ec);
      if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return Close();
      if (sent == out_.size()) return AfterAnswer(close);
    }
    Arm(opts().writeTimeout);
    asio::async_write(stream_, asio::buffer(out_.data() + sent, out_.size() - sent),
                      [self = this->shared_from_this(), close](ErrorCode ec, size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        self->AfterAnswer(close);
                      });
  }

  void AfterAnswer(bool close) {
    if (close) return Linger();
    ReadHead();  // a pipelined request may already be in the buffer
  }

  // ---- streamed answers (on a stream thread) ----
  // Writes bytes and waits until they are out; false when the connection is gone.
  bool WriteAndWait(std::string data) {
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), data = std::move(data), done]() mutable {
      if (self->closed_) return done->set_value(false);
      self->out_ = std::move(data);
      self->Arm(self->opts().writeTimeout);
      asio::async_write(self->stream_, asio::buffer(self->out_), [self, done](ErrorCode ec, size_t) {
        // While the source is quiet, the stream has no deadline.
        if (!self->closed_) self->Disarm();
        done->set_value(!ec && !self->closed_);
      });
    });
    try {
      return result.get();
    } catch (const std::future_error&) {
      return false;  // the server stopped
    }
  }

  // Notices a client that goes away while a stream is quiet. Bytes it sends
  // meanwhile are kept (up to the read-ahead limit) but not answered: a streamed
  // answer ends its connection.
  void WatchPeer() {
    if (closed_ || buffer_.size() >= kReadAheadLimit) return;
    size_t room = std::min<size_t>(4096, kReadAheadLimit - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room), [self = this->shared_from_this()](ErrorCode ec, size_t n) {
      if (ec) {
        self->peerGone_ = true;
        if (self->streamEnded_ && !self->closed_) self->Close();
        return;
      }
      self->buffer_.commit(n);
      self->WatchPeer();
    });
  }

  void StreamAnswer(httplib::Response& res, int status) {
    const bool chunked = res.is_chunked_content_provider_ || res.content_length_ == 0;
    bool ok = WriteAndWait(SerializeHead(res, status, chunked ? std::nullopt : std::optional(res.content_length_), true));
    if (ok) asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->WatchPeer(); });
    bool finished = false;
    size_t offset = 0;
    httplib::DataSink sink;
    sink.write = [&](const char* data, size_t n) {
      if (!ok) return false;
      if (n == 0) return true;
      std::string piece;
      if (chunked) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        piece.reserve(n + 40);
        piece += size;
        piece.append(data, n);
        piece += "\r\n";
      } else {
        piece.assign(data, n);
      }
      ok = WriteAndWait(std::move(piece));
      offset += n;
      return ok;
    };
    sink.is_writable = [&] { return ok && !peerGone_.load(); };
    sink.done = [&] { finished = true; };
    while (ok && !finished) {
      if (!chunked && offset >= res.content_length_) break;
      if (!sink.is_writable()) {
        ok = false;
        break;
      }
      if (!res.content_provider_(offset, chunked ? 0 : res.content_length_ - offset, sink)) ok = false;
    }
    if (ok && chunked) ok = WriteAndWait("0\r\n\r\n");
    res.content_provider_success_ = ok;
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), ok] {
      self->streamEnded_ = true;
      if (!ok || self->peerGone_) return self->Close();
      // The watch still reads: it closes the connection once the client has.
      ErrorCode ec;
      Lowest(self->stream_).shutdown(tcp::socket::shutdown_send, ec);
      self->Arm(kLingerTime);
      self->NoteWaiting(true);
    });
  }

  std::shared_ptr<const Shared> shared_;
  Stream stream_;
  asio::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timerWaiting_ = false;  // a wait is in flight that was not cancelled
  bool nonBlocking_ = false;   // plain sockets: answers are first written without waiting
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string out_;
  std::array<char, 4096> drain_{};
  std::string remoteAddr_, localAddr_;
  int remotePort_ = -1, localPort_ = -1;
  bool closed_ = false;       // on the connection's strand only
  bool streamEnded_ = false;  // likewise
  std::atomic<bool> peerGone_{false};
};

std::shared_ptr<asio::ssl::context> LoadTls(const std::string& certFile, const std::string& keyFile) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* raw = ctx->native_handle();
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  SSL_CTX_set_options(raw, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(raw, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(raw, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(raw) != 1) {
    char buf[256] = {0};
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
    throw Error("tls: cannot load TLS key pair from certFile=" + Quote(certFile) + " and keyFile=" + Quote(keyFile) +
                ": " + (buf[0] ? std::string(buf) : "invalid key pair"));
  }
  return ctx;
}

std::shared_ptr<asio::ssl::context> TlsFromPem(const std::string& certificatePem, const std::string& privateKeyPem) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  SSL_CTX* raw = ctx->native_handle();
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  SSL_CTX_set_options(raw, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  ERR_clear_error();
  bool ok = false;
  BIO* certBio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
  BIO* keyBio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
  X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  if (cert && key) {
    ok = SSL_CTX_use_certificate(raw, cert) == 1 && SSL_CTX_use_PrivateKey(raw, key) == 1 &&
         SSL_CTX_check_private_key(raw) == 1;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ok) {
    char buf[256] = {0};
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
    throw Error(std::string("tls: invalid key pair") + (buf[0] ? std::string(": ") + buf : std::string()));
  }
  return ctx;
}

// The steady timer of a thread that joined, which asks a joined thread to leave once the
// threads have not all been busy for a while. The timer is set by its own handler, on any
// thread, and cancelled by the joined thread when it leaves, hence the lock.
struct JoinedIdle {
  using Clock = std::chrono::steady_clock;
  explicit JoinedIdle(asio::io_context& ioc) : timer(ioc) {}
  void Stop() {
    std::lock_guard lock(mu);
    gone = true;
    timer.cancel();
  }
  std::mutex mu;
  asio::steady_timer timer;
  bool gone = false;  // under mu
};

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
  std::shared_ptr<asio::ssl::context> tls;
  std::shared_ptr<const Shared> shared;
  std::atomic<bool> failed{false};
  // Joined threads asked to leave and not gone yet; each is already off shared->threads.
  std::atomic<size_t> leaving{0};

  // Adds a thread whenever every thread has sat in a handler for the grace time without
  // any of them coming out, until the cap; runs beside the threads while the server serves.
  void Watch(const bool& stop) {
    const Shared& s = *shared;
    std::unique_lock lock(s.watchMutex);
    for (;;) {
      s.watchWake.wait(lock, [&] { return stop || s.saturated.load(); });
      if (stop) return;
      const uint64_t ends = s.saturationEnds.load();
      s.watchWake.wait_for(lock, kSaturationGrace, [&] { return stop; });
      if (stop) return;
      s.saturated.store(false);
      size_t threads = s.threads.load();
      if (s.busy.load() < threads) continue;
      s.lastCrowded.store(std::chrono::steady_clock::now().time_since_epoch().count());
      if (s.saturationEnds.load() == ends && threads < s.maxThreads) {
        s.threads.fetch_add(1);
        try {
          std::thread([self = shared_from_this()] { self->RunJoined(); }).detach();
        } catch (const std::exception& e) {
          s.threads.fetch_sub(1);
          logx::Printf("http server: no thread could join: %s", e.what());
        }
      }
      // Still every thread in a handler: look again after another grace time, as no new
      // request can be read to say so.
      if (s.busy.load() >= s.threads.load()) s.saturated.store(true);
    }
  }

  // A thread that joined for a busy moment: it leaves once the threads have not all been
  // inside handlers for the idle time, unless the threads are down to the number kept.
  //
  // It waits for work with no deadline, as the network threads do. A deadline on a wait is
  // only as good as the clock it is read against: io_context::run_one_for waits on a condition
  // with one, and under a wall clock faked far ahead (a preloaded fake clock takes every such
  // deadline for a wall-clock one) each wait ended at once and this loop spun at full speed.
  // The idle time is kept by a steady timer in the reactor instead (the kernel's monotonic
  // timer), which asks a joined thread to leave once it has passed, and the next one shortly
  // after. Joined threads are all alike, so whichever comes out of a handler next leaves; idle
  // threads run one another's timers, so they leave even while no request comes.
  void RunJoined() {
    joinedThread = true;
    auto idle = std::make_shared<JoinedIdle>(ioc);
    WatchIdle(idle, JoinedIdle::Clock::now() + shared->options.joinedIdleExit);
    for (;;) {
      try {
        if (ioc.run_one() == 0) break;  // stopped
        if (TakeLeave()) {
          idle->Stop();
          return;
        }
      } catch (const std::exception& e) {
        logx::Printf("http server: %s", e.what());
      }
    }
    idle->Stop();
    if (!TakeLeave()) shared->threads.fetch_sub(1);
  }

  // Looks at `at` whether the threads have not all been busy for the idle time.
  void WatchIdle(const std::shared_ptr<JoinedIdle>& idle, JoinedIdle::Clock::time_point at) {
    std::lock_guard lock(idle->mu);
    if (idle->gone) return;
    idle->timer.expires_at(at);
    idle->timer.async_wait([weak = weak_from_this(), idle](ErrorCode ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      const auto now = JoinedIdle::Clock::now();
      const JoinedIdle::Clock::time_point crowded{JoinedIdle::Clock::duration(self->shared->lastCrowded.load())};
      const auto idleExit = self->shared->options.joinedIdleExit;
      if (now - crowded < idleExit) return self->WatchIdle(idle, crowded + idleExit);
      // A joined thread that runs this leaves at once; otherwise a waiting thread is woken,
      // and leaves if it is a joined one. The one that leaves may be another than this timer's
      // (its own timer goes with it): this one asks again shortly, until its thread is gone.
      const bool asked = self->AskOneToLeave();
      if (asked && !joinedThread) asio::post(self->ioc, [] {});
      self->WatchIdle(idle, now + (asked ? kLeaveInterval : idleExit));
    });
  }

  // Takes one thread off the count for a joined thread to leave, unless the threads are down
  // to the number kept, or all but one are inside handlers: that one reads the next request
  // (long handlers that began in the burst may still run after it).
  bool AskOneToLeave() {
    size_t threads = shared->threads.load();
    while (threads > shared->keptThreads && shared->busy.load() + 1 < threads)
      if (shared->threads.compare_exchange_weak(threads, threads - 1)) {
        leaving.fetch_add(1);
        return true;
      }
    return false;
  }

  // Whether this joined thread is to leave (its place is already off the count).
  bool TakeLeave() {
    size_t asked = leaving.load();
    while (asked > 0)
      if (leaving.compare_exchange_weak(asked, asked - 1)) return true;
    return false;
  }

  // The pending accept and retry hold the server weakly: they sit in the server's own
  // io_context, and a strong hold there is a cycle that outlives the server whenever the
  // context stops before the acceptor's close has run.
  void Accept() {
    acceptor.async_accept(asio::make_strand(ioc), [weak = weak_from_this()](ErrorCode ec, tcp::socket socket) {
      auto self = weak.lock();
      if (!self) return;
      if (ec) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        // Out of descriptors or memory for a moment: try again shortly instead
        // of ending the listener.
        self->retry.expires_after(std::chrono::milliseconds(50));
        self->retry.async_wait([weak](ErrorCode) {
          if (auto held = weak.lock()) held->Accept();
        });
        return;
      }
      ErrorCode ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      // Counted before the connection exists; past the cap the longest-waiting one ends.
      const bool more = !self->shared->connections || self->shared->connections->Admit();
      if (self->tls) std::make_shared<Session<TlsStream>>(self->shared, std::move(socket), *self->tls)->Start();
      else std::make_shared<Session<PlainStream>>(self->shared, std::move(socket))->Start();
      // Otherwise the cap takes accepting up again once there is room.
      if (more) self->Accept();
    });
  }
};

HttpServer::HttpServer(Handler handler, ServerOptions options, const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_shared<Impl>()) {
  if (!certFile.empty()) impl_->tls = LoadTls(certFile, keyFile);
  auto shared = std::make_shared<Shared>();
  shared->handler = std::move(handler);
  shared->options = options;
  shared->streams = std::make_shared<WorkerPool>(0, options.maxWorkers);
  const size_t networkThreads = static_cast<size_t>(std::max(1, options.networkThreads));
  shared->keptThreads = networkThreads + options.minWorkers;
  shared->maxThreads = networkThreads + std::max<size_t>(1, options.maxWorkers);
  if (options.maxConnections > 0) {
    shared->connections = std::make_shared<Connections>(options.maxConnections);
    // Posted: the accept is taken up on the server's own threads, never inside the call that
    // made room.
    shared->connections->OnRoom([weak = std::weak_ptr<Impl>(impl_)] {
      if (auto held = weak.lock())
        asio::post(held->ioc, [weak] {
          if (auto self = weak.lock(); self && self->acceptor.is_open()) self->Accept();
        });
    });
  }
  impl_->shared = std::move(shared);
}

size_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    // No limit at all is not a value the kernel takes for open files; its own ceiling is.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

size_t ConnectionCapFor(size_t openFileLimit) {
  // The database with its log and index on a few connections, log files, watches, the helper
  // listener with its own cap, outgoing calls, and the connections being closed at a time.
  constexpr size_t kKeptFree = 256;
  return openFileLimit > 2 * kKeptFree ? openFileLimit - kKeptFree : openFileLimit / 2;
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::tls() const { return impl_->tls != nullptr; }

void HttpServer::UseTlsIdentity(const std::string& certificatePem, const std::string& privateKeyPem) {
  impl_->tls = TlsFromPem(certificatePem, privateKeyPem);
}

int HttpServer::Bind(const std::string& host, int port) {
  const std::string where = "listen tcp " + host + ":" + std::to_string(port) + ": ";
  ErrorCode ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) throw Error(where + "invalid address");
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (ec) throw Error(where + ec.message());
  // A restart binds at once even while connections of the previous process
  // linger in TIME_WAIT.
  a.set_option(tcp::acceptor::reuse_address(true), ec);
  a.bind(endpoint, ec);
  if (ec) throw Error(where + "bind: " + ec.message());
  a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw Error(where + "listen: " + ec.message());
  return a.local_endpoint().port();
}

bool HttpServer::Serve() {
  auto impl = impl_;
  if (!impl->acceptor.is_open()) return false;
  impl->Accept();
  auto run = [impl] {
    for (;;) {
      try {
        impl->ioc.run();
        return;
      } catch (const std::exception& e) {
        logx::Printf("http server: %s", e.what());
      }
    }
  };
  const int networkThreads = std::max(1, impl->shared->options.networkThreads);
  impl->shared->threads.fetch_add(static_cast<size_t>(networkThreads));
  std::vector<std::thread> extra;
  for (int i = 1; i < networkThreads; ++i) extra.emplace_back(run);
  bool stopWatch = false;  // under the watch's mutex
  std::thread watch([impl, &stopWatch] { impl->Watch(stopWatch); });
  run();
  for (auto& t : extra) t.join();
  {
    std::lock_guard lock(impl->shared->watchMutex);
    stopWatch = true;
  }
  impl->shared->watchWake.notify_all();
  watch.join();
  return !impl->failed;
}

void HttpServer::Stop() {
  auto impl = impl_;
  // The posted close holds the server only weakly: a server that never served keeps the
  // closure queued inside its own io_context, and a strong hold there would keep it alive.
  asio::post(impl->ioc, [weak = std::weak_ptr<Impl>(impl)] {
    if (auto held = weak.lock()) {
      ErrorCode ec;
      held->acceptor.close(ec);
    }
  });
  impl->ioc.stop();
}

}  // namespace pos::api::http
