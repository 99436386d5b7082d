#pragma once
// A stand-in for the shop's cloud account API on a loopback port: serves the
// account record and the device-session refresh, plays scripted answers
// (failures, slow answers, bad JSON) and records what it received.
#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace pos::test {

class FakeCloud {
 public:
  using Json = nlohmann::ordered_json;
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
  };
  struct Recorded {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    std::string header(const std::string& name) const;
  };

  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;

  // Base address to put in CLOUD_API_URL (ends in /v1).
  std::string BaseURL() const;
  int port() const { return port_; }

  // The account record served at GET /v1/pos/<licenseId> inside {"success":true,"data":...}.
  void SetAccount(int64_t licenseId, Json record);
  // The device token the refresh hands out next (and its expiry); each refresh
  // answers a new token derived from this one.
  void SetNextDeviceToken(std::string token, std::string expiresAt = "2030-01-01T00:00:00Z");
  // Answers played, in order, before the normal behaviour resumes.
  void Script(const std::string& method, const std::string& path, std::vector<Answer> answers);
  // A fixed handler for any other path.
  void Handle(const std::string& method, const std::string& path, Answer answer);

  std::vector<Recorded> Requests() const;
  int Count(const std::string& method, const std::string& path) const;
  void ClearRequests();

 private:
  void Serve(const httplib::Request& req, httplib::Response& res);
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Recorded> requests_;
  std::map<std::string, std::deque<Answer>> scripts_;
  std::map<std::string, Answer> fixed_;
  std::map<int64_t, Json> accounts_;
  std::string nextToken_ = "device-token-1";
  std::string nextExpiry_ = "2030-01-01T00:00:00Z";
  int refreshCount_ = 0;
};

}  // namespace pos::test
