#include "util/log.h"

#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace pos::logx {
namespace log_output {

// Lines wait here for a writer thread of their own, so that a reader who stops draining
// standard error or standard output (a full pipe) never stops a request that logs: past the
// bound, lines are dropped and counted, and the count is written once the output moves again.
class QueuedOutput {
 public:
  explicit QueuedOutput(int fd) : fd_(fd), neverWaits_(NeverWaits(fd)) {}

  void Push(std::string_view line) {
    std::lock_guard l(mu_);
    // Nothing waiting and the output can take the line at once (a file always can; a pipe
    // with room for it): written here and now, in order, so that a reader of the output sees
    // it as soon as the request that logged it has been answered.
    if (lines_.empty() && !writing_ && dropped_ == 0 && line.size() <= PIPE_BUF && (neverWaits_ || Writable())) {
      WriteAll(line);
      return;
    }
    if (!started_) {
      started_ = true;
      std::thread([this] { Run(); }).detach();
    }
    if (queuedBytes_ + line.size() > kMaxQueuedBytes) {
      ++dropped_;
      return;
    }
    queuedBytes_ += line.size();
    lines_.emplace_back(line);
    wake_.notify_one();
  }

  // Waits until everything queued so far is written, or the timeout passes.
  void Flush(std::chrono::milliseconds timeout) {
    std::unique_lock l(mu_);
    idle_.wait_for(l, timeout, [&] { return lines_.empty() && !writing_; });
  }

 private:
  static constexpr size_t kMaxQueuedBytes = 4u << 20;

  void Run() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "log-writer");  // named for whoever counts the threads
#endif
    std::unique_lock l(mu_);
    for (;;) {
      wake_.wait(l, [&] { return !lines_.empty(); });
      std::deque<std::string> batch;
      batch.swap(lines_);
      const uint64_t dropped = dropped_;
      dropped_ = 0;
      writing_ = true;
      l.unlock();
      size_t written = 0;
      if (dropped) WriteAll(std::to_string(dropped) + " log lines were dropped: the log output was not being read\n");
      for (const auto& line : batch) {
        WriteAll(line);
        written += line.size();
      }
      l.lock();
      queuedBytes_ -= written;
      writing_ = false;
      if (lines_.empty()) idle_.notify_all();
    }
  }

  // A file or the null device takes every write at once; asking first would cost a system
  // call on every logged request.
  static bool NeverWaits(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    struct stat null {};
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev;
  }

  // Whether a write of up to PIPE_BUF bytes would not wait.
  bool Writable() const {
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
  }

  void WriteAll(std::string_view text) {
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = ::write(fd_, text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a closed output: the line is lost, the server goes on
      off += static_cast<size_t>(n);
    }
  }

  int fd_;
  const bool neverWaits_;
  std::mutex mu_;
  std::condition_variable wake_, idle_;
  std::deque<std::string> lines_;
  size_t queuedBytes_ = 0;
  uint64_t dropped_ = 0;
  bool started_ = false;
  bool writing_ = false;
};

// Never destroyed: the writer threads may still be blocked on their output when the process
// ends. What is queued at a normal exit is given a moment to reach the output.
QueuedOutput& Output(int fd) {
  static QueuedOutput* err = [] {
    std::atexit([] { Flush(); });
    return new QueuedOutput(STDERR_FILENO);
  }();
  static QueuedOutput* out = new QueuedOutput(STDOUT_FILENO);
  return fd == STDOUT_FILENO ? *out : *err;
}

std::mutex g_mu;
Sink g_sink = nullptr;

std::string Prefix() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}
}  // namespace log_output

void Line(std::string_view text) {
  std::string line = log_output::Prefix();
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  {
    std::lock_guard lock(log_output::g_mu);
    if (log_output::g_sink) {
      log_output::g_sink(line);
      return;
    }
  }
  log_output::Output(STDERR_FILENO).Push(line);
}

void WriteStdout(std::string_view text) { log_output::Output(STDOUT_FILENO).Push(text); }

void Flush() {
  log_output::Output(STDERR_FILENO).Flush(std::chrono::seconds(2));
  log_output::Output(STDOUT_FILENO).Flush(std::chrono::seconds(2));
}

void Printf(const char* fmt, ...) {
  char stack[1024];
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(stack, sizeof stack, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  if (static_cast<size_t>(n) < sizeof stack) {
    va_end(ap2);
    Line(std::string_view(stack, n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap2);
  va_end(ap2);
  big.resize(n);
  Line(big);
}

void Warn(std::string_view text) {
  std::string s = "Warning: ";
  s.append(text);
  Line(s);
}

void SetSink(Sink sink) {
  std::lock_guard lock(log_output::g_mu);
  log_output::g_sink = sink;
}

}  // namespace pos::logx
