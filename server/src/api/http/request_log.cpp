/*
 * Builds a coloured access-log line by appending to a string the caller owns. AppendRequestLog
 * writes the fields in order, taking clock text, colours and latency from the helpers in
 * access_line; FormatRequestLog does the same into a fresh string. Common statuses and durations
 * are formatted by hand in small stack buffers, and the rest fall back to general formatting. The
 * clock text is the only state kept between calls, one copy per thread, so it needs no lock.
 */
#include "api/http/request_log.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "util/log.h"
#include "util/timeutil.h"

namespace pos::api::http {
namespace access_line {
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kMagenta = "\x1b[35m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kWhite = "\x1b[37m";
constexpr std::string_view kMicro = "\xC2\xB5";  // two bytes, one column
constexpr size_t kLatencyColumns = 13;

// Whatever lies outside 200 to 499 is red, 1xx codes included.
std::string_view StatusColor(int s) {
  if (s >= 200 && s < 300) return kGreen;
  if (s >= 300 && s < 400) return kBlue;
  if (s >= 400 && s < 500) return kYellow;
  return kRed;
}

// Names are compared exactly, in upper case. An empty result tells the caller to write the method
// without colour.
std::string_view MethodColor(std::string_view m) {
  if (m == "GET") return kCyan;
  if (m == "POST") return kGreen;
  if (m == "PUT") return kYellow;
  if (m == "DELETE") return kRed;
  if (m == "PATCH") return kWhite;
  if (m == "HEAD") return kMagenta;
  if (m == "OPTIONS") return kBlue;
  return {};
}

// "HH:MM:SS" of the local time; the conversion runs once a second per thread.
std::string_view ClockText() {
  // The returned view points into this thread's buffer, which a call in a later second overwrites,
  // so copy it at once. Starting at -1 makes the first call convert.
  thread_local std::time_t second = -1;
  thread_local char text[16];
  thread_local size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm tm{};
    localtime_r(&now, &tm);
    length = std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    second = now;
  }
  return {text, length};
}

// Whole units and, when there is a remainder, a point and its digits without trailing zeros:
// the same text as FormatDuration, written without temporaries.
size_t WriteScaled(char* out, unsigned long long value, unsigned long long unit, int fractionDigits) {
  // unit must be ten to the power of fractionDigits, and fractionDigits at most 8, the size of
  // digits. For 1050000 with unit 1000000 and 6 digits, the remainder 50000 becomes 050000, and
  // dropping the trailing zeros leaves 1.05.
  char* p = std::to_chars(out, out + 24, value / unit).ptr;
  unsigned long long rem = value % unit;
  if (rem) {
    *p++ = '.';
    char digits[8];
    // Filled from the right, so that a small remainder keeps its leading zeros.
    for (int i = fractionDigits - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + rem % 10);
      rem /= 10;
    }
    int last = fractionDigits;
    while (last > 0 && digits[last - 1] == '0') --last;
    for (int i = 0; i < last; ++i) *p++ = digits[i];
  }
  return static_cast<size_t>(p - out);
}

// The latency right-aligned in its columns. Durations under a second (nearly every request)
// are written here; longer or negative ones as FormatDuration writes them.
void AppendLatency(std::string& out, std::chrono::nanoseconds latency) {
  char text[48];
  size_t length = 0;
  size_t columns = 0;
  const long long ns = latency.count();
  if (ns <= 0 || ns >= 1000000000LL) {
    std::string formatted = FormatDuration(latency);
    // The micro sign is two bytes but one column, so the width is one less than the byte count.
    columns = formatted.size() - (formatted.find(kMicro) != std::string::npos ? 1 : 0);
    // Without this test the unsigned subtraction would wrap for a text wider than the field; such
    // a text is written whole, without padding.
    if (columns < kLatencyColumns) out.append(kLatencyColumns - columns, ' ');
    out += formatted;
    return;
  }
  const auto u = static_cast<unsigned long long>(ns);
  std::string_view suffix;
  if (u < 1000ULL) {
    length = static_cast<size_t>(std::to_chars(text, text + sizeof text, u).ptr - text);
    suffix = "ns";
  } else if (u < 1000000ULL) {
    length = WriteScaled(text, u, 1000ULL, 3);
    suffix = "\xC2\xB5s";
  } else {
    length = WriteScaled(text, u, 1000000ULL, 6);
    suffix = "ms";
  }
  // 1500 ns gives "1.5" plus its suffix, 5 columns, so 8 spaces go in front.
  columns = length + 2;  // every suffix is two columns wide
  if (columns < kLatencyColumns) out.append(kLatencyColumns - columns, ' ');
  out.append(text, length);
  out += suffix;
}
}  // namespace access_line

void AppendRequestLog(std::string& out, int status, std::chrono::nanoseconds latency, std::string_view ip,
                      std::string_view method, std::string_view path, std::string_view error) {
  out += access_line::ClockText();
  out += " | ";
  out += access_line::StatusColor(status);
  char code[16];
  // Three-digit codes are taken apart by hand, 404 into 4, 0 and 4. Others go through snprintf,
  // which turns 7 into 007; the buffer has room for any int.
  if (status >= 100 && status < 1000) {
    code[0] = static_cast<char>('0' + status / 100);
    code[1] = static_cast<char>('0' + status / 10 % 10);
    code[2] = static_cast<char>('0' + status % 10);
    out.append(code, 3);
  } else {
    out.append(code, static_cast<size_t>(std::snprintf(code, sizeof code, "%03d", status)));
  }
  out += access_line::kReset;
  out += " | ";
  access_line::AppendLatency(out, latency);
  out += " | ";
  out += ip;
  out += " | ";
  if (std::string_view color = access_line::MethodColor(method); !color.empty()) {
    out += color;
    out += method;
    out += access_line::kReset;
  } else {
    out += method;
  }
  out += " | ";
  out += path;
  out += " | ";
  // The dash keeps the last field visible when there is no error.
  if (error.empty()) {
    out += '-';
  } else {
    out += access_line::kRed;
    out += error;
    out += access_line::kReset;
  }
  out += '\n';
}

std::string FormatRequestLog(int status, std::chrono::nanoseconds latency, const std::string& ip,
                             const std::string& method, const std::string& path, const std::string& error) {
  std::string line;
  AppendRequestLog(line, status, latency, ip, method, path, error);
  return line;
}

void WriteRequestLog(std::string_view line) { logx::WriteStdout(line); }

}  // namespace pos::api::http
