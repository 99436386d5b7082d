#pragma once
// A stand-in for the shop's cloud account API and its sync server on a loopback
// port: serves the account record and the device-session refresh, the sync
// server's login, capabilities and backups (checking bearer tokens and the legacy
// request signature), plays scripted answers (failures, slow answers, bad JSON,
// bodies streamed over time) and records what it received. Over HTTPS too, with a
// certificate from a test authority (test_ca.h).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
    httplib::Headers headers;         // extra answer headers (Location of a redirect)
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
  // Over HTTPS with this certificate and key (PEM files).
  struct Tls {
    std::string certFile, keyFile;
  };
  explicit FakeCloud(const Tls& tls);
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;

  // Base address to put in CLOUD_API_URL (ends in /v1).
  std::string BaseURL() const;
  // The sync server's base address (its paths begin with /v1), for backup_server_url.
  std::string SyncBaseURL() const;
  int port() const { return port_; }

  // --- The sync server. ---
  // The terminal the login accepts: account, device identifier and device secret.
  // Without one, every login is refused.
  void SetSyncDevice(int64_t licenseId, std::string deviceId, std::string secret);
  // A bearer token the account routes accept besides the access tokens the login
  // hands out (the cloud device token, in the device-token mode); Revoke makes one
  // answer 401 again.
  void AcceptSyncToken(const std::string& token);
  void RevokeSyncToken(const std::string& token);
  // Writes under this method and path prefix that a legacy login's token must sign
  // (the backup create and complete routes are signed from the start).
  void RequireSignature(const std::string& method, const std::string& pathPrefix);
  // The capability answer's data (GET /v1/capabilities); the default supports
  // every feature.
  void SetSyncCapabilities(Json data);
  // Requests refused for a missing or wrong signature: a test fails when this is not
  // empty at its end (unless it sent a bad signature on purpose).
  std::vector<std::string> SignatureFaults() const;
  // Backups the sync server holds, oldest first (as it lists them), and the
  // archive bytes uploaded for a backup session.
  std::vector<Json> SyncBackups() const;
  std::string UploadedArchive(const std::string& sessionId) const;
  // Adds a backup to the list as if another run had stored it.
  void AddSyncBackup(Json artifact);

  // --- The sync server's financial feed and bridge. ---
  // A commit of the account's feed, as its JSON text (numbers kept exactly as written);
  // its serverSequence member orders the feed.
  void AddFinancialFeedCommit(int64_t serverSequence, std::string commitJson);
  // Acknowledgement bodies received, oldest first.
  std::vector<Json> FinancialAcks() const;
  // Bridge request bodies received and accepted, oldest first. An accepted commit is also
  // appended to the feed (with the next server sequence), as the sync server serves it back.
  std::vector<std::string> BridgeCommits() const;
  // The bridge refuses a commit whose canonical hash does not match its payloadHash (422),
  // and answers a commit it holds already with "alreadyAccepted".

  // The sync server's catalogue feed: the events POST /v1/licenses/<id>/sync/pull
  // hands out after the request's sinceVersion, by version, at most `limit` a page.
  // Catalogue pushes (POST /v1/licenses/<id>/catalog/<type>) are answered 200; read
  // them back from Requests().
  void SetCatalogFeed(std::vector<Json> events);
  // Analytics: the job list (GET /v1/licenses/<id>/analytics/jobs) and the bodies
  // uploaded to PUT /v1/licenses/<id>/analytics/reports/<key>, in arrival order.
  void SetAnalyticsJobs(Json jobs);
  std::vector<std::pair<std::string, Json>> AnalyticsUploads() const;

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
  void Start();
  void Serve(const httplib::Request& req, httplib::Response& res);
  // The sync server's own routes; false when the path is not one of them. Called
  // with mu_ held.
  bool ServeSync(const httplib::Request& req, Answer& answer);
  // The catalogue feed and push, and the analytics routes; mu_ held.
  bool ServeCatalog(const httplib::Request& req, Answer& answer);
  std::unique_ptr<httplib::Server> svr_;
  // Delayed answers wait here, and are woken when the fake cloud goes away.
  std::mutex delayMu_;
  std::condition_variable delayCv_;
  bool stopping_ = false;
  std::string scheme_ = "http";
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
  std::vector<Json> catalogFeed_;
  Json analyticsJobs_ = Json::array();
  std::vector<std::pair<std::string, Json>> analyticsUploads_;

  struct SyncDevice {
    int64_t licenseId = 0;
    std::string deviceId, secret;
  };
  std::optional<SyncDevice> syncDevice_;
  std::set<std::string> syncAccessTokens_;  // handed out by the login (signed writes)
  std::set<std::string> syncDeviceTokens_;  // accepted as they are
  std::vector<std::pair<std::string, std::string>> signedRoutes_;
  std::vector<std::string> signatureFaults_;
  std::set<std::string> seenNonces_;
  Json syncCapabilities_;
  std::vector<Json> syncBackups_;
  std::map<std::string, Json> backupSessions_;  // id -> create request
  std::map<std::string, std::string> uploads_;   // session id -> archive bytes
  int syncCounter_ = 0;

  bool ServeFinancial(const httplib::Request& req, const std::string& license, const std::string& rest, Answer& answer);
  std::map<int64_t, std::string> financialFeed_;  // server sequence -> commit JSON text
  std::vector<Json> financialAcks_;
  std::vector<std::string> bridgeCommits_;
  std::map<std::string, Json> bridgeReceipts_;  // commit id -> receipt data
};

}  // namespace pos::test
