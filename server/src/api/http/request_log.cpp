#include "api/http/request_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "util/log.h"
#include "util/timeutil.h"

namespace pos::api::http {
namespace {
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kBlue = "\x1b[34m";
constexpr const char* kMagenta = "\x1b[35m";
constexpr const char* kCyan = "\x1b[36m";
constexpr const char* kWhite = "\x1b[37m";

const char* StatusColor(int s) {
  if (s >= 200 && s < 300) return kGreen;
  if (s >= 300 && s < 400) return kBlue;
  if (s >= 400 && s < 500) return kYellow;
  return kRed;
}

const char* MethodColor(const std::string& m) {
  if (m == "GET") return kCyan;
  if (m == "POST") return kGreen;
  if (m == "PUT") return kYellow;
  if (m == "DELETE") return kRed;
  if (m == "PATCH") return kWhite;
  if (m == "HEAD") return kMagenta;
  if (m == "OPTIONS") return kBlue;
  return nullptr;
}
}  // namespace

std::string FormatRequestLog(int status, std::chrono::nanoseconds latency, const std::string& ip,
                             const std::string& method, const std::string& path, const std::string& error) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char tbuf[16];
  std::strftime(tbuf, sizeof tbuf, "%H:%M:%S", &tm);
  std::string lat = FormatDuration(latency);
  // Right-align in 13 columns; "µ" is two bytes but one column.
  size_t cols = lat.size() - (lat.find("\xC2\xB5") != std::string::npos ? 1 : 0);
  if (cols < 13) lat.insert(0, 13 - cols, ' ');
  char sbuf[8];
  std::snprintf(sbuf, sizeof sbuf, "%03d", status);
  std::string line = tbuf;
  line += " | ";
  line += StatusColor(status);
  line += sbuf;
  line += kReset;
  line += " | " + lat + " | " + ip + " | ";
  if (const char* mc = MethodColor(method)) line += std::string(mc) + method + kReset;
  else line += method;
  line += " | " + path + " | ";
  if (error.empty()) line += "-";
  else line += std::string(kRed) + error + kReset;
  line += "\n";
  return line;
}

void WriteRequestLog(const std::string& line) { logx::WriteStdout(line); }

}  // namespace pos::api::http
