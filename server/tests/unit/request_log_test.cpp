// The access log line: its fields as the operator reads them, whatever the latency.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "api/http/request_log.h"
#include "util/timeutil.h"

namespace pos::api::http {
namespace {

using namespace std::chrono;

// The latency column is right-aligned in 13 columns ("µ" is two bytes and one column) and reads
// as FormatDuration writes the duration.
TEST(RequestLogTest, LatencyReadsAsTheDurationRightAligned) {
  const nanoseconds latencies[] = {
      nanoseconds(0),       nanoseconds(1),          nanoseconds(999),         nanoseconds(1000),
      nanoseconds(1001),    nanoseconds(1500),       nanoseconds(312400),      nanoseconds(999999),
      microseconds(1000),   nanoseconds(1000001),    nanoseconds(12345678),    nanoseconds(999999999),
      seconds(1),           nanoseconds(2000001000), seconds(61),              hours(2) + nanoseconds(5),
      nanoseconds(-1500),   nanoseconds(100000),     nanoseconds(120000000),   nanoseconds(100000000),
  };
  for (nanoseconds latency : latencies) {
    SCOPED_TRACE(latency.count());
    const std::string line = FormatRequestLog(200, latency, "10.0.0.7", "GET", "/health", "");
    const size_t first = line.find(" | ", line.find(" | ") + 3) + 3;
    const size_t end = line.find(" | ", first);
    const std::string column = line.substr(first, end - first);
    const std::string text = FormatDuration(latency);
    const size_t width = text.size() - (text.find("\xC2\xB5") != std::string::npos ? 1 : 0);
    EXPECT_EQ(column, std::string(width < 13 ? 13 - width : 0, ' ') + text);
  }
}

TEST(RequestLogTest, FieldsInOrderWithColours) {
  struct Case {
    int status;
    const char* method;
    const char* error;
    const char* expected;  // after the time
  } cases[] = {
      {200, "GET", "", " | \x1b[32m200\x1b[0m |         1.5\xC2\xB5s | 10.0.0.7 | \x1b[36mGET\x1b[0m | /v1/x | -\n"},
      {404, "DELETE", "Cannot DELETE /v1/x",
       " | \x1b[33m404\x1b[0m |         1.5\xC2\xB5s | 10.0.0.7 | \x1b[31mDELETE\x1b[0m | /v1/x | "
       "\x1b[31mCannot DELETE /v1/x\x1b[0m\n"},
      {503, "BREW", "", " | \x1b[31m503\x1b[0m |         1.5\xC2\xB5s | 10.0.0.7 | BREW | /v1/x | -\n"},
      {42, "HEAD", "", " | \x1b[31m042\x1b[0m |         1.5\xC2\xB5s | 10.0.0.7 | \x1b[35mHEAD\x1b[0m | /v1/x | -\n"},
  };
  // The same buffer serves every line, as the frame reuses it.
  std::string buffer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    buffer.clear();
    AppendRequestLog(buffer, c.status, nanoseconds(1500), "10.0.0.7", c.method, "/v1/x", c.error);
    ASSERT_TRUE(std::regex_match(buffer.substr(0, 8), std::regex(R"(\d\d:\d\d:\d\d)"))) << buffer;
    EXPECT_EQ(buffer.substr(8), c.expected);
  }
}

}  // namespace
}  // namespace pos::api::http
