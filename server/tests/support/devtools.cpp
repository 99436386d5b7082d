/*
 * Runs a headless Chromium as a child process and drives one of its pages by JSON messages over a
 * WebSocket. Launch has to succeed first: it finds the program, forks, learns the port from a file
 * in the profile, asks over HTTP for the page's socket path and connects. Call then sends one
 * numbered request, and Read takes messages until the answer with that number arrives, storing the
 * events it meets in events_. Eval is a Call that runs script, and WaitFor and Navigate poll the
 * page through Eval. Everything is synchronous, with one request under way at a time.
 */
#include "devtools.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "security/base64.h"

namespace pos::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;

// io stands before ws because members are built in order and destroyed in reverse: the stream is
// made from the context and has to go before it.
struct Browser::Socket {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
};

namespace {

// The name counts before the folder: with google-chrome in the first PATH folder and chromium in
// the second, chromium is chosen. An empty answer means that none of the three can be executed.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    size_t start = 0;
    // The last entry sets end to dirs.size(), so start becomes size + 1 and ends the loop. For
    // "/usr/bin:/bin" (13 characters) start runs 0, 9, 14.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
      if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
      start = end + 1;
    }
  }
  return {};
}

// The last 4000 characters of Chromium's log.
std::string LogEnd(const fs::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

}  // namespace

