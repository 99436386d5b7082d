// The HTTP server under the application, seen from the shop's network: idle and
// slow connections, bodies past the limit in every transfer form, pipelining,
// strict framing, and binding the port again at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "sales_fixtures.h"
#include "test_server.h"

namespace pos::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A bound that still tells an answer from a hang: an answer that only came when
// the server's own time-outs fired would take 30 s. The goals themselves are
// under a second, but on a small machine loaded by other work a 5 MB body
// alone has taken more than 5 s to send, so the bound sits well above that.
constexpr auto kAnswerBound = 20s;

struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// A plain TCP connection, for bytes an HTTP client library would never send.
class RawConnection {
 public:
  // source: another loopback address to come from (the default is 127.0.0.1).
  explicit RawConnection(int port, const char* source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
      // The port is picked at connect time as usual, so that these connections do
      // not take ports that other tests' servers were told are free.
      int one = 1;
      ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) throw std::runtime_error("bind source");
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect");
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;

  // False once the server no longer takes bytes (it answered and closed).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads until count whole answers have come, the server closed, or timeout.
  std::vector<RawAnswer> Read(size_t count, std::chrono::milliseconds timeout = kAnswerBound) {
    std::vector<RawAnswer> out;
    auto end = Clock::now() + timeout;
    while (out.size() < count) {
      if (auto a = TakeAnswer()) {
        out.push_back(std::move(*a));
        continue;
      }
      if (!Fill(end)) break;
    }
    return out;
  }
  RawAnswer ReadOne(std::chrono::milliseconds timeout = kAnswerBound) {
    auto all = Read(1, timeout);
    return all.empty() ? RawAnswer{} : all[0];
  }

  // Whether the server closes the connection within timeout (bytes still
  // arriving meanwhile are dropped).
  bool ClosedByServer(std::chrono::milliseconds timeout = kAnswerBound) {
    auto end = Clock::now() + timeout;
    while (Fill(end)) in_.clear();
    return eof_;
  }

