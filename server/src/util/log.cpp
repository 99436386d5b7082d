#include "util/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace pos::logx {
namespace {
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
}  // namespace

void Line(std::string_view text) {
  std::string line = Prefix();
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(g_mu);
  if (g_sink) {
    g_sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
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
  std::lock_guard lock(g_mu);
  g_sink = sink;
}

}  // namespace pos::logx
