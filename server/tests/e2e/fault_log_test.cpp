// Every answer 500 leaves its cause in the log once, also when the answer itself shows a
// service's words or a fixed text: the person looking into a failure finds why it failed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_server.h"

namespace pos::test {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Waits (up to a minute, only to catch a hang) until the server's log holds part.
bool LogShows(const TestServer& s, const std::string& part) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (s.Stderr().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(FaultLogTest, AFiveHundredThatShowsTheServicesWordsIsLoggedWithItsCause) {
  TestServer s;  // no account yet: the staff list cannot be read
  auto r = s.Get("/v1/staff");
  ASSERT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(r.json()["error"]["message"], "license ID is not configured");
  const std::string line = "internal error: GET /v1/staff: license ID is not configured";
  ASSERT_TRUE(LogShows(s, line)) << s.Stderr();
  EXPECT_EQ(Occurrences(s.Stderr(), line), 1u) << s.Stderr();
}

}  // namespace
}  // namespace pos::test
