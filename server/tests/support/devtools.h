#pragma once
// Drives a headless Chromium over the DevTools protocol, so tests can look at pages the
// server serves the way a kitchen screen's browser does.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pos::test {

class Browser {
 public:
  using Json = nlohmann::json;

  // Starts Chromium with a fresh profile in a folder of its own, removed with the Browser.
  // Answers null with the reason in *why when no Chromium is installed.
  static std::unique_ptr<Browser> Launch(std::string* why);
  ~Browser();
  Browser(const Browser&) = delete;

  // One protocol call on the page; throws on a protocol error or after the time-out.
  Json Call(const std::string& method, Json params = Json::object(),
            std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Evaluates a script expression (promises awaited) and answers its value; throws when it throws.
  Json Eval(const std::string& expression);
  // Evaluates the expression until it is true or the time runs out.
  bool WaitFor(const std::string& expression, std::chrono::milliseconds timeout);
  // Loads an address and waits for its load event.
  void Navigate(const std::string& url);
  // The page as PNG bytes.
  std::string Screenshot();
  // Protocol events received so far (method and params).
  const std::vector<Json>& Events() const { return events_; }

 private:
  struct Socket;
  Browser() = default;
  Json Read(int wantId, std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  std::filesystem::path folder_;  // profile and Chromium's own temporary files; removed last
  std::unique_ptr<Socket> socket_;
  int nextId_ = 1;
  std::vector<Json> events_;
};

}  // namespace pos::test