// Null is kept for the one case of no browser, which a caller can tell from a real failure; later
// failures throw. From the point where b owns the folder and the child, an exception runs its
// destructor.
std::unique_ptr<Browser> Browser::Launch(std::string* why) {
  std::string exe = FindChromium();
  if (exe.empty()) {
    *why = "no Chromium is installed (scripts/deps.sh installs the chromium package)";
    return nullptr;
  }
  // Chromium's single-instance socket lives in a folder it makes under TMPDIR, and a socket's
  // path may not exceed 107 bytes: under a test folder in a long TMPDIR it fails to start
  // ("Socket path too long"). The browser gets a short folder of its own instead, whatever
  // TMPDIR is, and takes it away when it goes.
  char folder[] = "/tmp/rv-chromium-XXXXXX";
  // mkdtemp writes the final name over the X characters, so folder has to be a writable array and
  // not a pointer to a literal.
  if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder for Chromium in /tmp");
  std::unique_ptr<Browser> b(new Browser());
  b->folder_ = folder;
  const fs::path profileDir = b->folder_ / "profile";
  const fs::path tempDir = b->folder_ / "tmp";
  fs::create_directories(profileDir);
  fs::create_directories(tempDir);
  // Port 0 lets Chromium pick a free port, so browsers can run side by side without agreeing on
  // one.
  std::vector<std::string> args{
      exe,
      "--headless=new",
      "--no-sandbox",  // tests run as root in CI, where the sandbox refuses to start
      "--disable-gpu",
      "--remote-debugging-port=0",
      "--user-data-dir=" + profileDir.string(),
      "--window-size=1400,900",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-breakpad",
      "--disable-domain-reliability",
      "--metrics-recording-only",
      "--no-pings",
      // Nothing but loopback: every other host name fails to resolve.
      "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
      "about:blank",
  };
  fs::path log = b->folder_ / "chromium.log";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Set after the fork, so only the child sees it and the test process keeps its own TMPDIR.
    setenv("TMPDIR", tempDir.c_str(), 1);
    FILE* out = std::fopen(log.c_str(), "w");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process. The parent then reports the raw wait status, 127 * 256 = 32512.
    _exit(127);
  }
  b->pid_ = pid;

  // Chromium writes the port it chose into DevToolsActivePort in the profile.
  int port = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && port == 0) {
    std::ifstream f(profileDir / "DevToolsActivePort");
    // A file that is missing or still empty fails the extraction, and the loop tries again after a
    // pause.
    if (f >> port && port > 0) break;
    port = 0;
    if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has reaped the child, so its number may soon belong to another process; -1 keeps
      // the destructor from signalling it.
      b->pid_ = -1;
      // The folder goes with the browser: the log's end goes into the failure itself.
      throw std::runtime_error("Chromium exited at start (status " + std::to_string(status) + "); its log ends:\n" +
                               LogEnd(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (port == 0) throw std::runtime_error("Chromium did not open its DevTools port; its log ends:\n" + LogEnd(log));

  httplib::Client http("127.0.0.1", port);
  std::string wsPath;
  // The port can answer before a page is listed, so this asks up to 100 times with 50 ms between,
  // about 5 seconds of pauses. The first entry of type "page" is taken.
  for (int i = 0; i < 100 && wsPath.empty(); ++i) {
    if (auto r = http.Get("/json/list"); r && r->status == 200) {
      for (const auto& t : Json::parse(r->body)) {
        if (t.value("type", "") == "page") {
          std::string url = t.value("webSocketDebuggerUrl", "");
          auto slash = url.find("/devtools/");
          // Only the path is needed, as the host and port are known: a URL that ends in
          // /devtools/page/AB leaves /devtools/page/AB for the handshake.
          if (slash != std::string::npos) wsPath = url.substr(slash);
          break;
        }
      }
    }
    if (wsPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (wsPath.empty()) throw std::runtime_error("Chromium shows no page to drive");

  b->socket_ = std::make_unique<Socket>();
  asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  b->socket_->ws.next_layer().connect(ep);
  // A screenshot comes as one Base64 message, a third larger than its bytes: 64 MiB of text holds
  // about 48 MiB of PNG. A message over the limit fails the read.
  b->socket_->ws.read_message_max(64 * 1024 * 1024);
  b->socket_->ws.handshake("127.0.0.1:" + std::to_string(port), wsPath);
  b->Call("Page.enable");
  b->Call("Runtime.enable");
  return b;
}

Browser::~Browser() {
  if (socket_) {
    beast::error_code ec;
    socket_->ws.next_layer().close(ec);
  }
  if (pid_ > 0) {
    // Chromium gets 100 * 50 ms = 5 seconds to end by itself. After SIGKILL the blocking waitpid
    // collects the child, so that no zombie stays behind.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
}

Browser::Json Browser::Read(int wantId, std::chrono::milliseconds timeout) {
  // Fixed once for the whole call, so a stream of events cannot extend the time-out.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    bool done = false;
    // The read is asynchronous only so that run_for can put a limit on it; a plain read would
    // block for as long as Chromium stays silent.
    socket_->ws.async_read(buffer, [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    // A context that ran out of work stays stopped, and run_for would return at once without this.
    socket_->io.restart();
    auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero()) socket_->io.run_for(left);
    if (!done) {
      // The handler refers to buffer, ec and done on this stack frame. Cancelling and running the
      // context again lets it finish before the exception takes them away.
      socket_->ws.next_layer().cancel();
      socket_->io.restart();
      socket_->io.run();
      throw std::runtime_error("no answer from Chromium in time");
    }
    if (ec) throw std::runtime_error("DevTools connection failed: " + ec.message());
    Json msg = Json::parse(beast::buffers_to_string(buffer.data()));
    if (msg.contains("id")) {
      if (msg["id"].get<int>() != wantId) continue;
      if (msg.contains("error")) throw std::runtime_error("DevTools error: " + msg["error"].dump());
      return msg.value("result", Json::object());
    }
    events_.push_back(std::move(msg));
  }
}

Browser::Json Browser::Call(const std::string& method, Json params, std::chrono::milliseconds timeout) {
  int id = nextId_++;
  Json msg{{"id", id}, {"method", method}, {"params", std::move(params)}};
  // The dumped text is a temporary that lives to the end of this statement. That is enough because
  // write returns only when the whole message is sent; an asynchronous write would have to own it.
  socket_->ws.write(asio::buffer(msg.dump()));
  return Read(id, timeout);
}

Browser::Json Browser::Eval(const std::string& expression) {
  auto r = Call("Runtime.evaluate",
                {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
  // returnByValue makes the result plain JSON instead of a handle to an object in the page. An
  // undefined result carries no value and becomes null.
  return r["result"].value("value", Json());
}

// The expression runs at least once, even with a time-out of zero. The clock is read between
// evaluations, so a slow Eval can carry the call past its time-out. Boolean() lets any truthy
// value count.
bool Browser::WaitFor(const std::string& expression, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Eval("Boolean(" + expression + ")") == true) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void Browser::Navigate(const std::string& url) {
  // The mark goes with the old document, so its absence means the new one is there.
  Eval("window.__leftBehind = true");
  Call("Page.navigate", {{"url", url}});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    // Both halves are needed: the old document can also be 'complete', and the new one lacks the
    // mark before it has finished loading.
    if (Eval("!window.__leftBehind && document.readyState === 'complete'") == true) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("page did not load: " + url);
}

std::string Browser::Screenshot() {
  auto r = Call("Page.captureScreenshot", {{"format", "png"}});
  auto png = security::Base64Decode(r.value("data", ""), security::B64::StdPadded);
  if (!png) throw std::runtime_error("Chromium sent a screenshot that is not Base64");
  return *png;
}

}  // namespace pos::test
