#pragma once
// A stand-in for the shop's cloud account API on a loopback port: serves the
// account record and the device-session refresh, plays scripted answers
// (failures, slow answers, bad JSON, bodies streamed over time) and records what
// it received.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace pos::test {

// The body of a streamed answer, written by the test while the answer is open:
// each Send goes out at once as it is, so a test decides when every byte leaves.
class EventFeed {
 public:
  void Send(std::string bytes);
  void End();    // the body ends cleanly
  void Break();  // the connection drops in the middle of the body
  // Waits until a request has reached this feed.
  bool WaitOpened(std::chrono::milliseconds timeout) const;
  // Waits until the receiver of the body has gone away (closed its connection).
  bool WaitReceiverGone(std::chrono::milliseconds timeout) const;

 private:
  friend class FakeCloud;
  // One step of the answer's body; false ends it without the closing chunk.
  bool Pump(httplib::DataSink& sink);
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool opened_ = false, ended_ = false, broken_ = false, receiverGone_ = false;
};

class FakeCloud {
 public:
  using Json = nlohmann::ordered_json;
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // before the status line and headers
    std::string contentType = "application/json";
    std::shared_ptr<EventFeed> feed;  // when set, the body comes from the feed instead
  };
  struct Recorded {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    std::string target;  // the path with its query, as sent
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

  // Daily sales reports (POST /v1/pos/sales/report) pass only with "Authorization: Bearer T"
  // for a token T that the fake handed out in a refresh or was told to accept here; any
  // other request is answered 401 before a script is consulted. Bodies answered 2xx are kept.
  void AcceptDeviceToken(std::string token);
  std::vector<Json> SalesReports() const;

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
  std::vector<std::string> deviceTokens_;
  std::vector<Json> salesReports_;
};

}  // namespace pos::test