 private:
  // One more read; false on end of stream or time-out.
  bool Fill(Clock::time_point end) {
    if (eof_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }

  std::optional<RawAnswer> TakeAnswer() {
    size_t headEnd = in_.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    RawAnswer a;
    a.status = std::atoi(in_.c_str() + 9);
    size_t pos = in_.find("\r\n") + 2;
    while (pos < headEnd) {
      size_t eol = in_.find("\r\n", pos);
      std::string line = in_.substr(pos, eol - pos);
      size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      pos = eol + 2;
    }
    size_t length = a.headers.count("content-length") ? std::stoul(a.headers["content-length"]) : 0;
    if (in_.size() < headEnd + 4 + length) return std::nullopt;
    a.body = in_.substr(headEnd + 4, length);
    in_.erase(0, headEnd + 4 + length);
    return a;
  }

  int fd_ = -1;
  std::string in_;
  bool eof_ = false;
};

std::string Request(const std::string& method, const std::string& path, const std::string& body = {},
                    const std::string& extraHeaders = {}) {
  std::string r = method + " " + path + " HTTP/1.1\r\nHost: till\r\n" + extraHeaders;
  if (!body.empty() || method == "POST") r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

std::string Chunked(const std::string& body, size_t piece) {
  std::string out;
  char size[32];
  for (size_t i = 0; i < body.size(); i += piece) {
    size_t n = std::min(piece, body.size() - i);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size;
    out.append(body, i, n);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string Gzip(const std::string& data) {
  httplib::detail::gzip_compressor z;
  std::string out;
  z.compress(data.data(), data.size(), true, [&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  return out;
}

// The server's resident memory in kB.
long ResidentKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

template <class F>
auto Timed(F&& f) {
  auto start = Clock::now();
  auto result = f();
  return std::make_pair(std::move(result), Clock::now() - start);
}

TEST(ConnectionLoadTest, SlowAndIdleConnectionsLeaveHealthAndSalesAnswered) {
  SalesShop shop;
  shop.NoTax();
  std::string product = shop.Product("Flat white", 1500);
  std::string shift = shop.Shift(shop.cashier, "staff-cashier");
  const int port = shop.server().port();

  // From one address: 200 requests whose headers never end, and 64 kept-alive
  // connections that asked once and now sit idle.
  std::vector<std::unique_ptr<RawConnection>> hostile;
  for (int i = 0; i < 200; ++i) {
    hostile.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(hostile.back()->Send("POST /v1/orders HTTP/1.1\r\nHost: till\r\nX-Slow: "));
  }
  for (int i = 0; i < 64; ++i) {
    hostile.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(hostile.back()->Send(Request("GET", "/health")));
    ASSERT_EQ(hostile.back()->ReadOne().status, 200) << "idle connection " << i;
  }
  std::this_thread::sleep_for(200ms);

  // From another address the till still works, more than once.
  for (int round = 0; round < 3; ++round) {
    auto [health, healthTime] = Timed([&] {
      RawConnection other(port, "127.0.0.2");
      other.Send(Request("GET", "/health"));
      return other.ReadOne();
    });
    EXPECT_EQ(health.status, 200);
    EXPECT_LT(healthTime, kAnswerBound);
    auto [sale, saleTime] = Timed([&] {
      return shop.Post("/v1/orders", SalesShop::OrderBody(shift, {{product, 1}}), shop.cashier);
    });
    EXPECT_EQ(sale.status, 201) << sale.body;
    EXPECT_LT(saleTime, kAnswerBound);
  }
  // The slow requests were neither answered nor dropped meanwhile.
  EXPECT_FALSE(hostile.front()->ClosedByServer(100ms));
}

TEST(BodyLimitTest, BodiesPastTheLimitAreRefusedInEveryFormWithoutGrowingMemory) {
  TestServer s;
  const std::string big(5 * 1024 * 1024, 'x');
  const std::string bigJson = "{\"staffId\":\"" + big + "\",\"pin\":\"1\"}";
  const std::string bomb = Gzip(std::string(64 * 1024 * 1024, ' '));  // about 64 KB on the wire
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain body", Request("POST", "/v1/auth/login", bigJson)},
      {"announced length only", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Length: 10000000000\r\n\r\n"},
      {"chunked", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n" + Chunked(bigJson, 65536)},
      {"few large chunks", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: chunked\r\n\r\n" +
                               Chunked(big, 3 * 1024 * 1024)},
      {"gzip", Request("POST", "/v1/auth/login", Gzip(bigJson), "Content-Encoding: gzip\r\n")},
      {"gzip bomb", Request("POST", "/v1/auth/login", bomb, "Content-Encoding: gzip\r\n")},
      {"gzip in chunks", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Encoding: gzip\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n" + Chunked(bomb, 4096)},
      {"unsigned route", Request("POST", "/v1/nothing/here", bigJson)},
  };
  // Warm up so that the comparison sees the limits, not the first allocations.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Get("/health").status, 200);
  const long before = ResidentKB(s.pid());
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      RawConnection conn(s.port());
      auto start = Clock::now();
      // The server answers before the client has sent everything.
      auto sender = std::async(std::launch::async, [&] { return conn.Send(c.bytes); });
      auto answer = conn.ReadOne();
      EXPECT_EQ(answer.status, 413) << c.name;
      EXPECT_LT(Clock::now() - start, kAnswerBound) << c.name;
      EXPECT_TRUE(conn.ClosedByServer()) << c.name;
      sender.wait();
    }
  }
  const long after = ResidentKB(s.pid());
#ifndef RAVELTO_SANITIZED
  // AddressSanitizer keeps freed blocks in quarantine, so resident memory there says
  // nothing about the server's own use; the figure is checked in the plain build.
  EXPECT_LT(after - before, 10 * 1024) << "resident memory grew from " << before << " kB to " << after << " kB";
#else
  (void)before;
  (void)after;
#endif

  // Within the limit, each form reaches the route (an unknown staff member is 401).
  const std::string login = R"({"staffId":"nobody","pin":"1234"})";
  for (const auto& bytes :
       {Request("POST", "/v1/auth/login", login),
        "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
            Chunked(login, 5),
        Request("POST", "/v1/auth/login", Gzip(login), "Content-Encoding: gzip\r\n")}) {
    RawConnection conn(s.port());
    conn.Send(bytes);
    auto a = conn.ReadOne();
    EXPECT_EQ(a.status, 401) << a.body;
  }
}

TEST(PipeliningTest, RequestsSentTogetherAreAnsweredInOrder) {
  TestServer s;
  RawConnection conn(s.port());
  ASSERT_TRUE(conn.Send(Request("GET", "/health") + Request("GET", "/missing/one") +
                        Request("POST", "/v1/auth/login", "{}") + Request("GET", "/missing/two")));
  auto answers = conn.Read(4);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[1].status, 404);
  EXPECT_EQ(answers[1].body, "Cannot GET /missing/one");
  EXPECT_EQ(answers[2].status, 401);  // no staff member named
  EXPECT_EQ(answers[3].body, "Cannot GET /missing/two");
  // The connection stays usable.
  ASSERT_TRUE(conn.Send(Request("GET", "/health")));
  EXPECT_EQ(conn.ReadOne().status, 200);
  // A request asking to close is the last one answered.
  ASSERT_TRUE(conn.Send(Request("GET", "/health", "", "Connection: close\r\n") + Request("GET", "/health")));
  EXPECT_EQ(conn.Read(2).size(), 1u);
  EXPECT_TRUE(conn.ClosedByServer());
}

TEST(FramingTest, AmbiguousOrMalformedFramingIsRefusedAndTheConnectionClosed) {
  TestServer s;
  const std::string login = R"({"staffId":"x","pin":"1"})";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"two different lengths", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Length: 25\r\nContent-Length: 3\r\n\r\n" + login, 400},
      {"length then chunked", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(login, 8), 400},
      {"chunked then length", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + Chunked(login, 8), 400},
      {"other coding with length", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: gzip\r\nContent-Length: 25\r\n\r\n" + login, 400},
      {"negative length", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Length: -1\r\n\r\n" + login, 400},
      {"length not a number", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nContent-Length: 25x\r\n\r\n" + login, 400},
      {"bad chunk size", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
      {"request line without target", "GET HTTP/1.1\r\nHost: till\r\n\r\n", 400},
      {"request line without spaces", "GET/health\r\nHost: till\r\n\r\n", 400},
      {"header without colon", "GET /health HTTP/1.1\r\nHost till\r\n\r\n", 400},
      {"line feed inside a header", "GET /health HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400},
      // Transfer codings other than chunked are not undone by this server.
      {"gzip, chunked", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(login, 8), 501},
      {"gzip alone", "POST /v1/auth/login HTTP/1.1\r\nHost: till\r\nTransfer-Encoding: gzip\r\n\r\n" + login, 501},
      // One header line of 8 KiB does not fit the request head.
      {"header line of 8 KiB", "GET /health HTTP/1.1\r\nHost: till\r\nX-Long: " + std::string(8192, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) {
    RawConnection conn(s.port());
    auto start = Clock::now();
    // A valid request right behind the bad one must not be answered.
    conn.Send(c.bytes + Request("GET", "/health"));
    auto answers = conn.Read(2);
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].status, c.status) << c.name;
    EXPECT_EQ(answers[0].headers["connection"], "close") << c.name;
    EXPECT_EQ(answers[0].headers["content-type"], "text/plain; charset=utf-8") << c.name;
    EXPECT_TRUE(conn.ClosedByServer()) << c.name;
    EXPECT_LT(Clock::now() - start, kAnswerBound) << c.name;
  }
  // The server is unharmed.
  EXPECT_EQ(s.Get("/health").status, 200);
}

TEST(ListenerTest, BindsAtOnceAfterAnotherProgramHeldThePort) {
  // Another program listened on the port and closed a connection first, which
  // leaves that connection in TIME_WAIT on the port for a minute.
  int port = FreePort();
  {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    RawConnection client(port);
    int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ::close(accepted);  // the listening side closes first
    EXPECT_TRUE(client.ClosedByServer());
    ::close(listener);
  }
  TestServer::Options o;
  o.port = port;
  o.waitHealthy = false;
  TestServer s(o);
  EXPECT_TRUE(s.WaitHealthy()) << s.Stderr();
}

TEST(ListenerTest, AServerThatLostItsPortIsNotTakenForTheOneAnsweringThere) {
  // Two tests can pick the same free port; the second server cannot bind it and ends, while the
  // first answers on it. The second must not count as started, or its test talks to a stranger.
  TestServer first;
  TestServer::Options o;
  o.port = first.port();
  o.waitHealthy = false;
  TestServer second(o);
  EXPECT_FALSE(second.WaitHealthy(std::chrono::seconds(3)));
  EXPECT_NE(second.WaitExit(), 0) << second.Stderr();
  EXPECT_TRUE(first.WaitHealthy());
}

}  // namespace
}  // namespace pos::test
